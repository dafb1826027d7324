/*
 * Defines the search scopes and pairs each with a name in a traits table, kept apart from the
 * display texts declared below.
 */
#pragma once
// What a typed search looks through.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

enum class SearchScope {
    // Numbering starts at 1, so a zero-initialised value matches no scope and gets an empty title.
    all = 1,
    folder,
    tags,
    transcripts,
    images,
};

template <>
struct ChoiceEnumerationTraits<SearchScope> {
    // Raise the 5 when adding a scope; a size larger than the list would leave entries with a null
    // name.
    static constexpr std::array<std::pair<SearchScope, const char*>, 5> names{{
        {SearchScope::all, "all"},
        {SearchScope::folder, "folder"},
        {SearchScope::tags, "tags"},
        {SearchScope::transcripts, "transcripts"},
        {SearchScope::images, "images"},
    }};
};

std::string title(SearchScope value);
// "Search " followed by the title.
std::string searchPrompt(SearchScope value);

}  // namespace tovrin
