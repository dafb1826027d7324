/*
 * Checks the logic around a gallery video without a real player or tag store. Tables of cases
 * drive the functions that only compute a result: sidebar and aspect ratio, the URL, range actions
 * and key handling. The two objects with state are driven by sequences of calls instead:
 * GalleryPlaybackTime accepts reports carrying the number beginPlayer() returned, and
 * GalleryTagRanges loads through a loader passed in. Both must ignore what arrives from a player
 * or load since replaced, so the tests hold old reports and callbacks back and deliver them late.
 * Counting the change notifications shows which calls had an effect.
 */
#include "Tovrin/browsercontent/gallery_video.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovrin {
namespace {

// The kind decides, not the path: anything other than a video gets the .jpg path, audio included.
FileItem item(MediaKind kind, std::optional<PixelSize> size = std::nullopt) {
    FileItem file;
    file.url = kind == MediaKind::video ? "/media/Interview.mov" : "/media/Cover.jpg";
    file.mediaKind = kind;
    file.pixelSize = size;
    return file;
}

TEST(GalleryVideo, SidebarWidthsVisibilityAndAspectRatiosFollowTheTable) {
    struct Case {
        double paneWidth;
        TranscriptSidebarVisibility visibility;
        std::optional<MediaKind> kind;
        bool shows;
        double width;
    };
    using V = TranscriptSidebarVisibility;
    // The width is 45 percent of the pane, kept between 200 and 300: 620 gives 279, 1000 would
    // give 450 and is cut to 300, 400 would give 180 and is raised to 200. A pane of zero or less
    // counts as unmeasured and gets 300. The sidebar shows only from 620 up, for a video, and when
    // set to shown.
    const Case cases[] = {
        {0, V::shown, MediaKind::video, false, 300},       // unmeasured
        {-5, V::shown, MediaKind::video, false, 300},
        {619.9, V::shown, MediaKind::video, false, 278.955},
        {620, V::shown, MediaKind::video, true, 279},
        {620, V::hidden, MediaKind::video, false, 279},
        {620, V::shown, MediaKind::image, false, 279},
        {620, V::shown, MediaKind::audio, false, 279},
        {620, V::shown, std::nullopt, false, 279},
        {1000, V::shown, MediaKind::video, true, 300},     // capped
        {400, V::shown, MediaKind::video, false, 200},     // raised
        {100, V::shown, MediaKind::video, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paneWidth);
        const std::optional<FileItem> file = c.kind ? std::optional(item(*c.kind)) : std::nullopt;
        EXPECT_EQ(showsGalleryTranscriptSidebar(c.paneWidth, c.visibility, file), c.shows);
        // Compared with a tolerance, since the product need not be exact in binary. The width is
        // defined even where the sidebar is not shown.
        EXPECT_NEAR(galleryTranscriptSidebarWidth(c.paneWidth), c.width, 1e-9);
    }

    struct Ratio {
        std::optional<PixelSize> size;
        double ratio;
    };
    // A ratio is width over height, so 1080 by 1920 gives 0.5625. A missing size, or one with a
    // side of zero or less, falls back to 16:9, which also avoids dividing by zero.
    const Ratio ratios[] = {
        {std::nullopt, 16.0 / 9.0},
        {PixelSize{1920, 1080}, 16.0 / 9.0},
        {PixelSize{1080, 1920}, 0.5625},
        {PixelSize{640, 480}, 4.0 / 3.0},
        {PixelSize{0, 1080}, 16.0 / 9.0},
        {PixelSize{1920, 0}, 16.0 / 9.0},
        {PixelSize{-4, 3}, 16.0 / 9.0},
        {PixelSize{1, 1}, 1.0},
    };
    for (const Ratio& r : ratios) EXPECT_DOUBLE_EQ(galleryVideoAspectRatio(r.size), r.ratio);

    EXPECT_EQ(galleryVideoURL(item(MediaKind::video)), std::filesystem::path("/media/Interview.mov"));
    EXPECT_EQ(galleryVideoURL(item(MediaKind::image)), std::nullopt);
    EXPECT_EQ(galleryVideoURL(std::nullopt), std::nullopt);
}

TEST(GalleryVideo, RangeActionsCloseTheTagSheetFirstThenRunTheirOperation) {
    const std::filesystem::path media = "/media/Interview.mov";
    const std::vector<MomentInterval> two{MomentInterval(1.5, 3), MomentInterval(7, 9)};
    const Uuid tag = *Uuid::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    struct Case {
        TaggedRangeAction action;
        std::vector<MomentInterval> intervals;
        std::vector<std::string> calls;
    };
    // Play uses only the start of the first interval, 1.5, and with no intervals it closes the
    // sheet and does nothing more. Export and merge pass on every interval in order. Showing
    // moments needs the tag and the file but no interval.
    const Case cases[] = {
        {{TaggedRangeAction::Kind::play, std::nullopt}, two, {"closeTagSheet", "seekMedia /media/Interview.mov 1.5"}},
        {{TaggedRangeAction::Kind::play, std::nullopt}, {}, {"closeTagSheet"}},
        {{TaggedRangeAction::Kind::export_, std::nullopt},
         two,
         {"closeTagSheet", "exportTagRanges /media/Interview.mov 1.5-3 7-9"}},
        {{TaggedRangeAction::Kind::merge, std::nullopt},
         two,
         {"closeTagSheet", "mergeTagRanges /media/Interview.mov 1.5-3 7-9"}},
        {TaggedRangeAction::showMoments(tag),
         {},
         {"closeTagSheet", "showMomentsForTag 6F9619FF-8B86-D011-B42D-00CF4FC964FF /media/Interview.mov"}},
    };
    for (const Case& c : cases) {
        RecordingGalleryVideoActions actions;
        performGalleryRangeAction(actions, c.action, media, c.intervals);
        // The whole list is compared, so a wrong order or an extra call fails as well as a missing
        // one.
        EXPECT_EQ(actions.calls(), c.calls);
    }

    // One selection for each interval, in the same order and all for the same file.
    const auto selections = galleryTagSheetSelections(media, two);
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1].url, media);
    EXPECT_EQ(selections[1].extent, UserTagExtent::range(MomentInterval(7, 9)));
}

TEST(GalleryVideo, KeysAreConsumedOnlyAsTranscriptCommandsWhileTheTranscriptHasFocus) {
    // The three flags and the callback's result are the inputs. The outcome holds whether the key
    // was consumed and the time to play from, if there is one.
    struct Case {
        bool focused, command, player;
        std::optional<double> performed;
        GalleryKeyOutcome outcome;
        int performs;
    };
    const Case cases[] = {
        {false, true, true, 4.0, {false, std::nullopt}, 0},
        {true, false, true, 4.0, {false, std::nullopt}, 0},
        {true, true, true, 4.0, {true, 4.0}, 1},
        {true, true, false, 4.0, {true, std::nullopt}, 1},  // no player: the selection moves, nothing plays
        {true, true, true, std::nullopt, {true, std::nullopt}, 1},
    };
    for (const Case& c : cases) {
        int performs = 0;
        // The callback moves the selection, so it may run only for a command while the transcript
        // has focus. Counting the calls catches a run whose result would have been thrown away.
        const GalleryKeyOutcome outcome = galleryKeyOutcome(c.focused, c.command, c.player, [&] {
            ++performs;
            return c.performed;
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(performs, c.performs);
    }
}

TEST(GalleryPlaybackTime, AReportQueuedByAReplacedPlayerDoesNotMoveTheNewVideosTime) {
    GalleryPlaybackTime time;
    int changes = 0;
    time.onChanged = [&] { ++changes; };
    // A fake clock: each tick's report is queued, delivered later.
    std::vector<std::pair<std::uint64_t, double>> queued;
    // The number identifies this player. Reports carry it so that one queued earlier can be told
    // from one by the current player.
    const std::uint64_t first = time.beginPlayer();
    queued.emplace_back(first, 0.25);
    EXPECT_TRUE(time.report(queued.back().first, queued.back().second));
    queued.emplace_back(first, 0.5);  // still queued when the video changes

    // Starting the next player sets the time back to 0 and makes the first number out of date, so
    // the 0.5 still queued is refused.
    const std::uint64_t second = time.beginPlayer();
    EXPECT_NE(first, second);
    EXPECT_EQ(time.currentTime(), 0);
    EXPECT_FALSE(time.report(queued.back().first, queued.back().second));
    EXPECT_EQ(time.currentTime(), 0);

    // Four ticks a second of the new player, then reports it cannot give.
    for (int tick = 1; tick <= 4; ++tick) EXPECT_TRUE(time.report(second, tick * 0.25));
    EXPECT_EQ(time.currentTime(), 1.0);
    // Not a number, infinity and negative times are refused even with the current number, and the
    // time stays at 1.
    for (double bad : {std::nan(""), double(INFINITY), -0.25}) EXPECT_FALSE(time.report(second, bad));
    EXPECT_EQ(time.currentTime(), 1.0);

    // A seek moves the time at once, without waiting for the player's next report.
    time.seek(12.5);
    EXPECT_EQ(time.currentTime(), 12.5);
    time.endPlayer();
    EXPECT_EQ(time.currentTime(), 0);
    // After endPlayer() the last player's number is no longer valid either.
    EXPECT_FALSE(time.report(second, 3));
    time.seek(4);  // no player: nothing
    EXPECT_EQ(time.currentTime(), 0);
    // The eight changes are the first report, the reset by the second beginPlayer(), four ticks,
    // the seek and the reset by endPlayer(). The first beginPlayer() leaves the time at 0 and,
    // like the refused reports and the last seek, notifies nobody.
    EXPECT_EQ(changes, 1 + 1 + 4 + 1 + 1);
}

// A store whose answers are held until the test releases them, in any order.
struct HeldLoads {
    // The stop token is kept beside the callback, so a test can see that a load was cancelled and
    // still answer it.
    struct Load {
        std::filesystem::path url;
        std::stop_token stop;
        UserTagController::TagRangesResult done;
    };
    std::vector<Load> loads;
    // The returned function refers to this object, so the store must outlive each GalleryTagRanges
    // that may still start a load. The tests declare it first for that.
    GalleryTagRanges::Loader loader() {
        return [this](const std::filesystem::path& url, std::stop_token stop, UserTagController::TagRangesResult done) {
            loads.push_back({url, std::move(stop), std::move(done)});
        };
    }
    // A single range from start to start + 1. The start tells the tests which load's answer was
    // stored.
    static std::vector<ViewerTagRange> ranges(double start) {
        ViewerTagRange range;
        range.interval = MomentInterval(start, start + 1);
        range.tags = {"Travel"};
        return {range};
    }
};

TEST(GalleryTagRanges, OnlyTheLatestLoadOfTheShownItemWritesAndAStoppedLoadWritesNothing) {
    HeldLoads store;
    GalleryTagRanges ranges(store.loader());
    int changes = 0;
    ranges.onChanged = [&] { ++changes; };

    ranges.setItem(std::filesystem::path("/a.mov"));
    ranges.setItem(std::filesystem::path("/b.mov"));
    ASSERT_EQ(store.loads.size(), 2u);
    EXPECT_TRUE(store.loads[0].stop.stop_requested());
    EXPECT_FALSE(store.loads[1].stop.stop_requested());
    // The second item's answer first, then the first item's late one.
    store.loads[1].done(HeldLoads::ranges(2), nullptr);
    // This load was stopped by the second setItem(), so its answer must not replace the range
    // starting at 2.
    store.loads[0].done(HeldLoads::ranges(1), nullptr);
    EXPECT_EQ(ranges.ranges(), HeldLoads::ranges(2));

    // Tag changes reload without stopping the running load; the older one
    // finishing last, or failing, leaves the newer answer.
    ranges.reload();
    ranges.reload();
    ASSERT_EQ(store.loads.size(), 4u);
    // A reload supersedes the one before it without cancelling it, unlike a change of item.
    EXPECT_FALSE(store.loads[2].stop.stop_requested());
    store.loads[3].done(HeldLoads::ranges(5), nullptr);
    // The older reload fails after the newer one has answered. Its error must not empty the
    // ranges.
    store.loads[2].done({}, std::make_exception_ptr(std::runtime_error("read error")));
    EXPECT_EQ(ranges.ranges(), HeldLoads::ranges(5));

    // The latest load failing empties the ranges; its cancellation does not.
    ranges.reload();
    // This is the latest load, so only the type of the error decides: a cancellation keeps the
    // range starting at 5, while the runtime error in the next step empties the list.
    store.loads[4].done({}, std::make_exception_ptr(CancellationError()));
    EXPECT_EQ(ranges.ranges(), HeldLoads::ranges(5));
    ranges.reload();
    store.loads[5].done({}, std::make_exception_ptr(std::runtime_error("read error")));
    EXPECT_TRUE(ranges.ranges().empty());

    // No item: empty at once, and a stopped load's late answer is dropped.
    ranges.reload();
    ranges.setItem(std::nullopt);
    EXPECT_TRUE(store.loads[6].stop.stop_requested());
    store.loads[6].done(HeldLoads::ranges(9), nullptr);
    EXPECT_TRUE(ranges.ranges().empty());
    // The three changes are the range starting at 2, the one starting at 5 and the emptying after
    // the read error. Removing the item finds the ranges empty already and does not notify.
    EXPECT_EQ(changes, 3);
}

TEST(GalleryTagRanges, WithoutAStoreTheRangesAreEmptyAndAnAnswerAfterTheOwnerIsGoneIsDropped) {
    // An empty std::function throws when called, so setItem() has to check for a loader before
    // using it.
    GalleryTagRanges none{GalleryTagRanges::Loader{}};
    none.setItem(std::filesystem::path("/a.mov"));
    EXPECT_TRUE(none.ranges().empty());

    HeldLoads store;
    auto ranges = std::make_unique<GalleryTagRanges>(store.loader());
    ranges->setItem(std::filesystem::path("/a.mov"));
    // Destroying the object stops its running load, while the store goes on holding the callback.
    ranges.reset();
    ASSERT_EQ(store.loads.size(), 1u);
    EXPECT_TRUE(store.loads[0].stop.stop_requested());
    store.loads[0].done(HeldLoads::ranges(1), nullptr);  // must not touch the gone object
}

}  // namespace
}  // namespace tovrin
