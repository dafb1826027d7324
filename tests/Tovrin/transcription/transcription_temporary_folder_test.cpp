/*
 * Plants folders under a temporary directory as other processes might have left them, then checks
 * which ones a sweep removes. A folder may go if its name has the expected form and its owner note
 * names a process that no longer runs, or if it has no note. The sweep is called directly in the
 * first test and through the tool in the second, with the same planted set.
 */
#include "Tovrin/transcription/transcription_temporary_folder.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/process_start_time.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

long goneProcessID() {
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers and stream flushing it inherited from
    // the test process. The parent then waits for it, since an unreaped child would still occupy
    // its process id.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

// A folder as a process would have left it: a chunk file and, unless absent, its owner note.
fs::path leftFolder(const fs::path& temp, const std::string& name, std::optional<std::string> note) {
    const auto folder = temp / name;
    fs::create_directories(folder);
    std::ofstream(folder / "tovrin-transcription-chunk.wav") << "RIFF";
    // The note holds a process id and that process's start time, separated by a space.
    if (note) std::ofstream(folder / ".process-owner") << *note;
    return folder;
}

// The parent of the test process serves as the living owner, with its real start time.
std::string liveNote() { return std::to_string(::getppid()) + " " + std::to_string(*processStartTime(::getppid())) + "\n"; }

// The two lists hold what a sweep has to remove and what it has to leave in place.
struct Planted {
    std::vector<fs::path> swept;
    std::vector<fs::path> kept;
};

Planted plant(const fs::path& temp) {
    Planted p;
    p.swept.push_back(leftFolder(temp, "tovrin-transcription-gone01", std::to_string(goneProcessID()) + " 4242\n"));
    // The id belongs to a living process, but the start time is off by one. That stands for an id
    // given to a new process after the owner ended, so the id alone must not keep the folder.
    p.swept.push_back(leftFolder(temp, "tovrin-transcription-reuse1",
                                 std::to_string(::getppid()) + " " + std::to_string(*processStartTime(::getppid()) + 1)));
    p.swept.push_back(leftFolder(temp, "tovrin-transcription-older1", std::nullopt));  // made before owners were noted
    p.kept.push_back(leftFolder(temp, "tovrin-transcription-alive1", liveNote()));
    p.kept.push_back(leftFolder(temp, ".tovrin-transcription-being1", std::nullopt));  // not named yet
    p.kept.push_back(leftFolder(temp, "tovrin-transcription-my-notes", std::nullopt));  // not an mkdtemp name
    p.kept.push_back(leftFolder(temp, "unrelated", std::nullopt));
    return p;
}

TEST(TranscriptionTemporaryFolderSweep, TheSweepRemovesOnlyFoldersOfGoneProcesses) {
    test::TempFolder dir;
    const fs::path temp = dir / "tmp";
    const auto planted = plant(temp);
    const auto elsewhere = leftFolder(dir.path(), "elsewhere", std::to_string(goneProcessID()) + " 1");
    // The link has a name the sweep looks for and points to a folder outside whose owner is gone.
    // The sweep must neither remove the link nor follow it and delete the target.
    fs::create_directory_symlink(elsewhere, temp / "tovrin-transcription-link01");

    TranscriptionTemporaryFolder::sweepAbandonedFolders(temp);
    for (const auto& folder : planted.swept) EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : planted.kept) EXPECT_TRUE(fs::exists(folder / "tovrin-transcription-chunk.wav")) << folder;
    EXPECT_TRUE(fs::is_symlink(temp / "tovrin-transcription-link01"));
    EXPECT_TRUE(fs::exists(elsewhere / "tovrin-transcription-chunk.wav"));
    TranscriptionTemporaryFolder::sweepAbandonedFolders(dir / "missing");  // nothing to list: nothing happens
}

// Without XDG_RUNTIME_DIR a run of the tool sweeps what gone processes left
// and leaves no folder of its own behind.
TEST(TranscriptionTemporaryFolderSweep, WithoutARuntimeFolderTheFolderGoesAtExit) {
    test::TempFolder dir;
    const fs::path temp = dir / "tmp";
    const auto planted = plant(temp);
    // The variable is unset for the length of the test, so the tool falls back to TMPDIR, which is
    // set to the planted directory.
    test::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const auto result = test::runTovrinDev({"speech", "sweep"}, {{"TMPDIR", temp.string()}}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The tool reports the folder it used. By the time its output is read it has exited, so the
    // folder has to be gone already.
    const fs::path used = Json::parse(result.out).at("folder").get<std::string>();
    EXPECT_EQ(used.parent_path(), temp);
    EXPECT_TRUE(used.filename().string().starts_with("tovrin-transcription-")) << used;
    EXPECT_FALSE(fs::exists(used)) << "left behind at exit";
    for (const auto& folder : planted.swept) EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : planted.kept) EXPECT_TRUE(fs::exists(folder)) << folder;
}

}  // namespace
}  // namespace tovrin
