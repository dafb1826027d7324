/*
 * Builds the index row of a document and turns transcript states and failures into text for the
 * user. A failure goes through unreadableTranscriptReason to become one sentence, which
 * unreadableTranscriptText sets into the longer message with the support code. The functions
 * change no shared state.
 */
#include "Tovrin/transcripts/transcript_status.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/transcripts/detail/clamped_integer.h"

#include <cinttypes>
#include <cstdio>

namespace tovrin {

namespace {
// One table serves both directions, so rawValue and transcriptionSettledOutcomeKindFromRaw agree.
// A new Kind needs a row here and a larger count.
constexpr json::EnumNames<TranscriptionSettledOutcome::Kind, 2> kOutcomeNames{{
    {TranscriptionSettledOutcome::Kind::noAudio, "noAudio"},
    {TranscriptionSettledOutcome::Kind::failed, "failed"},
}};
}  // namespace

TranscriptSummary TranscriptSummary::of(const TranscriptDocument& document, std::string filePath, std::string directoryPath,
                                        SystemTime mediaModifiedAt, SystemTime sidecarModifiedAt) {
    // Read once, so state, finalized time and failure code in the row come from the same
    // completion.
    const TranscriptCompletion completion = document.effectiveCompletion();
    TranscriptSummary s;
    s.filePath = std::move(filePath);
    s.directoryPath = std::move(directoryPath);
    s.language = document.languageCode;
    s.engine = document.engine;
    s.durationSeconds = document.durationSeconds;
    s.segmentCount = static_cast<std::int64_t>(document.segments.size());
    s.mediaModifiedAt = mediaModifiedAt;
    s.sidecarModifiedAt = sidecarModifiedAt;
    s.completionState = completion.state;
    s.finalizedThroughSeconds = completion.finalizedThroughSeconds;
    s.failureCode = completion.failureCode;
    return s;
}

std::string TranscriptStatus::clockText(double seconds) {
    const std::int64_t whole = detail::clampedFloorToInt64(seconds);
    char buffer[64];
    // Hours are not wrapped at 24 and keep 64 bits, while minutes and seconds are below 60 and fit
    // an int. 45296.9 becomes 45296 and prints as "12:34:56".
    std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02d:%02d", whole / 3600, static_cast<int>(whole % 3600 / 60),
                  static_cast<int>(whole % 60));
    return buffer;
}

std::string TranscriptStatus::label() const {
    // std::get throws if the payload does not match the kind; the factory functions are what pair
    // them correctly.
    switch (m_kind) {
    case Kind::transcribed: {
        const auto& s = std::get<TranscriptSummary>(m_payload);
        return std::to_string(s.segmentCount) + " segment" + (s.segmentCount == 1 ? "" : "s") + " \u2022 " + s.language;
    }
    case Kind::partial:
        return "Partial transcript through " + clockText(std::get<TranscriptSummary>(m_payload).finalizedThroughSeconds);
    case Kind::failed:
        return "Failed: " + std::get<std::string>(m_payload);
    case Kind::none:
        return "Not transcribed";
    case Kind::queued:
        return "Queued for transcription";
    case Kind::transcribing:
        return "Transcribing\u2026";
    case Kind::noAudio:
        return "No audio track";
    case Kind::unreadable:
        return "Transcript can\u2019t be read";
    }
    return {};
}

const char* unreadableTranscriptCode() { return rawValue(TovrinErrorCode::transcriptUnreadable); }

std::string unreadableTranscriptReason(const TranscriptSidecarFailure& failure) {
    std::string reason = failure.description();
    // The JSON library starts its texts with a tag such as "[json.exception.parse_error.101] ".
    if (failure.kind() == TranscriptSidecarFailure::Kind::decoding && reason.starts_with("[json.exception."))
        if (const auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
    // Must come before the full stop test, because back() on an empty string is undefined.
    if (reason.empty()) reason = "The file is not a transcript";
    if (reason.back() != '.') reason += '.';
    return reason;
}

std::string unreadableTranscriptText(std::string_view reason) {
    return "This file\u2019s transcript can\u2019t be read: " + std::string(reason) +
           "\nTranscribe the file again to replace it.\n\nCode: " + unreadableTranscriptCode();
}

const char* rawValue(TranscriptionSettledOutcome::Kind kind) { return json::enumRaw(kind, kOutcomeNames); }

std::optional<TranscriptionSettledOutcome::Kind> transcriptionSettledOutcomeKindFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kOutcomeNames);
}

}  // namespace tovrin
