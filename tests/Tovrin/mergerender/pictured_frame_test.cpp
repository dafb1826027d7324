// One pictured frame drawn on its canvas (placement, bars, colour, upright
// turning, failures) and the soundtrack laid from its windows (offsets,
// silence, short files, the end).
#include "Tovrin/mergerender/mergerender.h"
#include "Tovrin/mergerender/detail/pictured_soundtrack.h"

#include "tests/Tovrin/mergerender/pictured_merge_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// Expected values are x, y, width and height. The smaller of the two side ratios scales the
// picture and the rest is split in half: 4000 × 3000 on 1080 × 1920 scales by 0.27 to 1080 × 810,
// leaving (1920 − 810) / 2 = 555 above. For 1000 × 2000 on 1920 × 1080 the factor is 0.54, which
// gives 540 × 1080 at x = 690.
TEST(PicturedFramePlacementTest, FitsInsideAndCentres) {
    struct Case {
        int w, h, W, H;
        PicturedFramePlacement expected;
    };
    const std::vector<Case> cases = {
        {4000, 3000, 1080, 1920, {0, 555, 1080, 810}},    // letterbox
        {1920, 1440, 1080, 1920, {0, 555, 1080, 810}},    // the same photo decoded at the canvas's longer side
        {1000, 2000, 1920, 1080, {690, 0, 540, 1080}},    // pillarbox
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},     // exact
        {10, 10, 1920, 1080, {420, 0, 1080, 1080}},       // enlarged
        {3, 1, 8, 8, {0, 3, 8, 3}},                        // 2.666... rounds to 3; (8 − 3) / 2 = 2.5 rounds away from zero
        {1, 3, 5, 2, {2, 0, 1, 2}},                        // 0.666... rounds to 1; (5 − 1) / 2 = 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(picturedFramePlacement(c.w, c.h, c.W, c.H), c.expected) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
}

class PicturedFrameTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string path(const std::string& name) const { return (folder / name).string(); }
};

// Rows (or columns) where the buffer stops being black along a line.
std::pair<int, int> paintedSpan(const PicturedFrameBuffer& frame, bool vertical, int at) {
    // Both stay -1 when the whole line is black. For a vertical line, at is the column; otherwise
    // it is the row.
    int first = -1, last = -1;
    const int length = vertical ? frame.height : frame.width;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* p = vertical ? frame.pixel(at, i) : frame.pixel(i, at);
        // The three colour bytes must add up to more than 30, so a nearly black pixel still counts
        // as bar. Alpha is ignored. Black between two painted parts goes unnoticed, because last
        // simply moves on.
        if (p[0] + p[1] + p[2] > 30) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

// Spans are inclusive at both ends: a picture placed at 555 and 810 high ends at row 1364. Both
// sources are larger than their place on the canvas, so these cases also cover scaling down.
TEST_F(PicturedFrameTest, ImagesAreFittedOnOpaqueBlack) {
    writeSolidJpeg(path("wide.jpg"), 4000, 3000, QColor(0, 0, 255));
    writeSolidJpeg(path("tall.jpg"), 1000, 2000, QColor(255, 0, 0));

    const auto letterboxed = renderPicturedFrame(path("wide.jpg"), 1080, 1920);
    ASSERT_EQ(letterboxed.width, 1080);
    ASSERT_EQ(letterboxed.height, 1920);
    EXPECT_EQ(paintedSpan(letterboxed, true, 540), (std::pair{555, 555 + 810 - 1}));
    EXPECT_EQ(paintedSpan(letterboxed, false, 960), (std::pair{0, 1079}));
    const std::uint8_t* inside = letterboxed.pixel(540, 960);
    // A tolerance of 3 allows for JPEG loss. The bars are drawn and not decoded, so they are
    // compared exactly below.
    EXPECT_NEAR(inside[0], 255, 3) << "blue is the first byte";
    EXPECT_NEAR(inside[2], 0, 3);
    EXPECT_EQ(inside[3], 255);
    // Row 100 lies above the picture's first row, 555. The alpha of 255 shows that bars are opaque
    // and not merely left empty.
    const std::uint8_t* bar = letterboxed.pixel(540, 100);
    EXPECT_EQ((std::vector<int>{bar[0], bar[1], bar[2], bar[3]}), (std::vector<int>{0, 0, 0, 255}));

    const auto pillarboxed = renderPicturedFrame(path("tall.jpg"), 1920, 1080);
    EXPECT_EQ(paintedSpan(pillarboxed, false, 540), (std::pair{690, 690 + 540 - 1}));
    EXPECT_EQ(paintedSpan(pillarboxed, true, 960), (std::pair{0, 1079}));
    EXPECT_NEAR(pillarboxed.pixel(960, 540)[2], 255, 3) << "red is the third byte";

    // Without an image the result is a plain black canvas of the size asked for.
    const auto black = renderPicturedFrame(std::nullopt, 64, 32);
    ASSERT_EQ(black.bgra.size(), 64u * 32 * 4);
    // ASSERT stops at the first wrong byte, where EXPECT could print up to 8192 messages. Each
    // fourth byte is alpha.
    for (size_t i = 0; i < black.bgra.size(); ++i) ASSERT_EQ(black.bgra[i], i % 4 == 3 ? 255 : 0) << "byte " << i;
}

TEST_F(PicturedFrameTest, ATurnedPhotoIsDrawnUpright) {
    writeJpeg(path("turned.jpg"), quadrantImage(80, 40), 6);
    // Qt's own reading serves as the reference, and the size check after it proves that Qt did
    // turn the 80 × 40 file.
    const QImage upright = uprightByQt(path("turned.jpg"));
    ASSERT_EQ(upright.size(), QSize(40, 80));
    const auto frame = renderPicturedFrame(path("turned.jpg"), 200, 200);
    // Upright 40 × 80 on 200 × 200: 100 × 200 at x 50.
    EXPECT_EQ(paintedSpan(frame, false, 100), (std::pair{50, 149}));
    // Compares the middle of each quadrant, away from the blurred edges. For (0.25, 0.75) the
    // reference pixel is (10, 60) and the frame pixel (50 + 25, 150).
    for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        const QColor expected = upright.pixelColor(static_cast<int>(fx * 40), static_cast<int>(fy * 80));
        const std::uint8_t* p = frame.pixel(50 + static_cast<int>(fx * 100), static_cast<int>(fy * 200));
        // The buffer holds blue, green, red while QColor takes red, green, blue, hence the
        // reversed indices. Comparing names instead of values absorbs JPEG and scaling loss.
        EXPECT_EQ(colourName(QColor(p[2], p[1], p[0])), colourName(expected)) << fx << "," << fy;
    }
}

TEST_F(PicturedFrameTest, FailuresOfTheImageAndTheCanvas) {
    ::tovrin::testing::writeBytes(path("notes.jpg"), "not a picture");
    writeHeif(path("burst.heic"), 16, 16, 2);
    writeSolidJpeg(path("ok.jpg"), 8, 8, Qt::red);
    struct Case {
        std::optional<std::string> image;
        double width, height;
        std::string failure;
    };
    // The first three rows pair a bad image with a usable canvas, the last three a bad canvas with
    // a good image or none, so a row has a single cause. Sizes are doubles, which lets NaN and 1e9
    // be asked for.
    const std::vector<Case> cases = {
        {path("notes.jpg"), 64, 64, "imageUnreadable"},
        {path("missing.jpg"), 64, 64, "imageUnreadable"},
        {path("burst.heic"), 64, 64, "multipleImages"},
        {path("ok.jpg"), 0, 64, "sessionUnavailable"},
        {std::nullopt, 64, std::nan(""), "sessionUnavailable"},
        {std::nullopt, 1e9, 64, "sessionUnavailable"},
    };
    for (const auto& c : cases) {
        try {
            renderPicturedFrame(c.image, c.width, c.height);
            ADD_FAILURE() << c.image.value_or("black") << " drawn";
        } catch (const std::exception& e) {
            // The failure is compared by its case name, so the test does not depend on the
            // exception's type.
            EXPECT_EQ(mergeFailureCaseName(e), c.failure) << c.image.value_or("black") << ": " << e.what();
        }
    }
}

// The two tones are encoded once for the suite and are only read by its tests. Their pitches
// differ, so that a test can hear which file is playing.
class PicturedSoundtrackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder is held by pointer so that it is made and removed with the suite, not with
        // the program's static objects.
        s_folder = new TempFolder;
        writeTone(*s_folder / "a.m4a", 440, 2);
        writeTone(*s_folder / "short.m4a", 1000, 0.5);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string media(const std::string& name) { return (*s_folder / name).string(); }
    static TempFolder* s_folder;
};
TempFolder* PicturedSoundtrackTest::s_folder = nullptr;

using Window = detail::PicturedSoundtrack::Window;

// Everything the track gives, with the start of every chunk.
std::vector<std::int16_t> drain(detail::PicturedSoundtrack& track, std::vector<std::int64_t>* starts = nullptr) {
    std::vector<std::int16_t> all;
    for (;;) {
        // The position is read before next, which moves it on. An empty chunk marks the end.
        const std::int64_t at = track.position();
        auto chunk = track.next(4096);
        if (chunk.empty()) return all;
        // The argument of next counts sample frames, while the chunk holds two interleaved 16-bit
        // values per frame.
        EXPECT_LE(chunk.size(), 4096u * 2);
        EXPECT_EQ(at, static_cast<std::int64_t>(all.size() / 2)) << "chunks follow one another";
        if (starts) starts->push_back(at);
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
}

// Whether the sample frames [from, to) are all silent, or all sounding.
bool silent(const std::vector<std::int16_t>& all, std::int64_t from, std::int64_t to) {
    // Silence has to be exactly zero here. Positions are sample frames, so they are doubled to
    // index the stereo data.
    for (auto i = static_cast<size_t>(from) * 2; i < static_cast<size_t>(to) * 2; ++i)
        if (std::abs(all[i]) > 0) return false;
    return true;
}
bool sounding(const std::vector<std::int16_t>& all, std::int64_t from, std::int64_t to) {
    // A sine crosses zero, so single samples prove nothing. Instead the peak of each 480-frame
    // block (10 ms, 4.4 periods of 440 Hz) must reach 1000, well below the tone's amplitude of
    // about 4096. A remainder shorter than a block is not checked.
    for (std::int64_t block = from; block + 480 <= to; block += 480) {
        int peak = 0;
        for (auto i = static_cast<size_t>(block) * 2; i < static_cast<size_t>(block + 480) * 2; ++i) peak = std::max(peak, std::abs(int(all[i])));
        if (peak < 1000) return false;
    }
    return true;
}

TEST_F(PicturedSoundtrackTest, WindowsLandAtTheirSamplesWithSilenceBetween) {
    struct Case {
        const char* name;
        std::vector<Window> windows;
        std::int64_t end;
        std::int64_t length;
        std::vector<std::pair<std::int64_t, std::int64_t>> sound, silence;
    };
    // A window gives its range in the file in seconds, then its first sample and its length on the
    // track at 48000 per second, so half a second is 24000. The track ends with its last window,
    // or at the end sample if that comes first. The short file has 0.25 s left after its start at
    // 0.25 s, so sound stops near 12000; the checks at 11000 and 13000 leave room for the codec's
    // soft end.
    const std::vector<Case> cases = {
        {"a gap before the second window",
         {{media("a.m4a"), nullptr, {0, 0.5}, 0, 24000}, {media("a.m4a"), nullptr, {1, 1.5}, 48000, 24000}},
         INT64_MAX,
         72000,
         {{0, 24000}, {48000, 72000}},
         {{24000, 48000}}},
        {"a short file goes silent and the next window keeps its place",
         {{media("short.m4a"), nullptr, {0.25, 1.25}, 0, 48000}, {media("a.m4a"), nullptr, {0, 0.5}, 48000, 24000}},
         INT64_MAX,
         72000,
         {{0, 11000}, {48000, 72000}},
         {{13000, 48000}}},
        {"a window cut where the next one starts",
         {{media("a.m4a"), nullptr, {0, 1}, 0, 48000}, {media("short.m4a"), nullptr, {0, 0.25}, 24000, 12000}},
         INT64_MAX,
         36000,
         {{0, 36000}},
         {}},
        {"the end time stops the sound", {{media("a.m4a"), nullptr, {0, 2}, 0, 96000}}, 30000, 30000, {{0, 30000}}, {}},
        {"silence before the first window", {{media("a.m4a"), nullptr, {0, 0.25}, 10000, 12000}}, INT64_MAX, 22000,
         {{10000, 22000}}, {{0, 10000}}},
    };
    for (const auto& c : cases) {
        detail::PicturedSoundtrack track(c.windows, c.end);
        EXPECT_EQ(track.endSample(), c.length) << c.name;
        const auto all = drain(track);
        // The length is asserted, because the range checks after it index into the samples without
        // a bounds check.
        ASSERT_EQ(static_cast<std::int64_t>(all.size() / 2), c.length) << c.name;
        for (const auto& [from, to] : c.sound) EXPECT_TRUE(sounding(all, from, to)) << c.name << ": sound " << from << "-" << to;
        for (const auto& [from, to] : c.silence) EXPECT_TRUE(silent(all, from, to)) << c.name << ": silence " << from << "-" << to;
    }
    // In the cut case the second window's tone (1000 Hz) replaces the first's from sample 24000.
    detail::PicturedSoundtrack cut({{media("a.m4a"), nullptr, {0, 1}, 0, 48000}, {media("short.m4a"), nullptr, {0, 0.25}, 24000, 12000}},
                                   INT64_MAX);
    const auto all = drain(cut);
    // The values keep their 16-bit scale, so the limits of 300 and 2000 are measured against an
    // amplitude of about 4096.
    std::vector<float> stereo(all.begin(), all.end());
    const auto high = toneLevels(stereo, 1000);
    const auto low = toneLevels(stereo, 440);
    // Block 40 starts at sample 19200, before the cut at 24000, and block 60 at 28800, after it.
    EXPECT_LT(high[40], 300) << "440 Hz only before 24000";
    EXPECT_GT(low[40], 2000);
    EXPECT_GT(high[60], 2000) << "1000 Hz after";
    EXPECT_LT(low[60], 300);
}

TEST_F(PicturedSoundtrackTest, ClosingStopsReading) {
    detail::PicturedSoundtrack track({{media("a.m4a"), nullptr, {0, 2}, 0, 96000}}, INT64_MAX);
    // One full chunk is taken first, so most of the 96000 samples are still unread when the track
    // is closed. The empty answer afterwards therefore comes from closing and not from reaching
    // the end.
    EXPECT_EQ(track.next(4096).size(), 4096u * 2);
    track.close();
    EXPECT_TRUE(track.closed());
    EXPECT_TRUE(track.next(4096).empty());
}

}  // namespace
}  // namespace tovrin::test
