#pragma once
// --device FILE: a fixed device snapshot (JSON, as snapshotFromJson reads it)
// for the commands that run the scheduler, in place of this computer's.
#include "command_registry.h"

#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

namespace tovrin::dev {

// Points the scheduler at the snapshot of --device when it is given.
inline void applyDeviceOption(const Arguments& a, AdaptiveIntelligenceScheduler::Configuration& scheduling) {
    const auto device = a.value("device");
    if (!device) return;
    DeviceEnvironmentSnapshot snapshot;
    try {
        snapshot = snapshotFromJson(readJsonFile(*device));
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw CommandError("--device " + *device + " is not a device snapshot: " + e.what());
    }
    scheduling.snapshotProvider = [snapshot](const std::string&) { return snapshot; };
}

}  // namespace tovrin::dev
