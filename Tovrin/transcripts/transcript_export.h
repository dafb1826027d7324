#pragma once
// One transcript as the bytes of an export file: SubRip or WebVTT captions,
// or the transcript JSON in its sidecar form. Nothing here touches files;
// callers hand in a document they have loaded and validated.
//
//   std::string srt = exportData(doc, TranscriptExportFormat::srt);
//   subRipTimestamp(3599.9995);     // "01:00:00,000"
//   webVTTCueText("a < b & c");     // "a &lt; b &amp; c"
//
// Pure functions; any thread.

#include "Tovrin/transcripts/transcript_document.h"
#include "TovrinInteractionTypes/transcript_export_format.h"

#include <string>
#include <string_view>

namespace tovrin {

// The support code a partial transcript's note names when it has none of its own.
inline constexpr const char* kTranscriptExportDefaultFailureCode = "TVR-TRN-0003";

// "HH:MM:SS,mmm", hours not limited to two digits. Times at or below zero and
// NaN give 00:00:00,000; milliseconds round halves away from zero; a time
// beyond the 64-bit millisecond range is clamped to its largest value.
std::string subRipTimestamp(double seconds);
// The same with a full stop before the milliseconds.
std::string webVTTTimestamp(double seconds);

// Escapes &, < and >, splits at every newline character, trims each line of
// spaces and tabs, drops empty lines and joins the rest with line feeds.
std::string webVTTCueText(std::string_view text);

// SubRip: an optional partial note cue, then one numbered cue per segment.
// Empty and blank lines inside a cue's text are dropped (they would end the
// cue early and let the following lines pass for cues of their own).
std::string subRipText(const TranscriptDocument& document);
// WebVTT: "WEBVTT", an optional NOTE block, then one cue per segment whose
// cue text is not empty, numbered from 1.
std::string webVTTText(const TranscriptDocument& document);

// The export bytes in the format. Only json can fail: it throws
// TranscriptEncodingError for a number that is not finite.
std::string exportData(const TranscriptDocument& document, TranscriptExportFormat format);

}  // namespace tovrin
