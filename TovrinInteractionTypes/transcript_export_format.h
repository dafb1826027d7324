#pragma once
// The formats one transcript can be exported in.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

enum class TranscriptExportFormat {
    srt = 1,
    webVTT,
    json,
};

template <>
struct ChoiceEnumerationTraits<TranscriptExportFormat> {
    static constexpr std::array<std::pair<TranscriptExportFormat, const char*>, 3> names{{
        {TranscriptExportFormat::srt, "srt"},
        {TranscriptExportFormat::webVTT, "webVTT"},
        {TranscriptExportFormat::json, "json"},
    }};
};

std::string title(TranscriptExportFormat value);
// Without a leading dot.
std::string fileExtension(TranscriptExportFormat value);
// "Export as " followed by the title.
std::string exportActionTitle(TranscriptExportFormat value);

}  // namespace tovrin
