/*
 * Finds the tags whose names come close to a typed text and ranks them. Both texts are folded and
 * expanded into word variants, then viewed as characters and tested for a shared variant, a prefix
 * and last an edit distance. The single check and the suggestion list go through the same
 * similar() test, so they agree on what counts as close; the list then sorts by which test
 * matched. No state is kept between calls.
 */
#include "Tovrin/tags/tag_suggestions.h"

#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/search/search_text_normalizer.h"

#include <algorithm>
#include <tuple>

namespace tovrin {

namespace {

// Where every byte is a character of its own: ASCII without a carriage
// return (CR LF is one character).
bool isSimpleAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80 || c == '\r') return false;
    return true;
}

// The user-perceived characters of a UTF-8 text, as views into it.
class Characters {
public:
    // Keeps a view, so the text must outlive the object. Simple ASCII skips the boundary search
    // and leaves m_bounds empty, since byte i is then character i.
    explicit Characters(std::string_view text) : m_text(text), m_simple(isSimpleAscii(text)) {
        if (!m_simple) m_bounds = SearchTextNormalizer::characterBounds(text);
    }

    std::size_t size() const { return m_simple ? m_text.size() : m_bounds.size(); }
    // i must be below size(): m_bounds is indexed unchecked.
    std::string_view operator[](std::size_t i) const {
        if (m_simple) return m_text.substr(i, 1);
        return m_text.substr(m_bounds[i].first, m_bounds[i].second - m_bounds[i].first);
    }
    // Whole characters are compared, so "e" does not begin a text whose first character is "e"
    // with a combining mark, though the bytes would match.
    bool beginsWith(const Characters& prefix) const {
        if (prefix.size() > size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if ((*this)[i] != prefix[i]) return false;
        return true;
    }

private:
    std::string_view m_text;
    bool m_simple;
    // Byte offsets where each character begins and ends, the end exclusive.
    std::vector<std::pair<std::size_t, std::size_t>> m_bounds;
};

// Fills the table row by row. "vidoe" against "video" gives 1: at i = j = 5 the last two
// characters are swapped, and before[3], the distance 0 between "vid" and "vid", plus 1 wins.
std::size_t osaDistance(const Characters& a, const Characters& b) {
    const std::size_t n = a.size(), m = b.size();
    if (n == 0) return m;
    if (m == 0) return n;
    // Three rows of the (n + 1) × (m + 1) table: two back for the swap.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    // Row 0: making the first j characters of b from nothing takes j insertions.
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // In order: drop a character of a, add one of b, or keep or replace one.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // The swap looks two characters back on both sides; the bounds keep the indexes valid
            // and before unread until it holds a real row.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Two swaps rotate the rows without copying: the finished row ends up in previous, and the
        // oldest is left in current to be overwritten. The result is therefore read from previous.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool shareMember(const std::set<std::string>& a, const std::set<std::string>& b) {
    for (const std::string& v : a)
        if (b.contains(v)) return true;
    return false;
}

// A text folded once with its variants, for comparing against many others.
struct FoldedName {
    // Declared before variants, which is built from it; members are initialised in this order.
    std::string text;
    std::set<std::string> variants;

    FoldedName(std::string_view raw, const TagNameLemmatizer* lemmatizer)
        : text(foldedTagText(raw)), variants(tagNameVariants(text, lemmatizer)) {}
};

// qCharacters must be the characters of q.text; the caller passes them so that a list of names
// splits the typed text once. Identical folded texts are refused, so typing "beach" does not
// suggest "Beach".
bool similar(const FoldedName& q, const Characters& qCharacters, const FoldedName& n) {
    if (q.text.empty() || n.text.empty() || q.text == n.text) return false;
    if (shareMember(q.variants, n.variants)) return true;
    const Characters nCharacters(n.text);
    // Comes before the length limits, which a long name would fail: "mom" finds "moments" although
    // they differ by four characters.
    if (qCharacters.size() > 2 && nCharacters.beginsWith(qCharacters)) return true;
    const std::size_t longest = std::max(qCharacters.size(), nCharacters.size());
    const std::size_t shortest = std::min(qCharacters.size(), nCharacters.size());
    // "vidoe" and "video" (five characters) may differ by one edit, names of eight or more by two;
    // "cat" and "cap" are refused because three characters are too few.
    std::size_t allowance = 2;
    if (longest <= 7) {
        if (shortest < 4) return false;
        allowance = 1;
    }
    // The table only when the lengths leave the distance within reach.
    if (longest - shortest > allowance) return false;
    return osaDistance(qCharacters, nCharacters) <= allowance;
}

}  // namespace

TagNameLemmaTable::TagNameLemmaTable(const std::vector<std::pair<std::string, std::string>>& lemmas) {
    // Words that fold alike keep the first lemma, as emplace does not replace. The lemma is stored
    // as given; tagNameLemma() folds it.
    for (const auto& [word, lemma] : lemmas) m_lemmas.emplace(foldedTagText(word), lemma);
}

// The word must already be folded, since it is compared with the folded keys as it stands.
std::optional<std::string> TagNameLemmaTable::lemma(std::string_view word) const {
    if (const auto found = m_lemmas.find(word); found != m_lemmas.end()) return found->second;
    return std::nullopt;
}

std::string foldedTagText(std::string_view text) { return trimmedWhitespace(SearchTextNormalizer::folded(text)); }

std::size_t tagNameLength(std::string_view text) { return Characters(text).size(); }

std::optional<std::string> tagNameLemma(std::string_view foldedWord, const TagNameLemmatizer* lemmatizer) {
    if (!lemmatizer || foldedWord.empty()) return std::nullopt;
    const std::optional<std::string> lemma = lemmatizer->lemma(foldedWord);
    if (!lemma) return std::nullopt;
    std::string folded = foldedTagText(*lemma);
    if (folded.empty()) return std::nullopt;
    return folded;
}

std::set<std::string> tagNameVariants(std::string_view folded, const TagNameLemmatizer* lemmatizer) {
    std::vector<std::string_view> words;
    // Empty pieces between repeated spaces are skipped, so doubled spaces do not change the words.
    for (std::size_t start = 0; start <= folded.size();) {
        const std::size_t space = folded.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? folded.size() : space;
        if (end > start) words.push_back(folded.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    if (words.empty()) return {};
    const std::string last(words.back());
    std::string head;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (!head.empty()) head += ' ';
        head += words[i];
    }
    // Each rule reads the unchanged last word, so "parties" gets three forms.
    const std::size_t length = tagNameLength(last);
    // The length counts characters while the cuts count bytes; both are right because the endings
    // are ASCII. "dishes" adds "dish" and "dishe", while "glass" adds nothing by these rules.
    std::set<std::string> forms{last};
    if (length > 3 && endsWith(last, "ies")) forms.insert(last.substr(0, last.size() - 3) + "y");
    if (length > 3 && endsWith(last, "es")) forms.insert(last.substr(0, last.size() - 2));
    if (length > 2 && endsWith(last, "s") && !endsWith(last, "ss")) forms.insert(last.substr(0, last.size() - 1));
    if (std::optional<std::string> lemma = tagNameLemma(last, lemmatizer)) forms.insert(std::move(*lemma));
    if (head.empty()) return forms;
    std::set<std::string> joined;
    // "red cars" gives "red cars" and "red car": the last word alone varies.
    for (const std::string& form : forms) joined.insert(head + " " + form);
    return joined;
}

std::size_t tagNameEditDistance(std::string_view a, std::string_view b) {
    // The texts are compared as given, without folding, so "A" and "a" are one edit apart.
    return osaDistance(Characters(a), Characters(b));
}

bool isSimilarTagName(std::string_view typed, std::string_view name, const TagNameLemmatizer* lemmatizer) {
    const FoldedName q(typed, lemmatizer);
    return similar(q, Characters(q.text), FoldedName(name, lemmatizer));
}

std::vector<UserTagSummary> tagSuggestions(std::string_view typed, const std::vector<UserTagSummary>& summaries,
                                           std::size_t limit, const TagNameLemmatizer* lemmatizer) {
    // The typed text is folded once for every name.
    const FoldedName needle(typed, lemmatizer);
    if (needle.text.empty() || limit == 0) return {};
    const Characters needleCharacters(needle.text);
    struct Ranked {
        int rank;
        std::string key;
        // Points into the caller's summaries, which stay unchanged during the call; a copy is made
        // just for those picked.
        const UserTagSummary* summary;
    };
    std::vector<Ranked> ranked;
    for (const UserTagSummary& summary : summaries) {
        FoldedName key(summary.name, lemmatizer);
        if (!similar(needle, needleCharacters, key)) continue;
        // Repeats the order of the tests in similar(). The prefix test needs no length limit here:
        // one or two typed characters get through similar() by a shared variant alone, which is
        // rank 0.
        const int rank = shareMember(key.variants, needle.variants)             ? 0
                         : Characters(key.text).beginsWith(needleCharacters) ? 1
                                                                             : 2;
        // The text is moved out once the rank is known, because the prefix test still views it.
        ranked.push_back({rank, std::move(key.text), &summary});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.rank, a.key) < std::tie(b.rank, b.key);
    });
    std::vector<UserTagSummary> picked;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) picked.push_back(*ranked[i].summary);
    return picked;
}

}  // namespace tovrin
