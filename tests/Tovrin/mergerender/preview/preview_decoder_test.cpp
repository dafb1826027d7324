// The preview engine on generated media: what preparing reads of a file,
// and the pictures and sound the decoder plays from a plan.
#include "Tovrin/mergerender/preview/preview_decoder.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tovrin::test {
namespace {

using namespace std::chrono_literals;

// Copies the three planes into tightly packed buffers. Each row is copied on its own because
// linesize, the distance between row starts, may be larger than the visible width. The code
// expects planar 8-bit pictures with chroma halved both ways, odd sizes rounding up: 64 × 32 gives
// 2048 luma bytes and 512 bytes for each chroma plane.
DecodedFrame unpacked(const AVFrame& frame) {
    DecodedFrame out;
    out.width = frame.width;
    out.height = frame.height;
    for (int row = 0; row < frame.height; ++row)
        out.y.insert(out.y.end(), frame.data[0] + row * frame.linesize[0], frame.data[0] + row * frame.linesize[0] + frame.width);
    for (int row = 0; row < (frame.height + 1) / 2; ++row) {
        out.u.insert(out.u.end(), frame.data[1] + row * frame.linesize[1], frame.data[1] + row * frame.linesize[1] + (frame.width + 1) / 2);
        out.v.insert(out.v.end(), frame.data[2] + row * frame.linesize[2], frame.data[2] + row * frame.linesize[2] + (frame.width + 1) / 2);
    }
    return out;
}

class PreviewDecoderTest : public ::testing::Test {
protected:
    // The media is generated once for the whole suite and shared by its tests, so no test may
    // change these files. The folder must come first, since the other files are written into it
    // and three of them are derived from the clip.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        clip = new std::filesystem::path(makePatternClip(*folder, "clip.mp4", PatternClip{3, 30, 4}));
        // The streams are copied rather than encoded again, so the natural size stays 64 × 32 and
        // only the rotation differs from the clip.
        turned = new std::filesystem::path(
            ffmpeg("-i " + quoted(clip->string()) + " -c copy -metadata:s:v:0 rotate=90", *folder / "turned.mov"));
        mute = new std::filesystem::path(ffmpeg("-i " + quoted(clip->string()) + " -an -c copy", *folder / "mute.mp4"));
        sound = new std::filesystem::path(ffmpeg("-i " + quoted(clip->string()) + " -vn -c copy", *folder / "sound.m4a"));
    }
    static void TearDownTestSuite() {
        delete clip;
        delete turned;
        delete mute;
        delete sound;
        delete folder;
    }
    static inline TempFolder* folder = nullptr;
    static inline std::filesystem::path* clip = nullptr;
    static inline std::filesystem::path* turned = nullptr;
    static inline std::filesystem::path* mute = nullptr;
    static inline std::filesystem::path* sound = nullptr;
};

TEST_F(PreviewDecoderTest, PreparingReadsTracksSizeAndDisplayMatrix) {
    struct Case {
        const std::filesystem::path* file;
        bool hasAudio, hasVideo;
        DisplaySize size;
        bool quarterTurn;
    };
    // The cases are built inside the test body because the shared pointers are still null until
    // the suite is set up.
    for (const Case c : {Case{clip, true, true, {64, 32}, false}, Case{turned, true, true, {64, 32}, true},
                         Case{mute, false, true, {64, 32}, false}, Case{sound, true, false, {}, false}}) {
        SCOPED_TRACE(c.file->filename().string());
        const auto prepared = preparePreviewSource(c.file->string());
        EXPECT_EQ(prepared.hasAudio, c.hasAudio);
        EXPECT_EQ(prepared.hasVideo, c.hasVideo);
        EXPECT_EQ(prepared.naturalSize, c.size);
        // A turn in either direction counts: b is 1 or -1 while a is 0. An upright file has a = 1
        // and b = 0, so the expression is false for it.
        EXPECT_EQ(std::abs(prepared.preferredTransform.b) == 1 && prepared.preferredTransform.a == 0, c.quarterTurn);
        if (c.quarterTurn) {
            // Upright it is 32 wide and 64 high: fitted into 64 × 64 it stands in the middle.
            const auto fit = PreviewFit::make(prepared.naturalSize, prepared.preferredTransform, {64, 64});
            EXPECT_EQ(fit.fitted, (PreviewRect{16, 0, 32, 64}));
        }
    }
    EXPECT_THROW(preparePreviewSource((*folder / "missing.mp4").string()), MediaReadError);
}

// 3 s: black and silent, then 1 s of the clip from 1 s, then black and silent.
PreviewPlaybackPlan gapPlan(const std::filesystem::path& file, const PreparedPreviewSource& prepared) {
    CompositionPreview preview;
    preview.duration = 3;
    preview.outputMedia = MediaComposition::OutputMedia::video;
    preview.canvas = {64, 32};
    // The source range 1 s to 2 s is placed at 1 s for 1 s. Source time and preview time therefore
    // agree, and preview frame n shows source frame n.
    preview.segments = {{file.string(), MediaKind::video, {1, 2}, 1, 1}};
    return PreviewPlaybackPlan::make(preview, {prepared});
}

TEST_F(PreviewDecoderTest, PicturesComeFromTheSegmentAtItsPlaceAndBlackElsewhere) {
    PreviewDecoder decoder(gapPlan(*clip, preparePreviewSource(clip->string())));
    // 3 s at 30 frames a second.
    EXPECT_EQ(decoder.frameCount(), 90);
    decoder.seek(0);
    for (std::int64_t n = 0; n < decoder.frameCount(); ++n) {
        // Waiting comes before fetching, as the picture may not be decoded yet. The assertions end
        // the test at the first miss, so the lines below never dereference an absent picture.
        ASSERT_TRUE(decoder.waitForPicture(n, test::eventWait())) << n;
        const auto picture = decoder.picture(n);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->frame, n);
        ASSERT_EQ(picture->image->width, 64);
        const auto pattern = readPattern(unpacked(*picture->image));
        // The segment's end is exclusive: frame 30 is at 1 s and belongs to it, while frame 60 at
        // 2 s is already black.
        if (n >= 30 && n < 60) {
            EXPECT_EQ(picture->segment, 0u) << n;
            EXPECT_EQ(pattern, (Pattern{n, 3, n == 30})) << n;  // source frame 30 + (n − 30)
        } else {
            EXPECT_EQ(picture->segment, std::nullopt) << n;
            EXPECT_EQ(pattern.source, 0) << n;
        }
    }
    EXPECT_FALSE(decoder.failure());
}

TEST_F(PreviewDecoderTest, SoundIsSilentInGapsAndForFilesWithoutSound) {
    for (const auto* file : {clip, mute}) {
        SCOPED_TRACE(file->filename().string());
        PreviewDecoder decoder(gapPlan(*file, preparePreviewSource(file->string())));
        EXPECT_EQ(decoder.sampleCount(), 3 * 48000);
        decoder.seek(0);
        std::vector<std::int16_t> all;
        // Sound is interleaved in two channels, and the decoder counts sample pairs. 4800 pairs
        // are 0.1 s and fill 9600 values.
        std::vector<std::int16_t> chunk(2 * 4800);
        while (std::int64_t(all.size()) < 2 * decoder.sampleCount()) {
            const auto taken = std::int64_t(all.size() / 2);
            // The position waited for is counted from the start of the preview and capped at its
            // end. Without the cap the last round could ask for samples that never come.
            ASSERT_TRUE(decoder.waitForSound(std::min(taken + 4800, decoder.sampleCount()), test::eventWait()));
            const auto got = decoder.readSound(chunk.data(), 4800);
            // A read of zero would leave the loop condition unchanged, so it has to end the test
            // instead of looping forever.
            ASSERT_GT(got, 0u);
            all.insert(all.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(2 * got));
        }
        EXPECT_EQ(decoder.readSound(chunk.data(), 4800), 0u);  // nothing after the end
        EXPECT_TRUE(decoder.soundFinished());
        // Finds the peak over both channels. One second is 96000 values, 48000 pairs of two, so
        // 1.05 s starts at index 100800.
        auto loudest = [&](double from, double to) {
            int peak = 0;
            for (auto i = std::size_t(from * 96000); i < std::size_t(to * 96000); ++i) peak = std::max(peak, std::abs(int(all[i])));
            return peak;
        };
        // The 10 ms on either side of the segment is left out, so the exact zero is not demanded
        // right at its edges.
        EXPECT_EQ(loudest(0, 0.99), 0);
        EXPECT_EQ(loudest(2.01, 3), 0);
        if (file == clip)
            EXPECT_GT(loudest(1.05, 1.95), 4000);  // the tone
        else
            EXPECT_EQ(loudest(1, 2), 0);
    }
}

TEST_F(PreviewDecoderTest, SeekingStartsAtTheFrameAndSampleOfTheTime) {
    PreviewDecoder decoder(gapPlan(*clip, preparePreviewSource(clip->string())));
    // 1.5 s is frame 45 (1.5 × 30) and sample 72000 (1.5 × 48000).
    decoder.seek(1.5);
    ASSERT_TRUE(decoder.waitForPicture(45, test::eventWait()));
    const auto picture = decoder.picture(45);
    ASSERT_TRUE(picture);
    EXPECT_EQ(readPattern(unpacked(*picture->image)), (Pattern{45, 3, false}));
    // The target is a position in the preview, 73024, not an amount since the seek. With that much
    // ready, the read below must deliver all 1024 pairs in one call.
    ASSERT_TRUE(decoder.waitForSound(1.5 * 48000 + 1024, test::eventWait()));
    std::vector<std::int16_t> chunk(2 * 1024);
    EXPECT_EQ(decoder.readSound(chunk.data(), 1024), 1024u);
}

TEST_F(PreviewDecoderTest, AMissingFileStopsDecodingWithAReadFailure) {
    // The prepared source is written by hand because preparing a missing file would already throw.
    // Building the plan succeeds, so the failure first shows while decoding.
    PreviewDecoder decoder(gapPlan(*folder / "gone.mp4", PreparedPreviewSource{true, true, {64, 32}, {}}));
    // The seek goes to the segment's start, where the file is needed; the gap before it is black.
    decoder.seek(1);
    EXPECT_FALSE(decoder.waitForPicture(30, test::eventWait()));
    // This must hold before the rethrow, since rethrowing a null exception pointer is undefined
    // behaviour.
    ASSERT_TRUE(decoder.failure());
    EXPECT_THROW(std::rethrow_exception(decoder.failure()), MediaReadError);
}

}  // namespace
}  // namespace tovrin::test
