// The worker over real stores and the real queue: a run from claim to
// settlement, the claim's answers (deferred, none, error), yields, skips and
// one-time cancels during a run, and work claimed without a request context.
#include "coordinator_test_support.h"

namespace tovrin {
namespace {

using test::awaitDone;
using test::awaitResult;
using test::waitUntil;
using K = TranscriptionCoordinator::EnqueueResult::Kind;
using O = TranscriptionRequestOrigin;
using P = LibraryIntelligencePriority;
using S = LibraryIntelligenceState;
using TK = TranscriptStatus::Kind;

class CoordinatorWorker : public test::CoordinatorFixture {
protected:
    // The base setup comes first, since the coordinator is used right after it. The folder is
    // turned on because continuous work of a folder that is off is not run.
    void SetUp() override {
        CoordinatorFixture::SetUp();
        coordinator->setEnabledDirectories({folderPath()});
    }
    // Enqueueing starts the worker by itself, so settings that are to affect the claim must be
    // made before this call. A failed ASSERT in here returns from the helper only; the calling
    // test goes on.
    void enqueueContinuous(const std::string& path) {
        ASSERT_EQ(awaitResult(coordinator->enqueue(path, folderPath(), O::continuousDirectory(), P::nearline, false)).kind,
                  K::registered);
    }
    // Both conditions are needed: the engine must be inside a run, and that run must be for this
    // file. Callers hold the engine first, or a short run could be over before it is seen.
    bool running(const std::string& path) {
        return waitUntil([&] { return engine->isRunning() && coordinator->activePath() == path; });
    }
};

// The first half looks at a run that is held in the middle, the second at what is left once it is
// released. A repeated request and an extra wake in between must not lead to a second run.
TEST_F(CoordinatorWorker, RunsAClaimedItemToItsEnd) {
    const auto a = makeMedia("a.wav");
    // Keeps the run from finishing, so that the checks below look at a steady state.
    engine->hold();
    enqueueContinuous(a);
    ASSERT_TRUE(running(a));
    EXPECT_EQ(statusKind(a), TK::transcribing);
    EXPECT_EQ(coordinator->activeDirectoryPath(), folderPath());
    EXPECT_EQ(coordinator->activeWorkGeneration(), 0);
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty()) << "the claim took the context";
    EXPECT_TRUE(coordinator->directoryActivities().at(folderPath()).currentProgress);
    EXPECT_EQ(durableWork(a)->state, S::running);

    // A request for the file being transcribed right now leaves no context and keeps the status.
    const auto again =
        awaitResult(coordinator->enqueue(a, folderPath(), O::explicitSelection(Uuid::random()), P::interactive, false));
    EXPECT_EQ(again.kind, K::skippedActive);
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty());
    EXPECT_EQ(statusKind(a), TK::transcribing);

    // A wake while the worker runs starts no second worker.
    coordinator->wakeWorker();
    // The wake is kept as a flag for the running worker, which also has to be cleared before the
    // coordinator can be idle again.
    EXPECT_TRUE(coordinator->workerWakeRequested());

    engine->release();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(durableWork(a)->state, S::succeeded);
    EXPECT_TRUE(std::filesystem::exists(a + ".transcript.json"));
    EXPECT_EQ(coordinator->activePath(), std::nullopt);
    EXPECT_EQ(coordinator->activeAssetID(), std::nullopt);
    EXPECT_FALSE(coordinator->activeClaim());
    // Neither the second request for the same file nor the extra wake made the engine transcribe
    // it again.
    EXPECT_EQ(engine->runs, 1);
}

TEST_F(CoordinatorWorker, ADeferredClaimEndsTheWorkerAndChangesNoItem) {
    // Set before enqueueing, because the enqueue already lets the worker make its first claim.
    lowPower = true;
    const auto a = makeMedia("a.wav");
    enqueueContinuous(a);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(coordinator->deferredQueueReason(), IntelligenceDeferralReason::lowPowerMode);
    EXPECT_EQ(durableWork(a)->state, S::queued);
    EXPECT_EQ(statusKind(a), TK::queued);
    // The context stays pending along with the queued row, so the later claim still knows where
    // the request came from.
    EXPECT_EQ(coordinator->pendingRequestContexts().size(), 1u);
    EXPECT_EQ(engine->runs, 0);

    // The next wake claims and clears the deferral note.
    lowPower = false;
    coordinator->wakeWorker();
    // Waits for the row's state too, since idleness alone does not tell whether the item ran.
    ASSERT_TRUE(waitUntil([&] { return idle() && durableWork(a)->state == S::succeeded; }));
    EXPECT_EQ(coordinator->deferredQueueReason(), std::nullopt);
}

TEST_F(CoordinatorWorker, AnEmptyClaimEndsTheWorker) {
    coordinator->wakeWorker();
    // The task exists as soon as the wake returns, so waiting for idleness below cannot succeed
    // before the worker was even started.
    EXPECT_TRUE(coordinator->workerTask());
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // Finding nothing to claim is a normal end, not an error to show.
    EXPECT_EQ(coordinator->storeErrorMessage(), std::nullopt);
}

// A queue whose claims fail.
class FailingClaims final : public TranscriptionIntelligenceQueue {
public:
    using TranscriptionIntelligenceQueue::TranscriptionIntelligenceQueue;
    TranscriptionIntelligenceClaimResult claimNext() override {
        // Counted before the throw, so that a failed claim is counted too.
        ++claims;
        throw std::runtime_error("database is locked");
    }
    // Atomic, so that the test can read it whichever thread the claims run on.
    std::atomic<int> claims = 0;
};

TEST_F(CoordinatorWorker, AClaimErrorIsReportedAndNotRetried) {
    std::shared_ptr<FailingClaims> queue;
    // Has to be in place before the wake, which is what leads to the queue being built. The
    // factory also hands the queue out through the captured pointer, so the test can count its
    // claims afterwards.
    coordinator->setIntelligenceQueueFactory([&](std::shared_ptr<LibraryStore> store, std::shared_ptr<TranscriptStore>,
                                                 TranscriptIntelligenceCapability::ProgressHandler) {
        auto pipeline = std::make_shared<IntelligencePipeline>(*store, IntelligenceCapabilityFactory({}),
                                                               [] { return std::chrono::system_clock::now(); });
        queue = std::make_shared<FailingClaims>(store, pipeline, scheduler, TranscriptIntelligenceCapability::resourceProfile());
        return queue;
    });
    coordinator->wakeWorker();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(coordinator->storeErrorMessage());
    ASSERT_TRUE(queue);
    // The text of the exception, "database is locked", does not reach the message; a fixed
    // sentence and the code take its place.
    EXPECT_EQ(*coordinator->storeErrorMessage(), "The next durable transcription could not be claimed.\n\nCode: TVR-IDX-0002");
    // One claim and then idle: the error ends the worker, which would otherwise keep asking a
    // queue that goes on failing.
    EXPECT_EQ(queue->claims, 1);
}

TEST_F(CoordinatorWorker, AYieldPutsTheFileBackAndEndsTheWorker) {
    const auto a = makeMedia("a.wav");
    engine->hold();
    enqueueContinuous(a);
    ASSERT_TRUE(running(a));
    // What the lifecycle's yield hook does; playback goes on, so the next claim defers.
    setPlayback(true);
    // Set before the cancel, so that the ending run finds it and treats the cancellation as a
    // yield, which requeues the file, and not as a stop, which cancels the work.
    coordinator->setAutomaticYieldReason(IntelligenceDeferralReason::playbackActive);
    coordinator->activeExecutionTask()->cancel();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(engine->runs, 1);
    EXPECT_EQ(statusKind(a), TK::queued);
    EXPECT_EQ(durableWork(a)->state, S::queued);
    EXPECT_EQ(durableWork(a)->priority, P::nearline) << "the claimed work's priority";
    // The claim had taken the context, so finding one here means that the yield put it back along
    // with the queued row.
    ASSERT_EQ(coordinator->pendingRequestContexts().size(), 1u);
    EXPECT_EQ(coordinator->deferredQueueReason(), IntelligenceDeferralReason::playbackActive);
    // The reason is used up by the yield. Left in place, it could make a later cancellation look
    // like another one.
    EXPECT_EQ(coordinator->automaticYieldReason(), std::nullopt);
    EXPECT_EQ(coordinator->activePath(), std::nullopt);
}

TEST_F(CoordinatorWorker, AYieldedFileIsNotPutBackWhenItMayNotRun) {
    struct Case {
        const char* name;
        // A change made while the engine is held, so the file was allowed to run when it was
        // claimed and no longer is when it yields.
        std::function<void(TranscriptionCoordinator&, const std::string&)> meanwhile;
    };
    const std::vector<Case> cases{
        {"folder turned off", [](TranscriptionCoordinator& c, const std::string&) { c.setEnabledDirectories({}); }},
        {"file deleted", [](TranscriptionCoordinator&, const std::string& path) { std::filesystem::remove(path); }},
        {"file excluded", [](TranscriptionCoordinator& c, const std::string& path) { c.setAutomaticExclusionPaths({path}); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Replaces the coordinator from the setup or the previous case, so its exclusions and
        // folders are gone and the folder must be turned on again.
        makeCoordinator();
        coordinator->setEnabledDirectories({folderPath()});
        const auto path = makeMedia("y" + std::to_string(n++) + ".wav");
        engine->hold();
        enqueueContinuous(path);
        ASSERT_TRUE(running(path)) << c.name;
        c.meanwhile(*coordinator, path);
        coordinator->setAutomaticYieldReason(IntelligenceDeferralReason::playbackActive);
        coordinator->activeExecutionTask()->cancel();
        ASSERT_TRUE(waitUntil([&] { return idle(); })) << c.name;
        engine->release();
        EXPECT_TRUE(coordinator->pendingRequestContexts().empty()) << c.name;
        // Checks only that the row is no longer waiting; which end state it takes is left open
        // here.
        EXPECT_NE(durableWork(path)->state, S::queued) << c.name;
        // Playback was not switched on in this test, so a claim after the yield has nothing to
        // defer to.
        EXPECT_EQ(coordinator->deferredQueueReason(), std::nullopt) << c.name;
    }
}

// Skipping raises the folder's generation, which voids the running item, and leaves the queued one
// to be claimed under the new number.
TEST_F(CoordinatorWorker, SkippingVoidsTheRunningItemAndTheWorkerGoesOn) {
    const auto a = makeMedia("a.wav");
    const auto b = makeMedia("b.wav");
    engine->hold();
    enqueueContinuous(a);
    enqueueContinuous(b);
    ASSERT_TRUE(running(a));
    coordinator->skipActiveItem();
    // The path is remembered as skipped for this session, separately from the generation that
    // voids the run.
    EXPECT_EQ(coordinator->sessionSkippedPaths(), std::set<std::string>{a});
    EXPECT_EQ(coordinator->workGeneration(folderPath()), 1);
    ASSERT_TRUE(running(b)) << "the next item is claimed";
    EXPECT_EQ(durableWork(a)->state, S::cancelled) << "a stop cancels the claim";
    // The second file was enqueued under generation 0 but takes the folder's number when it is
    // claimed, so the skip of the first does not void it too.
    EXPECT_EQ(coordinator->activeWorkGeneration(), 1);
    engine->release();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(durableWork(b)->state, S::succeeded);
}

// Files still waiting are withdrawn by the cancel itself, whereas the running one has to wind down
// first. That is why its row is checked only after the worker is idle.
TEST_F(CoordinatorWorker, CancellingAOneTimeJobDuringARun) {
    const Uuid batch = Uuid::random();
    TranscriptionCoordinator::ExplicitActivity activity;
    activity.id = batch;
    // Matches the three files enqueued below.
    activity.totalCount = 3;
    coordinator->setExplicitActivities({{batch, activity}});
    const auto a = makeMedia("a.wav");
    const auto b = makeMedia("b.wav");
    const auto c = makeMedia("c.wav");
    engine->hold();
    for (const auto& path : {a, b, c})
        ASSERT_EQ(awaitResult(coordinator->enqueue(path, folderPath(), O::explicitSelection(batch), P::interactive, false)).kind,
                  K::registered);
    ASSERT_TRUE(running(a));
    // Waits for the withdrawal to finish, so the statuses and rows of the two waiting files can be
    // read straight away.
    awaitDone(coordinator->cancelExplicitBatch(batch));
    // The activity stays, marked as cancelling, and is not dropped at once.
    EXPECT_TRUE(coordinator->explicitActivities().at(batch).isCancelling);
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty());
    EXPECT_EQ(statusKind(b), TK::none);
    EXPECT_EQ(statusKind(c), TK::none);
    EXPECT_EQ(durableWork(b)->state, S::cancelled);
    EXPECT_EQ(coordinator->workGeneration(folderPath()), 1);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(durableWork(a)->state, S::cancelled);
    // Only the first file ever reached the engine; the other two were withdrawn before a claim.
    EXPECT_EQ(engine->runs, 1);
}

// Two rows are left queued in the store, and a coordinator without their contexts then claims
// them. What happens next depends on the work itself: the nearline row is cancelled because its
// folder is off, and the interactive one runs in a recovery batch.
TEST_F(CoordinatorWorker, WorkWithoutAContextFromAnEarlierRun) {
    const auto other = folder / "Elsewhere";
    const auto nearline = makeMedia("n.wav", other);
    const auto interactive = makeMedia("i.wav", other);
    // Playback makes the claims defer, so both requests reach the store but neither runs.
    setPlayback(true);
    ASSERT_EQ(awaitResult(coordinator->enqueue(nearline, other.string(), O::continuousDirectory(), P::nearline, false)).kind,
              K::registered);
    ASSERT_EQ(awaitResult(coordinator->enqueue(interactive, other.string(), O::explicitSelection(Uuid::random()),
                                               P::interactive, false)).kind,
              K::registered);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(durableWork(interactive)->state, S::queued);
    ASSERT_EQ(durableWork(interactive)->priority, P::interactive);
    // A new run of the process knows nothing of these requests.
    makeCoordinator();
    coordinator->setEnabledDirectories({folderPath()});
    setPlayback(false);
    coordinator->wakeWorker();
    // Idleness is part of the condition so that the worker has also dealt with the nearline row by
    // the time it is checked.
    ASSERT_TRUE(waitUntil([&] { return idle() && durableWork(interactive)->state == S::succeeded; }));

    // Continuous work of a folder that is not on is cancelled, not run.
    EXPECT_EQ(durableWork(nearline)->state, S::cancelled);
    // A one-time request is finished in this run's recovery batch, whose job then settles.
    const BackgroundActivityRecord* recovery = nullptr;
    // The recovery batch gets an identifier that the test does not know, so its record is found by
    // the text for one-time work.
    for (const auto& record : center->records())
        if (record.magnitude == std::optional<std::string>("One-time transcription")) recovery = &record;
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->title, "Transcribe i.wav");
    EXPECT_EQ(recovery->state, BackgroundActivityState::succeeded);
    ASSERT_TRUE(recovery->transcriptionOutcomes);
    ASSERT_EQ(recovery->transcriptionOutcomes->size(), 1u);
    EXPECT_EQ(recovery->transcriptionOutcomes->front().displayName, "i.wav");
    // The batch is removed once its single file has settled; the outcome lives on in the centre's
    // record.
    EXPECT_TRUE(coordinator->explicitActivities().empty());
    // One run for two rows: the cancelled file did not reach the engine.
    EXPECT_EQ(engine->runs, 1);
}

TEST_F(CoordinatorWorker, DestroyingTheCoordinatorDuringARunReturns) {
    const auto a = makeMedia("a.wav");
    engine->hold();
    enqueueContinuous(a);
    ASSERT_TRUE(running(a));
    // Cancels the worker and its execution and joins them: neither hangs nor touches the gone coordinator.
    coordinator.reset();
    // The engine can still be asked because the fixture holds it apart from the coordinator.
    EXPECT_FALSE(engine->isRunning());
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// An empty claim is the point at which requests without waiting work are noticed. The coordinator
// still holds a context here while the store already has the row as cancelled, and the worker has
// to bring the two together.
TEST_F(CoordinatorWorker, APendingRequestWhoseWorkEndedElsewhereIsSettledAfterAnEmptyClaim) {
    // Keeps the work queued and its context pending, so that there is something to withdraw.
    lowPower = true;
    const auto a = makeMedia("a.wav");
    enqueueContinuous(a);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(coordinator->pendingRequestContexts().size(), 1u);
    // The other owner withdraws the work.
    auto pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({}),
                                                           [] { return std::chrono::system_clock::now(); });
    // A second queue over the same library, so the row changes in the store without the
    // coordinator being told.
    TranscriptionIntelligenceQueue other(library, pipeline, scheduler, TranscriptIntelligenceCapability::resourceProfile());
    other.cancelQueued(*durableWork(a));
    ASSERT_EQ(durableWork(a)->state, S::cancelled);

    lowPower = false;
    coordinator->wakeWorker();
    // Waits for the context to go as well: that, and not idleness, shows that the request was
    // settled.
    ASSERT_TRUE(waitUntil([&] { return idle() && coordinator->pendingRequestContexts().empty(); }));
    EXPECT_EQ(statusKind(a), TK::none);
    // The file was settled from its row alone and never transcribed.
    EXPECT_EQ(engine->runs, 0);
    // The folder's job counts the file as settled and ends.
    EXPECT_TRUE(coordinator->directoryActivities().empty());
    // The folder's activity is gone, but its record stays in the centre, in a state other than
    // running.
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_NE(center->records().front().state, BackgroundActivityState::running);
}

}  // namespace
}  // namespace tovrin
