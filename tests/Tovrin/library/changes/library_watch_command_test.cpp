// The change-monitoring commands of the built tovrin-dev.
#include "../census_test_support.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tovrin::test {
namespace {

namespace fs = std::filesystem;

// The scratch folder must stay the first member, because the initialiser of env builds its paths
// from it. The XDG variables point the tool's data, config and runtime folders into that temporary
// folder instead of the user's own.
class WatchCommandTest : public ::testing::Test {
protected:
    TempDir scratch;
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", (scratch / "data").string()},
                                           {"XDG_CONFIG_HOME", (scratch / "config").string()},
                                           {"XDG_RUNTIME_DIR", scratch.path().string()}};
    ToolResult run(const std::vector<std::string>& args) { return runTovrinDev(args, env, scratch.path()); }
};

TEST_F(WatchCommandTest, WatchWithoutRootsFails) {
    const auto r = run({"library", "watch"});
    EXPECT_NE(r.exitCode, 0);
    // The whole of stderr is compared, so the tool's name prefix, the closing newline and the
    // absence of any other output are all part of the rule.
    EXPECT_EQ(r.err, "tovrin-dev: FSEvents requires at least one monitored root.\n");
}

// The folder is registered but never created, so the pass has to fail. The failure is reported to
// the caller only: the stored availability must stay as it was before the pass.
TEST_F(WatchCommandTest, APassThatCannotLocateItsFolderLeavesItsAvailability) {
    // Only the parent exists and can be resolved, so the missing name is appended to its real path
    // by hand.
    const std::string gone = realPathOf(scratch.path()) + "/Gone";
    std::string id;
    {
        // The inner scope closes this store before the tool opens the same file from another
        // process.
        LibraryStore store = LibraryStore::open(scratch / "library.sqlite");
        id = store.setCapability("transcription", true, gone, {}, at("2025-01-01 00:00:00.000"));
    }
    const auto r = run({"library", "pass", (scratch / "library.sqlite").string(), id});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err, std::string("tovrin-dev: ") + DirectoryCensusError::unavailableRoot(gone).what() + "\n");
    LibraryStore store = LibraryStore::open(scratch / "library.sqlite");
    store.read([&](Connection& c) { EXPECT_EQ(rows(c, "SELECT availability FROM monitored_directories")[0][0], "available"); });
}

TEST_F(WatchCommandTest, ObserveAnswersEventsAndPrintsTheCounters) {
    fs::create_directory(scratch / "A");
    {
        LibraryStore store = LibraryStore::open(scratch / "library.sqlite");
        store.setCapability("transcription", true, realPathOf(scratch / "A"), {}, at("2025-01-01 00:00:00.000"));
        // D is never created on disk. It is registered and then marked denied, which gives the run
        // one folder to observe and one to leave alone.
        const auto denied = store.setCapability("transcription", true, realPathOf(scratch.path()) + "/D", {},
                                                at("2025-01-01 00:00:00.000"));
        store.setDirectoryAvailability(denied, LibraryDirectoryAvailability::denied);
    }
    // The blank middle line must be skipped: three lines go in, yet two answers and a count of two
    // received events come out.
    std::ofstream(scratch / "events.jsonl") << R"({"event":"volumeUnmounted","mountPath":"/media/elsewhere"})" << "\n"
                                            << "\n"
                                            << R"({"event":"didWake"})" << "\n";
    const auto r = run({"library", "observe", (scratch / "library.sqlite").string(), "--events",
                        (scratch / "events.jsonl").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Json> lines;
    std::istringstream in(r.out);
    // Each output line must be a JSON document of its own, since parse throws on anything else.
    // Lines with an "event" key are answers to events; the counters come last.
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    std::vector<Json> answers;
    for (const auto& line : lines)
        if (line.contains("event")) answers.push_back(line);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["event"]["event"], "volumeUnmounted");
    EXPECT_EQ(answers[0]["selected"], 0);
    // Waking selects folders that are offline or missing. Here A is available and D is denied, so
    // neither counts.
    EXPECT_EQ(answers[1]["selected"], 0);
    const Json& counters = lines.back();
    EXPECT_EQ(counters["receivedLifecycleEvents"], 2);
    EXPECT_EQ(counters["startedPasses"], 1);  // the denied folder is never observed
    // The one started pass may have settled or been cancelled by the time the tool ends, depending
    // on timing. Only the sum is fixed, so the sum is what gets checked.
    EXPECT_EQ(counters["cancelledPasses"].get<int>() + counters["settledPasses"].get<int>(), 1);
    for (const char* key : {"selectedRoots", "coalescedLifecycleEvents"}) EXPECT_EQ(counters[key], 0) << key;
}

// The store is opened and dropped at once just to create the library file. The event line is
// well-formed JSON, so the refusal has to come from the event's name and not from parsing.
TEST_F(WatchCommandTest, ObserveRefusesABadEventLine) {
    { LibraryStore store = LibraryStore::open(scratch / "library.sqlite"); }
    std::ofstream(scratch / "events.jsonl") << R"({"event":"volumeExploded"})" << "\n";
    const auto r = run({"library", "observe", (scratch / "library.sqlite").string(), "--events",
                        (scratch / "events.jsonl").string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("unknown event"), std::string::npos) << r.err;
}

TEST_F(WatchCommandTest, SelectRootsPrintsTheFoldersAnEventSelects) {
    std::ofstream(scratch / "folders.json") << R"([
        {"directoryID": "clips", "canonicalPath": "/Volumes/Media/Clips", "availability": "missing"},
        {"directoryID": "archive", "canonicalPath": "/Volumes/MediaArchive", "availability": "offline"},
        {"directoryID": "away", "canonicalPath": "/srv/Away", "volumeIdentifier": "uuid-1", "availability": "offline"},
        {"directoryID": "live", "canonicalPath": "/Volumes/Media/Live"}])";
    const std::string folders = (scratch / "folders.json").string();
    // A mount selects unavailable folders below the mount path, or on the volume with the same
    // identifier wherever its path lies: "away" matches uuid-1 although it is under /srv.
    // MediaArchive shares only leading letters with /Volumes/Media and must not match. An unmount
    // picks folders still available, and "live" counts as such because it names no availability.
    // The wake row expects IDs in sorted order, not in file order.
    const struct {
        const char* event;
        // An event that selects nothing prints an empty array, so that row needs Json::array();
        // empty braces would make a null value and never compare equal.
        Json selected;
    } rows[] = {
        {R"({"event": "volumeMounted", "mountPath": "/Volumes/Media"})", {"clips"}},
        {R"({"event": "volumeMounted", "mountPath": "/Volumes/Other", "volumeIdentifier": "uuid-1"})", {"away"}},
        {R"({"event": "volumeUnmounted", "mountPath": "/Volumes/Media", "volumeIdentifier": null})", {"live"}},
        {R"({"event": "didWake"})", {"archive", "away", "clips"}},
        {R"({"event": "willSleep"})", Json::array()},
    };
    for (const auto& row : rows) {
        std::ofstream(scratch / "event.json") << row.event;
        const auto r = run({"library", "select-roots", "--event", (scratch / "event.json").string(), "--directories", folders});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Json::parse(r.out), (Json{{"selected", row.selected}})) << row.event;
    }
    // The event file still holds the last row of the table, a valid willSleep, so the failure can
    // only come from the unknown availability in this folder list.
    std::ofstream(scratch / "bad.json") << R"([{"directoryID": "x", "canonicalPath": "/x", "availability": "lost"}])";
    const auto r = run({"library", "select-roots", "--event", (scratch / "event.json").string(), "--directories",
                        (scratch / "bad.json").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("availability is available, offline, missing or denied"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tovrin::test
