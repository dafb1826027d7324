/*
 * Runs the search subcommands of the developer tool and checks their JSON output and exit codes.
 * The fixture starts the tool through run(), and json() adds the demand that it succeeds and
 * parses what it printed. The first test covers the commands that work on a query text, the second
 * the results command, which reads rows from standard input, and a few calls that must fail.
 */
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

class SearchCommandTest : public ::testing::Test {
protected:
    // The offscreen platform lets Qt start without a display.
    test::ToolResult run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        return test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, m_folder.path(), input);
    }
    // Records a failed run with the tool's error output and returns a null value. The check is not
    // fatal because GoogleTest's ASSERT macros need a function that returns void.
    Json json(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        const auto result = run(args, input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    }
    // GoogleTest builds a new fixture object for each test, so the tests do not share this folder
    // object.
    test::TempFolder m_folder;
};

TEST_F(SearchCommandTest, TokensParseCanonicalEvaluateAndCompile) {
    const Json tokens = json({"search", "tokens", "Caf\u00e9 \ufb01le"});
    EXPECT_EQ(tokens["tokens"][1]["normalized"], "file");
    // The token starts after the four letters and the space, at 5. Its length is 3 because the
    // ligature is one unit in the source, though the normalised word has four letters.
    EXPECT_EQ(tokens["tokens"][1]["sourceRange"], (Json{{"location", 5}, {"length", 3}}));

    const Json parsed = json({"search", "parse", "name:Report a", "--capabilities", "transcriptText"});
    EXPECT_EQ(parsed["kind"], "valid");
    EXPECT_EQ(parsed["syntaxTokens"][1], (Json{{"role", "term"}, {"sourceRange", {{"location", 5}, {"length", 6}}}, {"termID", 0}}));
    EXPECT_EQ(parsed["expression"]["members"][0]["field"], "name");
    // A field outside the given capabilities leaves the parse valid and is reported next to it.
    EXPECT_EQ(parsed["unsupportedCapability"]["kind"], "unsupportedCapability");
    EXPECT_EQ(parsed["unsupportedCapability"]["message"], "The name field is not available in this search scope.");

    // A diagnostic is a normal answer.
    const Json bad = json({"search", "parse", "colour:red"});
    EXPECT_EQ(bad["kind"], "invalid");
    EXPECT_EQ(bad["diagnostic"]["payload"], "colour");
    EXPECT_EQ(bad["diagnostic"]["message"], "The colour field is not recognized.");

    const Json canonical = json({"search", "canonical", "a b OR (c OR d)"});
    // The implied AND is written out, and the nested OR is merged into the outer one, so no
    // parentheses are needed.
    EXPECT_EQ(canonical["canonicalText"], "a AND b OR c OR d");
    EXPECT_EQ(canonical["roundTrips"], true);

    const Json evaluated = json({"search", "evaluate", "--capabilities", "folderItems", "--name", "Report 2024.pdf",
                                 "--path", "/a/Report 2024.pdf", "rep path:a"});
    // The word rep matches as a prefix of Report, and path:a matches the folder.
    EXPECT_EQ(evaluated["matchesTexts"], true);
    EXPECT_EQ(evaluated["sortedEvidence"].size(), 2u);
    EXPECT_EQ(evaluated["sortedEvidence"][1]["field"], "path");

    const Json compiled = json({"search", "compile", "name:report path:2024 Budget"});
    EXPECT_EQ(compiled["ftsMatch"], "\"budget\"*");
    EXPECT_EQ(compiled["nameCandidateTerms"], Json::array({"2024", "report"}));
    EXPECT_TRUE(compiled["semanticProjection"].is_null());
    EXPECT_EQ(json({"search", "compile", "Budget"})["semanticProjection"]["text"], "budget");
}

TEST_F(SearchCommandTest, ResultsNavigationAndSelection) {
    const std::string input = R"({"rows": [
        {"filePath": "/M/a.mov", "directoryPath": "/M", "segmentIndex": 4, "startSeconds": 4, "text": "budget one"},
        {"filePath": "/M/b.mov", "directoryPath": "/M", "segmentIndex": 1, "startSeconds": 1, "text": "budget two"},
        {"filePath": "/M/a.mov", "directoryPath": "/M", "segmentIndex": 2, "startSeconds": 2, "text": "budget three"}],
        "nameMatches": [{"filePath": "/M/c budget.mov", "directoryPath": "/M"}]})";
    const auto entry = m_folder.path() / "entry.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(entry) << R"({"filePath": "/M/a.mov", "segmentIndex": 2, "startSeconds": 2})";
    const Json out = json({"search", "results", "--query", "budget OR name:budget", "--open", entry.string(),
                           "--extend", "/M/c budget.mov#-1", "/M/a.mov#2"},
                          input);
    // Matches are grouped by file in order of first appearance, and keep their input order within
    // a file, so segment 4 stays before 2. A file-name match has no segment and carries -1.
    EXPECT_EQ(out["matchIDs"], Json::array({"/M/a.mov#4", "/M/a.mov#2", "/M/b.mov#1", "/M/c budget.mov#-1"}));
    EXPECT_EQ(out["files"][0]["matchCount"], 2);
    EXPECT_EQ(out["files"][2]["evidence"][0]["field"], "name");
    EXPECT_EQ(out["navigation"][3]["occurrenceKey"], "/M/c budget.mov#-1");
    // The opened entry, segment 2 of a.mov, is at position 1 of the match list.
    EXPECT_EQ(out["navigationContext"]["index"], 1);
    // The selection covers the list between the two given matches in list order, although they
    // were named last first.
    EXPECT_EQ(out["selection"], Json::array({"/M/a.mov#2", "/M/b.mov#1", "/M/c budget.mov#-1"}));

    // These use run() because json() would record the non-zero exit as a failure.
    EXPECT_NE(run({"search", "results"}, "not json").exitCode, 0);
    EXPECT_NE(run({"search", "evaluate", "x"}).exitCode, 0) << "capabilities are required";
    EXPECT_NE(run({"search", "parse", "x", "--capabilities", "everything"}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
