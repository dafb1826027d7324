/*
 * Compares and cleans path texts, mostly without touching the disk. One function splits a path at
 * its slashes and rebuilds it, and the parent lookup runs its result through the same rebuild.
 * Only the resolving function asks the file system, and it falls back step by step so that it
 * still returns a text when the path is missing or cannot be read.
 */
#include "Tovrin/files/standardized_path.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace tovrin {

std::string standardizedPath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // A trailing slash leaves pos equal to the size, which yields one last empty part that is
    // skipped; the next pos lies past the end and stops the loop.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." must not be cancelled by the next one: "../../a" stays as it is, while
            // "a/../b" becomes "b" and "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);  // a relative path cannot climb lexically past its start
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    // Components that cancel out, as in "a/..", name the starting folder itself, not an empty
    // path.
    if (out.empty()) return ".";
    return out;
}

std::string parentDirectoryPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return standardizedPath(path.substr(0, slash));
}

std::string resolvedPath(const std::filesystem::path& path) {
    // An existing path in one realpath(3), which examines nothing but the links;
    // std::filesystem's form examines every component again.
    if (auto real = realPath(path.string())) return *real;
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) resolved = path.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool pathLiesAt(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    if (folder.empty() || !path.starts_with(folder)) return false;
    // The character after the prefix must be a slash, or "/Media2" would count as lying in
    // "/Media".
    return path.size() == folder.size() || path[folder.size()] == '/';
}

bool isAbsolutePathText(std::string_view path) {
    return path.starts_with('/') && path.find('\0') == std::string_view::npos;
}

bool isNormalAbsolutePath(std::string_view path) {
    if (!isAbsolutePathText(path)) return false;
    if (path == "/") return true;
    // Every component after the leading separator, the last one included.
    std::size_t pos = 1;
    for (;;) {
        const std::size_t next = std::min(path.find('/', pos), path.size());
        const std::string_view part = path.substr(pos, next - pos);
        if (part.empty() || part == "." || part == "..") return false;
        if (next == path.size()) return true;
        pos = next + 1;
    }
}

}  // namespace tovrin
