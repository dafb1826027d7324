// tovrin-dev watch controller run over real files: the Moment Watch
// database, a transcript index, the backup file and the diagnostic journal,
// checked from outside as a script would.
#include "tests/Tovrin/momentwatch/watch_tool_fixture.h"

#include "Tovrin/database/database.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

const char* kTalksID = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";
const char* kOffID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class WatchControllerRun : public test::WatchToolTest {
protected:
    // A separate connection to the database file bypasses the controller, so the result shows what
    // was committed and not what the tool printed. Rows come back in ascending sidebar_order, and
    // an empty table gives an empty vector.
    std::vector<std::string> storedOrder() const {
        Connection db = Connection::open(m_watches);
        std::vector<std::string> ids;
        Statement select = db.prepare("SELECT id FROM moment_watches ORDER BY sidebar_order");
        while (select.step()) ids.push_back(select.columnText(0));
        return ids;
    }
};

// One script covers the life of two watches. Line n of the output belongs to step n, so the checks
// below address steps by index, and adding or moving a step shifts every later index.
TEST_F(WatchControllerRun, CommandsReachTheDatabaseAndTheBackupRestoresWithoutDuplicates) {
    fs::create_directories(m_talks);
    // Three segments contain "budget": two in a.mov, kept apart by the filler, and one in b.mov.
    // That is where the summary of 3 raw segments, 3 moments and 2 files comes from.
    index(m_talks + "/a.mov", m_talks, {"budget one", "filler", "budget two"});
    index(m_talks + "/b.mov", m_talks, {"the budget"});
    const std::string backup = m_root + "/watches.tovrinbackup";
    const Json steps = Json::array({
        "load",
        Json{{"step", "create"}, {"definition", definition(kTalksID, "Talks", "budget", m_talks)}},
        Json{{"step", "create"}, {"definition", definition(kOffID, "Elsewhere", "budget", m_root + "/off")}},
        Json{{"step", "rename"}, {"id", kTalksID}, {"name", "  Budget talks "}},
        Json{{"step", "reorder"}, {"ids", {kOffID, kTalksID}}},
        "backup " + backup,
        "delete " + std::string(kOffID),
        "restore " + backup,
        Json{{"step", "update"}, {"definition", definition("00000000-0000-4000-8000-000000000001", "Nobody", "x", m_talks)}},
        "load",  // never reached
    });
    const test::ToolResult result = runScript(steps);
    // The update names an id that no loaded watch has. Its failure ends the script, sets the exit
    // code to 1 and puts the step's name on the error stream.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("update"), std::string::npos) << result.err;
    const std::vector<Json> out = test::jsonLines(result.out);
    // Ten steps give nine lines: the failing update still prints one, the load after it prints
    // none.
    ASSERT_EQ(out.size(), 9u) << result.out;

    EXPECT_EQ(out[0]["state"]["orderedIDs"], Json::array());
    const Json& created = out[2]["state"];
    EXPECT_EQ(created["orderedIDs"], (Json{kTalksID, kOffID}));
    const Json& talks = created["watches"][0];
    // The first watch's folder was indexed and the second's was not. So the first is available and
    // current, while the second is unavailable and stays stale.
    EXPECT_EQ(talks["coverage"], (Json{{"kind", "available"}}));
    EXPECT_EQ(talks["freshness"], (Json{{"kind", "current"}}));
    EXPECT_EQ(talks["summary"], (Json{{"rawSegmentCount", 3}, {"momentCount", 3}, {"fileCount", 2}}));
    EXPECT_EQ(talks["matches"].size(), 3u);
    EXPECT_EQ(talks["nextCursor"], Json(nullptr));
    // Evaluated once the engine answered: the files are not on disk.
    EXPECT_EQ(talks["unreachableMediaPaths"], (Json{m_talks + "/a.mov", m_talks + "/b.mov"}));
    EXPECT_EQ(created["watches"][1]["coverage"], (Json{{"kind", "unavailable"}}));
    EXPECT_EQ(created["watches"][1]["freshness"], (Json{{"kind", "stale"}}));

    EXPECT_EQ(out[3]["state"]["watches"][0]["name"], "Budget talks");
    EXPECT_EQ(out[4]["state"]["orderedIDs"], (Json{kOffID, kTalksID}));
    // The backup is taken after the rename and before the delete, so it holds both watches and the
    // trimmed name. The decode check at the end relies on this.
    EXPECT_EQ(out[5]["result"]["watches"], 2);
    EXPECT_EQ(out[6]["state"]["orderedIDs"], (Json{kTalksID}));

    // The deleted watch comes back under a new id; the one still present is not duplicated.
    const Json& restored = out[7];
    EXPECT_EQ(restored["result"]["alreadyPresent"], 1);
    ASSERT_EQ(restored["result"]["restored"].size(), 1u);
    // The new id is generated during the run, so it has to be read from the output before the
    // later order checks can use it.
    const std::string newID = restored["result"]["restored"][0];
    EXPECT_NE(newID, kOffID);
    EXPECT_EQ(restored["state"]["orderedIDs"], (Json{kTalksID, newID}));

    const Json& failed = out[8];
    // A failed step reports an error in place of a result, yet still carries the state, which
    // shows that the refused update left both watches as they were.
    EXPECT_EQ(failed["error"]["case"], "missingRecord");
    EXPECT_FALSE(failed.contains("result"));
    EXPECT_EQ(failed["state"]["orderedIDs"], (Json{kTalksID, newID}));

    // Outside checks: the rows and their order, the envelope.
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{kTalksID, newID}));
    const test::ToolResult decoded = run({"backup", "decode", "--kind", "moment-watches", "--in", backup});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const Json payload = Json::parse(decoded.out);
    EXPECT_NE(decoded.out.find("Budget talks"), std::string::npos) << decoded.out;
    EXPECT_NE(decoded.out.find("Elsewhere"), std::string::npos) << decoded.out;
}

TEST_F(WatchControllerRun, CorpusChangesRefreshAndPagesAppend) {
    fs::create_directories(m_talks);
    // One file more than a page holds; each file exists, so none is unreachable.
    {
        TranscriptStore store(m_transcripts);
        // The inclusive bound makes 51 files, f00 to f50. Zero padding keeps the path order equal
        // to the numeric order, so the fiftieth file, last on the first page, is f49.mov.
        for (int i = 0; i <= 50; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%02d.mov", i);
            // The temporary stream is closed at the end of the statement, so the file is on disk
            // before it is indexed.
            std::ofstream(m_talks + name) << "media";
            index(store, m_talks + name, m_talks, {"budget"});
        }
    }
    const Json talks = definition(kTalksID, "Talks", "budget", m_talks);
    // Revision 8 names the watched folder and revision 9 an unrelated one. The wait between them
    // gives the refresh started by revision 8 time to finish, so the next-page step continues from
    // fresh results.
    const Json steps = Json::array({
        Json{{"step", "create"}, {"definition", talks}},
        Json{{"step", "activate"}, {"id", kTalksID}},
        Json{{"step", "corpus-change"}, {"revision", 7}, {"phase", "rebuilding"}},
        Json{{"step", "corpus-change"}, {"revision", 8}, {"directories", {m_talks}}},
        "wait 0.5",
        "next-page " + std::string(kTalksID),
        Json{{"step", "preview"}, {"definition", talks}},
        Json{{"step", "corpus-change"}, {"revision", 9}, {"directories", {m_root + "/unrelated"}}},
    });
    const test::ToolResult result = runScript(steps);
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    const std::vector<Json> out = test::jsonLines(result.out);
    ASSERT_EQ(out.size(), steps.size());

    const Json& first = out[0]["state"]["watches"][0];
    EXPECT_EQ(first["matches"].size(), 50u);
    EXPECT_EQ(first["nextCursor"], (Json{{"directoryPath", m_talks}, {"filePath", m_talks + "/f49.mov"}}));
    // The summary counts the whole result, 51 files, although the matches list stops at the 50 of
    // the first page.
    EXPECT_EQ(first["summary"]["fileCount"], 51);
    EXPECT_EQ(first["unreachableMediaPaths"], Json::array());
    EXPECT_EQ(out[1]["state"]["activeWatchID"], kTalksID);
    EXPECT_EQ(out[2]["state"]["watches"][0]["freshness"], (Json{{"kind", "rebuilding"}}));
    // The line printed right after the change still shows the old results as stale; current, with
    // evaluated revision 8, appears only on the line after the wait.
    EXPECT_EQ(out[3]["state"]["watches"][0]["freshness"], (Json{{"kind", "stale"}}));
    EXPECT_EQ(out[3]["state"]["latestCorpusRevision"], 8);
    const Json& refreshed = out[4]["state"]["watches"][0];
    EXPECT_EQ(refreshed["freshness"], (Json{{"kind", "current"}}));
    EXPECT_EQ(refreshed["evaluatedRevision"], 8);
    const Json& paged = out[5]["state"]["watches"][0];
    // The second page holds the one remaining match and is appended: 50 + 1 = 51. A null cursor
    // then marks the end.
    EXPECT_EQ(paged["matches"].size(), 51u);
    EXPECT_EQ(paged["nextCursor"], Json(nullptr));
    const Json& preview = out[6]["result"];
    // A preview returns a sample of 3 matches, but its summary is computed over all 51.
    EXPECT_EQ(preview["sample"].size(), 3u);
    EXPECT_EQ(preview["summary"], (Json{{"rawSegmentCount", 51}, {"momentCount", 51}, {"fileCount", 51}}));
    // A change outside the watch's folders advances the latest revision to 9 without making the
    // watch stale.
    EXPECT_EQ(out[7]["state"]["watches"][0]["freshness"], (Json{{"kind", "current"}}));
    EXPECT_EQ(out[7]["state"]["latestCorpusRevision"], 9);
}

TEST_F(WatchControllerRun, AFailedLoadIsJournaledWithItsCode) {
    // A folder where the database file should be: the store cannot open.
    fs::create_directories(m_watches);
    const test::ToolResult result = runScript(Json::array({"load"}));
    // A load failure is part of the state and does not fail the step, so the exit code stays 0 and
    // the message has to be looked for in the output.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> out = test::jsonLines(result.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["state"]["loadErrorMessage"], "Saved Moment Watches could not be loaded.\n\nCode: TVR-WAT-0002");

    const test::ToolResult journal = run({"journal", "list"});
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    EXPECT_EQ(mentions(Json::parse(journal.out)["events"], "TVR-WAT-0002"), 1) << journal.out;
}

TEST_F(WatchControllerRun, AFailedEvaluationShowsItsCodeAndIsJournaledOnce) {
    fs::create_directories(m_talks);
    index(m_talks + "/a.mov", m_talks, {"budget"});
    // Tag clauses need the tag database, which this run does not have.
    const Json steps = Json::array({
        Json{{"step", "create"}, {"definition", definition(kTalksID, "Clients", "tag:client budget", m_talks)}},
    });
    const test::ToolResult result = runScript(steps);
    // Creating the watch succeeds and only its evaluation fails. The failure therefore appears as
    // the watch's freshness, and the script still exits with 0.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> out = test::jsonLines(result.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["state"]["watches"][0]["freshness"],
              (Json{{"kind", "error"}, {"message", "The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003"}}));

    const test::ToolResult journal = run({"journal", "list"});
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    EXPECT_EQ(mentions(Json::parse(journal.out)["events"], "TVR-WAT-0003"), 1) << journal.out;
}

}  // namespace
}  // namespace tovrin
