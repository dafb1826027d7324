// tovrin-dev document find: the evaluation as JSON, and a file it cannot read.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using test::runTovrinDev;

TEST(DocumentFindCommand, PrintsTheCaseRangesEvidenceAndMessage) {
    test::TempFolder folder;
    const std::string notes = (folder / "notes.txt").string();
    // Binary mode keeps the carriage return and line feed as written, so the offsets expected
    // below hold: the first line takes 12 bytes and the second alpha starts at 12.
    std::ofstream(notes, std::ios::binary) << "alpha beta\r\nalpha only\n";
    struct Row {
        std::vector<std::string> extra;
        const char* kind;
        std::size_t ranges;
        bool message;
    };
    const Row rows[] = {
        {{"--query", "alpha AND beta"}, "match", 2, false},
        {{"--query", "gamma"}, "noMatch", 0, false},
        {{"--query", "name:alpha"}, "invalid", 0, true},
        {{"--query", "(alpha"}, "incomplete", 0, true},
        {{"--query", "alpha", "--literal"}, "unsupportedRenderer", 0, false},
        {{"--query", "alpha", "--renderer", "isolatedWeb"}, "unsupportedRenderer", 0, false},
    };
    for (const Row& row : rows) {
        // Each row begins with --query, so element 1 is the query text and names the failing row;
        // the last two rows both trace as alpha.
        SCOPED_TRACE(row.extra[1]);
        std::vector<std::string> args{"document", "find", notes};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const auto result = runTovrinDev(args, {}, folder.path());
        // A query that is invalid or incomplete still exits with 0; the outcome is told by the
        // case in the JSON.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto out = nlohmann::json::parse(result.out);
        EXPECT_EQ(out["case"], row.kind);
        EXPECT_EQ(out["ranges"].size(), row.ranges);
        EXPECT_EQ(out["message"].is_string(), row.message);
    }
    const auto match = nlohmann::json::parse(
        runTovrinDev({"document", "find", notes, "--query", "alpha AND beta"}, {}, folder.path()).out);
    // The first alpha covers 0 to 4 and the space is 5, so beta starts at 6. The alpha on the
    // second line adds no third range.
    EXPECT_EQ(match["ranges"][1], (nlohmann::json{{"location", 6}, {"length", 4}}));
    EXPECT_EQ(match["evidence"].size(), 2u);

    const auto missing = runTovrinDev({"document", "find", (folder / "gone.txt").string(), "--query", "a"}, {},
                                      folder.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(nlohmann::json::parse(missing.out)["message"].get<std::string>().empty());
    // Leaving out the query exits with 2, apart from the 1 of a file that cannot be read.
    EXPECT_EQ(runTovrinDev({"document", "find", notes}, {}, folder.path()).exitCode, 2);
}

}  // namespace
}  // namespace tovrin
