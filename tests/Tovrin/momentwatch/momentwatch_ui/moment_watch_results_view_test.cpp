// The Moment Watch results pane over fixed inputs, offscreen: which content
// state shows as the live state changes, the table's keyed rows and their
// identifiers, collapsing without a reset, the pinned source header and its
// controls, paging once per cursor, the keys, and Select All.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"

#include "tests/Tovrin/momentwatch/momentwatch_ui/results_view_fixture.h"
#include "tests/Tovrin/momentwatch/momentwatch_ui/shown_watch_state.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <fstream>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test::results;

namespace {

// What the pane asked of its owner.
struct Calls {
    // One entry for each call, with the ids in the order they were handed over.
    std::vector<std::vector<MomentMatchID>> selectMoments;
    // The modifiers are kept because they tell a plain click from one that extends the selection.
    std::vector<std::pair<MomentMatchID, Qt::KeyboardModifiers>> clicks;
    std::vector<MomentMatchID> focus;
    std::vector<MomentMatchID> opened;
    std::vector<std::string> toggledSources;
    std::vector<std::size_t> toggledSelections;  // the group's size
    // Counts requests for a further page. Nothing here answers them; a test says itself when a
    // load is over.
    int pageLoads = 0;
};

// Records the callbacks that most of these tests share. Export, merge, drag and menu actions are
// not set; a test that needs them adds them to the returned object and builds a pane of its own.
// calls is held by reference and has to outlive the pane.
MomentWatchResultsActions recording(Calls& calls) {
    MomentWatchResultsActions a;
    a.selectMoments = [&calls](const std::vector<MomentMatchID>& ids) { calls.selectMoments.push_back(ids); };
    a.clickMoment = [&calls](const MomentMatchID& id, const std::vector<MomentMatchID>&, Qt::KeyboardModifiers m) {
        calls.clicks.emplace_back(id, m);
    };
    a.focusMoment = [&calls](const MomentMatchID& id) { calls.focus.push_back(id); };
    a.openMoment = [&calls](const MomentMatch& m) { calls.opened.push_back(m.id()); };
    a.toggleSource = [&calls](const std::string& path) { calls.toggledSources.push_back(path); };
    a.toggleSourceSelection = [&calls](const std::vector<MomentMatch>& g) { calls.toggledSelections.push_back(g.size()); };
    a.loadNextPage = [&calls] { ++calls.pageLoads; };
    return a;
}

// The eight Moments of mixedMoments(), or more with a larger harbour.mov. The summary stays at 9
// matches, 8 Moments and 4 files whatever is passed, so the status text agrees with the rows at
// the default of 4 alone.
MomentWatchLiveState mixedState(int harbourMoments = 4) {
    return liveState(mixedMoments(harbourMoments), MomentWatchFreshness::current(), MomentWatchCoverage::available(),
                     MomentWatchExactSummary{9, 8, 4});
}

// One pane on screen with recorded callbacks, presented to again and again as its owner would on
// each change. The pane does not change its own inputs: a click or a key is recorded, and
// selection and focus stay as last presented.
class ResultsPaneTest : public ::testing::Test {
protected:
    ResultsPaneTest() : pane(recording(calls)) {
        pane.resize(720, 480);
        pane.show();
    }
    // Presents and lets the reveal of the focus on appear finish, so a test's own scrolling stays.
    void present(MomentWatchResultsInputs inputs) {
        pane.present(std::move(inputs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::runEventsUntil([&] { return !pane.isRevealing(); }));
    }
    // Empty both when there is no state view and when it exists but is hidden, so a case that
    // expects no title covers either.
    QString visibleStateTitle() {
        auto* view = pane.findChild<ContentUnavailableView*>();
        return view && view->isVisible() ? view->title() : QString();
    }
    // In viewport coordinates, so the result changes with the scroll position and has to be read
    // again after scrolling.
    QRect rowRect(const QModelIndex& index) { return pane.table()->visualRect(index); }

    // Declared before pane, whose callbacks refer to it from construction on.
    Calls calls;
    MomentWatchResultsPane pane;
};

// Each case says which state wins when several conditions hold at once: unavailable scopes win
// over Moments that are there, while an error or a search counts only when it leaves nothing to
// show.
TEST_F(ResultsPaneTest, TheContentStateFollowsTheLiveState) {
    struct Case {
        const char* name;
        // Changes a fresh set of inputs, so the cases are independent in what they present, though
        // the pane is shared.
        std::function<void(MomentWatchResultsInputs&)> adjust;
        MomentWatchContentState expected;
        QString title;        // of the state view; empty: none shown
        QString identifier;   // found under the pane; empty: none asked
        bool header;
    };
    const std::vector<Case> cases = {
        {"no state", [](auto& in) { in.state.reset(); }, MomentWatchContentState::unavailable,
         "Moment Watch Unavailable", "", false},
        {"scopes unavailable with Moments", [](auto& in) { in.state->coverage = MomentWatchCoverage::unavailable(); },
         MomentWatchContentState::scopesUnavailable, "Scopes Unavailable", "", true},
        {"error without Moments",
         [](auto& in) {
             // The matches are cleared before the error is set, because with Moments still there
             // the results stay up, as the next case shows.
             in.state->matches.clear();
             in.state->freshness = MomentWatchFreshness::error("Index failed.\n\nCode: TVR-WAT-0001");
         },
         MomentWatchContentState::error, "Moment Watch Error", "", true},
        {"error with Moments keeps them", [](auto& in) { in.state->freshness = MomentWatchFreshness::error("x"); },
         MomentWatchContentState::results, "", MomentTableView::kIdentifier, true},
        {"refreshing without Moments",
         [](auto& in) {
             // No Moments while refreshing means that they are still being looked for, so no state
             // view with a title appears.
             in.state->matches.clear();
             in.state->freshness = MomentWatchFreshness::refreshing();
         },
         MomentWatchContentState::finding, "", "", true},
        {"stale with a summary and no Moments",
         [](auto& in) {
             // The same empty list with a stale state counts as a finished search without a
             // result, although the summary still speaks of 8 Moments.
             in.state->matches.clear();
             in.state->freshness = MomentWatchFreshness::stale();
         },
         MomentWatchContentState::empty, "No Moments", MomentWatchResultsPane::kEmptyStateIdentifier, true},
        {"a search hiding every source", [](auto& in) { in.settings.searchText = " lighthouse\n"; },
         MomentWatchContentState::noSourceMatches, "No Sources Match", MomentWatchResultsPane::kNoSourceMatchesIdentifier,
         true},
        {"results", [](auto&) {}, MomentWatchContentState::results, "", MomentTableView::kIdentifier, true},
    };
    // One pane through every state in turn, as a watch's state changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MomentWatchResultsInputs in = resultsInputs(mixedState());
        c.adjust(in);
        present(in);
        EXPECT_EQ(pane.contentState(), c.expected);
        EXPECT_EQ(visibleStateTitle(), c.title);
        if (!c.identifier.isEmpty()) {
            QWidget* found = findByIdentifier(&pane, c.identifier);
            ASSERT_NE(found, nullptr);
            EXPECT_TRUE(found->isVisible());
        }
        // The header goes just when there is no live state at all; every other state keeps it, so
        // the sort and search controls stay within reach.
        EXPECT_EQ(findByIdentifier(&pane, MomentWatchResultsPane::kHeaderIdentifier)->isVisible(), c.header);
        // The probe carries the state's name as text, so the state can be read from outside the
        // pane too. The cast relies on this identifier belonging to a Probe.
        auto* probe = findByIdentifier(&pane, MomentWatchResultsPane::kContentStateProbe);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(static_cast<Probe*>(probe)->text(), momentWatchContentStateName(c.expected));
    }
    // The description shows the trimmed search text between curly quotes.
    MomentWatchResultsInputs hidden = resultsInputs(mixedState());
    // The blanks and the line break around the word must be gone in the description.
    hidden.settings.searchText = "  lighthouse\n";
    present(hidden);
    EXPECT_EQ(pane.findChild<ContentUnavailableView*>()->description(), QStringLiteral("No source name matches “lighthouse”."));
}

// Collapsing hides rows but takes nothing away from the results, so the count in the status, in
// the tooltip and in what Select All hands over stays at 8.
TEST_F(ResultsPaneTest, HeaderTextsAndSelectAllTakeEverySortedMoment) {
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    in.settings.collapsed = {"/media/Interviews/radio.m4a"};
    // Adds the part after the dot, 1 of 2 scopes active. The numbers before it are those of the
    // summary in mixedState().
    in.state->coverage = MomentWatchCoverage::partial(1, 2);
    present(in);
    auto* status = findByIdentifier(&pane, MomentWatchResultsPane::kStatusIdentifier);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(status)->text(), "8 Moments from 9 matches in 4 files · 1 of 2 scopes active");
    auto* button = test::find<QPushButton>(&pane, MomentWatchResultsPane::kSelectAllButtonIdentifier);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Select all 8 Moments");
    test::click(button);
    ASSERT_EQ(calls.selectMoments.size(), 1u);
    // Also the collapsed source's Moments, in display order.
    EXPECT_EQ(calls.selectMoments[0], idsOf(pane.results().sorted));
    EXPECT_EQ(calls.selectMoments[0].size(), 8u);

    // Made without a parent, so the test owns the menu and the pointer deletes it.
    std::unique_ptr<QMenu> menu(pane.actionsMenu(nullptr));
    QAction* all = menu->findChild<QAction*>(MomentWatchResultsPane::kSelectAllItemIdentifier);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), "Select all 8 Moments");
    all->trigger();
    // The button's call and the menu's: both go through the same action.
    EXPECT_EQ(calls.selectMoments.size(), 2u);

    MomentWatchResultsInputs empty = resultsInputs(mixedState());
    empty.state->matches.clear();
    present(empty);
    // The button found before is asked again, so the header must keep its widgets from one
    // present() to the next.
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ResultsPaneTest, RowsCarryIdentifiersAndSelectionValues) {
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    // A Moment without any ids of its own. Its identifier ends in -1, and as the single Moment of
    // its source it also gets no header.
    MomentMatch bare = moment("/media/Clips/zeta.mov", 1, 2, {});
    in.state->matches.push_back(bare);
    // Two of the four harbour.mov Moments, which makes the header say Some selected.
    in.selected = {in.state->matches[0].id(), in.state->matches[1].id()};
    in.focused = in.state->matches[1].id();
    present(in);
    auto* rows = pane.table()->rows();
    auto value = [&](const QModelIndex& index, int role) { return rows->data(index, role).toString(); };
    const QModelIndex header = pane.table()->indexOfSource("/media/Interviews/harbour.mov");
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(value(header, KeyedItemModel::AccessibilityIdentifierRole), "moment-watch.source.harbour.mov");
    EXPECT_EQ(value(header, Qt::AccessibleDescriptionRole), "Expanded, Some selected");
    struct Row {
        int match;
        QString identifier;
        QString accessibility;
    };
    // Position 8 is the Moment added above, after the eight of mixedMoments(). Row 1 shows that
    // selection and focus are joined in one text, and rows without either have an empty one.
    for (const Row& r : {Row{0, "moment-watch.match.0", "Selected"}, Row{1, "moment-watch.match.1", "Selected, Focused"},
                         Row{2, "moment-watch.match.2", ""}, Row{8, "moment-watch.match.-1", ""}}) {
        const QModelIndex index = pane.table()->indexOfMoment(in.state->matches[r.match].id());
        ASSERT_TRUE(index.isValid()) << r.match;
        EXPECT_EQ(value(index, KeyedItemModel::AccessibilityIdentifierRole), r.identifier);
        EXPECT_EQ(value(index, Qt::AccessibleDescriptionRole), r.accessibility);
    }
    // Headless single-Moment sources get no header.
    EXPECT_FALSE(pane.table()->indexOfSource("/media/Stills/pier.jpg").isValid());
}

// A reset would drop the scroll position and every stored index, so collapsing has to arrive as
// removed rows and expanding as inserted ones.
TEST_F(ResultsPaneTest, CollapsingIsAKeyedUpdateThatKeepsScrollAndSelection) {
    QAbstractItemModelTester tester(pane.table()->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Created before the first present(), so the first fill must do without a reset too.
    QSignalSpy resets(pane.table()->rows(), &QAbstractItemModel::modelReset);
    // Thirty harbour.mov Moments at 0 to 29, then radio.m4a at 30 and 31, pier.jpg at 32 and
    // walk.mov at 33. That is enough rows to scroll.
    MomentWatchResultsInputs in = resultsInputs(mixedState(30));
    in.selected = {in.state->matches[20].id()};
    present(in);
    const int rowsBefore = pane.table()->rows()->rowCount();
    pane.table()->verticalScrollBar()->setValue(400);
    // radio.m4a lies below the harbour rows in view: collapsing it keeps the view where it is.
    in.settings.collapsed = {"/media/Interviews/radio.m4a"};
    present(in);
    // The two cards of radio.m4a go and its header stays.
    EXPECT_EQ(pane.table()->rows()->rowCount(), rowsBefore - 2);
    EXPECT_EQ(pane.table()->verticalScrollBar()->value(), 400);
    // matches[30] is the first Moment of radio.m4a. Its index must be invalid while the source is
    // collapsed, not point at a neighbouring row.
    EXPECT_FALSE(pane.table()->indexOfMoment(in.state->matches[30].id()).isValid());
    in.settings.collapsed.clear();
    present(in);
    EXPECT_EQ(pane.table()->rows()->rowCount(), rowsBefore);
    EXPECT_EQ(pane.table()->verticalScrollBar()->value(), 400);
    EXPECT_EQ(resets.count(), 0);
    // Looked up by id after all the changes, which shows that the selected state still belongs to
    // the same Moment.
    const QModelIndex kept = pane.table()->indexOfMoment(in.state->matches[20].id());
    EXPECT_EQ(pane.table()->rows()->data(kept, Qt::AccessibleDescriptionRole).toString(), "Selected");
}

// The pinned header stands for a header that has scrolled out above the top edge. Which source it
// names depends on the row now under that edge, and it has to react like the header it stands for.
TEST_F(ResultsPaneTest, ThePinnedHeaderIsTheSectionUnderTheTopEdgeAndTakesItsClicks) {
    MomentWatchResultsInputs in = resultsInputs(mixedState(30));
    // Twelve Moments in all for radio.m4a, enough to bring its section up to the top edge. They
    // are added at the end of the list, after walk.mov, and still belong to the one group.
    for (int i = 0; i < 10; ++i) in.state->matches.push_back(moment("/media/Interviews/radio.m4a", 100.0 + 10 * i, 105.0 + 10 * i, {50 + i}));
    present(in);
    MomentTableView* table = pane.table();
    EXPECT_EQ(table->pinnedSource(), std::nullopt);  // its own header in full view
    // Ten rows down, harbour.mov's own header is out of view and its rows are under the edge.
    table->verticalScrollBar()->setValue(MomentTableView::kRowHeight * 10);
    EXPECT_EQ(table->pinnedSource(), "/media/Interviews/harbour.mov");
    // Scrolled to the end: the radio section (after the single image) is under the top edge.
    const QModelIndex radio = table->indexOfSource("/media/Interviews/radio.m4a");
    // rowRect() is relative to the viewport, so its top is added to the current scroll value to
    // get the row's place in the whole list. The 20 more push the header itself partly over the
    // edge.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + rowRect(radio).top() + 20);
    EXPECT_EQ(table->pinnedSource(), "/media/Interviews/radio.m4a");
    // A single-Moment run under the edge pins nothing.
    table->verticalScrollBar()->setValue(0);
    // 30 harbour.mov Moments and 2 of radio.m4a come before it, so position 32 is pier.jpg. The
    // added radio.m4a Moments stand behind and do not shift it.
    const QModelIndex pier = table->indexOfMoment(in.state->matches[30 + 2].id());
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + rowRect(pier).top() + 10);
    EXPECT_EQ(table->pinnedSource(), std::nullopt);

    // The pinned header's controls act on its source.
    table->verticalScrollBar()->setValue(MomentTableView::kRowHeight * 10);
    // Read after scrolling back into harbour.mov, since there is a pinned header to click just
    // while a section is under the edge.
    const QRect pinned = table->pinnedRect();
    struct Part {
        MomentTableView::HeaderPart part;
        // Totals after the click, not the change: the disclosure gives 1 and 0, then the selection
        // box 1 and 1. So neither part may set off the other's action.
        std::size_t sources, selections;
    };
    for (const Part& p : {Part{MomentTableView::HeaderPart::disclosure, 1, 0}, Part{MomentTableView::HeaderPart::selection, 1, 1}}) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          MomentTableView::headerPartRect(pinned, p.part).center());
        EXPECT_EQ(calls.toggledSources.size(), p.sources);
        EXPECT_EQ(calls.toggledSelections.size(), p.selections);
    }
    EXPECT_EQ(calls.toggledSources.front(), "/media/Interviews/harbour.mov");
    // The whole group is handed over, all 30 Moments, not just those in view.
    EXPECT_EQ(calls.toggledSelections.front(), 30u);
    EXPECT_TRUE(calls.clicks.empty());  // no row under the pinned header took the click
}

TEST_F(ResultsPaneTest, RowClicksSelectAndDoubleClicksOpen) {
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    present(in);
    const QModelIndex second = pane.table()->indexOfMoment(in.state->matches[1].id());
    // Shift is passed on as it is; what it means for the selection is the owner's business.
    QTest::mouseClick(pane.table()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowRect(second).center());
    ASSERT_EQ(calls.clicks.size(), 1u);
    EXPECT_EQ(calls.clicks[0].first, in.state->matches[1].id());
    EXPECT_EQ(calls.clicks[0].second, Qt::ShiftModifier);
    // The double click is checked by what it opened. The ordinary presses in it may add to clicks,
    // so that vector is not compared again.
    QTest::mouseDClick(pane.table()->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(second).center());
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], in.state->matches[1].id());
    // A header's own disclosure toggles its source.
    const QModelIndex header = pane.table()->indexOfSource("/media/Interviews/radio.m4a");
    // Here the header is in its own place in the list, so its part is worked out from the row's
    // rect and not from pinnedRect().
    QTest::mouseClick(pane.table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      MomentTableView::headerPartRect(rowRect(header), MomentTableView::HeaderPart::disclosure).center());
    EXPECT_EQ(calls.toggledSources, std::vector<std::string>{"/media/Interviews/radio.m4a"});
}

// The load is set off by the last row coming into view. It must not be repeated by each present()
// or scroll while the first request is still open, or the same page would be fetched again and
// again.
TEST_F(ResultsPaneTest, PagingAsksOncePerCursorAlsoFromACollapsedLastHeader) {
    // Few rows in a tall pane: the last one is in view at once.
    pane.resize(720, 900);
    MomentWatchLiveState state = mixedState();
    // A cursor says that there is more to load. Without one, the last row in view means nothing.
    state.nextCursor = MomentPageCursor{"/media", "/media/Clips/walk.mov"};
    MomentWatchResultsInputs in = resultsInputs(state);
    present(in);
    EXPECT_EQ(calls.pageLoads, 1);
    // The same cursor once more, with the last row still in view.
    present(in);
    pane.table()->verticalScrollBar()->setValue(10);
    EXPECT_EQ(calls.pageLoads, 1);  // one load at a time
    // Ends the load from the pane's side. From here on a new request would be possible, so the
    // check below shows that it is the cursor that is lacking.
    pane.loadFinished();
    in.state->nextCursor.reset();
    present(in);
    EXPECT_EQ(calls.pageLoads, 1);  // no cursor, no load

    // A long list whose last source is collapsed: its header coming into view loads.
    Calls more;
    // A pane of its own with its own record, so the count starts at 0 and the first pane's state
    // does not matter.
    MomentWatchResultsPane tall(recording(more));
    tall.resize(720, 300);
    tall.show();
    // 30 rows of a.mov with their header, and z.mov collapsed to a header alone: 32 rows, of which
    // a height of 300 shows the first few.
    std::vector<MomentMatch> matches;
    for (int i = 0; i < 30; ++i) matches.push_back(moment("/media/a.mov", i * 10.0, i * 10.0 + 5, {i}));
    for (int i = 0; i < 3; ++i) matches.push_back(moment("/media/z.mov", i * 10.0, i * 10.0 + 5, {100 + i}));
    MomentWatchLiveState longState = liveState(matches);
    longState.nextCursor = MomentPageCursor{"/media", "/media/z.mov"};
    MomentWatchResultsInputs longInputs = resultsInputs(longState);
    longInputs.settings.collapsed = {"/media/z.mov"};
    tall.present(longInputs);
    QCoreApplication::processEvents();
    // The last header is still far below the view, so nothing may have been asked for yet.
    EXPECT_EQ(more.pageLoads, 0);
    // The request is expected from the scrolling itself, without a run of the event loop.
    tall.table()->verticalScrollBar()->setValue(tall.table()->verticalScrollBar()->maximum());
    EXPECT_EQ(more.pageLoads, 1);
}

// handleKey() returns whether the pane used the key. What it does not use has to go on to others,
// such as the menus' shortcuts.
TEST_F(ResultsPaneTest, KeysMoveTheFocusExtendOrPassOn) {
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    in.focused = in.state->matches[0].id();
    present(in);
    // Refers into the pane's results, which the next present() may replace, so it is not read
    // after that.
    const auto& order = pane.results().orderedVisibleIDs;
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
    };
    // The recorded focus is not presented back, so each key starts from order[0]. Down asks for
    // the focus on order[1], Shift+Down reports a click on order[1] to extend the selection, and
    // Return opens order[0]. Control, Alt and the letter pass on.
    for (const Key& k : {Key{Qt::Key_Down, Qt::NoModifier, true}, Key{Qt::Key_Down, Qt::ShiftModifier, true},
                         Key{Qt::Key_Down, Qt::ControlModifier, false}, Key{Qt::Key_Up, Qt::AltModifier, false},
                         Key{Qt::Key_Return, Qt::NoModifier, true}, Key{Qt::Key_A, Qt::NoModifier, false}})
        EXPECT_EQ(pane.handleKey(k.key, k.modifiers), k.consumed) << k.key << " " << k.modifiers;
    EXPECT_EQ(calls.focus, std::vector<MomentMatchID>{order[1]});
    ASSERT_EQ(calls.clicks.size(), 1u);
    EXPECT_EQ(calls.clicks[0].first, order[1]);
    EXPECT_EQ(calls.opened, std::vector<MomentMatchID>{order[0]});
    // While a viewer is open every key passes.
    in.viewerIsBrowser = false;
    // The same inputs with one flag changed, so the refusal of Down, accepted above, can come from
    // the open viewer alone.
    present(in);
    EXPECT_FALSE(pane.handleKey(Qt::Key_Down, Qt::NoModifier));
}

// Row 25 lies well below what a pane 480 high shows at first, so the focus is in view just when
// the pane has scrolled to it.
TEST_F(ResultsPaneTest, TheFocusedMomentIsScrolledIntoView) {
    MomentWatchResultsInputs in = resultsInputs(mixedState(30));
    in.focused = in.state->matches[25].id();
    present(in);
    const QModelIndex focused = pane.table()->indexOfMoment(in.state->matches[25].id());
    EXPECT_TRUE(pane.table()->viewport()->rect().contains(rowRect(focused).center()));
}

}  // namespace

namespace {

// The bar appears with a selection, describes it, and hands on export and merge with arguments
// taken from the export options. A pane of its own is needed, as the fixture's has no export and
// merge actions.
TEST_F(ResultsPaneTest, TheSelectionBarShowsTheSelectionAndHandsOnItsActions) {
    std::vector<WatchExportArguments> exports;
    std::vector<std::size_t> merged;  // groups handed on
    MomentWatchResultsActions actions = recording(calls);
    actions.exportSelected = [&](const WatchExportArguments& a) { exports.push_back(a); };
    actions.mergeSelected = [&](const std::vector<MomentWatchSourceGroup>& g, const WatchExportArguments&) {
        merged.push_back(g.size());
    };
    MomentWatchResultsPane bar(actions);
    bar.resize(900, 500);
    bar.show();
    ClipExportOptions options;
    // Set to something other than 0 on purpose, so that the 0 found in the export's arguments has
    // to come from the pane.
    options.paddingSeconds = 2;  // never passed on
    options.writesSidecar = true;
    bar.setExportOptions(options);
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    bar.present(in);
    // Found but hidden: the bar is there without a selection too.
    EXPECT_FALSE(findByIdentifier(&bar, MomentWatchResultsPane::kSelectionActionsIdentifier)->isVisible());

    in.selected = {in.state->matches[0].id()};
    bar.present(in);
    auto* actionsBar = test::find<SelectionActionBar>(&bar, MomentWatchResultsPane::kSelectionActionsIdentifier);
    ASSERT_NE(actionsBar, nullptr);
    EXPECT_TRUE(actionsBar->isVisible());
    EXPECT_EQ(actionsBar->title(), "1 Moment selected");
    // One range, 6 seconds long, which is the length of the first Moment.
    EXPECT_EQ(actionsBar->detail(), "1 exact range · 00:06");
    auto* exportButton = test::find<QPushButton>(&bar, "moment-watch.export-selected");
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), "Export 1 Moment");
    test::click(exportButton);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].paddingSeconds, 0);
    EXPECT_TRUE(exports[0].writesSidecar);
    // Set by the click on Export, before any result is there. The merge further down takes it
    // back, so an old export result does not stand beside a merge.
    EXPECT_TRUE(bar.showsExportResult());
    test::click(&bar, "moments.compileSelection");
    // One Moment is selected, yet all four groups go along: harbour.mov, radio.m4a, pier.jpg and
    // walk.mov.
    EXPECT_EQ(merged, std::vector<std::size_t>{4});  // the displayed groups
    EXPECT_FALSE(bar.showsExportResult());

    // A document Moment among the selection: no exact ranges, nothing to export.
    in.state->matches.push_back(moment("/media/Notes/plan.pdf", 0, 0, {90}));
    // A mixed selection: the video Moment from before stays in it, and the document alone is
    // enough to rule out the export.
    in.selected.insert(in.state->matches.back().id());
    bar.present(in);
    EXPECT_EQ(actionsBar->detail(), "Select only video or audio Moments to export");
    EXPECT_FALSE(test::find<QPushButton>(&bar, "moment-watch.export-selected")->isEnabled());

    // While an export runs, its progress and Cancel replace the buttons.
    in.isExporting = true;
    bar.present(in);
    QCoreApplication::processEvents();
    // Export is taken out and not just disabled, so the lookup finds nothing.
    EXPECT_EQ(findByIdentifier(&bar, "moment-watch.export-selected"), nullptr);
    bool cancelShown = false;
    // Looked for by its text among the visible buttons, so it has to be both built and shown.
    for (auto* b : actionsBar->findChildren<QPushButton*>()) cancelShown |= b->text() == "Cancel Export" && b->isVisible();
    EXPECT_TRUE(cancelShown);
}

// Export from the bar, its progress, then the saved-files link and the
// service's note: the bar keeps its height and Export its place, so a
// second click lands where the first did. A note of several lines stays on
// the line kept for it, whole in its tooltip.
TEST_F(ResultsPaneTest, TheExportResultTakesItsReservedPlaceAndMovesNoButton) {
    MomentWatchResultsActions actions = recording(calls);
    // Does nothing, so the test plays the export itself by changing isExporting, the progress text
    // and the results in the inputs.
    actions.exportSelected = [](const WatchExportArguments&) {};
    MomentWatchResultsPane bar(actions);
    bar.resize(900, 500);
    bar.show();
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    in.selected = {in.state->matches[0].id(), in.state->matches[1].id()};
    bar.present(in);
    auto* actionsBar = test::find<SelectionActionBar>(&bar, MomentWatchResultsPane::kSelectionActionsIdentifier);
    ASSERT_NE(actionsBar, nullptr);
    const auto exportButton = [&] { return test::find<QPushButton>(&bar, "moment-watch.export-selected"); };
    // A new layout can post further layout requests, so a single round of events may leave the bar
    // half arranged. All measurements below come after this.
    const auto laidOut = [&] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    laidOut();
    ASSERT_NE(exportButton(), nullptr);
    const int height = actionsBar->height();
    // Position within the pane and size together, so a button that stays in place but changes its
    // width is noticed too.
    const QRect place(exportButton()->mapTo(&bar, QPoint()), exportButton()->size());

    test::click(exportButton());
    ASSERT_TRUE(bar.showsExportResult());
    in.isExporting = true;
    in.progressText = "Exporting 1 of 2 Moments\u2026";
    bar.present(in);
    laidOut();
    EXPECT_EQ(actionsBar->height(), height) << "the progress row";

    // The end of the export: the progress goes, and the count and the note arrive in the same
    // present().
    in.isExporting = false;
    in.progressText.reset();
    in.lastOutputCount = 3;
    in.lastNote = "One sidecar could not be written.\n\nCode: TVR-EXP-0004";
    bar.present(in);
    laidOut();
    EXPECT_EQ(actionsBar->height(), height) << "the saved files shown";
    // Looked up again, since the progress may have replaced the button. What counts is the place
    // and not the object.
    ASSERT_NE(exportButton(), nullptr);
    EXPECT_EQ(QRect(exportButton()->mapTo(&bar, QPoint()), exportButton()->size()), place);
    bool linkShown = false;
    for (auto* link : actionsBar->findChildren<QPushButton*>())
        linkShown |= link->isVisible() && link->text() == "Show 3 saved files in File Manager";
    EXPECT_TRUE(linkShown);
    // The label is recognised by its tooltip, which has to hold the whole note, and then its text
    // is checked for line breaks. Without such a label the value stays false.
    bool noteShown = false;
    for (auto* note : actionsBar->findChildren<QLabel*>())
        if (note->isVisible() && note->toolTip() == "One sidecar could not be written.\n\nCode: TVR-EXP-0004")
            noteShown = !note->text().contains('\n');
    EXPECT_TRUE(noteShown) << "the note on its one line, whole in its tooltip";

    // Nothing to show after a selection change: the place stays kept.
    in.selected = {in.state->matches[0].id()};
    bar.present(in);
    laidOut();
    EXPECT_EQ(actionsBar->height(), height);
}

// Export clicked in the bar: the rebuilds that follow (the bar once more,
// the export's progress, the saved files) never hand the keyboard to the
// window's next control; it waits on the results and comes back to Export.
TEST_F(ResultsPaneTest, TheKeyboardStaysWithTheBarThroughTheRebuildsOfAnExport) {
    // The export itself is left to the test, which walks the pane through its stages by way of the
    // inputs.
    MomentWatchResultsActions actions = recording(calls);
    int exports = 0;
    actions.exportSelected = [&](const WatchExportArguments&) { ++exports; };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new MomentWatchResultsPane(actions);
    // Follows the pane in the focus order. Qt gives the focus to the next control when the one
    // that has it is hidden or removed, so this is where the keyboard would end up.
    auto* next = new QPushButton(QStringLiteral("Inspector"));  // the window's next control
    column->addWidget(bar, 1);
    column->addWidget(next);
    window.resize(900, 560);
    // Without an active window QApplication::focusWidget() is null, and none of the checks below
    // would mean anything.
    ASSERT_TRUE(test::showActive(&window));
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    in.selected = {in.state->matches[0].id(), in.state->matches[1].id()};
    bar->present(in);
    // Finds the button anew at each call, since the rebuilds may replace it and an old pointer
    // would not be valid then.
    const auto exportButton = [&] { return findByIdentifier(bar, "moment-watch.export-selected"); };
    ASSERT_TRUE(test::runEventsUntil([&] { return exportButton() && exportButton()->isVisible(); }));
    // During the export there is no Export button to hold the focus, so the test asks just that it
    // stays somewhere inside the pane.
    const auto inPane = [&] { return QApplication::focusWidget() && bar->isAncestorOf(QApplication::focusWidget()); };

    test::click(exportButton());
    ASSERT_EQ(exports, 1);
    // Waited for, since the bar is built again after the click and the focus may come back a
    // moment later.
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == exportButton(); }))
        << "the bar built again gives Export the keyboard";
    in.isExporting = true;
    in.progressText = "Exporting 1 of 2 Moments\u2026";
    bar->present(in);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(inPane()) << "during the progress: "
                          << (QApplication::focusWidget() ? automationIdentifier(QApplication::focusWidget()).toStdString() : "none");
    // States the case the test is about in its own line, apart from the wider check above.
    EXPECT_FALSE(next->hasFocus());
    in.isExporting = false;
    in.progressText.reset();
    in.lastOutputCount = 2;
    bar->present(in);
    EXPECT_TRUE(test::runEventsUntil([&] { return exportButton() && QApplication::focusWidget() == exportButton(); }))
        << "the saved files shown, Export has the keyboard again";

    // Moved on meanwhile, the keyboard stays where it went.
    in.isExporting = true;
    bar->present(in);
    QCoreApplication::processEvents();
    // Moves the focus by hand in the middle of the export, as a user would by clicking elsewhere.
    next->setFocus(Qt::OtherFocusReason);
    in.isExporting = false;
    bar->present(in);
    // Gives a belated return of the focus the time to happen, so that the check below would catch
    // it.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(next->hasFocus());
}

// A padding another view stored after this one loaded its options survives
// a change here; opening and closing without a change writes nothing.
TEST(MomentExportOptions, AChangeKeepsThePaddingStoredElsewhere) {
    // The process id in the name keeps runs at the same time from sharing one file.
    const QString file = QDir::temp().filePath(QStringLiteral("tovrin-moment-export-options-%1.ini")
                                                   .arg(QCoreApplication::applicationPid()));
    // A file left by an earlier run with the same id would bring in its own values.
    QFile::remove(file);
    QSettings defaults(file, QSettings::IniFormat);
    ClipExportOptions stored;
    stored.paddingSeconds = 1.0;
    stored.save(defaults);
    // Holds the padding of 1.0 and keeps it, although the store changes right after. This is the
    // outdated copy the popover works with.
    const ClipExportOptions loaded = ClipExportOptions::load(defaults);
    // The search results' popover changes the padding meanwhile.
    defaults.setValue(QString::fromLatin1(kClipExportPaddingSecondsKey), 3.5);
    // Writes the settings out, since the comparison below reads the file itself and not the
    // object.
    defaults.sync();
    // The raw bytes, so that even writing the same values in another form would be noticed.
    const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    int changes = 0;
    // Gets the popover's whole options, with the old padding of 1.0 among them.
    // saveMomentExportOptions() must leave that value out, and the counter shows how often a save
    // was asked for.
    auto save = [&](const ClipExportOptions& options) {
        ++changes;
        saveMomentExportOptions(defaults, options);
        defaults.sync();
    };
    {
        // In a block of its own, so the popover is also destroyed before the checks, and a save on
        // closing or in the destructor would be counted.
        MomentExportOptionsPopover untouched(loaded, save);
        untouched.show();
        untouched.hide();
    }
    EXPECT_EQ(changes, 0);
    const QByteArray afterOpen = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(afterOpen, before);

    MomentExportOptionsPopover popover(loaded, save);
    auto* sidecar = popover.findChild<QCheckBox*>(QStringLiteral("sidecar"));
    ASSERT_NE(sidecar, nullptr);
    // Set to the opposite of the loaded value, so it is a real change whatever the default is.
    sidecar->setChecked(!loaded.writesSidecar);
    EXPECT_EQ(changes, 1);
    const ClipExportOptions after = ClipExportOptions::load(defaults);
    EXPECT_EQ(after.writesSidecar, !loaded.writesSidecar);
    // 3.5 is the value stored in between; 1.0 would mean that the popover had written back its old
    // copy.
    EXPECT_EQ(after.paddingSeconds, 3.5);
    EXPECT_EQ(after.mode, loaded.mode);
    // A padding control here would offer a value that is not saved.
    EXPECT_EQ(popover.findChildren<QDoubleSpinBox*>().size(), 0);  // no padding control
    QFile::remove(file);
}

}  // namespace

namespace {

// Sends a move with the left button held. In a move event Qt names no button as the cause and
// lists the held ones separately; without the left one in that list it would be plain hovering.
// Sent straight to the viewport, so the point may also lie outside it.
void moveTo(QWidget* viewport, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Follows one drag from the press to the release: under the threshold it is still a click, over it
// each move reports the whole run from the first row to the one under the pointer. A pane of its
// own carries the dragSelect action.
TEST_F(ResultsPaneTest, ADragOverRowsSelectsTheRunAndScrollsAtTheEdge) {
    std::vector<MomentDragSelection::Selection> drags;
    MomentWatchResultsActions actions = recording(calls);
    actions.dragSelect = [&](const MomentDragSelection::Selection& s) { drags.push_back(s); };
    MomentWatchResultsPane dragged(actions);
    dragged.resize(720, 480);
    dragged.show();
    MomentWatchResultsInputs in = resultsInputs(mixedState(30));
    dragged.present(in);
    QCoreApplication::processEvents();
    MomentTableView* table = dragged.table();
    QWidget* viewport = table->viewport();
    const auto& m = in.state->matches;
    // Read before any scrolling. Later moves reuse just the horizontal position of the third row.
    const QPoint first = table->visualRect(table->indexOfMoment(m[0].id())).center();
    const QPoint third = table->visualRect(table->indexOfMoment(m[2].id())).center();

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, first);
    // 2 right and 1 down, so a hand that shakes a little does not start a drag.
    moveTo(viewport, first + QPoint(2, 1));  // under 4 px: still a click
    EXPECT_TRUE(drags.empty());
    moveTo(viewport, third);
    EXPECT_TRUE(dragged.isDragging());
    ASSERT_FALSE(drags.empty());
    // The last report alone is compared, since each one replaces the one before. The row passed
    // over between first and third is included, though no move stopped on it.
    EXPECT_EQ(drags.back().selected, (std::set<MomentMatchID>{m[0].id(), m[1].id(), m[2].id()}));
    EXPECT_EQ(drags.back().anchor, m[0].id());
    EXPECT_EQ(drags.back().focus, m[2].id());
    // Past the bottom edge the table scrolls on, one row per move.
    const int before = table->verticalScrollBar()->value();
    // The point stays the same, 10 px below the viewport, so it is the repeated moves that scroll
    // and let the run grow.
    for (int i = 0; i < 3; ++i) moveTo(viewport, QPoint(third.x(), viewport->height() + 10));
    EXPECT_GT(table->verticalScrollBar()->value(), before);
    EXPECT_GT(drags.back().selected.size(), 3u);
    // Released inside the viewport, after which the drag has to be over even though the table has
    // scrolled on.
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(third.x(), viewport->height() - 2));
    EXPECT_FALSE(dragged.isDragging());
    EXPECT_TRUE(calls.clicks.empty());  // the drag was no click
    // The table takes the keyboard after a drag. Focus is granted in an active window alone, which
    // the platform may not give here, so the check applies to that case.
    EXPECT_TRUE(table->hasFocus() || !dragged.isActiveWindow());

    // A press in a row's rightmost 16 px begins no drag (it belongs to the scroller).
    drags.clear();
    // Back to the top, so that the first row, scrolled out by the drag, has a place in the
    // viewport again.
    table->verticalScrollBar()->setValue(0);
    const QRect top = table->visualRect(table->indexOfMoment(m[0].id()));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(top.right() - 4, top.center().y()));
    // Two rows down, far over the threshold, so it is the starting point that prevents the drag
    // and not the distance.
    moveTo(viewport, QPoint(top.right() - 4, top.center().y() + 2 * MomentTableView::kRowHeight));
    EXPECT_TRUE(drags.empty());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(top.right() - 4, top.center().y()));
}

}  // namespace

namespace {

// The source header's controls: its export button (a click, Alt asking,
// refused while unreachable or exporting) and the More Actions menu.
TEST_F(ResultsPaneTest, SourceHeaderControlsExportRevealAndToggleTheirSource) {
    std::vector<std::pair<std::size_t, WatchExportArguments>> sourceExports;  // the group's size
    std::vector<std::string> revealed;
    MomentWatchResultsActions actions = recording(calls);
    // Keeps the group's size and all the arguments, so both the source and the way it is exported
    // can be checked.
    actions.exportOrMergeSource = [&](const MomentWatchSourceGroup& g, const WatchExportArguments& a) {
        sourceExports.emplace_back(g.matches.size(), a);
    };
    actions.revealSource = [&](const std::string& path) { revealed.push_back(path); };
    MomentWatchResultsPane view(actions);
    view.resize(900, 600);
    view.show();
    ClipExportOptions options;
    options.paddingSeconds = 2;  // a source's merge keeps exact boundaries
    view.setExportOptions(options);
    MomentTableView* table = view.table();
    const std::string radio = "/media/Interviews/radio.m4a";
    // Worked out at the moment of the click, as present() may have moved or resized the rows since
    // the last one.
    auto buttonAt = [&] {
        return MomentTableView::headerPartRect(table->visualRect(table->indexOfSource(radio)),
                                               MomentTableView::HeaderPart::sourceAction).center();
    };
    struct Case {
        const char* name;
        bool unreachable, exporting;
        Qt::KeyboardModifiers modifiers;
        // calls says whether the click may reach the action, forceAsk whether the arguments then
        // ask for the options first.
        bool calls, forceAsk;
        const char* help;
    };
    // The two refused cases differ from the plain one in one flag each, so the refusal and its
    // help text can be traced to that flag.
    for (const Case& c : {
             Case{"plain", false, false, Qt::NoModifier, true, false, nullptr},
             Case{"alt asks", false, false, Qt::AltModifier, true, true, nullptr},
             Case{"unreachable", true, false, Qt::NoModifier, false, false,
                  "Reconnect this source and refresh the Moment Watch before exporting"},
             Case{"exporting", false, true, Qt::NoModifier, false, false,
                  "Another export is running. Open Jobs to view or cancel it."},
         }) {
        SCOPED_TRACE(c.name);
        sourceExports.clear();
        MomentWatchResultsInputs in = resultsInputs(mixedState());
        if (c.unreachable) in.state->unreachableMediaPaths = {radio};
        in.isExporting = c.exporting;
        view.present(in);
        QCoreApplication::processEvents();
        // A reference into the model's rows, used up before the next present() changes them.
        const MomentTableRow& header = table->rows()->itemAt(table->indexOfSource(radio).row());
        EXPECT_EQ(sourceActionTitle(header.group()), "Merge…");
        if (c.help) {
            // Checked for the refused cases alone, where the help has to give the reason.
            EXPECT_EQ(headerPartHelp(header, int(MomentTableView::HeaderPart::sourceAction)), QString::fromUtf8(c.help));
        }
        QTest::mouseClick(table->viewport(), Qt::LeftButton, c.modifiers, buttonAt());
        ASSERT_EQ(sourceExports.size(), c.calls ? 1u : 0u);
        if (c.calls) {
            // The two Moments of radio.m4a. The padding of 2 set above must not arrive with them.
            EXPECT_EQ(sourceExports[0].first, 2u);
            EXPECT_EQ(sourceExports[0].second.forceAsk, c.forceAsk);
            EXPECT_EQ(sourceExports[0].second.paddingSeconds, 0);
        }
        // An unreachable source's rows carry its note, and a taller row for it.
        const QModelIndex row = table->indexOfMoment(in.state->matches[4].id());
        EXPECT_EQ(table->rows()->itemAt(row.row()).sourceAvailable, !c.unreachable);
        // The note takes 18 px more, and the height has to go back when the next case makes the
        // source reachable again.
        EXPECT_EQ(table->visualRect(row).height(), MomentTableView::kRowHeight + (c.unreachable ? 18 : 0));
    }
    // A source with one Moment has no header in the table, so its title is checked on a group made
    // by hand. With a single Moment there is nothing to merge.
    const MomentWatchSourceGroup one{"/media/Clips/walk.mov", "/media/Clips", {moment("/media/Clips/walk.mov", 2, 7, {40})}};
    EXPECT_EQ(sourceActionTitle(one), "Export This Moment");

    // More Actions: its titles follow the selection and the expansion; each item acts on the source.
    struct MenuCase {
        const char* name;
        std::vector<int> selected;  // positions among the harbour Moments
        bool collapsed;
        const char* selectionTitle;
        const char* expansionTitle;
    };
    const std::string harbour = "/media/Interviews/harbour.mov";
    // A partly selected source offers to select the rest; just a fully selected one offers to
    // clear. The middle case also collapses the source, which turns the expansion item around.
    for (const MenuCase& c : {
             MenuCase{"none", {}, false, "Select All 4 Moments", "Collapse Source"},
             MenuCase{"partial", {1}, true, "Select All 4 Moments", "Expand Source"},
             MenuCase{"all", {0, 1, 2, 3}, false, "Clear Source Selection", "Collapse Source"},
         }) {
        SCOPED_TRACE(c.name);
        MomentWatchResultsInputs in = resultsInputs(mixedState());
        for (int i : c.selected) in.selected.insert(in.state->matches[i].id());
        if (c.collapsed) in.settings.collapsed = {harbour};
        view.present(in);
        // Copied, so the iterator found below stays valid whatever the menu's items do to the
        // pane.
        const auto groups = view.results().filteredGroups;
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.mediaPath == harbour; });
        ASSERT_NE(group, groups.end());
        std::unique_ptr<QMenu> menu(view.sourceMenu(*group, nullptr));
        QStringList titles;
        for (QAction* a : menu->actions()) titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(titles, (QStringList{c.selectionTitle, "-", c.expansionTitle, "Show Source in File Manager"}));
        // The fixture's record is not cleared between the cases, so each one compares with the
        // counts before its own triggers.
        const std::size_t toggled = calls.toggledSelections.size(), sources = calls.toggledSources.size();
        // The items are found by their object names, since their titles change with the state.
        menu->findChild<QAction*>("toggleSelection")->trigger();
        menu->findChild<QAction*>("toggleExpansion")->trigger();
        EXPECT_EQ(calls.toggledSelections.size(), toggled + 1);
        EXPECT_EQ(calls.toggledSources.size(), sources + 1);
        EXPECT_EQ(calls.toggledSources.back(), harbour);
    }
    // The first group in display order is harbour.mov, as the check below expects.
    std::unique_ptr<QMenu> menu(view.sourceMenu(view.results().filteredGroups.front(), nullptr));
    menu->findChild<QAction*>("showSource")->trigger();
    EXPECT_EQ(revealed, std::vector<std::string>{harbour});
}

// A Moment's menu: what it offers by kind and selection, and what each item hands on.
TEST_F(ResultsPaneTest, TheMomentMenuActsOnTheMomentOrTheSelection) {
    // Several actions write to one log, so their order can be checked as well as the calls
    // themselves.
    std::vector<std::string> log;
    std::vector<std::size_t> tagTargets;
    MomentWatchResultsActions actions = recording(calls);
    actions.selectMoments = [&](const std::vector<MomentMatchID>& ids) { log.push_back("select " + std::to_string(ids.size())); };
    actions.exportSelected = [&](const WatchExportArguments& a) { log.push_back(a.forceAsk ? "export asking" : "export"); };
    actions.mergeSelected = [&](const std::vector<MomentWatchSourceGroup>&, const WatchExportArguments& a) {
        log.push_back(a.forceAsk ? "merge asking" : "merge");
    };
    actions.tagMoments = [&](const std::vector<UserTagSelection>& targets) { tagTargets.push_back(targets.size()); };
    // Stands in for the owner's answer per kind; just images say yes, and of the three cases just
    // the image gets the item.
    actions.canFindVisuallySimilar = [](MediaKind kind) { return kind == MediaKind::image; };
    actions.showError = [&](const std::string& message) { log.push_back("error " + message); };
    MomentWatchResultsPane view(actions);
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    const auto& m = in.state->matches;  // 0-3 harbour.mov, 4-5 radio.m4a, 6 pier.jpg, 7 walk.mov
    // Three Moments from two sources, so the menu's texts count the selection and not one source's
    // part of it.
    in.selected = {m[0].id(), m[1].id(), m[4].id()};
    in.state->unreachableMediaPaths = {"/media/Clips/walk.mov"};
    view.present(in);

    auto titlesOf = [](QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    // Builds the menu, triggers one item by its object name and says whether there was such an
    // item. The log is cleared first, so it holds the effects of this one item; tagTargets is not
    // and adds up.
    auto run = [&](const MomentMatch& match, const char* item) {
        log.clear();
        std::unique_ptr<QMenu> menu(view.momentMenu(match, nullptr));
        QAction* action = menu->findChild<QAction*>(QString::fromUtf8(item));
        if (!action) return false;
        action->trigger();
        return true;
    };
    struct Case {
        const char* name;
        int moment;
        QStringList titles;
    };
    // Merge is offered on a Moment that belongs to a selection of several. The unselected one gets
    // the export of itself alone, and the image, which has no stretch of time to export, neither
    // of the two.
    for (const Case& c : {
             Case{"selected among three", 0, {"Tags…", "Open at Moment", "-", "Merge 3 Moments…", "Export 3 Moments",
                                              "Show Source in File Manager"}},
             Case{"unselected", 2, {"Tags…", "Open at Moment", "-", "Export Moment", "Show Source in File Manager"}},
             Case{"image", 6, {"Tags…", "Open at Moment", "Show Source in File Manager", "Find Visually Similar"}},
         }) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMenu> menu(view.momentMenu(m[std::size_t(c.moment)], nullptr));
        EXPECT_EQ(titlesOf(*menu), c.titles);
    }
    // On the selection as it is, never asking; an unselected Moment becomes the selection first.
    ASSERT_TRUE(run(m[0], "merge"));
    EXPECT_EQ(log, std::vector<std::string>{"merge"});
    ASSERT_TRUE(run(m[0], "export"));
    EXPECT_EQ(log, std::vector<std::string>{"export"});
    ASSERT_TRUE(run(m[2], "export"));
    // The order counts: the export works on the selection, so the Moment has to be selected first
    // or the three old ones would be exported.
    EXPECT_EQ(log, (std::vector<std::string>{"select 1", "export"}));
    // Tags of a selected Moment cover the selection; of another, that Moment alone.
    ASSERT_TRUE(run(m[1], "tags"));
    ASSERT_TRUE(run(m[2], "tags"));
    // Both triggers in one vector: three targets for m[1], which is in the selection, and one for
    // m[2], which is not.
    EXPECT_EQ(tagTargets, (std::vector<std::size_t>{3, 1}));
    // An unreachable source does not open: the reason goes to the last error.
    ASSERT_TRUE(run(m[7], "open"));
    EXPECT_EQ(log, std::vector<std::string>{
                       "error The source media is unavailable. Reconnect its volume and refresh this Moment Watch."});
    // The refused open must report the error and leave the viewer alone; the next lines show that
    // a reachable source still opens.
    EXPECT_TRUE(calls.opened.empty());
    ASSERT_TRUE(run(m[2], "open"));
    EXPECT_EQ(calls.opened, std::vector<MomentMatchID>{m[2].id()});
}

// Shown with a focus far down the list, the table ends with it centred.
TEST_F(ResultsPaneTest, TheFocusFarDownIsCentredOnAppear) {
    // Not the fixture's pane, which is shown already, because this test needs to present before
    // the first show.
    MomentWatchResultsPane view(recording(calls));
    view.resize(720, 480);
    MomentWatchResultsInputs in = resultsInputs(mixedState(40));
    in.focused = in.state->matches[33].id();
    view.present(in);
    // Without a place on screen there is no viewport height to centre in, so the reveal has to
    // wait for the show.
    EXPECT_FALSE(view.isRevealing());  // not on screen yet
    view.show();
    // The reveal can be over before it is first looked at. Then the wait finds nothing, and the
    // scroll position shows that it took place.
    ASSERT_TRUE(test::runEventsUntil([&] { return view.isRevealing(); }) || view.table()->verticalScrollBar()->value() > 0);
    ASSERT_TRUE(test::runEventsUntil([&] { return !view.isRevealing(); }));
    const QRect focused = view.table()->visualRect(view.table()->indexOfMoment(in.state->matches[33].id()));
    // Half a row of tolerance, since the scrolling may stop at a row's edge and not at the exact
    // centre.
    EXPECT_NEAR(focused.center().y(), view.table()->viewport()->height() / 2, MomentTableView::kRowHeight / 2);
    // Hidden and shown again, it reveals again.
    view.table()->verticalScrollBar()->setValue(0);
    view.hide();
    view.show();
    // The value was set to 0 before hiding, so a position above 0 can come from a new reveal
    // alone.
    ASSERT_TRUE(test::runEventsUntil([&] { return !view.isRevealing() && view.table()->verticalScrollBar()->value() > 0; }));
}

// Edit > Select All and Ctrl+Shift+E reach the results while they have the
// keyboard; the arrow keys pass on while the toolbar's search field has it.
TEST_F(ResultsPaneTest, TheMenusAndKeysReachTheFocusedResults) {
    std::vector<std::size_t> merged;
    MomentWatchResultsActions actions = recording(calls);
    actions.mergeSelected = [&](const std::vector<MomentWatchSourceGroup>& g, const WatchExportArguments&) {
        merged.push_back(g.size());
    };
    // The search field and the pane share one window, so the keyboard can move between them as in
    // the real one. Both are children of the window and are deleted with it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    column->addWidget(search);
    auto* view = new MomentWatchResultsPane(actions, &window);
    column->addWidget(view);
    window.resize(720, 520);
    FocusedValues focused;
    view->setFocusedValues(&focused);
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    in.focused = in.state->matches[0].id();
    view->present(in);
    window.show();
    window.activateWindow();
    // Focus and with it the published values depend on the window being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    view->table()->setFocus();
    // The action is published when the table gets the focus, which may take some rounds of events.
    // Until then the pointer is null.
    ASSERT_TRUE(test::runEventsUntil([&] { return focused.value<SelectAllAction>(kSelectAllActionKey) != nullptr; }));
    // Points at the published value, so it is used before the focus moves to the search field,
    // which withdraws it.
    const auto* selectAll = focused.value<SelectAllAction>(kSelectAllActionKey);
    EXPECT_TRUE(selectAll->enabled);
    selectAll->perform();
    ASSERT_EQ(calls.selectMoments.size(), 1u);
    EXPECT_EQ(calls.selectMoments[0].size(), in.state->matches.size());

    // Ctrl+Shift+E merges only while Merge… could.
    QTest::keyClick(view->table(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(merged.empty());
    in.selected = {in.state->matches[1].id()};
    view->present(in);
    QTest::keyClick(view->table(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // One merge, from the second key press, with the four displayed groups.
    EXPECT_EQ(merged, std::vector<std::size_t>{4});

    search->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return search->hasFocus(); }));
    EXPECT_EQ(focused.value<SelectAllAction>(kSelectAllActionKey), nullptr);  // the field selects its text
    QTest::keyClick(search, Qt::Key_Down);
    // Down in the search field must not move the focus in the results, although the pane has a
    // focused Moment to start from.
    EXPECT_TRUE(calls.focus.empty());
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Down);
    EXPECT_EQ(calls.focus, std::vector<MomentMatchID>{in.state->matches[1].id()});
}

}  // namespace

namespace {

// Over a real application state: the bar's Merge… and a source's Merge…
// reach the merge review with the Moments' exact boundaries, whatever
// padding the stored export options hold.
TEST(MomentWatchResultsViewOverState, MergesPassNoPaddingWhateverIsStored) {
    // Real files, because the application state looks at the disk to tell whether a source can be
    // reached.
    test::TempFolder media;
    std::vector<MomentMatch> moments;
    for (const char* name : {"one.mov", "two.mov"}) {
        std::ofstream(media / name) << "x";
        // Two Moments for each file, from 2 to 5 and from 12 to 15 seconds, so that each source
        // has something to merge.
        for (int i = 0; i < 2; ++i)
            moments.push_back(moment((media / name).string(), 10.0 * i + 2, 10.0 * i + 5, {i}));
    }
    MomentWatchLiveState live = liveState(moments);
    // Keeps the id, the rule, the policy and the dates of the fixture's definition and replaces
    // the name and the scope, so that the scope is the folder the files are in.
    live.definition = MomentWatchDefinition(live.definition.id(), "Budget", {MomentWatchScope(media.path().string())},
                                            live.definition.rule(), live.definition.resultPolicy(),
                                            live.definition.createdAt(), live.definition.updatedAt());
    test::ShownWatchState shown(live);
    ClipExportOptions stored;
    stored.paddingSeconds = 2;
    // Saved before the view is built, so the padding of 2 is there whenever the view reads the
    // options.
    stored.save(shown.state->defaults());
    AppState& state = *shown.state;
    const auto& services = state.services();
    MomentWatchResultsView view({state.watches(), state.browserPresentation(), state.destination(), state.desktop(),
                                 state.search(), state.window()},
                                {services.clipExports(), services.userTags(), services.momentWatches(),
                                 services.defaults(), services.matchThumbnails(), services.thumbnailService()});
    view.resize(900, 600);
    view.show();
    // The state reaches the view over the event loop, so the results may not be there at once.
    ASSERT_TRUE(test::runEventsUntil([&] { return view.pane()->contentState() == MomentWatchContentState::results; }));

    // One selected Moment brings up the bar with its Merge… button, whose appearance is waited for
    // next.
    shown.state->watches().selectMoments({shown.state->watches().currentMomentWatchState()->matches[0].id()});
    ASSERT_TRUE(test::runEventsUntil([&] { return findByIdentifier(&view, "moments.compileSelection") != nullptr; }));
    test::click(&view, "moments.compileSelection");
    ASSERT_TRUE(shown.state->merge().pendingMergeReview());
    // The merge review gets 0 although the stored padding is 2.
    EXPECT_EQ(shown.state->merge().pendingMergeReview()->composition.options.paddingSeconds, 0);
    // Cleared, so the check after the second merge cannot pass on the review left by the first.
    shown.state->merge().setPendingMergeReview(std::nullopt);

    const MomentWatchSourceGroup& group = view.pane()->results().filteredGroups.front();
    // The way of the source header's button, without Alt held.
    view.pane()->exportOrMergeSource(group, Qt::NoModifier);
    ASSERT_TRUE(shown.state->merge().pendingMergeReview());
    EXPECT_EQ(shown.state->merge().pendingMergeReview()->composition.options.paddingSeconds, 0);
    // The two Moments of the first source alone, so the earlier selection has no part in this
    // merge.
    EXPECT_EQ(shown.state->merge().pendingMergeReview()->composition.occurrences.size(), 2u);
}

}  // namespace

namespace {

// A Moment with tags gives the shared tag chips a line of their own (its
// other tags too, dimmer); without tags the row keeps its height; in a
// narrow table the chips wrap and the row grows by their second line.
TEST_F(ResultsPaneTest, TaggedMomentsShowTheirChipsOnALineOfTheirOwn) {
    MomentWatchResultsInputs in = resultsInputs(mixedState());
    UserTagMatchPresentation tags;
    tags.tags = {"Launch", "Q3"};
    tags.hasTranscript = true;
    in.state->matches[1].tagPresentation = tags;
    // A presentation without any tags: having one is not enough for a line of chips, there must be
    // something to show on it.
    UserTagMatchPresentation none;
    none.hasTranscript = true;
    in.state->matches[2].tagPresentation = none;
    UserTagMatchPresentation others;
    // Other tags alone also bring up the line.
    others.otherTags = {"Harbour"};
    others.hasTranscript = true;
    in.state->matches[3].tagPresentation = others;
    present(in);
    auto heightOf = [&](int i) { return rowRect(pane.table()->indexOfMoment(in.state->matches[std::size_t(i)].id())).height(); };
    // One line of chips, and the gap under it.
    const int chipLine = UserTagChip("Launch", std::nullopt, UserTagChip::Emphasis::identity, std::nullopt, {})
                             .sizeHint()
                             .height() +
                         4;
    EXPECT_EQ(heightOf(0), MomentTableView::kRowHeight);
    EXPECT_EQ(heightOf(1), MomentTableView::kRowHeight + chipLine);
    EXPECT_EQ(heightOf(2), MomentTableView::kRowHeight);
    EXPECT_EQ(heightOf(3), MomentTableView::kRowHeight + chipLine);

    // Narrow enough that "Q3" no longer fits beside "Launch": two lines, 4 apart.
    const UserTagChip launch("Launch", std::nullopt, UserTagChip::Emphasis::identity, std::nullopt, {});
    // The fixed parts add up to 182. With the width of Launch and 2 more, that chip just fits on a
    // line and no second one beside it.
    const int narrowRow = 2 * 10 + 20 + 104 + 12 + 26 + launch.sizeHint().width() + 2;
    // The wanted width is that of the viewport, so what the pane has around it is added: a pane 20
    // wider than its viewport is set to narrowRow + 20.
    pane.resize(narrowRow + pane.width() - pane.table()->viewport()->width(), pane.height());
    // The new heights come with the layout after the resize, so they are waited for and then
    // compared exactly.
    ASSERT_TRUE(test::runEventsUntil([&] { return heightOf(1) > MomentTableView::kRowHeight + chipLine; }));
    EXPECT_EQ(heightOf(1), MomentTableView::kRowHeight + 2 * chipLine);
    // A single chip still needs one line, so this row must not grow with the narrower table.
    EXPECT_EQ(heightOf(3), MomentTableView::kRowHeight + chipLine);
}

}  // namespace
