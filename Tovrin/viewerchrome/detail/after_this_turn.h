#pragma once
// Runs f(state) on a later turn of the state's thread, only while the state
// lives: the viewer chrome's actions that must not run inside the menu or
// sidebar callback that asked for them.

#include "Tovrin/appstate/app_state_areas.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tovrin::detail {

template <typename F>
void afterThisTurn(AppStateAreas& state, F f) {
    const AppStateAreasPointer alive(&state);
    QMetaObject::invokeMethod(
        state.stateObject(), [alive, f = std::move(f)]() mutable {
            if (alive) f(*alive);
        },
        Qt::QueuedConnection);
}

}  // namespace tovrin::detail
