/*
 * Finds the UUID and label of the filesystem on a mount source. libblkid is asked first, by
 * probing the device and then through its cache; for a UUID, a folder of links named by UUID is
 * the last resort. A source that is not an absolute path gives nothing on either route. UUIDs are
 * lower-cased whichever route finds them, so they compare equal, while labels keep their case.
 */
#include "Tovrin/volumes/volumes.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <blkid/blkid.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace tovrin {
namespace {

std::string asciiLowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// The match is exact, so "fuse.sshfs" is listed beside "sshfs". A type not listed here, such as
// "fuseblk", has its source looked up as a device.
bool isVirtualOrNetworkFilesystem(const std::string& type) {
    static const std::set<std::string> kTypes = {
        "tmpfs", "overlay", "ramfs", "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "mqueue", "debugfs",
        "tracefs", "securityfs", "pstore", "bpf", "autofs", "hugetlbfs", "fusectl", "configfs", "binfmt_misc", "nsfs",
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs", "sshfs", "fuse.sshfs", "davfs", "fuse.rclone",
    };
    return kTypes.count(type) > 0;
}

DiskByUuidVolumeIdentityLookup::DiskByUuidVolumeIdentityLookup(std::string byUuidFolder) : m_folder(std::move(byUuidFolder)) {}

std::optional<std::string> DiskByUuidVolumeIdentityLookup::uuidForSource(const std::string& source) const {
    if (source.empty() || source.front() != '/') return std::nullopt;
    const auto target = realPath(source);
    if (!target) return std::nullopt;
    DIR* dir = ::opendir(m_folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Both sides are fully resolved, so different links to one device node still match. target
        // holds a value here, so an entry that cannot be resolved never equals it.
        if (realPath(m_folder + "/" + name) == target) {
            found = asciiLowered(name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

namespace {

// One superblock value of a block device (flag: BLKID_SUBLKS_UUID or
// _LABEL, tag "UUID" or "LABEL"), probed when the device can be read, else
// from libblkid's cache; never an empty text.
std::optional<std::string> blkidValue(const std::string& source, int flag, const char* tag) {
    if (source.empty() || source.front() != '/') return std::nullopt;
    struct stat info {};
    // stat follows links, so a link to a block device is accepted, while a regular file such as a
    // disk image is refused.
    if (::stat(source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
    if (blkid_probe probe = blkid_new_probe_from_filename(source.c_str())) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, flag);
        std::optional<std::string> found;
        const char* value = nullptr;
        size_t length = 0;
        // Zero means one clear result. Finding nothing or conflicting signatures gives another
        // code, so no value is guessed. The text belongs to the probe and is copied before the
        // probe is freed; strnlen drops a terminating zero counted in length.
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, tag, &value, &length) == 0 && value)
            found = std::string(value, strnlen(value, length));
        blkid_free_probe(probe);
        if (found && !found->empty()) return found;
    }
    // Without read access to the device, libblkid's cache may still know it.
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) == 0 && cache) {
        std::optional<std::string> found;
        // The cache returns an allocated string that the caller must free, unlike the probe's
        // value above.
        if (char* value = blkid_get_tag_value(cache, tag, source.c_str())) {
            found = std::string(value);
            std::free(value);
        }
        blkid_put_cache(cache);
        if (found && !found->empty()) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> BlkidVolumeIdentityLookup::uuidForSource(const std::string& source) const {
    if (auto uuid = blkidValue(source, BLKID_SUBLKS_UUID, "UUID")) return asciiLowered(std::move(*uuid));
    return m_links.uuidForSource(source);
}

std::optional<std::string> BlkidVolumeIdentityLookup::labelForSource(const std::string& source) const {
    return blkidValue(source, BLKID_SUBLKS_LABEL, "LABEL");
}

}  // namespace tovrin
