// tovrin-dev document render: the fixture's anchors, markers, contents and
// table; a long file's opening first; the HTML written; unreadable input.
#include "tests/support/markdown_render_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

using test::runTovrinDev;

// Binary mode keeps the line ends as they are on every platform. The temporary stream closes at
// the end of the statement, so the file is complete before the tool reads it.
void write(const std::filesystem::path& path, const QString& text) {
    std::ofstream(path, std::ios::binary) << text.toStdString();
}

TEST(MarkdownRenderCommand, PrintsWhatTheRenderHolds) {
    test::TempFolder folder;
    write(folder / "notes.md", test::everyMarkdownConstruct());
    const auto html = folder / "notes.html";
    const auto result = runTovrinDev({"document", "render", "--base-size", "10", "--width", "200", "--html",
                                      html.string(), (folder / "notes.md").string()},
                                     {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Standard output has to be JSON and nothing else: the parse throws on any extra text.
    const auto out = nlohmann::json::parse(result.out);
    std::vector<std::string> anchors;
    for (const auto& heading : out["headings"]) anchors.push_back(heading["anchor"]);
    // Two headings give the same anchor text, so the later one gets a number to keep the anchors
    // distinct.
    EXPECT_EQ(anchors, (std::vector<std::string>{"field-notes", "plain-text", "a-heading-inside-the-quote", "lists",
                                                  "code", "tables", "plain-text-1"}));
    // Checked first, because the lines below read this list by position.
    ASSERT_EQ(out["tableOfContents"].size(), anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) EXPECT_EQ(out["tableOfContents"][i]["href"], "#" + anchors[i]);
    // The base size given above is 10, so 2 × 1.2 × 10 = 24.
    EXPECT_EQ(out["tableOfContents"][2]["indent"], 24.0);  // level 3 under a level-1 minimum: 2 × 1.2 × B
    ASSERT_EQ(out["tables"].size(), 1u);
    EXPECT_EQ(out["tables"][0]["columns"], 3);
    EXPECT_EQ(out["tables"][0]["columnWidths"].size(), 3u);
    EXPECT_GE(out["tables"][0]["preferredWidth"].get<double>(), out["tables"][0]["naturalWidth"].get<double>());
    // An open task in a numbered list keeps its number and has the empty box after it.
    EXPECT_EQ(out["listMarkers"][5]["marker"], "3. \u2610 ");
    EXPECT_EQ(out["listMarkers"][2]["headIndent"], 32.0);
    EXPECT_EQ(out["openingShownFirst"], false);
    EXPECT_EQ(out["intervals"][0]["name"], "DocumentMarkdownRender");
    EXPECT_EQ(out["layout"]["mode"], "wide");  // the table's natural width is more than 200 - 2 × 4
    EXPECT_TRUE(std::filesystem::file_size(html) > 0);
}

TEST(MarkdownRenderCommand, ALongFileShowsItsOpeningFirstAndUnreadableInputFails) {
    test::TempFolder folder;
    // Well over the 65,536 bytes that a source must exceed to get an opening.
    write(folder / "long.md", test::longMarkdown(200'000));
    const auto result = runTovrinDev({"document", "render", (folder / "long.md").string()}, {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["openingShownFirst"], true);
    EXPECT_EQ(out["intervals"][0]["name"], "DocumentMarkdownOpening");

    EXPECT_NE(runTovrinDev({"document", "render", (folder / "missing.md").string()}, {}, folder.path()).exitCode, 0);
    // A folder exists but cannot be read as a document, which is another failure than a missing
    // path.
    EXPECT_NE(runTovrinDev({"document", "render", folder.path().string()}, {}, folder.path()).exitCode, 0);
    // The same file rendered without error above, so only the zero base size can make this run
    // fail.
    EXPECT_NE(runTovrinDev({"document", "render", "--base-size", "0", (folder / "long.md").string()}, {},
                           folder.path())
                  .exitCode,
              0);
}

}  // namespace
}  // namespace tovrin
