#pragma once
// The panels of the settings window, in window order, with the names their
// choice is stored under ("preferences.settingsPanel"); rawValue and
// fromRawValue (exact and case-sensitive) come with the choice enumeration.
//
//   rawValue(SettingsPanel::searchIndex)                  -> "searchIndex"
//   fromRawValue<SettingsPanel>("Output")                 -> nullopt
//   title(SettingsPanel::searchIndex)                     -> "Search & Index"
//   symbol(SettingsPanel::output)                         -> "square.and.arrow.down"

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

enum class SettingsPanel { transcription = 1, searchIndex, output, background, support };

template <>
struct ChoiceEnumerationTraits<SettingsPanel> {
    static constexpr std::array<std::pair<SettingsPanel, const char*>, 5> names{{
        {SettingsPanel::transcription, "transcription"},
        {SettingsPanel::searchIndex, "searchIndex"},
        {SettingsPanel::output, "output"},
        {SettingsPanel::background, "background"},
        {SettingsPanel::support, "support"},
    }};
};

// The tab's label and the window's title while the panel is shown.
inline std::string title(SettingsPanel panel) {
    switch (panel) {
    case SettingsPanel::transcription: return "Intelligence";
    case SettingsPanel::searchIndex: return "Search & Index";
    case SettingsPanel::output: return "Output";
    case SettingsPanel::background: return "Background";
    case SettingsPanel::support: return "Support";
    }
    return {};
}

// The system symbol beside the title in the tab (a symbol name, mapped to an icon later).
inline std::string symbol(SettingsPanel panel) {
    switch (panel) {
    case SettingsPanel::transcription: return "sparkles";
    case SettingsPanel::searchIndex: return "magnifyingglass";
    case SettingsPanel::output: return "square.and.arrow.down";
    case SettingsPanel::background: return "gearshape.2";
    case SettingsPanel::support: return "lifepreserver";
    }
    return {};
}

}  // namespace tovrin
