/*
 * Supplies the display texts for each sort order: a title and a pair of direction labels. There
 * are two parallel sets, a general one and one for moment watch, where the same BrowserSort values
 * get other meanings. A new sort value needs a case in all four functions.
 */
#include "TovrinInteractionTypes/browser_sort.h"

namespace tovrin {

std::string title(BrowserSort value) {
    switch (value) {
    case BrowserSort::name:
        return "Name";
    case BrowserSort::modifiedDate:
        return "Modified";
    case BrowserSort::dateAdded:
        return "Date Added";
    case BrowserSort::fileSize:
        return "Size";
    case BrowserSort::mediaKind:
        return "Kind";
    case BrowserSort::tags:
        return "Tags";
    }
    return {};
}

// The order within a pair carries meaning: dates and sizes put the newest or largest end first,
// text starts with A.
SortDirectionLabels directionLabels(BrowserSort value) {
    switch (value) {
    case BrowserSort::name:
        return {"A → Z", "Z → A"};
    case BrowserSort::modifiedDate:
        return {"Newest First", "Oldest First"};
    case BrowserSort::dateAdded:
        return {"Newest First", "Oldest First"};
    case BrowserSort::fileSize:
        return {"Largest First", "Smallest First"};
    case BrowserSort::mediaKind:
        return {"A → Z", "Z → A"};
    case BrowserSort::tags:
        return {"A → Z", "Z → A"};
    }
    return {};
}

// Here fileSize is shown as Duration and modifiedDate as Timeline.
std::string momentWatchTitle(BrowserSort value) {
    switch (value) {
    case BrowserSort::name:
        return "Source";
    case BrowserSort::modifiedDate:
        return "Timeline";
    case BrowserSort::dateAdded:
        return "Observed";
    case BrowserSort::fileSize:
        return "Duration";
    case BrowserSort::mediaKind:
        return "Kind";
    case BrowserSort::tags:
        return "Tags";
    }
    return {};
}

// Timeline starts with the earliest, the reverse of modifiedDate in directionLabels, while
// dateAdded keeps newest first.
SortDirectionLabels momentWatchDirectionLabels(BrowserSort value) {
    switch (value) {
    case BrowserSort::name:
        return {"A → Z", "Z → A"};
    case BrowserSort::modifiedDate:
        return {"Earliest First", "Latest First"};
    case BrowserSort::dateAdded:
        return {"Newest First", "Oldest First"};
    case BrowserSort::fileSize:
        return {"Longest First", "Shortest First"};
    case BrowserSort::mediaKind:
        return {"A → Z", "Z → A"};
    case BrowserSort::tags:
        return {"A → Z", "Z → A"};
    }
    return {};
}

}  // namespace tovrin
