// Where the lane draws marks and floats its bubble, as tables, and the lane
// command that prints them.
#include "Tovrin/transcriptclips/clip_selection_span_lane_geometry.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace tovrin;
namespace G = tovrin::ClipSelectionSpanLaneGeometry;

namespace {

// Checks the lane's geometry as plain numbers, without a widget: which spans get a mark and where,
// where the bubble's centre goes, and which mark the pointer hits. Tables cover the limits, with
// lane sizes chosen so that results can be worked out by hand. The last test runs the lane command
// on a spans file and expects the same rules in its JSON. Throughout, a span keeps its index in
// the full list, even when spans before it are not drawn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A mark's width comes from the span's whole length, at least 4 and at most the lane, and the mark
// is then shifted to fit, not trimmed. With 100 seconds on 100 points, 90 to 120 is 30 wide and
// moves from 90 back to 70, and -5 to 10 starts at 0 but keeps its width of 15.
TEST(ClipSelectionSpanLaneGeometry, MarksAreDrawnOnlyForSpansOnTheMediaAndStayInsideTheLane) {
    struct Case {
        const char* what;
        ClipRange range;
        double duration;
        double width;
        std::optional<G::Mark> mark;
    };
    const std::vector<Case> cases = {
        {"no duration", {1, 2}, 0, 400, std::nullopt},
        {"negative duration", {1, 2}, -5, 400, std::nullopt},
        {"NaN duration", {1, 2}, kNaN, 400, std::nullopt},
        {"no width", {1, 2}, 60, 0, std::nullopt},
        {"starting at the end", {60, 70}, 60, 400, std::nullopt},
        {"starting after the end", {61, 70}, 60, 400, std::nullopt},
        {"ending at 0", {-3, 0}, 60, 400, std::nullopt},
        {"ending before 0", {-3, -1}, 60, 400, std::nullopt},
        {"0.1 s of an hour is 4 wide", {1800, 1800.1}, 3600, 400, G::Mark{200, 4}},
        {"exactly 4 wide stays 4", {0, 1}, 100, 400, G::Mark{0, 4}},
        {"the whole file is the lane", {0, 3600}, 3600, 400, G::Mark{0, 400}},
        {"a proportional mark", {15, 30}, 60, 400, G::Mark{100, 100}},
        {"starting before 0 starts at 0", {-5, 10}, 100, 100, G::Mark{0, 15}},
        {"ending past the end ends at the lane's end", {90, 120}, 100, 100, G::Mark{70, 30}},
        {"an inverted range is 4 wide at its start", {50, 40}, 100, 100, G::Mark{50, 4}},
        {"wider than the lane is the lane", {-50, 200}, 100, 100, G::Mark{0, 100}},
        {"the last 4 points", {99.9, 100}, 100, 100, G::Mark{96, 4}},
        {"a lane narrower than the minimum", {10, 11}, 100, 3, G::Mark{0, 3}},
    };
    for (const auto& c : cases) {
        const auto mark = G::mark(c.range, c.duration, c.width);
        // This stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(mark.has_value(), c.mark.has_value()) << c.what;
        if (!mark) continue;
        EXPECT_DOUBLE_EQ(mark->x, c.mark->x) << c.what;
        EXPECT_DOUBLE_EQ(mark->width, c.mark->width) << c.what;
        // The small allowance covers rounding in the sum of position and width.
        EXPECT_LE(mark->x + mark->width, c.width + 1e-9) << c.what;
    }

    // The lane is 14 high, so the centre is at 7. The capsule is centred on it, 7 high from 3.5
    // when hovered and 5 high from 4.5 otherwise, while the hit area takes the full height.
    const G::Mark mark{10, 20};
    EXPECT_EQ(mark.centre(), (G::Point{20, 7}));
    EXPECT_EQ(mark.capsule(true), (G::Rect{10, 3.5, 20, 7}));
    EXPECT_EQ(mark.capsule(false), (G::Rect{10, 4.5, 20, 5}));
    EXPECT_EQ(mark.hitArea(), (G::Rect{10, 0, 20, 14}));
}

TEST(ClipSelectionSpanLaneGeometry, TheBubbleKeepsFourPointsFromTheEndsAndFloatsSixAbove) {
    struct Case {
        const char* what;
        G::Mark mark;
        double bubbleWidth;
        double bubbleHeight;
        double laneWidth;
        G::Point centre;
    };
    // A bubble 340 wide on a lane of 800 has its centre held between 4 + 170 = 174 and 800 - 4 -
    // 170 = 626. On a lane of 300 the upper limit would be 126, below the lower one, and the lower
    // one wins. The height gives -(6 + 40 / 2) = -26.
    const std::vector<Case> cases = {
        {"at the very start: starts 4 from the start", {0, 4}, 340, 40, 800, {174, -26}},
        {"in the middle: over the mark", {398, 4}, 340, 40, 800, {400, -26}},
        {"at the very end: ends 4 before the end", {796, 4}, 340, 40, 800, {626, -26}},
        {"wider than the lane: 4 from the start", {146, 4}, 340, 30, 300, {174, -21}},
        {"not measured yet: as if it had no size", {0, 4}, 0, 0, 800, {4, -6}},
        {"not measured, at the end", {796, 4}, 0, 0, 800, {796, -6}},
    };
    for (const auto& c : cases) EXPECT_EQ(G::bubbleCentre(c.mark, c.bubbleWidth, c.bubbleHeight, c.laneWidth), c.centre) << c.what;
}

TEST(ClipSelectionSpanLaneGeometry, HoverKeepsTheNeighbourAndHitsTheTopmostDrawnMark) {
    EXPECT_EQ(G::hoverEntering(3), std::optional<std::size_t>(3));
    // Leaving clears the hover only if the mark left is still the hovered one. When the next mark
    // was entered first, the late leave of the old one changes nothing.
    EXPECT_EQ(G::hoverLeaving(0, 0), std::nullopt);
    EXPECT_EQ(G::hoverLeaving(1, 0), std::optional<std::size_t>(1));  // moved straight onto the next
    EXPECT_EQ(G::hoverLeaving(std::nullopt, 0), std::nullopt);

    // Span 1 lies on top of span 0; span 2 is past the end and not drawn.
    const std::vector<ClipSelectionSpan> spans = {{{0, 50}, "a"}, {{40, 60}, "b"}, {{120, 130}, "c"}};
    // Seconds and points are the same here, so 45 lies in both 0 to 50 and 40 to 60, and the later
    // span wins.
    EXPECT_EQ(G::markAt(spans, 100, 100, {45, 7}), std::optional<std::size_t>(1));
    // The top edge at 0 counts as inside the row, while the bottom edge at 14 does not.
    EXPECT_EQ(G::markAt(spans, 100, 100, {10, 0}), std::optional<std::size_t>(0));
    EXPECT_EQ(G::markAt(spans, 100, 100, {10, 14}), std::nullopt);  // below the row
    EXPECT_EQ(G::markAt(spans, 100, 100, {80, 7}), std::nullopt);
    EXPECT_EQ(G::markAt(spans, 0, 100, {10, 7}), std::nullopt);

    EXPECT_EQ(G::bubbleIndex(spans, 1, 100, 100), std::optional<std::size_t>(1));
    EXPECT_EQ(G::bubbleIndex(spans, 2, 100, 100), std::nullopt);  // not drawn
    EXPECT_EQ(G::bubbleIndex(spans, 3, 100, 100), std::nullopt);  // outside the list
    EXPECT_EQ(G::bubbleIndex(spans, std::nullopt, 100, 100), std::nullopt);
    EXPECT_EQ(G::bubbleIndex(spans, 0, 100, 0), std::nullopt);

    // Hours appear only when there are some: 65 seconds is 01:05, and 3725 is 1 hour, 2 minutes
    // and 5 seconds.
    EXPECT_EQ(G::spanTimesText({65, 3725}), "01:05 \u2013 01:02:05");
    // Fractions of a second are dropped, not rounded, so 9.9 reads 00:09.
    EXPECT_EQ(G::markAccessibleLabel({5, 9.9}), "Selected Moment range 00:05 to 00:09");
}

TEST(ClipSelectionSpanLaneGeometry, CommandPrintsTheDrawnMarksAndTheBubblesCentre) {
    test::TempFolder folder;
    const auto spans = folder / "spans.json";
    // The spans mix both accepted forms of a range, a pair and an object, and some have no text.
    // The third starts after the 3600 seconds given below, so it is not drawn.
    std::ofstream(spans) << R"([{"range": [0, 0.1], "text": "start"}, {"range": {"start": 1800, "end": 1900}},
                              {"range": [3700, 3800], "text": "past the end"}, {"range": [3599.9, 3600]}])";
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"export", "lane", "--spans", spans.string(), "--duration", "3600", "--width", "800"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runTovrinDev(args, {}, folder.path());
    };

    // The hover number counts spans in the file, not drawn marks: 3 is the last span, although
    // only three marks are printed.
    const auto end = run({"--hover", "3", "--bubble", "340x40"});
    ASSERT_EQ(end.exitCode, 0) << end.err;
    const Json json = Json::parse(end.out);
    ASSERT_EQ(json["marks"].size(), 3U);
    EXPECT_EQ(json["marks"][0]["rect"], (Json{{"x", 0}, {"y", 4.5}, {"width", 4}, {"height", 5}}));
    EXPECT_EQ(json["marks"][1]["index"], 1);
    // The third mark printed is span 3, as span 2 was skipped without renumbering.
    EXPECT_EQ(json["marks"][2]["index"], 3);
    // The last 0.1 seconds would be about 0.02 wide, so the mark is widened to 4 and moved back to
    // 800 - 4 = 796. It is hovered, hence 7 high.
    EXPECT_EQ(json["marks"][2]["rect"], (Json{{"x", 796}, {"y", 3.5}, {"width", 4}, {"height", 7}}));
    EXPECT_EQ(json["marks"][1]["label"], "Selected Moment range 30:00 to 31:40");
    EXPECT_EQ(json["bubble"]["x"], 626);
    EXPECT_EQ(json["bubble"]["y"], -26);

    // Hovering a span that is not drawn is no error: the command succeeds and prints a null
    // bubble.
    const auto notDrawn = run({"--hover", "2"});
    ASSERT_EQ(notDrawn.exitCode, 0) << notDrawn.err;
    EXPECT_TRUE(Json::parse(notDrawn.out)["bubble"].is_null());

    // A size with one number, a negative index and a size that is not numeric must each be
    // refused.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--bubble", "340"}, {"--hover", "-1"}, {"--bubble", "ax2"}})
        EXPECT_NE(run(bad).exitCode, 0) << bad[0] << " " << bad[1];
    // Leaving out the duration and the width makes the command fail.
    EXPECT_NE(test::runTovrinDev({"export", "lane", "--spans", spans.string()}, {}, folder.path()).exitCode, 0);
}

}  // namespace
