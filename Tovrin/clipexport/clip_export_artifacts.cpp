/*
 * Compares export paths by a standardized spelling, so that differently written paths to a
 * protected file still match. Both the protected set and each artifact looked up in it go through
 * standardizedClipExportPath; skipping it on either side would miss matches.
 */
#include "Tovrin/clipexport/clip_export_artifacts.h"

#include <algorithm>
#include <filesystem>

namespace tovrin {

std::string standardizedClipExportPath(std::string_view path) {
    if (path.empty()) return {};
    // "/m/a/../talk.mov/" normalizes to "/m/talk.mov/", and the loop below then drops the last
    // slash; a lone "/" stays.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::set<std::string> clipExportProtectedPaths(const std::vector<std::string>& sourcePaths) {
    std::set<std::string> paths;
    for (const auto& source : sourcePaths) {
        const std::string path = standardizedClipExportPath(source);
        // Without this skip, an empty source would protect a bare ".transcript.json".
        if (path.empty()) continue;
        paths.insert(path);
        paths.insert(path + ".transcript.json");
    }
    return paths;
}

ClipExportArtifactPartition partitionClipExportArtifacts(const std::vector<std::string>& artifacts,
                                                         const std::set<std::string>& protectedPaths) {
    std::vector<std::string> ordered = artifacts;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    ClipExportArtifactPartition partition;
    // Only the lookup uses the standardized form; the lists keep each artifact as it was given.
    for (auto& artifact : ordered) {
        if (protectedPaths.count(standardizedClipExportPath(artifact)))
            partition.refused.push_back(std::move(artifact));
        else
            partition.removable.push_back(std::move(artifact));
    }
    return partition;
}

}  // namespace tovrin
