/*
 * Derives the paths a clip export must not remove and splits its artifacts against them. The
 * partition standardizes each artifact only for the lookup, so the set it gets must already hold
 * standardized paths, as clipExportProtectedPaths builds it.
 */
#include "Tovrin/clipexportservice/detail/pending_values.h"

#include "Tovrin/files/standardized_path.h"

#include <algorithm>

namespace tovrin {

std::string standardizedClipExportPath(std::string_view path) { return standardizedPath(path); }

std::set<std::string> clipExportProtectedPaths(const std::vector<std::string>& sourcePaths) {
    std::set<std::string> paths;
    for (const auto& source : sourcePaths) {
        const auto standardized = standardizedPath(source);
        paths.insert(standardized);
        paths.insert(standardized + ".transcript.json");
    }
    return paths;
}

ClipExportArtifactPartition partitionClipExportArtifacts(const std::vector<std::string>& artifacts,
                                                         const std::set<std::string>& protectedPaths) {
    // Longest path first, so a file precedes the folder holding it: /out/a/b.mp4 (12 characters)
    // before /out/a (6).
    auto ordered = artifacts;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    ClipExportArtifactPartition partition;
    for (const auto& artifact : ordered)
        (protectedPaths.count(standardizedPath(artifact)) ? partition.refused : partition.removable).push_back(artifact);
    return partition;
}

}  // namespace tovrin
