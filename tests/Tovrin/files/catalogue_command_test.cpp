/*
 * Runs the developer tool through runTovrinDev and checks its exit code, the JSON it prints and
 * the images it writes. Each test works in its own TempDir and gives the tool an environment
 * confined to it. Exit code 0 is asserted before the output is parsed, so a failed run shows the
 * tool's error text and not a JSON error. Listing is checked for order, left-out sidecars,
 * enrichment and a missing folder, rendering mostly through the facts printed beside each PNG.
 */
#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/tool_runner.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::testing;

namespace {

// Points the XDG folders into the temp folder, which keeps the user's own data and settings out of
// the run. The XDG rules want a runtime folder that only its owner can enter, hence the explicit
// permissions. The offscreen platform lets Qt draw without a display.
std::map<std::string, std::string> environment(const TempDir& dir) {
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    return {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
            {"XDG_DATA_HOME", (dir / "data").string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}};
}

}  // namespace

TEST(CatalogueCommandTest, ListsEnrichesAndRefusesMissingFolders) {
    TempDir dir;
    const auto folder = dir / "media";
    std::filesystem::create_directories(folder / "Sub");
    writeBytes(folder / "notes.md", "# hi");
    writeBytes(folder / "clip.mp4.transcript.json", "{}");
    const auto listed = test::runTovrinDev({"list", folder.string(), "--snapshot", "--enrich"}, environment(dir), dir.path());
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const Json out = Json::parse(listed.out);
    // Three entries were created but two are listed: the transcript sidecar is left out, and the
    // folder comes before the file.
    ASSERT_EQ(out["items"].size(), 2u);
    EXPECT_EQ(out["items"][0]["displayName"], "Sub");
    EXPECT_EQ(out["items"][1]["availability"]["displayText"], "On this computer");
    EXPECT_EQ(out["items"][1]["metadataState"], "enriched");
    // Revisions are keyed by full path; the four bytes of "# hi" give the size 4.
    EXPECT_EQ(out["revisions"][(folder / "notes.md").string()]["size"], 4);

    const auto missing = test::runTovrinDev({"list", (dir / "nowhere").string()}, environment(dir), dir.path());
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

// LC_ALL=C.UTF-8, Debian's default when no locale is set: the listing keeps
// the file manager's order.
TEST(CatalogueCommandTest, ListsInTheFileManagersOrderUnderTheCLocale) {
    TempDir dir;
    const auto folder = dir / "media";
    std::filesystem::create_directories(folder);
    // Plain byte order would put Zeta.mov first and file10.mov before file9.mov; the expected
    // order ignores case and compares numbers by value.
    for (const char* name : {"file10.mov", "Zeta.mov", "file9.mov", "alpha.mov"}) writeBytes(folder / name, "x");
    auto env = environment(dir);
    env["LC_ALL"] = "C.UTF-8";
    env["LANG"] = "C.UTF-8";
    const auto listed = test::runTovrinDev({"list", folder.string()}, env, dir.path());
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const Json out = Json::parse(listed.out);
    Json names = Json::array();
    for (const auto& item : out["items"]) names.push_back(item["displayName"]);
    EXPECT_EQ(names, Json::array({"alpha.mov", "file9.mov", "file10.mov", "Zeta.mov"}));
}

TEST(CatalogueCommandTest, RendersBadgesAndRows) {
    TempDir dir;
    const auto badges = test::runTovrinDev({"render", "badges", "-o", (dir / "badges.png").string()}, environment(dir),
                                           dir.path());
    ASSERT_EQ(badges.exitCode, 0) << badges.err;
    EXPECT_TRUE(std::filesystem::file_size(dir / "badges.png") > 0);
    const Json out = Json::parse(badges.out);
    // The checks sit behind a filter, so without this flag a missing badge would pass unnoticed.
    bool sawWidePill = false;
    for (const auto& badge : out["badges"])
        if (badge["host"] == "grid" && badge["item"] == "folder with both") {
            sawWidePill = true;
            EXPECT_EQ(badge["width"], 42);
            EXPECT_EQ(badge["toolTip"], "Transcription on \u00b7 Visual Search on");
        }
    EXPECT_TRUE(sawWidePill);

    writeBytes(dir / "a.mp4.transcript.json", R"({"schemaVersion": 4, "engine": "e", "sourceURL": "/x/a.mp4",
        "languageCode": "en-US", "createdAt": "2025-03-01T14:05:09Z", "durationSeconds": 10, "processingSeconds": 1,
        "fullText": "x", "segments": [{"index": 0, "startSeconds": 0, "durationSeconds": 4, "text": "Caf\u00e9 budget"},
        {"index": 1, "startSeconds": 5, "durationSeconds": 4, "text": "nothing"}]})");
    // The query lacks the capital and the accent of "Café budget", yet must match row 0. Selected
    // index 1 marks the other row, which keeps match and selection apart.
    const auto rows = test::runTovrinDev({"render", "transcript", "--sidecar", (dir / "a.mp4.transcript.json").string(),
                                          "--query", "cafe", "--selected", "1", "-o", (dir / "rows.png").string()},
                                         environment(dir), dir.path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    const Json drawn = Json::parse(rows.out);
    EXPECT_EQ(drawn["highlightTerms"], Json::array({"cafe"}));
    EXPECT_EQ(drawn["rows"][0]["isMatch"], true);
    EXPECT_EQ(drawn["rows"][1]["selectionMark"]["visible"], true);
    EXPECT_EQ(drawn["rows"][0]["time"]["toolTip"], "Play from 00:00");
    EXPECT_TRUE(std::filesystem::file_size(dir / "rows.png") > 0);
}
