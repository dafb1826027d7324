#pragma once
// The intelligence owner's watch of its library: one inotify change source and
// one reconciliation supervisor over the library store. Every pass the
// supervisor applies hands the folder's root path to the workers' reconcile
// hooks on the main thread (so a file added to a transcription folder is
// queued), and a change of the coordinator's enabled folders starts the right
// observations again. The application, the agent's runtime and tovrin-dev
// coordinator run wire it the same way:
//
//   auto workers = std::make_shared<const IntelligenceWorkerLifecycleCollection>(
//       IntelligenceWorkerLifecycleCollection::standard(declarations, coordinator, embeddings, images));
//   IntelligenceLibraryObservation observation(library, IntelligenceLibraryObservation::reconcileWorkers(workers));
//   observation.followEnabledDirectories(*coordinator);
//   observation.reloadRoots();
//
// Main thread only (the Qt application's thread): construction, destruction,
// every operation and every hook call. Store reads and the supervisor's calls
// run in order on a thread of the observation's own; passes run on the
// supervisor's threads. Hand-overs of one folder never overlap: a folder
// reconciled again while its hooks run is handed over once more afterwards.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/asset_reconciliation_supervisor.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QObject;

namespace tovrin {

class IntelligenceWorkerLifecycleCollection;
class LibraryStore;
class TaskLauncher;
class TranscriptionCoordinator;

class IntelligenceLibraryObservation {
public:
    // Called on the main thread with the reconciled root (links resolved).
    using Reconcile = std::function<QFuture<void>(const std::string& rootPath)>;

    struct Options {
        std::shared_ptr<AssetChangeSource> changeSource;  // an FSEventsChangeSource for intelligence when absent
        AssetReconciliationSupervisor::Options supervisor;
        std::function<void()> didSettle;  // an observation ended by itself; main thread
    };

    IntelligenceLibraryObservation(std::shared_ptr<const LibraryStore> store, Reconcile reconcile, Options options = {});
    // Cancels every observation and waits for their threads; nothing reaches
    // the hooks afterwards.
    ~IntelligenceLibraryObservation();
    IntelligenceLibraryObservation(const IntelligenceLibraryObservation&) = delete;
    IntelligenceLibraryObservation& operator=(const IntelligenceLibraryObservation&) = delete;

    // Every worker's reconcile hook in turn, while the collection exists.
    static Reconcile reconcileWorkers(std::weak_ptr<const IntelligenceWorkerLifecycleCollection> workers);

    // Observes every folder with an enabled capability again. A reload asked
    // for while another waits to start is that one. Fails with the store's error.
    QFuture<void> reloadRoots();
    // The supervisor's answer: the number of folders the event selected.
    QFuture<std::int64_t> handleLifecycleEvent(const DeviceEnvironmentEvent& event);
    // Reloads whenever the coordinator's enabled folders change.
    void followEnabledDirectories(TranscriptionCoordinator& coordinator);
    // The owner quiesces: observations end, queued hand-overs are dropped.
    void cancelAllObservations();
    // Finished once no folder is in the workers' hooks (at once when none
    // is): after cancelAllObservations, nothing reaches a worker afterwards.
    QFuture<void> handOversFinished();

    AssetReconciliationSupervisor& supervisor();
    // No reload or event waiting or running, no folder waiting for its hooks
    // or in them. A pass under way on a supervisor thread is not seen.
    bool isQuiet() const;
    // Hand-overs whose hooks have finished.
    std::int64_t handedOverCount() const { return m_handedOver; }

    struct Relay;

private:
    void handOver(const std::string& rootPath);
    void drain();

    Reconcile m_reconcile;
    std::function<void()> m_didSettle;
    std::shared_ptr<Relay> m_relay;   // what the supervisor's threads reach
    QObject* m_context = nullptr;     // owned; posts and continuations run on it
    std::set<std::string> m_running;  // main thread: folders in their hooks
    std::set<std::string> m_again;    // main thread: reconciled again meanwhile
    std::int64_t m_handedOver = 0;    // main thread
    std::vector<std::shared_ptr<QPromise<void>>> m_handOverWaiters;  // main thread: told once m_running empties
    std::shared_ptr<std::atomic<int>> m_pendingCalls = std::make_shared<std::atomic<int>>(0);  // reloads and events not finished
    struct WaitingReload;
    std::shared_ptr<WaitingReload> m_waitingReload;  // main thread: the latest reload asked for
    std::unique_ptr<AssetReconciliationSupervisor> m_supervisor;
    std::unique_ptr<TaskLauncher> m_calls;  // one thread: store reads in order
};

}  // namespace tovrin
