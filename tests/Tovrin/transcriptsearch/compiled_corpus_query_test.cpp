/*
 * Tests how a search text becomes a compiled query with several products: an FTS5 match
 * expression, file-name terms, a semantic projection, and the parsed query used as an exact
 * filter. The expression may be wider than the query, so index results are passed through
 * matchingRows() or acceptsRow() before they count. The first tests need no store and compare
 * compile() with tables of expected output. The fixture tests then index real segments, run the
 * expressions and compare the filtered rows with what the query accepts when applied directly.
 */
#include "Tovrin/transcriptsearch/transcriptsearch.h"
#include "tests/Tovrin/transcripts/db/store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using F = SearchQueryField;

// The directory is derived from the path, so path clauses and file-name clauses see consistent
// values.
TranscriptSummary summary(const std::string& path) {
    TranscriptSummary s;
    s.filePath = path;
    s.directoryPath = std::filesystem::path(path).parent_path().string();
    s.language = "en-US";
    s.durationSeconds = 10;
    return s;
}

// The same text fills both text columns. Tests that go through the index compare rows by path and
// segment index, so the fixed times and language here need not equal the stored ones.
TranscriptSegmentSearchRow row(const std::string& path, std::int64_t index, const std::string& text) {
    return {path, std::filesystem::path(path).parent_path().string(), "en-US", 10, index, 0, 1, text, text, 0};
}

// The compile rules, with the documented examples first.
const struct CompileCase {
    const char* query;
    // A bare word becomes a quoted prefix term, a phrase stays without the star, and a word split
    // by the normaliser becomes an AND group: budget-2024 gives budget and 2024. Name and path
    // clauses are left out. A NOT nested inside an OR is dropped, which widens the expression:
    // budget OR (memo NOT final) looks up budget or memo and leaves final to the row filter. No
    // value means there is nothing to look up in the segment text.
    std::optional<std::string> ftsMatch;
} kCompileCases[] = {
    {"budget", "\"budget\"*"},
    {"budget 2024", "(\"budget\"* AND \"2024\"*)"},
    {"\"annual budget\"", "\"annual budget\""},
    {"budget OR forecast", "(\"budget\"* OR \"forecast\"*)"},
    {"budget NOT memo", "\"budget\"* NOT \"memo\"*"},
    {"budget NOT (memo final)", "\"budget\"* NOT (\"memo\"* AND \"final\"*)"},
    {"transcript:budget", "\"budget\"*"},
    {"name:report budget", "\"budget\"*"},
    {"budget OR (memo NOT final)", "(\"budget\"* OR \"memo\"*)"},
    {"name:report", std::nullopt},
    {"name:report path:2024 budget", "\"budget\"*"},
    {"tag:travel", std::nullopt},
    {"tag:\"say \\\"x\\\"\" budget", "\"budget\"*"},  // a tag key never reaches the expression
    {"budget NOT memo NOT draft", "\"budget\"* NOT \"memo\"* NOT \"draft\"*"},
    {"(a OR b) (c OR d)", "((\"a\"* OR \"b\"*) AND (\"c\"* OR \"d\"*))"},
    {"budget-2024 OR x", "((\"budget\"* AND \"2024\"*) OR \"x\"*)"},
    {"Don\u2019t CAF\u00c9", "(\"don't\"* AND \"cafe\"*)"},
    {"budget budget OR budget", "((\"budget\"* AND \"budget\"*) OR \"budget\"*)"},
    {"NOT (a b) c OR name:x", "\"c\"*"},
    {"a OR text:b", "\"a\"*"},
};

TEST(CompiledCorpusQuery, CompileRules) {
    for (const auto& c : kCompileCases) {
        const auto compiled = CompiledCorpusQuery::compile(c.query);
        // A query without a match expression, such as name:report, is still valid; only ftsMatch
        // is absent.
        EXPECT_TRUE(compiled.query) << c.query;
        EXPECT_FALSE(compiled.diagnostic) << c.query;
        EXPECT_EQ(compiled.ftsMatch, c.ftsMatch) << c.query;
    }
    const auto incomplete = CompiledCorpusQuery::compile("budget AND");
    ASSERT_TRUE(incomplete.diagnostic);
    EXPECT_EQ(incomplete.diagnostic->kind, SearchQueryDiagnosticKind::missingOperand);
    EXPECT_FALSE(incomplete.query);
    EXPECT_FALSE(incomplete.ftsMatch);
    EXPECT_FALSE(incomplete.semanticProjection);
    // Blank input is neither a query nor an error: it equals a default-constructed result, with no
    // diagnostic set.
    EXPECT_EQ(CompiledCorpusQuery::compile("   "), CompiledCorpusQuery{});
    EXPECT_EQ(CompiledCorpusQuery::compile("colour:red").diagnostic->kind, SearchQueryDiagnosticKind::unknownField);
}

// The index finds segments by the terms they hold: a query that also holds
// for a segment without any of its terms would come back as a silent subset,
// so it is refused, pointing at its first NOT.
TEST(CompiledCorpusQuery, QueriesThatHoldWithoutTheirTermsAreRefused) {
    const struct {
        const char* query;
        // Location and length of a NOT, in UTF-16 units. In "budget OR NOT memo" seven units for
        // the first word and its space plus three for "OR " give 10. With the accented word the
        // NOT is at 8, where UTF-8 bytes would give 9. In "(budget NOT memo) OR NOT final" the
        // range is that of the first NOT at 8, although the second one is what lets the query hold
        // without its terms.
        SearchQuerySourceRange range;
    } refused[] = {
        {"NOT memo", {0, 3}},
        {"budget OR NOT memo", {10, 3}},
        {"budget or not memo", {10, 3}},
        {"NOT name:report", {0, 3}},
        {"NOT NOT budget", {0, 3}},
        {"(budget NOT memo) OR NOT final", {8, 3}},
        {"name:report OR NOT (path:x NOT path:y)", {15, 3}},
        {"caf\u00e9 OR NOT x", {8, 3}},  // UTF-16 positions
    };
    for (const auto& c : refused) {
        const auto compiled = CompiledCorpusQuery::compile(c.query);
        // Fatal on failure, because the next lines dereference the diagnostic.
        ASSERT_TRUE(compiled.diagnostic) << c.query;
        EXPECT_EQ(compiled.diagnostic->kind, SearchQueryDiagnosticKind::unsupportedNegation) << c.query;
        EXPECT_EQ(compiled.diagnostic->range, c.range) << c.query;
        // A refused query yields no partial products, so a caller cannot search with half of it.
        EXPECT_FALSE(compiled.query) << c.query;
        EXPECT_FALSE(compiled.ftsMatch) << c.query;
        EXPECT_TRUE(compiled.nameCandidateTerms.empty()) << c.query;
        EXPECT_EQ(SearchQueryDiagnostic::message(compiled.diagnostic),
                  "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B.");
    }
    // Every match of these rests on a term that is present.
    for (const char* kept : {"budget NOT memo", "budget OR (memo NOT final)", "NOT (a b) c OR name:x", "name:report NOT x"})
        EXPECT_TRUE(CompiledCorpusQuery::compile(kept).query) << kept;
}

TEST(CompiledCorpusQuery, NameCandidateTermsAndSemanticProjection) {
    const struct {
        const char* query;
        // Terms are normalised, sorted and free of duplicates: name:Zebra and path:zebra give one
        // zebra, and a quoted path value is split into its words. Only clauses that count
        // positively contribute. NOT (path:x NOT path:y) means not x, or y, so y is a candidate
        // and x is not.
        std::vector<std::string> terms;
        // Present only for plain words. A field, quotes, parentheses or a written operator
        // suppresses it, so "budget forecast" has a projection and "budget AND forecast" has none.
        // The text is the normalised form, with budget-2024 becoming two words.
        std::optional<std::string> projection;
    } cases[] = {
        {"name:report path:2024 budget", {"2024", "report"}, std::nullopt},
        {"NOT name:report", {}, std::nullopt},
        {"name:Zebra name:\u00e9t\u00e9 path:zebra path:\"a b\"", {"a", "b", "ete", "zebra"}, std::nullopt},
        {"name:report NOT (path:x NOT path:y)", {"report", "y"}, std::nullopt},
        {"budget", {}, "budget"},
        {"Budget meeting notes", {}, "budget meeting notes"},
        {"budget-2024 Caf\u00e9", {}, "budget 2024 cafe"},
        {"\"annual budget\"", {}, std::nullopt},
        {"budget AND forecast", {}, std::nullopt},
        {"budget forecast", {}, "budget forecast"},
        {"name:budget", {"budget"}, std::nullopt},
        {"(budget)", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto compiled = CompiledCorpusQuery::compile(c.query);
        EXPECT_EQ(compiled.nameCandidateTerms, c.terms) << c.query;
        // Fatal on a mismatch, so that the projection is dereferenced below only when it exists.
        ASSERT_EQ(compiled.semanticProjection.has_value(), c.projection.has_value()) << c.query;
        if (c.projection) {
            EXPECT_EQ(compiled.semanticProjection->text, *c.projection) << c.query;
            EXPECT_EQ(compiled.semanticProjection->id, "plain-transcript-query-v1");
        }
    }
}

TEST(CompiledCorpusQuery, RowAndSummaryFilters) {
    const auto budget = CompiledCorpusQuery::compile("budget NOT memo");
    const std::vector<TranscriptSegmentSearchRow> rows{row("/Media/a.mov", 0, "Memo budget for May"),
                                                       row("/Media/a.mov", 1, "the budgets"),
                                                       row("/Media/b.mov", 0, "nothing here")};
    // The first row holds budget but also memo, the second matches because budgets starts with
    // budget, and the third has neither.
    EXPECT_EQ(budget.matchingRows(rows), std::vector<TranscriptSegmentSearchRow>{rows[1]});

    const auto report = CompiledCorpusQuery::compile("name:report");
    const std::vector<TranscriptSummary> summaries{summary("/Media/Report May.mov"), summary("/Media/Notes.mov"),
                                                   summary("/Report/Notes.mov")};
    // A name clause looks at the file name alone, so the file in the Report folder is left out
    // here and found by path:report below.
    EXPECT_EQ(report.matchingSummaries(summaries), std::vector<TranscriptSummary>{summaries[0]});
    const std::vector<TranscriptSegmentSearchRow> fileRows{row("/Media/Report May.mov", 3, "x"), row("/Media/Notes.mov", 1, "x")};
    // A name clause decides for a row by its file; the text "x" plays no part.
    EXPECT_EQ(report.matchingRows(fileRows), std::vector<TranscriptSegmentSearchRow>{fileRows[0]});
    EXPECT_EQ(CompiledCorpusQuery::compile("path:report").matchingSummaries(summaries),
              (std::vector<TranscriptSummary>{summaries[0], summaries[2]}));

    // A summary has no transcript: a clause without a field never holds for it.
    EXPECT_TRUE(CompiledCorpusQuery::compile("report").matchingSummaries(summaries).empty());
    // An unsupported field must not act as a clause that is merely false, or its negation would
    // accept everything. The expected result is empty for the negated form as well.
    for (const char* unsupported : {"tag:travel", "x OR text:report", "NOT tag:travel"}) {
        const auto compiled = CompiledCorpusQuery::compile(unsupported);
        EXPECT_TRUE(compiled.matchingRows(rows).empty()) << unsupported;
        EXPECT_TRUE(compiled.matchingSummaries(summaries).empty()) << unsupported;
    }
    // A text that fails to compile accepts no rows, so callers may filter without checking the
    // diagnostic first.
    EXPECT_TRUE(CompiledCorpusQuery::compile("budget AND").matchingRows(rows).empty());
}

// The inherited index() writes a file's segments and store() searches them.
class CompiledCorpusQueryIndexTest : public test::TranscriptStoreFixture {};

// Every expression goes through the real segment index; after the row filter
// the rows are exactly those the full query accepts.
TEST_F(CompiledCorpusQueryIndexTest, EveryMatchExpressionRunsAndTheFilterRestoresExactness) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> files{
        {"/m/f/report 2024.mov", {"the annual budget review", "budget memo for May", "final memo", "caf\u00e9 au lait"}},
        {"/m/f/notes.mov", {"forecast and budget", "Budget 2024 draft", "don't stop the annual meeting", "CAF\u00c9 talk"}},
        {"/m/f/other.mov", {"memo final budget", "a b c d", "nothing to see", "budgetary forecast"}},
    };
    // Holds the same segments as the index and serves as the reference: filtering it directly
    // shows what the query accepts without any lookup.
    std::vector<TranscriptSegmentSearchRow> all;
    for (const auto& [path, texts] : files) {
        index(path, "/m/f", texts);
        // The position becomes the segment index. It has to agree with the numbering index() uses,
        // since key() compares on it.
        for (std::size_t i = 0; i < texts.size(); ++i) all.push_back(row(path, std::int64_t(i), texts[i]));
    }
    auto key = [](const TranscriptSegmentSearchRow& r) { return r.filePath + "#" + std::to_string(r.segmentIndex); };
    std::vector<std::string> queries;
    // Reusing the compile table means that a rule added there is also run against the index.
    for (const auto& c : kCompileCases) queries.push_back(c.query);
    for (const char* more : {"cafe", "caf\u00e9 OR final", "\"annual budget\" OR \"final memo\"", "name:report budget",
                             "path:notes NOT draft", "budget NOT (memo final)"})
        queries.push_back(more);
    for (const auto& query : queries) {
        const auto compiled = CompiledCorpusQuery::compile(query);
        // Queries such as name:report have no expression to run.
        if (!compiled.ftsMatch) continue;
        std::vector<TranscriptSegmentSearchRow> found;
        // A malformed match expression makes the search throw, so this also checks the quoting and
        // grouping that compile() produces.
        ASSERT_NO_THROW(found = store().searchSegments(*compiled.ftsMatch, "/m/f", std::nullopt))
            << query << " -> " << *compiled.ftsMatch;
        std::set<std::string> got, expected;
        for (const auto& r : compiled.matchingRows(found)) got.insert(key(r));
        // An expression that is too narrow loses rows and makes the sets differ; one that is too
        // wide is corrected by the filter. For budget OR (memo NOT final) the lookup returns
        // "final memo", and the filter removes it.
        for (const auto& r : compiled.matchingRows(all)) expected.insert(key(r));
        EXPECT_EQ(got, expected) << query << " -> " << *compiled.ftsMatch;
    }
}

// The index and the query fold through the one normaliser: what the row
// filter accepts, the index returns, whatever the compatibility form, case,
// accent or width of the text or the query; and a stem that differs from its
// word does not hide the word from a prefix. Each segment sits in a file of
// its own, named after its text, so the file-name lookup is checked too.
TEST_F(CompiledCorpusQueryIndexTest, TheIndexFindsWhatTheQueryLanguageAccepts) {
    const struct {
        const char* text;
        const char* query;
        // An unquoted word matches as a prefix, so budget finds budgeting but budgets does not
        // find budget. A quoted word has to match whole, so "generation" does not accept
        // generations. A stem is no match in itself: happi is the Porter stem of happy, and the
        // expected answer is still no.
        bool matches;
    } cases[] = {
        {"\ufb01le is here", "file", true},
        {"file is here", "\ufb01le", true},
        {"\uff21\uff22\uff23 news", "abc", true},
        {"ABC news", "\uff41\uff42\uff43", true},
        {"Stra\u00dfe map", "strasse", true},
        {"STRASSE map", "stra\u00dfe", true},
        {"Caf\u00e9 au lait", "cafe", true},
        {"cafe\u0301 au lait", "caf\u00e9", true},
        {"na\u00efve plan", "naive", true},
        {"\u00c5ngstr\u00f6m units", "angstrom", true},
        {"\u0130stanbul trip", "istanbul", true},
        {"Don\u2019t stop", "don't", true},
        {"\u6771\u4eac\u90fd tower", "\u6771\u4eac", true},
        {"\u00bd cup", "\"1 2\"", true},
        {"\u2460 first", "1", true},
        // The stem of "generation" is "gener": the prefix still finds the word.
        {"generation gap", "generat", true},
        {"the generations", "\"generation\"", false},
        {"running late", "\"running\"", true},
        {"she runs late", "\"running\"", false},
        {"happy days", "happi", false},
        {"budgeting starts", "budget", true},
        {"the budget", "budgets", false},
    };
    std::vector<TranscriptSegmentSearchRow> all;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The leading number keeps the paths distinct even if two texts were the same.
        const std::string path = "/m/h/" + std::to_string(i) + " " + cases[i].text + ".mov";
        index(path, "/m/h", {cases[i].text});
        all.push_back(row(path, 0, cases[i].text));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        const auto compiled = CompiledCorpusQuery::compile(c.query);
        ASSERT_TRUE(compiled.ftsMatch);
        EXPECT_EQ(compiled.acceptsRow(all[i]), c.matches) << "the query language itself";
        // The exact filter is handed to the store here, where the test above applies it to the
        // returned rows.
        const auto page = store().searchSegmentPage(*compiled.ftsMatch, "/m/h", std::nullopt, 50,
                                                    [&](const TranscriptSegmentSearchRow& r) { return compiled.acceptsRow(r); });
        bool found = false;
        for (const auto& r : page.rows) found = found || r.filePath == all[i].filePath;
        EXPECT_EQ(found, c.matches) << "the index, through " << *compiled.ftsMatch;
        // Every row the index returns is one the query accepts.
        for (const auto& r : page.rows) EXPECT_TRUE(compiled.acceptsRow(r)) << r.text;

        if (c.query[0] == '"') continue;  // a phrase is not a file-name word
        const auto name = CompiledCorpusQuery::compile(std::string("name:") + c.query);
        bool named = false;
        // The lookup works on words of the path, so the name clause then narrows its result to the
        // file name.
        for (const auto& summary : name.matchingSummaries(store().searchFilePathWords(c.query, "/m/h", std::nullopt)))
            named = named || summary.filePath == all[i].filePath;
        EXPECT_EQ(named, c.matches) << "the file-name lookup";
    }
    // The index stays consistent with its segments: FTS5 tokenises every row
    // again and compares.
    store().writer()->write([](Connection& c) { c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('integrity-check')"); });
}

}  // namespace
}  // namespace tovrin
