// The Now Playing coordinator on a recording system and a manual clock: when
// it republishes, what a snapshot holds, where commands go, and how
// activation, deactivation and tracking generations follow the owner.
#include "Tovrin/playback/now_playing_coordinator.h"

#include "tests/Tovrin/playback/now_playing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using test::FakeNowPlayingSource;
using test::ManualClock;
using test::RecordingNowPlayingSystem;

class NowPlayingCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_shared<RecordingNowPlayingSystem>();
        coordinator = std::make_unique<NowPlayingCoordinator>(system, clock.function());
        source = std::make_shared<FakeNowPlayingSource>();
    }

    // Playing at `rate` from `elapsed`, activated and published once.
    void startPlaying(double elapsed, float rate = 1) {
        source->m_time.set(elapsed);
        source->m_rate.set(rate);
        source->m_playing.set(true);
        coordinator->activate(source);
        test::runPostedEvents();
        ASSERT_EQ(system->published.size(), 1u);
        system->published.clear();
    }

    ManualClock clock;
    std::shared_ptr<RecordingNowPlayingSystem> system;
    std::unique_ptr<NowPlayingCoordinator> coordinator;
    std::shared_ptr<FakeNowPlayingSource> source;
};

TEST_F(NowPlayingCoordinatorTest, APositionThatKeepsToTheRateIsNotRepublishedUntilItDriftsPastOneAndAHalfSeconds) {
    struct Case {
        const char* name;
        float rate;
        bool playing;
        double wait;
        double elapsed;  // the source's position after the wait
        bool republished;
    };
    const Case cases[] = {
        {"normal playback", 1, true, 5, 15, false},
        {"exactly 1.5 s ahead", 1, true, 5, 16.5, false},
        {"1.6 s ahead", 1, true, 5, 16.6, true},
        {"1.6 s behind", 1, true, 5, 13.4, true},
        {"a seek of 10 s", 1, true, 0, 20, true},
        {"double speed", 2, true, 5, 20, false},
        {"double speed read as normal", 2, true, 5, 15, true},
        {"paused, position still", 1, false, 30, 10, false},
        {"paused, nudged 1.5 s", 1, false, 30, 11.5, false},
        {"paused, nudged 1.6 s", 1, false, 30, 11.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        source->m_playing.set(c.playing);
        source->m_rate.set(c.rate);
        source->m_time.set(10);
        coordinator->activate(source);
        ASSERT_EQ(system->published.size(), 1u);
        clock.advance(c.wait);
        source->m_time.set(c.elapsed);
        coordinator->refresh();
        EXPECT_EQ(system->published.size(), c.republished ? 2u : 1u);
        if (c.republished) {
            EXPECT_EQ(system->published.back()->elapsed, c.elapsed);
            EXPECT_EQ(coordinator->lastPublished()->at, clock.now);
        }
    }
}

TEST_F(NowPlayingCoordinatorTest, RateDurationTitleAndPlayStateArePublishedAtOnceTheVideoFlagIsNot) {
    struct Case {
        const char* name;
        std::function<void(FakeNowPlayingSource&)> change;
        bool republished;
    };
    const Case cases[] = {
        {"pause", [](FakeNowPlayingSource& s) { s.m_playing.set(false); }, true},
        {"rate", [](FakeNowPlayingSource& s) { s.m_rate.set(1.5f); }, true},
        {"duration", [](FakeNowPlayingSource& s) { s.m_duration.set(61); }, true},
        {"title", [](FakeNowPlayingSource& s) { s.m_title.set("Other"); }, true},
        {"video flag", [](FakeNowPlayingSource& s) { s.m_video = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startPlaying(10);
        c.change(*source);
        coordinator->refresh();
        ASSERT_EQ(system->published.size(), c.republished ? 1u : 0u);
    }
    // A pause publishes rate 0 and the paused state.
    SetUp();
    startPlaying(10, 1.25f);
    source->m_playing.set(false);
    coordinator->refresh();
    ASSERT_EQ(system->published.size(), 1u);
    EXPECT_EQ(system->published[0]->rate, 0.0f);
    EXPECT_FALSE(system->published[0]->isPlaying);
}

TEST_F(NowPlayingCoordinatorTest, ASnapshotReadsLengthsThatAreNotFiniteOrNegativeAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double duration;
        double time;
        double wantDuration;
        double wantElapsed;
    };
    for (const Case& c : {Case{inf, 12, 0, 12}, Case{nan, -3, 0, 0}, Case{-1, nan, 0, 0}, Case{90, inf, 90, 0}}) {
        source->m_duration.set(c.duration);
        source->m_time.set(c.time);
        const auto snapshot = NowPlayingCoordinator::snapshotOf(*source);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->duration, c.wantDuration);
        EXPECT_EQ(snapshot->elapsed, c.wantElapsed);
    }
    source->m_title.set(std::nullopt);
    EXPECT_FALSE(NowPlayingCoordinator::snapshotOf(*source));
}

TEST_F(NowPlayingCoordinatorTest, CommandsGoToTheOwnerAndSkipsUseItsInterval) {
    struct Case {
        NowPlayingCommand command;
        double at;
        std::string call;
    };
    const Case cases[] = {
        {{NowPlayingCommand::Kind::play}, 10, "play"},
        {{NowPlayingCommand::Kind::pause}, 10, "pause"},
        {{NowPlayingCommand::Kind::togglePlayPause}, 10, "toggle"},
        {{NowPlayingCommand::Kind::skipForward}, 3, "seek 8.000000"},
        {{NowPlayingCommand::Kind::skipForward}, 58, "seek 63.000000"},  // not limited by the duration here
        {{NowPlayingCommand::Kind::skipBackward}, 3, "seek 0.000000"},
        {{NowPlayingCommand::Kind::skipBackward}, 12, "seek 7.000000"},
        {NowPlayingCommand::seek(42.5), 3, "seek 42.500000"},
    };
    coordinator->activate(source);
    EXPECT_EQ(system->skipInterval, 5);
    for (const Case& c : cases) {
        source->m_time.set(c.at);
        source->calls.clear();
        EXPECT_TRUE(system->handler(c.command));
        EXPECT_EQ(source->calls, std::vector<std::string>{c.call});
    }
    // A command runs refresh: the seek is published without waiting for tracking.
    system->published.clear();
    EXPECT_TRUE(system->handler(NowPlayingCommand::seek(30)));
    ASSERT_EQ(system->published.size(), 1u);
    EXPECT_EQ(system->published[0]->elapsed, 30);

    // The owner released: the command answers false and nothing runs.
    auto handler = system->handler;
    source.reset();
    EXPECT_FALSE(handler({NowPlayingCommand::Kind::play}));
    coordinator.reset();
    EXPECT_FALSE(handler({NowPlayingCommand::Kind::play}));
}

TEST_F(NowPlayingCoordinatorTest, ActivationAndDeactivationAdvanceTheGenerationOnlyForTheOwner) {
    source->m_title.set(std::nullopt);
    coordinator->activate(source);
    EXPECT_EQ(coordinator->trackingGeneration(), 1u);
    // No title: the display is cleared, nothing is published.
    ASSERT_EQ(system->published.size(), 1u);
    EXPECT_FALSE(system->published[0]);
    EXPECT_FALSE(coordinator->lastPublished());

    // Once a title is there, tracking publishes it on a later turn.
    source->m_title.set("Interview");
    EXPECT_EQ(system->published.size(), 1u);
    test::runPostedEvents();
    ASSERT_EQ(system->published.size(), 2u);
    EXPECT_EQ(system->published[1]->title, "Interview");

    // Another source's deactivation changes nothing.
    auto audio = std::make_shared<FakeNowPlayingSource>("Song", 10, false);
    coordinator->deactivate(audio.get());
    EXPECT_EQ(coordinator->trackingGeneration(), 1u);
    EXPECT_EQ(system->published.size(), 2u);
    EXPECT_TRUE(system->handler);

    // The audio player takes over: its interval, its commands.
    coordinator->activate(audio);
    EXPECT_EQ(coordinator->trackingGeneration(), 2u);
    EXPECT_EQ(system->skipInterval, 10);
    EXPECT_EQ(system->published.back()->title, "Song");
    EXPECT_FALSE(system->published.back()->isVideo);
    // The video player's changes no longer reach the display.
    const auto before = system->published.size();
    source->m_time.set(40);
    source->m_title.set("Changed");
    test::runPostedEvents();
    EXPECT_EQ(system->published.size(), before);

    coordinator->deactivate(audio.get());
    EXPECT_EQ(coordinator->trackingGeneration(), 3u);
    EXPECT_FALSE(system->published.back());
    EXPECT_FALSE(system->handler);
    EXPECT_FALSE(coordinator->owner());
    // Nothing shown and no owner: a refresh leaves the desktop alone.
    const auto cleared = system->published.size();
    coordinator->refresh();
    EXPECT_EQ(system->published.size(), cleared);
}

TEST_F(NowPlayingCoordinatorTest, TrackingRefreshesOncePerTurnAndWhenTheOwnerGoesAway) {
    startPlaying(10);
    // Many changes in one turn: one refresh, which sees the last of them.
    source->m_playing.set(false);
    source->m_time.set(11);
    source->m_time.set(12);
    EXPECT_TRUE(system->published.empty());
    test::runPostedEvents();
    ASSERT_EQ(system->published.size(), 1u);
    EXPECT_EQ(system->published[0]->elapsed, 12);
    // Tracking goes on with the same generation.
    source->m_playing.set(true);
    test::runPostedEvents();
    EXPECT_EQ(system->published.size(), 2u);
    EXPECT_EQ(coordinator->trackingGeneration(), 1u);

    // The owner released without deactivating: the display is cleared,
    // and the command handler stays until the next activation.
    source.reset();
    test::runPostedEvents();
    ASSERT_EQ(system->published.size(), 3u);
    EXPECT_FALSE(system->published[2]);
    EXPECT_TRUE(system->handler);
    EXPECT_FALSE(system->handler({NowPlayingCommand::Kind::play}));
}

}  // namespace
}  // namespace tovrin
