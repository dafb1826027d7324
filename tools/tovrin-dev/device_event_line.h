/*
 * Turns one line of JSON into a DeviceEnvironmentEvent, or throws a CommandError saying what is
 * wrong with the line. The shape is checked first, then the event name is looked up, and only then
 * are the fields that this kind of event uses read, through one shared reader for optional text.
 * Fields that a kind does not use are ignored, so a stray "level" on didWake does no harm.
 */
#pragma once
// One device event as a line of JSON, the form the scripts of
// `library watch` and `appstate launch --events` feed in.

#include "command_registry.h"

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"

#include <optional>
#include <string>

namespace tovrin::dev {

// {"event":"volumeMounted","mountPath":"/media/disk","volumeIdentifier":"3f1c…"}, {"event":"didWake"},
// {"event":"memoryPressure","level":"warning"}; absent or null fields are absent.
inline DeviceEnvironmentEvent parseEvent(const std::string& line) {
    Json value;
    try {
        value = Json::parse(line);
    } catch (const std::exception&) {
        throw CommandError("an event line is not JSON: " + line);
    }
    // The order matters: "event" is looked up only once the value is known to be an object that
    // has it.
    if (!value.is_object() || !value.contains("event") || !value["event"].is_string())
        throw CommandError("an event line needs an \"event\" name: " + line);
    const auto text = [&](const char* key) -> std::optional<std::string> {
        // value is not const, and indexing it with a missing key would insert that key, so
        // contains is asked first.
        if (!value.contains(key) || value[key].is_null()) return std::nullopt;
        if (!value[key].is_string()) throw CommandError(std::string("\"") + key + "\" must be text: " + line);
        return value[key].get<std::string>();
    };
    const auto kind = json::enumFromRaw(value["event"].get<std::string>(), kDeviceEnvironmentEventKindNames);
    if (!kind) throw CommandError("unknown event " + value["event"].dump());
    using Kind = DeviceEnvironmentEvent::Kind;
    switch (*kind) {
    case Kind::volumeMounted: return DeviceEnvironmentEvent::volumeMounted({text("mountPath"), text("volumeIdentifier")});
    case Kind::volumeUnmounted:
        return DeviceEnvironmentEvent::volumeUnmounted({text("mountPath"), text("volumeIdentifier")});
    case Kind::memoryPressure: {
        // A missing level becomes empty text and ends in the same error as an unknown one such as
        // "high".
        const auto level = json::enumFromRaw(text("level").value_or(""), kDeviceMemoryPressureNames);
        if (!level) throw CommandError("memoryPressure needs a \"level\" of normal, warning or critical");
        return DeviceEnvironmentEvent::memoryPressure(*level);
    }
    case Kind::didWake: return DeviceEnvironmentEvent::didWake();
    case Kind::willSleep: return DeviceEnvironmentEvent::willSleep();
    case Kind::thermalStateChanged: return DeviceEnvironmentEvent::thermalStateChanged();
    case Kind::powerStateChanged: return DeviceEnvironmentEvent::powerStateChanged();
    }
    // Reached only by a kind without a case above; a new kind needs its own case there.
    throw CommandError("unknown event");
}

}  // namespace tovrin::dev
