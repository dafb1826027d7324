#pragma once
// A volume table that makes a scratch folder a volume with a known UUID, so
// identity evidence is the same on every machine (test folders on tmpfs or
// overlay have only a fallback identity of their own); and a mount table a
// case changes between steps.

#include "Tovrin/volumes/volume_facts.h"

#include <filesystem>
#include <memory>
#include <mutex>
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


// A mount table a case plugs drives into and out of between steps.
class SwitchableVolumes final : public VolumeFactsProvider {
public:
    void mount(const std::filesystem::path& point, bool removable) {
        std::lock_guard lock(m_mutex);
        m_volumes.push_back({point.string(), std::nullopt, std::nullopt, removable, "", "mount:test", std::nullopt});
    }
    void unmount(const std::filesystem::path& point) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_volumes, [&](const VolumeFacts& volume) { return volume.mountPoint == point.string(); });
    }
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        return InjectedVolumeFacts(mountedVolumes()).factsForPath(path);
    }
    std::vector<VolumeFacts> mountedVolumes() const override {
        std::lock_guard lock(m_mutex);
        return m_volumes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<VolumeFacts> m_volumes;
};

}  // namespace tovrin::test
