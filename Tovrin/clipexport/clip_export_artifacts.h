#pragma once
// The paths an export may never write or remove (its sources and their
// transcript sidecars), and the order its clean-up handles what it left.
//
//   auto kept = clipExportProtectedPaths({"/m/./talk.mov"});   // {"/m/talk.mov", "/m/talk.mov.transcript.json"}
//   auto [removable, refused] = partitionClipExportArtifacts({"/o/a.mov", "/m/talk.mov"}, kept);
//
// Pure; any thread.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// The path with "." and ".." components and repeated or trailing
// separators resolved lexically (symbolic links are not followed).
std::string standardizedClipExportPath(std::string_view path);

// For each source: its standardized path and that path + ".transcript.json".
std::set<std::string> clipExportProtectedPaths(const std::vector<std::string>& sourcePaths);

struct ClipExportArtifactPartition {
    std::vector<std::string> removable;
    std::vector<std::string> refused;
    friend bool operator==(const ClipExportArtifactPartition&, const ClipExportArtifactPartition&) = default;
};

// The artifacts ordered by path length, longest first (stable, so equal
// lengths keep the given order and a folder's files come before the
// folder); those whose standardized path is protected are refused.
ClipExportArtifactPartition partitionClipExportArtifacts(const std::vector<std::string>& artifacts,
                                                         const std::set<std::string>& protectedPaths);

}  // namespace tovrin
