/*
 * Defines the browser modes and their lower-case names for the choice enumeration traits; display
 * titles come separately from title.
 */
#pragma once
// How the browser lays out the current folder.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

// Numbering starts at 1, so a value-initialised BrowserMode equals none of the modes.
enum class BrowserMode {
    table = 1,
    grid,
    gallery,
};

template <>
struct ChoiceEnumerationTraits<BrowserMode> {
    static constexpr std::array<std::pair<BrowserMode, const char*>, 3> names{{
        {BrowserMode::table, "table"},
        {BrowserMode::grid, "grid"},
        {BrowserMode::gallery, "gallery"},
    }};
};

std::string title(BrowserMode value);

}  // namespace tovrin
