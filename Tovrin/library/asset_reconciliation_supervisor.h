#pragma once
// Keeps one observation running per monitored folder with an enabled
// capability: starts them all on a reload, restarts the right ones when a
// volume is mounted or unmounted or the machine wakes, and lets the caller
// stop, cancel or immediately re-reconcile one folder.
//
//   AssetReconciliationSupervisor supervisor(store, source, didReconcile, didSettle);
//   supervisor.reloadRoots();
//   supervisor.handleLifecycleEvent(DeviceEnvironmentEvent::didWake());
//
// Any thread. The entries change under one lock that is never held while the
// store is read, a coordinator runs or a callback is called. Observations run
// on their own threads, each with its own coordinator.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/asset_reconciliation_coordinator.h"
#include "Tovrin/library/library_records.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class LibraryStore;
class Signposter;
class VolumeFactsProvider;

class AssetReconciliationSupervisor {
public:
    using DidReconcile = std::function<void(const std::string& rootPath)>;
    using DidSettle = std::function<void()>;
    using CoordinatorFactory = std::function<std::shared_ptr<AssetReconciliationCoordinating>()>;

    struct Counters {
        std::int64_t receivedLifecycleEvents = 0;
        std::int64_t selectedRoots = 0;
        std::int64_t startedPasses = 0;
        std::int64_t settledPasses = 0;
        std::int64_t cancelledPasses = 0;
        std::int64_t coalescedLifecycleEvents = 0;
        friend bool operator==(const Counters&, const Counters&) = default;
    };

    static constexpr const char* kLifecycleEvent = "Lifecycle Event";
    static constexpr const char* kRootsSelected = "Roots Selected";
    static constexpr const char* kObservationStarted = "Root Observation Started";
    static constexpr const char* kObservationSettled = "Root Observation Settled";
    static constexpr const char* kObservationCancelled = "Root Observation Cancelled";

    struct Options {
        std::shared_ptr<const VolumeFactsProvider> volumes;  // the mounted volumes when absent
        CoordinatorFactory makeCoordinator;                  // the production coordinator when absent
        std::shared_ptr<const Signposter> signposter;        // "com.tovrin.mac" / "AssetReconciliation" when absent
    };

    AssetReconciliationSupervisor(std::shared_ptr<const LibraryStore> store, std::shared_ptr<AssetChangeSource> changeSource,
                                  DidReconcile didReconcile, DidSettle didSettle, Options options = {});
    // Cancels every observation and waits for their threads; none settles.
    ~AssetReconciliationSupervisor();
    AssetReconciliationSupervisor(const AssetReconciliationSupervisor&) = delete;
    AssetReconciliationSupervisor& operator=(const AssetReconciliationSupervisor&) = delete;

    // Throws the store's error; nothing changes then.
    void reloadRoots();
    // The number of folders selected (0 when ignored). Throws the store's error.
    std::int64_t handleLifecycleEvent(const DeviceEnvironmentEvent& event);
    // One pass now, then the folder is observed again whether it succeeded or
    // not; the pass's error is thrown after that.
    void reconcileNow(const LibraryMonitoredDirectory& directory);
    // Returns once the folder's observation has ended.
    void stopObservation(const std::string& directoryID);
    std::shared_ptr<AssetReconciliationCoordinating> makeCoordinator() const;
    void startObservation(const LibraryMonitoredDirectory& directory, std::optional<DeviceEnvironmentEvent> event);
    void settleObservation(const std::string& directoryID, const Uuid& token);
    void cancelObservation(const std::string& directoryID);
    void cancelAllObservations();

    Counters counters() const;
    std::optional<DeviceEnvironmentEvent> lastKnownUnselectedEvent() const;
    // The folders observed now, and the event each was started with.
    std::map<std::string, std::optional<DeviceEnvironmentEvent>> observations() const;

    // The folder is on the transition's volume: equal volume identifiers, or
    // its path at or under the mount path (lexically; links not resolved).
    static bool rootMatchesVolume(const LibraryMonitoredDirectory& directory, const DeviceVolumeTransition& transition);
    // The folders of the list an event selects.
    static std::set<std::string> selectRoots(const DeviceEnvironmentEvent& event,
                                             const std::vector<LibraryMonitoredDirectory>& directories);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
