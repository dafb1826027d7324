#pragma once
// The browser's sort keys. Moment Watch results sort on the same keys but
// name them and their directions differently.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

// The labels of a sort key's two directions, as a menu shows them.
struct SortDirectionLabels {
    std::string forward;
    std::string reverse;
    friend bool operator==(const SortDirectionLabels&, const SortDirectionLabels&) = default;
};

enum class BrowserSort {
    name = 1,
    modifiedDate,
    dateAdded,
    fileSize,
    mediaKind,
    tags,
};

template <>
struct ChoiceEnumerationTraits<BrowserSort> {
    static constexpr std::array<std::pair<BrowserSort, const char*>, 6> names{{
        {BrowserSort::name, "name"},
        {BrowserSort::modifiedDate, "modifiedDate"},
        {BrowserSort::dateAdded, "dateAdded"},
        {BrowserSort::fileSize, "fileSize"},
        {BrowserSort::mediaKind, "mediaKind"},
        {BrowserSort::tags, "tags"},
    }};
};

std::string title(BrowserSort value);
// The folder browser's labels for the two directions.
SortDirectionLabels directionLabels(BrowserSort value);
// The title of the key for Moment Watch results.
std::string momentWatchTitle(BrowserSort value);
// The direction labels for Moment Watch results.
SortDirectionLabels momentWatchDirectionLabels(BrowserSort value);

}  // namespace tovrin
