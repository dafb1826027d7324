#pragma once
// The name the commands print for a transcript status kind.

#include "Tovrin/transcripts/transcripts.h"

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
    }
    return "none";
}

}  // namespace tovrin::dev
