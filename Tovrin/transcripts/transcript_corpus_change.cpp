/*
 * Maps change reasons to and from raw strings through one table, and decides whether a change
 * touches a media file. Folder paths are standardised when a scope is built, so affects can look
 * up the media's parent by plain string equality.
 */
#include "Tovrin/transcripts/transcript_corpus_change.h"

#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

namespace {
// A new reason needs a row here and a larger count, since both directions read this table.
constexpr json::EnumNames<TranscriptCorpusChangeReason, 6> kReasonNames{{
    {TranscriptCorpusChangeReason::startupReconciled, "startupReconciled"},
    {TranscriptCorpusChangeReason::directoryEligibilityChanged, "directoryEligibilityChanged"},
    {TranscriptCorpusChangeReason::transcriptUpserted, "transcriptUpserted"},
    {TranscriptCorpusChangeReason::sidecarAdopted, "sidecarAdopted"},
    {TranscriptCorpusChangeReason::transcriptRemoved, "transcriptRemoved"},
    {TranscriptCorpusChangeReason::indexRebuild, "indexRebuild"},
}};
}  // namespace

const char* rawValue(TranscriptCorpusChangeReason reason) { return json::enumRaw(reason, kReasonNames); }

std::optional<TranscriptCorpusChangeReason> transcriptCorpusChangeReasonFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kReasonNames);
}

// An empty input gives a scope that affects no media, unlike allDirectories.
TranscriptCorpusAffectedScope TranscriptCorpusAffectedScope::directories(const std::set<std::string>& paths) {
    std::set<std::string> standardized;
    for (const auto& p : paths) standardized.insert(standardizedPath(p));
    return TranscriptCorpusAffectedScope(std::move(standardized));
}

bool TranscriptCorpusChange::affects(const std::optional<std::filesystem::path>& media) const {
    if (phase != TranscriptCorpusChangePhase::settled || !media) return false;
    if (affectedScope.isAllDirectories()) return true;
    // Only the direct parent counts: a scope of "/Media" does not cover "/Media/Sub/a.mov".
    const auto* paths = affectedScope.directoryPaths();
    return paths && paths->count(parentDirectoryPath(media->string())) != 0;
}

}  // namespace tovrin
