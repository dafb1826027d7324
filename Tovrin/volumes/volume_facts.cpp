/*
 * Finds the mounted volume that holds a path and gathers its identity, inode stability and
 * removability. For the running system, a query parses the mount table anew, picks an entry and
 * hands it to factsOfMount, which combines the entry with the identity lookup, statfs and sysfs.
 * No table is kept between calls, so an answer reflects the mounts at that moment. The injected
 * variant answers from a fixed list instead, by comparing resolved path texts.
 */
#include "Tovrin/volumes/volumes.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <libmount/libmount.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace tovrin {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// True when the mount point is the path itself or a folder above it.
bool isAtOrAbove(const std::string& mountPoint, const std::string& path) {
    // The root needs its own case: the test below wants a '/' right after the prefix, and in
    // "/srv" that place holds an 's'.
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    // "/media/disk" holds "/media/disk/a" but not "/media/disk2", because the character after the
    // prefix must be a separator.
    return path == mountPoint || (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                  path[mountPoint.size()] == '/');
}

// Drops the one reference that mnt_new_table gave. Entries found in the table are borrowed from it
// and must not be used after this.
struct TableDeleter {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
using MountTable = std::unique_ptr<libmnt_table, TableDeleter>;

MountTable readMountTable(const std::string& file) {
    libmnt_table* table = mnt_new_table();
    if (!table) return nullptr;
    if (mnt_table_parse_file(table, file.c_str()) != 0) {
        mnt_unref_table(table);
        return nullptr;
    }
    return MountTable(table);
}

// The sysfs removable flag of the block device or, for a partition, of its
// disk; a disk on a USB bus counts as removable too (USB disks rarely set the flag).
bool isRemovableDevice(dev_t device) {
    // Zero names no block device, so there is nothing to look up in sysfs.
    if (device == 0) return false;
    const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const auto sysPath = realPath(link);
    if (!sysPath) return false;
    // The resolved sysfs path spells out the bus the disk hangs on, so one text test covers a disk
    // and its partitions alike.
    if (sysPath->find("/usb") != std::string::npos) return true;
    // A partition has no flag file of its own, so the climb goes from ".../block/sdb/sdb1" to
    // ".../block/sdb" and reads the flag there. A parent named "block" marks the disk itself,
    // where the climb ends.
    for (std::filesystem::path dir = *sysPath; dir.has_relative_path(); dir = dir.parent_path()) {
        std::ifstream flag(dir / "removable");
        if (flag) {
            int value = 0;
            flag >> value;
            return value == 1;
        }
        if (dir.parent_path().filename() == "block") break;
    }
    return false;
}

// ':' separates the parts; '%' escapes.
std::string escapedPart(const std::string& text) {
    // "server:/export" becomes "server%3A/export". Escaping '%' as well keeps a literal "%3A"
    // distinct, since it turns into "%253A".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ':') out += "%3A";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

constexpr std::string_view kFallbackPrefix = "mount:";

}  // namespace

std::string fallbackVolumeIdentifier(const std::string& fileSystemType, std::uint64_t fsid, const std::string& source,
                                     const std::string& mountPoint) {
    static const char* digits = "0123456789abcdef";
    std::string id(kFallbackPrefix);
    id += escapedPart(fileSystemType);
    id += ':';
    // Highest digit first and always 16 of them, so 0x1f is written 000000000000001f.
    for (int shift = 60; shift >= 0; shift -= 4) id += digits[(fsid >> shift) & 0xf];
    id += ':';
    id += escapedPart(source);
    // Two tmpfs mounts with a zero f_fsid may share type and source, and then only the mount point
    // tells them apart, as in "mount:tmpfs:0000000000000000:tmpfs:/run".
    if (fsid == 0) {
        id += ':';
        id += escapedPart(mountPoint);
    }
    return id;
}

// substr stops at the end of a shorter text, so an empty or short identifier compares unequal
// instead of throwing.
bool isFallbackVolumeIdentifier(std::string_view identifier) { return identifier.substr(0, kFallbackPrefix.size()) == kFallbackPrefix; }

std::optional<std::string> VolumeFactsProvider::volumeIdentifier(const std::filesystem::path& path) const {
    const auto facts = factsForPath(path);
    if (!facts) return std::nullopt;
    return facts->uuid;
}

std::optional<bool> persistentIDSupportForFileSystemMagic(std::int64_t magic) {
    // A magic with its top bit set, such as that of btrfs or CIFS, can arrive sign-extended from a
    // signed f_type. Keeping the low 32 bits lets it match its case either way.
    switch (static_cast<std::uint32_t>(magic)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case 0x2fc12fc1u:  // zfs
            return true;
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case 0x5346544eu:  // ntfs (ntfs-3g reports fuse)
        case 0x7366746eu:  // ntfs3
        case FUSE_SUPER_MAGIC:
        case NFS_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case ISOFS_SUPER_MAGIC:
            return false;
        default:
            return std::nullopt;
    }
}

// A null lookup is replaced by the libblkid one, so m_lookup is never null and factsOfMount can be
// given a reference to it.
MountedVolumeFacts::MountedVolumeFacts(std::string mountInfoPath, std::shared_ptr<const VolumeIdentityLookup> lookup)
    : m_mountInfoPath(std::move(mountInfoPath)),
      m_lookup(lookup ? std::move(lookup) : std::make_shared<BlkidVolumeIdentityLookup>()) {}

namespace {

// Each fact is gathered on its own: one that cannot be had leaves its field empty and does not
// stop the others. The texts are copied out of the entry, so the result outlives the mount table.
VolumeFacts factsOfMount(libmnt_fs* fs, const VolumeIdentityLookup& lookup) {
    VolumeFacts facts;
    const char* target = mnt_fs_get_target(fs);
    facts.mountPoint = target ? realPath(target).value_or(target) : std::string();
    const char* type = mnt_fs_get_fstype(fs);
    facts.fileSystemType = type ? type : "";
    const char* source = mnt_fs_get_srcpath(fs);
    // The source of a virtual or network mount is no local block device, so probing it for a UUID
    // or label would be pointless.
    if (source && !isVirtualOrNetworkFilesystem(facts.fileSystemType)) {
        facts.uuid = lookup.uuidForSource(source);
        facts.label = lookup.labelForSource(source);
    }
    struct statfs info {};
    std::uint64_t fsid = 0;
    if (!facts.mountPoint.empty() && ::statfs(facts.mountPoint.c_str(), &info) == 0) {
        facts.supportsPersistentIDs = persistentIDSupportForFileSystemMagic(info.f_type);
        // Each half goes through an unsigned 32-bit type first. Otherwise a negative second half
        // would be sign-extended and overwrite the first half with ones.
        fsid = (std::uint64_t(std::uint32_t(info.f_fsid.__val[0])) << 32) | std::uint32_t(info.f_fsid.__val[1]);
    }
    if (!facts.uuid && !facts.mountPoint.empty()) {
        // The source as the mount table has it: "overlay", "server:/export", a device path.
        const char* anySource = mnt_fs_get_source(fs);
        facts.fallbackIdentifier =
            fallbackVolumeIdentifier(facts.fileSystemType, fsid, anySource ? anySource : "", facts.mountPoint);
    }
    facts.removable = source != nullptr && isRemovableDevice(mnt_fs_get_devno(fs));
    return facts;
}

}  // namespace

std::optional<VolumeFacts> MountedVolumeFacts::factsForPath(const std::filesystem::path& path) const {
    const auto resolved = realPath(path);
    if (!resolved) return std::nullopt;
    const MountTable table = readMountTable(m_mountInfoPath);
    if (!table) return std::nullopt;
    libmnt_fs* found = nullptr;
    // The mount id names the exact mount even under bind mounts and overmounts.
    struct statx info {};
    // A kernel that does not report mount ids leaves the mask bit unset even though the call
    // succeeds, so both are checked before the id is used.
    if (::statx(AT_FDCWD, resolved->c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID)) {
        libmnt_iter* iter = mnt_new_iter(MNT_ITER_BACKWARD);
        libmnt_fs* fs = nullptr;
        while (iter && mnt_table_next_fs(table.get(), iter, &fs) == 0) {
            if (static_cast<std::uint64_t>(mnt_fs_get_id(fs)) == info.stx_mnt_id) {
                found = fs;
                break;
            }
        }
        mnt_free_iter(iter);
    }
    // Without a match by id, libmount searches by path, going up through the parent folders.
    // Searching backward prefers the latest of several mounts stacked on one folder.
    if (!found) found = mnt_table_find_mountpoint(table.get(), resolved->c_str(), MNT_ITER_BACKWARD);
    if (!found) return std::nullopt;
    return factsOfMount(found, *m_lookup);
}

std::vector<VolumeFacts> MountedVolumeFacts::mountedVolumes() const {
    std::vector<VolumeFacts> volumes;
    const MountTable table = readMountTable(m_mountInfoPath);
    if (!table) return volumes;
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (iter && mnt_table_next_fs(table.get(), iter, &fs) == 0) {
        // Leaves out kernel filesystems such as proc and sysfs. factsForPath has no such filter,
        // so it can name a volume missing from this list.
        if (mnt_fs_is_pseudofs(fs)) continue;
        volumes.push_back(factsOfMount(fs, *m_lookup));
    }
    mnt_free_iter(iter);
    return volumes;
}

InjectedVolumeFacts::InjectedVolumeFacts(std::vector<VolumeFacts> volumes) : m_volumes(std::move(volumes)) {}

InjectedVolumeFacts InjectedVolumeFacts::fromJson(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("volume facts must be an object keyed by mount point");
    std::vector<VolumeFacts> volumes;
    for (const auto& [mountPoint, entry] : value.items()) {
        if (mountPoint.empty() || mountPoint.front() != '/')
            throw json::DecodingError("volume facts: mount point is not an absolute path: " + mountPoint);
        if (!entry.is_object()) throw json::DecodingError("volume facts: entry of " + mountPoint + " is not an object");
        VolumeFacts facts;
        // Resolved like the paths in factsForPath, so both sides compare in the same form. A mount
        // point that cannot be resolved stays as written.
        facts.mountPoint = realPath(mountPoint).value_or(mountPoint);
        if (auto uuid = json::optionalString(entry, "uuid")) facts.uuid = lowered(*uuid);
        facts.supportsPersistentIDs = json::optionalBool(entry, "supportsPersistentIDs");
        facts.removable = json::optionalBool(entry, "removable").value_or(false);
        facts.fileSystemType = json::optionalString(entry, "fileSystemType").value_or("");
        // A fallback identifier given next to a UUID is ignored, which keeps the rule that a
        // volume carries only one of them.
        if (!facts.uuid) facts.fallbackIdentifier = json::optionalString(entry, "fallbackIdentifier");
        facts.label = json::optionalString(entry, "label");
        if (facts.label && facts.label->empty()) facts.label.reset();
        volumes.push_back(std::move(facts));
    }
    return InjectedVolumeFacts(std::move(volumes));
}

InjectedVolumeFacts InjectedVolumeFacts::fromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read volume facts file " + file.string());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromJson(json::parse(text));
}

std::optional<VolumeFacts> InjectedVolumeFacts::factsForPath(const std::filesystem::path& path) const {
    // A path that cannot be resolved is still answered, by its normalized text, whereas
    // MountedVolumeFacts returns nothing for it.
    const std::string resolved = realPath(path).value_or(path.lexically_normal().string());
    const VolumeFacts* best = nullptr;
    // "/" and "/tmp/disk" both hold "/tmp/disk/a", and the longer one wins. Between equal mount
    // points the earlier entry stays.
    for (const auto& volume : m_volumes)
        if (isAtOrAbove(volume.mountPoint, resolved) && (!best || volume.mountPoint.size() > best->mountPoint.size()))
            best = &volume;
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace tovrin
