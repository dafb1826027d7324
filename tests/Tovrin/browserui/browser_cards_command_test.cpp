// tovrin-dev browser cards through the built tool: a real folder's cards
// loaded by the real service after the delay, scroll steps, refusals.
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

// Builds a folder of three PNG files and one subfolder, runs the tool's cards command on it and
// checks the JSON report step by step. The report holds running totals, so a later step shows
// whether loads were repeated. The same folder then serves three runs that must fail. Those runs
// come last because one of them uses the picture written by the first run.
const std::map<std::string, std::string> kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

TEST(BrowserCardsCommand, LoadsAFoldersCardsAfterTheDelayAndRefusesBadInput) {
    test::TempFolder scratch;
    const auto folder = scratch / "Trip";
    std::filesystem::create_directories(folder / "Inside");
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(QImageWriter(QString::fromStdString((folder / name).string()), "PNG").write(photo));
    const auto script = (scratch / "script.json").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the tool reads it.
    std::ofstream(script) << R"([{"advanceMs": 50}, {"advanceMs": 50, "settle": true}, {"scrollBy": 0, "advanceMs": 500}])";
    const auto png = (scratch / "cards.png").string();

    const auto run = test::runTovrinDev({"browser", "cards", "--folder", folder.string(), "--bucket", "galleryStrip",
                                         "--scroll-script", script, "--out", png},
                                        kOffscreen, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["bucket"], "galleryStrip");
    EXPECT_EQ(out["rows"], 4);
    const Json& steps = out["steps"];
    // Three script entries give four steps, because step 0 is the report before the first entry.
    // The size is asserted first since indexing a const JSON array past its end is undefined.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0]["rowsWithController"], 4);  // the folder's too, with its placeholder
    EXPECT_EQ(steps[0]["loading"], 3);
    EXPECT_EQ(steps[1]["serviceCallsStarted"], 0) << "half the delay";
    // The two 50 ms advances add up to 100 ms, which is enough for the three pictures to start
    // loading.
    EXPECT_EQ(steps[2]["serviceCallsStarted"], 3);
    EXPECT_EQ(steps[2]["answersApplied"], 3);
    EXPECT_EQ(steps[2]["loading"], 0);
    EXPECT_EQ(steps[3]["serviceCallsStarted"], 3) << "final pictures shown are not loaded again";
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());

    // The last case passes the PNG as a script. Its message is empty, and find("") returns 0, so
    // only the exit code is tested there.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--folder", (scratch / "missing").string(), "--bucket", "grid"}, "no such folder"},
        {{"--folder", folder.string(), "--bucket", "galleryPreview"}, "--bucket"},
        {{"--folder", folder.string(), "--bucket", "grid", "--scroll-script", png}, ""},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"browser", "cards"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = test::runTovrinDev(args, kOffscreen, scratch.path());
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tovrin
