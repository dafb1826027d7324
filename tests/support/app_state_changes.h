#pragma once
// The changes (and follow-ups) the application state and every one of its
// areas announce while a context lives, in the order they happen. The areas'
// ids are distinct, so one list holds them all.
//
//   std::vector<PropertyId> seen;
//   QObject context;
//   test::onStateChanges(state, &context, [&](PropertyId id) { seen.push_back(id); });
//   test::StateChangeSpy spy(state);        // or the same kept for you
//   state.window().toggleInspector();
//   spy.ids();                              // {WindowProperty::inspectorVisibility, ...}

#include "Tovrin/appstate/app_state.h"

#include <QObject>

#include <algorithm>
#include <cstddef>

#include <functional>
#include <vector>

namespace tovrin::test {

// Over the observables given: an area stack's parts, or a whole state's.
inline void onStateChanges(const std::vector<const ObservableObject*>& parts, QObject* context,
                           const std::function<void(PropertyId)>& changed,
                           const std::function<void(PropertyId)>& followUp = {}) {
    for (const ObservableObject* part : parts) {
        if (changed) QObject::connect(part, &ObservableObject::changed, context, changed);
        if (followUp) QObject::connect(part, &ObservableObject::followUpRan, context, followUp);
    }
}

inline void onStateChanges(const AppState& state, QObject* context, const std::function<void(PropertyId)>& changed,
                           const std::function<void(PropertyId)>& followUp = {}) {
    onStateChanges(state.observableParts(), context, changed, followUp);
}

// The ids the state and its areas announce from its making on, in order.
class StateChangeSpy {
public:
    explicit StateChangeSpy(const AppState& state) : StateChangeSpy(state.observableParts()) {}
    explicit StateChangeSpy(const std::vector<const ObservableObject*>& parts) {
        onStateChanges(
            parts, &m_context, [this](PropertyId id) { m_changes.push_back(id); },
            [this](PropertyId id) { m_followUps.push_back(id); });
    }
    const std::vector<PropertyId>& ids() const { return m_changes; }
    const std::vector<PropertyId>& followUpIds() const { return m_followUps; }
    int count() const { return int(m_changes.size()); }
    int followUpCount() const { return int(m_followUps.size()); }
    int countOf(PropertyId id) const { return int(std::count(m_changes.begin(), m_changes.end(), id)); }
    PropertyId at(std::size_t index) const { return m_changes.at(index); }
    void clear() {
        m_changes.clear();
        m_followUps.clear();
    }

private:
    QObject m_context;
    std::vector<PropertyId> m_changes;
    std::vector<PropertyId> m_followUps;
};

}  // namespace tovrin::test
