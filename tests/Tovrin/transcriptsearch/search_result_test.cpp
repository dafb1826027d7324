/*
 * Checks the value side of search results: rows grouped into files, tag moments turned into one
 * file, id and key strings, the navigation context and range selection. The functions are called
 * directly on hand-made rows, summaries and moments, so these tests need no store, timer or
 * controller object. Files built from rows and summaries in one test are the input of the
 * navigation context in another, which walks their hits in displayed order. The helpers give rows
 * and summaries different languages and durations, so an assertion can tell which source filled a
 * file.
 */
#include "Tovrin/transcriptsearch/transcriptsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using F = SearchQueryField;
using EK = CanonicalSearchEvidence::Kind;

// Times follow from the index: index 4 runs from second 4 to second 5. The snippet is the text in
// angle brackets, so a test notices if snippet and text are swapped.
TranscriptSegmentSearchRow resultRow(const std::string& path, std::int64_t index, const std::string& text,
                               const std::string& folder = "/Media") {
    return {path, folder, "en-US", 30, index, double(index), double(index) + 1, "<" + text + ">", text, 0};
}

TranscriptSummary resultSummary(const std::string& path) {
    TranscriptSummary s;
    s.filePath = path;
    s.directoryPath = "/Media";
    s.language = "fr-FR";
    s.durationSeconds = 42;
    return s;
}

// Keeps the order of the hits, so comparing with a list checks their order as well as their
// presence.
std::vector<std::int64_t> hitIndexes(const SearchResultFile& file) {
    std::vector<std::int64_t> out;
    for (const auto& hit : file.segmentHits) out.push_back(hit.segmentIndex);
    return out;
}

TEST(SearchResults, RowsGroupByFileInOrderOfTheirFirstRowThenNameMatches) {
    // Evidence names the clauses by position: "budget" is clause 0 and "name:c" is clause 1, which
    // the evidence checks below rely on.
    const auto query = CompiledCorpusQuery::compile("budget OR name:c").query;
    // The two rows of a.mov are not neighbours, so grouping has to go by path. The second of them
    // names another folder, to show that the group keeps the folder of its first row.
    const std::vector<TranscriptSegmentSearchRow> rows{resultRow("/Media/a.mov", 4, "budget one"),
                                                       resultRow("/Media/b.mov", 1, "the budget"),
                                                       resultRow("/Media/a.mov", 2, "budget two", "/Elsewhere")};
    // Of the three summaries only one adds a file: a.mov already has rows, and the repeated c.mov
    // counts once. Two files with rows and one found by name make three.
    const auto files = TranscriptSearchController::resultFiles(
        rows, {resultSummary("/Media/a.mov"), resultSummary("/Media/c.mov"), resultSummary("/Media/c.mov")}, query);
    ASSERT_EQ(files.size(), 3u);

    EXPECT_EQ(files[0].filePath, "/Media/a.mov");
    EXPECT_EQ(files[0].displayName, "a.mov");
    EXPECT_EQ(files[0].directoryPath, "/Media");  // of the group's first row
    EXPECT_EQ(files[0].language, "en-US");
    EXPECT_EQ(files[0].durationSeconds, 30);
    EXPECT_EQ(files[0].matchCount, 2);
    // Hits stay in the order of the rows, 4 before 2, and are not sorted by segment index.
    EXPECT_EQ(hitIndexes(files[0]), (std::vector<std::int64_t>{4, 2}));
    EXPECT_TRUE(files[0].evidence.empty()) << "a name match of a file with rows adds nothing";
    const SearchResultSegment& first = files[0].segmentHits[0];
    EXPECT_EQ(first.snippet, "<budget one>");
    EXPECT_EQ(first.text, "budget one");
    EXPECT_EQ(first.startSeconds, 4);
    EXPECT_EQ(first.endSeconds, 5);
    EXPECT_TRUE(first.hasTranscriptContext);
    EXPECT_FALSE(first.isWholeFileTag);
    // Clause 0 matched as a prefix, and the range covers the six letters of "budget" at the start
    // of "budget one".
    EXPECT_EQ(first.evidence, (std::vector<CanonicalSearchEvidence>{{{0}, F::transcript, EK::prefix, {{0, 6}}}}));

    EXPECT_EQ(files[1].filePath, "/Media/b.mov");
    EXPECT_EQ(files[1].matchCount, 1);

    EXPECT_EQ(files[2].filePath, "/Media/c.mov");
    EXPECT_EQ(files[2].matchCount, 0);
    EXPECT_TRUE(files[2].segmentHits.empty());
    EXPECT_EQ(files[2].language, "fr-FR");
    EXPECT_EQ(files[2].durationSeconds, 42);
    // Clause 1 matched the name: the range covers the "c" that starts "c.mov".
    EXPECT_EQ(files[2].evidence, (std::vector<CanonicalSearchEvidence>{{{1}, F::name, EK::prefix, {{0, 1}}}}));

    // Related results carry no query and so no evidence.
    for (const auto& file :
         TranscriptSearchController::resultFiles(rows, {resultSummary("/Media/c.mov")}, std::nullopt)) {
        EXPECT_TRUE(file.evidence.empty());
        for (const auto& hit : file.segmentHits) EXPECT_TRUE(hit.evidence.empty());
    }
}

TEST(SearchResults, TagResultFileFromMoments) {
    MomentMatch plain;
    plain.mediaPath = "/Other/a.mov";
    plain.interval = MomentInterval(2, 9);
    MomentMatch withEvidence = plain;
    withEvidence.interval = MomentInterval(10, 20);
    withEvidence.evidence = {{.summary = "Matched travel"}, {.summary = "second"}};
    withEvidence.taggedExtent = UserTagExtent::range(MomentInterval(10, 20));
    MomentMatch presented = plain;
    presented.interval = MomentInterval(0, 5);
    presented.taggedExtent = UserTagExtent::wholeFile();
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow:
    // written in one piece, "\x01b" would be the single character 0x1b.
    presented.tagPresentation = UserTagMatchPresentation{"snip", {"Travel"}, true, {{3, "a \x01" "b\x02", {"Travel"}}}, {}, {}};

    const auto file = TranscriptSearchController::tagResultFile("/Other/a.mov", {plain, withEvidence, presented}, "/Media");
    EXPECT_EQ(file.filePath, "/Other/a.mov");
    EXPECT_EQ(file.displayName, "a.mov");
    // The folder is the one passed in, not the parent of the path, which is /Other.
    EXPECT_EQ(file.directoryPath, "/Media");
    EXPECT_EQ(file.language, "");
    // With no summary to ask, the duration is the latest end among the moments: 20 out of 9, 20
    // and 5, though the last moment ends at 5.
    EXPECT_EQ(file.durationSeconds, 20);
    EXPECT_EQ(file.matchCount, 3);
    ASSERT_EQ(file.segmentHits.size(), 3u);
    // Moments have no segment index, so each hit is numbered by its place in the list.
    EXPECT_EQ(hitIndexes(file), (std::vector<std::int64_t>{0, 1, 2}));
    // This moment has neither evidence nor a presentation, so a fixed text stands in. The next
    // takes the summary of its first evidence, and the third the snippet of its presentation.
    EXPECT_EQ(file.segmentHits[0].snippet, "Tagged moment");
    EXPECT_FALSE(file.segmentHits[0].hasTranscriptContext);
    EXPECT_FALSE(file.segmentHits[0].text);
    EXPECT_EQ(file.segmentHits[1].snippet, "Matched travel");
    EXPECT_FALSE(file.segmentHits[1].isWholeFileTag);
    EXPECT_EQ(file.segmentHits[1].startSeconds, 10);
    const SearchResultSegment& last = file.segmentHits[2];
    EXPECT_EQ(last.snippet, "snip");
    EXPECT_EQ(last.matchedTags, std::vector<std::string>{"Travel"});
    EXPECT_TRUE(last.hasTranscriptContext);
    EXPECT_TRUE(last.isWholeFileTag);
    EXPECT_EQ(last.tagTranscriptRows, presented.tagPresentation->transcriptRows);
    EXPECT_EQ(TranscriptSearchController::tagResultFile("/x.mov", {}, "/").durationSeconds, 0);
}

TEST(SearchResults, MatchIdsAndOccurrenceKeys) {
    SearchResultFile file;
    file.filePath = "/Media/a.mov";
    SearchResultSegment hit;
    hit.segmentIndex = 12;
    // An id is the type, if there is one, then the path and the segment index, with -1 where the
    // match has no hit.
    const struct {
        std::optional<SearchMatchType> type;
        bool withHit;
        const char* id;
    } cases[] = {
        {SearchMatchType::transcripts, true, "transcripts:/Media/a.mov#12"},
        {std::nullopt, false, "/Media/a.mov#-1"},
        {SearchMatchType::files, false, "files:/Media/a.mov#-1"},
        {SearchMatchType::tags, true, "tags:/Media/a.mov#12"},
        {SearchMatchType::visual, true, "visual:/Media/a.mov#12"},
    };
    for (const auto& c : cases) {
        const SearchMatch match{file, c.withHit ? std::optional(hit) : std::nullopt, SearchMatch::Channel::exact, c.type};
        EXPECT_EQ(match.id(), c.id);
    }
    EXPECT_EQ((SearchNavigationEntry{"/Media/a.mov", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}).occurrenceKey(),
              "/Media/a.mov#-1");
    // The start time and the flag have no part in the key, but an entry with a moment id, as in
    // the next check, uses that id alone.
    EXPECT_EQ((SearchNavigationEntry{"/Media/a.mov", 7, 1.5, std::nullopt, true, {}}).occurrenceKey(), "/Media/a.mov#7");
    EXPECT_EQ((SearchNavigationEntry{"/Media/a.mov", 7, 1.5, "moment-1", std::nullopt, {}}).occurrenceKey(), "moment-1");
}

TEST(SearchResults, NavigationContextOverExactThenRelatedFiles) {
    const auto exact = TranscriptSearchController::resultFiles(
        {resultRow("/Media/a.mov", 4, "x"), resultRow("/Media/a.mov", 2, "x")}, {resultSummary("/Media/n.mov")},
        std::nullopt);
    const auto related = TranscriptSearchController::resultFiles({resultRow("/Media/a.mov", 9, "x")}, {}, std::nullopt);
    std::vector<SearchResultFile> files = exact;
    // Exact files go first, so the entries are a.mov#4, a.mov#2, n.mov and a.mov#9, at indexes 0
    // to 3. The same file may appear in both parts.
    files.insert(files.end(), related.begin(), related.end());

    const SearchNavigationEntry second{"/Media/a.mov", 2, 2.0, std::nullopt, std::nullopt, {}};
    const auto context = SearchNavigationContext::make(files, second);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->index, 1);
    ASSERT_EQ(context->entries.size(), 4u);
    EXPECT_EQ(context->entries[2], (SearchNavigationEntry{"/Media/n.mov", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(context->entries[3], (SearchNavigationEntry{"/Media/a.mov", 9, 9.0, std::nullopt, std::nullopt, {}}));

    // A file without hits still has one entry, so a file found by name can be stepped to.
    EXPECT_EQ(SearchNavigationContext::make(files, context->entries[2])->index, 2);
    // An entry that differs in any field (the results changed) has no context.
    EXPECT_FALSE(SearchNavigationContext::make(files, {"/Media/a.mov", 2, 2.5, std::nullopt, std::nullopt, {}}));
    EXPECT_FALSE(SearchNavigationContext::make(files, {"/Media/a.mov", 2, 2.0, std::nullopt, true, {}}));
    EXPECT_FALSE(SearchNavigationContext::make({}, second));
}

TEST(SearchResults, ExtendSelectionOverTheDisplayedRange) {
    // "m2" is listed twice, at 2 and at 7. The range from "m5" uses the first place and so covers
    // 2 to 5; using the last would select m5, m6 and m2.
    const std::vector<std::string> shown{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m2"};
    EXPECT_EQ(extendSearchMatchSelection("m5", "m2", shown, {"m0"}), (std::set<std::string>{"m0", "m2", "m3", "m4", "m5"}));
    EXPECT_EQ(extendSearchMatchSelection("m2", "m5", shown, {}), (std::set<std::string>{"m2", "m3", "m4", "m5"}));
    EXPECT_EQ(extendSearchMatchSelection("m3", "m3", shown, {}), (std::set<std::string>{"m3"}));
    // An id that is not shown gives no selection at all, which differs from returning the previous
    // one unchanged.
    EXPECT_FALSE(extendSearchMatchSelection("m3", "gone", shown, {"m0"}));
    EXPECT_FALSE(extendSearchMatchSelection("gone", "m3", shown, {"m0"}));
}

}  // namespace
}  // namespace tovrin
