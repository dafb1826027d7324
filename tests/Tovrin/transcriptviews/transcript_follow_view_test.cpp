/*
 * Checks how the transcript sidebar keeps the playing row in view, when user actions suspend or
 * resume that, and what the panel shows when there are no rows. Time is fed in by hand through
 * setCurrentTime, and seeks come back through a callback into a vector. The follow state is read
 * from probe texts and scroll positions, after waiting for any scroll animation to stop. The
 * follow tests run twice, with and without reduced motion. The remaining tests use a smaller panel
 * whose transcription statuses are set directly on a coordinator.
 */
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "tests/support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace tovrin {
namespace {

// Sixty half-second rows, far more than the panel shows.
class FollowViewTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        TranscriptSidebarParameters p;
        p.interaction = &interaction;
        p.mediaURL = "/media/Talk.mov";
        // The test parameter is the reduce-motion setting: true makes scrolls jump, false lets
        // them animate.
        p.design.reduceMotion = GetParam();
        p.onSeek = [this](double s) { seeks.push_back(s); };
        sidebar.setParameters(p);
        std::vector<TranscriptSegment> rows;
        // Row i starts at i * 0.5 seconds and its ID equals its row number, so the tests turn a
        // row into a time by halving it: row 50 plays at 25 s.
        for (std::int64_t i = 0; i < 60; ++i) rows.push_back({i, double(i) * 0.5, 0.5, std::nullopt, "row " + std::to_string(i)});
        sidebar.setSegments(rows);
        sidebar.resize(280, 320);
        sidebar.show();
        // The tests dereference the first and last visible IDs, so the visible set must be filled
        // before any of them starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar.model()->scrollTracker().visibleIDs.empty(); }, test::eventWaitMs()));
    }
    QScrollBar* bar() const { return sidebar.list()->verticalScrollBar(); }
    QString probe(const char* id) const {
        // The header shares its identifier with its probe.
        for (const Probe* found : sidebar.findChildren<Probe*>())
            if (found->identifier() == QString::fromUtf8(id)) return found->text();
        return QStringLiteral("<none>");
    }
    // Where the row's top sits in the list's viewport, as a fraction of its height.
    double restsAt(int row) const {
        const QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(row, 0));
        // Measures the point a quarter of the way down the row, against the viewport height. With
        // a 400 pixel viewport, a 40 pixel row whose top is at 90 gives (90 + 10) / 400 = 0.25,
        // the place a followed row should rest.
        return (rect.top() + 0.25 * rect.height()) / double(sidebar.list()->viewport()->height());
    }
    // No animation object counts as settled, since a jump may never create one. A scroll that has
    // not started yet also counts, so call this after the action that triggers it.
    bool settled() const {
        return QTest::qWaitFor([&] { return !sidebar.findChild<QPropertyAnimation*>() ||
                                            sidebar.findChild<QPropertyAnimation*>()->state() == QAbstractAnimation::Stopped; }, test::eventWaitMs());
    }
    // Sends one wheel notch downwards to the middle of the viewport. sendEvent delivers it before
    // returning, so the follow probe can be read straight afterwards.
    void wheel() {
        QWidget* viewport = sidebar.list()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // The set is ordered, so begin() is the topmost visible row and rbegin() the lowest, as long
    // as IDs rise with the row number.
    const std::set<std::int64_t>& visible() const { return sidebar.model()->scrollTracker().visibleIDs; }

    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    std::vector<double> seeks;
};

TEST_P(FollowViewTest, TicksScrollOnlyForAHiddenRowAndLeaveItAQuarterDown) {
    ASSERT_TRUE(visible().contains(0));
    // Staying below 40 leaves room to scroll: the target eight rows further on must not be so
    // close to the end that the list cannot bring it up to a quarter of the height.
    const int lastShown = int(*visible().rbegin());
    ASSERT_LT(lastShown, 40);
    // The extra 0.1 s lands inside the row rather than on its start. If row 9 is the last shown,
    // 4.6 s falls within its span of 4.5 to 5.0 s.
    sidebar.setCurrentTime(lastShown * 0.5 + 0.1);
    EXPECT_EQ(bar()->value(), 0) << "an on-screen row never scrolls";
    const int target = lastShown + 8;
    sidebar.setCurrentTime(target * 0.5);
    if (GetParam()) {
        auto* animation = sidebar.findChild<QPropertyAnimation*>();
        EXPECT_TRUE(!animation || animation->state() == QAbstractAnimation::Stopped) << "reduce motion jumps";
    }
    ASSERT_TRUE(settled());
    EXPECT_NEAR(restsAt(target), 0.25, 0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible().contains(target); }, test::eventWaitMs()));
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following") << "our own reveal never suspends";
    // The tick sets the current interval, while -1 remains because no row has been activated.
    EXPECT_EQ(probe(kTranscriptPanelID),
              QStringLiteral("Following, current interval %1, activated -1").arg(target));
}

TEST_P(FollowViewTest, AWheelSuspendsAndJumpToCurrentCentresTheRow) {
    auto* jump = qobject_cast<QToolButton*>(findByIdentifier(&sidebar, kTranscriptPanelJumpToCurrentID));
    ASSERT_NE(jump, nullptr);
    EXPECT_FALSE(jump->isVisible());
    wheel();
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "suspended");
    EXPECT_TRUE(jump->isVisible());
    EXPECT_TRUE(probe(kTranscriptPanelID).startsWith(QStringLiteral("Paused")));
    ASSERT_TRUE(settled());
    // The wheel itself moves the list, so the baseline is taken only once that motion has ended.
    // Otherwise its tail would look like a scroll caused by the tick.
    const int before = bar()->value();
    sidebar.setCurrentTime(50 * 0.5);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bar()->value(), before) << "suspended: ticks leave the list alone";
    jump->click();
    ASSERT_TRUE(settled());
    // The jump puts the row's centre in the middle of the viewport, unlike a tick, which rests it
    // a quarter down. The 1.5 pixel tolerance covers whole-pixel rounding.
    const QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(50, 0));
    EXPECT_NEAR(rect.center().y(), sidebar.list()->viewport()->height() / 2.0, 1.5);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following");
    EXPECT_FALSE(jump->isVisible());
}

// visualRect is in viewport coordinates, so the click goes to the viewport and not to the list.
// The row must be on screen, or its centre lies outside the area being clicked.
void doubleClickRow(TranscriptSidebarView& sidebar, int row) {
    const QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(row, 0));
    QTest::mouseDClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

TEST_P(FollowViewTest, AfterAWheelTheNextPlayedRowResumesFollowing) {
    wheel();
    ASSERT_EQ(probe(kTranscriptPanelFollowProbeID), "suspended");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible().empty(); }, test::eventWaitMs()));
    // Plays a row that is already visible, so the double click hits it wherever the wheel left the
    // list.
    const int played = int(*visible().begin());
    doubleClickRow(sidebar, played);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks.empty(); }, test::eventWaitMs()));
    EXPECT_EQ(seeks.back(), played * 0.5);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following");
    const int target = int(*visible().rbegin()) + 10;
    sidebar.setCurrentTime(target * 0.5);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(restsAt(target), 0.25, 0.01);
}

TEST_P(FollowViewTest, DuringASearchNothingFollowsUntilARowIsPlayed) {
    // Every row's text contains "row", so the search matches them all and row numbers still equal
    // segment IDs.
    sidebar.model()->setSearchText("row");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.model()->presentation().isSearchActive; }, test::eventWaitMs()));
    ASSERT_TRUE(settled());
    const int before = bar()->value();
    const int hidden = int(*visible().rbegin()) + 10;
    sidebar.setCurrentTime(hidden * 0.5);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bar()->value(), before) << "following during a search is off";
    EXPECT_FALSE(visible().contains(hidden));
    doubleClickRow(sidebar, int(*visible().begin()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks.empty(); }, test::eventWaitMs()));
    // Playing a row during the search turns following on for that search, which is what lets the
    // next tick scroll.
    EXPECT_TRUE(sidebar.model()->followsPlaybackDuringSearch());
    // Eight rows beyond the earlier target, so that this tick again names a row out of view and
    // has to scroll.
    const int next = hidden + 8;
    sidebar.setCurrentTime(next * 0.5);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(restsAt(next), 0.25, 0.01);
}

// Times past an hour need a wider column: the tap zone grows with it, and
// only a new load brings it back.
TEST_P(FollowViewTest, TheTimeColumnWidensPastAnHourAndResetsOnTheNextLoad) {
    const double minutes = sidebar.model()->timeColumnWidth();
    ASSERT_GT(minutes, 0);
    std::vector<TranscriptSegment> late;
    // Starts run from 3590 s in steps of 2, so rows 0 to 4 begin before the hour and row 5 begins
    // exactly at 3600 s. The mix makes the column fit the longer times.
    for (std::int64_t i = 0; i < 20; ++i) late.push_back({i, 3590 + double(i) * 2, 2, std::nullopt, "late " + std::to_string(i)});
    sidebar.setSegments(late);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.model()->timeColumnWidth() > minutes; }, test::eventWaitMs()));
    // A click just past the minutes' zone but inside the hours' plays.
    const QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(1, 0));
    const int x = rect.left() + int(std::ceil(minutes)) + 10;
    // Guards the choice of x: 10 pixels past the old width must still fall within the new width
    // plus 8, or the click would miss the time zone and prove nothing.
    ASSERT_LE(x - rect.left(), sidebar.model()->timeColumnWidth() + 8);
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, rect.center().y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks.empty(); }, test::eventWaitMs()));
    // Row 1 starts at 3590 + 2 = 3592 s. A single click in the time zone is enough to play it.
    EXPECT_EQ(seeks.back(), 3592);
    std::vector<TranscriptSegment> early(late.begin(), late.end());
    // Moves the starts to between 90 and 128 s, all below an hour, so the new load needs just the
    // narrow column again.
    for (TranscriptSegment& row : early) row.startSeconds -= 3500;
    sidebar.setSegments(early);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.model()->timeColumnWidth() == minutes; }, test::eventWaitMs()));
}

TEST_P(FollowViewTest, FocusOnTheCurrentOrLastActivatedRowKeepsFollowingElsewhereSuspends) {
    sidebar.list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return interaction.isKeyboardFocused(); }, test::eventWaitMs()));
    sidebar.setCurrentTime(1.0);  // row 2
    // Row 2 spans 1.0 to 1.5 s and is the current one, so focus on it does not count as moving
    // away from playback.
    interaction.setSelectionFocusID(2);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following");
    // The activated row is set before the focus moves there. In the other order, row 4 would be
    // neither current nor last activated when it gets focus, and following would suspend.
    interaction.setLastActivatedSegmentID(4);
    interaction.setSelectionFocusID(4);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following");
    // Row 45 is neither the current row 2 nor the last activated row 4, so focus there suspends
    // following.
    interaction.setSelectionFocusID(45);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "suspended");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible().contains(45); }, test::eventWaitMs())) << "the focus is brought into view";
    interaction.setLastActivatedSegmentID(45);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following") << "an activation resumes";
}

TEST_P(FollowViewTest, TheToggleTurnsFollowingOffAndBackOnWithARevealOfTheCurrentRow) {
    auto* toggle = qobject_cast<QToolButton*>(findByIdentifier(&sidebar, kTranscriptPanelFollowToggleID));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Stop Following Playback");
    toggle->click();
    EXPECT_EQ(toggle->text(), "Follow Playback");
    EXPECT_EQ(toggle->toolTip(), "Keep the current transcript row in view as media plays");
    // Row 40 starts at 20 s, well below the first screen, so a scroll position still at 0 shows
    // that the tick was ignored.
    sidebar.setCurrentTime(40 * 0.5);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bar()->value(), 0) << "off: the rows stay put";
    // Turning following back on reveals the current row at once, centred as with the jump button,
    // without waiting for another tick.
    toggle->click();
    ASSERT_TRUE(settled());
    const QRect rect = sidebar.list()->visualRect(sidebar.list()->model()->index(40, 0));
    EXPECT_NEAR(rect.center().y(), sidebar.list()->viewport()->height() / 2.0, 1.5);
    EXPECT_EQ(probe(kTranscriptPanelFollowProbeID), "following");
}

TEST_P(FollowViewTest, TheExportMenuShowsOnlyWithAnExporterAndOffersTheThreeFormats) {
    QToolButton* menuButton = nullptr;
    for (QToolButton* button : sidebar.findChildren<QToolButton*>())
        if (button->text() == "Export Transcript") menuButton = button;
    ASSERT_NE(menuButton, nullptr);
    EXPECT_FALSE(menuButton->isVisible()) << "no exporter";
    std::vector<std::pair<TranscriptExportFormat, std::optional<std::string>>> exports;
    // Starts from the current parameters so that the interaction, media and seek callback are
    // passed again along with the exporter.
    TranscriptSidebarParameters p = sidebar.parameters();
    p.onExport = [&](TranscriptExportFormat f, const std::optional<std::string>& q) { exports.emplace_back(f, q); };
    sidebar.setParameters(p);
    EXPECT_TRUE(menuButton->isVisible());
    EXPECT_EQ(menuButton->toolTip(), "Export a transcript copy (SRT or JSON) to your Output destination");
    QStringList titles;
    for (QAction* action : menuButton->menu()->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({"Export as SubRip Subtitles (.srt)", "Export as WebVTT Captions (.vtt)",
                                   "Export as Transcript JSON (.json)"}));
    // Index 2 is the JSON entry, by the order checked just above. Reordering the menu means
    // changing this too.
    menuButton->menu()->actions().at(2)->trigger();
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].first, TranscriptExportFormat::json);
    EXPECT_EQ(exports[0].second, std::nullopt) << "no search: the whole transcript";
}

// The suffix names each run after its parameter, so a failure shows which motion setting it came
// from.
INSTANTIATE_TEST_SUITE_P(Motion, FollowViewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReduceMotion" : "Animated"; });

// Reads only: no store, no engine; statuses are set by hand.
struct EmptyPanel {
    EmptyPanel() {
        TranscriptSidebarParameters p;
        p.interaction = &interaction;
        p.mediaURL = "/media/Silent.mov";
        p.transcription = &coordinator;
        p.isFolderTranscriptionEnabled = true;
        p.onSeek = [this](double s) { seeks.push_back(s); };
        // One range lies at 20 to 25 s and the other at 1 to 2 s, so segments covering the first
        // ten seconds leave just the first one untranscribed.
        p.tagRanges = {{MomentInterval(20, 25), {"Intro", "Keep"}, {}}, {MomentInterval(1, 2), {"Covered"}, {}}};
        sidebar.setParameters(p);
        sidebar.resize(300, 400);
        sidebar.show();
    }
    QString message() const { return shown(kTranscriptNoTranscriptMessageID); }
    QString title() const { return shown(kTranscriptNoTranscriptTitleID); }
    // A missing label and a hidden one both give "<hidden>". isVisible also depends on the
    // parents, so a label inside a hidden block reads as hidden too.
    QString shown(const char* identifier) const {
        auto* label = qobject_cast<QLabel*>(findByIdentifier(const_cast<TranscriptSidebarView*>(&sidebar), identifier));
        return label && label->isVisible() ? label->text() : QStringLiteral("<hidden>");
    }
    TranscriptPanelInteraction interaction;
    // Declared before the sidebar, which is given its address, so it outlives the sidebar on
    // destruction.
    TranscriptionCoordinator coordinator{nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}};
    TranscriptSidebarView sidebar;
    std::vector<double> seeks;
};

TEST(TranscriptEmptyStateView, TheMessageFollowsTheStatusAndTheFolderSettingWithoutAReload) {
    EmptyPanel panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.sidebar.model()->appliedLoadCount() > 0; }, test::eventWaitMs()));
    // Taken after the first load has been applied, so any later rise would mean that a status or
    // setting change caused a reload.
    const std::uint64_t loads = panel.sidebar.model()->appliedLoadCount();
    EXPECT_EQ(panel.message(), QStringLiteral("This file hasn\u2019t been transcribed yet."));
    // Statuses are keyed by the canonical path, so the test builds its key the same way instead of
    // using the raw media path.
    const std::string path = canonicalMediaPathOf("/media/Silent.mov");
    panel.coordinator.setStatusByPath({{path, TranscriptStatus::queued()}});
    EXPECT_EQ(panel.message(), "This file is queued for transcription.");
    panel.coordinator.setStatusByPath({{path, TranscriptStatus::failed("no decoder")}});
    EXPECT_EQ(panel.message(), "Transcription failed: no decoder");
    EXPECT_EQ(panel.title(), "No Transcript");
    // A sidecar that cannot be read is no missing transcript: its reason, what to do, its code.
    panel.coordinator.setStatusByPath({{path, TranscriptStatus::unreadable("Permission denied.")}});
    EXPECT_EQ(panel.title(), "Transcript Unavailable");
    EXPECT_EQ(panel.message(), QStringLiteral("This file\u2019s transcript can\u2019t be read: Permission denied.\n"
                                              "Transcribe the file again to replace it.\n\nCode: TVR-TRN-0006"));
    // The file name matches but the folder does not, so this status must not be taken for the
    // panel's own file. With no status of its own, the message falls back to the folder setting.
    panel.coordinator.setStatusByPath({{"/elsewhere/Silent.mov", TranscriptStatus::queued()}});
    TranscriptSidebarParameters p = panel.sidebar.parameters();
    p.isFolderTranscriptionEnabled = false;
    panel.sidebar.setParameters(p);
    EXPECT_EQ(panel.message(), QStringLiteral("Turn on Transcription in Folder Intelligence to index this folder\u2019s audio."));
    EXPECT_EQ(panel.sidebar.model()->appliedLoadCount(), loads) << "no reload";
    // Without rows the ranges block stays away, whatever the ranges.
    EXPECT_FALSE(findByIdentifier(&panel.sidebar, kTranscriptUntranscribedRangesID)->isVisible());
}

TEST(TranscriptEmptyStateView, AnUncoveredRangeIsAButtonThatSeeksAndChangesNothingElse) {
    EmptyPanel panel;
    // The segments cover 0 to 10 s, which swallows the 1 to 2 s range. The 20 to 25 s range lies
    // wholly outside them.
    panel.sidebar.setSegments({{0, 0, 5, std::nullopt, "opening"}, {1, 5, 5, std::nullopt, "more"}});
    QWidget* block = findByIdentifier(&panel.sidebar, kTranscriptUntranscribedRangesID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return block->isVisible(); }, test::eventWaitMs()));
    EXPECT_EQ(panel.message(), "<hidden>");
    const auto buttons = block->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1) << "the covered range is left out";
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("00:20\u201300:25"));
    // One pill for each of the range's two tags, "Intro" and "Keep".
    EXPECT_EQ(buttons[0]->findChildren<Pill*>().size(), 2);
    // Sets a selection and a suspended follow first, so the checks after the click can tell
    // whether the seek disturbed either.
    panel.interaction.select(1, SelectionClickModifier::plain);
    panel.sidebar.model()->suspendFollowOnUserScroll();
    buttons[0]->click();
    // The seek goes to the start of the range, and exactly once.
    EXPECT_EQ(panel.seeks, std::vector<double>{20});
    EXPECT_EQ(panel.interaction.selectedSegmentIDs(), std::set<std::int64_t>{1});
    EXPECT_TRUE(panel.sidebar.model()->isFollowSuspended());
}

}  // namespace
}  // namespace tovrin
