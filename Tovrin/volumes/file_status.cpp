/*
 * Reads a path's metadata with a single statx call and turns it into plain numbers, with times as
 * nanoseconds since 1970. The two public readers differ only in whether a final symbolic link is
 * followed.
 */
#include "Tovrin/volumes/volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>

namespace tovrin {

namespace {

std::int64_t nanoseconds(const struct statx_timestamp& t) {
    // The nanosecond part counts forward even before 1970: 1.5 s before it is -2 s plus
    // 500,000,000 ns, giving -1,500,000,000.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

template <typename T>
void appendNative(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.insert(out.end(), raw, raw + sizeof(T));
}

}  // namespace

bool FileStatus::isDirectory() const { return S_ISDIR(mode); }
bool FileStatus::isRegularFile() const { return S_ISREG(mode); }

double FileStatus::secondsOf(std::int64_t ns) {
    // Whole seconds and the fraction apart, so large times keep their nanoseconds as far as a double can.
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    // Division truncates toward zero, so a negative time is moved to a fraction of 0 or more:
    // -1,500,000,000 splits into -1 and -500,000,000, then becomes -2 and 500,000,000, which is
    // -1.5.
    if (rest < 0) {
        rest += 1'000'000'000;
        seconds -= 1;
    }
    return static_cast<double>(seconds) + static_cast<double>(rest) / 1'000'000'000.0;
}

std::vector<std::uint8_t> FileStatus::fileResourceIdentifier() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(16);
    // Gives 8 bytes, or 16 with a birth time, so the two forms never compare equal. The device is
    // not included, so a match means something only within one filesystem.
    appendNative(bytes, inode);
    if (birthNs) appendNative(bytes, *birthNs);
    return bytes;
}

namespace {

std::optional<FileStatus> statusOf(const std::filesystem::path& path, int flags) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    FileStatus status;
    // st_dev's encoding, so the number matches what stat(2) reports.
    status.deviceID = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.inode = info.stx_ino;
    status.mode = info.stx_mode;
    status.size = static_cast<std::int64_t>(info.stx_size);
    status.modifiedNs = nanoseconds(info.stx_mtime);
    status.changedNs = nanoseconds(info.stx_ctime);
    // The mask says what the filesystem really supplied; without this test a missing birth time
    // would pass for a real one.
    if (info.stx_mask & STATX_BTIME) status.birthNs = nanoseconds(info.stx_btime);
    return status;
}

}  // namespace

std::optional<FileStatus> fileStatusOf(const std::filesystem::path& path) { return statusOf(path, AT_SYMLINK_NOFOLLOW); }

std::optional<FileStatus> followedFileStatusOf(const std::filesystem::path& path) { return statusOf(path, 0); }

}  // namespace tovrin
