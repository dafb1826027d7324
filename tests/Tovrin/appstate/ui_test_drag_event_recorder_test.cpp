/*
 * Exercises the drag event recorder against real files in a temporary folder, checking the bytes
 * that end up in its log. Lines reach the log by two paths: the static record call, which goes
 * through whichever recorder setShared installed, and append on a recorder object. The shared
 * recorder outlives a single test, so the fixture clears it after each one. The cases cover
 * ordering, an existing log, paths that cannot be written, and several threads starting one log
 * together.
 */
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that comparisons are byte for byte. A missing file also gives an empty
// string, so tests that care about existence ask fs::exists as well.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DragEventRecorderTest : public ::testing::Test {
protected:
    // Runs before m_root is destroyed, so no later record call can reach a recorder whose folder
    // has gone.
    void TearDown() override { UITestDragEventRecorder::setShared(nullptr); }
    test::TempFolder m_root;
};

}  // namespace

TEST_F(DragEventRecorderTest, MakesTheFolderButNotTheFileThenAppendsInOrder) {
    const auto recorder = std::make_shared<UITestDragEventRecorder>(m_root / "run/confined");
    EXPECT_EQ(recorder->fileURL(), m_root / "run/confined/Drag Diagnostics/drag-events.log");
    EXPECT_TRUE(fs::is_directory(m_root / "run/confined/Drag Diagnostics"));
    EXPECT_FALSE(fs::exists(recorder->fileURL()));

    // With nothing installed the line is dropped, not queued: the full comparison after the
    // install would show it at the front.
    UITestDragEventRecorder::record("dropped before install\n");
    EXPECT_FALSE(fs::exists(recorder->fileURL()));

    UITestDragEventRecorder::setShared(recorder);
    UITestDragEventRecorder::record("entered urls=2 mask=17\n");
    UITestDragEventRecorder::record("prepare urls=2\n");
    UITestDragEventRecorder::record("perform urls=2\n");
    EXPECT_EQ(contents(recorder->fileURL()), "entered urls=2 mask=17\nprepare urls=2\nperform urls=2\n");

    UITestDragEventRecorder::setShared(nullptr);
    UITestDragEventRecorder::record("after removal\n");
    EXPECT_EQ(contents(recorder->fileURL()), "entered urls=2 mask=17\nprepare urls=2\nperform urls=2\n");
}

TEST_F(DragEventRecorderTest, AppendsToALogLeftByAnEarlierRun) {
    fs::create_directories(m_root / "Drag Diagnostics");
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the recorder appends.
    std::ofstream(m_root / "Drag Diagnostics/drag-events.log", std::ios::binary) << "earlier run\n";
    UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(m_root.path()));
    // The two escaped bytes are one UTF-8 character and must arrive unchanged. The space after
    // them also ends the hex escape, which would otherwise swallow following hex digits.
    UITestDragEventRecorder::record("caf\xC3\xA9 urls=1\n");
    EXPECT_EQ(contents(m_root / "Drag Diagnostics/drag-events.log"), "earlier run\ncaf\xC3\xA9 urls=1\n");
}

TEST_F(DragEventRecorderTest, FailuresAreIgnored) {
    // The root is a file: the folder cannot be made and no line can be written.
    std::ofstream(m_root / "plain") << "x";
    const auto recorder = std::make_shared<UITestDragEventRecorder>(m_root / "plain");
    UITestDragEventRecorder::setShared(recorder);
    UITestDragEventRecorder::record("lost\n");
    EXPECT_FALSE(fs::exists(recorder->fileURL()));
    EXPECT_EQ(contents(m_root / "plain"), "x");
}

TEST_F(DragEventRecorderTest, AnUnwritableLogDropsOnlyTheLinesItRefused) {
    const auto recorder = std::make_shared<UITestDragEventRecorder>(m_root.path());
    UITestDragEventRecorder::setShared(recorder);
    // A folder where the log belongs refuses every open, even to root.
    fs::create_directory(recorder->fileURL());
    UITestDragEventRecorder::record("refused\n");
    EXPECT_TRUE(fs::is_directory(recorder->fileURL()));
    // The folder is empty, so remove succeeds. The same recorder must then write again, so one
    // refused line may not disable it.
    fs::remove(recorder->fileURL());
    UITestDragEventRecorder::record("kept\n");
    EXPECT_EQ(contents(recorder->fileURL()), "kept\n");

    // Root ignores permission bits, so the read-only log would accept the line and the comparison
    // would fail.
    if (::geteuid() != 0) {
        fs::permissions(recorder->fileURL(), fs::perms::owner_read);
        UITestDragEventRecorder::record("refused again\n");
        fs::permissions(recorder->fileURL(), fs::perms::owner_read | fs::perms::owner_write);
        UITestDragEventRecorder::record("after\n");
        EXPECT_EQ(contents(recorder->fileURL()), "kept\nafter\n");
    }
}

TEST_F(DragEventRecorderTest, WritersRacingOnAFreshLogKeepEveryLineWhole) {
    // Each writer its own recorder, as separate processes would have; a
    // writer that created the log by truncation would lose the others' lines.
    constexpr int kWriters = 8;
    constexpr int kLines = 50;
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The index is copied because the loop changes it; the rest is captured by reference,
        // which holds because every thread is joined before the test ends.
        writers.emplace_back([&, w] {
            const UITestDragEventRecorder recorder(m_root.path());
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i) recorder.append("writer=" + std::to_string(w) + " line=" + std::to_string(i) + "\n");
        });
    }
    go = true;
    for (auto& writer : writers) writer.join();

    std::istringstream log(contents(m_root / "Drag Diagnostics/drag-events.log"));
    // Order between writers is undefined, so only distinct lines count: 8 * 50 = 400. A lost line
    // or two run together would change the total.
    std::set<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.insert(line);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLines));
    for (int w = 0; w < kWriters; ++w)
        EXPECT_TRUE(lines.count("writer=" + std::to_string(w) + " line=0")) << w;
}
