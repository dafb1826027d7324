// The tovrin-dev composition commands, run as built: the test form read
// back into the same value, refusals, and the single rules from outside.
#include "Tovrin/composition/composition_test_form.h"
#include "tests/support/tool_scratch_test.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace tovrin {
namespace {

using namespace tovrin::test;

// Runs the composition subcommands as a separate tool and checks exit code, stdout and stderr. The
// build, schedule and refusal tests pass compositions through their JSON test form: build prints
// one, and the others write one to a scratch file whose path goes on the command line. The last
// test feeds single rules through flags or a list of matches instead. Where success is expected,
// the exit code is asserted before stdout is parsed, so a failed run reports its stderr rather
// than a JSON parse error.
class CompositionCommandTest : public ToolScratchTest {};

TEST_F(CompositionCommandTest, BuildPrintsTheTestFormThatReadsBackToTheSameValue) {
    // The first path holds a colon of its own, so the times have to be told apart from the path:
    // 1.5 and 4 are the range, and /m/a:b/talk.mov stays whole.
    const auto built = run({"composition", "build", "--input", "timed:/m/a:b/talk.mov:1.5:4", "--input", "still:/m/p.jpg",
                            "--input", "timed:/m/./a:b/talk.mov:0:30:whole", "--mode", "original", "--sidecar",
                            "--query", "budget", "--transcript-policy", "completeParents", "--chapter-policy",
                            "wholeAudioFiles"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const Json form = json::parse(built.out);
    const auto c = compositionFromTestJson(form);
    // Writing the value out again exposes a field the reader dropped, since it would then differ
    // from what build printed.
    EXPECT_EQ(compositionTestJson(c), form);
    ASSERT_EQ(c.sources.size(), 2u);  // a colon in the path, and two spellings of one file
    EXPECT_EQ(c.sources[0].url, "/m/a:b/talk.mov");
    EXPECT_EQ(c.sources[0].kind, MediaKind::video);
    // Occurrences keep the order of the inputs even where they share a source. The trailing
    // "whole" makes 0:30 a wholeFile content instead of an interval.
    EXPECT_EQ(c.occurrences[0].content, MediaComposition::Content::interval({1.5, 4}));
    EXPECT_EQ(c.occurrences[2].content, MediaComposition::Content::wholeFile({0, 30}));
    EXPECT_EQ(c.occurrences[1].role, MediaComposition::Role::soundtrackImage);
    EXPECT_EQ(c.options, (ClipExportOptions{ClipExportMode::original, 0, true, false}));
    EXPECT_EQ(c.query, "budget");
    EXPECT_EQ(c.transcriptPolicy, MediaComposition::TranscriptPolicy::completeParents);
    EXPECT_EQ(c.chapterPolicy, MediaComposition::ChapterPolicy::wholeAudioFiles);

    // Every field goes through the form, including the ones only the editor sets.
    auto edited = c;
    edited.sources[1].capabilities = probed(true, false);
    // JSON has no number for infinity, so the form needs its own way to carry it.
    edited.occurrences[1].displayDuration = std::numeric_limits<double>::infinity();
    edited.copyCounters = {{0, 2}, {11, 1}};
    edited.sortKey = MediaComposition::SortKey::dateAdded;
    edited.sortReversed = true;
    edited.usesCustomOrder = true;
    edited.outputBaseName = "Merged";
    edited.destination = CompositionDestination{{OutputRuleMode::fixedFolder, "/out"}, "/m/a:b", false,
                                                edited.orderedSourceURLs(), edited.output, false};
    // Goes through encoded text, not just a Json object, so a value that text cannot hold would
    // show up here.
    EXPECT_EQ(compositionFromTestJson(json::parse(json::encodePretty(compositionTestJson(edited)))), edited);
}

TEST_F(CompositionCommandTest, ScheduleMatchesTheLibrary) {
    const auto c = compose({timed("/m/a.m4a", 0, 6), still("/m/p.jpg"), timed("/m/b.mov", 2, 3)});
    const auto file = write("c.json", compositionTestJson(c));
    const auto out = run({"composition", "schedule", file});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    // Both sides use scheduleTestJson, so this proves the command agrees with the library, not
    // that the schedule itself is right.
    EXPECT_EQ(json::parse(out.out), scheduleTestJson(scheduled(c)));

    const auto sequential = compose({timed("/m/v.mov", 0, 1), timed("/m/w.mov", 0, 1)});
    const auto resolved = run({"composition", "schedule", write("s.json", compositionTestJson(sequential)),
                               "--resolve-container", "audio"});
    ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
    EXPECT_EQ(json::parse(resolved.out).at("container"), "m4a");
}

TEST_F(CompositionCommandTest, ARefusalExitsNonZeroWithOneLineNamingTheCase) {
    // The end lies 0.0001 s after the start, so the range is not empty by arithmetic but is still
    // refused as too short.
    const auto empty = run({"composition", "schedule", write("r.json", compositionTestJson(compose({timed("/m/a.mov", 0.5, 0.5001)},
                                                                                          Composition::Output::composed,
                                                                                          {ClipExportMode::original, 0, false, false})))});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "tovrin-dev: invalidRange: A selected range is empty or cannot be rendered. Adjust its start and end times.\n");

    auto silent = compose({timed("/m/clips/x.mov", 0, 1)});
    silent.sources[0].capabilities = probed(false, false);
    const auto noMedia = run({"composition", "schedule", write("n.json", compositionTestJson(silent))});
    EXPECT_EQ(noMedia.exitCode, 1);
    // A refusal about one source adds its file name in parentheses after the case, without the
    // folders.
    EXPECT_EQ(noMedia.err, "tovrin-dev: noMedia (x.mov): x.mov has no readable video or audio to merge.\n");

    // Valid JSON of the wrong shape: sources is a number.
    const auto broken = run({"composition", "schedule", write("b.json", Json{{"sources", 3}})});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_NE(broken.err.find("is not a composition"), std::string::npos) << broken.err;
}

TEST_F(CompositionCommandTest, PicturedCanvasSelectAndMatchRanges) {
    const auto pictured = run({"composition", "pictured", "--images", "3", "--durations", "2,0,3", "--soundtrack", "8",
                               "--frame", "0", "--frame", "60", "--frame", "150"});
    ASSERT_EQ(pictured.exitCode, 0) << pictured.err;
    const Json p = json::parse(pictured.out);
    // At 30 frames a second, 2 s ends at frame 60. The zero-length second image starts and ends
    // there, so the third also starts at 60.
    EXPECT_EQ(p.at("frameStarts"), Json::array({0, 60, 60}));
    EXPECT_EQ(p.at("frameCount"), 240);
    // Ends are exclusive: frame 60 skips the empty image 1 and finds image 2, which runs 90 frames
    // to 150. From there the 240-frame soundtrack has no image.
    EXPECT_EQ(p.at("lookups"), json::parse(R"([{"frame":0,"image":0},{"frame":60,"image":2},{"frame":150,"image":null}])"));

    const auto even = run({"composition", "pictured", "--images", "7", "--duration", "1"});
    ASSERT_EQ(even.exitCode, 0) << even.err;
    // Seven images share 30 frames, about 4.29 each. Rounding each length to 4 would end at 28, so
    // the last end must land on the total.
    EXPECT_EQ(json::parse(even.out).at("frameEnds").back(), 30);

    const auto canvas = run({"composition", "canvas", "1080x1920", "1080x1920", "1920x1080"});
    ASSERT_EQ(canvas.exitCode, 0) << canvas.err;
    EXPECT_EQ(json::parse(canvas.out), (Json{{"width", 1080.0}, {"height", 1920.0}}));

    const auto select = run({"composition", "select", "--ordered", "a,b,c,d,e", "--state",
                             R"({"selected":["a","c","e"],"anchor":"c","focus":"e"})", "--click", "b", "--gesture", "plain"});
    ASSERT_EQ(select.exitCode, 0) << select.err;
    // A plain click on an unselected item adds it and keeps the others, moving anchor and focus to
    // it. The selection is listed in the given order, so b comes between a and c.
    EXPECT_EQ(json::parse(select.out), json::parse(R"({"selected":["a","b","c","e"],"anchor":"b","focus":"b"})"));

    const auto matches = write("m.json", json::parse(R"([
        {"filePath": "/m/a.mov", "startSeconds": 10, "endSeconds": 12, "fileDurationSeconds": 0},
        {"filePath": "/m/a.mov", "startSeconds": 12.4, "endSeconds": 15, "fileDurationSeconds": 0, "preservesExactBounds": true}])"));
    const auto ranges = run({"composition", "match-ranges", matches, "--padding", "0.5"});
    ASSERT_EQ(ranges.exitCode, 0) << ranges.err;
    // Padding widens the first match to 9.5–12.5, which now overlaps 12.4, so the two merge. The
    // second keeps its exact bounds, hence an end of 15 and not 15.5. The zero file duration does
    // not cap the range.
    EXPECT_EQ(json::parse(ranges.out), json::parse(R"([{"mediaURL":"/m/a.mov","ranges":[{"start":9.5,"end":15.0}]}])"));

    EXPECT_NE(run({"composition", "select", "--ordered", "a", "--click", "a", "--gesture", "shift"}).exitCode, 0);
    // A timed input needs both a start and an end; here only one number follows the path.
    EXPECT_NE(run({"composition", "build", "--input", "timed:/m/a.mov:1"}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
