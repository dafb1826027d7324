// The audio viewer model on its real players (Qt Multimedia's FFmpeg back
// end), sound to the suite's private PulseAudio null sink: a short sine file
// made by ffmpeg plays to one end, a sink that appears as a file plays
// silently takes over its sound (and goes and comes back again), and
// `tovrin-dev audio play` does the same from a seek and refuses what it
// cannot play.
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"

#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/private_pulseaudio.h"
#include "tests/support/real_audio_viewer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Must match the duration=1.5 that SetUpTestSuite gives ffmpeg for tone.m4a. The tests compare it
// within 0.1 s because AAC stores sound in whole frames, so the file's length need not be exactly
// 1.5.
constexpr double kToneSeconds = 1.5;

// Each position after the first above the one before it.
::testing::AssertionResult risingWithin(const std::vector<double>& positions, double from, double to) {
    // An empty list passes, so callers first assert how many positions they have.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Both bounds are inclusive: a last position equal to the duration passes.
        if (positions[i] < from || positions[i] > to)
            return ::testing::AssertionFailure() << "position " << positions[i] << " outside " << from << " ... " << to;
        // Strictly rising: with 0.5, 1.0, 1.0 the third entry fails because 1.0 <= 1.0. A tick
        // repeated at the end or a jump back to the start is caught the same way.
        if (i > 0 && positions[i] <= positions[i - 1])
            return ::testing::AssertionFailure() << positions[i] << " after " << positions[i - 1];
    }
    return ::testing::AssertionSuccess();
}

// The media folder is made once per suite and shared through a static pointer, while scratch is
// new for each test because GoogleTest builds a fixture object per test. A derived fixture is a
// suite of its own, so it inherits the set-up and makes the files again.
class AudioPlaybackMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder();
        const fs::path& d = s_folder->path();
        test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=1.5 -c:a aac " + test::shellQuote((d / "tone.m4a").string()));
        // Thirty seconds leaves room for the sink to go and come back twice before the file could
        // end.
        test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=30 " + test::shellQuote((d / "long-tone.mp3").string()));
        // Has a picture track and no sound, so it is a readable media file with nothing for the
        // audio player to play.
        test::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an " +
                        test::shellQuote((d / "picture-only.mp4").string()));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    // Usable only between SetUpTestSuite and TearDownTestSuite, since it dereferences the shared
    // folder.
    static fs::path media(const char* name) { return s_folder->path() / name; }

    static test::TempFolder* s_folder;
    test::TempFolder scratch;
};

test::TempFolder* AudioPlaybackMediaTest::s_folder = nullptr;

TEST_F(AudioPlaybackMediaTest, ASineFilePlaysThroughTheRealPlayerToExactlyOneEnd) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty()) << "the null sink is an output";
    test::RealAudioViewer viewer;
    const auto& audio = viewer.audio;
    const auto& opener = viewer.opener;

    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(media("tone.m4a").string()));
    audio->load(url);
    // Loading also stops when it fails, so the URL check that follows is what tells success from
    // failure, with the model's message as the explanation.
    ASSERT_TRUE(test::runEventsUntil([&] { return !audio->isLoading(); }));
    ASSERT_EQ(audio->loadedURL(), url) << audio->errorMessage().value_or("");
    EXPECT_NEAR(audio->duration(), kToneSeconds, 0.1);
    EXPECT_EQ(audio->currentTime(), 0);

    std::vector<double> positions;
    // Connected after the load, so the list holds only times announced from here on and the
    // starting 0 of the load is not among them.
    QObject::connect(audio.get(), &ObservableObject::changed, [&](PropertyId id) {
        if (id == AudioViewerProperty::currentTime) positions.push_back(audio->currentTime());
    });
    audio->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return opener->ends() > 0; })) << "no end of media";
    // Long enough for a second end, or a tick after the end, to show.
    test::runEventsUntil([] { return false; }, 750);
    // Means something only after the extra 750 ms of events; checked straight after the first end,
    // a second one could still be on its way.
    EXPECT_EQ(opener->ends(), 1);
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_FALSE(audio->isProgressTimerRunning());
    // Exact equality on purpose: the model must take the duration itself as its time, not stay at
    // the last tick before it.
    EXPECT_EQ(audio->currentTime(), audio->duration()) << "the model is at its end";
    ASSERT_GE(positions.size(), 3u) << "ticks while playing, then the end";
    EXPECT_TRUE(risingWithin(positions, 0, audio->duration()));
    EXPECT_LT(positions.front(), audio->duration()) << "a tick before the end";

    // The player has rewound once stopped at its end; a pause keeps the end.
    audio->pause();
    // Would fail if pausing copied the rewound player's time into the model.
    EXPECT_EQ(audio->currentTime(), audio->duration());
    EXPECT_TRUE(viewer.reports.empty());
    audio->unload();
}

// The sink goes and comes back as the player runs.
class SinkComingAndGoingTest : public AudioPlaybackMediaTest {
protected:
    // Runs even when an ASSERT leaves the test between removing and adding the sink, so a failure
    // here does not leave later tests without an output.
    void TearDown() override {
        if (QMediaDevices::audioOutputs().isEmpty()) {
            EXPECT_TRUE(test::PrivatePulseAudio::addSink()) << "the sink for the other tests";
        }
    }
    static bool noDevice() { return QMediaDevices::audioOutputs().isEmpty(); }
};

TEST_F(SinkComingAndGoingTest, ASinkThatAppearsTakesOverTheSoundWithoutReopeningAndTheTimeMovesThroughout) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    ASSERT_TRUE(test::PrivatePulseAudio::removeSink());
    // Qt learns of the removal through events. Opening the viewer before its list is empty could
    // give the player an output and spoil the silent start.
    ASSERT_TRUE(test::runEventsUntil(noDevice)) << "the server still lists an output";
    test::RealAudioViewer viewer;
    const auto& audio = viewer.audio;
    audio->load(QUrl::fromLocalFile(QString::fromStdString(media("long-tone.mp3").string())));
    ASSERT_TRUE(test::runEventsUntil([&] { return !audio->isLoading(); }));
    ASSERT_TRUE(audio->player()) << audio->errorMessage().value_or("");
    // Kept only to compare addresses later: the same pointer after each switch shows that the
    // player was not replaced.
    const AudioPlayer* const opened = audio->player();
    EXPECT_TRUE(audio->playsSilently());

    // Silent, and moving.
    audio->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= 0.5; })) << "the time never moved";
    // Asks the server itself, so silence is not taken on the model's word alone.
    EXPECT_TRUE(test::PrivatePulseAudio::streams().empty());

    // The sink appears: the same player sounds into it, from where the time was.
    ASSERT_TRUE(test::PrivatePulseAudio::addSink());
    ASSERT_TRUE(test::runEventsUntil([&] { return !audio->playsSilently(); })) << "the new output was not taken";
    // A fresh base for the next wait: if the switch comes at 0.7 s, the time must reach 1.2 s with
    // sound.
    const double atSwitch = audio->player()->currentTime();
    EXPECT_GE(atSwitch, 0.5) << "not back to the start";
    EXPECT_EQ(audio->player(), opened) << "not reopened";
    EXPECT_TRUE(audio->isPlaying());
    // The model can leave its silent state before the stream is listed by the server, hence a
    // separate wait.
    ASSERT_TRUE(test::runEventsUntil([] { return !test::PrivatePulseAudio::streams().empty(); })) << "no stream reached the server";
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= atSwitch + 0.5; })) << "the time stood still with sound";

    // It goes while paused (one going from under a playing stream stops Qt 6.4's PulseAudio for the
    // process): the time holds, then moves silently; it comes back and sounds again.
    audio->pause();
    const double paused = audio->currentTime();
    ASSERT_TRUE(test::PrivatePulseAudio::removeSink());
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->playsSilently(); })) << "the lost output was kept";
    // Exact, since a paused player must not move when its output is lost.
    EXPECT_EQ(audio->player()->currentTime(), paused);
    audio->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= paused + 0.5; })) << "the time stood still without sound";
    ASSERT_TRUE(test::PrivatePulseAudio::addSink());
    ASSERT_TRUE(test::runEventsUntil([&] { return !audio->playsSilently(); })) << "the output that came back was not taken";
    ASSERT_TRUE(test::runEventsUntil([] { return !test::PrivatePulseAudio::streams().empty(); })) << "no stream the second time";
    const double again = audio->currentTime();
    ASSERT_TRUE(test::runEventsUntil([&] { return audio->currentTime() >= again + 0.5; })) << "the time stood still with sound again";
    EXPECT_EQ(audio->player(), opened);
    // Losing and regaining an output is not a failure the user should hear of.
    EXPECT_TRUE(viewer.reports.empty());
    audio->unload();
}

TEST_F(AudioPlaybackMediaTest, TheToolPlaysFromASeekToOneEndAndRefusesWhatItCannotPlay) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    const fs::path tool = scratch.path();
    // The offscreen platform lets the tool run without a display, and its runtime files go to this
    // test's own folder.
    const std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", tool.string()}};
    const auto played = test::runTovrinDev({"audio", "play", media("tone.m4a").string(), "--seek", "0.5"}, env, tool);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto out = nlohmann::json::parse(played.out);
    EXPECT_TRUE(out["audioOutput"].is_string()) << "played to the private sink: " << out.dump();
    const double duration = out["duration"].get<double>();
    EXPECT_NEAR(duration, kToneSeconds, 0.1);
    const auto positions = out["positions"].get<std::vector<double>>();
    // At least one tick and the end; with fewer, the rising check below would prove little.
    ASSERT_GE(positions.size(), 2u) << out.dump();
    EXPECT_LT(positions.front(), duration) << "a tick before the end";
    // The lower bound of 0.5 fails a run that began at 0 and ignored the seek.
    EXPECT_TRUE(risingWithin(positions, 0.5, duration)) << "from the seek on";
    EXPECT_EQ(out["ended"], true);
    EXPECT_EQ(out["endsOfMedia"], 1);
    EXPECT_EQ(out["finalTime"].get<double>(), duration);

    struct Refused {
        const char* what;
        std::vector<std::string> args;
        // True where the tool still prints a JSON report on standard output, which is then
        // checked; for the others only the exit code and the error text are.
        bool reportsTheFailure;
    };
    const std::vector<Refused> refusals = {
        {"a file without sound", {"audio", "play", media("picture-only.mp4").string()}, true},
        {"a missing file", {"audio", "play", (tool / "missing.m4a").string()}, false},
        {"--for 0", {"audio", "play", media("tone.m4a").string(), "--for", "0"}, false},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.what);
        const auto result = test::runTovrinDev(r.args, env, tool);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_FALSE(result.err.empty()) << "says why";
        // Must come before the parse, which throws on output that is not JSON.
        if (!r.reportsTheFailure) continue;
        const auto report = nlohmann::json::parse(result.out);
        EXPECT_EQ(report["errorMessage"], "This audio file could not be played.\n\nCode: TVR-MED-0001");
        // An ASSERT, because the next line reads the first entry.
        ASSERT_EQ(report["failures"].size(), 1u);
        EXPECT_EQ(report["failures"][0]["code"], "TVR-MED-0001");
    }
}

}  // namespace
}  // namespace tovrin
