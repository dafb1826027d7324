/*
 * Runs the developer tool's file commands as a user would and judges them by exit code, printed
 * output and the files left behind. The fixture points the XDG folders into a temporary directory,
 * and run() passes that environment with each command. Tests lay out files, run one or more
 * commands in order, and parse the JSON they print; later commands in a test often work on what
 * earlier ones left. The journal test builds its own environment in place of the shared one.
 */
#include "fileops_test_support.h"

#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrin {
namespace {

using namespace tovrin::test;

class FilesCommand : public ::testing::Test {
protected:
    TempFolder m_dir;
    // Built from m_dir, so it must be declared after it. Trash, settings and runtime files then
    // land in the temporary folder and not in the user's own.
    std::map<std::string, std::string> m_env = {{"XDG_DATA_HOME", (m_dir / "data").string()},
                                                {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                                {"XDG_RUNTIME_DIR", (m_dir / "run").string()}};
    void SetUp() override {
        fs::create_directories(m_dir / "data");
        // The XDG rules require a runtime folder that only its owner can enter, hence the 0700
        // that follows.
        fs::create_directories(m_dir / "run");
        ::chmod((m_dir / "run").c_str(), 0700);
    }
    ToolResult run(const std::vector<std::string>& args) const { return runTovrinDev(args, m_env, m_dir.path()); }
    std::string p(const std::string& name) const { return (m_dir / name).string(); }
    // Picks out the one-line JSON objects from mixed output. A line such as {"a":1} is kept, while
    // a lone { that opens indented JSON, or plain text, is skipped. A kept line that does not
    // parse throws and fails the test.
    static std::vector<Json> lines(const std::string& out) {
        std::vector<Json> found;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with("{\"")) found.push_back(Json::parse(line));
        return found;
    }
};

TEST_F(FilesCommand, TrashPrintsThePathInTheTrash) {
    writeText(m_dir / "old.mov", "video");
    const auto result = run({"files", "trash", p("old.mov")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The path is read from the output and not assumed, because a trash may store an item under
    // another name. The info file must match that stored name: old.mov goes with
    // old.mov.trashinfo.
    const auto inTrash = Json::parse(result.out)["pathInTrash"].get<std::string>();
    EXPECT_EQ(readText(inTrash), "video");
    EXPECT_TRUE(present(m_dir / "data" / "Trash" / "info" / (fs::path(inTrash).filename().string() + ".trashinfo")));
    // The first command took the file away, so the same path must now fail.
    const auto missing = run({"files", "trash", p("old.mov")});
    EXPECT_NE(missing.exitCode, 0);
}

// Without XDG_RUNTIME_DIR a file action journals in the temporary directory:
// what gone processes left is settled and removed first, a live process's
// journal and a record recovery cannot settle stay, and the action's own
// folder goes at exit.
TEST_F(FilesCommand, WithoutARuntimeFolderJournalFoldersAreSweptAndRemovedAtExit) {
    const fs::path temp = m_dir / "tmp";
    // Yields the id of a process that has ended: the child exits at once and is waited for, so it
    // does not linger as a zombie that still holds the id.
    const auto gonePid = [] {
        const pid_t child = ::fork();
        // _exit skips the exit handlers and buffered output inherited from the test process, which
        // would otherwise run or print twice.
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return std::to_string(child);
    };
    const std::string prefix = std::string(kProcessFileMutationJournalFolderName) + "-";
    // Each journal lies in a folder of prefix and suffix, with a subfolder named after the process
    // id. The three cases are an ended process with a readable record, an ended one with a broken
    // record, and this live process.
    const fs::path gone = temp / (prefix + "gone01") / gonePid();
    const fs::path stuck = temp / (prefix + "stuck1") / gonePid();
    const fs::path alive = temp / (prefix + "alive1") / std::to_string(::getpid());
    writeText(m_dir / "s", "S");
    for (const auto& folder : {gone, alive}) {
        FileMutationIntent intent;
        intent.id = Uuid::random();
        // The source s exists and d does not, so the record describes a move that never took
        // place.
        intent.moves = {FileMutationMove::make(p("s"), p("d"))};
        writeText(folder / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
    }
    // Ids are reused, so the start time ties the folder to this very process and not just to its
    // number.
    writeText(alive / ".process-start-time", std::to_string(*processStartTime(::getpid())) + "\n");
    writeText(stuck / fileMutationRecordName(Uuid::random()), "{not a record");
    writeText(m_dir / "media" / "clip.mov", "v");
    writeText(m_dir / "media" / "clip.mov.transcript.json", "{}");

    // Cleared in this process as well as in the map for the child, so that the variable is absent
    // from both.
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    auto env = m_env;
    env.erase("XDG_RUNTIME_DIR");
    // Sends the temporary directory to a folder of the test's own, so the listing below sees no
    // unrelated entries.
    env["TMPDIR"] = temp.string();
    const auto renamed = runTovrinDev({"files", "rename", p("media/clip.mov"), "Interview"}, env, m_dir.path());
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_TRUE(present(m_dir / "media" / "Interview.mov.transcript.json"));

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.insert(entry.path().filename().string());
    // Equality proves two things at once: the gone01 folder was swept, and the command left no
    // folder of its own.
    EXPECT_EQ(left, (std::set<std::string>{prefix + "alive1", prefix + "stuck1"}));
    EXPECT_EQ(records(alive).size(), 1u);
    EXPECT_EQ(records(stuck).size(), 1u);
}

TEST_F(FilesCommand, MoveAndCopyPrintProgressLinesThenDestinations) {
    // 3 * 1,048,576 is 3,145,728 bytes, far beyond the single byte after which the copy below is
    // told to cancel.
    writeText(m_dir / "media" / "clip.mov", std::string(3 * 1'048'576, 'v'));
    writeText(m_dir / "media" / "clip.mov.transcript.json", "{}");
    fs::create_directories(m_dir / "dest");
    fs::create_directories(m_dir / "copies");

    const auto copy = run({"files", "copy", p("media/clip.mov"), "--to", p("copies"), "--cancel-after-bytes", "1"});
    EXPECT_NE(copy.exitCode, 0);
    EXPECT_FALSE(present(m_dir / "copies" / "clip.mov"));
    // A lower bound, because the number of progress lines from a copy is not fixed; the move below
    // must print exactly two.
    EXPECT_GE(lines(copy.out).size(), 2u);

    const auto move = run({"files", "move", p("media/clip.mov"), "--to", p("dest")});
    ASSERT_EQ(move.exitCode, 0) << move.err;
    EXPECT_EQ(lines(move.out).size(), 2u);
    EXPECT_TRUE(present(m_dir / "dest" / "clip.mov.transcript.json"));
    EXPECT_NE(move.out.find(p("dest/clip.mov")), std::string::npos);

    const auto same = run({"files", "move", p("dest/clip.mov"), "--to", p("dest")});
    EXPECT_NE(same.exitCode, 0);
    EXPECT_NE(same.err.find("The destination is the current folder."), std::string::npos);
}

TEST_F(FilesCommand, RenameSuggestAndCompanionMove) {
    writeText(m_dir / "media" / "clip.mov", "v");
    writeText(m_dir / "media" / "clip.mov.transcript.json", "{}");
    // Takes the wanted name, so the rename is refused and the suggestion has to step on to
    // "Interview 2.mov".
    writeText(m_dir / "media" / "Interview.mov", "taken");
    const auto refused = run({"files", "rename", p("media/clip.mov"), "Interview"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("\u201cInterview.mov\u201d already exists in the destination."), std::string::npos);
    const auto suggestion = run({"files", "suggest-name", p("media/clip.mov"), "Interview"});
    ASSERT_EQ(suggestion.exitCode, 0) << suggestion.err;
    EXPECT_EQ(Json::parse(suggestion.out)["suggestedName"], "Interview 2.mov");
    // The refused attempt left clip.mov in place, so the same source can be renamed with the
    // suggested name, given here without its extension.
    const auto renamed = run({"files", "rename", p("media/clip.mov"), "Interview 2"});
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_TRUE(present(m_dir / "media" / "Interview 2.mov.transcript.json"));

    fs::create_directories(m_dir / "dest");
    const auto moved = run({"files", "companion-move", p("media/Interview 2.mov"), "--to", p("dest")});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(Json::parse(moved.out)["results"][0]["movedSidecar"], true);
    EXPECT_TRUE(present(m_dir / "dest" / "Interview 2.mov.transcript.json"));
}

TEST_F(FilesCommand, LaunchRiskAndLinkAddress) {
    writeText(m_dir / "setup.sh", "#!/bin/sh\n");
    // Lines end in CRLF; the address expected below must come out without the carriage return.
    writeText(m_dir / "site.url", "[InternetShortcut]\r\nURL=https://example.org/\r\n");
    // The opener is a text editor, yet the script still counts as one that runs: its extension
    // outweighs the opener.
    const auto risk = run({"launchrisk", p("setup.sh"), "--opener", "org.gnome.TextEditor"});
    ASSERT_EQ(risk.exitCode, 0) << risk.err;
    const auto out = Json::parse(risk.out);
    EXPECT_EQ(out["kind"], "runsWhenOpened");
    EXPECT_EQ(out["confirmation"]["title"], "Open \u201csetup.sh\u201d with org.gnome.TextEditor?");
    const auto link = run({"linkaddress", p("site.url")});
    ASSERT_EQ(link.exitCode, 0) << link.err;
    EXPECT_EQ(Json::parse(link.out)["address"], "https://example.org/");
}

}  // namespace
}  // namespace tovrin
