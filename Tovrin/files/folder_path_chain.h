#pragma once
// A folder and the folders that enclose it, as the Enclosing Folders menu,
// the sidebar's path pop-up and the parent line under the window's title
// show them.
//
//   FolderPathChain::displayName("/home/u/Movies")                     // "Movies"
//   FolderPathChain::abbreviatingHome("/home/u/Movies", "/home/u")     // "~/Movies"
//   FolderPathChain::parentDisplayPath("/home/u/Movies/Clips", "/home/u")  // "~/Movies"
//
// Pure values (rootVolumeName reads the system); any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct FolderPathChain {
    struct Component {
        std::filesystem::path url;
        std::string displayName;
        friend bool operator==(const Component&, const Component&) = default;
    };

    // The walk from a folder to the root never takes more components than this.
    static constexpr std::size_t kMaximumComponents = 128;

    // The folder's name for display: at "/" the root volume's name when one
    // is given and not empty; else the last path component; else the path.
    // User folders (Music, Videos, ...) are named as they are on disk.
    static std::string displayName(const std::filesystem::path& folder,
                                   const std::optional<std::string>& rootName = std::nullopt);
    static std::string componentName(const std::filesystem::path& folder,
                                     const std::optional<std::string>& rootName = std::nullopt) {
        return displayName(folder, rootName);
    }
    // The root file system's display name (QStorageInfo), none when empty.
    static std::optional<std::string> rootVolumeName();

    // The path with the standardized home folder written "~": "~" for home
    // itself, "~/rest" below it, whole components only (/home/guestbook is
    // not below /home/guest). Unchanged when home is empty or "/".
    static std::string abbreviatingHome(const std::string& path, const std::filesystem::path& home);

    // The standardized folder, then each parent up to and including "/". The
    // walk also stops when a parent is its child (a relative or empty path)
    // and after kMaximumComponents.
    static std::vector<Component> components(const std::filesystem::path& folder,
                                             const std::optional<std::string>& rootName = std::nullopt);

    // The parent of the standardized folder for display: none at "/" or
    // directly below it; "~" for the home folder and "~/rest" below it; the
    // parent's path otherwise (also when home is empty or "/").
    static std::optional<std::string> parentDisplayPath(const std::filesystem::path& folder,
                                                        const std::filesystem::path& home);
};

}  // namespace tovrin
