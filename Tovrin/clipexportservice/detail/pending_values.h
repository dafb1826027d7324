/*
 * Declares the failure, the hooks and the path helpers a clip export uses: source paths become a
 * protected set, and artifacts are then partitioned against that set.
 */
#pragma once
// Placeholder until the worker's header lands.
#include "Tovrin/transcripts/transcript_document.h"

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class ClipExportFailure : public std::runtime_error {
public:
    explicit ClipExportFailure(std::string what) : std::runtime_error(std::move(what)) {}
    static ClipExportFailure protectedSource(std::string fileName) {
        return ClipExportFailure("Export refused: " + fileName + " is a source file and cannot be an export output.");
    }
};

struct ClipExportWorker {};

// A hook left unset is an empty std::function, and calling that throws std::bad_function_call.
struct ClipExportBoundaryHooks {
    std::function<void(const TranscriptDocument&, const std::filesystem::path&)> writeSidecar;
    std::function<void()> beforePublication;
    std::function<void()> beforeAutomaticFinderReveal;
};

std::string standardizedClipExportPath(std::string_view path);
std::set<std::string> clipExportProtectedPaths(const std::vector<std::string>& sourcePaths);
// Each artifact lands in exactly one list, spelled as it was given and longest path first;
// duplicates stay.
struct ClipExportArtifactPartition {
    std::vector<std::string> removable;
    std::vector<std::string> refused;
};
ClipExportArtifactPartition partitionClipExportArtifacts(const std::vector<std::string>& artifacts,
                                                         const std::set<std::string>& protectedPaths);

}  // namespace tovrin
