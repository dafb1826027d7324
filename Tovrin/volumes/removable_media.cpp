#include "Tovrin/volumes/removable_media.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <string>
#include <system_error>
#include <vector>

namespace tovrin {

namespace {

// The path's components below root, or none when it does not lie there.
std::optional<std::vector<std::string>> componentsBelow(const std::filesystem::path& path,
                                                         const std::filesystem::path& root) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path base = root.lexically_normal();
    if (!normal.is_absolute() || !base.is_absolute()) return std::nullopt;
    auto at = normal.begin();
    for (const auto& part : base) {
        if (part.empty()) continue;  // a trailing separator of the root
        if (at == normal.end() || *at != part) return std::nullopt;
        ++at;
    }
    std::vector<std::string> parts;
    for (; at != normal.end(); ++at)
        if (!at->empty()) parts.push_back(at->string());
    return parts;
}

// Links resolved in the part of the path that exists, the rest kept as written.
std::string resolvedAsFarAsExists(const std::filesystem::path& path) {
    std::filesystem::path existing = path;
    std::filesystem::path rest;
    std::error_code error;
    while (existing.has_relative_path() && !std::filesystem::exists(existing, error)) {
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    std::filesystem::path resolved = realPath(existing.string()).value_or(existing.string());
    if (!rest.empty()) resolved /= rest;
    return resolved.string();
}

// Whether the mount point is the folder or lies below it.
bool liesAt(const std::string& mountPoint, const std::string& folder) {
    return mountPoint == folder || (mountPoint.size() > folder.size() && mountPoint.starts_with(folder) &&
                                    (folder.ends_with('/') || mountPoint[folder.size()] == '/'));
}

}  // namespace

std::optional<std::filesystem::path> removableMediaFolder(const std::filesystem::path& path,
                                                          const std::filesystem::path& root) {
    const auto parts = componentsBelow(path, root);
    if (!parts) return std::nullopt;
    std::size_t depth = 0;
    if (parts->size() >= 3 && (*parts)[0] == "media") depth = 3;
    else if (parts->size() >= 4 && (*parts)[0] == "run" && (*parts)[1] == "media") depth = 4;
    else if (parts->size() >= 2 && (*parts)[0] == "mnt") depth = 2;
    if (depth == 0) return std::nullopt;
    std::filesystem::path folder = root.lexically_normal();
    for (std::size_t i = 0; i < depth; ++i) folder /= (*parts)[i];
    return folder;
}

bool removableVolumeIsAbsent(const std::filesystem::path& path, const VolumeFactsProvider& volumes,
                             const std::filesystem::path& root) {
    const auto folder = removableMediaFolder(path, root);
    if (!folder) return false;
    // The folder itself may be gone with its drive: ask about the nearest folder that exists.
    std::filesystem::path existing = path.lexically_normal();
    std::error_code error;
    while (existing.has_relative_path() && !std::filesystem::exists(existing, error)) existing = existing.parent_path();
    const auto facts = volumes.factsForPath(existing);
    if (!facts) return true;
    return !liesAt(facts->mountPoint, resolvedAsFarAsExists(*folder));
}

}  // namespace tovrin
