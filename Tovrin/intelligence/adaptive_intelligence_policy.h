#pragma once
// The pure deferral decision for one work item on one device snapshot.

#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligencework/intelligence_resource_profile.h"
#include "Tovrin/intelligencework/library_intelligence_priority.h"

#include <cstdint>
#include <optional>

namespace tovrin {

struct IntelligenceAdmission {
    std::int64_t allowedConcurrency = 0;          // 0 whenever a reason is given
    std::optional<IntelligenceDeferralReason> reason;

    friend bool operator==(const IntelligenceAdmission&, const IntelligenceAdmission&) = default;
};

struct AdaptiveIntelligencePolicy {
    static constexpr std::int64_t kSchedulerMinimumFreeDiskBytes = 1'073'741'824;

    // Below this much free space no work runs, whatever it needs.
    std::int64_t minimumFreeDiskBytes = kSchedulerMinimumFreeDiskBytes;

    // Either run with at most allowedConcurrency units, or a reason. Pure; never fails.
    IntelligenceAdmission decision(LibraryIntelligencePriority priority, const IntelligenceResourceProfile& profile,
                                   const DeviceEnvironmentSnapshot& snapshot, IntelligenceExecutionContext context,
                                   LibraryIntelligenceWorkScale workScale) const;

    // max(minimum, 2 × megabytes × 1 MiB), saturating at INT64_MAX instead of wrapping.
    std::int64_t requiredDiskBytes(std::int64_t estimatedTemporaryDiskMegabytes) const;
};

}  // namespace tovrin
