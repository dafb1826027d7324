// Registration, the collection's operations and the standard hooks, over
// recording doubles of the three services on a Qt main thread.
#include "scheduler_test_support.h"

#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include <QCoreApplication>
#include <QPromise>

#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "tests/support/stop_wait.h"
#include "tests/support/event_wait.h"

#include <stdexcept>

namespace tovrin {
namespace {

using Calls = std::vector<std::string>;

using test::ensureCoreApplication;

// The promise dies on return, but the future shares its state and stays finished. finish() has to
// run first, because a QPromise destroyed unfinished cancels its future.
QFuture<void> done() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

// Same pattern as done(), with a std::runtime_error stored before finishing. waitForFinished()
// rethrows it later, which is where failureOf() picks up the text.
QFuture<void> failed(const std::string& what) {
    QPromise<void> p;
    p.start();
    p.setException(std::make_exception_ptr(std::runtime_error(what)));
    p.finish();
    return p.future();
}

// A future the test settles later, to prove the collection awaits each worker in turn.
struct Pending {
    // QPromise can only be moved, so the shared_ptr is what keeps Pending copyable.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    // Starts the promise at the moment a hook hands the future out, so ask for it once. Until
    // finish() is called, whatever is chained to this future has to wait.
    QFuture<void> future() {
        promise->start();
        return promise->future();
    }
    void finish() { promise->finish(); }
};

// Waits on the main thread's event loop, so continuations run.
void await(QFuture<void> future) {
    while (!future.isFinished()) test::awaitEvents();
    // One more pass after the future finishes, so events posted by its completion are delivered
    // before the caller reads a log.
    QCoreApplication::processEvents();
}

// Turns a stored exception into its message so that tests can compare text. The event loop runs
// first: blocking in waitForFinished() straight away would hang if a step of the chain still
// needed this thread.
std::string failureOf(QFuture<void> future) {
    await(future);
    try {
        future.waitForFinished();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Keeps running until its stop token fires, so a service sees a live worker for as long as a test
// needs one. Whoever launches it has to see that it gets cancelled.
TaskHandle runningTask(TaskLauncher& launcher) {
    return launcher.launch("stand-in", [](std::stop_token stop) { test::waitForStop(stop); });
}

// Replaces just the calls that would do real work. Flags, task handles and pending requests stay
// in the inherited class, so the hooks decide on the service's own state. The null collaborators
// suffice because the overrides log and return without touching them.
struct Coordinator final : TranscriptionCoordinator {
    Coordinator() : TranscriptionCoordinator(nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}) {}
    Calls calls;
    QFuture<void> launch() override {
        calls.push_back("launch");
        return done();
    }
    void wakeWorker() override { calls.push_back("wakeWorker"); }
    // The path goes into the log entry, so a test checks the call and its argument in one
    // comparison.
    QFuture<void> reconcileDirectory(const std::string& path) override {
        calls.push_back("reconcile " + path);
        return done();
    }
    QFuture<void> quiesceForOwnershipHandoff() override {
        calls.push_back("quiesce");
        return done();
    }
};

// Like Coordinator, this keeps the inherited state, such as availability, store provider and
// worker task, and records what the hooks decide to call.
struct Embeddings final : TranscriptEmbeddingService {
    Calls calls;
    void startDurableWorker(std::shared_ptr<TranscriptStore> store, bool flag) override {
        // Both arguments end up in the entry: a non-null store with a false flag reads
        // "startDurableWorker store false".
        calls.push_back(std::string("startDurableWorker ") + (store ? "store " : "none ") + (flag ? "true" : "false"));
    }
    QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) override {
        // The kind is logged by its raw name, so a wake event reads "event didWake".
        calls.push_back(std::string("event ") + json::enumRaw(event.kind(), kDeviceEnvironmentEventKindNames));
        return done();
    }
    QFuture<void> quiesceForOwnershipHandoff() override {
        calls.push_back("quiesce");
        return done();
    }
};

struct Images final : ImageEmbeddingService {
    Calls calls;
    // Unset means quiescing succeeds; a value makes it fail with that text.
    std::optional<std::string> quiesceFailure;
    void startWorker(std::optional<Uuid>) override { calls.push_back("startWorker"); }
    void reconcileDirectory(const std::string& path) override { calls.push_back("reconcile " + path); }
    QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) override {
        calls.push_back(std::string("event ") + json::enumRaw(event.kind(), kDeviceEnvironmentEventKindNames));
        return done();
    }
    QFuture<void> quiesceForOwnershipHandoff() override {
        calls.push_back("quiesce");
        // The call is logged before the outcome is chosen, so a failing quiesce still shows up as
        // having been asked.
        return quiesceFailure ? failed(*quiesceFailure) : done();
    }
};

// A lifecycle that records every hook into one shared log.
IntelligenceWorkerLifecycle recording(const std::string& id, std::shared_ptr<Calls> log, bool defersDuringPlayback = true,
                                      std::function<QFuture<void>()> quiesce = {}) {
    IntelligenceWorkerLifecycle l;
    l.capabilityID = id;
    // yieldAll() consults this for playbackActive: a worker with false here is passed over for
    // that reason but still told about others, such as thermalPressure.
    l.resources.defersDuringPlayback = defersDuringPlayback;
    // Capturing by value copies the id and the shared pointer, so the hooks outlive this function
    // while writing to the caller's log.
    l.start = [=] {
        log->push_back("start " + id);
        return done();
    };
    l.kick = [=] { log->push_back("kick " + id); };
    l.reconcile = [=](const std::string& path) {
        log->push_back("reconcile " + id + " " + path);
        return done();
    };
    // Leaves no log entry, unlike the other default hooks.
    l.handleEnvironmentEvent = [=](const DeviceEnvironmentEvent&) { return done(); };
    l.yield = [=](IntelligenceDeferralReason reason) { log->push_back("yield " + id + " " + rawValue(reason)); };
    // A supplied quiesce replaces the default completely, including its log entry, so the caller's
    // version must write its own.
    l.quiesce = quiesce ? quiesce : [=] {
        log->push_back("quiesce " + id);
        return done();
    };
    return l;
}

using Issue = IntelligenceWorkerRegistrationIssue;

// Keeps the collection's order, so comparing the result checks the order of registration as well
// as membership.
std::vector<std::string> ids(const IntelligenceWorkerLifecycleCollection& c) {
    std::vector<std::string> out;
    for (const auto& w : c.workers()) out.push_back(w.capabilityID);
    return out;
}

class WorkerLifecycles : public test::WorkStoreFixture {
protected:
    // The application object comes first because awaiting futures needs an event loop. The alias
    // comes last because it points into the store that the base fixture sets up.
    void SetUp() override {
        ensureCoreApplication();
        WorkStoreFixture::SetUp();
        // A non-owning pointer: the empty deleter leaves the fixture in charge of the store, so
        // nothing may keep this pointer beyond the test.
        shared = std::shared_ptr<const LibraryStore>(&*store, [](const LibraryStore*) {});
    }
    // Offers the given workers against the real manifest, with tracing on. Ids used by callers
    // must therefore be declared there to be registered.
    IntelligenceWorkerLifecycleCollection collection(std::vector<IntelligenceWorkerLifecycle> offered) {
        return IntelligenceWorkerLifecycleCollection(IntelligenceCapabilityManifest::declarations(), std::move(offered), trace);
    }
    std::vector<std::string> traced() const {
        std::vector<std::string> out;
        for (const auto& e : sink->events()) out.push_back(e.name + " " + e.category);
        return out;
    }

    // Must stay above trace, whose initializer takes this sink; members are initialized in order
    // of declaration.
    std::shared_ptr<MemoryTraceSink> sink = std::make_shared<MemoryTraceSink>();
    std::shared_ptr<const Signposter> trace = std::make_shared<Signposter>(kAppLogSubsystem, "AssetReconciliation", sink);
    std::shared_ptr<Calls> log = std::make_shared<Calls>();
    std::shared_ptr<const LibraryStore> shared;
};

TEST_F(WorkerLifecycles, RegistrationIssues) {
    const auto table = IntelligenceCapabilityManifest::declarations();
    struct Case {
        const char* name;
        // No value stands for a manifest that could not be had, which differs from a table that
        // lacks an id.
        std::optional<IntelligenceCapabilityManifest::Table> declarations;
        std::vector<std::string> offered;
        std::vector<std::string> registered;
        std::vector<Issue> issues;
    };
    // A repeated id drops out altogether with a single issue: three offers of "transcription"
    // register none of them. Undeclared ids are reported per offer, so "ocr" twice gives two
    // issues while its neighbours register. Without a manifest nothing registers and each offer
    // gets its own issue, repeats included.
    const std::vector<Case> cases = {
        {"repeated id", table, {"transcription", "transcript-embedding", "transcription", "transcription"}, {"transcript-embedding"},
         {Issue::duplicateCapability("transcription")}},
        {"undeclared id", table, {"visual-search", "ocr", "transcription", "ocr"}, {"visual-search", "transcription"},
         {Issue::undeclaredCapability("ocr"), Issue::undeclaredCapability("ocr")}},
        {"missing manifest", std::nullopt, {"transcription", "visual-search", "transcription"}, {},
         {Issue::manifestUnavailable("transcription"), Issue::manifestUnavailable("visual-search"),
          Issue::manifestUnavailable("transcription")}},
        {"empty offer", table, {}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<IntelligenceWorkerLifecycle> offered;
        for (const auto& id : c.offered) offered.push_back(recording(id, log));
        // The collection is built directly because the helper always passes the real manifest, and
        // one case needs none.
        IntelligenceWorkerLifecycleCollection collection(c.declarations, std::move(offered), trace);
        EXPECT_EQ(ids(collection), c.registered) << c.name;
        EXPECT_EQ(collection.registrationIssues(), c.issues) << c.name;
    }
}

TEST_F(WorkerLifecycles, StartAllRequeuesHandOffWorkThenStartsInOrder) {
    addAsset("a", "r1");
    addAsset("b", "b-r1");
    for (const auto& [asset, capability] : std::vector<std::pair<const char*, const char*>>{
             {"a", "transcription"}, {"b", "transcription"}, {"a", "visual-search"}}) {
        running(asset, capability, test::at("2026-01-01 00:00:00.000"));
    }
    // Turns the three running rows into deferred ones with one attempt counted. The update below
    // then relabels the rows of "a" as hand-offs, leaving "b" an ordinary interruption that must
    // not be requeued.
    work->markInterruptedIntelligenceWork(std::nullopt, test::at("2026-01-01 00:00:01.000"), "test");
    sql("UPDATE intelligence_state SET failure_code = 'ownership-handoff' WHERE asset_id = 'a'");

    Pending slowStart;
    auto t = recording("transcription", log);
    // The init-capture copies the original hook before the assignment replaces it, so the wrapper
    // logs as usual and then returns a future that stays open. A reference to t.start would make
    // the wrapper call itself.
    t.start = [&, inner = t.start] {
        inner();
        return slowStart.future();
    };
    // "visual-search" is left out on purpose: its row for "a" is a hand-off too, yet it must stay
    // deferred because no registered worker would pick it up.
    const auto workers = collection({t, recording("transcript-embedding", log)});
    auto started = workers.startAll(shared, test::at("2026-01-02 00:00:00.000"));
    while (log->empty()) test::awaitEvents();
    EXPECT_EQ(*log, (Calls{"start transcription"}));  // the second waits for the first
    slowStart.finish();
    await(started);
    EXPECT_EQ(*log, (Calls{"start transcription", "start transcript-embedding"}));
    // Only hand-off deferrals of registered capabilities return to the queue.
    EXPECT_EQ(scalar("SELECT group_concat(asset_id || ':' || capability_id || ':' || state || ':' || attempt_count, ' ')"
                     " FROM (SELECT * FROM intelligence_state ORDER BY asset_id, capability_id)"),
              "a:transcription:queued:0 a:visual-search:deferred:1 b:transcription:deferred:1");
    // The newest queued event carries the time passed to startAll(), not the clock's, and names
    // the owner start as its source.
    EXPECT_EQ(scalar("SELECT source || ' ' || occurred_at FROM intelligence_events WHERE event_kind = 'queued'"
                     " ORDER BY event_id DESC LIMIT 1"),
              "intelligence-owner-start 2026-01-02 00:00:00.000");
}

TEST_F(WorkerLifecycles, StartAllWithoutStoreOrWithAFailingRequeueStillStartsEveryWorker) {
    const auto before = snapshot();
    const auto workers = collection({recording("transcription", log), recording("visual-search", log)});
    // A null store skips the requeue, and the unchanged snapshot shows that the library was not
    // written to.
    await(workers.startAll(nullptr));
    EXPECT_EQ(*log, (Calls{"start transcription", "start visual-search"}));
    EXPECT_EQ(snapshot(), before);

    log->clear();
    // Without its event table the requeue fails. startAll() must swallow that error: its future
    // ends without an exception and both workers start.
    sql("DROP TABLE intelligence_events");
    const auto started = workers.startAll(shared);
    EXPECT_EQ(failureOf(started), "");
    EXPECT_EQ(*log, (Calls{"start transcription", "start visual-search"}));

    // Nothing registered: nothing requeued, nothing started.
    log->clear();
    await(collection({}).startAll(shared));
    EXPECT_TRUE(log->empty());
}

TEST_F(WorkerLifecycles, KickDispatchYieldAndReconcile) {
    // The middle worker does not defer during playback, which lets the yield checks below tell the
    // two kinds apart.
    const auto workers = collection({recording("transcription", log), recording("visual-search", log, false),
                                     recording("transcript-embedding", log)});
    workers.kickAll();
    workers.dispatch("visual-search");
    workers.dispatch("Visual-Search");  // exact text only
    workers.dispatch("ocr");
    EXPECT_EQ(*log, (Calls{"kick transcription", "kick visual-search", "kick transcript-embedding", "kick visual-search"}));
    // kickAll() records one trace event for the whole round, not one per worker. The two
    // dispatches that match no id record nothing, so four calls leave two events.
    EXPECT_EQ(traced(), (std::vector<std::string>{"Worker Kick AssetReconciliation", "Worker Dispatch AssetReconciliation"}));
    const auto events = sink->events();
    // Separate ids keep the two operations distinguishable in a trace.
    EXPECT_NE(events[0].id, events[1].id);

    log->clear();
    // Playback reaches two of the three workers and thermal pressure reaches all three, hence five
    // entries in order of registration.
    workers.yieldAll(IntelligenceDeferralReason::playbackActive);
    workers.yieldAll(IntelligenceDeferralReason::thermalPressure);
    EXPECT_EQ(*log, (Calls{"yield transcription playbackActive", "yield transcript-embedding playbackActive",
                           "yield transcription thermalPressure", "yield visual-search thermalPressure",
                           "yield transcript-embedding thermalPressure"}));

    log->clear();
    await(workers.reconcileAll("/media/Clips"));
    EXPECT_EQ(*log, (Calls{"reconcile transcription /media/Clips", "reconcile visual-search /media/Clips",
                           "reconcile transcript-embedding /media/Clips"}));

    // Without tracing enabled nothing is recorded, and the hooks still run.
    IntelligenceWorkerLifecycleCollection quiet(IntelligenceCapabilityManifest::declarations(), {recording("transcription", log)});
    log->clear();
    quiet.dispatch("transcription");
    EXPECT_EQ(*log, (Calls{"kick transcription"}));
}

TEST_F(WorkerLifecycles, QuiesceAllAsksEveryWorkerAndFailsWithTheFirstFailure) {
    // Holds the second worker open, so the test can look at the collection after the first failure
    // and before the third call.
    Pending slow;
    const auto workers = collection({
        recording("transcription", log, true, [&] { log->push_back("quiesce transcription"); return failed("first"); }),
        recording("transcript-embedding", log, true, [&] { log->push_back("quiesce transcript-embedding"); return slow.future(); }),
        recording("visual-search", log, true, [&] { log->push_back("quiesce visual-search"); return failed("third"); }),
    });
    auto quiesced = workers.quiesceAll();
    while (log->size() < 2) test::awaitEvents();
    // Gives a premature third call the chance to show itself; the log must still hold two entries
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->size(), 2u);
    EXPECT_FALSE(quiesced.isFinished());
    slow.finish();
    // The third worker fails as well, but the earlier failure is the one reported. A failure
    // neither stops the round nor gets replaced by a later one.
    EXPECT_EQ(failureOf(quiesced), "first");
    EXPECT_EQ(*log, (Calls{"quiesce transcription", "quiesce transcript-embedding", "quiesce visual-search"}));
    EXPECT_EQ(failureOf(collection({recording("transcription", log)}).quiesceAll()), "");
}

TEST_F(WorkerLifecycles, StandardHooksDriveTheServices) {
    TaskLauncher launcher(4);
    auto coordinator = std::make_shared<Coordinator>();
    auto embeddings = std::make_shared<Embeddings>();
    auto images = std::make_shared<Images>();
    const auto table = IntelligenceCapabilityManifest::declarations();
    const auto workers = IntelligenceWorkerLifecycleCollection::standard(table, coordinator, embeddings, images, trace);
    ASSERT_EQ(ids(workers), (std::vector<std::string>{"transcription", "transcript-embedding", "visual-search"}));
    // Resource settings have to come from the declarations, so that the manifest stays the one
    // place to change them.
    for (const auto& w : workers.workers()) EXPECT_EQ(w.resources, table.at(w.capabilityID).resources) << w.capabilityID;
    // The indices rely on the order asserted above. The references point into the collection, so
    // workers must outlive them.
    const auto& t = workers.workers()[0];
    const auto& e = workers.workers()[1];
    const auto& v = workers.workers()[2];

    // start
    embeddings->setAvailable(true);
    // The service is available but its provider yields null, which isolates the missing store as
    // the reason for not starting.
    embeddings->setStoreProvider([] { return std::shared_ptr<TranscriptStore>(); });
    await(workers.startAll(nullptr));
    EXPECT_EQ(coordinator->calls, (Calls{"launch"}));
    EXPECT_TRUE(embeddings->calls.empty());  // the provider gave no store
    EXPECT_EQ(images->calls, (Calls{"startWorker"}));

    // kick of the coordinator: quiescing, running worker, pending requests, nothing pending
    coordinator->calls.clear();
    // Quiescing wins over everything: even with a worker running, the kick leaves no wake request
    // behind.
    coordinator->setQuiescingForOwnershipHandoff(true);
    coordinator->setWorkerTask(runningTask(launcher));
    t.kick();
    EXPECT_FALSE(coordinator->workerWakeRequested());
    coordinator->setQuiescingForOwnershipHandoff(false);
    // With a worker running, the kick just sets the wake flag for it to notice. wakeWorker() is
    // kept for the case of no worker and pending requests.
    t.kick();
    EXPECT_TRUE(coordinator->workerWakeRequested());
    coordinator->workerTask()->cancel();
    coordinator->setWorkerTask(std::nullopt);
    // No worker and no requests, so there is nothing to wake for. The empty log that follows
    // covers all three kicks so far.
    t.kick();
    EXPECT_TRUE(coordinator->calls.empty());
    // Two pending requests still lead to a single wakeWorker() call, as one worker is woken and
    // not one per request.
    coordinator->setPendingRequestContexts(
        {{"a1", {Uuid::random(), {}, "/m/a.mov", "/m", TranscriptionRequestOrigin::continuousDirectory()}},
         {"a2", {Uuid::random(), {}, "/m/b.mov", "/m", TranscriptionRequestOrigin::continuousDirectory()}}});
    t.kick();
    EXPECT_EQ(coordinator->calls, (Calls{"wakeWorker"}));

    // wake of the embedding service: settled deferral, unavailable, running, store given
    auto fakeStore = std::shared_ptr<TranscriptStore>(reinterpret_cast<TranscriptStore*>(0x1), [](TranscriptStore*) {});
    // The provider now returns a non-null pointer with no object behind it. The double merely
    // tests it for null, so nothing on this path may dereference it.
    embeddings->setStoreProvider([&] { return fakeStore; });
    embeddings->setSettledDeferralReason(IntelligenceDeferralReason::insufficientDisk);
    // Three kicks follow, blocked in turn by a settled deferral, by unavailability and by a
    // running worker. Each blocker is lifted before the next is set, so every kick meets a single
    // reason to stay idle.
    e.kick();
    embeddings->setSettledDeferralReason(std::nullopt);
    embeddings->setAvailable(false);
    e.kick();
    embeddings->setAvailable(true);
    embeddings->setDurableWorkerTask(runningTask(launcher));
    e.kick();
    EXPECT_TRUE(embeddings->calls.empty());
    embeddings->durableWorkerTask()->cancel();
    embeddings->setDurableWorkerTask(std::nullopt);
    // For this service reconciling amounts to a wake: the path is ignored, and with all blockers
    // gone the worker starts.
    await(e.reconcile("/unused"));
    EXPECT_EQ(embeddings->calls, (Calls{"startDurableWorker store false"}));

    // wake of the image service: settled deferral, running worker, idle
    images->calls.clear();
    images->setSettledDeferralReason(IntelligenceDeferralReason::volumeUnavailable);
    v.kick();
    EXPECT_TRUE(images->calls.empty());
    // A settled deferral suppresses the restart request too, not just the start.
    EXPECT_FALSE(images->restartRequested());
    images->setSettledDeferralReason(std::nullopt);
    images->setWorkerTask(runningTask(launcher));
    // A running image worker is asked to restart rather than started a second time.
    v.kick();
    EXPECT_TRUE(images->restartRequested());
    EXPECT_TRUE(images->calls.empty());

    // reconcile and environment events
    coordinator->calls.clear();
    await(workers.reconcileAll("/m"));
    EXPECT_EQ(coordinator->calls, (Calls{"reconcile /m"}));
    EXPECT_EQ(images->calls, (Calls{"reconcile /m"}));
    // reconcileAll() also woke the embedding service, which logged another start, so its log is
    // emptied before the event checks.
    embeddings->calls.clear();
    images->calls.clear();
    for (const auto& w : workers.workers()) await(w.handleEnvironmentEvent(DeviceEnvironmentEvent::didWake()));
    EXPECT_EQ(coordinator->calls, (Calls{"reconcile /m"}));  // transcription ignores device events
    EXPECT_EQ(embeddings->calls, (Calls{"event didWake"}));
    EXPECT_EQ(images->calls, (Calls{"event didWake"}));

    // yield: only a running worker is told; Visual Search always records the reason
    coordinator->setActiveExecutionTask(runningTask(launcher));
    // An execution is active but no worker task is set, so the yield must neither record a reason
    // nor cancel anything.
    t.yield(IntelligenceDeferralReason::memoryPressure);
    EXPECT_FALSE(coordinator->automaticYieldReason());
    EXPECT_FALSE(coordinator->activeExecutionTask()->wasCancelled());
    coordinator->setWorkerTask(runningTask(launcher));
    e.yield(IntelligenceDeferralReason::memoryPressure);
    EXPECT_FALSE(embeddings->automaticYieldReason());
    // The coordinator now has a worker, so it records the reason and cancels the active execution.
    workers.yieldAll(IntelligenceDeferralReason::playbackActive);
    EXPECT_EQ(coordinator->automaticYieldReason(), IntelligenceDeferralReason::playbackActive);
    EXPECT_TRUE(coordinator->activeExecutionTask()->wasCancelled());
    EXPECT_FALSE(images->automaticYieldReason());  // Visual Search goes on during playback
    EXPECT_FALSE(images->workerTask()->wasCancelled());
    embeddings->setDurableWorkerTask(runningTask(launcher));
    // Calling the hook directly bypasses the playback filter of yieldAll(). The reason is stored
    // and the worker is cancelled.
    v.yield(IntelligenceDeferralReason::thermalPressure);
    e.yield(IntelligenceDeferralReason::thermalPressure);
    EXPECT_EQ(images->automaticYieldReason(), IntelligenceDeferralReason::thermalPressure);
    EXPECT_TRUE(images->workerTask()->wasCancelled());
    EXPECT_EQ(embeddings->automaticYieldReason(), IntelligenceDeferralReason::thermalPressure);
    EXPECT_TRUE(embeddings->durableWorkerTask()->wasCancelled());
    coordinator->workerTask()->cancel();

    // quiesce: the image service's failure fails the whole, after every worker was asked
    coordinator->calls.clear();
    embeddings->calls.clear();
    images->calls.clear();
    images->quiesceFailure = "index busy";
    // The other two services quiesce without error, so the image service's message comes through
    // unchanged.
    EXPECT_EQ(failureOf(workers.quiesceAll()), "index busy");
    EXPECT_EQ(coordinator->calls, (Calls{"quiesce"}));
    EXPECT_EQ(embeddings->calls, (Calls{"quiesce"}));
    EXPECT_EQ(images->calls, (Calls{"quiesce"}));

    // Without an image service there is no visual-search worker to dispatch.
    const auto noImages = IntelligenceWorkerLifecycleCollection::standard(table, coordinator, embeddings, nullptr, trace);
    EXPECT_EQ(ids(noImages), (std::vector<std::string>{"transcription", "transcript-embedding"}));
    // Emptied so that the check below sees what this dispatch records: an id with no worker leaves
    // no trace event.
    sink->clear();
    noImages.dispatch("visual-search");
    EXPECT_TRUE(sink->events().empty());
}

}  // namespace
}  // namespace tovrin
