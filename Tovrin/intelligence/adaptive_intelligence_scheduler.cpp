/*
 * Decides whether queued intelligence work may run on the device as it is now, and signals waiting
 * capabilities when it may again. A deferral that is a scheduling wait marks its capability as
 * waiting. Releasing a lease, or an explicit request, later walks the queue and can push a marked
 * capability's ID to the open dispatch streams. Public calls reach the shared state through the
 * executor, while work that reads the store runs on claim threads and hops back to the executor
 * for that state. Memory pressure, sleep and playback are kept as fields and laid over every
 * snapshot before a decision.
 */
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

#include "Tovrin/intelligence/detail/adaptive_intelligence_scheduler_impl.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tovrin {

namespace {

std::map<std::string, IntelligenceResourceProfile, std::less<>> profilesOf(const IntelligenceCapabilityManifest::Table& table) {
    std::map<std::string, IntelligenceResourceProfile, std::less<>> profiles;
    for (const auto& [id, declaration] : table) profiles.emplace(id, declaration.resources);
    return profiles;
}

}  // namespace

AdaptiveIntelligenceScheduler::Configuration AdaptiveIntelligenceScheduler::forApplication(
    const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations) {
    Configuration c;
    c.applicationSupportURL = supportFolder;
    c.resourceProfiles = profilesOf(declarations);
    return c;
}

// Only the exact text "warning" changes the pressure; null or any other text leaves the default.
// It has to travel in the configuration, because a decision overwrites the snapshot's own memory
// pressure with the scheduler's field.
AdaptiveIntelligenceScheduler::Configuration AdaptiveIntelligenceScheduler::forUITesting(
    const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations,
    const char* memoryPressureVariable) {
    Configuration c = forApplication(supportFolder, declarations);
    if (memoryPressureVariable && std::strcmp(memoryPressureVariable, "warning") == 0)
        c.memoryPressure = DeviceMemoryPressure::warning;
    c.snapshotProvider = [](const std::string&) { return uiTestingSnapshot(); };
    return c;
}

AdaptiveIntelligenceScheduler::Configuration AdaptiveIntelligenceScheduler::forAgent(
    const std::string& supportFolder, const IntelligenceCapabilityManifest::Table& declarations) {
    Configuration c = forApplication(supportFolder, declarations);
    // The policy reads this only for nearline work under a memory warning, where it selects the
    // profile's background admission instead of the foreground one.
    c.executionContext = IntelligenceExecutionContext::backgroundAgent;
    return c;
}

AdaptiveIntelligenceScheduler::Configuration AdaptiveIntelligenceScheduler::fallback() { return Configuration{}; }

// Every field is chosen so that the policy finds no reason to defer: INT64_MAX meets even a
// saturated disk requirement, and an unknown power source is not battery. One processor gives
// nearline work a share of 1.
DeviceEnvironmentSnapshot AdaptiveIntelligenceScheduler::uiTestingSnapshot() {
    DeviceEnvironmentSnapshot s;
    s.thermal = DeviceThermalCondition::nominal;
    s.lowPowerMode = false;
    s.memoryPressure = DeviceMemoryPressure::normal;
    s.powerSource = DevicePowerSource::unknown;
    s.availableDiskBytes = INT64_MAX;
    s.volumeAvailable = true;
    s.playbackActive = false;
    s.sleeping = false;
    s.activeProcessorCount = 1;
    return s;
}

// Tests the folder, not the file, so a missing file in an existing folder still counts as
// available. A bare name such as "a.mov" has no parent and gives false, as does any stat failure.
bool AdaptiveIntelligenceScheduler::sourceDirectoryExists(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent.empty()) return false;
    struct stat status {};
    return ::stat(parent.c_str(), &status) == 0;
}

// Empty providers and an empty target lookup are replaced by the process-wide defaults.
// isPlaceholder is the exception: it may stay empty, and deferralDecision tests for that before it
// passes it on.
AdaptiveIntelligenceScheduler::Impl::Impl(Configuration c)
    : policy(c.policy),
      snapshotProvider(c.snapshotProvider ? std::move(c.snapshotProvider)
                                          : IntelligenceSnapshotProvider([](const std::string& path) {
                                                return DeviceEnvironmentSource::process().capture(path);
                                            })),
      sourceAvailabilityProvider(c.sourceAvailabilityProvider ? std::move(c.sourceAvailabilityProvider)
                                                              : IntelligenceSourceAvailabilityProvider(sourceDirectoryExists)),
      executionContext(c.executionContext),
      applicationSupportURL(std::move(c.applicationSupportURL)),
      targetLookup(c.targetLookup ? std::move(c.targetLookup) : IntelligenceTargetLookup(AdaptiveIntelligenceScheduler::libraryTarget)),
      isPlaceholder(std::move(c.isPlaceholder)),
      memoryPressure(c.memoryPressure),
      resourceProfiles(std::move(c.resourceProfiles)) {}

AdaptiveIntelligenceScheduler::Impl::~Impl() {
    // A release already posted may still hand arbitration to the claim threads.
    executor.drain();
    // Has to follow the first drain, because a release still in the executor dereferences claims
    // to launch its dispatch pass.
    claims.reset();
    // Claim work runs parts of itself on the executor, so whatever it left there is finished
    // before the fields it uses are destroyed.
    executor.drain();
#ifndef NDEBUG
    if (!activeLeases.empty())
        Logger(kAppLogSubsystem, "IntelligenceScheduler")
            .write(LogLevel::error, "Scheduler torn down with " + std::to_string(activeLeases.size()) +
                                        " lease(s) never released");
#endif
}

// Every active lease also limits its neighbours: an allowance of 4 beside leases with maxima 3 and
// 2 gives 2. Without leases the allowance stands.
std::int64_t AdaptiveIntelligenceScheduler::Impl::capacity(std::int64_t allowance) const {
    std::int64_t bound = allowance;
    for (const auto& [id, lease] : activeLeases) bound = std::min(bound, lease.maximumConcurrency);
    return bound;
}

// Keeps the target for latestDeferralTarget and updates the waiting mark, which decides whether a
// later dispatch pass may signal this capability. A reason that is no scheduling wait removes an
// earlier mark, so freed capacity does not wake it.
ScheduledIntelligenceClaimResult AdaptiveIntelligenceScheduler::Impl::finishDeferred(const std::string& capabilityID,
                                                                                     const DeferralRecord& record) {
    latestDeferralTargets[capabilityID] = record.target;
    if (isSchedulingWait(record.reason))
        waitingCapabilities.insert(capabilityID);
    else
        waitingCapabilities.erase(capabilityID);
    return ScheduledIntelligenceClaimResult::deferred(record.reason);
}

// Without work there is nothing to wake for, so the mark goes. The last deferral target is left in
// place.
ScheduledIntelligenceClaimResult AdaptiveIntelligenceScheduler::Impl::finishNone(const std::string& capabilityID) {
    waitingCapabilities.erase(capabilityID);
    return ScheduledIntelligenceClaimResult::none();
}

// Each open stream receives the ID, not just one. If none took it, the ID waits in a single slot
// for the next stream to register, and a later undelivered grant replaces it.
void AdaptiveIntelligenceScheduler::Impl::grantDispatch(const std::string& capabilityID) {
    bool delivered = false;
    for (const auto& [id, weak] : dispatchContinuations)
        if (auto stream = weak.lock(); stream && !stream->isClosed()) {
            stream->push(capabilityID);
            delivered = true;
        }
    // A stream whose consumer is gone but whose removal has not run yet counts as closed.
    if (!delivered) pendingDispatchCapabilityID = capabilityID;
}

void AdaptiveIntelligenceScheduler::Impl::registerDispatchContinuation(const std::shared_ptr<IntelligenceDispatchStream>& stream,
                                                                       const Uuid& streamID) {
    dispatchContinuations[streamID] = stream;
    // The exchange empties the slot, so only the first stream to register gets the held ID.
    if (pendingDispatchCapabilityID) stream->push(*std::exchange(pendingDispatchCapabilityID, std::nullopt));
}

void AdaptiveIntelligenceScheduler::Impl::removeDispatchContinuation(const Uuid& streamID) {
    dispatchContinuations.erase(streamID);
}

std::optional<IntelligenceResourceProfile> AdaptiveIntelligenceScheduler::Impl::profileFor(const std::string& capabilityID) const {
    const auto it = resourceProfiles.find(capabilityID);
    if (it == resourceProfiles.end()) return std::nullopt;
    return it->second;
}

DeviceEnvironmentSnapshot AdaptiveIntelligenceScheduler::Impl::environmentSnapshot(const std::string& sourcePath,
                                                                                   const IntelligenceResourceProfile& profile) const {
    // Both the profile's scope and a configured folder are needed. Without the folder, the work is
    // measured at its source like any other.
    if (profile.storageScope == IntelligenceStorageScope::applicationSupport && applicationSupportURL) {
        // Free space where the outputs go, availability where the input lives.
        DeviceEnvironmentSnapshot snapshot = snapshotProvider(*applicationSupportURL);
        snapshot.volumeAvailable = sourceAvailabilityProvider(sourcePath);
        return snapshot;
    }
    return snapshotProvider(sourcePath);
}

IntelligenceAdmission AdaptiveIntelligenceScheduler::Impl::deferralDecision(const LibraryIntelligenceWork& work,
                                                                            const IntelligenceResourceProfile& profile,
                                                                            const std::string& sourcePath) const {
    // A fresh pass holds no snapshots, so a single question always captures the environment anew.
    PassEnvironment once;
    return deferralDecision(work, profile, sourcePath, once).admission;
}

namespace {

// Facts of the whole device, the same whichever folder a snapshot was taken in.
bool isDeviceWide(IntelligenceDeferralReason reason) {
    using R = IntelligenceDeferralReason;
    switch (reason) {
    case R::sleeping:
    case R::memoryPressure:
    case R::thermalPressure:
    case R::lowPowerMode:
    case R::playbackActive:
    case R::batteryPower: return true;
    // What remains, such as free space, the volume or a cloud input, depends on the folder or the
    // file.
    default: return false;
    }
}

}  // namespace

// Decides for one item within a pass over many. Snapshots are shared through the pass, and
// wholeBand tells the caller whether the deferral would hold for every other file of this priority
// and profile, whatever its scale.
AdaptiveIntelligenceScheduler::Impl::PassAdmission AdaptiveIntelligenceScheduler::Impl::deferralDecision(
    const LibraryIntelligenceWork& work, const IntelligenceResourceProfile& profile, const std::string& sourcePath,
    PassEnvironment& pass) const {
    const bool placeholder = isPlaceholder ? intelligenceInputIsCloudPlaceholder(sourcePath, work.capabilityID, isPlaceholder)
                                           : intelligenceInputIsCloudPlaceholder(sourcePath, work.capabilityID);
    // This answer concerns one file only, so it returns before a snapshot is taken and before the
    // whole band is judged.
    if (placeholder) return {{0, IntelligenceDeferralReason::cloudInputUnavailable}};
    const bool supportScope = profile.storageScope == IntelligenceStorageScope::applicationSupport && applicationSupportURL.has_value();
    // Two files in /Media/Clips share one snapshot. The flag keeps support-folder work apart,
    // since its free space is measured elsewhere even when the source folder is the same.
    const auto key = std::make_pair(supportScope, std::filesystem::path(sourcePath).parent_path().string());
    auto found = pass.snapshots.find(key);
    if (found == pass.snapshots.end()) found = pass.snapshots.emplace(key, environmentSnapshot(sourcePath, profile)).first;
    DeviceEnvironmentSnapshot snapshot = found->second;
    // The overlay goes on a copy of the cached snapshot, so a change of pressure, playback or
    // sleep during a pass counts from the next item on.
    snapshot.memoryPressure = memoryPressure;
    snapshot.playbackActive = playbackActive;
    snapshot.sleeping = sleeping;
    const auto decision = [&](LibraryIntelligenceWorkScale scale) {
        return policy.decision(work.priority, profile, snapshot, executionContext, scale);
    };
    PassAdmission result{decision(work.workScale)};
    if (result.admission.reason) {
        // Other folders can only add deferrals (volume, free space), other files too (placeholders).
        // Free space of support-folder work is measured in that one folder, whichever file it reads.
        const auto holdsForEveryFile = [&](IntelligenceDeferralReason reason) {
            return isDeviceWide(reason) || (supportScope && reason == IntelligenceDeferralReason::insufficientDisk);
        };
        result.wholeBand = true;
        // Both scales are tried because the outcome can depend on them. Under a memory warning
        // with bounded admission, nearline sustained work is deferred while small work may run, so
        // the band stays open. If low power then stops the small work too, both reasons are
        // device-wide and the band is closed.
        for (const auto scale : {LibraryIntelligenceWorkScale::small, LibraryIntelligenceWorkScale::sustained}) {
            const auto other = decision(scale);
            if (!other.reason || !holdsForEveryFile(*other.reason)) result.wholeBand = false;
        }
    }
    return result;
}

// Walks the queue page by page and stops at the first item the policy admits. It runs on a claim
// thread, since it reads the store, and enters the executor only for short steps.
void AdaptiveIntelligenceScheduler::Impl::requestDispatch(const std::shared_ptr<const LibraryStore>& store) {
    // Nobody to wake means the queue need not be read at all.
    if (onExecutor([&] { return waitingCapabilities.empty(); })) return;
    LibraryIntelligenceWorkStore work(*store);
    auto cursor = LibraryIntelligenceQueueCursor::start();
    for (;;) {
        LibraryIntelligenceQueuePage page;
        try {
            page = work.queuedIntelligenceWork(std::nullopt, true, kPageSize, cursor);
        } catch (...) {
            // A failed page read ends the pass quietly. The waiting marks remain, so a later
            // request can try again.
            return;
        }
        if (page.rows.empty()) return;
        for (const auto& item : page.rows) {
            const auto profile = onExecutor([&] { return profileFor(item.capabilityID); });
            if (!profile) continue;
            std::optional<LibraryIntelligenceTarget> found;
            try {
                found = target(*store, item);
            } catch (...) {
                // A target that cannot be looked up costs only its own item, and the walk goes on.
                continue;
            }
            if (!found) continue;
            const bool decided = onExecutor([&] {
                const auto admission = deferralDecision(item, *profile, found->canonicalPath);
                if (admission.reason) return false;
                // Capacity is tested before the mark is erased, so a full scheduler keeps the mark
                // for the next release. The erase count limits the grant to a capability that was
                // really waiting, and wakes it once per mark.
                if (underCapacity(admission.allowedConcurrency) && waitingCapabilities.erase(item.capabilityID) > 0)
                    grantDispatch(item.capabilityID);
                // An admitted item ends the pass even when nothing was granted; only a deferred
                // one lets the walk continue.
                return true;
            });
            if (decided) return;
        }
        cursor = page.next;
    }
}

AdaptiveIntelligenceScheduler::AdaptiveIntelligenceScheduler(Configuration configuration)
    : m_impl(std::make_shared<Impl>(std::move(configuration))) {}

AdaptiveIntelligenceScheduler::AdaptiveIntelligenceScheduler() : AdaptiveIntelligenceScheduler(fallback()) {}

AdaptiveIntelligenceScheduler::~AdaptiveIntelligenceScheduler() = default;

// Claims work on a claim thread and delivers the result, or the exception thrown, through the
// future. The task owns a share of the store but holds only a plain Impl pointer, so it does not
// keep the scheduler alive; Impl's destructor settles the claim threads before its fields go.
std::future<ScheduledIntelligenceClaimResult> AdaptiveIntelligenceScheduler::leaseWork(
    std::shared_ptr<const LibraryStore> store, std::string capabilityID, IntelligenceResourceProfile profile,
    std::string ownerName, SystemTime now) {
    auto promise = std::make_shared<std::promise<ScheduledIntelligenceClaimResult>>();
    auto future = promise->get_future();
    Impl* impl = m_impl.get();
    impl->claims->launch("lease-work", [=, store = std::move(store)](std::stop_token) {
        try {
            promise->set_value(impl->leaseWork(store, capabilityID, profile, ownerName, now));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

std::future<std::optional<LibraryIntelligenceTarget>> AdaptiveIntelligenceScheduler::resolveTarget(
    LibraryIntelligenceWork work, std::shared_ptr<const LibraryStore> store, SystemTime now, std::string ownerName) {
    auto promise = std::make_shared<std::promise<std::optional<LibraryIntelligenceTarget>>>();
    auto future = promise->get_future();
    Impl* impl = m_impl.get();
    // The captured shared pointer keeps the store alive until the task, which uses it by
    // reference, has ended.
    impl->claims->launch("resolve-target", [=, store = std::move(store)](std::stop_token) {
        try {
            promise->set_value(impl->resolveTarget(*store, work, now, ownerName));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

// The future becomes ready only after the dispatch pass that follows the release. An unknown ID,
// such as a lease released twice, completes at once without a pass.
std::future<void> AdaptiveIntelligenceScheduler::releaseLease(const Uuid& leaseID) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    Impl* impl = m_impl.get();
    const bool posted = impl->executor.post([impl, leaseID, promise] {
        const auto it = impl->activeLeases.find(leaseID);
        if (it == impl->activeLeases.end()) {
            promise->set_value();
            return;
        }
        // The store is copied out first because erasing the lease destroys its entry. The erase in
        // turn comes before the pass, so that capacity no longer counts this lease.
        auto store = it->second.store;
        impl->activeLeases.erase(it);
        impl->claims->launch("request-dispatch", [impl, store, promise](std::stop_token) {
            impl->requestDispatch(store);
            promise->set_value();
        });
    });
    // When the executor refuses the task, the promise would otherwise be destroyed unset and get()
    // would throw broken_promise.
    if (!posted) promise->set_value();
    return future;
}

// The future says only that the pass has ended, not whether a signal was sent.
std::future<void> AdaptiveIntelligenceScheduler::requestDispatch(std::shared_ptr<const LibraryStore> store) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    Impl* impl = m_impl.get();
    impl->claims->launch("request-dispatch", [impl, store = std::move(store), promise](std::stop_token) {
        impl->requestDispatch(store);
        promise->set_value();
    });
    return future;
}

std::shared_ptr<IntelligenceDispatchStream> AdaptiveIntelligenceScheduler::dispatchSignals() {
    const Uuid streamID = Uuid::random();
    // The stream may outlive the scheduler, so its callback holds a weak pointer and does nothing
    // once Impl is gone.
    std::weak_ptr<Impl> weak = m_impl;
    auto stream = std::make_shared<IntelligenceDispatchStream>([weak, streamID] {
        // May run on any thread: only hop onto the scheduler.
        if (auto impl = weak.lock()) {
            Impl* raw = impl.get();
            raw->executor.post([raw, streamID] { raw->removeDispatchContinuation(streamID); });
        }
    });
    // Registration finishes before the stream is returned, so a held ID is already in it. The map
    // refers to it weakly, and the caller's pointer has to keep it alive.
    m_impl->onExecutor([&] { m_impl->registerDispatchContinuation(stream, streamID); });
    return stream;
}

// Gives the target of the last recorded deferral, which may be out of date: neither a grant nor an
// empty claim clears it.
std::future<std::optional<LibraryIntelligenceTarget>> AdaptiveIntelligenceScheduler::latestDeferralTarget(std::string capabilityID) {
    Impl* impl = m_impl.get();
    return impl->executor.submit([impl, capabilityID]() -> std::optional<LibraryIntelligenceTarget> {
        const auto it = impl->latestDeferralTargets.find(capabilityID);
        if (it == impl->latestDeferralTargets.end()) return std::nullopt;
        return it->second;
    });
}

// Changes only the stored fields, which count from the next decision on. No dispatch pass starts
// here, so waiting work needs a separate requestDispatch after a wake or a drop in pressure.
std::future<void> AdaptiveIntelligenceScheduler::recordEnvironmentEvent(DeviceEnvironmentEvent event) {
    Impl* impl = m_impl.get();
    return impl->executor.submit([impl, event] {
        switch (event.kind()) {
        case DeviceEnvironmentEvent::Kind::memoryPressure:
            // An event without a level leaves the last known pressure in force.
            if (auto level = event.memoryPressureLevel()) impl->memoryPressure = *level;
            break;
        case DeviceEnvironmentEvent::Kind::willSleep: impl->sleeping = true; break;
        case DeviceEnvironmentEvent::Kind::didWake: impl->sleeping = false; break;
        default: break;  // thermal, power and volumes are read fresh at every evaluation
        }
    });
}

// Ending playback does not itself signal waiting capabilities; that takes a dispatch pass.
std::future<void> AdaptiveIntelligenceScheduler::setPlaybackActive(bool active) {
    Impl* impl = m_impl.get();
    return impl->executor.submit([impl, active] { impl->playbackActive = active; });
}

// Returns the snapshot as the providers give it, without the pressure, playback and sleep fields
// that a decision lays over it.
DeviceEnvironmentSnapshot AdaptiveIntelligenceScheduler::environmentSnapshot(const std::string& sourcePath,
                                                                             const IntelligenceResourceProfile& profile) {
    return m_impl->onExecutor([&] { return m_impl->environmentSnapshot(sourcePath, profile); });
}

IntelligenceAdmission AdaptiveIntelligenceScheduler::deferralDecision(const LibraryIntelligenceWork& work,
                                                                      const IntelligenceResourceProfile& profile,
                                                                      const std::string& sourcePath) {
    return m_impl->onExecutor([&] { return m_impl->deferralDecision(work, profile, sourcePath); });
}

// Copies everything in one executor task so that the values belong together. The stream count
// includes a closed stream that someone still holds, although grantDispatch would pass it over.
AdaptiveIntelligenceScheduler::Status AdaptiveIntelligenceScheduler::status() {
    return m_impl->onExecutor([&] {
        Status s;
        s.waitingCapabilities = m_impl->waitingCapabilities;
        s.activeLeaseCount = m_impl->activeLeases.size();
        for (const auto& [id, weak] : m_impl->dispatchContinuations)
            if (!weak.expired()) ++s.openStreamCount;
        s.pendingDispatchCapabilityID = m_impl->pendingDispatchCapabilityID;
        s.latestDeferralTargets = m_impl->latestDeferralTargets;
        s.memoryPressure = m_impl->memoryPressure;
        s.playbackActive = m_impl->playbackActive;
        s.sleeping = m_impl->sleeping;
        return s;
    });
}

}  // namespace tovrin
