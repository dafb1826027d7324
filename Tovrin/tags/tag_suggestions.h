#pragma once
// Existing tags whose names are close to a typed text: another form of the
// same word (a plural), the start of a longer name, or a small typo. Text
// is compared folded as search folds it (case, accents, width), its words
// joined by single spaces.
//
//   tagSuggestions("dogz", summaries, 3);    // {"dogs"} before anything ranked lower
//   isSimilarTagName("Puppies", "puppy");    // true: a plural of the name
//
// Pure; any thread.

#include "Tovrin/tags/user_tag_summary.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// The text's search tokens joined by single spaces.
std::string foldedTagText(std::string_view text);

// The folded text and its singular forms of the last word ("ies" to "y",
// "es" dropped, a final "s" not after another "s" dropped). Empty for a
// text without words.
std::set<std::string> tagNameVariants(const std::string& folded);

// Optimal string alignment distance over characters (code points).
std::size_t tagNameEditDistance(std::u32string_view a, std::u32string_view b);

// Close but not identical once folded.
bool isSimilarTagName(std::string_view typed, std::string_view name);

// The similar summaries, best first: another form of the same word, then
// names that start with the text, then typos; equal ranks by folded name,
// then in the given order. At most limit of them.
std::vector<UserTagSummary> tagSuggestions(std::string_view typed, const std::vector<UserTagSummary>& summaries,
                                           std::size_t limit);

}  // namespace tovrin
