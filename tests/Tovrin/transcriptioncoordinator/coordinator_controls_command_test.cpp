// End to end through the built tovrin-dev coordinator run: one-time
// batches, the folder controls at run events, a crash during a file and the
// launch that recovers it, and the hand-off to the next owner. Real stores,
// real decoding of generated tones, a scripted recogniser.
#include "Tovrin/library/library.h"
#include "tests/support/test_paths.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev";

// Wraps text in single quotes for the shell that popen and system start. A quote inside closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What one run of the tool left behind, already split into trace lines and final result. The exit
// code stays -1 when the shell could not be started or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    bool killed = false;
    std::vector<Json> traced;  // the --trace-phases lines
    Json result;               // the final JSON, null when the run printed none
    // The raw output with standard error mixed in, which the assertions print when they fail.
    std::string out;
};

// Gives each test its own root folder and a way to run the tool against it. Runs within a test
// share the support and config folders, so a second run finds the stores of the first, as a new
// launch would.
class CoordinatorControlsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-controlscmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // The canonical path matters because the database is searched by canonical_path: a
        // symbolic link in the temporary path would make these lookups find nothing.
        m_root = fs::canonical(pattern);
        m_support = m_root / "support";
        m_script = (m_root / "script.json").string();
        // The default script has one window with one phrase from 0.2 to 0.8 s. A test may
        // overwrite the file before it calls run.
        std::ofstream(m_script) << R"({"windows": [[{"runs": [{"text": "hello there", "start": 0.2, "end": 0.8}]}]]})";
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string folder(const std::string& name) {
        fs::create_directories(m_root / name);
        return (m_root / name).string();
    }
    // A tone the engine decodes for real, in windows of one second.
    std::string tone(const std::string& relative, double seconds = 3) {
        const auto path = (m_root / relative).string();
        fs::create_directories(fs::path(path).parent_path());
        // Writes a 440 Hz sine as 16-bit mono at 16 kHz. sox has to be installed, and the file
        // extension decides the format.
        const auto command = "sox -n -r 16000 -c 1 -b 16 " + quoted(path) + " synth " + std::to_string(seconds) +
                             " sine 440 2>/dev/null";
        // EXPECT is used because ASSERT needs a function that returns nothing. A failed sox is
        // reported here, and the test goes on with a path that may not exist.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // Runs the tool to its end and sorts its output. The options are added to the command line as
    // they are, so the caller has to quote paths that need it. Nothing here checks success; each
    // test asserts the exit code it expects.
    ToolRun run(const std::string& options) {
        // The driver's scheduler never finds the shared disk nearly full.
        const std::string command = "TOVRIN_DEV_ROOM_TO_SPARE=1 XDG_CONFIG_HOME=" + quoted((m_root / "xdg").string()) + " " + kTool +
                                    " coordinator run --support " + quoted(m_support.string()) + " --config " +
                                    quoted((m_root / "config").string()) + " --recognizer " +
                                    quoted("script:" + m_script) + " --locale en-US --window-seconds 1 --timeout 120 " +
                                    "--trace-phases " + options + " 2>&1";
        ToolRun r;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
        const int status = ::pclose(pipe);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The shell reports a child killed by a signal as 128 + the signal.
        r.killed = r.exitCode == 128 + SIGKILL;
        // The output mixes log lines, trace lines and the final result. A trace line is a complete
        // JSON object on one line, while the result is printed over several lines and starts with
        // a lone brace.
        std::istringstream lines(r.out);
        std::string line, rest;
        bool inResult = false;
        while (std::getline(lines, line)) {
            // Once the lone brace is seen, everything that follows belongs to the result,
            // including nested lines that start with a brace themselves.
            if (!inResult && line == "{") inResult = true;
            if (inResult) {
                rest += line + "\n";
            } else if (!line.empty() && line.front() == '{') {
                // A line that starts with a brace but is not valid JSON is dropped, so stray log
                // output does not fail the test.
                try {
                    r.traced.push_back(json::parse(line));
                } catch (...) {
                }
            }
        }
        if (!rest.empty()) {
            try {
                // If the text does not parse, the result stays null, and the test fails later
                // where it reads a field.
                r.result = json::parse(rest);
            } catch (...) {
            }
        }
        return r;
    }

    Json history() {
        std::ifstream in(m_support / "jobs-history.json");
        std::stringstream text;
        text << in.rdbuf();
        return json::parse(text.str());
    }

    // (kind, source, failure code) of the media's transcription events, oldest first.
    std::vector<std::vector<std::string>> events(const std::string& path) {
        // The path must be the one tone returned, as the query compares it exactly. A file the
        // library does not know gives an empty list.
        std::vector<std::vector<std::string>> out;
        const auto library = LibraryStore::open(m_support / LibraryStore::kFileName);
        library.read([&](Connection& c) {
            auto s = c.prepare(
                "SELECT e.event_kind, e.source, COALESCE(e.failure_code, '') FROM intelligence_events e"
                " JOIN asset_locations l ON l.asset_id = e.asset_id WHERE l.canonical_path = ?"
                " AND e.capability_id = 'transcription' ORDER BY e.event_id");
            s.bind(1, path);
            while (s.step()) out.push_back({s.columnText(0), s.columnText(1), s.columnText(2)});
        });
        return out;
    }
    // Joins state and failure code with a colon, so a file without a failure reads as "running:"
    // and a deferred one as "deferred:ownership-handoff". An empty string means that there is no
    // row for the file.
    std::string state(const std::string& path) {
        std::string out;
        const auto library = LibraryStore::open(m_support / LibraryStore::kFileName);
        library.read([&](Connection& c) {
            // COALESCE is needed because joining a NULL failure code with || would make the whole
            // value NULL.
            auto s = c.prepare("SELECT w.state || ':' || COALESCE(w.failure_code, '') FROM intelligence_state w"
                               " JOIN asset_locations l ON l.asset_id = w.asset_id WHERE l.canonical_path = ?"
                               " AND w.capability_id = 'transcription'");
            s.bind(1, path);
            if (s.step()) out = s.columnText(0);
        });
        return out;
    }
    // Lists the phases a job went through, in order. The same phase reported several times in a
    // row counts once, but one that comes back later is listed again.
    static std::vector<std::string> phasesOf(const ToolRun& r, const std::string& title) {
        std::vector<std::string> phases;
        for (const auto& line : r.traced)
            if (line.value("title", "") == title && line.at("phase").is_string()) {
                const auto phase = line.at("phase").get<std::string>();
                if (phases.empty() || phases.back() != phase) phases.push_back(phase);
            }
        return phases;
    }
    static bool has(const std::vector<std::string>& list, const std::string& value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    }
    // Returns the first job with the title, or a JSON null if there is none.
    static Json job(const Json& jobs, const std::string& title) {
        for (const auto& record : jobs)
            if (record.value("title", "") == title) return record;
        return nullptr;
    }

    // The support folder holds the library and the job history. One test deletes it between two
    // runs to start with empty stores.
    fs::path m_root, m_support;
    std::string m_script;
};

TEST_F(CoordinatorControlsCommand, OneTimeBatchRunsAsOneJobWithItsTitleMagnitudeAndPhases) {
    const auto a = tone("Picked/a.wav");
    const auto b = tone("Picked/b.wav");
    // The files are given in the order b, a and a third that does not exist. The title and the
    // first phase must count two files.
    const auto r = run("--once " + quoted(b) + " " + quoted(a) + " " + quoted((m_root / "Picked/gone.wav").string()));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const Json record = job(history(), "Transcribe 2 Selected Files");
    ASSERT_TRUE(record.is_object()) << r.out;
    EXPECT_EQ(record.at("magnitude"), "One-time transcription");
    EXPECT_EQ(record.at("kind"), "transcription");
    EXPECT_EQ(record.at("state"), "succeeded");
    // The names appear as a then b, although b was given first.
    EXPECT_EQ(record.at("message"), "Completed: a.wav, b.wav.");
    const auto phases = phasesOf(r, "Transcribe 2 Selected Files");
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "2 queued");
    for (const auto& path : {a, b}) {
        EXPECT_EQ(r.result.at("statuses").at(path).at("kind"), "transcribed") << path;
        EXPECT_TRUE(fs::exists(path + ".transcript.json"));
    }
}

TEST_F(CoordinatorControlsCommand, ACrashDuringAFileIsRecoveredByTheNextLaunch) {
    // Twelve seconds in windows of one second leave most of the file undone when the first
    // progress arrives, so the exit falls in the middle of the work.
    const auto a = tone("Picked/long.wav", 12);
    const auto crashed = run("--once " + quoted(a) + " --at first-progress:exit");
    ASSERT_TRUE(crashed.killed) << crashed.exitCode << crashed.out;
    // The killed process could not tidy up, so the database still says that the file is running.
    // This is the state the next launch has to recognise.
    EXPECT_EQ(state(a), "running:");

    // No file or folder is named this time, so the work can come only from what the first run
    // stored.
    const auto relaunched = run("");
    ASSERT_EQ(relaunched.exitCode, 0) << relaunched.out;
    const auto all = events(a);
    // The search needs both events next to each other in this order: the launch first marks the
    // file as interrupted, then queues it again.
    const std::vector<std::vector<std::string>> recovery{{"deferred", "transcription-launch", "interrupted"},
                                                         {"queued", "transcription-interrupted-recovery", ""}};
    const auto found = std::search(all.begin(), all.end(), recovery.begin(), recovery.end());
    ASSERT_NE(found, all.end()) << relaunched.out;
    EXPECT_EQ(state(a), "succeeded:");
    EXPECT_TRUE(fs::exists(a + ".transcript.json"));
}

TEST_F(CoordinatorControlsCommand, AHandOffDefersTheJobsAndTheNextOwnerFinishesTheWork) {
    const auto watched = folder("Watched");
    tone("Watched/w1.wav", 4);
    tone("Watched/w2.wav", 4);
    const auto picked = tone("Picked/one-time.wav", 4);
    // The hand-off comes at the first progress, when one file is being worked on and others still
    // wait.
    const auto before = run("--enable " + quoted(watched) + " --once " + quoted(picked) + " --at first-progress:quiesce");
    ASSERT_EQ(before.exitCode, 0) << before.out;
    const std::string message =
        "Transcription transferred to the next intelligence owner. Completed transcripts were kept, and remaining"
        " files will resume automatically.";
    int deferred = 0;
    // After the hand-off no job may be left as running, since the process that ran it has ended.
    // Deferred jobs carry the message that tells the user the work will resume.
    for (const auto& record : history()) {
        EXPECT_NE(record.at("state"), "running") << record.dump();
        if (record.at("state") == "deferred") {
            EXPECT_EQ(record.at("message"), message);
            ++deferred;
        }
    }
    // The one-time job at least; the folder's job too when its first request was in before the hand-off.
    EXPECT_EQ(job(history(), "Transcribe one-time.wav").at("state"), "deferred");
    EXPECT_GE(deferred, 1);
    int handedOff = 0;
    for (const auto& path : {picked, (m_root / "Watched/w1.wav").string(), (m_root / "Watched/w2.wav").string()}) {
        const auto all = events(path);
        // Finds the file that was running at the hand-off, as that one alone gets this event.
        // Files that were still waiting do not.
        if (std::find(all.begin(), all.end(),
                      std::vector<std::string>{"deferred", "transcription-owner-handoff", "ownership-handoff"}) !=
            all.end()) {
            ++handedOff;
            // The old owner leaves the running item deferred; only the next owner queues it again.
            EXPECT_EQ(state(path), "deferred:ownership-handoff") << path;
        }
    }
    // Exactly one of the three files was being worked on, whichever the scheduler had picked.
    EXPECT_EQ(handedOff, 1) << before.out;

    // The one-time file is not named again, yet it must finish too: its request is read back from
    // the stores of the first run.
    const auto after = run("--enable " + quoted(watched));
    ASSERT_EQ(after.exitCode, 0) << after.out;
    for (const auto& path : {picked, (m_root / "Watched/w1.wav").string(), (m_root / "Watched/w2.wav").string()}) {
        EXPECT_EQ(state(path), "succeeded:") << path;
        EXPECT_TRUE(fs::exists(path + ".transcript.json")) << path;
    }
}

// Queues three files of one folder first, then adds a second folder and raises it with run-now.
// The order of the stored claim events shows whether the raised file overtook the older ones.
TEST_F(CoordinatorControlsCommand, RunNowRaisesTheFoldersWorkWhichIsClaimedNext) {
    const auto first = folder("First");
    const auto later = folder("Later");
    tone("First/f1.wav", 10);
    tone("First/f2.wav", 10);
    tone("First/f3.wav", 10);
    // First's files are queued (and not run: the device is in low-power mode) before Later's.
    const auto device = (m_root / "low-power.json").string();
    std::ofstream(device) << R"({"thermal": "nominal", "lowPowerMode": true, "memoryPressure": "normal",
        "powerSource": "external", "availableDiskBytes": 100000000000, "volumeAvailable": true,
        "playbackActive": false, "sleeping": false, "activeProcessorCount": 8})";
    // In low-power mode the run ends with the files queued. They stay in the support folder and
    // wait there for the second run.
    ASSERT_EQ(run("--enable " + quoted(first) + " --device " + quoted(device)).exitCode, 0);
    const auto raised = tone("Later/l1.wav", 3);
    // The second run has no device file and can work on the queue. The files of First last 10 s
    // and the raised one 3 s, so older work should remain when the raise comes.
    const auto r = run("--enable " + quoted(later) + " --at settled:1:run-now:" + later);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto raisedEvents = events(raised);
    const auto runNow = std::find(raisedEvents.begin(), raisedEvents.end(),
                                  std::vector<std::string>{"run-now", "jobs-run-now", ""});
    ASSERT_NE(runNow, raisedEvents.end()) << r.out;
    // After the raise, the raised file is claimed before the folder files that were queued ahead of it.
    const auto library = LibraryStore::open(m_support / LibraryStore::kFileName);
    // Event ids grow with time, so the id of the run-now event splits the claims into those before
    // and those after the raise.
    std::int64_t raisedAt = 0;
    std::vector<std::string> claimedAfter;
    library.read([&](Connection& c) {
        auto e = c.prepare("SELECT e.event_id FROM intelligence_events e JOIN asset_locations l ON l.asset_id = e.asset_id"
                           " WHERE e.event_kind = 'run-now' AND l.canonical_path = ?");
        e.bind(1, raised);
        if (e.step()) raisedAt = e.columnInt64(0);
        auto s = c.prepare("SELECT l.canonical_path FROM intelligence_events e JOIN asset_locations l"
                           " ON l.asset_id = e.asset_id WHERE e.event_kind = 'running' AND e.event_id > ?"
                           " ORDER BY e.event_id");
        s.bind(1, raisedAt);
        while (s.step()) claimedAfter.push_back(s.columnText(0));
    });
    const auto raisedClaim = std::find(claimedAfter.begin(), claimedAfter.end(), raised);
    // Also needed for std::next below, which must not be applied to the end of the list.
    ASSERT_NE(raisedClaim, claimedAfter.end()) << r.out;
    // At most the claim that was already under way when the raise was written comes first; older folder work
    // still waits after it.
    EXPECT_LE(std::distance(claimedAfter.begin(), raisedClaim), 1) << r.out;
    // Guards against an empty success: if the older files had been done before the raise, coming
    // first would prove nothing. The lambda tests whether the path starts with the first folder.
    EXPECT_TRUE(std::any_of(std::next(raisedClaim), claimedAfter.end(),
                            [&](const std::string& path) { return path.rfind(first, 0) == 0; }))
        << "no older folder work was left to wait";
}

// Covers two controls in separate runs: a pause that is lifted again, and a stop whose setting
// cannot be stored. Both are followed through the phase texts of the folder's job.
TEST_F(CoordinatorControlsCommand, PauseThenResumeAndAStopThatCannotBeSaved) {
    const auto watched = folder("Watched");
    tone("Watched/a.wav", 3);
    tone("Watched/b.wav", 3);
    tone("Watched/c.wav", 3);
    // The pause comes at the first progress and the resume when the tool is idle, which it can
    // reach because the paused files are not claimed.
    const auto paused = run("--enable " + quoted(watched) + " --at first-progress:pause:" + watched +
                            " --at idle:resume:" + watched);
    ASSERT_EQ(paused.exitCode, 0) << paused.out;
    const auto phases = phasesOf(paused, "Transcribe Watched");
    EXPECT_TRUE(has(phases, "Pausing\u2026")) << paused.out;
    // The number of remaining files depends on how far the run got, so the start and the end of
    // the text are checked but not the count.
    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const std::string& p) {
        return p.rfind("Paused \u00B7 ", 0) == 0 && p.find(" remaining") != std::string::npos;
    })) << paused.out;
    EXPECT_TRUE(has(phases, "Resuming\u2026")) << paused.out;
    EXPECT_EQ(job(paused.result.at("jobs"), "Transcribe Watched").at("state"), "succeeded") << paused.out;

    // Clears the library and the job history for the second part. The config folder lies beside
    // the support folder and is kept.
    fs::remove_all(m_support);
    const auto other = folder("Refused");
    tone("Refused/a.wav", 3);
    tone("Refused/b.wav", 3);
    // Saving the settings is made to fail, so the stop requested at the first progress cannot take
    // effect.
    const auto refused = run("--enable " + quoted(other) + " --fail-at settings-save --at first-progress:stop:" + other);
    ASSERT_EQ(refused.exitCode, 0) << refused.out;
    // The job first shows that it is cancelling and then that the stop failed. As the folder is
    // still on, its files are finished and the job ends as succeeded.
    EXPECT_TRUE(has(phasesOf(refused, "Transcribe Refused"), "Cancelling\u2026")) << refused.out;
    EXPECT_TRUE(has(phasesOf(refused, "Transcribe Refused"), "Stop failed \u00B7 transcription is still on"))
        << refused.out;
    EXPECT_EQ(job(refused.result.at("jobs"), "Transcribe Refused").at("state"), "succeeded") << refused.out;
}

TEST_F(CoordinatorControlsCommand, RetryFailedQueuesTheFailedFilesOfAnEnabledFolderAgain) {
    // Recognition fails for every file: each ends failed.
    std::ofstream(m_script) << R"({"results": [], "failure": "the recogniser broke"})";
    const auto watched = folder("Watched");
    const auto a = tone("Watched/a.wav", 2);
    const auto b = tone("Watched/b.wav", 2);
    // Idle is reached once both files have failed, so the retry finds them in that state.
    const auto r = run("--enable " + quoted(watched) + " --at idle:retry-failed");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const auto& path : {a, b}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(r.result.at("statuses").at(path).at("kind"), "failed");
        // Counts how often the file was claimed: once in the first pass and once after the retry.
        // The script fails both times, so the final status is still failed, and a count of 2 shows
        // that no further attempts follow.
        int claims = 0;
        for (const auto& e : events(path))
            if (e[0] == "running") ++claims;
        EXPECT_EQ(claims, 2) << r.out;
    }
}

}  // namespace
