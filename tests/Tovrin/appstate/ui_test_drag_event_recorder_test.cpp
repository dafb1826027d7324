#include "Tovrin/appstate/ui_test_drag_event_recorder.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DragEventRecorderTest : public ::testing::Test {
protected:
    void TearDown() override { UITestDragEventRecorder::setShared(nullptr); }
    test::TempFolder m_root;
};

}  // namespace

TEST_F(DragEventRecorderTest, MakesTheFolderButNotTheFileThenAppendsInOrder) {
    const auto recorder = std::make_shared<UITestDragEventRecorder>(m_root / "run/confined");
    EXPECT_EQ(recorder->fileURL(), m_root / "run/confined/Drag Diagnostics/drag-events.log");
    EXPECT_TRUE(fs::is_directory(m_root / "run/confined/Drag Diagnostics"));
    EXPECT_FALSE(fs::exists(recorder->fileURL()));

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
    std::ofstream(m_root / "Drag Diagnostics/drag-events.log", std::ios::binary) << "earlier run\n";
    UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(m_root.path()));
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
