#pragma once
// Runs f(model) on a later turn of the model's thread, only while the model
// lives: the viewer chrome's actions that must not run inside the menu or
// sidebar callback that asked for them.

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tovrin::detail {

template <typename Model, typename F>
void afterThisTurn(Model& model, F f) {
    const QPointer<Model> alive(&model);
    QMetaObject::invokeMethod(
        &model, [alive, f = std::move(f)]() mutable {
            if (alive) f(*alive);
        },
        Qt::QueuedConnection);
}

}  // namespace tovrin::detail
