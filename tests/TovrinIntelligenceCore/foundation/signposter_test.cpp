#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

using namespace tovrin;

TEST(Signposter, DisabledEmitsNothing) {
    // The suite runs without TOVRIN_TRACE, so the process-wide sink is off.
    if (std::getenv("TOVRIN_TRACE")) GTEST_SKIP() << "TOVRIN_TRACE is set";
    Signposter trace("com.tovrin.mac", "LaunchPerformance");
    EXPECT_FALSE(trace.enabled());
    auto state = trace.beginInterval("x");
    EXPECT_FALSE(state.isValid());
    trace.endInterval("x", state);
    trace.event("y");
}

TEST(Signposter, IntervalsPairAndADoubleEndCarriesTheError) {
    auto sink = std::make_shared<MemoryTraceSink>();
    Signposter trace("com.tovrin.mac", "SearchPerformance", sink);
    ASSERT_TRUE(trace.enabled());
    auto a = trace.beginInterval("Query");
    auto b = trace.beginInterval("Query");
    trace.endInterval("Query", b);
    trace.endInterval("Query", a);
    trace.endInterval("Query", a);
    trace.event("Published");
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].phase, 'b');
    EXPECT_EQ(events[2].phase, 'e');
    EXPECT_EQ(events[2].id, b.id());
    EXPECT_EQ(events[3].id, a.id());
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(events[3].message, "");
    EXPECT_EQ(events[4].phase, 'e');
    EXPECT_EQ(events[4].id, a.id());
    EXPECT_EQ(events[4].message, "[Error] Interval already ended");
    EXPECT_EQ(events[5].phase, 'n');
    for (const auto& e : events) {
        EXPECT_EQ(e.category, "SearchPerformance");
        EXPECT_EQ(e.pid, ::getpid());
    }
    EXPECT_LE(events[0].timestampUs, events[5].timestampUs);
}

TEST(Signposter, FileSinkStaysValidJsonUnderConcurrentEvents) {
    test::TempFolder tmp;
    const std::string path = (tmp / "trace.json").string();
    auto sink = makeFileTraceSink(path);
    ASSERT_TRUE(sink);
    Signposter trace("com.tovrin.mac", "TranscriptionPerformance", sink);
    auto work = [&](const char* name) {
        for (int i = 0; i < 200; ++i) {
            auto s = trace.beginInterval(name);
            trace.event("tick");
            trace.endInterval(name, s);
        }
    };
    std::thread t1(work, "one"), t2(work, "two");
    // A reader in the middle of the burst also sees a complete array.
    std::string midway;
    ASSERT_FALSE(readFile(path, midway));
    EXPECT_NO_THROW(json::parse(midway));
    t1.join();
    t2.join();
    std::string text;
    ASSERT_FALSE(readFile(path, text));
    const Json events = json::parse(text);
    ASSERT_TRUE(events.is_array());
    ASSERT_EQ(events.size(), 1200u);
    std::set<long> tids;
    for (const auto& e : events) {
        EXPECT_TRUE(e.contains("ph") && e.contains("cat") && e.contains("name") && e.contains("id") && e.contains("ts") &&
                    e.contains("pid") && e.contains("tid"));
        EXPECT_EQ(e["cat"], "TranscriptionPerformance");
        tids.insert(e["tid"].get<long>());
    }
    EXPECT_EQ(tids.size(), 2u);
}

TEST(Signposter, FileSinkForAnUncreatableFileIsNull) {
    EXPECT_EQ(makeFileTraceSink("/nonexistent-folder/trace.json"), nullptr);
}
