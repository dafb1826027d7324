// The tovrin-dev export name, slice and spans commands, run as built: the
// rules from outside, windows and segments read from files, and refusals.
#include "Tovrin/transcripts/transcript_document.h"
#include "tests/support/tool_scratch_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using namespace tovrin::test;

class TranscriptClipsCommandTest : public ToolScratchTest {};

// Each row's arguments are appended to "export name", and the whole printed JSON object must
// match, so an extra key would fail too. Times print with dots in place of colons: 65 s gives
// 01.05, 150 s gives 02.30, and 3600 s gains an hour part, 1.00.00.
TEST_F(TranscriptClipsCommandTest, NamesPrintTheRulesResults) {
    const struct {
        std::vector<std::string> args;
        Json expected;
    } cases[] = {
        {{"clip", "/m/Interview.mov", "65", "150"}, {{"name", "Interview [01.05-02.30]"}}},
        {{"merged", "--query", " tag:Interview ", "--count", "3"}, {{"name", "\u201CInterview\u201D [merged 3 moments]"}}},
        {{"merged", "--count", "2", "/m/A.mov", "/m/./A.mov"}, {{"name", "A [merged 2 moments]"}}},
        {{"time", "3600"}, {{"name", "1.00.00"}}},
        {{"sanitize", "  a/b:c  "}, {{"name", "a b c"}}},
        {{"tag", "tag:Interview budget"}, {{"subject", nullptr}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"export", "name"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(json::parse(result.out), c.expected) << result.out;
    }
    // Refusals show only in the exit code: a start time that is not a number, then a rule name the
    // command does not accept.
    EXPECT_NE(run({"export", "name", "clip", "/m/a.mov", "x", "2"}).exitCode, 0);
    EXPECT_NE(run({"export", "name", "shape"}).exitCode, 0);
}

TEST_F(TranscriptClipsCommandTest, SliceReadsWindowsAndPrintsTheDocumentOrTheReason) {
    TranscriptDocument source;
    source.engine = "pocketsphinx";
    source.sourceURL = "/m/A.mov";
    source.languageCode = "en";
    source.durationSeconds = 20;
    source.assetID = "ASSET-A";
    // The first segment runs from 8 to 13, so it begins two seconds before the window that opens
    // at 10. The second, 14 to 16, lies wholly inside.
    source.segments = {{0, 8, 5, 0.9f, "hello there"}, {1, 14, 2, std::nullopt, "again"}};
    const std::string sidecar = write("A.mov.transcript.json", source.toJson());
    // The two windows cover both accepted spellings of a range, a pair and an object with start
    // and end. Only the first names a sidecar; the second has none and places itself at 12 in the
    // output.
    const std::string windows = write("windows.json", Json::array({
        {{"sourcePath", "/m/A.mov"}, {"range", {10, 20}}, {"sourceFile", sidecar}},
        {{"sourcePath", "/m/B.mov"}, {"range", {{"start", 0}, {"end", 5}}}, {"outputOffset", 12}},
    }));

    // Without --complete, a window that has no transcript adds no segments but still counts
    // towards the duration and the origin list.
    const auto sliced = run({"export", "slice", "--windows", windows, "--output", "/out/M.mp4", "--mode", "fast",
                             "--padding", "0.5", "--query", "hello"});
    ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
    const auto document = TranscriptDocument::fromJson(json::parse(sliced.out).at("document"));
    ASSERT_EQ(document.segments.size(), 2u);
    // Only 10 to 13 of the first segment is inside the window, which becomes 0 to 3 in the output.
    // The second moves from 14 to 4 and keeps its length.
    EXPECT_EQ(document.segments[0], (TranscriptSegment{0, 0, 3, 0.9f, "hello there"}));
    EXPECT_EQ(document.segments[1], (TranscriptSegment{1, 4, 2, std::nullopt, "again"}));
    // The last window starts at 12 and is 5 s long, hence 17, although no segment reaches that
    // far.
    EXPECT_EQ(document.durationSeconds, 17);
    EXPECT_EQ(document.originContext, (ClipOriginContext{"fast", 0.5, "hello"}));
    ASSERT_TRUE(document.origin);
    EXPECT_EQ(document.origin->at(1), (ClipOriginEntry{"/m/B.mov", std::nullopt, 0, 5, 12}));

    // The same windows with --complete give a reason in place of a document. That is an answer,
    // not an error, so the exit code stays 0.
    const auto complete = run({"export", "slice", "--windows", windows, "--output", "/out/M.mp4", "--complete"});
    ASSERT_EQ(complete.exitCode, 0) << complete.err;
    EXPECT_EQ(json::parse(complete.out),
              (Json{{"unavailable", "No inherited transcript was created because 1 source video has no canonical transcript."}}));

    // This window has a source path but no range.
    const std::string broken = write("broken.json", Json::array({{{"sourcePath", "/m/A.mov"}}}));
    EXPECT_NE(run({"export", "slice", "--windows", broken, "--output", "/o.mp4"}).exitCode, 0);
    EXPECT_NE(run({"export", "slice", "--windows", windows, "--output", "/o.mp4", "--mode", "original"}).exitCode, 0);
}

TEST_F(TranscriptClipsCommandTest, SpansPrintRangesAndTextsOfTheSelectedRows) {
    // With 0.5 s of padding, rows 0 and 1 become -0.5 to 2.5 and 1.5 to 4.5. They overlap, so they
    // join, and the start is held at 0. Row 2 becomes 29.5 to 32.5 and is cut at the given
    // duration, 31.
    const std::string segments = write("segments.json", Json::array({
        {{"index", 0}, {"startSeconds", 0}, {"durationSeconds", 2}, {"text", "zero"}},
        {{"index", 1}, {"startSeconds", 2}, {"durationSeconds", 2}, {"text", "one"}},
        {{"index", 2}, {"startSeconds", 30}, {"durationSeconds", 2}, {"text", "two"}},
    }));
    const auto spans = run({"export", "spans", "--segments", segments, "--select", "0,1,2", "--padding", "0.5",
                            "--duration", "31"});
    ASSERT_EQ(spans.exitCode, 0) << spans.err;
    const Json expectedRanges = Json::array({{{"start", 0.0}, {"end", 4.5}}, {{"start", 29.5}, {"end", 31.0}}});
    const Json out = json::parse(spans.out);
    EXPECT_EQ(out.at("ranges"), expectedRanges);
    // Rows that share a range share one span, their texts joined by a space in row order.
    EXPECT_EQ(out.at("spans"), Json::array({{{"range", expectedRanges[0]}, {"text", "zero one"}},
                                            {{"range", expectedRanges[1]}, {"text", "two"}}}));
    // One entry that is not a number refuses the whole selection, even though row 0 exists.
    EXPECT_NE(run({"export", "spans", "--segments", segments, "--select", "0,x"}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
