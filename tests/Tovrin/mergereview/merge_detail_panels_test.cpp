// The detail panels' states without widgets: the range editor's validation
// over the time grammar and the source bounds, its duration read and its
// status lines; the image duration's usable values, the 48 kHz bound and the
// refusal's lifecycle; the preview's box, readout, overlay and label, and
// the preview state stopping its player.
#include "Tovrin/mergereview/merge_detail_panels.h"

#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <cmath>
#include <limits>
#include <vector>

namespace tovrin {
namespace {

using Range = MergeRangeEditorState;
using Images = MergeImageDurationEditorState;

// Duration reads the test answers.
struct Reads {
    // The three lists grow together: index n in each belongs to the n-th read.
    std::vector<std::string> urls;
    std::vector<std::stop_token> stops;
    std::vector<std::shared_ptr<QPromise<std::optional<double>>>> promises;

    // The returned function keeps a pointer to this object, so a Reads has to outlive the editor
    // that may call it. The tests declare it first, which makes it go last.
    Range::DurationReader reader() {
        return [this](const std::string& url, std::stop_token stop) {
            urls.push_back(url);
            stops.push_back(stop);
            // A QPromise can be moved but not copied, so it is shared. Keeping it here holds the
            // read open, since a promise destroyed unfinished cancels its future.
            auto promise = std::make_shared<QPromise<std::optional<double>>>();
            promise->start();
            promises.push_back(promise);
            return promise->future();
        };
    }
    // An empty value is an answer too: the read ended without finding a duration, which differs
    // from a read still running. at() throws if that read was never made.
    void answer(std::size_t call, std::optional<double> seconds) {
        // The result goes in before finish(), because a finished future takes no more results.
        promises.at(call)->addResult(seconds);
        promises.at(call)->finish();
    }
};

struct Applied {
    std::vector<std::pair<ClipRange, double>> ranges;
    int cancels = 0;
    // The callbacks write into this object, so it must stay in place as long as the editor can
    // call them.
    Range::Callbacks callbacks() {
        return {[this](ClipRange r, double d) { ranges.push_back({r, d}); }, [this] { ++cancels; }};
    }
};

SupercutWindow window(double start, double end) { return {"/home/editor/Movies/Harbour walk.mp4", {start, end}}; }

// A range editor whose read answered with duration.
std::unique_ptr<Range> readyEditor(Reads& reads, Applied& applied, std::optional<double> duration,
                                   SupercutWindow entry = window(12.5, 30)) {
    auto editor = std::make_unique<Range>(entry, reads.reader(), applied.callbacks());
    editor->appear();
    // appear() starts the read, so the last promise is this editor's own even when the same Reads
    // served an earlier one.
    reads.answer(reads.promises.size() - 1, duration);
    // The answer reaches the editor through the event loop, not inside answer(), so the events
    // have to run before the editor is looked at.
    EXPECT_TRUE(test::runEventsUntil([&] { return !editor->loading(); }));
    return editor;
}

TEST(MergeRangeEditorTest, TheFieldsReadTheTimeGrammar) {
    struct Case {
        const char* start;
        const char* end;
        std::optional<ClipRange> range;
    };
    // Parts are worth 60 times the next, so 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5. Seconds behind
    // a colon stay below 60, though a lone 90 is fine, and a fraction may stand in the last part
    // alone. Spaces and tabs around the text are dropped, but a newline, a sign or an exponent
    // makes it unreadable.
    const Case cases[] = {
        {"0", "90", ClipRange{0, 90}},
        {"0", "1:30", ClipRange{0, 90}},
        {"0", "0:01:30", ClipRange{0, 90}},
        {"0", "1:02:03.5", ClipRange{0, 3723.5}},
        {" 12 ", "\t20", ClipRange{12, 20}},
        {"12.5", "30.0", ClipRange{12.5, 30}},  // the texts the fields start with
        {"0", "0:60", std::nullopt},
        {"0", "1.5:00", std::nullopt},
        {"0", "1:2:3:4", std::nullopt},
        {"-5", "10", std::nullopt},
        {"0", "1e3", std::nullopt},
        {"0", "1:", std::nullopt},
        {"", "10", std::nullopt},
        {"0", "1 0", std::nullopt},
        {"0", "10\n", std::nullopt},
        {"0", "+10", std::nullopt},
    };
    Reads reads;
    Applied applied;
    // The source is longer than the largest end, 3723.5, so a rejected case fails for its text and
    // not for the bound.
    auto editor = readyEditor(reads, applied, 7200.0);
    for (const auto& c : cases) {
        // One editor serves all the cases; both fields are set each time, so nothing is left over
        // from the case before.
        editor->setStart(c.start);
        editor->setEnd(c.end);
        EXPECT_EQ(editor->validatedRange(), c.range) << "'" << c.start << "' to '" << c.end << "'";
        EXPECT_EQ(editor->showsValidation(), !c.range) << c.start << " " << c.end;
        EXPECT_EQ(editor->canApply(), c.range.has_value()) << c.start << " " << c.end;
    }
}

TEST(MergeRangeEditorTest, TheRangeLiesInsideTheSourceWithTheStartBeforeTheEnd) {
    struct Case {
        const char* start;
        const char* end;
        bool valid;
    };
    // The end may equal the duration, but there is no tolerance above it, and the shortest range
    // tried is a thousandth of a second.
    const Case cases[] = {
        {"0", "83.5", true},      // the end at the duration
        {"0", "83.501", false},   // past it
        {"10", "10", false},      // start equal to end
        {"11", "10", false},
        {"0", "0.001", true},
        {"83.4", "83.5", true},
    };
    Reads reads;
    Applied applied;
    auto editor = readyEditor(reads, applied, 83.5);
    for (const auto& c : cases) {
        editor->setStart(c.start);
        editor->setEnd(c.end);
        EXPECT_EQ(editor->validatedRange().has_value(), c.valid) << c.start << " to " << c.end;
    }
}

TEST(MergeRangeEditorTest, TheFieldsStartFromTheRangeAndTheStatusFollowsTheRead) {
    Reads reads;
    Applied applied;
    // Built by hand, because readyEditor() returns after the read and would skip the state tested
    // first.
    Range editor(window(12.5, 30), reads.reader(), applied.callbacks());
    EXPECT_TRUE(editor.loading());
    editor.appear();
    // The second appear() must not start another read.
    editor.appear();
    ASSERT_EQ(reads.urls.size(), 1u) << "read once per presentation";
    EXPECT_EQ(reads.urls[0], "/home/editor/Movies/Harbour walk.mp4");
    EXPECT_EQ(editor.start(), "12.5");
    EXPECT_EQ(editor.end(), "30.0");
    EXPECT_EQ(editor.fileName(), "Harbour walk.mp4");
    // Reading: no validation line, Apply off, nothing applied.
    EXPECT_EQ(editor.status(), Range::Status::reading);
    EXPECT_EQ(editor.statusText(), "Reading source duration\u2026");
    // The range can't be judged without the duration, so the editor shows no complaint yet and
    // still refuses to apply.
    EXPECT_FALSE(editor.showsValidation());
    EXPECT_FALSE(editor.canApply());
    EXPECT_FALSE(editor.apply());
    EXPECT_TRUE(applied.ranges.empty());

    reads.answer(0, 83.5);
    ASSERT_TRUE(test::runEventsUntil([&] { return !editor.loading(); }));
    // 83.5 s is printed as 01:23.5, keeping the fraction.
    EXPECT_EQ(editor.statusText(), "Source: 0\u201301:23.5. Enter seconds or minutes:seconds.");
    EXPECT_TRUE(editor.canApply()) << "the unchanged range applies again";
    EXPECT_TRUE(editor.apply());
    ASSERT_EQ(applied.ranges.size(), 1u);
    EXPECT_EQ(applied.ranges[0].first, (ClipRange{12.5, 30}));
    // The callback gets the duration that was read, next to the range.
    EXPECT_EQ(applied.ranges[0].second, 83.5);
    editor.cancel();
    EXPECT_EQ(applied.cancels, 1);
}

TEST(MergeRangeEditorTest, AWholeDurationShowsWithoutAFraction) {
    Reads reads;
    Applied applied;
    auto editor = readyEditor(reads, applied, 83.0);
    // The status drops the ".0" that the fields keep: 83.0 reads 01:23 here, while a bound of 30
    // starts as "30.0".
    EXPECT_EQ(editor->statusText(), "Source: 0\u201301:23. Enter seconds or minutes:seconds.");
}

TEST(MergeRangeEditorTest, AMissingOrUnusableDurationLeavesOnlyCancel) {
    // No answer, zero, NaN, infinity and a negative length all end in the same state, so a number
    // that is no usable length is treated like a failed read.
    for (const std::optional<double> duration :
         {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(std::nan("")),
          std::optional<double>(INFINITY), std::optional<double>(-3.0)}) {
        Reads reads;
        Applied applied;
        auto editor = readyEditor(reads, applied, duration);
        EXPECT_EQ(editor->status(), Range::Status::unavailable);
        EXPECT_EQ(editor->statusText(), "The source duration is unavailable. Reconnect the source and try again.");
        EXPECT_FALSE(editor->showsValidation());
        EXPECT_FALSE(editor->canApply());
        EXPECT_FALSE(editor->apply());
        EXPECT_TRUE(applied.ranges.empty());
    }
}

TEST(MergeRangeEditorTest, AShortenedSourceShowsTheValidationAtOnce) {
    Reads reads;
    Applied applied;
    // The range ends at 30 but the source now lasts 20, so the text the panel opened with is
    // already invalid, before any edit.
    auto editor = readyEditor(reads, applied, 20.0, window(10, 30));
    EXPECT_TRUE(editor->showsValidation());
    EXPECT_FALSE(editor->canApply());
    // 0:20 is 20 s, the duration itself, so this one change makes the range valid again.
    editor->setEnd("0:20");
    EXPECT_FALSE(editor->showsValidation());
    EXPECT_EQ(editor->validatedRange(), (ClipRange{10, 20}));
}

TEST(MergeRangeEditorTest, ALateAnswerAfterThePanelWentChangesNothing) {
    Reads reads;
    Applied applied;
    Range editor(window(0, 5), reads.reader(), applied.callbacks());
    editor.appear();
    editor.disappear();
    // Going away asks the read to stop, but a reader may answer all the same, which is what the
    // next line does.
    EXPECT_TRUE(reads.stops[0].stop_requested());
    reads.answer(0, 40.0);
    // Nothing is expected to happen, so there is no condition to wait for. A few turns of the
    // event loop give a late answer the chance to arrive.
    for (int turn = 0; turn < 5; ++turn) test::awaitEvents();
    // The editor still counts as loading because the answer was dropped, not because it is yet to
    // come.
    EXPECT_TRUE(editor.loading());
    EXPECT_FALSE(editor.duration());
}

TEST(MergeRangeEditorTest, TinyBoundsStartAsPositionalTextThatReadsBack) {
    Reads reads;
    Applied applied;
    // Printed with an exponent, this bound would be a text the time grammar rejects, as it does
    // 1e3, and the untouched panel could not be applied.
    auto editor = readyEditor(reads, applied, 1.0, window(0.00001, 0.5));
    EXPECT_EQ(editor->start(), "0.00001");
    EXPECT_EQ(editor->validatedRange(), (ClipRange{0.00001, 0.5}));
}

TEST(MergeImageDurationEditorTest, UsableDurations) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Zero is a usable length for an image, unlike for a source. Twelve nines are accepted and
    // 1000000000000 is not, although its 4.8e16 samples would fit in 64 bits: the limit on typed
    // times is reached first.
    const Case cases[] = {
        {"0", 0.0},        {"2:30", 150.0}, {"2.5", 2.5},          {" 7 ", 7.0},        {"1:00:00", 3600.0},
        {"2:60", std::nullopt}, {"-1", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt},
        {"five", std::nullopt}, {"2:", std::nullopt},
        // The longest time a typed code gives comes first: its samples still fit.
        {"999999999999", 999999999999.0}, {"1000000000000", std::nullopt},
    };
    // The callbacks stay empty because this test never applies or cancels.
    Images editor(3, std::nullopt, {});
    editor.appear();
    for (const auto& c : cases) {
        editor.setText(c.text);
        EXPECT_EQ(editor.usableDuration(), c.seconds) << "'" << c.text << "'";
        EXPECT_EQ(editor.canApply(), c.seconds.has_value()) << c.text;
    }
}

TEST(MergeImageDurationEditorTest, TheSampleCountMustFitSixtyFourBits) {
    // 2^63 / 48,000 = 192,153,584,101,141.16…
    struct Case {
        double seconds;
        bool fits;
    };
    // 192,153,584,101,141 * 48,000 is 7,808 below 2^63, and one second more is 40,192 above it.
    // Whole seconds of this size are exact in a double, so the two neighbours really are different
    // inputs.
    const Case cases[] = {{0, true},
                          {192153584101141.0, true},
                          {192153584101142.0, false},
                          {1e300, false},
                          {std::numeric_limits<double>::infinity(), false},
                          {std::nan(""), false}};
    for (const auto& c : cases) EXPECT_EQ(fitsIn48kHzSamples(c.seconds), c.fits) << c.seconds;
}

TEST(MergeImageDurationEditorTest, TheTextStartsFromTheCommonDurationAndTheNounFollowsTheCount) {
    // The first argument is the number of selected images and the second the length they share.
    // Without a shared length the field starts empty, and an empty text can't be applied.
    Images five(1, 5.0, {});
    five.appear();
    EXPECT_EQ(five.text(), "5.0");
    EXPECT_EQ(five.appliesToText(), "Applies to 1 selected image. Sound entries are unchanged.");
    EXPECT_TRUE(five.canApply());
    Images differing(3, std::nullopt, {});
    differing.appear();
    EXPECT_EQ(differing.text(), "");
    EXPECT_FALSE(differing.canApply());
    EXPECT_EQ(differing.appliesToText(), "Applies to 3 selected images. Sound entries are unchanged.");
}

TEST(MergeImageDurationEditorTest, ARefusalShowsUntilTheTextChanges) {
    std::vector<double> handed;
    bool accepts = false;
    int cancels = 0;
    // accepts is captured by reference, so the test can change the receiver's reply between two
    // calls of apply().
    Images editor(2, 4.0, {[&](double v) {
                               handed.push_back(v);
                               return accepts;
                           },
                           [&] { ++cancels; }});
    editor.appear();
    EXPECT_FALSE(editor.rejected()) << "the initial text is no edit";
    editor.setText("2:30");
    // apply() returns the receiver's reply. The value, 2 * 60 + 30 = 150, was handed over even
    // though the call gives false.
    EXPECT_FALSE(editor.apply());
    EXPECT_EQ(handed, std::vector<double>{150});
    EXPECT_TRUE(editor.rejected());
    editor.setText("2:30");
    EXPECT_TRUE(editor.rejected()) << "the same text is no edit";
    // Any different text clears the refusal, even one never applied, so going back to 2:30 starts
    // without it.
    editor.setText("2:3");
    EXPECT_FALSE(editor.rejected());
    editor.setText("2:30");
    EXPECT_FALSE(editor.apply());
    EXPECT_TRUE(editor.rejected()) << "the same refused value is refused again";
    accepts = true;
    EXPECT_TRUE(editor.apply());
    EXPECT_FALSE(editor.rejected());
    // An unusable text hands nothing over and keeps the refusal state as it is.
    editor.setText("2:60");
    EXPECT_FALSE(editor.apply());
    // Three calls reached the receiver: two refused and one accepted. The unusable 2:60 stopped
    // before it.
    EXPECT_EQ(handed.size(), 3u);
    editor.cancel();
    EXPECT_EQ(cancels, 1);
}

TEST(MergePreviewTest, TheBoxIsSixteenByNineWithinItsLimits) {
    struct Case {
        double w, h;
        double width, height;
    };
    // The results agree with taking 40 from the width and 120 from the height, fitting 16 by 9
    // into the rest, and holding the width between 160 and 560. For 640 by 340 the height of 220
    // decides; for 400 by 800 the width of 360 does, giving 202.5. A size that is not a number
    // gives the largest box.
    const Case cases[] = {
        {640, 340, 220.0 * 16 / 9, 220},
        {980, 800, 560, 315},
        {200, 800, 160, 90},
        {100, 800, 160, 90},
        {980, 210, 160, 90},
        {980, 100, 160, 90},
        {400, 800, 360, 202.5},
        {std::nan(""), std::nan(""), 560, 315},
    };
    for (const auto& c : cases) {
        const auto box = mergePreviewBoxSize(c.w, c.h);
        EXPECT_NEAR(box.width, c.width, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(box.height, c.height, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(box.width * 9, box.height * 16, 1e-9);
    }
}

TEST(MergePreviewTest, TheReadoutCountsWholeSecondsAgainstTheRoundedUpLength) {
    struct Case {
        double seconds, duration;
        const char* text;
    };
    // The position is rounded down and the length up, so 4.9 of 4.2 reads 00:04 / 00:05, and a
    // position past the end is not pulled back. Hours appear from 3600 s on. Negative and
    // non-finite values read as zero.
    const Case cases[] = {
        {0, 4.2, "00:00 / 00:05"},        {4.9, 4.2, "00:04 / 00:05"},    {59.99, 60, "00:59 / 01:00"},
        {3600, 3600.5, "01:00:00 / 01:00:01"}, {-1, 0, "00:00 / 00:00"}, {std::nan(""), INFINITY, "00:00 / 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(mergePreviewTimeText(c.seconds, c.duration), c.text) << c.seconds;
}

CompositionPreview preview(MediaComposition::OutputMedia output, bool pictured) {
    CompositionPreview p;
    p.id = Uuid::random();
    // The timeline the cases use: video from 0 to 4, sound from 4 to 8, the first image from 4 to
    // 6 and the second from 5 to 7. The images overlap between 5 and 6, and from 7 to 8 there is
    // sound without a picture.
    p.segments = {{"/m/a.mp4", MediaKind::video, {0, 4}, 0, 4}, {"/m/tone.wav", MediaKind::audio, {0, 4}, 4, 4}};
    p.images = {{"/m/Cover.png", 4, 2}, {"/m/Back cover.png", 5, 2}};
    p.duration = 8;
    p.pictured = pictured;
    p.outputMedia = output;
    p.canvas = {1920, 1080};
    return p;
}

TEST(MergePreviewTest, TheOverlayAndLabelNameWhatIsOnScreen) {
    using O = MergePreviewOverlay;
    using Media = MediaComposition::OutputMedia;
    struct Case {
        Media output;
        bool pictured;
        bool player;
        double t;
        O overlay;
        std::optional<std::string> label;
    };
    // At 5.5 both images are due and the one that starts later wins. At 7.5 nothing is left to
    // show, hence black. The overlay depends on there being a player, while the label does not.
    // With audio or automatic output there is neither, even while an image is due.
    const Case cases[] = {
        {Media::video, false, true, 1, {}, "Video"},                          // a video segment
        {Media::video, false, true, 4.5, {O::Kind::image, "/m/Cover.png"}, "Cover.png"},
        {Media::video, false, true, 5.5, {O::Kind::image, "/m/Back cover.png"}, "Back cover.png"},  // the later span
        {Media::video, false, true, 7.5, {O::Kind::black, ""}, "Black"},
        {Media::video, false, false, 7.5, {}, "Black"},  // preparing or failed: no overlay
        {Media::video, false, false, 4.5, {}, "Cover.png"},
        {Media::video, true, true, 1, {O::Kind::black, ""}, "Black"},  // pictured: never "Video"
        {Media::video, true, true, 4.5, {O::Kind::image, "/m/Cover.png"}, "Cover.png"},
        {Media::automatic, false, true, 7.5, {}, std::nullopt},
        {Media::audio, true, true, 4.5, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto p = preview(c.output, c.pictured);
        EXPECT_EQ(mergePreviewOverlay(p, c.t, c.player), c.overlay) << c.t << " pictured " << c.pictured;
        EXPECT_EQ(mergePreviewPictureLabel(p, c.t), c.label) << c.t << " pictured " << c.pictured;
    }
}

// A player whose segment reads never finish until the test lets them.
TEST(MergePreviewTest, ThePreviewStateStartsThePlayerAndStopsItWhenItGoes) {
    CompositionPreviewPlayer::Environment environment;
    // Preparing always throws here, so the test needs no media and reaches the player's failure
    // state.
    environment.prepare = [](const std::string& url) -> PreparedPreviewSource {
        throw std::runtime_error(url + " is missing");
    };
    environment.stepsByTimer = false;
    CompositionPreviewPlayer player(environment);
    const auto p = preview(MediaComposition::OutputMedia::video, false);
    {
        // The state refers to a player it does not own, so the player is declared outside this
        // block and can be looked at after the state has gone.
        MergePreviewSheetState state(p, player);
        // Building the state must not start anything; appear() does.
        EXPECT_FALSE(player.preparing());
        state.appear();
        EXPECT_TRUE(player.preparing());
        ASSERT_TRUE(test::runEventsUntil([&] { return !player.preparing(); }));
        ASSERT_TRUE(player.error());
        // The user sees the player's fixed message, not the text of the exception.
        EXPECT_EQ(*player.error(), CompositionPreviewPlayer::kUnavailableMessage);
        EXPECT_EQ(state.overlay(), MergePreviewOverlay{}) << "no overlay after a failure";
        // The length comes from the preview itself, so it is shown although no source could be
        // prepared.
        EXPECT_EQ(state.timeText(), "00:00 / 00:08");
    }
    // The error was set when the block ended, so finding it cleared shows that destroying the
    // state reached the player.
    EXPECT_FALSE(player.error()) << "the state going stopped the player";
    EXPECT_FALSE(player.preparing());
}

}  // namespace
}  // namespace tovrin
