// tovrin-dev's jobs commands, run as a user would run them.
#include "Tovrin/jobs/jobs.h"

#include "tests/support/file_bytes.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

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

// Upper case is the form in which records write their ids, so the saved id can be compared with
// this as plain text.
constexpr const char* kJob = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Each test gets its own temporary data home and runs the tool against it, so what a test can
// check is the exit code, the printed text and the files left behind.
class JobsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a string literal.
        char pattern[] = "/tmp/tovrin-jobs-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_support = m_dir / "data" / "Tovrin";
        fs::create_directories(m_support);
        m_history = m_support / "jobs-history.json";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string quote(const std::string& text) { return test::shellQuote(text); }
    // Points XDG_DATA_HOME at the temporary folder, so what the tool keeps under its data home
    // lands in m_support and not in the user's own folder. TZ is fixed so that results do not
    // depend on the machine's time zone.
    CommandRun run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args, {{"XDG_DATA_HOME", (m_dir / "data").string()}, {"TZ", "UTC"}}, m_dir);
    }
    CommandRun runScript(const Json& script) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before the tool reads it.
        std::ofstream(m_dir / "ops.json") << script.dump();
        return run({"jobs", "run", "--history", m_history.string(), "--script", (m_dir / "ops.json").string()});
    }

    fs::path m_dir;
    fs::path m_support;
    fs::path m_history;
};

TEST_F(JobsCommand, ScriptStepsReportSavesNotificationsAndHandlerCalls) {
    const Json script = {
        {"clock", 1000},
        {"interval", 2.0},
        {"handlers",
         {{"stop", Json::array({{{"op", "finish"}, {"id", kJob}, {"state", "cancelled"}, {"message", "Stopped"}}})}}},
        {"steps", Json::array({
                      {{"op", "start"}, {"id", kJob}, {"kind", "clipExport"}, {"title", "Export"},
                       {"phase", "Writing"}, {"handlers", {{"cancel", "stop"}}}},
                      {{"op", "updateProgress"}, {"id", kJob}, {"phase", "Writing"}, {"progress", 0.2}},
                      {{"op", "advanceClock"}, {"seconds", 1}},
                      {{"op", "updateProgress"}, {"id", kJob}, {"phase", "Writing"}, {"progress", 0.5}},
                      {{"op", "advanceClock"}, {"seconds", 1}},
                      {{"op", "updateProgress"}, {"id", kJob}, {"phase", "Writing"}, {"progress", 0.4}},
                      {{"op", "requestCancel"}, {"id", kJob}},
                      {{"op", "requestCancel"}, {"id", kJob}},
                  })},
    };
    const auto result = runScript(script);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    const Json& steps = out["steps"];
    // Ends the test on any other count, because the loop below uses the step index to read the
    // eight rows of expected.
    ASSERT_EQ(steps.size(), 8u);
    // One row per step. With a 2-second interval, the 0.2 at clock 1000 is notified, the 0.5 at
    // 1001 comes too early and is held back, and the update at 1002 is notified again. That last
    // one asks for 0.4 but shows 0.5, because progress does not go backwards. Starting and
    // settling save the history; progress alone does not.
    const struct {
        bool saved;
        bool notified;
        std::optional<double> progress;
    } expected[] = {{true, true, std::nullopt}, {false, true, 0.2},  {false, false, 0.2}, {false, false, 0.2},
                    {false, false, 0.2},        {false, true, 0.5},  {true, true, std::nullopt},
                    {false, false, std::nullopt}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i]["saved"], expected[i].saved);
        EXPECT_EQ(steps[i]["notified"], expected[i].notified);
        const Json& record = steps[i]["records"][0];
        if (expected[i].progress)
            EXPECT_EQ(record["progress"], *expected[i].progress);
        else
            EXPECT_FALSE(record.contains("progress")) << record;
    }
    // The first cancel runs the handler declared as "stop", whose finish operation settles the job
    // within the same step, so recordDidSettle comes second.
    EXPECT_EQ(steps[6]["handlerCalls"], (Json::array({{{"handler", "stop"}, {"id", kJob}},
                                                       {{"handler", "recordDidSettle"}, {"id", kJob}}})));
    EXPECT_EQ(steps[6]["records"][0]["state"], "cancelled");
    // The job has already settled, so a repeated cancel request reaches no handler.
    EXPECT_EQ(steps[7]["handlerCalls"], Json::array());

    const Json saved = json::parse(test::fileBytes(m_history));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["id"], kJob);
    EXPECT_EQ(saved[0]["startedAt"], 1000);
    // The start at 1000 plus two clock advances of 1 second.
    EXPECT_EQ(saved[0]["endedAt"], 1002);
    EXPECT_EQ(saved[0]["message"], "Stopped");
    EXPECT_FALSE(saved[0]["capabilities"].contains("canRunNow"));
}

TEST_F(JobsCommand, MalformedScriptsFailAndChangeNothing) {
    const Json bad[] = {
        Json::array(),
        {{"steps", Json::array({{{"op", "explode"}}})}},
        {{"steps", Json::array({{{"op", "start"}, {"id", "not-a-uuid"}, {"kind", "rescan"}, {"title", "T"}}})}},
        {{"steps", Json::array({{{"op", "start"}, {"id", kJob}, {"kind", "rescan"}, {"title", "T"}},
                                {{"op", "finish"}, {"id", kJob}, {"state", "done"}}})}},
        {{"steps", Json::array({{{"op", "start"}, {"id", kJob}, {"kind", "rescan"}, {"title", "T"},
                                 {"handlers", {{"cancel", "undeclared"}}}}})}},
    };
    // The scripts share one folder, so a history file left by one would fail the later ones too.
    // The fourth script begins with a valid start, and even that must not reach the disk.
    for (const auto& script : bad) {
        SCOPED_TRACE(script.dump());
        const auto result = runScript(script);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.err.rfind("tovrin-dev: ", 0), 0u) << result.err;
        EXPECT_FALSE(fs::exists(m_history));
    }
}

TEST_F(JobsCommand, ShowIsolatesAnUnreadableHistoryAndJournalsIt) {
    // This is valid JSON, so it is the decoding of the record that rejects it and not the parser.
    std::ofstream(m_history) << "[{\"state\": \"nonsense\"}]";
    const auto result = run({"jobs", "show", "--history", m_history.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    EXPECT_EQ(out["records"], Json::array());
    ASSERT_EQ(out["reports"].size(), 1u);
    EXPECT_EQ(out["reports"][0]["code"], "TVR-JOB-0001");
    EXPECT_FALSE(fs::exists(m_history));
    int isolated = 0;
    // Counted by prefix, so the test does not depend on the rest of the isolated file's name.
    for (const auto& entry : fs::directory_iterator(m_support))
        if (entry.path().filename().string().starts_with("jobs-history.corrupt-")) ++isolated;
    EXPECT_EQ(isolated, 1);
    const std::string journal = test::fileBytes(m_support / "Diagnostics" / "recent-issues.json");
    EXPECT_NE(journal.find("TVR-JOB-0001"), std::string::npos) << journal;
}

TEST_F(JobsCommand, ShowRecoversUnfinishedJobs) {
    BackgroundActivityRecord running;
    running.id = *Uuid::parse(kJob);
    running.kind = BackgroundActivityKind::transcription;
    running.title = "Transcribe";
    running.startedAt = json::fromSecondsSince2001(10);
    running.state = BackgroundActivityState::running;
    running.capabilities.canCancel = true;
    running.partialOutputPaths = {(m_dir / ".tovrin-partial-Q.srt").string()};
    std::ofstream(m_dir / ".tovrin-partial-Q.srt") << "half";
    std::ofstream(m_dir / "keep.srt") << "whole";
    // The history now holds a job still marked as running, which is what a launch finds when the
    // previous run ended in the middle of one.
    std::ofstream(m_history) << encodeBackgroundActivityRecords({running}).dump();

    // The launch date is 1 minute 40 seconds into 2001, so the interrupted job ends at 100 on the
    // same scale on which it started at 10.
    const auto result = run({"jobs", "show", "--history", m_history.string(), "--launch-date", "2001-01-01T00:01:40Z"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    EXPECT_EQ(out["saves"], Json::array({true}));
    EXPECT_EQ(out["settledRecords"][0]["state"], "interrupted");
    EXPECT_EQ(out["settledRecords"][0]["endedAt"], 100);
    EXPECT_EQ(out["activeRecords"], Json::array());
    EXPECT_FALSE(fs::exists(m_dir / ".tovrin-partial-Q.srt"));
    // This file is not listed in partialOutputPaths, so recovery has to leave it alone.
    EXPECT_TRUE(fs::exists(m_dir / "keep.srt"));
}

TEST_F(JobsCommand, UnwritableSupportFolderKeepsTheRecordsInMemory) {
    std::ofstream(m_dir / "blocker") << "file";
    // No folder can be made below a regular file, so saving fails even when the tests run as root,
    // which permission bits would not ensure.
    m_history = m_dir / "blocker" / "jobs-history.json";
    const Json script = {
        {"steps", Json::array({{{"op", "start"}, {"id", kJob}, {"kind", "rescan"}, {"title", "Rescan"}},
                               {{"op", "finish"}, {"id", kJob}, {"state", "succeeded"}}})}};
    std::ofstream(m_dir / "ops.json") << script.dump();
    const auto result = run({"jobs", "run", "--history", m_history.string(), "--script", (m_dir / "ops.json").string(),
                             "--support-dir", m_support.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    // Both steps still go through: each reports its failed write once, and the record stays
    // available for the next step.
    for (const auto& step : out["steps"]) {
        EXPECT_EQ(step["saves"], Json::array({false}));
        ASSERT_EQ(step["reports"].size(), 1u);
        EXPECT_EQ(step["reports"][0]["code"], "TVR-JOB-0002");
        EXPECT_EQ(step["records"].size(), 1u);
    }
    EXPECT_EQ(out["final"]["records"][0]["state"], "succeeded");
}

}  // namespace
}  // namespace tovrin
