// tovrin-dev visual tokenize, run as a user would run it on an installed tokenizer file.
#include "tests/Tovrin/visualsearch/tinyclip_test_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Runs the tokenize command through test::runTovrinDev on tokenizer and fixture files written for
// the test, then judges the result by exit code, out and err. A success or a fixture mismatch is
// read as JSON from out, while a file that cannot be used must leave its reason in err. The
// fixture's folder is new for each test, so no file carries over.
class VisualTokenizeCommand : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is flushed and closed before the path is returned to
    // a caller that hands it to the tool. A second write under one name replaces the first.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    test::ToolResult run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"visual", "tokenize"};
        all.insert(all.end(), args.begin(), args.end());
        return test::runTovrinDev(all, {}, m_folder.path());
    }
    test::TempFolder m_folder;
};

TEST_F(VisualTokenizeCommand, PrintsIdsAndKeptTokens) {
    const auto tokenizer = write("TinyCLIP-ViT-39M-16-19M-tokenizer.json", test::miniFile().dump());
    // The double space, the tab and the capitals must not show in the result, and "zoo" yields no
    // token: three kept ids sit between the start id and five places less one of end ids, eight in
    // all.
    const auto result = run({"--tokenizer", tokenizer, "A  red\tzoo BARN"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    EXPECT_EQ(out, (Json{{"ids", {test::kStart, 10, 11, 12, test::kEnd, test::kEnd, test::kEnd, test::kEnd}},
                         {"tokens", {"a</w>", "red</w>", "barn</w>"}}}));
}

TEST_F(VisualTokenizeCommand, ChecksFixturesAndReportsTheFirstMismatch) {
    const auto tokenizer = write("tokenizer.json", test::miniFile().dump());
    // The ids 1 and 2 stand where the test above has kStart and kEnd. An empty text is still a
    // full row of eight.
    const Json good = {{{"text", "a red barn"}, {"ids", {1, 10, 11, 12, 2, 2, 2, 2}}},
                       {{"text", ""}, {"ids", {1, 2, 2, 2, 2, 2, 2, 2}}}};
    auto result = run({"--tokenizer", tokenizer, "--fixtures", write("good.json", good.dump())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(json::parse(result.out), (Json{{"checked", 2}}));

    Json bad = good;
    // The good entries hold indexes 0 and 1, so this is index 2. The entry after it is wrong too
    // and must not be the one reported.
    bad.push_back({{"text", "snow"}, {"ids", {1, 13, 2, 2, 2, 2, 2, 2}}});
    bad.push_back({{"text", "in"}, {"ids", {1, 14, 2, 2, 2, 2, 2, 2}}});
    // An id beyond 32 bits must not wrap onto the real one (13 + 2^32).
    Json wrapped = good;
    wrapped.push_back({{"text", "in"}, {"ids", {1, 4294967309LL, 2, 2, 2, 2, 2, 2}}});

    result = run({"--tokenizer", tokenizer, "--fixtures", write("bad.json", bad.dump())});
    EXPECT_NE(result.exitCode, 0);
    const Json mismatch = json::parse(result.out).at("mismatch");
    EXPECT_EQ(mismatch.at("index"), 2);
    EXPECT_EQ(mismatch.at("text"), "snow");
    // These are the ids the tokenizer made (14), not the 13 the fixture claims.
    EXPECT_EQ(mismatch.at("ids"), (Json{1, 14, 2, 2, 2, 2, 2, 2}));

    result = run({"--tokenizer", tokenizer, "--fixtures", write("wrapped.json", wrapped.dump())});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("not a 32-bit integer"), std::string::npos) << result.err;
}

struct BadFileCase {
    const char* name;
    std::string text;  // the tokenizer file
    // Looked for as a part of err, so a fragment will do.
    std::string message;
};

TEST_F(VisualTokenizeCommand, FailsWithTheDecoderOrConstructionText) {
    Json noPattern = test::miniFile();
    noPattern.erase("pattern");
    Json badPattern = test::miniFile();
    // The set is opened and never closed, so the pattern is valid JSON text but no valid
    // expression.
    badPattern["pattern"] = "[\\p{L}";
    const BadFileCase cases[] = {
        {"not JSON", "{\"vocab\": ", "is not JSON"},
        {"missing key", noPattern.dump(), "missing key \"pattern\""},
        {"context length 1", test::miniFile(1).dump(), "The bundled TinyCLIP tokenizer has invalid context length 1."},
        {"pattern does not compile", badPattern.dump(), "The bundled TinyCLIP tokenizer pattern is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run({"--tokenizer", write("tokenizer.json", c.text), "a red barn"});
        EXPECT_NE(result.exitCode, 0);
        // A failed run prints no partial result.
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const auto missing = run({"--tokenizer", (m_folder / "absent.json").string(), "a"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("absent.json"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tovrin
