#pragma once
// A volume table that makes a scratch folder a volume with a known UUID, so
// identity evidence is the same on every machine (test folders on tmpfs or
// overlay have only a fallback identity of their own).

#include "Tovrin/volumes/volume_facts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

inline const char* kVolumeUUID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

inline std::shared_ptr<InjectedVolumeFacts> volumeAt(const std::filesystem::path& mountPoint,
                                                     std::optional<bool> persistentIDs = std::nullopt,
                                                     const std::string& uuid = kVolumeUUID) {
    VolumeFacts facts;
    facts.mountPoint = std::filesystem::canonical(mountPoint).string();
    facts.uuid = uuid;
    facts.supportsPersistentIDs = persistentIDs;
    return std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
}

}  // namespace tovrin::test
