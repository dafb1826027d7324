/*
 * Follows document opens through two outputs that must agree: the finished records kept by the
 * timeline and the trace events sent to a sink. The fixture chains a memory sink, a performance
 * object that writes to it and a timeline built on that object. An open starts with begin and ends
 * by a report for the same path, by finish, or by another begin, which supersedes it. Further
 * tests cover the measuring of single steps, the raw names of outcomes and the shared performance
 * object.
 */
#include "Tovrin/documentrendering/document_open_timeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Outcome = DocumentOpenPerformance::Outcome;
using Record = DocumentOpenTimeline::Record;

class DocumentOpenTimelineTest : public ::testing::Test {
protected:
    // The events as "phase name message".
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& e : m_sink->events()) {
            EXPECT_EQ(e.category, "DocumentOpen");
            out.push_back(std::string(1, e.phase) + " " + e.name + " " + e.message);
        }
        return out;
    }

    // The order of these members matters: they are initialised from top to bottom, and each is
    // handed the one before it.
    std::shared_ptr<MemoryTraceSink> m_sink = std::make_shared<MemoryTraceSink>();
    DocumentOpenPerformance m_performance{m_sink};
    DocumentOpenTimeline m_timeline{m_performance};
};

TEST_F(DocumentOpenTimelineTest, AShownOpenIsOneRecordAndOneInterval) {
    m_timeline.begin("/docs/a.md");
    EXPECT_EQ(m_timeline.current(), std::filesystem::path("/docs/a.md"));
    m_timeline.markShown("/docs/a.md");
    EXPECT_EQ(m_timeline.current(), std::nullopt);
    EXPECT_EQ(m_timeline.finished(), (std::deque<Record>{{"/docs/a.md", Outcome::shown}}));
    // The begin event carries only the extension without its dot, not the path, and the end event
    // carries the outcome.
    EXPECT_EQ(events(), (std::vector<std::string>{"b DocumentOpen md", "e DocumentOpen shown"}));
}

TEST_F(DocumentOpenTimelineTest, ABeginSupersedesAndLateReportsAreIgnored) {
    m_timeline.begin("/docs/a.txt");
    // The open of a.txt ends here as superseded, before the next interval begins. The two reports
    // that follow name a path that is no longer current, so they must not close the open of B.
    m_timeline.begin("/docs/B");
    m_timeline.markFailed("/docs/a.txt");
    m_timeline.markShown("/docs/a.txt");
    EXPECT_EQ(m_timeline.current(), std::filesystem::path("/docs/B"));
    m_timeline.markFailed("/docs/B");
    m_timeline.finish(Outcome::shown);  // idle: nothing
    EXPECT_EQ(m_timeline.finished(),
              (std::deque<Record>{{"/docs/a.txt", Outcome::superseded}, {"/docs/B", Outcome::failed}}));
    // A file without an extension begins with an empty message.
    EXPECT_EQ(events(), (std::vector<std::string>{"b DocumentOpen txt", "e DocumentOpen superseded", "b DocumentOpen ",
                                                  "e DocumentOpen failed"}));
}

TEST_F(DocumentOpenTimelineTest, KeepsTheNewest64OldestFirst) {
    // Of the 70 records the oldest 6, numbered 0 to 5, are dropped, which leaves 64 from 6 to 69.
    // Even numbers fail and odd ones are shown.
    for (int i = 0; i < 70; ++i) {
        m_timeline.begin("/docs/" + std::to_string(i) + ".txt");
        m_timeline.finish(i % 2 ? Outcome::shown : Outcome::failed);
    }
    ASSERT_EQ(m_timeline.finished().size(), DocumentOpenTimeline::kMaximumRecords);
    EXPECT_EQ(m_timeline.finished().front(), (Record{"/docs/6.txt", Outcome::failed}));
    EXPECT_EQ(m_timeline.finished().back(), (Record{"/docs/69.txt", Outcome::shown}));
}

TEST_F(DocumentOpenTimelineTest, AThrowingStepStillEndsItsInterval) {
    // The end event has to be sent while the exception passes through, and the exception must
    // still reach the caller; otherwise the interval would stay open.
    EXPECT_THROW(m_performance.measure(DocumentOpenPerformance::kReadInterval,
                                       []() -> int { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);
    EXPECT_EQ(m_performance.measure(DocumentOpenPerformance::kFormatInterval, [] { return 7; }), 7);
    EXPECT_EQ(events(), (std::vector<std::string>{"b DocumentRead ", "e DocumentRead ", "b DocumentFormat ",
                                                  "e DocumentFormat "}));
    const auto recorded = m_sink->events();
    // The id ties an end to its begin, so the two events of one interval share it and the next
    // interval has another.
    EXPECT_EQ(recorded[0].id, recorded[1].id);
    EXPECT_NE(recorded[0].id, recorded[2].id);

    // An interval ended twice says so.
    auto state = m_performance.signposter().beginInterval(DocumentOpenPerformance::kDisplayInterval);
    m_performance.endInterval(DocumentOpenPerformance::kDisplayInterval, state);
    // The state remembers the first end, so this one still sends an event, now marked as an error.
    m_performance.endInterval(DocumentOpenPerformance::kDisplayInterval, state);
    EXPECT_EQ(events().back(), "e DocumentDisplay [Error] Interval already ended");
}

TEST(DocumentOpenOutcome, RawValues) {
    for (const auto outcome : {Outcome::shown, Outcome::failed, Outcome::superseded})
        EXPECT_EQ(documentOpenOutcomeFromRaw(rawValue(outcome)), outcome);
    EXPECT_STREQ(rawValue(Outcome::superseded), "superseded");
    // Raw names are matched with their case, so Shown is not shown.
    EXPECT_EQ(documentOpenOutcomeFromRaw("Shown"), std::nullopt);
    EXPECT_EQ(documentOpenOutcomeFromRaw(""), std::nullopt);
}

TEST(DocumentOpenPerformanceShared, IsOneSignposterWithTheTimelineStillKeepingBooks) {
    EXPECT_EQ(&DocumentOpenPerformance::shared(), &DocumentOpenPerformance::shared());
    // With tracing off the history is still kept.
    DocumentOpenTimeline timeline;
    // This timeline is built without the fixture's sink, so the record can only be seen in its own
    // history.
    timeline.begin("/a.csv");
    timeline.markShown("/a.csv");
    EXPECT_EQ(timeline.finished().size(), 1u);
}

}  // namespace
}  // namespace tovrin
