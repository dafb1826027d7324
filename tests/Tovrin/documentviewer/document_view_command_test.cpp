// tovrin-dev document view: one selected file through the real controller
// and loader, with a file edited while the tool watches it.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using test::runTovrinDev;

// Runs the document view command on files written into a temporary folder and checks the JSON it
// prints. write() makes an input file and returns its path, which goes straight into the argument
// list. run() expects a zero exit code and parses the whole output as one JSON value. The watch
// test and the bad-argument loop call runTovrinDev directly instead, because a watch prints one
// JSON value per line and the bad arguments must end with a non-zero code.
class DocumentViewCommand : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = m_folder / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }
    // EXPECT_EQ doesn't stop the run, so a failing command reports its error output first. If that
    // command printed no valid JSON, parse() then throws and ends the test.
    nlohmann::json run(const std::vector<std::string>& args) {
        const auto result = runTovrinDev(args, {}, m_folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return nlohmann::json::parse(result.out);
    }
    test::TempFolder m_folder;
};

TEST_F(DocumentViewCommand, PrintsTheChoiceTheTextAndTheFacts) {
    // The name holds the lone byte E9, which isn't valid UTF-8. JSON text must be, so the printed
    // path carries the replacement character EF BF BD in its place.
    const auto md = run({"document", "view", write("Notes \xE9.md", "# Plan\n\nThree words here.\n")});
    EXPECT_EQ(md["content"]["kind"], "text");
    EXPECT_EQ(md["content"]["renderer"], "nativeMarkdown");
    EXPECT_EQ(md["textState"]["kind"], "loaded");
    EXPECT_EQ(md["textState"]["prefix"], "# Plan\n\nThree words here.\n");
    // Plan, Three, words and here make four; the heading mark isn't counted as a word.
    EXPECT_EQ(md["readingStats"]["words"], 4);
    EXPECT_EQ(md["fileFacts"]["launchKind"], "ordinary");
    EXPECT_EQ(md["openTimeline"]["current"], m_folder.path().string() + "/Notes \xEF\xBF\xBD.md");

    const auto json = run({"document", "view", write("a.json", "{\"a\": 1}")});
    EXPECT_EQ(json["textState"]["kind"], "loaded");
    EXPECT_TRUE(json["readingStats"].is_null());

    // The upper-case extension still has to be recognised as a link. The file's text stays
    // unloaded, and what is shown is the address taken from its URL line.
    const auto link = run({"document", "view", write("Home.URL", "[InternetShortcut]\nURL=https://example.org/\n")});
    EXPECT_EQ(link["content"]["kind"], "addressNotice");
    EXPECT_EQ(link["content"]["linkAddress"], "https://example.org/");
    EXPECT_EQ(link["content"]["identifiers"],
              nlohmann::json::array({"viewer.document.unsupported", "viewer.document.link-address"}));
    EXPECT_EQ(link["fileFacts"]["launchKind"], "link");
    EXPECT_EQ(link["textState"]["kind"], "idle");

    // 8 MiB is 8,388,608 bytes, so this file is one byte over the limit. The content choice is
    // still text, because the failure belongs to the load and not to the choice.
    const auto big = run({"document", "view", write("big.txt", std::string(8'388'609, 'a'))});
    EXPECT_EQ(big["textState"]["kind"], "failed");
    EXPECT_EQ(big["content"]["kind"], "text");
    EXPECT_EQ(big["openTimeline"]["finished"].back()["outcome"], "failed");

    const auto retrieving = run({"document", "view", write("c.md", "x"), "--retrieving"});
    EXPECT_EQ(retrieving["content"]["kind"], "retrievalOverlay");
    EXPECT_EQ(retrieving["content"]["retrievalStatus"], "retrieving");
    EXPECT_EQ(retrieving["textState"]["kind"], "idle");

    // The explicit renderer wins over the .txt extension, and a web choice leaves the text state
    // idle.
    const auto unknown = run({"document", "view", write("a.txt", "x"), "--renderer", "isolatedWeb"});
    EXPECT_EQ(unknown["content"]["kind"], "web");
    EXPECT_EQ(unknown["textState"]["kind"], "idle");

    // In turn: no file, an unknown renderer name, a negative watch time and a watch time that
    // isn't a number.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"document", "view"},
             {"document", "view", write("d.txt", "x"), "--renderer", "nativeWhatever"},
             {"document", "view", write("d.txt", "x"), "--watch", "-1"},
             {"document", "view", write("d.txt", "x"), "--watch", "soon"}})
        EXPECT_NE(runTovrinDev(args, {}, m_folder.path()).exitCode, 0) << args.back();
}

TEST_F(DocumentViewCommand, WatchingShowsEachEditWithoutLoadingThenTheFailure) {
    const std::string file = write("live.txt", "first version");
    // Each edit follows what the tool has printed, so a slow start-up cannot
    // let an edit land before the first state is out.
    std::size_t seen = 0;
    // Stops the big file from being written again if a later line still shows the second version.
    // It also ends the parsing of further lines in the callback.
    bool wroteBig = false;
    const auto result = runTovrinDev(
        {"document", "view", file, "--watch", "6"}, {}, m_folder.path(), std::nullopt, [&](const std::string& line) {
            if (line.empty()) return;
            if (++seen == 1) {
                write("live.txt", "second version here");
            } else if (!wroteBig &&
                       nlohmann::json::parse(line)["textState"].value("prefix", "") == "second version here") {
                wroteBig = true;
                write("live.txt", std::string(8'388'609, 'z'));
            }
        });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = test::jsonLines(result.out);
    // The first state, the second version and the failure each need a line of their own. The
    // assertion also keeps front() and back() below off an empty list.
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines.front()["textState"]["prefix"], "first version");
    std::vector<std::string> states;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i]["changed"] == "textState") states.push_back(lines[i]["textState"]["kind"]);
    EXPECT_EQ(states, (std::vector<std::string>{"loaded", "failed"})) << result.out;
    bool sawSecond = false;
    for (const auto& line : lines) sawSecond |= line["textState"].value("prefix", "") == "second version here";
    EXPECT_TRUE(sawSecond);
    // A failed reload keeps naming the file, unlike a first load that fails.
    EXPECT_EQ(lines.back()["loadedURL"], file);
}

TEST_F(DocumentViewCommand, RawChoiceIsStoredAndSeenByTheNextProcess) {
    const std::string config = (m_folder / "config").string();
    // The doubled comma makes the JSON invalid, so even the rendered choice falls back to the text
    // as written and says why.
    const std::string file = write("bad.json", "{\"a\": [1,,2]}");
    const auto rendered = run({"document", "view", file, "--config-dir", config});
    EXPECT_EQ(rendered["presentation"]["showsRaw"], false);
    EXPECT_EQ(rendered["presentation"]["fallbackNotice"], "This JSON isn\u2019t valid, so it\u2019s shown exactly as written.");
    EXPECT_EQ(rendered["presentation"]["displayedDocument"]["firstLines"], nlohmann::json::array({"{\"a\": [1,,2]}"}));

    // With raw asked for, the same text is no longer a fallback, so the notice goes away.
    const auto raw = run({"document", "view", file, "--config-dir", config, "--raw", "on"});
    EXPECT_EQ(raw["presentation"]["showsRaw"], true);
    EXPECT_TRUE(raw["presentation"]["fallbackNotice"].is_null());
    // A second process on the same configuration folder reads the stored set.
    const auto again = run({"document", "view", write("good.json", "{\"b\":2}"), "--config-dir", config});
    // The choice is stored per renderer and not per file: good.json was never opened with --raw,
    // yet it shows as written on one line.
    EXPECT_EQ(again["presentation"]["rawDocumentRenderers"], nlohmann::json::array({"nativeJSON"}));
    EXPECT_EQ(again["presentation"]["displayedDocument"]["firstLines"], nlohmann::json::array({"{\"b\":2}"}));
}

TEST_F(DocumentViewCommand, PrintsTheTableChoiceAndTheMarkdownSteps) {
    // The override doesn't replace the detection: comma stays the detected separator, while the
    // label follows the semicolon that was asked for.
    const auto csv = run({"document", "view", write("r.csv", "a,b\n1,2\n3,4\n"), "--separator", ";"});
    const auto& table = csv["presentation"]["table"];
    EXPECT_EQ(table["basis"], "detected");
    EXPECT_EQ(table["detectedSeparator"]["name"], "Comma");
    EXPECT_EQ(table["override"]["name"], "Semicolon");
    EXPECT_EQ(table["delimiterLabel"], "Delimiter: Semicolon");
    EXPECT_EQ(table["shownAsTable"], true);

    const auto text = run({"document", "view", write("r.txt", "a|b\n1|2\n3|4\n"), "--table", "on"});
    EXPECT_EQ(text["presentation"]["table"]["showAsOffered"], true);
    EXPECT_EQ(text["presentation"]["table"]["showsTextAsTable"], true);
    // The source has only the ASCII bar, so finding the box-drawing bar U+2502 proves that the
    // table was laid out and the text not just echoed.
    EXPECT_NE(text["presentation"]["displayedDocument"]["firstLines"][0].get<std::string>().find("\u2502"),
              std::string::npos);

    std::string markdown = "# Plan\n\n";
    while (markdown.size() < 70'000) markdown += "The river bends east below the old mill, where the road meets.\n\n";
    const auto md = run({"document", "view", write("long.md", markdown), "--pending-anchor", "plan"});
    const auto& steps = md["presentation"]["markdownSteps"];
    ASSERT_FALSE(steps.empty()) << md.dump();
    // However many steps were printed, the last must be the whole document with its banner gone.
    EXPECT_EQ(steps.back()["state"], "whole");
    EXPECT_TRUE(steps.back()["banner"].is_null());
    EXPECT_EQ(md["presentation"]["markdown"]["outlineEntries"], 1);
    // The anchor jumps exactly once and is then no longer pending, even when the document arrives
    // in two steps.
    EXPECT_EQ(md["presentation"]["markdown"]["pendingOutlineTarget"]["jumps"], nlohmann::json::array({"plan"}));
    EXPECT_EQ(md["presentation"]["markdown"]["pendingOutlineTarget"]["pending"], false);
    if (steps.size() > 1) {  // the opening landed before the whole
        EXPECT_EQ(steps.front()["state"], "opening");
        EXPECT_EQ(steps.front()["banner"], "Showing the beginning. Rendering the rest of this document\u2026");
    }
}

}  // namespace
}  // namespace tovrin
