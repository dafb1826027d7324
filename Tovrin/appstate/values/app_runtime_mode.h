#pragma once
// How the application runs: for the user, under UI automation
// ("--ui-testing"), or as the demo studio ("--demo-studio"). The shell parses
// its launch arguments into one of these; the state stores it.
//
//   rawValue(AppRuntimeMode::uiTesting)                    -> "uiTesting"
//   appRuntimeModeFromArgument("demo-studio")              -> AppRuntimeMode::demoStudio
//
// A header that only stores a mode declares it (enum class AppRuntimeMode;)
// and defaults it to AppRuntimeMode{1}, production; what compares or names
// a mode includes this.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tovrin {

enum class AppRuntimeMode { production = 1, uiTesting, demoStudio };
static_assert(AppRuntimeMode{1} == AppRuntimeMode::production, "the default of the headers that only declare it");

template <>
struct ChoiceEnumerationTraits<AppRuntimeMode> {
    static constexpr std::array<std::pair<AppRuntimeMode, const char*>, 3> names{{
        {AppRuntimeMode::production, "production"},
        {AppRuntimeMode::uiTesting, "uiTesting"},
        {AppRuntimeMode::demoStudio, "demoStudio"},
    }};
};

// The launch flags' spelling: "production", "ui-testing", "demo-studio"; exact.
inline std::optional<AppRuntimeMode> appRuntimeModeFromArgument(std::string_view argument) {
    if (argument == "production") return AppRuntimeMode::production;
    if (argument == "ui-testing") return AppRuntimeMode::uiTesting;
    if (argument == "demo-studio") return AppRuntimeMode::demoStudio;
    return std::nullopt;
}

}  // namespace tovrin
