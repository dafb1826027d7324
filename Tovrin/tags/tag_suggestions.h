#pragma once
// Existing tags whose names are close to a typed text: another form of the
// same word (a plural, or the dictionary form a lemmatiser gives), the start
// of a longer name, or a small typo. Texts are compared folded (case,
// accents, width and compatibility forms, as search folds each character;
// no locale) and counted in user-perceived characters.
//
//   tagSuggestions("vidoe", summaries, 3);   // {"video"}: one transposition
//   isSimilarTagName("moment", "Moments");   // true: a plural of the typed word
//   tagNameVariants("parties")               // {"parties", "party", "parti", "partie"}
//
// Pure; any thread (a lemmatiser must allow the calls of every thread that
// passes it).

#include "Tovrin/tags/user_tag_summary.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

// The dictionary base form of a word ("mice" -> "mouse"), or none. Only
// forms the plural rules miss need one; none is passed by default.
class TagNameLemmatizer {
public:
    virtual ~TagNameLemmatizer() = default;
    virtual std::optional<std::string> lemma(std::string_view word) const = 0;
};

// A lemmatiser from a table of words and their base forms, its words looked
// up folded.
class TagNameLemmaTable final : public TagNameLemmatizer {
public:
    explicit TagNameLemmaTable(const std::vector<std::pair<std::string, std::string>>& lemmas);
    std::optional<std::string> lemma(std::string_view word) const override;

private:
    std::map<std::string, std::string, std::less<>> m_lemmas;
};

// The text folded, then without white space and line breaks at either end.
// Inner spacing and punctuation stay.
std::string foldedTagText(std::string_view text);

// How many user-perceived characters (extended grapheme clusters) the text
// has: "e\u0301" and a flag emoji are one each.
std::size_t tagNameLength(std::string_view text);

// The lemmatiser's base form of one folded word, folded; none without a
// lemmatiser, when it knows none, or when the folded form is empty.
std::optional<std::string> tagNameLemma(std::string_view foldedWord, const TagNameLemmatizer* lemmatizer);

// The folded text with its last word (words are split at spaces) and that
// word's other forms: "ies" to "y" and "es" dropped (words longer than three
// characters), a final "s" not after another "s" dropped (longer than two),
// and the lemma; every form keeps the words before it, joined by single
// spaces. Empty for a text without words.
std::set<std::string> tagNameVariants(std::string_view folded, const TagNameLemmatizer* lemmatizer = nullptr);

// The optimal string alignment distance over user-perceived characters:
// insertions, deletions, substitutions and swaps of two neighbours cost 1,
// no part edited twice.
std::size_t tagNameEditDistance(std::string_view a, std::string_view b);

// Close but not identical once folded: a shared variant; the name starting
// with more than two typed characters; else within one edit (both at least
// four characters, neither more than seven) or two (eight or more).
bool isSimilarTagName(std::string_view typed, std::string_view name, const TagNameLemmatizer* lemmatizer = nullptr);

// The summaries whose names are similar, best first: another form of the
// same word, then names that start with the text, then typos; equal ranks by
// folded name in character order, equal names in the given order. At most
// limit of them.
std::vector<UserTagSummary> tagSuggestions(std::string_view typed, const std::vector<UserTagSummary>& summaries,
                                           std::size_t limit, const TagNameLemmatizer* lemmatizer = nullptr);

}  // namespace tovrin
