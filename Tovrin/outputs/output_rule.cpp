/*
 * Builds destination values and maps output types and rule modes to stored raw texts and display
 * texts. Both raw directions read the same name tables, so a written text reads back as the same
 * value, while the display texts come from separate switches.
 */
#include "Tovrin/outputs/output_rule.h"

namespace tovrin {

OutputDestination OutputDestination::folder(std::string path, std::optional<std::string> note) {
    // The braces fill the fields by position, so reordering OutputDestination's members means
    // changing this line and ask().
    return {Kind::folder, std::move(path), std::move(note)};
}

OutputDestination OutputDestination::ask() {
    // Path and note stay empty, so any two ask results compare equal.
    return {Kind::ask, {}, std::nullopt};
}

std::string_view rawValue(OutputType type) { return json::enumRaw(type, kOutputTypeNames); }

std::string_view rawValue(OutputRuleMode mode) { return json::enumRaw(mode, kOutputRuleModeNames); }

std::optional<OutputType> outputTypeFromRaw(std::string_view raw) { return json::enumFromRaw(raw, kOutputTypeNames); }

std::optional<OutputRuleMode> outputRuleModeFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kOutputRuleModeNames);
}

std::string_view title(OutputType type) {
    switch (type) {
    case OutputType::snapshot: return "Snapshots";
    // The shown name differs from the raw text "clip", so titles can't be parsed back with
    // outputTypeFromRaw.
    case OutputType::clip: return "Moments";
    case OutputType::mergedClip: return "Merged Moments";
    case OutputType::transcriptExport: return "Transcript Exports";
    }
    // Reached only by a value that is no listed enumerator, such as a cast integer; the result is
    // an empty view.
    return {};
}

std::string_view symbol(OutputType type) {
    switch (type) {
    case OutputType::snapshot: return "camera";
    case OutputType::clip: return "scissors";
    case OutputType::mergedClip: return "rectangle.stack";
    case OutputType::transcriptExport: return "text.quote";
    }
    return {};
}

std::string_view title(OutputRuleMode mode) {
    switch (mode) {
    case OutputRuleMode::nextToSource: return "Next to source media";
    case OutputRuleMode::fixedFolder: return "Fixed folder";
    case OutputRuleMode::askEveryTime: return "Ask every time";
    }
    return {};
}

std::string OutputDestinationError::message() const {
    return "Output destination settings are temporarily unavailable.";
}

}  // namespace tovrin
