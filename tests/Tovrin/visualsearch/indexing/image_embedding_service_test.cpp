/*
 * Runs the whole visual search service: it queues files, recovers interrupted work, embeds, prunes
 * vectors and reports one job, and it is steered by pause, resume, yield, retry, rebuild and
 * handoff. The worker runs apart from the main thread, so the tests wait on its futures and then
 * process Qt events before they read results. A gate can hold the provider inside an embedding,
 * which gives a test a known moment to act while an item is running. Tests that need a second
 * owner build another service on the same stores.
 */
#include "indexing_fixture.h"

#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include "tests/support/wait_deadline.h"

#include <QPromise>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <future>

namespace tovrin {
namespace {

using test::at;
using test::testSpace;
using JobState = BackgroundActivityState;

// Holds the provider inside its embedding until opened, so a worker stays mid-item.
struct Gate {
    // Finished when the first embedding begins. It is a Qt promise so that tests can wait on it in
    // the same way as on the service's futures.
    QPromise<void> entered;
    std::promise<void> opening;
    // Shared, so that several embeddings can wait on the same opening.
    std::shared_future<void> opened = opening.get_future().share();
    // A standard promise throws when its value is set twice, and open is called from the update
    // hook as well as from the tests and TearDown. The exchange lets the first call through and
    // turns later ones into no-ops.
    std::atomic<bool> isOpen{false};
    Gate() { entered.start(); }
    void open() {
        if (!isOpen.exchange(true)) opening.set_value();
    }
};

class Service : public test::IndexingFixture {
protected:
    void SetUp() override {
        IndexingFixture::SetUp();
        makeScheduler();
        centre = std::make_shared<BackgroundActivityCenter>(folder / "jobs-history.json", 50, std::chrono::system_clock::now(),
                                                            [] { return std::chrono::system_clock::now(); }, 0.0);
        service = makeService(provider);
    }
    // The gate opens first, because a worker held in the provider could otherwise not end until
    // its wait runs out. The service goes before the activity centre and the stores it reports to.
    void TearDown() override {
        if (gate) gate->open();
        service.reset();
        centre.reset();
        IndexingFixture::TearDown();
    }
    // Each service shares the repository, library, scheduler and activity centre of the fixture. A
    // second one therefore sees the same rows and jobs, as the next owner would.
    std::shared_ptr<ImageEmbeddingService> makeService(std::shared_ptr<ImageEmbeddingProviding> p) {
        return std::make_shared<ImageEmbeddingService>(std::move(p), repository, library, scheduler, frames, centre);
    }
    // Holds the next embedding until the gate opens.
    void holdEmbeddings() {
        gate = std::make_shared<Gate>();
        // The hook keeps its own reference to the gate, so the gate outlives a later replacement
        // of the member while an embedding still waits on it.
        provider->onEmbed = [g = gate](const std::string&) {
            // Static, so all calls share it. Testing and finishing the promise must be one step,
            // or two embeddings could both try to finish it.
            static std::mutex once;
            {
                std::lock_guard lock(once);
                if (!g->entered.future().isFinished()) g->entered.finish();
            }
            // The wait has a limit, so a test that fails before it opens the gate can't hang the
            // worker for good.
            g->opened.wait_for(test::eventWait());
        };
    }
    // Opens the gate once a work event is written (the release of the held item), not before.
    void openGateOnNextEvent() {
        store->write([&](Connection& c) {
            // SQLite calls the hook while a row is being changed, on the connection that makes the
            // change. The callback is a plain function pointer, so the gate travels as a raw
            // context pointer and the hook must be taken off before the gate is destroyed.
            sqlite3_update_hook(
                c.nativeHandle(),
                [](void* context, int, const char*, const char* table, sqlite3_int64) {
                    // Wrapped in a view to compare the text; comparing the two pointers would not.
                    if (std::string_view(table) == "intelligence_events") static_cast<Gate*>(context)->open();
                },
                gate.get());
        });
    }
    void stopWatchingEvents() {
        store->write([&](Connection& c) { sqlite3_update_hook(c.nativeHandle(), nullptr, nullptr); });
    }
    void runOnce(std::optional<Uuid> jobID = std::nullopt) {
        service->startWorker(jobID);
        idle();
    }
    void idle() {
        // The worker's end is finished off by a step on the main thread, and that step may start
        // another run. The loop therefore waits, delivers the events and looks again until no
        // worker is left.
        do {
            ASSERT_TRUE(test::settle(service->workerEnded()));
            QCoreApplication::processEvents();
        } while (service->workerTask());
    }
    std::vector<BackgroundActivityRecord> visualJobs() const {
        std::vector<BackgroundActivityRecord> out;
        for (const auto& r : centre->records())
            if (r.title == "Update Visual Search") out.push_back(r);
        return out;
    }
    // The count check doesn't stop the test, so an empty record is returned when there is no job.
    // The caller's own comparisons then fail instead of reading past the end.
    BackgroundActivityRecord job() const {
        const auto jobs = visualJobs();
        EXPECT_EQ(jobs.size(), 1u);
        return jobs.empty() ? BackgroundActivityRecord{} : jobs.front();
    }
    std::string recipe() const { return service->descriptor().recipeIdentifier; }
    // Same embedding space, earlier candidate rule: the recipe that work queued before the current
    // rule carries.
    std::string legacyRecipe() const { return visualSearchRecipe(testSpace(), kLegacyVisualCandidateRecipe); }
    // Writes a vector straight to the repository, with no work item and no provider call. A test
    // can then tell a recovered or reused vector by a call count that doesn't rise.
    void publishStill(const std::string& asset, const std::string& revision, const std::string& directory = "d1") {
        repository->publish(test::stillSubject(asset, directory, revision),
                            NormalizedEmbedding::make({1, 0, 0}, testSpace(), 1e-3), at("2026-01-01 00:00:00.000"));
    }
    // Queues the item and starts it, as a claim of an earlier process would have.
    void leftRunning(const std::string& asset, const std::string& recipe) {
        const auto queued = queue(asset, recipe);
        ASSERT_TRUE(work->startIntelligenceWork(queued, at("2026-02-01 00:00:01.000"), "earlier-owner"));
    }

    std::shared_ptr<test::CountingProvider> provider = std::make_shared<test::CountingProvider>();
    std::shared_ptr<test::ScriptedFrames> frames = std::make_shared<test::ScriptedFrames>();
    std::shared_ptr<BackgroundActivityCenter> centre;
    std::shared_ptr<ImageEmbeddingService> service;
    std::shared_ptr<Gate> gate;
};

TEST_F(Service, RunIndexesEveryVisualFileAndReportsOneJob) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "beach.jpg");
    visualFile("v", "d1", "surf.MOV");
    visualFile("t", "d1", "notes.txt");  // not visual: ignored throughout
    std::vector<std::string> phases;
    centre->addObserver([&] {
        // Collects the phases in order and drops a repeat of the last one, since the observer also
        // fires for changes that leave the phase as it was.
        for (const auto& r : centre->records())
            if (r.phase && (phases.empty() || phases.back() != *r.phase)) phases.push_back(*r.phase);
    });
    runOnce();
    EXPECT_EQ(stateOf("a"), "succeeded -");
    EXPECT_EQ(stateOf("v"), "succeeded -");
    EXPECT_EQ(stateOf("t"), "");
    EXPECT_EQ(referenceOf("a"), R"({"vectors":1})");
    EXPECT_EQ(storedSubjects(), 2);
    const auto record = job();
    EXPECT_EQ(record.id, ImageEmbeddingService::visualSearchJobID());
    EXPECT_EQ(record.kind, BackgroundActivityKind::intelligence);
    EXPECT_EQ(record.state, JobState::succeeded);
    EXPECT_EQ(record.magnitude, "2 visual assets · “d1”");
    EXPECT_EQ(record.message, "2 visual embeddings are ready for “d1”.");
    EXPECT_EQ(phases.front(), "Queueing 2 visual assets · “d1”…");
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Processing image beach.jpg · d1 · 1 of 2"), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Reading video frame surf.MOV · d1 · 2 of 2"), phases.end());

    // Nothing changed: the next run finds everything published and leaves the job alone.
    const auto before = centre->records();
    // The records must be equal as a whole, times included, so a run with nothing to do may not
    // even touch the finished job. The call total stays at 2: one file for the image and one frame
    // for the video.
    runOnce();
    EXPECT_EQ(centre->records(), before);
    EXPECT_EQ(provider->fileCalls + provider->imageCalls, 2);
}

TEST_F(Service, TwoWokenRunsLeaveOneRecord) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    // The other two services are null and get no lifecycle, so the list holds this one alone.
    const auto workers = IntelligenceWorkerLifecycleCollection::standardLifecycles(nullptr, nullptr, service);
    ASSERT_EQ(workers.size(), 1u);
    workers.front().kick();
    idle();
    visualFile("b", "d1", "b.jpg");
    workers.front().kick();
    idle();
    EXPECT_EQ(stateOf("b"), "succeeded -");
    // The count is 1 and not 2: it covers what the second run indexed, while "a" was ready before
    // it.
    EXPECT_EQ(job().message, "1 visual embedding is ready for “d1”.");
    EXPECT_EQ(job().id, ImageEmbeddingService::visualSearchJobID());
}

TEST_F(Service, ProviderChangeReindexesEverything) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    visualFile("b", "d1", "b.jpg");
    runOnce();
    ASSERT_EQ(stateOf("a"), "succeeded -");
    service.reset();
    // Same dimension, new identifier. The files haven't changed, so it is the changed space that
    // makes their finished items stale.
    const auto other = EmbeddingSpaceIdentity::make("test-space|v2", 3);
    auto newer = std::make_shared<test::CountingProvider>(other);
    service = makeService(newer);
    runOnce();
    EXPECT_EQ(newer->fileCalls, 2);
    EXPECT_EQ(repository->publishedSubjects(other).size(), 2u);
    EXPECT_TRUE(repository->publishedSubjects(testSpace()).empty());
    const auto events = eventsOf("a");
    // The finished row isn't simply overwritten. It is first marked stale, because no vector
    // exists for it in the new space, and then indexed again.
    EXPECT_NE(std::find(events.begin(), events.end(), "stale visual-search-missing-artifact -"), events.end());
    EXPECT_EQ(stateOf("a"), "succeeded -");
}

TEST_F(Service, RecoveryCompletesInterruptedStillsUnderEitherRecipe) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    visualFile("b", "d1", "b.jpg");
    visualFile("v", "d1", "v.mov");
    visualFile("n", "d1", "n.jpg");
    publishStill("a", "a-r1");
    publishStill("b", "b-r1");
    publishStill("n", "n-r1");
    repository->publish({"v", "v-r1", "d1", "d1", "v#video-thumbnail-v2", VisualEmbeddingCandidateKind::videoThumbnail, 10},
                        NormalizedEmbedding::make({0, 1, 0}, testSpace(), 1e-3), at("2026-01-01 00:00:00.000"));
    // Four interrupted items: "a" is a still under the current recipe, "b" a still under the
    // earlier one, "v" a video under the earlier one, and "n" a still that gets a newer revision.
    // All have a stored vector, so what differs is whether that vector may complete the item.
    leftRunning("a", recipe());
    leftRunning("b", legacyRecipe());
    leftRunning("v", legacyRecipe());
    leftRunning("n", recipe());
    addAsset("n", "n-r2");  // a newer revision since: its stored vector is of the old one
    runOnce();
    EXPECT_EQ(stateOf("a"), "succeeded -");
    EXPECT_EQ(eventsOf("a").back(), "succeeded visual-search-published-artifact-recovery -");
    EXPECT_EQ(referenceOf("a"), R"({"vectors":1})");
    EXPECT_EQ(stateOf("b"), "succeeded -");
    EXPECT_EQ(stateOf("v"), "deferred interrupted") << "videos are not recovered under the earlier frame rule";
    const auto launch = eventsOf("v");
    EXPECT_EQ(launch.back(), "deferred visual-search-launch interrupted");
    EXPECT_EQ(stateOf("n"), "succeeded -") << "the new revision is indexed afresh";
    // The one call is for the new revision of "n". "a" and "b" are completed from their stored
    // vectors.
    EXPECT_EQ(provider->fileCalls, 1);
    // Recovered items aren't added to the count when the run also indexes something: "a" and "b"
    // were recovered here, yet the job speaks of one embedding.
    EXPECT_EQ(job().message, "1 visual embedding is ready for “d1”.");
}

TEST_F(Service, RecoveryOnlyIsAnnouncedAsItsOwnJob) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    publishStill("a", "a-r1");
    leftRunning("a", recipe());
    runOnce();
    EXPECT_EQ(stateOf("a"), "succeeded -");
    const auto record = job();
    EXPECT_EQ(record.state, JobState::succeeded);
    EXPECT_EQ(record.magnitude, "1 visual asset · “d1”");
    EXPECT_EQ(record.message, "1 visual embedding is ready for “d1”.");
    // No provider call: the item was completed from the vector already stored, and the job exists
    // for the recovery alone.
    EXPECT_EQ(provider->fileCalls, 0);
}

TEST_F(Service, RetryLimitSkipsTheAsset) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    queue("a", recipe());
    // Three attempts use up the bounded retry policy of the descriptor, so the scan must leave the
    // failed row as it is.
    sql("UPDATE intelligence_state SET state = 'failed', attempt_count = 3, failure_code = 'capability-execution-failed'");
    runOnce();
    EXPECT_EQ(stateOf("a"), "failed capability-execution-failed");
    EXPECT_TRUE(visualJobs().empty()) << "nothing queued: the run ends without a job";
    EXPECT_EQ(provider->fileCalls, 0);
}

TEST_F(Service, OnlyTheQueuedSampleIsRequeuedUnderTheCurrentRecipe) {
    folderWithVisualSearch("d1");
    // Two more than the sample, so the cut falls inside the list. The sample size is 32, which
    // gives 34 items, "p00" to "p33".
    const int count = ImageEmbeddingService::kQueuedSampleSize + 2;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d", i);
        visualFile(name, "d1", std::string(name) + ".jpg");
        publishStill(name, std::string(name) + "-r1");
        // The queue times are one second apart in the order of the names, so the sample is the
        // oldest 32 and "p32" and "p33" fall outside it.
        queue(name, "old-space;visual-candidates=x", at("2026-02-01 00:00:00.000") + std::chrono::seconds(i));
    }
    runOnce();
    EXPECT_EQ(stateOf("p00"), "succeeded -");
    EXPECT_EQ(stateOf("p31"), "succeeded -");
    EXPECT_EQ(stateOf("p32"), "cancelled incompatible-work");
    EXPECT_EQ(stateOf("p33"), "cancelled incompatible-work");
    // The 32 sampled items got the current recipe and succeeded. The other two kept the old one
    // and were cancelled, and the job counts them as not processed.
    EXPECT_EQ(job().message, "32 visual embeddings are ready for “d1”; 2 could not be processed.");
}

TEST_F(Service, PruneKeepsVectorsOfDisabledFoldersAndDropsOthers) {
    folderWithVisualSearch("d1");
    folderWithVisualSearch("off", false);
    visualFile("a", "d1", "a.jpg");
    visualFile("k", "off", "k.jpg");
    publishStill("a", "a-r1");
    publishStill("k", "k-r1", "off");
    // There is no asset with this ID, although its folder exists and is enabled.
    publishStill("gone", "gone-r1");
    publishStill("a", "a-r1", "moved-from");  // the file was in another folder before
    runOnce();
    std::set<std::string> kept;
    for (const auto& s : repository->publishedSubjects(testSpace())) kept.insert(s.assetID + "@" + s.directoryID);
    // Asset and folder are compared together. "a" survives under "d1" and is dropped under
    // "moved-from", while "k" stays because a disabled folder keeps its vectors.
    EXPECT_EQ(kept, (std::set<std::string>{"a@d1", "k@off"}));
}

TEST_F(Service, DeviceDeferralIsSettledAndShownUntilRetry) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    // The scheduler reads the device state through this override, so the item can't be granted a
    // slot and the run ends as deferred.
    snapshotOverride = [](DeviceEnvironmentSnapshot& s) { s.thermal = DeviceThermalCondition::critical; };
    runOnce();
    EXPECT_EQ(service->settledDeferralReason(), IntelligenceDeferralReason::thermalPressure);
    auto record = job();
    EXPECT_EQ(record.state, JobState::deferred);
    EXPECT_EQ(record.message,
              "Visual Search for “d1” paused automatically because thermal pressure is elevated. It will resume when the "
              "computer is ready.");
    const auto firstStart = record.startedAt;
    // Kick is what the automatic start hooks call. Holding it back keeps a hot device from
    // starting one deferred run after another.
    service->kick();
    EXPECT_FALSE(service->workerTask()) << "a settled device deferral holds the start hooks";
    runOnce();  // a direct start still runs; the new deferred record keeps the first start
    EXPECT_EQ(job().startedAt, firstStart);
    // A better device state alone doesn't lift the settled reason in this test; the retry clears
    // it and starts the worker.
    snapshotOverride = {};
    service->retry();
    idle();
    EXPECT_FALSE(service->settledDeferralReason());
    EXPECT_EQ(job().state, JobState::succeeded);
}

TEST_F(Service, PauseStoredAtLaunchWritesThePausedJobOnce) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    // The pause is in the store before the worker first starts, as if it had been set by an
    // earlier process. The service finds it during the run and not through a request.
    store->setProcessingPaused("visual-search", true, at("2026-02-01 00:00:00.000"));
    runOnce();
    EXPECT_TRUE(service->isPaused());
    auto record = job();
    EXPECT_EQ(record.state, JobState::paused);
    // The run still queues the file before it stops, which is where the one remaining item comes
    // from. The row is left queued and not deferred.
    EXPECT_EQ(record.phase, "Paused · 1 remaining");
    EXPECT_TRUE(record.capabilities.canResume);
    EXPECT_FALSE(record.capabilities.canPause);
    EXPECT_EQ(stateOf("a"), "queued -");
    // Another process's service finds the same pause and leaves the record alone.
    auto second = makeService(provider);
    second->startWorker(std::nullopt);
    ASSERT_TRUE(test::settle(second->workerEnded()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->isPaused());
    // Compared as a whole: writing the same paused job again, with a new time, would fail here.
    EXPECT_EQ(job(), record);
    centre->requestResume(record.id);
    // The resume has to be stored before the worker is waited for, or idle could return before
    // that worker has started.
    ASSERT_TRUE(test::settle(service->controlSettled()));
    idle();
    EXPECT_EQ(stateOf("a"), "succeeded -");
    EXPECT_EQ(scalar("SELECT processing_paused FROM intelligence_capability_controls WHERE capability_id = 'visual-search'"),
              "0");
}

TEST_F(Service, PauseGivesTheHeldItemBackAndConfirmsAfterTheWorker) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    visualFile("b", "d1", "b.jpg");
    holdEmbeddings();
    service->startWorker(std::nullopt);
    ASSERT_TRUE(test::settle(gate->entered.future()));
    ASSERT_TRUE(test::settle(QtFuture::makeReadyFuture()));  // let the claim's main-thread step land
    // Without a registered claim the pause would have nothing to give back, and the checks below
    // would test another path.
    ASSERT_TRUE(service->activeClaim());
    // Must be set before the pause is requested. The release is then written while the provider is
    // still held, so the item can't be finished and published first.
    openGateOnNextEvent();
    centre->requestPause(ImageEmbeddingService::visualSearchJobID());
    EXPECT_TRUE(service->pauseRequested());
    ASSERT_TRUE(test::settle(service->controlSettled()));
    // The hook points at the gate and would fire for later writes too, so it is removed as soon as
    // the pause has settled.
    stopWatchingEvents();
    EXPECT_FALSE(service->workerTask());
    EXPECT_EQ(stateOf("a"), "deferred user-paused");
    EXPECT_NE(eventsOf("a").back().find("visual-search-user-pause user-paused"), std::string::npos);
    // The pause took effect before "b" was claimed, so it keeps its place and isn't deferred.
    EXPECT_EQ(stateOf("b"), "queued -");
    EXPECT_EQ(job().state, JobState::paused);
    EXPECT_EQ(job().phase, "Paused · completed visual embeddings were kept");
    EXPECT_EQ(scalar("SELECT processing_paused FROM intelligence_capability_controls WHERE capability_id = 'visual-search'"),
              "1");
    EXPECT_EQ(activeLeases(), 0u);
}

TEST_F(Service, QuiesceHandsTheItemOverAndClosesTheImageDatabase) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    holdEmbeddings();
    service->startWorker(std::nullopt);
    ASSERT_TRUE(test::settle(gate->entered.future()));
    ASSERT_TRUE(test::settle(QtFuture::makeReadyFuture()));
    openGateOnNextEvent();
    auto quiesced = service->quiesceForOwnershipHandoff();
    ASSERT_TRUE(test::settle(quiesced));
    stopWatchingEvents();
    // Waiting rethrows an exception stored in the future; settling only shows that the future has
    // ended.
    EXPECT_NO_THROW(quiesced.waitForFinished());
    EXPECT_EQ(stateOf("a"), "deferred ownership-handoff");
    EXPECT_NE(eventsOf("a").back().find("visual-search-owner-handoff ownership-handoff"), std::string::npos);
    EXPECT_EQ(job().state, JobState::deferred);
    EXPECT_EQ(job().message,
              "Visual Search indexing transferred to the next intelligence owner. Completed visual embeddings were kept.");
    EXPECT_GE(provider->releases, 1);
    EXPECT_EQ(activeLeases(), 0u);
    auto counts = service->vectorCountsByDirectory();
    ASSERT_TRUE(test::settle(counts));
    // The handoff closed the image database, so the count ends in an error. That is how the test
    // sees that the old owner has let go of it.
    EXPECT_THROW(counts.waitForFinished(), ImageVectorRepositoryError);
    // The next owner's launch picks the item up.
    repository = std::make_shared<ImageVectorRepository>(folder / "image-embeddings.sqlite");
    // The provider is shared with the first service, so the hold is removed before the next owner
    // uses it.
    provider->onEmbed = {};
    auto next = makeService(provider);
    next->startWorker(std::nullopt);
    // The same loop as idle, written out because idle watches the fixture's own service and not
    // this one.
    do {
        ASSERT_TRUE(test::settle(next->workerEnded()));
        QCoreApplication::processEvents();
    } while (next->workerTask());
    EXPECT_EQ(stateOf("a"), "succeeded -");
}

TEST_F(Service, MemoryPressureReleasesTheModelsOnly) {
    // The number is the running total after each event, not the change: warning raises it to 1 and
    // critical to 2, and the last two events leave it there.
    const std::pair<DeviceEnvironmentEvent, int> cases[] = {
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::normal), 0},
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::warning), 1},
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::critical), 2},
        {DeviceEnvironmentEvent::didWake(), 2},
        {DeviceEnvironmentEvent::thermalStateChanged(), 2},
    };
    for (const auto& [event, releases] : cases) {
        ASSERT_TRUE(test::settle(service->handleEnvironmentEvent(event)));
        EXPECT_EQ(provider->releases, releases);
        EXPECT_FALSE(service->workerTask());
    }
}

TEST_F(Service, DeleteAndRebuildRemoveVectorsAndIndexAgain) {
    folderWithVisualSearch("d1");
    folderWithVisualSearch("d2");
    visualFile("a", "d1", "a.jpg");
    visualFile("b", "d2", "b.jpg");
    runOnce();
    auto counts = service->vectorCountsByDirectory();
    ASSERT_TRUE(test::settle(counts));
    EXPECT_EQ(counts.result(), (std::map<std::string, std::int64_t>{{"d1", 1}, {"d2", 1}}));
    auto removed = service->deleteVectors("d1");
    ASSERT_TRUE(test::settle(removed));
    // Only the vector of "d1" is deleted. The file is still there, so the run that follows embeds
    // it again and the total returns to 2.
    EXPECT_EQ(removed.result(), 1);
    idle();
    EXPECT_EQ(storedSubjects(), 2) << "the folder's file is indexed again";
    ASSERT_TRUE(test::settle(service->rebuildIndex()));
    idle();
    EXPECT_EQ(storedSubjects(), 2);
    // Two in the first run, one after the folder's delete and two after the rebuild make 5. No
    // stored vector is reused after a delete or a rebuild.
    EXPECT_EQ(provider->fileCalls, 5);
    EXPECT_GE(provider->releases, 1);
}

// The service's states and what each event leads to.
TEST_F(Service, StateTable) {
    enum class S { idle, indexing, settled, pausing, paused, rebuilding, quiesced };
    const auto name = [](S s) {
        // Indexed by the enum's value, so the names must keep the order of the enum.
        const char* names[] = {"idle", "indexing", "settled", "pausing", "paused", "rebuilding", "quiesced"};
        return std::string(names[int(s)]);
    };
    // Derives one state from several flags that can be set together, so the order of the checks
    // matters. Quiescing outranks rebuilding, and both outrank a pause. A pause counts as pausing
    // until its control step has finished, although the paused flag is already set by then.
    const auto stateNow = [&] {
        if (service->isQuiescing()) return S::quiesced;
        if (service->isRebuilding()) return S::rebuilding;
        if (service->pauseRequested() && service->isPaused() && !service->controlSettled().isFinished()) return S::pausing;
        if (service->isPaused()) return S::paused;
        if (service->workerTask()) return S::indexing;
        if (service->settledDeferralReason()) return S::settled;
        return S::idle;
    };
    const auto jobID = ImageEmbeddingService::visualSearchJobID();
    // The two reconcile events differ in whether the path exists. The futures of the last three
    // are dropped, since the table looks at the state before they finish.
    const std::map<std::string, std::function<void()>> events = {
        {"startWorker", [&] { service->startWorker(std::nullopt); }},
        {"kick", [&] { service->kick(); }},
        {"reconcile existing", [&] { service->reconcileDirectory(media); }},
        {"reconcile missing", [&] { service->reconcileDirectory(media + "/gone"); }},
        {"retry", [&] { service->retry(); }},
        {"yield", [&] { service->yield(IntelligenceDeferralReason::thermalPressure); }},
        {"pause", [&] { service->requestPause(jobID); }},
        {"resume", [&] { service->resume(jobID); }},
        {"delete", [&] { (void)service->deleteVectors("d1"); }},
        {"rebuild", [&] { (void)service->rebuildIndex(); }},
        {"quiesce", [&] { (void)service->quiesceForOwnershipHandoff(); }},
    };
    struct Row {
        S from;
        const char* event;
        S to;  // right after the event's synchronous part
    };
    // The settled rows show the difference between the starts: kick and a missing folder are held
    // back, while a direct start, a retry or an existing folder goes ahead. A paused service stays
    // paused even on retry, and a quiesced one accepts nothing more.
    const Row rows[] = {
        {S::idle, "startWorker", S::indexing},        {S::idle, "kick", S::indexing},
        {S::idle, "reconcile missing", S::indexing},  {S::idle, "retry", S::indexing},
        {S::idle, "yield", S::idle},                  {S::idle, "pause", S::pausing},
        {S::idle, "delete", S::rebuilding},           {S::idle, "quiesce", S::quiesced},
        {S::indexing, "startWorker", S::indexing},    {S::indexing, "kick", S::indexing},
        {S::indexing, "pause", S::pausing},           {S::indexing, "delete", S::rebuilding},
        {S::indexing, "rebuild", S::rebuilding},      {S::indexing, "quiesce", S::quiesced},
        {S::settled, "kick", S::settled},             {S::settled, "reconcile missing", S::settled},
        {S::settled, "reconcile existing", S::indexing}, {S::settled, "retry", S::indexing},
        {S::settled, "startWorker", S::indexing},     {S::paused, "startWorker", S::paused},
        {S::paused, "kick", S::paused},               {S::paused, "retry", S::paused},
        {S::quiesced, "startWorker", S::quiesced},    {S::quiesced, "kick", S::quiesced},
        {S::quiesced, "delete", S::quiesced},         {S::quiesced, "rebuild", S::quiesced},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(name(row.from) + " + " + row.event);
        // Each row gets fresh stores and a fresh service. The gate and the provider hook are kept
        // from earlier rows, but that gate is open by then, so it no longer holds an embedding.
        TearDown();
        SetUp();
        folderWithVisualSearch("d1");
        visualFile("a", "d1", "a.jpg");
        switch (row.from) {
        case S::idle: break;
        case S::indexing:
            holdEmbeddings();
            service->startWorker(std::nullopt);
            ASSERT_TRUE(test::settle(gate->entered.future()));
            break;
        // Set directly, so the row starts from the settled state without a worker having run.
        case S::settled: service->setSettledDeferralReason(IntelligenceDeferralReason::thermalPressure); break;
        case S::paused:
            service->requestPause(jobID);
            ASSERT_TRUE(test::settle(service->controlSettled()));
            break;
        case S::quiesced: ASSERT_TRUE(test::settle(service->quiesceForOwnershipHandoff())); break;
        // The remaining states appear in the table as results and never as a starting point.
        default: FAIL();
        }
        // Proves that the setup reached the starting state. Names are compared so that a failure
        // prints words instead of enum values.
        ASSERT_EQ(name(stateNow()), name(row.from));
        // Read before the event, because a kick from idle starts a worker itself and must not be
        // taken for one that found a worker running.
        const bool wasRunning = bool(service->workerTask());
        events.at(row.event)();
        // No Qt events are processed between the event and this check, so it sees the synchronous
        // part alone.
        EXPECT_EQ(name(stateNow()), name(row.to));
        if (std::string(row.event) == "startWorker") { EXPECT_FALSE(service->restartRequested()); }
        // A kick during a run asks for one more pass, as the current one may already be past the
        // new work. A plain start during a run asks for nothing.
        if (std::string(row.event) == "kick" && wasRunning) { EXPECT_TRUE(service->restartRequested()); }
        // The worker is let go and waited for here, so that nothing of this row is still running
        // when the next one tears the fixture down.
        if (gate) gate->open();
        ASSERT_TRUE(test::settle(service->controlSettled()));
        idle();
    }
}

TEST_F(Service, ResumeStartsTheWorkerAndUnpauses) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    const auto jobID = ImageEmbeddingService::visualSearchJobID();
    service->requestPause(jobID);
    ASSERT_TRUE(test::settle(service->controlSettled()));
    EXPECT_TRUE(service->isPaused());
    // The empty string means that there is no row at all: the pause came before any run had queued
    // the file.
    EXPECT_EQ(stateOf("a"), "");
    // Set while paused, to show that resume clears the settled reason as well. Left in place, it
    // would go on holding back later kicks.
    service->setSettledDeferralReason(IntelligenceDeferralReason::lowPowerMode);
    service->resume(jobID);
    ASSERT_TRUE(test::settle(service->controlSettled()));
    EXPECT_FALSE(service->isPaused());
    EXPECT_FALSE(service->settledDeferralReason());
    EXPECT_TRUE(service->workerTask());
    idle();
    EXPECT_EQ(stateOf("a"), "succeeded -");
}

TEST_F(Service, YieldEndsTheJobWithItsReason) {
    folderWithVisualSearch("d1");
    visualFile("a", "d1", "a.jpg");
    holdEmbeddings();
    service->startWorker(std::nullopt);
    ASSERT_TRUE(test::settle(gate->entered.future()));
    ASSERT_TRUE(test::settle(QtFuture::makeReadyFuture()));
    // The yield doesn't interrupt the embedding in progress. The worker stays held until the gate
    // opens, and the job then ends as deferred.
    service->yield(IntelligenceDeferralReason::thermalPressure);
    gate->open();
    idle();
    EXPECT_EQ(job().state, JobState::deferred);
    EXPECT_EQ(job().message, "Visual Search indexing yielded automatically (thermal pressure is elevated). Completed "
                             "visual embeddings were kept.");
    // The reason belongs to the run that yielded and is cleared when it ends, so that it can't end
    // the next run too.
    EXPECT_FALSE(service->automaticYieldReason());
    EXPECT_EQ(activeLeases(), 0u);
}

}  // namespace
}  // namespace tovrin
