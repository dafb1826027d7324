// The match table and grid on the offscreen platform: the keyed rows (no
// reset when related matches arrive, roles), clicks and double clicks
// through a fake timer, drag selection over the rows (range, dead zone,
// Ctrl, one row per move beyond the edge), the grid's layout with its
// titles, the context menu, and over a real state a drag then Ctrl+A and
// the focused match kept in view; and the titles as rows and cards draw
// them, always with their match.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/match_row_delegates.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/uikit/precise_selection_tap_modifier.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using IDs = std::vector<std::string>;
// Builds invented matches, feeds them through the row model into the table or grid, and sends Qt
// mouse events straight to the viewport to see which actions come back. The first tests read the
// model alone. The fixture after them answers each drag by storing the selection and presenting
// the rows again, so every further move meets updated rows. A fake timer stands in for the
// double-click wait. The last fixture indexes a transcript on disk and runs the same gestures
// through a real state, and the closing test checks how long titles are shortened.
SearchMatch videoMatch(const std::string& name, std::int64_t index,
                       SearchMatch::Channel channel = SearchMatch::Channel::exact) {
    SearchMatch m;
    m.file.filePath = "/home/me/Videos/" + name;
    m.file.displayName = name;
    m.file.directoryPath = "/home/me/Videos";
    SearchResultSegment hit;
    hit.segmentIndex = index;
    hit.startSeconds = double(index) * 10;
    hit.endSeconds = hit.startSeconds + 5;
    hit.snippet = "segment \x01" "number\x02 " + std::to_string(index);
    m.hit = hit;
    m.channel = channel;
    return m;
}

std::vector<SearchMatch> exactMatches(int count) {
    std::vector<SearchMatch> out;
    // The matches share one file and differ only in segment index, so ids must take the index into
    // account for the rows to stay distinct.
    for (int i = 0; i < count; ++i) out.push_back(videoMatch("interview.mov", i));
    return out;
}

std::vector<SearchMatch> joined(std::vector<SearchMatch> a, const std::vector<SearchMatch>& b) {
    // The first list is taken by value and extended, so the caller's own list stays unchanged and
    // can still be compared against afterwards. Its matches come first, which puts exact hits
    // before related ones.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QString idOf(const QAbstractItemModel& model, int row) {
    // Works for title rows as well as matches: a title answers with a key such as "section:Exact",
    // a match with its id.
    return model.data(model.index(row, 0), KeyedItemModel::IdentityRole).toString();
}

// Presents three exact matches, then the same three followed by two related ones, and checks that
// the model gets there by inserting rows. A reset or move would cost the view its scroll position
// and any index held on a row.
TEST(MatchListModelTest, RelatedMatchesArrivingAddTitlesWithoutResetOrMovingTheExactRows) {
    MatchListModel rows;
    // Watches every model signal for broken item-model rules. In this mode a breach is logged as a
    // warning and does not by itself fail the test.
    QAbstractItemModelTester tester(rows.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const std::vector<SearchMatch> exact = exactMatches(3);
    rows.present(matchListRows(exact), {}, exact[1].id());
    ASSERT_EQ(rows.rowCount(), 3) << "exact only: no titles";
    // A persistent index follows its row when others are inserted above it and turns invalid on a
    // reset, so it can prove later that row 1 was kept and not rebuilt.
    const QPersistentModelIndex second(rows.model()->index(1, 0));
    // The spies are created after the first present, so they count only what the second one
    // causes.
    QSignalSpy resets(rows.model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy moves(rows.model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(rows.model(), &QAbstractItemModel::layoutChanged);

    const std::vector<SearchMatch> related = {videoMatch("docks.mov", 4, SearchMatch::Channel::related),
                                              videoMatch("market.mov", 2, SearchMatch::Channel::related)};
    rows.present(matchListRows(joined(exact, related)), {}, exact[1].id());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // Three rows become seven: a title above the exact rows, a title above the related rows, and
    // two related matches.
    EXPECT_EQ(rows.model()->lastOperations().inserted, 4) << "two titles and two related rows";
    EXPECT_EQ(rows.model()->lastOperations().moved, 0);
    const IDs expected = {"section:Exact", exact[0].id(), exact[1].id(), exact[2].id(), "section:Related",
                          related[0].id(), related[1].id()};
    IDs shown;
    for (int row = 0; row < rows.rowCount(); ++row) shown.push_back(idOf(*rows.model(), row).toStdString());
    EXPECT_EQ(shown, expected);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.data(KeyedItemModel::IdentityRole).toString().toStdString(), exact[1].id())
        << "the exact row kept its identity";
    // Five ids for seven rows: the model leaves out the two titles, so stepping through this list
    // can't land on one.
    EXPECT_EQ(rows.matchIDs(), (IDs{exact[0].id(), exact[1].id(), exact[2].id(), related[0].id(), related[1].id()}))
        << "titles never take part in navigation";
    EXPECT_EQ(rows.focused(), exact[1].id());
}

// Reads the texts the model derives from a match, then presents the same rows with another
// selection and focus and checks which rows announce a change.
TEST(MatchListModelTest, RolesReadTheMatchAndASelectionChangeTouchesOnlyItsRows) {
    MatchListModel rows;
    SearchMatch m = videoMatch("interview.mov", 3);
    // 75 seconds is one minute and fifteen seconds, hence "01:15" below. The default for index 3
    // would have been 30 seconds.
    m.hit->startSeconds = 75;
    const std::vector<SearchMatch> matches = {m, videoMatch("interview.mov", 4), videoMatch("interview.mov", 5)};
    rows.present(matchListRows(matches), {}, std::nullopt);
    const QModelIndex first = rows.indexOf(m.id());
    EXPECT_EQ(first.data(KeyedItemModel::AccessibilityIdentifierRole).toString(),
              QStringLiteral("transcript-search.match.interview.mov.3"));
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), QStringLiteral("Play interview.mov from 01:15"));
    // The marker characters around "number" in the snippet are gone here; a screen reader gets
    // plain words.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("01:15, segment number 3, interview.mov  \u2022  /home/me/Videos"));
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), QString());

    // Created after the first present, so only the selection change is recorded. The plain index
    // held above stays usable because the same three rows are presented each time.
    QSignalSpy changed(rows.model(), &QAbstractItemModel::dataChanged);
    rows.present(matchListRows(matches), {m.id(), matches[2].id()}, m.id());
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Selected, Focused"));
    EXPECT_EQ(rows.indexOf(matches[2].id()).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Selected"));
    // A set, because one row may announce more than one change. The first argument of the signal
    // is the top left index of the changed range, which gives the row.
    std::set<int> touched;
    for (const QList<QVariant>& args : changed) touched.insert(args[0].toModelIndex().row());
    EXPECT_EQ(touched, (std::set<int>{0, 2})) << "the unselected middle row is left alone";
    changed.clear();
    // The selection stays the same and only the focus differs: row 0 loses it and row 1 gains it.
    // Row 2 is selected before and after, so it must stay silent.
    rows.present(matchListRows(matches), {m.id(), matches[2].id()}, matches[1].id());
    touched.clear();
    for (const QList<QVariant>& args : changed) touched.insert(args[0].toModelIndex().row());
    EXPECT_EQ(touched, (std::set<int>{0, 1})) << "the focus moved from row 0 to row 1";

    MatchListModel titled;
    // One related match is enough to bring in the titles, so row 0 is now the "Exact" title and
    // the match follows it.
    titled.present(matchListRows({matches[0]}, {videoMatch("b.mov", 1, SearchMatch::Channel::related)}), {}, {});
    EXPECT_EQ(titled.model()->index(0, 0).data(MatchListModel::SectionTitleRole).toString(), QStringLiteral("Exact"));
    EXPECT_FALSE(titled.model()->index(0, 0).data(Qt::ToolTipRole).isValid());
}

// A table or grid with its actions recorded and the selection kept as the
// state would keep it.
class MatchTableTest : public ::testing::Test {
protected:
    // Rows are presented before the view is built, and the view is shown and its events processed
    // so that row rectangles exist when a test asks for them. The size matters to tests that
    // scroll or count columns. A failed assertion in here ends only this method, not the test that
    // called it.
    void make(std::vector<SearchMatch> matches, QSize size = QSize(520, 400), bool grid = false) {
        m_matches = std::move(matches);
        present();
        MatchListActions actions;
        actions.select = [this](const std::string& id, Qt::KeyboardModifiers modifiers) {
            m_selects.push_back({id, modifiers});
        };
        actions.open = [this](const SearchMatch& match) { m_opened.push_back(match.id()); };
        // Stores what the view computed and presents it again at once, as an owner would. Without
        // this the model would still show the old selection and focus when the next move arrives.
        actions.applyDrag = [this](const MatchDragSelection& selection) {
            m_selected = selection.selected;
            m_anchor = selection.anchor;
            m_focus = selection.focus;
            ++m_applied;
            present();
        };
        actions.dragEnded = [this] { ++m_dragEnds; };
        actions.contextMenu = [this](const SearchMatch& match, const QPoint&) { m_menus.push_back(match.id()); };
        if (grid) m_view = std::make_unique<MatchGridView>(m_rows, actions, m_timer);
        else m_view = std::make_unique<MatchTableView>(m_rows, actions, m_timer);
        m_view->resize(size);
        ASSERT_TRUE(test::showActive(m_view.get()));
        QCoreApplication::processEvents();
    }
    // Hands over the selection and the focus but not the anchor, which the fixture only records
    // for the tests to compare. Tests that change the selection by hand call this to bring the
    // rows up to date.
    void present() { m_rows.present(matchListRows(m_matches), m_selected, m_focus); }
    MatchTableView* table() const { return static_cast<MatchTableView*>(m_view.get()); }
    QWidget* viewport() const { return m_view->viewport(); }
    // The number counts matches, not rows: the row is looked up by id, so titles in between don't
    // shift it. The result is in viewport coordinates and may lie outside the visible part.
    QRect rectOf(int match) const { return m_view->visualRect(m_rows.indexOf(m_matches[std::size_t(match)].id())); }
    // A point 40 in from the left at half height, clear of the strip on the right where a press
    // starts no drag.
    QPoint inside(int match) const { return rectOf(match).topLeft() + QPoint(40, rectOf(match).height() / 2); }
    std::string id(int match) const { return m_matches[std::size_t(match)].id(); }

    // Fills in the event as Qt would. A move has no button of its own but reports the left one as
    // held; a release names the left button but reports none held any more.
    void mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const bool release = type == QEvent::MouseButtonRelease;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = release ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, QPointF(at), viewport()->mapToGlobal(QPointF(at)), button, held, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, at, modifiers);
        mouse(QEvent::MouseButtonRelease, at, modifiers);
    }
    // Moves the fake clock on by exactly one double-click interval, so a selection waiting for it
    // fires now without any real delay.
    void waitOutDoubleClick() { m_timer->advance(std::chrono::milliseconds(QApplication::doubleClickInterval())); }

    MatchListModel m_rows;
    std::vector<SearchMatch> m_matches;
    std::shared_ptr<test::FakeDelayTimer> m_timer = std::make_shared<test::FakeDelayTimer>();
    std::unique_ptr<MatchListView> m_view;
    std::vector<std::pair<std::string, Qt::KeyboardModifiers>> m_selects;
    IDs m_opened;
    IDs m_menus;
    std::set<std::string> m_selected;
    std::optional<std::string> m_anchor, m_focus;
    int m_applied = 0;
    int m_dragEnds = 0;
};

// A click may turn out to be the first half of a double click, so the view holds the selection
// back until the interval has passed.
TEST_F(MatchTableTest, ASingleClickSelectsAfterTheIntervalWithItsModifiersAndADoubleClickOpensTheRowItLandsOn) {
    make(exactMatches(6));
    const struct {
        Qt::KeyboardModifiers modifiers;
        int row;
    } clicks[] = {{Qt::NoModifier, 0}, {Qt::ControlModifier, 2}, {Qt::ShiftModifier, 4}};
    for (const auto& c : clicks) {
        // Emptied for each click, so the size check after the wait counts this click alone.
        m_selects.clear();
        click(inside(c.row), c.modifiers);
        EXPECT_TRUE(m_selects.empty()) << "not before the double-click interval";
        waitOutDoubleClick();
        ASSERT_EQ(m_selects.size(), 1u);
        EXPECT_EQ(m_selects[0].first, id(c.row));
        EXPECT_EQ(m_selects[0].second, c.modifiers);
    }
    // Qt sends no press for the second click of a double click: the open
    // goes to where the double click lands, not to the earlier press.
    m_selects.clear();
    // Press, release, double click, release is the order Qt delivers. The first press lands on
    // match 0 and the double click on match 3, so the two possible targets can be told apart.
    click(inside(0));
    mouse(QEvent::MouseButtonDblClick, inside(3));
    mouse(QEvent::MouseButtonRelease, inside(3));
    // Gives a selection left over from the first click its chance to fire. Without the wait, the
    // check that nothing was selected would prove little.
    waitOutDoubleClick();
    EXPECT_EQ(m_opened, IDs{id(3)});
    EXPECT_TRUE(m_selects.empty()) << "a double click never selects";
    EXPECT_EQ(m_applied, 0) << "clicks are no drags";

    // The context menu is the match's under the pointer.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inside(2), viewport()->mapToGlobal(inside(2)));
    QApplication::sendEvent(viewport(), &menu);
    EXPECT_EQ(m_menus, IDs{id(2)});
}

// Drives a drag from match 0 to match 3, then a second one with Ctrl, comparing the selection,
// anchor and focus handed to the drag action.
TEST_F(MatchTableTest, ADragOverThreeRowsSelectsFourWithAnchorAndFocusThenRaisesTheClaimOnce) {
    make(exactMatches(8));
    // Match 6 lies outside the range about to be dragged, so it shows whether the old selection is
    // replaced or kept.
    m_selected = {id(6)};
    present();
    const QPoint press = inside(0);
    mouse(QEvent::MouseButtonPress, press);
    // Two points of travel stay below the drag threshold, so nothing may be applied yet.
    mouse(QEvent::MouseMove, press + QPoint(0, 2));
    EXPECT_EQ(m_applied, 0) << "under 4 points it is still a click";
    for (int row = 1; row <= 3; ++row) mouse(QEvent::MouseMove, inside(row));
    EXPECT_EQ(m_selected, (std::set<std::string>{id(0), id(1), id(2), id(3)})) << "the earlier selection replaced";
    EXPECT_EQ(m_anchor, id(0));
    EXPECT_EQ(m_focus, id(3));
    mouse(QEvent::MouseButtonRelease, inside(3));
    EXPECT_EQ(m_dragEnds, 1);
    // The press had also started a possible click. Waiting out the interval shows that the drag
    // cancelled it.
    waitOutDoubleClick();
    EXPECT_TRUE(m_selects.empty()) << "the press that became a drag selects nothing afterwards";

    // Ctrl held at the start keeps what was selected.
    m_selected = {id(6)};
    present();
    // Only the press carries Ctrl; the move and the release are sent without it. Keeping the old
    // selection is therefore decided when the drag begins: rows 1 and 2 join match 6.
    mouse(QEvent::MouseButtonPress, inside(1), Qt::ControlModifier);
    mouse(QEvent::MouseMove, inside(2));
    mouse(QEvent::MouseButtonRelease, inside(2));
    EXPECT_EQ(m_selected, (std::set<std::string>{id(1), id(2), id(6)}));
    // The counter runs on from the first drag, so two means one call for each drag.
    EXPECT_EQ(m_dragEnds, 2);
}

TEST_F(MatchTableTest, APressInTheRightSixteenPointsOrOnATitleStartsNoDrag) {
    // Three exact and one related match give six rows: a title, three matches, another title, one
    // match.
    make(joined(exactMatches(3), {videoMatch("r.mov", 9, SearchMatch::Channel::related)}));
    const QRect row = rectOf(0);
    const QRectF frame = matchRowFrame(row);
    // Eight points inside the right edge of the row's frame is the middle of the sixteen-point
    // strip, so rounding at either side doesn't matter.
    const QPoint deadZone(int(frame.right()) - 8, row.center().y());
    const QModelIndex title = m_rows.indexOf("section:Related");
    for (const QPoint press : {deadZone, m_view->visualRect(title).center()}) {
        mouse(QEvent::MouseButtonPress, press);
        // These moves cross matches 1 and 2 well beyond the threshold and would select rows if
        // either press had begun a drag.
        mouse(QEvent::MouseMove, inside(1));
        mouse(QEvent::MouseMove, inside(2));
        mouse(QEvent::MouseButtonRelease, inside(2));
    }
    EXPECT_EQ(m_applied, 0);
    EXPECT_EQ(m_dragEnds, 0);
    EXPECT_TRUE(m_selected.empty());
}

// The list is too short for twelve rows. The pointer stays below it while each move extends the
// selection by a row, and the scroll position has to keep up.
TEST_F(MatchTableTest, DraggingBelowTheListAddsOneRowPerMoveScrollsItIntoViewAndStopsAtTheLastMatch) {
    make(exactMatches(12), QSize(520, 220));
    const int height = viewport()->height();
    ASSERT_LT(rectOf(11).top(), 0 + height * 10) << "laid out";
    // A precondition: with every row already visible the scrolling checks below would pass without
    // any scrolling.
    ASSERT_GT(rectOf(11).top(), height) << "the last rows start out of view";
    mouse(QEvent::MouseButtonPress, inside(0));
    // The drag has to begin inside the list, on row 1, before the pointer leaves it.
    mouse(QEvent::MouseMove, inside(1));
    ASSERT_EQ(m_focus, id(1));
    int focus = 1;
    // The row nearest the pointer is the last in view; each move takes one more.
    int lastVisible = 0;
    // Row tops grow with the index, so the last one that passes wins. Only the top is compared, so
    // a row cut off by the lower edge counts as visible too.
    for (int i = 0; i < 12; ++i)
        if (rectOf(i).top() < height) lastVisible = i;
    const QPoint below(40, height + 30);
    mouse(QEvent::MouseMove, below);
    // Stops the test here if there is no focus, because the next line reads the value.
    ASSERT_TRUE(m_focus);
    EXPECT_EQ(*m_focus, id(lastVisible + 1)) << "one beyond the nearest row";
    focus = lastVisible + 1;
    // Twenty moves are more than the eleven rows below the first, so the later ones run against
    // the end of the list and must leave the focus there.
    for (int step = 0; step < 20; ++step) {
        const int before = m_view->verticalScrollBar()->value();
        // The pointer alternates by one point, so consecutive moves differ in position.
        mouse(QEvent::MouseMove, below + QPoint(0, step % 2));
        const std::string now = *m_focus;
        const int index = int(std::find(m_rows.matchIDs().begin(), m_rows.matchIDs().end(), now) - m_rows.matchIDs().begin());
        EXPECT_LE(index - focus, 1) << "never more than one row per move";
        const QRect rect = rectOf(index);
        EXPECT_TRUE(rect.top() >= 0 && rect.bottom() <= height) << "the target scrolled into view, row " << index;
        // Scrolling must never go backwards on the way down. The last match is left out of this
        // check.
        if (index < 11) { EXPECT_GE(m_view->verticalScrollBar()->value(), before); }
        focus = index;
    }
    EXPECT_EQ(m_focus, id(11)) << "stops at the last match";
    // The range runs from the anchor at match 0 to the focus at match 11, twelve matches with both
    // ends counted.
    EXPECT_EQ(m_selected.size(), 12u);
    EXPECT_EQ(m_anchor, id(0));
}

// Five exact and two related cards in a wide grid: the exact ones fill one row of three and one of
// two, and the related ones start again below their title.
TEST_F(MatchTableTest, TheGridGivesEachTitleARowOfItsOwnAndCardsOfTheColumnWidth) {
    make(joined(exactMatches(5), {videoMatch("r.mov", 9, SearchMatch::Channel::related),
                                  videoMatch("s.mov", 8, SearchMatch::Channel::related)}),
         QSize(760, 900), true);
    const QRect exactTitle = m_view->visualRect(m_rows.indexOf("section:Exact"));
    const QRect relatedTitle = m_view->visualRect(m_rows.indexOf("section:Related"));
    ASSERT_TRUE(exactTitle.isValid() && relatedTitle.isValid());
    EXPECT_GT(exactTitle.width(), viewport()->width() - 2 * MatchGridView::kColumnWidth) << "no card fits beside it";
    EXPECT_LE(exactTitle.right(), viewport()->width());
    // 760 wide: three columns of 200 with 16 between.
    EXPECT_EQ(rectOf(0).width(), MatchGridView::kColumnWidth);
    // The first card begins under the title, not beside it.
    EXPECT_GE(rectOf(0).top(), exactTitle.bottom());
    EXPECT_EQ(rectOf(1).top(), rectOf(0).top());
    EXPECT_EQ(rectOf(2).top(), rectOf(0).top());
    // Three columns take 3 × 200 + 2 × 16 = 632 points. A fourth would need 848, more than the 760
    // available.
    EXPECT_GT(rectOf(3).top(), rectOf(0).top()) << "the fourth card wraps";
    EXPECT_EQ(rectOf(3).left(), rectOf(0).left());
    // QRect::right() is the last pixel inside the rectangle, so a gap of 16 measures 17 here. The
    // check accepts anything from 15 up.
    EXPECT_GE(rectOf(1).left() - rectOf(0).right(), MatchGridView::kSpacing - 1);
    EXPECT_GE(relatedTitle.top(), rectOf(4).bottom()) << "Related below the last exact card";
    EXPECT_GE(rectOf(5).top(), relatedTitle.bottom());
    // Match 5 would fill the free third column beside match 4 if the title didn't break the row.
    EXPECT_EQ(rectOf(5).left(), rectOf(0).left()) << "related cards start a row of their own";

    // Clicks on a card select, a double click opens; there is no drag.
    click(inside(4), Qt::ControlModifier);
    waitOutDoubleClick();
    ASSERT_EQ(m_selects.size(), 1u);
    EXPECT_EQ(m_selects[0].first, id(4));
    // The same gesture selects a range in the table; the grid must never call the drag action for
    // it.
    mouse(QEvent::MouseButtonPress, inside(0));
    mouse(QEvent::MouseMove, inside(2));
    mouse(QEvent::MouseButtonRelease, inside(2));
    EXPECT_EQ(m_applied, 0);
}

// ---- Over a real state

class MatchTableStateTest : public ::testing::Test {
protected:
    // Prepares a media folder holding one file and a transcript of twelve segments, then builds
    // the state on top. The transcript is indexed before the state is made, so it is in the
    // database from the start.
    MatchTableStateTest() {
        fs::create_directories(m_media);
        // The canonical path has symbolic links resolved and requires the folder to exist, so it
        // comes after the creation. Everything below uses this one spelling, so stored paths and
        // the searched folder agree.
        m_media = fs::canonical(m_media);
        std::ofstream(m_media / "interview.mov") << "x";
        auto store = std::make_shared<TranscriptStore>(m_services.supportFolder / TranscriptStore::kDatabaseFileName);
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = 400;
        // Every segment contains "harbour", so one search finds all twelve. The last starts at 330
        // seconds, within the 400 of the document.
        for (std::int64_t i = 0; i < 12; ++i)
            document.segments.push_back({i, double(i) * 30, 5, std::nullopt, "harbour line " + std::to_string(i)});
        store->indexTranscript((m_media / "interview.mov").string(), m_media.string(), document,
                               SystemTime(std::chrono::seconds(100)), SystemTime(std::chrono::seconds(200)),
                               document.effectiveCompletion());
        m_state = m_services.makeState();
        m_state->locationsDestination().setCurrentFolder(m_media);
    }

    // Order matters: the media path and the services are initialised from this folder, so it is
    // declared first. The state comes last and is therefore destroyed before the folder and
    // services it was built on.
    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
};

// Follows one selection through the real state: a drag writes it, the drag's end moves the
// keyboard to the results, Ctrl+A extends it, and a focus set on the state makes the table scroll.
TEST_F(MatchTableStateTest, AfterADragCtrlASelectsEveryMatchAndAFocusOutOfViewIsScrolledIn) {
    // Created before the search starts, so the publication can't be missed.
    QSignalSpy published(&m_state->transcriptSearch(), &TranscriptSearchController::published);
    m_state->transcriptSearch().search("harbour", m_media.string(), false);
    ASSERT_TRUE(published.wait(test::eventWaitMs()));
    ASSERT_EQ(m_state->search().displayedSearchMatches().size(), 12u);

    QWidget window;
    // Another control has the keyboard (not a text being edited, which keeps it).
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    auto* view = new TranscriptSearchResultsView(*m_state, &window);
    other->setGeometry(0, 0, 200, 24);
    view->setGeometry(0, 30, 640, 420);
    ASSERT_TRUE(test::showActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->content() == SearchResultsContent::table; }, test::eventWaitMs()));
    MatchTableView* table = view->matchTable();
    ASSERT_EQ(test::find(&window, QString::fromUtf8(TranscriptSearchResultsView::kTableIdentifier)), table);
    // Twelve rows for twelve matches means there are no titles, which is why a row number can
    // serve as a match number below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->matchRows().rowCount() == 12; }, test::eventWaitMs()));
    QWidget* viewport = table->viewport();
    const auto rowPoint = [&](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        return rect.topLeft() + QPoint(40, rect.height() / 2);
    };
    const auto send = [&](QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    // The focus is put elsewhere first. Otherwise the results might already hold it, and the check
    // after the drag would show nothing.
    other->setFocus();
    send(QEvent::MouseButtonPress, rowPoint(0));
    for (int row = 1; row <= 3; ++row) send(QEvent::MouseMove, rowPoint(row));
    send(QEvent::MouseButtonRelease, rowPoint(3));
    const std::vector<SearchMatch> displayed = m_state->search().displayedSearchMatches();
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{displayed[0].id(), displayed[1].id(),
                                                                         displayed[2].id(), displayed[3].id()}));
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), displayed[0].id());
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), displayed[3].id());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->responder()->hasFocus(); }, test::eventWaitMs()))
        << "the drag's end claimed the keyboard for the results";
    QTest::keyClick(view->responder(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs().size(), 12u);

    // A focus moved out of view brings its row into view.
    const QModelIndex last = view->matchRows().indexOf(displayed[11].id());
    // If the row were visible already, the wait below would succeed without any scrolling.
    ASSERT_GT(table->visualRect(last).top(), viewport->height()) << "starts below the viewport";
    // The focus is changed on the state, not on the table, so the view has to notice it and scroll
    // by itself.
    m_state->search().focusSearchMatch(displayed[11].id());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect rect = table->visualRect(last);
            return rect.top() >= 0 && rect.bottom() <= viewport->height();
        }, test::eventWaitMs()));
}

// A snippet whose match lies past what a card's two lines (or a row's one)
// hold: the title starts a little before the match, after "…", instead of
// being cut at the match ("w…"). Snippets whose match shows stay as they are.
TEST(ShownMatchTitle, ASnippetAlwaysShowsItsMatchWhereverItLies) {
    // 75 characters of lead push the match beyond the visible lines at both widths tested below.
    const std::string lead = "we walked down past the old customs house and the fish market and the ferry";
    struct Case {
        const char* what;
        std::string snippet;
        int lines;
        bool cutBefore;  // the shown title starts with "…"
    };
    const std::vector<Case> cases = {
        {"early match, card", "the \u0001harbour\u0002 master kept a log", 2, false},
        {"late match, card", lead + " to the \u0001harbour\u0002 at dawn and then on to the lighthouse", 2, true},
        {"match at the very end, card", lead + " and the \u0001windmill\u0002", 2, true},
        {"late match, row", lead + " to the \u0001harbour\u0002 at dawn", 1, true},
        {"one long match word, row", lead + " \u0001Hafenmeisterei\u0002", 1, true},
        {"no match markers", lead + lead, 2, false},
    };
    // Two widths, because where the cut falls depends on the width while whether one is needed
    // must come out the same for these snippets.
    for (const double width : {180.0, 260.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(width)));
            const AttributedText title = highlightedSnippet(c.snippet);
            const AttributedText shown = shownMatchTitle(title, width, c.lines);
            EXPECT_EQ(shown.text.startsWith(QStringLiteral("\u2026")), c.cutBefore) << shown.text.toStdString();
            if (title.highlights.empty()) continue;
            // The first match is drawn whole, uncut by the ellipsis at the end.
            const AttributedText::Run run = shown.highlights.front();
            // The word is read at its place in the full title, while the run gives its place in
            // the shortened one. The two differ once text is dropped in front, so comparing the
            // words proves the highlight was moved along.
            const QString word = title.text.mid(title.highlights.front().start, title.highlights.front().length);
            // Checked first because mid() quietly shortens a range that runs past the end.
            ASSERT_LE(run.start + run.length, shown.text.size());
            EXPECT_EQ(shown.text.mid(run.start, run.length), word) << shown.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace tovrin
