/*
 * Turns transcript index values into what the commands print. The JSON builders take the store's
 * summary and segment records and write out named keys, so those key names are the output format
 * that readers of the commands depend on. The status helper maps an enum value to fixed text and
 * returns a pointer to a string literal, which the caller must not free.
 */
#pragma once
// The name the commands print for a transcript status kind.

#include "command_registry.h"

#include "Tovrin/transcripts/transcripts.h"

#include <chrono>

namespace tovrin::dev {

inline const char* transcriptStatusKindName(TranscriptStatus::Kind kind) {
    switch (kind) {
    case TranscriptStatus::Kind::transcribed: return "transcribed";
    case TranscriptStatus::Kind::partial: return "partial";
    case TranscriptStatus::Kind::failed: return "failed";
    case TranscriptStatus::Kind::none: return "none";
    case TranscriptStatus::Kind::queued: return "queued";
    case TranscriptStatus::Kind::transcribing: return "transcribing";
    case TranscriptStatus::Kind::noAudio: return "noAudio";
    case TranscriptStatus::Kind::unreadable: return "unreadable";
    }
    // Reached only for a value outside the cases above. With no default case, a compiler can warn
    // when a new kind lacks a name.
    return "none";
}

// One index row as the commands print it; dates in seconds since 1970.
inline Json transcriptSummaryJson(const TranscriptSummary& s) {
    // Counting in double keeps fractions of a second, so 1.5 seconds after the epoch prints as
    // 1.5.
    const auto seconds = [](SystemTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); };
    return {{"filePath", s.filePath},
            {"directoryPath", s.directoryPath},
            {"language", s.language},
            {"engine", s.engine},
            {"durationSeconds", s.durationSeconds},
            {"segmentCount", s.segmentCount},
            {"mediaModifiedAt", seconds(s.mediaModifiedAt)},
            {"sidecarModifiedAt", seconds(s.sidecarModifiedAt)},
            {"completionState", rawValue(s.completionState)},
            {"finalizedThroughSeconds", s.finalizedThroughSeconds},
            {"failureCode", s.failureCode ? Json(*s.failureCode) : Json(nullptr)}};
}

// One segment as the commands print it.
inline Json transcriptSegmentJson(const TranscriptSegment& s) {
    return {{"index", s.index}, {"startSeconds", s.startSeconds}, {"durationSeconds", s.durationSeconds}, {"text", s.text}};
}

}  // namespace tovrin::dev
