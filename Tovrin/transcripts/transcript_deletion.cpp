/*
 * Turns deletion stages, failures and errors into text, with one table serving stage names in both
 * directions.
 */
#include "Tovrin/transcripts/transcript_deletion.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

namespace {
using Stage = TranscriptDeletionFailure::Stage;
constexpr json::EnumNames<Stage, 6> kStageNames{{
    {Stage::configuration, "configuration"},
    {Stage::discovery, "discovery"},
    {Stage::trash, "trash"},
    {Stage::index, "index"},
    {Stage::verification, "verification"},
    {Stage::cancellation, "cancellation"},
}};
}  // namespace

const char* rawValue(TranscriptDeletionFailure::Stage stage) { return json::enumRaw(stage, kStageNames); }

std::optional<TranscriptDeletionFailure::Stage> transcriptDeletionStageFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kStageNames);
}

// Built from the three fields on each call, so failures with equal stage, path and message share
// one id.
std::string TranscriptDeletionFailure::id() const { return std::string(rawValue(stage)) + "|" + path + "|" + message; }

std::string TranscriptDeletionError::description() const {
    // Without a default case, compilers that check enum switches can report a kind left out; the
    // empty return below serves only values outside the enum.
    switch (m_kind) {
    case Kind::invalidSidecarPath:
        return "Tovrin refused an unsafe transcript path: " + m_path;
    case Kind::databaseUnavailable:
        return "The transcript database is unavailable. No transcript files were changed.";
    }
    return {};
}

}  // namespace tovrin
