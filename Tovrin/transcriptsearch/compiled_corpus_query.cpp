/*
 * Turns search text into a compiled query and filters transcript rows and summaries with it.
 * Parsing comes first; compile then either stops with a diagnostic, returns an empty result for an
 * empty query, or derives the full-text match, the name terms and the semantic text from one
 * parsed expression. The parsed query is kept for the filters, which hand the texts of a row or
 * summary to accepts. Without a kept query, the filters let nothing through.
 */
#include "Tovrin/transcriptsearch/compiled_corpus_query.h"

#include "Tovrin/search/search_full_text.h"

#include <QString>

#include <algorithm>

namespace tovrin {
namespace {

using F = SearchQueryField;

// Gives a value only for plain words: one operator or other non-term token, a field, or a
// different match mode yields nullopt. Clauses with the tokens "red" and "green" become "red
// green".
std::optional<SemanticSearchV1Projection> projectionOf(const CanonicalSearchQuery& query) {
    for (const auto& token : query.syntaxTokens)
        if (token.role != SearchQuerySyntaxToken::Role::term) return std::nullopt;
    std::string text;
    for (const auto& clause : clauses(query.expression)) {
        if (clause.field || clause.mode != SearchQueryMatchMode::tokenPrefix) return std::nullopt;
        for (const auto& token : clause.normalizedTokens) {
            if (!text.empty()) text += ' ';
            text += token;
        }
    }
    return SemanticSearchV1Projection{SemanticSearchV1Projection::kID, std::move(text)};
}

// The refusal of a query that holds for a text without any of its terms,
// at its first NOT (the whole query should it have none).
SearchQueryDiagnostic unsupportedNegation(const CanonicalSearchQuery& query) {
    // Token ranges are applied to the QString, so they count UTF-16 units, not bytes: in "é NOT x"
    // the operator starts at 2, while its byte offset is 3.
    const QString source = QString::fromUtf8(query.source.data(), qsizetype(query.source.size()));
    SearchQueryDiagnostic diagnostic{SearchQueryDiagnosticKind::unsupportedNegation, {}, std::nullopt,
                                     {0, std::int64_t(source.size())}};
    for (const auto& token : query.syntaxTokens) {
        if (token.role != SearchQuerySyntaxToken::Role::booleanOperator) continue;
        const QString text = source.mid(qsizetype(token.sourceRange.location), qsizetype(token.sourceRange.length));
        if (text.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0) {
            diagnostic.range = token.sourceRange;
            break;
        }
    }
    return diagnostic;
}

}  // namespace

std::string searchLastPathComponent(const std::string& path) {
    // What std::filesystem::path::filename() gives on this system, without building a path.
    const std::size_t slash = path.rfind('/');
    // "/media/talks/a.mp4" gives "a.mp4"; a path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CompiledCorpusQuery CompiledCorpusQuery::compile(std::string_view text) {
    return compile(CanonicalSearchQueryParser::parse(text));
}

CompiledCorpusQuery CompiledCorpusQuery::compile(CanonicalSearchParseResult parsed) {
    using Kind = CanonicalSearchParseResult::Kind;
    CompiledCorpusQuery compiled;
    if (parsed.kind == Kind::incomplete || parsed.kind == Kind::invalid) {
        compiled.diagnostic = parsed.diagnostic;
        return compiled;
    }
    if (parsed.kind == Kind::empty) return compiled;
    // This check comes before any derived field is filled, so a refused query carries its
    // diagnostic and nothing else.
    if (!parsed.query->expression.hasPositiveAnchor()) {
        compiled.diagnostic = unsupportedNegation(*parsed.query);
        return compiled;
    }

    const CanonicalSearchExpression& expression = parsed.query->expression;
    for (const auto& clause : positiveClauses(expression))
        if (clause.field == F::name || clause.field == F::path)
            compiled.nameCandidateTerms.insert(compiled.nameCandidateTerms.end(), clause.normalizedTokens.begin(),
                                               clause.normalizedTokens.end());
    auto& terms = compiled.nameCandidateTerms;
    std::sort(terms.begin(), terms.end());  // char_traits<char> compares bytes unsigned: scalar order in UTF-8
    // unique drops only adjacent equals, hence the sort before it: b, a, b becomes a, b, b and
    // then a, b.
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());

    compiled.ftsMatch = ftsMatchText(expression, F::transcript);
    // The recall text is a fallback, asked for only when the expression has no direct match text.
    if (!compiled.ftsMatch) compiled.ftsMatch = ftsRecallText(expression, F::transcript);
    compiled.semanticProjection = projectionOf(*parsed.query);
    compiled.m_readsFileFields = containsField(expression, F::name) || containsField(expression, F::path);
    // An unsupported field sets no diagnostic here; the query is still kept, but accepts then
    // returns false for every text.
    compiled.m_fieldsSupported =
        !unsupportedCapabilityDiagnostic(expression, CanonicalSearchCapabilities::transcriptCorpus().supportedFields);
    // Must stay last: expression refers into parsed.query, so nothing may read it after the move.
    compiled.query = std::move(parsed.query);
    return compiled;
}

bool CompiledCorpusQuery::accepts(SearchFieldTextViews texts) const {
    // The test of query comes first because the later operand dereferences it.
    return query && m_fieldsSupported &&
           matchesTexts(query->expression, CanonicalSearchCapabilities::transcriptCorpus().defaultFields, texts);
}

std::vector<TranscriptSegmentSearchRow> CompiledCorpusQuery::matchingRows(
    const std::vector<TranscriptSegmentSearchRow>& rows) const {
    std::vector<TranscriptSegmentSearchRow> kept;
    for (const auto& row : rows)
        if (acceptsRow(row)) kept.push_back(row);
    return kept;
}

bool CompiledCorpusQuery::acceptsRow(const TranscriptSegmentSearchRow& row) const {
    // The filter runs on every match when they are counted: a query of the
    // text alone does not look at the paths.
    if (!m_readsFileFields) {
        const SearchFieldTextView texts[] = {{F::transcript, row.text}};
        return accepts(texts);
    }
    const std::string name = searchLastPathComponent(row.filePath);
    const SearchFieldTextView texts[] = {{F::name, name}, {F::transcript, row.text}, {F::path, row.filePath}};
    return accepts(texts);
}

std::vector<TranscriptSummary> CompiledCorpusQuery::matchingSummaries(
    const std::vector<TranscriptSummary>& summaries) const {
    std::vector<TranscriptSummary> kept;
    if (!query) return kept;
    for (const auto& summary : summaries) {
        const std::string name = searchLastPathComponent(summary.filePath);
        // A summary is judged by its name and path alone, with no transcript text supplied.
        const SearchFieldTextView texts[] = {{F::name, name}, {F::path, summary.filePath}};
        if (accepts(texts)) kept.push_back(summary);
    }
    return kept;
}

}  // namespace tovrin
