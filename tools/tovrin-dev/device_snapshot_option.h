#pragma once
// --device FILE: a fixed device snapshot (JSON, as snapshotFromJson reads it)
// for the commands that run the scheduler, in place of this computer's; the
// schedulers of the commands without it.
#include "command_registry.h"

#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

#include "tests/support/room_to_spare.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tovrin::dev {

// Set by the tests' runs: this computer's snapshots, with room to spare on
// every disk, so a run never defers its work because the shared disk it runs
// on is nearly full.
inline constexpr char kRoomToSpareVariable[] = "TOVRIN_DEV_ROOM_TO_SPARE";

// The computer's snapshots with room to spare when kRoomToSpareVariable is
// "1"; else none (the scheduler's own live ones).
inline IntelligenceSnapshotProvider roomToSpareSnapshots() {
    const char* value = std::getenv(kRoomToSpareVariable);
    if (!value || std::string_view(value) != "1") return {};
    return test::snapshotsWithRoomToSpare();
}

inline void applyRoomToSpare(AdaptiveIntelligenceScheduler::Configuration& scheduling) {
    if (auto snapshots = roomToSpareSnapshots()) scheduling.snapshotProvider = std::move(snapshots);
}

// The scheduler of a command that gives no --device.
inline std::shared_ptr<AdaptiveIntelligenceScheduler> makeScheduler(AdaptiveIntelligenceScheduler::Configuration scheduling = {}) {
    applyRoomToSpare(scheduling);
    return std::make_shared<AdaptiveIntelligenceScheduler>(std::move(scheduling));
}

// Points the scheduler at the snapshot of --device when it is given, else as
// applyRoomToSpare.
inline void applyDeviceOption(const Arguments& a, AdaptiveIntelligenceScheduler::Configuration& scheduling) {
    applyRoomToSpare(scheduling);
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
