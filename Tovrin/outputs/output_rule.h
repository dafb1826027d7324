#pragma once
// Where a generated output goes: the rule of one output type and the
// destination a rule resolves to. The raw texts are the ones the per-folder
// rule rows of the transcript store hold, so they never change.
//
//   OutputRule rule{OutputRuleMode::fixedFolder, "/Exports"};
//   json::enumRaw(OutputType::mergedClip, kOutputTypeNames);   // "mergedClip"
//
// Plain values; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>

namespace tovrin {

enum class OutputRuleMode {
    nextToSource = 1,
    fixedFolder,
    askEveryTime,
};

inline constexpr json::EnumNames<OutputRuleMode, 3> kOutputRuleModeNames{{
    {OutputRuleMode::nextToSource, "nextToSource"},
    {OutputRuleMode::fixedFolder, "fixedFolder"},
    {OutputRuleMode::askEveryTime, "askEveryTime"},
}};

enum class OutputType {
    snapshot = 1,
    clip,
    mergedClip,
    transcriptExport,
};

inline constexpr json::EnumNames<OutputType, 4> kOutputTypeNames{{
    {OutputType::snapshot, "snapshot"},
    {OutputType::clip, "clip"},
    {OutputType::mergedClip, "mergedClip"},
    {OutputType::transcriptExport, "transcriptExport"},
}};

struct OutputRule {
    OutputRuleMode mode = OutputRuleMode::nextToSource;
    std::optional<std::string> folderPath;

    friend bool operator==(const OutputRule&, const OutputRule&) = default;
};

// A folder (with an optional note shown to the user) or a request to ask.
struct OutputDestination {
    enum class Kind {
        folder = 1,
        ask,
    };

    Kind kind = Kind::ask;
    std::string folderPath;  // folder only
    std::optional<std::string> note;

    static OutputDestination folder(std::string path, std::optional<std::string> note = std::nullopt);
    static OutputDestination ask();

    friend bool operator==(const OutputDestination&, const OutputDestination&) = default;
};

struct OutputDestinationError {
    enum class Case {
        storeUnavailable = 1,
    };

    Case kind = Case::storeUnavailable;

    std::string message() const;

    friend bool operator==(const OutputDestinationError&, const OutputDestinationError&) = default;
};

}  // namespace tovrin
