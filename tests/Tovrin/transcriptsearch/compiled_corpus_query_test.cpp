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

TranscriptSummary summary(const std::string& path) {
    TranscriptSummary s;
    s.filePath = path;
    s.directoryPath = std::filesystem::path(path).parent_path().string();
    s.language = "en-US";
    s.durationSeconds = 10;
    return s;
}

TranscriptSegmentSearchRow row(const std::string& path, std::int64_t index, const std::string& text) {
    return {path, std::filesystem::path(path).parent_path().string(), "en-US", 10, index, 0, 1, text, text, 0};
}

// The compile rules, with the documented examples first.
const struct CompileCase {
    const char* query;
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
    {"NOT memo", std::nullopt},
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
    EXPECT_EQ(CompiledCorpusQuery::compile("   "), CompiledCorpusQuery{});
    EXPECT_EQ(CompiledCorpusQuery::compile("colour:red").diagnostic->kind, SearchQueryDiagnosticKind::unknownField);
}

TEST(CompiledCorpusQuery, NameCandidateTermsAndSemanticProjection) {
    const struct {
        const char* query;
        std::vector<std::string> terms;
        std::optional<std::string> projection;
    } cases[] = {
        {"name:report path:2024 budget", {"2024", "report"}, std::nullopt},
        {"NOT name:report", {}, std::nullopt},
        {"name:Zebra name:\u00e9t\u00e9 path:zebra path:\"a b\"", {"a", "b", "ete", "zebra"}, std::nullopt},
        {"name:report OR NOT (path:x NOT path:y)", {"report", "y"}, std::nullopt},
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
    EXPECT_EQ(budget.matchingRows(rows), std::vector<TranscriptSegmentSearchRow>{rows[1]});

    const auto report = CompiledCorpusQuery::compile("name:report");
    const std::vector<TranscriptSummary> summaries{summary("/Media/Report May.mov"), summary("/Media/Notes.mov"),
                                                   summary("/Report/Notes.mov")};
    EXPECT_EQ(report.matchingSummaries(summaries), std::vector<TranscriptSummary>{summaries[0]});
    const std::vector<TranscriptSegmentSearchRow> fileRows{row("/Media/Report May.mov", 3, "x"), row("/Media/Notes.mov", 1, "x")};
    EXPECT_EQ(report.matchingRows(fileRows), std::vector<TranscriptSegmentSearchRow>{fileRows[0]});
    EXPECT_EQ(CompiledCorpusQuery::compile("path:report").matchingSummaries(summaries),
              (std::vector<TranscriptSummary>{summaries[0], summaries[2]}));

    // A summary has no transcript: a clause without a field never holds for it.
    EXPECT_TRUE(CompiledCorpusQuery::compile("report").matchingSummaries(summaries).empty());
    for (const char* unsupported : {"tag:travel", "x OR text:report", "NOT tag:travel"}) {
        const auto compiled = CompiledCorpusQuery::compile(unsupported);
        EXPECT_TRUE(compiled.matchingRows(rows).empty()) << unsupported;
        EXPECT_TRUE(compiled.matchingSummaries(summaries).empty()) << unsupported;
    }
    EXPECT_TRUE(CompiledCorpusQuery::compile("budget AND").matchingRows(rows).empty());
}

class CompiledCorpusQueryIndexTest : public test::TranscriptStoreFixture {};

// Every expression goes through the real segment index; after the row filter
// the rows are exactly those the full query accepts.
TEST_F(CompiledCorpusQueryIndexTest, EveryMatchExpressionRunsAndTheFilterRestoresExactness) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> files{
        {"/m/f/report 2024.mov", {"the annual budget review", "budget memo for May", "final memo", "caf\u00e9 au lait"}},
        {"/m/f/notes.mov", {"forecast and budget", "Budget 2024 draft", "don't stop the annual meeting", "CAF\u00c9 talk"}},
        {"/m/f/other.mov", {"memo final budget", "a b c d", "nothing to see", "budgetary forecast"}},
    };
    std::vector<TranscriptSegmentSearchRow> all;
    for (const auto& [path, texts] : files) {
        index(path, "/m/f", texts);
        for (std::size_t i = 0; i < texts.size(); ++i) all.push_back(row(path, std::int64_t(i), texts[i]));
    }
    auto key = [](const TranscriptSegmentSearchRow& r) { return r.filePath + "#" + std::to_string(r.segmentIndex); };
    std::vector<std::string> queries;
    for (const auto& c : kCompileCases) queries.push_back(c.query);
    for (const char* more : {"cafe", "caf\u00e9 OR final", "\"annual budget\" OR \"final memo\"", "name:report budget",
                             "path:notes NOT draft", "budget NOT (memo final)"})
        queries.push_back(more);
    for (const auto& query : queries) {
        const auto compiled = CompiledCorpusQuery::compile(query);
        if (!compiled.ftsMatch) continue;
        std::vector<TranscriptSegmentSearchRow> found;
        ASSERT_NO_THROW(found = store().searchSegments(*compiled.ftsMatch, "/m/f", std::nullopt))
            << query << " -> " << *compiled.ftsMatch;
        std::set<std::string> got, expected;
        for (const auto& r : compiled.matchingRows(found)) got.insert(key(r));
        for (const auto& r : compiled.matchingRows(all)) expected.insert(key(r));
        EXPECT_EQ(got, expected) << query << " -> " << *compiled.ftsMatch;
    }
    // The index folds case and Latin accents but not compatibility forms: a
    // ligature the row filter would accept never comes back from the index.
    index("/m/g/x.mov", "/m/g", {"\ufb01le cabinet"});
    const auto file = CompiledCorpusQuery::compile("file");
    EXPECT_EQ(file.matchingRows({row("/m/g/x.mov", 0, "\ufb01le cabinet")}).size(), 1u);
    EXPECT_TRUE(store().searchSegments(*file.ftsMatch, "/m/g", std::nullopt).empty());
}

}  // namespace
}  // namespace tovrin
