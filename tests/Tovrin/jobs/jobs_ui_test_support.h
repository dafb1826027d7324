#pragma once
// Shared pieces of the Jobs widget and notification tests: records built
// through a real in-memory jobs centre, and widget lookups by objectName.

#include "Tovrin/appstate/app_state_areas.h"
#include "tests/support/app_state_services.h"
#include "Tovrin/jobs/jobs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin::testing {

inline SystemTime date(double secondsSince2001) { return json::fromSecondsSince2001(secondsSince2001); }

// Every visible widget of type T below `root` (the root included) whose
// objectName is `name`.
template <typename T = QWidget>
std::vector<T*> visibleNamed(QWidget* root, const QString& name) {
    std::vector<T*> found;
    if (auto* self = qobject_cast<T*>(root); self && root->objectName() == name && root->isVisible()) found.push_back(self);
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisible()) found.push_back(child);
    return found;
}

template <typename T = QWidget>
T* visibleOne(QWidget* root, const QString& name) {
    const auto found = visibleNamed<T>(root, name);
    EXPECT_EQ(found.size(), 1U) << "widgets named " << name.toStdString();
    return found.size() == 1 ? found.front() : nullptr;
}

// The visible labels below `root` showing exactly `text`.
inline std::vector<QLabel*> labelsWithText(QWidget* root, const QString& text) {
    std::vector<QLabel*> found;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) found.push_back(label);
    return found;
}

inline QAbstractButton* buttonWithAccessibleName(QWidget* root, const QString& name) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == name) return button;
    return nullptr;
}

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace tovrin::testing

