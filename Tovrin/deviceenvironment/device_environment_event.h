/*
 * Models one device change as a kind plus the payload that kind calls for. Events are built
 * through the named factories, which pair each kind with its payload and leave the other one
 * empty, so readers can rely on kind() to tell which accessor holds a value. A name table supplies
 * the text for each kind when an event is turned into JSON.
 */
#pragma once
// Device changes learned from the system as they happen.

#include "Tovrin/deviceenvironment/device_environment_snapshot.h"

#include <optional>
#include <string>

namespace tovrin {

// Either field may be missing on its own, so a reader must check both before use.
struct DeviceVolumeTransition {
    std::optional<std::string> mountPath;         // cleaned, no trailing separator
    std::optional<std::string> volumeIdentifier;  // lower-case UUID text as UTF-8 bytes

    friend bool operator==(const DeviceVolumeTransition&, const DeviceVolumeTransition&) = default;
};

class DeviceEnvironmentEvent {
public:
    // A new kind needs a factory here and a row in kDeviceEnvironmentEventKindNames, whose count
    // must grow with it.
    enum class Kind { volumeMounted = 1, volumeUnmounted, memoryPressure, didWake, willSleep, thermalStateChanged, powerStateChanged };

    // The trailing {} is an empty memory-pressure level; the transition is moved into the event.
    static DeviceEnvironmentEvent volumeMounted(DeviceVolumeTransition t) { return {Kind::volumeMounted, std::move(t), {}}; }
    static DeviceEnvironmentEvent volumeUnmounted(DeviceVolumeTransition t) { return {Kind::volumeUnmounted, std::move(t), {}}; }
    static DeviceEnvironmentEvent memoryPressure(DeviceMemoryPressure level) { return {Kind::memoryPressure, {}, level}; }
    static DeviceEnvironmentEvent didWake() { return {Kind::didWake, {}, {}}; }
    static DeviceEnvironmentEvent willSleep() { return {Kind::willSleep, {}, {}}; }
    static DeviceEnvironmentEvent thermalStateChanged() { return {Kind::thermalStateChanged, {}, {}}; }
    static DeviceEnvironmentEvent powerStateChanged() { return {Kind::powerStateChanged, {}, {}}; }

    Kind kind() const { return m_kind; }
    // Present exactly for volumeMounted and volumeUnmounted.
    const std::optional<DeviceVolumeTransition>& volume() const { return m_volume; }
    // Present exactly for memoryPressure.
    std::optional<DeviceMemoryPressure> memoryPressureLevel() const { return m_memoryPressure; }

    // Compares kind and payloads, so two didWake events are equal while two volumeMounted events
    // with different paths are not.
    friend bool operator==(const DeviceEnvironmentEvent&, const DeviceEnvironmentEvent&) = default;

private:
    // Private because it would accept a mismatched pair, such as didWake with a volume.
    DeviceEnvironmentEvent(Kind kind, std::optional<DeviceVolumeTransition> volume, std::optional<DeviceMemoryPressure> level)
        : m_kind(kind), m_volume(std::move(volume)), m_memoryPressure(level) {}

    Kind m_kind;
    std::optional<DeviceVolumeTransition> m_volume;
    std::optional<DeviceMemoryPressure> m_memoryPressure;
};

// The second template argument is the number of rows, one for each Kind.
inline constexpr json::EnumNames<DeviceEnvironmentEvent::Kind, 7> kDeviceEnvironmentEventKindNames{{
    {DeviceEnvironmentEvent::Kind::volumeMounted, "volumeMounted"},
    {DeviceEnvironmentEvent::Kind::volumeUnmounted, "volumeUnmounted"},
    {DeviceEnvironmentEvent::Kind::memoryPressure, "memoryPressure"},
    {DeviceEnvironmentEvent::Kind::didWake, "didWake"},
    {DeviceEnvironmentEvent::Kind::willSleep, "willSleep"},
    {DeviceEnvironmentEvent::Kind::thermalStateChanged, "thermalStateChanged"},
    {DeviceEnvironmentEvent::Kind::powerStateChanged, "powerStateChanged"},
}};

// {"event":"volumeMounted","mountPath":…,"volumeIdentifier":…|null}, {"event":"memoryPressure","level":…}, {"event":"didWake"}.
Json toJson(const DeviceEnvironmentEvent& event);

}  // namespace tovrin
