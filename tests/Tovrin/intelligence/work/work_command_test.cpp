// End-to-end cases of the built tovrin-dev work, capabilities and pipeline commands.
#include "work_test_support.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_paths.h"

#include <fstream>
#include <sys/wait.h>

namespace tovrin {
namespace {

// What the command prints on either stream.
test::ShellRun run(const std::string& command) { return test::runShell(command + " 2>&1"); }

const std::string kTool = std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev";

class WorkCommand : public test::WorkStoreFixture {
protected:
    void SetUp() override {
        WorkStoreFixture::SetUp();
        addAsset("a", "r1");
        // The leading space lets this be appended straight after a subcommand. It names the same
        // file the fixture's store has open, so rows seeded here are the ones the spawned tool
        // reads.
        db = " --db " + (folder / "library.sqlite").string();
    }
    std::string write(const std::string& name, const std::string& text) const {
        const auto path = folder / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path goes to a command.
        std::ofstream(path) << text;
        return path.string();
    }
    std::string db;
};

const char* kProfile =
    R"({"intensity": "light", "usesGPU": false, "estimatedPeakMemoryMegabytes": 1,
        "estimatedTemporaryDiskMegabytes": 0, "storageScope": "sourceVolume", "maximumConcurrency": 1,
        "foregroundWarningAdmission": "serial", "backgroundWarningAdmission": "deferred",
        "defersDuringPlayback": false, "defersInLowPowerMode": false})";

// The id is placed inside quotes but retry is spliced in as raw JSON, so a caller brings its own
// quotes: "never" with them gives a string, while {"bounded": 3} gives an object.
std::string descriptor(const std::string& id, const std::string& retry) {
    return R"({"capabilityID": ")" + id + R"(", "displayName": "D", "recipeIdentifier": "rc",
               "supportedMedia": ["audio"], "resources": )" + kProfile + R"(, "retryPolicy": )" + retry + "}";
}

TEST_F(WorkCommand, ValidateReportsTheExactDescription) {
    struct Case {
        std::string list;
        int exitCode;
        std::string expected;
    };
    // The two x entries differ in retry policy, so a shared id alone counts as a duplicate. The
    // last entry leaves out the recipe and retry policy and lists no media, and is refused as a
    // declaration, not as a descriptor. A bound of 11 is refused, while 3 passes in the pipeline
    // case below.
    const std::vector<Case> cases = {
        {"[" + descriptor("transcription", "\"never\"") + "]", 0, "\"transcription\""},
        {"[" + descriptor("transcription", R"({"bounded": 11})") + "]", 1,
         "tovrin-dev: Invalid intelligence capability descriptor: transcription.\n"},
        {"[" + descriptor("x", "\"never\"") + ", " + descriptor("x", R"({"bounded": 2})") + "]", 1,
         "tovrin-dev: Duplicate intelligence capability: x.\n"},
        {R"([{"capabilityID": "v", "displayName": "V", "supportedMedia": [], "resources": )" + std::string(kProfile) +
             "}]",
         1, "tovrin-dev: Invalid intelligence capability declaration: v.\n"},
    };
    for (const auto& c : cases) {
        const auto result = run(kTool + " capabilities validate " + write("list.json", c.list));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        if (c.exitCode == 0)
            EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        else
            EXPECT_EQ(result.out, c.expected);
    }
    const auto manifest = Json::parse(run(kTool + " capabilities manifest").out);
    ASSERT_EQ(manifest.size(), 3u);
    EXPECT_EQ(manifest[1].at("displayName"), "Semantic Search");
    EXPECT_EQ(manifest[2].at("resources").at("usesGPU"), true);
}

TEST_F(WorkCommand, TwoProcessesClaimOnce) {
    queued("a", "transcription", test::at("2026-01-01 00:00:00.000"));
    const std::string start = kTool + " work start" + db + " --asset a --capability transcription --source claimer";
    // The brackets form a subshell in which both claims run in the background. Each one's standard
    // output goes to its own file, while the 2>&1 added by run gathers their error output in
    // both.out. A bare wait returns zero once both have ended, so the claims are judged by the
    // files.
    const auto both = run("(" + start + " > " + (folder / "one").string() + " & " + start + " > " +
                          (folder / "two").string() + " & wait)");
    ASSERT_EQ(both.exitCode, 0) << both.out;
    auto slurp = [&](const char* name) {
        std::ifstream in(folder / name);
        return Json::parse(in);
    };
    const Json one = slurp("one"), two = slurp("two");
    // Exactly one process may print a row and the other prints null. Either can win, so the next
    // check picks whichever is not null.
    EXPECT_NE(one.is_null(), two.is_null()) << one << two;
    EXPECT_EQ((one.is_null() ? two : one).at("state"), "running");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'"), "1");
}

TEST_F(WorkCommand, RefusedCommandsLeaveBothTablesUnchanged) {
    queued("a", "transcription", test::at("2026-01-01 00:00:00.000"));
    // Taken after queued, so the seeded row and its events are part of the baseline. The cases
    // share it, so a write by an earlier one would show in the later ones too.
    const std::string before = snapshot();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" work transition" + db + " --asset a --capability transcription --generation 1 --recipe recipe-1"
         " --revision r1 --from queued --to running --source cli",
         "tovrin-dev: The intelligence work was superseded before it could publish.\n"},
        {" work transition" + db + " --asset a --capability transcription --generation 0 --recipe recipe-1"
         " --revision r1 --from failed --to queued --source cli",
         "tovrin-dev: The requested intelligence state transition is invalid.\n"},
        {" work plan" + db + " --asset a --capability transcription --recipe '' --revision r1 --priority nearline"
         " --scale small --source cli",
         "tovrin-dev: Library identifiers must be nonempty.\n"},
        {" work requeue-cloud" + db + " --asset a --capability transcription",
         "tovrin-dev: The intelligence work was superseded before it could publish.\n"},
    };
    for (const auto& [args, expected] : cases) {
        const auto result = run(kTool + args);
        EXPECT_EQ(result.exitCode, 1) << args;
        EXPECT_EQ(result.out, expected) << args;
        EXPECT_EQ(snapshot(), before) << args;
    }
}

TEST_F(WorkCommand, PipelineRunReportsCallsRowAndError) {
    // The steps object scripts how a named step ends. Here produceArtifact reports the cloud as
    // unavailable, so the calls checked below stop at that step.
    const std::string capability = write(
        "cap.json", R"({"descriptor": )" + descriptor("transcription", R"({"bounded": 3})") +
                        R"(, "steps": {"produceArtifact": "cloud-unavailable"}})");
    const auto enqueued = run(kTool + " pipeline enqueue" + db + " --capability " + capability +
                              " --asset a --revision r1 --media audio --priority nearline --scale small");
    ASSERT_EQ(enqueued.exitCode, 0) << enqueued.out;
    EXPECT_EQ(Json::parse(enqueued.out).at("row").at("state"), "queued");
    ASSERT_EQ(run(kTool + " work start" + db + " --asset a --capability transcription --source s").exitCode, 0);
    const auto requeued = Json::parse(run(kTool + " pipeline run" + db + " --capability " + capability +
                                          " --asset a --media audio --url /m/a.wav").out);
    EXPECT_EQ(requeued.at("row").at("state"), "queued");
    EXPECT_EQ(requeued.at("calls"), Json::parse(R"(["prepare", "produceArtifact"])"));
    // Deferral puts the row back to queued under the same generation, 0, so the second work start
    // below can claim it again.
    EXPECT_EQ(events().back(), "queued cloud-input-deferral cloud-input-unavailable 0");

    const std::string failing = write(
        "fail.json", R"({"descriptor": )" + descriptor("transcription", R"({"bounded": 3})") +
                         R"(, "steps": {"prepare": "fail"}})");
    ASSERT_EQ(run(kTool + " work start" + db + " --asset a --capability transcription --source s").exitCode, 0);
    const auto failed = run(kTool + " pipeline run" + db + " --capability " + failing +
                            " --asset a --media audio --url /m/a.wav");
    // A failed run still prints its whole report as JSON, and parsing it requires that nothing
    // else appears on either stream.
    EXPECT_EQ(failed.exitCode, 1);
    const Json out = Json::parse(failed.out);
    EXPECT_EQ(out.at("error"), "scripted prepare failure");
    EXPECT_EQ(out.at("row").at("failure_code"), "capability-execution-failed");
    // After prepare fails, produceArtifact is skipped but publishedArtifactReference is still
    // called.
    EXPECT_EQ(out.at("calls"), Json::parse(R"(["prepare", "publishedArtifactReference"])"));
}

}  // namespace
}  // namespace tovrin
