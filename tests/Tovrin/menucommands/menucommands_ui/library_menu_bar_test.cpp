/*
 * Drives the real menu bar of a shown window with clicks, keys and triggered actions, and checks
 * titles, enabled states and effects. The actions take their state from the application state and
 * from values that widgets publish for the current focus. Changes to either are gathered and
 * applied when events run, so tests call settle() to let that happen or refreshNow() to force it.
 * Where the result itself is asynchronous they wait for a signal or a condition. Probes found
 * under the menu bar report, as text, things the actions do not show, such as the operation last
 * performed.
 */
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/menucommands/menucommands.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tovrin {
namespace {

// Several passes, because handling one event may post another that only the next pass delivers.
// The count is fixed, so this does not wait for slower work; use runEventsUntil or a signal spy
// for that.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A library window's menu bar over a real state, with a text field and a
// plain button to hold the focus.
class LibraryMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyFixedLook();
        m_window = std::make_unique<QMainWindow>();
        auto* centre = new QWidget;
        auto* column = new QVBoxLayout(centre);
        m_field = new QLineEdit;
        m_field->setObjectName("search");
        m_button = new QPushButton("Browser");
        m_button->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(m_field);
        column->addWidget(m_button);
        // The window takes ownership of the central widget, and with it the field and the button,
        // so the fixture's raw pointers are valid only as long as m_window.
        m_window->setCentralWidget(centre);
        MenuPerformer::Hooks hooks;
        hooks.openHelpOnGettingStarted = [this] { ++m_helpOpened; };
        hooks.openSettings = [this] { ++m_settingsOpened; };
        m_menus = new LibraryMenuBar(state(), *m_window->menuBar(), m_focused, hooks, m_window.get());
        m_window->resize(800, 500);
        m_window->show();
        m_window->activateWindow();
        // Focus and window shortcuts work only in an active window. A failure here is fatal in
        // SetUp, so the test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), test::eventWaitMs()));
        settle();
    }

    AppStateAreas& state() { return *m_state.state; }
    // An unknown id records a failure that names it, and the null pointer is still returned. A
    // test that wants to stop there asserts on the result.
    QAction* action(const char* id) {
        QAction* found = m_menus->action(QString::fromLatin1(id));
        EXPECT_TRUE(found) << id;
        return found;
    }
    // Settles first, so that a pending focus change is delivered before the actions are worked out
    // from it.
    void refreshNow() {
        settle();
        m_menus->refresh();
    }
    // A missing probe is reported and read as an empty string, so the caller's comparison can
    // still run.
    QString probeText(const char* id) {
        auto* probe = qobject_cast<Probe*>(findByIdentifier(m_window->menuBar(), QString::fromLatin1(id)));
        EXPECT_TRUE(probe) << id;
        return probe ? probe->text() : QString();
    }

    // Members are destroyed in reverse order: the window and its widgets go first, while the state
    // and the focused values they work with still exist.
    test::TemporaryAppState m_state;
    FocusedValues m_focused;
    std::unique_ptr<QMainWindow> m_window;
    QLineEdit* m_field = nullptr;
    QPushButton* m_button = nullptr;
    LibraryMenuBar* m_menus = nullptr;
    int m_helpOpened = 0;
    int m_settingsOpened = 0;
};

TEST_F(LibraryMenuBarTest, TheBarHoldsEveryMenuWithTheTableShortcuts) {
    QStringList titles;
    for (QAction* top : m_window->menuBar()->actions()) titles << top->text();
    // Compares the whole list, so the order of the titles counts and an extra menu fails as well.
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Moment Watch", "Navigate", "Playback", "Help"}));
    EXPECT_EQ(action("momentWatch.new")->text(), "New Moment Watch\u2026");
    EXPECT_TRUE(action("momentWatch.new")->shortcuts().isEmpty());
    EXPECT_EQ(action("file.open")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(action("file.rename")->shortcut(), QKeySequence("F2"));
    EXPECT_EQ(action("file.moveToTrash")->shortcut(), QKeySequence("Del"));
    // The action may carry more than one shortcut and the first is the one expected here. value(0)
    // gives an empty sequence when there is none, so the check fails instead of reading past the
    // end.
    EXPECT_EQ(action("navigate.back")->shortcuts().value(0), QKeySequence("Alt+Left"));
    EXPECT_EQ(action("file.toggleFavorite")->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(action("view.toggleLibrary")->shortcut(), QKeySequence("Ctrl+Alt+S"));
    EXPECT_EQ(action("file.quit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(action("file.closeWindow")->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(action("file.settings")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(action("view.fullScreen")->shortcut(), QKeySequence("F11"));
    EXPECT_EQ(m_menus->menu("navigate.enclosingFolders")->menuAction()->objectName(), "location.enclosing-folders");
}

TEST_F(LibraryMenuBarTest, TitlesAndEnabledStatesFollowTheStateWithoutOpeningAMenu) {
    // The same action is kept throughout and only its text changes, so the pointer stays good
    // after each toggle.
    QAction* library = action("view.toggleLibrary");
    const QString before = library->text();
    library->trigger();
    settle();
    EXPECT_NE(library->text(), before);
    EXPECT_EQ(library->text(),
              state().window().sidebarVisibility() == SidebarVisibility::hidden ? "Show Library" : "Hide Library");
    // Ctrl+Alt+S from the window flips it back.
    m_button->setFocus();
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_EQ(library->text(), before);

    // In the browser nothing of a viewer is enabled, before any menu showed.
    EXPECT_FALSE(action("navigate.back")->isEnabled());
    EXPECT_FALSE(action("playback.playPause")->isEnabled());
    EXPECT_TRUE(action("file.open")->isEnabled());
}

TEST_F(LibraryMenuBarTest, AnActionTriggeredAfterTheStateMovedOnChecksItsConditionAgain) {
    // Stale enabled states: the actions say yes, the state says no.
    for (const char* id : {"navigate.back", "playback.playPause", "view.zoomIn", "file.moveToTrash"})
        action(id)->setEnabled(true);
    const ViewerMode mode = state().browserPresentation().viewerMode();
    const auto sidebar = state().window().sidebarVisibility();
    for (const char* id : {"navigate.back", "playback.playPause", "view.zoomIn", "file.moveToTrash"}) {
        action(id)->trigger();
        settle();
    }
    EXPECT_EQ(state().browserPresentation().viewerMode(), mode);
    EXPECT_EQ(state().window().sidebarVisibility(), sidebar);
    EXPECT_FALSE(state().fileActions().pendingTrashRequest());
    // And the next refresh puts them back.
    refreshNow();
    EXPECT_FALSE(action("navigate.back")->isEnabled());
    EXPECT_FALSE(action("file.moveToTrash")->isEnabled());
}

TEST_F(LibraryMenuBarTest, UndoReachesTheMergeReviewThenANewerTextEditThenTheTags) {
    // Undo has three possible targets, tried in this order: a focused merge review, the focused
    // field when its typing is newer than the tag edit, then the tag history. The title tells
    // which one is next, since only a tag edit adds its name.
    QAction* undo = action("edit.undo");
    // An empty history: plain Undo, which undoes the field's typing.
    m_field->setFocus();
    QTest::keyClicks(m_field, "abc");
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo");
    undo->trigger();
    settle();
    // The three letters were typed without a break, so the field takes them back as one step.
    EXPECT_EQ(m_field->text(), "");

    // A tag edit named "Split Moment" is newer than the typing.
    UserTagController& tags = state().services().userTags();
    // The spy is connected before the change starts, and wait() counts only signals that arrive
    // while it runs. The test therefore relies on changeFinished coming from the event loop, not
    // from inside performChange.
    QSignalSpy finished(&tags, &UserTagController::changeFinished);
    tags.performChange([](UserTagStore& store) {
        // A real write under another name, so that undo and redo can step it.
        UserTagArchive archive = store.archive();
        archive.tags.push_back(UserTag{Uuid::random(), UserTagName::make("Split test"), 1, 1});
        UserTagChange change = store.restore(archive);
        // Replaces the name the restore gave its change; this is the text that appears after
        // "Undo" and "Redo".
        change.actionName = "Split Moment";
        return change;
    });
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo Split Moment");
    EXPECT_EQ(action("edit.redo")->text(), "Redo");
    // The probe reports the tag history alone; the field's own undo steps are not in it.
    EXPECT_EQ(probeText("tags.history"), "undo: Split Moment; redo: none");

    // Typing afterwards keeps Undo on the field.
    QTest::keyClicks(m_field, "x");
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo");
    undo->trigger();
    settle();
    EXPECT_EQ(m_field->text(), "");
    EXPECT_TRUE(tags.canUndo());

    // The merge review, once focused, wins over both.
    int reviewUndos = 0;
    // Published on the central widget, which contains the field that has the focus, so the value
    // is in force without moving the focus.
    m_focused.publish(m_window->centralWidget(), kMergeReviewEditActionsKey,
                      MergeReviewEditActions{[&] { ++reviewUndos; }, [] {}});
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo");
    undo->trigger();
    settle();
    EXPECT_EQ(reviewUndos, 1);
    EXPECT_TRUE(tags.canUndo());
    // Must go before the next step: the button lies inside the central widget too, so the review
    // would still take Undo. The published closure also refers to a local of this test.
    m_focused.withdraw(m_window->centralWidget(), kMergeReviewEditActionsKey);

    // Focus elsewhere: the tag edit is undone.
    m_button->setFocus();
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo Split Moment");
    undo->trigger();
    // The undo finishes through the event loop. Waiting for both conditions makes sure the history
    // has moved and the controller is idle before the titles are read.
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags.canUndo() && !tags.isBusy(); }));
    EXPECT_FALSE(tags.errorMessage());
    refreshNow();
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_EQ(action("edit.redo")->text(), "Redo Split Moment");
    EXPECT_EQ(probeText("menus.performed"), "undoTags");
    EXPECT_EQ(probeText("tags.history"), "undo: none; redo: Split Moment");
}

// The Edit menu opened over a field typed in after a tag edit: the open
// popup (or the bar, driven from the keyboard) holds the keyboard, yet Undo
// and Redo read and act on the field the window had, as Ctrl+Z does.
TEST_F(LibraryMenuBarTest, TheOpenEditMenuUndoesTheFieldTheWindowHadFocused) {
    UserTagController& tags = state().services().userTags();
    QSignalSpy finished(&tags, &UserTagController::changeFinished);
    // Puts a tag change in the history first, so that an Undo that lost track of the field would
    // have something else to undo.
    tags.performChange([](UserTagStore& store) {
        UserTagArchive archive = store.archive();
        archive.tags.push_back(UserTag{Uuid::random(), UserTagName::make("Harbour"), 1, 1});
        UserTagChange change = store.restore(archive);
        change.actionName = "Add Tag";
        return change;
    });
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    QMenu* edit = m_menus->menu("edit");
    ASSERT_TRUE(edit);
    QAction* undo = action("edit.undo");
    QAction* redo = action("edit.redo");
    QAction* selectAll = action("edit.selectAll");

    const struct {
        const char* what;
        std::function<void()> open;  // shows the Edit menu
    } ways[] = {
        {"the mouse on the bar's title, the popup given the focus as under X11",
         [&] {
             QMenuBar* bar = m_window->menuBar();
             // Clicks the middle of the title's own area in the bar, as the bar, not the menu's
             // action, receives the mouse.
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
             ASSERT_TRUE(test::runEventsUntil([&] { return edit->isVisible(); }));
             // The focus is moved to the popup by hand, so that the field has certainly lost it
             // before Undo is read. The assertions in these closures end only the closure; the
             // loop checks again that the menu is visible.
             edit->setFocus(Qt::PopupFocusReason);
             ASSERT_EQ(QApplication::focusWidget(), edit);
         }},
        {"Alt, Right and Down: the bar driven from the keyboard takes the focus",
         [&] {
             QMenuBar* bar = m_window->menuBar();
             // Alt pressed and released with no other key between is what hands the keyboard to
             // the bar.
             QTest::keyPress(m_window.get(), Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(m_window.get(), Qt::Key_Alt);
             ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == bar; }));
             // The bar starts on File, so Right moves to Edit and Down opens it.
             QTest::keyClick(bar, Qt::Key_Right);
             QTest::keyClick(bar, Qt::Key_Down);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        m_field->setFocus();
        // The redo at the end of the first round leaves "harbour" in the field, so each round
        // clears it before typing.
        m_field->clear();
        QTest::keyClicks(m_field, "harbour");
        refreshNow();
        way.open();
        ASSERT_TRUE(test::runEventsUntil([&] { return edit->isVisible(); }));
        settle();
        // The menu shows what it will do: the field's typing, not "Undo Add Tag".
        EXPECT_EQ(undo->text(), "Undo");
        EXPECT_TRUE(selectAll->isEnabled());
        // A click in the popup instead of trigger(), so that the menu closes and the focus returns
        // as they do for a user.
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(undo).center());
        ASSERT_TRUE(test::runEventsUntil([&] { return !edit->isVisible(); }));
        settle();
        EXPECT_EQ(m_field->text(), "") << "the field keeps its text";
        EXPECT_TRUE(tags.canUndo()) << "the tag change was undone instead";
        EXPECT_EQ(probeText("menus.performed"), "undoTextField");

        // Redo from the open menu puts the typing back.
        way.open();
        ASSERT_TRUE(test::runEventsUntil([&] { return edit->isVisible(); }));
        settle();
        EXPECT_EQ(redo->text(), "Redo");
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(redo).center());
        ASSERT_TRUE(test::runEventsUntil([&] { return !edit->isVisible(); }));
        settle();
        EXPECT_EQ(m_field->text(), "harbour");
        // Redo acted on the field alone: no tag change was ever undone, so there is none to redo.
        EXPECT_FALSE(tags.canRedo());
    }
}

TEST_F(LibraryMenuBarTest, SaveSnapshotAsReachesTheFocusedVideoViewerOnlyWhileItAllows) {
    QAction* saveAs = action("file.saveSnapshotAs");
    ASSERT_TRUE(saveAs);
    EXPECT_EQ(saveAs->text(), "Save Snapshot As\u2026");
    EXPECT_FALSE(saveAs->isEnabled());  // nothing published

    int asked = 0;
    // Publishing again for the same widget and key replaces the earlier value, so the test can
    // switch the permission on and off.
    const auto publish = [&](bool enabled) {
        m_focused.publish(m_button, kVideoSnapshotActionKey, VideoSnapshotAction{[&] { ++asked; }, enabled});
        refreshNow();
    };
    m_button->setFocus();
    publish(false);  // no file, or a save running
    EXPECT_FALSE(saveAs->isEnabled());
    // Triggered although disabled, to show that the viewer's closure is not reached.
    saveAs->trigger();
    settle();
    EXPECT_EQ(asked, 0);

    publish(true);
    EXPECT_TRUE(saveAs->isEnabled());
    saveAs->trigger();
    settle();
    EXPECT_EQ(asked, 1);

    // Focus outside the viewer's scope: nothing to save from.
    m_field->setFocus();
    refreshNow();
    EXPECT_FALSE(saveAs->isEnabled());
}

TEST_F(LibraryMenuBarTest, KeysWithoutModifiersStayWithAFocusedTextField) {
    QAction* trash = action("file.moveToTrash");
    // Enabled, so only the focus decides where Delete goes.
    trash->setEnabled(true);
    // Counts the signal itself, so the test tells which widget got the key whether or not the
    // operation then finds something to do.
    QSignalSpy triggered(trash, &QAction::triggered);
    m_field->setFocus();
    m_field->setText("abc");
    // Delete removes the character after the cursor; from position 0 "abc" becomes "bc".
    m_field->setCursorPosition(0);
    QTest::keyClick(m_field, Qt::Key_Delete);
    EXPECT_EQ(m_field->text(), "bc");
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_FALSE(state().fileActions().pendingTrashRequest());
    // The same key elsewhere in the window is the menu's (the focus change's
    // refresh run first, or the key's would disable it again).
    m_button->setFocus();
    settle();
    trash->setEnabled(true);
    QTest::keyClick(m_button, Qt::Key_Delete);
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(LibraryMenuBarTest, ClearMenuWhileAMenuIsOpenLeavesTheOpenMenuAndLeavesOtherApplicationsRecents) {
    // Another application's recent files, which Clear Menu must not touch.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The test writes over a file in this folder, so it stops here when the variable is not set.
    ASSERT_FALSE(dataHome.isEmpty());
    const std::filesystem::path xbel = std::filesystem::path(dataHome.toStdString()) / "recently-used.xbel";
    const std::string others =
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///home/u/notes.txt\">"
        "<info><metadata owner=\"http://freedesktop.org\"><bookmark:applications><bookmark:application "
        "name=\"gedit\" exec=\"gedit %u\" count=\"1\"/></bookmark:applications></metadata></info></bookmark></xbel>\n";
    // The temporary stream closes at once, so the contents are on disk before Clear Menu runs.
    std::ofstream(xbel) << others;

    const std::filesystem::path folder = state().locationsDestination().currentFolder();
    state().locationsPlaces().noteRecentLocation(folder);
    refreshNow();
    QMenu* recent = m_menus->menu("file.openRecent");
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->actions().size(), 3);  // the folder, a separator, Clear Menu

    state().locationsPlaces().beginMenuTracking();
    QAction* clear = recent->actions().back();
    EXPECT_EQ(clear->text(), "Clear Menu");
    clear->trigger();
    refreshNow();
    EXPECT_TRUE(state().locationsPlaces().recentLocations().empty());
    // The recents are already empty, yet a forced refresh leaves the three entries, because
    // tracking has not ended.
    EXPECT_EQ(recent->actions().size(), 3);
    state().locationsPlaces().endMenuTracking();
    refreshNow();
    // With no folders left the separator and Clear Menu go too, so clear must not be used from
    // here on.
    EXPECT_TRUE(recent->actions().isEmpty());

    std::ifstream read(xbel);
    std::stringstream kept;
    kept << read.rdbuf();
    // Compared as a whole text, so even a rewrite with the same entries in another layout would
    // fail.
    EXPECT_EQ(kept.str(), others);
}

TEST_F(LibraryMenuBarTest, HelpAndReportAProblemOpenTheirWindows) {
    state().window().setSelectedSettingsPanel(SettingsPanel::output);
    // The two hooks count separately, so one settle after both triggers is enough to tell them
    // apart.
    action("help.reportProblem")->trigger();
    action("help.tovrinHelp")->trigger();
    settle();
    EXPECT_EQ(state().window().selectedSettingsPanel(), SettingsPanel::support);
    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_EQ(m_helpOpened, 1);
}

TEST_F(LibraryMenuBarTest, ManyStateChangesInOneTurnBringTheActionsUpToDateOnce) {
    // Runs what SetUp left pending, so that a late refresh is not counted as part of the 50
    // changes.
    settle();
    const int before = m_menus->recomputations();
    // No events run inside the loop, so the changes fall into one turn and share one
    // recomputation. Fifty is even, so the sidebar ends as it began, and the final title is that
    // of the starting state.
    for (int i = 0; i < 50; ++i) state().window().toggleSidebar();
    settle();
    EXPECT_EQ(m_menus->recomputations() - before, 1);
    EXPECT_EQ(action("view.toggleLibrary")->text(), "Hide Library");
}

// A key pressed in the turn of the change that enables its action (a click,
// then the shortcut at once) reaches the action: no events run in between.
TEST_F(LibraryMenuBarTest, AShortcutPressedInTheTurnOfTheEnablingChangeRuns) {
    int selected = 0;
    const struct {
        const char* what;
        std::function<void()> enable;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> ran;
    } cases[] = {
        {"Alt+Left just after a viewer opened (a state change)",
         [&] { state().browserPresentation().setViewerMode(ViewerMode::image); }, Qt::Key_Left, Qt::AltModifier,
         [&] { return state().browserPresentation().viewerMode() == ViewerMode::browser; }},
        {"Ctrl+A just after a view published Select All (a focused value)",
         [&] {
             // The button has the focus when this runs, so the value applies at once, and Ctrl+A
             // has no text field to go to.
             m_focused.publish(m_button, kSelectAllActionKey, SelectAllAction{[&] { ++selected; }, true});
         },
         Qt::Key_A, Qt::ControlModifier, [&] { return selected == 1; }},
    };
    for (const auto& row : cases) {
        m_button->setFocus();
        settle();
        row.enable();
        // There must be no settle() before this key: it would refresh the action first and the
        // test would no longer cover the same turn.
        QTest::keyClick(m_window.get(), row.key, row.modifiers);
        EXPECT_TRUE(test::runEventsUntil(row.ran)) << row.what;
    }
}

TEST_F(LibraryMenuBarTest, TheBackProbeSaysWhenAltLeftWouldGoBack) {
    auto* probe = qobject_cast<Probe*>(findByIdentifier(m_window->menuBar(), QStringLiteral("menus.back")));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->text(), "disabled");
    const struct {
        ViewerMode mode;
        const char* shown;
    } cases[] = {
        {ViewerMode::image, "enabled"},   {ViewerMode::browser, "disabled"}, {ViewerMode::audio, "enabled"},
        {ViewerMode::video, "enabled"},   {ViewerMode::document, "enabled"}, {ViewerMode::browser, "disabled"},
    };
    for (const auto& row : cases) {
        state().browserPresentation().setViewerMode(row.mode);
        settle();
        EXPECT_EQ(probe->text(), row.shown) << int(row.mode);
        // Converting one side to std::string compares the characters; two plain pointers would
        // compare addresses.
        EXPECT_EQ(action("navigate.back")->isEnabled(), row.shown == std::string("enabled")) << int(row.mode);
    }
    // Once it says so, one Alt+Left leaves the viewer.
    state().browserPresentation().setViewerMode(ViewerMode::image);
    // Waits on the probe alone, without a forced refresh, as it is meant to tell when the key may
    // be pressed.
    ASSERT_TRUE(test::runEventsUntil([&] { return probe->text() == "enabled"; }));
    m_button->setFocus();
    QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(
        test::runEventsUntil([&] { return state().browserPresentation().viewerMode() == ViewerMode::browser; }));
    settle();
    EXPECT_EQ(probe->text(), "disabled");
}

// Alt alone, then arrows: the keyboard probe follows each key, and says
// "none" again once the bar lets the keyboard go (Escape, or the focus
// taken away before a menu opened).
TEST_F(LibraryMenuBarTest, TheKeyboardProbeFollowsTheMenusDrivenFromTheKeyboard) {
    QMenuBar* bar = m_window->menuBar();
    // Drops the first five characters of the menu's object name, which leaves the form in which
    // the probe names a title.
    const QString first = bar->actions().constFirst()->menu()->objectName().mid(5);
    const auto press = [&](QWidget* to, Qt::Key key) { QTest::keyClick(to, key); };
    const auto alt = [&] {
        QTest::keyPress(m_window.get(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(m_window.get(), Qt::Key_Alt);
    };
    m_button->setFocus();
    settle();
    EXPECT_EQ(probeText("menus.keyboard"), "none");
    // The steps build on one another: each starts with the bar or menu as the step before left it,
    // so their order matters.
    const struct {
        const char* what;
        std::function<void()> keys;
        QString shown;
    } steps[] = {
        {"Alt", alt, first},
        {"Left wraps to Help", [&] { press(bar, Qt::Key_Left); }, "help"},
        {"Down opens Help on its first item", [&] { press(bar, Qt::Key_Down); }, "help: help.tovrinHelp"},
        {"Down passes the separator", [&] { press(QApplication::activePopupWidget(), Qt::Key_Down); },
         "help: help.reportProblem"},
        {"Escape closes the menu", [&] { press(QApplication::activePopupWidget(), Qt::Key_Escape); }, "help"},
        {"Escape leaves the bar", [&] { press(bar, Qt::Key_Escape); }, "none"},
        {"Alt again", alt, first},
        {"the focus taken away", [&] { m_field->setFocus(); }, "none"},
    };
    for (const auto& step : steps) {
        step.keys();
        // The probe is read again on each turn, because the bar and the popup may update only
        // after events have run.
        EXPECT_TRUE(test::runEventsUntil([&] { return probeText("menus.keyboard") == step.shown; }))
            << step.what << ": " << probeText("menus.keyboard").toStdString();
    }
    // Report a Problem was highlighted on the way, but moving onto an item must not run it.
    EXPECT_EQ(m_settingsOpened, 0);
}

}  // namespace
}  // namespace tovrin
