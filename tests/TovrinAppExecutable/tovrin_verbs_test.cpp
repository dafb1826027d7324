// The built tovrin as a caller outside sees it, with no display at all
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): the install-time
// commands and their exit codes with the launch intervals already begun,
// Get Transcript against the exports tovrin-dev writes and every failure it
// reports, the catalogue of actions, and the verbs' usage errors.
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tool_runner.h"
#include "tests/support/wait_deadline.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Starts the built program as a separate process and judges it by exit code, standard output,
// standard error and the files it leaves. The fixture gives each test a temporary home and a bare
// environment; transcribed() fills its Media folder through ffmpeg and tovrin-dev, and tovrin()
// then runs the program inside that folder. Exit code 0 stands for success, 1 for a request that
// was understood but failed, and 2 for a command line that was refused.
struct ProcessRun {
    // Stays apart from the codes 0, 1 and 2 expected below, so a run that did not end normally
    // cannot pass for one of them.
    int exitCode = -1;
    std::string out;
    std::string err;
};

class TovrinVerbs : public ::testing::Test {
protected:
    // Both folders must exist before a process starts: Media is its working directory and home its
    // HOME. The config folder is not made here, so finding something in it later means the program
    // wrote it.
    void SetUp() override {
        fs::create_directories(m_home / "home");
        fs::create_directories(m_home / "Media");
    }

    // The caller's environment: its own home and data, no display, no XDG_* but those.
    QProcessEnvironment environment(const std::map<std::string, std::string>& extra = {}) const {
        // Starts empty and does not inherit, so a variable that is not inserted below is absent
        // for the child. The check for XDG_RUNTIME_DIR at the end relies on this.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString((m_home / "home").string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((m_home / "config").string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((m_home / "data").string()));
        const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
        // Sanitizer options set for the test run would be lost in an empty environment, so they
        // are passed on when present.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (outer.contains(QString::fromLatin1(name))) env.insert(QString::fromLatin1(name), outer.value(QString::fromLatin1(name)));
        // Inserted last, so a test's own value replaces a default of the same name.
        for (const auto& [name, value] : extra) env.insert(QString::fromStdString(name), QString::fromStdString(value));
        return env;
    }

    // Arguments go to the process as a list without a shell, so they need no quoting. A bare name
    // such as "talk.m4a" is found because the process runs in Media.
    ProcessRun tovrin(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra = {}) const {
        QProcess process;
        process.setProcessEnvironment(environment(extra));
        process.setWorkingDirectory(QString::fromStdString((m_home / "Media").string()));
        QStringList list;
        for (const auto& argument : arguments) list << QString::fromStdString(argument);
        process.start(QString::fromUtf8(TOVRIN_BINARY_DIR) + QStringLiteral("/bin/tovrin"), list);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(process.waitForFinished(test::eventWaitMs()));
        // A crash also has an exit code of sorts, so the code is used only after a normal exit and
        // -1 otherwise.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }

    // Uses the same HOME as tovrin(). The optional input carries the document that "sidecar write"
    // stores.
    test::ToolResult tovrinDev(const std::vector<std::string>& arguments, const std::optional<std::string>& input = {}) const {
        return test::runTovrinDev(arguments, {{"HOME", (m_home / "home").string()}}, m_home.path(), input);
    }

    // A lavfi file with a two-segment sidecar written by tovrin-dev.
    fs::path transcribed(const std::string& name) const {
        const fs::path media = m_home / "Media" / name;
        // One second of a sine tone is enough, since the words come from the document below. The
        // path is quoted because the ffmpeg arguments are a single string.
        test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=1 " + test::shellQuote(media.string()));
        // fullText joins the two parts with a blank, while the program is expected to print one
        // segment per line, so the output shows which of the two it used. The characters <, > and
        // & are there because WebVTT text has to escape < and &.
        const nlohmann::json document{
            {"schemaVersion", 4},
            {"engine", "pocketsphinx"},
            {"sourceURL", media.string()},
            {"languageCode", "en-US"},
            {"createdAt", "2026-01-02T03:04:05Z"},
            {"durationSeconds", 1},
            {"processingSeconds", 0.5},
            {"fullText", "Hello there, <world> & you"},
            {"segments",
             {{{"index", 0}, {"startSeconds", 0}, {"durationSeconds", 0.4}, {"text", "Hello there,"}},
              {{"index", 1}, {"startSeconds", 0.5}, {"durationSeconds", 0.5}, {"text", "<world> & you"}}}}};
        const auto written = tovrinDev({"sidecar", "write", media.string()}, document.dump());
        EXPECT_EQ(written.exitCode, 0) << written.err;
        return media;
    }

    // Each test has its own fixture object and so its own folder; sidecars and settings do not
    // carry over from one test to the next.
    test::TempFolder m_home;
};

TEST_F(TovrinVerbs, InstallCommandsEndTheProcessBeforeAnyWindow) {
    const std::string disableLine = "The background-intelligence disable command accepts no additional arguments.\n";
    const std::string handoffLine = "The installed-agent handoff accepts no additional arguments.\n";
    struct Row {
        std::vector<std::string> arguments;
        std::string line;
    };
    // The flag counts wherever it stands, also after a file path, and one extra argument of any
    // kind is enough for a refusal.
    const std::vector<Row> rows{
        {{"--install-disable-background-intelligence", "extra"}, disableLine},
        {{"/m/a.mov", "--install-disable-background-intelligence"}, disableLine},
        {{"--release-settle-background-agent", "--ui-testing"}, handoffLine},
        // Both: the disable command sees the other flag; the hand-off never runs.
        {{"--install-disable-background-intelligence", "--release-settle-background-agent"}, disableLine},
        {{"--release-settle-background-agent", "--install-disable-background-intelligence"}, disableLine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.front() + " " + row.arguments.back());
        const ProcessRun run = tovrin(row.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, row.line);
        EXPECT_EQ(run.out, "");
    }
    // Looked at before the accepted run below, so it speaks for the refused rows alone.
    EXPECT_FALSE(fs::exists(m_home / "config" / "autostart")) << "no login item was touched";

    // Without other arguments the command succeeds, and in a fresh home it reports that there was
    // nothing left to disable.
    const ProcessRun alone = tovrin({"--install-disable-background-intelligence"});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(nlohmann::json::parse(alone.out).at("status"), "already-disabled");
}

TEST_F(TovrinVerbs, TheLaunchIntervalsBeginBeforeTheCommandRuns) {
    const fs::path trace = m_home / "trace.json";
    // Uses a command line that is refused with code 2, to show that the intervals begin even when
    // the process ends this early. The trace file must then already be complete JSON.
    const ProcessRun run = tovrin({"--install-disable-background-intelligence", "--release-settle-background-agent"},
                           {{"TOVRIN_TRACE", trace.string()}});
    EXPECT_EQ(run.exitCode, 2);
    std::ifstream in(trace);
    const nlohmann::json events = nlohmann::json::parse(in);
    // ASSERT, because the loop reads events 0 to 3. Further events may follow them.
    ASSERT_GE(events.size(), 4U);
    const std::vector<std::string> names{"LaunchDelegateReady", "LaunchSceneReady", "LaunchFirstFrame", "LaunchFirstContent"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(events[i].at("name"), names[i]) << "the first events of the process";
        // In the trace event format "b" marks the beginning of an asynchronous interval. Ends are
        // not checked.
        EXPECT_EQ(events[i].at("ph"), "b");
        EXPECT_EQ(events[i].at("cat"), "LaunchPerformance");
    }
}

TEST_F(TovrinVerbs, GetTranscriptPrintsTheTextOrTheExportsBytes) {
    const fs::path media = transcribed("talk.m4a");
    // The file is named in three ways in this test: relative to the working directory here, then
    // as a file URL, then as a full path.
    const ProcessRun plain = tovrin({"--action", "get-transcript", "talk.m4a"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "Hello there,\n<world> & you") << "no line feed added";
    EXPECT_EQ(plain.err, "");

    const ProcessRun json = tovrin({"--action", "get-transcript", "--json", "file://" + media.string()});
    EXPECT_EQ(json.exitCode, 0);
    // Compared as parsed values, so spacing and the order of the keys do not matter.
    EXPECT_EQ(nlohmann::json::parse(json.out), (nlohmann::json{{"ok", true}, {"text", "Hello there,\n<world> & you"}}));

    // Pairs the name tovrin takes with the one tovrin-dev takes; they differ only for WebVTT,
    // "webVTT" against "vtt".
    for (const auto& [format, devFormat] : std::map<std::string, std::string>{{"srt", "srt"}, {"webVTT", "vtt"}, {"json", "json"}}) {
        SCOPED_TRACE(format);
        const ProcessRun exported = tovrin({"--action", "get-transcript", "--format", format, media.string()});
        const auto reference = tovrinDev({"transcript", "export", "--format", devFormat, media.string()});
        // Must stop here on failure, or two empty outputs could count as equal.
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        EXPECT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(exported.out, reference.out);
    }
}

TEST_F(TovrinVerbs, GetTranscriptFailuresSayWhyAndChangeNothing) {
    // No row asks for this file. It is there so that the comparison at the end also covers a good
    // file with its sidecar.
    transcribed("kept.m4a");
    test::runFfmpeg("-f lavfi -i sine=duration=0.5 " + test::shellQuote((m_home / "Media" / "bare.wav").string()));
    std::ofstream(m_home / "Media" / "broken.wav") << "x";
    // The sidecar is cut off in the middle of its JSON. The program reports it as noTranscript,
    // the same as bare.wav, which has no sidecar.
    std::ofstream(m_home / "Media" / "broken.wav.transcript.json") << "{\"schemaVersion\":4,\"segments\":[";
    transcribed("gone.m4a");
    // Only the media file goes and its sidecar stays, so the row for it shows that an absent file
    // is reported even when a transcript could still be read.
    fs::remove(m_home / "Media" / "gone.m4a");

    struct Row {
        std::string file;
        std::string error;
        std::string message;
    };
    const std::vector<Row> rows{
        {"missing.m4a", "fileUnavailable", "The file is not available on this computer."},
        {"gone.m4a", "fileUnavailable", "The file is not available on this computer."},
        {"https://example.com/a.m4a", "fileUnavailable", "The file is not available on this computer."},
        {"bare.wav", "noTranscript", "bare.wav has no transcript yet. Transcribe it first."},
        {"broken.wav", "noTranscript", "broken.wav has no transcript yet. Transcribe it first."},
    };
    // Names and write times of everything in Media. Comparing the two maps finds a file that was
    // added, removed or written again.
    std::map<std::string, fs::file_time_type> before;
    for (const auto& entry : fs::directory_iterator(m_home / "Media")) before[entry.path().filename()] = entry.last_write_time();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // SRT is asked for, yet a failure still prints a JSON object to standard output, with the
        // bare message and a line feed on standard error.
        const ProcessRun run = tovrin({"--action", "get-transcript", "--format", "srt", row.file});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(nlohmann::json::parse(run.out),
                  (nlohmann::json{{"ok", false}, {"error", row.error}, {"message", row.message}}));
        EXPECT_EQ(run.err, row.message + "\n");
    }
    std::map<std::string, fs::file_time_type> after;
    for (const auto& entry : fs::directory_iterator(m_home / "Media")) after[entry.path().filename()] = entry.last_write_time();
    EXPECT_EQ(after, before);
}

TEST_F(TovrinVerbs, TheCatalogueAndTheUsageErrors) {
    const ProcessRun list = tovrin({"--list-actions"});
    EXPECT_EQ(list.exitCode, 0);
    const auto catalogue = nlohmann::json::parse(list.out);
    ASSERT_EQ(catalogue.at("actions").size(), 3U);
    for (const auto& action : catalogue.at("actions"))
        for (const auto& phrase : action.at("shortcut").at("phrases")) {
            const std::string text = phrase.get<std::string>();
            const std::string token = catalogue.at("applicationNameToken").get<std::string>();
            // The first place the token is found must be where the last token-length characters
            // begin: in a phrase of 20 characters with a token of 8 that is 12. The token thus
            // ends the phrase and does not appear earlier in it.
            EXPECT_EQ(text.find(token), text.size() - token.size()) << text;
        }

    // "vtt" is refused here although tovrin-dev takes it. Refusals leave standard output empty, so
    // a caller reading it never gets usage text in place of a result.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--action", "get-transcript", "--format", "vtt", "a.m4a"},
             {"--action", "get-transcript"},
             {"--action", "open"},
             {"--action", "transcribe-once"},
             {"--action", "rename", "a"},
         }) {
        SCOPED_TRACE(arguments.back());
        const ProcessRun run = tovrin(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: tovrin"), std::string::npos);
    }

    // Nothing to send without a file path, and nowhere to send it without a runtime folder.
    const ProcessRun noPath = tovrin({"--action", "transcribe-once", "https://example.com/a.wav"});
    // The command line is well formed, so this is a failure with code 1 and not a usage error with
    // code 2.
    EXPECT_EQ(noPath.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(noPath.out).at("error"), "fileUnavailable");
    const ProcessRun noChannel = tovrin({"--action", "transcribe-once", "a.wav"});
    EXPECT_EQ(noChannel.exitCode, 1);
    // The message has to name the variable, since that is what the caller must set before the
    // request can be sent.
    EXPECT_NE(noChannel.err.find("XDG_RUNTIME_DIR"), std::string::npos) << noChannel.err;
}

}  // namespace
}  // namespace tovrin
