// tovrin-dev browser collection through the built tool: a real folder in
// the strip with real pictures, a script of clicks, keys, a wheel step, a
// drop and a cancelled one; refusals.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>
#include <QImageWriter>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using Json = nlohmann::json;

// Runs the collection command on a folder with a subfolder and three pictures, feeds it a JSON
// script of input and reads back what was selected and dropped after each entry. The folder sorts
// first, so Inside is row 0 and a.png, b.png and c.png are rows 1 to 3. The checks follow one
// selection along those rows, then count drops, and finally three bad command lines must fail with
// a telling message.
TEST(BrowserCollectionCommand, RunsAScriptOverTheStripAndRefusesBadInput) {
    test::TempFolder scratch;
    const auto folder = scratch / "Trip";
    std::filesystem::create_directories(folder / "Inside");
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(QImageWriter(QString::fromStdString((folder / name).string()), "PNG").write(photo));
    // The file to drop lies outside Trip, so it adds no row to the listing and the row numbers
    // below hold.
    std::ofstream(scratch / "new.txt") << "x";
    const auto script = (scratch / "script.json").string();
    std::ofstream(script) << R"([{"click": "a.png"}, {"key": "Right"}, {"wheel": -1},
        {"drop": "Inside", "files": [")" << (scratch / "new.txt").string() << R"("]},
        {"drop": null, "files": [")" << (scratch / "new.txt").string() << R"("], "cancel": true}])";
    const std::map<std::string, std::string> offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
    const auto run = test::runTovrinDev({"browser", "collection", "--layout", "gallery", "--folder", folder.string(),
                                         "--script", script},
                                        offscreen, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json steps = Json::parse(run.out)["steps"];
    // Five script entries give six steps: step 0 comes before any input, and entry n, counted from
    // 1, is reported at steps[n].
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[1]["selectedInState"], Json::array({"a.png"}));
    EXPECT_EQ(steps[1]["selectedInView"], Json::array({"a.png"}));
    EXPECT_EQ(steps[2]["selectedInState"], Json::array({"b.png"}));
    EXPECT_EQ(steps[3]["selectedInState"], Json::array({"c.png"})) << "one wheel notch, one item";
    EXPECT_EQ(steps[3]["currentRow"], 3);
    ASSERT_EQ(steps[4]["drops"].size(), 1u);
    EXPECT_EQ(steps[4]["drops"][0]["destination"], (folder / "Inside").string());
    // The drops list is cumulative. It still holds the one from step 4, so a size of 1 means that
    // the cancelled entry added none.
    EXPECT_EQ(steps[5]["drops"].size(), 1u) << "the cancelled drag dropped nothing";
    // The accepted drop is reported without the source file being moved away.
    EXPECT_TRUE(std::filesystem::exists(scratch / "new.txt"));

    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--layout", "list", "--folder", folder.string()}, "--layout"},
        {{"--layout", "grid", "--folder", (scratch / "missing").string()}, "no such folder"},
        {{"--layout", "grid", "--folder", folder.string(), "--script", (folder / "a.png").string()}, "not JSON"},
    };
    // Both conditions count: the run must fail, and its error text must contain the given piece,
    // so a failure for some other reason does not pass.
    for (const auto& c : refused) {
        std::vector<std::string> args = {"browser", "collection"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto failed = test::runTovrinDev(args, offscreen, scratch.path());
        EXPECT_NE(failed.exitCode, 0) << c.message;
        EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    }
}

}  // namespace
}  // namespace tovrin
