/*
 * Keeps a list of scopes with keyed values and resolves a key by walking up from the last accepted
 * focus widget. Focus moves, publishing, withdrawing and a scope's destruction each end in
 * updateActions() and then focusedValuesChanged(), so listeners find the bound actions already up
 * to date. Lookups run afresh each time; nothing caches a result.
 */
#include "Tovrin/uikit/focused_values.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace tovrin {

FocusedValues::FocusedValues(QObject* parent) : QObject(parent), m_focus(QApplication::focusWidget()) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

FocusedValues::~FocusedValues() {
    // Members die before the QObject base drops its connections, so the lambdas that use
    // m_published are cut here first.
    for (auto& entry : m_published) disconnect(entry->destroyed);
}

void FocusedValues::focusMoved(QWidget* now) {
    // A menu that shows, or the menu bar driven from the keyboard, acts on
    // the focus it took the keyboard from.
    if (!now || now == m_focus || qobject_cast<QMenu*>(now) || qobject_cast<QMenuBar*>(now)) return;
    m_focus = now;
    updateActions();
    emit focusedValuesChanged();
}

FocusedValues::Published* FocusedValues::entryOf(const QWidget* scope) {
    for (auto& entry : m_published)
        if (entry->scope == scope) return entry.get();
    return nullptr;
}

void FocusedValues::publish(QWidget* scope, const QString& key, std::any value) {
    Published* entry = entryOf(scope);
    if (!entry) {
        auto fresh = std::make_unique<Published>();
        fresh->scope = scope;
        fresh->destroyed = connect(scope, &QObject::destroyed, this, [this, scope] {
            // QPointer already reads null when destroyed is emitted, so the entry is matched by
            // null as well as by address.
            std::erase_if(m_published, [scope](const auto& e) { return e->scope == nullptr || e->scope == scope; });
            updateActions();
            emit focusedValuesChanged();
        });
        entry = fresh.get();
        m_published.push_back(std::move(fresh));
    }
    entry->values[key] = std::move(value);
    updateActions();
    emit focusedValuesChanged();
}

void FocusedValues::withdraw(QWidget* scope, const QString& key) {
    Published* entry = entryOf(scope);
    // An entry left without values stays, so a later publish reuses it and its destroyed
    // connection.
    if (!entry || entry->values.erase(key) == 0) return;
    updateActions();
    emit focusedValuesChanged();
}

QWidget* FocusedValues::scopeOf(const QString& key) const {
    for (QWidget* w = m_focus; w; w = w->parentWidget())
        for (const auto& entry : m_published)
            if (entry->scope == w && entry->values.contains(key)) return w;
    return nullptr;
}

const std::any* FocusedValues::find(const QString& key) const {
    QWidget* scope = scopeOf(key);
    if (!scope) return nullptr;
    // publish() keeps one entry per scope, so this is the entry scopeOf() matched and at() cannot
    // throw.
    for (const auto& entry : m_published)
        if (entry->scope == scope) return &entry->values.at(key);
    return nullptr;
}

void FocusedValues::bindAction(QAction* action, const QString& key) {
    m_actions.emplace_back(action, key);
    connect(action, &QAction::triggered, this, [this, key] {
        if (const auto* command = value<FocusedCommand>(key); command && command->enabled && command->perform)
            command->perform();
    });
    updateActions();
}

void FocusedValues::updateActions() {
    std::erase_if(m_actions, [](const auto& bound) { return bound.first.isNull(); });
    for (const auto& [action, key] : m_actions) {
        // A value of another type gives null here, which disables the action just as a missing key
        // does.
        const auto* command = value<FocusedCommand>(key);
        action->setEnabled(command && command->enabled);
    }
}

}  // namespace tovrin
