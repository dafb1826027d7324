// Which entries of the status table "Retry All Failed" visits and what it
// does to each, over real files and folders.
#include "Tovrin/transcriptioncoordinator/transcription_retry_rules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary root holding two real folders, On and Off, plus LinkToOn, a
// symlink to On. The tests decide which folders count as enabled by the set they pass in, not by
// anything on disk.
class RetryVisits : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-retry-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. A
        // failure here also keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Expected folders are compared as strings with resolved ones, so the root must be free of
        // links itself, for example where /tmp is a symlink.
        m_root = fs::canonical(pattern);
        fs::create_directories(m_root / "On");
        fs::create_directories(m_root / "Off");
        fs::create_directory_symlink(m_root / "On", m_root / "LinkToOn");
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Creates a one-byte file and returns its full path. The parent folder must already exist,
    // because a stream that fails to open raises no error here.
    std::string file(const std::string& name) {
        std::ofstream(m_root / name) << "x";
        return (m_root / name).string();
    }
    fs::path m_root;
};

TranscriptSummary summary() {
    TranscriptSummary s;
    s.durationSeconds = 60;
    return s;
}

TEST_F(RetryVisits, OnlyFailedAndPartialFilesAreVisited) {
    const std::set<std::string> enabled{(m_root / "On").string()};
    // The file exists and its folder is enabled for every row, which leaves the status as the only
    // thing that can change the action.
    const auto media = file("On/a.mov");
    using A = RetryVisit::Action;
    const struct {
        const char* name;
        TranscriptStatus status;
        A action;
    } rows[] = {
        {"transcribed", TranscriptStatus::transcribed(summary()), A::pass},
        {"queued", TranscriptStatus::queued(), A::pass},
        {"transcribing", TranscriptStatus::transcribing(), A::pass},
        {"none", TranscriptStatus::none(), A::pass},
        {"noAudio", TranscriptStatus::noAudio(), A::pass},
        {"failed", TranscriptStatus::failed("broken"), A::requeue},
        {"partial", TranscriptStatus::partial(summary()), A::requeue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto visit = retryVisitFor(media, row.status, enabled);
        EXPECT_EQ(visit.action, row.action);
        // The settled date is kept only on a pass; a requeued entry, failed or partial, drops it.
        EXPECT_EQ(visit.forgetsSettledDate(), row.action != A::pass);
        // The folder is checked only for a requeue, so this test sets no rule for its value on a
        // pass.
        if (row.action == A::requeue) { EXPECT_EQ(visit.folder, (m_root / "On").string()); }
    }
}

// Holds the status at failed and varies the path. A file reached through LinkToOn must report On,
// the resolved folder, since that is the name in the enabled set. A missing file yields
// forgetStatus with an empty folder, even when its folder is enabled.
TEST_F(RetryVisits, FolderAndExistenceDecideWhatAFailedFileBecomes) {
    const std::set<std::string> enabled{(m_root / "On").string()};
    file("On/here.mov");
    file("Off/off.mov");
    using A = RetryVisit::Action;
    const struct {
        const char* name;
        std::string path;
        A action;
        std::string folder;
    } rows[] = {
        {"enabled folder", (m_root / "On/here.mov").string(), A::requeue, (m_root / "On").string()},
        {"folder reached through a link", (m_root / "LinkToOn/here.mov").string(), A::requeue,
         (m_root / "On").string()},
        {"folder turned off", (m_root / "Off/off.mov").string(), A::keepStatus, (m_root / "Off").string()},
        {"file deleted", (m_root / "On/gone.mov").string(), A::forgetStatus, ""},
        {"folder deleted", (m_root / "Gone/gone.mov").string(), A::forgetStatus, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto visit = retryVisitFor(row.path, TranscriptStatus::failed("x"), enabled);
        // The extra parentheses keep the macro from splitting the braced initializer at its comma.
        EXPECT_EQ(visit, (RetryVisit{row.action, row.folder}));
        EXPECT_TRUE(visit.forgetsSettledDate());
    }
}

}  // namespace
