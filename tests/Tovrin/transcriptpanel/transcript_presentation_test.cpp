/*
 * Builds presentations from small hand-written transcripts and compares the derived values with
 * worked tables: time template, search matches, row tags, decorations, time lookup and selected
 * intervals. Most tests pass the four inputs (segments, query, tag ranges, decorations) to the
 * constructor and read the finished fields, leaving the inputs that do not matter empty. There is
 * no model, event loop or thread here, so the tests can run in any order and share nothing but the
 * constant segment list.
 */
#include "Tovrin/transcriptpanel/transcript_presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;

namespace {

// A blank text is replaced by "segment N", so tests about times alone still get rows with distinct
// texts.
TranscriptSegment seg(std::int64_t index, double start, double duration, std::string text = "") {
    return {index, start, duration, std::nullopt, text.empty() ? "segment " + std::to_string(index) : text};
}

ViewerTagRange range(double start, double end, std::vector<std::string> tags) {
    return {MomentInterval(start, end), std::move(tags), {}};
}

// The spans are 0–5, 5–10, 12–15 and 15–20. The hole from 10 to 12 is used by the tag and lookup
// tests, and "budget" stands in rows 0, 1 and 3 with different case, so changing a text or a time
// here shifts several expected tables.
const std::vector<TranscriptSegment> kSegments = {
    seg(0, 0, 5, "The budget meeting started late."),
    seg(1, 5, 5, "Caf\u00e9 talk about the BUDGET."),
    seg(2, 12, 3, "Nothing to see here."),
    seg(3, 15, 5, "Draft numbers for the budget."),
};

}  // namespace

TEST(TranscriptPresentationTest, EmptyInputsEqualTheSharedEmptyValue) {
    const TranscriptPresentation built({}, "", {}, {});
    EXPECT_EQ(built, TranscriptPresentation::empty());
    EXPECT_EQ(TranscriptPresentation::empty().timeTemplate, "00:00");
    EXPECT_FALSE(TranscriptPresentation::empty().isSearchActive);
    EXPECT_FALSE(TranscriptPresentation::empty().segmentIndex(3));
}

TEST(TranscriptPresentationTest, TimeTemplateFollowsTheLargestStart) {
    // The hour part appears at 3600 seconds and widens with the number of hours: 359999 is
    // 99:59:59 and needs two digits, 360000 is 100 hours and needs three, and 1000 hours need
    // four.
    const struct {
        double start;
        const char* expected;
    } cases[] = {{0, "00:00"}, {3599.9, "00:00"}, {3600, "00:00:00"}, {359999, "00:00:00"},
                 {360000, "000:00:00"}, {3600.0 * 1000, "0000:00:00"}};
    for (const auto& c : cases) {
        // The fixed first row starts at 1, so in the case of 0 the largest start is not the last
        // one. The start times must still come back in row order, here 1 and then 0.
        const TranscriptPresentation p({seg(0, 1, 1), seg(1, c.start, 1)}, "", {}, {});
        EXPECT_EQ(p.timeTemplate, c.expected) << c.start;
        EXPECT_EQ(p.startTimes, (std::vector<double>{1, c.start}));
    }
    const TranscriptPresentation odd({seg(0, std::numeric_limits<double>::quiet_NaN(), 1)}, "", {}, {});
    EXPECT_EQ(odd.timeTemplate, "00:00:00") << "a start that is no number still builds";
}

TEST(TranscriptPresentationTest, SearchActivityMatchesAndHighlightTerms) {
    // Terms come back lower-cased and without accents, repeats are kept, and a word after NOT is
    // matched against but not highlighted. A query that cannot be parsed or that names another
    // field still counts as an active search, with no matches and no terms; "budget OR name:foo"
    // shows that the good half does not rescue it. Quotes ask for whole words, so "budg" in quotes
    // finds nothing although its term is still reported.
    const struct {
        const char* query;
        bool active;
        std::vector<std::int64_t> matches;
        std::vector<std::string> terms;
    } cases[] = {
        {"", false, {}, {}},
        {"  \n\t", false, {}, {}},
        {"budget", true, {0, 1, 3}, {"budget"}},
        {"  BUDGET  ", true, {0, 1, 3}, {"budget"}},
        {"budget NOT draft", true, {0, 1}, {"budget"}},
        {"cafe OR nothing", true, {1, 2}, {"cafe", "nothing"}},
        {"\"budget meeting\"", true, {0}, {"budget", "meeting"}},
        {"budget budget", true, {0, 1, 3}, {"budget", "budget"}},
        {"(", true, {}, {}},
        {"budget AND", true, {}, {}},
        {"budget)", true, {}, {}},
        {"name:foo", true, {}, {}},
        {"budget OR name:foo", true, {}, {}},
        {"transcript:draft", true, {3}, {"draft"}},
        {"budg", true, {0, 1, 3}, {"budg"}},  // unquoted terms match token prefixes
        {"udget", true, {}, {"udget"}},       // word beginnings only
        {"tag:x", true, {}, {}},
        {"\"budg\"", true, {}, {"budg"}},
        {"\"caf\u00e9 talk\"", true, {1}, {"cafe", "talk"}},
    };
    for (const auto& c : cases) {
        const TranscriptPresentation p(kSegments, c.query, {}, {});
        EXPECT_EQ(p.isSearchActive, c.active) << c.query;
        EXPECT_EQ(p.matchIDs, c.matches) << c.query;
        EXPECT_EQ(p.highlightTerms, c.terms) << c.query;
        EXPECT_EQ(p.matches.size(), p.matchIDs.size());
        // The set is compared with the expected table and not with the list, so an identifier
        // missing from the set alone would show up.
        EXPECT_EQ(p.matchIDSet.size(), std::set<std::int64_t>(c.matches.begin(), c.matches.end()).size());
    }
}

TEST(TranscriptPresentationTest, PreparedDocumentsOfTheWrongLengthAreIgnored) {
    const auto documents = TranscriptPresentation::preparedDocuments(kSegments);
    ASSERT_EQ(documents.size(), kSegments.size());
    EXPECT_EQ(documents[1].at(SearchQueryField::transcript).tokens.front().normalized, "cafe");
    EXPECT_EQ(documents[1].size(), 1u);
    // Two documents for four segments: the list must be dropped as a whole and the rows tokenized
    // afresh, giving the same value as passing no documents.
    const std::vector<CanonicalSearchPreparedFields> wrong(2);
    const TranscriptPresentation given(kSegments, "budget", {}, {}, &documents);
    const TranscriptPresentation shortList(kSegments, "budget", {}, {}, &wrong);
    const TranscriptPresentation none(kSegments, "budget", {}, {});
    EXPECT_EQ(given, none);
    EXPECT_EQ(shortList, none);
    // Documents are trusted when the count fits: these claim no words at all.
    const std::vector<CanonicalSearchPreparedFields> blank(kSegments.size());
    // Four blank documents have the right count and replace the real words, so "budget" finds
    // nothing. This also proves that supplied documents are really used and not quietly rebuilt.
    EXPECT_TRUE(TranscriptPresentation(kSegments, "budget", {}, {}, &blank).matchIDs.empty());
}

TEST(TranscriptPresentationTest, TagSweepRowTagsAndUntranscribedRanges) {
    // The ranges are deliberately out of time order, since the sweep may not rely on sorted input.
    const std::vector<ViewerTagRange> ranges = {
        range(10, 12, {"Gap"}),               // between segment 1 (ends 10) and 2 (starts 12)
        range(1, 6, {"Travel", "Family"}),    // segments 0 and 1
        range(2, 4, {"Travel"}),              // segment 0 again, same name
        range(13, 14, {}),                    // segment 2, no names
        range(19.5, 30, {"Work"}),            // segment 3
        range(40, 50, {"Late"}),              // after everything
        range(0, 0, {"Point"}),               // zero length at the very start
    };
    const TranscriptPresentation p(kSegments, "", ranges, {});
    // Row 0 is covered by 1–6 and 2–4, yet "Travel" is listed once, in the order of first
    // appearance.
    EXPECT_EQ(p.rowTags.at(0), (std::vector<std::string>{"Travel", "Family"}));
    EXPECT_EQ(p.rowTags.at(1), (std::vector<std::string>{"Travel", "Family"}));
    // The nameless range lies inside row 2, so it adds no tags there, and it is not reported as
    // untranscribed either.
    EXPECT_FALSE(p.rowTags.contains(2));
    EXPECT_EQ(p.rowTags.at(3), (std::vector<std::string>{"Work"}));
    // Touching ends do not overlap: 10–12 meets rows 1 and 2 at its borders and still counts as
    // untranscribed, as does the point at 0. The results keep the order in which the ranges were
    // given.
    ASSERT_EQ(p.untranscribedTagRanges.size(), 3u);
    EXPECT_EQ(p.untranscribedTagRanges[0].tags, (std::vector<std::string>{"Gap"}));
    EXPECT_EQ(p.untranscribedTagRanges[1].tags, (std::vector<std::string>{"Late"}));
    EXPECT_EQ(p.untranscribedTagRanges[2].tags, (std::vector<std::string>{"Point"}));

    const TranscriptPresentation noSegments({}, "", ranges, {});
    EXPECT_EQ(noSegments.untranscribedTagRanges, ranges);
    EXPECT_TRUE(noSegments.rowTags.empty());
}

TEST(TranscriptPresentationTest, LongRangeSpanningManySegmentsAfterShortOnes) {
    // The cursor must not skip a long range that started before a short one ended.
    const std::vector<TranscriptSegment> segments = {seg(0, 0, 1), seg(1, 1, 1), seg(2, 2, 1), seg(3, 3, 1)};
    const std::vector<ViewerTagRange> ranges = {range(0, 4, {"Long"}), range(0.5, 0.8, {"Short"})};
    const TranscriptPresentation p(segments, "", ranges, {});
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ(p.rowTags.at(i).front(), "Long") << i;
    EXPECT_EQ(p.rowTags.at(0), (std::vector<std::string>{"Long", "Short"}));
    EXPECT_TRUE(p.untranscribedTagRanges.empty());
}

TEST(TranscriptPresentationTest, DecorationsMustFitTheCurrentText) {
    // A snippet fits when its text without the \x01 and \x02 markers equals the row's text. Two
    // entries fit row 1 and the earlier one wins. The literal before BUDGET is split because B is
    // a hex digit and would otherwise be read as part of the \x01 escape.
    const std::vector<UserTagTranscriptDecoration> decorations = {
        {1, "Caf\u00e9 talk about the \x01old\x02 text.", {"Stale"}},
        {1, "Caf\u00e9 talk about the \x01" "BUDGET\x02.", {"Money"}},
        {1, "Caf\u00e9 talk about the BUDGET.", {"Later"}},
        {9, "no such segment", {"Nope"}},
        {2, "\x01Nothing\x02 to see here.", {"Quiet"}},
    };
    const TranscriptPresentation p(kSegments, "", {}, decorations);
    ASSERT_EQ(p.decorations.size(), 2u);
    EXPECT_EQ(p.decorations.at(1).tags, (std::vector<std::string>{"Money"}));
    EXPECT_EQ(p.decorations.at(1).snippet, decorations[1].snippet) << "kept with its markers";
    EXPECT_EQ(p.decorations.at(2).tags, (std::vector<std::string>{"Quiet"}));
    for (const auto& [index, decoration] : p.decorations) EXPECT_EQ(index, decoration.segmentIndex);
}

TEST(TranscriptPresentationTest, SegmentIndexAtTimes) {
    const TranscriptPresentation p(kSegments, "", {}, {});
    // A row holds from its start until the next row starts, so 11, inside the hole, still gives
    // row 1, and times past the end give the last row. Times before the first start and NaN give
    // nothing.
    const struct {
        double seconds;
        std::optional<std::int64_t> index;
    } cases[] = {{-0.1, std::nullopt}, {0, 0},   {4.99, 0}, {5, 1},   {11, 1},
                 {12, 2},             {100, 3}, {std::nan(""), std::nullopt},
                 {std::numeric_limits<double>::infinity(), 3}};
    for (const auto& c : cases) EXPECT_EQ(p.segmentIndex(c.seconds), c.index) << c.seconds;
}

TEST(TranscriptPresentationTest, IntervalsOfSelectedRuns) {
    // Rows 1 to 4 join without gaps, row 5 has no length, and row 7 starts below zero. Selecting
    // 1, 2 and 4 merges 0–2 with 2–4 and leaves 6–8 separate because row 3 is not selected.
    const std::vector<TranscriptSegment> segments = {seg(1, 0, 2), seg(2, 2, 2), seg(3, 4, 2), seg(4, 6, 2),
                                                     seg(5, 8, 0), seg(6, 8, 2), seg(7, -1, 2), seg(8, 12, 1)};
    auto spans = [&](std::set<std::int64_t> selected) {
        std::vector<std::pair<double, double>> out;
        for (const auto& i : TranscriptPresentation::intervals(segments, selected))
            out.emplace_back(i.startSeconds(), i.endSeconds());
        return out;
    };
    using Spans = std::vector<std::pair<double, double>>;
    EXPECT_EQ(spans({1, 2, 4}), (Spans{{0, 4}, {6, 8}}));
    EXPECT_EQ(spans({4, 5, 6}), (Spans{{6, 8}, {8, 10}})) << "a zero-length segment splits the run";
    EXPECT_EQ(spans({7, 8}), (Spans{{12, 13}})) << "a negative start is left out";
    EXPECT_EQ(spans({5}), Spans{});
    EXPECT_EQ(spans({}), Spans{});
}
