// tovrin-dev appstate viewer end to end: a real folder listed, viewer
// commands run against recording viewer states, and what each step left,
// the INI file included.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each case lists a real folder, plays a script of viewer commands and reads back one JSON line
// per step. Settings go to a config folder inside the temporary one, where ini() reads the file
// the tool left behind.
class AppStateViewerCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_media);
        // The files hold their own names as text, not real media. b.jpg has to stay the last image
        // and two.mp3 has to follow one.mp3, since the stepping case counts on both.
        for (const char* name : {"a.jpg", "b.jpg", "clip.mov", "one.mp3", "notes.txt", "two.mp3"})
            std::ofstream(m_media / name) << name;
        std::ofstream(m_media / "doc.md") << "# Intro\n\n# Part Two\n";
    }
    // Leaves the exit code to the caller, so a case that expects a failure can use it as well.
    // Extra options are put after the script and config options.
    test::ToolResult tool(const Json& steps, std::vector<std::string> extra = {}) {
        const fs::path script = m_folder / "script.json";
        std::ofstream(script) << steps.dump();
        std::vector<std::string> args = {"appstate", "viewer", m_media.string(), "--script", script.string(),
                                         "--config-dir", (m_folder / "config").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    // For scripts that must succeed; the element at an index is the state after the step at that
    // index.
    std::vector<Json> run(const Json& steps, std::vector<std::string> extra = {}) {
        const auto result = tool(steps, std::move(extra));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return test::jsonLines(result.out);
    }
    // A missing file gives an empty string, so finding nothing in it proves nothing unless another
    // check shows that the file was written.
    std::string ini() const {
        std::ifstream in(m_folder / "config" / "Tovrin" / "com.tovrin.mac.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path(const char* name) const { return (m_media / name).string(); }
    static std::vector<std::string> callNames(const Json& line) {
        std::vector<std::string> names;
        for (const Json& call : line["viewerCalls"]) names.push_back(call["call"]);
        return names;
    }

    test::TempFolder m_folder;
    fs::path m_media = m_folder / "media";
};

TEST_F(AppStateViewerCommandTest, BackCloseStepsAndRatesAsAScriptSeesThem) {
    // The checks below address steps by position, counted from 0. A step added in the middle
    // shifts the indexes of all that follow.
    const auto lines = run(Json::array({
        {{"call", "openBrowserItem"}, {"arguments", {{"item", "b.jpg"}}}},
        {{"call", "stepViewerItem"}, {"arguments", {{"offset", 1}}}},
        {{"call", "goBackFromViewer"}},
        {{"call", "openBrowserItem"}, {"arguments", {{"item", "one.mp3"}}}},
        {{"call", "stepViewerItem"}, {"arguments", {{"offset", 1}}}},
        {{"call", "setPlaybackRate"}, {"arguments", {{"rate", 9}}}},
        {{"call", "setPlaybackRate"}, {"arguments", {{"rate", "nan"}}}},
        {{"call", "showInViewer"}, {"arguments", {{"seconds", 3725}}}},
        {{"call", "copyCurrentPlaybackTime"}},
        {{"call", "openBrowserItem"}, {"arguments", {{"item", "clip.mov"}}}},
        {{"call", "showInViewer"}, {"arguments", {{"seconds", 12.5}}}},
        {{"call", "openSourceWithViewerReturn"},
         {"arguments", {{"path", path("two.mp3")}, {"seconds", 40}, {"from", path("clip.mov")}}}},
        {{"call", "goBackFromViewer"}},
    }));
    ASSERT_EQ(lines.size(), 13u);
    // The last image's Next re-selects it; Back with an empty stack closes.
    EXPECT_EQ(lines[1]["focusedItem"], path("b.jpg"));
    EXPECT_EQ(lines[1]["viewerMode"], "image");
    // The image was opened straight from the browser, so no place to return to was kept and Back
    // lands in the browser.
    EXPECT_EQ(lines[2]["viewerMode"], "browser");
    // Audio stepping skips the other kinds in between.
    EXPECT_EQ(lines[4]["focusedItem"], path("two.mp3"));
    // A rate of 9 is held to the maximum of 4.
    EXPECT_EQ(lines[5]["viewerCalls"][0]["rate"], 4.0);
    // JSON has no number for NaN, so the script passes it as a string; the rate falls back to
    // normal speed.
    EXPECT_EQ(lines[6]["viewerCalls"][0]["rate"], 1.0);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(lines[8]["clipboard"], "01:02:05");
    // The clip's place is kept; Back reopens it paused there.
    EXPECT_EQ(lines[11]["returnStack"], (Json{{{"sourcePath", path("clip.mov")}, {"seconds", 12.5}}}));
    EXPECT_EQ(lines[11]["viewerMode"], "audio");
    // Back takes the entry off the stack, so a further Back would not return to the clip again.
    EXPECT_EQ(lines[12]["returnStack"], Json::array());
    EXPECT_EQ(lines[12]["focusedItem"], path("clip.mov"));
    // Compared as a whole and at the first position: the seek to 12.5 comes ahead of the step's
    // other calls, and autoplay is false, so the clip does not start by itself.
    EXPECT_EQ(lines[12]["viewerCalls"][0],
              (Json{{"service", "viewer"}, {"call", "video.setPendingSeek"}, {"url", path("clip.mov")},
                    {"seconds", 12.5}, {"autoplay", false}}));
}

TEST_F(AppStateViewerCommandTest, DocumentRequestsOutlineEntriesAndLinks) {
    // Raw display is switched on before the document opens, because the outline step further down
    // needs a raw document to turn back.
    const auto lines = run(Json::array({
        {{"call", "setShowsRawDocument"}, {"arguments", {{"raw", true}, {"renderer", "nativeMarkdown"}}}},
        {{"call", "openBrowserItem"}, {"arguments", {{"item", "doc.md"}}}},
        {{"call", "requestDocumentAnchor"}, {"arguments", {{"anchor", "Part Two"}, {"document", "doc.md"}}}},
        {{"call", "requestDocumentAnchor"}, {"arguments", {{"anchor", "part-two"}, {"document", "doc.md"}}}},
        {{"call", "jumpToOutlineEntry"}, {"arguments", {{"target", {{"page", 0}}}}}},
        {{"call", "jumpToDocumentLocation"}, {"arguments", {{"target", {{"page", 0}}}}}},
        {{"call", "performDocumentLinkAction"}, {"arguments", {{"link", "gone.md"}, {"document", "doc.md"}}}},
        {{"call", "performDocumentLinkAction"},
         {"arguments", {{"link", "https://example.org/"}, {"document", "doc.md"}}}},
        {{"call", "zoom"}, {"arguments", {{"command", "in"}}}},
    }), {"--mode", "ui-testing"});
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2]["documentAnchorRequest"]["sequence"], 1);
    // The sequence rises although the target is the same, which lets a repeated jump to one
    // heading be told from the request already served.
    EXPECT_EQ(lines[3]["documentAnchorRequest"]["sequence"], 2);
    // The heading's text and its slug, Part Two and part-two, lead to the same fragment.
    EXPECT_EQ(lines[2]["documentAnchorRequest"]["fragment"], lines[3]["documentAnchorRequest"]["fragment"]);
    // The outline entry on raw Markdown shows it rendered first and asks no jump yet.
    EXPECT_EQ(lines[4]["documentWebJump"], nullptr);
    // Braces around a single string make an array of one element, so this also checks that no
    // other key was written.
    EXPECT_EQ(lines[4]["keysWritten"], (Json{"preferences.documentRawRenderers"}));
    // The target counts pages from 0 and the fragment from 1. It is the same target as in the step
    // before, but the document is now rendered and the jump goes through.
    EXPECT_EQ(lines[5]["documentWebJump"]["fragment"], "page=1");
    // A failed link leaves the stack as it was; the web link opens nothing in a test run.
    EXPECT_EQ(lines[6]["returnStack"], Json::array());
    // The missing file takes no focus away from the document that holds the link.
    EXPECT_EQ(lines[6]["focusedItem"], path("doc.md"));
    EXPECT_EQ(lines[7]["viewerCalls"], Json::array());
    // The web link neither clears nor replaces the message state that the failed link left.
    EXPECT_EQ(lines[7]["lastErrorMessage"], lines[6]["lastErrorMessage"]);
    EXPECT_EQ(lines[8]["keysWritten"], (Json{"preferences.documentTextSize"}));
    // The first step stored this renderer as raw and the outline step took it out again.
    EXPECT_EQ(ini().find("nativeMarkdown"), std::string::npos) << ini();
    // Written by the zoom step. It also shows that the file exists, without which the check above
    // would pass on an empty string.
    EXPECT_NE(ini().find("preferences.documentTextSize=14"), std::string::npos) << ini();
}

TEST_F(AppStateViewerCommandTest, AnUnknownCommandExitsWithAMessage) {
    // Uses tool() because run() would report the non-zero exit code as a failure of its own.
    const auto result = tool(Json::array({{{"call", "noSuchCommand"}}}));
    EXPECT_NE(result.exitCode, 0);
    // The message has to name the rejected command, so a crash or another error does not pass for
    // it.
    EXPECT_NE(result.err.find("no command \"noSuchCommand\""), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tovrin
