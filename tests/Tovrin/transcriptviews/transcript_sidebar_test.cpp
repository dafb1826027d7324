/*
 * Drives a transcript list with synthetic clicks, keys and reloads, then checks the resulting
 * seeks, selection, menus, clipboard text, published actions and model changes. In the sidebar
 * tests a parameter struct carries the handlers under test and a pointer to an interaction object
 * that holds selection and focus; setParameters hands it over and setSegments then fills the rows.
 * Handlers append to local vectors, which the tests compare. Effects that follow a timer, a focus
 * change or a background rebuild are awaited before they are checked. Objects the parameters point
 * to are declared ahead of the sidebar or its window, so they are destroyed after it.
 */
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/tags/tag_controller/transcript_tag_action.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/automation.h"

#include "tests/support/event_wait.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Table-driven check of the mapping from key event to list command. Left and Right act as Up and
// Down, Shift turns a move into its extending form, and the keypad flag changes nothing.
TEST(TranscriptKeyCommand, ArrowsPagesAndActivationWithoutCtrlAltOrMeta) {
    using C = TranscriptKeyCommand;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // An empty value means the key maps to no command.
        std::optional<C> command;
    };
    // Ctrl, Alt or Meta cancels the mapping even for a key that otherwise has one: Shift+Home
    // extends to the start, yet Ctrl+Shift+Home yields nothing.
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, C::moveUp},
        {Qt::Key_Down, Qt::NoModifier, C::moveDown},
        {Qt::Key_Up, Qt::ShiftModifier, C::extendUp},
        {Qt::Key_Down, Qt::ShiftModifier, C::extendDown},
        {Qt::Key_Down, Qt::KeypadModifier, C::moveDown},
        {Qt::Key_Left, Qt::NoModifier, C::moveUp},
        {Qt::Key_Right, Qt::ShiftModifier, C::extendDown},
        {Qt::Key_Home, Qt::ShiftModifier, C::extendHome},
        {Qt::Key_End, Qt::ShiftModifier, C::extendEnd},
        {Qt::Key_PageUp, Qt::ShiftModifier, C::extendPageUp},
        {Qt::Key_PageDown, Qt::ShiftModifier, C::extendPageDown},
        {Qt::Key_Home, Qt::NoModifier, C::home},
        {Qt::Key_End, Qt::NoModifier, C::end},
        {Qt::Key_PageUp, Qt::NoModifier, C::pageUp},
        {Qt::Key_PageDown, Qt::NoModifier, C::pageDown},
        {Qt::Key_Return, Qt::NoModifier, C::activate},
        {Qt::Key_Enter, Qt::KeypadModifier, C::activate},
        {Qt::Key_Space, Qt::NoModifier, C::activate},
        {Qt::Key_Down, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Up, Qt::AltModifier, std::nullopt},
        {Qt::Key_Space, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the key code to a failure message, since every case fails on the same source line.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(transcriptKeyCommand(QKeyEvent(QEvent::KeyPress, c.key, c.modifiers)), c.command);
    }
    // Down has a command when pressed, so an empty result here can only come from the event being
    // a release.
    EXPECT_EQ(transcriptKeyCommand(QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier)), std::nullopt);
}

// The steps build on one another: the selection and the list of seeks left by one click are the
// starting point for the next, so reordering the clicks changes the expected values.
TEST(TranscriptSidebarView, RowsFollowTheTimeATimeClickPlaysARowClickSelectsAndCloseAsksTheHost) {
    TranscriptPanelInteraction interaction;
    // Records each requested position in order, so a stray extra seek shows up as well as a wrong
    // one.
    std::vector<double> seeks;
    int closes = 0;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Interview.mov";
    p.onSeek = [&](double s) { seeks.push_back(s); };
    p.onClose = [&] { ++closes; };
    p.mediaDuration = 90;
    sidebar.setParameters(p);
    sidebar.setSegments({{0, 0.5, 2, std::nullopt, "Hello there"},
                         {1, 3, 2, std::nullopt, "The budget"},
                         {2, 6, 2, std::nullopt, "Thank you"}});
    sidebar.resize(280, 400);
    sidebar.show();
    EXPECT_EQ(sidebar.parameters().mediaDuration, 90);
    // Start times are keyed by segment id, not by row; here the two happen to coincide.
    EXPECT_EQ(interaction.startSecondsByID(), (std::map<std::int64_t, double>{{0, 0.5}, {1, 3}, {2, 6}}));

    struct Case {
        double time;
        std::optional<int> row;
    };
    // The current row is the last one whose start is at or before the time. At 0 nothing has
    // started, as the first row begins at 0.5; 0.5 itself already counts; 3.9 falls between the
    // starts 3 and 6, giving row 1; 100 lies beyond the last row's end at 8 and still gives row 2.
    for (const Case c : {Case{0, std::nullopt}, Case{0.5, 0}, Case{3.9, 1}, Case{100, 2}}) {
        sidebar.setCurrentTime(c.time);
        EXPECT_EQ(sidebar.currentRow(), c.row) << c.time;
    }
    QListView* list = sidebar.list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // Past the time column a click selects without playing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    // The single tap waits out the double-click interval.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !interaction.selectedSegmentIDs().empty(); }, test::eventWaitMs()));
    // Checked after the selection has arrived, when the click has taken effect; checked earlier,
    // an empty list would prove nothing.
    EXPECT_TRUE(seeks.empty());
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{1}));
    EXPECT_EQ(interaction.selectionFocusID(), 1);
    // On the time it plays and leaves the selection alone.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    // Two pixels in from the row's left edge lands in the time column, whereas the centre used for
    // the earlier click lies past it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(third.left() + 2, third.center().y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks.empty(); }, test::eventWaitMs()));
    EXPECT_EQ(seeks, std::vector<double>{6});
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{1}));
    // Activation is tracked apart from selection: row 2 was played while row 1 stays the selected
    // one.
    EXPECT_EQ(interaction.lastActivatedSegmentID(), 2);
    // Shift on the time extends instead of playing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(third.left() + 2, third.center().y()));
    // The extension runs from the selected row 1 to the clicked row 2, so waiting for two ids
    // shows that the click has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return interaction.selectedSegmentIDs().size() == 2; }, test::eventWaitMs()));
    EXPECT_EQ(seeks, std::vector<double>{6});
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{1, 2}));
    // A double click plays whatever is held, and its first tap selects nothing.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // With Ctrl held, a single click on row 0 could alter the selection, which makes any leaked
    // first tap visible. The seek to 0.5 is expected straight away, without a wait.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    EXPECT_EQ(seeks, (std::vector<double>{6, 0.5}));
    // Waiting past the double-click interval gives a postponed single tap time to fire before the
    // selection is compared again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);  // nothing pending fires
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(seeks, (std::vector<double>{6, 0.5}));

    sidebar.activateWindow();
    // Qt gives keyboard focus only within the active window, so the focus checks below would be
    // meaningless before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar, test::eventWaitMs()));
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(interaction.isKeyboardFocused());
    list->clearFocus();
    EXPECT_FALSE(interaction.isKeyboardFocused());

    {
        // The button is looked up by its automation identifier, so the test depends on neither its
        // place in the layout nor its caption.
        auto* close = qobject_cast<QToolButton*>(findByIdentifier(&sidebar, kTranscriptSidebarCloseID));
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_EQ(closes, 1);
    }
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// Separators are left out of the titles, so a position in this list matches a position in
// actions() only while no separator comes before it. The tests that trigger entries by index rely
// on that.
QStringList menuTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    return titles;
}

// Ctrl+A in the focused list selects every row even while a window shortcut
// for it is enabled (the Edit menu's, left on for the find field the
// keyboard just left); on another control of the window the window's shortcut has it.
TEST(TranscriptSidebarView, CtrlAInTheListSelectsAllRowsOverAWindowShortcut) {
    TranscriptPanelInteraction interaction;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &window);
    layout->addWidget(button);
    // Parented to the window, which therefore deletes the sidebar; the test must not delete it
    // itself.
    auto* sidebar = new TranscriptSidebarView(&window);
    layout->addWidget(sidebar);
    int windowSelectAlls = 0;
    auto* menuSelectAll = new QAction(QStringLiteral("Select All"), &window);
    menuSelectAll->setShortcut(QKeySequence::SelectAll);
    QObject::connect(menuSelectAll, &QAction::triggered, [&] { ++windowSelectAlls; });
    // A shortcut works only once its action belongs to a widget; added to the window, it applies
    // to whichever control there has the focus.
    window.addAction(menuSelectAll);
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Interview.mov";
    p.mediaDuration = 90;
    sidebar->setParameters(p);
    sidebar->setSegments({{0, 0.5, 2, std::nullopt, "Hello there"},
                          {1, 3, 2, std::nullopt, "The budget"},
                          {2, 6, 2, std::nullopt, "Thank you"}});
    window.resize(280, 460);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::eventWaitMs()));
    sidebar->list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->list()->hasFocus(); }, test::eventWaitMs()));
    // In Qt an enabled window shortcut takes the key before the focused widget gets a key press,
    // unless that widget claims it as a shortcut override. Without such a claim the window's
    // counter would rise and no row would be selected.
    QTest::keyClick(sidebar->list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(windowSelectAlls, 0);
    // Emptied so that the last check can tell whether Ctrl+A on the button reached the list.
    interaction.setSelectedSegmentIDs({});
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, test::eventWaitMs()));
    QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(windowSelectAlls, 1);
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
}

// Needs no visible window: the rows, their roles and the probe are filled by setSegments alone.
TEST(TranscriptSidebarView, RowsCarryIdentifiersTooltipsAndTheRowCountProbe) {
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    sidebar.setParameters(p);
    // Id 8 occurs twice on purpose. Both rows must be kept, but two rows with one identifier could
    // not be told apart.
    sidebar.setSegments({{3, 65, 2, std::nullopt, "Hello"}, {8, 70, 2, std::nullopt, "There"},
                         {8, 75, 2, std::nullopt, "Repeated"}});
    QListView* list = sidebar.list();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(0, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "transcript.panel.segment.3");
    EXPECT_EQ(list->model()->index(1, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "transcript.panel.segment.8");
    // The repeat keeps a key of its own.
    EXPECT_NE(list->model()->index(2, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "transcript.panel.segment.8");
    // A start of 65 seconds is shown as 1 minute and 5 seconds, both padded to two digits.
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "Select 01:05; click the time or double-click to play");
    auto* probe = qobject_cast<Probe*>(findByIdentifier(&sidebar, kTranscriptPanelRowsProbeID));
    ASSERT_NE(probe, nullptr);
    // The probe counts rows, not distinct ids: three rows with the ids 3, 8 and 8 give 3.
    EXPECT_EQ(probe->text(), "3");
}

TEST(TranscriptSidebarView, TheRowMenuFollowsItsInputsAndCopiesTextAndQuotes) {
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    sidebar.setParameters(p);
    const std::vector<TranscriptSegment> rows = {{0, 0, 2, std::nullopt, "first"},
                                                 {1, 2, 2, std::nullopt, " the budget "},
                                                 {2, 4, 2, std::nullopt, "last"}};
    sidebar.setSegments(rows);
    {
        // The caller owns the returned menu, hence the unique_ptr. With neither a media file nor a
        // tag handler set, the tag and quote entries are left out instead of being disabled.
        std::unique_ptr<QMenu> bare(sidebar.rowContextMenu(1));
        EXPECT_EQ(menuTitles(bare.get()), (QStringList{"Play from Here", "Copy Text"}));
        bare->actions().at(1)->trigger();
        // Copy Text keeps the spaces around the words; the quote checked further down drops them.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), " the budget ");
    }
    std::vector<std::vector<MomentInterval>> tagged;
    p.mediaURL = "/media/Talk.mov";
    p.onTagRanges = [&](const std::vector<MomentInterval>& ranges) { tagged.push_back(ranges); };
    sidebar.setParameters(p);
    sidebar.setSegments(rows);
    interaction.select(0, SelectionClickModifier::plain);
    // Toggle adds row 1 to the selected row 0, whereas a second plain select would replace it.
    interaction.select(1, SelectionClickModifier::toggle);
    std::unique_ptr<QMenu> menu(sidebar.rowContextMenu(1));
    EXPECT_EQ(menuTitles(menu.get()), (QStringList{"Play from Here", "Tags\u2026", "Copy Text", "Copy Quote"}));
    EXPECT_EQ(menu->actions().at(1)->objectName(), "tags.transcriptContext");
    menu->actions().at(1)->trigger();  // inside the selection: both rows, one run
    ASSERT_EQ(tagged.size(), 1u);
    // Row 0 covers 0 to 2 seconds and row 1 covers 2 to 4. They touch, so they are handed over as
    // one interval from 0 to 4, not as two.
    ASSERT_EQ(tagged[0].size(), 1u);
    EXPECT_EQ(tagged[0][0].startSeconds(), 0);
    EXPECT_EQ(tagged[0][0].endSeconds(), 4);
    menu->actions().at(3)->trigger();
    // The quote holds only the row the menu was built for, although row 0 is selected too. It uses
    // the file name without its folder and the row's start of 2 seconds as 00:02.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\u201cthe budget\u201d \u2014 Talk.mov @ 00:02");
    std::unique_ptr<QMenu> outside(sidebar.rowContextMenu(2));
    outside->actions().at(1)->trigger();  // outside it: that row alone
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[1][0].startSeconds(), 4);
    // Only rows 0 to 2 exist; an index past the end yields no menu, so callers have to allow for
    // null.
    EXPECT_EQ(sidebar.rowContextMenu(7), nullptr);
}

// A menu entry's enabled state is fixed when the menu is built, but the edit reads the playhead
// when the entry is triggered. The test moves the playhead between the two moments to tell them
// apart.
TEST(TranscriptSidebarView, ARowsMomentMenuActsAtThePlayheadOfWhenItRuns) {
    TaskLauncher launcher{1};
    UserTagController tags(launcher);  // no store: an accepted edit fails to write, a refused one says why
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    std::vector<std::pair<TaggedRangeAction, std::optional<double>>> handed;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Talk.mov";
    p.mediaDuration = 60;
    p.userTags = &tags;
    p.tagRanges = {{MomentInterval(10, 20), {"Beach"}, {"0C2F5D3E-8B1A-4C7D-9E6F-1A2B3C4D5E6F"}}};
    // The playhead starts inside the tagged range of 10 to 20 seconds, where moving the range's
    // end to it is possible.
    p.currentTime = 15;
    sidebar.setParameters(p);
    sidebar.setSegments({{0, 12, 2, std::nullopt, "inside"}});
    // Finds an entry by object name, the menu id plus a dot and the kind. findChild also searches
    // nested menus and returns null if there is no such entry, which is how the test checks that
    // one is absent.
    const auto momentAction = [](QMenu* menu, const char* kind) {
        return menu->findChild<QAction*>(QString::fromLatin1(kTaggedMomentMenuID) + "." + kind);
    };

    std::unique_ptr<QMenu> menu(sidebar.rowContextMenu(0));
    ASSERT_NE(momentAction(menu.get(), "trimEnd"), nullptr);
    EXPECT_TRUE(momentAction(menu.get(), "trimEnd")->isEnabled());
    EXPECT_EQ(momentAction(menu.get(), "export"), nullptr) << "no range handler";
    // Playback moved on before the entry was chosen: the edit takes 8 s and is refused.
    sidebar.setCurrentTime(8);
    momentAction(menu.get(), "trimEnd")->trigger();
    EXPECT_EQ(tags.errorMessage(),
              std::optional<std::string>("Move the playhead past the Moment\u2019s start before setting its end."));
    // Built at 8 s, the entry is disabled.
    std::unique_ptr<QMenu> later(sidebar.rowContextMenu(0));
    // At 8 seconds the playhead is before the range's start at 10, so the end cannot move there.
    // The start can, since 8 is still before the end at 20.
    EXPECT_FALSE(momentAction(later.get(), "trimEnd")->isEnabled());
    EXPECT_TRUE(momentAction(later.get(), "trimStart")->isEnabled());
    // The tagged-range button's menu is filled each time it opens.
    auto* button = qobject_cast<QToolButton*>(findByIdentifier(&sidebar, "transcript.sidebar.tag-range.10.0-20.0"));
    ASSERT_TRUE(button && button->menu());
    for (const auto& [time, enabled] : {std::pair{8.0, false}, std::pair{15.0, true}}) {
        sidebar.setCurrentTime(time);
        // Emitting the signal by hand runs the filling step without opening a popup, which would
        // need user input to close.
        emit button->menu()->aboutToShow();
        QAction* trimEnd = momentAction(button->menu(), "trimEnd");
        ASSERT_NE(trimEnd, nullptr) << time;
        EXPECT_EQ(trimEnd->isEnabled(), enabled) << time;
        // Exactly one direct submenu after each opening shows that a refill replaces the earlier
        // content instead of adding to it.
        EXPECT_EQ(button->menu()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1u) << time;
    }

    p.currentTime = 8;
    p.onRangeAction = [&](const TaggedRangeAction& action, const std::filesystem::path&,
                          const std::vector<MomentInterval>& ranges, std::optional<double> duration) {
        // Runs only if the handler is called; the size check after the trigger makes sure that it
        // was.
        EXPECT_EQ(ranges, std::vector<MomentInterval>{MomentInterval(10, 20)});
        handed.emplace_back(action, duration);
    };
    sidebar.setParameters(p);
    std::unique_ptr<QMenu> handled(sidebar.rowContextMenu(0));
    ASSERT_NE(momentAction(handled.get(), "merge"), nullptr);
    momentAction(handled.get(), "merge")->trigger();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first.kind, TaggedRangeAction::Kind::merge);
    // The handler receives the media length given as mediaDuration, 60 seconds, not the length of
    // the range.
    EXPECT_EQ(handed[0].second, std::optional<double>(60));
}

// Each set of actions is published under a key and withdrawn once its conditions fail. Find needs
// rows; tagging needs a selection and the keyboard focus in the list.
TEST(TranscriptSidebarView, FindAndTagActionsArePublishedOnlyWhileTheyApply) {
    FocusedValues focused;
    TranscriptPanelInteraction interaction;
    QWidget window;
    auto* sidebar = new TranscriptSidebarView(&window);
    std::vector<std::vector<MomentInterval>> tagged;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.focusedValues = &focused;
    p.onTagRanges = [&](const std::vector<MomentInterval>& ranges) { tagged.push_back(ranges); };
    sidebar->setParameters(p);
    window.resize(300, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::eventWaitMs()));
    sidebar->list()->setFocus(Qt::OtherFocusReason);
    // Lets pending focus events run first, so the absence checked next is not merely an update
    // that has yet to happen.
    QCoreApplication::processEvents();
    EXPECT_EQ(focused.value<DocumentFindActions>(kDocumentFindActionsKey), nullptr);  // no rows
    sidebar->setSegments({{0, 0, 2, std::nullopt, "one"}, {1, 2, 2, std::nullopt, "two"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused.value<DocumentFindActions>(kDocumentFindActionsKey); }, test::eventWaitMs()));
    const auto* find = focused.value<DocumentFindActions>(kDocumentFindActionsKey);
    EXPECT_FALSE(find->canStep);  // rows, no matches
    EXPECT_TRUE(find->canOpen);
    // The count is read beforehand because only its increase matters: opening find raises it by
    // one, and the starting value is not assumed.
    const int requests = sidebar->model()->findFocusRequest();
    find->open();
    EXPECT_EQ(sidebar->model()->findFocusRequest(), requests + 1);
    // The load reset the flag; the list still has the focus, so it comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return interaction.isKeyboardFocused(); }, test::eventWaitMs()));
    EXPECT_EQ(focused.value<TranscriptTagAction>(kTranscriptTagActionKey), nullptr);  // nothing selected
    // Selecting through the interaction object leaves the focus where it is, so the selection is
    // the only condition that changes here.
    interaction.select(1, SelectionClickModifier::plain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused.value<TranscriptTagAction>(kTranscriptTagActionKey); }, test::eventWaitMs()));
    focused.value<TranscriptTagAction>(kTranscriptTagActionKey)->perform();
    ASSERT_EQ(tagged.size(), 1u);
    // Segment 1 starts at 2 seconds, which shows that the action tags the selected row and not the
    // first one.
    EXPECT_EQ(tagged[0].at(0).startSeconds(), 2);
    // The selection stays as it was, so losing the focus must be enough to withdraw the action.
    sidebar->list()->clearFocus();  // the find field, say
    ASSERT_TRUE(QTest::qWaitFor([&] { return !focused.value<TranscriptTagAction>(kTranscriptTagActionKey); }, test::eventWaitMs()));
}

}  // namespace
}  // namespace tovrin

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

namespace tovrin {
namespace {

// Model warnings from QAbstractItemModelTester land here.
QStringList g_modelWarnings;
// A Qt message handler is a plain function pointer and can carry no state, so the results go to a
// global list. Messages that do not match are dropped, not passed on to the earlier handler.
void collectModelWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform warns of its own; only the tester's count.
    if (type != QtDebugMsg && type != QtInfoMsg && QByteArrayView(context.category) == "qt.modeltest")
        g_modelWarnings << message;
}

// Builds rows whose values follow from the id: id 4 starts at 8 seconds, lasts 2 and reads "row 4"
// plus the extra text. Order follows the given ids, so start times need not ascend.
std::vector<TranscriptSegment> numberedRows(std::vector<std::int64_t> ids, const std::string& extra = {}) {
    std::vector<TranscriptSegment> rows;
    for (const std::int64_t id : ids)
        rows.push_back({id, double(id) * 2, 2, std::nullopt, "row " + std::to_string(id) + extra});
    return rows;
}

QStringList rowIdentifiers(const QAbstractItemModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString();
    return ids;
}

// Reloads, find text and playback ticks change rows in place: the model
// never resets, the tester finds nothing wrong, and a row keeps its index.
TEST(TranscriptSidebarRows, ReloadsFindTextAndTicksUpdateRowsInPlace) {
    // The list is global and would otherwise carry over warnings if the test ran again in the same
    // process.
    g_modelWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelWarnings);
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Walk.mov";
    sidebar.setParameters(p);
    sidebar.resize(300, 260);
    sidebar.show();
    KeyedListModel<TranscriptListRow>* model = sidebar.rowModel();
    ASSERT_NE(model, nullptr);
    // Attached before the first load, so it watches every later change. Warning mode logs a broken
    // model rule instead of aborting, and the handler installed above collects it.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });
    // What reached the view: rows inserted, removed and changed in place.
    KeyedItemModel::Operations seen;
    // Qt reports inclusive row ranges, hence the added one: rows 0 to 1 inserted count as 2.
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { seen.inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { seen.removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { seen.updated += to.row() - from.row() + 1; });

    sidebar.setSegments(numberedRows({0, 1, 2, 3, 4, 5}));
    // Qt shifts a persistent index along with insertions and removals, and invalidates it when its
    // row is removed or the model is reset. It therefore shows whether row 4 itself survives, not
    // just an equal copy.
    QPersistentModelIndex four(model->indexOf(QStringLiteral("4")));
    ASSERT_TRUE(four.isValid());

    struct Reload {
        const char* name;
        std::vector<std::int64_t> ids;
        std::string extra;  // changes every text
        // Filled by position: the first number is removed, the third inserted and the fourth
        // updated. The second is not compared below.
        KeyedItemModel::Operations expected;
    };
    // Each reload is compared with the rows left by the one before, so the order matters. The last
    // goes from eight edited rows to four, dropping 10, 11, 1 and 3; the texts stay edited, so
    // nothing counts as updated.
    const Reload reloads[] = {
        {"the same rows", {0, 1, 2, 3, 4, 5}, {}, {0, 0, 0, 0}},
        {"rows inserted above", {10, 11, 0, 1, 2, 3, 4, 5}, {}, {0, 0, 2, 0}},
        {"texts edited", {10, 11, 0, 1, 2, 3, 4, 5}, " (edited)", {0, 0, 0, 8}},
        {"rows removed", {0, 2, 4, 5}, " (edited)", {4, 0, 0, 0}},
    };
    for (const Reload& r : reloads) {
        SCOPED_TRACE(r.name);
        seen = {};
        sidebar.setSegments(numberedRows(r.ids, r.extra));
        EXPECT_EQ(seen.removed, r.expected.removed);
        EXPECT_EQ(seen.inserted, r.expected.inserted);
        EXPECT_EQ(seen.updated, r.expected.updated);
        // The row with id 4 moves from position 4 to 6 when two rows go in above it, then to 2
        // after the removals, and the index has to follow.
        ASSERT_TRUE(four.isValid());
        EXPECT_EQ(four.data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "transcript.panel.segment.4");
    }
    EXPECT_EQ(rowIdentifiers(*model), (QStringList{"transcript.panel.segment.0", "transcript.panel.segment.2",
                                                   "transcript.panel.segment.4", "transcript.panel.segment.5"}));

    // The find text settles and marks its matches; the rows stay.
    sidebar.model()->setSearchText("row 4");
    // The presentation is rebuilt off the main thread.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sidebar.model()->settledSearchText() == "row 4" && !sidebar.model()->isRebuildPending(); }, test::eventWaitMs()));
    // The delegate holds the highlight terms for painting, so matches can be marked without
    // altering the rows.
    EXPECT_FALSE(sidebar.rowDelegate()->highlightTerms().empty());
    sidebar.model()->setSearchText("");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sidebar.model()->settledSearchText().empty() && !sidebar.model()->isRebuildPending(); }, test::eventWaitMs()));
    EXPECT_TRUE(sidebar.rowDelegate()->highlightTerms().empty());

    // Ticks move the playing row without touching the model.
    for (const double t : {0.0, 4.5, 8.1, 10.0, 100.0}) sidebar.setCurrentTime(t);
    // The rows left start at 0, 4, 8 and 10 seconds. The ticks pass through rows 0, 1, 2 and 3,
    // and 100 stays on the last. View and delegate must agree, or the wrong row would be painted
    // as playing.
    EXPECT_EQ(sidebar.currentRow(), 3);
    EXPECT_EQ(sidebar.rowDelegate()->currentRow(), 3);
    EXPECT_EQ(model->rowCount(), 4);

    // A tagged range over row 4 changes that row alone.
    seen = {};
    // Row 4 covers 8 to 10 seconds and overlaps the range of 8 to 9. Its neighbours end at 6 and
    // start at 10, so neither is touched.
    p.tagRanges = {{MomentInterval(8, 9), {"Bridge"}, {}}};
    sidebar.setParameters(p);
    // Tags reach the rows through the background rebuild, so the counts are read only once it has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar.model()->isRebuildPending(); }, test::eventWaitMs()));
    EXPECT_EQ(seen.updated, 1);
    EXPECT_EQ(seen.inserted + seen.removed, 0);
    EXPECT_EQ(model->itemAt(model->rowOf("4")).tags, std::vector<std::string>{"Bridge"});

    EXPECT_EQ(resets, 0);
    // Puts the earlier handler back so that later messages in the process reach it again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join('\n').toStdString();
}

}  // namespace
}  // namespace tovrin
