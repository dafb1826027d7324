#pragma once
// The one help topic the help window and its openers share: the window's
// topic list writes it, the Help menu and the one-time Getting Started
// presentation set it before they open the window, and it outlives the
// window while the application runs.
//
//   HelpTopicSelection topic;                       // starts on Get Started
//   topic.setSelectedTopic(TovrinHelpTopic::tags);
//   connect(&topic, &ObservableObject::changed, view, [&](PropertyId) { ... });
//
// Main thread only.

#include "Tovrin/observation/property.h"
#include "TovrinInteractionTypes/tovrin_help_topic.h"

namespace tovrin {

class HelpTopicSelection final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { selectedTopicKey = 1 };

    using ObservableObject::ObservableObject;

    TovrinHelpTopic selectedTopic() const { return m_selectedTopic.get(); }
    void setSelectedTopic(TovrinHelpTopic topic) { m_selectedTopic.set(topic); }

private:
    Property<TovrinHelpTopic> m_selectedTopic{*this, Key::selectedTopicKey, TovrinHelpTopic::gettingStarted};
};

}  // namespace tovrin
