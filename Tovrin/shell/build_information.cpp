/*
 * Hands out the build number, the commit and the text that joins them, passing nullopt through for
 * whatever is missing.
 */
#include "Tovrin/shell/build_information.h"

namespace tovrin::BuildInformation {

std::optional<std::string> build(const std::optional<BuildInfo>& info) {
    if (!info) return std::nullopt;
    return info->build();
}

std::optional<std::string> aboutVersionText(const std::optional<BuildInfo>& info) {
    const auto number = build(info);
    if (!number) return std::nullopt;
    const auto commit = sourceCommit(info);
    return commit ? *number + " \u00B7 " + *commit : *number;
}

Json versionInfo(const std::optional<BuildInfo>& info) {
    // Absent values become an explicit null instead of dropping out, so a reader of the JSON finds
    // all four keys in each result.
    const auto orNull = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
    return {{"build", orNull(build(info))},
            {"sourceCommit", orNull(sourceCommit(info))},
            {"aboutVersion", orNull(aboutVersionText(info))},
            {"version", orNull(info ? info->version() : std::nullopt)}};
}

}  // namespace tovrin::BuildInformation
