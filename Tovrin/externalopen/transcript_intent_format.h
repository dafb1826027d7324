#pragma once
// The text "Get Transcript" hands back: the segment texts, or one of the
// caption and JSON exports. An unknown raw value is no format.
//
//   parseChoice<TranscriptIntentFormat>("webVTT");               // webVTT
//   transcriptIntentFormatDisplayName(TranscriptIntentFormat::srt);  // "SubRip Subtitles"

#include "TovrinInteractionTypes/choice_enumeration.h"
#include "TovrinInteractionTypes/transcript_export_format.h"

#include <array>
#include <optional>
#include <utility>

namespace tovrin {

enum class TranscriptIntentFormat { plainText = 1, srt, webVTT, json };

template <>
struct ChoiceEnumerationTraits<TranscriptIntentFormat> {
    static constexpr std::array<std::pair<TranscriptIntentFormat, const char*>, 4> names{{
        {TranscriptIntentFormat::plainText, "plainText"},
        {TranscriptIntentFormat::srt, "srt"},
        {TranscriptIntentFormat::webVTT, "webVTT"},
        {TranscriptIntentFormat::json, "json"},
    }};
};

inline constexpr const char* kTranscriptIntentFormatTypeDisplayName = "Transcript Format";

constexpr const char* transcriptIntentFormatDisplayName(TranscriptIntentFormat format) {
    switch (format) {
    case TranscriptIntentFormat::plainText: return "Plain Text";
    case TranscriptIntentFormat::srt: return "SubRip Subtitles";
    case TranscriptIntentFormat::webVTT: return "WebVTT Captions";
    case TranscriptIntentFormat::json: return "Transcript JSON";
    }
    return "";
}

// The export a format stands for; none for plain text.
constexpr std::optional<TranscriptExportFormat> transcriptExportFormat(TranscriptIntentFormat format) {
    switch (format) {
    case TranscriptIntentFormat::plainText: return std::nullopt;
    case TranscriptIntentFormat::srt: return TranscriptExportFormat::srt;
    case TranscriptIntentFormat::webVTT: return TranscriptExportFormat::webVTT;
    case TranscriptIntentFormat::json: return TranscriptExportFormat::json;
    }
    return std::nullopt;
}

}  // namespace tovrin
