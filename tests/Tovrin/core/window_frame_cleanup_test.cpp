/*
 * Runs the cleanup of leftover window frame settings against an in-memory preferences store and a
 * file-backed one. A key predicate decides what is stale, the cleanup removes the matching keys of
 * one domain and returns how many went, and a synchronise plus one log line follow when something
 * was removed. The tests read the result back through the store's keys, its synchronise counter
 * and the captured log records. The last test repeats the cleanup on a real settings file in a
 * temporary folder.
 */
#include "Tovrin/core/core.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin {
namespace {

const std::string kStale =
    "NSWindow Frame SwiftUI.ModifiedContent<Tovrin.ContentView, Tovrin.(unknown context at $1008c4e20).Host>-1-AppWindow-1";

// Collects log records in memory for the length of one test. The capture callback holds this
// fixture's pointer, so TearDown has to unset it before the fixture is destroyed. Both the
// callback and logs() take the lock, and logs() returns a copy that can be read without it.
class WindowFrameCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        LogSink::setCapture([this](const LogRecord& record) {
            std::lock_guard guard(m_lock);
            m_logs.push_back(record);
        });
    }
    void TearDown() override { LogSink::setCapture(nullptr); }
    std::vector<LogRecord> logs() {
        std::lock_guard guard(m_lock);
        return m_logs;
    }
    std::mutex m_lock;
    std::vector<LogRecord> m_logs;
};

TEST_F(WindowFrameCleanup, StaleKeyTests) {
    // A stale key needs the prefix with its trailing space, the content view name and the private
    // type marker up to the dollar sign, all in exact case. The second row ends right at the
    // dollar sign, so nothing has to follow it. Each row expected false breaks one of these
    // conditions.
    const std::pair<std::string, bool> cases[] = {
        {kStale, true},
        {"NSWindow Frame Tovrin.ContentView Tovrin.(unknown context at $", true},
        {"NSWindow Frame main-Tovrin.ContentView", false},                          // no private type
        {"NSWindow Frame Tovrin.(unknown context at $10)", false},                  // no content view
        {"NSSplitView Subview Frames Tovrin.ContentView Tovrin.(unknown context at $1)", false},
        {"NSWindow FrameTovrin.ContentView Tovrin.(unknown context at $1)", false},  // no space
        {"nswindow frame Tovrin.ContentView Tovrin.(unknown context at $1)", false},
        {"NSWindow Frame tovrin.contentview tovrin.(unknown context at $1)", false},
        {"NSWindow Frame Tovrin.ContentView Tovrin.(unknown context at 1)", false},  // no dollar sign
    };
    for (const auto& [key, stale] : cases) EXPECT_EQ(isLegacyWindowFrameKey(key), stale) << key;
}

TEST_F(WindowFrameCleanup, RemovesOnlyStaleKeysAndLogsOnce) {
    InMemoryPreferencesStore store;
    store.setValue(kAppPreferencesDomain, "NSWindow Frame Settings", "0 0 400 300");
    store.setValue(kAppPreferencesDomain, kStale, "10 10 800 600");
    store.setValue(kAppPreferencesDomain, kStale + "-2", "1 1 2 2");
    store.setValue(kAppPreferencesDomain, "NSSplitView Tovrin.ContentView Tovrin.(unknown context at $1)", "x");
    store.setValue("other.domain", kStale, "kept");

    EXPECT_EQ(cleanupLegacyWindowFrames(store, kAppPreferencesDomain), 2);
    // The comparison is ordered: the surviving keys come back in the order they were set, not
    // sorted, since sorting would put NSSplitView before NSWindow.
    EXPECT_EQ(store.persistentDomainKeys(kAppPreferencesDomain),
              (std::vector<std::string>{"NSWindow Frame Settings",
                                        "NSSplitView Tovrin.ContentView Tovrin.(unknown context at $1)"}));
    EXPECT_EQ(store.value("other.domain", kStale), "kept");
    EXPECT_EQ(store.synchronizeCount(), 1);
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].subsystem, "com.tovrin.mac");
    EXPECT_EQ(lines[0].category, "App");
    EXPECT_EQ(lines[0].level, LogLevel::notice);
    EXPECT_EQ(lines[0].line, "Legacy window frame cleanup count=2 synchronized=true");

    // The next run finds nothing: no synchronise, no line.
    EXPECT_EQ(cleanupLegacyWindowFrames(store, kAppPreferencesDomain), 0);
    EXPECT_EQ(store.synchronizeCount(), 1);
    EXPECT_EQ(logs().size(), 1u);
}

TEST_F(WindowFrameCleanup, FailedSynchroniseIsLoggedAndMissingDomainIsEmpty) {
    InMemoryPreferencesStore store;
    EXPECT_EQ(cleanupLegacyWindowFrames(store, kAppPreferencesDomain), 0);
    EXPECT_EQ(store.synchronizeCount(), 0);

    store.setValue(kAppPreferencesDomain, kStale, "v");
    store.setSynchronizeResult(false);
    // The return value counts removed keys, so it stays 1 although synchronising failed; the
    // failure shows in the log line.
    EXPECT_EQ(cleanupLegacyWindowFrames(store, kAppPreferencesDomain), 1);
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].line, "Legacy window frame cleanup count=1 synchronized=false");
}

TEST_F(WindowFrameCleanup, SettingsStoreRemovesKeysFromTheFile) {
    char pattern[] = "/tmp/tovrin-prefs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    SettingsPreferencesStore store(dir);
    const auto file = store.fileOfDomain(kAppPreferencesDomain);
    EXPECT_EQ(file, dir / "Tovrin/com.tovrin.mac.conf");
    // Asked before the file exists, so the answer is nullopt and not an empty list.
    EXPECT_EQ(store.persistentDomainKeys(kAppPreferencesDomain), std::nullopt);
    {
        // The inner scope matters: QSettings writes its pending changes when it is destroyed, so
        // the file is complete before the cleanup reads it.
        QSettings seed(QString::fromStdString(file.string()), QSettings::IniFormat);
        seed.setValue(QString::fromStdString(kStale), "10 10 800 600");
        seed.setValue("showsRawText", "nativeJSON");
    }

    EXPECT_EQ(cleanupLegacyWindowFrames(store, kAppPreferencesDomain), 1);
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].line, "Legacy window frame cleanup count=1 synchronized=true");
    QSettings reread(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_EQ(reread.allKeys(), QStringList{"showsRawText"});
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovrin
