/*
 * Runs the tags query and watch commands through runTovrinDev and checks their exit codes and the
 * JSON they print. One test feeds queries straight to the two compile commands. The other first
 * builds a TaggedLibrary, writes its archive and transcript to JSON files in the temporary folder,
 * and hands those paths to eval and present. Results are compared as whole JSON values in most
 * places, so a missing or extra key fails the test just as a wrong value does.
 */
#include "tests/Tovrin/tags/query/tag_query_fixture.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using test::Span;

// GoogleTest builds a new fixture object for each test, so m_dir is a separate folder per test and
// file names may repeat between tests.
class TagQueryCommand : public ::testing::Test {
protected:
    test::TempFolder m_dir;

    // The locale is fixed and HOME points below m_dir, so the result does not hang on the settings
    // of the user who runs the tests.
    test::ToolResult run(const std::vector<std::string>& args) const {
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir.path() / "home").string()}}, m_dir.path());
    }
    std::string write(const std::string& name, const Json& value) const {
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before its path reaches the tool. Writing the same name twice in a
        // test replaces the earlier content.
        std::ofstream(m_dir.path() / name, std::ios::binary) << value.dump();
        return (m_dir.path() / name).string();
    }
    static Json parsed(const test::ToolResult& result) { return Json::parse(result.out); }
};

TEST_F(TagQueryCommand, CompilesQueriesAndRules) {
    // Source keeps the leading space and the capitals of the query, while tagNameKeys holds the
    // folded "road trip". Errors carry a kind in each case: null for unsupportedNegation and
    // noPositiveAnchor, a named detail for invalidQuery. Null is not the same as an absent key in
    // the comparison. In the watch cases, transcriptMatch turns each word into a quoted prefix
    // term, and is null once a tag clause takes part.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        Json want;
    } cases[] = {
        {{"tags", "query", "compile", " interview tag:\"Road Trip\""},
         0,
         {{"source", " interview tag:\"Road Trip\""},
          {"hasPositiveAnchor", true},
          {"containsTagClause", true},
          {"holdsForEmptyFile", false},
          {"tagNameKeys", {"road trip"}}}},
        {{"tags", "query", "compile", "NOT old"},
         1,
         {{"error", "unsupportedNegation"},
          {"kind", nullptr},
          {"message", "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B."}}},
        {{"tags", "query", "compile", "text:report"},
         1,
         {{"error", "invalidQuery"},
          {"kind", "unsupportedCapability"},
          {"field", "text"},
          {"message", "The Moment Watch rule has invalid or unsupported search syntax."}}},
        {{"tags", "query", "compile", "  "},
         1,
         {{"error", "noPositiveAnchor"},
          {"kind", nullptr},
          {"message", "A Moment Watch rule needs at least one positive search term."}}},
        {{"watch", "compile", "budget NOT draft"}, 0, {{"transcriptMatch", "\"budget\"* NOT \"draft\"*"}}},
        {{"watch", "compile", "interview tag:client"}, 0, {{"transcriptMatch", nullptr}}},
        {{"watch", "compile", "\"open"},
         1,
         {{"error", "invalidQuery"},
          {"kind", "unterminatedQuote"},
          {"message", "The Moment Watch rule has invalid or unsupported search syntax."}}},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, with the query
        // printed to tell them apart.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << "\n" << result.err;
        EXPECT_EQ(parsed(result), c.want) << c.args.back();
    }
}

TEST_F(TagQueryCommand, EvaluatesAndPresentsOneFile) {
    test::TaggedLibrary library("/media/clips/interview.mov");
    // Client covers seconds 5 to 25 and Archive the whole file. The expected extents and tag lists
    // below follow from these two.
    library.assign("Client", Span({5, 25}));
    library.assign("Archive", test::kWholeFile);
    const std::string archive = write("archive.json", encodeUserTagArchive(library.archive));
    const std::string segments = write("segments.json", Json::array({
        {{"startSeconds", 0}, {"endSeconds", 10}, {"text", "The interview begins"}},
        {{"startSeconds", 10}, {"endSeconds", 20}, {"text", "Small talk"}},
        {{"startSeconds", 20}, {"endSeconds", 30}, {"text", "Back to the interview"}},
    }));
    const std::vector<std::string> file = {"--archive", archive, "--source", library.file.string(),
                                           "--segments", segments};
    // Puts the shared file options between a command's own head and tail. Both lists are taken by
    // value, so head can be grown without touching the caller's arguments.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), file.begin(), file.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };

    // "interview" is spoken in 0-10 and 20-30. Cutting both by Client's 5-25 leaves 5-10 and
    // 20-25.
    const auto extents = run(with({"tags", "query", "eval", "--query", "interview AND tag:client"}, {"--duration", "60"}));
    ASSERT_EQ(extents.exitCode, 0) << extents.out << extents.err;
    EXPECT_EQ(parsed(extents), (Json{{"extents", Json::array({{{"startSeconds", 5.0}, {"endSeconds", 10.0}},
                                                                {{"startSeconds", 20.0}, {"endSeconds", 25.0}}})}}));
    // No duration is given: a whole-file tag is answered without one, and the extent prints as the
    // word wholeFile instead of a start and end.
    const auto whole = run(with({"tags", "query", "eval", "--query", "tag:archive"}, {}));
    EXPECT_EQ(parsed(whole), (Json{{"extents", {"wholeFile"}}}));

    const auto badDuration = run(with({"tags", "query", "eval", "--query", "tag:client"}, {"--duration", "0"}));
    EXPECT_EQ(badDuration.exitCode, 1);
    EXPECT_EQ(parsed(badDuration)["error"], "invalidRange");
    // eval reports a lone NOT as noPositiveAnchor, whereas the compile command above answers "NOT
    // old" with unsupportedNegation.
    const auto negative = run(with({"tags", "query", "eval", "--query", "NOT tag:client"}, {"--duration", "60"}));
    EXPECT_EQ(negative.exitCode, 1);
    EXPECT_EQ(parsed(negative)["error"], "noPositiveAnchor");

    const std::string interval = write("interval.json", {{"startSeconds", 5}, {"endSeconds", 10}});
    // Rows give an index and a duration, unlike the segments above, which give an end.
    const std::string rows = write("rows.json", Json::array({
        {{"index", 0}, {"startSeconds", 0}, {"durationSeconds", 10}, {"text", "The interview begins"}},
    }));
    const auto shown = run(with({"tags", "query", "present", "--query", "interview AND tag:client"},
                                {"--interval", interval, "--rows", rows}));
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    // Looks at the raw output, because parsing turns the escapes back into the control characters
    // that mark a highlight and the next check would no longer show how they were written.
    EXPECT_NE(shown.out.find("The \\u0001interview\\u0002 begins"), std::string::npos) << shown.out;
    EXPECT_EQ(parsed(shown), (Json{{"snippet", "The \x01interview\x02 begins"},
                                   {"tags", {"Client"}},
                                   {"hasTranscript", true},
                                   {"transcriptRows", Json::array({{{"segmentIndex", 0},
                                                                    {"snippet", "The \x01interview\x02 begins"},
                                                                    {"tags", {"Client"}}}})},
                                   {"otherTags", {"Archive"}},
                                   {"wholeFileTags", {"Archive"}}}));
    // Without the transcript the word clause holds nowhere, so the AND fails and Client stops
    // being listed as a tag that made the query match.
    const auto hidden = run(with({"tags", "query", "present", "--query", "interview AND tag:client"},
                                 {"--interval", interval, "--rows", rows, "--no-transcript", "--fallback", "Nothing"}));
    EXPECT_EQ(parsed(hidden)["tags"], Json::array());
}

}  // namespace
}  // namespace tovrin
