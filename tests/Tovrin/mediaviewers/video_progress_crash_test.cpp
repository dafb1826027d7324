// A process writing playback positions is killed with SIGKILL part-way: the
// progress file it leaves is whole and holds the last position it reported
// written, or the one it was writing.
#include "Tovrin/mediaviewers/video_playback_progress_store.h"

#include "tests/Tovrin/mediaviewers/video_test_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; handing it to posix_spawn runs the tool in the
// test's own environment.
extern char** environ;

namespace tovrin {
namespace {

namespace fs = std::filesystem;

struct KilledSoak {
    std::vector<double> reported;  // every position the child said it had written, in order
    // Stays 0 when the child ended by itself, which the test must tell apart from a kill.
    int signal = 0;
};

// Starts `tovrin-dev video progress soak`, reads its lines and kills it once
// it has reported killAfter writes; the lines already on their way are read too.
KilledSoak soakKilledAfter(const fs::path& media, const fs::path& support, int killAfter) {
    int out[2];
    // With O_CLOEXEC neither pipe end survives the exec. The child keeps only the stdout copy made
    // by dup2, which does not carry the flag, so its death closes the last write end once this
    // process has closed its own, and the read loop below sees the end of the stream.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string tool = std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev";
    // A million writes against the 20 at most that the test waits for: the child is still writing
    // when the signal comes.
    std::vector<std::string> args{tool, "video", "progress", "soak", media.string(), "--writes", "1000000",
                                  "--duration", "10000000", "--support", support.string()};
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn has
    // returned; argv itself has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns its error number instead of setting errno. The read end is closed here
    // because no FILE owns it yet.
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + tool);
    }

    KilledSoak result;
    FILE* lines = ::fdopen(out[0], "r");
    char* line = nullptr;
    size_t capacity = 0;
    bool killed = false;
    // getline reuses and grows one buffer, freed once after the loop. It returns -1 when the dead
    // child's pipe is drained.
    while (::getline(&line, &capacity, lines) > 0) {
        result.reported.push_back(nlohmann::json::parse(line).at("positionSeconds").get<double>());
        if (!killed && static_cast<int>(result.reported.size()) == killAfter) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    std::free(line);
    std::fclose(lines);
    int status = 0;
    // A signal to the test itself may interrupt the wait. The loop repeats it, so the child is
    // reaped and status is filled before it is read.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

TEST(VideoProgressCrashTest, AWriterKilledAtAnyPointLeavesAWholeFileWithItsLastReportedPosition) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("killed after " + std::to_string(run + 1) + " reported writes");
        test::TempFolder folder;
        const auto media = folder.path() / "Talk.mov";
        test::writeText(media, "a video's bytes");
        const auto support = folder.path() / "support";

        const KilledSoak soak = soakKilledAfter(media, support, run + 1);
        EXPECT_EQ(soak.signal, SIGKILL);
        // More lines than run + 1 are fine, since the child goes on writing until the signal
        // arrives. At least one must be there before back() is called.
        ASSERT_GE(soak.reported.size(), static_cast<std::size_t>(run + 1));

        std::vector<TovrinFailure> reports;
        VideoPlaybackProgressStore::Services services;
        services.report = [&](const TovrinFailure& failure) { reports.push_back(failure); };
        // Opened on the folder the child left behind, so the checks below cover reading that file
        // back.
        VideoPlaybackProgressStore store(VideoPlaybackProgressStore::InFolder{support}, {}, std::move(services));
        EXPECT_FALSE(fs::exists(support / "video-playback-progress.corrupt.json"));
        ASSERT_EQ(store.records().size(), 1u);
        const auto position = store.resumePosition(*VideoPlaybackProgressStore::fileIdentity(media));
        ASSERT_TRUE(position);
        const double last = soak.reported.back();
        // The position is written before its line is printed. With 7 as the last line, the file
        // holds 7, or 8 if the kill fell between the write and the line.
        EXPECT_TRUE(*position == last || *position == last + 1) << *position << " after " << last;
        EXPECT_TRUE(reports.empty());
    }
}

}  // namespace
}  // namespace tovrin
