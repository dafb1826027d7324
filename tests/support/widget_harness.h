#pragma once
// In-process widget tests on the offscreen platform: a fixed font and
// locale, finding controls by automation identifier, clicking and typing
// through real input events, and drawing a widget to PNG.
//
//   test::useFixedFontAndLocale();                      // once, after the QApplication
//   QWidget* field = test::find(window, "search.field");
//   test::click(window, "jobs.button");
//   test::type(field, "interview");
//   test::grabPng(window, "/tmp/look.png");
//
// Needs Qt6::Test and the fonts-dejavu-core package.

#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/event_wait.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tovrin::test {

// DejaVu Sans 10 pt (fonts-dejavu-core) and the C locale, so texts measure
// and format the same on every machine.
inline void useFixedFontAndLocale() { applyFixedLook(); }

// The fixed look for a whole test binary, applied once its application
// exists: TOVRIN_FIXED_LOOK_TEST_ENVIRONMENT() after TOVRIN_QT_TEST_ENVIRONMENT.
class FixedLookEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { useFixedFontAndLocale(); }
};

// The widget with this identifier; fails the test when there is none.
inline QWidget* find(QWidget* root, const QString& identifier) {
    QWidget* found = findByIdentifier(root, identifier);
    EXPECT_NE(found, nullptr) << "no widget " << identifier.toStdString();
    return found;
}

template <typename T>
T* find(QWidget* root, const QString& identifier) {
    auto* found = qobject_cast<T*>(find(root, identifier));
    EXPECT_NE(found, nullptr) << identifier.toStdString() << " is not a " << T::staticMetaObject.className();
    return found;
}

// A left click in the middle of the widget, as mouse press and release.
inline void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}
inline void click(QWidget* root, const QString& identifier) { click(find(root, identifier)); }

// Focuses the widget and types the text key by key; characters without a
// key of their own (é, ü) arrive as key events carrying only their text.
inline void type(QWidget* widget, const QString& text) {
    ASSERT_NE(widget, nullptr);
    widget->setFocus(Qt::OtherFocusReason);
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Runs the event loop until `done` answers true or the time is up; its last answer.
template <typename Done>
bool waitFor(Done done, int milliseconds = eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Whether an animation under the object runs (a drawer sliding in, say):
// wait for it to end with waitFor(!runsAnimation(w)); a finished one may stay.
inline bool runsAnimation(const QObject* root) {
    const auto animations = root->findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// Shows the window and waits (bounded) until it is active, so focus works.
inline bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, test::eventWaitMs());
}

inline bool grabPng(QWidget* widget, const std::string& path, QSize size = QSize()) {
    return renderToPng(*widget, size.isValid() ? size : widget->size(), QString::fromStdString(path));
}

}  // namespace tovrin::test

// Environments run in the order they were registered.
#define TOVRIN_FIXED_LOOK_TEST_ENVIRONMENT()                                                             \
    namespace {                                                                                        \
    const auto* const kTovrinFixedLook = ::testing::AddGlobalTestEnvironment(new ::tovrin::test::FixedLookEnvironment); \
    }
