// The crash report handler in a forked child that raises a signal: the
// child still dies of that signal, and leaves one short report.
#include "Tovrin/core/crash_reports.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

class CrashReportsTest : public ::testing::Test {
protected:
    CrashReportsTest() {
        // mkdtemp replaces the X characters in place and returns a pointer into the same buffer,
        // so the template has to be a writable string that is still alive when m_dir copies the
        // result.
        std::string pattern = (fs::temp_directory_path() / "tovrin-crash-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
    }
    ~CrashReportsTest() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(CrashReportsTest, TheFolderFollowsXdgStateHomeElseTheHomeFolder) {
    {
        test::ScopedEnvironment state("XDG_STATE_HOME", "/somewhere/state");
        EXPECT_EQ(crashReportsFolder(), fs::path("/somewhere/state/Tovrin/CrashReports"));
    }
    test::ScopedEnvironment relative("XDG_STATE_HOME", "relative/state");  // not absolute: ignored
    test::ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(crashReportsFolder(), fs::path("/home/someone/.local/state/Tovrin/CrashReports"));
}

TEST_F(CrashReportsTest, AChildThatRaisesDiesOfItsSignalAndLeavesOneReport) {
    // The sanitizers leave SIGILL and SIGABRT alone.
    for (int signal : {SIGILL, SIGABRT}) {
        // No part of this path exists below m_dir, so the handler has to create the whole chain.
        // The signal number in it gives each round its own folder, which lets the count of one
        // report hold in both rounds.
        const fs::path folder = m_dir / std::to_string(signal) / "missing" / "CrashReports";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // From here to _exit the code runs in the child. If the signal failed to kill it,
            // _exit(0) would end it without running the fixture's destructor, which would delete
            // m_dir under the parent, and WIFSIGNALED below would then be false.
            installCrashReportHandler(folder, crashReportHeader("1.2", "45", "abc1234"));
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);

        std::vector<fs::path> reports;
        for (const auto& entry : fs::directory_iterator(folder)) reports.push_back(entry.path());
        ASSERT_EQ(reports.size(), 1u);
        const std::string name = reports[0].filename().string();
        // rfind with position 0 can match at the very start alone, so this is a prefix test.
        EXPECT_EQ(name.rfind("tovrin-", 0), 0u) << name;
        EXPECT_NE(name.find("-" + std::to_string(child) + ".crash"), std::string::npos) << name;
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // st_mode also holds the file type, so the mask leaves just the permission bits.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(reports[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        std::ifstream in(reports[0]);
        std::stringstream text;
        text << in.rdbuf();
        const std::string report = text.str();
        EXPECT_EQ(report.rfind("Tovrin crash report\nVersion: 1.2\nBuild: 45\nCommit: abc1234\n", 0), 0u) << report;
        // On Linux SIGILL is 4, which gives "Signal: SIGILL (4)" and a newline.
        const std::string signalLine =
            std::string("Signal: ") + (signal == SIGILL ? "SIGILL" : "SIGABRT") + " (" + std::to_string(signal) + ")\n";
        EXPECT_NE(report.find(signalLine), std::string::npos) << report;
        EXPECT_NE(report.find("Process: " + std::to_string(child) + "\n"), std::string::npos);
        const auto frames = report.find("Frames:\n");
        ASSERT_NE(frames, std::string::npos);
        // "Frames:" and its newline take 8 characters, so the report must hold at least two more
        // after them.
        EXPECT_GT(report.size(), frames + 9);  // at least one frame line
    }
}

}  // namespace
}  // namespace tovrin
