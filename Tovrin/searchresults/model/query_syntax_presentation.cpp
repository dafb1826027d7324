/*
 * Reduces a parse to its tokens and at most one diagnostic, then turns those into style runs for a
 * text of a given length. derive() chooses what is kept from the parse, and styledRanges() clamps
 * it only when the length is known, so a range reaching past the text is cut or dropped.
 */
#include "Tovrin/searchresults/model/query_syntax_presentation.h"

#include <algorithm>

namespace tovrin {

const char* querySyntaxStyleName(QuerySyntaxStyle style) {
    switch (style) {
    case QuerySyntaxStyle::emphasized: return "emphasized";
    case QuerySyntaxStyle::muted: return "muted";
    case QuerySyntaxStyle::errorUnderline: return "errorUnderline";
    }
    return "emphasized";
}

std::optional<QueryTextSpan> clampedQueryRange(const SearchQuerySourceRange& range, std::int64_t length) {
    const std::int64_t textLength = std::max<std::int64_t>(length, 0);
    // The end is counted from the original location, so a cut front does not shift the range. With
    // length 10, location 8 and length 5 give [8, 10), location -2 and length 5 give [0, 3), and
    // location 12 gives nothing.
    const std::int64_t start = std::min(std::max<std::int64_t>(range.location, 0), textLength);
    const std::int64_t end = std::min(std::max(range.location + range.length, start), textLength);
    if (end - start <= 0) return std::nullopt;
    return QueryTextSpan{start, end};
}

QuerySyntaxPresentation QuerySyntaxPresentation::derive(const CanonicalSearchParseResult& parse,
                                                        const std::set<SearchQueryField>& supportedFields) {
    using Kind = CanonicalSearchParseResult::Kind;
    QuerySyntaxPresentation presentation;
    switch (parse.kind) {
    case Kind::empty: break;
    case Kind::valid:
        if (parse.query) {
            presentation.tokens = parse.query->syntaxTokens;
            // The tokens stay even when a field is unsupported, so operators remain styled beside
            // the underline.
            presentation.diagnostic = unsupportedCapabilityDiagnostic(parse.query->expression, supportedFields);
        }
        break;
    case Kind::incomplete:
    case Kind::invalid: presentation.diagnostic = parse.diagnostic; break;
    }
    return presentation;
}

std::vector<QuerySyntaxStyledRange> QuerySyntaxPresentation::styledRanges(std::int64_t length) const {
    std::vector<QuerySyntaxStyledRange> runs;
    // Each token adds at most one run and the diagnostic one more, so the vector does not grow
    // again.
    runs.reserve(tokens.size() + 1);
    const auto add = [&](QuerySyntaxStyle style, const SearchQuerySourceRange& range) {
        if (const auto span = clampedQueryRange(range, length)) runs.push_back({style, span->start, span->end - span->start});
    };
    for (const SearchQuerySyntaxToken& token : tokens) {
        switch (token.role) {
        case SearchQuerySyntaxToken::Role::booleanOperator: add(QuerySyntaxStyle::emphasized, token.sourceRange); break;
        case SearchQuerySyntaxToken::Role::field:
        case SearchQuerySyntaxToken::Role::grouping: add(QuerySyntaxStyle::muted, token.sourceRange); break;
        // Search terms get no run and keep the field's ordinary look.
        case SearchQuerySyntaxToken::Role::term: break;
        }
    }
    if (diagnostic) add(QuerySyntaxStyle::errorUnderline, diagnostic->range);
    return runs;
}

}  // namespace tovrin
