/*
 * Answers whether one work item may run now and with how many units. Checks that bind every
 * priority come first: sleep, volume, disk, critical memory or heat, and playback where the
 * profile asks for it. The priority then adds its own limits, from none for interactive work to
 * the strictest for maintenance. The first rule that matches gives the reported reason, so the
 * order of the tests decides what callers see.
 */
#include "Tovrin/intelligence/adaptive_intelligence_policy.h"

#include <algorithm>

namespace tovrin {
namespace {

IntelligenceAdmission defer(IntelligenceDeferralReason reason) { return {0, reason}; }
IntelligenceAdmission run(std::int64_t units) { return {units, std::nullopt}; }

}  // namespace

std::int64_t AdaptiveIntelligencePolicy::requiredDiskBytes(std::int64_t megabytes) const {
    constexpr std::int64_t kMegabyte = 1'048'576;
    std::int64_t bytes = 0;
    if (megabytes < 0) bytes = 0;
    else if (__builtin_mul_overflow(megabytes, kMegabyte * 2, &bytes)) bytes = INT64_MAX;
    // With the default minimum, 500 megabytes need 1,048,576,000 bytes, which is less, so the
    // minimum stands; 600 need 1,258,291,200 and raise it. A negative estimate counts as 0.
    return std::max(minimumFreeDiskBytes, bytes);
}

IntelligenceAdmission AdaptiveIntelligencePolicy::decision(LibraryIntelligencePriority priority,
                                                           const IntelligenceResourceProfile& profile,
                                                           const DeviceEnvironmentSnapshot& s,
                                                           IntelligenceExecutionContext context,
                                                           LibraryIntelligenceWorkScale workScale) const {
    using R = IntelligenceDeferralReason;
    if (s.sleeping) return defer(R::sleeping);
    if (!s.volumeAvailable) return defer(R::volumeUnavailable);
    if (s.availableDiskBytes < requiredDiskBytes(profile.estimatedTemporaryDiskMegabytes)) return defer(R::insufficientDisk);
    if (s.memoryPressure == DeviceMemoryPressure::critical) return defer(R::memoryPressure);
    if (s.thermal == DeviceThermalCondition::critical) return defer(R::thermalPressure);
    if (s.playbackActive && profile.defersDuringPlayback) return defer(R::playbackActive);

    switch (priority) {
    case LibraryIntelligencePriority::interactive:
        return run(1);
    case LibraryIntelligencePriority::nearline: {
        const bool warning = s.memoryPressure == DeviceMemoryPressure::warning;
        if (warning) {
            const auto admission = context == IntelligenceExecutionContext::backgroundAgent ? profile.backgroundWarningAdmission
                                                                                              : profile.foregroundWarningAdmission;
            if (admission == IntelligenceWarningAdmissionPolicy::deferred) return defer(R::memoryPressure);
            // Bounded admission lets small work through a memory warning but holds back sustained
            // work. What passes is capped at one unit below.
            if (admission == IntelligenceWarningAdmissionPolicy::boundedUnits && workScale == LibraryIntelligenceWorkScale::sustained)
                return defer(R::memoryPressure);
        }
        if (s.thermal == DeviceThermalCondition::serious) return defer(R::thermalPressure);
        if (s.lowPowerMode && profile.defersInLowPowerMode) return defer(R::lowPowerMode);
        // A quarter of the processors, rounded down and at least 1: 16 give 4, 7 give 1. With a
        // profile maximum of 2, the 16 processors end at 2 units.
        const std::int64_t share = s.activeProcessorCount >= 4 ? s.activeProcessorCount / 4 : 1;
        const std::int64_t cap = warning ? 1 : profile.maximumConcurrency;
        return run(std::min(share, cap));
    }
    case LibraryIntelligencePriority::maintenance:
    default:
        // Playback and low power defer maintenance whatever the profile says, unlike the tests
        // above that ask it first.
        if (s.playbackActive) return defer(R::playbackActive);
        if (s.lowPowerMode) return defer(R::lowPowerMode);
        if (s.powerSource == DevicePowerSource::battery) return defer(R::batteryPower);
        if (s.memoryPressure == DeviceMemoryPressure::warning) return defer(R::memoryPressure);
        // Critical heat has already returned, so this line turns away the conditions between
        // nominal and critical.
        if (s.thermal == DeviceThermalCondition::nominal) return run(1);
        return defer(R::thermalPressure);
    }
}

}  // namespace tovrin
