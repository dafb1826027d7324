#pragma once
// The one arbiter per process that decides whether queued intelligence work
// may start now: it turns the device's state and each capability's resource
// profile into a deferral reason or an allowance, grants leases in one claim
// order across all capabilities, and names on its dispatch streams the
// waiting capability whose work is first in line when a lease ends.
//
//   AdaptiveIntelligenceScheduler scheduler(AdaptiveIntelligenceScheduler::forApplication(supportDir, manifest));
//   auto result = scheduler.leaseWork(store, "transcription", profile, "transcription-driver", now).get();
//   if (auto claim = result.claim()) {
//       IntelligenceLeaseGuard guard(scheduler, claim->leaseID);   // releases on every exit path
//       pipeline.run(claim->work, ...);
//   }
//
// All state lives on the scheduler's own serial executor. The asynchronous
// operations return futures; a claim or an arbitration runs its store calls
// on a claim thread and hops onto the executor for each step between them,
// so other claims, releases and events run in between and every capacity
// check reads the leases of that moment. Nothing is durable: a new scheduler
// starts with no leases. Any thread may call, except that the synchronous
// helpers must not be waited on from inside a provider.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/intelligence/adaptive_intelligence_policy.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligence/intelligence_dispatch_stream.h"
#include "Tovrin/intelligence/intelligence_pipeline.h"
#include "Tovrin/intelligence/scheduled_intelligence_claim.h"
#include "Tovrin/library/library.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

// The device state as seen from a path.
using IntelligenceSnapshotProvider = std::function<DeviceEnvironmentSnapshot(const std::string& path)>;
// Whether a source file's volume is present.
using IntelligenceSourceAvailabilityProvider = std::function<bool(const std::string& path)>;
// The item's file at its current revision, or nothing (newer revision, gone, no known location). Throws the store's errors.
using IntelligenceTargetLookup =
    std::function<std::optional<LibraryIntelligenceTarget>(const LibraryStore& store, const LibraryIntelligenceWork& work)>;

class AdaptiveIntelligenceScheduler {
public:
    static constexpr std::int64_t kPageSize = 32;
    static constexpr const char* kStaleFailureCode = "asset-revision-unavailable";
    // Read by the composition root in the automation mode; "warning" starts the scheduler at warning pressure.
    static constexpr const char* kUITestMemoryPressureVariable = "TOVRIN_UI_TEST_MEMORY_PRESSURE";

    struct Configuration {
        AdaptiveIntelligencePolicy policy;                                  // 1 GiB minimum free space
        IntelligenceSnapshotProvider snapshotProvider;                      // empty: DeviceEnvironmentSource::process().capture
        IntelligenceSourceAvailabilityProvider sourceAvailabilityProvider;  // empty: sourceDirectoryExists
        IntelligenceExecutionContext executionContext = IntelligenceExecutionContext::foregroundApp;
        std::optional<std::string> applicationSupportURL;  // where applicationSupport work measures free space
        std::map<std::string, IntelligenceResourceProfile, std::less<>> resourceProfiles;
        DeviceMemoryPressure memoryPressure = DeviceMemoryPressure::normal;  // the start value
        // Seams the production scheduler leaves empty.
        IntelligenceTargetLookup targetLookup;       // empty: the library's lookup
        IntelligencePlaceholderTest isPlaceholder;   // empty: the system's cloud-placeholder test
    };

    // The composition root's scheduler: every declared capability's profile.
    static Configuration forApplication(const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations);
    // The automation mode: a fixed snapshot, and warning pressure when memoryPressureVariable is "warning".
    static Configuration forUITesting(const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations,
                                      const char* memoryPressureVariable);
    // The background agent's runtime.
    static Configuration forAgent(const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations);
    // What the composition root builds when nothing else can be: no folder, no profiles.
    static Configuration fallback();
    // The automation mode's snapshot: nominal, no low power, external-unknown power, unbounded disk, one processor.
    static DeviceEnvironmentSnapshot uiTestingSnapshot();

    // Whether something exists at the parent folder of path (stat, following
    // links); the file itself is not looked at.
    static bool sourceDirectoryExists(const std::string& path);
    // The default target lookup: the library's target of the work item.
    static std::optional<LibraryIntelligenceTarget> libraryTarget(const LibraryStore& store, const LibraryIntelligenceWork& work);

    // The fallback configuration.
    AdaptiveIntelligenceScheduler();
    explicit AdaptiveIntelligenceScheduler(Configuration configuration);
    // Waits for claims and arbitrations in flight; drops leases and streams
    // without telling anyone (debug builds log leases still held).
    ~AdaptiveIntelligenceScheduler();
    AdaptiveIntelligenceScheduler(const AdaptiveIntelligenceScheduler&) = delete;
    AdaptiveIntelligenceScheduler& operator=(const AdaptiveIntelligenceScheduler&) = delete;

    // Claims the next item of capabilityID in claim order, starting it under a
    // lease, or says why none may start, or that there is none. The future
    // throws the store's errors (LibraryStoreError, DatabaseError) unchanged;
    // invalidIdentifier for an empty capability id, or an empty owner name
    // where the claim must start or mark an item.
    std::future<ScheduledIntelligenceClaimResult> leaseWork(std::shared_ptr<const LibraryStore> store,
                                                            std::string capabilityID, IntelligenceResourceProfile profile,
                                                            std::string ownerName, SystemTime now);
    // The item's target, or nothing after marking it stale. Throws the store's errors.
    std::future<std::optional<LibraryIntelligenceTarget>> resolveTarget(LibraryIntelligenceWork work,
                                                                         std::shared_ptr<const LibraryStore> store,
                                                                         SystemTime now, std::string ownerName);

    // Ends a lease and runs dispatch arbitration with its store; an unknown id
    // does nothing. The future is ready when arbitration has finished.
    std::future<void> releaseLease(const Uuid& leaseID);
    // Names the capability of the first runnable queued item when it is waiting
    // and under capacity. Never fails: read errors end it silently.
    std::future<void> requestDispatch(std::shared_ptr<const LibraryStore> store);
    // Opens a stream registered before this returns; a grant kept while no
    // stream was open arrives first. Must not be called on the executor.
    std::shared_ptr<IntelligenceDispatchStream> dispatchSignals();

    std::future<std::optional<LibraryIntelligenceTarget>> latestDeferralTarget(std::string capabilityID);
    // memoryPressure stores its level, willSleep and didWake set and clear sleeping; the rest change nothing.
    std::future<void> recordEnvironmentEvent(DeviceEnvironmentEvent event);
    std::future<void> setPlaybackActive(bool active);

    // The snapshot for a source path under a profile; free space of
    // applicationSupport work is measured at the support folder.
    DeviceEnvironmentSnapshot environmentSnapshot(const std::string& sourcePath, const IntelligenceResourceProfile& profile);
    // The allowance and reason of one item: cloud input first, then the policy
    // on the snapshot overlaid with the scheduler's pressure, playback and sleep.
    IntelligenceAdmission deferralDecision(const LibraryIntelligenceWork& work, const IntelligenceResourceProfile& profile,
                                           const std::string& sourcePath);

    struct Status {
        std::set<std::string> waitingCapabilities;
        std::size_t activeLeaseCount = 0;
        std::size_t openStreamCount = 0;
        std::optional<std::string> pendingDispatchCapabilityID;
        std::map<std::string, LibraryIntelligenceTarget> latestDeferralTargets;
        DeviceMemoryPressure memoryPressure = DeviceMemoryPressure::normal;
        bool playbackActive = false;
        bool sleeping = false;
    };
    // The fields of this moment, read on the executor. Blocks.
    Status status();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

// Releases a lease when it leaves scope, so that no path of a queue can keep
// capacity taken for the life of the process.
class IntelligenceLeaseGuard {
public:
    IntelligenceLeaseGuard(AdaptiveIntelligenceScheduler& scheduler, const Uuid& leaseID)
        : m_scheduler(&scheduler), m_leaseID(leaseID) {}
    ~IntelligenceLeaseGuard() { release(); }
    IntelligenceLeaseGuard(const IntelligenceLeaseGuard&) = delete;
    IntelligenceLeaseGuard& operator=(const IntelligenceLeaseGuard&) = delete;

    // Releases now (once); the future is ready when arbitration has finished.
    std::future<void> release() {
        if (!m_scheduler) return {};
        auto scheduler = std::exchange(m_scheduler, nullptr);
        return scheduler->releaseLease(m_leaseID);
    }

private:
    AdaptiveIntelligenceScheduler* m_scheduler;
    Uuid m_leaseID;
};

}  // namespace tovrin
