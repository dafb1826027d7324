// tovrin-dev jobs ui end to end: a history with active, settled, failed and
// deferred jobs, drawn offscreen, its picture written and its widget tree printed.
#include "Tovrin/jobs/jobs.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace tovrin {
namespace {

SystemTime at(double seconds) { return json::fromSecondsSince2001(seconds); }

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives every record the same start and a fresh random id. Only a settled state gets an end, 300
// seconds after the start, so a running or paused job is never written with an end time.
BackgroundActivityRecord job(BackgroundActivityKind kind, BackgroundActivityState state, std::string title) {
    BackgroundActivityRecord r;
    r.id = Uuid::random();
    r.kind = kind;
    r.state = state;
    r.title = std::move(title);
    r.startedAt = at(800000000);
    if (isSettled(state)) r.endedAt = at(800000300);
    return r;
}

// Every node of the printed tree, depth first.
void visit(const Json& node, const std::function<void(const Json&)>& see) {
    see(node);
    if (node.contains("children"))
        for (const auto& child : node["children"]) visit(child, see);
}

// Writes one history of five jobs before each test and runs the tool on it as a separate process,
// so the tests judge only its exit code, its output and the files it leaves.
class JobsUiCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto running = job(BackgroundActivityKind::clipExport, BackgroundActivityState::running, "Export “Interview”");
        running.phase = "Writing video…";
        running.progress = 0.42;
        running.capabilities.canCancel = true;
        running.capabilities.canPause = true;
        auto paused = job(BackgroundActivityKind::transcription, BackgroundActivityState::paused, "“Photos”");
        paused.magnitude = "12 files";
        paused.capabilities.canResume = true;
        paused.capabilities.canCancel = true;
        // Only clip.mp4 is created. The supercut below therefore lists one output that exists on
        // disk and one, gone.mp4, that does not.
        std::ofstream(m_folder / "clip.mp4") << "x";
        auto done = job(BackgroundActivityKind::supercut, BackgroundActivityState::succeeded, "Supercut");
        done.message = "Merged 4 moments.";
        done.outputs = {BackgroundActivityOutput::fromPath((m_folder / "clip.mp4").string()),
                        BackgroundActivityOutput::fromPath((m_folder / "gone.mp4").string())};
        auto failed = job(BackgroundActivityKind::transcription, BackgroundActivityState::failed, "Interviews");
        failed.magnitude = "One-time transcription";
        failed.message = "1 file failed.\n\nCode: TVR-TRN-0003";
        failed.failure = BackgroundActivityFailure{TovrinErrorCode::recognitionFailed, TovrinOperationID::transcription,
                                                   TovrinFailureSeverity::error, TovrinFailureSettlement::failed,
                                                   std::nullopt, {}, Uuid::random()};
        failed.transcriptionOutcomes = std::vector<TranscriptionItemOutcome>{
            {Uuid::random(), "a.mov", std::nullopt, std::nullopt, std::nullopt, TranscriptionItemOutcomeState::failed,
             "No audio track"}};
        auto deferred = job(BackgroundActivityKind::intelligence, BackgroundActivityState::deferred, "Visual Search");
        deferred.message = "Deferred because the battery is low.";
        // The ids differ on every run, so the records are kept for the tests to work out the
        // widget names from.
        m_records = {running, paused, done, failed, deferred};
        // The temporary stream closes at the end of this statement, so the history is fully on
        // disk before the tool is started.
        std::ofstream(m_history) << encodeBackgroundActivityRecords(m_records).dump();
    }

    // The offscreen platform lets Qt draw without a display. The config, data and runtime folders
    // point into the temporary folder, and the bus address names a socket that this fixture never
    // creates, which keeps the user's own settings and session bus out of the run.
    test::ToolResult run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args,
                                  {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"XDG_RUNTIME_DIR", m_folder.path().string()},
                                   {"XDG_CONFIG_HOME", (m_folder / "config").string()},
                                   {"XDG_DATA_HOME", (m_folder / "data").string()},
                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_folder / "no-bus").string()},
                                   {"TZ", "UTC"}},
                                  m_folder.path());
    }

    test::TempFolder m_folder;
    // Its initializer uses m_folder, so it must stay declared after it.
    std::filesystem::path m_history = m_folder / "jobs-history.json";
    std::vector<BackgroundActivityRecord> m_records;
};

TEST_F(JobsUiCommandTest, DrawsTheButtonAndThePanelAndPrintsTheWidgetTree) {
    const auto before = readText(m_history);
    const auto picture = m_folder / "jobs.png";
    // Fixing the time keeps the picture independent of the day the test runs. Counted from the
    // start of 2001 in UTC, 800000000 seconds is 2026-05-09 06:13:20, so the jobs began 29 hours,
    // 46 minutes and 40 seconds before this moment.
    const auto result = run({"jobs", "ui", "--history", m_history.string(), "--open", "--now", "2026-05-10T12:00:00Z",
                             "--screenshot", picture.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readText(m_history), before);  // the history is read, never rewritten

    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 520);

    // Standard output as a whole has to parse as JSON, so a stray message printed there would
    // break this test.
    const Json tree = json::parse(result.out);
    EXPECT_TRUE(tree["presented"].get<bool>());
    std::map<std::string, Json> named;
    // Nodes are stored by objectName and a later one replaces an earlier one of the same name. The
    // popover is visited second, so its node wins over a window node with an equal name.
    visit(tree["window"], [&](const Json& node) { named[node["objectName"].get<std::string>()] = node; });
    visit(tree["popover"], [&](const Json& node) { named[node["objectName"].get<std::string>()] = node; });
    ASSERT_TRUE(named.contains("jobs.button"));
    EXPECT_EQ(named["jobs.button"]["accessibleValue"], "Processing");
    EXPECT_EQ(named["jobs.button"]["toolTip"], "Show active processing, controls, and created files");
    ASSERT_TRUE(named.contains("jobs.panel"));
    EXPECT_TRUE(named["jobs.clear-settled"]["enabled"].get<bool>());
    for (const auto& record : m_records) EXPECT_TRUE(named.contains("background-activity-" + record.id.string()));
    // The running export is the one record given canPause, and the paused transcription the one
    // given canResume, so these two names show that each capability reaches its own row.
    EXPECT_TRUE(named.contains("jobs.activity.pause"));
    EXPECT_TRUE(named.contains("jobs.transcription.resume"));
    EXPECT_TRUE(named.contains("jobs.transcription.details"));
    EXPECT_TRUE(named.contains("jobs.state.deferred"));
    EXPECT_EQ(named["jobs.state.failed"]["accessibleName"], "Failed job");
}

TEST_F(JobsUiCommandTest, AScreenshotThatCannotBeWrittenFails) {
    // Nothing creates the "missing" folder, so the history loads normally and the failure comes
    // from writing the picture.
    const auto result = run({"jobs", "ui", "--history", m_history.string(), "--screenshot",
                             (m_folder / "missing" / "folder" / "jobs.png").string()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("could not write the screenshot"), std::string::npos) << result.err;
    const auto bad = m_folder / "bad.json";
    // This is well-formed JSON of the wrong shape, so the refusal has to come from reading the
    // records and not from parsing the text.
    std::ofstream(bad) << "{\"not\": \"records\"}";
    const auto refused = run({"jobs", "ui", "--history", bad.string(), "--screenshot", (m_folder / "x.png").string()});
    EXPECT_NE(refused.exitCode, 0);
    // The folder is writable, so the absent picture shows that a refused history is not drawn as
    // an empty panel.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "x.png"));
}

}  // namespace
}  // namespace tovrin
