// The composition schedule: the media policy, strategy and container tables,
// the errors in step order, snapping, the output time limit, pictured
// timelines, policies and frame placements.
#include "Tovrin/composition/composition_schedule.h"

#include "composition_fixtures.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using namespace tovrin::test;
using OM = Composition::OutputMedia;
using Canvas = Composition::Canvas;
using Strategy = Composition::Strategy;
using Container = Composition::Container;
using Output = Composition::Output;
using VE = Composition::ValidationError;
using Mode = ClipExportMode;

using test::kInf;
using test::kNaN;

// One row of the tables: the composition's settings first, then the media policy and schedule
// expected from them. Rows are filled by position, so a new field must be added to every row in
// the same place.
struct TableCase {
    const char* name;
    std::vector<Input> inputs;
    Output output;
    OM outputMedia;
    Canvas canvas;
    Mode mode;
    // expected
    OM policyOutput;
    bool pictured;
    bool rendered;
    // True in the rows that are rendered and also where the output media is chosen explicitly,
    // even if nothing needs rendering. One mov as video is such a row: it keeps its original mode
    // but goes to mp4 rather than mov.
    bool fixesTracks;
    Strategy strategy;
    // Can differ from the requested mode. Original survives only for sameSource and separate rows;
    // a sequential or pictured row that asks for original is scheduled as webPlayback.
    Mode scheduleMode;
    // Empty for separate output, which has no single container.
    std::optional<Container> container;
};

// The rows differ from their neighbours in one or two settings, to show what switches each result.
// Two ranges of v.MOV stay sameSource because they share one file, whereas v.mov and w.mov become
// sequential. A square canvas, mixed audio and video, stills, or an output kind other than the
// source's kind each force rendering.
TEST(CompositionScheduleTest, PolicyStrategyAndContainerTables) {
    const auto C = Output::composed;
    const auto S = Output::separate;
    const std::vector<TableCase> cases = {
        {"one audio file", {timed("/m/a.m4a", 0, 5)}, C, OM::automatic, Canvas::automatic, Mode::webPlayback,
         OM::audio, false, false, false, Strategy::sequential, Mode::webPlayback, Container::m4a},
        {"one audio file, original", {timed("/m/a.mp3", 0, 5)}, C, OM::automatic, Canvas::automatic, Mode::original,
         OM::audio, false, false, false, Strategy::sameSource, Mode::original, Container::m4a},
        {"one video, square canvas", {timed("/m/v.mov", 0, 5)}, C, OM::automatic, Canvas::square, Mode::original,
         OM::video, false, true, true, Strategy::sequential, Mode::webPlayback, Container::mp4},
        {"two ranges of one upper-case mov, original", {timed("/m/v.MOV", 0, 5), timed("/m/v.MOV", 8, 9)}, C,
         OM::automatic, Canvas::automatic, Mode::original, OM::video, false, false, false, Strategy::sameSource,
         Mode::original, Container::mov},
        {"one m4v, original", {timed("/m/v.m4v", 0, 5)}, C, OM::automatic, Canvas::automatic, Mode::original,
         OM::video, false, false, false, Strategy::sameSource, Mode::original, Container::m4v},
        {"one video, web playback", {timed("/m/v.mov", 0, 5)}, C, OM::automatic, Canvas::automatic, Mode::webPlayback,
         OM::video, false, false, false, Strategy::sequential, Mode::webPlayback, Container::mp4},
        {"two videos, original", {timed("/m/v.mov", 0, 5), timed("/m/w.mov", 0, 5)}, C, OM::automatic,
         Canvas::automatic, Mode::original, OM::video, false, false, false, Strategy::sequential, Mode::webPlayback,
         Container::mp4},
        {"video and audio", {timed("/m/v.mov", 0, 5), timed("/m/a.wav", 0, 5)}, C, OM::automatic, Canvas::automatic,
         Mode::original, OM::video, false, true, true, Strategy::sequential, Mode::webPlayback, Container::mp4},
        {"video and audio as audio", {timed("/m/v.mov", 0, 5), timed("/m/a.wav", 0, 5)}, C, OM::audio,
         Canvas::automatic, Mode::original, OM::audio, false, true, true, Strategy::sequential, Mode::webPlayback,
         Container::m4a},
        {"one video as audio", {timed("/m/v.mp4", 0, 5)}, C, OM::audio, Canvas::automatic, Mode::original, OM::audio,
         false, true, true, Strategy::sequential, Mode::webPlayback, Container::m4a},
        {"one audio as audio, original", {timed("/m/a.wav", 0, 5)}, C, OM::audio, Canvas::automatic, Mode::original,
         OM::audio, false, false, true, Strategy::sameSource, Mode::original, Container::m4a},
        {"one audio as video", {timed("/m/a.wav", 0, 5)}, C, OM::video, Canvas::automatic, Mode::original, OM::video,
         false, true, true, Strategy::sequential, Mode::webPlayback, Container::mp4},
        {"one mov as video, original", {timed("/m/v.mov", 0, 5)}, C, OM::video, Canvas::automatic, Mode::original,
         OM::video, false, false, true, Strategy::sameSource, Mode::original, Container::mp4},
        {"images over audio", {timed("/m/a.m4a", 0, 5), still("/m/p.jpg")}, C, OM::automatic, Canvas::automatic,
         Mode::original, OM::video, true, true, true, Strategy::pictured, Mode::webPlayback, Container::mp4},
        {"images over audio as video", {timed("/m/a.m4a", 0, 5), still("/m/p.jpg")}, C, OM::video, Canvas::portrait,
         Mode::original, OM::video, true, true, true, Strategy::pictured, Mode::webPlayback, Container::mp4},
        {"stills in order", {still("/m/p.jpg"), still("/m/q.png")}, C, OM::automatic, Canvas::automatic,
         Mode::original, OM::video, false, true, true, Strategy::sequential, Mode::webPlayback, Container::mp4},
        {"separate videos, original", {timed("/m/v.mov", 0, 5), timed("/m/w.mov", 1, 2)}, S, OM::automatic,
         Canvas::automatic, Mode::original, OM::video, false, false, false, Strategy::separate, Mode::original,
         std::nullopt},
        {"separate audio and video", {timed("/m/v.mov", 0, 5), timed("/m/a.aiff", 1, 2)}, S, OM::automatic,
         Canvas::automatic, Mode::webPlayback, OM::video, false, true, true, Strategy::separate, Mode::webPlayback,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The output media and canvas are set after composing, so every row passes through the
        // same call and schedules only once its settings are complete.
        auto composition = compose(c.inputs, c.output, {c.mode, 0, false, false});
        composition.outputMedia = c.outputMedia;
        composition.canvas = c.canvas;
        const auto s = scheduled(composition);
        EXPECT_EQ(s.mediaPolicy.output, c.policyOutput) << c.name;
        EXPECT_EQ(s.mediaPolicy.pictured, c.pictured) << c.name;
        EXPECT_EQ(s.mediaPolicy.requiresRenderedOutput, c.rendered) << c.name;
        EXPECT_EQ(s.mediaPolicy.fixesOutputTracks, c.fixesTracks) << c.name;
        // The requested canvas must reach the policy unchanged, even when the output is audio.
        EXPECT_EQ(s.mediaPolicy.canvas, c.canvas) << c.name;
        EXPECT_EQ(s.strategy, c.strategy) << c.name;
        EXPECT_EQ(s.mode, c.scheduleMode) << c.name;
        EXPECT_EQ(s.container, c.container) << c.name;
    }
}

// These helpers take the composition by value and return the changed copy, so one base such as
// talk can serve several cases without them affecting each other.
Composition withBehavior(Composition c, Composition::Behavior behavior) {
    c.behavior = behavior;
    return c;
}

Composition withMedia(Composition c, OM media) {
    c.outputMedia = media;
    return c;
}

// The index counts sources, not occurrences. Two ranges of one file share a source, so the summary
// then applies to both.
Composition probedAt(Composition c, std::size_t source, MergeSourceSummary summary) {
    c.sources[source].capabilities = summary;
    return c;
}

// Removes only the source and leaves its occurrences, which now refer to an ID that is no longer
// listed. This is how the missing media cases are made.
Composition withoutSource(Composition c, std::size_t source) {
    c.sources.erase(c.sources.begin() + static_cast<std::ptrdiff_t>(source));
    return c;
}

// The index counts occurrences, including timed ones, so a still after one audio clip is number 1.
// Passing std::nullopt clears the duration, which is different from setting it to zero.
Composition withDisplayDuration(Composition c, std::size_t occurrence, std::optional<double> seconds) {
    c.occurrences[occurrence].displayDuration = seconds;
    return c;
}

// Several cases break two rules at once to pin down which check comes first. The silent x.mov also
// runs from 5 to 1, yet noMedia must win over invalidRange. The PDF in separate output with a
// still must report unsupportedSource, not invalidImages. Moving a check in the scheduler can
// therefore change these results even if each check stays correct.
TEST(CompositionScheduleTest, RefusalsComeFromTheFirstFailingStep) {
    const auto talk = compose({timed("/m/talk.mov", 0, 5)});
    const std::vector<std::pair<const char*, std::pair<Composition, std::string>>> cases = {
        {"nothing", {compose({}), "empty"}},
        {"every source missing is empty, not missing", {withoutSource(talk, 0), "empty"}},
        {"one of two sources missing",
         {withoutSource(compose({timed("/m/a.mov", 0, 1), timed("/m/b.mov", 0, 1)}), 0), "missingSource"}},
        {"a document", {compose({timed("/m/notes.pdf", 0, 5)}), "unsupportedSource"}},
        {"a gif is not an image", {compose({still("/m/anim.gif"), still("/m/p.jpg")}), "unsupportedSource"}},
        {"a document under pictures", {compose({timed("/m/notes.pdf", 0, 5), still("/m/p.jpg")}), "soundtrackNeedsMedia"}},
        {"unsupported before separate images",
         {withBehavior(compose({timed("/m/notes.pdf", 0, 5), still("/m/p.jpg")}, Output::separate),
                       Composition::Behavior::inOrder),
          "unsupportedSource"}},
        {"images in separate output", {compose({still("/m/p.jpg")}, Output::separate), "invalidImages"}},
        {"images over nothing",
         {withBehavior(compose({still("/m/p.jpg")}), Composition::Behavior::imagesOverSound), "soundtrackNeedsMedia"}},
        {"images as audio", {withMedia(compose({still("/m/p.jpg"), still("/m/q.jpg")}), OM::audio), "imagesNeedVideo"}},
        {"a silent file before its bad range", {probedAt(compose({timed("/m/x.mov", 5, 1)}), 0, probed(false, false)), "noMedia"}},
        {"a mute video as audio", {withMedia(probedAt(talk, 0, probed(true, false)), OM::audio), "noAudio"}},
        {"a mute video under pictures",
         {probedAt(compose({timed("/m/talk.mov", 0, 5), still("/m/p.jpg")}), 0, probed(true, false)), "noAudio"}},
        {"only soundtrack images left",
         {[] {
              auto c = compose({timed("/m/a.m4a", 0, 5), still("/m/p.jpg")});
              // Drops the audio occurrence but keeps its source listed, so the still that was
              // composed to accompany it is all that remains. Switching to inOrder does not turn
              // it into a playable item.
              c.occurrences.erase(c.occurrences.begin());
              c.behavior = Composition::Behavior::inOrder;
              return c;
          }(),
          "empty"}},
        {"start equal to end", {compose({timed("/m/a.mov", 2, 2)}), "invalidRange"}},
        {"negative start", {compose({timed("/m/a.mov", -1, 2)}), "invalidRange"}},
        {"infinite end", {compose({timed("/m/a.mov", 0, kInf)}), "invalidRange"}},
        {"NaN start", {compose({timed("/m/a.mov", kNaN, 2)}), "invalidRange"}},
        {"a still without a duration in order", {withDisplayDuration(compose({still("/m/p.jpg")}), 0, std::nullopt), "invalidRange"}},
        {"a negative still duration", {withDisplayDuration(compose({still("/m/p.jpg")}), 0, -1.0), "invalidRange"}},
        {"an infinite still duration", {withDisplayDuration(compose({still("/m/p.jpg")}), 0, kInf), "invalidRange"}},
        {"stills of zero seconds leave nothing", {withDisplayDuration(compose({still("/m/p.jpg")}), 0, 0.0), "invalidRange"}},
        {"an authored image duration that is not finite",
         {withDisplayDuration(compose({timed("/m/a.m4a", 0, 5), still("/m/p.jpg")}), 1, kNaN), "invalidRange"}},
        {"a still of a video source",
         {[] {
              auto c = compose({timed("/m/a.mov", 0, 5), still("/m/p.jpg")});
              // Points the still at the video source. An occurrence without a time range must
              // belong to an image, so this is refused although both sources are supported.
              c.occurrences[1].sourceID = c.sources[0].id;
              return c;
          }(),
          "invalidImages"}},
    };
    // A refusal is compared by its short name, and the case title identifies the row that fails.
    for (const auto& [name, c] : cases) EXPECT_EQ(refusal(c.first), c.second) << name;
}

TEST(CompositionScheduleTest, RefusalsCarryTheirMessages) {
    auto result = compose({timed("/m/a.mov", 2, 2)}).schedule();
    // The result holds either a schedule or a failure, and get_if gives null for a schedule. The
    // assertion must therefore come before the pointer is used.
    auto* failure = std::get_if<Composition::ScheduleFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "A selected range is empty or cannot be rendered. Adjust its start and end times.");

    result = probedAt(compose({timed("/m/clips/x.mov", 0, 1)}), 0, probed(false, false)).schedule();
    // The pointer refers into result, which has just been assigned again, so it has to be fetched
    // anew.
    failure = std::get_if<Composition::ScheduleFailure>(&result);
    ASSERT_TRUE(failure);
    // A reason is either a validation error or an export error, so the expected value is wrapped
    // in the same variant. The error names only the file, x.mov, without its folders.
    EXPECT_EQ(failure->reason, (std::variant<VE, ClipExportError>(ClipExportError::noMedia("x.mov"))));
    EXPECT_EQ(failure->message(), "x.mov has no readable video or audio to merge.");

    const std::vector<std::pair<VE, std::string>> messages = {
        {VE::empty, "Select at least one Moment or media file to export."},
        {VE::missingSource, "A selected source is unavailable. Select the media again."},
        {VE::unsupportedSource, "Choose supported audio or video files to export."},
        {VE::invalidImages, "Images require a composed video output."},
        {VE::soundtrackNeedsMedia, "Select at least one audio file or video with audio to accompany the images."},
        {VE::imagesNeedVideo, "Images need video output. Choose Video or remove the images."},
    };
    for (const auto& [error, text] : messages) EXPECT_EQ(Composition::message(error), text);
}

TEST(CompositionScheduleTest, ProbedTracksDecideTheEffectiveKind) {
    // A .mov that holds only sound counts as audio: one audio file is not rendered.
    const auto s = scheduled(probedAt(compose({timed("/m/voice.mov", 0, 5)}), 0, probed(false, true)));
    EXPECT_EQ(s.mediaPolicy.output, OM::audio);
    EXPECT_FALSE(s.mediaPolicy.requiresRenderedOutput);
}

// Snapping moves both ends of a range to the nearest 1/600 s. Here 0.5 is tick 300 and 0.5001 is
// 300.06, which also becomes 300, so nothing is left. Whether a range is snapped depends on the
// strategy and the resulting mode, not just on the mode requested.
TEST(CompositionScheduleTest, SnappingToTheTimescaleCanEmptyAShortRange) {
    const ClipExportOptions original{Mode::original, 0, false, false};
    EXPECT_EQ(refusal(compose({timed("/m/a.mov", 0.5, 0.5001)}, Output::composed, original)), "invalidRange");
    EXPECT_EQ(refusal(compose({timed("/m/a.mov", 0.5, 0.5001)}, Output::separate, original)), "invalidRange");
    // Without snapping the same range is a tenth of a millisecond long.
    const auto web = scheduled(compose({timed("/m/a.mov", 0.5, 0.5001)}));
    EXPECT_DOUBLE_EQ(web.duration, 0.5001 - 0.5);
    // Pictured output always snaps.
    EXPECT_EQ(refusal(compose({timed("/m/a.m4a", 0.5, 0.5001), still("/m/p.jpg")})), "invalidRange");
    // Rendered output of several sources does not snap, even in original mode.
    const auto rendered = scheduled(compose({timed("/m/a.mov", 0.5, 0.5001), timed("/m/b.m4a", 0, 1)}, Output::composed, original));
    EXPECT_DOUBLE_EQ(rendered.placements[0].duration, 0.5001 - 0.5);

    // Each end is rounded by itself: 600.24 becomes 600 and 1200.66 becomes 1201, a length of 601
    // ticks. Rounding the length instead would turn 600.42 into 600, so this case tells the two
    // methods apart.
    const auto snapped = scheduled(compose({timed("/m/a.mov", 1.0004, 2.0011)}, Output::composed, original));
    EXPECT_EQ(snapped.placements[0].duration, 601.0 / 600);                   // 600/600 to 1201/600
    EXPECT_EQ(snapped.placements[0].sourceRange, (ClipRange{1.0004, 2.0011}));  // the range stays unrounded
    EXPECT_EQ(snapped.duration, 601.0 / 600);
}

// The largest duration d with d × 48000 below 2^63, found from the limit itself.
double largestOutputSeconds() {
    // This is 2^63, which a double holds exactly.
    const double limit = 9223372036854775808.0;
    // The division is rounded, so its result may lie on either side of the limit. The first loop
    // steps down until the product is below it, and the second steps up while the next double
    // still fits. Afterwards d fits and its upper neighbour does not, which the tests rely on.
    double d = limit / 48000;
    while (!(d * 48000 < limit)) d = std::nextafter(d, 0.0);
    while (std::nextafter(d, kInf) * 48000 < limit) d = std::nextafter(d, kInf);
    return d;
}

// Output times are counted in samples at 48000 per second and must fit a signed 64-bit integer.
// The limit applies to single clips, to stills and to the running total.
TEST(CompositionScheduleTest, OutputTimesStopBelowTwoToTheSixtyThirdSamples) {
    const double d = largestOutputSeconds();
    const auto atLimit = scheduled(compose({timed("/m/a.m4a", 0, d)}));
    EXPECT_EQ(atLimit.duration, d);
    EXPECT_TRUE(atLimit.framePlacements());
    // The next double up is already too long, so acceptance must end exactly at d.
    EXPECT_EQ(refusal(compose({timed("/m/a.m4a", 0, std::nextafter(d, kInf))})), "invalidRange");
    // Each half fits alone; the running time of the two does not.
    EXPECT_EQ(refusal(compose({timed("/m/a.m4a", 0, d * 0.75), timed("/m/a.m4a", 0, d * 0.75)})), "invalidRange");
    EXPECT_EQ(refusal(withDisplayDuration(compose({still("/m/p.jpg")}), 0, std::nextafter(d, kInf))), "invalidRange");
    // Snapped near the limit, the schedule still keeps every sample count in 64 bits.
    const ClipExportOptions original{Mode::original, 0, false, false};
    // Snapping may round an end up past the limit, so a refusal is allowed here. What is not
    // allowed is a schedule whose sample counts no longer fit; hence the checks run only when
    // there is a schedule.
    for (double end : {d, std::nextafter(d, 0.0), d - 0.001, d - 0.0009}) {
        auto result = compose({timed("/m/a.m4a", 0, end)}, Output::composed, original).schedule();
        if (const auto* s = std::get_if<Composition::Schedule>(&result)) {
            EXPECT_TRUE(s->framePlacements()) << end;
            EXPECT_LT(s->duration * 48000, 9223372036854775808.0) << end;
        }
    }
}

TEST(CompositionScheduleTest, SeparateOutputsEachStartAtZero) {
    // Every output is its own file, so offsets do not accumulate, while the duration is still the
    // total: 2 + 0.5 = 2.5 s.
    const auto s = scheduled(compose({timed("/m/a.mov", 1, 3), timed("/m/b.mov", 0, 0.5)}, Output::separate,
                                     {Mode::webPlayback, 0, true, false}));
    ASSERT_EQ(s.placements.size(), 2u);
    EXPECT_EQ(s.placements[0].offset, 0);
    EXPECT_EQ(s.placements[1].offset, 0);
    EXPECT_EQ(s.duration, 2.5);
    EXPECT_FALSE(s.container);
    EXPECT_FALSE(s.requiresSidecarWrite);
    EXPECT_EQ(s.chapterPolicy, Composition::ChapterPolicy::none);
    const auto frames = s.framePlacements();
    ASSERT_TRUE(frames);
    // The second output starts again at frame 0 and sample 0. Its half second is 0.5 × 30 = 15
    // frames and 0.5 × 48000 = 24000 samples.
    EXPECT_EQ((*frames)[1], (Composition::FramePlacement{0, 15, 0, 24000}));
}

TEST(CompositionScheduleTest, StillsInOrderTakeTheirDisplayDurations) {
    // A composition of stills alone gives each one 5 s unless it is changed, so the second starts
    // at 5 and the total is 5 + 2.5 = 7.5 s.
    auto c = compose({still("/m/p.jpg"), still("/m/q.jpg")});
    c.occurrences[1].displayDuration = 2.5;
    const auto s = scheduled(c);
    ASSERT_EQ(s.imagePlacements.size(), 2u);
    // In order, stills are the timeline itself, so both lists match and no pictured schedule is
    // made.
    EXPECT_EQ(s.imagePlacements, s.placements);
    EXPECT_EQ(s.placements[1].offset, 5);
    EXPECT_FALSE(s.placements[1].sourceRange);
    EXPECT_EQ(s.duration, 7.5);
    EXPECT_FALSE(s.picturedSchedule);
}

TEST(CompositionScheduleTest, PicturedImagesShareTheSoundtrackOrKeepTheirDurations) {
    // Sounds and stills are interleaved on purpose. Scheduling separates them into two parallel
    // timelines, each keeping its own order, so indices into placements and imagePlacements differ
    // from those into occurrences.
    auto c = compose({timed("/m/a.m4a", 0, 6), still("/m/p.jpg"), timed("/m/b.m4a", 0, 4), still("/m/q.jpg")});
    const auto even = scheduled(c);
    ASSERT_TRUE(even.picturedSchedule);
    EXPECT_FALSE(even.picturedSchedule->authoredSpans);
    // The soundtrack lasts 6 + 4 = 10 s, or 300 frames at 30 per second. Two stills get 150 frames
    // each, so the second starts at frame 150, which is 5 s.
    EXPECT_EQ(even.picturedSchedule->frameStarts, (std::vector<std::int64_t>{0, 150}));
    // Only sounds are listed here, so entry 1 is b.m4a, starting when the 6 s of a.m4a end.
    EXPECT_EQ(even.placements[1].offset, 6);
    EXPECT_EQ(even.duration, 10);
    ASSERT_EQ(even.imagePlacements.size(), 2u);
    EXPECT_EQ(even.imagePlacements[1].occurrenceID, c.occurrences[3].id);
    EXPECT_EQ(even.imagePlacements[1].offset, 5);
    EXPECT_EQ(even.imagePlacements[1].duration, 5);

    // One authored duration: the other keeps its share of the even timeline.
    c.occurrences[1].displayDuration = 8;
    const auto authored = scheduled(c);
    ASSERT_TRUE(authored.picturedSchedule->authoredSpans);
    EXPECT_EQ(authored.picturedSchedule->spans(),
              (std::vector<PicturedImageSpan>{{"/m/p.jpg", 0, 8}, {"/m/q.jpg", 8, 13}}));
    EXPECT_EQ(authored.duration, 13);  // longer than the 10 s soundtrack
    EXPECT_EQ(authored.imagePlacements[1].offset, 8);
    EXPECT_EQ(authored.requiresSidecarWrite, true);  // two time-based sources used

    // More stills than frames: the even timeline has no span for the surplus, so it gets 0 s.
    auto crowded = compose({timed("/m/a.m4a", 0, 1.0 / 30), still("/m/p.jpg"), still("/m/q.jpg")});
    crowded.occurrences[1].displayDuration = 1;
    const auto s = scheduled(crowded);
    // q.jpg starts and ends at 1, right after the authored second of p.jpg. It keeps its
    // placement, so the number of placements still matches the number of stills.
    EXPECT_EQ(s.picturedSchedule->spans().back(), (PicturedImageSpan{"/m/q.jpg", 1, 1}));
    EXPECT_EQ(s.imagePlacements.size(), 2u);
}

TEST(CompositionScheduleTest, TranscriptAndSidecarPolicies) {
    using TP = Composition::TranscriptPolicy;
    // Only stills: completeParents falls back; without writesSidecar the policy is none.
    auto stills = compose({still("/m/p.jpg"), still("/m/q.jpg")}, Output::composed, {}, TP::completeParents);
    auto s = scheduled(stills);
    EXPECT_EQ(s.transcriptPolicy, TP::none);
    // Needing a sidecar is decided separately from the transcript policy, which is none at this
    // point.
    EXPECT_TRUE(s.requiresSidecarWrite);  // two referenced sources
    stills.options.writesSidecar = true;
    EXPECT_EQ(scheduled(stills).transcriptPolicy, TP::selectedSlices);

    auto parents = compose({timed("/m/a.mov", 0, 2)}, Output::composed, {Mode::webPlayback, 0, true, false}, TP::completeParents);
    s = scheduled(parents);
    EXPECT_EQ(s.transcriptPolicy, TP::completeParents);
    EXPECT_TRUE(s.requiresSidecarWrite);  // one source, but complete parents

    // Two ranges of one file count as one source, and nothing asks for complete parents, so no
    // sidecar is needed.
    const auto single = scheduled(compose({timed("/m/a.mov", 0, 2), timed("/m/a.mov", 4, 5)}));
    EXPECT_FALSE(single.requiresSidecarWrite);

    // Pictured output counts the time-based sources only.
    const auto pictured = scheduled(compose({timed("/m/a.m4a", 0, 2), still("/m/p.jpg"), still("/m/q.jpg")}));
    EXPECT_FALSE(pictured.requiresSidecarWrite);
}

TEST(CompositionScheduleTest, ChaptersOnlyForWholeAudioFilesAsAudio) {
    // Calls the constructor directly so that wholeAudioFiles is requested every time. Any none
    // below is then the scheduler's decision, not a missing request.
    auto make = [](std::vector<Input> inputs) {
        return Composition(inputs, Output::composed, {}, false, std::nullopt, Composition::TranscriptPolicy::none,
                           Composition::ChapterPolicy::wholeAudioFiles);
    };
    EXPECT_EQ(scheduled(make({timed("/m/a.m4a", 0, 60, true), timed("/m/b.mp3", 0, 30, true)})).chapterPolicy,
              Composition::ChapterPolicy::wholeAudioFiles);
    // Differs from the case above only in the last argument for b.mp3. One clip not marked this
    // way removes the chapters for the whole output.
    EXPECT_EQ(scheduled(make({timed("/m/a.m4a", 0, 60, true), timed("/m/b.mp3", 0, 30)})).chapterPolicy,
              Composition::ChapterPolicy::none);
    // Both clips are marked, but the video makes the automatic output a video, and chapters are
    // kept only for audio output.
    EXPECT_EQ(scheduled(make({timed("/m/a.m4a", 0, 60, true), timed("/m/v.mov", 0, 30, true)})).chapterPolicy,
              Composition::ChapterPolicy::none);
}

// The argument matters only for sequential output whose tracks are not fixed: true then gives mp4
// and false gives m4a. In every other case tested here it has no influence.
TEST(CompositionScheduleTest, ContainerForRendering) {
    const auto sequentialFixed = scheduled(withMedia(compose({timed("/m/v.mov", 0, 5), timed("/m/a.wav", 0, 5)}), OM::audio));
    // The output was set to audio, so the container stays m4a even though the argument is true.
    EXPECT_EQ(sequentialFixed.resolvingContainer(true).container, Container::m4a);  // the policy decides
    const auto sequentialCopied = scheduled(compose({timed("/m/v.mov", 0, 5), timed("/m/w.m4a", 0, 5)}));
    auto copied = sequentialCopied;
    // Mixing video and audio fixes the tracks, so the flag is cleared by hand on a copy to reach
    // the branch where the argument counts.
    copied.mediaPolicy.fixesOutputTracks = false;
    EXPECT_EQ(copied.resolvingContainer(false).container, Container::m4a);  // the argument decides
    EXPECT_EQ(copied.resolvingContainer(true).container, Container::mp4);
    const auto pictured = scheduled(compose({timed("/m/a.m4a", 0, 5), still("/m/p.jpg")}));
    EXPECT_EQ(pictured.resolvingContainer(false).container, Container::mp4);
    const auto same = scheduled(compose({timed("/m/v.MOV", 0, 5)}, Output::composed, {Mode::original, 0, false, false}));
    // The whole schedule is compared, so the mov container and everything else must stay as they
    // were.
    EXPECT_EQ(same.resolvingContainer(false), same);
    const auto separate = scheduled(compose({timed("/m/v.mov", 0, 5)}, Output::separate));
    EXPECT_FALSE(separate.resolvingContainer(true).container);
}

// Durations in seconds and the placements expected at 30 frames and 48000 samples per second. A
// placement lists its first frame, frame count, first sample and sample count.
struct FrameCase {
    const char* name;
    std::vector<double> durations;
    std::vector<Composition::FramePlacement> expected;
};

// Each clip starts where the running sum of the earlier durations ends, for frames and samples
// alike, so neighbours leave no gap and do not overlap. In the overshoot case the first clip
// reaches 30.0000000005 frames; it must count as 30, and the next clip must start at frame 30. A
// NaN has to be skipped before summing, because adding it would make every later start NaN.
TEST(CompositionScheduleTest, FramePlacementsOfRunningSums) {
    const std::vector<FrameCase> cases = {
        {"one second and a half", {1.0, 0.5}, {{0, 30, 0, 48000}, {30, 15, 48000, 24000}}},
        {"an overshoot within 1e-9 counts as the whole frame", {30.0000000005 / 30, 1}, {{0, 30, 0, 48000}, {30, 30, 48000, 48000}}},
        {"zero, negative and NaN durations are empty and move nothing",
         {1, 0, -1, kNaN, 1},
         {{0, 30, 0, 48000}, {30, 0, 48000, 0}, {30, 0, 48000, 0}, {30, 0, 48000, 0}, {30, 30, 48000, 48000}}},
        {"one frame", {1.0 / 30}, {{0, 1, 0, 1600}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        const auto placements = Composition::FramePlacement::placements(c.durations, 30, 48000);
        // An empty optional means the times cannot be represented, so check for it before reading
        // the list. An empty list of durations is valid and gives an empty list.
        ASSERT_TRUE(placements) << c.name;
        EXPECT_EQ(*placements, c.expected) << c.name;
    }
    // Unlike NaN, infinity is not treated as an empty clip: the whole call gives no result. The
    // same goes for finite durations whose sample count exceeds 64 bits, such as 1e300.
    EXPECT_FALSE(Composition::FramePlacement::placements({kInf}, 30, 48000));
    EXPECT_FALSE(Composition::FramePlacement::placements({1e300}, 30, 48000));
    EXPECT_FALSE(Composition::FramePlacement::placements({largestOutputSeconds() * 2}, 30, 48000));
    // The longest duration that fits must be accepted, so the bound here agrees with the one the
    // scheduler uses.
    EXPECT_TRUE(Composition::FramePlacement::placements({largestOutputSeconds()}, 30, 48000));
}

TEST(CompositionScheduleTest, ScheduledFramePlacementsFollowTheTimeline) {
    // The second clip is taken from 2 to 2.5 s of its file, but only its length of 0.5 s affects
    // the output. It starts at 1 s, frame 30 and sample 48000, right after the first.
    const auto s = scheduled(compose({timed("/m/a.mov", 0, 1), timed("/m/b.mov", 2, 2.5)}));
    EXPECT_EQ(s.placements[1].offset, 1);
    EXPECT_EQ(s.framePlacements(),
              (std::vector<Composition::FramePlacement>{{0, 30, 0, 48000}, {30, 15, 48000, 24000}}));
}

}  // namespace
}  // namespace tovrin
