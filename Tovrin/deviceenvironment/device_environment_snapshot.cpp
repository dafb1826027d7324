/*
 * Samples the device's current conditions from sysfs, statvfs and stat, and converts such samples
 * to and from JSON. The capture path takes each raw reading and passes it through a small mapping
 * function that touches no device, so the mappings can be checked with plain values. A reading
 * that is absent falls to a default and raises no error, while decoding is strict and throws on a
 * missing or mistyped field. No state is kept between calls.
 */
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"

#include "Tovrin/deviceenvironment/detail/platform_readers.h"

#include <sys/stat.h>

#include <algorithm>

namespace tovrin {
namespace {

// The location with its last path component removed.
std::string containingFolder(std::string location) {
    while (location.size() > 1 && location.back() == '/') location.pop_back();
    // With trailing slashes gone, "/media/a/clip.mov" has its last slash at index 8 and gives
    // "/media/a". "clip.mov" has none and gives ".", and "/clip.mov" needs its own case because
    // substr(0, 0) would be empty.
    const auto slash = location.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return location.substr(0, slash);
}

// An absent key is tested first so that it gets its own message. The decoder's error is caught
// only to be replaced by one that names the field.
template <typename E, std::size_t N>
E decodeField(const Json& json, const char* key, const json::EnumNames<E, N>& names) {
    if (!json.contains(key)) throw json::DecodingError(std::string("snapshot: missing \"") + key + "\"");
    try {
        return json::decodeEnum(json.at(key), names);
    } catch (const json::DecodingError&) {
        throw json::DecodingError(std::string("snapshot: \"") + key + "\" is not a known case");
    }
}

bool decodeBool(const Json& json, const char* key) {
    if (!json.contains(key) || !json.at(key).is_boolean())
        throw json::DecodingError(std::string("snapshot: \"") + key + "\" must be true or false");
    return json.at(key).get<bool>();
}

std::int64_t decodeInt(const Json& json, const char* key) {
    if (!json.contains(key) || !json.at(key).is_number_integer())
        throw json::DecodingError(std::string("snapshot: \"") + key + "\" must be an integer");
    // An unsigned value above INT64_MAX, such as 9223372036854775808, would turn negative in the
    // conversion below, so it is refused while still unsigned.
    if (json.at(key).is_number_unsigned() && json.at(key).get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw json::DecodingError(std::string("snapshot: \"") + key + "\" is out of range");
    return json.at(key).get<std::int64_t>();
}

}  // namespace

DevicePowerSource powerSourceFromProvidingType(const std::optional<std::string>& providingType) {
    if (!providingType) return DevicePowerSource::unknown;
    if (*providingType == "Battery Power") return DevicePowerSource::battery;
    if (*providingType == "AC Power" || *providingType == "UPS Power") return DevicePowerSource::external;
    return DevicePowerSource::unknown;
}

DeviceThermalCondition thermalConditionFromRaw(int rawState) {
    switch (rawState) {
    case 0: return DeviceThermalCondition::nominal;
    case 1: return DeviceThermalCondition::fair;
    case 2: return DeviceThermalCondition::serious;
    case 3: return DeviceThermalCondition::critical;
    default: return DeviceThermalCondition::serious;
    }
}

std::int64_t availableDiskBytesFrom(std::optional<std::int64_t> forImportantUsage, std::optional<std::int64_t> available) {
    std::optional<std::int64_t> best;
    // Starting from 0 changes nothing because only values of zero or more get this far. 500 and
    // 800 give 800; -1 and an absent value leave best empty, which differs from a real 0.
    for (auto value : {forImportantUsage, available})
        if (value && *value >= 0) best = std::max(best.value_or(0), *value);
    return best.value_or(INT64_MAX);
}

DevicePowerSource currentPowerSource(const DeviceEnvironmentReaders& readers) {
    return powerSourceFromProvidingType(detail::providingPowerSourceType(readers.sysfsRoot));
}

DeviceEnvironmentSnapshot DeviceEnvironmentSnapshot::capture(const std::string& location, const DeviceEnvironmentReaders& readers) {
    // Space and presence are read for the folder, so the file at location need not exist yet.
    const std::string folder = containingFolder(location);
    DeviceEnvironmentSnapshot snapshot;
    snapshot.powerSource = currentPowerSource(readers);
    // Linux has one free-space figure; it serves for both capacities.
    const auto free = detail::statvfsAvailableBytes(folder);
    snapshot.availableDiskBytes = availableDiskBytesFrom(free, free);
    snapshot.thermal = thermalConditionFromRaw(detail::thermalRawState(readers.sysfsRoot));
    // Relaxed order is enough because the flag is read on its own and publishes no other data.
    snapshot.lowPowerMode = readers.lowPowerMode && readers.lowPowerMode->load(std::memory_order_relaxed);
    struct stat info {};
    // This is the field that shows a missing volume: the disk figure cannot, since an unreadable
    // one becomes INT64_MAX.
    snapshot.volumeAvailable = ::stat(folder.c_str(), &info) == 0;
    snapshot.activeProcessorCount = detail::activeProcessorCount();
    snapshot.memoryPressure = DeviceMemoryPressure::normal;
    snapshot.playbackActive = false;
    snapshot.sleeping = false;
    return snapshot;
}

// The keys must stay the same as those snapshotFromJson asks for; enums go out by name, so
// renumbering them does not change the JSON.
Json toJson(const DeviceEnvironmentSnapshot& s) {
    return Json{
        {"thermal", json::enumRaw(s.thermal, kDeviceThermalConditionNames)},
        {"lowPowerMode", s.lowPowerMode},
        {"memoryPressure", json::enumRaw(s.memoryPressure, kDeviceMemoryPressureNames)},
        {"powerSource", json::enumRaw(s.powerSource, kDevicePowerSourceNames)},
        {"availableDiskBytes", s.availableDiskBytes},
        {"volumeAvailable", s.volumeAvailable},
        {"playbackActive", s.playbackActive},
        {"sleeping", s.sleeping},
        {"activeProcessorCount", s.activeProcessorCount},
    };
}

// Every field is required and extra keys are ignored. Fields are checked in the order below, so
// with several bad ones the error names the first.
DeviceEnvironmentSnapshot snapshotFromJson(const Json& json) {
    if (!json.is_object()) throw json::DecodingError("snapshot: expected an object");
    DeviceEnvironmentSnapshot s;
    s.thermal = decodeField(json, "thermal", kDeviceThermalConditionNames);
    s.lowPowerMode = decodeBool(json, "lowPowerMode");
    s.memoryPressure = decodeField(json, "memoryPressure", kDeviceMemoryPressureNames);
    s.powerSource = decodeField(json, "powerSource", kDevicePowerSourceNames);
    s.availableDiskBytes = decodeInt(json, "availableDiskBytes");
    s.volumeAvailable = decodeBool(json, "volumeAvailable");
    s.playbackActive = decodeBool(json, "playbackActive");
    s.sleeping = decodeBool(json, "sleeping");
    const auto processors = decodeInt(json, "activeProcessorCount");
    // The range is tested at 64 bits because the cast to int would turn 4294967297 into 1.
    if (processors < INT32_MIN || processors > INT32_MAX) throw json::DecodingError("snapshot: \"activeProcessorCount\" is out of range");
    s.activeProcessorCount = static_cast<int>(processors);
    return s;
}

}  // namespace tovrin
