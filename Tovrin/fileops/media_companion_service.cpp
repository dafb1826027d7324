/*
 * Turns renames and moves of media files into source and destination paths, then carries them out
 * together with each file's transcript. The plan builders work on path strings; performBatch
 * checks the whole batch against the disk and hands one list of moves to the executor. performPlan
 * wraps a single plan as a batch, and the methods returning a QFuture run the same functions in
 * detached tasks on a copy of the service. The suggestion methods build a plan and then look for a
 * numbered name that is free on disk.
 */
#include "Tovrin/fileops/media_companion_service.h"

#include "Tovrin/fileops/detail/detached_file_work.h"
#include "Tovrin/fileops/detail/path_names.h"
#include "Tovrin/fileops/detail/transcript_checkpoint_moves.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace tovrin {

namespace {

// The payload is a file name for the first three kinds and a whole message for rollbackFailed;
// sourceMissing ignores it.
std::string describe(MediaCompanionError::Kind kind, const std::string& payload) {
    using Kind = MediaCompanionError::Kind;
    switch (kind) {
    case Kind::mediaDestinationExists:
        return "\u201c" + payload + "\u201d already exists in the destination.";
    case Kind::sidecarDestinationExists:
        return "A transcript named \u201c" + payload + "\u201d already exists in the destination.";
    case Kind::conflictingBatchPaths:
        return "\u201c" + payload + "\u201d overlaps another selected file or transcript. Nothing was moved.";
    case Kind::rollbackFailed:
        return "The file operation failed and could not be undone cleanly: " + payload;
    case Kind::sourceMissing:
        return "The file no longer exists.";
    }
    // Reached only by a value that is no named Kind, as the switch returns for each enumerator.
    return "The file operation failed.";
}

// The extension after the last "." of a name; a leading dot alone is no extension.
std::string extensionOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // "a.tar.gz" gives "gz"; "README", ".hidden" and "clip." give nothing, so a result is either
    // empty or can be joined back with a dot.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// Trims before it checks, so " .. " is refused just like "..", and text of whitespace alone gives
// nothing. Whitespace inside the name is kept. A "/" has to be refused because the name is later
// joined to a folder and would then point into another one.
std::optional<std::string> usableName(const std::string& typed) {
    const auto first = typed.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos) return std::nullopt;
    const auto last = typed.find_last_not_of(" \t\n\r\v\f");
    std::string name = typed.substr(first, last - first + 1);
    // A NUL would cut the path short at the system call.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    return name;
}

// The sidecar counts when a file is there, links followed.
bool sidecarAt(const std::string& path) {
    // A dangling link makes stat fail and so counts as no sidecar; the media is then moved without
    // one.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The base class is initialised before the members, so describe reads the payload before it is
// moved into m_payload.
MediaCompanionError::MediaCompanionError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload)), m_kind(kind), m_payload(std::move(payload)) {}

// The suffix follows the full file name, extension included, so clip.mov and clip.wav in one
// folder have separate sidecars. The paths are kept as given; performBatch standardizes them when
// it compares.
MediaCompanionPlan MediaCompanionPlan::between(const std::string& mediaSource, const std::string& mediaDestination) {
    return {mediaSource, mediaDestination, mediaSource + TranscriptSidecar::kSuffix,
            mediaDestination + TranscriptSidecar::kSuffix};
}

bool MediaCompanionPlan::isUsableName(const std::string& typedName) { return usableName(typedName).has_value(); }

std::optional<MediaCompanionPlan> MediaCompanionPlan::rename(const std::string& media, const std::string& typedName) {
    auto name = usableName(typedName);
    if (!name) return std::nullopt;
    const std::string current = detail::lastStandardComponent(media);
    const std::string mediaExtension = extensionOf(current);
    // For clip.mov, a typed "Interview" becomes "Interview.mov", while "Interview.mp4" keeps its
    // own extension. This comes before the comparison below, so typing just "clip" also counts as
    // no change.
    if (extensionOf(*name).empty() && !mediaExtension.empty()) *name += "." + mediaExtension;
    if (*name == current) return std::nullopt;
    return between(media, detail::childPath(parentDirectoryPath(standardizedPath(media)), *name));
}

std::optional<MediaCompanionPlan> MediaCompanionPlan::move(const std::string& media,
                                                           const std::string& destinationFolder,
                                                           const std::string& name) {
    // Both sides of the comparison are standardized, so a different spelling of the media's own
    // folder is still recognised as no move. Unlike rename, the name gets no extension added.
    const std::string folder = standardizedPath(destinationFolder);
    if (parentDirectoryPath(standardizedPath(media)) == folder) return std::nullopt;
    const auto usable = usableName(name);
    if (!usable) return std::nullopt;
    return between(media, detail::childPath(folder, *usable));
}

MediaCompanionService MediaCompanionService::withJournalDirectory(std::optional<std::filesystem::path> journalDirectory) {
    MediaCompanionService service;
    // The process's own journal folder is asked for only when the caller gives none.
    if (journalDirectory) {
        service.mutationExecutor.journalDirectory = *journalDirectory;
    } else {
        std::error_code error;
        const auto folder = processFileMutationJournal(error);
        // Without a safe folder, batches that need a record fail with journalUnavailable.
        if (!error && !folder.empty()) service.mutationExecutor.journalDirectory = folder;
    }
    return service;
}

// Works in two passes: the first validates each plan and throws without having moved anything, the
// second builds the moves. Results come back in the order of the plans, and an empty batch returns
// at once without reaching the executor.
std::vector<MediaCompanionResult> MediaCompanionService::performBatch(const std::vector<MediaCompanionPlan>& plans) const {
    using Kind = MediaCompanionError::Kind;
    if (plans.empty()) return {};
    // Holds sources and destinations together, so each path may appear once in the batch in either
    // role. Moving a to b and b to c in one batch is therefore refused, as is a plan whose source
    // equals its destination.
    std::set<std::string> seen;
    std::vector<bool> hasSidecar;
    for (const auto& plan : plans) {
        const std::string source = standardizedPath(plan.mediaSource);
        const std::string destination = standardizedPath(plan.mediaDestination);
        if (!seen.insert(source).second || !seen.insert(destination).second)
            throw MediaCompanionError(Kind::conflictingBatchPaths, detail::lastStandardComponent(plan.mediaSource));
        if (!detail::somethingAt(source)) throw MediaCompanionError(Kind::sourceMissing);
        if (detail::somethingAt(destination))
            throw MediaCompanionError(Kind::mediaDestinationExists, detail::lastStandardComponent(destination));
        if (!sidecarAt(plan.sidecarSource)) {
            // hasSidecar is read by plan index further down, so each plan must add exactly one
            // entry, also when it leaves the loop body early.
            hasSidecar.push_back(false);
            continue;
        }
        const std::string sidecarDestination = standardizedPath(plan.sidecarDestination);
        // The sidecar paths join the same set, which catches a transcript that was also selected
        // as a file of its own, whichever of the two plans comes first.
        if (!seen.insert(standardizedPath(plan.sidecarSource)).second || !seen.insert(sidecarDestination).second)
            throw MediaCompanionError(Kind::conflictingBatchPaths, detail::lastStandardComponent(plan.sidecarSource));
        if (detail::somethingAt(sidecarDestination))
            throw MediaCompanionError(Kind::sidecarDestinationExists, detail::lastStandardComponent(sidecarDestination));
        hasSidecar.push_back(true);
    }

    std::vector<FileMutationMove> moves;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        moves.push_back(FileMutationMove::make(plans[i].mediaSource, plans[i].mediaDestination));
        // Checkpoint files are gathered only for media with a sidecar; without one the media is
        // the plan's single move.
        if (!hasSidecar[i]) continue;
        moves.push_back(FileMutationMove::make(plans[i].sidecarSource, plans[i].sidecarDestination));
        for (auto& move : detail::transcriptCheckpointMoves(plans[i].mediaSource, plans[i].mediaDestination))
            moves.push_back(std::move(move));
    }
    // One call for the whole batch, so the executor sees the media, sidecars and checkpoints as a
    // unit. If it throws, no results are built and the error reaches the caller.
    mutationExecutor.moveItems(moves);

    std::vector<MediaCompanionResult> results;
    for (std::size_t i = 0; i < plans.size(); ++i) results.push_back({plans[i].mediaDestination, hasSidecar[i]});
    return results;
}

MediaCompanionResult MediaCompanionService::performPlan(const MediaCompanionPlan& plan) const {
    auto results = performBatch({plan});
    if (results.empty()) throw MediaCompanionError(MediaCompanionError::Kind::sourceMissing);
    return results.front();
}

// An empty result can mean that the typed name gives no plan or that no numbered name is free. The
// planned name itself is not tested, so call this once it is known to be taken.
std::optional<std::string> MediaCompanionService::renameSuggestion(const std::string& media,
                                                                   const std::string& typedName) const {
    const auto plan = MediaCompanionPlan::rename(media, typedName);
    return plan ? firstAvailableName(plan->mediaDestination) : std::nullopt;
}

std::optional<std::string> MediaCompanionService::moveSuggestion(const std::string& media,
                                                                 const std::string& destinationFolder) const {
    const auto plan = MediaCompanionPlan::move(media, destinationFolder, detail::lastStandardComponent(media));
    return plan ? firstAvailableName(plan->mediaDestination) : std::nullopt;
}

// The task owns copies of the service and the plan, so neither this object nor the caller's plan
// has to outlive the call. An error thrown by performPlan is not caught here, unlike in the
// suggestion tasks below.
QFuture<MediaCompanionResult> MediaCompanionService::execute(MediaCompanionPlan plan) const {
    return detail::runDetachedFileWork<MediaCompanionResult>(
        [service = *this, plan = std::move(plan)] { return service.performPlan(plan); });
}

QFuture<std::vector<MediaCompanionResult>> MediaCompanionService::executeBatch(std::vector<MediaCompanionPlan> plans) const {
    return detail::runDetachedFileWork<std::vector<MediaCompanionResult>>(
        [service = *this, plans = std::move(plans)] { return service.performBatch(plans); });
}

QFuture<std::optional<std::string>> MediaCompanionService::suggestedRenameName(std::string media,
                                                                              std::string typedName) const {
    return detail::runDetachedFileWork<std::optional<std::string>>(
        [service = *this, media = std::move(media), typedName = std::move(typedName)] {
            // An exception becomes an empty suggestion here, so the caller sees the same answer as
            // when no name is free.
            try {
                return service.renameSuggestion(media, typedName);
            } catch (const std::exception&) {
                return std::optional<std::string>();  // a suggestion never fails
            }
        });
}

QFuture<std::optional<std::string>> MediaCompanionService::suggestedMoveName(std::string media,
                                                                            std::string destinationFolder) const {
    return detail::runDetachedFileWork<std::optional<std::string>>(
        [service = *this, media = std::move(media), destinationFolder = std::move(destinationFolder)] {
            try {
                return service.moveSuggestion(media, destinationFolder);
            } catch (const std::exception&) {
                return std::optional<std::string>();
            }
        });
}

// Returns a bare file name, not a path. The name is free only at the moment of the check and
// nothing reserves it; performBatch tests the destination again.
std::optional<std::string> MediaCompanionService::firstAvailableName(const std::string& plannedDestination) {
    const std::string path = standardizedPath(plannedDestination);
    const std::string folder = parentDirectoryPath(path);
    const std::string name = detail::lastStandardComponent(path);
    const std::string extension = extensionOf(name);
    // The extra 1 drops the dot: "clip.mov" has 8 characters, less 3 and 1 leaves "clip", and the
    // first candidate is "clip 2.mov". "README" has no extension and gives "README 2".
    const std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int n = 2; n <= 10000; ++n) {
        const std::string candidate = base + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
        const std::string candidatePath = detail::childPath(folder, candidate);
        // A leftover transcript blocks a number as well, since a media file given that name would
        // appear to own it.
        if (detail::somethingAt(candidatePath) || detail::somethingAt(candidatePath + TranscriptSidecar::kSuffix)) continue;
        return candidate;
    }
    return std::nullopt;
}

}  // namespace tovrin
