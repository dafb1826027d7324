#pragma once
// --volume-facts FILE, shared by the commands that observe files: the volumes
// of the table in FILE (see InjectedVolumeFacts::fromJson) instead of the
// running system's mounts, so a test sees the same volume identity on every
// machine (with UUIDs or, in a container, with fallback identities only).
#include "command_registry.h"

#include "Tovrin/volumes/volume_facts.h"

#include <memory>

namespace tovrin::dev {

inline std::shared_ptr<const VolumeFactsProvider> volumeFactsOption(const Arguments& a) {
    const auto file = a.value("volume-facts");
    if (!file) return std::make_shared<MountedVolumeFacts>();
    try {
        return std::make_shared<InjectedVolumeFacts>(InjectedVolumeFacts::fromFile(*file));
    } catch (const std::exception& error) {
        throw CommandError("--volume-facts " + *file + ": " + error.what());
    }
}

}  // namespace tovrin::dev
