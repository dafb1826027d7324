#include "Tovrin/uikit/focused_values.h"

#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(FocusedValues, ValuesFollowFocusBetweenTwoWidgetsAndDriveAMenuAction) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* document = new QWidget;
    auto* documentField = new QLineEdit;  // inside the document's scope
    (new QVBoxLayout(document))->addWidget(documentField);
    auto* transcript = new QLineEdit;
    column->addWidget(document);
    column->addWidget(transcript);
    ASSERT_TRUE(test::showActive(&window));

    FocusedValues focused;
    QAction find("Find");
    focused.bindAction(&find, "find");
    QStringList performed;
    focused.publish(document, "find", FocusedCommand{[&] { performed << "document"; }});
    focused.publish(transcript, "find", FocusedCommand{[&] { performed << "transcript"; }, false});
    focused.publish(transcript, "tag", FocusedCommand{[&] { performed << "tag"; }});

    // The window gave its first field the focus when it was shown.
    ASSERT_EQ(focused.focus(), documentField);
    QSignalSpy moved(&focused, &FocusedValues::focusedValuesChanged);
    EXPECT_EQ(focused.scopeOf("find"), document);  // found through the parent
    EXPECT_TRUE(find.isEnabled());
    EXPECT_EQ(focused.value<FocusedCommand>("tag"), nullptr);
    find.trigger();

    moved.clear();
    transcript->setFocus();
    ASSERT_TRUE(moved.count() > 0 || moved.wait(test::eventWaitMs()));
    EXPECT_EQ(focused.scopeOf("find"), transcript);
    EXPECT_FALSE(find.isEnabled());  // the transcript's find is disabled
    find.trigger();
    focused.value<FocusedCommand>("tag")->perform();

    // A value that changes re-enables the action without a focus move.
    focused.publish(transcript, "find", FocusedCommand{[&] { performed << "transcript"; }, true});
    EXPECT_TRUE(find.isEnabled());
    find.trigger();
    EXPECT_EQ(performed, (QStringList{"document", "tag", "transcript"}));

    // Withdrawn or destroyed scopes publish nothing.
    focused.withdraw(transcript, "find");
    EXPECT_FALSE(find.isEnabled());
    moved.clear();
    documentField->setFocus();
    ASSERT_TRUE(moved.count() > 0 || moved.wait(test::eventWaitMs()));
    EXPECT_TRUE(find.isEnabled());
    delete document;
    EXPECT_EQ(focused.value<FocusedCommand>("find"), nullptr);
    EXPECT_FALSE(find.isEnabled());
}

// The menu bar driven from the keyboard and an open menu take the focus
// while they show; the values stay those of the widget they act on.
TEST(FocusedValues, AMenuOrTheMenuBarHoldingTheKeyboardLeavesTheLastFocusInCharge) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new QMenuBar;
    QMenu* edit = bar->addMenu("Edit");
    edit->addAction("Select All");
    auto* results = new QLineEdit;
    column->setMenuBar(bar);
    column->addWidget(results);
    ASSERT_TRUE(test::showActive(&window));
    FocusedValues focused;
    focused.publish(results, "selectAll", FocusedCommand{[] {}});
    results->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return focused.focus() == results; }));

    bar->setFocus(Qt::MenuBarFocusReason);
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == bar; }));
    EXPECT_EQ(focused.focus(), results);
    EXPECT_EQ(focused.scopeOf("selectAll"), results);

    edit->popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(test::runEventsUntil([&] { return edit->isVisible(); }));
    edit->setFocus(Qt::PopupFocusReason);
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == edit; }));
    EXPECT_EQ(focused.scopeOf("selectAll"), results);
    edit->hide();
}

}  // namespace
}  // namespace tovrin
