#pragma once
// Linux readers behind the snapshot; each takes its root so tests can use fixture trees.

#include <cstdint>
#include <optional>
#include <string>

namespace tovrin::detail {

// "AC Power", "UPS Power", "Battery Power" or nothing, from
// <sysfsRoot>/class/power_supply/*/{type,online,status}.
std::optional<std::string> providingPowerSourceType(const std::string& sysfsRoot);

// 0 nominal, 1 fair, 2 serious, 3 critical, the worst over
// <sysfsRoot>/class/thermal/thermal_zone*; 0 without zones.
int thermalRawState(const std::string& sysfsRoot);

// f_bavail × f_frsize of statvfs, clamped to INT64_MAX; nothing when statvfs fails.
std::optional<std::int64_t> statvfsAvailableBytes(const std::string& folder);

// CPUs in this process's affinity mask, else the online count.
int activeProcessorCount();

// Whole file, or nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path);

}  // namespace tovrin::detail
