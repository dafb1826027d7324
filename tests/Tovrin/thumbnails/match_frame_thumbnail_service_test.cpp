// The Moment-frame service over generators that answer at once: its cache
// key, the frame's point size and cost, the cache and its bounds, cloud
// placeholders, cancelled requests and emptying; and frames get from outside.
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"

#include "Tovrin/files/cloud_placeholder.h"

#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include "tests/support/event_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tovrin {
namespace {

using test::runEventsUntil;

// The key joins the path, the time in tenths of a second and the width with bars. Times that round
// to the same tenth, and widths with the same whole part, therefore share one cached frame.
TEST(MatchFrameCacheKey, TenthsOfASecondAsADoubleAndTheWidthTruncated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        double width;
        const char* key;
    };
    // The time is multiplied by ten and rounded with halves away from zero: -0.05 gives -0.5 and
    // so -1.0, while -0.04 gives -0.4 and so -0.0, whose sign stays in the text and sets it apart
    // from 0.0. The width is cut towards zero; NaN becomes 0, and values beyond a 64-bit integer
    // stop at its ends.
    const Case cases[] = {
        {12.25, 180.7, "/m/a b.mov|123.0|180"},  // 122.5 rounds away from zero
        {12.24, 180, "/m/a b.mov|122.0|180"},
        {0, 120, "/m/a b.mov|0.0|120"},
        {-3, 120, "/m/a b.mov|-30.0|120"},
        {-0.04, 120, "/m/a b.mov|-0.0|120"},
        {-0.05, 120, "/m/a b.mov|-1.0|120"},
        {3600.01, 99.999, "/m/a b.mov|36000.0|99"},
        {1e9, 1, "/m/a b.mov|10000000000.0|1"},
        {1e15, 1, "/m/a b.mov|1e+16|1"},
        {nan, 1, "/m/a b.mov|nan|1"},
        {inf, 1, "/m/a b.mov|inf|1"},
        {1, -5.9, "/m/a b.mov|10.0|-5"},
        {1, nan, "/m/a b.mov|10.0|0"},
        {1, 1e30, "/m/a b.mov|10.0|9223372036854775807"},
        {1, -inf, "/m/a b.mov|10.0|-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFrameThumbnailService::cacheKey("/m/a b.mov", c.seconds, c.width), c.key)
            << c.seconds << " " << c.width;
    // The height takes no part; the path is kept byte for byte.
    EXPECT_EQ(MatchFrameThumbnailService::cacheKey("/m/\xff\xfe.mov", 1, 10), "/m/\xff\xfe.mov|10.0|10");
}

TEST(MomentFrameImage, HalfThePixelsAsPointsAndFourBytesAPixel) {
    const auto frame = MomentFrameImage::fromPixels(QImage(641, 360, QImage::Format_RGB32));
    // Halving is done in whole numbers, so the odd width 641 gives 320 points. The cost still
    // counts all the pixels: 641 x 360 x 4 = 923,040.
    EXPECT_EQ(frame.pointSize, QSize(320, 180));
    EXPECT_EQ(frame.cost(), 923'040);
    EXPECT_EQ(MomentFrameImage::fromPixels(QImage()).cost(), 0);
}

// Answers at once with a picture of twice the size, counting its calls.
class InstantGenerator final : public MomentFrameGenerating {
public:
    // The counter belongs to the caller and is held by reference, so it adds up over several
    // generators and must outlive them all.
    explicit InstantGenerator(std::atomic<int>& frames) : m_frames(frames) {}
    std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token) override {
        // Counted before the check on the time, so a request that yields no frame also shows up as
        // work done.
        ++m_frames;
        if (seconds < 0) return std::nullopt;
        // A tile of 90 x 60 gives 180 x 120 pixels, which fromPixels halves back to a point size
        // of 90 x 60.
        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return MomentFrameImage::fromPixels(image);
    }

private:
    std::atomic<int>& m_frames;
};

// Supplies a generator factory and a blocking way to ask, with counters that tell real work from
// cached answers. Each test gets a new fixture, so the counters start at 0, and the service is a
// local of the test body, so it is gone before the counters its generators refer to.
class MatchFrameServiceTest : public ::testing::Test {
protected:
    // The lambda captures the fixture itself. It counts a generator when the service asks for one,
    // apart from the frames that generator later makes.
    MatchFrameThumbnailService::GeneratorFactory factory() {
        return [this](const std::filesystem::path&) {
            ++made;
            return std::make_shared<InstantGenerator>(frames);
        };
    }
    // Makes the service's callback look like a plain call by running the event loop until the
    // answer arrives. If none comes, the expectation records a failure and a default answer is
    // returned, so the calling test goes on without reading an empty optional.
    MatchFrameThumbnailService::Answer ask(MatchFrameThumbnailService& service, double seconds, QSizeF size = {90, 60},
                                           const std::string& file = "/m/a.mov") {
        std::optional<MatchFrameThumbnailService::Answer> answer;
        // The handle must stay in a variable, because dropping it cancels the request. It is
        // declared after the answer it writes to, so it is destroyed first.
        auto request = service.thumbnail(file, seconds, size, [&](const auto& a) { answer = a; });
        EXPECT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
        return answer.value_or(MatchFrameThumbnailService::Answer{});
    }

    std::atomic<int> frames{0};
    std::atomic<int> made{0};
};

TEST_F(MatchFrameServiceTest, AFrameIsDecodedOnceThenCachedUntilEverythingIsRemoved) {
    MatchFrameThumbnailService service(factory());
    // The direct lookup only reads the cache; it starts no decoding, as the frame count of 1
    // further down confirms.
    EXPECT_FALSE(service.cachedThumbnail("/m/a.mov", 12.25, {90, 60}));
    const auto first = ask(service, 12.25);
    ASSERT_TRUE(first.frame);
    EXPECT_EQ(first.origin, MatchFrameThumbnailService::Origin::decoded);
    EXPECT_EQ(first.frame->image.size(), QSize(180, 120));
    EXPECT_EQ(first.frame->pointSize, QSize(90, 60));
    // Another height, the same key: the cached frame.
    const auto hit = service.cachedThumbnail("/m/a.mov", 12.25, {90.9, 200});
    // Width 90.9 is cut to 90 and the height is not in the key, so the frame made for 90 x 60
    // comes back at its own size.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->image.size(), QSize(180, 120));
    EXPECT_EQ(ask(service, 12.25).origin, MatchFrameThumbnailService::Origin::cached);
    EXPECT_EQ(service.cachedCost(), 180 * 120 * 4);
    // Still one frame after two requests and two lookups: the second request was answered from the
    // cache.
    EXPECT_EQ(frames, 1);

    service.removeAll();
    EXPECT_FALSE(service.cachedThumbnail("/m/a.mov", 12.25, {90, 60}));
    EXPECT_EQ(ask(service, 12.25).origin, MatchFrameThumbnailService::Origin::decoded);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(made, 2);  // the generators went too

    // No frame: nothing cached, the next request tries again.
    EXPECT_EQ(ask(service, -1).origin, MatchFrameThumbnailService::Origin::none);
    EXPECT_EQ(ask(service, -1).origin, MatchFrameThumbnailService::Origin::none);
    // Two frames were made before and each failed request adds one, so a missing frame is not
    // remembered as a failure.
    EXPECT_EQ(frames, 4);
}

TEST_F(MatchFrameServiceTest, ACloudPlaceholderOrASizeThatCannotBeDrawnAnswersNothingWithoutWork) {
    MatchFrameThumbnailService service(factory());
    {
        // The override lasts only to the end of this block, so the size checks below run without
        // it.
        const CloudPlaceholder::ScopedOverride cloud([](const std::filesystem::path& p) { return p == "/m/cloud.mov"; });
        EXPECT_EQ(ask(service, 1, {90, 60}, "/m/cloud.mov").origin, MatchFrameThumbnailService::Origin::none);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative, NaN and infinite sides are all refused, whether in the width or the height.
    for (const QSizeF size : {QSizeF(0, 60), QSizeF(90, -1), QSizeF(nan, 60), QSizeF(90, std::numeric_limits<double>::infinity())})
        EXPECT_EQ(ask(service, 1, size).origin, MatchFrameThumbnailService::Origin::none);
    // Not even a generator is made for these requests, so the refusal comes before the factory is
    // called.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(frames, 0);
}

TEST_F(MatchFrameServiceTest, ACancelledRequestIsNeverAnsweredButTheSharedFrameIsStillCached) {
    MatchFrameThumbnailService service(factory());
    int cancelledAnswers = 0;
    std::optional<MatchFrameThumbnailService::Answer> kept;
    // Both requests name the same file, time and width and are made before the event loop runs, so
    // one is cancelled while the other still wants the same frame.
    auto gone = service.thumbnail("/m/a.mov", 5, {90, 60}, [&](const auto&) { ++cancelledAnswers; });
    auto stays = service.thumbnail("/m/a.mov", 5, {90, 60}, [&](const auto& a) { kept = a; });
    // Destroying the handle is the way to cancel; the other request must not be affected by it.
    gone.reset();
    ASSERT_TRUE(runEventsUntil([&] { return kept.has_value(); }));
    EXPECT_TRUE(kept->frame);
    // One more turn of the event loop gives a late answer to the cancelled request its chance to
    // arrive; without it the count could be read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelledAnswers, 0);
    EXPECT_TRUE(service.cachedThumbnail("/m/a.mov", 5, {90, 60}));
}

TEST_F(MatchFrameServiceTest, TheCacheKeepsFourHundredFrames) {
    MatchFrameThumbnailService service(factory());
    // The handles are kept here until the end, since a dropped one would cancel its request and
    // the count would never reach 401.
    std::vector<std::unique_ptr<MatchFrameThumbnailService::Request>> requests;
    int answered = 0;
    // Whole seconds from 0 to 400 give 401 different keys, one more than the cache holds.
    for (int i = 0; i < 401; ++i)
        requests.push_back(service.thumbnail("/m/a.mov", i, {2, 2}, [&](const auto&) { ++answered; }));
    ASSERT_TRUE(runEventsUntil([&] { return answered == 401; }));
    EXPECT_EQ(service.cachedCount(), 400u);
    // Each 2 x 2 tile becomes 4 x 4 pixels, or 64 bytes, so 400 of them cost 25,600. That is far
    // below the cost limit, which leaves the count limit as the one that evicts.
    EXPECT_EQ(service.cachedCost(), 400 * 4 * 4 * 4);  // 4 x 4 pixels each
    EXPECT_EQ(MatchFrameThumbnailService::kTotalCostLimit, 256 * 1024 * 1024);
}

// Runs the command-line tool on a clip made here, so the requests pass through real decoding
// instead of the instant generator.
TEST(FramesCommand, RequestsAreDecodedSharedOrCachedAndBadInputIsRefused) {
    test::TempFolder folder;
    const auto clip = folder.path() / "clip.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v libx264 -preset ultrafast "
                    "-pix_fmt yuv420p " + test::shellQuote(clip.string()));
    const test::ToolResult result = test::runTovrinDev(
        {"frames", "get", "--media", clip.string(), "--at", "1", "--width", "180", "--height", "120", "--count", "6",
         "--parallel", "3"},
        {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = test::jsonLines(result.out);
    // Six lines for the frames and a last one with the totals.
    ASSERT_EQ(lines.size(), 7u);
    std::map<std::string, int> origins;
    for (std::size_t i = 0; i < 6; ++i) {
        ++origins[lines[i]["origin"].get<std::string>()];
        // One second is ten tenths, hence 10.0 in the key.
        EXPECT_EQ(lines[i]["key"], clip.string() + "|10.0|180");
        EXPECT_EQ(lines[i]["width"], 320);  // within 360 x 240, never enlarged
        EXPECT_EQ(lines[i]["height"], 240);
        EXPECT_EQ(lines[i]["cost"], 320 * 240 * 4);
    }
    // With three requests at a time, the first decodes and the two beside it share its frame; the
    // other three come later and find it cached. The totals agree: two requests coalesced and
    // never more than one decode running.
    EXPECT_EQ(origins, (std::map<std::string, int>{{"decoded", 1}, {"shared", 2}, {"cached", 3}}));
    EXPECT_EQ(lines[6]["peakConcurrentDecodes"], 1);
    EXPECT_EQ(lines[6]["coalesced"], 2);

    // In order: a file that does not exist, a time that is no number, a width of 0, no parallel
    // requests, and no time at all.
    const std::vector<std::vector<std::string>> bad = {
        {"frames", "get", "--media", (folder.path() / "missing.mp4").string(), "--at", "1", "--width", "180"},
        {"frames", "get", "--media", clip.string(), "--at", "x", "--width", "180"},
        {"frames", "get", "--media", clip.string(), "--at", "1", "--width", "0"},
        {"frames", "get", "--media", clip.string(), "--at", "1", "--width", "180", "--parallel", "0"},
        {"frames", "get", "--media", clip.string(), "--width", "180"},
    };
    for (const auto& args : bad) {
        const test::ToolResult refused = test::runTovrinDev(args, {}, folder.path());
        // The label reads the sixth word, so every row needs at least six.
        EXPECT_NE(refused.exitCode, 0) << args[5];
        // The tool's own prefix on the error output shows that it refused the input with a
        // message, which a nonzero exit code alone would not tell.
        EXPECT_NE(refused.err.find("tovrin-dev: "), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace tovrin
