// The pictures' shared values without widgets: the picture time of a match
// (damaged times included) and the merge of reported row frames.
#include "Tovrin/searchresults/model/match_frames.h"
#include "Tovrin/searchresults/model/match_row_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// Start and end are stored just as given, without a check, so that damaged times reach the
// function under test.
SearchMatch segmentMatch(double start, double end, std::int64_t index = 3) {
    SearchMatch m;
    m.file.filePath = "/media/interview.mov";
    SearchResultSegment hit;
    hit.segmentIndex = index;
    hit.startSeconds = start;
    hit.endSeconds = end;
    m.hit = hit;
    return m;
}

TEST(MatchPictureSecondsTest, AFifthIntoTheSegmentAndFiniteForDamagedTimes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double start;
        double end;
        double expected;
    };
    // The time is the start plus a fifth of the duration: 10 + (20 - 10) / 5 = 12. A segment that
    // ends before it starts counts as having no duration; otherwise 10 to 4 would give 8.8, a time
    // before the segment. A damaged end falls back to the start, and a damaged start falls back to
    // 0 even when the end is good.
    const Case cases[] = {
        {"ten to twenty", 10, 20, 12},
        {"empty segment", 10, 10, 10},
        {"ends before it starts", 10, 4, 10},
        {"from the very start", 0, 5, 1},
        {"long segment", 3600, 3700, 3620},
        {"start not a number", nan, 20, 0},
        {"end not a number", 10, nan, 10},
        {"end beyond every time", 10, inf, 10},
        {"start beyond every time", inf, inf, 0},
        {"start before every time", -inf, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double time = matchPictureSeconds(segmentMatch(c.start, c.end));
        EXPECT_TRUE(std::isfinite(time));
        EXPECT_DOUBLE_EQ(time, c.expected);
    }
    // A file-level match has no segment: the first frame.
    SearchMatch fileLevel;
    fileLevel.file.filePath = "/media/interview.mov";
    EXPECT_EQ(matchPictureSeconds(fileLevel), 0);
}

TEST(UnifiedResultFramesTest, ALaterFrameReplacesAnEarlierOneAndNothingIsRemoved) {
    const QRectF r1(0, 0, 100, 20), r2(0, 20, 100, 20), r3(0, 40, 100, 30), r4(0, 70, 100, 20);
    UnifiedResultFrames::Value value = UnifiedResultFrames::defaultValue();
    EXPECT_TRUE(value.empty());
    UnifiedResultFrames::reduce(value, {{"a", r1}, {"b", r2}});
    // The key b comes in both reports, with another position and height the second time, so the
    // expected value tells replacing from keeping the first. The key a is missing from this report
    // and must stay.
    UnifiedResultFrames::reduce(value, {{"b", r3}, {"c", r4}});
    const UnifiedResultFrames::Value expected{{"a", r1}, {"b", r3}, {"c", r4}};
    EXPECT_EQ(value, expected);
    // An empty report is a merge of nothing and not a reset.
    UnifiedResultFrames::reduce(value, {});
    EXPECT_EQ(value, expected);
    EXPECT_STREQ(UnifiedResultFrames::unifiedResultsSpace, "unified-results");
    EXPECT_STREQ(UnifiedResultFrames::matchTableSpace, "match-table");
}

}  // namespace
}  // namespace tovrin
