// The video viewer model over a scripted player, a fake clock and a
// file-backed progress store: where opens start, stale results of earlier
// files and seeks, the error reaction, playback and Moments, resume-position
// recording, zoom and pan, and Now Playing.
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"
#include "tests/Tovrin/playback/now_playing_test_support.h"
#include "tests/support/scripted_video_player.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace tovrin {
namespace {

using test::FakeClock;
using test::ScriptedVideoPlayer;
using test::settle;
using Source = VideoOpenIntentSource;
using P = VideoViewerProperty;

// Used as a length the player does not know yet, and once as a seek target that is no number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One fake clock drives the store's write timer, the loading indicator's delay and the open
// timeline, so no test waits for real time. The scripted player holds its results back until a
// test hands them out, and the tests look at the outcome after settle().
class VideoViewerStateTest : public ::testing::Test {
protected:
    VideoViewerStateTest() {
        VideoPlaybackProgressStore::Services storeServices;
        storeServices.timer = clock.makeWriteTimer();
        // Made before the state, which is given this store and shares it with the tests.
        store = std::make_shared<VideoPlaybackProgressStore>(VideoPlaybackProgressStore::InFolder{folder.path()},
                                                             VideoPlaybackProgressConfiguration{},
                                                             std::move(storeServices));
        makeState();
    }

    // assets: what the files' facts are read through (none: the files themselves).
    void makeState(std::shared_ptr<VideoSourceAssets> assets = {}) {
        VideoViewerState::Services services;
        auto scripted = std::make_unique<ScriptedVideoPlayer>();
        // The state owns the player from the next line on. This plain pointer is good only as long
        // as that state lives.
        player = scripted.get();
        services.player = std::move(scripted);
        services.sourceAssets = std::move(assets);
        services.loadingIndicatorTimer = clock.delays();
        services.openTimeline = std::make_unique<VideoOpenTimeline>(
            [this] { return clock.now(); }, std::make_shared<const Signposter>("com.tovrin.mac", "VideoOpen"));
        state = std::make_shared<VideoViewerState>(memory, store, VideoViewerState::MediaStackSetup{}, std::move(services));
        // Collects every notification in order, those of opening included, so a test that looks
        // for exact changes clears the list first.
        QObject::connect(state.get(), &ObservableObject::changed, [this](PropertyId id) { changes.push_back(id); });
    }

    // A video item; its file exists unless told otherwise.
    FileItem video(const std::string& name, bool exists = true) {
        // The file holds nothing but its own name. That is enough here, as the scripted player
        // never decodes it.
        const auto path = folder.path() / name;
        if (exists) std::ofstream(path) << name;
        FileItem item;
        item.id = item.url = path;
        item.displayName = name;
        item.mediaKind = MediaKind::video;
        return item;
    }

    // Loads the item with that duration, lets it become ready and completes the initial seek.
    void openReady(const FileItem& item, double duration = 120) {
        player->setNextItemFacts(duration, PixelSize{1920, 1080});
        state->load(item);
        settle();
        player->makeReady();
        settle();
        while (player->completeSeek(true)) settle();
    }

    // Puts a position into the store as if from an earlier viewing. The file must exist, since its
    // identity is used without a check.
    void remember(const FileItem& item, double position, double duration = 600) {
        store->recordPosition(*VideoPlaybackProgressStore::fileIdentity(item.url), std::chrono::system_clock::now(),
                              position, duration);
    }
    // The position the running store knows, which can be ahead of its file while a write is
    // pending.
    std::optional<double> stored(const FileItem& item) {
        for (const auto& record : store->records())
            if (record.path == item.url.string()) return record.positionSeconds;
        return std::nullopt;
    }
    // Reports a playback position as the player would and lets the state take it in.
    void tick(double seconds) {
        player->deliverTick(seconds);
        settle();
    }
    bool changed(PropertyId id) const { return std::find(changes.begin(), changes.end(), id) != changes.end(); }

    // First among the members and so destroyed last: the store writes into this folder until it is
    // gone itself.
    test::TempFolder folder;
    FakeClock clock;
    std::shared_ptr<VideoPlaybackProgressStore> store;
    std::shared_ptr<VisualViewerPresentationMemory> memory = std::make_shared<VisualViewerPresentationMemory>();
    ScriptedVideoPlayer* player = nullptr;
    std::shared_ptr<VideoViewerState> state;
    std::vector<PropertyId> changes;
};

TEST_F(VideoViewerStateTest, AnOpenResolvesItsStartFromTheRequestTheFileAndTheRememberedPosition) {
    enum class Request { none, ordinary, autoplay, seek };
    // noIdentity stands for a file that is never created, so the store has nothing to know it by.
    enum class Memory { remembered125, notWorthKeeping, noIdentity };
    struct Case {
        const char* name;
        Request request;
        bool sameFile;
        Memory memory;
        double seekSeconds;
        std::optional<ResolvedVideoOpenIntent> expected;
        // Where the playhead ends up. It differs from the time in the intent when the request lies
        // outside the video: asked for 9000 in a video of 600 s, the intent keeps 9000 and the
        // playhead stops at 600.
        double expectedTime;
    };
    const Case cases[] = {
        {"ordinary, new file, remembered", Request::ordinary, false, Memory::remembered125, 0,
         ResolvedVideoOpenIntent{125, false, Source::remembered}, 125},
        {"autoplay, new file, remembered", Request::autoplay, false, Memory::remembered125, 0,
         ResolvedVideoOpenIntent{125, true, Source::remembered}, 125},
        {"autoplay, new file, not worth keeping", Request::autoplay, false, Memory::notWorthKeeping, 0,
         ResolvedVideoOpenIntent{0, true, Source::beginning}, 0},
        {"ordinary, new file, no identity", Request::ordinary, false, Memory::noIdentity, 0,
         ResolvedVideoOpenIntent{0, false, Source::beginning}, 0},
        {"autoplay, same file", Request::autoplay, true, Memory::remembered125, 0,
         ResolvedVideoOpenIntent{40, true, Source::currentSession}, 40},
        {"seek, new file, beats the memory", Request::seek, false, Memory::remembered125, 30,
         ResolvedVideoOpenIntent{30, true, Source::explicit_}, 30},
        {"seek beyond the end, clamped", Request::seek, false, Memory::noIdentity, 9000,
         ResolvedVideoOpenIntent{9000, false, Source::explicit_}, 600},
        {"seek before the start, clamped", Request::seek, false, Memory::noIdentity, -3,
         ResolvedVideoOpenIntent{-3, true, Source::explicit_}, 0},
        {"seek on the same file", Request::seek, true, Memory::remembered125, 70,
         ResolvedVideoOpenIntent{70, true, Source::explicit_}, 70},
        {"no request, new file", Request::none, false, Memory::remembered125, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the next case would start with the last one's file still loaded.
        state->unload();
        // Every case has a file of its own name, so no position remembered for one case reaches
        // another.
        const auto item = video(std::string(c.name) + ".mov", c.memory != Memory::noIdentity);
        if (c.memory == Memory::remembered125) remember(item, 125);
        // 2 s is under the 5 s from which a position is kept, so the open starts at the beginning.
        if (c.memory == Memory::notWorthKeeping) remember(item, 2);
        if (c.sameFile) {
            openReady(item, 600);
            // 40 differs from the remembered 125, so the result shows which of the two the second
            // open used.
            state->seek(40);
            player->completeSeek(true);
            settle();
        }
        switch (c.request) {
        case Request::none: break;
        case Request::ordinary: state->beginOrdinaryOpen(item.url, false, "system"); break;
        case Request::autoplay: state->beginAutoplayOpen(item.url, "browser"); break;
        // Takes autoplay from the expected intent, so a row with Request::seek must have one.
        case Request::seek: state->setPendingSeek(VideoViewerState::PendingSeek{item.url, c.seekSeconds, c.expected->autoplay});
            break;
        }
        // The file is already loaded and ready. Loading it again only has to apply the request, so
        // the player is not made ready a second time.
        if (c.sameFile) {
            state->load(item);
            settle();
            while (player->completeSeek(true)) settle();
        } else {
            openReady(item, 600);
        }
        EXPECT_EQ(state->resolvedOpenIntent(), c.expected);
        EXPECT_DOUBLE_EQ(state->currentTime(), c.expectedTime);
        EXPECT_EQ(state->isPlaying(), c.expected && c.expected->autoplay);
        // Holds in every row, the one without a request included: recording starts once the
        // opening seek, if there is one, is done.
        EXPECT_TRUE(state->isProgressRecordingArmed());
    }
}

TEST_F(VideoViewerStateTest, EveryOrdinaryRouteResumesTheRememberedPosition) {
    // Each route gets its own file and the same remembered 125 s; only the name handed to the
    // timeline differs.
    for (const char* route : {"browser", "activation", "navigation", "system", "quickViewer"}) {
        SCOPED_TRACE(route);
        const auto item = video(std::string(route) + ".mov");
        remember(item, 125);
        state->beginOrdinaryOpen(item.url, false, route);
        openReady(item, 600);
        ASSERT_TRUE(state->resolvedOpenIntent());
        EXPECT_EQ(state->resolvedOpenIntent()->source, Source::remembered);
        EXPECT_DOUBLE_EQ(state->currentTime(), 125);
        EXPECT_EQ(state->openTimeline().currentRoute(), route);
    }
}

TEST_F(VideoViewerStateTest, ATranscriptJumpIsTimedAsAnOpenAndPlaysFromItsTime) {
    openReady(video("talk.mov"), 600);
    state->seekFromTranscript(30);
    EXPECT_EQ(state->openTimeline().currentRoute(), "transcript");
    // The file was ready before the jump, so the new timeline has this step at once, without
    // another readiness from the player.
    EXPECT_EQ(state->openTimeline().reachedSeconds().count("ready"), 1u);
    EXPECT_DOUBLE_EQ(state->currentTime(), 30);
    EXPECT_TRUE(state->isPlaying());
    // The time playback has to get past before the open counts as advancing. The tick at 30.25
    // does that, and the origin is cleared.
    EXPECT_EQ(state->openAdvanceOrigin(), 30);
    player->completeSeek(true);
    settle();
    tick(30.25);
    EXPECT_EQ(state->openTimeline().reachedSeconds().count("advancing"), 1u);
    EXPECT_FALSE(state->openAdvanceOrigin());
}

TEST_F(VideoViewerStateTest, AnErrorWhileOpeningKeepsTheIndicatorHidden) {
    state->load(video("slow.mov"));
    settle();
    state->setErrorMessage("Something else went wrong.");
    // Goes past the half second after which the indicator would have appeared.
    clock.advance(1);
    EXPECT_FALSE(state->isShowingLoadingIndicator());
    EXPECT_FALSE(state->isAwaitingReadiness());
}

TEST_F(VideoViewerStateTest, RequestsKeepTheNamedTimeAndFollowTheirFile) {
    const auto a = video("a.mov");
    const auto b = video("b.mov");
    // A seek names a time and an autoplay open does not, so the later call must not replace it.
    // The timeline keeps the seek's route too.
    state->setPendingSeek(VideoViewerState::PendingSeek{a.url, 50, false});
    state->beginAutoplayOpen(a.url, "browser");  // the seek wins
    EXPECT_FALSE(state->pendingOrdinaryOpen());
    EXPECT_EQ(state->openTimeline().currentRoute(), "timestamp");

    // The pending seek has to go first, or it would win over the ordinary open just as it did over
    // the autoplay one.
    state->setPendingSeek(std::nullopt);
    state->beginOrdinaryOpen(a.url, false, "system");
    const auto firstOpen = state->openTimeline().openID();
    state->beginOrdinaryOpen(a.url, false, "system");
    EXPECT_EQ(state->openTimeline().openID(), firstOpen);  // begun once

    remember(b, 125);
    openReady(b);  // a's request is dropped; b opens without intent at 0, armed at once
    EXPECT_FALSE(state->pendingOrdinaryOpen());
    EXPECT_FALSE(state->resolvedOpenIntent());
    // b has 125 remembered, but a position is resumed only on request, and the only request was
    // for a.
    EXPECT_DOUBLE_EQ(state->currentTime(), 0);
    EXPECT_TRUE(state->isProgressRecordingArmed());
    // The first tick near 0 replaces the remembered position (a position below 5 s is not kept).
    tick(0.25);
    EXPECT_FALSE(stored(b));

    state->beginOrdinaryOpen(a.url, true, "browser");
    // Cancelling drops the request and also closes its timeline, whose record then says so.
    state->cancelPendingOpen();
    EXPECT_FALSE(state->pendingOrdinaryOpen());
    EXPECT_FALSE(state->openTimeline().openID());
    EXPECT_NE(state->openTimeline().latestRecordJSON().find("\"cancelled\""), std::string::npos);
}

TEST_F(VideoViewerStateTest, ASecondFileWhileTheFirstOpensMakesEveryLateResultOfTheFirstANoOp) {
    const auto a = video("a.mov");
    const auto b = video("b.mov");
    // With neither length nor size known up front, the state has to load both, which leaves
    // results that can arrive late.
    player->setNextItemFacts(kNaN, std::nullopt);
    state->load(a);
    settle();
    // Kept so that a's item can still report after the player has moved on to b's.
    auto* itemA = player->scriptedItem();
    ASSERT_EQ(player->waitingTrackLoads(), 1u);
    clock.advance(0.3);

    player->setNextItemFacts(kNaN, std::nullopt);
    state->load(b);
    settle();
    EXPECT_EQ(state->loadGeneration(), 2);
    itemA->ready();  // a's status
    settle();
    EXPECT_TRUE(state->isAwaitingReadiness());
    // a's readiness came with no length. Had it been taken for b's, a load of the duration would
    // be waiting here.
    EXPECT_EQ(player->waitingDurationLoads(), 0u);
    ASSERT_EQ(player->waitingTrackLoads(), 2u);
    // A size that b never has, so it would show at once if a's result were applied.
    player->completeOldestTrackLoad(VideoPlayer::VideoTrackGeometry{999, 999, {}});  // a's
    settle();
    EXPECT_FALSE(state->pixelSize());
    player->completeOldestTrackLoad(VideoPlayer::VideoTrackGeometry{640, 480, {}});  // b's
    settle();
    EXPECT_EQ(state->pixelSize(), (PixelSize{640, 480}));

    clock.advance(0.3);  // 0.6 s since a, 0.3 s since b: a's indicator timer is gone
    EXPECT_FALSE(state->isShowingLoadingIndicator());
    // 0.55 s since b was loaded, past the half second that counts for b alone.
    clock.advance(0.25);
    EXPECT_TRUE(state->isShowingLoadingIndicator());

    player->makeReady();
    settle();
    EXPECT_FALSE(state->isShowingLoadingIndicator());
    EXPECT_FALSE(state->isAwaitingReadiness());
    // Ready without a duration: the asset's duration is loaded; one for an earlier file would be dropped.
    ASSERT_EQ(player->waitingDurationLoads(), 1u);
    player->completeDurationLoads(95.5);
    settle();
    EXPECT_DOUBLE_EQ(state->duration(), 95.5);
}

TEST_F(VideoViewerStateTest, LateResultsOfAnUnloadedFileChangeNothing) {
    const auto a = video("a.mov");
    player->setNextItemFacts(kNaN, std::nullopt);
    state->load(a);
    settle();
    auto* item = player->scriptedItem();
    state->unload();
    // The item turns ready, its track loads and the indicator's delay runs out, all after the
    // unload. None of them may bring back anything of the file.
    item->ready();
    player->completeTrackLoads(VideoPlayer::VideoTrackGeometry{640, 480, {}});
    settle();
    clock.advance(1);
    EXPECT_FALSE(state->pixelSize());
    EXPECT_FALSE(state->isShowingLoadingIndicator());
    EXPECT_FALSE(state->loadedURL());
}

TEST_F(VideoViewerStateTest, ARotatedTrackGivesSwappedPositiveDimensions) {
    player->setNextItemFacts(60, std::nullopt);
    state->load(video("portrait.mov"));
    settle();
    // The turn maps 1920x1080 to -1080 across and 1920 down. The sign tells only the direction, so
    // the size shown is 1080x1920.
    player->completeTrackLoads(VideoPlayer::VideoTrackGeometry{1920, 1080, MediaDisplayTransform{0, 1, -1, 0}});
    settle();
    EXPECT_EQ(state->pixelSize(), (PixelSize{1080, 1920}));
}

TEST_F(VideoViewerStateTest, AnItemReadyWithinHalfASecondNeverShowsTheIndicator) {
    player->setNextItemFacts(60, PixelSize{640, 360});
    state->load(video("quick.mov"));
    settle();
    clock.advance(0.4);
    player->makeReady();
    settle();
    // 1.4 s since the load, well past the delay: the timer must have ended when the item became
    // ready.
    clock.advance(1);
    // Looks at the notifications and not at the present value, so an indicator that came and went
    // is noticed too.
    EXPECT_FALSE(changed(P::isShowingLoadingIndicator));
}

TEST_F(VideoViewerStateTest, UnloadResetsVolumeAndMuteButANewFileKeepsThem) {
    openReady(video("a.mov"));
    state->setVolume(0.4f);
    state->setMuted(true);
    openReady(video("b.mov"));
    EXPECT_FLOAT_EQ(state->volume(), 0.4f);
    EXPECT_TRUE(state->isMuted());
    // Held in a variable so that both ends of the search belong to the same list.
    const auto calls = player->calls();
    EXPECT_NE(std::find(calls.rbegin(), calls.rend(), "setMuted(true)"), calls.rend());

    state->setImmersive(true);
    state->unload();
    EXPECT_FLOAT_EQ(state->volume(), 1);
    EXPECT_FALSE(state->isMuted());
    EXPECT_FLOAT_EQ(state->lastAudibleVolume(), 1);
    EXPECT_FALSE(state->isImmersive());
    EXPECT_FALSE(state->loadedURL());
    // The defaults reach the player as well, so the next file does not start muted.
    EXPECT_EQ(player->calls().back(), "setMuted(false)");

    // Unloading an empty viewer again finishes no timeline and still applies the defaults.
    const auto records = state->openTimeline().finishedRecords().size();
    // Empties the call log. The setMuted(false) expected below must therefore come from the second
    // unload.
    player->takeCalls();
    state->load(std::nullopt);
    EXPECT_EQ(state->openTimeline().finishedRecords().size(), records);
    EXPECT_EQ(player->calls().back(), "setMuted(false)");

    // An image is no video: the same as no file.
    auto image = video("still.png");
    image.mediaKind = MediaKind::image;
    state->load(image);
    EXPECT_FALSE(state->loadedURL());
}

TEST_F(VideoViewerStateTest, AFailingItemShowsTheMessageWithItsCodeAndDiscardsItsAsset) {
    const auto item = video("broken.mov");
    state->beginAutoplayOpen(item.url, "browser");
    state->load(item);
    settle();
    // Loading put the asset into the cache, so the empty list after the failure means it was
    // discarded.
    ASSERT_EQ(state->sourceAssets()->recent().size(), 1u);
    clock.advance(0.6);
    EXPECT_TRUE(state->isShowingLoadingIndicator());
    player->fail("QtMultimedia", 1);
    settle();
    settle();
    EXPECT_EQ(state->errorMessage(), "This video could not be played.\n\nCode: TVR-MED-0001");
    EXPECT_FALSE(state->isShowingLoadingIndicator());
    EXPECT_FALSE(state->isAwaitingReadiness());
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->isWaitingForReadiness());
    // An autoplay open has a start to go to; after the failure no seek for it may be left waiting.
    EXPECT_EQ(player->waitingSeeks(), 0u);
    EXPECT_TRUE(state->sourceAssets()->recent().empty());
    EXPECT_NE(state->openTimeline().latestRecordJSON().find("\"failed\""), std::string::npos);

    // The same text again runs the reaction again: an asset made meanwhile is discarded too.
    state->sourceAssets()->asset(item.url);
    state->setErrorMessage(state->errorMessage());
    EXPECT_TRUE(state->sourceAssets()->recent().empty());

    // Re-opening the same file keeps the error; another file clears it.
    state->load(item);
    EXPECT_TRUE(state->errorMessage());
    openReady(video("fine.mov"));
    EXPECT_FALSE(state->errorMessage());
}

TEST_F(VideoViewerStateTest, PlayRestartsOnlyAtTheVeryEnd) {
    struct Case {
        double at;
        double expected;
    };
    // The end is taken with a small tolerance: 119.95 is 0.05 s short of 120 and starts over,
    // 119.8 is 0.2 s short and plays on from there.
    for (const Case c : {Case{119.95, 0}, Case{119.8, 119.8}, Case{120, 0}}) {
        SCOPED_TRACE(c.at);
        openReady(video("clip.mov"), 120);
        tick(c.at);
        state->play();
        EXPECT_DOUBLE_EQ(state->currentTime(), c.expected);
        EXPECT_TRUE(state->isPlaying());
        // All cases use one file. Unloading makes the next load a real open and not a reload of
        // the file already shown.
        state->unload();
    }
}

TEST_F(VideoViewerStateTest, SeeksAreClampedAndOnlyTheLatestCompletionApplies) {
    struct Case {
        double duration;
        double target;
        double expected;
    };
    // Without a known length there is no upper limit and 50 stays 50. A target that is no number
    // becomes 0.
    for (const Case c : {Case{120, -3, 0}, Case{120, 9000, 120}, Case{kNaN, 50, 50}, Case{120, kNaN, 0}}) {
        SCOPED_TRACE(c.target);
        openReady(video("seek.mov"), c.duration);
        state->seek(c.target);
        EXPECT_DOUBLE_EQ(state->currentTime(), c.expected);
        state->unload();
    }

    openReady(video("two.mov"), 600);
    state->seek(100);
    tick(3);  // a tick while the seek is in flight leaves the target
    EXPECT_DOUBLE_EQ(state->currentTime(), 100);
    // Takes over from the seek to 100, which is still waiting. From here only the completion of
    // this one counts.
    state->seek(200);
    const auto generation = state->seekGeneration();
    settle();  // the first completion (interrupted) is stale
    EXPECT_EQ(state->pendingTimelineSeek(), generation);
    // Recording stays off while a seek is under way, since the player's position is not yet the
    // one asked for.
    EXPECT_FALSE(state->isProgressRecordingArmed());
    player->completeSeek(true);
    settle();
    EXPECT_FALSE(state->pendingTimelineSeek());
    EXPECT_TRUE(state->isProgressRecordingArmed());
    // The target counts as recorded, so ticks within second 200 have nothing new to record.
    EXPECT_EQ(state->lastRecordedWholeSecond(), 200);
}

TEST_F(VideoViewerStateTest, VolumeAndMuteKeepTheLastAudibleVolume) {
    struct Case {
        const char* name;
        std::vector<std::function<void(VideoViewerState&)>> steps;
        float volume;
        bool muted;
    };
    // In the first row setting 0 does not replace 0.6 as the last audible volume, so unmuting
    // brings 0.6 back. A new model has no earlier volume, so the second row comes back at 1.
    // Values above 1 are cut to 1.
    const Case cases[] = {
        {"0.6, 0, unmute", {[](auto& s) { s.setVolume(0.6f); }, [](auto& s) { s.setVolume(0); }, [](auto& s) { s.setMuted(false); }}, 0.6f, false},
        {"0 then unmute on a new model", {[](auto& s) { s.setVolume(0); }, [](auto& s) { s.setMuted(false); }}, 1, false},
        {"1.7 is 1 and unmutes", {[](auto& s) { s.setMuted(true); }, [](auto& s) { s.setVolume(1.7f); }}, 1, false},
        {"mute keeps the volume", {[](auto& s) { s.setVolume(0.3f); }, [](auto& s) { s.setMuted(true); }}, 0.3f, true},
        {"a non-finite volume is ignored", {[](auto& s) { s.setVolume(0.5f); }, [](auto& s) { s.setVolume(NAN); }}, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings volume, mute and last audible volume back to their defaults, so each row starts
        // like a new model.
        state->unload();
        for (const auto& step : c.steps) step(*state);
        EXPECT_FLOAT_EQ(state->volume(), c.volume);
        EXPECT_EQ(state->isMuted(), c.muted);
    }
}

TEST_F(VideoViewerStateTest, MomentsLoopTheirRangesAndReturnToWhereTheUserWas) {
    openReady(video("moments.mov"), 100);
    // The place to come back to when Moments stop.
    state->seek(70);
    player->completeSeek(true);
    settle();
    // An empty list has nothing to play, so it does not start Moments.
    state->playMoments({});
    EXPECT_FALSE(state->isPlayingMoments());

    state->playMoments({{10, 20}, {40, 45}});
    EXPECT_TRUE(state->isPlayingMoments());
    EXPECT_DOUBLE_EQ(state->currentTime(), 10);
    // A range ends a little before its stated end: 19.9 is still in the first one, while 19.95,
    // 0.05 s short of 20, moves on to the second.
    tick(19.9);
    EXPECT_EQ(state->previewIndex(), 0u);
    tick(19.95);
    EXPECT_EQ(state->previewIndex(), 1u);
    EXPECT_DOUBLE_EQ(state->currentTime(), 40);
    // 0.04 s before the end of the last range, so playback goes round to the first.
    tick(44.96);
    EXPECT_EQ(state->previewIndex(), 0u);
    EXPECT_DOUBLE_EQ(state->currentTime(), 10);
    // A new list while Moments play keeps the first return time.
    state->playMoments({{30, 35}});
    // Still 70, the user's own place, and not the 10 at which Moments were playing when the new
    // list came.
    EXPECT_EQ(state->momentsReturnTime(), 70);

    state->stopPlayingMoments();
    EXPECT_FALSE(state->isPlayingMoments());
    EXPECT_DOUBLE_EQ(state->currentTime(), 70);
    // Stopping goes back to 70 and keeps playing from there, at the normal rate.
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(player->calls().back(), "play(1)");

    // Unlike a stop, a seek or toggle by the user ends Moments without going back: the return time
    // is dropped along with the ranges.
    for (const auto& end : std::vector<std::function<void()>>{[&] { state->seek(5); }, [&] { state->togglePlayback(); }}) {
        state->playMoments({{10, 20}});
        end();
        EXPECT_FALSE(state->isPlayingMoments());
        EXPECT_FALSE(state->momentsReturnTime());
        EXPECT_TRUE(state->previewRanges().empty());
    }
}

TEST_F(VideoViewerStateTest, StepsPauseFirstAndRateAppliesWhilePlaying) {
    openReady(video("step.mov"), 100);
    state->stepFrames(0);
    state->play();
    // Counted before the tick, so the one extra write further down covers the pause that the step
    // brings with it.
    const auto writes = store->durableWriteCount();
    tick(10.25);
    state->stepFrames(1);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(store->durableWriteCount(), writes + 1);
    EXPECT_EQ(player->calls().back(), "step(1)");
    state->setPlaybackRate(2);
    // While paused the rate is only remembered. Passing it to the player here would start
    // playback; the next play() uses it.
    EXPECT_NE(player->calls().back(), "play(2)");
    state->play();
    EXPECT_EQ(player->calls().back(), "play(2)");
    state->setPlaybackRate(0.5f);
    EXPECT_EQ(player->calls().back(), "play(0.5)");
    // A negative rate is refused and the last good one stays.
    state->setPlaybackRate(-1);
    EXPECT_FLOAT_EQ(state->playbackRate(), 0.5f);
}

TEST_F(VideoViewerStateTest, TheRememberedPositionSurvivesTheResumeSeekAndTicksRecordOncePerSecond) {
    const auto item = video("resume.mov");
    remember(item, 125);
    state->beginAutoplayOpen(item.url, "browser");
    player->setNextItemFacts(600, PixelSize{1920, 1080});
    state->load(item);
    settle();
    player->makeReady();
    settle();
    // The seek to 125 is on its way and not yet done, the moment at which a tick could overwrite
    // the remembered position.
    ASSERT_EQ(player->waitingSeeks(), 1u);
    // The player still reports 0. Recorded, it would be under 5 s and wipe out the 125 before
    // playback got there.
    tick(0);  // before the resume seek completes
    EXPECT_EQ(stored(item), 125);
    player->completeSeek(true);
    settle();
    tick(125.25);
    tick(126.5);
    EXPECT_EQ(stored(item), 126.5);
    tick(126.75);  // the same whole second: nothing handed over
    EXPECT_EQ(stored(item), 126.5);

    // A user seek records once at its target; ticks during it record nothing.
    state->seek(300);
    EXPECT_EQ(stored(item), 300);
    // A position from before the jump. The record must stay at the target and not fall back to
    // 127.
    tick(127);
    EXPECT_EQ(stored(item), 300);
    player->completeSeek(true);
    settle();
    // Second 300 was recorded when the seek began, so 300.5 hands over nothing and 301 is the next
    // to count.
    tick(300.5);
    EXPECT_EQ(stored(item), 300);
    tick(301);
    EXPECT_EQ(stored(item), 301);
}

TEST_F(VideoViewerStateTest, DurablePointsWriteAtOnceAndTheEndForgets) {
    const auto a = video("durable.mov");
    const auto b = video("other.mov");
    // Moments at which waiting for the write timer could lose the position, so each has to write
    // at once.
    const std::vector<std::pair<const char*, std::function<void()>>> points{
        {"pause", [&] { state->pause(); }},
        {"toggle while playing", [&] { state->togglePlayback(); }},
        {"switching files", [&] { openReady(b); }},
        {"closing", [&] { state->load(std::nullopt); }},
        {"termination", [&] { state->prepareForTermination(); }},
    };
    for (const auto& [name, act] : points) {
        SCOPED_TRACE(name);
        state->unload();
        // The record of the previous round is removed and that change flushed, so no old write is
        // left to be counted in this round.
        store->forget(a.url);
        store->flush();
        openReady(a, 600);
        state->play();
        tick(42.5);
        const auto writes = store->durableWriteCount();
        // The tick has reached the store but not the disk, so the write counted next comes from
        // the action alone.
        EXPECT_TRUE(store->hasPendingWrite());
        act();
        // Exactly one write, even for switching files, where a second video opens as well.
        EXPECT_EQ(store->durableWriteCount(), writes + 1);
        EXPECT_FALSE(store->hasPendingWrite());
        // A second store on the same folder reads the file itself, which shows that 42.5 is on
        // disk and not just in the first store's memory.
        EXPECT_EQ(VideoPlaybackProgressStore(VideoPlaybackProgressStore::InFolder{folder.path()})
                      .resumePosition(*VideoPlaybackProgressStore::fileIdentity(a.url)),
                  42.5);
    }

    state->unload();
    openReady(a, 600);
    tick(80);
    const auto writes = store->durableWriteCount();
    player->end();
    settle();
    EXPECT_FALSE(state->isPlaying());
    // A video watched to its end has no position to resume. The removal is written at once too, as
    // the next check shows.
    EXPECT_FALSE(stored(a));
    EXPECT_EQ(store->durableWriteCount(), writes + 1);
}

TEST_F(VideoViewerStateTest, AFileWithoutIdentityRecordsNothing) {
    // The file is never created, so it has no identity. The scripted player opens it all the same,
    // and playing, seeking and pausing run as usual.
    const auto ghost = video("ghost.mov", false);
    openReady(ghost, 600);
    state->play();
    tick(30);
    state->seek(100);
    state->pause();
    EXPECT_TRUE(store->records().empty());
    EXPECT_FALSE(state->loadedProgressIdentity());
}

TEST_F(VideoViewerStateTest, ADurationTheItemKnowsFillsAZeroDurationAtTheFirstRecord) {
    player->setNextItemFacts(kNaN, PixelSize{10, 10});
    state->load(video("late.mov"));
    settle();
    // The item learns its length after the load without telling the state, which therefore still
    // has 0.
    player->setItemDuration(321);
    EXPECT_DOUBLE_EQ(state->duration(), 0);
    // Recording needs the length, so this is where the state asks the item for it and keeps the
    // answer.
    state->recordProgress(false);
    EXPECT_DOUBLE_EQ(state->duration(), 321);
}

TEST_F(VideoViewerStateTest, AnUnchangedTickNotifiesNothing) {
    openReady(video("still.mov"), 60);
    tick(12.25);
    // Drops the notifications from opening and from the first tick, so only those of the next
    // ticks are compared.
    changes.clear();
    tick(12.25);
    EXPECT_TRUE(changes.empty());
    tick(12.5);
    // The whole list is compared: a tick that moves the time announces that one property and no
    // other, once.
    EXPECT_EQ(changes, std::vector<PropertyId>{P::currentTime});
}

TEST_F(VideoViewerStateTest, ZoomFollowsFitWithinItsBoundsAndPanStaysInTheOverhang) {
    struct Case {
        const char* name;
        PixelSize pixels;
        VideoViewerSize viewport;
        std::function<void(VideoViewerState&)> act;
        double zoom;
        double fit;
    };
    // Fit is the smaller of the two side ratios: 960/1920 is 0.5 and 600/1080 about 0.56, so 0.5.
    // For 10000x10 in 100x100 it would be 0.01 and is raised to 0.05. The cap on zooming in is 8,
    // or the fit where that is larger: 100x50 in 1200x1200 fits at 12 and stays there. Zooming out
    // from 0.3 stops at 0.25.
    const Case cases[] = {
        {"fit of 1920x1080 in 960x600", {1920, 1080}, {960, 600}, [](auto&) {}, 0.5, 0.5},
        {"fit floor", {10000, 10}, {100, 100}, [](auto&) {}, 0.05, 0.05},
        {"zoom in capped at 8", {1920, 1080}, {960, 600}, [](auto& s) { s.setZoomScale(7); s.zoomIn(); s.zoomIn(); }, 8, 0.5},
        {"zoom in capped at a large fit", {100, 50}, {1200, 1200}, [](auto& s) { s.zoomIn(); s.zoomIn(); }, 12, 12},
        {"zoom out floor", {1920, 1080}, {960, 600}, [](auto& s) { s.setZoomScale(0.3); s.zoomOut(); }, 0.25, 0.5},
        {"a zero viewport is ignored", {1920, 1080}, {960, 600}, [](auto& s) { s.setViewportSize(0, 500); }, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->unload();
        // The memory outlives an unload. Without this the zoom of one case would be applied to the
        // next case's video.
        memory->rememberFit();
        player->setNextItemFacts(60, c.pixels);
        // Set before the load, so the fit can be worked out as soon as the picture size is known.
        state->setViewportSize(c.viewport.width, c.viewport.height);
        state->load(video("zoom.mov"));
        settle();
        c.act(*state);
        EXPECT_DOUBLE_EQ(state->zoomScale(), c.zoom);
        EXPECT_DOUBLE_EQ(state->fitScale(), c.fit);
        EXPECT_EQ(state->viewportSize(), c.viewport);
    }

    // Goes on with the video of the last case, 1920x1080 in a viewport of 960x600.
    state->zoomToActualSize();  // 1920 wide in 960: -480 ... 480
    EXPECT_TRUE(state->canPan());
    state->pan(1000, 0);
    EXPECT_EQ(state->contentOffset(), (VideoViewerPoint{480, 0}));  // 1080 high in 600: 240 overhang
    // From 480 this would lead to -1520 and -1000. Each side stops at half of its overhang, 480
    // and 240.
    state->pan(-2000, -1000);
    EXPECT_EQ(state->contentOffset(), (VideoViewerPoint{-480, -240}));
    // A picture that fits has no overhang, so the offset returns to the middle.
    state->zoomToFit();
    EXPECT_EQ(state->contentOffset(), (VideoViewerPoint{}));
    EXPECT_FALSE(state->canPan());

    // The remembered intent is applied at the next open.
    state->setZoomScale(2);
    EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::custom(2));
    // A smaller picture, so that a zoom of 2 carried over from the last video cannot be mistaken
    // for its fit.
    player->setNextItemFacts(60, PixelSize{320, 240});
    state->load(video("next.mov"));
    settle();
    EXPECT_FALSE(state->isZoomedToFit());
    EXPECT_DOUBLE_EQ(state->zoomScale(), 2);
    EXPECT_EQ(state->contentOffset(), (VideoViewerPoint{}));  // 640 wide in 960: no overhang
}

TEST_F(VideoViewerStateTest, NowPlayingFollowsTheLoadedVideoWhileItIsTheOwner) {
    auto system = std::make_shared<test::RecordingNowPlayingSystem>();
    auto coordinator = std::make_shared<NowPlayingCoordinator>(system);
    state->setNowPlaying(coordinator);
    EXPECT_FALSE(state->nowPlayingTitle());
    openReady(video("Trip.mov"), 60);
    EXPECT_EQ(state->nowPlayingTitle(), "Trip.mov");
    EXPECT_EQ(coordinator->owner(), state);
    EXPECT_DOUBLE_EQ(system->skipInterval, 5);
    EXPECT_TRUE(state->isVideo());

    // From 3 the skip of 5 s back would lead to -2, so it ends at 0; the skip forward then reaches
    // 5.
    tick(3);
    EXPECT_TRUE(coordinator->handle({NowPlayingCommand::Kind::skipBackward}));
    EXPECT_DOUBLE_EQ(state->currentTime(), 0);
    player->completeSeek(true);
    settle();
    EXPECT_TRUE(coordinator->handle({NowPlayingCommand::Kind::skipForward}));
    EXPECT_DOUBLE_EQ(state->currentTime(), 5);
    EXPECT_TRUE(coordinator->handle({NowPlayingCommand::Kind::play}));
    EXPECT_TRUE(state->isPlaying());

    // Another source took over: unloading this one leaves it alone.
    auto other = std::make_shared<test::FakeNowPlayingSource>();
    // Ownership passes to the other source. An unload that gave it up without looking would
    // silence whatever is playing there.
    coordinator->activate(other);
    state->unload();
    EXPECT_EQ(coordinator->owner(), other);
    // Opening a video takes ownership back, and unloading it as the owner gives it up.
    openReady(video("Trip.mov"), 60);
    EXPECT_EQ(coordinator->owner(), state);
    state->unload();
    EXPECT_FALSE(coordinator->owner());
    ASSERT_FALSE(system->published.empty());
    // The last thing published is empty, so the system no longer shows the closed video.
    EXPECT_FALSE(system->published.back());
}

// A file cut short states its whole length, but its pictures end earlier:
// a seek past them stops on the last one, and at the end Play starts over.
TEST_F(VideoViewerStateTest, AFileCutShortSeeksAndPlaysOnlyAsFarAsItsPicturesAreStored) {
    // Replaces the fixture's state by one whose files all claim 10 s but hold pictures only up to
    // 4.92 s.
    makeState(std::make_shared<VideoSourceAssets>(true, [](const std::filesystem::path&) {
        MediaOpenFacts facts;
        facts.opened = facts.hasVideoTrack = true;
        facts.durationSeconds = 10;
        facts.videoDataEndSeconds = 4.92;
        return facts;
    }));
    const auto item = video("cut.mp4");
    // What a player reads as it takes the file.
    state->sourceAssets()->asset(item.url)->facts();
    openReady(item, 10);
    EXPECT_DOUBLE_EQ(state->duration(), 10);
    // The stated length stays what the user sees; this earlier end limits seeking and playing.
    EXPECT_DOUBLE_EQ(state->playableEnd(), 4.92);

    struct Case {
        double target;
        double expected;
        const char* call;
    };
    // 5 lies inside the stated 10 s but past the last picture, so it is limited just as 9000 is.
    const Case cases[] = {
        {5, 4.92, "seekExact(4.92)"}, {9000, 4.92, "seekExact(4.92)"}, {2, 2, "seekExact(2)"}, {-1, 0, "seekExact(0)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Empties the log, so that the comparison below shows one call for each seek and the
        // limited time in it.
        player->takeCalls();
        state->seek(c.target);
        EXPECT_DOUBLE_EQ(state->currentTime(), c.expected);
        EXPECT_EQ(player->calls(), std::vector<std::string>{c.call});
        player->completeSeek(true);
        settle();
        EXPECT_DOUBLE_EQ(state->currentTime(), c.expected);
    }

    // Playing on from the last picture ends there; Play then starts over.
    state->seek(4.92);
    player->completeSeek(true);
    settle();
    state->play();
    tick(4.92);
    player->end();
    settle();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_DOUBLE_EQ(state->currentTime(), 4.92);
    // 4.92 is far from the stated end of 10, so starting over shows that play() measures against
    // the end of the stored pictures.
    state->play();
    EXPECT_DOUBLE_EQ(state->currentTime(), 0);
    EXPECT_TRUE(state->isPlaying());
}

// While the viewer shows "Video Unavailable" nothing plays and play mode
// stays off, however it is asked for; another file plays again.
TEST_F(VideoViewerStateTest, AFileThatCannotPlayTurnsPlaybackAndPlayModeOffAndRefusesThem) {
    const auto item = video("empty.mp4");
    state->beginAutoplayOpen(item.url, "browser");
    state->load(item);
    settle();
    state->setImmersive(true);  // the remembered play mode, applied before the item fails
    state->play();
    // Both must be on before the failure, or finding them off afterwards would prove nothing.
    ASSERT_TRUE(state->isImmersive());
    ASSERT_TRUE(state->isPlaying());
    player->fail("FFmpeg", 0);
    settle();
    settle();
    ASSERT_TRUE(state->errorMessage());
    EXPECT_FALSE(state->canPlay());
    EXPECT_FALSE(state->isImmersive());
    EXPECT_FALSE(state->isPlaying());

    player->takeCalls();
    state->play();
    state->togglePlayback();
    state->setImmersive(true);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->isImmersive());
    // Refused requests must not reach the player at all, not even to be undone afterwards.
    EXPECT_TRUE(player->calls().empty());

    // Opening another file clears the error, and with it the refusal.
    openReady(video("fine.mp4"));
    EXPECT_TRUE(state->canPlay());
    state->setImmersive(true);
    state->play();
    EXPECT_TRUE(state->isImmersive());
    EXPECT_TRUE(state->isPlaying());
}

TEST_F(VideoViewerStateTest, AStateWithoutPlayerStillMovesAndRecords) {
    // Made without services and so without a player. The fixture's player belonged to the state
    // replaced here, so it must not be used in this test.
    state = std::make_shared<VideoViewerState>(memory, store);
    const auto item = video("noplayer.mov");
    state->load(item);
    // No player will ever complete this seek, so the state has to take the new time at once.
    state->seek(40);
    EXPECT_DOUBLE_EQ(state->currentTime(), 40);
    state->play();
    EXPECT_TRUE(state->isPlaying());
    state->setVolume(0.5f);
    EXPECT_FLOAT_EQ(state->volume(), 0.5f);
}

}  // namespace
}  // namespace tovrin
