#pragma once
// The pure rules behind settling one file's transcription: how an error is
// classified and reported, the status message of a failed file, when a
// partial transcript survives a failure, how durable work that ended
// elsewhere reads, and the item outcome a status turns into.
//
//   auto rule = detail::classifyTranscriptionFailure(error);
//   if (rule.effect == detail::TranscriptionFailureRule::Effect::reported) {
//       auto failure = detail::makeTranscriptionFailure(rule, error);
//       status = TranscriptStatus::failed(failure.errorDescription());
//   }
//   detail::roundTripDecimalText(42);   // "42.0"
//
// Plain functions; any thread.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/transcription/transcription_item_outcome.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <exception>
#include <optional>
#include <string>

namespace tovrin::detail {

inline constexpr const char* kIncompleteWorkMessage = "Transcription did not complete. Retry this file to try again.";
inline constexpr const char* kSkippedByUserMessage = "Skipped by user";
inline constexpr const char* kCancelledMessage = "Cancelled";
inline constexpr const char* kNoAudioTrackMessage = "No audio track";

// True for the task launcher's cancellation error (also inside an execution failure).
bool isCancellation(const std::exception_ptr& error);

// An execution failure is judged by the error it carries.
std::exception_ptr underlyingTranscriptionError(const std::exception_ptr& error);

struct TranscriptionFailureRule {
    enum class Effect { noAudio = 1, reported };

    Effect effect = Effect::reported;
    // For reported errors only.
    TovrinErrorCode code = TovrinErrorCode::recognitionFailed;
    TovrinFailurePresentation presentation;
    TovrinDiagnosticStage stage = TovrinDiagnosticStage::recognize;

    friend bool operator==(const TranscriptionFailureRule&, const TranscriptionFailureRule&) = default;
};

// The rule for an error that is not a cancellation; an error that is not the
// engine's own counts as a recognition failure.
TranscriptionFailureRule classifyTranscriptionFailure(const std::exception_ptr& error);

// The failure reported for a rule of the reported effect: operation
// transcription, the code's catalogue defaults, a new correlation id and the
// error's domain and code at the rule's stage.
TovrinFailure makeTranscriptionFailure(const TranscriptionFailureRule& rule, const std::exception_ptr& error);

// A failed file keeps its partial transcript when the summary is partial,
// has a segment and was made from this revision (within one second).
bool keepsPartialTranscript(const TranscriptSummary& summary, SystemTime mediaModifiedAt);

// How a pending request whose durable record was read reads now.
enum class PendingWorkReading {
    stillAlive = 1,   // planned, queued, running or deferred: leave it
    cancelled,        // status none
    succeeded,        // this very request succeeded: its summary decides (no store: incomplete)
    incomplete,       // failed with kIncompleteWorkMessage
};
PendingWorkReading readPendingWork(const std::optional<LibraryIntelligenceWork>& record,
                                   const LibraryIntelligenceWork& requested);
// The status of a succeeded request once its summary was read.
TranscriptStatus succeededWorkStatus(const std::optional<TranscriptSummary>& summary);

// The shortest decimal that reads back as the same double, always with a
// fractional part: 12.5, 60.0, 0.1.
std::string roundTripDecimalText(double value);

struct ItemOutcomeFields {
    TranscriptionItemOutcomeState state = TranscriptionItemOutcomeState::cancelled;
    std::optional<std::string> message;
    std::optional<double> mediaDurationSeconds;

    friend bool operator==(const ItemOutcomeFields&, const ItemOutcomeFields&) = default;
};
// A file's outcome from its recorded status (absent: no entry).
ItemOutcomeFields itemOutcomeFields(const std::optional<TranscriptStatus>& status, bool skippedByUser);

// The last component of a file path ("/a/b.mov/" gives "b.mov"; "/" gives "/").
std::string lastPathComponent(const std::string& path);
// The path without its last component ("/a/b.mov" gives "/a"; "/a" gives "/").
std::string parentPath(const std::string& path);

}  // namespace tovrin::detail
