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

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

// Every type and mode in the order the settings list them (the tables' order).
inline constexpr std::array<OutputType, 4> kAllOutputTypes{OutputType::snapshot, OutputType::clip,
                                                           OutputType::mergedClip, OutputType::transcriptExport};
inline constexpr std::array<OutputRuleMode, 3> kAllOutputRuleModes{OutputRuleMode::nextToSource,
                                                                   OutputRuleMode::fixedFolder,
                                                                   OutputRuleMode::askEveryTime};

// The stored raw value, and the value an exact raw text names (case counts).
std::string_view rawValue(OutputType type);
std::string_view rawValue(OutputRuleMode mode);
std::optional<OutputType> outputTypeFromRaw(std::string_view raw);
std::optional<OutputRuleMode> outputRuleModeFromRaw(std::string_view raw);

// The plural name the settings show ("Merged Moments"); sentences use it in
// lower case. The symbol is a name of the design's symbol map.
std::string_view title(OutputType type);
std::string_view symbol(OutputType type);
// The picker's label ("Next to source media").
std::string_view title(OutputRuleMode mode);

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
