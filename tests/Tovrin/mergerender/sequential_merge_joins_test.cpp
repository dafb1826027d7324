// Joins and sync of a sequential render, read back frame by frame and
// sample by sample: windows from three files (one of them twice), at
// keyframes and between them, aligned and unaligned, a 25 fps source with
// 44.1 kHz sound, one whose picture starts after its sound, and one shorter
// than its window.
#include "Tovrin/mergerender/mergerender.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

namespace tovrin::test {
namespace {

using Renderer = SequentialMergeRenderer;
using FramePlacement = MediaComposition::FramePlacement;

// The whole test counts on output at 30 frames per second and 48 kHz, where a frame is exactly
// 1600 samples, so frame numbers convert to sample positions without rounding.
constexpr int kRate = 48000;
constexpr int kSamplesPerFrame = kRate / 30;

// A window is one entry of the merge. `clip` is the key into both maps of Fixture, `range` is in
// seconds of that source file, and `name` appears only in failure messages.
struct Window {
    const char* name;
    std::string clip;
    ClipRange range;
};

// Each key gives both the description of a clip and the path of the file made from it, so
// expectations are computed from the same numbers that produced the media. A new clip needs a
// source number of its own, because the picture checks tell files apart by it.
struct Fixture {
    TempFolder folder;
    std::map<std::string, PatternClip> clips;
    std::map<std::string, std::filesystem::path> paths;

    Fixture() {
        clips = {
            {"a", {1, 30, 4, 440, 48000, 0}},
            {"b", {2, 30, 4, 620, 48000, 0}},
            {"c", {3, 25, 4, 830, 44100, 0}},
            {"d", {4, 30, 2, 520, 48000, 0.5}},
        };
        for (const auto& [name, clip] : clips) paths[name] = makePatternClip(folder, name + ".mp4", clip);
    }
};

// The frame the read rule shows at output frame k of a window: the window
// delivers from the last frame at or before its start (or the first frame)
// up to the last before its end; a frame shows from its time (within half a
// millisecond) until the next one's.
std::optional<std::int64_t> expectedFrame(const PatternClip& clip, ClipRange range, std::int64_t k) {
    // Start and length are rounded separately to 1/600000 s and the end is their sum, so the end
    // is not rounded on its own. For 1.905 to 2.4 that gives 1143000 and 297000 units. At 30 fps
    // the window then delivers frames 57 (1.9 s) to 71, because frame 72 lies at 2.4 s and the end
    // is exclusive.
    const double start = std::round(range.start * 600000) / 600000;
    const double end = start + std::round((range.end - range.start) * 600000) / 600000;
    const auto frames = static_cast<std::int64_t>(std::llround(clip.seconds * clip.fps));
    auto time = [&](std::int64_t i) { return clip.videoDelay + static_cast<double>(i) / clip.fps; };
    std::int64_t first = 0;
    while (first + 1 < frames && time(first + 1) <= start + 1e-9) ++first;
    // A window that ends before the picture starts has no frame at all, and the caller expects
    // black for it. Clip d read from 0.1 to 0.4 would be such a case, its first frame being at 0.5
    // s.
    if (time(first) >= end - 1e-9) return std::nullopt;
    std::int64_t last = first;
    while (last + 1 < frames && time(last + 1) < end - 1e-9) ++last;
    // Worked for c from 0.9: outputs 0 to 5 show source frames 22, 23, 24, 25, 25, 26, one frame
    // repeating as 25 fps fills 30. Output 3 falls on 1.0 s, the very time of frame 25, and the
    // half millisecond keeps a rounding error there from choosing frame 24.
    const double t = range.start + static_cast<double>(k) / 30 + 0.0005;
    // Starting at `first` shows the opening frame early if the picture begins later: d from 0.3
    // shows frame 0 for outputs 0 to 6. Stopping at `last` holds the final frame when the media
    // runs out: b from 3.7 reaches frame 119 at output 8 and stays there.
    std::int64_t shown = first;
    while (shown < last && time(shown + 1) <= t) ++shown;
    return shown;
}

// Normalised, so it compares the shape and timing of the sound and ignores its level; the rms
// checks cover the level. If either side is all zero the result is 0, which avoids a division by
// zero and fails the 0.9 threshold below.
double correlation(const std::vector<float>& out, const std::vector<double>& expected, std::size_t from, std::size_t count) {
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        xy += out[i] * expected[i];
        xx += double(out[i]) * out[i];
        yy += expected[i] * expected[i];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// `count` must be above zero and the block must lie inside `values`; the callers choose their
// blocks accordingly.
double rms(const std::vector<float>& values, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(values[i]) * values[i];
    return std::sqrt(sum / static_cast<double>(count));
}

TEST(SequentialMergeJoinsTest, EveryWindowKeepsItsOwnFramesAndSamplesAcrossJoins) {
    const Fixture fixture;
    // The joins depend on this order: files come back after others have been read, and some
    // windows start between keyframes or off the frame grid. The checks below follow the list by
    // index, so a window can be added without changing them, as long as every join stays at least
    // 1024 samples from both ends of the output.
    const std::vector<Window> windows = {
        {"a from the start", "a", {0, 0.5}},
        {"b at a keyframe", "b", {3.0, 3.4}},
        {"a again, between keyframes, unaligned", "a", {1.905, 2.4}},
        {"c at 25 fps, 44.1 kHz", "c", {0.9, 1.6}},
        {"d before its picture starts", "d", {0.3, 0.7}},
        {"d after it started", "d", {1.0, 1.6}},
        {"b running out of media", "b", {3.7, 4.2}},
        {"a from a click", "a", {2.0, 2.3}},
    };
    Renderer::Request request;
    std::vector<double> durations;
    for (const auto& w : windows) {
        request.entries.push_back({fixture.paths.at(w.clip).string(), w.range, w.range.end - w.range.start});
        durations.push_back(w.range.end - w.range.start);
    }
    // The request carries no placements of its own, so the render is held to the ones computed
    // here from the same durations.
    const auto placements = *FramePlacement::placements(durations, 30, kRate);
    request.canvas = {kPatternWidth, kPatternHeight};
    request.outputPath = (fixture.folder / "merged.mp4").string();
    Renderer::render(request, std::stop_token{});

    // Picture: one frame per placement frame at exactly i/30 s, each the
    // frame its window's read shows.
    const DecodedVideo video = decodeVideo(request.outputPath);
    const std::int64_t totalFrames = placements.back().firstFrame + placements.back().frameCount;
    ASSERT_EQ(static_cast<std::int64_t>(video.frames.size()), totalFrames);
    std::vector<Pattern> shown;
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        // Cross-multiplied to compare whole numbers instead of fractions. With a time base of
        // 1/15360, frame 1 must have pts 512, as 512 * 30 * 1 equals 1 * 15360.
        EXPECT_EQ(video.frames[i].pts * 30 * video.timeBase.num, static_cast<std::int64_t>(i) * video.timeBase.den)
            << "frame " << i << " is not at " << i << "/30 s";
        shown.push_back(readPattern(video.frames[i]));
    }
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const PatternClip& clip = fixture.clips.at(windows[w].clip);
        for (std::int64_t k = 0; k < placements[w].frameCount; ++k) {
            const auto frame = expectedFrame(clip, windows[w].range, k);
            // Every thirtieth source frame carries the mark, counted in frames and not seconds: in
            // c at 25 fps, frame 30 is at 1.2 s. Source 0 belongs to no clip, so a black frame
            // cannot pass for one of theirs.
            const Pattern expected = frame ? Pattern{*frame, clip.source, *frame % 30 == 0} : Pattern{0, 0, false};
            EXPECT_EQ(shown[static_cast<std::size_t>(placements[w].firstFrame + k)], expected)
                << windows[w].name << ", output frame " << k << " of the window";
        }
    }

    // Sound: each output sample is its window's source sample.
    const std::vector<float> stereo = decodeAudio(request.outputPath);
    const std::int64_t totalSamples = placements.back().firstSample + placements.back().sampleCount;
    ASSERT_GE(static_cast<std::int64_t>(stereo.size() / 2), totalSamples);
    EXPECT_LE(static_cast<std::int64_t>(stereo.size() / 2), totalSamples + 1024) << "sound ends within one AAC frame";
    std::vector<float> left(static_cast<std::size_t>(totalSamples));
    // Samples are interleaved left and right; the checks below use the left channel.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    std::vector<double> expected(left.size(), 0);
    // Set where samples are left out of the block comparison; it does not mean that silence is
    // expected there.
    std::vector<bool> quiet(left.size(), false);  // joins and clicks, where coding smears
    std::vector<std::int64_t> expectedClicks;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const PatternClip& clip = fixture.clips.at(windows[w].clip);
        // Counted at the output rate, also for the 44.1 kHz clip, since the expected signal is
        // computed from a time in seconds. A window from 1.905 s starts at sample 91440, and its
        // output sample `from + n` must carry the source at (91440 + n) / 48000 s.
        const std::int64_t startSample = std::llround(windows[w].range.start * kRate);
        const std::int64_t from = placements[w].firstSample;
        for (std::int64_t n = 0; n < placements[w].sampleCount; ++n)
            expected[static_cast<std::size_t>(from + n)] = clipSignal(clip, static_cast<double>(startSample + n) / kRate);
        for (std::int64_t n = std::max<std::int64_t>(0, from - 1024); n < std::min(from + 1024, totalSamples); ++n)
            quiet[static_cast<std::size_t>(n)] = true;
        for (double click : clickTimes(clip)) {
            // Moves the click from source time to output position. In the last window, a click at
            // 2.0 s gives `from` + 96000 - 96000, the first sample after the join.
            const std::int64_t at = from + std::llround(click * kRate) - startSample;
            if (at < from || at >= from + placements[w].sampleCount) continue;
            expectedClicks.push_back(at);
            for (std::int64_t n = std::max<std::int64_t>(0, at - 512); n < std::min(at + 608, totalSamples); ++n)
                quiet[static_cast<std::size_t>(n)] = true;
            // The picture marks the same instant: the first frame of the window showing the click's frame.
            if (windows[w].range.start < clip.videoDelay) continue;  // the window shows its first frame early by rule
            // Picture frames count from the start of the picture, not of the file. For d a click
            // at 1.5 s belongs to frame (1.5 - 0.5) * 30 = 30, which is a marked one.
            const auto markFrame = static_cast<std::int64_t>(std::llround((click - clip.videoDelay) * clip.fps));
            std::optional<std::int64_t> showing;
            for (std::int64_t k = 0; k < placements[w].frameCount && !showing; ++k) {
                const Pattern& p = shown[static_cast<std::size_t>(placements[w].firstFrame + k)];
                if (p.mark && p.index == markFrame) showing = placements[w].firstFrame + k;
            }
            ASSERT_TRUE(showing) << windows[w].name << ": no frame shows the mark of the click at " << click << " s";
            // Frame and sample positions are rounded to different grids, so the distance need not
            // be zero: the fourth window starts after 1.395 s, which is 41.85 frames. The limit of
            // 1024 samples, about 21 ms, is still less than the 1600 of one whole frame.
            EXPECT_LE(std::abs(*showing * kSamplesPerFrame - at), 1024) << windows[w].name << ": click at " << click << " s";
        }
    }
    std::vector<std::int64_t> clicks;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // A loud sample counts as an onset only if none of the 200 before it was loud, so a click
        // that swings above 0.55 several times is counted once. The tones have to stay below 0.55
        // for this to work.
        const bool onset = std::abs(left[i]) > 0.55f &&
                           std::none_of(left.begin() + static_cast<std::ptrdiff_t>(i > 200 ? i - 200 : 0),
                                        left.begin() + static_cast<std::ptrdiff_t>(i), [](float x) { return std::abs(x) > 0.55f; });
        if (onset) clicks.push_back(static_cast<std::int64_t>(i));
    }
    // Must stop the test on a mismatch, because the next loop pairs the two lists by index.
    ASSERT_EQ(clicks.size(), expectedClicks.size()) << "clicks heard " << ::testing::PrintToString(clicks) << ", expected "
                                                    << ::testing::PrintToString(expectedClicks);
    for (std::size_t i = 0; i < clicks.size(); ++i) EXPECT_NEAR(clicks[i], expectedClicks[i], 64) << "click " << i;

    constexpr std::size_t kBlock = 480;
    for (std::size_t from = 0; from + kBlock <= left.size(); from += kBlock) {
        // One excluded sample drops the whole block of 10 ms, since the correlation would take in
        // the smeared part.
        if (std::any_of(quiet.begin() + static_cast<std::ptrdiff_t>(from), quiet.begin() + static_cast<std::ptrdiff_t>(from + kBlock),
                        [](bool q) { return q; }))
            continue;
        double expectedEnergy = 0;
        for (std::size_t i = from; i < from + kBlock; ++i) expectedEnergy += expected[i] * expected[i];
        // A mean square of 0.0025 is an rms of 0.05. Blocks expected to be louder must match in
        // shape; the others must stay below an rms of 0.02, which catches sound left over from a
        // neighbouring window.
        if (expectedEnergy / kBlock > 0.0025)
            EXPECT_GT(correlation(left, expected, from, kBlock), 0.9) << "sound at output sample " << from;
        else
            EXPECT_LT(rms(left, from, kBlock), 0.02) << "silence expected at output sample " << from;
    }
    // No gap at a join: where both sides have sound, it never drops out.
    for (std::size_t w = 1; w < windows.size(); ++w) {
        const auto join = static_cast<std::size_t>(placements[w].firstSample);
        // The block comparison above skips this stretch, so here only the level is checked, in
        // steps of 128 samples (2.7 ms) to find short dropouts. A block counts if its expected rms
        // is above about 0.14, and it must then reach 0.08.
        for (std::size_t from = join - 1024; from < join + 1024; from += 128) {
            double expectedEnergy = 0;
            for (std::size_t i = from; i < from + 128; ++i) expectedEnergy += expected[i] * expected[i];
            if (expectedEnergy / 128 > 0.02) {
                EXPECT_GT(rms(left, from, 128), 0.08) << "a gap at the join before " << windows[w].name;
            }
        }
    }
}

}  // namespace
}  // namespace tovrin::test
