// tovrin-dev's utility commands, run as a user would run them.
#include "Tovrin/core/core.h"
#include "Tovrin/jobs/jobs.h"

#include "tests/support/file_bytes.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

using CommandRun = test::ToolResult;

// Gives each test its own folder and runs tovrin-dev with XDG_DATA_HOME pointing into it, so the
// tool's support folder is m_dir/data/Tovrin and not the user's own. TZ is UTC, so times in the
// output do not depend on the machine.
class UtilCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-util-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directory(m_dir / "data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string quote(const std::string& text) { return test::shellQuote(text); }
    CommandRun run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args, {{"XDG_DATA_HOME", (m_dir / "data").string()}, {"TZ", "UTC"}}, m_dir);
    }
    // Runs a system tool and returns stdout and stderr together, so a warning from the tool shows
    // up in the compared text. A non-zero exit fails the test but still returns the output. Each
    // call overwrites shell.txt, and callers quote their own paths.
    std::string shell(const std::string& command) {
        const auto out = m_dir / "shell.txt";
        EXPECT_EQ(std::system((command + " >" + quote(out.string()) + " 2>&1").c_str()), 0) << command;
        return test::fileBytes(out);
    }
    // The name may contain a subfolder, which has to exist already. The file is closed when the
    // first statement ends, so the returned path can go straight to a command.
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }

    fs::path m_dir;
};

TEST_F(UtilCommand, ClassifyAndEscapeAction) {
    // Some rows pit two clues against each other: --directory wins over the .mov ending, and a
    // modal wins over an open overlay pane, so Escape is passed through.
    const struct {
        std::vector<std::string> args;
        Json expected;
    } cases[] = {
        {{"classify", "--name", "Photo.JPG"}, {{"kind", "image"}, {"renderer", nullptr}}},
        {{"classify", "--name", "server.log", "--mime", "text/plain"}, {{"kind", "document"}, {"renderer", "nativeText"}}},
        {{"classify", "--name", "Trip.mov", "--directory"}, {{"kind", "folder"}, {"renderer", nullptr}}},
        {{"escape-action", "--situation", R"({"context":{"kind":"videoViewer","isImmersive":true}})"},
         {{"action", "leaveVideoImmersive"}}},
        {{"escape-action", "--situation", R"({"presentsModal":true,"overlayPane":"library"})"},
         {{"action", "passThrough"}}},
        {{"escape-action", "--situation", R"({"context":{"kind":"browser","hasMultipleSelection":true}})"},
         {{"action", "clearItemSelection"}}},
    };
    for (const auto& c : cases) {
        const CommandRun result = run(c.args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // args[2] is the file name or the situation text, which identifies the row that failed.
        EXPECT_EQ(json::parse(result.out), c.expected) << c.args[2];
    }
    // An unknown context kind must be an error and not fall back to some default action.
    EXPECT_NE(run({"escape-action", "--situation", R"({"context":{"kind":"nope"}})"}).exitCode, 0);
}

TEST_F(UtilCommand, ZipRefusesBadNamesAndWritesReadableArchives) {
    const auto a = write("a", "abc");
    // Each file argument has the form name=path, and the part before the equals sign becomes the
    // entry name. The slash in "dir/a.txt" is what gets refused, and no output file may remain.
    const CommandRun bad = run({"zip", "--out", (m_dir / "bad.zip").string(), "--date", "2026-12-14T22:38:52Z",
                         "dir/a.txt=" + a.string()});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(bad.err, "tovrin-dev: fileWriteInvalidFileName\n");
    EXPECT_FALSE(fs::exists(m_dir / "bad.zip"));

    const CommandRun good = run({"zip", "--out", (m_dir / "t.zip").string(), "--date", "2026-12-14T22:38:52Z",
                          "a.txt=" + a.string(), "read me.txt=" + a.string()});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    // unzip -Z1 prints one name per line in archive order, so this checks the order and the name
    // with a space together.
    EXPECT_EQ(shell("unzip -Z1 " + quote((m_dir / "t.zip").string())), "a.txt\nread me.txt\n");
}

TEST_F(UtilCommand, ReportExportReadsTheJournalAndLeavesNothingOnFailure) {
    // The same marker, "secret", is planted in the title, the message and an output path.
    // Searching the exported job list for that one word then covers all three.
    BackgroundActivityRecord job;
    job.id = Uuid::random();
    job.kind = BackgroundActivityKind::rescan;
    job.state = BackgroundActivityState::failed;
    job.title = "/home/secret";
    job.message = "/home/secret";
    job.partialOutputPaths = std::vector<std::string>{"/home/secret/x"};
    job.startedAt = json::fromSecondsSince2001(800'000'000);
    const auto jobs = write("jobs.json", Json::array({encodeBackgroundActivityRecord(job)}).dump());
    // Puts one real issue into the journal under the data folder. The export below reads that
    // folder through --support-dir and must find exactly this issue.
    const CommandRun reported =
        run({"failure", "report", "--code", "TVR-FIL-0003", "--operation", "filesystem.rename", "--area", "file"});
    ASSERT_EQ(reported.exitCode, 0) << reported.err;
    const std::string support = (m_dir / "data/Tovrin").string();

    // The parent of the destination does not exist. The command must fail without creating any
    // part of that path.
    const CommandRun missing = run({"report", "export", "--dest", (m_dir / "no/such/report").string(), "--support-dir",
                             support, "--jobs", jobs.string()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(fs::exists(m_dir / "no"));

    // The destination does not end in .zip, so the ending is added and report.txt becomes
    // report.txt.zip. The command prints the path it really wrote, and later steps depend on that
    // name.
    const CommandRun done = run({"report", "export", "--dest", (m_dir / "report.txt").string(), "--support-dir", support,
                          "--jobs", jobs.string(), "--created-at", "2026-12-14T22:38:52Z"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    const std::string zip = (m_dir / "report.txt.zip").string();
    EXPECT_EQ(json::parse(done.out), (Json{{"path", zip}}));
    EXPECT_EQ(shell("unzip -Z1 " + quote(zip)),
              "README.txt\nmanifest.json\nsystem.json\nrecent-issues.json\njobs-sanitized.json\nsession-events.jsonl\n");
    // The returned text is not needed: shell itself fails the test if unzip finds a damaged entry.
    shell("unzip -tqq " + quote(zip));
    const Json issues = json::parse(shell("unzip -p " + quote(zip) + " recent-issues.json"));
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0]["code"], "TVR-FIL-0003");
    EXPECT_EQ(shell("unzip -p " + quote(zip) + " jobs-sanitized.json").find("secret"), std::string::npos);
    // The entries carry the time given by --created-at, read here from the detailed listing.
    EXPECT_NE(shell("zipinfo -v " + quote(zip)).find("2026 Dec 14 22:38:52"), std::string::npos);
}

TEST_F(UtilCommand, ReportExportSanitisesAHandWrittenJournal) {
    // The journal file is the user's to edit: whatever it holds, the report
    // carries only what the journal itself would have recorded.
    const double now = json::secondsSince2001(std::chrono::system_clock::now());
    // A pair around the length limit: a domain of 128 characters is kept and one of 129 is dropped
    // entirely, not shortened.
    const std::string longDomain(129, 'D');
    const std::string longestDomain(128, 'D');
    // Counts are clamped to 0 through 1,000,000, so 5,000,000,000 becomes 1,000,000 and both -3
    // and INT64_MIN become 0. A domain is left out if it contains slashes, spaces or non-ASCII
    // letters, while letters, digits, dots, underscores and hyphens pass. Unknown keys such as
    // fileName and query disappear, which can leave an empty context.
    const struct {
        Json context;
        Json expected;
    } cases[] = {
        {{{"nativeErrorDomain", "/home/alice/Secret Film.mov"},
          {"nativeErrorCode", 2},
          {"itemCount", 5'000'000'000LL},
          {"attemptCount", -3},
          {"stage", "persist"},
          {"resourceAvailable", false},
          {"fileName", "/home/alice/notes.txt"}},
         {{"nativeErrorCode", 2}, {"itemCount", 1'000'000}, {"attemptCount", 0}, {"stage", "persist"}, {"resourceAvailable", false}}},
        {{{"nativeErrorDomain", longDomain}, {"itemCount", 1'000'001}, {"attemptCount", 1'000'000}},
         {{"itemCount", 1'000'000}, {"attemptCount", 1'000'000}}},
        {{{"nativeErrorDomain", longestDomain}, {"itemCount", INT64_MIN}}, {{"nativeErrorDomain", longestDomain}, {"itemCount", 0}}},
        {{{"nativeErrorDomain", "D\xC3\xB6main alice"}, {"query", "alice's diary"}}, Json::object()},
        {{{"nativeErrorDomain", "com.example.Error_2-x"}}, {{"nativeErrorDomain", "com.example.Error_2-x"}}},
    };
    Json events = Json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Every event also gets two fields that do not belong in the journal, a path and a message
        // of 70,000 characters. They must be removed without losing the event itself.
        events.push_back({{"code", "TVR-FIL-0003"},
                          {"context", cases[i].context},
                          {"correlationID", Uuid::random().string()},
                          {"id", Uuid::random().string()},
                          {"operation", "filesystem.rename"},
                          {"recordedAt", now - 100 + double(i)},
                          {"settlement", "failed"},
                          {"severity", "error"},
                          {"path", "/home/alice/Secret Film.mov"},
                          {"message", std::string(70'000, 'm')}});
    }
    const fs::path support = m_dir / "data/Tovrin";
    // No command has run yet in this test, so the journal's folder has to be made by hand.
    fs::create_directories(support / "Diagnostics");
    std::ofstream(support / "Diagnostics/recent-issues.json") << Json{{"events", events}, {"schemaVersion", 1}}.dump();
    const auto jobs = write("jobs.json", "[]");

    const CommandRun done = run({"report", "export", "--dest", (m_dir / "report.zip").string(), "--support-dir",
                                 support.string(), "--jobs", jobs.string()});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    const std::string zip = (m_dir / "report.zip").string();
    const std::string issuesText = shell("unzip -p " + quote(zip) + " recent-issues.json");
    const std::string sessionText = shell("unzip -p " + quote(zip) + " session-events.jsonl");
    for (const std::string* text : {&issuesText, &sessionText}) {
        EXPECT_EQ(text->find("alice"), std::string::npos);
        // The kept domain has only 128 of these letters, so a run of 129 can only come from the
        // rejected one.
        EXPECT_EQ(text->find(longDomain), std::string::npos);
        EXPECT_EQ(text->find("mmmm"), std::string::npos);
    }
    const Json issues = json::parse(issuesText);
    // Has to stop the test on a mismatch, because the loop below indexes issues by case number.
    ASSERT_EQ(issues.size(), std::size(cases));
    std::istringstream lines(sessionText);
    std::string line;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(issues[i]["context"], cases[i].expected);
        EXPECT_FALSE(issues[i].contains("path"));
        EXPECT_FALSE(issues[i].contains("message"));
        // session-events.jsonl holds one JSON object per line. Each must equal the issue at the
        // same position, so both files are cleaned alike and keep the same order.
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(json::parse(line), issues[i]);
    }
}

TEST_F(UtilCommand, BackupRoundTripAndPlan) {
    // The query names two tags, travel and beach. The plans at the end depend on which of them are
    // passed as current tags.
    const auto payload = write("payload.json", R"({"watches":[{"schemaVersion":1,"id":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427",
        "name":"Interviews","scopes":[{"canonicalDirectoryPath":"/m"}],
        "rule":{"schemaVersion":2,"grammarVersion":1,"query":"tag:travel tag:beach"},
        "resultPolicy":{"schemaVersion":1,"contextBeforeSeconds":2,"contextAfterSeconds":3,"mergeGapSeconds":1},
        "createdAt":800000000,"updatedAt":800000001}]})");
    const std::string backup = (m_dir / "mw.json").string();
    ASSERT_EQ(run({"backup", "encode", "--kind", "moment-watches", "--in", payload.string(), "--out", backup}).exitCode, 0);

    const CommandRun decoded = run({"backup", "decode", "--kind", "moment-watches", "--in", backup});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(json::parse(decoded.out)["watches"][0]["name"], "Interviews");

    // A backup remembers its kind, so reading a moment-watches file as tags must fail with a
    // message meant for the user.
    const CommandRun wrong = run({"backup", "decode", "--kind", "tags", "--in", backup});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_EQ(wrong.err, "tovrin-dev: This file isn\u2019t an Tovrin tags backup.\n");

    // Takes the very watch that is in the backup as the existing list, so the plan has nothing to
    // restore and counts it as already here.
    const auto existing = write("existing.json", "[" + json::parse(test::fileBytes(payload))["watches"][0].dump() + "]");
    // Only beach is a current tag, so the plan for an empty library restores the watch and names
    // travel as the missing one. The first plan gets no tags at all, yet mentions none, as it
    // restores nothing.
    const auto keys = write("keys.json", R"(["beach"])");
    const CommandRun plan = run({"backup", "plan", "--backup", backup, "--existing", existing.string(), "--tag-keys",
                          write("none.json", "[]").string()});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(json::parse(plan.out)["summary"], "Restored 0 Moment Watches. 1 was already here.");
    const CommandRun fresh = run({"backup", "plan", "--backup", backup, "--existing", write("empty.json", "[]").string(),
                           "--tag-keys", keys.string()});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(json::parse(fresh.out)["summary"],
              "Restored 1 Moment Watch. No current tag is named \u201Ctravel\u201D; restore your tags backup to bring it back.");
}

TEST_F(UtilCommand, CopyTreeAndByteCount) {
    fs::create_directories(m_dir / "src/sub");
    // The size is chosen to need two steps: progress is reported after 1,048,576 bytes and again
    // at the full 1,500,000.
    write("src/sub/f", std::string(1'500'000, 'f'));
    // A pipe has no size and adds nothing to the totals. It must be recreated as a pipe, since
    // opening it to read would normally wait for a writer.
    ASSERT_EQ(::mkfifo((m_dir / "src/pipe").c_str(), 0640), 0);
    const CommandRun copied = run({"copy-tree", (m_dir / "src").string(), (m_dir / "dst").string()});
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_EQ(json::parse(copied.out),
              (Json{{"progress", {1'048'576, 1'500'000}}, {"totalBytes", 1'500'000}, {"result", "copied"}}));
    struct stat st {};
    // lstat looks at the entry itself, so a link to a pipe would not pass.
    ASSERT_EQ(::lstat((m_dir / "dst/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Cancelling after 1 byte takes effect only once the first step is complete. The partial file
    // therefore holds exactly 1,048,576 bytes, and it stays on disk.
    const CommandRun cancelled =
        run({"copy-tree", (m_dir / "src").string(), (m_dir / "partial").string(), "--cancel-after-bytes", "1"});
    EXPECT_NE(cancelled.exitCode, 0);
    EXPECT_EQ(json::parse(cancelled.out)["result"], "cancelled");
    EXPECT_EQ(fs::file_size(m_dir / "partial/sub/f"), 1'048'576u);

    // A device given as the source is refused, and the message says what kind of file it was.
    const CommandRun device = run({"copy-tree", "/dev/null", (m_dir / "null").string()});
    EXPECT_NE(device.exitCode, 0);
    EXPECT_NE(device.err.find("character device"), std::string::npos) << device.err;

    const CommandRun count = run({"byte-count", (m_dir / "src").string()});
    ASSERT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(json::parse(count.out), (Json{{"bytes", 1'500'000}}));
    // A missing folder is an error and not a count of 0.
    EXPECT_NE(run({"byte-count", (m_dir / "missing").string()}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
