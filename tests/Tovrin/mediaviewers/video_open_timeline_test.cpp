/*
 * Drives a video-open timeline on a hand-moved clock and an in-memory trace sink, so stage times
 * come out exact and no test waits. The tests begin an open, move the clock, mark stages, and then
 * compare what the timeline shows in its records, its current values, its trace intervals and its
 * change announcements. An open ends in one of three ways: its last awaited stage is marked,
 * finish is called with an outcome, or another begin replaces it. Whichever comes first writes the
 * record and closes the intervals still open.
 */
#include "Tovrin/mediaviewers/video_open_timeline.h"

#include <gtest/gtest.h>

#include <regex>

namespace tovrin {
namespace {

using Stage = VideoOpenTimeline::Stage;
using namespace std::chrono_literals;

// Googletest builds a new fixture for each test, so the clock, the trace and the records never
// carry over from one test to the next.
class VideoOpenTimelineTest : public ::testing::Test {
protected:
    VideoOpenTimelineTest() {
        // The constructor body runs after all members are built, so changes exists before the
        // first announcement can arrive.
        QObject::connect(&timeline, &ObservableObject::changed, [this](PropertyId id) { changes.push_back(id); });
    }

    // Time passes only here; the timeline's clock lambda reads now through this, so its next
    // reading sees the step.
    void tick(std::chrono::nanoseconds step) { now += step; }

    // The end events of the trace, as "name:message".
    std::vector<std::string> ends() const {
        // Keeps the order in which the sink recorded the events, so a comparison of the whole
        // vector also checks the order in which intervals closed.
        std::vector<std::string> out;
        for (const auto& event : sink->events())
            if (event.phase == 'e') out.push_back(event.name + ":" + event.message);
        return out;
    }
    std::vector<std::string> begins() const {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
            if (event.phase == 'b') out.push_back(event.name);
        return out;
    }

    // Starting away from zero keeps a raw clock reading from passing as an elapsed time: a mark at
    // 1000.1 s must give 0.1.
    std::chrono::nanoseconds now = 1000s;
    std::shared_ptr<MemoryTraceSink> sink = std::make_shared<MemoryTraceSink>();
    // Must stay declared after now and sink: members are built in declaration order, and this
    // initialiser passes sink on.
    VideoOpenTimeline timeline{[this] { return now; },
                               std::make_shared<const Signposter>("com.tovrin.mac", "VideoOpen", sink)};
    std::vector<PropertyId> changes;
};

TEST_F(VideoOpenTimelineTest, AnOpenWithoutAutoplayCompletesOnItsThreeStagesAndIgnoresPlaying) {
    timeline.begin("quickViewer", false);
    EXPECT_EQ(begins(), (std::vector<std::string>{"VideoOpenViewer", "VideoOpenReady", "VideoOpenFrame"}));
    tick(100ms);
    timeline.markReached(Stage::viewer);
    tick(150ms);
    timeline.markReached(Stage::playing);  // not measured in this open
    timeline.markReached(Stage::ready);
    // Viewer and ready are in but frame is not, so the open is still running.
    EXPECT_EQ(timeline.latestRecordJSON(), "pending");
    tick(250ms);
    timeline.markReached(Stage::frame);

    ASSERT_EQ(timeline.finishedRecords().size(), 1u);
    const auto& record = timeline.finishedRecords().back();
    EXPECT_EQ(record.route, "quickViewer");
    EXPECT_EQ(record.outcome, "complete");
    // Times count from begin, not from the previous stage: 100, 100 + 150 and 100 + 150 + 250 ms.
    // The ignored playing mark leaves no entry.
    EXPECT_EQ(record.seconds, (std::map<std::string, double>{{"viewer", 0.1}, {"ready", 0.25}, {"frame", 0.5}}));
    EXPECT_EQ(timeline.openID(), std::nullopt);
    EXPECT_TRUE(timeline.openIntervals().empty());
    EXPECT_EQ(ends(), (std::vector<std::string>{"VideoOpenViewer:reached", "VideoOpenReady:reached", "VideoOpenFrame:reached"}));

    // With no open running, a late mark or finish adds neither a record nor an end event.
    timeline.markReached(Stage::playing);
    timeline.finish("failed");
    EXPECT_EQ(timeline.finishedRecords().size(), 1u);
    EXPECT_EQ(ends().size(), 3u);
}

TEST_F(VideoOpenTimelineTest, AnAutoplayOpenCompletesOnlyAfterAllFiveStagesInAnyOrder) {
    timeline.begin("browser", true);
    EXPECT_EQ(timeline.openIntervals().size(), 5u);
    const std::pair<Stage, std::chrono::milliseconds> marks[] = {
        {Stage::frame, 40ms}, {Stage::viewer, 10ms}, {Stage::ready, 30ms}, {Stage::advancing, 20ms}, {Stage::playing, 5ms}};
    double elapsed = 0;
    std::map<std::string, double> expected;
    for (const auto& [stage, step] : marks) {
        // Checked before each mark, so even with four stages in, the open must not have finished.
        EXPECT_TRUE(timeline.finishedRecords().empty());
        tick(step);
        elapsed += std::chrono::duration<double>(step).count();
        expected[VideoOpenTimeline::rawValue(stage)] = elapsed;
        timeline.markReached(stage);
        timeline.markReached(stage);  // a second mark keeps the first time
    }
    ASSERT_EQ(timeline.finishedRecords().size(), 1u);
    EXPECT_EQ(timeline.finishedRecords()[0].outcome, "complete");
    const auto& seconds = timeline.finishedRecords()[0].seconds;
    ASSERT_EQ(seconds.size(), 5u);
    // The expected times are running sums of doubles, which may differ from the measured ones in
    // the last bits, hence the tolerant comparison.
    for (const auto& [stage, value] : expected) EXPECT_DOUBLE_EQ(seconds.at(stage), value) << stage;
    for (const auto& end : ends()) EXPECT_EQ(end.substr(end.find(':')), ":reached");
}

TEST_F(VideoOpenTimelineTest, ABeginDuringAnOpenSupersedesItAndAFinishKeepsOnlyTheStagesReached) {
    timeline.begin("viewer", false);
    // Taken now because the second begin replaces the current id.
    const auto first = timeline.openID();
    tick(1s);
    timeline.markReached(Stage::ready);
    timeline.begin("timestamp", true);
    ASSERT_EQ(timeline.finishedRecords().size(), 1u);
    EXPECT_EQ(timeline.finishedRecords()[0].outcome, "superseded");
    EXPECT_EQ(timeline.finishedRecords()[0].id, *first);
    // Stages that were not reached are left out, not written as zero.
    EXPECT_EQ(timeline.finishedRecords()[0].seconds, (std::map<std::string, double>{{"ready", 1.0}}));
    EXPECT_NE(timeline.openID(), first);
    EXPECT_EQ(timeline.currentRoute(), "timestamp");
    EXPECT_EQ(timeline.startInstant(), now);
    EXPECT_TRUE(timeline.reachedSeconds().empty());

    tick(2s);
    timeline.markReached(Stage::viewer);
    timeline.markReached(Stage::playing);
    timeline.finish("cancelled");
    ASSERT_EQ(timeline.finishedRecords().size(), 2u);
    EXPECT_EQ(timeline.finishedRecords()[1].outcome, "cancelled");
    // Both count from the second begin at 1001 s, and the first open's ready does not leak in.
    EXPECT_EQ(timeline.finishedRecords()[1].seconds, (std::map<std::string, double>{{"viewer", 2.0}, {"playing", 2.0}}));
    // The route and times stay until the next begin.
    EXPECT_EQ(timeline.currentRoute(), "timestamp");
    EXPECT_EQ(timeline.reachedSeconds().size(), 2u);

    const auto all = ends();
    EXPECT_EQ(std::count(all.begin(), all.end(), "VideoOpenViewer:superseded"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "VideoOpenFrame:superseded"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "VideoOpenReady:cancelled"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "VideoOpenFrame:cancelled"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "VideoOpenAdvancing:cancelled"), 1);
    // Three intervals from the first open and five from the autoplay one.
    EXPECT_EQ(all.size(), 8u);  // every interval begun ended once
    for (const auto& end : all) EXPECT_EQ(end.find("[Error]"), std::string::npos) << end;
}

TEST_F(VideoOpenTimelineTest, TheLatestRecordIsPendingDuringAnOpenAndItsJSONHasItsMembersInOrder) {
    EXPECT_EQ(timeline.latestRecordJSON(), "pending");
    EXPECT_EQ(timeline.currentRoute(), "viewer");
    timeline.finish("cancelled");  // idle: nothing
    timeline.markReached(Stage::ready);
    EXPECT_TRUE(timeline.finishedRecords().empty());

    timeline.begin("transcript \"quoted\"", true);
    tick(1500ms);
    timeline.markReached(Stage::ready);
    timeline.finish("failed");
    const std::string latest = timeline.latestRecordJSON();
    // The id is an uppercase UUID, the quotes in the route come out escaped, and 1500 ms is
    // written as 1.5. regex_match must cover the whole string, so an extra or reordered member
    // fails.
    const std::regex form(R"(\{"id":"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}",)"
                          R"("route":"transcript \\"quoted\\"","outcome":"failed","seconds":\{"ready":1\.5\}\})");
    EXPECT_TRUE(std::regex_match(latest, form)) << latest;
    // Decoding must also undo the escaping for the records to be equal.
    EXPECT_EQ(VideoOpenTimeline::Record::decode(latest), timeline.finishedRecords().back());

    timeline.begin("navigation", true);
    EXPECT_EQ(timeline.latestRecordJSON(), "pending");
    timeline.finish("cancelled");
    EXPECT_NE(timeline.latestRecordJSON(), latest);
}

TEST_F(VideoOpenTimelineTest, OnlyTheLastSixtyFourFinishedOpensAreKeptOldestFirst) {
    // One open more than the limit, so "route 1" is dropped and "route 2" becomes the oldest.
    for (int i = 1; i <= 65; ++i) {
        timeline.begin("route " + std::to_string(i), false);
        timeline.finish("cancelled");
    }
    const auto& records = timeline.finishedRecords();
    ASSERT_EQ(records.size(), 64u);
    EXPECT_EQ(records.front().route, "route 2");
    EXPECT_EQ(records.back().route, "route 65");
}

TEST_F(VideoOpenTimelineTest, ChangesAreAnnouncedOnlyWhenAValueChangesButEveryIntervalAndRecordChangeIs) {
    timeline.begin("viewer", false);  // the route stays "viewer"
    using Key = VideoOpenTimeline::Key;
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::route), 0);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::id), 1);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::seconds), 0);  // empty before and after
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::start), 0);    // the clock has not moved
    // Three intervals open, yet they are announced as one change.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::intervals), 1);
    changes.clear();
    timeline.markReached(Stage::viewer);
    EXPECT_EQ(changes, (std::vector<PropertyId>{Key::intervals, Key::seconds}));
    changes.clear();
    timeline.finish("cancelled");
    // The order counts: the finished record is announced before the id is cleared. Seconds is
    // absent because finishing leaves the reached times in place.
    EXPECT_EQ(changes, (std::vector<PropertyId>{Key::intervals, Key::finished, Key::id}));
}

TEST_F(VideoOpenTimelineTest, StagesAreMadeOnlyFromTheirExactRawValues) {
    for (const Stage stage : VideoOpenTimeline::kAllStages)
        EXPECT_EQ(VideoOpenTimeline::stageFromRaw(VideoOpenTimeline::rawValue(stage)), stage);
    // Wrong case, a trailing space, an empty string and a trace interval's name are all refused;
    // nothing is trimmed or folded.
    for (const char* other : {"Ready", "ready ", "", "pending", "VideoOpenReady"})
        EXPECT_EQ(VideoOpenTimeline::stageFromRaw(other), std::nullopt) << other;
}

}  // namespace
}  // namespace tovrin
