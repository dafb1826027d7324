#pragma once
// How the controller's background work reports back: on the controller's
// thread, later, and only while the controller is alive.

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace tovrin::detail {

template <typename F>
void postWhileAlive(const QPointer<UserTagController>& controller, F f) {
    if (!controller) return;
    QMetaObject::invokeMethod(controller.data(), [controller, f = std::move(f)]() mutable {
        if (controller) f(*controller);
    }, Qt::QueuedConnection);
}

}  // namespace tovrin::detail
