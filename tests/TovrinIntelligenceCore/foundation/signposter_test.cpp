/*
 * Exercises interval and event tracing through three kinds of sink: none, one in memory and one
 * that writes a JSON file. A Signposter emits into the shared sink it is given, and beginInterval
 * hands back a state that the matching endInterval needs, so most checks follow a begin and end
 * pair into the recorded events. The file tests then cover what happens around the path itself:
 * concurrent writers, a path already in use, a folder that does not exist and a FIFO.
 */
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <latch>
#include <memory>
#include <thread>

using namespace tovrin;

TEST(Signposter, DisabledEmitsNothing) {
    // The suite runs without TOVRIN_TRACE, so the process-wide sink is off.
    if (std::getenv("TOVRIN_TRACE")) GTEST_SKIP() << "TOVRIN_TRACE is set";
    Signposter trace("com.tovrin.mac", "LaunchPerformance");
    EXPECT_FALSE(trace.enabled());
    auto state = trace.beginInterval("x");
    // With tracing off the state is invalid, yet callers still pass it to endInterval without
    // testing it, so that call has to accept it.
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
    // Both intervals share a name and b ends first, so only the id can tell which begin an end
    // belongs to. The events come out as begin a, begin b, end b, end a, the repeated end of a,
    // then the plain event.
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
    // Two events can fall in the same microsecond, so equal timestamps are allowed.
    EXPECT_LE(events[0].timestampUs, events[5].timestampUs);
}

TEST(Signposter, MessagesRideOnTheBeginAndEndUnlessTheIntervalAlreadyEnded) {
    auto sink = std::make_shared<MemoryTraceSink>();
    Signposter trace("com.tovrin.mac", "DocumentOpen", sink);
    auto state = trace.beginInterval("DocumentOpen", "csv");
    trace.endInterval("DocumentOpen", state, "shown");
    // A late end loses its own message: "failed" is replaced by the error text, while the first
    // end keeps "shown".
    trace.endInterval("DocumentOpen", state, "failed");
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, "csv");
    EXPECT_EQ(events[1].message, "shown");
    EXPECT_EQ(events[2].message, "[Error] Interval already ended");
}

TEST(Signposter, FileSinkStaysValidJsonUnderConcurrentEvents) {
    test::TempFolder tmp;
    const std::string path = (tmp / "trace.json").string();
    auto sink = makeFileTraceSink(path);
    ASSERT_TRUE(sink);
    Signposter trace("com.tovrin.mac", "TranscriptionPerformance", sink);
    // Both writers stop halfway so the file can be read at rest between
    // events: a reader racing a write may see any mix of old and new bytes.
    std::latch halfway(3);
    // Three parties meet at the first latch, the two writers and the test thread. This second one
    // then holds the writers still until the file has been read.
    std::latch resume(1);
    auto work = [&](const char* name) {
        for (int i = 0; i < 200; ++i) {
            if (i == 100) {
                halfway.count_down();
                resume.wait();
            }
            auto s = trace.beginInterval(name);
            trace.event("tick");
            trace.endInterval(name, s);
        }
    };
    std::thread t1(work, "one"), t2(work, "two");
    halfway.arrive_and_wait();
    std::string midway;
    EXPECT_FALSE(readFile(path, midway));
    // A false result from readFile means the text was read.
    Json midwayEvents;
    EXPECT_NO_THROW(midwayEvents = json::parse(midway));
    // Two threads, 100 rounds each, and three events a round (begin, tick, end) make 600. The
    // array must already parse here, with the sink still open.
    EXPECT_EQ(midwayEvents.size(), 600u);
    resume.count_down();
    t1.join();
    t2.join();
    std::string text;
    ASSERT_FALSE(readFile(path, text));
    const Json events = json::parse(text);
    ASSERT_TRUE(events.is_array());
    ASSERT_EQ(events.size(), 1200u);
    // Each event carries the id of the thread that emitted it, so two writers must leave exactly
    // two distinct values.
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

TEST(Signposter, AFileInUseIsLeftToItsWriterAndTheNextSinkWritesBesideIt) {
    test::TempFolder tmp;
    const std::string path = (tmp / "shared.json").string();
    std::string firstPath, secondPath, thirdPath;
    auto first = makeFileTraceSink(path, &firstPath);
    auto holder = std::make_unique<Signposter>("com.tovrin.mac", "LaunchPerformance", first);
    ASSERT_TRUE(first);
    EXPECT_EQ(firstPath, path);
    holder->event("before");
    {
        // The lock is per open file, so a second sink of this process sees the file in use.
        auto second = makeFileTraceSink(path, &secondPath);
        ASSERT_TRUE(second);
        // The process id goes between stem and extension, and when that name is taken as well a
        // "-2" follows it.
        EXPECT_EQ(secondPath, (tmp / ("shared." + std::to_string(::getpid()) + ".json")).string());
        auto third = makeFileTraceSink(path, &thirdPath);
        ASSERT_TRUE(third);
        EXPECT_EQ(thirdPath, (tmp / ("shared." + std::to_string(::getpid()) + "-2.json")).string());
        Signposter("com.tovrin.mac", "Second", second).event("beside");
        // The first sink goes on writing to its own file after the other two were opened, so
        // opening them must not have truncated it.
        holder->event("after");
    }
    auto names = [](const std::string& file) {
        std::string text;
        EXPECT_FALSE(readFile(file, text)) << file;
        std::vector<std::string> out;
        for (const auto& e : json::parse(text)) out.push_back(e.at("name").get<std::string>());
        return out;
    };
    EXPECT_EQ(names(path), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(names(secondPath), (std::vector<std::string>{"beside"}));
    // A sink that never got an event still leaves a file that parses, as an empty array.
    EXPECT_TRUE(names(thirdPath).empty());

    // Once its writer is gone the file is free again and starts afresh.
    holder.reset();
    // The Signposter was given this sink too, so both references are dropped before the file can
    // count as free.
    first.reset();
    std::string again;
    // The returned sink is a temporary that is gone by the end of this statement, so the file is
    // read below with no writer. The earlier "before" and "after" must have been cleared.
    ASSERT_TRUE(makeFileTraceSink(path, &again));
    EXPECT_EQ(again, path);
    EXPECT_TRUE(names(path).empty());
}

TEST(Signposter, FileSinkRefusesAFifoWithoutBlocking) {
    test::TempFolder tmp;
    const std::string path = (tmp / "trace.json").string();
    // Opening a FIFO for writing normally blocks until a reader appears, and none ever does here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(makeFileTraceSink(path), nullptr);
}
