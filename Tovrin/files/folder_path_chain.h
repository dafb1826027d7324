#pragma once
// A folder and the folders that enclose it, as the Enclosing Folders menu and
// the parent line under the window's title show them.
//
//   FolderPathChain::componentName("/home/u/Movies")                 // "Movies"
//   FolderPathChain::parentDisplayPath("/home/u/Movies/Clips", "/home/u")  // "~/Movies"
//
// Pure values; any thread.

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

    // The folder's last path component; at "/" the root file system's name
    // when one is given, else "/".
    static std::string componentName(const std::filesystem::path& folder,
                                     const std::optional<std::string>& rootName = std::nullopt);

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
