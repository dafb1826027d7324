/*
 * Checks the arithmetic and texts of the timeline and transport controls without building a
 * widget. Positions for the hover bubble and the match dots are held inside their track, times and
 * rates become labels, and a hover becomes a numbered thumbnail bucket. The bucket is what ties
 * hovering to thumbnails: two requests count as the same while they fall in one bucket. Odd input
 * such as NaN, infinity, a zero duration or a zero width has a defined result in each of these.
 */
#include "Tovrin/videoviewer/video_transport_decisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

TEST(VideoTransportDecisionsTest, TheHoverBubbleStaysInsideTheTrackAndOpensBelowNearTheWindowTop) {
    const double unmeasured = std::numeric_limits<double>::max();
    struct Case {
        double trackWidth, hoverX, top;
        TimelineBubbleCentre expected;
    };
    // The bubble is 180 wide, so its centre stays between 90 and the track width less 90: 950 on a
    // track of 960 becomes 870. On a track under 180 the upper limit falls below the lower one,
    // and 90 wins. The bubble opens below when the top is under 135, and 135 itself is still
    // above. An unmeasured top is the largest double, so it counts as plenty of room.
    const Case cases[] = {
        {960, 500, 300, {500, -62, TimelineBubblePlacement::above}},
        {960, 12, 300, {90, -62, TimelineBubblePlacement::above}},    // never starts left of 90
        {960, -40, 300, {90, -62, TimelineBubblePlacement::above}},
        {960, 950, 300, {870, -62, TimelineBubblePlacement::above}},  // inside the track's end
        {180, 170, 300, {90, -62, TimelineBubblePlacement::above}},   // exactly one bubble wide
        {100, 95, 300, {90, -62, TimelineBubblePlacement::above}},    // narrower: pinned at 90
        {960, 500, 134.9, {500, 84, TimelineBubblePlacement::below}},
        {960, 500, 135, {500, -62, TimelineBubblePlacement::above}},
        {960, 500, -20, {500, 84, TimelineBubblePlacement::below}},
        {960, 500, unmeasured, {500, -62, TimelineBubblePlacement::above}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trackWidth << " " << c.hoverX << " " << c.top);
        EXPECT_EQ(timelineHoverBubbleCentre(c.trackWidth, c.hoverX, c.top), c.expected);
    }
}

TEST(VideoTransportDecisionsTest, MatchDotsKeepOffTheLaneEndsAndNeverDivideByZero) {
    struct Case {
        double laneWidth, seconds, duration, x;
    };
    // A dot lies at width * seconds / duration, held between 8 and the width less 8: 1 s of 60 on
    // 400 is about 6.7 and becomes 8. With a duration of 0 a later time goes to the end and time 0
    // to the start. Lanes under 16 have crossed limits, and the lower one, 8, wins.
    const Case cases[] = {
        {400, 0, 60, 8},     {400, 60, 60, 392},  {400, 30, 60, 200},  {400, 1, 60, 8},
        {400, -3, 60, 8},    {400, 90, 60, 392},  {400, 5, 0, 392},    {400, 0, 0, 8},
        {16, 4, 8, 8},       {10, 5, 10, 8},      {0, 5, 10, 8},       {10, 10, 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.laneWidth << " " << c.seconds << " " << c.duration);
        EXPECT_DOUBLE_EQ(transcriptMatchDotX(c.laneWidth, c.seconds, c.duration), c.x);
    }
}

TEST(VideoTransportDecisionsTest, RateLabelsReadoutsAndHelpTexts) {
    const std::pair<float, const char*> rates[] = {{0.5f, "0.5x"}, {1.0f, "1x"},   {1.5f, "1.5x"}, {2.0f, "2x"},
                                                   {0.75f, "0.75x"}, {1.1f, "1.1x"}, {3.0f, "3x"}};
    for (const auto& [rate, label] : rates) EXPECT_EQ(playbackRateLabel(rate), label) << rate;
    std::vector<std::string> fourRates;
    for (float rate : kPlaybackRates) fourRates.push_back(playbackRateLabel(rate));
    EXPECT_EQ(fourRates, (std::vector<std::string>{"0.5x", "1x", "1.5x", "2x"}));

    struct Readout {
        double time, duration;
        const char* text;
    };
    // Each side chooses its own form, with hours from 3600 s on, so 3599.9 of 3600 reads 59:59 /
    // 01:00:00. Fractions are cut, which keeps the position from showing a second that is not yet
    // reached. Times that are negative or not finite read 00:00.
    const Readout readouts[] = {
        {65, 750, "01:05 / 12:30"},
        {3723, 7200, "01:02:03 / 02:00:00"},
        {3599.9, 3600, "59:59 / 01:00:00"},
        {0, 0, "00:00 / 00:00"},
        {std::nan(""), 59.9, "00:00 / 00:59"},
        {-4, std::numeric_limits<double>::infinity(), "00:00 / 00:00"},
    };
    for (const Readout& r : readouts) EXPECT_EQ(transportTimeReadout(r.time, r.duration), r.text);

    EXPECT_EQ(shortcutHelpText("Play", "Space"), "Play (Space)");
    EXPECT_EQ(shortcutHelpText("Back", "Alt+Left or Esc"), "Back (Alt+Left or Esc)");
    EXPECT_EQ(shortcutHelpText("Playback Speed", ""), "Playback Speed");
    EXPECT_EQ(transcriptMatchAccessibleLabel({3723, "the boats"}), "Transcript match at 01:02:03: the boats");
}

TEST(VideoTransportDecisionsTest, OnlyTheTwoWidestRowsCarryTheTime) {
    // An index of -1 names no row and still gives true, so the time is on the controls until a row
    // is known.
    const std::pair<int, bool> rows[] = {{-1, true}, {0, true}, {1, true}, {2, false}, {3, false}, {4, true}};
    for (const auto& [index, onControls] : rows) EXPECT_EQ(transportTimeOnControls(index), onControls) << index;
    EXPECT_EQ(kTransportRows[3].volumeSliderWidth, 48);
}

TEST(VideoTransportDecisionsTest, PreviewRequestsAndTheSameBucketTest) {
    // The track of 960 gets 120 buckets over 600 s, which is 5 s each, so 30 s falls in bucket 6.
    // At 31 s it is still 6, while 36 s is in 7.
    const auto r = timelinePreviewRequest("/m/a.mov", 600, {30, 96, 960});
    EXPECT_EQ(r.bucketCount, 120);
    EXPECT_EQ(r.bucketIndex, 6);
    // A width that is not finite or a duration that is not positive makes no buckets.
    EXPECT_EQ(timelinePreviewRequest("/m/a.mov", std::nan(""), {30, 96, 960}).bucketCount, 0);
    const auto wide = timelinePreviewRequest("/m/a.mov", 600, {30, 96, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(wide.trackWidth, 0);
    EXPECT_EQ(wide.bucketCount, 0);
    // Within one bucket: the same, though the time and width differ a little.
    EXPECT_TRUE(isSameTimelineBucket(r, timelinePreviewRequest("/m/a.mov", 600, {31, 97, 959})));
    EXPECT_FALSE(isSameTimelineBucket(r, timelinePreviewRequest("/m/a.mov", 600, {36, 96, 960})));
    EXPECT_FALSE(isSameTimelineBucket(r, timelinePreviewRequest("/m/b.mov", 600, {30, 96, 960})));
    EXPECT_FALSE(isSameTimelineBucket(r, timelinePreviewRequest("/m/a.mov", 600, {30, 96, 480})));
    // No earlier request is never the same as a new one, so the first hover always leads to a
    // request.
    EXPECT_FALSE(isSameTimelineBucket(std::nullopt, r));

    // The number grows with each request, so asking for 42 twice gives two different values and
    // the second click scrolls again.
    EXPECT_EQ(nextTranscriptScrollRequest(std::nullopt, 42), (TranscriptScrollRequest{1, 42}));
    EXPECT_EQ(nextTranscriptScrollRequest(TranscriptScrollRequest{1, 42}, 42), (TranscriptScrollRequest{2, 42}));
}

}  // namespace
}  // namespace tovrin
