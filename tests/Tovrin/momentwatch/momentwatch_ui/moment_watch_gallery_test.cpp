// The Moment grid, the gallery and the Moment detail offscreen, sound to a
// private null sink: the grid's keyed cards under collapsed and headerless
// sections and their clicks, the strip's items and identities, the previewed
// Moment when the source search hides the focus, the one gallery player
// (none for audio, images, unreachable sources or outside the gallery), its
// pause at the Moment's end on a video made here, the wide and narrow
// preview, and the detail's texts.
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "tests/Tovrin/momentwatch/momentwatch_ui/results_view_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test::results;

namespace moment_gallery_tests {

// What the pane reported through its callbacks, in the order of the calls. Just the Moment ids and
// the message texts are kept, so a test compares whole vectors and notices a second or a wrong
// call as well as one that did not come.
struct Calls {
    std::vector<MomentMatchID> clicks;
    std::vector<MomentMatchID> opened;
    std::vector<std::string> errors;
};

// Sets three callbacks and leaves the others as MomentWatchResultsActions makes them. The lambdas
// hold a reference to calls, so it has to outlive any pane built with the result. The ordered ids
// and the modifiers of a click are dropped here.
MomentWatchResultsActions recording(Calls& calls) {
    MomentWatchResultsActions a;
    a.clickMoment = [&calls](const MomentMatchID& id, const std::vector<MomentMatchID>&, Qt::KeyboardModifiers) {
        calls.clicks.push_back(id);
    };
    a.openMoment = [&calls](const MomentMatch& m) { calls.opened.push_back(m.id()); };
    a.showError = [&calls](const std::string& message) { calls.errors.push_back(message); };
    return a;
}

// Inputs over a live state with the given Moments, by default the eight of mixedMoments(): four of
// harbour.mov at 0 to 3, two of radio.m4a at 4 and 5, pier.jpg at 6, walk.mov at 7. The tests
// below address Moments by these positions.
MomentWatchResultsInputs inputsIn(BrowserMode mode, std::vector<MomentMatch> matches = mixedMoments()) {
    MomentWatchResultsInputs in = resultsInputs(liveState(std::move(matches)));
    in.settings.mode = mode;
    return in;
}

// The keys of a list's rows, top down.
std::vector<QString> keysOf(QAbstractItemModel* model) {
    // Read from the model and not from the widget, so headers and rows scrolled out of view count
    // too, and the view need not be shown.
    std::vector<QString> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys.push_back(model->index(row, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString());
    return keys;
}

// One results pane on screen with its callbacks recorded. A test fills inputs, calls present() as
// often as it likes on the same pane, and reads the grid, the gallery or the recorded calls in
// between.
class GalleryPaneTest : public ::testing::Test {
protected:
    // The pane is shown before anything is presented, so isVisible() answers for the content and
    // the reveal of the focus can run.
    GalleryPaneTest() : pane(recording(calls)) {
        pane.resize(900, 640);
        pane.show();
    }
    // Presents and runs the event loop until the reveal of the focus has ended, so that positions
    // read afterwards no longer move. A failing ASSERT here leaves this helper alone; the calling
    // test goes on.
    void present(MomentWatchResultsInputs in) {
        // Copied before the move below, which may leave the parameter emptied.
        inputs = in;
        pane.present(std::move(in));
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::runEventsUntil([&] { return !pane.isRevealing(); }));
    }
    // Also used before the first present() and while the grid or the table shows, so it counts on
    // the pane having its gallery in every mode.
    MomentGalleryView& gallery() { return *pane.gallery(); }
    // The players made so far whose source is still set: the ones not released.
    int heldPlayers() const {
        // A deleted player leaves a null QPointer, and one still waiting for its deletion has an
        // empty source; neither counts. With three players made, the first deleted, the second
        // emptied and the third loaded, the result is 1.
        return int(std::count_if(players.begin(), players.end(),
                                 [](const QPointer<QMediaPlayer>& p) { return p && !p->source().isEmpty(); }));
    }
    // Has to run before the present() that makes the first player to be counted, since the hook
    // hears of new players alone.
    void countPlayers() {
        gallery().player().onPlayerCreated = [this](QMediaPlayer* player) { players.emplace_back(player); };
    }

    // Declared before pane, because recording(calls) is bound to it while the pane is constructed;
    // members are destroyed in reverse, so it also outlives the pane.
    Calls calls;
    MomentWatchResultsPane pane;
    MomentWatchResultsInputs inputs;
    // Each player reported since countPlayers(), in order of creation. Entries are not removed, so
    // size() counts creations, while heldPlayers() counts those still in use.
    std::vector<QPointer<QMediaPlayer>> players;
};

// Collapsing has to take rows out of the running model and expanding has to put them back at their
// old places. Every case is therefore compared with the list read while all was expanded.
TEST_F(GalleryPaneTest, GridCollapsesAndExpandsSourcesKeepingTheCardOrder) {
    MomentWatchResultsInputs in = inputsIn(BrowserMode::grid);
    present(in);
    MomentTableView* grid = pane.grid();
    ASSERT_TRUE(grid->isVisible());
    EXPECT_EQ(automationIdentifier(grid), QString::fromUtf8(MomentTableView::kGridIdentifier));
    // Checks the model's signals against its rows at each insertion and removal, and ends the run
    // at once when they disagree.
    QAbstractItemModelTester tester(grid->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Taken with nothing collapsed; the cases below derive what they expect from this list.
    const std::vector<QString> expanded = keysOf(grid->rows());
    ASSERT_EQ(expanded.size(), 2u + 8u);  // the two headed sources, eight cards

    // Created after the first present(), so it covers the changes made by the cases and not the
    // first fill.
    QSignalSpy resets(grid->rows(), &QAbstractItemModel::modelReset);
    struct Case {
        const char* name;
        // Media paths. A path whose source has a single Moment, and so no header, may be in the
        // set and must have no effect.
        std::set<std::string> collapsed;
        std::vector<QString> hidden;  // identifiers of the cards left out
    };
    const std::vector<Case> cases = {
        {"the video collapsed shows its header alone", {"/media/Interviews/harbour.mov"},
         {"moment-watch.match.0", "moment-watch.match.1", "moment-watch.match.2", "moment-watch.match.3"}},
        {"a headerless section never collapses", {"/media/Stills/pier.jpg", "/media/Clips/walk.mov"}, {}},
        {"expanded again", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.settings.collapsed = c.collapsed;
        present(in);
        // Filtering the expanded list keeps its order, so the comparison checks the order as well
        // as the content. With harbour.mov collapsed, 10 rows less 4 cards leave 6, its header
        // among them.
        std::vector<QString> expected;
        for (const QString& key : expanded)
            if (std::find(c.hidden.begin(), c.hidden.end(), key) == c.hidden.end()) expected.push_back(key);
        EXPECT_EQ(keysOf(grid->rows()), expected);
        // The header has to stay when its cards go, otherwise there would be nothing left to
        // expand the source with.
        EXPECT_TRUE(keysOf(grid->rows()).front().startsWith(QStringLiteral("moment-watch.source.")));
    }
    EXPECT_EQ(resets.count(), 0);
}

// Sends real mouse events to the viewport, so the hit test, the card geometry and the callbacks
// are covered together.
TEST_F(GalleryPaneTest, GridCardsSelectOnAClickAndOpenOnADoubleClick) {
    MomentWatchResultsInputs in = inputsIn(BrowserMode::grid);
    // This source belongs to m[7], the last Moment, which is used below for the refused open.
    in.state->unreachableMediaPaths = {"/media/Clips/walk.mov"};
    present(in);
    MomentTableView* grid = pane.grid();
    // The positions are read straight afterwards, so the layout is forced here and not waited for.
    grid->layOutNow();
    const auto& m = in.state->matches;
    // Worked out anew at each call from the current layout. It does not scroll, so a card has to
    // be in the viewport for its click to land.
    auto centre = [&](const MomentMatch& match) { return grid->visualRect(grid->indexOfMoment(match.id())).center(); };
    // Cards are 200 wide in as many columns as fit.
    EXPECT_EQ(grid->visualRect(grid->indexOfMoment(m[0].id())).width(), MomentTableView::kCardWidth);
    // Equal tops mean that the first two cards stand side by side in one row.
    EXPECT_EQ(grid->visualRect(grid->indexOfMoment(m[1].id())).top(), grid->visualRect(grid->indexOfMoment(m[0].id())).top());

    // The click is awaited through the event loop, while the open further down is expected by the
    // time mouseDClick returns. A double click brings ordinary presses with it, which is why
    // clicks is not compared again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(m[1]));
    ASSERT_TRUE(test::runEventsUntil([&] { return !calls.clicks.empty(); }));
    EXPECT_EQ(calls.clicks, std::vector<MomentMatchID>{m[1].id()});

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(m[2]));
    EXPECT_EQ(calls.opened, std::vector<MomentMatchID>{m[2].id()});
    // An unreachable source refuses with the message and stays closed.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(m[7]));
    // Still the one open of m[2]; the refused double click added nothing.
    EXPECT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.errors, std::vector<std::string>{kMomentOpenUnavailableMessage});
}

// Works on the strip's model alone, with a gallery that is not shown. A source with one Moment
// gives one cell, a source with several gives a header and then its cells.
TEST(GalleryStripItems, MixedSourcesGetHeadersOnlyForSeveralMomentsAndNeverCollidingIdentities) {
    // The last argument of each Moment reappears as the number in its cell's identifier, so the
    // expected lists can be read against these values. a.mov and b.mov have one Moment each, c.mov
    // has three.
    const std::vector<MomentMatch> matches = {moment("/m/a.mov", 1, 2, {1}), moment("/m/b.mov", 1, 2, {2}),
                                              moment("/m/c.mov", 1, 2, {3}), moment("/m/c.mov", 3, 4, {4}),
                                              moment("/m/c.mov", 5, 6, {5})};
    MomentGalleryView gallery({}, nullptr, nullptr);
    // Goes the way from a flat list to what the gallery takes: first groups by source, then
    // sections. The order of the list decides the order of the sources.
    auto sectionsOf = [](std::vector<MomentMatch> list) {
        return MomentWatchPresentation::sections(MomentWatchPresentation::sourceGroups(list));
    };
    struct Case {
        const char* name;
        std::vector<MomentMatch> order;
        std::vector<QString> identifiers;
    };
    // Both orders hold the same five Moments and give six rows: five cells and the one header of
    // c.mov, directly before its first cell.
    const std::vector<Case> cases = {
        {"singles first",
         matches,
         {"moment-watch.match.1", "moment-watch.match.2", "moment-watch.source.c.mov", "moment-watch.match.3",
          "moment-watch.match.4", "moment-watch.match.5"}},
        {"the headed source first",
         {matches[2], matches[3], matches[4], matches[0], matches[1]},
         {"moment-watch.source.c.mov", "moment-watch.match.3", "moment-watch.match.4", "moment-watch.match.5",
          "moment-watch.match.1", "moment-watch.match.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same gallery takes both orders, so the second case also checks that existing rows
        // are moved to their new places.
        gallery.present({sectionsOf(c.order), {}, std::nullopt, {}, false});
        EXPECT_EQ(keysOf(gallery.stripItems()), c.identifiers);
    }
    // Row 0 is a header because the last case above put c.mov first. Reordering the cases would
    // make this the cell of a single Moment.
    const QModelIndex header = gallery.stripItems()->index(0, 0);
    EXPECT_EQ(header.data(Qt::AccessibleTextRole).toString(), QStringLiteral("c.mov, 3 Moments"));
    // Called directly, since a source with one Moment has no header in the strip to read it from.
    // The plural is used for one as well.
    EXPECT_EQ(galleryStripSourceLabel(MomentWatchSourceGroup{"/m/a.mov", "/m", {matches[0]}}),
              QStringLiteral("a.mov, 1 Moments"));
    // A media path that reads like a Moment's key still gets a key of its own.
    const GalleryStripItem cell{matches[0]};
    // The group's media path is the cell's own key, character for character. If a key did not tell
    // a header from a cell, the keyed model would take these two rows for one.
    const GalleryStripItem lookalike{MomentWatchSourceGroup{galleryStripItemKey(cell).toStdString(), "/m", {}}};
    EXPECT_NE(galleryStripItemKey(cell), galleryStripItemKey(lookalike));
}

// Collapsing belongs to the grid and the table; the strip ignores it. For the outline, a Moment
// both focused and selected counts as focused.
TEST_F(GalleryPaneTest, TheStripKeepsCollapsedSourcesAndOutlinesFocusAboveSelection) {
    MomentWatchResultsInputs in = inputsIn(BrowserMode::gallery);
    const auto& m = in.state->matches;
    in.settings.collapsed = {"/media/Interviews/harbour.mov"};
    // m[2] is both selected and focused, m[1] selected alone and m[3] neither, which gives the
    // three outcomes checked below.
    in.selected = {m[1].id(), m[2].id()};
    in.focused = m[2].id();
    present(in);
    ASSERT_TRUE(gallery().isVisible());
    EXPECT_EQ(automationIdentifier(gallery().strip()), QString::fromUtf8(MomentGalleryView::kStripIdentifier));
    EXPECT_EQ(gallery().stripItems()->rowCount(), 2 + 8);  // the collapsed source's four cells too
    EXPECT_TRUE(gallery().indexOfMoment(m[0].id()).isValid());
    EXPECT_EQ(gallery().outlineOpacity(m[2].id()), MomentGalleryView::kFocusedOutlineOpacity);
    EXPECT_EQ(gallery().outlineOpacity(m[1].id()), MomentGalleryView::kSelectedOutlineOpacity);
    // No value means no outline at all, which is different from an opacity of zero.
    EXPECT_EQ(gallery().outlineOpacity(m[3].id()), std::nullopt);
    // The focused cell is brought into the strip's view.
    const QListView* strip = gallery().strip();
    // A cell partly in view is enough here; the strip need not show the whole of it.
    EXPECT_TRUE(strip->viewport()->rect().intersects(strip->visualRect(gallery().indexOfMoment(m[2].id()))));
}

// Runs one pane through a sequence of searches. The focus is passed in unchanged while the search
// hides it, so the preview has to fall back to the first displayed Moment by itself and return to
// the focus afterwards.
TEST_F(GalleryPaneTest, ThePreviewAndItsPlayerFollowTheShownMomentWhenTheSearchHidesTheFocus) {
    MomentWatchResultsInputs in = inputsIn(BrowserMode::gallery);
    const auto& m = in.state->matches;
    // Before the first present(), or the player of the first step would be left out of
    // heldPlayers().
    countPlayers();
    struct Step {
        const char* name;
        std::string search;
        // A position in m, or no value for no focus.
        std::optional<std::size_t> focus;
        // The position in m of the Moment that the preview has to show.
        std::size_t previewed;
        bool player;
    };
    // The order matters, as each step starts from the preview left by the one before. In the third
    // step m[3] is hidden and walk.mov, m[7], is the first shown; in the fourth just pier.jpg,
    // m[6], is left, and the player of m[7] has to go.
    const std::vector<Step> steps = {
        {"no focus: the first displayed", "", std::nullopt, 0, true},
        {"the focused video", "", 3, 3, true},
        {"the search hides it: the first displayed video", "walk", 3, 7, true},
        {"the search shows an image only", "pier", 3, 6, false},
        {"the search cleared: the focus again", "", 3, 3, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        in.settings.searchText = s.search;
        in.focused = s.focus ? std::optional(m[*s.focus].id()) : std::nullopt;
        present(in);
        ASSERT_TRUE(gallery().previewed());
        EXPECT_EQ(gallery().previewed()->id(), m[s.previewed].id());
        MomentDetailView* detail = gallery().detail();
        ASSERT_TRUE(detail->inputs());
        EXPECT_EQ(detail->inputs()->match.id(), m[s.previewed].id());
        EXPECT_EQ(detail->text().toStdString(), excerptText(m[s.previewed]));
        // A player, when there is one, is the shown Moment's.
        EXPECT_EQ(gallery().player().player() != nullptr, s.player);
        if (s.player) {
            EXPECT_EQ(gallery().player().target()->moment, m[s.previewed].id());
            // Gallery and detail must share one player; a second one would play on its own after
            // the gallery had moved on.
            EXPECT_EQ(detail->inputs()->player, gallery().player().player());
            EXPECT_TRUE(detail->showsPlayer());
        } else {
            EXPECT_FALSE(detail->showsPlayer());
        }
        // A change of the preview has to release the old player, so even after four changes no
        // more than one keeps a source.
        EXPECT_LE(heldPlayers(), 1);
    }
}

// Counts players made and players held side by side: a player left loaded shows in heldPlayers(),
// one made needlessly shows in the size of players.
TEST_F(GalleryPaneTest, OnlyAReachableVideoInTheGalleryGetsThePlayer) {
    MomentWatchResultsInputs in = inputsIn(BrowserMode::gallery);
    const auto& m = in.state->matches;
    in.state->unreachableMediaPaths = {"/media/Clips/walk.mov"};
    countPlayers();
    struct Step {
        const char* name;
        BrowserMode mode;
        std::size_t focus;
        bool player;
    };
    // Each step with a player makes a new one, also for another Moment of the same file. The count
    // goes 1, 2, stays at 2 for audio, image and unreachable video, then 3, still 3 in the table,
    // 4 back in the gallery and 4 in the grid.
    const std::vector<Step> steps = {
        {"a video", BrowserMode::gallery, 0, true},  {"another video of the source", BrowserMode::gallery, 1, true},
        {"audio", BrowserMode::gallery, 4, false},   {"an image", BrowserMode::gallery, 6, false},
        {"an unreachable video", BrowserMode::gallery, 7, false}, {"a video again", BrowserMode::gallery, 2, true},
        {"the table", BrowserMode::table, 2, false}, {"the gallery again", BrowserMode::gallery, 2, true},
        {"the grid", BrowserMode::grid, 2, false},
    };
    int made = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        in.settings.mode = s.mode;
        in.focused = m[s.focus].id();
        present(in);
        EXPECT_EQ(gallery().player().player() != nullptr, s.player);
        EXPECT_EQ(heldPlayers(), s.player ? 1 : 0);
        if (s.player) {
            // Raised for steps with a player alone, so the check after the branch also fails when
            // a step without one makes a player.
            ++made;
            EXPECT_EQ(gallery().player().diagnostics()->context(),
                      PlaybackFailureDiagnostic::Context::momentWatchGallery);
        }
        EXPECT_EQ(int(players.size()), made);
    }
    // A change that keeps the previewed Moment makes no new player.
    in.settings.mode = BrowserMode::gallery;
    // The loop ended in the grid, where no player is held. This present() makes one again, so the
    // count is taken after it and not before.
    present(in);
    const int before = int(players.size());
    // Sorting may move the rows, but the focus and so the previewed Moment stay the same.
    in.settings.sort = BrowserSort::modifiedDate;
    present(in);
    EXPECT_EQ(int(players.size()), before);
}

// Checks both sides of the limit, 619 and 620, and goes back to 400 after 900, so the change from
// wide to narrow is covered too.
TEST(GalleryPreview, IsWideFromSixHundredTwentyPointsInsideItsPadding) {
    MomentGalleryView gallery({}, nullptr, nullptr);
    gallery.present({MomentWatchPresentation::sections(MomentWatchPresentation::sourceGroups(mixedMoments())), {},
                     std::nullopt, {}, false});
    gallery.show();
    for (const auto& [width, wide] : std::vector<std::pair<int, bool>>{{619, false}, {620, true}, {900, true}, {400, false}}) {
        SCOPED_TRACE(width);
        // The limit applies to the width inside the padding, so the padding of both sides is added
        // to get exactly the tested width.
        gallery.resize(width + 2 * MomentGalleryView::kPreviewPadding, 560);
        QCoreApplication::processEvents();
        EXPECT_EQ(gallery.detail()->isWide(), wide);
        // One of the two is shown at a time: the info column beside a wide preview, the caption
        // with a narrow one.
        EXPECT_EQ(gallery.detail()->info()->isVisible(), wide);
        EXPECT_EQ(gallery.detail()->caption()->isVisible(), !wide);
    }
}

// ---- The detail

class DetailTest : public ::testing::Test {
protected:
    // Just the first action is given, the one that opens a Moment; the other two are null, and
    // these tests do not use them.
    DetailTest() : detail({[this](const MomentMatch& m) { opened.push_back(m.id()); }, nullptr, nullptr}, nullptr, nullptr) {
        detail.resize(900, 400);
        detail.show();
    }
    // Looked up anew at each call, since the identifier may belong to another button once the row
    // has changed its arrangement. Null when there is no such button.
    QPushButton* open() { return qobject_cast<QPushButton*>(findByIdentifier(&detail, MomentDetailView::kOpenIdentifier)); }
    std::vector<MomentMatchID> opened;
    MomentDetailView detail;
};

// One detail view takes all the cases in turn, so a text or a line left over from the case before
// would show up as well.
TEST_F(DetailTest, TheColumnShowsEachKindsTexts) {
    struct Case {
        const char* name;
        MomentMatch match;
        // An empty time means that the time label is hidden, not that it is shown without text.
        QString kind, time, open, subtitle;
        // False where the main text is already the file name, so that the name does not appear
        // twice.
        bool fileLine;
    };
    // The kind follows from the file and not from the times: a video from 5 to 5 keeps its time
    // line with 0.0 sec, while an image from 0 to 0 has none. For 12 to 20 the texts are 00:12,
    // 00:20 and 8.0 sec.
    const std::vector<Case> cases = {
        {"a video Moment", moment("/m/talk.mov", 12, 20), "Moment", "00:12 \u2013 00:20 \u00B7 8.0 sec", "Open at 00:12",
         "00:12 \u2013 00:20 \u00B7 talk.mov", true},
        {"a zero-length video", moment("/m/talk.mov", 5, 5), "Moment", "00:05 \u2013 00:05 \u00B7 0.0 sec", "Open at 00:05",
         "00:05 \u2013 00:05 \u00B7 talk.mov", true},
        {"an image", moment("/m/pier.jpg", 0, 0), "Image", "", "Open", "pier.jpg", true},
        {"a tag Moment of an untranscribed video", tagged(moment("/m/talk.mov", 0, 30), {"Launch"}, false), "Moment",
         "00:00 \u2013 00:30 \u00B7 30.0 sec", "Open at 00:00", "00:00 \u2013 00:30 \u00B7 talk.mov", false},
        {"a document", moment("/m/notes.pdf", 0, 0), "Document", "", "Open", "notes.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detail.present({c.match, false, nullptr});
        EXPECT_EQ(detail.kindLabel()->text(), c.kind);
        // isVisibleTo() asks about the label's own state within the detail, whatever the state of
        // the window.
        EXPECT_EQ(detail.timeLabel()->isVisibleTo(&detail), !c.time.isEmpty());
        if (!c.time.isEmpty()) { EXPECT_EQ(detail.timeLabel()->text(), c.time); }
        ASSERT_TRUE(open());
        EXPECT_EQ(open()->text(), c.open);
        EXPECT_EQ(detail.fileLabel()->isVisibleTo(&detail), c.fileLine);
        EXPECT_EQ(detail.captionSubtitle(), c.subtitle);
        EXPECT_FALSE(detail.unavailableLabel()->isVisibleTo(&detail));
        EXPECT_FALSE(detail.showsPlayer());
        // The shared tag chips only for a Moment with tags.
        EXPECT_EQ(detail.tagChips()->isVisibleTo(&detail), c.match.tagPresentation.has_value());
        // The text of a tag Moment of an untranscribed file is its file name.
        if (c.match.tagPresentation) { EXPECT_EQ(detail.text(), QStringLiteral("talk.mov")); }
    }
}

TEST_F(DetailTest, AnUnavailableSourceShowsItsLabelAndANarrowColumnStacksTheButtons) {
    detail.present({moment("/m/talk.mov", 12, 20), true, nullptr});
    EXPECT_TRUE(detail.unavailableLabel()->isVisibleTo(&detail));
    EXPECT_EQ(detail.unavailableLabel()->findChild<QLabel*>(QStringLiteral("text"))->text(),
              QString::fromUtf8(kMomentSourceUnavailableNote));
    // Open and Show Source side by side while they fit the column, else
    // stacked; Open keeps its identifier either way.
    for (const int width : {340, 230}) {
        SCOPED_TRACE(width);
        detail.info()->setFixedWidth(width);
        detail.info()->resize(width, 300);
        // Which arrangement fits depends on the font, so the expected one is derived from the size
        // the side-by-side row asks for, and no fixed width is assumed.
        const int needed = detail.actionsRow()->alternative(0)->sizeHint().width();
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return detail.actionsRow()->currentAlternative() == (needed <= detail.actionsRow()->width() ? 0 : 1); }));
        ASSERT_TRUE(open());
        EXPECT_TRUE(open()->isVisibleTo(&detail));
        // The clicks add up over both widths, so each round compares with its own starting count.
        const std::size_t before = opened.size();
        test::click(open());
        EXPECT_EQ(opened.size(), before + 1);
    }
    // The loop would also pass if both widths had room for the side-by-side row. This makes sure
    // that 230 really was too narrow.
    EXPECT_EQ(detail.actionsRow()->currentAlternative(), 1);
}

// ---- Playback on a video made here

TEST_F(GalleryPaneTest, AVideoMomentPlaysFromItsStartAndPausesAtItsEnd) {
    const test::TempFolder folder;
    const std::string video = (folder.path() / "tone.mov").string();
    // Six seconds of test picture and tone. The Moment below runs from 1.0 to 2.5 seconds, far
    // from the end of the file, so the pause can come from the Moment's end alone. Needs an ffmpeg
    // with libx264.
    test::runFfmpeg("-f lavfi -i testsrc=size=320x180:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                    "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + test::shellQuote(video));
    MomentWatchResultsInputs in = inputsIn(BrowserMode::gallery, {moment(video, 1.0, 2.5)});
    present(in);
    MomentGalleryPlayer& player = gallery().player();
    ASSERT_TRUE(player.player());
    ASSERT_TRUE(test::runEventsUntil([&] { return player.isPositioned(); }));
    // No seek tolerance to ask for: the backend's accuracy, within a frame or two.
    constexpr qint64 kTolerance = 150;
    // Waited for separately, since the reported position is what the checks below rely on.
    ASSERT_TRUE(test::runEventsUntil([&] { return std::abs(player.player()->position() - 1000) <= kTolerance; }))
        << player.player()->position();
    // Showing a Moment moves the player to its start but must not start it.
    EXPECT_NE(player.player()->playbackState(), QMediaPlayer::PlayingState);

    // A click on the picture plays; the Moment's end pauses it.
    GalleryVideoPlayerView* view = gallery().detail()->playerView();
    ASSERT_EQ(view->player(), player.player());
    // Called directly in place of a mouse click, so no wait for a possible double click enters the
    // timing.
    view->onSingleClick();
    ASSERT_TRUE(test::runEventsUntil([&] { return player.player()->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_TRUE(player.isEndTimerArmed());
    // Paused and not stopped: the player has to keep its position, which is read next.
    ASSERT_TRUE(test::runEventsUntil([&] { return player.player()->playbackState() == QMediaPlayer::PausedState; }));
    const qint64 end = player.player()->position();
    // Accepts 2350 to 2800 ms. The upper side is wider because the pause is triggered when the end
    // is reached and takes effect a little later.
    EXPECT_GE(end, 2500 - kTolerance);
    EXPECT_LE(end, 2500 + 2 * kTolerance);
    // Played again from the end, it starts over at the Moment's start.
    view->onSingleClick();
    ASSERT_TRUE(test::runEventsUntil([&] { return player.player()->playbackState() == QMediaPlayer::PlayingState; }));
    // Below 2350 ms shows that playback did not go on from the end, where it would have been
    // paused again at once.
    EXPECT_LT(player.player()->position(), 2500 - kTolerance);
    view->onSingleClick();
    EXPECT_EQ(player.player()->playbackState(), QMediaPlayer::PausedState);
    EXPECT_FALSE(player.diagnostics()->didReportCurrentItem());
}

}  // namespace moment_gallery_tests
