#pragma once
// Where search terms occur in a text, compared without regard to case or
// accents and without a locale (ICU's root collation at primary strength).

#include "Tovrin/searchresults/searchresults.h"

#include <string>
#include <vector>

namespace tovrin {

// The text with every non-overlapping occurrence of each term highlighted,
// term by term, each search starting over at the beginning.
AttributedText highlightedTerms(const std::string& text, const std::vector<std::string>& terms);

}  // namespace tovrin
