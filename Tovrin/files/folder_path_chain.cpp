#include "Tovrin/files/folder_path_chain.h"

#include "Tovrin/files/standardized_path.h"

namespace tovrin {

std::string FolderPathChain::componentName(const std::filesystem::path& folder,
                                           const std::optional<std::string>& rootName) {
    const std::string path = standardizedPath(folder.native());
    if (path == "/") return rootName && !rootName->empty() ? *rootName : "/";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<FolderPathChain::Component> FolderPathChain::components(const std::filesystem::path& folder,
                                                                    const std::optional<std::string>& rootName) {
    std::vector<Component> chain;
    std::string path = standardizedPath(folder.native());
    while (chain.size() < kMaximumComponents) {
        chain.push_back({path, componentName(path, rootName)});
        if (path == "/") break;
        const std::string parent = parentDirectoryPath(path);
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
    if (parent == "/" || parent.empty()) return std::nullopt;
    const std::string homePath = standardizedPath(home.native());
    if (homePath.empty() || homePath == "/") return parent;
    if (parent == homePath) return "~";
    if (parent.starts_with(homePath + "/")) return "~" + parent.substr(homePath.size());
    return parent;
}

}  // namespace tovrin
