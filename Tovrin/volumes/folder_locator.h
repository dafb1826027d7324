#pragma once
// Our stand-in for a folder bookmark: a small versioned JSON record of where a
// folder was and which filesystem object it was,
//   {"version":1,"path":"/media/disk/Clips","device":2049,"inode":131,"birthTime":1700000000123456789}
// (birthTime in nanoseconds since 1970, null when unknown). Resolving answers
// the recorded path only when a folder with the same inode and birth time is
// there; the device number may differ after re-plugging. It never mounts and
// never searches: an unprivileged process cannot find a file by inode.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct FolderLocator {
    static constexpr int kVersion = 1;
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birthTimeNs;

    // From one lstat of the path; nothing when it fails. Links are not followed.
    static std::optional<FolderLocator> forPath(const std::filesystem::path& path);
    std::vector<std::uint8_t> encode() const;
    // Nothing for bytes that are no locator record of a known version.
    static std::optional<FolderLocator> decode(const std::vector<std::uint8_t>& bytes);
    // The recorded path when it still holds the same folder.
    std::optional<std::string> resolve() const;
    friend bool operator==(const FolderLocator&, const FolderLocator&) = default;
};

// The encoded locator of a path, or nothing when lstat fails.
std::optional<std::vector<std::uint8_t>> makeFolderLocator(const std::filesystem::path& path);
// The path a stored locator still names, or nothing.
std::optional<std::string> resolveFolderLocator(const std::vector<std::uint8_t>& bytes);

}  // namespace tovrin
