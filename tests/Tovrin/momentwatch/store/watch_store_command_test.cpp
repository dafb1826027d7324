// tovrin-dev watch store ... and the engine's commands, run on real files as
// scripts use them.
#include "Tovrin/database/database.h"
#include "Tovrin/momentwatch/momentwatch.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// Drives the tovrin-dev watch commands against real SQLite and JSON files in a temporary folder,
// then checks exit codes and parsed output. Text for a definition goes to a file, the file's path
// goes on the command line, and the tool's stdout comes back as Json. Store commands share no
// state but the database at m_db, so the order of calls inside a test is part of what it checks.
// Direct SQL on that same file plants rows that the tests do not make through the create command.
// Refusals are read from the raw result, because parsed() expects exit code 0.
class WatchStoreCommand : public ::testing::Test {
protected:
    // Must stay ahead of m_env and m_db: members are initialised in declaration order, and both
    // build their paths from this folder.
    test::TempFolder m_dir;
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};
    std::string m_db = (m_dir / "moment-watches.sqlite").string();

    test::ToolResult run(std::vector<std::string> args) const { return test::runTovrinDev(args, m_env, m_dir.path()); }
    test::ToolResult store(const std::string& command, std::vector<std::string> args = {}) const {
        args.insert(args.begin(), {"watch", "store", command, "--db", m_db});
        return run(args);
    }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the tool is given its path. A repeated name overwrites the earlier file.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    // The name serves as both the JSON name and the file stem, so two definitions with one name
    // share a file. Arguments are spliced in unescaped and must not contain quotes or backslashes.
    std::string definition(const std::string& id, const std::string& name, const std::string& scope) const {
        return write(name + ".json", R"({"schemaVersion":1,"id":")" + id + R"(","name":")" + name +
                                         R"(","scopes":[{"canonicalDirectoryPath":")" + scope +
                                         R"("}],"rule":{"schemaVersion":2,"grammarVersion":1,"query":"budget"},)" +
                                         R"("resultPolicy":{"schemaVersion":1,"contextBeforeSeconds":1,)" +
                                         R"("contextAfterSeconds":2,"mergeGapSeconds":3},"createdAt":10,"updatedAt":20})");
    }
    // The connection is local, so it is gone before the next command opens the same file.
    void sql(const std::string& text) const {
        Connection db = Connection::open(m_db);
        db.execute(text);
    }
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. After a bad
    // exit code the parse still runs, and it throws if stdout is not JSON.
    static Json parsed(const test::ToolResult& result) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    }
};

TEST_F(WatchStoreCommand, WatchesAreStoredRenamedCopiedAndDeleted) {
    const auto opened = parsed(store("open"));
    EXPECT_EQ(opened["applied"], Json::array({"v1-moment-watches", "v2-rule-grammar-version", "v3-protected-migration-boundary"}));
    // Migrations already applied are not run again, so a second open reports an empty list.
    EXPECT_EQ(parsed(store("open"))["applied"], Json::array());

    const std::string id = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
    auto records = parsed(store("create", {"--definition", definition(id, "Talks", "/media/talks")}));
    ASSERT_EQ(records.size(), 1u);
    // The definition gave the id in upper case; the store reports it in lower case, and the later
    // commands use that form.
    EXPECT_EQ(records[0]["id"], "1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    EXPECT_EQ(records[0]["valid"]["name"], "Talks");
    EXPECT_EQ(records[0]["valid"]["resultPolicy"]["mergeGapSeconds"], 3.0);

    // The trailing slash is what gets refused. A random id keeps a clash with the watch stored
    // above from being the cause.
    const auto refused = store("create", {"--definition", definition(Uuid::random().string(), "Slash", "/media/")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Json::parse(refused.out), (Json{{"error", "invalidScopePath"},
                                              {"message", "Moment Watch scope is not an absolute, standardized path: /media/"}}));

    // Surrounding spaces are trimmed from the new name before it is stored.
    records = parsed(store("rename", {"--id", "1b4e28ba-2fa1-4d2f-883f-0016d3cca427", "--name", " Kept ", "--at", "100"}));
    EXPECT_EQ(records[0]["valid"]["name"], "Kept");
    // Fixing the new id lets the delete below name the copy. The answer here is an object holding
    // the new definition and the full record list, not a bare list.
    const auto copy = parsed(store("duplicate", {"--id", "1b4e28ba-2fa1-4d2f-883f-0016d3cca427", "--name", "Copy",
                                                 "--new-id", "00000000-0000-4000-8000-000000000001"}));
    EXPECT_EQ(copy["definition"]["name"], "Copy");
    EXPECT_EQ(copy["records"][1]["sidebarOrder"], 1);

    records = parsed(store("delete", {"--id", "00000000-0000-4000-8000-000000000001"}));
    EXPECT_EQ(records.size(), 1u);
    // Deleting an id that is already gone is an error, not a silent success.
    const auto gone = store("delete", {"--id", "00000000-0000-4000-8000-000000000001"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(Json::parse(gone.out)["message"], "Moment Watch 00000000-0000-4000-8000-000000000001 no longer exists.");
}

TEST_F(WatchStoreCommand, AForeignRowIsListedKeptAndDeletable) {
    // The tables have to exist before the raw insert below can work.
    store("open");
    // An id that is not a UUID, schema version 3 and blob payloads make this a row the model
    // cannot read. The order value 9 leaves a gap in front of it.
    sql("INSERT INTO moment_watches VALUES ('later', 3, 'Later', X'7B7D', X'00', 1.5, 2.5, 9);"
        "INSERT INTO moment_watch_scopes VALUES ('later', '/x', 0)");
    parsed(store("create", {"--definition", definition("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427", "Talks", "/m")}));
    auto records = parsed(store("list"));
    ASSERT_EQ(records.size(), 2u);
    // The foreign row still comes first, so the watch created after it was placed behind order 9.
    // Its blobs are listed as hex, X'7B7D' becoming 7b7d, which shows the stored bytes without
    // interpreting them.
    EXPECT_EQ(records[0], Json::parse(R"({"id":"later","sidebarOrder":9,"unsupported":{"storageID":"later",
        "schemaVersion":3,"name":"Later","scopePaths":["/x"],"ruleJSON":"7b7d","resultPolicyJSON":"00",
        "createdAt":1.5,"updatedAt":2.5,"reason":"This saved Moment Watch uses unsupported data and was preserved without modification."}})"));

    const auto duplicate = store("duplicate", {"--id", "later"});
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_EQ(Json::parse(duplicate.out)["error"], "unsupportedRecord");
    // A reorder must name the whole set: one id out of two is refused. The next call names both,
    // and positions are renumbered from the list, taking this row from 9 to 1.
    EXPECT_EQ(Json::parse(store("reorder", {"later"}).out)["error"], "invalidOrdering");
    records = parsed(store("reorder", {"1b4e28ba-2fa1-4d2f-883f-0016d3cca427", "later"}));
    EXPECT_EQ(records[1]["id"], "later");
    EXPECT_EQ(records[1]["sidebarOrder"], 1);
    EXPECT_EQ(records[1]["unsupported"]["ruleJSON"], "7b7d");

    // A foreign row is renamed in place and stays unsupported.
    records = parsed(store("rename", {"--id", "later", "--name", " Kept ", "--at", "100"}));
    EXPECT_EQ(records[1]["unsupported"]["name"], "Kept");
    EXPECT_EQ(records[1]["unsupported"]["ruleJSON"], "7b7d");

    // Deletion matches the id as plain text, so a row whose id is no UUID can still be removed.
    EXPECT_EQ(parsed(store("delete", {"--id", "later"})).size(), 1u);
    const auto gone = store("delete", {"--id", "later"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(Json::parse(gone.out)["message"], "Moment Watch later no longer exists.");
}

TEST_F(WatchStoreCommand, AnOlderFileIsUpgradedOnOpen) {
    // Stopping after the first migration leaves a file in the older layout, ready for rows of that
    // age.
    EXPECT_EQ(parsed(store("open", {"--through", "v1-moment-watches"}))["recorded"], Json::array({"v1-moment-watches"}));
    // The single quotes inside the raw string belong to the SQL literal, so the text can be
    // spliced straight into the statements below.
    const std::string policy =
        R"('{"schemaVersion":1,"contextBeforeSeconds":0,"contextAfterSeconds":0,"mergeGapSeconds":0}')";
    // Both rules use schema version 1 and carry no grammar version. They differ in the case of the
    // operator: OR in the first, or in the second.
    sql("INSERT INTO moment_watches VALUES ('11111111-1111-4111-8111-111111111111', 1, 'Old', "
        "'{\"schemaVersion\":1,\"query\":\"budget OR review\"}', " + policy + ", 1, 2, 0);"
        "INSERT INTO moment_watches VALUES ('22222222-2222-4222-8222-222222222222', 1, 'Odd', "
        "'{\"schemaVersion\":1,\"query\":\"budget or review\"}', " + policy + ", 1, 2, 1);"
        "INSERT INTO moment_watch_scopes VALUES ('11111111-1111-4111-8111-111111111111', '/m', 0),"
        "('22222222-2222-4222-8222-222222222222', '/m', 0)");
    // No explicit open comes first: list itself brings the file up to date before reading it.
    const auto records = parsed(store("list"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["valid"]["rule"], Json::parse(R"({"schemaVersion":2,"grammarVersion":1,"query":"budget OR review"})"));
    // The lower-case operator is enough to keep this row from being converted. It is listed as
    // unsupported rather than dropped.
    EXPECT_TRUE(records[1].contains("unsupported"));
    EXPECT_EQ(store("open", {"--through", "v9"}).exitCode, 1);
}

TEST_F(WatchStoreCommand, MomentsCandidatesAndTaggedMoments) {
    const auto segments = write("segments.json", R"([
        {"directoryPath":"/m","filePath":"/m/a.mov","fileDurationSeconds":5,"segmentIndex":0,"startSeconds":1,
         "endSeconds":4,"text":"hello"}])");
    const auto moments = parsed(run({"watch", "moments", "--segments", segments, "--before", "2", "--after", "3", "--gap", "0"}));
    ASSERT_EQ(moments.size(), 1u);
    // The segment runs from 1 to 4. Padding gives 1 - 2 = -1, held at 0, and 4 + 3 = 7, held at
    // the file's 5 seconds.
    EXPECT_EQ(moments[0]["interval"], (Json{{"startSeconds", 0.0}, {"endSeconds", 5.0}}));
    EXPECT_EQ(moments[0]["evidence"][0]["summary"], "hello");
    const auto refused = run({"watch", "moments", "--segments", segments, "--before", "-2", "--after", "3", "--gap", "0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Json::parse(refused.out)["error"], "invalidPadding");

    const std::string transcripts = (m_dir / "transcripts.sqlite").string();
    {
        // The store's destructor runs at the end of this block, before the tool opens the same
        // file.
        TranscriptStore index(transcripts);
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.durationSeconds = 2;
        document.segments = {{0, 0, 2, std::nullopt, "quarterly budget"}};
        index.indexTranscript("/m/a.mov", "/m", document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
        // The same document is indexed under a second folder, so the text matches in both and the
        // folder alone decides the result below.
        index.indexTranscript("/off/b.mov", "/off", document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
    }
    const std::vector<std::string> base = {"watch", "candidates", "--transcripts", transcripts, "--scopes", "/m,/off",
                                           "--enabled", "/m"};
    auto args = base;
    args.insert(args.end(), {"--clause", "budget"});
    // /off is in the scopes but not enabled, so its matching file is left out.
    EXPECT_EQ(parsed(run(args)), Json::array({"/m/a.mov"}));
    args = base;
    args.insert(args.end(), {"--clause", "name:budget"});
    // This clause yields JSON null, which is distinct from an empty array of candidates.
    EXPECT_EQ(parsed(run(args)), Json(nullptr));

    const auto input = write("tagged.json", R"({"files":[{"path":"/m/a.mov","directory":"/m",
        "sourceID":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427","duration":60,
        "extents":[{"range":{"_0":{"startSeconds":12,"endSeconds":12}}},{"wholeFile":{}}],
        "rows":[{"index":0,"startSeconds":0,"durationSeconds":2,"text":"hi"}]}]})");
    const auto tagged = parsed(run({"watch", "tagged", "--input", input, "--presentations"}));
    ASSERT_EQ(tagged.size(), 2u);
    // A tag at the single instant 12 is widened by one second on either side, giving 11 to 13.
    EXPECT_EQ(tagged[0]["interval"], (Json{{"startSeconds", 11.0}, {"endSeconds", 13.0}}));
    EXPECT_EQ(tagged[1]["evidence"][0]["summary"], "Entire file \u00B7 a.mov");
    // True here because the input file supplies a transcript row of its own.
    EXPECT_EQ(tagged[1]["presentationInput"]["hasOwnRows"], true);
}

TEST_F(WatchStoreCommand, PrepareGivesTheExpressionAndFoldersOrTheRefusal) {
    int written = 0;
    // Numbering the files matters because the case table below writes several definitions before
    // any is used; a shared name would leave them all with the last text. The folders are listed
    // as /b, /a, /c so that a sorted result would be noticed.
    const auto watch = [&](const std::string& query, int grammar = 1) {
        return write("prepare-" + std::to_string(++written) + ".json", R"({"schemaVersion":1,"id":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427","name":"W",)"
                                     R"("scopes":[{"canonicalDirectoryPath":"/b"},{"canonicalDirectoryPath":"/a"},)"
                                     R"({"canonicalDirectoryPath":"/c"}],"rule":{"schemaVersion":2,"grammarVersion":)" +
                                         std::to_string(grammar) + R"(,"query":")" + query +
                                         R"("},"resultPolicy":{"schemaVersion":1,"contextBeforeSeconds":1,)"
                                         R"("contextAfterSeconds":2,"mergeGapSeconds":3},"createdAt":10,"updatedAt":20})");
    };
    const auto prepared = parsed(run({"watch", "prepare", "--definition", watch("budget"), "--enabled", "/a,/x,/b"}));
    // Folders keep the definition's order, not that of --enabled: /b then /a. /c drops out because
    // it is not enabled, and /x because the watch does not have it.
    EXPECT_EQ(prepared, (Json{{"expression", "\"budget\"*"}, {"folders", {"/b", "/a"}}}));

    struct Case {
        const char* what;
        // The definition is the path of a file already written by the lambda, not JSON text.
        std::string definition, enabled, error;
    };
    const std::string unavailable = "None of this Moment Watch\u2019s saved folders have Transcription enabled.";
    // The first case has two faults and expects unavailable, which pins the order: folders are
    // checked before the rule is parsed. The tag rule gets the same answer even with /a enabled.
    const std::vector<Case> cases = {
        {"no folder enabled, bad rule", watch("budget AND ("), "/x", "unavailable"},
        {"nothing enabled", watch("budget"), "", "unavailable"},
        {"tag rule", watch("interview tag:client"), "/a", "unavailable"},
        {"bad rule", watch("budget AND ("), "/a", "invalidQuery"},
        {"negative only", watch("NOT draft"), "/a", "noPositiveAnchor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run({"watch", "prepare", "--definition", c.definition, "--enabled", c.enabled});
        EXPECT_EQ(result.exitCode, 1);
        const Json out = Json::parse(result.out);
        EXPECT_EQ(out["error"], c.error);
        // One message is fixed word for word; for the rule errors the test asks no more than that
        // some text is there.
        if (c.error == "unavailable") EXPECT_EQ(out["message"], unavailable);
        else EXPECT_FALSE(out["message"].get<std::string>().empty());
    }
    // A definition the model refuses never reaches the engine.
    const auto refused = run({"watch", "prepare", "--definition", watch("budget", 2), "--enabled", "/a"});
    EXPECT_EQ(refused.exitCode, 1);
    // Unlike the refusals above, which print JSON on stdout, this one leaves stdout empty and
    // explains itself on stderr.
    EXPECT_TRUE(refused.out.empty());
    EXPECT_NE(refused.err.find("grammar version 2"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tovrin
