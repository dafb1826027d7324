/*
 * Turns what a transcription run threw, or what was recorded about it, into plain values the
 * caller acts on. Execution failures are unwrapped first, so the cancellation test, the
 * classification and the reported failure all judge the same inner error. A caller rules out
 * cancellation, classifies the error, and builds a failure only from a rule whose effect is
 * reported. Durable records and summaries are read into statuses, and a status into an item
 * outcome. No state is kept between calls, and the path helpers work on the text alone without
 * touching the disk.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "TovrinIntelligenceCore/foundation/cancellation.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace tovrin::detail {

namespace {

constexpr const char* kFailedTitle = "Transcription Failed";
constexpr const char* kFailedMessage = "This file could not be transcribed.";
constexpr const char* kFailedSuggestion = "Retry after confirming the file and on-device speech assets are available.";

TranscriptionFailureRule reportedRule(TovrinErrorCode code, TovrinFailurePresentation presentation,
                                      TovrinDiagnosticStage stage) {
    TranscriptionFailureRule rule;
    rule.effect = TranscriptionFailureRule::Effect::reported;
    rule.code = code;
    rule.presentation = std::move(presentation);
    rule.stage = stage;
    return rule;
}

// The fallback of classifyTranscriptionFailure: the user reads the same texts whatever the code,
// so audio extraction and recognition failures differ only in the code reported.
TranscriptionFailureRule recognitionFailedRule(TovrinErrorCode code) {
    return reportedRule(code, {kFailedTitle, kFailedMessage, kFailedSuggestion}, TovrinDiagnosticStage::recognize);
}

}  // namespace

// Recurses through nested execution failures until it meets an error of another type, or a wrapper
// that carries nothing, which is then returned itself. Null comes back as null, so callers test
// the result before rethrowing it.
std::exception_ptr underlyingTranscriptionError(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer.
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionIntelligenceExecutionFailure& failure) {
        return failure.underlyingError() ? underlyingTranscriptionError(failure.underlyingError()) : error;
    } catch (...) {
        return error;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    return isCancellationError(underlyingTranscriptionError(error));
}

// Maps the unwrapped error to a rule by rethrowing it and catching by type. It does not look for
// cancellation: a cancellation error passed in would come out as a recognition failure, so
// isCancellation has to be asked first.
TranscriptionFailureRule classifyTranscriptionFailure(const std::exception_ptr& error) {
    const auto underlying = underlyingTranscriptionError(error);
    if (!underlying) return recognitionFailedRule(TovrinErrorCode::recognitionFailed);
    try {
        std::rethrow_exception(underlying);
    } catch (const TranscriptionEngineError& engineError) {
        switch (engineError.kind()) {
        case TranscriptionEngineError::Kind::noAudioTrack: {
            // Only the effect is set; code and presentation keep their defaults, because this rule
            // is not meant for makeTranscriptionFailure.
            TranscriptionFailureRule rule;
            rule.effect = TranscriptionFailureRule::Effect::noAudio;
            return rule;
        }
        case TranscriptionEngineError::Kind::localeUnsupported:
        case TranscriptionEngineError::Kind::speechAssetsUnavailable:
            return reportedRule(TovrinErrorCode::speechAssetsUnavailable,
                                {"On-Device Speech Unavailable",
                                 "On-device speech is not available on this computer for this language.",
                                 "Check the transcription language and speech model in Settings, then retry."},
                                TovrinDiagnosticStage::prepare);
        case TranscriptionEngineError::Kind::audioExtractionUnavailable:
            return recognitionFailedRule(TovrinErrorCode::audioExtractionFailed);
        }
        // Reached only when the kind matches none of the cases, as the switch has no default.
        return recognitionFailedRule(TovrinErrorCode::recognitionFailed);
    } catch (...) {
        return recognitionFailedRule(TovrinErrorCode::recognitionFailed);
    }
}

TovrinFailure makeTranscriptionFailure(const TranscriptionFailureRule& rule, const std::exception_ptr& error) {
    // Holds the stage alone to begin with. That is what gets reported when there is no error, or
    // when the thrown value is not a std::exception and so has no details to read.
    TovrinDiagnosticContext context(TovrinDiagnosticContext::Values{.stage = rule.stage});
    const auto underlying = underlyingTranscriptionError(error);
    if (underlying) {
        try {
            std::rethrow_exception(underlying);
        } catch (const std::exception& e) {
            context = TovrinDiagnosticContext::fromException(e, rule.stage);
        } catch (...) {
        }
    }
    return TovrinFailure(rule.code, TovrinOperationID::transcription, rule.presentation, context);
}

bool keepsPartialTranscript(const TranscriptSummary& summary, SystemTime mediaModifiedAt) {
    if (summary.completionState != TranscriptCompletion::State::partial) return false;
    if (summary.segmentCount < 1) return false;
    // Subtracting the earlier date from the later keeps the distance from going negative,
    // whichever is newer. Dates of 10.0 s and 11.0 s are 1 s apart and still match; 10.0 s and
    // 11.5 s do not.
    const auto distance = summary.mediaModifiedAt > mediaModifiedAt ? summary.mediaModifiedAt - mediaModifiedAt
                                                                    : mediaModifiedAt - summary.mediaModifiedAt;
    return distance <= std::chrono::seconds(1);
}

// The record's state decides first: work that is still alive is left alone even if its generation
// differs from the request's. Identity is compared only for success.
PendingWorkReading readPendingWork(const std::optional<LibraryIntelligenceWork>& record,
                                   const LibraryIntelligenceWork& requested) {
    if (!record) return PendingWorkReading::incomplete;
    switch (record->state) {
    case LibraryIntelligenceState::planned:
    case LibraryIntelligenceState::queued:
    case LibraryIntelligenceState::running:
    case LibraryIntelligenceState::deferred: return PendingWorkReading::stillAlive;
    case LibraryIntelligenceState::cancelled: return PendingWorkReading::cancelled;
    case LibraryIntelligenceState::succeeded:
        // A success counts only for the same generation, revision and recipe. If the request has
        // generation 3 and the record succeeded at 2, that older result must not settle the newer
        // request, so it reads as incomplete.
        if (record->generation == requested.generation && record->revisionID == requested.revisionID &&
            record->recipeIdentifier == requested.recipeIdentifier) {
            return PendingWorkReading::succeeded;
        }
        return PendingWorkReading::incomplete;
    case LibraryIntelligenceState::failed:
    case LibraryIntelligenceState::stale: return PendingWorkReading::incomplete;
    }
    return PendingWorkReading::incomplete;
}

// Success in the queue is not enough: without a stored summary the file is shown as failed, and a
// partial summary stays partial.
TranscriptStatus succeededWorkStatus(const std::optional<TranscriptSummary>& summary) {
    if (!summary) return TranscriptStatus::failed(kIncompleteWorkMessage);
    if (summary->completionState == TranscriptCompletion::State::partial) return TranscriptStatus::partial(*summary);
    return TranscriptStatus::transcribed(*summary);
}

std::string roundTripDecimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation: the shortest digits that read back, never an exponent.
    char buffer[400];
    // The buffer cannot overflow: the largest double has 309 digits before the point, and the
    // tiniest need fewer than 330 characters in fixed notation. The result's error code is
    // therefore not consulted.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    // Whole numbers are written without a point, so 42 gives "42" and then "42.0", while 12.5 is
    // left as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

ItemOutcomeFields itemOutcomeFields(const std::optional<TranscriptStatus>& status, bool skippedByUser) {
    using State = TranscriptionItemOutcomeState;
    // The user's skip outranks any recorded status, even a finished transcript.
    if (skippedByUser) return {State::skipped, kSkippedByUserMessage, std::nullopt};
    if (!status) return {State::cancelled, kCancelledMessage, std::nullopt};
    switch (status->kind()) {
    case TranscriptStatus::Kind::transcribed:
        return {State::succeeded, std::nullopt, status->summary()->durationSeconds};
    case TranscriptStatus::Kind::partial:
        // A partial transcript counts as failed but keeps its media duration. Finalized through 42
        // seconds, it reads "Partial transcript through 42.0 seconds".
        return {State::failed,
                "Partial transcript through " + roundTripDecimalText(status->summary()->finalizedThroughSeconds) +
                    " seconds",
                status->summary()->durationSeconds};
    case TranscriptStatus::Kind::failed: return {State::failed, *status->message(), std::nullopt};
    case TranscriptStatus::Kind::unreadable:
        return {State::failed, unreadableTranscriptText(*status->message()), std::nullopt};
    case TranscriptStatus::Kind::none:
    case TranscriptStatus::Kind::queued:
    // A file that never reached a final status counts as cancelled, the same as one with no entry.
    case TranscriptStatus::Kind::transcribing: return {State::cancelled, kCancelledMessage, std::nullopt};
    case TranscriptStatus::Kind::noAudio: return {State::skipped, kNoAudioTrackMessage, std::nullopt};
    }
    return {State::cancelled, kCancelledMessage, std::nullopt};
}

std::string lastPathComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? std::string() : std::string("/");
    const auto start = path.rfind('/', end);
    // For "/a/b.mov/", end is 7 and the slash before the name is at 2, so 5 characters from index
    // 3 give "b.mov". Without a slash the name starts at 0.
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Trailing slashes are ignored, so "/a/b/" gives "/a". A bare name such as "b.mov" gives "." and
// an empty path gives "/".
std::string parentPath(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    auto slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    // Skips repeated slashes before the name: "/a//b" gives "/a", not "/a/". If only slashes are
    // left, the parent is the root.
    auto parentEnd = path.find_last_not_of('/', slash);
    if (parentEnd == std::string::npos) return "/";
    return path.substr(0, parentEnd + 1);
}

}  // namespace tovrin::detail
