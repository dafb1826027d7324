#pragma once
// The panels of the settings window, in window order, with the names their
// choice is stored under ("preferences.settingsPanel"); rawValue and
// fromRawValue (exact and case-sensitive) come with the choice enumeration.
//
//   rawValue(SettingsPanel::searchIndex)                  -> "searchIndex"
//   fromRawValue<SettingsPanel>("Output")                 -> nullopt

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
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

}  // namespace tovrin
