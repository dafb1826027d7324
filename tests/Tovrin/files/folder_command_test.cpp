// The folder helpers through tovrin-dev: the path chain with "~", the
// search index's tokenisations per call, a listing error's kind through a
// wrapper and a loop, the merge check, and refusals of bad input.
#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/tool_runner.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::testing;

namespace {

// Drives the command-line tool's folder and merge subcommands from JSON files written to a
// temporary directory, and compares the JSON they print. The environment built here points the
// data and config homes into that directory and makes Qt run without a display, so a run uses
// neither the user's own settings nor a screen. Successful calls go through run, while the
// refusals at the end call the runner directly because they must exit non-zero.
std::map<std::string, std::string> folderEnvironment(const TempDir& dir) {
    return {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_DATA_HOME", (dir / "data").string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()}};
}

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. Output is parsed
// only after exit code 0; otherwise the caller gets a null Json and the failure shows the tool's
// stderr.
Json run(const TempDir& dir, const std::vector<std::string>& arguments) {
    const auto result = test::runTovrinDev(arguments, folderEnvironment(dir), dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.exitCode == 0 ? Json::parse(result.out) : Json();
}

TEST(FolderCommandTest, PathSearchIndexLoadFailureAndMergeCheck) {
    TempDir dir;
    // The trailing x/.. folds away, leaving /home/guest/Videos. The chain runs from the folder up
    // to the root: Videos, guest, /home, /. Index 2 is therefore /home, which lies above the home
    // folder and so keeps its full path instead of a tilde.
    const Json path = run(dir, {"folder", "path", "--path", "/home/guest/Videos/x/..", "--home", "/home/guest"});
    EXPECT_EQ(path["path"], "/home/guest/Videos");
    EXPECT_EQ(path["abbreviatedPath"], "~/Videos");
    EXPECT_EQ(path["parentDisplayPath"], "~");
    ASSERT_EQ(path["chain"].size(), 4u);
    EXPECT_EQ(path["chain"][2]["abbreviatedPath"], "/home");

    writeBytes(dir / "items.json",
               R"({"items": [{"id": "/m/Trip/Beach take.mov", "mediaKind": "video", "durationSeconds": 4},
                             {"id": "/m/Trip/Cover.png", "mediaKind": "image"},
                             {"id": "/m/Trip/Notes.md", "mediaKind": "document"}]})");
    // Three items cost three tokenisations on the first call and none on the two repeats, so the
    // index must keep its tokens between calls. The lower-case query still finds "Beach take.mov".
    const Json searched =
        run(dir, {"folder", "search-index", "--items", (dir / "items.json").string(), "--query", "beach", "--repeat", "3"});
    EXPECT_EQ(searched["matches"], Json::array({"Beach take.mov"}));
    EXPECT_EQ(searched["tokenizationsPerCall"], Json::array({3, 0, 0}));

    // On Linux 13 is EACCES, 2 is ENOENT and 5 is EIO. A loop in the error chain must not hide a
    // telling errno: 13 still means permission denied, while 5 ends as other.
    const struct {
        std::vector<std::string> flags;
        const char* kind;
    } failures[] = {{{"--errno", "13", "--wrapped"}, "permissionDenied"},
                    {{"--errno", "2"}, "unavailable"},
                    {{"--errno", "13", "--cycle"}, "permissionDenied"},
                    {{"--errno", "5", "--cycle"}, "other"}};
    for (const auto& c : failures) {
        std::vector<std::string> arguments{"folder", "load-failure", "--path", "/m/Clips"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        EXPECT_EQ(run(dir, arguments)["kind"], c.kind) << c.flags[1];
    }

    // A refused merge is an ordinary answer with exit code 0, which run insists on.
    const Json refused = run(dir, {"merge", "check", "--items", (dir / "items.json").string()});
    EXPECT_EQ(refused["refused"], "unsupportedKinds");
    // The second clip has no durationSeconds, so it alone is reported as unmeasured. This file is
    // a bare array, whereas items.json wraps its list in an object; --items takes both.
    writeBytes(dir / "merge.json", R"([{"id": "/m/a.mov", "mediaKind": "video", "durationSeconds": 4},
                                       {"id": "/m/b.mov", "mediaKind": "video"}])");
    const Json unmeasured = run(dir, {"merge", "check", "--items", (dir / "merge.json").string()});
    EXPECT_EQ(unmeasured["message"], "Tovrin could not read the length of b.mov. Check that it plays, then try again.");
    EXPECT_EQ(unmeasured["mix"], "videosOnly");
    EXPECT_EQ(unmeasured["missingDuration"], Json::array({"b.mov"}));

    // A non-numeric errno, an unclosed parenthesis as the query and an absent items file must each
    // fail with some text on stderr. The first entry spells out its type so that the braced list
    // can be deduced.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"folder", "load-failure", "--errno", "x"},
          {"folder", "search-index", "--items", (dir / "items.json").string(), "--query", "("},
          {"merge", "check", "--items", (dir / "nowhere.json").string()}}) {
        const auto result = test::runTovrinDev(bad, folderEnvironment(dir), dir.path());
        EXPECT_NE(result.exitCode, 0) << bad[1];
        EXPECT_FALSE(result.err.empty()) << bad[1];
    }
}

}  // namespace
