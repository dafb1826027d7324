/*
 * Runs one background observation per folder and tracks each in a map of entries keyed by folder
 * ID. A shared State holds the map, the counters and the thread launcher under one lock. Reloads,
 * lifecycle events and direct calls cancel or start entries there, and each start draws a fresh
 * token. A finishing pass presents its token to settle, which ignores it if the entry has gone or
 * been replaced. Folder lists are read before the lock is taken, so event handling checks the
 * entries again afterwards.
 */
#include "Tovrin/library/asset_reconciliation_supervisor.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <map>
#include <mutex>

namespace tovrin {

namespace {

using Kind = DeviceEnvironmentEvent::Kind;

// Observations wait on the disk and the change stream most of the time; the
// pool grows on demand, one thread per running observation.
constexpr unsigned kMaxObservationThreads = 1024;

// True also guarantees that event.volume() can be dereferenced, which selectRoots relies on.
bool hasVolumePayload(const DeviceEnvironmentEvent& event) {
    const auto& volume = event.volume();
    return volume && (volume->mountPath || volume->volumeIdentifier);
}

bool isOfflineOrMissing(const LibraryMonitoredDirectory& d) {
    return d.availability == LibraryDirectoryAvailability::offline ||
           d.availability == LibraryDirectoryAvailability::missing;
}

}  // namespace

// Must be owned by a shared_ptr, since startLocked calls weak_from_this. The mutex is not
// recursive: helpers ending in Locked need it held, while settle takes it itself.
struct AssetReconciliationSupervisor::State : std::enable_shared_from_this<State> {
    struct Entry {
        Uuid token;
        TaskHandle task;
        // The event that started this observation, empty after a reload or a direct reconcile. An
        // equal event arriving while the entry exists is coalesced instead of restarting the
        // folder.
        std::optional<DeviceEnvironmentEvent> lifecycleEvent;
    };

    std::shared_ptr<const LibraryStore> store;
    std::shared_ptr<AssetChangeSource> changeSource;
    DidReconcile didReconcile;
    DidSettle didSettle;
    Options options;
    // Held by pointer so that the destructor can move it out under the lock and join its threads
    // after releasing it.
    std::unique_ptr<TaskLauncher> launcher = std::make_unique<TaskLauncher>(kMaxObservationThreads);

    mutable std::mutex lock;
    std::map<std::string, Entry> entries;
    // An entry that leaves the map while the supervisor lives adds to settledPasses or
    // cancelledPasses: 5 started, 2 settled and 1 cancelled leave 2 entries.
    Counters counters;
    // The latest volume event that selected no folder. An equal event is then ignored without a
    // store read, so a reload, a direct reconcile or a later selection resets it.
    std::optional<DeviceEnvironmentEvent> lastKnownUnselectedEvent;
    bool alive = true;

    const Signposter& trace() const {
        return options.signposter ? *options.signposter : LibraryStore::reconciliationSignposter();
    }

    std::vector<LibraryMonitoredDirectory> readDirectories() const {
        std::vector<LibraryMonitoredDirectory> out;
        store->read([&](Connection& connection) { out = LibraryStore::directoriesWithEnabledCapabilities(connection); });
        return out;
    }

    // startLocked and reconcileNow call this with the lock held, so a factory given in the options
    // must not call back into a supervisor method that locks.
    std::shared_ptr<AssetReconciliationCoordinating> makeCoordinator() const {
        if (options.makeCoordinator) return options.makeCoordinator();
        auto volumes = options.volumes ? options.volumes : std::make_shared<MountedVolumeFacts>();
        auto census = std::make_shared<DirectoryCensusService>(volumes);
        auto reconciler = std::make_shared<DirectoryReconciler>(census);
        auto locator = std::make_shared<BookmarkMonitoredDirectoryRootLocator>(
            std::make_shared<SystemMountedVolumeCandidateProvider>(volumes),
            std::make_shared<SystemMonitoredDirectoryIdentityEvidenceProvider>(volumes), volumes);
        return std::make_shared<AssetReconciliationCoordinator>(
            store, changeSource, reconciler, std::make_shared<FilesystemDeviceIdentifier>(), locator,
            [] { return std::chrono::system_clock::now(); }, didReconcile, volumes);
    }

    // Under lock.
    void startLocked(const LibraryMonitoredDirectory& directory, std::optional<DeviceEnvironmentEvent> event) {
        // An existing entry wins, so a caller that wants a restart must cancel first.
        if (entries.count(directory.directoryID)) return;
        if (directory.availability == LibraryDirectoryAvailability::denied) return;
        const Uuid token = Uuid::random();
        auto coordinator = makeCoordinator();
        ++counters.startedPasses;
        trace().event(kObservationStarted);
        // The task gets a weak reference because State owns the launcher that runs it; a strong
        // one would let a running pass keep State alive.
        std::weak_ptr<State> weak = weak_from_this();
        TaskHandle task = launcher->launch("asset-observation", [weak, coordinator, directory, token](std::stop_token stop) {
            coordinator->observeAll({directory}, stop);
            if (auto state = weak.lock()) state->settle(directory.directoryID, token);
        });
        // Stored after the launch, yet a pass that ends at once still finds it, because settle has
        // to wait for the lock the caller holds.
        entries[directory.directoryID] = Entry{token, std::move(task), std::move(event)};
    }

    void settle(const std::string& directoryID, const Uuid& token) {
        {
            std::lock_guard guard(lock);
            if (!alive) return;
            auto it = entries.find(directoryID);
            // A cancelled pass may end after its replacement has started. If token A was replaced
            // by token B, the pass with A finds B here and leaves the new entry, the counters and
            // didSettle alone.
            if (it == entries.end() || !(it->second.token == token)) return;
            entries.erase(it);
            ++counters.settledPasses;
            trace().event(kObservationSettled);
        }
        // Called after the lock is released, so the callback may use the supervisor.
        if (didSettle) didSettle();
    }

    // Under lock.
    void cancelLocked(const std::string& directoryID) {
        auto it = entries.find(directoryID);
        if (it == entries.end()) return;
        // The handle is copied out because erase destroys the entry. Nothing waits here, so the
        // old pass can still be winding down when a new one starts for the same folder.
        TaskHandle task = it->second.task;
        entries.erase(it);
        ++counters.cancelledPasses;
        trace().event(kObservationCancelled);
        task.cancel();
    }

    // Under lock.
    void cancelAllLocked() {
        counters.cancelledPasses += static_cast<std::int64_t>(entries.size());
        for (auto& [id, entry] : entries) entry.task.cancel();
        entries.clear();
    }
};

AssetReconciliationSupervisor::AssetReconciliationSupervisor(std::shared_ptr<const LibraryStore> store,
                                                             std::shared_ptr<AssetChangeSource> changeSource,
                                                             DidReconcile didReconcile, DidSettle didSettle, Options options)
    : m_state(std::make_shared<State>()) {
    m_state->store = std::move(store);
    m_state->changeSource = std::move(changeSource);
    m_state->didReconcile = std::move(didReconcile);
    m_state->didSettle = std::move(didSettle);
    m_state->options = std::move(options);
}

AssetReconciliationSupervisor::~AssetReconciliationSupervisor() {
    // The join must happen outside the lock: a pass that is finishing needs it in settle, and
    // joining while holding it would deadlock. With alive false, such a pass returns without
    // settling.
    std::unique_ptr<TaskLauncher> launcher;
    {
        std::lock_guard guard(m_state->lock);
        m_state->alive = false;
        for (auto& [id, entry] : m_state->entries) entry.task.cancel();
        m_state->entries.clear();
        launcher = std::move(m_state->launcher);
    }
    launcher.reset();  // cancels what is left and joins
}

void AssetReconciliationSupervisor::reloadRoots() {
    // Read first, so that an error from the store leaves the running observations as they are.
    const auto directories = m_state->readDirectories();
    std::lock_guard guard(m_state->lock);
    m_state->lastKnownUnselectedEvent.reset();
    m_state->cancelAllLocked();
    for (const auto& directory : directories) m_state->startLocked(directory, std::nullopt);
}

// A mount selects offline or missing folders, all of them when the event carries no volume
// details. An unmount without details selects none, as there is nothing to tie an available folder
// to it. A wake retries whatever is offline or missing.
std::set<std::string> AssetReconciliationSupervisor::selectRoots(
    const DeviceEnvironmentEvent& event, const std::vector<LibraryMonitoredDirectory>& directories) {
    std::set<std::string> out;
    for (const auto& d : directories) {
        bool selected = false;
        switch (event.kind()) {
        case Kind::volumeMounted:
            selected =
                isOfflineOrMissing(d) && (!hasVolumePayload(event) || rootMatchesVolume(d, *event.volume()));
            break;
        case Kind::volumeUnmounted:
            selected = hasVolumePayload(event) && d.availability == LibraryDirectoryAvailability::available &&
                       rootMatchesVolume(d, *event.volume());
            break;
        case Kind::didWake: selected = isOfflineOrMissing(d); break;
        case Kind::memoryPressure:
        case Kind::willSleep:
        case Kind::thermalStateChanged:
        case Kind::powerStateChanged: break;
        }
        if (selected) out.insert(d.directoryID);
    }
    return out;
}

bool AssetReconciliationSupervisor::rootMatchesVolume(const LibraryMonitoredDirectory& directory,
                                                      const DeviceVolumeTransition& transition) {
    // Identifiers that differ or are absent do not rule the folder out; the mount path is still
    // compared.
    if (directory.volumeIdentifier && transition.volumeIdentifier &&
        *directory.volumeIdentifier ==
            LibraryBytes(transition.volumeIdentifier->begin(), transition.volumeIdentifier->end()))
        return true;
    if (!transition.mountPath) return false;
    const std::string path = standardizedPath(directory.canonicalPath);
    const std::string mount = standardizedPath(*transition.mountPath);
    if (path == mount) return true;
    // The trailing slash keeps sibling names apart: mount "/Volumes/A" gives "/Volumes/A/", which
    // matches "/Volumes/A/x" but not "/Volumes/AB/x". The root mount already ends in a slash and
    // gets no second one.
    const std::string prefix = mount == "/" ? "/" : mount + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::int64_t AssetReconciliationSupervisor::handleLifecycleEvent(const DeviceEnvironmentEvent& event) {
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->counters.receivedLifecycleEvents;
        m_state->trace().event(kLifecycleEvent);
        if (m_state->lastKnownUnselectedEvent && *m_state->lastKnownUnselectedEvent == event) return 0;
        std::int64_t coalesced = 0;
        // If two running entries were started by an equal event, both counters grow by 2 and 2 is
        // returned, with no store read and no restart.
        for (const auto& [id, entry] : m_state->entries)
            if (entry.lifecycleEvent && *entry.lifecycleEvent == event) ++coalesced;
        if (coalesced > 0) {
            m_state->counters.selectedRoots += coalesced;
            m_state->counters.coalescedLifecycleEvents += coalesced;
            return coalesced;
        }
    }
    const auto directories = m_state->readDirectories();
    const auto selected = selectRoots(event, directories);
    std::lock_guard guard(m_state->lock);
    m_state->counters.selectedRoots += static_cast<std::int64_t>(selected.size());
    if (!selected.empty()) {
        m_state->trace().event(kRootsSelected);
        m_state->lastKnownUnselectedEvent.reset();
        for (const auto& directory : directories) {
            if (!selected.count(directory.directoryID)) continue;
            // Entries may have changed while the store was read.
            auto it = m_state->entries.find(directory.directoryID);
            // The folder was already added to selectedRoots above, so only the coalesced count
            // grows here.
            if (it != m_state->entries.end() && it->second.lifecycleEvent && *it->second.lifecycleEvent == event) {
                ++m_state->counters.coalescedLifecycleEvents;
                continue;
            }
            m_state->cancelLocked(directory.directoryID);
            m_state->startLocked(directory, event);
        }
    } else if ((event.kind() == Kind::volumeMounted || event.kind() == Kind::volumeUnmounted) && hasVolumePayload(event)) {
        // Only volume events with details are remembered; a wake that selects nothing reads the
        // store again next time.
        m_state->lastKnownUnselectedEvent = event;
    }
    return static_cast<std::int64_t>(selected.size());
}

void AssetReconciliationSupervisor::reconcileNow(const LibraryMonitoredDirectory& directory) {
    std::shared_ptr<AssetReconciliationCoordinating> coordinator;
    {
        std::lock_guard guard(m_state->lock);
        m_state->lastKnownUnselectedEvent.reset();
        m_state->cancelLocked(directory.directoryID);
        coordinator = m_state->makeCoordinator();
    }
    // The error is held back so that observation resumes before it reaches the caller. If another
    // thread has started the folder meanwhile, startObservation leaves that entry in place.
    std::exception_ptr failure;
    try {
        coordinator->reconcile(directory, {});
    } catch (...) {
        failure = std::current_exception();
    }
    startObservation(directory, std::nullopt);
    if (failure) std::rethrow_exception(failure);
}

void AssetReconciliationSupervisor::stopObservation(const std::string& directoryID) {
    TaskHandle task;
    {
        std::lock_guard guard(m_state->lock);
        auto it = m_state->entries.find(directoryID);
        if (it == m_state->entries.end()) return;
        task = it->second.task;
        m_state->entries.erase(it);
        ++m_state->counters.cancelledPasses;
        task.cancel();
    }
    // Waits without the lock, which the pass may need in settle. Calling this from the folder's
    // own observation thread would make it wait for itself.
    task.wait();
}

std::shared_ptr<AssetReconciliationCoordinating> AssetReconciliationSupervisor::makeCoordinator() const {
    return m_state->makeCoordinator();
}

void AssetReconciliationSupervisor::startObservation(const LibraryMonitoredDirectory& directory,
                                                     std::optional<DeviceEnvironmentEvent> event) {
    std::lock_guard guard(m_state->lock);
    m_state->startLocked(directory, std::move(event));
}

void AssetReconciliationSupervisor::settleObservation(const std::string& directoryID, const Uuid& token) {
    m_state->settle(directoryID, token);
}

// Returns without waiting for the thread to end, unlike stopObservation.
void AssetReconciliationSupervisor::cancelObservation(const std::string& directoryID) {
    std::lock_guard guard(m_state->lock);
    m_state->cancelLocked(directoryID);
}

void AssetReconciliationSupervisor::cancelAllObservations() {
    std::lock_guard guard(m_state->lock);
    m_state->cancelAllLocked();
}

AssetReconciliationSupervisor::Counters AssetReconciliationSupervisor::counters() const {
    std::lock_guard guard(m_state->lock);
    return m_state->counters;
}

std::optional<DeviceEnvironmentEvent> AssetReconciliationSupervisor::lastKnownUnselectedEvent() const {
    std::lock_guard guard(m_state->lock);
    return m_state->lastKnownUnselectedEvent;
}

std::map<std::string, std::optional<DeviceEnvironmentEvent>> AssetReconciliationSupervisor::observations() const {
    std::lock_guard guard(m_state->lock);
    std::map<std::string, std::optional<DeviceEnvironmentEvent>> out;
    for (const auto& [id, entry] : m_state->entries) out.emplace(id, entry.lifecycleEvent);
    return out;
}

}  // namespace tovrin
