// tovrin-dev appstate run over a real tree: files and folders handed in
// reach their folder, selection or viewer, a cloud file scripted through
// --access-script fails and is retried, and type facts are inferred for a
// name and inspected for media made with ffmpeg's lavfi.
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(AppStateExternalOpenCommandTest, AScriptSeesEachKindOfOpenAndTheFactsOfItsFiles) {
    test::TempFolder root;
    const fs::path here = root / "Here";
    const fs::path there = root / "There";
    fs::create_directories(here);
    fs::create_directories(there);
    test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=1 \"" + (here / "tone.m4a").string() + "\"");
    test::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -pix_fmt yuv420p \"" +
                    (there / "clip.mp4").string() + "\"");
    for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(here / name) << name;
    std::ofstream(root / "access.json")
        << Json{{(there / "clip.mp4").string(),
                 {{"availability", "cloudOnly"}, {"provider", "Dropbox"}, {"delayMilliseconds", 300},
                  {"outcome", "offline"}}}}
               .dump();
    const Json steps = Json::array({
        {{"call", "dispatchExternalOpen"}, {"arguments", {{"urls", {there.string()}}}}},
        {{"call", "dispatchExternalOpen"},
         {"arguments", {{"urls", {(here / "b.jpg").string(), (here / "." / "a.jpg").string()}}}}},
        {{"call", "openExternalURLs"}, {"arguments", {{"urls", {(here / "tone.m4a").string()}}}}},
        {{"call", "dispatchExternalOpen"}, {"arguments", {{"urls", {(here / "gone.mov").string()}}}}},
        {{"call", "dispatchExternalOpen"},
         {"arguments", {{"urls", {(there / "clip.mp4").string()}}, {"origin", here.string()}}}},
        {{"call", "advanceAccessClock"}, {"arguments", {{"milliseconds", 300}}}},
        {{"call", "fileTypeFacts"}, {"arguments", {{"path", (root / "Notes.TXT").string()}}}},
        {{"call", "inspectSelectedItemType"}, {"arguments", {{"path", (here / "tone.m4a").string()}}}},
    });
    std::ofstream(root / "script.json") << steps.dump();
    const auto result = test::runTovrinDev(
        {"appstate", "run", "--script", (root / "script.json").string(), "--no-library", "--no-visual-search",
         "--access-script", (root / "access.json").string(), "--config-dir", (root / "config").string(),
         "--support-dir", (root / "support").string()},
        {{"LC_ALL", "C.UTF-8"}}, root.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> lines = test::jsonLines(result.out);
    ASSERT_EQ(lines.size(), steps.size());
    const auto at = [&](std::size_t step) { return lines[step]["result"]; };

    // A folder is browsed and noted as recent.
    EXPECT_EQ(at(0)["currentFolder"], there.string());
    EXPECT_EQ(at(0)["newestRecentLocation"], there.string());
    // Two files of one folder: both selected, the first requested in focus.
    EXPECT_EQ(at(1)["currentFolder"], here.string());
    EXPECT_EQ(at(1)["selectedItemIDs"], (Json{(here / "a.jpg").string(), (here / "b.jpg").string()}));
    EXPECT_EQ(at(1)["selectedItemID"], (here / "b.jpg").string());
    // One audio file of the browsed folder: its viewer, the folder behind it, closing selects it there.
    EXPECT_EQ(at(2)["viewerMode"], "audio");
    EXPECT_EQ(at(2)["viewers"]["audio"], (here / "tone.m4a").string());
    EXPECT_EQ(at(2)["openReturnFolder"], here.string());
    EXPECT_EQ(at(2)["systemOpenReturnItemURL"], (here / "tone.m4a").string());
    EXPECT_EQ(at(2)["intervals"]["begun"].size(), at(2)["intervals"]["ended"].size());
    // A missing path.
    EXPECT_EQ(at(3)["lastErrorMessage"],
              "The requested item \u201C" + (here / "gone.mov").string() + "\u201D could not be found.\n\nCode: TVR-APP-0003");
    // A cloud video of another folder: retrieving with its provider, the folder listed behind it,
    // closing returns to the origin; offline, it fails with the reason.
    EXPECT_EQ(at(4)["viewerMode"], "video");
    EXPECT_EQ(at(4)["currentFolder"], there.string());
    EXPECT_EQ(at(4)["openReturnFolder"], here.string());
    EXPECT_EQ(at(4)["systemOpenReturnItemURL"], nullptr);
    EXPECT_EQ(at(4)["viewerRetrievalState"],
              (Json{{"url", (there / "clip.mp4").string()}, {"status", "retrieving"}, {"provider", "Dropbox"}}));
    EXPECT_EQ(at(5)["viewerRetrievalState"]["status"], "failed");
    EXPECT_EQ(at(5)["viewerRetrievalState"]["reason"], "Offline (file unavailable)");
    // Facts from a name, and from the content of generated media.
    EXPECT_EQ(at(6)["declaredExtension"], "txt");
    EXPECT_EQ(at(6)["freshness"], "inferred");
    EXPECT_EQ(at(7)["inspected"]["freshness"], "contentInspected");
    EXPECT_EQ(at(7)["inspected"]["audioCodecs"], Json{"AAC"});
    EXPECT_EQ(at(7)["inspected"]["hasVideoTrack"], false);
}

}  // namespace
}  // namespace tovrin
