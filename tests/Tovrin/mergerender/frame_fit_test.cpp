// The fit onto the canvas: where a picture lands, how a transform names its
// orientation, each orientation turned upright, and rendered frames of
// rotated, mirrored, small and EXIF-oriented sources against the fit rule.
#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/mergerender.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <stop_token>

namespace tovrin::test {
namespace {

using Renderer = SequentialMergeRenderer;

TEST(FrameFitTest, PlacementScalesToFitAndCentres) {
    struct Case {
        double width, height;
        DisplaySize canvas;
        FitPlacement placement;
    };
    const std::vector<Case> cases = {
        {1920, 1080, {1920, 1080}, {1920, 1080, 0, 0}},
        {3840, 2160, {1920, 1080}, {1920, 1080, 0, 0}},
        {1080, 1920, {1920, 1080}, {608, 1080, 656, 0}},  // 607.5 wide, offset 656.25
        {640, 480, {1920, 1080}, {1440, 1080, 240, 0}},   // enlarged
        {1920, 1080, {1080, 1920}, {1080, 608, 0, 656}},
        {100, 100, {64, 36}, {36, 36, 14, 0}},
        {3, 1, {10, 10}, {10, 3, 0, 3}},  // 3.33 tall at 3.33: rounds to 3 at 3
        {1, 1, {2.5, 2}, {2, 2, 0, 0}},    // kept inside the canvas's pixels
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitPlacement(c.width, c.height, c.canvas), c.placement)
            << c.width << " x " << c.height << " on " << c.canvas.width << " x " << c.canvas.height;
}

TEST(FrameFitTest, TransformsNameTheirOrientation) {
    struct Case {
        const char* name;
        double a, b, c, d;
        int orientation;
    };
    const std::vector<Case> cases = {
        {"identity", 1, 0, 0, 1, 1},
        {"90 degrees", 0, 1, -1, 0, 6},
        {"90 degrees mirrored", 0, 1, 1, 0, 5},
        {"180 degrees", -1, 0, 0, -1, 3},
        {"horizontal flip", -1, 0, 0, 1, 2},
        {"270 degrees", 0, -1, 1, 0, 8},
        {"270 degrees mirrored", 0, -1, -1, 0, 7},
        {"vertical flip", 1, 0, 0, -1, 4},
        {"45 degrees", 0.7071, 0.7071, -0.7071, 0.7071, 1},
        {"89.6 degrees rounds to 90", 0.007, 1, -1, 0.007, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(Renderer::orientation(c.a, c.b, c.c, c.d), c.orientation) << c.name;
}

// Where the displayed (upright) point u, v in 0..1 comes from in the stored
// picture, by EXIF orientation.
std::pair<double, double> storedPoint(int orientation, double u, double v) {
    switch (orientation) {
    case 2: return {1 - u, v};
    case 3: return {1 - u, 1 - v};
    case 4: return {u, 1 - v};
    case 5: return {v, u};
    case 6: return {v, 1 - u};
    case 7: return {1 - v, 1 - u};
    case 8: return {1 - v, u};
    default: return {u, v};
    }
}

TEST(FrameFitTest, EachOrientationIsTurnedUpright) {
    // 4 × 2 stored pixels, each its own grey, drawn 4 times larger.
    StillImage stored{4, 2, {}};
    for (int i = 0; i < 8; ++i) stored.rgb.insert(stored.rgb.end(), 3, static_cast<std::uint8_t>(20 + 30 * i));
    const SharedFrame frame = stillImageFrame(stored);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool quarter = orientation >= 5;
        const DisplaySize canvas{quarter ? 8.0 : 16.0, quarter ? 16.0 : 8.0};
        FrameFitter fitter(canvas, orientation);
        const SharedFrame out = fitter.fit(*frame);
        ASSERT_EQ(out->format, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(out->width, static_cast<int>(canvas.width));
        for (int by = 0; by < static_cast<int>(canvas.height) / 4; ++by)
            for (int bx = 0; bx < static_cast<int>(canvas.width) / 4; ++bx) {
                const auto [su, sv] = storedPoint(orientation, (bx + 0.5) * 4 / canvas.width, (by + 0.5) * 4 / canvas.height);
                const int index = static_cast<int>(sv * 2) * 4 + static_cast<int>(su * 4);
                const double grey = 20 + 30 * index;
                const int luma = out->data[0][(by * 4 + 2) * out->linesize[0] + bx * 4 + 2];
                EXPECT_NEAR(luma, 16 + 219 * grey / 255, 6) << "orientation " << orientation << ", block " << bx << "," << by;
            }
    }
}

TEST(FrameFitTest, AFrameThatAlreadyFitsIsSharedAndFullRangeIsBroughtToVideoRange) {
    const SharedFrame black = makeBlackFrame(64, 32);
    FrameFitter fitter({64, 32}, 1);
    const SharedFrame same = fitter.fit(*black);
    EXPECT_EQ(same->data[0], black->data[0]) << "passed through without a copy";
    EXPECT_EQ(same->colorspace, AVCOL_SPC_BT709);

    AVFrame* full = av_frame_clone(black.get());
    ASSERT_EQ(av_frame_make_writable(full), 0);
    full->color_range = AVCOL_RANGE_JPEG;
    for (int y = 0; y < 32; ++y) std::fill_n(full->data[0] + y * full->linesize[0], 64, 0);
    const SharedFrame converted = fitter.fit(*full);
    av_frame_free(&full);
    EXPECT_EQ(converted->color_range, AVCOL_RANGE_MPEG);
    EXPECT_NEAR(converted->data[0][16 * converted->linesize[0] + 32], 16, 1) << "full-range black is video-range black";
}

// Sets the first track's transform (the video track of an ffmpeg mp4).
void setTrackMatrix(const std::filesystem::path& path, double a, double b, double c, double d) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto box = bytes.find("tkhd");
    ASSERT_NE(box, std::string::npos);
    const std::size_t start = box - 4;  // the size comes first
    const std::size_t matrix = start + (bytes[box + 4] == 1 ? 60 : 48);
    auto put = [&](std::size_t at, double value) {
        const auto fixed = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536)));
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((fixed >> (24 - 8 * i)) & 0xFF);
    };
    put(matrix, a);
    put(matrix + 4, b);
    put(matrix + 12, c);
    put(matrix + 16, d);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Colour = std::array<int, 3>;  // Y, Cb, Cr

// How many pixels of the frame break the fit rule: black outside the
// placement, inside it the colour of the stored quadrant the pixel comes
// from. Pixels within 3 of an edge (of the picture or a quadrant) are left
// out, and their colour within 6 (both times the enlargement): 4:2:0 pads
// at even offsets, and scaling blurs and rings at edges.
int misfits(const DecodedFrame& frame, DisplaySize canvas, double uprightWidth, double uprightHeight, int orientation,
            const std::function<Colour(bool right, bool bottom)>& quadrant) {
    const FitPlacement at = fitPlacement(uprightWidth, uprightHeight, canvas);
    const double blur = std::max(1.0, at.width / uprightWidth);  // an enlarged edge blurs over more pixels
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const double u = (x + 0.5 - at.x) / at.width;
            const double v = (y + 0.5 - at.y) / at.height;
            // Chroma has half the resolution, so its edges reach twice as far.
            auto distance = [&] {
                const double px = x, py = y;
                return std::min({std::abs(px - at.x), std::abs(px - (at.x + at.width)), std::abs(py - at.y),
                                 std::abs(py - (at.y + at.height)), std::abs(px - (at.x + at.width / 2.0)),
                                 std::abs(py - (at.y + at.height / 2.0))});
            }();
            if (distance < 3 * blur) continue;
            Colour expected{16, 128, 128};
            if (u >= 0 && u < 1 && v >= 0 && v < 1) {
                const auto [su, sv] = storedPoint(orientation, u, v);
                expected = quadrant(su >= 0.5, sv >= 0.5);
            }
            const Colour got{frame.lumaAt(x, y), frame.cbAt(x, y), frame.crAt(x, y)};
            for (int i = 0; i < (distance < 6 * blur ? 1 : 3); ++i)
                if (std::abs(got[i] - expected[i]) > 12) {
                    ++wrong;
                    break;
                }
        }
    return wrong;
}

// Red, green / blue, white in BT.709, video range.
Colour bt709(bool right, bool bottom) {
    const double r = !bottom ? (right ? 0 : 1) : (right ? 1 : 0);
    const double g = right ? 1 : 0;
    const double b = bottom ? 1 : 0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * (b - y) / 1.8556)),
            static_cast<int>(std::lround(128 + 224 * (r - y) / 1.5748))};
}

class RenderedFitTest : public ::testing::Test {
protected:
    TempFolder folder;

    // 32 × 16 quadrants, red, green / blue, white, 30 fps.
    std::filesystem::path quadrantClip(const std::string& name, const std::string& extra = "") {
        return ffmpeg("-f lavfi -i \"color=black:s=32x16:r=30,format=gbrp,geq=r='255*(lt(X,16)*lt(Y,8)+gte(Y,8)*gte(X,16))':"
                      "g='255*gte(X,16)':b='255*gte(Y,8)',format=yuv420p\" -t 0.2 -c:v libx264 -qp 8 " + extra,
                      folder / name);
    }

    DecodedFrame renderFirstFrame(const Renderer::Entry& entry, DisplaySize canvas, const std::string& name) {
        Renderer::Request request;
        request.entries = {entry};
        request.canvas = canvas;
        request.outputPath = (folder / name).string();
        Renderer::render(request, std::stop_token{});
        auto video = decodeVideo(request.outputPath);
        EXPECT_FALSE(video.frames.empty());
        return video.frames.empty() ? DecodedFrame{} : video.frames.front();
    }
};

TEST_F(RenderedFitTest, VideoFramesAreTurnedByTheirTransformAndFitted) {
    const auto plain = quadrantClip("plain.mp4");
    const DecodedFrame source = decodeVideo(plain).frames.at(0);
    // The clip's own colours, as coded.
    auto measured = [&](bool right, bool bottom) {
        const int x = right ? 24 : 8, y = bottom ? 12 : 4;
        return Colour{source.lumaAt(x, y), source.cbAt(x, y), source.crAt(x, y)};
    };
    struct Case {
        const char* name;
        std::filesystem::path clip;
        DisplaySize canvas;
        double uprightWidth, uprightHeight;
        int orientation;
    };
    // Transforms written into the track header (ffmpeg 5.1 writes a rotation
    // only when copying, and then counter-clockwise), each on a copy of the one encode.
    auto transformed = [&](const std::string& name, double a, double b, double c, double d) {
        const auto clip = folder / name;
        std::filesystem::copy_file(plain, clip);
        setTrackMatrix(clip, a, b, c, d);
        return clip;
    };
    const std::vector<Case> cases = {
        {"turned 90 degrees clockwise", transformed("cw.mp4", 0, 1, -1, 0), {64, 48}, 16, 32, 6},
        {"turned 90 degrees counter-clockwise", transformed("ccw.mp4", 0, -1, 1, 0), {64, 48}, 16, 32, 8},
        {"turned 90 degrees and mirrored", transformed("cw-mirrored.mp4", 0, 1, 1, 0), {48, 64}, 16, 32, 5},
        {"mirrored", transformed("mirrored.mp4", -1, 0, 0, 1), {64, 48}, 32, 16, 2},
        {"upside down", transformed("down.mp4", -1, 0, 0, -1), {64, 48}, 32, 16, 3},
        {"smaller than the canvas", plain, {96, 64}, 32, 16, 1},
        {"wider than the canvas", plain, {16, 32}, 32, 16, 1},
    };
    for (const auto& c : cases) {
        const auto frame = renderFirstFrame({c.clip.string(), ClipRange{0, 0.1}, 0.1}, c.canvas, "out-" + c.clip.filename().string() +
                                            std::to_string(static_cast<int>(c.canvas.width)) + ".mp4");
        ASSERT_EQ(frame.width, static_cast<int>(c.canvas.width)) << c.name;
        ASSERT_EQ(frame.height, static_cast<int>(c.canvas.height)) << c.name;
        EXPECT_EQ(misfits(frame, c.canvas, c.uprightWidth, c.uprightHeight, c.orientation, measured), 0) << c.name;
    }
}

TEST_F(RenderedFitTest, StillsStandUprightByTheirExifOrientationInBT709) {
    for (int orientation : {1, 6, 7}) {
        const auto path = writeJpeg(folder / ("still-" + std::to_string(orientation) + ".jpg"), quadrantImage(48, 32), orientation);
        const bool quarter = orientation >= 5;
        const DisplaySize canvas{96, 64};
        const auto frame = renderFirstFrame({path.string(), std::nullopt, 0.1}, canvas, "out-still-" + std::to_string(orientation) + ".mp4");
        EXPECT_EQ(misfits(frame, canvas, quarter ? 32 : 48, quarter ? 48 : 32, orientation, bt709), 0)
            << "orientation " << orientation;
    }
}

}  // namespace
}  // namespace tovrin::test
