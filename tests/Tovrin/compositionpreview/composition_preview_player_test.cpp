// The preview player with a virtual sound clock: loading, superseding,
// stopping, ticks and failures, on injected preparing and on the real
// engine over generated media.
#include "Tovrin/compositionpreview/composition_preview_player.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/preview/preview_decoder.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/support/event_wait.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace tovrin::test {
namespace {

using Player = CompositionPreviewPlayer;
// Shown when playback fails after a successful load. Failures while loading use
// Player::kUnavailableMessage instead, and the tests rely on the two being different.
const std::string kPlayingFailure = "This video could not be played.\n\nCode: TVR-MED-0001";

// A preview without segments has no file to prepare, so loading it never calls the injected
// prepare function or waits at the gate. Its length decides whether the silent clock can be made;
// 0 is refused.
CompositionPreview imagesOnly(double duration) {
    CompositionPreview preview;
    preview.id = Uuid::random();
    preview.duration = duration;
    preview.pictured = true;
    preview.canvas = {64, 32};
    preview.images = {{"/m/p.jpg", 0, duration}};
    return preview;
}

// Plays seconds 1 to 2 of the file from second 1 of the preview. With a duration of 3, that leaves
// one second of black on either side.
CompositionPreview withSegment(const std::string& url, double duration, bool pictured = false) {
    CompositionPreview preview;
    preview.id = Uuid::random();
    preview.duration = duration;
    preview.pictured = pictured;
    preview.outputMedia = MediaComposition::OutputMedia::video;
    preview.canvas = {64, 32};
    preview.segments = {{url, MediaKind::video, {1, 2}, 1, 1}};
    return preview;
}

// Preparing that the test controls: files named "fail" fail, "mute" have no
// sound, and every call passes the gate first.
struct InjectedFiles {
    TestGate gate;
    // Atomic because preparing runs away from the test's thread: load() returns while a call is
    // still blocked at the gate.
    std::atomic<int> calls{0};

    // The prepare function keeps a pointer to this object, so the object has to outlive every
    // player that was given the environment.
    Player::Environment environment(const TempFolder& clocks) {
        Player::Environment e;
        e.prepare = [this](const std::string& url) {
            // Counted before the gate, so a call that is still blocked is already included.
            ++calls;
            gate.pass();
            if (url.find("fail") != std::string::npos) throw MediaReadError(url + " could not be opened as media.");
            const bool mute = url.find("mute") != std::string::npos;
            return PreparedPreviewSource{!mute, true, {64, 32}, {}};
        };
        // The null output is driven by hand: its time moves only when a test calls advance().
        e.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(true); };
        // Silent clocks are created under the test's own folder, which lets a test check that none
        // is left behind.
        e.clockParent = clocks.path();
        // Without the timer, playback moves only when the test calls step(), so the number of
        // steps is under the test's control.
        e.stepsByTimer = false;
        return e;
    }
};

// The spy counts from its creation, so count is the total number of ended loads and not the number
// still to come. Checking it before waiting covers a signal that has already arrived, and a
// timeout returns false instead of hanging.
bool waitForLoad(Player& player, QSignalSpy& ended, int count = 1) {
    while (ended.count() < count)
        if (!ended.wait(test::eventWaitMs())) return false;
    (void)player;
    return true;
}

// Handles what is already queued, then posted events, then whatever those handlers queued in turn.
// Ticks and failures reach the player through the queue, so its state must not be checked before
// this.
void drainEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The order of the members matters. The player's environment refers to clocks and files, so they
// are built before it and destroyed after it, and the spy is attached before any test can start a
// load.
class CompositionPreviewPlayerTest : public ::testing::Test {
protected:
    TempFolder clocks;
    InjectedFiles files;
    Player player{files.environment(clocks)};
    QSignalSpy ended{&player, &Player::loadEnded};
};

TEST_F(CompositionPreviewPlayerTest, ImagesAloneBecomeReadyAgainstTheSilentClockAndPlayToTheEnd) {
    // Preparing, then ready: the player is installed only once preparing ends.
    std::vector<std::pair<bool, bool>> states;  // (preparing, installed) at each change
    QObject::connect(&player, &ObservableObject::changed, [&](PropertyId id) {
        if (id == Player::preparingKey || id == Player::playerKey) states.emplace_back(player.preparing(), player.player() != nullptr);
    });
    player.load(imagesOnly(6), true);
    ASSERT_TRUE(waitForLoad(player, ended));
    // The middle entry shows the order of installation: the player appears while preparing is
    // still true, and only then is preparing cleared.
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {false, true}}));
    EXPECT_FALSE(player.preparing());
    ASSERT_NE(player.player(), nullptr);
    ASSERT_TRUE(player.silentClock());
    EXPECT_TRUE(std::filesystem::exists(player.silentClock()->url()));
    EXPECT_TRUE(player.hasObserver());
    EXPECT_NE(player.diagnostics(), nullptr);
    // No file was prepared, because images have no sound or video to open. That is also why the
    // silent clock has to drive this preview.
    EXPECT_EQ(files.calls, 0);
    auto* playback = player.player();
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_TRUE(playback->plan().instructions.empty());
    EXPECT_EQ(playback->plan().clockURL, player.silentClock()->url().string());

    QSignalSpy end(playback, &PreviewPlayback::reachedEnd);
    double last = 0;
    bool increasing = true;
    // The step limit turns a playback that never ends into a failed check on the end count instead
    // of an endless loop.
    for (int step = 0; step < 400 && end.isEmpty(); ++step) {
        // The clock is moved first because step() follows its time. The factor of 1000 turns
        // milliseconds into microseconds, and draining afterwards lets the queued tick update
        // seconds() before it is compared.
        playback->soundOutput().advance(PreviewPlayback::kStepMilliseconds * 1000);
        playback->step();
        drainEvents();
        // Equal values are allowed, so this only rules out time running backwards. One backward
        // step keeps the flag false for the rest of the loop.
        increasing = increasing && player.seconds() >= last;
        last = player.seconds();
    }
    EXPECT_TRUE(increasing);
    ASSERT_EQ(end.count(), 1);
    EXPECT_DOUBLE_EQ(player.seconds(), 6);
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_FALSE(player.error());

    // Released by stop(): the clock's folder goes with it.
    const auto folder = player.silentClock()->directory();
    player.stop();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(player.player(), nullptr);
    EXPECT_FALSE(player.silentClock());
    EXPECT_EQ(player.seconds(), 0);
}

TEST_F(CompositionPreviewPlayerTest, WithoutAutoplayTheInstalledPlayerWaitsAtZero) {
    player.load(withSegment("/m/a.mov", 3), false);
    ASSERT_TRUE(waitForLoad(player, ended));
    ASSERT_NE(player.player(), nullptr);
    EXPECT_FALSE(player.player()->isPlaying());
    EXPECT_FALSE(player.preparing());
    EXPECT_EQ(player.seconds(), 0);
    // The segment brings its own sound, so no silent clock is needed, and its single file is
    // prepared exactly once.
    EXPECT_FALSE(player.silentClock());
    EXPECT_EQ(files.calls, 1);
}

TEST_F(CompositionPreviewPlayerTest, LoadFailuresShowTheOneSentenceAndJournalNothing) {
    struct Case {
        const char* name;
        CompositionPreview preview;
    };
    // The three cases fail at different points: making the clock, opening the file, and finding
    // that a pictured preview's file has no sound. The user sees the same sentence for all of
    // them.
    const Case cases[] = {
        {"clock refuses 0 s", imagesOnly(0)},
        {"a file cannot be read", withSegment("/m/fail.mov", 3)},
        {"no sound in a pictured preview", withSegment("/m/mute.mov", 3, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The spy keeps counting across the cases, so each one waits for one more than were there
        // before it.
        const int before = int(ended.count());
        player.load(c.preview, true);
        ASSERT_TRUE(waitForLoad(player, ended, before + 1));
        EXPECT_EQ(player.error(), std::optional<std::string>(Player::kUnavailableMessage));
        EXPECT_EQ(player.player(), nullptr);
        EXPECT_FALSE(player.preparing());
        EXPECT_FALSE(player.silentClock());
        for (const auto& record : log.records()) EXPECT_EQ(record.line.find("Failure code="), std::string::npos) << record.line;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clocks.path()), std::filesystem::directory_iterator()), 0);  // the refused clock left nothing
    // A new load clears the message.
    player.load(imagesOnly(1), false);
    // Checked without waiting for the load to end, so the old message has to be cleared by load()
    // itself.
    EXPECT_FALSE(player.error());
}

TEST_F(CompositionPreviewPlayerTest, ASecondLoadSupersedesTheFirst) {
    // The closed gate keeps the first load inside prepare. The second has only images and never
    // reaches the gate, so it can finish while the first is still stuck.
    files.gate.close();
    player.load(withSegment("/m/fail.mov", 3), true);
    ASSERT_TRUE(files.gate.waitForArrivals(1));
    const auto second = imagesOnly(2);
    player.load(second, true);
    ASSERT_TRUE(waitForLoad(player, ended));  // the second installs at once
    ASSERT_NE(player.player(), nullptr);
    const auto* installed = player.player();
    files.gate.open();
    // The first file is one that fails once it is let through. Its late error must neither replace
    // the installed player nor show a message.
    ASSERT_TRUE(waitForLoad(player, ended, 2));  // the first ends, dropped
    EXPECT_EQ(player.player(), installed);
    EXPECT_FALSE(player.error());
    EXPECT_FALSE(player.preparing());
}

TEST_F(CompositionPreviewPlayerTest, StopDuringALoadEndsItWithoutInstalling) {
    files.gate.close();
    player.load(withSegment("/m/a.mov", 3), true);
    ASSERT_TRUE(files.gate.waitForArrivals(1));
    EXPECT_TRUE(player.preparing());
    player.stop();
    // stop() clears preparing at once, although the file call is still blocked at the gate.
    EXPECT_FALSE(player.preparing());
    files.gate.open();
    // The abandoned load still announces its end once the gate opens, so every load() can be
    // waited for, whether or not it installed anything.
    ASSERT_TRUE(waitForLoad(player, ended));
    EXPECT_EQ(player.player(), nullptr);
    EXPECT_FALSE(player.error());
    EXPECT_FALSE(player.preparing());
}

TEST_F(CompositionPreviewPlayerTest, ACancelledLoadEndsWithoutAMessage) {
    files.gate.close();
    auto cancel = player.load(withSegment("/m/a.mov", 3), true);
    ASSERT_TRUE(files.gate.waitForArrivals(1));
    // Requested while prepare is blocked, so preparing then succeeds and the load has to notice
    // the request afterwards. Nothing is installed and, unlike a failure, no message is shown.
    cancel.request_stop();
    files.gate.open();
    ASSERT_TRUE(waitForLoad(player, ended));
    EXPECT_EQ(player.player(), nullptr);
    EXPECT_FALSE(player.error());
    EXPECT_FALSE(player.preparing());
}

TEST_F(CompositionPreviewPlayerTest, StopOnAnIdlePlayerOnlyChangesTheGeneration) {
    QSignalSpy changes(&player, &ObservableObject::changed);
    const auto before = player.generation();
    player.stop();
    // A new generation even when idle means that work begun before the stop can no longer match.
    EXPECT_NE(player.generation(), before);
    for (const auto& args : changes) {
        const int key = args.at(0).toInt();
        // Only the always-announcing bookkeeping may speak.
        EXPECT_TRUE(key == Player::observerKey || key == Player::diagnosticsKey || key == Player::silentClockKey) << key;
    }
}

TEST_F(CompositionPreviewPlayerTest, TicksOfAnOlderGenerationAreDropped) {
    player.load(imagesOnly(3), true);
    ASSERT_TRUE(waitForLoad(player, ended));
    auto* playback = player.player();
    emit playback->ticked(1.25);  // queued to the player
    drainEvents();
    EXPECT_EQ(player.seconds(), 1.25);

    emit playback->ticked(2.5);
    // stop() changes the generation before the queue is drained, so when the 2.5 tick is delivered
    // it no longer matches and the time stays at 0.
    player.stop();  // the tick above is still queued
    drainEvents();
    EXPECT_EQ(player.seconds(), 0);

    // Taken after the stop, so this is the generation now in force: a random id is ignored below,
    // while this one is accepted even with no player installed.
    const auto old = player.generation();
    player.updateSeconds(2, Uuid::random());
    EXPECT_EQ(player.seconds(), 0);
    player.updateSeconds(2, old);
    EXPECT_EQ(player.seconds(), 2);

    QSignalSpy changes(&player, &ObservableObject::changed);
    player.updateSeconds(2, old);  // equal: stored quietly
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(CompositionPreviewPlayerTest, APlayingFailureShowsTheCodedTextPausesAndKeepsThePlayer) {
    player.load(imagesOnly(3), true);
    ASSERT_TRUE(waitForLoad(player, ended));
    auto* playback = player.player();
    ASSERT_TRUE(playback->isPlaying());
    LogCapture log;
    // The failure is sent by hand and also arrives through the queue, so nothing has changed until
    // the events are drained.
    emit playback->playbackFailed("FFmpeg", -5);
    drainEvents();
    EXPECT_EQ(player.error(), kPlayingFailure);
    EXPECT_FALSE(playback->isPlaying());
    // Unlike a failed load, a failure during playback pauses the installed player but does not
    // remove it.
    EXPECT_EQ(player.player(), playback);
    EXPECT_TRUE(player.diagnostics()->didReportCurrentItem());

    // Reported once through the reporter, with the native domain and code.
    auto reported = [&] {
        int lines = 0;
        for (const auto& record : log.records())
            if (record.line.find("code=TVR-MED-0001") != std::string::npos) {
                ++lines;
                EXPECT_NE(record.line.find("nativeDomain=FFmpeg"), std::string::npos) << record.line;
                EXPECT_NE(record.line.find("nativeCode=-5"), std::string::npos) << record.line;
            }
        return lines;
    };
    EXPECT_EQ(reported(), 1);
    // Clearing the message first shows whether the second failure sets it again. The item has
    // already been reported, so there is neither a second log line nor a new message.
    player.setError(std::nullopt);
    emit playback->playbackFailed("FFmpeg", -5);
    drainEvents();
    EXPECT_EQ(reported(), 1);
    EXPECT_FALSE(player.error());
}

TEST(PlaybackFailureDiagnosticTest, TheFailureOfAPlaybackThatFailed) {
    const PlaybackFailureDiagnostic diagnostic{PlaybackFailureDiagnostic::Context::mergeReview, "Qt Multimedia!", 3};
    const auto one = diagnostic.failure();
    EXPECT_EQ(one.code, TovrinErrorCode::playbackFailed);
    EXPECT_STREQ(rawValue(one.code), "TVR-MED-0001");
    EXPECT_EQ(one.operation, TovrinOperationID::mediaPlayback);
    EXPECT_EQ(one.presentation, (TovrinFailurePresentation{"Video Unavailable", "This video could not be played.",
                                                           "Confirm the file is available and try again."}));
    EXPECT_EQ(one.diagnosticContext.nativeErrorDomain(), std::nullopt);  // not an identifier: dropped
    EXPECT_EQ(one.diagnosticContext.nativeErrorCode(), 3);
    // Each call to failure() makes a new correlation id, so a caller that needs one id throughout
    // has to keep the returned value.
    EXPECT_NE(one.correlationID, diagnostic.failure().correlationID);
    const PlaybackFailureDiagnostic plain{PlaybackFailureDiagnostic::Context::videoViewer, "FFmpeg", -1094995529};
    EXPECT_EQ(plain.failure().diagnosticContext.nativeErrorDomain(), "FFmpeg");
}

// The real engine over a generated clip: black, the segment, black.
TEST(CompositionPreviewPlayerMediaTest, PlaysAGeneratedClipIntoTheSinkWithBlackAroundIt) {
    TempFolder folder;
    const auto clip = makePatternClip(folder, "clip.mp4", PatternClip{2, 30, 3});
    // Only the sound output and the timer are replaced here; the file is opened by the player's
    // own default preparing.
    Player::Environment environment;
    environment.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(true); };
    environment.stepsByTimer = false;
    Player player(environment);
    QVideoSink sink;
    player.setVideoSink(&sink);
    QSignalSpy ended(&player, &Player::loadEnded);
    player.load(withSegment(clip.string(), 3), true);
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    ASSERT_NE(player.player(), nullptr) << player.error().value_or("");
    auto* playback = player.player();
    // Collects the segment number of each presented frame, with -1 for black, so the run should
    // start and end with -1 and contain 0 in between.
    std::vector<int> segments;
    QObject::connect(playback, &PreviewPlayback::framePresented, [&](qint64, int segment) { segments.push_back(segment); });
    QSignalSpy end(playback, &PreviewPlayback::reachedEnd);
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    for (int step = 0; step < 2000 && end.isEmpty(); ++step) {
        // The virtual clock keeps to the decoder.
        ASSERT_TRUE(playback->waitForDecoding(playback->currentSeconds() + 0.033, test::eventWait()));
        playback->soundOutput().advance(PreviewPlayback::kStepMilliseconds * 1000);
        playback->step();
        drainEvents();
    }
    ASSERT_EQ(end.count(), 1);
    EXPECT_FALSE(player.error());
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front(), -1);
    EXPECT_EQ(segments.back(), -1);
    EXPECT_NE(std::find(segments.begin(), segments.end(), 0), segments.end());
    EXPECT_GT(frames.count(), 0);
    // Black frames carry the preview's canvas size too, since the last frame shown here is black.
    EXPECT_EQ(sink.videoFrame().size(), QSize(64, 32));
}

// With the default sound output the preview's clock runs whether or not
// the system has a sound device: without one the sound goes nowhere, at
// the pace of a steady clock.
TEST(CompositionPreviewPlayerMediaTest, TheDefaultSoundOutputKeepsTimeWithoutASoundDevice) {
    // With a device present the fallback would not be used, so the test would prove nothing about
    // it.
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound device";
    TempFolder folder;
    const auto clip = makePatternClip(folder, "clip.mp4", PatternClip{2, 30, 3});
    // Uses the default environment, and the test never calls advance() or step(), so the time has
    // to move forward by itself.
    Player player;
    QSignalSpy ended(&player, &Player::loadEnded);
    player.load(withSegment(clip.string(), 3), true);
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    ASSERT_NE(player.player(), nullptr) << player.error().value_or("");
    ASSERT_TRUE(player.player()->isPlaying());
    QElapsedTimer waited;
    waited.start();
    while (player.seconds() < 0.5 && waited.elapsed() < test::eventWaitMs()) QTest::qWait(20);
    EXPECT_GE(player.seconds(), 0.5) << "the preview stood still while playing";
}

}  // namespace
}  // namespace tovrin::test
