/*
 * Tests how appSupportDirectory finds the support folder from XDG_DATA_HOME or HOME, creates it on
 * request and moves a legacy folder into its place. The move is tried only while nothing exists at
 * the support path, and a failed one is reported without becoming an error for the caller. The
 * fixture gives each test its own data folder, which does not exist until something creates it.
 * Failures come from a rename stub or from real permissions, and are checked in the log, the
 * journal and on disk.
 */
#include "Tovrin/core/core.h"

#include "core_test_support.h"
#include "tests/support/temp_folder.h"

#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Points the data folder at a temp folder for one test and restores it after.
using test::ScopedEnvironment;

// A rename that always fails the way a move to another file system does.
class CrossDeviceRename : public FileOperations {
public:
    // Leaves the disk untouched and counts the calls, so a test can tell a move that was tried
    // from one that was skipped. The counter is mutable because rename is const.
    std::error_code rename(const fs::path&, const fs::path&, bool) const override {
        ++attempts;
        return {EXDEV, std::generic_category()};
    }
    mutable int attempts = 0;
};

using LogCapture = test::LogCapture;

using test::writeAll;
using test::readAll;

class SupportDirectoryTest : public ::testing::Test {
protected:
    // The order of the members matters: each path is built from the one before, and xdg needs
    // dataHome. Destruction runs in reverse, so the variable is restored before the temp folder
    // goes.
    test::TempFolder temp;
    fs::path dataHome = temp.path() / "data";
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.string()};
    fs::path support = dataHome / "Tovrin";
    fs::path legacy = dataHome / "Quillbay";
};

}  // namespace

// Without create the call only computes the path, and not even the parent folder may appear. With
// create the missing parent is made too.
TEST_F(SupportDirectoryTest, ResolvesUnderXdgDataHomeWithoutCreating) {
    std::error_code error;
    EXPECT_EQ(appSupportDirectory(false, error), support);
    EXPECT_FALSE(error);
    EXPECT_FALSE(fs::exists(dataHome));

    EXPECT_EQ(appSupportDirectory(true, error), support);
    EXPECT_FALSE(error);
    EXPECT_TRUE(fs::is_directory(support));
}

TEST_F(SupportDirectoryTest, RelativeOrEmptyXdgDataHomeFallsBackToHome) {
    ScopedEnvironment home("HOME", temp.path().string());
    for (const char* value : {"relative/data", ""}) {
        // Overrides the fixture's value for one round of the loop. An empty value counts the same
        // as a relative one.
        ScopedEnvironment relative("XDG_DATA_HOME", std::string(value));
        std::error_code error;
        EXPECT_EQ(appSupportDirectory(false, error), temp.path() / ".local" / "share" / "Tovrin") << value;
        EXPECT_FALSE(error);
    }
}

TEST_F(SupportDirectoryTest, LegacyFolderMovesOnceWhenTheSupportFolderIsAbsent) {
    writeAll(legacy / "library.sqlite", "legacy library");
    writeAll(legacy / "Diagnostics" / "recent-issues.json", "{}");
    LogCapture capture;
    std::error_code error;
    // The legacy folder moves even though create is false, and its subfolders go with it.
    EXPECT_EQ(appSupportDirectory(false, error), support);
    EXPECT_FALSE(error);
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(readAll(support / "library.sqlite"), "legacy library");
    EXPECT_TRUE(fs::exists(support / "Diagnostics" / "recent-issues.json"));
    // A move that succeeds is not logged.
    EXPECT_TRUE(capture.records().empty());

    // A later legacy folder is left alone: the support folder exists now.
    writeAll(legacy / "late.txt", "late");
    EXPECT_EQ(appSupportDirectory(true, error), support);
    EXPECT_TRUE(fs::exists(legacy / "late.txt"));
    EXPECT_FALSE(fs::exists(support / "late.txt"));
}

TEST_F(SupportDirectoryTest, BothFoldersPresentMovesNothing) {
    writeAll(legacy / "old.txt", "old");
    writeAll(support / "new.txt", "new");
    std::error_code error;
    EXPECT_EQ(appSupportDirectory(true, error), support);
    EXPECT_EQ(readAll(legacy / "old.txt"), "old");
    EXPECT_EQ(readAll(support / "new.txt"), "new");
    EXPECT_FALSE(fs::exists(support / "old.txt"));
}

TEST_F(SupportDirectoryTest, AnythingAtTheSupportPathBlocksTheMove) {
    writeAll(legacy / "old.txt", "old");
    fs::create_directories(dataHome);
    fs::create_symlink(dataHome / "missing-target", support);  // a dangling link still counts
    std::error_code error;
    appSupportDirectory(false, error);
    EXPECT_TRUE(fs::exists(legacy / "old.txt"));
    // fs::exists follows links and would say false for this dangling one, so the link itself is
    // checked.
    EXPECT_TRUE(fs::is_symlink(support));
}

TEST_F(SupportDirectoryTest, FailedMoveIsReportedPerCallAndLeavesBothAsTheyWere) {
    writeAll(legacy / "old.txt", "old");
    CrossDeviceRename files;
    auto journal = std::make_shared<DiagnosticJournal>(std::nullopt);
    TovrinDiagnosticRouter router;
    router.attach(journal);
    LogCapture capture;

    std::error_code error;
    // Nothing is at the support path after a failed move, so the second call tries again. Both
    // still return the support path and leave error unset.
    for (int call = 0; call < 2; ++call) EXPECT_EQ(appSupportDirectory(false, error, files, router), support);
    EXPECT_FALSE(error);
    EXPECT_EQ(files.attempts, 2);
    EXPECT_FALSE(fs::exists(support));
    EXPECT_EQ(readAll(legacy / "old.txt"), "old");

    // With create the support folder is made empty, and the next call stops trying.
    EXPECT_EQ(appSupportDirectory(true, error, files, router), support);
    // The first call with create makes the third attempt, fails and then creates the folder. This
    // one finds the folder and does not try, which leaves 3 attempts and 3 records.
    EXPECT_EQ(appSupportDirectory(true, error, files, router), support);
    EXPECT_EQ(files.attempts, 3);
    EXPECT_TRUE(fs::is_directory(support));
    EXPECT_TRUE(fs::is_empty(support));
    EXPECT_EQ(readAll(legacy / "old.txt"), "old");

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        EXPECT_EQ(r.category, "App");
        EXPECT_EQ(r.level, LogLevel::error);
        // The correlation value in the middle is not known in advance, so only the start and end
        // of the line are compared.
        EXPECT_TRUE(r.line.starts_with("Failure code=TVR-APP-0001 operation=app.launch correlation=")) << r.line;
        EXPECT_TRUE(r.line.ends_with(" nativeDomain=POSIX nativeCode=" + std::to_string(EXDEV))) << r.line;
    }
    journal->drain();
    const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) {
        EXPECT_EQ(e.code, TovrinErrorCode::operationFailed);
        EXPECT_EQ(e.severity, TovrinFailureSeverity::error);
        EXPECT_EQ(e.recovery, TovrinRecoveryAction::reportProblem);
        EXPECT_EQ(e.context.stage(), TovrinDiagnosticStage::restore);
        EXPECT_EQ(e.context.nativeErrorCode(), EXDEV);
    }
}

TEST_F(SupportDirectoryTest, UnwritableParentKeepsTheLegacyFolderInPlace) {
    writeAll(legacy / "old.txt", "old");
    // The data folder becomes read-only for an unprivileged user, who then asks.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    // A rename needs write permission on the folder that holds both names, so 0555 here makes it
    // fail with EACCES. The temp folder above stays open to others so that the child can reach it
    // after changing user.
    ASSERT_EQ(::chmod(dataHome.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(legacy.c_str(), 0755), 0);

    // Root ignores permission bits, so under root the test must give up its rights. A child does
    // that, and the parent keeps the rights it needs for cleaning up.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // A failed expectation in the child would not reach the parent's results, so each failure has
    // its own exit code. _exit also skips destructors, which keeps the child from removing the
    // parent's temp folder.
    if (child == 0) {
        // The group has to change first, because after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        std::vector<LogRecord> records;
        LogSink::setCapture([&](const LogRecord& r) { records.push_back(r); });
        TovrinDiagnosticRouter router;
        std::error_code error;
        const auto path = appSupportDirectory(false, error, *FileOperations::system(), router);
        LogSink::setCapture(nullptr);
        if (error || path != support) ::_exit(11);
        if (records.size() != 1 || !records[0].line.ends_with(" nativeDomain=POSIX nativeCode=" + std::to_string(EACCES)))
            ::_exit(12);
        std::error_code createError;
        appSupportDirectory(true, createError, *FileOperations::system(), router);
        ::_exit(createError ? 0 : 13);  // the support folder cannot be made here either
    }
    int status = 0;
    // Write permission returns before the status is asserted, since a failing ASSERT leaves the
    // test at once and an unprivileged user could not empty a read-only folder.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dataHome.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(legacy / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(support));
}
