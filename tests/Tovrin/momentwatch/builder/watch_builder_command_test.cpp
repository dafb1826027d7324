// tovrin-dev watch builder ...: the rule status, the seconds fields, the
// definition a draft saves as, and scripts of a builder against a
// controller over fake operations on a fake clock.
#include "Tovrin/momentwatch/moment_watch_definition.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tovrin {
namespace {

// Runs the subcommands of "watch builder" and checks their exit codes and the JSON they print.
// Input goes in as arguments or as files made by write(); script() joins write() and run() for
// whole scenarios, and values() picks one kind of line out of what script() returns.
class WatchBuilderCommand : public ::testing::Test {
protected:
    // Declared before m_env, whose initializer already asks this folder for its path.
    test::TempFolder m_dir;
    // Passed to each run. The locale is fixed, so the results don't depend on the shell that
    // starts the tests, and HOME points into the temporary folder instead of the user's own. The
    // sheet tests add an entry.
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};

    // Takes the arguments by value because it puts the two leading words in front: {"status",
    // "--text", "x"} runs as watch builder status --text x.
    test::ToolResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"watch", "builder"});
        return test::runTovrinDev(args, m_env, m_dir.path());
    }
    std::string write(const std::string& name, const Json& value) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to the tool. Writing the same name again replaces the earlier
        // content, which the loop over the refusals relies on.
        std::ofstream(m_dir / name, std::ios::binary) << value.dump();
        return (m_dir / name).string();
    }
    // The output lines of a script, each a JSON value.
    std::vector<Json> script(const Json& value) const {
        const auto result = run({"run", "--script", write("script.json", value)});
        // An ASSERT can't be used in a function that returns a value, so after a failed run the
        // output is still parsed; the error text of the tool is added to the failure message.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<Json> lines;
        // Blank lines are passed over. Another line that is not JSON makes the parser throw, which
        // fails the test.
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);)
            if (!line.empty()) lines.push_back(Json::parse(line));
        return lines;
    }
    // The lines that hold key, in order, each reduced to that key's value.
    static std::vector<Json> values(const std::vector<Json>& lines, const std::string& key) {
        // A line counts as soon as the key is present, even when its value is null. Lines of
        // different sessions are not kept apart, so a test that cares about one session has to
        // filter by "session" itself.
        std::vector<Json> out;
        for (const Json& line : lines)
            if (line.contains(key)) out.push_back(line[key]);
        return out;
    }
};

TEST_F(WatchBuilderCommand, StatusOfRuleTexts) {
    struct Case {
        const char* text;
        Json expected;
    };
    // The cases cover the three kinds neutral, error and valid, and only the valid text has a
    // structure. Counted from 1, character 8 of "budget AND" is the A of the operator that lacks
    // its right-hand term. In the last case, terms that stand side by side are joined as "all",
    // and the quoted phrase keeps its quotes.
    const std::vector<Case> cases = {
        {"", Json::parse(R"({"kind": "neutral", "message": "Enter a word, an exact phrase, or combine conditions.",
                             "showsIssue": false, "structure": null})")},
        {"budget AND", Json::parse(R"({"kind": "neutral", "message": "Incomplete search: add a term near character 8.",
                                       "showsIssue": true, "structure": null})")},
        {"text:x", Json::parse(R"({"kind": "error",
                                   "message": "The text field is not available in this search scope.",
                                   "showsIssue": true, "structure": null})")},
        {"a (b OR \"c d\") NOT e",
         Json::parse(R"({"kind": "valid", "message": null, "showsIssue": false, "structure":
                         {"all": [{"term": "a"}, {"any": [{"term": "b"}, {"term": "\"c d\""}]},
                                  {"exclude": {"term": "e"}}]}})")},
    };
    for (const Case& c : cases) {
        const auto result = run({"status", "--text", c.text});
        // A faulty rule text is a regular answer with exit code 0; the fault is told in the JSON.
        // The ASSERT stops the test before output of a failed run is parsed.
        ASSERT_EQ(result.exitCode, 0) << c.text << result.err;
        EXPECT_EQ(Json::parse(result.out), c.expected) << c.text;
    }
    // Without --text there is nothing to judge, and unlike a faulty rule this does fail the
    // command.
    EXPECT_NE(run({"status"}).exitCode, 0);
}

TEST_F(WatchBuilderCommand, SecondsInLocales) {
    struct Case {
        std::vector<std::string> args;
        Json expected;
    };
    // With --parse the text is read by the rules of the locale; with --format a plain number is
    // turned into the locale's text. A parse that fails gives null for value and display, whereas
    // formatting 31 still reports both and only marks the number as not valid, since it lies above
    // 30.
    const std::vector<Case> cases = {
        {{"--locale", "de_DE", "--parse", " 2,5 "}, Json::parse(R"({"valid": true, "value": 2.5, "display": "2,5"})")},
        {{"--locale", "de_DE", "--parse", "2.5"}, Json::parse(R"({"valid": false, "value": null, "display": null})")},
        {{"--locale", "en_US", "--parse", "2.3456"},
         Json::parse(R"({"valid": true, "value": 2.3456, "display": "2.35"})")},
        {{"--locale", "ar_EG", "--format", "2.25"},
         Json::parse("{\"valid\": true, \"value\": 2.25, \"display\": \"\u0662\u066b\u0662\u0665\"}")},
        {{"--locale", "C", "--format", "31"}, Json::parse(R"({"valid": false, "value": 31.0, "display": "31"})")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"seconds"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out), c.expected) << c.args.back();
    }
    // These are wrong calls and not wrong entries, hence a failing exit code: neither --parse nor
    // --format, both at once, an unknown locale, and a --format value that is no number.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"seconds", "--locale", "de_DE"},
             {"seconds", "--locale", "de_DE", "--parse", "1", "--format", "1"},
             {"seconds", "--locale", "xx_nowhere", "--parse", "1"},
             {"seconds", "--locale", "C", "--format", "one"}})
        EXPECT_NE(run(bad).exitCode, 0) << bad.back();
}

TEST_F(WatchBuilderCommand, DefineGivesTheStoredDefinitionOrTheSavesRefusal) {
    // The draft is untidy on purpose: blanks around the name, a run of spaces and an implied AND
    // in the query, folders out of order, and followsTags set on a rule without a tag.
    const Json created = Json::parse(R"({"name": " Budgets ", "query": "budget   NOT draft",
        "selectedScopePaths": ["/m/b", "/m/a"], "contextBeforeSeconds": 1, "followsTags": true})");
    auto result = run({"define", "--mode", "create", "--draft", write("draft.json", created), "--eligible", "/m/a",
                       "--eligible", "/m/b", "--now", "1700000000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json definition = Json::parse(result.out);
    EXPECT_EQ(definition["name"], "Budgets");
    // The whole rule object is compared, so this also shows that followsTags is left out when the
    // query has no tag.
    EXPECT_EQ(definition["rule"], Json::parse(R"({"schemaVersion": 2, "grammarVersion": 1,
                                                  "query": "budget AND NOT draft"})"));
    EXPECT_EQ(definition["scopes"], Json::parse(R"([{"canonicalDirectoryPath": "/m/a"},
                                                    {"canonicalDirectoryPath": "/m/b"}])"));
    // A new watch takes both dates from --now.
    EXPECT_EQ(definition["createdAt"], definition["updatedAt"]);
    EXPECT_EQ(decodeMomentWatchDefinition(definition).createdAt(),
              std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));

    // An edit keeps its id and dates, prunes the bindings of names gone and keeps the flag of a tag rule.
    TranscriptMomentRule rule(2, 1, "tag:client OR tag:vendor");
    // Two names are bound, but the edited query mentions only client, so the binding of vendor has
    // to go.
    rule.setTagBindings(TranscriptMomentRule::TagBindings{{"client", Uuid::random()}, {"vendor", Uuid::random()}});
    // The saved update time, 1'800'000'000, lies after the --now of 1'700'000'000 given to the
    // edit. Only so can the test tell an edit that keeps the later date from one that simply
    // writes the current time.
    const MomentWatchDefinition saved(Uuid::random(), "Clients", {MomentWatchScope("/gone")}, rule,
                                      MomentResultPolicy(0.5, 0.5, 0), std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'000)),
                                      std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    const std::string savedFile = write("saved.json", encodeMomentWatchDefinition(saved));
    // The edit draft names just the fields it changes. No --eligible is given, and the saved
    // folder /gone does not make the save fail.
    result = run({"define", "--mode", "edit", "--definition", savedFile, "--draft",
                  write("edit.json", Json::parse(R"({"query": "tag:client", "followsTags": true})")), "--now",
                  "1700000000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    definition = Json::parse(result.out);
    EXPECT_EQ(definition["id"], saved.id().string());
    EXPECT_EQ(definition["rule"]["query"], "tag:\"client\"");
    EXPECT_EQ(definition["rule"]["tagBindings"].size(), 1u);
    EXPECT_TRUE(definition["rule"]["tagBindings"].contains("client"));
    EXPECT_EQ(definition["rule"]["followsTags"], true);
    EXPECT_EQ(decodeMomentWatchDefinition(definition).updatedAt(), saved.updatedAt());  // not moved back

    // Unchanged, an edit saves nothing.
    result = run({"define", "--mode", "edit", "--definition", savedFile, "--draft", write("same.json", Json::object()),
                  "--now", "1700000000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A default Json is null, so the tool prints null with exit code 0. That keeps "nothing to
    // save" apart from a refusal, which exits with 1 and prints an error object.
    EXPECT_EQ(Json::parse(result.out), Json());

    struct Refusal {
        Json draft;
        std::vector<std::string> eligible;
        Json expected;
    };
    // The cases share one code, so the "error" key is what tells them apart. The draft lists /z
    // before /y but the message names /y, so the folder reported follows the sorted order and not
    // the order of the draft. The merge gap of 30.5 lies just over the limit of 30.
    const std::vector<Refusal> refusals = {
        {Json::parse(R"({"name": "  ", "query": "x"})"), {"/m"},
         Json::parse(R"({"error": "invalidName", "message": "Enter a name for this Moment Watch.",
                         "code": "TVR-WAT-0001"})")},
        {Json::parse(R"({"name": "W", "query": "x", "selectedScopePaths": ["/z", "/y"]})"), {"/m"},
         Json::parse(R"({"error": "scopeNotEligible",
                         "message": "This folder is no longer eligible for this Moment Watch: /y",
                         "code": "TVR-WAT-0001"})")},
        {Json::parse(R"({"name": "W", "query": "x OR NOT y"})"), {"/m"},
         Json::parse(R"({"error": "unsupportedNegation",
                         "message": "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B.",
                         "code": "TVR-WAT-0001"})")},
        {Json::parse(R"({"name": "W", "query": "x", "mergeGapSeconds": 30.5})"), {"/m"},
         Json::parse(R"({"error": "invalidResultPolicy",
                         "message": "Moment context and merge-gap values must be finite and between 0 and 30 seconds.",
                         "code": "TVR-WAT-0001"})")},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = {"define", "--mode", "create", "--draft", write("refused.json", r.draft),
                                         "--now", "1700000000"};
        for (const auto& path : r.eligible) args.insert(args.end(), {"--eligible", path});
        result = run(args);
        // A refusal exits with 1 and still prints its JSON on standard output, so both are
        // checked.
        EXPECT_EQ(result.exitCode, 1) << r.draft;
        EXPECT_EQ(Json::parse(result.out), r.expected) << r.draft;
    }
    // An edit needs the definition it starts from, and there is no definition to make for the
    // unsupported mode.
    EXPECT_NE(run({"define", "--mode", "edit", "--draft", write("d.json", Json::object()), "--now", "1"}).exitCode, 0);
    EXPECT_NE(run({"define", "--mode", "unsupported", "--draft", write("d.json", Json::object()), "--now", "1"}).exitCode,
              0);
}

// The query grows from b to bu to budget in steps of a tenth of a second and leads to one preview
// call, for budget. That call is still open when the query changes again and a second one goes
// out. The oldest call is then answered with a count of 9, which must not show; the next answer,
// with a count of 3, must.
TEST_F(WatchBuilderCommand, ARunDebouncesTypingAndDropsALateAnswer) {
    const auto lines = script(Json::parse(R"({
        "transcription": ["/media/talks"], "current": "/media/talks",
        "steps": [
            {"step": "open", "mode": "create", "initialQuery": "b"},
            {"step": "edit", "query": "bu", "at": 0.1},
            {"step": "edit", "query": "budget", "at": 0.2},
            {"step": "edit", "name": "Budgets", "at": 0.3},
            {"step": "advance", "seconds": 0.2},
            {"step": "edit", "query": "budget NOT draft"},
            {"step": "advance", "seconds": 0.25},
            {"step": "answer", "with": "late", "call": "oldest", "summary": {"momentCount": 9}},
            {"step": "answer", "with": "value", "summary": {"rawSegmentCount": 5, "momentCount": 3, "fileCount": 2},
             "sample": [{"mediaPath": "/media/talks/a.mov", "startSeconds": 75, "endSeconds": 80, "summary": "s"}]}
        ]})"));
    std::vector<Json> queries;
    for (const Json& line : lines)
        if (line.value("call", "") == "preview") queries.push_back(line["query"]);
    // Comparing the whole list also rules out additional calls, such as one for b or bu or one
    // caused by the change of name.
    EXPECT_EQ(queries, (std::vector<Json>{"budget", "budget AND NOT draft"}));
    const auto states = values(lines, "previewState");
    // front() and back() need at least one element, so an empty list has to end the test here.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), Json::parse(R"({"kind": "loading"})"));
    EXPECT_EQ(states.back()["kind"], "value");
    EXPECT_EQ(states.back()["summary"], Json::parse(R"({"rawSegmentCount": 5, "momentCount": 3, "fileCount": 2})"));
    // The count 9 occurs only in the late answer, so finding it in a state would mean that an
    // outdated result got through. States without a summary count as 0.
    for (const Json& state : states) EXPECT_NE(state.value("summary", Json::object()).value("momentCount", 0), 9);
    // An answer that is dropped for being late is not reported as a failure either.
    EXPECT_TRUE(values(lines, "journal").empty());
}

TEST_F(WatchBuilderCommand, ARunReportsAFailedPreviewAndALateSaveLeavesTheNewerRequestOpen) {
    TranscriptMomentRule rule(2, 1, "budget");
    // The id is fixed, not random, so the definition is the same on each run. Its folder is the
    // one the script lists as missing, which leads to the unreachable path checked below.
    const MomentWatchDefinition saved(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000002"), "Budgets",
                                      {MomentWatchScope("/media/talks")}, rule, MomentResultPolicy(0.5, 0.5, 0),
                                      std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'000)),
                                      std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'000)));
    // Session 1 edits the saved watch and its first preview fails. Its save is still waiting for
    // the store when session 2 opens, and the store answers after that. The change of eligible
    // folders then takes transcription away from the saved folder.
    Json run = Json::parse(R"({"transcription": ["/media/talks"], "current": "/media/talks", "missing": ["/media/talks"],
        "steps": [
            {"step": "open", "mode": "edit", "watch": 0},
            {"step": "advance", "seconds": 0.25},
            {"step": "answer", "with": "error"},
            {"step": "edit", "name": "Budget talks"},
            {"step": "save"},
            {"step": "open", "mode": "create"},
            {"step": "store", "with": "success"},
            {"step": "eligible", "transcription": [], "current": "/elsewhere"},
            {"step": "advance", "seconds": 0.25}
        ]})");
    // The step with "watch": 0 refers to this array by position. The local variable hides the
    // fixture's run(), so the scenario goes through script().
    run["watches"] = Json::array({encodeMomentWatchDefinition(saved)});
    const auto lines = script(run);

    const auto journal = values(lines, "journal");
    // One failed preview gives exactly one journal entry, and the entry must exist before it is
    // indexed.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["code"], "TVR-WAT-0003");
    EXPECT_EQ(journal[0]["operation"], "watch.query");
    EXPECT_EQ(journal[0]["stage"], "query");
    EXPECT_EQ(journal[0]["nativeErrorDomain"], "POSIX");
    const auto states = values(lines, "previewState");
    // The failed state is searched for in the whole list because later edits put other states
    // after it.
    EXPECT_NE(std::find(states.begin(), states.end(),
                        Json::parse(R"({"kind": "failed", "message":
                            "The Moment Watch preview could not be refreshed.\n\nCode: TVR-WAT-0003"})")),
              states.end());
    // The folder test found the saved folder offline.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        Json::parse(R"({"session": 1, "unreachableEnabledPaths": ["/media/talks"]})")),
              lines.end());

    // Each call is joined with its session, as in "update 1". The list ends with a second preview
    // for session 1, made although session 2 is already open; session 2 has no query and adds no
    // call.
    std::vector<std::string> calls;
    for (const Json& line : lines)
        if (line.contains("call")) calls.push_back(line["call"].get<std::string>() + " " + std::to_string(line["session"].get<int>()));
    // Without transcription the saved folder no longer contributes: unavailable.
    EXPECT_EQ(calls, (std::vector<std::string>{"preview 1", "update 1", "preview 1"}));
    // Each matching line overwrites the one before, which leaves the final state of session 1.
    // States of session 2 are left out, since they may come later in the output.
    Json last;
    for (const Json& line : lines)
        if (line.value("session", 0) == 1 && line.contains("previewState")) last = line["previewState"];
    EXPECT_EQ(last, Json::parse(R"({"kind": "unavailable"})"));
    // The second request stays shown when the first one's save ends.
    EXPECT_EQ(values(lines, "presentation"), (std::vector<Json>{1, 2}));
    // One save began and ended; the flag returns to false although another request had been opened
    // in the meantime.
    const auto saving = values(lines, "isSaving");
    EXPECT_EQ(saving, (std::vector<Json>{true, false}));
}

// The sheet offscreen over fake operations: what it shows, asks and clears.
TEST_F(WatchBuilderCommand, SheetTypesPressesAndReports) {
    // Qt's offscreen platform lets the sheet run on a machine without a display.
    m_env["QT_QPA_PLATFORM"] = "offscreen";
    // Returns null after a failed run instead of parsing output that may not be JSON; the failed
    // expectation is already recorded by then.
    const auto sheet = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "sheet");
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    };

    // The stores' calls: the preview goes out once its pause after the last
    // key passes, which on a loaded machine can come before Save.
    const auto stores = [](const Json& report) {
        std::vector<Json> kept;
        for (const Json& call : report["calls"])
            if (call["call"] != "preview") kept.push_back(call);
        return kept;
    };

    // A complete draft saves by create and clears the request.
    Json saved = sheet({"--mode", "create", "--name", "Budget talks", "--type", "budget AND review", "--press", "save"});
    const auto created = stores(saved);
    // The calls are indexed next, so a wrong number has to stop the test here.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["call"], "create");
    EXPECT_EQ(created[0]["query"], "budget AND review");
    EXPECT_EQ(saved["cleared"], true);

    // A dangling operator: Save stays disabled, the status says what is missing.
    Json dangling = sheet({"--mode", "create", "--name", "Budget talks", "--type", "budget AND", "--press", "save"});
    // The unfiltered list is used here on purpose: an incomplete rule must not even send a
    // preview, whatever the timing.
    EXPECT_TRUE(dangling["calls"].empty());
    EXPECT_EQ(dangling["cleared"], false);
    EXPECT_EQ(dangling["texts"]["moment-watch.builder.rule-status"], "Incomplete search: add a term near character 8.");

    // Cancel on a changed draft asks first; an edit saves by update.
    Json cancelled = sheet({"--mode", "create", "--name", "Calls", "--press", "cancel"});
    EXPECT_EQ(cancelled["dialog"], "Discard changes to this Moment Watch?");
    EXPECT_EQ(cancelled["cleared"], false);
    // Unlike define, the sheet accepts the edit mode without a --definition.
    const auto updated = stores(sheet({"--mode", "edit", "--name", "Renamed", "--press", "save"}));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]["call"], "update");

    // A refused delete keeps the sheet and shows the row; one that goes clears.
    Json refused = sheet({"--mode", "edit", "--press", "delete", "--controller", "fail"});
    // With --controller fail the delete is confirmed but then fails, so the request must not be
    // cleared.
    EXPECT_EQ(refused["dialog"], "Delete this Moment Watch?");
    EXPECT_EQ(refused["cleared"], false);
    const Json& labels = refused["texts"]["labels"];
    EXPECT_NE(std::find(labels.begin(), labels.end(), "The Watch could not be deleted. Your edits are retained."),
              labels.end());
    EXPECT_EQ(sheet({"--mode", "edit", "--press", "delete"})["cleared"], true);
    EXPECT_EQ(sheet({"--mode", "create", "--press", "delete"})["calls"].size(), 0u) << "no Delete Watch for a new watch";

    // The unsupported notice closes with Close.
    EXPECT_EQ(sheet({"--mode", "unsupported", "--press", "cancel"})["cleared"], true);

    // Wrong arguments exit with exactly 2, apart from the 1 that define uses for a refused draft.
    // The message shows bad[2], the mode, so each list needs at least three entries.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"sheet", "--mode", "sideways"}, {"sheet", "--mode", "create", "--press", "twice"},
             {"sheet", "--mode", "edit", "--controller", "maybe"}, {"sheet", "--mode", "edit", "--definition", "/nonexistent"}}) {
        EXPECT_EQ(run(bad).exitCode, 2) << bad[2];
    }
}

// The sections of the sheet through the command: folders, badges, the count,
// boundary texts, the preview in a locale, Save and the settings request.
TEST_F(WatchBuilderCommand, SheetSectionsReportFoldersBoundariesAndPreview) {
    // GoogleTest builds a new fixture for each test, so the setting made in the test above is not
    // carried over.
    m_env["QT_QPA_PLATFORM"] = "offscreen";
    const auto sheet = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "sheet");
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    };
    // Keeps the order of the rows, so comparing the result checks their sorting as well as their
    // number.
    const auto paths = [](const Json& scopes) {
        std::vector<std::string> out;
        for (const Json& row : scopes["rows"]) out.push_back(row["path"].get<std::string>());
        return out;
    };
    std::filesystem::create_directories(m_dir / "media" / "Talks");
    std::filesystem::create_directories(m_dir / "media" / "Calls");
    // canonical() needs an existing path, hence the folders are created first. It also resolves
    // symbolic links, so that the expected paths don't differ from the reported ones just because
    // the temporary folder is reached through a link.
    const std::string media = std::filesystem::canonical(m_dir / "media").string();
    const std::string talks = media + "/Talks", calls = media + "/Calls";

    // No folder has transcription: the folder browsed, ticked, then the settings request.
    Json none = sheet({"--mode", "create", "--current", talks, "--press", "settings"});
    // Even with no folder enabled, the one being browsed is offered as the only row.
    EXPECT_EQ(paths(none["scopes"]), std::vector<std::string>{talks});
    EXPECT_EQ(none["scopes"]["rows"][0]["selected"], true);
    EXPECT_EQ(none["scopes"]["noTranscription"], true);
    EXPECT_EQ(none["scopes"]["count"], "1 folder selected");
    EXPECT_EQ(none["selectedSettingsPanel"], "transcription");
    EXPECT_EQ(none["settingsPresentationRequest"], 1);

    // A folder that becomes a regular file shows Offline after the next eligible-set change.
    Json offline = sheet({"--mode", "create", "--enabled", talks, "--enabled", calls, "--current", talks,
                          "--replace-with-file", calls, "--browse-after", media});
    // The browsed parent sorts first, then Calls, then Talks. The checks below address the rows by
    // position, so the list must match before they run.
    ASSERT_EQ(paths(offline["scopes"]), (std::vector<std::string>{media, calls, talks}));
    EXPECT_EQ(offline["scopes"]["rows"][1]["badge"], "Offline");
    EXPECT_TRUE(offline["scopes"]["rows"][2]["badge"].is_null());
    EXPECT_EQ(offline["scopes"]["noTranscription"], false);

    // A toggle and a filter: the row hides, the count keeps every selected folder.
    Json filtered = sheet({"--mode", "create", "--enabled", talks, "--enabled", calls, "--current", talks, "--toggle",
                           calls, "--filter", "TALKS"});
    // The filter TALKS finds the folder Talks, so case makes no difference.
    EXPECT_EQ(paths(filtered["scopes"]), std::vector<std::string>{talks}) << "no field below seven: the rows are filtered all the same";
    EXPECT_EQ(filtered["scopes"]["count"], "1 folder selected");
    EXPECT_EQ(filtered["scopes"]["filterShown"], false);

    // Text that is no number: Save off, the correction line and text.
    Json invalid = sheet({"--mode", "create", "--name", "Budget", "--type", "budget", "--set-field", "Context after=abc"});
    // The rows are addressed by position: as the --set-field labels show, row 1 is Context after
    // and row 2 is Merge gap. The text abc stays in its field as typed, and the preview asks for a
    // correction instead of showing a result.
    EXPECT_EQ(invalid["saveEnabled"], false);
    EXPECT_EQ(invalid["boundaries"]["invalidFields"], "Enter a number from 0 to 30 seconds in each boundary field.");
    EXPECT_EQ(invalid["boundaries"]["rows"][1]["text"], "abc");
    EXPECT_EQ(invalid["preview"]["message"], "Correct the Moment Boundaries to preview this Watch.");
    Json valid = sheet({"--mode", "create", "--name", "Budget", "--type", "budget", "--set-field", "Context after=2"});
    EXPECT_EQ(valid["saveEnabled"], true);
    EXPECT_TRUE(valid["boundaries"]["invalidFields"].is_null());
    EXPECT_EQ(valid["boundaries"]["explanation"], "Merge gap joins nearby hits after before/after context is applied.");

    // A tag rule: two rows and the follows-tags switch.
    Json tagged = sheet({"--mode", "create", "--type", "tag:client"});
    // A tag rule shows one row fewer than the rule of plain words, so row 2 does not exist here.
    EXPECT_EQ(tagged["boundaries"]["rows"].size(), 2u);
    EXPECT_EQ(tagged["scopes"]["followsTags"], false);

    // The preview in German: grouping, the decimal comma, partial coverage.
    const std::string file = write("preview.json", Json::parse(R"({"state": "value",
        "summary": {"rawSegmentCount": 2500, "momentCount": 1234, "fileCount": 4},
        "coverage": {"kind": "partial", "active": 1, "saved": 3},
        "sample": [{"mediaPath": "/media/talks/Review.mov", "startSeconds": 75, "endSeconds": 80, "summary": "the budget"}]})"));
    Json german = sheet({"--mode", "create", "--name", "Budget", "--type", "budget", "--preview", file, "--locale", "de_DE",
                         "--set-field", "Merge gap=1,25"});
    // German uses the point for grouping and the comma for decimals: 1234 becomes 1.234, 2500
    // becomes 2.500, and a start of 75 seconds is shown with one decimal as 75,0s.
    EXPECT_EQ(german["preview"]["countLine"], "1.234 Moments from 2.500 matches in 4 files");
    EXPECT_EQ(german["preview"]["coverageLine"], "Preview covers 1 of 3 saved scopes; unavailable scopes are excluded.");
    ASSERT_EQ(german["preview"]["samples"].size(), 1u);
    EXPECT_EQ(german["preview"]["samples"][0]["title"], "Review.mov \u00b7 75,0s");
    EXPECT_EQ(german["preview"]["samples"][0]["evidence"], "the budget");
    // The same locale applies to the entry fields, so the gap is typed with a comma.
    EXPECT_EQ(german["boundaries"]["rows"][2]["text"], "1,25");
    const std::string failing = write("failed.json", Json{{"state", "failed"}});
    Json failed = sheet({"--mode", "create", "--name", "Budget", "--type", "budget", "--preview", failing});
    // Only the code is looked for, so the wording around it may change without breaking this test.
    EXPECT_NE(failed["preview"]["message"].get<std::string>().find("Code: TVR-WAT-0003"), std::string::npos);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"sheet", "--mode", "create", "--set-field", "no equals"},
             {"sheet", "--mode", "create", "--set-field", "Nothing=1"},
             {"sheet", "--mode", "create", "--toggle", "/not/listed"},
             {"sheet", "--mode", "create", "--replace-with-file", calls},
             {"sheet", "--mode", "create", "--preview", write("bad.json", Json{{"state", "sideways"}})}}) {
        // Each of these calls names a mode first, so bad[3] is the option at fault and identifies
        // the case in the message.
        EXPECT_EQ(run(bad).exitCode, 2) << bad[3];
    }
}

}  // namespace
}  // namespace tovrin
