// tovrin-dev settings folder-row and settings recent-activity: a folder row's
// derived texts, menu and identifiers across its states, the recent block,
// the issues and the retry confirmation of a fixture, and the refusals of a
// bad fixture.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tovrin {
namespace {

using Json = nlohmann::json;

// Each test drives the command as a user would, through arguments, exit code and printed JSON, so
// the texts and keys checked here are the tool's output format.
class IntelligencePanelCommandTest : public ::testing::Test {
protected:
    test::ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "settings");
        // A fixed UTF-8 locale keeps the run independent of the machine's own settings.
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_root.path());
    }
    // Returns null if the menu lacks the command. The pointer leads into the given row, so that
    // JSON value must outlive it. An item without a command reads as an empty string instead of
    // throwing.
    static const Json* menuItem(const Json& row, const std::string& command) {
        for (const auto& item : row["menu"])
            if (item.value("command", std::string()) == command) return &item;
        return nullptr;
    }
    test::TempFolder m_root;
};

TEST_F(IntelligencePanelCommandTest, FolderRowPrintsTheDerivedRowInEachState) {
    struct Case {
        const char* name;
        Json row;
        std::vector<std::string> flags;
        std::string stateText;
        std::string pathLine;
        bool warning;
        std::string firstCommand;  // the menu's first item
        bool removeListed;  // only with both capabilities off
        bool rescanEnabled;
    };
    // The base row; the other states are copies with just the fields changed that matter to them,
    // so a difference in the output comes from those fields.
    const Json available = {{"path", "/media/Field Notes"},       {"transcriptionEnabled", true},
                            {"visualSearchEnabled", true},        {"transcribedFileCount", 1},
                            {"retainedAssetCount", 3},            {"availability", "available"},
                            {"hasStableFilesystemIdentity", true}};
    Json offline = available;
    offline["availability"] = "offline";
    // Offline is paired with a lost identity here, and the row then shows the warning and puts
    // reconnect ahead of rescan in the menu.
    offline["hasStableFilesystemIdentity"] = false;
    Json off = available;
    off["transcriptionEnabled"] = false;
    off["visualSearchEnabled"] = false;
    const std::vector<Case> cases = {
        {"both on, reachable", available, {}, "Transcription + Visual Search", "/media/Field Notes", false,
         "rescan", false, true},
        {"a rescan running", available, {"--rescan-running"}, "Transcription + Visual Search", "/media/Field Notes",
         false, "rescan", false, false},
        {"offline, needing reconnection", offline, {}, "Transcription + Visual Search",
         "/media/Field Notes  \u2022  not currently available", true, "reconnect", false, false},
        {"both off", off, {}, "Intelligence Off", "/media/Field Notes", false, "rescan", true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"folder-row", "--row", c.row.dump()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto result = run(args);
        // Stops before the parse, so a failed run reports the tool's error text and not a JSON
        // exception.
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        const Json out = Json::parse(result.out);
        EXPECT_EQ(out["folderName"], "Field Notes") << c.name;
        EXPECT_EQ(out["stateText"], c.stateText) << c.name;
        EXPECT_EQ(out["pathLine"], c.pathLine) << c.name;
        // The key has to be present in every state, because operator[] on a const JSON object does
        // not allow a missing key. Without a warning its value is something other than a string.
        EXPECT_EQ(out["identityWarning"].is_string(), c.warning) << c.name;
        EXPECT_EQ(out["identifiers"]["menu"], "settings.transcription.directory-menu.Field Notes") << c.name;
        ASSERT_FALSE(out["menu"].empty()) << c.name;
        EXPECT_EQ(out["menu"][0].value("command", std::string()), c.firstCommand) << c.name << out["menu"];
        EXPECT_EQ(menuItem(out, "remove-from-list") != nullptr, c.removeListed) << c.name << out["menu"];
        // Rescan stays listed in all four states and is merely disabled while a rescan runs, while
        // the folder is offline or while both capabilities are off.
        const Json* rescan = menuItem(out, "rescan");
        ASSERT_NE(rescan, nullptr) << c.name;
        EXPECT_EQ((*rescan)["enabled"].get<bool>(), c.rescanEnabled) << c.name;
        EXPECT_EQ((*rescan)["identifier"], "settings.transcription.directory-rescan.Field Notes") << c.name;
    }

    // The root folder's identifiers end in "/"; a file holding the row serves as well as its text.
    Json root = available;
    root["path"] = "/";
    const auto file = m_root / "row.json";
    // The temporary stream closes at the end of this statement, so the row is complete on disk
    // before the tool reads it.
    std::ofstream(file) << root.dump();
    const auto result = run({"folder-row", "--row", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["identifiers"]["open"], "settings.transcription.directory-open./");
}

TEST_F(IntelligencePanelCommandTest, RecentActivityPrintsTheBlockIssuesAndRetryConfirmation) {
    // The fixture brings its own clock, so the output does not depend on when the test runs. The
    // recent entry is 120 seconds old by it.
    const double now = 1'800'000'000;
    const Json fixture = {
        {"recent",
         {{{"filePath", "/media/Talks/keynote.m4a"}, {"directoryPath", "/media/Talks"}, {"language", "en-US"},
           {"durationSeconds", 3600}, {"segmentCount", 1000}, {"indexedAt", now - 120}}}},
        {"hasLoaded", true},
        {"activePath", nullptr},
        {"pendingRequests", 0},
        {"statuses",
         {{"/media/Talks/b-broken.m4a", {{"kind", "failed"}, {"message", "The audio could not be decoded."}}},
          {"/media/Talks/a-silent.mov", {{"kind", "noAudio"}}},
          {"/media/Talks/c-cut.m4a", {{"kind", "partial"}, {"finalizedThroughSeconds", 65}}}}},
        {"now", now}};
    // The whole fixture is passed as text in one argument; no library or running queue is set up
    // for it.
    auto result = run({"recent-activity", "--fixture", fixture.dump()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    EXPECT_EQ(out["block"], "rows");
    ASSERT_EQ(out["rows"].size(), 1u);
    EXPECT_EQ(out["rows"][0]["fileName"], "keynote.m4a");
    // Issues in path order, each with its reason; the no-audio file is listed but not retried.
    ASSERT_EQ(out["issues"].size(), 3u);
    EXPECT_EQ(out["issues"][0]["fileName"], "a-silent.mov");
    EXPECT_EQ(out["issues"][1]["fileName"], "b-broken.m4a");
    EXPECT_EQ(out["issues"][2]["fileName"], "c-cut.m4a");
    // Three files are issues, but the silent one has nothing to transcribe. That leaves the failed
    // and the partial file, hence 2.
    EXPECT_EQ(out["retryableFailureCount"], 2);
    EXPECT_TRUE(out["showsRetryAllFailed"].get<bool>());
    const std::string message = out["alert"]["message"];
    EXPECT_NE(message.find("Files marked No Audio are not retried."), std::string::npos) << message;
    EXPECT_EQ(out["alert"]["confirm"], "Retry All Failed");
    // The confirmation has a second wording under alertClosing, with its own title and button.
    EXPECT_EQ(out["alertClosing"]["confirm"], "Continue");
    EXPECT_EQ(out["alertClosing"]["title"], "Confirm queue operation");

    // Only the silent file: listed, nothing to retry; nothing recent and idle: the hint.
    Json silent = fixture;
    // Replaces the recent list and all statuses in a copy. What stays from the fixture is that
    // loading has finished, nothing is active and no request is pending, which the hint depends
    // on.
    silent["recent"] = Json::array();
    silent["statuses"] = {{"/media/Talks/a-silent.mov", {{"kind", "noAudio"}}}};
    result = run({"recent-activity", "--fixture", silent.dump()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    EXPECT_EQ(out["block"], "hint");
    EXPECT_EQ(out["hint"], "Nothing transcribed yet. Enable a folder above to start.");
    EXPECT_EQ(out["issues"].size(), 1u);
    EXPECT_FALSE(out["showsRetryAllFailed"].get<bool>());

    // A file being transcribed hides the hint.
    silent["activePath"] = "/media/Talks/d.m4a";
    // Differs from the run before by the active path alone. The check is just that the hint is
    // gone, so it does not fix which block takes its place.
    result = run({"recent-activity", "--fixture", silent.dump()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(Json::parse(result.out)["block"], "hint");
}

// A refusal needs both a non-zero exit code and a message on the error stream. The cases go from
// text that is not JSON, through missing or impossible values, to valid JSON of the wrong shape
// and an absent option.
TEST_F(IntelligencePanelCommandTest, ABadFixtureIsRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        // Looked for as a part of the error text, so the wording around it may change. For the
        // array fixture it is the input itself, which the message has to quote.
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"folder-row", "--row", "{not json"}, "the row is not valid JSON"},
        {{"folder-row", "--row", R"({"transcriptionEnabled": true})"}, "unreadable row"},
        {{"folder-row", "--row", R"({"path": "/a", "availability": "elsewhere"})"}, "unknown availability"},
        {{"folder-row", "--row", R"({"path": "/a", "retainedAssetCount": -1})"}, "retainedAssetCount is negative"},
        {{"recent-activity", "--fixture", R"({"statuses": {"/a": {"kind": "lost"}}})"}, "unknown status kind: lost"},
        {{"recent-activity", "--fixture", "[1]"}, "[1]"},
        {{"recent-activity"}, "fixture"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        // The last argument names the case in the failure text, since these cases have no name of
        // their own.
        EXPECT_NE(result.exitCode, 0) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args.back() << ": " << result.err;
    }
}

}  // namespace
}  // namespace tovrin
