/*
 * Checks the names printed for log levels, and that a capture callback set on LogSink gets one
 * whole record per write while four threads log at once.
 */
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace tovrin;

TEST(LogSink, LevelNames) {
    const std::pair<LogLevel, const char*> cases[] = {{LogLevel::debug, "debug"}, {LogLevel::info, "info"},
                                                      {LogLevel::notice, "default"}, {LogLevel::error, "error"},
                                                      {LogLevel::fault, "fault"}};
    for (auto [level, name] : cases) EXPECT_STREQ(logLevelName(level), name);
}

TEST(LogSink, CaptureReceivesWholeLinesFromManyThreads) {
    std::mutex m;
    std::vector<LogRecord> records;
    LogSink::setCapture([&](const LogRecord& r) {
        std::lock_guard lock(m);
        // The four writers share this vector, so each push holds the mutex whatever thread the
        // callback runs on.
        records.push_back(r);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            Logger log(kAppLogSubsystem, "Index");
            for (int i = 0; i < 100; ++i) log.write(LogLevel::error, "line " + std::to_string(t * 100 + i));
        });
    for (auto& t : threads) t.join();
    // The callback refers to locals of this test, so it is taken out before they go. The joins
    // come first, so no writer is still logging and the records can be read without the lock.
    LogSink::setCapture(nullptr);
    ASSERT_EQ(records.size(), 400u);
    for (const auto& r : records) {
        EXPECT_EQ(r.subsystem, "com.tovrin.mac");
        EXPECT_EQ(r.category, "Index");
        EXPECT_EQ(r.level, LogLevel::error);
        EXPECT_EQ(r.line.rfind("line ", 0), 0u);
    }
}
