#pragma once
// The values of the query the browser is filtered by: the search put aside
// while the tag filter shows Moments.
//
//   BrowserTagMomentsSavedSearch saved{"sunset", SearchScope::transcripts};

#include "TovrinInteractionTypes/search_scope.h"

#include <string>

namespace tovrin {

// The search text and scope put aside while the tag filter shows Moments.
struct BrowserTagMomentsSavedSearch {
    std::string text;
    SearchScope scope = SearchScope::all;
    friend bool operator==(const BrowserTagMomentsSavedSearch&, const BrowserTagMomentsSavedSearch&) = default;
};

}  // namespace tovrin
