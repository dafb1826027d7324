#pragma once
// A scheduler for tests of transcription work: the transcription resource
// profile, a device on mains power with room to spare and eight processors
// whose low-power mode the test sets, and no file a placeholder.
//   auto config = test::transcriptionSchedulerConfiguration([this] { return lowPower.load(); });
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace tovrin::test {

inline AdaptiveIntelligenceScheduler::Configuration transcriptionSchedulerConfiguration(std::function<bool()> lowPowerMode) {
    AdaptiveIntelligenceScheduler::Configuration config;
    config.resourceProfiles = {{"transcription", TranscriptIntelligenceCapability::resourceProfile()}};
    config.snapshotProvider = [lowPowerMode = std::move(lowPowerMode)](const std::string&) {
        DeviceEnvironmentSnapshot s;
        s.powerSource = DevicePowerSource::external;
        s.availableDiskBytes = INT64_MAX;
        s.volumeAvailable = true;
        s.activeProcessorCount = 8;
        s.lowPowerMode = lowPowerMode();
        return s;
    };
    config.isPlaceholder = [](const std::filesystem::path&) { return false; };
    return config;
}

}  // namespace tovrin::test
