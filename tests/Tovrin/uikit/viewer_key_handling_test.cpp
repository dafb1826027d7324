/*
 * Checks who gets a key press first, the viewer's handler or the widget the key was sent to.
 * Window builds a small window whose handler logs each key it is given and consumes only Space,
 * while the KeyRecorders log what is delivered to widgets, so comparing the logs shows whether the
 * handler came first and how often it was asked. The handler hears keys only while its view is
 * shown, so the window has to be shown first. Tests that depend on focus also activate it and
 * wait, since a widget has focus only in the active window.
 */
#include "Tovrin/uikit/viewer_key_handling.h"

#include "tests/support/event_wait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tovrin {
namespace {

// A widget that records the keys that reach it and ignores them, so they
// travel on to its parent.
class KeyRecorder final : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back(event->key());
        event->ignore();
    }
};

struct Window {
    // Must come first: the members below are built with window.get() as parent, and that parent
    // owns them. The window is a KeyRecorder too, so a press that elsewhere ignores is logged here
    // a second time.
    std::unique_ptr<KeyRecorder> window = std::make_unique<KeyRecorder>();
    QWidget* view = new QWidget(window.get());
    KeyRecorder* elsewhere = new KeyRecorder(window.get());
    QLineEdit* field = new QLineEdit(window.get());
    std::vector<int> handled;
    ViewerKeyHandling* handling = nullptr;

    Window() {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view);
        layout->addWidget(elsewhere);
        layout->addWidget(field);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        // The lambda holds this, so a Window must stay where it was built; each test keeps it as a
        // local. Keys are logged before the verdict, so handled lists consumed and passed ones
        // alike.
        handling = new ViewerKeyHandling(view, [this](const QKeyEvent& key) {
            handled.push_back(key.key());
            return key.key() == Qt::Key_Space ? KeyDisposition::consume : KeyDisposition::passOn;
        });
    }
};

TEST(ViewerKeyHandling, MonitorsOnlyWhileTheViewIsShown) {
    Window w;
    EXPECT_FALSE(w.handling->isMonitoring());
    QTest::keyClick(w.elsewhere, Qt::Key_Left);
    EXPECT_TRUE(w.handled.empty());

    w.window->show();
    EXPECT_TRUE(w.handling->isMonitoring());
    QTest::keyClick(w.elsewhere, Qt::Key_Left);
    EXPECT_EQ(w.handled, std::vector<int>{Qt::Key_Left});

    // Only the view goes; the window and elsewhere stay visible, so the silence that follows is
    // due to the view.
    w.view->hide();
    EXPECT_FALSE(w.handling->isMonitoring());
    QTest::keyClick(w.elsewhere, Qt::Key_Right);
    EXPECT_EQ(w.handled.size(), 1u);

    // Shown again (a viewer left and re-entered): a fresh monitor.
    w.view->show();
    EXPECT_TRUE(w.handling->isMonitoring());
    QTest::keyClick(w.elsewhere, Qt::Key_Right);
    // One Right, not two: the one pressed while the view was hidden was not kept for later.
    EXPECT_EQ(w.handled, (std::vector<int>{Qt::Key_Left, Qt::Key_Right}));

    // Hiding the whole window hides the view with it.
    w.window->hide();
    EXPECT_FALSE(w.handling->isMonitoring());
}

TEST(ViewerKeyHandling, ConsumedPressesStopAndPassedOnesTravelOnceThroughTheHandler) {
    Window w;
    w.window->show();
    QTest::keyClick(w.elsewhere, Qt::Key_Space);
    EXPECT_TRUE(w.elsewhere->keys.empty());
    EXPECT_TRUE(w.window->keys.empty());

    // Ignored by its receiver, the press goes up to the window, and the
    // handler still sees it once.
    QTest::keyClick(w.elsewhere, Qt::Key_Down);
    EXPECT_EQ(w.elsewhere->keys, std::vector<int>{Qt::Key_Down});
    EXPECT_EQ(w.window->keys, std::vector<int>{Qt::Key_Down});
    EXPECT_EQ(w.handled, (std::vector<int>{Qt::Key_Space, Qt::Key_Down}));

    // The next press to the same widget is a new one, whatever its address.
    QTest::keyClick(w.elsewhere, Qt::Key_Down);
    QTest::keyClick(w.elsewhere, Qt::Key_Down);
    // Space and three Downs. A filter that took the later presses for repeats of the first would
    // leave fewer.
    EXPECT_EQ(w.handled.size(), 4u);
    EXPECT_EQ(w.window->keys.size(), 3u);
}

TEST(ViewerKeyHandling, TypingIntoAnEditableTextNeverReachesTheHandler) {
    Window w;
    ASSERT_TRUE(w.window->isWindow());
    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get(), test::eventWaitMs()));
    w.field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.field, Qt::Key_Space);
    EXPECT_TRUE(w.handled.empty());
    // The space in the text shows that the field got the key and that it was not merely lost.
    EXPECT_EQ(w.field->text(), " ");

    w.field->setReadOnly(true);
    QTest::keyClick(w.field, Qt::Key_Space);
    EXPECT_EQ(w.handled, std::vector<int>{Qt::Key_Space});
    // Once read-only, the field no longer counts as editable text: the handler consumes the key,
    // and the text keeps the one space from before.
    EXPECT_EQ(w.field->text(), " ");
}

TEST(ViewerKeyHandling, AControlThatKeepsSpaceTakesAPlainSpaceOnly) {
    Window w;
    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get(), test::eventWaitMs()));
    // elsewhere is a plain widget with no use for Space of its own, so the property alone must
    // make the difference.
    w.elsewhere->setProperty(kKeepsSpaceProperty, true);
    w.elsewhere->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.elsewhere, Qt::Key_Space);
    EXPECT_TRUE(w.handled.empty());
    EXPECT_EQ(w.elsewhere->keys, std::vector<int>{Qt::Key_Space});
    // Other keys, and Space with a modifier, still reach the handler first.
    QTest::keyClick(w.elsewhere, Qt::Key_Left);
    QTest::keyClick(w.elsewhere, Qt::Key_Space, Qt::ShiftModifier);
    // front and back are undefined on an empty vector, so this has to stop the test. Only the ends
    // are checked, because the Shift click makes the log Left, Shift, Space.
    ASSERT_FALSE(w.handled.empty());
    EXPECT_EQ(w.handled.front(), Qt::Key_Left);
    EXPECT_EQ(w.handled.back(), Qt::Key_Space);  // after the Shift press itself
}

// A focused control that takes Space gets it: neither the view's handler
// nor the window's Space shortcut (Play/Pause) sees the press.
TEST(ViewerKeyHandling, AFocusedButtonCheckBoxOrComboBoxTakesSpaceBeforeTheViewAndTheWindowsShortcut) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        // Tells from the control's own state that Space worked on it, since the kinds show it
        // differently: a click count, a check mark or an open list.
        std::function<bool(QWidget*)> took;
    };
    const std::vector<Case> cases{
        {"push button", [](QWidget* in) { return new QPushButton(QStringLiteral("Select All Matches"), in); },
         [](QWidget* w) { return w->property("clicks").toInt() == 1; }},
        {"tool button", [](QWidget* in) { return new QToolButton(in); },
         [](QWidget* w) { return w->property("clicks").toInt() == 1; }},
        {"check box", [](QWidget* in) { return new QCheckBox(QStringLiteral("Loop"), in); },
         [](QWidget* w) { return static_cast<QCheckBox*>(w)->isChecked(); }},
        {"radio button", [](QWidget* in) { return new QRadioButton(QStringLiteral("Original"), in); },
         [](QWidget* w) { return static_cast<QRadioButton*>(w)->isChecked(); }},
        {"combo box",
         [](QWidget* in) {
             auto* combo = new QComboBox(in);
             combo->addItems({QStringLiteral("1x"), QStringLiteral("2x")});
             return combo;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->view()->isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        QWidget* control = c.make(w.window.get());
        w.window->layout()->addWidget(control);
        control->setFocusPolicy(Qt::StrongFocus);
        // Covers the four button kinds; for the combo box the cast gives null. The count is kept
        // as a property on the button because the took functions capture nothing; before the first
        // click it reads as 0.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [button] { button->setProperty("clicks", button->property("clicks").toInt() + 1); });
        int played = 0;
        auto* playPause = new QAction(QStringLiteral("Play/Pause"), w.window.get());
        // A second claim on the same key, which played would reveal.
        playPause->setShortcut(Qt::Key_Space);
        QObject::connect(playPause, &QAction::triggered, [&] { ++played; });
        w.window->addAction(playPause);
        w.window->show();
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get(), test::eventWaitMs()));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());

        QTest::keyClick(control, Qt::Key_Space);
        // Runs events until the effect shows instead of looking once, as an opening list may take
        // a few rounds of the event loop.
        EXPECT_TRUE(test::runEventsUntil([&] { return c.took(control); })) << "the control took Space";
        EXPECT_TRUE(w.handled.empty());
        EXPECT_EQ(played, 0);
        // An open popup takes the keyboard, so it is closed before the next press.
        if (auto* combo = qobject_cast<QComboBox*>(control)) combo->hidePopup();

        // Away from the control, Space is the view's again.
        w.elsewhere->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.elsewhere, Qt::Key_Space);
        EXPECT_EQ(w.handled, std::vector<int>{Qt::Key_Space});
    }
}

// Alt gives the menu bar the keyboard: its arrows walk the menus, even
// over a view that takes arrows from every other control of its window.
TEST(ViewerKeyHandling, TheMenuBarDrivenFromTheKeyboardKeepsItsKeys) {
    Window w;
    auto* bar = new QMenuBar(w.window.get());
    bar->addMenu("File")->addAction("Open");
    bar->addMenu("Edit")->addAction("Undo");
    static_cast<QVBoxLayout*>(w.window->layout())->setMenuBar(bar);
    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get(), test::eventWaitMs()));
    w.elsewhere->setFocus(Qt::OtherFocusReason);
    // Alt pressed and released with nothing in between is what hands the keyboard to the menu bar,
    // so the two are sent as separate steps to the window.
    QTest::keyPress(w.window.get(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(w.window.get(), Qt::Key_Alt);
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == bar; }));
    ASSERT_EQ(bar->activeAction(), bar->actions().value(0));
    w.handled.clear();  // Alt itself was the window's
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_TRUE(w.handled.empty());
    EXPECT_EQ(bar->activeAction(), bar->actions().value(1));
    QTest::keyClick(bar, Qt::Key_Escape);
}

TEST(ViewerKeyHandling, ADestroyedViewLeavesNoMonitor) {
    Window w;
    w.window->show();
    // The view takes itself out of the window's children, so the window will not delete it again.
    // w.view dangles from here on.
    delete w.view;
    QTest::keyClick(w.elsewhere, Qt::Key_Left);
    EXPECT_TRUE(w.handled.empty());
    EXPECT_EQ(w.elsewhere->keys, std::vector<int>{Qt::Key_Left});
}

}  // namespace
}  // namespace tovrin
