#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"

#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QMetaObject>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <mutex>
#include <optional>
#include <vector>

namespace tovrin {

// The part the supervisor's threads reach. Posts to the context happen under
// the lock while alive, and the owner clears alive under the lock before it
// deletes the context, so nothing is ever posted to a deleted object (and
// what was posted before goes with it).
struct IntelligenceLibraryObservation::Relay {
    std::mutex lock;
    bool alive = true;                 // guarded by lock
    QObject* context = nullptr;        // guarded by lock
    std::set<std::string> reconciled;  // guarded by lock: folders not yet taken by the main thread
    bool drainPosted = false;          // guarded by lock
    IntelligenceLibraryObservation* owner = nullptr;  // used on the main thread only

    void post(std::function<void()> call) {  // under lock
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
};

// One reload and everyone who asked for it before it started. Each caller
// gets a future of their own: a QFuture carries one continuation only.
struct IntelligenceLibraryObservation::WaitingReload {
    std::mutex lock;
    bool started = false;                                   // guarded by lock
    std::vector<std::shared_ptr<QPromise<void>>> promises;  // guarded by lock

    // Nothing once the reload has started.
    std::optional<QFuture<void>> join() {
        std::lock_guard guard(lock);
        if (started) return std::nullopt;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        promises.push_back(promise);
        return promise->future();
    }
    std::vector<std::shared_ptr<QPromise<void>>> start() {
        std::lock_guard guard(lock);
        started = true;
        return promises;
    }
};

IntelligenceLibraryObservation::IntelligenceLibraryObservation(std::shared_ptr<const LibraryStore> store, Reconcile reconcile,
                                                               Options options)
    : m_reconcile(std::move(reconcile)),
      m_didSettle(std::move(options.didSettle)),
      m_relay(std::make_shared<Relay>()),
      m_context(new QObject),
      m_calls(std::make_unique<TaskLauncher>(1)) {
    m_relay->context = m_context;
    m_relay->owner = this;
    auto source = options.changeSource ? options.changeSource : std::make_shared<FSEventsChangeSource>();
    std::weak_ptr<Relay> weak = m_relay;
    auto didReconcile = [weak](const std::string& rootPath) {
        const auto relay = weak.lock();
        if (!relay) return;
        std::lock_guard guard(relay->lock);
        if (!relay->alive) return;
        relay->reconciled.insert(rootPath);
        if (relay->drainPosted) return;
        relay->drainPosted = true;
        relay->post([relay] { relay->owner->drain(); });
    };
    auto didSettle = [weak] {
        const auto relay = weak.lock();
        if (!relay) return;
        std::lock_guard guard(relay->lock);
        if (!relay->alive) return;
        relay->post([relay] {
            if (relay->owner->m_didSettle) relay->owner->m_didSettle();
        });
    };
    m_supervisor = std::make_unique<AssetReconciliationSupervisor>(std::move(store), std::move(source), didReconcile,
                                                                   didSettle, std::move(options.supervisor));
}

IntelligenceLibraryObservation::~IntelligenceLibraryObservation() {
    {
        std::lock_guard guard(m_relay->lock);
        m_relay->alive = false;
        m_relay->context = nullptr;
    }
    m_calls.reset();       // a reload under way finishes first
    m_supervisor.reset();  // cancels the observations and joins them
    delete m_context;      // with it the posted hand-overs and the hooks' continuations
}

IntelligenceLibraryObservation::Reconcile IntelligenceLibraryObservation::reconcileWorkers(
    std::weak_ptr<const IntelligenceWorkerLifecycleCollection> workers) {
    return [workers](const std::string& rootPath) -> QFuture<void> {
        if (const auto collection = workers.lock()) return collection->reconcileAll(rootPath);
        return QtFuture::makeReadyFuture();
    };
}

QFuture<void> IntelligenceLibraryObservation::reloadRoots() {
    if (m_waitingReload)
        if (auto joined = m_waitingReload->join()) return *joined;
    auto reload = std::make_shared<WaitingReload>();
    m_waitingReload = reload;
    const QFuture<void> future = *reload->join();
    ++*m_pendingCalls;
    auto* supervisor = m_supervisor.get();
    m_calls->launch("library-observation-reload", [reload, supervisor, pending = m_pendingCalls](std::stop_token stop) {
        const auto promises = reload->start();
        std::exception_ptr failure;
        try {
            checkCancellation(stop);
            supervisor->reloadRoots();
        } catch (...) {
            failure = std::current_exception();
        }
        --*pending;
        for (const auto& promise : promises) {
            if (failure) promise->setException(failure);
            promise->finish();
        }
    });
    return future;
}

QFuture<std::int64_t> IntelligenceLibraryObservation::handleLifecycleEvent(const DeviceEnvironmentEvent& event) {
    auto promise = std::make_shared<QPromise<std::int64_t>>();
    promise->start();
    ++*m_pendingCalls;
    auto* supervisor = m_supervisor.get();
    m_calls->launch("library-observation-event", [promise, supervisor, event, pending = m_pendingCalls](std::stop_token stop) {
        try {
            checkCancellation(stop);
            promise->addResult(supervisor->handleLifecycleEvent(event));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        --*pending;
        promise->finish();
    });
    return promise->future();
}

void IntelligenceLibraryObservation::followEnabledDirectories(TranscriptionCoordinator& coordinator) {
    QObject::connect(&coordinator, &TranscriptionCoordinator::enabledDirectoriesChanged, m_context, [this] { reloadRoots(); });
}

void IntelligenceLibraryObservation::cancelAllObservations() {
    m_supervisor->cancelAllObservations();
    std::lock_guard guard(m_relay->lock);
    m_relay->reconciled.clear();
    m_again.clear();
}

AssetReconciliationSupervisor& IntelligenceLibraryObservation::supervisor() { return *m_supervisor; }

bool IntelligenceLibraryObservation::isQuiet() const {
    if (*m_pendingCalls > 0 || !m_running.empty() || !m_again.empty()) return false;
    std::lock_guard guard(m_relay->lock);
    return m_relay->reconciled.empty() && !m_relay->drainPosted;
}

void IntelligenceLibraryObservation::drain() {
    std::set<std::string> roots;
    {
        std::lock_guard guard(m_relay->lock);
        m_relay->drainPosted = false;
        roots.swap(m_relay->reconciled);
    }
    for (const auto& root : roots) handOver(root);
}

void IntelligenceLibraryObservation::handOver(const std::string& rootPath) {
    if (m_running.contains(rootPath)) {
        m_again.insert(rootPath);  // the hooks may have listed the folder before this pass
        return;
    }
    m_running.insert(rootPath);
    QFuture<void> done = m_reconcile ? m_reconcile(rootPath) : QFuture<void>();
    // An unwrapped future is not valid until its outer future has finished:
    // only one that can never finish stands for "nothing to wait for".
    if (!done.isValid() && done.isFinished()) done = QtFuture::makeReadyFuture();
    // A watcher, not a continuation: the hook's future may carry one of its own.
    auto* watcher = new QFutureWatcher<void>(m_context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_context, [this, watcher, rootPath] {
        watcher->deleteLater();
        m_running.erase(rootPath);
        ++m_handedOver;
        if (m_again.erase(rootPath)) handOver(rootPath);
    });
    watcher->setFuture(done);
}

}  // namespace tovrin
