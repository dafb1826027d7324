#pragma once
// One statx of a path (links not followed unless asked), with the birth time when the
// filesystem reports one. Identity evidence, folder locators and the census
// all read files through here so they agree on what a file's identity is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin {

struct FileStatus {
    std::uint64_t deviceID = 0;  // st_dev
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;      // st_mode
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970
    std::int64_t changedNs = 0;
    std::optional<std::int64_t> birthNs;  // absent when statx has no STATX_BTIME

    bool isDirectory() const;
    bool isRegularFile() const;
    double modifiedSeconds() const { return secondsOf(modifiedNs); }
    double changedSeconds() const { return secondsOf(changedNs); }
    static double secondsOf(std::int64_t ns);

    // The file resource identifier: the 8 native-order bytes of the inode
    // number, followed by the birth time's 8 native-order bytes when known
    // (ext4 and xfs hand a deleted file's inode to the next new file at once).
    std::vector<std::uint8_t> fileResourceIdentifier() const;
};

// lstat-like: nothing when the call fails (errno is left set). Any thread.
std::optional<FileStatus> fileStatusOf(const std::filesystem::path& path);
// stat-like: the same with a final symbolic link followed, for the file a
// path opens. Any thread.
std::optional<FileStatus> followedFileStatusOf(const std::filesystem::path& path);

}  // namespace tovrin
