/*
 * Answers questions about mounts, volumes and time precision by asking the kernel, and compares
 * modification times with that precision in mind. The identifier lookups return nothing when the
 * item cannot be examined, while the granularity lookup climbs to an existing folder and falls
 * back to 0, which demands exact equality.
 */
#include "Tovrin/fileops/detail/file_system_facts.h"

#include "Tovrin/volumes/volumes.h"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tovrin::detail {
namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;   // ntfs-3g and the old driver
constexpr long kNtfs3Magic = 0x7366746e;  // ntfs3

// The item, or the nearest folder above it that exists.
std::filesystem::path existingPlace(std::filesystem::path path) {
    struct ::statfs info {};
    while (!path.empty()) {
        if (::statfs(path.c_str(), &info) == 0) return path;
        // The parent of "/" is "/" again, so without this stop the loop would not end there.
        if (path == path.root_path()) break;
        path = path.parent_path();
    }
    return "/";
}

}  // namespace

std::optional<std::uint64_t> mountIdOf(const std::filesystem::path& path) {
    struct statx info {};
    if (::syscall(SYS_statx, AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    // The call can succeed on a kernel that does not report mount ids; only this bit shows that
    // the field was filled in.
    if (!(info.stx_mask & STATX_MNT_ID)) return std::nullopt;
    return std::uint64_t(info.stx_mnt_id);
}

std::optional<std::string> volumeIdentifierOf(const std::filesystem::path& path) {
    struct ::stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    const auto facts = MountedVolumeFacts().factsForPath(path);
    if (!facts) return std::nullopt;
    if (facts->uuid) return facts->uuid;
    return facts->mountPoint;
}

double modificationTimeGranularity(const std::filesystem::path& path) {
    struct ::statfs info {};
    if (::statfs(existingPlace(path).c_str(), &info) != 0) return 0;
    switch (static_cast<long>(info.f_type)) {
    case kMsdosMagic:
        return 2.0;
    case kExfatMagic:
        return 0.01;
    case kNtfsMagic:
    case kNtfs3Magic:
        return 1e-7;
    default:
        return 0;
    }
}

bool sameModificationTime(double expected, double actual, const std::filesystem::path& expectedPlace,
                          const std::filesystem::path& actualPlace) {
    if (expected == actual) return true;
    const double granularity =
        std::max(modificationTimeGranularity(expectedPlace), modificationTimeGranularity(actualPlace));
    // The bound is strict. On vfat, 101.3 against 100 differs by less than 2 and counts as equal,
    // while 102 against 100 does not.
    return granularity > 0 && std::fabs(expected - actual) < granularity;
}

}  // namespace tovrin::detail
