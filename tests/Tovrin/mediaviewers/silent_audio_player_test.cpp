// The audio viewer model on its real players with no sound device at all
// (the suite runs this binary with no PulseAudio server to find): the file
// plays silently and says so, its time moving, Moments looping and the end
// coming once, as with sound.
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/real_audio_viewer.h"
#include "tests/support/temp_folder.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(SilentAudioPlayerTest, WithoutADeviceTheFilePlaysSilentlyWithItsMomentsAndItsEnd) {
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "this test runs with no sound server";
    test::TempFolder folder;
    const auto tone = folder / "tone.mp3";
    test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=4 " + test::shellQuote(tone.string()));
    test::RealAudioViewer viewer;
    const auto& audio = viewer.audio;

    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(tone.string()));
    audio->load(url);
    ASSERT_TRUE(test::runEventsUntil([&] { return !audio->isLoading(); }));
    ASSERT_EQ(audio->loadedURL(), url) << audio->errorMessage().value_or("");
    EXPECT_TRUE(audio->playsSilently());
    EXPECT_NEAR(audio->duration(), 4, 0.1);

    audio->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= 0.5; })) << "the time never moved";
    EXPECT_TRUE(audio->isPlaying());

    // A Moment plays to its end and loops back to its start.
    audio->playMoments({ClipRange{1.0, 1.5}});
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= 1.25; }));
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() < 1.25; })) << "no loop back";
    EXPECT_GE(audio->currentTime(), 1.0);
    audio->stopPlayingMoments();
    EXPECT_FALSE(audio->isPlayingMoments());

    // One end, at the length.
    audio->seek(3.5);
    audio->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer.opener->ends() > 0; })) << "no end of media";
    EXPECT_EQ(viewer.opener->ends(), 1);
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_EQ(audio->currentTime(), audio->duration());
    EXPECT_TRUE(viewer.reports.empty());

    audio->unload();
    EXPECT_FALSE(audio->playsSilently()) << "nothing loaded, nothing to tell";
}

}  // namespace
}  // namespace tovrin
