#pragma once
// The device conditions background work depends on, and one synchronous
// sample of them.
//
//   DeviceEnvironmentReaders readers;            // real /sys, no power-profile flag
//   auto snapshot = DeviceEnvironmentSnapshot::capture("/media/a/clip.mov", readers);

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

enum class DeviceThermalCondition { nominal = 1, fair, serious, critical };
enum class DevicePowerSource { external = 1, battery, unknown };
enum class DeviceMemoryPressure { normal = 1, warning, critical };

inline constexpr json::EnumNames<DeviceThermalCondition, 4> kDeviceThermalConditionNames{{
    {DeviceThermalCondition::nominal, "nominal"},
    {DeviceThermalCondition::fair, "fair"},
    {DeviceThermalCondition::serious, "serious"},
    {DeviceThermalCondition::critical, "critical"},
}};
inline constexpr json::EnumNames<DevicePowerSource, 3> kDevicePowerSourceNames{{
    {DevicePowerSource::external, "external"},
    {DevicePowerSource::battery, "battery"},
    {DevicePowerSource::unknown, "unknown"},
}};
inline constexpr json::EnumNames<DeviceMemoryPressure, 3> kDeviceMemoryPressureNames{{
    {DeviceMemoryPressure::normal, "normal"},
    {DeviceMemoryPressure::warning, "warning"},
    {DeviceMemoryPressure::critical, "critical"},
}};

// "Battery Power" → battery, "AC Power" and "UPS Power" → external, anything
// else (any other letter case, a trailing blank, no text) → unknown.
DevicePowerSource powerSourceFromProvidingType(const std::optional<std::string>& providingType);

// Raw thermal states 0–3 are nominal…critical; anything else counts as serious.
DeviceThermalCondition thermalConditionFromRaw(int rawState);

// Larger of the present, non-negative capacities; INT64_MAX when none is, so
// the disk test never defers on an unreadable volume.
std::int64_t availableDiskBytesFrom(std::optional<std::int64_t> forImportantUsage, std::optional<std::int64_t> available);

// Where capture reads the platform. Tests point the roots at fixture trees.
struct DeviceEnvironmentReaders {
    std::string sysfsRoot = "/sys";
    // Cached power-saver flag kept current by the power-profile watcher; capture
    // only loads it. Null means false.
    std::shared_ptr<const std::atomic<bool>> lowPowerMode;
};

struct DeviceEnvironmentSnapshot {
    DeviceThermalCondition thermal = DeviceThermalCondition::nominal;
    bool lowPowerMode = false;
    DeviceMemoryPressure memoryPressure = DeviceMemoryPressure::normal;
    DevicePowerSource powerSource = DevicePowerSource::unknown;
    std::int64_t availableDiskBytes = INT64_MAX;
    bool volumeAvailable = false;
    bool playbackActive = false;
    bool sleeping = false;
    int activeProcessorCount = 1;

    friend bool operator==(const DeviceEnvironmentSnapshot&, const DeviceEnvironmentSnapshot&) = default;

    // Samples the conditions for the folder that holds location; memory
    // pressure is normal and playback and sleep are false (the caller overlays
    // them). Synchronous and cheap: one stat, one statvfs, a few sysfs reads.
    // Never fails. Any thread.
    static DeviceEnvironmentSnapshot capture(const std::string& location, const DeviceEnvironmentReaders& readers = {});
};

// Reads the providing power source from the readers' sysfs root.
DevicePowerSource currentPowerSource(const DeviceEnvironmentReaders& readers = {});

Json toJson(const DeviceEnvironmentSnapshot& snapshot);
// Throws json::DecodingError naming the bad field.
DeviceEnvironmentSnapshot snapshotFromJson(const Json& json);

}  // namespace tovrin
