#pragma once
// --volume-facts FILE, shared by the commands that observe files: the volumes
// of the table in FILE (see InjectedVolumeFacts::fromJson) instead of the
// running system's mounts, so a test sees the same volume identity on every
// machine (with UUIDs or, in a container, with fallback identities only).
// The application state's --volumes reads its table again at every question.
#include "command_registry.h"

#include "Tovrin/volumes/volume_facts.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovrin::dev {

// option: the name a command gives it ("volumes" for image rotation).
inline std::shared_ptr<const VolumeFactsProvider> volumeFactsOption(const Arguments& a,
                                                                    const std::string& option = "volume-facts") {
    const auto file = a.value(option);
    if (!file) return std::make_shared<MountedVolumeFacts>();
    try {
        return std::make_shared<InjectedVolumeFacts>(InjectedVolumeFacts::fromFile(*file));
    } catch (const std::exception& error) {
        throw CommandError("--" + option + " " + *file + ": " + error.what());
    }
}

// A volume table read again from its file on every question, so a script
// plugs a drive in or out by rewriting the file between steps. A file that
// no longer reads leaves the last table that did.
class RereadVolumeFacts final : public VolumeFactsProvider {
public:
    explicit RereadVolumeFacts(std::filesystem::path file)
        : m_file(std::move(file)), m_table(InjectedVolumeFacts::fromFile(m_file)) {}
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        return table().factsForPath(path);
    }
    std::vector<VolumeFacts> mountedVolumes() const override { return table().mountedVolumes(); }

private:
    InjectedVolumeFacts table() const {
        std::lock_guard lock(m_mutex);  // asked from the state's workers
        try {
            m_table = InjectedVolumeFacts::fromFile(m_file);
        } catch (const std::exception&) {
        }
        return m_table;
    }
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    mutable InjectedVolumeFacts m_table;  // guarded by m_mutex
};

// The option's file as a RereadVolumeFacts; none without the option.
inline std::shared_ptr<const VolumeFactsProvider> rereadVolumeFactsOption(const Arguments& a, const char* option) {
    const auto file = a.value(option);
    if (!file) return nullptr;
    try {
        return std::make_shared<RereadVolumeFacts>(*file);
    } catch (const std::exception& error) {
        throw CommandError(std::string("--") + option + " " + *file + ": " + error.what());
    }
}

}  // namespace tovrin::dev
