// The folder control state machine, what a one-time batch does with each
// enqueue answer, the lifecycle hooks' guards and the hand-off of jobs, on a
// coordinator with a real jobs centre on a Qt main thread.
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/event_wait.h"
#include "tests/support/stop_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

// Continuations of the coordinator's futures are delivered through Qt's event loop, which await()
// below pumps by way of QCoreApplication.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptioncoordinator_controls_tests");

using namespace tovrin;

namespace {

using S = TranscriptionCoordinator::DirectoryControlState;
using E = TranscriptionCoordinator::DirectoryControlEvent;
using J = TranscriptionCoordinator::DirectoryJobEffect;
using Step = TranscriptionCoordinator::DirectoryControlStep;

// Covers all 32 pairs of four states and eight events, so a new state or event needs its own rows.
// An event that doesn't apply gives no step, with one exception: stopOrPauseNotSaved keeps
// whatever state the folder is in, yet still has an effect on the job, so a failed save is shown
// from every state.
TEST(DirectoryControlMachine, EveryStateAnswersEveryEvent) {
    const std::optional<Step> none;
    const struct {
        S from;
        E event;
        // Empty means the event is ignored. That differs from a Step whose state is nullopt, as
        // for stopping with nothingLeft: there the job still gets its effect, but the folder has
        // no control state afterwards.
        std::optional<Step> step;
    } rows[] = {
        {S::running, E::pauseWhileWorkActive, Step{S::pausing, J::pausing}},
        {S::running, E::pauseWithNothingActive, Step{S::paused, J::pausedWithRemaining}},
        {S::pausing, E::pauseWithNothingActive, Step{S::paused, J::pausedWithRemaining}},
        {S::pausing, E::pauseWhileWorkActive, none},
        {S::paused, E::pauseWhileWorkActive, none},
        {S::paused, E::pauseWithNothingActive, none},
        {S::stopping, E::pauseWhileWorkActive, none},   // a stop is never turned into a pause
        {S::stopping, E::pauseWithNothingActive, none},
        {S::pausing, E::nothingLeft, Step{S::paused, J::pausedWithRemaining}},
        {S::stopping, E::nothingLeft, Step{std::nullopt, J::cancelledStopped}},
        {S::running, E::nothingLeft, none},
        {S::paused, E::nothingLeft, none},
        {S::running, E::allPlannedCompleted, Step{std::nullopt, J::summarised}},
        {S::pausing, E::allPlannedCompleted, none},
        {S::paused, E::allPlannedCompleted, none},
        {S::stopping, E::allPlannedCompleted, none},
        {S::paused, E::resumeSaved, Step{S::running, J::resuming}},
        {S::pausing, E::resumeSaved, none},  // stays pausing until the pause is confirmed
        {S::running, E::resumeSaved, none},
        {S::stopping, E::resumeSaved, none},
        {S::running, E::stopSaved, Step{S::stopping, J::cancelling}},
        {S::pausing, E::stopSaved, Step{S::stopping, J::cancelling}},
        {S::paused, E::stopSaved, Step{S::stopping, J::cancelling}},
        {S::stopping, E::stopSaved, none},
        {S::running, E::stopOrPauseNotSaved, Step{S::running, J::backToRunningWithFailure}},
        {S::pausing, E::stopOrPauseNotSaved, Step{S::pausing, J::backToRunningWithFailure}},
        {S::paused, E::stopOrPauseNotSaved, Step{S::paused, J::backToRunningWithFailure}},
        {S::stopping, E::stopOrPauseNotSaved, Step{S::stopping, J::backToRunningWithFailure}},
        {S::paused, E::resumeNotSaved, Step{S::paused, J::pausedWithFailure}},
        {S::running, E::resumeNotSaved, none},
        {S::pausing, E::resumeNotSaved, none},
        {S::stopping, E::resumeNotSaved, none},
    };
    for (const auto& row : rows) {
        // The rows have no names, so a failing one is found by the numeric values of its state and
        // event.
        SCOPED_TRACE(::testing::Message() << "from " << int(row.from) << " event " << int(row.event));
        EXPECT_EQ(TranscriptionCoordinator::directoryControlStep(row.from, row.event), row.step);
    }
}

// More files can be completed than were planned. In the last row 1 - 4 would give -3, and the
// phase must read 0 remaining.
TEST(DirectoryControlMachine, RemainingPhaseNeverCountsBelowZero) {
    TranscriptionCoordinator::DirectoryActivity activity;
    const struct {
        std::int64_t total, completed;
        const char* phase;
    } rows[] = {{6, 2, "Paused \u00B7 4 remaining"}, {3, 3, "Paused \u00B7 0 remaining"}, {1, 4, "Paused \u00B7 0 remaining"}};
    for (const auto& row : rows) {
        activity.totalCount = row.total;
        activity.completedCount = row.completed;
        EXPECT_EQ(TranscriptionCoordinator::pausedRemainingPhase(activity), row.phase);
    }
}

// Only a registered file keeps its place and is waited for. Three answers take the file out of the
// batch, so it must not be counted there, and the other three settle it at once, because no later
// completion would arrive for it and the batch would stay open.
TEST(OneTimeBatch, EachEnqueueAnswerDecidesTheFilesPlaceInTheBatch) {
    using K = TranscriptionCoordinator::EnqueueResult::Kind;
    using F = TranscriptionCoordinator::UnregisteredBatchFileFate;
    const struct {
        K kind;
        F fate;
    } rows[] = {
        {K::registered, F::registered},      {K::joinedPendingRequest, F::leavesBatch},
        {K::skippedActive, F::leavesBatch},  {K::alreadyEnrolling, F::leavesBatch},
        {K::notWaiting, F::settlesNow},      {K::failed, F::settlesNow},
        {K::storesUnavailable, F::settlesNow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.kind));
        EXPECT_EQ(TranscriptionCoordinator::unregisteredBatchFileFate(row.kind), row.fate);
    }
}

// Waits on the main thread's event loop, so continuations run.
template <typename T>
void await(const QFuture<T>& future) {
    while (!future.isFinished()) test::awaitEvents();
    // One more pass after the future has finished, as continuations attached to it may still be
    // queued.
    QCoreApplication::processEvents();
}

// Counts the worker starts the guards let through.
struct WakeCounting final : TranscriptionCoordinator {
    // Every collaborator is null or empty, so tests may only take paths that do without them.
    // Overriding wakeWorker keeps a real worker from starting and makes each start countable.
    WakeCounting() : TranscriptionCoordinator(nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}) {}
    void wakeWorker() override { ++wakes; }
    int wakes = 0;
};

// The task does nothing but wait for its stop token. Either the test or the code under test has to
// cancel it, otherwise a wait() on it would never return.
TaskHandle runningTask(TaskLauncher& launcher) {
    return launcher.launch("stand-in", [](std::stop_token stop) { test::waitForStop(stop); });
}

// The folder is /M whatever path is passed in; only the path and the asset id follow the argument.
TranscriptionCoordinator::PendingRequestContext pending(const std::string& path) {
    LibraryIntelligenceWork work;
    work.assetID = "asset-" + path;
    return {Uuid::random(), work, path, "/M", TranscriptionRequestOrigin::continuousDirectory()};
}

// The rows show the order of the guards. Quiescing comes first and leaves no trace, even with a
// worker and requests present. A running worker comes next: it isn't started twice, but the wake
// is remembered, with or without requests. Only an idle coordinator looks at the requests, and it
// starts a worker just when there are some.
TEST(LifecycleGuards, KickWakesOnlyAnIdleWorkerWithRequests) {
    TaskLauncher launcher(1);
    const struct {
        const char* name;
        bool quiescing, worker, requests;
        int wakes;
        bool wakeRequested;
    } rows[] = {
        {"quiescing", true, false, true, 0, false},
        {"quiescing with a worker", true, true, true, 0, false},
        {"worker running", false, true, true, 0, true},
        {"worker running without requests", false, true, false, 0, true},
        {"idle with requests", false, false, true, 1, false},
        {"idle without requests", false, false, false, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new coordinator for each row, so the count of wakes and the remembered wake start
        // afresh.
        WakeCounting coordinator;
        coordinator.setQuiescingForOwnershipHandoff(row.quiescing);
        std::optional<TaskHandle> task;
        if (row.worker) task = runningTask(launcher);
        coordinator.setWorkerTask(task);
        if (row.requests) coordinator.setPendingRequestContexts({{"asset-a", pending("/M/a.mov")}});
        coordinator.kick();
        EXPECT_EQ(coordinator.wakes, row.wakes);
        EXPECT_EQ(coordinator.workerWakeRequested(), row.wakeRequested);
        if (task) task->cancel();
    }
}

// A yield is recorded only when there is a worker to act on it. The first block has an execution
// but no worker, the second starts with a worker alone and then adds an execution.
TEST(LifecycleGuards, YieldActsOnlyWhileAWorkerRuns) {
    TaskLauncher launcher(2);
    {
        WakeCounting coordinator;
        coordinator.setAutomaticYieldReason(IntelligenceDeferralReason::thermalPressure);
        const auto execution = runningTask(launcher);
        coordinator.setActiveExecutionTask(execution);
        // Without a worker the call must return before it changes anything: the earlier
        // thermalPressure stays and the execution is not cancelled.
        coordinator.yieldAutomaticWork(IntelligenceDeferralReason::playbackActive);
        EXPECT_EQ(coordinator.automaticYieldReason(), IntelligenceDeferralReason::thermalPressure);
        EXPECT_FALSE(execution.wasCancelled());
        execution.cancel();
    }
    {
        WakeCounting coordinator;
        const auto worker = runningTask(launcher);
        coordinator.setWorkerTask(worker);
        // With no execution to cancel, the reason is still stored.
        coordinator.yieldAutomaticWork(IntelligenceDeferralReason::playbackActive);
        EXPECT_EQ(coordinator.automaticYieldReason(), IntelligenceDeferralReason::playbackActive);
        const auto execution = runningTask(launcher);
        coordinator.setActiveExecutionTask(execution);
        // The later reason replaces the earlier one, and this time there is an execution to
        // cancel.
        coordinator.yieldAutomaticWork(IntelligenceDeferralReason::memoryPressure);
        EXPECT_EQ(coordinator.automaticYieldReason(), IntelligenceDeferralReason::memoryPressure);
        // Returns only because the yield cancelled the execution; if it had not, the test would
        // hang here instead of failing on the next line.
        execution.wait();
        EXPECT_TRUE(execution.wasCancelled());
        // Only the current file is given up. The worker itself goes on, so it can decide what to
        // do next.
        EXPECT_FALSE(worker.wasCancelled());
        worker.cancel();
    }
}

// The returned future has to finish even though there is nothing to do, otherwise await would loop
// for ever. A request is pending and no worker runs, so a kick would have raised the count: zero
// wakes shows that none was made.
TEST(LifecycleGuards, ReconcileOfAFolderThatIsNotEnabledDoesNothing) {
    WakeCounting coordinator;
    coordinator.setEnabledDirectories({"/On"});
    coordinator.setPendingRequestContexts({{"asset-a", pending("/Off/a.mov")}});
    await(coordinator.reconcileDirectory("/Off"));
    EXPECT_EQ(coordinator.wakes, 0);
}

// A job lives in two places joined by one id: its record in the jobs centre and its activity in
// the coordinator. The tests set up both and then check that a control call moves both together.
// The fixture owns the centre, so records can still be read after the coordinator has let go of
// it.
class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        m_center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                              [] { return std::chrono::system_clock::now(); }, 0.0);
        m_coordinator.setActivityCenter(m_center);
    }
    // A folder job as the enqueue starts it, with the five handlers.
    TranscriptionCoordinator::DirectoryActivity folderJob(const std::string& title, S state, std::int64_t total,
                                                          std::int64_t completed) {
        TranscriptionCoordinator::DirectoryActivity activity;
        activity.id = Uuid::random();
        activity.controlState = state;
        activity.totalCount = total;
        activity.completedCount = completed;
        // The job starts the same way whatever state was passed, so a test that needs it paused,
        // pausing or cancelling moves it there through the centre. The handlers are empty: a pause
        // requested at the centre runs no coordinator code, and the test makes that call itself.
        // The activity is only returned, and has no effect until it is handed to
        // setDirectoryActivities.
        m_center->start(activity.id, BackgroundActivityKind::transcription, title,
                        TranscriptionCoordinator::kContinuousFolderMagnitude, "Waiting to start",
                        std::chrono::system_clock::now(),
                        {.cancel = [] {}, .pause = [] {}, .resume = [] {}, .runNow = [] {}, .skipCurrent = [] {}});
        return activity;
    }
    // Look the record up again after each step, as the tests do, instead of keeping the reference
    // across changes to the centre.
    const BackgroundActivityRecord& job(const Uuid& id) {
        for (const auto& record : m_center->records())
            if (record.id == id) return record;
        // There is no record to refer to, so the exception ends the test as a failure.
        throw std::runtime_error("no job");
    }

    std::shared_ptr<BackgroundActivityCenter> m_center;
    WakeCounting m_coordinator;
};

// No file is active, so the folder skips the pausing state and goes straight to paused. The phases
// come from total less completed: 6 - 2 = 4 and 3 - 0 = 3. The second job was already pausing at
// the centre, and the call must confirm that pause as well.
TEST_F(Jobs, PauseWithNothingActivePausesTheJobAtOnceWithTheRemainingCount) {
    const auto running = folderJob("Transcribe A", S::running, 6, 2);
    const auto requested = folderJob("Transcribe B", S::running, 3, 0);
    m_center->requestPause(requested.id);  // the user's pause: the job is pausing first
    m_coordinator.setDirectoryActivities({{"/A", running}, {"/B", requested}});
    m_coordinator.markDirectoryPausing("/A");
    m_coordinator.markDirectoryPausing("/B");
    EXPECT_EQ(m_coordinator.directoryActivities().at("/A").controlState, S::paused);
    EXPECT_EQ(job(running.id).state, BackgroundActivityState::paused);
    EXPECT_EQ(job(running.id).phase, "Paused \u00B7 4 remaining");
    EXPECT_EQ(job(requested.id).state, BackgroundActivityState::paused);
    EXPECT_EQ(job(requested.id).phase, "Paused \u00B7 3 remaining");
    EXPECT_TRUE(job(requested.id).capabilities.canResume);
}

// The stopping rows of the state table seen from outside: the activity and the job's record both
// have to stay as they were, since a job shown as paused would offer to resume work that is being
// ended.
TEST_F(Jobs, APauseNeverUndoesAStop) {
    const auto stopping = folderJob("Transcribe A", S::stopping, 2, 0);
    m_center->markCancelling(stopping.id);
    m_coordinator.setDirectoryActivities({{"/A", stopping}});
    m_coordinator.markDirectoryPausing("/A");
    EXPECT_EQ(m_coordinator.directoryActivities().at("/A").controlState, S::stopping);
    EXPECT_EQ(job(stopping.id).state, BackgroundActivityState::cancelling);
}

TEST_F(Jobs, StopMarksTheJobCancelling) {
    const auto paused = folderJob("Transcribe A", S::paused, 2, 1);
    m_center->markPaused(paused.id, "Paused \u00B7 1 remaining");
    m_coordinator.setDirectoryActivities({{"/A", paused}});
    m_coordinator.markDirectoryStopping("/A");
    // A folder without an activity must be ignored, not given one.
    m_coordinator.markDirectoryStopping("/Nothing");
    // With nothing of the folder left the settlement check may end the job at once.
    const auto& activities = m_coordinator.directoryActivities();
    // The settlement may already have removed the activity, and at() would then throw.
    if (activities.contains("/A")) {
        EXPECT_EQ(activities.at("/A").controlState, S::stopping);
    }
    const auto state = job(paused.id).state;
    EXPECT_TRUE(state == BackgroundActivityState::cancelling || state == BackgroundActivityState::cancelled);
    // Holds in both accepted states, so the user can't ask for the same stop twice.
    EXPECT_FALSE(job(paused.id).capabilities.canCancel);
}

// Only the paused folder resumes. The one still pausing ignores the call, as in the state table,
// and keeps its state, its total and its job's state.
TEST_F(Jobs, ResumeRunsAPausedFolderAgainCountingOnlyNewFiles) {
    const auto paused = folderJob("Transcribe A", S::paused, 5, 2);
    m_center->markPaused(paused.id, "Paused \u00B7 3 remaining");
    const auto pausing = folderJob("Transcribe B", S::pausing, 5, 2);
    m_center->requestPause(pausing.id);
    m_coordinator.setDirectoryActivities({{"/A", paused}, {"/B", pausing}});
    m_coordinator.returnPausedDirectoryToRunning("/A");
    m_coordinator.returnPausedDirectoryToRunning("/B");
    const auto& a = m_coordinator.directoryActivities().at("/A");
    EXPECT_EQ(a.controlState, S::running);
    // The total falls from 5 to the 2 files already completed. The three that were left no longer
    // count, so files enqueued after the resume can be added without being counted twice.
    EXPECT_EQ(a.totalCount, 2);
    EXPECT_EQ(job(paused.id).state, BackgroundActivityState::running);
    EXPECT_EQ(job(paused.id).phase, "Resuming\u2026");
    EXPECT_TRUE(job(paused.id).capabilities.canPause);
    const auto& b = m_coordinator.directoryActivities().at("/B");
    EXPECT_EQ(b.controlState, S::pausing);
    EXPECT_EQ(b.totalCount, 5);
    EXPECT_EQ(job(pausing.id).state, BackgroundActivityState::pausing);
}

// A hand-off reaches folder jobs in any state and one-time batches alike: each job ends as
// deferred with the hand-off message, and no failure is recorded, because the work is passed on
// and has not gone wrong.
TEST_F(Jobs, HandOffDefersEveryJobAndNeverStartsTheWorkerAgain) {
    const auto a = folderJob("Transcribe A", S::running, 2, 0);
    const auto b = folderJob("Transcribe B", S::paused, 2, 1);
    TranscriptionCoordinator::ExplicitActivity batch;
    batch.id = Uuid::random();
    batch.totalCount = 1;
    m_center->start(batch.id, BackgroundActivityKind::transcription, "Transcribe x.mov",
                    TranscriptionCoordinator::kOneTimeBatchMagnitude, "1 queued", std::chrono::system_clock::now(),
                    {.cancel = [] {}});
    m_coordinator.setDirectoryActivities({{"/A", a}, {"/B", b}});
    m_coordinator.setExplicitActivities({{batch.id, batch}});
    m_coordinator.setPendingRequestContexts({{"asset-a", pending("/A/a.mov")}});
    TaskLauncher launcher(1);
    const auto worker = runningTask(launcher);
    m_coordinator.setWorkerTask(worker);

    // The event loop has to run while this is waited for; blocking the main thread on the future
    // would hold up the continuations it depends on.
    await(m_coordinator.quiesceForOwnershipHandoff());

    for (const auto& id : {a.id, b.id, batch.id}) {
        EXPECT_EQ(job(id).state, BackgroundActivityState::deferred);
        EXPECT_EQ(job(id).message, TranscriptionCoordinator::kHandoffMessage);
        EXPECT_FALSE(job(id).failure.has_value());
    }
    EXPECT_TRUE(m_coordinator.isQuiescingForOwnershipHandoff());
    EXPECT_EQ(m_coordinator.automaticYieldReason(), IntelligenceDeferralReason::ownershipHandoff);
    EXPECT_FALSE(m_coordinator.workerTask().has_value());
    // The coordinator has released the centre by now, which is why the records above are read
    // through the fixture's own pointer.
    EXPECT_EQ(m_coordinator.activityCenter(), nullptr);
    worker.wait();
    EXPECT_TRUE(worker.wasCancelled());
    // The activities stay; neither a kick nor a request starts a worker.
    EXPECT_EQ(m_coordinator.directoryActivities().size(), 2u);
    EXPECT_EQ(m_coordinator.explicitActivities().size(), 1u);
    // The worker handle is cleared, so the guard against a second worker no longer applies;
    // quiescing has to stop this kick.
    m_coordinator.kick();
    EXPECT_EQ(m_coordinator.wakes, 0);
}

// The expected range is computed by the same learned estimator for 300 seconds. This coordinator
// has no engine, so the speed used is the reference one.
TEST(OneTimePreflight, EstimatesWithTheCoordinatorsEstimatorAndEngineSpeed) {
    WakeCounting coordinator;
    TranscriptionETAEstimator learned;
    learned.successfulSampleCount = 7;
    learned.realtimeMultiplier = 30;
    coordinator.setEtaEstimator(learned);
    char pattern[] = "/tmp/tovrin-preflight-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Made canonical because /tmp can be a symbolic link, and the duration below is looked up by
    // path.
    const auto media = std::filesystem::canonical(pattern) / "a.mov";
    std::ofstream(media) << "x";
    // The file holds a single letter and no audio, so its length has to come from the map of known
    // durations.
    const auto check = coordinator.preflightSelection({QUrl::fromLocalFile(QString::fromStdString(media.string()))},
                                                      {{media.string(), 300.0}});
    EXPECT_EQ(check.estimatedProcessingRange,
              learned.estimate(300, 0, TranscriptionETAEstimator::kReferenceSpeed));
    // Two empty ranges would also compare equal above, so the presence of a value is checked
    // separately before it is read.
    ASSERT_TRUE(check.estimatedProcessingRange.has_value());
    EXPECT_EQ(check.estimatedProcessingRange->confidence, TranscriptionETAConfidence::measured);
    std::filesystem::remove_all(pattern);
}

}  // namespace
