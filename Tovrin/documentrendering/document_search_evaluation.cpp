/*
 * Parses a query, cuts the tokens of a text into paragraphs at line ends and tests the whole
 * expression on one paragraph at a time. The document overload picks the string to search and
 * hands it to the text overload, which does the work. There, paragraphs supplies the slices and
 * clauseRanges the places to paint in each matching slice, while the evidence comes from the first
 * matching slice alone.
 */
#include "Tovrin/documentrendering/document_search_evaluation.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <unordered_set>

namespace tovrin {

namespace {

bool isLineTerminator(char16_t unit) {
    switch (unit) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

const std::set<SearchQueryField>& textFields() { return CanonicalSearchCapabilities::documentText().supportedFields; }

bool startsWith(std::string_view word, std::string_view prefix) {
    return word.size() >= prefix.size() && word.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const char* rawValue(DocumentSearchEvaluation::Kind kind) {
    using K = DocumentSearchEvaluation::Kind;
    switch (kind) {
    case K::incomplete: return "incomplete";
    case K::invalid: return "invalid";
    case K::match: return "match";
    case K::empty: return "empty";
    case K::unsupportedRenderer: return "unsupportedRenderer";
    case K::noMatch: return "noMatch";
    }
    return "noMatch";
}

// The tokens must come from this same text, in ascending order. For "a b\n\nc" they start at 0, 2
// and 5: the line end at 3 closes [0, 2), the one at 4 adds nothing, and the rest after the loop
// becomes [2, 3).
std::vector<std::pair<std::size_t, std::size_t>> DocumentSearchEvaluation::paragraphs(
    std::span<const SearchTextToken> tokens, QStringView text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t next = 0;
    for (qsizetype i = 0; i < text.size() && next < tokens.size(); ++i) {
        if (!isLineTerminator(text[i].unicode())) continue;
        // A token belongs to the paragraph in which it starts, so only its location is compared
        // with the line end.
        std::size_t end = next;
        while (end < tokens.size() && tokens[end].sourceRange.location < i) ++end;
        if (end > next) out.emplace_back(next, end);
        next = end;
    }
    if (next < tokens.size()) out.emplace_back(next, tokens.size());
    return out;
}

std::vector<SearchQuerySourceRange> DocumentSearchEvaluation::clauseRanges(const SearchQueryClause& clause,
                                                                           std::span<const SearchTextToken> paragraph) {
    std::vector<SearchQuerySourceRange> out;
    const auto& wanted = clause.normalizedTokens;
    if (clause.mode == SearchQueryMatchMode::tokenPrefix) {
        // Ranges come out prefix by prefix. With the prefixes "al" and "alpha" the word "alphabet"
        // is listed twice; evaluate drops the repeat and sorts.
        for (const std::string& prefix : wanted)
            for (const SearchTextToken& token : paragraph)
                if (startsWith(token.normalized, prefix)) out.push_back(token.sourceRange);
        return out;
    }
    const std::size_t k = wanted.size();
    // Without the test for zero, an empty clause would reach the index p + k - 1 below, which
    // wraps around at p = 0.
    if (k == 0 || paragraph.size() < k) return out;
    for (std::size_t p = 0; p + k <= paragraph.size(); ++p) {
        std::size_t j = 0;
        while (j < k && paragraph[p + j].normalized == wanted[j]) ++j;
        if (j < k) continue;
        const auto location = paragraph[p].sourceRange.location;
        // One range covers the whole run, including what stands between its words: a first word
        // starting at 4 and a last one ending at 12 give location 4, length 8.
        out.push_back({location, paragraph[p + k - 1].sourceRange.end() - location});
    }
    return out;
}

DocumentSearchResult DocumentSearchEvaluation::evaluate(std::string_view query, const LoadedTextDocument& document,
                                                        DocumentRenderer renderer) {
    if (renderer == DocumentRenderer::isolatedWeb) return {unsupportedRenderer(), {}};
    if (document.kind() == LoadedTextDocument::Case::richText) {
        // The string view passed on points into this local string, which therefore has to live
        // until the inner call returns.
        const QString plain = document.richTextDocument()->plainText();
        return evaluate(query, plain, renderer);
    }
    return evaluate(query, document.text(), renderer);
}

DocumentSearchResult DocumentSearchEvaluation::evaluate(std::string_view query, QStringView text,
                                                        DocumentRenderer renderer, std::stop_token stop) {
    if (renderer == DocumentRenderer::isolatedWeb) return {unsupportedRenderer(), {}};
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(query);
    // The parser has to set a diagnostic for incomplete and invalid and a query for valid, since
    // each is dereferenced here without a test.
    switch (parsed.kind) {
    case CanonicalSearchParseResult::Kind::empty: return {empty(), {}};
    case CanonicalSearchParseResult::Kind::incomplete: return {incomplete(std::move(*parsed.diagnostic)), {}};
    case CanonicalSearchParseResult::Kind::invalid: return {invalid(std::move(*parsed.diagnostic)), {}};
    case CanonicalSearchParseResult::Kind::valid: break;
    }
    const CanonicalSearchExpression& expression = parsed.query->expression;
    if (auto unsupported = unsupportedCapabilityDiagnostic(expression, textFields()))
        return {invalid(std::move(*unsupported)), {}};

    std::vector<SearchQueryClause> highlights = positiveClauses(expression);
    // A clause that names no field stays in, like one that names text.
    std::erase_if(highlights,
                  [](const SearchQueryClause& c) { return c.field && *c.field != SearchQueryField::text; });

    // Tokenised once; each paragraph's tokens are moved into the prepared
    // document for its test and back, never normalised again.
    std::vector<SearchTextToken> tokens =
        SearchTextNormalizer::tokens(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                         std::size_t(text.size())));
    const auto slices = paragraphs(tokens, text);
    // A text without a single word ends here, so even a query of negations only, such as NOT beta,
    // gives noMatch for it.
    if (slices.empty()) return {noMatch(), {}};

    CanonicalSearchPreparedFields prepared{{SearchQueryField::text, {}}};
    // The reference stays bound to the one text entry, so refilling slot changes what
    // matchesPrepared sees in the next round.
    std::vector<SearchTextToken>& slot = prepared[SearchQueryField::text].tokens;
    std::optional<std::pair<std::size_t, std::size_t>> first;
    std::vector<SearchQuerySourceRange> ranges;
    std::unordered_set<SearchQuerySourceRange> seen;
    for (const auto& [begin, end] : slices) {
        // A stop is noticed between paragraphs, not inside one.
        checkCancellation(stop);
        slot.assign(std::make_move_iterator(tokens.begin() + std::ptrdiff_t(begin)),
                    std::make_move_iterator(tokens.begin() + std::ptrdiff_t(end)));
        const bool matches = matchesPrepared(expression, textFields(), prepared);
        if (matches) {
            if (!first) first = std::pair(begin, end);
            // Two clauses can hit the same words, for example an exact word and a prefix of it;
            // seen lets the range through once.
            for (const SearchQueryClause& clause : highlights)
                for (const SearchQuerySourceRange& range : clauseRanges(clause, slot))
                    if (seen.insert(range).second) ranges.push_back(range);
        }
        // The tokens go back to their old places because the span of the first match is read from
        // them after the loop.
        std::move(slot.begin(), slot.end(), tokens.begin() + std::ptrdiff_t(begin));
    }
    if (!first) return {noMatch(), {}};
    // Within a paragraph the ranges were gathered clause by clause, so they are not yet in text
    // order.
    std::sort(ranges.begin(), ranges.end(), [](const SearchQuerySourceRange& a, const SearchQuerySourceRange& b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    });

    // Evidence of the first matching paragraph only, on its own span, moved
    // into document coordinates.
    const qsizetype spanStart = qsizetype(tokens[first->first].sourceRange.location);
    // A slice holds at least one token, so second - 1 is a valid index. The span ends with the
    // last word and leaves out the line end.
    const qsizetype spanEnd = qsizetype(tokens[first->second - 1].sourceRange.end());
    const std::string span = text.mid(spanStart, spanEnd - spanStart).toString().toStdString();
    std::vector<CanonicalSearchEvidence> found =
        tovrin::evidence(expression, SearchFieldTexts{{SearchQueryField::text, span}}, textFields())
            .value_or(std::vector<CanonicalSearchEvidence>{});
    for (CanonicalSearchEvidence& item : found)
        for (SearchQuerySourceRange& range : item.sourceRanges) range.location += spanStart;
    return {match(std::move(found)), std::move(ranges)};
}

}  // namespace tovrin
