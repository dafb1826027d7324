#pragma once
// Getting Started opens by itself once: the first time a library window
// appears in a normal launch, the presenter records in the defaults that it
// did, selects Get Started and opens the help window. The flag is written
// before the window opens, so the presentation happens at most once for
// those defaults even if the window never shows; removing the key brings it
// back.
//
//   AutomaticGettingStartedPresenter presenter(state.defaults(), topic,
//       automaticallyPresentsGettingStarted(arguments, environment), [&] { scenes.openHelp(); });  // scene_launch_options.h
//   presenter.windowAppeared();   // from the library window's show
//
// Main thread only.

#include "Tovrin/shell/help_topic_selection.h"

#include <functional>

class QSettings;

namespace tovrin {

class AutomaticGettingStartedPresenter {
public:
    AutomaticGettingStartedPresenter(QSettings& defaults, HelpTopicSelection& topic, bool isEnabled,
                                     std::function<void()> openHelpWindow);

    // The library window appeared. Does nothing when disabled, after the
    // first call, or when the defaults hold true under the key; otherwise
    // stores true (written out at once), selects Get Started and opens the
    // window. True when it opened the window.
    bool windowAppeared();

    bool isEnabled() const { return m_isEnabled; }
    bool didAttemptPresentation() const { return m_didAttemptPresentation; }

private:
    QSettings& m_defaults;
    HelpTopicSelection& m_topic;
    bool m_isEnabled;
    std::function<void()> m_openHelpWindow;
    bool m_didAttemptPresentation = false;
};

}  // namespace tovrin
