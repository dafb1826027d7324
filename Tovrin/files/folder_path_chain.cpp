/*
 * Turns a folder path into the names and parent chain that menus and titles show. Functions given
 * a folder standardize it first, so the later steps can work on plain text, comparing with "/" and
 * cutting at slashes. components names each step through displayName, and parentDisplayPath hands
 * the parent to abbreviatingHome. No state is kept between calls.
 */
#include "Tovrin/files/folder_path_chain.h"

#include "Tovrin/files/standardized_path.h"

#include <QStorageInfo>

namespace tovrin {

std::string FolderPathChain::displayName(const std::filesystem::path& folder,
                                         const std::optional<std::string>& rootName) {
    const std::string path = standardizedPath(folder.native());
    if (path == "/") return rootName && !rootName->empty() ? *rootName : "/";
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    // In "/home/u/Movies" the last slash is at index 7, which leaves "Movies"; a path ending in a
    // slash leaves nothing and is shown whole.
    const std::string last = path.substr(slash + 1);
    return last.empty() ? path : last;
}

std::optional<std::string> FolderPathChain::rootVolumeName() {
    const std::string name = QStorageInfo::root().displayName().toStdString();
    if (name.empty()) return std::nullopt;
    return name;
}

std::string FolderPathChain::abbreviatingHome(const std::string& path, const std::filesystem::path& home) {
    // Only home is standardized here; path is compared as given, so it must already be in
    // standardized form to match.
    const std::string homePath = standardizedPath(home.native());
    if (homePath.empty() || homePath == "/") return path;
    if (path == homePath) return "~";
    // The cut keeps the slash: with home "/home/u" (7 characters), "/home/u/Movies" leaves
    // "/Movies" and gives "~/Movies".
    if (path.starts_with(homePath + "/")) return "~" + path.substr(homePath.size());
    return path;
}

std::vector<FolderPathChain::Component> FolderPathChain::components(const std::filesystem::path& folder,
                                                                    const std::optional<std::string>& rootName) {
    std::vector<Component> chain;
    std::string path = standardizedPath(folder.native());
    while (chain.size() < kMaximumComponents) {
        chain.push_back({path, displayName(path, rootName)});
        if (path == "/") break;
        const std::string parent = parentDirectoryPath(path);
        // Tested before moving up; a path that is its own parent would otherwise be added again
        // until the limit.
        if (parent == path || parent.empty()) break;
        path = parent;
    }
    return chain;
}

std::optional<std::string> FolderPathChain::parentDisplayPath(const std::filesystem::path& folder,
                                                              const std::filesystem::path& home) {
    const std::string path = standardizedPath(folder.native());
    if (path == "/" || path.empty()) return std::nullopt;
    const std::string parent = parentDirectoryPath(path);
    // "/home" has the parent "/" and shows nothing, while "/home/u" shows "/home".
    if (parent == "/" || parent.empty()) return std::nullopt;
    return abbreviatingHome(parent, home);
}

}  // namespace tovrin
