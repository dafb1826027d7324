/*
 * Plain value types that a capability descriptor carries to state its memory, disk, GPU and
 * concurrency needs. A default-constructed profile is balanced, claims no GPU or memory, runs one
 * unit at a time and defers neither for playback nor for low power mode.
 */
#pragma once
// What one unit of a capability's work needs, and how it yields to device pressure.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrin {

enum class IntelligenceResourceIntensity { light = 1, balanced, intensive };

// The size argument is the row count, so a new intensity needs both a row and a larger number.
inline constexpr json::EnumNames<IntelligenceResourceIntensity, 3> kIntelligenceResourceIntensityNames{{
    {IntelligenceResourceIntensity::light, "light"},
    {IntelligenceResourceIntensity::balanced, "balanced"},
    {IntelligenceResourceIntensity::intensive, "intensive"},
}};

enum class IntelligenceStorageScope { sourceVolume = 1, applicationSupport };

// How nearline work is admitted while memory pressure is at warning level.
enum class IntelligenceWarningAdmissionPolicy { deferred = 1, boundedUnits, serial };

struct IntelligenceResourceProfile {
    IntelligenceResourceIntensity intensity = IntelligenceResourceIntensity::balanced;
    bool usesGPU = false;
    std::int64_t estimatedPeakMemoryMegabytes = 0;
    std::int64_t estimatedTemporaryDiskMegabytes = 0;
    IntelligenceStorageScope storageScope = IntelligenceStorageScope::sourceVolume;
    std::int64_t maximumConcurrency = 1;
    IntelligenceWarningAdmissionPolicy foregroundWarningAdmission = IntelligenceWarningAdmissionPolicy::serial;
    IntelligenceWarningAdmissionPolicy backgroundWarningAdmission = IntelligenceWarningAdmissionPolicy::serial;
    bool defersDuringPlayback = false;
    bool defersInLowPowerMode = false;

    // Compares all fields, and descriptor equality includes it: two descriptors differing only in
    // maximumConcurrency, 1 against 2, are unequal.
    friend bool operator==(const IntelligenceResourceProfile&, const IntelligenceResourceProfile&) = default;
};

}  // namespace tovrin
