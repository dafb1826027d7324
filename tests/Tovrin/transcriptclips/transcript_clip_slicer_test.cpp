// Inherited transcripts, the complete-transcript check, padded ranges and
// selection spans.
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace TranscriptClipSlicer;

// Checks how transcripts of source videos are carried over to an exported clip or merged file, and
// how selected segments become time ranges. Small builders make segments, source documents and
// windows, where a window pairs a source range with an optional transcript, output offset and
// output length. The tests feed these to the plain inheritance call, then to the stricter one that
// may refuse with a reason, and last to the range and selection functions. Expected values are
// worked out by hand from the numbers in the tables.
TranscriptSegment segment(std::int64_t index, double start, double duration, std::string text) {
    TranscriptSegment s;
    s.index = index;
    s.startSeconds = start;
    s.durationSeconds = duration;
    // Confidence varies with the index (index 1 gives 0.51), so a test can tell which source
    // segment a value was carried from.
    s.confidence = 0.5f + static_cast<float>(index) / 100;
    s.text = std::move(text);
    return s;
}

TranscriptDocument transcript(std::string path, std::vector<TranscriptSegment> segments, double duration = 100,
                              std::string language = "en", std::string engine = "pocketsphinx") {
    TranscriptDocument doc;
    doc.engine = std::move(engine);
    // The path is copied here, not moved, because the asset ID below is still built from it.
    doc.sourceURL = path;
    doc.languageCode = std::move(language);
    doc.durationSeconds = duration;
    doc.segments = std::move(segments);
    doc.assetID = "ASSET-" + path;
    return doc;
}

SupercutSidecarWindow window(std::string path, std::optional<TranscriptDocument> source, ClipRange range,
                             std::optional<double> offset = std::nullopt,
                             std::optional<double> duration = std::nullopt) {
    return {std::move(path), std::move(source), range, offset, duration};
}

ClipExportOptions fastOptions(double padding = 0.5) {
    ClipExportOptions options;
    // This mode is recorded as "fast" in the origin context that the tests below compare.
    options.mode = ClipExportMode::original;
    options.paddingSeconds = padding;
    return options;
}

TEST(TranscriptClipSlicerTest, InheritedSegmentsAreClippedPlacedAndRenumberedAcrossWindows) {
    const auto a = transcript("/m/A.mov", {segment(0, 8, 5, "one"), segment(1, 14, 2, "two"), segment(2, 25, 1, "out")});
    const auto b = transcript("/m/B.mov", {segment(0, 0, 4, "three"), segment(1, 4, 0, "touch"), segment(2, 50, 3, "four")},
                              80, "de", "other");
    // A window without its own offset starts where the previous output ended: 0, then 10, then 15.
    // The fourth sets offset 30 and length 3.5, so the output ends at 33.5, although its source
    // range is only 3 seconds long. The inverted last window is placed at 33.5 and leaves the
    // total there.
    const std::vector<SupercutSidecarWindow> windows = {
        window("/m/A.mov", a, {10, 20}),               // starts the output at 0
        window("/m/none.mov", std::nullopt, {0, 5}),   // no transcript: placed at 10, advances 5
        window("/m/B.mov", b, {2, 6}),                 // right after, at 15
        window("/m/B.mov", b, {49, 52}, 30.0, 3.5),    // its own offset and output length
        window("/m/A.mov", a, {15, 14}),               // inverted: adds no time
    };
    const auto doc = inheritedTranscript(windows, "/out/Merged.mp4", fastOptions(), "tag:x");

    // An output start is the window's offset plus the clipped start minus the range start. For
    // "four" that is 30 + (50 - 49) = 31. The segment "out" at 25 lies outside 10-20 and yields
    // nothing.
    const struct {
        double start, duration;
        const char* text;
    } expected[] = {
        {0, 3, "one"},      // 8-13 clipped to 10-13
        {4, 2, "two"},      // 14-16 at 10 + 4
        {15, 2, "three"},   // 0-4 clipped to 2-4, window at 15
        {17, 0, "touch"},   // a zero-length segment inside the range still counts
        {31, 2, "four"},    // 50-53 clipped to 50-52, offset 30 + 1
    };
    ASSERT_EQ(doc.segments.size(), std::size(expected));
    for (std::size_t i = 0; i < doc.segments.size(); ++i) {
        SCOPED_TRACE(i);
        // Indexes run on across windows, so "three", index 0 in its own source, becomes 2 here.
        EXPECT_EQ(doc.segments[i].index, static_cast<std::int64_t>(i));
        EXPECT_DOUBLE_EQ(doc.segments[i].startSeconds, expected[i].start);
        EXPECT_DOUBLE_EQ(doc.segments[i].durationSeconds, expected[i].duration);
        EXPECT_EQ(doc.segments[i].text, expected[i].text);
    }
    EXPECT_EQ(doc.segments[1].confidence, a.segments[1].confidence);
    EXPECT_EQ(doc.fullText, "one two three touch four");
    EXPECT_DOUBLE_EQ(doc.durationSeconds, 33.5);
    // Engine and language come from the first window's transcript; the second source's "other" and
    // "de" do not replace them.
    EXPECT_EQ(doc.engine, "pocketsphinx");
    EXPECT_EQ(doc.languageCode, "en");
    EXPECT_EQ(doc.sourceURL, "/out/Merged.mp4");
    EXPECT_EQ(doc.schemaVersion, 4);
    EXPECT_EQ(doc.processingSeconds, 0);
    EXPECT_FALSE(doc.completion);
    EXPECT_FALSE(doc.compositionOrigin);
    ASSERT_TRUE(doc.assetID);
    // Parsing and printing the ID again must give the same text, which shows that it is stored in
    // the canonical form.
    const auto id = Uuid::parse(*doc.assetID);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->string(), *doc.assetID);  // upper case
    // Another call for the same windows and output path gets an asset ID of its own.
    EXPECT_NE(inheritedTranscript(windows, "/out/Merged.mp4", fastOptions()).assetID, doc.assetID);
    EXPECT_EQ(doc.originContext, (ClipOriginContext{"fast", 0.5, "tag:x"}));

    // Every window leaves an entry, even the one without a transcript, which has no asset ID, and
    // the inverted one, whose range is kept as given.
    const std::vector<ClipOriginEntry> origin = {
        {"/m/A.mov", "ASSET-/m/A.mov", 10, 20, 0},
        {"/m/none.mov", std::nullopt, 0, 5, 10},
        {"/m/B.mov", "ASSET-/m/B.mov", 2, 6, 15},
        {"/m/B.mov", "ASSET-/m/B.mov", 49, 52, 30},
        {"/m/A.mov", "ASSET-/m/A.mov", 15, 14, 33.5},
    };
    EXPECT_EQ(doc.origin, origin);
    // The document is a valid sidecar.
    EXPECT_FALSE(doc.validate()) << doc.validate()->description();
    EXPECT_EQ(TranscriptDocument::decode(encodeTranscriptJson(doc)).segments, doc.segments);
}

// The two fields are chosen independently: in the last case the language comes from the first
// source and the engine from the second. "und" is not empty, so it is kept ahead of a later "en".
TEST(TranscriptClipSlicerTest, EngineAndLanguageAreTheFirstNonEmptyInWindowOrderAndDefaultOtherwise) {
    const struct {
        std::vector<std::pair<std::string, std::string>> sources;  // engine, language
        const char* engine;
        const char* language;
    } cases[] = {
        {{}, "unknown", "und"},
        {{{"", ""}, {"e2", "EN"}, {"e3", "de"}}, "e2", "EN"},
        {{{"e1", "und"}, {"e2", "en"}}, "e1", "und"},
        {{{"", "fr"}, {"e2", ""}}, "e2", "fr"},
    };
    for (const auto& c : cases) {
        std::vector<SupercutSidecarWindow> windows;
        for (const auto& [engine, language] : c.sources)
            windows.push_back(window("/m/A.mov", transcript("/m/A.mov", {}, 100, language, engine), {0, 1}));
        const auto doc = inheritedTranscript(windows, "/out/x.mp4", ClipExportOptions{});
        EXPECT_EQ(doc.engine, c.engine);
        EXPECT_EQ(doc.languageCode, c.language);
        // Default options are recorded under this mode name, and without a query the field stays
        // unset.
        EXPECT_EQ(doc.originContext->exportMode, "webPlayback");
        EXPECT_FALSE(doc.originContext->query);
    }
}

TEST(TranscriptClipSlicerTest, TheCompleteTranscriptCheckGivesTheFirstFailingReason) {
    const auto complete = [](double duration, std::string language = "en") {
        return transcript("/m/A.mov", {segment(0, 1, 2, "hello")}, duration, std::move(language));
    };
    auto partial = complete(100);
    // The partial state alone causes the refusal: the window using this transcript asks for 0-10
    // of 100 seconds, well inside its duration.
    partial.completion = TranscriptCompletion{TranscriptCompletion::State::partial, 100, {}, {}, {}};
    auto completeRecord = complete(100);
    completeRecord.completion = TranscriptCompletion{TranscriptCompletion::State::complete, 100, {}, {}, {}};
    const std::string incomplete = kIncompleteTranscriptReason;
    const std::string languages = kIncompatibleLanguagesReason;

    const struct {
        const char* name;
        std::vector<SupercutSidecarWindow> windows;
        std::optional<std::string> reason;  // none: a document
    } cases[] = {
        {"no windows", {}, std::nullopt},
        {"one missing", {window("/m/A.mov", complete(100), {0, 10}), window("/m/B.mov", std::nullopt, {0, 1})},
         "No inherited transcript was created because 1 source video has no canonical transcript."},
        {"missing before too short",
         {window("/m/A.mov", std::nullopt, {0, 1}), window("/m/B.mov", complete(10), {0, 50}),
          window("/m/C.mov", std::nullopt, {0, 1})},
         "No inherited transcript was created because 2 source videos have no canonical transcript."},
        {"within a second", {window("/m/A.mov", complete(100), {90, 101})}, std::nullopt},
        {"past a second", {window("/m/A.mov", complete(100), {90, 101.5})}, incomplete},
        {"partial", {window("/m/A.mov", partial, {0, 10})}, incomplete},
        {"complete record", {window("/m/A.mov", completeRecord, {0, 10})}, std::nullopt},
        {"case only", {window("/m/A.mov", complete(100, "EN"), {0, 1}), window("/m/B.mov", complete(100, "en"), {0, 1})},
         std::nullopt},
        {"und and empty",
         {window("/m/A.mov", complete(100, "und"), {0, 1}), window("/m/B.mov", complete(100, ""), {0, 1}),
          window("/m/C.mov", complete(100, "en"), {0, 1})},
         std::nullopt},
        {"en and de", {window("/m/A.mov", complete(100, "en"), {0, 1}), window("/m/B.mov", complete(100, "de"), {0, 1})},
         languages},
        {"short before languages",
         {window("/m/A.mov", complete(100, "en"), {0, 200}), window("/m/B.mov", complete(100, "de"), {0, 1})}, incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = completeSupercutInheritance(c.windows, "/out/M.m4a", fastOptions(0.25));
        if (c.reason) {
            // The whole outcome is compared, so the wording counts too, including "1 source video
            // has" against "2 source videos have".
            EXPECT_EQ(outcome, CompleteSupercutInheritance::unavailable(*c.reason));
            continue;
        }
        const auto* doc = outcome.inheritedDocument();
        // A fatal check, because the pointer is dereferenced next. It ends the whole test, so
        // later cases do not run after a failure here.
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->origin->size(), c.windows.size());
        EXPECT_EQ(doc->originContext, (ClipOriginContext{"fast", 0.25, std::nullopt}));
        EXPECT_EQ(doc->sourceURL, "/out/M.m4a");
        // An empty window list is not refused: it gives an empty document with the default engine
        // and language.
        if (c.windows.empty()) {
            EXPECT_TRUE(doc->segments.empty());
            EXPECT_EQ(doc->durationSeconds, 0);
            EXPECT_EQ(doc->engine, "unknown");
            EXPECT_EQ(doc->languageCode, "und");
        }
    }
    // The first window's code wins, as stored.
    const auto und = completeSupercutInheritance(
        {window("/m/A.mov", complete(100, "und"), {0, 1}), window("/m/B.mov", complete(100, "EN"), {0, 1})}, "/o.m4a",
        fastOptions());
    ASSERT_TRUE(und.inheritedDocument());
    EXPECT_EQ(und.inheritedDocument()->languageCode, "und");
}

// The steps depend on their order. An inverted range first gets its start as its end, then padding
// is added, then the result is clamped to the duration and dropped if it has no length. So {3, 1}
// vanishes with padding 0 but becomes 2-4 with padding 1. Joining works on sorted ranges: 2-3, 3-5
// and 4-9 touch or overlap in turn and become 2-9. A duration of zero or less sets no upper bound.
TEST(TranscriptClipSlicerTest, PaddedRangesSortPadClampDropAndJoin) {
    const struct {
        std::vector<ClipRange> ranges;
        double padding, duration;
        std::vector<ClipRange> expected;
    } cases[] = {
        {{{5, 6}, {1, 2}}, 0.5, 10, {{0.5, 2.5}, {4.5, 6.5}}},
        {{{1, 2}, {3, 4}}, 0.5, 10, {{0.5, 4.5}}},  // 2.5 and 2.5 touch
        {{{0.2, 1}}, 0.5, 10, {{0, 1.5}}},
        {{{5, 1e6}}, 0.5, 0, {{4.5, 1e6 + 0.5}}},  // no duration, no end
        {{{5, 1e6}}, 0.5, -1, {{4.5, 1e6 + 0.5}}},
        {{{12, 15}, {11, 11}}, 0, 10, {}},           // past the end
        {{{3, 1}}, 0, 10, {}},                       // inverted: its end is its start
        {{{3, 1}}, 1, 10, {{2, 4}}},
        {{{4, 9}, {2, 3}, {3, 5}}, 0, 20, {{2, 9}}},
        {{}, 1, 10, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(paddedRanges(c.ranges, c.padding, c.duration), c.expected);
    // One rule: the export's normaliser is the same function.
    EXPECT_EQ(&paddedRanges, &normalizedClipRanges);
}

TEST(TranscriptClipSlicerTest, SelectedSegmentsBecomeRangesAndSpansWithTheirTexts) {
    const std::vector<TranscriptSegment> segments = {
        segment(0, 0, 2, "zero"), segment(1, 2, 2, "one"), segment(2, 30, 2, "two"),
        segment(3, 34, 1, "three"), segment(4, 80, -1, "backwards"), segment(5, 90, 1, std::string(400, 'x')),
        segment(6, 92, 1, "tail"),
    };
    EXPECT_EQ(rangesForSegments(segments, {1, 2}, 0.5, 100), (std::vector<ClipRange>{{1.5, 4.5}, {29.5, 32.5}}));
    // Segment 4 runs from 80 to 79. Its end is raised to 80, which leaves nothing without padding
    // and 79-81 with a padding of 1.
    EXPECT_EQ(rangesForSegments(segments, {4}, 0, 100), (std::vector<ClipRange>{}));  // no length
    EXPECT_EQ(rangesForSegments(segments, {4}, 1, 100), (std::vector<ClipRange>{{79, 81}}));
    // An index that matches no segment is ignored and raises no error.
    EXPECT_EQ(rangesForSegments(segments, {42}, 1, 100), (std::vector<ClipRange>{}));

    // One selected segment gives no spans, though rangesForSegments would return a range for it.
    // What counts is the number of segments selected, not of spans produced: 5 and 6 below join
    // into one span and it is still returned.
    EXPECT_TRUE(selectionSpans(segments, {2}, 0.5, 100).empty());
    EXPECT_TRUE(selectionSpans(segments, {}, 0.5, 100).empty());
    const auto far = selectionSpans(segments, {0, 2}, 0.5, 100);
    EXPECT_EQ(far, (std::vector<ClipSelectionSpan>{{{0, 2.5}, "zero"}, {{29.5, 32.5}, "two"}}));
    // Padding joins 2 and 3; the unselected 1 inside the range is left out.
    const auto joined = selectionSpans(segments, {0, 2, 3}, 2, 100);
    // With padding 2, segment 2 covers 28-34 and segment 3 covers 32-37, so they merge into 28-37
    // and their texts are joined by a space. Segment 0 would start at -2 and is clamped to 0.
    EXPECT_EQ(joined, (std::vector<ClipSelectionSpan>{{{0, 4}, "zero"}, {{28, 37}, "two three"}}));
    // The text keeps its first 280 characters.
    const auto longText = selectionSpans(segments, {5, 6}, 1, 100);
    // Padding 1 turns the two into 89-92 and 91-94, which overlap. Segment 5 alone has 400
    // characters, so the cut at 280 removes "tail" completely.
    ASSERT_EQ(longText.size(), 1u);
    EXPECT_EQ(longText[0].text, std::string(280, 'x'));
}

}  // namespace
}  // namespace tovrin
