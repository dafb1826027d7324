#include "Tovrin/tags/tag_suggestions.h"

#include "Tovrin/search/search_text_normalizer.h"

#include <QString>

#include <algorithm>
#include <tuple>

namespace tovrin {

namespace {

std::u32string codePoints(const std::string& utf8) {
    const QList<uint> units = QString::fromStdString(utf8).toUcs4();
    return std::u32string(units.begin(), units.end());
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool shareVariant(const std::set<std::string>& a, const std::set<std::string>& b) {
    for (const std::string& v : a)
        if (b.contains(v)) return true;
    return false;
}

}  // namespace

std::string foldedTagText(std::string_view text) {
    std::string folded;
    for (const SearchTextToken& token : SearchTextNormalizer::tokens(text)) {
        if (!folded.empty()) folded += ' ';
        folded += token.normalized;
    }
    return folded;
}

std::set<std::string> tagNameVariants(const std::string& folded) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= folded.size()) {
        const std::size_t space = folded.find(' ', start);
        const std::size_t end = space == std::string::npos ? folded.size() : space;
        if (end > start) words.push_back(folded.substr(start, end - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    if (words.empty()) return {};
    const std::string last = words.back();
    std::string head;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) head += (head.empty() ? "" : " ") + words[i];
    const std::size_t length = codePoints(last).size();
    std::set<std::string> forms{last};
    if (length > 3 && endsWith(last, "ies")) forms.insert(last.substr(0, last.size() - 3) + "y");
    if (length > 3 && endsWith(last, "es")) forms.insert(last.substr(0, last.size() - 2));
    if (length > 2 && endsWith(last, "s") && !endsWith(last, "ss")) forms.insert(last.substr(0, last.size() - 1));
    if (head.empty()) return forms;
    std::set<std::string> joined;
    for (const std::string& form : forms) joined.insert(head + " " + form);
    return joined;
}

std::size_t tagNameEditDistance(std::u32string_view a, std::u32string_view b) {
    const std::size_t n = a.size(), m = b.size();
    if (n == 0) return m;
    if (m == 0) return n;
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

bool isSimilarTagName(std::string_view typed, std::string_view name) {
    const std::string q = foldedTagText(typed), n = foldedTagText(name);
    if (q.empty() || n.empty() || q == n) return false;
    if (shareVariant(tagNameVariants(q), tagNameVariants(n))) return true;
    const std::u32string qc = codePoints(q), nc = codePoints(n);
    if (qc.size() > 2 && nc.starts_with(qc)) return true;
    const std::size_t longest = std::max(qc.size(), nc.size()), shortest = std::min(qc.size(), nc.size());
    std::size_t allowance = 2;
    if (longest <= 7) {
        if (shortest < 4) return false;
        allowance = 1;
    }
    if (longest - shortest > allowance) return false;
    return tagNameEditDistance(qc, nc) <= allowance;
}

std::vector<UserTagSummary> tagSuggestions(std::string_view typed, const std::vector<UserTagSummary>& summaries,
                                           std::size_t limit) {
    const std::string needle = foldedTagText(typed);
    if (needle.empty()) return {};
    const std::set<std::string> needleForms = tagNameVariants(needle);
    struct Ranked {
        int rank;
        std::string key;
        const UserTagSummary* summary;
    };
    std::vector<Ranked> ranked;
    for (const UserTagSummary& summary : summaries) {
        if (!isSimilarTagName(typed, summary.name)) continue;
        std::string key = foldedTagText(summary.name);
        const int rank = shareVariant(tagNameVariants(key), needleForms) ? 0 : key.starts_with(needle) ? 1 : 2;
        ranked.push_back({rank, std::move(key), &summary});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.rank, a.key) < std::tie(b.rank, b.key);
    });
    std::vector<UserTagSummary> picked;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) picked.push_back(*ranked[i].summary);
    return picked;
}

}  // namespace tovrin
