// tovrin-dev document image-policy and layout.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using test::runTovrinDev;

TEST(DocumentLayoutCommand, ImagePolicyPrintsEachDecisionAndRefusesAMissingDocument) {
    test::TempFolder folder;
    std::ofstream(folder / "read.md") << "![a](a.png)\n";
    std::ofstream(folder / "a.png") << "x";
    const std::string document = (folder / "read.md").string();
    // Results are read back by position, so they must come in the order the images are given:
    // a.png first, then the file URL.
    const auto result = runTovrinDev({"document", "image-policy", "--document", document, "a.png",
                                      "file:///etc/hostname"},
                                     {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["results"][0]["decision"], "display");
    // A file outside the document's folder becomes a link with a reason, and the run as a whole
    // still succeeds.
    EXPECT_EQ(out["results"][1]["decision"], "link");
    EXPECT_EQ(out["results"][1]["reason"], "Only images stored beside the document are shown.");
    // The image a.png does exist here, so the failure can come only from the missing document.
    EXPECT_NE(runTovrinDev({"document", "image-policy", "--document", (folder / "gone.md").string(), "a.png"}, {},
                           folder.path())
                  .exitCode,
              0);
}

TEST(DocumentLayoutCommand, LayoutOfPlainTextStaysNarrowAndAnUnreadableFileFails) {
    test::TempFolder folder;
    std::ofstream(folder / "notes.txt") << "Some prose.\n";
    // The width is passed as text and must come back as the number 300 in the applied layout,
    // since a document without tables is given no wider column.
    const auto result = runTovrinDev({"document", "layout", "--width", "300", (folder / "notes.txt").string()}, {},
                                     folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["scan"]["mode"], "narrow");
    EXPECT_EQ(out["scan"]["tables"], 0);
    EXPECT_EQ(out["applied"]["readableWidth"], 300.0);
    // Same arguments but for the file name, so the nonzero exit is due to the file.
    EXPECT_NE(runTovrinDev({"document", "layout", "--width", "300", (folder / "gone.txt").string()}, {},
                           folder.path())
                  .exitCode,
              0);
}

}  // namespace
}  // namespace tovrin
