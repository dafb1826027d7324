// Merge planning: assembling the inputs of a selection, classifying it, the
// review's defaults, and its title and default name, also after edits.
#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/merge_planning.h"

#include "composition_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAreArray;
using Command = MediaComposition::Command;

// "range:URL@start-end", "whole:URL" or "still:URL".
std::vector<std::string> inputLabels(const std::vector<Input>& inputs) {
    std::vector<std::string> labels;
    for (const auto& input : inputs) {
        // A new stream for each input, so no text carries over from the one before.
        std::ostringstream label;
        // Null when the input is a still, which then takes the last branch.
        if (const auto* t = std::get_if<Input::Timed>(&input.value)) {
            // The window of a whole file is left out of its label, so two whole windows of one
            // file can be told apart only by how the URL is written.
            if (t->wholeFile)
                label << "whole:" << t->window.mediaURL;
            else
                label << "range:" << t->window.mediaURL << '@' << t->window.range.start << '-' << t->window.range.end;
        } else {
            label << "still:" << input.url();
        }
        labels.push_back(label.str());
    }
    return labels;
}

TEST(MergeSelectionInputs, FilesKeepTheirInputsTogetherInTheOrderListsOrder) {
    struct Case {
        const char* name;
        std::vector<SourceClipRanges> ranges;
        std::vector<std::string> stills;
        // Paths that come first in the result; files it does not name follow after them.
        std::vector<std::string> order;
        std::vector<SupercutWindow> wholeFiles;
        std::vector<std::string> expected;
    };
    // Inputs are grouped by standardised path, and a group stands where its file was first seen:
    // the late range 9-10 of a.mov moves up before b.mov. Within a group a whole file replaces
    // ranges, a later whole file an earlier one, and a still replaces the video ranges. The order
    // list only arranges: a path in it without inputs adds nothing, and a second spelling of a
    // path does not emit its group twice.
    const std::vector<Case> cases = {
        {"a file's later entry joins its first",
         {{"/m/a.mov", {{1, 2}, {5, 6}}}, {"/m/b.mov", {{0, 1}}}, {"/m/a.mov", {{9, 10}}}},
         {}, {}, {},
         {"range:/m/a.mov@1-2", "range:/m/a.mov@5-6", "range:/m/a.mov@9-10", "range:/m/b.mov@0-1"}},
        {"two spellings of one file are one key, each kept as written",
         {{"/m/a.mov", {{1, 2}}}, {"/m/b.mov", {{0, 1}}}, {"/m/x/../a.mov", {{3, 4}}}},
         {}, {}, {},
         {"range:/m/a.mov@1-2", "range:/m/x/../a.mov@3-4", "range:/m/b.mov@0-1"}},
        {"a whole file replaces its ranges at the file's first place",
         {{"/m/a.mov", {{1, 2}}}, {"/m/b.mov", {{0, 1}}}},
         {}, {}, {{"/m/a.mov", {0, 30}}},
         {"whole:/m/a.mov", "range:/m/b.mov@0-1"}},
        {"a later whole window of a file replaces the earlier",
         {}, {}, {}, {{"/m/a.mov", {0, 30}}, {"/m/./a.mov", {0, 31}}},
         {"whole:/m/./a.mov"}},
        {"a still replaces a video of the same standardised path",
         {{"/m/clip.mov", {{1, 2}}}}, {"/m/./clip.mov"}, {}, {{"/m/b.mov", {0, 3}}},
         {"still:/m/./clip.mov", "whole:/m/b.mov"}},
        {"a still given twice comes once",
         {}, {"/m/p.jpg", "/m/q.jpg", "/m/p.jpg"}, {}, {},
         {"still:/m/p.jpg", "still:/m/q.jpg"}},
        {"the order argument goes first, naming B before A",
         {{"/m/a.mov", {{1, 2}}}, {"/m/b.mov", {{3, 4}}}}, {"/m/p.jpg"}, {"/m/p.jpg", "/m/b.mov"}, {},
         {"still:/m/p.jpg", "range:/m/b.mov@3-4", "range:/m/a.mov@1-2"}},
        {"an order entry without inputs and repeats emit nothing",
         {{"/m/a.mov", {{1, 2}}}}, {}, {"/m/gone.mov", "/m/a.mov", "/m/./a.mov"}, {},
         {"range:/m/a.mov@1-2"}},
        {"a file listed with no ranges contributes nothing",
         {{"/m/a.mov", {}}, {"/m/b.mov", {{0, 1}}}}, {}, {}, {},
         {"range:/m/b.mov@0-1"}},
        {"nothing picked", {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(inputLabels(mergeSelectionInputs(c.ranges, c.stills, c.order, c.wholeFiles)),
                    ElementsAreArray(c.expected))
            << c.name;
}

TEST(SupercutIntentClassify, FirstRuleThatApplies) {
    // Marked as a whole file by the last argument; the range alone would not make it one.
    const auto whole = [](const char* path) { return timed(path, 0, 10, true); };
    struct Case {
        std::vector<Input> inputs;
        SupercutIntent expected;
    };
    // A single range makes the selection one of moments, even among whole files or beside a still,
    // and so does an empty list. After that, stills with whole video or audio are a soundtrack,
    // and stills alone are media. Without stills the files have to be all video or all audio; one
    // zip, one document or one file without an extension turns the result into media.
    const std::vector<Case> cases = {
        {{}, SupercutIntent::selectedMoments},
        {{whole("/m/a.mov"), timed("/m/b.mov", 1, 2), whole("/m/c.mp4")}, SupercutIntent::selectedMoments},
        {{timed("/m/a.m4a", 1, 2), still("/m/p.jpg")}, SupercutIntent::selectedMoments},
        {{whole("/m/a.mov"), whole("/m/b.M4V")}, SupercutIntent::completeVideos},
        {{whole("/m/a.mp3"), whole("/m/b.WAV")}, SupercutIntent::completeAudio},
        {{whole("/m/a.mov"), whole("/m/b.m4a")}, SupercutIntent::completeMedia},
        {{whole("/m/a.m4a"), still("/m/p.jpg")}, SupercutIntent::completeSoundtrack},
        {{still("/m/p.jpg"), whole("/m/a.mov"), still("/m/q.HEIC")}, SupercutIntent::completeSoundtrack},
        {{still("/m/p.jpg"), still("/m/q.png"), still("/m/r.tiff")}, SupercutIntent::completeMedia},
        {{still("/m/p.jpg"), whole("/m/notes.pdf")}, SupercutIntent::completeMedia},
        // Matroska is video; a kind that is no media is not.
        {{whole("/m/a.mov"), whole("/m/b.mkv"), whole("/m/c.webm")}, SupercutIntent::completeVideos},
        {{whole("/m/a.mov"), whole("/m/b.zip"), whole("/m/c.mov")}, SupercutIntent::completeMedia},
        {{whole("/m/a.flac"), whole("/m/b.ogg")}, SupercutIntent::completeAudio},
        {{whole("/m/a.mov"), whole("/m/noextension")}, SupercutIntent::completeMedia},
    };
    // The index is reported because the cases have no names.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(classifySupercutIntent(cases[i].inputs), cases[i].expected) << "case " << i;
}

TEST(PendingMergeReviewInit, TheIntentSetsThePoliciesAndTheArgumentsAreCarried) {
    using TP = Composition::TranscriptPolicy;
    using CP = Composition::ChapterPolicy;
    struct Case {
        SupercutIntent intent;
        TP transcript;
        CP chapters;
    };
    const ClipExportOptions options{ClipExportMode::original, 0.75, true, true};
    // One audio file and two images, used for every intent, so a difference in the policies can
    // come only from the intent.
    const std::vector<Input> inputs = {timed("/m/a.m4a", 0, 10, true), still("/m/p.jpg"), still("/m/q.jpg")};
    // Moments and soundtracks take the slices of the transcript, the complete merges the whole
    // parents. Chapters appear for complete audio and complete media alone, not for complete
    // videos.
    for (const auto& c : {Case{SupercutIntent::selectedMoments, TP::selectedSlices, CP::none},
                          Case{SupercutIntent::completeVideos, TP::completeParents, CP::none},
                          Case{SupercutIntent::completeAudio, TP::completeParents, CP::wholeAudioFiles},
                          Case{SupercutIntent::completeSoundtrack, TP::selectedSlices, CP::none},
                          Case{SupercutIntent::completeMedia, TP::completeParents, CP::wholeAudioFiles}}) {
        const PendingMergeReview review(inputs, options, "budget", true, c.intent);
        const auto& composition = review.composition;
        EXPECT_EQ(review.intent(), c.intent);
        EXPECT_EQ(composition.transcriptPolicy, c.transcript) << static_cast<int>(c.intent);
        EXPECT_EQ(composition.chapterPolicy, c.chapters) << static_cast<int>(c.intent);
        EXPECT_EQ(composition.output, Composition::Output::composed);
        EXPECT_EQ(composition.options, options);
        // The fourth argument of the constructor, passed on unchanged.
        EXPECT_TRUE(composition.forceAsk);
        EXPECT_EQ(composition.query, "budget");
        // The behavior follows the inputs and not the intent: images beside audio are shown over
        // the sound in all five cases.
        EXPECT_EQ(composition.behavior, Composition::Behavior::imagesOverSound);
        EXPECT_EQ(composition.occurrences.size(), 3u);
        // None of the three optional values is set on a new review.
        EXPECT_FALSE(composition.destination || composition.outputBaseName || composition.sortKey);
    }

    const PendingMergeReview images({still("/m/p.jpg"), still("/m/q.jpg"), still("/m/r.jpg")}, {}, std::nullopt, false,
                                    SupercutIntent::completeMedia);
    // No timed input, so the images play one after another although the intent is the same as in
    // the last case above.
    EXPECT_EQ(images.composition.behavior, Composition::Behavior::inOrder);
    const PendingMergeReview again({still("/m/p.jpg")}, {}, std::nullopt, false, SupercutIntent::completeMedia);
    // Each review gets an id of its own.
    EXPECT_NE(images.id(), again.id());

    // A review without inputs can still be built; the refusal comes from checking its composition,
    // not from the constructor.
    const PendingMergeReview empty({}, {}, std::nullopt, false, SupercutIntent::selectedMoments);
    EXPECT_TRUE(empty.composition.occurrences.empty());
    EXPECT_EQ(refusal(empty.composition), "empty");
}

// The id of the n-th occurrence.
Uuid nth(const PendingMergeReview& review, std::size_t n) {
    // Checked access: an index past the end throws instead of reading outside the list.
    return review.composition.occurrences.at(n).id;
}

TEST(PendingMergeReviewTexts, TitleAndDefaultNameByIntentAndAfterEdits) {
    using Edit = std::function<void(PendingMergeReview&)>;
    const Edit none = [](PendingMergeReview&) {};
    // The edits return void, which ASSERT_TRUE needs. A failure there leaves only the lambda, so
    // the texts are still compared and fail as well.
    const Edit duplicateFirst = [](PendingMergeReview& r) {
        ASSERT_TRUE(r.composition.apply(Command{Command::Duplicate{{nth(r, 0)}}}));
    };
    // The range 1 to 4 lies within the 0 to 10 of the whole files below, so the first occurrence
    // is no longer a whole file.
    const Edit trimFirst = [](PendingMergeReview& r) {
        ASSERT_TRUE(r.composition.apply(Command{Command::SetRange{nth(r, 0), {1, 4}, 10}}));
    };
    // Turns images over sound into entries of the sequence, which changes what the title counts.
    const Edit inOrder = [](PendingMergeReview& r) {
        ASSERT_TRUE(r.composition.apply(Command{Command::SetBehavior{Composition::Behavior::inOrder}}));
    };
    const auto whole = [](const char* path) { return timed(path, 0, 10, true); };
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        SupercutIntent intent;
        Edit edit;
        const char* title;
        // No value means that the review offers no combined name, as for moments and soundtracks,
        // edited or not.
        std::optional<std::string> outputName;
    };
    // Title and name count separately. With one of three audio files duplicated, the title says 4
    // Audio Files, while the name turns to 4 entries, as there are no longer as many files as
    // uses. A trim turns the title to entries too. Images over sound are counted apart, and video
    // mixed with audio becomes sound sources; in order, one audio file and one image are simply 2
    // entries.
    const std::vector<Case> cases = {
        {"three moments", {timed("/m/a.mov", 1, 2), timed("/m/a.mov", 3, 4), timed("/m/b.mov", 0, 1)},
         SupercutIntent::selectedMoments, none, "Merge 3 Moments", std::nullopt},
        {"one moment under two images", {timed("/m/a.mov", 1, 2), still("/m/p.jpg"), still("/m/q.jpg")},
         SupercutIntent::selectedMoments, none, "Merge 1 Moment with 2 Images", std::nullopt},
        {"a duplicated moment still has no name", {timed("/m/a.mov", 1, 2)}, SupercutIntent::selectedMoments,
         duplicateFirst, "Merge 2 Moments", std::nullopt},
        {"three whole videos", {whole("/m/a.mov"), whole("/m/b.mov"), whole("/m/c.mp4")},
         SupercutIntent::completeVideos, none, "Merge 3 Videos", "Combined Videos [3 videos]"},
        {"one whole video", {whole("/m/a.mov")}, SupercutIntent::completeVideos, none, "Merge 1 Video",
         "Combined Videos [1 videos]"},
        {"a duplicated video counts entries", {whole("/m/a.mov"), whole("/m/b.mov")}, SupercutIntent::completeVideos,
         duplicateFirst, "Merge 3 Videos", "Combined Videos [3 entries]"},
        {"a trimmed video is an entry", {whole("/m/a.mov"), whole("/m/b.mov")}, SupercutIntent::completeVideos,
         trimFirst, "Merge 2 Entries", "Combined Videos [2 entries]"},
        {"three whole audio files", {whole("/m/a.m4a"), whole("/m/b.mp3"), whole("/m/c.wav")},
         SupercutIntent::completeAudio, none, "Merge 3 Audio Files", "Combined Audio [3 files]"},
        {"one whole audio file", {whole("/m/a.m4a")}, SupercutIntent::completeAudio, none, "Merge 1 Audio File",
         "Combined Audio [1 file]"},
        {"a duplicated audio file", {whole("/m/a.m4a"), whole("/m/b.mp3"), whole("/m/c.wav")},
         SupercutIntent::completeAudio, duplicateFirst, "Merge 4 Audio Files", "Combined Audio [4 entries]"},
        {"a trimmed audio file of one", {whole("/m/a.m4a")}, SupercutIntent::completeAudio, trimFirst,
         "Merge 1 Entry", "Combined Audio [1 entries]"},
        {"audio under two images", {whole("/m/a.m4a"), still("/m/p.jpg"), still("/m/q.jpg")},
         SupercutIntent::completeSoundtrack, none, "Merge 1 Audio File with 2 Images", std::nullopt},
        {"videos under an image", {whole("/m/a.mov"), whole("/m/b.mov"), still("/m/p.jpg")},
         SupercutIntent::completeSoundtrack, none, "Merge 2 Videos with 1 Image", std::nullopt},
        {"a video and audio under two images", {whole("/m/a.mov"), whole("/m/b.m4a"), still("/m/p.jpg"), still("/m/q.jpg")},
         SupercutIntent::completeSoundtrack, none, "Merge 2 Sound Sources with 2 Images", std::nullopt},
        {"a soundtrack played in order counts entries", {whole("/m/a.m4a"), still("/m/p.jpg")},
         SupercutIntent::completeSoundtrack, inOrder, "Merge 2 Entries", std::nullopt},
        {"three images", {still("/m/p.jpg"), still("/m/q.jpg"), still("/m/r.jpg")}, SupercutIntent::completeMedia,
         none, "Merge 3 Entries", "Combined Media [3 entries]"},
        {"one image", {still("/m/p.jpg")}, SupercutIntent::completeMedia, none, "Merge 1 Entry",
         "Combined Media [1 entry]"},
        {"five entries with images, in order",
         {whole("/m/a.mov"), still("/m/p.jpg"), whole("/m/b.m4a"), still("/m/q.jpg"), still("/m/r.jpg")},
         SupercutIntent::completeMedia, inOrder, "Merge 5 Entries", "Combined Media [5 entries]"},
        {"a video and an audio file", {whole("/m/a.mov"), whole("/m/b.m4a")}, SupercutIntent::completeMedia, none,
         "Merge 2 Entries", "Combined Media [2 entries]"},
        {"images over a document", {whole("/m/a.pdf"), still("/m/p.jpg")}, SupercutIntent::completeMedia, none,
         "Merge 1 Entries with 1 Image", "Combined Media [2 entries]"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, as the edit changes the review.
        PendingMergeReview review(c.inputs, {}, std::nullopt, false, c.intent);
        // The edit comes before both texts are read, so they have to be worked out from the
        // current composition and not kept from the start.
        c.edit(review);
        EXPECT_EQ(review.title(), c.title) << c.name;
        EXPECT_EQ(review.combinedOutputName(), c.outputName) << c.name;
    }
}

TEST(PendingMergeReviewTexts, VideosCountDistinctFilesByStandardisedPath) {
    PendingMergeReview review({timed("/m/a.mov", 0, 10, true), timed("/m/b.mov", 0, 10, true)}, {}, std::nullopt,
                              false, SupercutIntent::completeVideos);
    // The same file under another spelling, as a second whole occurrence, is not a new video.
    review.composition.sources.push_back({Uuid::random(), "/m/x/../a.mov", MediaKind::video, std::nullopt});
    // A copy of the whole a.mov occurrence. It needs its own id and has to point at the new
    // source, or it would be the same entry twice.
    auto again = review.composition.occurrences.front();
    again.id = Uuid::random();
    again.sourceID = review.composition.sources.back().id;
    // The two opening occurrences hold 0 and 1. The copyOrdinal is left as copied, unlike that of
    // an occurrence made by Duplicate, and the name speaks of videos and not of entries.
    again.openingOrdinal = 2;
    review.composition.occurrences.push_back(again);
    // Three occurrences and three sources, but two standardised paths.
    EXPECT_EQ(review.combinedOutputName(), "Combined Videos [2 videos]");
    // The title counts occurrences, so the second use of a.mov is included.
    EXPECT_EQ(review.title(), "Merge 3 Videos");
}

TEST(PendingMergeReviewTexts, IncludesVideoAndTrimmedCompleteMerge) {
    PendingMergeReview audio({timed("/m/a.m4a", 0, 10, true), still("/m/p.jpg")}, {}, std::nullopt, false,
                             SupercutIntent::completeSoundtrack);
    EXPECT_FALSE(audio.includesVideo());  // a still is not a timed window
    EXPECT_FALSE(audio.isTrimmedCompleteMerge());
    // Cutting the audio to 2 to 3 ends its time as a whole file, while the intent stays that of a
    // complete merge.
    ASSERT_TRUE(audio.composition.apply(Command{Command::SetRange{nth(audio, 0), {2, 3}, 10}}));
    EXPECT_TRUE(audio.isTrimmedCompleteMerge());
    // The trimmed audio is now an entry in the title; the image is counted as before.
    EXPECT_EQ(audio.title(), "Merge 1 Entry with 1 Image");

    // The extension is in capitals and still counts as video.
    const PendingMergeReview moments({timed("/m/a.MOV", 1, 2)}, {}, std::nullopt, false, SupercutIntent::selectedMoments);
    EXPECT_TRUE(moments.includesVideo());
    EXPECT_FALSE(moments.isTrimmedCompleteMerge());  // ranges are what selected Moments are
}

}  // namespace
}  // namespace tovrin
