/*
 * Gives each search scope its display title and derives the prompt from it, so rewording a title
 * rewords the prompt too.
 */
#include "TovrinInteractionTypes/search_scope.h"

namespace tovrin {

std::string title(SearchScope value) {
    switch (value) {
    case SearchScope::all:
        return "All";
    case SearchScope::folder:
        return "File Names";
    case SearchScope::tags:
        return "Tags";
    case SearchScope::transcripts:
        return "Transcripts";
    case SearchScope::images:
        return "Visual";
    }
    return {};
}

// SearchScope::folder gives "Search File Names"; a value outside the enumerators leaves "Search "
// with its trailing space.
std::string searchPrompt(SearchScope value) { return "Search " + title(value); }

}  // namespace tovrin
