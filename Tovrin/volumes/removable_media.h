#pragma once
// Where the desktop mounts removable media, and whether the drive a path
// needs is plugged in. udisks mounts a drive at "/media/<user>/<name>" (or
// "/run/media/<user>/<name>"), an administrator at "/mnt/<name>"; a path
// below such a folder whose folder no mount holds is on a drive that is gone.
//
//   removableMediaFolder("/media/ann/USB/Clips")              // "/media/ann/USB"
//   removableMediaFolder("/srv/Clips")                        // none
//   removableVolumeIsAbsent("/media/ann/USB/Clips", volumes)  // true while only "/" holds it

#include "Tovrin/volumes/volume_facts.h"

#include <filesystem>
#include <optional>

namespace tovrin {

// The removable-media folder the path lies in, by the path's text alone
// ("." and ".." resolved lexically); none for any other path. `root` anchors
// the folders: "/" on a running system, a scratch tree in tests. Pure; any
// thread.
std::optional<std::filesystem::path> removableMediaFolder(const std::filesystem::path& path,
                                                          const std::filesystem::path& root = "/");

// The path lies in a removable-media folder and no mounted volume holds that
// folder: the mount holding the path's nearest existing folder (links
// resolved) is none or lies above the removable-media folder (the root file
// system, say). False for a path outside such folders. Reads the disk and
// the mount table; any thread; never throws.
bool removableVolumeIsAbsent(const std::filesystem::path& path, const VolumeFactsProvider& volumes,
                             const std::filesystem::path& root = "/");

}  // namespace tovrin
