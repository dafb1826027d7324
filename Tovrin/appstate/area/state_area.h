#pragma once
// What every area of the application state is built on. An area is one
// observable model (an ObservableObject with its own property ids and one
// change signal); the state builds the areas in layer order and hands each
// what it needs of those below it at construction, never the whole state.
//
//   Property<BrowserSort> m_browserSort{*this, BrowserProperty::browserSort, BrowserSort::name,
//                                       followUp(this, &BrowserState::browserSortDidSet)};
//   Property<bool> m_isInfoExpanded{*this, WindowProperty::isInspectorInfoExpanded, true,
//                                   m_preferences.writesBack(m_isInfoExpanded, kInspectorInfoExpandedKey)};

#include "Tovrin/appstate/area/state_preferences.h"
#include "Tovrin/observation/property.h"

namespace tovrin {

// A setter's follow-up that runs one of the owner's member functions with
// the value held before the store.
template <typename Owner, typename T>
typename Property<T>::FollowUp followUp(Owner* owner, void (Owner::*step)(const T& previous)) {
    return [owner, step](const T& previous) { (owner->*step)(previous); };
}

}  // namespace tovrin
