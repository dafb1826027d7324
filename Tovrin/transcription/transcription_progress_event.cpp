/*
 * Keeps the progress of one file moving forward even when reports arrive late or carry odd
 * numbers, and converts a report to and from JSON. Merging takes the report kept so far and the
 * new one and returns the one to keep, so the caller has to pass that result back in as the
 * previous report next time. The JSON functions store stages by name and pass numbers through as
 * they are; clamping happens only in merging.
 */
#include "Tovrin/transcription/transcription_progress_event.h"

#include <algorithm>

namespace tovrin {

const char* rawValue(TranscriptionWorkStage stage) {
    return json::enumRaw(stage, kTranscriptionWorkStageNames);
}

std::optional<TranscriptionWorkStage> transcriptionWorkStageFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kTranscriptionWorkStageNames);
}

TranscriptionProgressEvent TranscriptionProgressEvent::merged(const std::optional<TranscriptionProgressEvent>& previous,
                                                             const TranscriptionProgressEvent& next) {
    // NaN compares false both ways; it clamps to 0 like any value that is not above 0.
    const double f = next.fileFraction > 0 ? std::min(next.fileFraction, 1.0) : 0.0;
    // The first report has nothing to be compared with, so only its own numbers are cleaned: a
    // negative or NaN seconds value becomes 0, while an absent one stays absent.
    if (!previous) {
        TranscriptionProgressEvent result = next;
        result.fileFraction = f;
        if (result.processedMediaSeconds && !(*result.processedMediaSeconds > 0)) result.processedMediaSeconds = 0.0;
        if (result.totalMediaSeconds && !(*result.totalMediaSeconds > 0)) result.totalMediaSeconds = 0.0;
        return result;
    }
    // A report from an earlier stage is dropped whole, including any larger fraction it carries.
    // An extractingAudio report after recognizing returns the previous one unchanged; equal stages
    // go on to be merged.
    if (static_cast<int>(previous->stage) > static_cast<int>(next.stage)) return *previous;

    TranscriptionProgressEvent result;
    result.stage = next.stage;
    // An absent value counts as 0 here, so a report without a total keeps the one already known.
    const double total = std::max(previous->totalMediaSeconds.value_or(0), next.totalMediaSeconds.value_or(0));
    if (total > 0) result.totalMediaSeconds = total;
    double processed = std::max(previous->processedMediaSeconds.value_or(0), next.processedMediaSeconds.value_or(0));
    // Capped after the maximum is taken, against the merged total: with 50 of 60 seconds kept and
    // a new report of 70 without a total, the result is 60. Without a known total there is no cap.
    if (total > 0) processed = std::min(processed, total);
    // A value of 0 is left unset, so a merged event does not tell "none processed" from "not
    // reported".
    if (processed > 0) result.processedMediaSeconds = processed;
    result.fileFraction = std::max(previous->fileFraction, f);
    return result;
}

Json TranscriptionProgressEvent::toJson() const {
    Json object{{"stage", rawValue(stage)}, {"fileFraction", fileFraction}};
    json::setOptional(object, "processedMediaSeconds", processedMediaSeconds);
    json::setOptional(object, "totalMediaSeconds", totalMediaSeconds);
    return object;
}

TranscriptionProgressEvent TranscriptionProgressEvent::fromJson(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a progress event is not an object");
    TranscriptionProgressEvent event;
    event.stage = json::decodeEnum(json::require(object, "stage"), kTranscriptionWorkStageNames);
    event.fileFraction = json::requireNumber(object, "fileFraction");
    event.processedMediaSeconds = json::optionalNumber(object, "processedMediaSeconds");
    event.totalMediaSeconds = json::optionalNumber(object, "totalMediaSeconds");
    return event;
}

}  // namespace tovrin
