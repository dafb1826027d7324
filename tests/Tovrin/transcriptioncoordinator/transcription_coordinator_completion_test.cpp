/*
 * Checks when the coordinator ends a folder job or a one-time job, and what is left behind when it
 * does. Each matrix case places an activity with ready-made outcomes in the coordinator, starts a
 * job under the same id, may add something that holds the job open, and then asks for settlement.
 * The result shows in three places that have to agree: whether the activity is kept, the job's
 * record, and the error codes reported to the log. The activity must be in the coordinator before
 * settlement is asked for.
 */
#include "settlement_test_support.h"

using namespace tovrin;

namespace {

using O = TranscriptionItemOutcomeState;
using J = BackgroundActivityState;
using Control = TranscriptionCoordinator::DirectoryControlState;
using tovrin::test::kDot;
// Written out in full and not taken from the rules' constants, so a changed wording shows up here
// too.
const std::string kFolderSuggestion =
    "Expand File Details to review each error. Resolve the file issue, then use Retry All Failed in Intelligence "
    "Settings.";
const std::string kOneTimeSuggestion =
    "Expand File Details to review the error. Resolve the file issue, then transcribe it again.";

using tovrin::test::outcomes;

class CompletionSummaries : public test::CoordinatorFixture {};

// A running folder settles only when its completed count reaches the total and nothing holds it.
// Stopping and pausing don't wait for the planned files: they act with 1 of 3 and 2 of 5 done. A
// stop also outranks failures, so "stopped with failures" ends as cancelled and reports no code,
// although one file failed.
TEST_F(CompletionSummaries, FolderJobSettlementMatrix) {
    // What may keep a folder job open after its planned files are done. The four cases that use a
    // hold have 1 of 1 files completed, so the hold alone keeps them from settling.
    enum class Hold { none, activeFolderFile, activeOneTimeFileOfFolder, pendingRequest, enqueueBatch };
    struct Case {
        const char* name;
        Control control;
        std::int64_t total;
        std::vector<TranscriptionItemOutcome> outcomes;
        Hold hold;
        std::optional<J> state;       // nothing: the job is not finished
        std::string message;          // of a finished job, or the phase of a paused one
        bool failure;
        bool activityKept;
    } cases[] = {
        {"all succeeded", Control::running, 2, outcomes({{"a.mov", O::succeeded}, {"b.mov", O::succeeded}}), Hold::none,
         J::succeeded, "Completed: a.mov, b.mov.", false, false},
        {"one failed", Control::running, 2, outcomes({{"a.mov", O::succeeded}, {"b.mov", O::failed}}), Hold::none,
         J::failed, "Completed: a.mov" + kDot + "1 failed.", true, false},
        {"only one cancelled", Control::running, 1, outcomes({{"a.mov", O::cancelled}}), Hold::none, J::cancelled,
         "No transcriptions completed.", false, false},
        {"files still expected", Control::running, 3, outcomes({{"a.mov", O::succeeded}}), Hold::none, std::nullopt,
         "", false, true},
        {"its file active", Control::running, 1, outcomes({{"a.mov", O::succeeded}}), Hold::activeFolderFile,
         std::nullopt, "", false, true},
        {"a one-time file of the folder active", Control::running, 1, outcomes({{"a.mov", O::succeeded}}),
         Hold::activeOneTimeFileOfFolder, std::nullopt, "", false, true},
        {"a request pending", Control::running, 1, outcomes({{"a.mov", O::succeeded}}), Hold::pendingRequest,
         std::nullopt, "", false, true},
        {"another enqueue batch running", Control::running, 1, outcomes({{"a.mov", O::succeeded}}), Hold::enqueueBatch,
         std::nullopt, "", false, true},
        {"stopped with failures", Control::stopping, 3, outcomes({{"a.mov", O::failed}}), Hold::none, J::cancelled,
         "Transcription stopped. Completed transcripts were kept.", false, false},
        {"pausing", Control::pausing, 5, outcomes({{"a.mov", O::succeeded}, {"b.mov", O::succeeded}}), Hold::none,
         J::paused, "Paused" + kDot + "3 remaining", false, true},
        {"paused", Control::paused, 5, outcomes({{"a.mov", O::succeeded}}), Hold::none, std::nullopt, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = makeCoordinator();
        auto activity = folderActivity(c.total);
        activity.controlState = c.control;
        activity.outcomes = c.outcomes;
        activity.completedCount = std::int64_t(c.outcomes.size());
        // The failed count is kept beside the outcomes, so the two have to be set to match.
        for (const auto& o : c.outcomes) activity.failedCount += o.state == O::failed ? 1 : 0;
        startJob(activity.id);
        // Puts the record into the state a user's pause would leave it in, so the settlement has a
        // pause to confirm.
        if (c.control == Control::pausing) center->requestPause(activity.id);
        subject->setDirectoryActivities({{media.string(), activity}});
        const std::string file = (media / "x.mov").string();
        switch (c.hold) {
        case Hold::activeFolderFile:
            subject->setActiveWork(file, media.string(), TranscriptionRequestOrigin::continuousDirectory(), 0);
            break;
        case Hold::activeOneTimeFileOfFolder:
            // The origin is a one-time selection, but the work belongs to this folder, and that is
            // enough to make the folder job wait.
            subject->setActiveWork(file, media.string(), TranscriptionRequestOrigin::explicitSelection(Uuid::random()),
                                   0);
            break;
        case Hold::pendingRequest:
            subject->setPendingRequestContexts({{"p", request(file, TranscriptionRequestOrigin::continuousDirectory())}});
            break;
        case Hold::enqueueBatch: subject->beginDirectoryEnqueueBatch(media.string()); break;
        case Hold::none: break;
        }

        test::LogCapture capture;
        subject->settleDirectoryActivityIfFinished(media.string());
        // The second call must change nothing. For a failed job it would otherwise report the same
        // code twice, and the check below expects exactly one.
        subject->settleDirectoryActivityIfFinished(media.string());  // idempotent

        const auto* record = job(activity.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(subject->directoryActivities().contains(media.string()), c.activityKept);
        EXPECT_EQ(test::reportedCodes(capture), c.failure ? std::vector<std::string>{"TVR-TRN-0003"}
                                                          : std::vector<std::string>{});
        // An unfinished job must be left untouched. In the "paused" case only the activity is
        // paused, so a record that is still running shows that the settlement did not act on it.
        if (!c.state) {
            EXPECT_EQ(record->state, J::running);
            continue;
        }
        if (*c.state == J::paused) {
            // The activity is kept, since a paused folder can be resumed. Its phase counts 5 - 2 =
            // 3 files remaining.
            EXPECT_EQ(subject->directoryActivities().at(media.string()).controlState, Control::paused);
            EXPECT_EQ(record->state, J::paused);
            EXPECT_EQ(record->phase, c.message);
            continue;
        }
        EXPECT_EQ(record->state, *c.state);
        EXPECT_EQ(record->message, c.message);
        EXPECT_EQ(record->recoverySuggestion, c.failure ? std::optional(kFolderSuggestion) : std::nullopt);
        ASSERT_EQ(record->failure.has_value(), c.failure);
        if (c.failure) {
            EXPECT_EQ(record->failure->code, TovrinErrorCode::recognitionFailed);
            EXPECT_EQ(record->failure->operation, TovrinOperationID::transcription);
            EXPECT_EQ(record->failure->diagnosticContext.itemCount(), 1);
        }
    }
}

// Without a cancel the batch waits for its whole total. Once it is cancelling, only its pending
// requests matter: with none left it ends at 1 of 3 files, with one left it stays open. As with a
// stopped folder, a cancelled batch reports no failure for the file that failed.
TEST_F(CompletionSummaries, OneTimeJobSettlementMatrix) {
    struct Case {
        const char* name;
        std::int64_t total;
        std::vector<TranscriptionItemOutcome> outcomes;
        bool cancelling;
        bool pending;
        std::optional<J> state;
        std::string message;
        bool failure;
    } cases[] = {
        {"one of three failed", 3,
         outcomes({{"a.mov", O::succeeded}, {"b.mov", O::succeeded}, {"c.mov", O::failed}}), false, false, J::failed,
         "Completed: a.mov, b.mov" + kDot + "1 failed.", true},
        {"skipped only", 1, outcomes({{"a.mov", O::skipped}}), false, false, J::succeeded,
         "No transcriptions completed" + kDot + "1 skipped.", false},
        {"cancelled once its queue is empty", 3, outcomes({{"a.mov", O::failed}}), true, false, J::cancelled,
         "One-time transcription cancelled. Completed transcripts were kept.", false},
        {"cancelling with a request left", 3, outcomes({{"a.mov", O::succeeded}}), true, true, std::nullopt, "", false},
        {"files still expected", 2, outcomes({{"a.mov", O::succeeded}}), false, false, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = makeCoordinator();
        auto activity = batchActivity(c.total);
        activity.outcomes = c.outcomes;
        activity.completedCount = std::int64_t(c.outcomes.size());
        for (const auto& o : c.outcomes) activity.failedCount += o.state == O::failed ? 1 : 0;
        activity.isCancelling = c.cancelling;
        startJob(activity.id);
        subject->setExplicitActivities({{activity.id, activity}});
        if (c.pending) {
            // The request belongs to the batch through the activity id in its origin; its path
            // plays no part in that.
            subject->setPendingRequestContexts(
                {{"p", request("/m/x.mov", TranscriptionRequestOrigin::explicitSelection(activity.id))}});
        }
        test::LogCapture capture;
        subject->settleExplicitActivityIfFinished(activity.id);

        const auto* record = job(activity.id);
        // A one-time job has no paused state here, so the activity is gone exactly when the job
        // has ended.
        EXPECT_EQ(subject->explicitActivities().contains(activity.id), !c.state.has_value());
        if (!c.state) {
            EXPECT_EQ(record->state, J::running);
            continue;
        }
        EXPECT_EQ(record->state, *c.state);
        EXPECT_EQ(record->message, c.message);
        EXPECT_EQ(record->recoverySuggestion, c.failure ? std::optional(kOneTimeSuggestion) : std::nullopt);
        EXPECT_EQ(record->failure.has_value(), c.failure);
        EXPECT_EQ(test::reportedCodes(capture).size(), c.failure ? 1u : 0u);
    }
}

// Reporting must not depend on there being a job to show the failure in. The activity still has to
// be removed and the code logged once, even with no record to update.
TEST_F(CompletionSummaries, FailureIsReportedWithoutAJobsCentre) {
    center.reset();  // the coordinator holds it weakly: gone now
    auto activity = batchActivity(1);
    activity.outcomes = outcomes({{"a.mov", O::failed}});
    activity.completedCount = 1;
    activity.failedCount = 1;
    coordinator->setExplicitActivities({{activity.id, activity}});
    test::LogCapture capture;
    coordinator->settleExplicitActivityIfFinished(activity.id);
    EXPECT_FALSE(coordinator->explicitActivities().contains(activity.id));
    EXPECT_EQ(test::reportedCodes(capture), std::vector<std::string>{"TVR-TRN-0003"});
}

// Batches of one folder are counted, so overlapping ones hold its job until the last has ended.
// The file is already completed, 1 of 1, so nothing else keeps the job open.
TEST_F(CompletionSummaries, EnqueueBatchesHoldTheFolderJob) {
    auto activity = folderActivity(1);
    activity.completedCount = 1;
    activity.outcomes = outcomes({{"a.mov", O::succeeded}});
    startJob(activity.id);
    coordinator->setDirectoryActivities({{media.string(), activity}});
    coordinator->beginDirectoryEnqueueBatch(media.string());
    coordinator->beginDirectoryEnqueueBatch(media.string());

    // Two begins less one end leaves a count of 1, and the job has to go on running.
    coordinator->endDirectoryEnqueueBatch(media.string());
    EXPECT_EQ(coordinator->directoryEnqueueBatchCounts().at(media.string()), 1);
    EXPECT_EQ(job(activity.id)->state, J::running);

    coordinator->endDirectoryEnqueueBatch(media.string());
    // The entry is erased at zero, not kept as a zero count, and that last end also settles the
    // folder.
    EXPECT_FALSE(coordinator->directoryEnqueueBatchCounts().contains(media.string()));
    EXPECT_EQ(job(activity.id)->state, J::succeeded);

    // Without an entry the batch counts as the last one: the folder settles at once.
    auto other = folderActivity(0);
    startJob(other.id);
    coordinator->setDirectoryActivities({{"/other", other}});
    coordinator->endDirectoryEnqueueBatch("/other");
    EXPECT_EQ(job(other.id)->state, J::succeeded);
    // There are no outcomes, so the message has neither names nor counts and only its closing full
    // stop remains. Zero of zero planned files counts as complete, hence the succeeded state.
    EXPECT_EQ(job(other.id)->message, ".");
}

}  // namespace
