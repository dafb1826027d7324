#pragma once
// The small transcript values the rest of the system exchanges: the per-file
// index row, the transcript state of a file with its one-line text, the record
// of a transcription that ended without a transcript, and two values the
// viewers and the transcript panel pass around.
//
//   TranscriptStatus::transcribed(summary).label();   // "12 segments • en-US"
//   TranscriptStatus::clockText(330.7);                 // "0:05:30"
//
// Plain values, immutable once made, compared field by field.

#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_sidecar_failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tovrin {

struct TranscriptSummary {
    std::string filePath;
    std::string directoryPath;
    std::string language;
    std::string engine;
    double durationSeconds = 0;
    std::int64_t segmentCount = 0;
    SystemTime mediaModifiedAt;
    SystemTime sidecarModifiedAt;
    TranscriptCompletion::State completionState = TranscriptCompletion::State::complete;
    double finalizedThroughSeconds = 0;
    std::optional<std::string> failureCode;

    friend bool operator==(const TranscriptSummary&, const TranscriptSummary&) = default;

    // The index row of a document: language, engine, duration, segment count
    // and the effective completion come from the document.
    static TranscriptSummary of(const TranscriptDocument& document, std::string filePath, std::string directoryPath,
                                SystemTime mediaModifiedAt, SystemTime sidecarModifiedAt);
};

class TranscriptStatus {
public:
    // unreadable: a sidecar lies beside the file but cannot be read as a
    // transcript; unlike none, transcribing again replaces a file.
    enum class Kind { transcribed = 1, partial, failed, none, queued, transcribing, noAudio, unreadable };

    static TranscriptStatus transcribed(TranscriptSummary summary) { return {Kind::transcribed, std::move(summary)}; }
    static TranscriptStatus partial(TranscriptSummary summary) { return {Kind::partial, std::move(summary)}; }
    static TranscriptStatus failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static TranscriptStatus none() { return {Kind::none, std::monostate{}}; }
    static TranscriptStatus queued() { return {Kind::queued, std::monostate{}}; }
    static TranscriptStatus transcribing() { return {Kind::transcribing, std::monostate{}}; }
    static TranscriptStatus noAudio() { return {Kind::noAudio, std::monostate{}}; }
    // reason: why the sidecar cannot be read (unreadableTranscriptReason).
    static TranscriptStatus unreadable(std::string reason) { return {Kind::unreadable, std::move(reason)}; }

    Kind kind() const { return m_kind; }
    // The summary of transcribed and partial; nothing otherwise.
    const TranscriptSummary* summary() const { return std::get_if<TranscriptSummary>(&m_payload); }
    // The message of failed, the reason of unreadable; nothing otherwise.
    const std::string* message() const { return std::get_if<std::string>(&m_payload); }

    // The one-line text the inspector shows.
    std::string label() const;

    // Whole seconds as "H:MM:SS", hours always shown. Negative and NaN give
    // 0:00:00; values beyond the 64-bit range are clamped to its largest.
    static std::string clockText(double seconds);

    friend bool operator==(const TranscriptStatus&, const TranscriptStatus&) = default;

private:
    using Payload = std::variant<std::monostate, TranscriptSummary, std::string>;
    TranscriptStatus(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

struct TranscriptionSettledOutcome {
    enum class Kind { noAudio = 1, failed };

    std::string filePath;
    std::string directoryPath;
    Kind kind = Kind::failed;
    std::optional<std::string> message;
    SystemTime mediaModifiedAt;
    SystemTime settledAt;

    friend bool operator==(const TranscriptionSettledOutcome&, const TranscriptionSettledOutcome&) = default;
};

// "noAudio" / "failed"; an unknown string gives nothing.
const char* rawValue(TranscriptionSettledOutcome::Kind kind);
std::optional<TranscriptionSettledOutcome::Kind> transcriptionSettledOutcomeKindFromRaw(std::string_view raw);

// The support code of a sidecar that cannot be read: "TVR-TRN-0006".
const char* unreadableTranscriptCode();
// Why a sidecar cannot be read, as one sentence from its failure: the file
// system's or the sidecar checks' text, or the JSON coder's without its tag.
std::string unreadableTranscriptReason(const TranscriptSidecarFailure& failure);
// What the panel and the inspector say of an unreadable sidecar: that it
// cannot be read and why, what transcribing again does, and the code.
std::string unreadableTranscriptText(std::string_view reason);

// A request to bring the transcript to a media time; a new token is a new request.
struct TranscriptScrollRequest {
    std::int64_t token = 0;
    double seconds = 0;
    friend bool operator==(const TranscriptScrollRequest&, const TranscriptScrollRequest&) = default;
};

// One search match placed on a media timeline.
struct TranscriptMatchMark {
    double seconds = 0;
    std::string text;
    friend bool operator==(const TranscriptMatchMark&, const TranscriptMatchMark&) = default;
};

}  // namespace tovrin
