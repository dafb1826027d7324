#pragma once
// Volumes of mounted file systems: the lower-cased filesystem UUID of the
// device behind a mount, the volume facts of the mount holding a file, file
// status with birth time, and folder locators.
//
//   BlkidVolumeIdentityLookup lookup;
//   std::optional<std::string> uuid = lookup.uuidForSource("/dev/sda1");  // "3f1c…"
//
// Filesystems without a device (tmpfs, overlay, network shares) have no UUID.

#include "Tovrin/volumes/file_status.h"
#include "Tovrin/volumes/folder_locator.h"
#include "Tovrin/volumes/media_locator.h"
#include "Tovrin/volumes/removable_media.h"
#include "Tovrin/volumes/volume_facts.h"

#include <optional>
#include <string>

namespace tovrin {

class VolumeIdentityLookup {
public:
    virtual ~VolumeIdentityLookup() = default;
    // The filesystem UUID of the mount source (a device path), lower-cased, or
    // nothing when the source is no block device or its UUID cannot be read.
    // Any thread.
    virtual std::optional<std::string> uuidForSource(const std::string& source) const = 0;
    // The filesystem label of the mount source as written, or nothing
    // (none, or unreadable). Any thread.
    virtual std::optional<std::string> labelForSource(const std::string&) const { return std::nullopt; }
};

// True for filesystem types that never carry a device UUID.
bool isVirtualOrNetworkFilesystem(const std::string& fileSystemType);

// Follows the links of a by-uuid folder (normally /dev/disk/by-uuid) to the
// source's real path. Needs no privileges, but only sees what udev published.
class DiskByUuidVolumeIdentityLookup final : public VolumeIdentityLookup {
public:
    explicit DiskByUuidVolumeIdentityLookup(std::string byUuidFolder = "/dev/disk/by-uuid");
    std::optional<std::string> uuidForSource(const std::string& source) const override;

private:
    std::string m_folder;
};

// Probes the device's superblock with libblkid (needs read access to the
// device), then asks libblkid's cache (readable without privileges), then
// falls back to the by-uuid links.
class BlkidVolumeIdentityLookup final : public VolumeIdentityLookup {
public:
    BlkidVolumeIdentityLookup() = default;
    std::optional<std::string> uuidForSource(const std::string& source) const override;
    std::optional<std::string> labelForSource(const std::string& source) const override;

private:
    DiskByUuidVolumeIdentityLookup m_links;
};

}  // namespace tovrin
