#pragma once
// The stage a file's transcription is in, and one progress report for it.
//
//   auto kept = TranscriptionProgressEvent::merged(previous, next);  // never goes backwards
//   Json j = kept.toJson();
//
// Pure values; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovrin {

// Declaration order is the order one file passes through; merging compares by it.
enum class TranscriptionWorkStage { preparing = 1, extractingAudio, recognizing, savingSidecar, updatingIndex, settling };

inline constexpr json::EnumNames<TranscriptionWorkStage, 6> kTranscriptionWorkStageNames{{
    {TranscriptionWorkStage::preparing, "preparing"},
    {TranscriptionWorkStage::extractingAudio, "extractingAudio"},
    {TranscriptionWorkStage::recognizing, "recognizing"},
    {TranscriptionWorkStage::savingSidecar, "savingSidecar"},
    {TranscriptionWorkStage::updatingIndex, "updatingIndex"},
    {TranscriptionWorkStage::settling, "settling"},
}};

inline constexpr std::array<TranscriptionWorkStage, 6> kAllTranscriptionWorkStages{
    TranscriptionWorkStage::preparing,     TranscriptionWorkStage::extractingAudio,
    TranscriptionWorkStage::recognizing,   TranscriptionWorkStage::savingSidecar,
    TranscriptionWorkStage::updatingIndex, TranscriptionWorkStage::settling,
};

const char* rawValue(TranscriptionWorkStage stage);
std::optional<TranscriptionWorkStage> transcriptionWorkStageFromRaw(std::string_view raw);

struct TranscriptionProgressEvent {
    TranscriptionWorkStage stage = TranscriptionWorkStage::preparing;
    double fileFraction = 0;
    std::optional<double> processedMediaSeconds;
    std::optional<double> totalMediaSeconds;

    friend bool operator==(const TranscriptionProgressEvent&, const TranscriptionProgressEvent&) = default;

    // The progress to keep: the stage never goes back, the fraction never
    // decreases, media seconds never shrink and processed never exceeds total.
    static TranscriptionProgressEvent merged(const std::optional<TranscriptionProgressEvent>& previous,
                                             const TranscriptionProgressEvent& next);

    Json toJson() const;
    // Throws json::DecodingError on a missing or mistyped key or an unknown stage.
    static TranscriptionProgressEvent fromJson(const Json& object);
};

}  // namespace tovrin
