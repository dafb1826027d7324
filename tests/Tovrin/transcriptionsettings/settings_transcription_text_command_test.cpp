// tovrin-dev settings transcription-text: the confirmations of an inventory
// and a row, the cleanup card of a result, and the refusals of a bad fixture.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tovrin {
namespace {

using Json = nlohmann::json;

// Each test hands its JSON text to run, which saves it as a file in the test's own temporary
// folder, starts the tool on that file and returns its exit code, output and error text. The JSON
// printed on success is then compared field by field.
class SettingsTranscriptionTextCommandTest : public ::testing::Test {
protected:
    // Overwrites the same fixture.json on every call, so a test may call it repeatedly. The
    // unnamed stream dies at the end of its statement, which flushes and closes the file before
    // the tool reads it.
    test::ToolResult run(const std::string& option, const std::string& fixture) {
        const auto file = m_root / "fixture.json";
        std::ofstream(file) << fixture;
        return test::runTovrinDev({"settings", "transcription-text", option, file.string()}, {{"LC_ALL", "C.UTF-8"}},
                                  m_root.path());
    }
    test::TempFolder m_root;
};

TEST_F(SettingsTranscriptionTextCommandTest, InventoryPrintsTheDeleteConfirmation) {
    const auto result = run("--inventory", R"({"directoryPath": "/media/Interviews",
        "sidecarsByMediaPath": {"/media/Interviews/a": "/media/Interviews/a.transcript.json",
                                "/media/Interviews/b": "/media/Interviews/b.transcript.json"},
        "indexedMediaPaths": ["/media/Interviews/b", "/media/Interviews/c"], "queuedCount": 1,
        "hasActiveTranscription": false})");
    // Stops the test here on failure, since parsing an output that is not JSON would throw.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    // Files with a sidecar (a, b) and files in the index (b, c) are joined by media path, so b
    // counts once: 3, not 4.
    EXPECT_EQ(out["fileCount"], 3);
    EXPECT_EQ(out["alert"]["title"], "Turn off transcription and delete 3 transcripts for \u201CInterviews\u201D?");
    const std::string message = out["alert"]["message"];
    // Checks the tail alone: a queuedCount of 1 must give the singular "1 queued file".
    EXPECT_TRUE(message.ends_with("with no re-transcription. 1 queued file will be cancelled.")) << message;
}

TEST_F(SettingsTranscriptionTextCommandTest, RowPrintsRescanAndForget) {
    const auto result = run("--row", R"({"path": "/media/Clips", "retainedAssetCount": 1, "retainedVectorCount": 0})");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["rescan"]["title"], "Rescan \u201CClips\u201D?");
    EXPECT_EQ(out["forget"]["title"], "Forget library data for \u201CClips\u201D?");
    // The counts 1 and 0 check both word forms at once: "1 asset reference" but "0 visual
    // vectors".
    EXPECT_NE(out["forget"]["message"].get<std::string>().find("1 asset reference, 0 visual vectors,"), std::string::npos);
}

TEST_F(SettingsTranscriptionTextCommandTest, ResultPrintsCaseSummaryAndIssueLines) {
    const auto result = run("--result", R"({"directoryPath": "/media/Clips", "trashedSidecars": 0,
        "removedIndexRows": 0, "failures": [{"stage": "trash", "path": "/media/Clips/a.mov.transcript.json",
        "message": "The Trash could not be reached."}]})");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    // One failure is enough for this case, even though nothing was moved or removed.
    EXPECT_EQ(out["case"], "incomplete");
    EXPECT_EQ(out["heading"], "Transcript cleanup incomplete");
    EXPECT_EQ(out["summary"],
              "Moved 0 transcript files to Trash and removed 0 search entries. 1 issue still need attention; media "
              "files were not changed.");
    EXPECT_EQ(out["issuesTitle"], "1 unresolved issue");
    // The stage "trash" becomes "Move to Trash", the path shrinks to its file name, and the
    // failure's own message follows.
    EXPECT_EQ(out["issues"], Json::array({"Move to Trash: a.mov.transcript.json. The Trash could not be reached."}));
}

TEST_F(SettingsTranscriptionTextCommandTest, BadFixturesFailWithAMessage) {
    // In order: an array where an object belongs, no directoryPath, a number as path, a failure
    // whose stage is "elsewhere", and text that is not JSON.
    const std::pair<const char*, const char*> cases[] = {
        {"--inventory", "[1, 2]"},
        {"--inventory", R"({"sidecarsByMediaPath": {}})"},
        {"--row", R"({"path": 7})"},
        {"--result", R"({"directoryPath": "/a", "failures": [{"stage": "elsewhere", "path": "/a/b"}]})"},
        {"--result", "not json"},
    };
    for (const auto& [option, fixture] : cases) {
        const auto result = run(option, fixture);
        EXPECT_NE(result.exitCode, 0) << option << " " << fixture;
        EXPECT_FALSE(result.err.empty()) << option << " " << fixture;
    }
    // With no option at all there is no fixture to read, and the command must still fail.
    const auto none = test::runTovrinDev({"settings", "transcription-text"}, {}, m_root.path());
    EXPECT_NE(none.exitCode, 0);
}

}  // namespace
}  // namespace tovrin
