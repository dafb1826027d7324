#pragma once
// --volume-facts FILE, shared by the commands that observe files: the volumes
// of the table in FILE (see InjectedVolumeFacts::fromJson) instead of the
// running system's mounts, so a test sees the same volume identity on every
// machine (with UUIDs or, in a container, with fallback identities only).
#include "command_registry.h"

#include "Tovrin/volumes/volume_facts.h"

#include <memory>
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

}  // namespace tovrin::dev
