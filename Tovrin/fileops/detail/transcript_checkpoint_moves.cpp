/*
 * Pairs each possible checkpoint path beside the media's old place with the path the same helper
 * gives for its new place, and returns moves for the pairs that can go ahead without moving
 * anything itself.
 */
#include "Tovrin/fileops/detail/transcript_checkpoint_moves.h"

#include "Tovrin/transcripts/transcript_checkpoints.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace tovrin::detail {

std::vector<FileMutationMove> transcriptCheckpointMoves(const std::string& mediaSource, const std::string& mediaDestination) {
    using Target = TranscriptCheckpoints::Target;
    const std::filesystem::path from(mediaSource);
    const std::filesystem::path to(mediaDestination);
    const std::pair<std::filesystem::path, std::filesystem::path> candidates[] = {
        {TranscriptCheckpoints::journalPath(from, Target::sidecar), TranscriptCheckpoints::journalPath(to, Target::sidecar)},
        {TranscriptCheckpoints::replacementPath(from), TranscriptCheckpoints::replacementPath(to)},
        {TranscriptCheckpoints::journalPath(from, Target::replacement), TranscriptCheckpoints::journalPath(to, Target::replacement)},
    };
    std::vector<FileMutationMove> moves;
    for (const auto& [source, destination] : candidates) {
        struct stat st{};
        // lstat does not follow links, so a link under a checkpoint name is skipped, not moved.
        // The destination test below likewise counts a dangling link as a taken name.
        if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::lstat(destination.c_str(), &st) == 0) continue;
        moves.push_back(FileMutationMove::make(source.string(), destination.string()));
    }
    return moves;
}

}  // namespace tovrin::detail
