// The merge review gate and its hand-off: the gate's order (single export,
// schedule, publish) with a stand-in export service, the inputs and intents
// of merged requests and of whole files, the confirm, and the lengths the
// range editor asks for.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"

#include "tests/Tovrin/appstate/app_state_merge_fixtures.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::merge_review_test {
namespace {

using URL = AppState::URL;
using Input = MediaComposition::Input;

class AppStateMergeReviewTest : public ::testing::Test {
protected:
    AppStateMergeReviewTest() : m_state(inputs()) { m_state.merge().setMergeExportCalls(m_exports); }
    // Answers measurements a case left held, before the members go.
    ~AppStateMergeReviewTest() override { m_catalogue->releaseAll(); }

    AppState::Inputs inputs() {
        AppState::Inputs given = m_services.inputs;
        given.fileCatalogService = m_catalogue;
        return given;
    }
    // A file on disk (stat finds it) as a listed item.
    FileItem file(const std::string& name, MediaKind kind, std::optional<double> seconds) {
        const URL url = m_folder / name;
        // The temporary stream closes at the end of the statement, so the file is on disk when the
        // state looks for it. Its one byte is no real media; the length comes from the argument.
        // Writing the same name again just replaces the file.
        std::ofstream(url) << "x";
        FileItem item = FileItem::placeholder(url, name, false, kind, false, std::nullopt);
        item.durationSeconds = seconds;
        return item;
    }
    // Builds a review without passing the gate, so a case can hand presentMergeReview a
    // composition that cannot be scheduled, such as one with no inputs.
    PendingMergeReview review(std::vector<Input> inputs, SupercutIntent intent = SupercutIntent::selectedMoments) {
        return PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, intent);
    }
    // Counts the notices for the pending review while the step runs. Zero means the shown review
    // was not even cleared and set again.
    int reviewChanges(const std::function<void()>& step) {
        test::StateChangeSpy changes(m_state);
        step();
        return changes.countOf(MergeProperty::pendingMergeReview);
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<test::HeldMeasurements> m_catalogue = std::make_shared<test::HeldMeasurements>();
    std::shared_ptr<test::FakeMergeExports> m_exports = std::make_shared<test::FakeMergeExports>();
    AppState m_state;
};

TEST_F(AppStateMergeReviewTest, TheGateRefusesWhileAnExportRunsThenOnAFailedScheduleThenPublishes) {
    const PendingMergeReview shown = review({Input::timed({"/m/a.mov", {1, 2}})});
    EXPECT_EQ(reviewChanges([&] { m_state.merge().presentMergeReview(shown); }), 1);
    ASSERT_TRUE(m_state.merge().pendingMergeReview());

    // Busy: the guard answers before the schedule, even of a composition that cannot be scheduled.
    m_exports->running = true;
    // This composition would also fail its schedule, so the message about the running export shows
    // which check comes first.
    EXPECT_EQ(reviewChanges([&] { m_state.merge().presentMergeReview(review({})); }), 0);
    EXPECT_EQ(m_state.desktop().lastErrorMessage(),
              "Another Moment export is already running. Open Jobs to view or cancel it.");
    // A refused review leaves the earlier one on screen; the identifiers tell the two apart.
    EXPECT_EQ(m_state.merge().pendingMergeReview()->id(), shown.id());

    // Idle: an empty composition fails its schedule, with the schedule's text.
    m_exports->running = false;
    const PendingMergeReview empty = review({});
    // std::get throws if the schedule succeeds, so the case cannot go on with a composition that
    // turned out valid.
    const auto failure = std::get<MediaComposition::ScheduleFailure>(empty.composition.schedule());
    EXPECT_EQ(reviewChanges([&] { m_state.merge().presentMergeReview(empty); }), 0);
    EXPECT_EQ(m_state.desktop().lastErrorMessage(), failure.message());
    EXPECT_EQ(m_state.merge().pendingMergeReview()->id(), shown.id());

    // A valid one replaces the shown review.
    const PendingMergeReview next = review({Input::timed({"/m/b.mov", {0, 4}})});
    EXPECT_EQ(reviewChanges([&] { m_state.merge().presentMergeReview(next); }), 1);
    EXPECT_EQ(m_state.merge().pendingMergeReview()->id(), next.id());
    // Four presentations, one question each. No runComposition appears: showing a review starts no
    // export.
    EXPECT_EQ(m_exports->log, (std::vector<std::string>{"isExportRunning", "isExportRunning", "isExportRunning",
                                                        "isExportRunning"}));
}

TEST_F(AppStateMergeReviewTest, TheStatesOwnIdleServiceLetsTheReviewThrough) {
    m_state.merge().setMergeExportCalls(nullptr);
    m_state.merge().presentMergeReview(review({Input::timed({"/m/a.mov", {1, 2}})}));
    EXPECT_TRUE(m_state.merge().pendingMergeReview());
    EXPECT_FALSE(m_state.desktop().lastErrorMessage());
}

TEST_F(AppStateMergeReviewTest, AMergedRequestBecomesSelectedMomentsOfOneSourceWithItsOptionsUnpadded) {
    ClipExportRequest request;
    request.mediaURL = "/m/talk.mov";
    // Deliberately not in time order. The labels below expect 30-40 before 5-8, so the request's
    // order is kept and not sorted.
    request.ranges = {{30, 40}, {5, 8}};
    request.merged = false;  // not read
    // In order: mode, padding, sidecar, stripping. The padding of 1.5 stays in the options but
    // does not widen the ranges: 30-40 remains 30-40 and does not become 28.5-41.5.
    request.options = {ClipExportMode::original, 1.5, false, true};
    request.forceAsk = true;
    request.query = "budget";
    m_state.merge().reviewMergedExport(request);
    ASSERT_TRUE(m_state.merge().pendingMergeReview());
    const PendingMergeReview& got = *m_state.merge().pendingMergeReview();
    EXPECT_EQ(got.intent(), SupercutIntent::selectedMoments);
    EXPECT_FALSE(got.combinedOutputName());
    EXPECT_EQ(test::compositionLabels(got.composition),
              (std::vector<std::string>{"range:/m/talk.mov@30-40", "range:/m/talk.mov@5-8",
                                        "options:original,1.5,noSidecar,strip", "forceAsk:true", "query:budget"}));
    // Both ranges refer to one shared source entry rather than one each.
    EXPECT_EQ(got.composition.sources.size(), 1u);

    // No ranges: the schedule decides, and refuses.
    m_state.merge().setPendingMergeReview(std::nullopt);
    request.ranges.clear();
    m_state.merge().reviewMergedExport(request);
    EXPECT_FALSE(m_state.merge().pendingMergeReview());
    EXPECT_TRUE(m_state.desktop().lastErrorMessage());
}

TEST_F(AppStateMergeReviewTest, WholeFilesBecomeStillsAndWholeWindowsWithASidecarWhateverThePreference) {
    // Each value tests something: the mode is taken over, while the padding of 2 turns into 0 and
    // the missing sidecar into a sidecar.
    ClipExportOptions stored{ClipExportMode::original, 2, false, false};
    stored.save(*m_services.defaults);
    // The same song is listed twice, to show that repeats are kept. The image has no length and is
    // accepted without one.
    const std::vector<FileItem> items = {file("Song.m4a", MediaKind::audio, 20), file("Cover.jpg", MediaKind::image, {}),
                                         file("Song.m4a", MediaKind::audio, 20)};
    m_state.merge().mergeFileItems(items, true);
    ASSERT_TRUE(m_state.merge().pendingMergeReview()) << m_state.desktop().lastErrorMessage().value_or("");
    const PendingMergeReview& got = *m_state.merge().pendingMergeReview();
    EXPECT_EQ(got.intent(), SupercutIntent::completeSoundtrack);
    const std::string song = items[0].url.string();
    const std::vector<std::string> labels = test::compositionLabels(got.composition);
    // compositionLabels puts the options, forceAsk and query after the occurrences, so the last
    // three labels are these whatever the number of files.
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{"options:original,0,sidecar,keep", "forceAsk:true", "query:none"}));
    // The song twice and the cover as a still; the schedule places the still over the sound.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "whole:" + song + "@0-20"), 2);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "still:" + items[1].url.string()), 1);
}

TEST_F(AppStateMergeReviewTest, WholeFileRefusalsBuildNoReview) {
    struct Case {
        const char* name;
        std::vector<FileItem> items;
        std::string message;
    };
    // Written and then removed, so the item looks complete, length included, and just the check on
    // disk can refuse it.
    FileItem gone = file("Gone.mov", MediaKind::video, 3);
    std::filesystem::remove(gone.url);
    // This folder is not created on disk either, yet the expected message is the one about
    // folders, so that refusal comes before the one for missing files.
    FileItem folder = FileItem::placeholder(m_folder / "Clips", "Clips", true, MediaKind::folder, false, std::nullopt);
    const std::vector<Case> cases = {
        {"the second of three is gone",
         {file("A.mov", MediaKind::video, 3), gone, file("C.mov", MediaKind::video, 3)},
         "One or more selected files are unavailable. Reconnect them and try again."},
        {"a folder", {file("A.mov", MediaKind::video, 3), folder}, "Select files only; folders cannot be merged."},
        {"an unmeasured video", {file("A.mov", MediaKind::video, 0)},
         "Tovrin could not read the length of A.mov. Check that it plays, then try again."},
    };
    for (const Case& c : cases) {
        m_state.merge().mergeFileItems(c.items, false);
        EXPECT_FALSE(m_state.merge().pendingMergeReview()) << c.name;
        EXPECT_EQ(m_state.desktop().lastErrorMessage(), c.message) << c.name;
    }
    // Not even isExportRunning was asked: these refusals come before the gate.
    EXPECT_TRUE(m_exports->log.empty());
}

TEST_F(AppStateMergeReviewTest, ConfirmTakesTheReviewOffScreenFirstNamesItAndHandsItOver) {
    m_state.merge().confirmMergeReview();
    EXPECT_TRUE(m_exports->log.empty()) << "no review, no call";

    const std::vector<FileItem> items = {file("A.mov", MediaKind::video, 3), file("B.mov", MediaKind::video, 4)};
    m_state.merge().mergeFileItems(items, false);
    ASSERT_TRUE(m_state.merge().pendingMergeReview());
    // Copied now because the confirm clears the review, and the name is compared with the started
    // composition afterwards.
    const auto name = m_state.merge().pendingMergeReview()->combinedOutputName();
    ASSERT_TRUE(name);
    // Just the start is checked; what follows the bracket is left open.
    EXPECT_TRUE(name->starts_with("Combined Videos [")) << *name;
    // Drops the gate's question from opening the review, so the log below holds the confirm's
    // calls alone.
    m_exports->log.clear();
    m_state.desktop().setLastErrorMessage("old");
    m_state.merge().confirmMergeReview();
    EXPECT_FALSE(m_state.merge().pendingMergeReview());
    ASSERT_EQ(m_exports->started.size(), 1u);
    EXPECT_EQ(m_exports->started[0].outputBaseName, name);
    // The confirm does not ask again whether an export is running, and a successful start does not
    // ask for a note.
    EXPECT_EQ(m_exports->log, std::vector<std::string>{"runComposition"});
    EXPECT_EQ(m_state.desktop().lastErrorMessage(), "old") << "a started job leaves the message";

    // A refused start: the sheet is gone all the same and the note is shown; no note clears the message.
    for (const std::optional<std::string>& note : {std::optional<std::string>("Choose a folder first."),
                                                   std::optional<std::string>()}) {
        m_exports->starts = false;
        m_exports->note = note;
        // Positional fields: URL, ranges, merged, options, forceAsk and query.
        m_state.merge().reviewMergedExport({"/m/a.mov", {{1, 2}}, true, {}, false, std::nullopt});
        ASSERT_TRUE(m_state.merge().pendingMergeReview());
        m_state.merge().confirmMergeReview();
        EXPECT_FALSE(m_state.merge().pendingMergeReview());
        EXPECT_FALSE(m_exports->started.back().outputBaseName) << "Moments are named by the export";
        // In the second round the note is empty, so the message left by the first round must be
        // gone; both sides are then without a value.
        EXPECT_EQ(m_state.desktop().lastErrorMessage(), note);
    }
}

// The state's own export service: a confirmed merge whose source went
// after the review opened fails as a job, and the window is told why, with
// the code, as other failures are.
TEST_F(AppStateMergeReviewTest, AConfirmedMergeThatFailsIsToldInTheWindowWithItsCause) {
    m_state.merge().setMergeExportCalls(nullptr);
    const std::vector<FileItem> items = {file("A.mov", MediaKind::video, 3), file("B.mov", MediaKind::video, 4)};
    m_state.merge().mergeFileItems(items, false);
    ASSERT_TRUE(m_state.merge().pendingMergeReview());
    // Removed after the review has opened. Had it gone earlier, mergeFileItems would have refused
    // it as unavailable and no job would have started.
    std::filesystem::remove(m_folder / "A.mov");
    // Cleared so that the text checked at the end can come only from this merge.
    m_state.desktop().setLastErrorMessage(std::nullopt);
    m_state.merge().confirmMergeReview();
    // Checked before any events are processed: the job is under way when confirmMergeReview
    // returns, and its failure arrives later.
    ASSERT_TRUE(m_state.merge().clipExports().isExporting()) << "the job started";
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_state.merge().clipExports().isExporting(); }));
    EXPECT_EQ(m_state.desktop().lastErrorMessage(),
              "Merge failed. A.mov can no longer be found. Put it back, or remove it from the merge, then try again."
              "\n\nCode: TVR-EXP-0003");
}

TEST_F(AppStateMergeReviewTest, MediaDurationAnswersListedLengthsAtOnceAndMeasuresTheRest) {
    // Kept as a local copy, so the listing can be compared with it after all the table's lookups.
    FolderSnapshot shown{m_folder.path(), {}};
    shown.items.push_back(file("Known.mov", MediaKind::video, 42));
    shown.items.push_back(file("Zero.mov", MediaKind::video, 0));
    m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(m_folder.path()));
    m_state.browserListing().setFolderSnapshot(shown);

    // Another spelling of a listed file with a usable length: finished already, nothing measured.
    auto known = m_state.merge().mediaDuration(m_folder / "." / "Known.mov");
    // Checked without waiting: a listed length above 0 gives a future that is already finished.
    ASSERT_TRUE(known.isFinished());
    EXPECT_EQ(known.result(), 42);

    struct Case {
        const char* name;
        URL url;
        std::optional<double> measured;
        // Differs from measured in one row, where a measured 0 is answered as no length.
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"a listed file of length 0 is measured", m_folder / "Zero.mov", 7.5, 7.5},
        {"an unlisted file is measured", "/elsewhere/Talk.m4a", 9, 9},
        {"a measured length of 0 is none", "/elsewhere/Empty.mov", 0, std::nullopt},
        {"no measured length is none", "/elsewhere/Broken.mov", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto answer = m_state.merge().mediaDuration(c.url);
        const std::string name = c.url.filename().string();
        // The list is empty before the first measurement and back() on an empty vector is
        // undefined, hence the check in front. Each row waits for its own name, so the release
        // below finds the entry held.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_catalogue->calls().empty() && m_catalogue->calls().back() == name; }, test::eventWaitMs()))
            << c.name;
        m_catalogue->release(name, c.measured);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, test::eventWaitMs())) << c.name;
        EXPECT_EQ(answer.result(), c.expected) << c.name;
    }
    EXPECT_EQ(m_state.browserListing().folderSnapshot(), shown) << "the lookup never changes the listing";

    // A caller that stops meanwhile gets none, whatever the measurement says.
    std::stop_source caller;
    auto stopped = m_state.merge().mediaDuration("/elsewhere/Late.mov", caller.get_token());
    // No check for an empty list is needed here, as the rows above have already logged their
    // calls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_catalogue->calls().back() == "Late.mov"; }, test::eventWaitMs()));
    // The stop has to come before the release. In the other order the measured 12 could be the
    // answer, and the case would show nothing about stopping.
    caller.request_stop();
    m_catalogue->release("Late.mov", 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.isFinished(); }, test::eventWaitMs()));
    EXPECT_EQ(stopped.result(), std::nullopt);
}

}  // namespace
}  // namespace tovrin::merge_review_test
