#pragma once
// The scheduler's state and the steps its two source files share. Fields are
// touched only on `executor`; claim and arbitration bodies run on `claims`
// threads and reach the fields through onExecutor().

#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

struct AdaptiveIntelligenceScheduler::Impl {
    struct ActiveLease {
        std::int64_t maximumConcurrency = 0;
        std::shared_ptr<const LibraryStore> store;
    };
    struct DeferralRecord {
        IntelligenceDeferralReason reason;
        LibraryIntelligenceTarget target;
    };

    // One claim pass's view of the device: a snapshot describes a folder, so
    // a pass over a long queue reads it once per folder, not once per item.
    struct PassEnvironment {
        std::map<std::pair<bool, std::string>, DeviceEnvironmentSnapshot> snapshots;
    };
    struct PassAdmission {
        IntelligenceAdmission admission;
        // The deferral comes from the device alone (or from the free space
        // of the support folder, for work that writes there) and holds for
        // both work scales, so every item of the capability in this band
        // defers too.
        bool wholeBand = false;
    };

    explicit Impl(Configuration configuration);
    ~Impl();

    // Runs f on the executor and waits for it; runs it in place when already there.
    template <typename F>
    auto onExecutor(F&& f) {
        if (executor.isCurrent()) return f();
        return executor.submit(std::forward<F>(f)).get();
    }

    // Executor only.
    std::int64_t capacity(std::int64_t allowance) const;
    bool underCapacity(std::int64_t allowance) const { return static_cast<std::int64_t>(activeLeases.size()) < capacity(allowance); }
    ScheduledIntelligenceClaimResult finishDeferred(const std::string& capabilityID, const DeferralRecord& record);
    ScheduledIntelligenceClaimResult finishNone(const std::string& capabilityID);
    void grantDispatch(const std::string& capabilityID);
    void registerDispatchContinuation(const std::shared_ptr<IntelligenceDispatchStream>& stream, const Uuid& streamID);
    void removeDispatchContinuation(const Uuid& streamID);
    DeviceEnvironmentSnapshot environmentSnapshot(const std::string& sourcePath, const IntelligenceResourceProfile& profile) const;
    IntelligenceAdmission deferralDecision(const LibraryIntelligenceWork& work, const IntelligenceResourceProfile& profile,
                                           const std::string& sourcePath) const;
    PassAdmission deferralDecision(const LibraryIntelligenceWork& work, const IntelligenceResourceProfile& profile,
                                   const std::string& sourcePath, PassEnvironment& pass) const;
    std::optional<IntelligenceResourceProfile> profileFor(const std::string& capabilityID) const;

    // Claim threads.
    std::optional<LibraryIntelligenceTarget> target(const LibraryStore& store, const LibraryIntelligenceWork& work) const;
    // False when the row moved on meanwhile (another claim or process got there first).
    bool markStale(const LibraryStore& store, const LibraryIntelligenceWork& work, SystemTime now,
                   const std::string& ownerName) const;
    std::optional<LibraryIntelligenceTarget> resolveTarget(const LibraryStore& store, const LibraryIntelligenceWork& work,
                                                           SystemTime now, const std::string& ownerName) const;
    ScheduledIntelligenceClaimResult leaseWork(const std::shared_ptr<const LibraryStore>& store, const std::string& capabilityID,
                                               const IntelligenceResourceProfile& profile, const std::string& ownerName,
                                               SystemTime now);
    void requestDispatch(const std::shared_ptr<const LibraryStore>& store);

    // Fixed at construction.
    const AdaptiveIntelligencePolicy policy;
    const IntelligenceSnapshotProvider snapshotProvider;
    const IntelligenceSourceAvailabilityProvider sourceAvailabilityProvider;
    const IntelligenceExecutionContext executionContext;
    const std::optional<std::string> applicationSupportURL;
    const IntelligenceTargetLookup targetLookup;
    const IntelligencePlaceholderTest isPlaceholder;

    // Executor only.
    DeviceMemoryPressure memoryPressure;
    bool playbackActive = false;
    bool sleeping = false;
    std::map<std::string, IntelligenceResourceProfile, std::less<>> resourceProfiles;
    std::map<Uuid, ActiveLease> activeLeases;
    std::map<std::string, LibraryIntelligenceTarget> latestDeferralTargets;
    std::set<std::string> waitingCapabilities;
    std::map<Uuid, std::weak_ptr<IntelligenceDispatchStream>> dispatchContinuations;
    std::optional<std::string> pendingDispatchCapabilityID;

    // Declared last: the claim threads go first (they use the executor), then
    // the executor drains (its work uses the fields above).
    SerialExecutor executor{"intelligence-scheduler"};
    std::unique_ptr<TaskLauncher> claims = std::make_unique<TaskLauncher>(4);
};

}  // namespace tovrin
