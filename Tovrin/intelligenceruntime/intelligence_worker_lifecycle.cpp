/*
 * Presents several background workers as one group. standardLifecycles() binds each given service
 * to a set of hooks, and the constructor checks lifecycles against the capability declarations and
 * keeps those that pass, in the order offered. Starting, reconciling and quiescing build a list of
 * steps for runInOrder(), which begins a step only after the one before it has settled. Kicking,
 * dispatching and yielding call the hooks directly and give nothing to wait on. A failed step does
 * not stop those after it, and only quiescing passes the first failure on.
 */
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/embeddings/transcript_embedding_service.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <map>
#include <set>

namespace tovrin {

namespace {

using Step = std::function<QFuture<void>()>;

QFuture<void> finished() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Runs body when future settles: on the application's (main) thread when there is one.
// From that thread through a watcher, not then(app): a step still running at quit is
// cancelled as the application goes, and Qt asserts when a continuation's context
// has gone before its future ends; the watcher goes with the application instead.
template <typename Body>
void whenSettled(QFuture<void> future, Body body) {
    // With no application object, body runs where Qt runs a plain continuation: on the thread that
    // finishes the future, or at once on the caller's if it has already finished.
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        whenFinished<void>(future, app, [body = std::move(body)](QFuture<void> done) mutable { body(done); });
    else if (app)
        thenOn(future, app, [body = std::move(body)](QFuture<void> done) mutable { body(done); });
    else
        future.then([body = std::move(body)](QFuture<void> done) mutable { body(done); });
}

// Awaits each step in turn; the first failure is kept (when keepFailure) and
// every later step still runs.
struct Sequence {
    std::vector<Step> steps;
    // Already points past a step that is still being awaited.
    std::size_t next = 0;
    bool keepFailure = false;
    // Stays null when keepFailure is false, so the promise then finishes without an exception
    // whatever the steps did.
    std::exception_ptr firstFailure;
    QPromise<void> promise;

    // Both callers pass a settled future, so waitForFinished() does not block; it is there to
    // rethrow the exception the future carries.
    void record(QFuture<void>& done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (keepFailure && !firstFailure) firstFailure = std::current_exception();
        }
    }
};

// Loops over steps that finish at once and returns when one is pending, whose continuation calls
// advance() again. With A finished, B pending and C finished, the first call runs A and B, and the
// second runs C and finishes the promise. Looping keeps a run of finished steps from deepening the
// stack.
void advance(const std::shared_ptr<Sequence>& s) {
    while (s->next < s->steps.size()) {
        QFuture<void> future;
        try {
            // next goes up before the step is called, so a step that throws is passed over and not
            // called again.
            future = s->steps[s->next++]();
        } catch (...) {
            if (s->keepFailure && !s->firstFailure) s->firstFailure = std::current_exception();
            continue;
        }
        if (future.isFinished()) {
            s->record(future);
            continue;
        }
        // The captured s keeps the steps and the promise alive after runInOrder() has returned.
        whenSettled(future, [s](QFuture<void>& done) {
            s->record(done);
            advance(s);
        });
        return;
    }
    if (s->firstFailure) s->promise.setException(s->firstFailure);
    s->promise.finish();
}

// The first step is called before this returns. An empty list, or steps that all finish at once,
// give a future that is already finished.
QFuture<void> runInOrder(std::vector<Step> steps, bool keepFailure) {
    auto s = std::make_shared<Sequence>();
    s->steps = std::move(steps);
    s->keepFailure = keepFailure;
    s->promise.start();
    QFuture<void> result = s->promise.future();
    advance(s);
    return result;
}

const Signposter& processTrace() {
    // The process's one signposter for these events, made on first use.
    static const Signposter trace(kAppLogSubsystem, "AssetReconciliation");
    return trace;
}

IntelligenceResourceProfile builtInProfile(const std::string& capabilityID) {
    for (const auto& declaration : IntelligenceCapabilityManifest::builtInDeclarations())
        if (declaration.capabilityID == capabilityID) return declaration.resources;
    // An id without a built-in declaration gets a default-made profile, not an error.
    return {};
}

// Does nothing while a deferral reason is settled. If a worker task exists it is asked to restart,
// so that no second worker is started beside it.
void wakeImages(ImageEmbeddingService& service) {
    if (service.settledDeferralReason()) return;
    if (service.workerTask())
        service.setRestartRequested(true);
    else
        service.startWorker(std::nullopt);
}

}  // namespace

IntelligenceWorkerLifecycleCollection::IntelligenceWorkerLifecycleCollection(
    const std::optional<IntelligenceCapabilityManifest::Table>& declarations, std::vector<IntelligenceWorkerLifecycle> offered,
    std::shared_ptr<const Signposter> trace)
    : m_trace(std::move(trace)) {
    // With nothing to check against, no worker is registered, and every offered lifecycle gets its
    // own issue, repeated ids included.
    if (!declarations) {
        for (const auto& lifecycle : offered)
            m_registrationIssues.push_back(IntelligenceWorkerRegistrationIssue::manifestUnavailable(lifecycle.capabilityID));
        return;
    }
    // Counted in full before any lifecycle is moved. Offered ids A, B, A, all declared, leave B as
    // the only worker and one duplicate issue for A: neither copy is preferred.
    std::map<std::string, int> counts;
    for (const auto& lifecycle : offered) ++counts[lifecycle.capabilityID];
    for (auto& lifecycle : offered) {
        // Tested before duplicates, so an undeclared id offered twice gives two undeclared issues
        // and no duplicate one.
        if (!declarations->contains(lifecycle.capabilityID)) {
            m_registrationIssues.push_back(IntelligenceWorkerRegistrationIssue::undeclaredCapability(lifecycle.capabilityID));
            continue;
        }
        if (counts[lifecycle.capabilityID] == 1) {
            m_workers.push_back(std::move(lifecycle));
            continue;
        }
        const auto issue = IntelligenceWorkerRegistrationIssue::duplicateCapability(lifecycle.capabilityID);
        if (std::find(m_registrationIssues.begin(), m_registrationIssues.end(), issue) == m_registrationIssues.end())
            m_registrationIssues.push_back(issue);
    }
}

std::vector<IntelligenceWorkerLifecycle> IntelligenceWorkerLifecycleCollection::standardLifecycles(
    std::shared_ptr<TranscriptionCoordinator> coordinator, std::shared_ptr<TranscriptEmbeddingService> embeddings,
    std::shared_ptr<ImageEmbeddingService> images) {
    // A null service is left out of the list. The hooks hold shared pointers, so a service lives
    // at least as long as any copy of its lifecycle.
    std::vector<IntelligenceWorkerLifecycle> lifecycles;
    if (coordinator) {
        IntelligenceWorkerLifecycle t;
        t.capabilityID = IntelligenceCapabilityManifest::kTranscription;
        t.resources = builtInProfile(t.capabilityID);
        t.start = [coordinator] { return coordinator->launch(); };
        t.kick = [coordinator] { coordinator->kick(); };
        t.reconcile = [coordinator](const std::string& path) { return coordinator->reconcileDirectory(path); };
        t.handleEnvironmentEvent = [](const DeviceEnvironmentEvent&) { return finished(); };
        t.yield = [coordinator](IntelligenceDeferralReason reason) { coordinator->yieldAutomaticWork(reason); };
        t.quiesce = [coordinator] { return coordinator->quiesceForOwnershipHandoff(); };
        lifecycles.push_back(std::move(t));
    }
    if (embeddings) {
        IntelligenceWorkerLifecycle e;
        e.capabilityID = IntelligenceCapabilityManifest::kTranscriptEmbedding;
        e.resources = builtInProfile(e.capabilityID);
        e.start = [embeddings] {
            embeddings->startIfReady();
            return finished();
        };
        e.kick = [embeddings] { embeddings->startIfReady(); };
        // The path is not used: a reconciled folder is only an occasion to see whether embedding
        // can start.
        e.reconcile = [embeddings](const std::string&) {
            embeddings->startIfReady();
            return finished();
        };
        e.handleEnvironmentEvent = [embeddings](const DeviceEnvironmentEvent& event) { return embeddings->handleEnvironmentEvent(event); };
        e.yield = [embeddings](IntelligenceDeferralReason reason) { embeddings->yieldAutomatically(reason); };
        e.quiesce = [embeddings] { return embeddings->quiesceForOwnershipHandoff(); };
        lifecycles.push_back(std::move(e));
    }
    if (images) {
        IntelligenceWorkerLifecycle v;
        v.capabilityID = IntelligenceCapabilityManifest::kVisualSearch;
        v.resources = builtInProfile(v.capabilityID);
        v.start = [images] {
            wakeImages(*images);
            return finished();
        };
        v.kick = [images] { wakeImages(*images); };
        v.reconcile = [images](const std::string& path) {
            images->reconcileDirectory(path);
            return finished();
        };
        v.handleEnvironmentEvent = [images](const DeviceEnvironmentEvent& event) { return images->handleEnvironmentEvent(event); };
        v.yield = [images](IntelligenceDeferralReason reason) {
            // Set before the cancel, so the reason is already in place when the cancelled task
            // winds down.
            images->setAutomaticYieldReason(reason);
            if (const auto& task = images->workerTask()) task->cancel();
        };
        v.quiesce = [images] { return images->quiesceForOwnershipHandoff(); };
        lifecycles.push_back(std::move(v));
    }
    return lifecycles;
}

IntelligenceWorkerLifecycleCollection IntelligenceWorkerLifecycleCollection::standard(
    const std::optional<IntelligenceCapabilityManifest::Table>& declarations, std::shared_ptr<TranscriptionCoordinator> coordinator,
    std::shared_ptr<TranscriptEmbeddingService> embeddings, std::shared_ptr<ImageEmbeddingService> images,
    std::shared_ptr<const Signposter> trace) {
    return IntelligenceWorkerLifecycleCollection(
        declarations, standardLifecycles(std::move(coordinator), std::move(embeddings), std::move(images)), std::move(trace));
}

QFuture<void> IntelligenceWorkerLifecycleCollection::startAll(std::shared_ptr<const LibraryStore> store, SystemTime now) const {
    std::vector<Step> steps;
    if (store) {
        // Only registered workers count, so deferred work of a refused capability is not requeued
        // here.
        std::set<std::string> ids;
        for (const auto& worker : m_workers) ids.insert(worker.capabilityID);
        steps.push_back([store, ids, now] {
            // The write may wait on the database; keep it off the main thread.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QFuture<void> future = promise->future();
            // Continued on the main thread (whenSettled), so finished there.
            QThreadPool::globalInstance()->start([store, ids, now, promise, app = QCoreApplication::instance()] {
                try {
                    LibraryIntelligenceWorkStore(*store).requeueDeferredIntelligenceWork(ids, kHandoffFailureCode, now, kStartSource);
                } catch (...) {
                    // Starting goes on without the requeue.
                }
                // Reached whether or not the requeue threw; a promise left unfinished would keep
                // every worker from starting.
                if (app)
                    finishOnThreadOf(app, promise);
                else
                    promise->finish();
            });
            return future;
        });
    }
    for (const auto& worker : m_workers)
        if (worker.start) steps.push_back(worker.start);
    return runInOrder(std::move(steps), false);
}

void IntelligenceWorkerLifecycleCollection::kickAll() const {
    (m_trace ? *m_trace : processTrace()).event(kKickEvent);
    for (const auto& worker : m_workers)
        if (worker.kick) worker.kick();
}

void IntelligenceWorkerLifecycleCollection::dispatch(const std::string& capabilityID) const {
    for (const auto& worker : m_workers) {
        // The constructor refuses duplicate ids, so returning after the first match skips no other
        // worker.
        if (worker.capabilityID != capabilityID) continue;
        (m_trace ? *m_trace : processTrace()).event(kDispatchEvent);
        if (worker.kick) worker.kick();
        return;
    }
}

void IntelligenceWorkerLifecycleCollection::yieldAll(IntelligenceDeferralReason reason) const {
    for (const auto& worker : m_workers) {
        if (reason == IntelligenceDeferralReason::playbackActive && !worker.resources.defersDuringPlayback) continue;
        if (worker.yield) worker.yield(reason);
    }
}

QFuture<void> IntelligenceWorkerLifecycleCollection::reconcileAll(const std::string& folderPath) const {
    std::vector<Step> steps;
    // Hook and path are copied into the step, which may run after this call has returned.
    for (const auto& worker : m_workers)
        if (worker.reconcile) steps.push_back([hook = worker.reconcile, folderPath] { return hook(folderPath); });
    return runInOrder(std::move(steps), false);
}

QFuture<void> IntelligenceWorkerLifecycleCollection::quiesceAll() const {
    std::vector<Step> steps;
    for (const auto& worker : m_workers)
        if (worker.quiesce) steps.push_back(worker.quiesce);
    // Failures are kept here, because the caller must know that a worker did not settle. If the
    // second of three fails, the third is still asked, and then the future carries the second's
    // exception.
    return runInOrder(std::move(steps), true);
}

}  // namespace tovrin
