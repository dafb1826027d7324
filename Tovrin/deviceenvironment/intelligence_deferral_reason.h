#pragma once
// Why background intelligence work is held back, and the process it runs in.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string_view>

namespace tovrin {

enum class IntelligenceDeferralReason {
    sleeping = 1,
    volumeUnavailable,
    cloudInputUnavailable,
    insufficientDisk,
    memoryPressure,
    thermalPressure,
    lowPowerMode,
    playbackActive,
    batteryPower,
    capacity,
    queueOrder,
    ownershipHandoff,
};

inline constexpr json::EnumNames<IntelligenceDeferralReason, 12> kIntelligenceDeferralReasonNames{{
    {IntelligenceDeferralReason::sleeping, "sleeping"},
    {IntelligenceDeferralReason::volumeUnavailable, "volumeUnavailable"},
    {IntelligenceDeferralReason::cloudInputUnavailable, "cloudInputUnavailable"},
    {IntelligenceDeferralReason::insufficientDisk, "insufficientDisk"},
    {IntelligenceDeferralReason::memoryPressure, "memoryPressure"},
    {IntelligenceDeferralReason::thermalPressure, "thermalPressure"},
    {IntelligenceDeferralReason::lowPowerMode, "lowPowerMode"},
    {IntelligenceDeferralReason::playbackActive, "playbackActive"},
    {IntelligenceDeferralReason::batteryPower, "batteryPower"},
    {IntelligenceDeferralReason::capacity, "capacity"},
    {IntelligenceDeferralReason::queueOrder, "queueOrder"},
    {IntelligenceDeferralReason::ownershipHandoff, "ownershipHandoff"},
}};

inline const char* rawValue(IntelligenceDeferralReason reason) { return json::enumRaw(reason, kIntelligenceDeferralReasonNames); }
// Case-sensitive; any other text gives no reason.
inline std::optional<IntelligenceDeferralReason> intelligenceDeferralReasonFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kIntelligenceDeferralReasonNames);
}

// The clause job texts place after "because"; no final full stop.
const char* phrase(IntelligenceDeferralReason reason);
// True for capacity and queueOrder: the work waits for other work, not for the device.
bool isSchedulingWait(IntelligenceDeferralReason reason);

enum class IntelligenceExecutionContext { foregroundApp = 1, backgroundAgent };

inline constexpr json::EnumNames<IntelligenceExecutionContext, 2> kIntelligenceExecutionContextNames{{
    {IntelligenceExecutionContext::foregroundApp, "foregroundApp"},
    {IntelligenceExecutionContext::backgroundAgent, "backgroundAgent"},
}};

}  // namespace tovrin
