// The transcript embedding service's state machine: the wake and its
// deferral rule, the automatic yield, the generation fence, start refusals,
// memory pressure, the hand-off, the rebuild superseding a run, the
// availability probe, and related-segment queries.
#include "related_search_test_support.h"

#include "Tovrin/search/transcript_search_error.h"
#include "tests/support/stop_wait.h"
#include "tests/support/wait_deadline.h"

#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace {

using R = IntelligenceDeferralReason;
using State = BackgroundActivityState;

// The state rules alone: startDurableWorker records its calls and holds a task.
class RecordingService final : public TranscriptEmbeddingService {
public:
    // The generation goes up before the task is stored, so durableWorkerGeneration() read after a
    // start belongs to the run holding the task. Nothing is checked here: the refusals these tests
    // expect come from the inherited wakeWorker, while a direct call starts unconditionally.
    void startDurableWorker(std::shared_ptr<TranscriptStore> store, bool rebuild) override {
        starts.push_back({store, rebuild});
        raiseDurableWorkerGeneration();
        // The task does no work and ends on its stop token, which keeps the service busy for as
        // long as a test needs.
        setDurableWorkerTask(launcher.launch("held", [](std::stop_token stop) { test::waitForStop(stop); }));
    }
    // A default-constructed QFuture is already cancelled and carries no result, so tests on this
    // class cannot wait for an outcome here.
    QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent&) override { return {}; }
    QFuture<void> quiesceForOwnershipHandoff() override { return {}; }

    // One entry per start, in call order: the store handed over and the rebuild flag.
    std::vector<std::pair<std::shared_ptr<TranscriptStore>, bool>> starts;
    TaskLauncher launcher{1};
};

// A store for the rules that only pass it on.
std::shared_ptr<TranscriptStore> scratchStore() {
    // Both statics last for the whole process, so the stores share one folder and the count keeps
    // their files apart: transcripts-1.sqlite, then transcripts-2.sqlite.
    static test::TempFolder folder;
    static int count = 0;
    return std::make_shared<TranscriptStore>(folder / ("transcripts-" + std::to_string(++count) + ".sqlite"));
}

TEST(TranscriptEmbeddingServiceState, StartsAvailableIdleAndNotBackfilling) {
    RecordingService service;
    EXPECT_TRUE(service.isAvailable());
    EXPECT_FALSE(service.isBackfilling());
    EXPECT_FALSE(service.durableWorkerTask());
    EXPECT_EQ(service.durableWorkerGeneration(), 0);
    EXPECT_EQ(service.settledDeferralReason(), std::nullopt);
}

// Each row gets a fresh service, so no deferral or task carries over. The "unavailable" row shows
// that clearing and starting are separate steps: wakeWorker(true) forgets the sleeping deferral,
// hence deferralKept is false, yet no start follows because the service is not available.
TEST(TranscriptEmbeddingServiceState, WakeStartsOnlyAnIdleAvailableServiceWithAStore) {
    struct Case {
        const char* name;
        bool settledDeferral;
        // Passed to wakeWorker: true forgets a settled deferral before deciding, false lets it
        // block the start.
        bool clear;
        bool available;
        bool running;
        bool store;
        bool starts;
        bool deferralKept;
    };
    const Case cases[] = {
        {"idle", false, false, true, false, true, true, false},
        {"a settled deferral blocks the plain wake", true, false, true, false, true, false, true},
        {"the clearing wake forgets it and starts", true, true, true, false, true, true, false},
        {"unavailable", true, true, false, false, true, false, false},
        {"a task already runs", false, false, true, true, true, false, false},
        {"no store", false, true, true, false, false, false, false},
    };
    const auto store = scratchStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingService service;
        if (c.running) service.startDurableWorker(store, false);
        // The start that made the service busy was recorded as well, so the list is emptied to
        // leave only what the wake adds.
        service.starts.clear();
        if (c.settledDeferral) service.setSettledDeferralReason(R::sleeping);
        service.setAvailable(c.available);
        if (c.store) service.setStoreProvider([store] { return store; });
        service.wakeWorker(c.clear);
        EXPECT_EQ(service.starts.size(), c.starts ? 1u : 0u);
        // A wake asks for an ordinary preparation, so the flag next to the provider's store is
        // false; rebuilds come by another path.
        if (c.starts) { EXPECT_EQ(service.starts[0], std::make_pair(store, false)); }
        EXPECT_EQ(service.settledDeferralReason().has_value(), c.deferralKept);
    }
    // startIfReady is the plain wake.
    RecordingService service;
    service.setStoreProvider([store] { return store; });
    // An idle, available service with a store leaves the deferral as the only thing that can stop
    // this start.
    service.setSettledDeferralReason(R::playbackActive);
    service.startIfReady();
    EXPECT_TRUE(service.starts.empty());
    EXPECT_EQ(service.settledDeferralReason(), std::optional(R::playbackActive));
}

TEST(TranscriptEmbeddingServiceState, YieldCancelsTheTaskAndRemembersWhyOnlyWhenOneRuns) {
    RecordingService service;
    // With no task there is nothing to yield, and no reason may be left behind for a later run to
    // be blamed on.
    service.yieldAutomatically(R::playbackActive);
    EXPECT_EQ(service.automaticYieldReason(), std::nullopt);

    service.startDurableWorker(scratchStore(), false);
    // The handle is copied before the yield so that the test can wait on this very run and ask how
    // it ended.
    const auto task = *service.durableWorkerTask();
    service.yieldAutomatically(R::lowPowerMode);
    EXPECT_EQ(service.automaticYieldReason(), std::optional(R::lowPowerMode));
    // The yield only requests the stop; the cancelled state is checked after the task has really
    // finished.
    task.wait();
    EXPECT_TRUE(task.wasCancelled());
    // The task stays until its run settles.
    EXPECT_TRUE(service.durableWorkerTask());
}

// The end of a run is fenced twice: the generation decides whether the run is cleared and the
// settle reported, and the job ID decides whether the active job is cleared. The calls below try a
// stale generation, then the right generation with a foreign job, then both right.
TEST(TranscriptEmbeddingServiceState, OnlyTheCurrentGenerationsEndClearsTheRunAndTellsTheApplication) {
    RecordingService service;
    std::vector<bool> backfilling;
    std::vector<bool> availability;
    int settles = 0;
    service.setBackfillingObserver([&](bool value) { backfilling.push_back(value); });
    service.setAvailabilityObserver([&](bool value) { availability.push_back(value); });
    service.setBackfillDidSettle([&] { ++settles; });

    service.startDurableWorker(scratchStore(), false);
    service.setBackfilling(true);
    // The repeated value must not reach the observer: the list checked at the end holds one true
    // for these two calls and one false from the run's end.
    service.setBackfilling(true);
    const Uuid job = Uuid::random();
    service.setActiveActivityID(job);
    const auto generation = service.durableWorkerGeneration();

    // One below the current generation stands for an earlier run that reports its end late. It
    // must leave the newer run's task and job alone, even though it names the right job.
    service.finishPreparation(generation - 1, job);
    EXPECT_TRUE(service.durableWorkerTask());
    EXPECT_EQ(service.activeActivityID(), std::optional(job));
    EXPECT_EQ(settles, 0);

    // Another job's end keeps the current job; the run still ends.
    service.finishPreparation(generation, Uuid::random());
    EXPECT_EQ(service.activeActivityID(), std::optional(job));
    EXPECT_FALSE(service.durableWorkerTask());
    EXPECT_FALSE(service.isBackfilling());
    EXPECT_EQ(settles, 1);
    // Ending a run does not raise the generation, so this second call still passes the fence and
    // now clears the matching job.
    service.finishPreparation(generation, job);
    EXPECT_EQ(service.activeActivityID(), std::nullopt);

    // The service starts out available, so this call is no change and is not reported. Of the two
    // false calls after it only the first is, which gives the single entry expected below.
    service.setAvailable(true);
    service.setAvailable(false);
    service.setAvailable(false);
    EXPECT_EQ(backfilling, (std::vector<bool>{true, false}));
    EXPECT_EQ(availability, (std::vector<bool>{false}));
}

// ---- The durable service

// Holds the preparation's thread at a segment until the test lets it go.
struct Gate {
    // Counts arrivals and is never reset. It is atomic because the test thread polls it without
    // taking the mutex.
    std::atomic<int> reached{0};
    void pass() {
        // The arrival is counted before the wait, so the test can see that a run is held. The wait
        // has a time limit, so a test that forgets to release the gate goes on instead of hanging.
        std::unique_lock lock(mutex);
        ++reached;
        // The predicate covers spurious wakeups and a release that came first: once the gate is
        // open, later passes go straight through.
        opened.wait_for(lock, test::eventWait(), [this] { return open; });
    }
    void release() {
        {
            // The flag changes under the mutex, so a thread that has just found the gate closed
            // cannot miss the notification before it sleeps. The lock ends before notify_all, so a
            // woken thread need not wait for it.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

class DurableEmbeddingService : public test::RelatedSearchFixture {
protected:
    void TearDown() override {
        // A test that failed early may leave a run at the gate. It is let go before the base
        // fixture tears down, or the run would sit there until the time limit.
        gate.release();
        RelatedSearchFixture::TearDown();
    }
    // A service whose runs stop at their first segment until gate opens.
    void makeGatedService(std::shared_ptr<EmbeddingProviding> provider = test::tableProvider()) {
        DurableTranscriptEmbeddingService::Environment environment;
        // The hook reaches the gate through this, so the fixture must outlive the runs of the
        // service it makes.
        environment.beforeSegment = [this](const auto&, const auto&, std::int64_t, std::int64_t) { gate.pass(); };
        makeService(std::move(provider), std::move(environment));
    }
    bool waitForGate() {
        return test::processEventsUntil([this] { return gate.reached > 0; });
    }

    // Googletest builds a new fixture for each test, so the gate begins closed with a count of
    // zero. Once released it cannot be closed again within a test.
    Gate gate;
};

TEST_F(DurableEmbeddingService, StartIsRefusedWhileATaskRunsWhileQuiescingAndWithoutAStore) {
    addMedia("a.m4a", {"one"});
    makeGatedService();
    // A null store is refused before the generation moves, so it stays 0 and the first real start
    // makes it 1.
    service->startDurableWorker(nullptr, false);
    EXPECT_EQ(service->durableWorkerGeneration(), 0);

    service->wakeWorker(false);
    // The second wake finds the first one's task and is refused, although it is the clearing kind;
    // two starts would have made the generation 2.
    service->wakeWorker(true);
    ASSERT_TRUE(waitForGate());
    EXPECT_EQ(service->durableWorkerGeneration(), 1);
    EXPECT_TRUE(service->isBackfilling());
    // Asking for a rebuild is no way past a running task here. Superseding a run is the work of
    // rebuildRelatedSearch.
    service->startDurableWorker(transcripts, true);
    EXPECT_EQ(service->durableWorkerGeneration(), 1);
    gate.release();
    ASSERT_TRUE(settle());
    // One segment passed the gate once, so the refused calls left no second run behind.
    EXPECT_EQ(gate.reached, 1);
    EXPECT_EQ(prepareJob()->state, State::succeeded);

    // Only the flag is set, without the rest of a hand-off, to test the refusal by itself. The
    // media added next gives a start real work, so the missing task cannot be put down to having
    // nothing to do.
    service->setQuiescingForOwnershipHandoff(true);
    addMedia("b.m4a", {"two"});
    service->startDurableWorker(transcripts, false);
    EXPECT_FALSE(service->durableWorkerTask());
    EXPECT_EQ(service->durableWorkerGeneration(), 1);
}

TEST_F(DurableEmbeddingService, MemoryPressureAtWarningOrAboveUnloadsTheModel) {
    // The test keeps its own pointer to the provider so it can read the unload count while the
    // service uses the same object.
    auto provider = std::make_shared<test::ScriptedEmbeddingProvider>();
    makeService(provider);
    struct Case {
        DeviceEnvironmentEvent event;
        int unloads;
    };
    const Case cases[] = {
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::normal), 0},
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::warning), 1},
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::critical), 1},
        {DeviceEnvironmentEvent::willSleep(), 0},
        {DeviceEnvironmentEvent::thermalStateChanged(), 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, so the expected number is what this event alone caused and critical
        // expects 1, not 2.
        provider->unloads = 0;
        ASSERT_TRUE(test::await(service->handleEnvironmentEvent(c.event)));
        EXPECT_EQ(provider->unloads, c.unloads) << int(c.event.kind());
    }
}

TEST_F(DurableEmbeddingService, HandOffDefersTheJobHandsBackTheClaimAndStopsForGood) {
    const auto path = addMedia("a.m4a", {"one", "two"});
    makeGatedService();
    int settles = 0;
    service->setBackfillDidSettle([&] { ++settles; });
    service->startIfReady();
    ASSERT_TRUE(waitForGate());
    // The run holds a claim on the media while it waits at the gate; the hand-off has to give this
    // back.
    ASSERT_TRUE(service->activeClaim());

    const auto quiesced = service->quiesceForOwnershipHandoff();
    // The flag is already up when the call returns, before the future is awaited, so new starts
    // are refused while the hand-off is still settling.
    EXPECT_TRUE(service->isQuiescingForOwnershipHandoff());
    // Awaited with the gate still closed: the job and the claim are settled without the test first
    // letting the held run go.
    ASSERT_TRUE(test::await(quiesced));
    EXPECT_EQ(prepareJob()->state, State::deferred);
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>(TranscriptEmbeddingService::kHandoffMessage));
    EXPECT_EQ(workOf(path), "deferred ownership-handoff");
    EXPECT_FALSE(service->isBackfilling());
    EXPECT_FALSE(service->activeClaim());
    EXPECT_EQ(service->activityCenter(), nullptr);

    // Only now may the old run go on. The checks after it repeat those made before, to show that
    // its late end does not overwrite the deferred state.
    gate.release();
    ASSERT_TRUE(test::processEventsUntil([&] { return service->isIdle(); }));
    // The stopped run changed nothing the hand-off settled.
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>(TranscriptEmbeddingService::kHandoffMessage));
    EXPECT_EQ(workOf(path), "deferred ownership-handoff");
    // A handed-off run is not reported as settled, even after its thread has ended.
    EXPECT_EQ(settles, 0);
    // The clearing wake is the stronger one, so its refusal shows that the stop is not a deferral
    // that can be forgotten.
    service->wakeWorker(true);
    EXPECT_FALSE(service->durableWorkerTask());
}

TEST_F(DurableEmbeddingService, HandOffWithoutARunOnlyStopsFutureStarts) {
    makeService();
    ASSERT_TRUE(test::await(service->quiesceForOwnershipHandoff()));
    // No run was active, so the hand-off must not invent a job to defer.
    EXPECT_TRUE(center->records().empty());
    addMedia("a.m4a", {"one"});
    service->startIfReady();
    EXPECT_FALSE(service->durableWorkerTask());
}

TEST_F(DurableEmbeddingService, ARebuildSupersedesTheRunningPreparationAndReplacesEveryVector) {
    addMedia("a.m4a", {"one", "two"});
    makeGatedService();
    service->startIfReady();
    ASSERT_TRUE(waitForGate());
    // Kept to measure how far the rebuild moves the generation.
    const auto first = service->durableWorkerGeneration();

    // Requested while the first run is held, so the rebuild meets a live task. The gate opens
    // after the request, which lets the old run reach its end.
    const auto rebuilt = service->rebuildRelatedSearch();
    gate.release();
    ASSERT_TRUE(test::await(rebuilt));
    // With first at 1 the generation must reach at least 3. A single start would give 2, so the
    // rebuild raises it more than once and puts the old run well behind the fence.
    EXPECT_GT(service->durableWorkerGeneration(), first + 1);
    EXPECT_EQ(prepareJob()->state, State::cancelled);
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>("Superseded by a full embedding rebuild."));
    // The future above ends before the new run is known to be over, so the run is settled
    // separately before its record and vectors are read.
    ASSERT_TRUE(settle());

    const BackgroundActivityRecord* rebuild = nullptr;
    for (const auto& record : center->records())
        if (record.title == "Rebuild Related Search") rebuild = &record;
    ASSERT_TRUE(rebuild);
    // The rebuild has an ID of its own, so its record does not replace the fixed preparation job,
    // which stays readable as cancelled.
    EXPECT_NE(rebuild->id, prepareRelatedSearchActivityID());
    EXPECT_EQ(rebuild->magnitude, std::optional<std::string>("All indexed transcript segments"));
    EXPECT_EQ(rebuild->state, State::succeeded);
    EXPECT_EQ(rebuild->message, std::optional<std::string>("2 segments are ready for Related Search in “Talks”."));
    // Two segments must leave two vectors, whatever the superseded run had stored.
    EXPECT_EQ(vectorCount(), 2);

    // With no segments at all the rebuild only resets, and says so.
    transcripts->deleteAllTranscripts();
    ASSERT_TRUE(test::await(service->rebuildRelatedSearch()));
    ASSERT_TRUE(settle());
    // The front of the settled records is taken as the latest job, here the second rebuild.
    EXPECT_EQ(center->settledRecords().front().message, std::optional<std::string>("Related Search was already up to date."));
    EXPECT_EQ(vectorCount(), 0);
}

TEST_F(DurableEmbeddingService, ARebuildWithoutAStoreIsIndexUnavailable) {
    makeService();
    // An empty function counts as having no store.
    service->setStoreProvider({});
    auto rebuilt = service->rebuildRelatedSearch();
    // Awaiting only shows that the future finished. A failure is stored in it and thrown on this
    // thread by waitForFinished below.
    ASSERT_TRUE(test::await(rebuilt));
    try {
        rebuilt.waitForFinished();
        // Reached only if nothing was thrown; FAIL also returns from the test.
        FAIL() << "rebuilt without a store";
    } catch (const TranscriptSearchError& error) {
        EXPECT_EQ(error.kind(), TranscriptSearchError::Kind::indexUnavailable);
    }
    EXPECT_TRUE(center->records().empty());
}

TEST_F(DurableEmbeddingService, WithoutATextModelRelatedSearchIsUnavailableNotFailed) {
    const auto path = addMedia("a.m4a", {"budget review", "the harbour"});
    // Vectors an earlier model made, which a refused rebuild must keep.
    makeService();
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(vectorCount(), 2);
    // A copy, compared later to show that no job was added or changed.
    const auto jobsBefore = center->records();
    // Gives the next service unprepared media, so a missing start is due to the missing model and
    // not to a lack of work.
    addMedia("b.m4a", {"later talk"});

    // The provider of a computer with no model installed.
    makeService(std::make_shared<ContextualEmbeddingProvider>(nullptr));
    ASSERT_FALSE(service->provider()->hasModel());
    // Both kinds of wake are tried, since neither clearing a deferral nor leaving it may start a
    // run without a model.
    for (const bool clear : {false, true}) {
        service->wakeWorker(clear);
        EXPECT_FALSE(service->durableWorkerTask()) << "nothing to prepare";
        EXPECT_FALSE(service->isBackfilling());
    }
    service->startIfReady();
    service->retryPreparation(transcripts, false);
    EXPECT_FALSE(service->durableWorkerTask());
    EXPECT_TRUE(service->isIdle());
    // Having no model does not switch the availability flag off; the wakes are refused without it.
    EXPECT_TRUE(service->isAvailable());
    // The streamed message is evaluated only on failure, when the list has an entry, so front() is
    // not called on an empty list.
    EXPECT_TRUE(reported.empty()) << reported.front().presentation.title;
    EXPECT_EQ(center->records(), jobsBefore) << "no job for a model that is not there";
    EXPECT_EQ(workOf(path), "succeeded -") << "no work queued under the unavailable recipe";

    auto rebuilt = service->rebuildRelatedSearch();
    ASSERT_TRUE(test::await(rebuilt));
    try {
        rebuilt.waitForFinished();
        FAIL() << "rebuilt without a model";
    } catch (const EmbeddingError& error) {
        EXPECT_EQ(error.kind(), EmbeddingError::Kind::modelUnavailable);
    }
    EXPECT_EQ(vectorCount(), 2) << "the stored vectors stay";
    EXPECT_EQ(center->records(), jobsBefore);
    EXPECT_TRUE(reported.empty());

    // A query without a model ends normally with no rows, unlike the rebuild, which reports
    // modelUnavailable.
    const auto rows = service->relatedSegments("budget", std::nullopt);
    ASSERT_TRUE(test::await(rows));
    EXPECT_TRUE(rows.result().empty());
}

TEST_F(DurableEmbeddingService, CancellingTheWorkerEndsItsJobWithTheReason) {
    addMedia("a.m4a", {"one"});
    makeGatedService();
    service->startIfReady();
    ASSERT_TRUE(waitForGate());
    // The stop is requested while the run is held. If the gate opened first, this one-segment run
    // could finish and its job succeed before the cancel arrived.
    const auto cancelled = service->cancelDurableWorker("Stopped for a test.");
    gate.release();
    ASSERT_TRUE(test::await(cancelled));
    EXPECT_EQ(prepareJob()->state, State::cancelled);
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>("Stopped for a test."));
    EXPECT_FALSE(service->durableWorkerTask());
    EXPECT_FALSE(service->isBackfilling());
    EXPECT_EQ(service->activeActivityID(), std::nullopt);
}

TEST_F(DurableEmbeddingService, TheProbeTurnsAvailabilityBackOnOnlyWhenAnEmbeddingWorks) {
    struct Case {
        std::shared_ptr<EmbeddingProviding> provider;
        bool ready;
    };
    const Case cases[] = {{std::make_shared<ContextualEmbeddingProvider>(nullptr), false}, {test::tableProvider(), true}};
    for (const auto& c : cases) {
        makeService(c.provider);
        // Switched off first, so a true afterwards can only come from the probe.
        service->setAvailable(false);
        const auto probe = service->refreshAvailability();
        ASSERT_TRUE(test::await(probe));
        EXPECT_EQ(probe.result(), c.ready);
        EXPECT_EQ(service->isAvailable(), c.ready);
    }
}

TEST_F(DurableEmbeddingService, RelatedSegmentsAreTheNearestWithinTheThresholdAndTheFolder) {
    // Unit vectors at known angles to the query [1, 0]: cosine 1, 0.8, 0.6, 0.3.
    std::map<std::string, std::vector<float>> table{{"query", {1, 0}},      {"same", {1, 0}},   {"close", {0.8f, 0.6f}},
                                                    {"middle", {0.6f, 0.8f}}, {"far", {0.3f, 0.9539392f}}};
    // The segments are stored from worst to best match, so the expected order shows sorting by
    // similarity and not storage order. "middle" at 0.6 is kept and "far" at 0.3 is dropped, which
    // places the threshold between them.
    const auto talk = addMedia("a.m4a", {"far", "middle", "same"});
    // "close" goes in another folder, so the search limited to the first folder must lose it and
    // keep "same" and "middle".
    addMedia("b.m4a", {"close"}, "Notes");
    makeService(test::tableProvider(table));
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(vectorCount(), 4);

    const auto texts = [](const std::vector<TranscriptSegmentSearchRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.text);
        return out;
    };
    struct Case {
        std::optional<std::string> folder;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {std::nullopt, {"same", "close", "middle"}},
        {std::filesystem::path(talk).parent_path().string(), {"same", "middle"}},
        {"/nowhere", {}},
    };
    for (const auto& c : cases) {
        const auto rows = service->relatedSegments("query", c.folder);
        ASSERT_TRUE(test::await(rows));
        EXPECT_EQ(texts(rows.result()), c.texts) << c.folder.value_or("every folder");
    }

    // Empty while unavailable, without a store, and on an error.
    service->setAvailable(false);
    auto rows = service->relatedSegments("query", std::nullopt);
    ASSERT_TRUE(test::await(rows));
    EXPECT_TRUE(rows.result().empty());
    // Availability is restored so that the blank query is the only reason for the next empty
    // result; the store is removed last for the same reason.
    service->setAvailable(true);
    rows = service->relatedSegments("   ", std::nullopt);
    ASSERT_TRUE(test::await(rows));
    EXPECT_TRUE(rows.result().empty());
    service->setStoreProvider({});
    rows = service->relatedSegments("query", std::nullopt);
    ASSERT_TRUE(test::await(rows));
    EXPECT_TRUE(rows.result().empty());
}

TEST_F(DurableEmbeddingService, RelatedSegmentsStopAtFifty) {
    // Every segment has the query's own text and so the same vector, which means the threshold
    // drops none of the 60 and only the limit can cut them to 50.
    std::vector<std::string> texts(60, "same");
    addMedia("a.m4a", texts);
    makeService();
    ASSERT_TRUE(runOnce());
    // Calls the search function directly, so the result comes back at once, with no future to
    // await.
    const auto rows = DurableTranscriptEmbeddingService::findRelatedSegments(*service->provider(), *transcripts, "same",
                                                                            std::nullopt);
    EXPECT_EQ(rows.size(), 50u);
}

}  // namespace
}  // namespace tovrin
