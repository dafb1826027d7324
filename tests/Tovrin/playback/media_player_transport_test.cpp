// The least player and its transport with no sound device at all (the
// suite runs this binary with no PulseAudio server to find): a file of sound
// alone plays all the same, its time moving with the clock at the player's
// rate, seeks honoured, a pause holding it, one end at its length and a
// replay from the start; in a player for sound alone and in one for video
// that learns the file has no pictures only once it has loaded.
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/media_player_transport.h"

#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"

#include <QElapsedTimer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

constexpr double kToneSeconds = 4;

// A position read between two readings of the wall clock.
struct Reading {
    qint64 before;
    qint64 position;
    qint64 after;
};

Reading readAt(const QElapsedTimer& wall, const MediaPlayerTransport& transport) {
    const qint64 before = wall.elapsed();
    const qint64 position = transport.position();
    return {before, position, wall.elapsed()};
}

// The clock moved by what the wall clock did between the readings, times the
// rate (a millisecond either way for rounding).
::testing::AssertionResult movedAtRate(const Reading& from, const Reading& to, double rate) {
    const double moved = double(to.position - from.position);
    const double least = rate * double(to.before - from.after) - 2, most = rate * double(to.after - from.before) + 2;
    if (moved >= least && moved <= most) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "moved " << moved << " ms, the wall clock allows " << least << " ... " << most;
}

class SilentPlaybackTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder();
        test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=4 " + test::shellQuote(tone().string()));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static fs::path tone() { return s_folder->path() / "tone.mp3"; }

    static test::TempFolder* s_folder;
};

test::TempFolder* SilentPlaybackTest::s_folder = nullptr;

TEST_P(SilentPlaybackTest, SoundAloneKeepsTimeWithTheClockWithoutADevice) {
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "this test runs with no sound server";
    const bool forVideo = GetParam();
    MediaFilePlayer player({.isVideo = forVideo, .skipInterval = 5});
    const MediaPlayerTransport& transport = player.transport();
    int ends = 0;
    QObject::connect(&transport, &MediaPlayerTransport::ended, [&ends] { ++ends; });

    // Played at once, as tovrin-dev does: a player for video learns only on loading that it has no pictures.
    QElapsedTimer wall;
    wall.start();
    player.load(tone());
    player.play();
    ASSERT_TRUE(test::runEventsUntil([&] { return player.currentTime() >= 0.5; })) << "the time never moved";
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(player.hasAudioOutput());
    EXPECT_EQ(transport.clock(), MediaPlayerTransport::Clock::silent);
    EXPECT_NEAR(player.duration(), kToneSeconds, 0.1);

    const Reading first = readAt(wall, transport);
    ASSERT_TRUE(test::runEventsUntil([&] { return transport.position() >= first.position + 400; }));
    EXPECT_TRUE(movedAtRate(first, readAt(wall, transport), 1));

    // A seek is the position at once and the clock goes on from it.
    const qint64 seekAt = wall.elapsed();
    player.seek(1.5);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);
    const Reading sought = readAt(wall, transport);
    EXPECT_GE(sought.position, 1500);
    EXPECT_LE(sought.position, 1500 + (sought.after - seekAt) + 2);

    // Twice the rate, twice the pace.
    player.setPlaybackRate(2);
    EXPECT_EQ(player.playbackRate(), 2.0f);
    const Reading fast = readAt(wall, transport);
    ASSERT_TRUE(test::runEventsUntil([&] { return transport.position() >= fast.position + 600; }));
    EXPECT_TRUE(movedAtRate(fast, readAt(wall, transport), 2));
    player.setPlaybackRate(1);

    // A pause holds the time.
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const qint64 held = transport.position();
    test::runEventsUntil([] { return false; }, 300);
    EXPECT_EQ(transport.position(), held);

    // One end, at the length, then a play starts over.
    player.seek(kToneSeconds - 0.5);
    player.play();
    ASSERT_TRUE(test::runEventsUntil([&] { return !player.isPlaying(); })) << "no end";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(transport.position(), player.mediaPlayer().duration());
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    const qint64 replayAt = wall.elapsed();
    player.play();
    EXPECT_TRUE(player.isPlaying());
    const Reading replayed = readAt(wall, transport);
    EXPECT_LE(replayed.position, replayed.after - replayAt + 2) << "from the start again";

    // Another file starts from nothing, not playing.
    player.load(tone());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(transport.position(), 0);
}

INSTANTIATE_TEST_SUITE_P(ForSoundAndForVideo, SilentPlaybackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "forVideo" : "forSound"; });

}  // namespace
}  // namespace tovrin
