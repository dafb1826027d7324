#pragma once
// What the library needs to know of the volume that holds a file: the mount's
// root, the filesystem UUID (or, without one, an identity made of what the
// mount table and statfs say), whether inode numbers survive a remount, and
// whether the disk is removable. One injectable interface: production reads
// /proc/self/mountinfo through libmount and the UUID through libblkid; tests
// and tovrin-dev hand in a fixed table.
//
//   MountedVolumeFacts volumes;
//   std::optional<std::string> uuid = volumes.volumeIdentifier("/media/disk/Clips");  // "3f1c…"
//   auto identity = volumes.factsForPath("/srv/Clips")->identifier();  // the UUID, else "mount:overlay:…"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class VolumeIdentityLookup;

struct VolumeFacts {
    std::string mountPoint;                    // the mount's root, symbolic links resolved
    std::optional<std::string> uuid;           // lower-cased filesystem UUID; absent without one
    std::optional<bool> supportsPersistentIDs; // absent when the filesystem type is not known either way
    bool removable = false;
    std::string fileSystemType;                // "ext4", … ("" when injected without one)
    // Without a UUID (tmpfs, overlay, network shares, a device this user
    // cannot read): see fallbackVolumeIdentifier. Absent with a UUID.
    std::optional<std::string> fallbackIdentifier;
    std::optional<std::string> label;          // the filesystem's label; absent without one

    // What identity evidence records of the volume: the UUID, else the
    // fallback identifier, else nothing.
    std::optional<std::string> identifier() const { return uuid ? uuid : fallbackIdentifier; }
    friend bool operator==(const VolumeFacts&, const VolumeFacts&) = default;
};

// The identity of a mount without a UUID: "mount:" + filesystem type + ":" +
// statfs's f_fsid as 16 hex digits + ":" + the mount source, and, when f_fsid
// is zero (it tells nothing then), ":" + the mount point; ':' and '%' in the
// source and the mount point are written %3A and %25. No UUID holds a ':', so
// the two kinds never meet. It stays the same while the same source is
// mounted with the same f_fsid (which ext4, xfs, btrfs and NFS derive from
// the filesystem itself) and, for a zero f_fsid, at the same mount point.
std::string fallbackVolumeIdentifier(const std::string& fileSystemType, std::uint64_t fsid, const std::string& source,
                                     const std::string& mountPoint);
// Whether a recorded volume identifier is a fallback one (bytes of the text above).
bool isFallbackVolumeIdentifier(std::string_view identifier);

class VolumeFactsProvider {
public:
    virtual ~VolumeFactsProvider() = default;
    // The volume holding the path (an existing item; its links are resolved
    // here), or nothing when no mount holds it. Never throws; any thread.
    virtual std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const = 0;
    // Every mounted volume in mount-table order. Never throws; any thread.
    virtual std::vector<VolumeFacts> mountedVolumes() const = 0;

    // The lower-cased UUID of the volume holding the path, or nothing (never
    // the fallback identifier).
    std::optional<std::string> volumeIdentifier(const std::filesystem::path& path) const;
};

// Inode numbers are kept across remounts by ext2/3/4, xfs, btrfs, f2fs and
// zfs; vfat, exfat, ntfs, FUSE, NFS, SMB and ISO 9660 make them up at mount
// time; other types are unknown. The argument is statfs's f_type.
std::optional<bool> persistentIDSupportForFileSystemMagic(std::int64_t magic);

// The running system's mounts.
class MountedVolumeFacts final : public VolumeFactsProvider {
public:
    explicit MountedVolumeFacts(std::string mountInfoPath = "/proc/self/mountinfo",
                                std::shared_ptr<const VolumeIdentityLookup> lookup = nullptr);
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override;
    std::vector<VolumeFacts> mountedVolumes() const override;

private:
    std::string m_mountInfoPath;
    std::shared_ptr<const VolumeIdentityLookup> m_lookup;
};

// A fixed table of volumes: an item belongs to the volume with the longest
// mount point above it (compared component by component after resolving
// links).
class InjectedVolumeFacts final : public VolumeFactsProvider {
public:
    explicit InjectedVolumeFacts(std::vector<VolumeFacts> volumes);
    // An object keyed by mount point, each value {"uuid": text or null,
    // "supportsPersistentIDs": bool or null, "removable": bool,
    // "fileSystemType": text, "fallbackIdentifier": text or null, "label":
    // text or null}, e.g.
    //   {"/tmp/disk": {"uuid": "3F1C…", "supportsPersistentIDs": true, "removable": false}}
    // UUIDs are lower-cased; a table gives a fallback identifier only where it
    // says so. Throws json::DecodingError on another shape.
    static InjectedVolumeFacts fromJson(const Json& value);
    static InjectedVolumeFacts fromFile(const std::filesystem::path& file);  // also throws std::runtime_error

    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override;
    std::vector<VolumeFacts> mountedVolumes() const override { return m_volumes; }

private:
    std::vector<VolumeFacts> m_volumes;
};

}  // namespace tovrin
