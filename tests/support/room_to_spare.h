#pragma once
// Schedulers that see this computer as it is except for its free space: every
// disk has room to spare. Work a test starts is never deferred because the
// shared disk it runs on is nearly full; tests of low storage give their own
// snapshot.
//
//   auto scheduler = test::schedulerWithRoomToSpare();
//   configuration.snapshotProvider = test::snapshotsWithRoomToSpare();

#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

#include <memory>
#include <string>
#include <utility>

namespace tovrin::test {

// This computer's snapshot of the location (power, heat, whether its folder
// exists), with the most free space a snapshot can state.
inline IntelligenceSnapshotProvider snapshotsWithRoomToSpare() {
    return [](const std::string& location) { return DeviceEnvironmentSource::process().captureWithRoomToSpare(location); };
}

inline std::shared_ptr<AdaptiveIntelligenceScheduler> schedulerWithRoomToSpare(
    AdaptiveIntelligenceScheduler::Configuration configuration = {}) {
    configuration.snapshotProvider = snapshotsWithRoomToSpare();
    return std::make_shared<AdaptiveIntelligenceScheduler>(std::move(configuration));
}

}  // namespace tovrin::test
