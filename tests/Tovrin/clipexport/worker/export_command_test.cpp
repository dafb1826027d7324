// The export commands of tovrin-dev: options in the real settings file,
// a cut through the production worker, a refused container and a source
// given as the output.
#include "clip_export_media.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The three successful runs share one XDG_CONFIG_HOME inside the temporary folder, so what the
// second run saves can reach the third through the file alone, and the settings of whoever runs
// the test stay out of it.
TEST(ExportCommandTest, OptionsAreReadFromAndSavedToTheSettingsFile) {
    test::TempFolder folder;
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", (folder / "config").string()}};
    auto result = test::runTovrinDev({"export", "options"}, env, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    EXPECT_EQ(out.at("mode"), "webPlayback");
    EXPECT_EQ(out.at("paddingSeconds"), 0.5);
    EXPECT_EQ(out.at("writesSidecar"), true);

    // The padding is saved as 0 because its default is 0.5: a reader that took a stored 0 for "not
    // set" would hand back 0.5 in the next run.
    result = test::runTovrinDev({"export", "options", "--save", "mode=fast", "--save", "paddingSeconds=0"}, env, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path file = Json::parse(result.out).at("file").get<std::string>();
    EXPECT_EQ(file, folder / "config" / "Tovrin" / "com.tovrin.mac.conf");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("preferences.clipExport.mode=fast"), std::string::npos) << text.str();

    result = test::runTovrinDev({"export", "options"}, env, folder.path());
    out = Json::parse(result.out);
    EXPECT_EQ(out.at("mode"), "fast");
    EXPECT_EQ(out.at("modeTitle"), "Original (lossless, for editing)");
    EXPECT_EQ(out.at("paddingSeconds"), 0.0) << "a stored 0 stays";
    // Nothing here saves this option, so its value still comes from the defaults although the file
    // now exists.
    EXPECT_EQ(out.at("stripsIdentifyingMetadata"), true);

    // "original" appears in the title shown for the mode, but the stored value is "fast"; the
    // title's word is refused.
    result = test::runTovrinDev({"export", "options", "--save", "mode=original"}, env, folder.path());
    EXPECT_EQ(result.exitCode, 1);
}

TEST(ExportCommandTest, RangesRunTheWorkerAndFailuresNameTheirCase) {
    test::TempFolder folder;
    // With -g 1 every frame is a keyframe, so a lossless cut can start at frame 15 (0.5 s at 30
    // frames a second) without pulling in earlier frames.
    const fs::path source = test::makeMedia(
        "-f lavfi -i testsrc=size=64x48:rate=30:duration=6 -f lavfi -i sine=duration=6 -c:v libx264 -preset ultrafast -g 1 -c:a aac",
        folder / "talk.mov");
    auto result = test::runTovrinDev({"export", "composition", "--source", source.string(), "--ranges", "0.5-1.5,3-4",
                                      "--mode", "fast", "--container", "mp4", "--strip", "--out", (folder / "joined.mp4").string()},
                                     {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Ranges 0.5-1.5 and 3-4 last one second each, hence 2.0; the tolerance is about one and a
    // half frames.
    EXPECT_NEAR(test::formatDuration(test::probe(folder / "joined.mp4")), 2.0, 0.05);

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The second output path keeps its "." and so differs from the source as text, while naming
    // the same file. The refusal has to compare more than the strings.
    const std::vector<Case> cases = {
        {{"--container", "m4a", "--out", (folder / "x.m4a").string()},
         "unsupportedContainer: This file\u2019s format can\u2019t be written losslessly to its container."},
        {{"--container", "mov", "--out", (folder / "." / "talk.mov").string()},
         "protectedSource: Export refused: talk.mov is a source file and cannot be an export output."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"export", "range", "--source", source.string(), "--ranges", "1-2", "--mode", "fast"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        result = test::runTovrinDev(args, {}, folder.path());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // A refused export leaves no output behind, and the source has not been truncated by being
    // named as one.
    EXPECT_FALSE(fs::exists(folder / "x.m4a"));
    EXPECT_GT(fs::file_size(source), 0u);

    result = test::runTovrinDev({"export", "render-size", "--source", source.string()}, {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out), (Json{{"width", 64.0}, {"height", 48.0}}));
}

}  // namespace
}  // namespace tovrin
