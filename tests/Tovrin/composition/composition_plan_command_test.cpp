// The tovrin-dev plan, destination and origin commands, run as built: the
// same answers as the library, over real folders and sidecar files.
#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/composition/sidecarwindow/composition_origin_builder.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/tool_scratch_test.h"

#include "composition_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The base class supplies the scratch folder and runs the tool. Its write helper stores JSON there
// and returns a path that can go straight into the arguments.
class CompositionPlanCommandTest : public ToolScratchTest {
protected:
    // For runs that must succeed. On a non-zero exit the error text goes into the failure message
    // and an empty Json is returned, so output of a failed run is never parsed.
    Json ok(const std::vector<std::string>& args) {
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? json::parse(result.out) : Json();
    }

    std::string path(const std::string& relative) const { return (m_folder / relative).string(); }
};

// The library is called with the same selection as the command line, and the two input lists must
// match. Fixed titles and names then pin the wording, which a comparison with the library alone
// would not do.
TEST_F(CompositionPlanCommandTest, PlanAssemblesClassifiesAndNamesLikeTheLibrary) {
    const std::vector<SourceClipRanges> ranges = {{"/m/a.mov", {{1, 2}, {4, 6}}}, {"/m/b.mov", {{0, 3}}}};
    Json list = Json::array();
    for (const auto& r : ranges) list.push_back(sourceClipRangesTestJson(r));
    // The whole-file argument contains two colons. The length is what follows the last one, so
    // /m/c:d.m4a:30 means the file /m/c:d.m4a from 0 to 30.
    const auto out = ok({"composition", "plan", "--ranges", write("ranges.json", list), "--still", "/m/p.jpg",
                         "--whole", "/m/c:d.m4a:30", "--order", "/m/b.mov,/m/p.jpg", "--query", "budget",
                         "--force-ask", "--options",
                         R"({"mode":"original","paddingSeconds":0.5,"writesSidecar":true,"stripsIdentifyingMetadata":false})"});

    const auto inputs = mergeSelectionInputs(ranges, {"/m/p.jpg"}, {"/m/b.mov", "/m/p.jpg"}, {{"/m/c:d.m4a", {0, 30}}});
    Json expectedInputs = Json::array();
    for (const auto& input : inputs) expectedInputs.push_back(compositionInputTestJson(input));
    EXPECT_EQ(out.at("inputs"), expectedInputs);
    // The order option overrides the order of the ranges file, where b.mov comes second.
    EXPECT_EQ(out.at("inputs").at(0).at("mediaURL"), "/m/b.mov");
    EXPECT_EQ(out.at("intent"), "selectedMoments");
    // Three ranges and one whole file count as 4 moments, and the still is counted apart. Together
    // they are the 5 occurrences checked below.
    EXPECT_EQ(out.at("title"), "Merge 4 Moments with 1 Image");
    // A selection of moments has no combined name. The whole-file plan further down does get one.
    EXPECT_TRUE(out.at("combinedOutputName").is_null());

    const auto c = compositionFromTestJson(out.at("composition"));
    EXPECT_EQ(c.occurrences.size(), 5u);
    EXPECT_EQ(c.behavior, MediaComposition::Behavior::imagesOverSound);
    EXPECT_EQ(c.query, "budget");
    EXPECT_TRUE(c.forceAsk);
    EXPECT_EQ(c.options, (ClipExportOptions{ClipExportMode::original, 0.5, true, false}));
    EXPECT_EQ(c.transcriptPolicy, MediaComposition::TranscriptPolicy::selectedSlices);

    // With nothing but whole videos, the intent changes, and with it the title, the combined name
    // and the transcript policy, which takes complete parents in place of slices.
    const auto whole = ok({"composition", "plan", "--whole", "/m/a.mov:10", "--whole", "/m/b.mp4:20"});
    EXPECT_EQ(whole.at("intent"), "completeVideos");
    EXPECT_EQ(whole.at("title"), "Merge 2 Videos");
    EXPECT_EQ(whole.at("combinedOutputName"), "Combined Videos [2 videos]");
    EXPECT_EQ(compositionFromTestJson(whole.at("composition")).transcriptPolicy,
              MediaComposition::TranscriptPolicy::completeParents);
}

// Given a stored composition, the command reports just the intent, title and name. The intent
// comes from the argument, while the wording follows the present state of the composition.
TEST_F(CompositionPlanCommandTest, PlanOfAStoredCompositionNamesItAfterEdits) {
    PendingMergeReview review({timed("/m/a.m4a", 0, 10, true), timed("/m/b.m4a", 0, 10, true)}, {}, std::nullopt,
                              false, SupercutIntent::completeAudio);
    const auto file = write("c.json", compositionTestJson(review.composition));
    const auto before = ok({"composition", "plan", file, "--intent", "completeAudio"});
    EXPECT_EQ(before, (Json{{"intent", "completeAudio"}, {"title", "Merge 2 Audio Files"},
                            {"combinedOutputName", "Combined Audio [2 files]"}}));

    // A copy, then a trim of the original.
    const auto first = review.composition.occurrences[0].id;
    // The id was copied out beforehand because this edit grows the occurrence list.
    ASSERT_TRUE(review.composition.apply(MediaComposition::Command{MediaComposition::Command::Duplicate{{first}}}));
    ASSERT_TRUE(review.composition.apply(
        MediaComposition::Command{MediaComposition::Command::SetRange{first, {1, 2}, 10}}));
    const auto edited = ok({"composition", "plan", write("edited.json", compositionTestJson(review.composition)),
                            "--intent", "completeAudio"});
    // Two files and one copy make 3 entries. After the edits the wording counts entries instead of
    // files, though the intent is still completeAudio.
    EXPECT_EQ(edited, (Json{{"intent", "completeAudio"}, {"title", "Merge 3 Entries"},
                            {"combinedOutputName", "Combined Audio [3 entries]"}}));
}

// Follows a destination through its outcomes: a folder made on demand, a fallback beside the
// source, a question to the user, and two errors.
TEST_F(CompositionPlanCommandTest, DestinationAgainstRealFolders) {
    fs::create_directories(path("media"));
    // A plain file under this name can't serve as an output folder, which is what forces the
    // fallback below.
    std::ofstream(path("blocked")) << "x";
    // Two moments of one file count as a single source. The pair below has two files in the same
    // folder and counts as multiple.
    const auto single = write("single.json", compositionTestJson(compose(
                                                 {timed(path("media/a.mov"), 0, 1), timed(path("media/a.mov"), 2, 3)})));
    const auto pair = write("pair.json", compositionTestJson(compose(
                                             {timed(path("media/a.mov"), 0, 1), timed(path("media/b.mov"), 0, 1)})));

    // Keyed by the folder that holds the source, not by the source file.
    const Json folderRules = {{path("media"), {{{"outputType", "mergedClip"}, {"mode", "fixedFolder"},
                                                {"destinationPath", path("made/here")}}}}};
    const auto made = ok({"composition", "destination", single, "--folder-rules", folderRules.dump()});
    EXPECT_EQ(made.at("destination").at("rule"), (Json{{"mode", "fixedFolder"}, {"folderPath", path("made/here")}}));
    EXPECT_EQ(made.at("destination").at("isMultipleSources"), false);
    EXPECT_EQ(made.at("resolution"), (Json{{"folder", path("made/here")}}));
    // Nothing above creates this folder, so its presence shows that the command makes it, parents
    // included.
    EXPECT_TRUE(fs::is_directory(path("made/here")));
    EXPECT_EQ(made.at("ruleStoreRead"), true);
    EXPECT_EQ(made.at("ruleStoreReads"), Json::array({path("media")}));

    const Json blocked = {{"mergedClip", {{"mode", "fixedFolder"}, {"folderPath", path("blocked")}}}};
    // Folder rules are passed here too, yet the store is not read for a composition with several
    // sources. The app rule decides, fails on the plain file, and the output goes to the media
    // folder with a note.
    const auto fellBack = ok({"composition", "destination", pair, "--app-rules", blocked.dump(), "--folder-rules",
                              folderRules.dump()});
    EXPECT_EQ(fellBack.at("resolution"),
              (Json{{"folder", path("media")}, {"note", "Output folder unavailable. Saved next to the source instead."}}));
    EXPECT_EQ(fellBack.at("ruleStoreRead"), false);
    EXPECT_EQ(fellBack.at("destination").at("sourceURLs"), Json::array({path("media/a.mov"), path("media/b.mov")}));

    auto asking = compose({timed(path("media/a.mov"), 0, 1)});
    asking.forceAsk = true;
    const auto asked = ok({"composition", "destination", write("ask.json", compositionTestJson(asking))});
    // The resolution is a bare string in this case and an object when a folder was settled, so a
    // reader must check its type first.
    EXPECT_EQ(asked.at("resolution"), "ask");
    EXPECT_EQ(asked.at("destination").at("forceAsk"), true);
    EXPECT_EQ(asked.at("ruleStoreRead"), false);

    // Uses the single-source composition because that is the one whose destination reads the rule
    // store.
    const auto unavailable = run({"composition", "destination", single, "--no-store"});
    EXPECT_EQ(unavailable.exitCode, 1);
    EXPECT_THAT(unavailable.err,
                HasSubstr("storeUnavailable: Output destination settings are temporarily unavailable."));
    const auto empty = run({"composition", "destination", write("empty.json", compositionTestJson(MediaComposition{}))});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_THAT(empty.err, HasSubstr("empty: " + MediaComposition::message(MediaComposition::ValidationError::empty)));
}

TEST_F(CompositionPlanCommandTest, OriginWithTranscriptsAndItsFailures) {
    auto c = compose({timed("/m/a.m4a", 2, 8), still("/m/p.jpg"), still("/m/q.jpg")});
    c.query = "launch";
    TranscriptDocument transcript;
    transcript.engine = "pocketsphinx";
    // Deliberately not the path the composition uses. The transcript is matched through the key
    // given in the transcripts argument, so this URL plays no part in it.
    transcript.sourceURL = path("a.m4a");
    transcript.languageCode = "en-US";
    transcript.createdAt = SystemTime(std::chrono::seconds(1'740'000'000));
    transcript.durationSeconds = 10;
    transcript.assetID = "asset-a";
    // The sidecar must be on disk before the run, since the command is handed its path and reads
    // it from there.
    ASSERT_TRUE(TranscriptSidecar::write(transcript, path("a.m4a")));
    const auto file = write("c.json", compositionTestJson(c));

    const auto out = ok({"composition", "origin", file, "--transcripts",
                         Json{{"/m/a.m4a", TranscriptSidecar::url(path("a.m4a")).string()}}.dump()});
    // Built in memory from the same transcript, so a difference would point to the command's
    // parsing or its sidecar reading.
    const auto expected = buildCompositionOrigin(c, scheduled(c), {{"/m/a.m4a", transcript}});
    EXPECT_EQ(out, std::get<CompositionOrigin>(expected).toJson());
    EXPECT_EQ(out.at("entries").at(0).at("sourceAssetID"), "asset-a");
    EXPECT_FALSE(out.at("entries").at(1).contains("sourceAssetID"));

    // Scheduled in order, a still left in the soundtrack role is placed nowhere.
    Json unplaced = compositionTestJson(c);
    // Edits the stored behavior alone. The stills keep the soundtrack role they were composed
    // with, and that contradiction is what gets refused.
    unplaced["behavior"] = "inOrder";
    const auto missing = run({"composition", "origin", write("unplaced.json", unplaced)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err,
                HasSubstr("missingSource: " + MediaComposition::message(MediaComposition::ValidationError::missingSource)));
}

}  // namespace
}  // namespace tovrin
