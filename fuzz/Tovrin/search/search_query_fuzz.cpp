// The search language over any text: the parser with its diagnostics, the
// canonical text, the full-text renderings (which SQLite's FTS5 must accept),
// the transcript and Moment Watch compilers, and evaluation with evidence.
// Input: the query, optionally a NUL and the text of a field to evaluate it on.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/search/search_full_text.h"

#include <sqlite3.h>
#include <unicode/unistr.h>

#include <optional>
#include <string>

using namespace tovrin;

namespace {

// Parses the input's query, then uses that one result as the yardstick: both compilers must give
// the same query or throw, and the canonical text must read back to itself. Renderings go to a
// real FTS5 table in memory, kept for the life of the process, and the expression is evaluated
// three ways that must agree. Ranges are checked against lengths in UTF-16 code units, not bytes,
// so an é that takes two bytes counts as 1.
std::int64_t utf16Length(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).length();
}

bool within(const SearchQuerySourceRange& range, std::int64_t length) {
    return range.location >= 0 && range.length >= 0 && range.end() <= length;
}

// A text FTS5 reads without a syntax error.
bool ftsAccepts(const std::string& match) {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        sqlite3_exec(opened, "CREATE VIRTUAL TABLE f USING fts5(t); INSERT INTO f VALUES ('some words here')", nullptr,
                     nullptr, nullptr);
        return opened;
    }();
    static sqlite3_stmt* const statement = [] {
        sqlite3_stmt* prepared = nullptr;
        // The text is bound, not part of the SQL, so a syntax error in it shows when the statement
        // steps, not here. count(*) gives one row even when nothing matches, so SQLITE_ROW means
        // that FTS5 could read the text.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM f WHERE f MATCH ?", -1, &prepared, nullptr);
        return prepared;
    }();
    sqlite3_bind_text(statement, 1, match.data(), int(match.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    // Without the reset the next call could not bind to the statement. The code of the step is
    // kept first, as that is the answer.
    sqlite3_reset(statement);
    return rc == SQLITE_ROW;
}

// No rendering is a valid answer; only a text that is there must be readable.
void checkRendering(const std::optional<std::string>& match) {
    if (match) TOVRIN_FUZZ_CHECK(ftsAccepts(*match));
}

void checkEvaluation(const CanonicalSearchExpression& expression, std::string_view document) {
    const std::int64_t length = utf16Length(document);
    for (const char* name : {"transcriptText", "folderItems", "fileNames", "documentText", "transcriptCorpus"}) {
        // The result is dereferenced unchecked, so each name in the list must be one that named()
        // knows.
        const CanonicalSearchCapabilities& capabilities = *CanonicalSearchCapabilities::named(name);
        SearchFieldTexts texts;
        for (SearchQueryField field : capabilities.supportedFields) texts[field] = std::string(document);
        const bool matches = matchesTexts(expression, capabilities.defaultFields, texts);
        const auto found = evidence(expression, texts, capabilities.defaultFields);
        TOVRIN_FUZZ_CHECK(matches == found.has_value());
        CanonicalSearchPreparedFields prepared;
        for (const auto& [field, text] : texts) prepared[field] = CanonicalSearchPreparedDocument::of(text);
        TOVRIN_FUZZ_CHECK(matchesPrepared(expression, capabilities.defaultFields, prepared) == matches);
        for (const auto& item : sortedEvidence(expression, texts, capabilities))
            for (const auto& range : item.sourceRanges) TOVRIN_FUZZ_CHECK(within(range, length));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrin::fuzz::Input input(data, size);
    const std::string_view text = input.text();
    // With nothing after the query, the query is evaluated on its own text.
    const std::string_view document = input.empty() ? text : input.rest();
    const std::int64_t length = utf16Length(text);

    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    using Kind = CanonicalSearchParseResult::Kind;
    TOVRIN_FUZZ_CHECK(parsed.query.has_value() == (parsed.kind == Kind::valid));
    // A kind other than valid, incomplete and invalid must carry neither a query nor a diagnostic.
    TOVRIN_FUZZ_CHECK(parsed.diagnostic.has_value() == (parsed.kind == Kind::incomplete || parsed.kind == Kind::invalid));
    if (parsed.diagnostic) {
        TOVRIN_FUZZ_CHECK(!parsed.message().empty());
        TOVRIN_FUZZ_CHECK(within(parsed.diagnostic->range, length));
    }

    try {
        const CompiledMomentWatchQuery rule = compileMomentWatchQuery(text);
        TOVRIN_FUZZ_CHECK(parsed.query && rule.query == *parsed.query);
        // Comparing two booleans with != asks for exactly one of them: a match text, or a tag
        // clause in the query.
        TOVRIN_FUZZ_CHECK(rule.transcriptMatch.has_value() != rule.query.expression.containsTagClause());
        checkRendering(rule.transcriptMatch);
    } catch (const MomentWatchQueryCompileError& error) {
        TOVRIN_FUZZ_CHECK(std::string(error.what()).size() > 0);
    }
    // A refusal is accepted here even when the parser found the query valid; only a compiled query
    // is compared.
    try {
        const CanonicalSearchQuery query = compileTranscriptQuery(text);
        TOVRIN_FUZZ_CHECK(parsed.query && query == *parsed.query);
    } catch (const MomentWatchQueryCompileError&) {
    }

    if (!parsed.query) return 0;
    const CanonicalSearchQuery& query = *parsed.query;
    std::int64_t previousEnd = 0;
    for (const SearchQuerySyntaxToken& token : query.syntaxTokens) {
        TOVRIN_FUZZ_CHECK(within(token.sourceRange, length));
        // Tokens come in order and do not overlap, though gaps are allowed: after a token ending
        // at 3 the next may start at 3 or 5, not at 2.
        TOVRIN_FUZZ_CHECK(token.sourceRange.location >= previousEnd);
        previousEnd = token.sourceRange.end();
    }
    for (const SearchQueryClause& clause : clauses(query.expression)) {
        TOVRIN_FUZZ_CHECK(!clause.normalizedTokens.empty());
        TOVRIN_FUZZ_CHECK(within(clause.sourceRange, length));
    }

    // The canonical text says the same query: it parses, to the same canonical text.
    const std::string canonical = canonicalText(query.expression);
    const CanonicalSearchParseResult again = CanonicalSearchQueryParser::parse(canonical);
    if (again.kind != Kind::valid) std::fprintf(stderr, "canonical text: %s\n%s\n", canonical.c_str(), again.message().c_str());
    TOVRIN_FUZZ_CHECK(again.kind == Kind::valid);
    // The texts are compared, not the expressions, whose clauses carry ranges into the text they
    // were read from.
    if (canonicalText(again.query->expression) != canonical)
        std::fprintf(stderr, "canonical text: %s\nread back: %s\n", canonical.c_str(),
                     canonicalText(again.query->expression).c_str());
    TOVRIN_FUZZ_CHECK(canonicalText(again.query->expression) == canonical);

    for (SearchQueryField field : kSearchQueryFields) {
        checkRendering(ftsMatchText(query.expression, field));
        checkRendering(ftsRecallText(query.expression, field));
        checkRendering(ftsPositiveText(query.expression, field));
    }
    (void)query.expression.tagNameKeys();
    // This holds one way only: a query without a positive anchor may or may not hold for an empty
    // file.
    if (query.expression.hasPositiveAnchor()) TOVRIN_FUZZ_CHECK(!query.expression.holdsForEmptyFile());
    checkEvaluation(query.expression, document);
    return 0;
}
