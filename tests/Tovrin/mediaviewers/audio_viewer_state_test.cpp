// The audio viewer model over scripted players and a timer the test fires:
// load generations, pending seeks, seeking, volume and mute, Moments
// looping, the end of a file, replaced players, failures, playing silently
// without a sound device and Now Playing.
#include "Tovrin/mediaviewers/audio_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"
#include "tests/Tovrin/playback/now_playing_test_support.h"
#include "tests/support/scripted_audio_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tovrin {
namespace {

// Drives an AudioViewerState over a bench that hands it scripted players and a timer, so nothing
// opens, plays or ticks until a test says so. A load leaves an open waiting; completeOpen or
// failOpen then settles it, which lets results arrive late or after a newer load. Playback moves
// when a test moves the player, and the model learns of it at the next fired timer tick or from
// the player's own end signal. The viewer also registers with a Now Playing coordinator, whose
// recording system keeps what was published and the handler for commands.
QUrl fileURL(const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString("/media/" + name)); }

// Id and url hold the same plain path that fileURL turns into a file URL, so a test can compare
// loadedURL() with fileURL(name) for the item it loaded.
FileItem item(const std::string& name, MediaKind kind = MediaKind::audio) {
    FileItem i;
    i.id = i.url = "/media/" + name;
    i.displayName = name;
    i.mediaKind = kind;
    return i;
}

// Gives each test a fresh model, bench and coordinator. Members are destroyed in reverse order of
// declaration, so the model goes first, while the bench and the coordinator it works with still
// exist.
class AudioViewerStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_audio = std::make_shared<AudioViewerState>(m_bench.services());
        m_audio->setNowPlaying(m_coordinator);
    }

    // Opens name and installs a player of that length.
    test::ScriptedAudioPlayer& loaded(const std::string& name, double duration = 60) {
        m_audio->load(item(name));
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // reference; hence the EXPECT.
        EXPECT_TRUE(m_bench.completeOpen(duration));
        EXPECT_EQ(m_audio->loadedURL(), fileURL(name));
        return *m_bench.lastPlayer();
    }
    // The timer's tick after the player moved to seconds.
    void tickAt(double seconds) {
        // The player has to move before the timer fires, because the tick samples the player's
        // position. The ASSERT below leaves this helper but not the test that called it.
        m_bench.lastPlayer()->moveTo(seconds);
        ASSERT_TRUE(m_bench.fireTimer()) << "the timer runs while playing";
    }
    // Matches a whole entry such as "a.m4a stop" anywhere in the bench's record; it says nothing
    // about order or how often the call was made.
    bool callMade(const std::string& call) const {
        return std::find(m_bench.calls.begin(), m_bench.calls.end(), call) != m_bench.calls.end();
    }

    test::ScriptedAudioBench m_bench;
    std::shared_ptr<test::RecordingNowPlayingSystem> m_system = std::make_shared<test::RecordingNowPlayingSystem>();
    // Built from m_system, which therefore has to be declared above it.
    std::shared_ptr<NowPlayingCoordinator> m_coordinator = std::make_shared<NowPlayingCoordinator>(m_system);
    std::shared_ptr<AudioViewerState> m_audio;
};

TEST_F(AudioViewerStateTest, AFreshFileStartsPausedAtZeroAtNormalSpeedWithVolumeCarriedOver) {
    loaded("a.m4a");
    // Volume and rate both leave their defaults here, so that the checks on b can tell the value
    // that is carried over (0.4) from the one that is reset (2 back to 1).
    m_audio->setVolume(0.4f);
    m_audio->setPlaybackRate(2);
    m_audio->play();
    auto& b = loaded("b.m4a", 30);
    EXPECT_EQ(m_audio->duration(), 30);
    EXPECT_EQ(m_audio->currentTime(), 0);
    EXPECT_FALSE(m_audio->isPlaying());
    EXPECT_EQ(m_audio->playbackRate(), 1);
    // Read from the new player and not from the model: the carried volume must actually reach b.
    EXPECT_FLOAT_EQ(b.volume(), 0.4f);
    EXPECT_FALSE(m_bench.timerRunning()) << "a paused viewer makes no refreshes";
    EXPECT_TRUE(callMade("a.m4a stop")) << "the replaced player is silenced before it goes";
    EXPECT_EQ(m_coordinator->owner().get(), m_audio.get());
    EXPECT_EQ(m_audio->nowPlayingTitle(), "b.m4a");
}

TEST_F(AudioViewerStateTest, TwoQuickLoadsInstallOnlyTheSecondAndAStaleFailureReportsNothing) {
    struct Case {
        const char* name;
        bool firstFails;
    };
    for (const Case c : {Case{"first succeeds late", false}, Case{"first fails late", true}}) {
        SCOPED_TRACE(c.name);
        // The previous pass ends with b.m4a loaded. Without this unload, the check that nothing is
        // installed after the first result would see that file.
        m_audio->unload();
        m_bench.reports.clear();
        m_audio->load(item("a.m4a"));
        m_audio->load(item("b.m4a"));
        EXPECT_TRUE(m_audio->isLoading());
        // The bench settles the oldest waiting open first, so this result belongs to a.m4a
        // although b.m4a has already been asked for.
        if (c.firstFails)
            ASSERT_TRUE(m_bench.failOpen());
        else
            ASSERT_TRUE(m_bench.completeOpen(10));
        EXPECT_EQ(m_audio->loadedURL(), std::nullopt) << "the first result is dropped";
        EXPECT_EQ(m_audio->errorMessage(), std::nullopt);
        EXPECT_TRUE(m_bench.reports.empty());
        // The lengths differ, 10 for the first open and 20 for the second, so the duration shows
        // whose result was installed.
        ASSERT_TRUE(m_bench.completeOpen(20));
        EXPECT_EQ(m_audio->loadedURL(), fileURL("b.m4a"));
        EXPECT_EQ(m_audio->duration(), 20);
        EXPECT_FALSE(m_audio->isLoading());
    }
    // An unload also makes a running open stale.
    m_audio->load(item("c.m4a"));
    m_audio->unload();
    // This failure belongs to the open of c.m4a, which the unload has made stale, so it must
    // neither be reported nor change the empty state.
    ASSERT_TRUE(m_bench.failOpen());
    EXPECT_TRUE(m_bench.reports.empty());
    EXPECT_EQ(m_audio->loadedURL(), std::nullopt);
}

TEST_F(AudioViewerStateTest, TheLoadedFileAgainKeepsThePlayerAndPositionAndAppliesItsPendingSeek) {
    auto& a = loaded("a.m4a");
    m_audio->seek(12);
    m_audio->play();
    // Gives up ownership by hand, so that the later owner check proves the repeated load took it
    // back.
    m_coordinator->deactivate(m_audio.get());
    // Autoplay is false here while the file is playing: the flag can start playback but does not
    // pause it, so the model must still be playing at 40.
    m_audio->setPendingSeek(AudioViewerState::PendingSeek{fileURL("a.m4a"), 40, false});
    m_audio->load(item("a.m4a"));
    EXPECT_EQ(m_bench.pendingOpens(), 0u) << "no second open";
    // Compares addresses: it has to be the same player object, not a new one for the same file.
    EXPECT_EQ(m_bench.lastPlayer(), &a);
    EXPECT_EQ(m_audio->currentTime(), 40);
    EXPECT_TRUE(m_audio->isPlaying()) << "the playing state stays";
    EXPECT_EQ(m_audio->pendingSeek(), std::nullopt);
    EXPECT_EQ(m_coordinator->owner().get(), m_audio.get()) << "Now Playing is taken again";
    m_audio->load(item("a.m4a"));
    EXPECT_EQ(m_audio->currentTime(), 40) << "without a pending seek the position stays";
}

TEST_F(AudioViewerStateTest, PendingSeeksApplyToTheirOwnFileOnly) {
    struct Case {
        const char* name;
        std::string seekFile;
        bool autoplay;
        double time;
        bool playing;
    };
    // The expected time also selects the seek asked for: a case expecting 60 asks for 500, past
    // the end of the 60-second file, and the others ask for 25. In the first case neither the
    // position nor the autoplay may leak from other.m4a into a.m4a.
    for (const Case& c : {Case{"another file's seek is discarded", "other.m4a", true, 0, false},
                          Case{"this file's seek, paused", "a.m4a", false, 25, false},
                          Case{"this file's seek with autoplay", "a.m4a", true, 25, true},
                          Case{"beyond the end lands at the end", "a.m4a", false, 60, false}}) {
        SCOPED_TRACE(c.name);
        // Loading a file that is already loaded starts no open, so without the unload completeOpen
        // in loaded() would have nothing to settle from the second pass on.
        m_audio->unload();
        m_audio->setPendingSeek(
            AudioViewerState::PendingSeek{fileURL(c.seekFile), c.time == 60 ? 500.0 : 25.0, c.autoplay});
        loaded("a.m4a");
        EXPECT_EQ(m_audio->pendingSeek(), std::nullopt);
        EXPECT_EQ(m_audio->currentTime(), c.time);
        EXPECT_EQ(m_audio->isPlaying(), c.playing);
        EXPECT_EQ(m_bench.timerRunning(), c.playing);
    }
}

TEST_F(AudioViewerStateTest, SeeksAreHeldWithinTheFileAndNeedAPlayer) {
    m_audio->seek(5);
    EXPECT_EQ(m_audio->currentTime(), 0) << "nothing loaded";
    auto& a = loaded("a.m4a");
    struct Case {
        double to;
        double lands;
    };
    // The order matters: 12.5 comes last and is the position the NaN check below expects to find
    // unchanged.
    for (const Case c : {Case{-5, 0}, Case{10000, 60}, Case{12.5, 12.5}}) {
        m_audio->seek(c.to);
        EXPECT_EQ(m_audio->currentTime(), c.lands) << c.to;
        EXPECT_EQ(a.currentTime(), c.lands) << c.to;
    }
    // Comparisons with NaN are false, so a plain range check can let it through; the model has to
    // ignore the seek and stay at 12.5.
    m_audio->seek(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m_audio->currentTime(), 12.5);
    EXPECT_FALSE(m_audio->isPlaying()) << "a seek does not start playback";
}

TEST_F(AudioViewerStateTest, VolumeAndMuteFollowTheirRules) {
    auto& a = loaded("a.m4a");
    struct Step {
        const char* what;
        std::function<void(AudioViewerState&)> act;
        float volume;
        bool muted;
        // What the player itself is given: 0 while muted, even when the model's volume is still
        // 0.4.
        float playerVolume;
    };
    // The steps run in order on one model, each from the state the last one left. Setting 0 does
    // not overwrite the remembered audible volume: after 0.4, mute and 0, an unmute brings back
    // 0.4. Inserting or moving a step can change what later ones should expect.
    const std::vector<Step> steps = {
        {"volume 0 mutes", [](AudioViewerState& s) { s.setVolume(0); }, 0, true, 0},
        {"unmuting at 0 restores the last audible volume (1)", [](AudioViewerState& s) { s.setMuted(false); }, 1, false, 1},
        {"0.4 remembered", [](AudioViewerState& s) { s.setVolume(0.4f); }, 0.4f, false, 0.4f},
        {"mute keeps the volume", [](AudioViewerState& s) { s.setMuted(true); }, 0.4f, true, 0},
        {"unmute restores 0.4", [](AudioViewerState& s) { s.setMuted(false); }, 0.4f, false, 0.4f},
        {"muted, then 0", [](AudioViewerState& s) { s.setMuted(true); s.setVolume(0); }, 0, true, 0},
        {"unmute at 0 restores 0.4", [](AudioViewerState& s) { s.setMuted(false); }, 0.4f, false, 0.4f},
        {"0.7 while muted unmutes", [](AudioViewerState& s) { s.setMuted(true); s.setVolume(0.7f); }, 0.7f, false, 0.7f},
        {"1.7 is held to 1", [](AudioViewerState& s) { s.setVolume(1.7f); }, 1, false, 1},
        {"NaN is not stored and does not mute",
         [](AudioViewerState& s) { s.setVolume(std::numeric_limits<float>::quiet_NaN()); }, 1, false, 1},
    };
    for (const Step& step : steps) {
        step.act(*m_audio);
        EXPECT_FLOAT_EQ(m_audio->volume(), step.volume) << step.what;
        EXPECT_EQ(m_audio->isMuted(), step.muted) << step.what;
        EXPECT_FLOAT_EQ(a.volume(), step.playerVolume) << step.what;
    }
    // Any value but 1 would do; it makes the reset on unload visible.
    m_audio->setVolume(0.3f);
    m_audio->unload();
    EXPECT_FLOAT_EQ(m_audio->volume(), 1) << "an unload sets the volume back";
    EXPECT_FALSE(m_audio->isMuted());
}

TEST_F(AudioViewerStateTest, MomentsLoopUntilStoppedThenPlaybackReturnsAndPlays) {
    m_audio->playMoments({{10, 12}});
    EXPECT_FALSE(m_audio->isPlayingMoments()) << "nothing loaded";
    loaded("a.m4a");
    m_audio->playMoments({});
    EXPECT_FALSE(m_audio->isPlayingMoments()) << "no ranges";

    // 42 lies outside all the ranges used below, so a return to it cannot be confused with a
    // position inside a Moment.
    m_audio->seek(42);  // paused at 42
    m_audio->playMoments({{10, 12}, {30, 31}});
    EXPECT_TRUE(m_audio->isPlayingMoments());
    EXPECT_EQ(m_audio->currentTime(), 10);
    EXPECT_TRUE(m_audio->isPlaying());
    struct Tick {
        double at;
        double lands;
        int index;
    };
    // A range is left slightly before its end. With {10, 12}, 11.9 stays and 11.95 jumps to 30,
    // the start of the next range; with {30, 31}, 30.95 wraps round to 10 and index 0. The last
    // tick shows that the loop goes on after wrapping.
    for (const Tick t : {Tick{11.9, 11.9, 0}, Tick{11.95, 30, 1}, Tick{30.9, 30.9, 1}, Tick{30.95, 10, 0},
                         Tick{11.96, 30, 1}}) {
        tickAt(t.at);
        EXPECT_EQ(m_audio->currentTime(), t.lands) << t.at;
        EXPECT_EQ(m_audio->previewIndex(), t.index) << t.at;
        EXPECT_EQ(m_bench.lastPlayer()->currentTime(), t.lands) << "the player moves with the model";
    }
    // A second call keeps the first return point.
    m_audio->playMoments({{5, 6}});
    // The position was 30 when the second call came; taking a new return point there would lose
    // the place the user left.
    EXPECT_EQ(m_audio->momentsReturnTime(), 42);
    m_audio->pause();
    m_audio->stopPlayingMoments();
    EXPECT_FALSE(m_audio->isPlayingMoments());
    EXPECT_EQ(m_audio->currentTime(), 42);
    EXPECT_TRUE(m_audio->isPlaying()) << "playback resumes at the return point even after a pause";
    EXPECT_TRUE(m_audio->previewRanges().empty());

    // A seek or a toggle ends them without returning.
    for (const auto& end : std::vector<std::function<void()>>{[&] { m_audio->seek(3); },
                                                               [&] { m_audio->togglePlayPause(); }}) {
        // On the first pass playback stands at 42, so that is the return point this call records.
        // The seek to 3 must drop it, or the later stop would jump back to 42.
        m_audio->playMoments({{10, 12}});
        end();
        EXPECT_FALSE(m_audio->isPlayingMoments());
        EXPECT_EQ(m_audio->momentsReturnTime(), std::nullopt);
        EXPECT_NE(m_audio->currentTime(), 42);
        m_audio->stopPlayingMoments();
        EXPECT_NE(m_audio->currentTime(), 42) << "nothing to return to";
    }
}

TEST_F(AudioViewerStateTest, ProgressTicksSampleThePlayerAndStopWithIt) {
    auto& a = loaded("a.m4a", 10);
    m_audio->play();
    a.advance(2.5);
    ASSERT_TRUE(m_bench.fireTimer());
    EXPECT_EQ(m_audio->currentTime(), 2.5);
    // Past the 10-second length, so the player holds at 10. The model has not heard of it yet; the
    // next tick reads the final position, sees the stopped player and ends the timer.
    a.advance(100);  // ran off the end and stopped
    ASSERT_TRUE(m_bench.fireTimer());
    EXPECT_EQ(m_audio->currentTime(), 10);
    EXPECT_FALSE(m_audio->isPlaying());
    EXPECT_FALSE(m_bench.timerRunning()) << "the timer stops itself when the player stops";
    m_audio->play();
    m_audio->pause();
    EXPECT_FALSE(m_bench.timerRunning());
    // fireTimer gives false when no timer is running, which confirms the pause cancelled it.
    EXPECT_FALSE(m_bench.fireTimer());
}

TEST_F(AudioViewerStateTest, TheEndOfTheInstalledPlayerEndsTheFileAndAReplacedPlayersEndIsIgnored) {
    auto& a = loaded("a.m4a", 60);
    m_audio->play();
    // No tick is fired here: the end signal alone has to set the position to the full 60, clear
    // the playing state and stop the timer.
    a.finish();
    EXPECT_EQ(m_audio->currentTime(), 60);
    EXPECT_FALSE(m_audio->isPlaying());
    EXPECT_FALSE(m_bench.timerRunning());

    // a's end is queued before b replaces it, and arrives after.
    m_audio->seek(5);
    m_audio->play();
    m_audio->load(item("b.m4a"));
    ASSERT_TRUE(m_bench.completeOpen(90));
    m_audio->seek(7);
    m_audio->play();
    // Delivers the end of a, which b has replaced. Taken for b's own end, it would move the
    // position from 7 to 90 and stop playback.
    ASSERT_TRUE(m_bench.finishReleased());
    EXPECT_EQ(m_audio->loadedURL(), fileURL("b.m4a"));
    EXPECT_EQ(m_audio->currentTime(), 7) << "b is untouched";
    EXPECT_TRUE(m_audio->isPlaying());
    EXPECT_TRUE(m_bench.timerRunning());
}

// Qt's player rewinds to 0 once it has stopped at its end; a pause then
// (the o key pauses before it marks) must not take that for the position.
TEST_F(AudioViewerStateTest, APauseReadsThePositionOnlyFromARunningPlayer) {
    struct Case {
        const char* what;
        // Runs between play and pause, with no timer tick, so the pause itself has to find the
        // right position.
        std::function<void(test::ScriptedAudioPlayer&)> before;
        double time;
    };
    const std::vector<Case> cases = {
        {"playing: the player's position", [](test::ScriptedAudioPlayer& p) { p.moveTo(12.5); }, 12.5},
        {"ended, then rewound by the player",
         [](test::ScriptedAudioPlayer& p) {
             // The end signal puts the model at 60 before the player goes back to 0. A pause that
             // read the stopped player would then show 0.
             p.finish();
             p.moveTo(0);
         },
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_audio->unload();
        auto& a = loaded("a.m4a", 60);
        // Neither expected result is 42, so a pause that left the old position in place would
        // fail.
        m_audio->seek(42);
        m_audio->play();
        c.before(a);
        m_audio->pause();
        EXPECT_EQ(m_audio->currentTime(), c.time);
        EXPECT_FALSE(m_audio->isPlaying());
        EXPECT_FALSE(m_bench.timerRunning());
    }
}

TEST_F(AudioViewerStateTest, AFileThatCannotBePlayedIsReportedOnceAndLeavesAnEmptyState) {
    loaded("a.m4a");
    // Volume and rate are moved off 1 so that the checks after the failure can show both were set
    // back.
    m_audio->setVolume(0.5f);
    m_audio->setPlaybackRate(1.5f);
    m_audio->load(item("broken.m4a"));
    EXPECT_EQ(m_audio->loadedURL(), fileURL("a.m4a")) << "the previous file stays while the next opens";
    ASSERT_TRUE(m_bench.failOpen("FFmpeg", -1094995529));
    // An ASSERT, since the next line takes a reference to the first report and must not index an
    // empty list.
    ASSERT_EQ(m_bench.reports.size(), 1u);
    const TovrinFailure& f = m_bench.reports[0];
    EXPECT_EQ(f.code, TovrinErrorCode::playbackFailed);
    EXPECT_EQ(f.operation, TovrinOperationID::mediaPlayback);
    EXPECT_EQ(f.presentation.title, "Audio Unavailable");
    EXPECT_EQ(f.presentation.message, "This audio file could not be played.");
    EXPECT_EQ(f.presentation.recoverySuggestion, "Confirm the file is available and try again.");
    // The domain and code given to failOpen have to reach the diagnostic context unchanged, while
    // the user sees the general text and the app's own code.
    EXPECT_EQ(f.diagnosticContext.values().nativeErrorDomain, "FFmpeg");
    EXPECT_EQ(f.diagnosticContext.values().nativeErrorCode, -1094995529);
    EXPECT_EQ(f.diagnosticContext.values().stage, std::nullopt);
    EXPECT_EQ(m_audio->errorMessage(), "This audio file could not be played.\n\nCode: TVR-MED-0001");
    EXPECT_EQ(m_audio->loadedURL(), std::nullopt);
    EXPECT_EQ(m_audio->player(), nullptr);
    EXPECT_FLOAT_EQ(m_audio->volume(), 1);
    EXPECT_EQ(m_audio->playbackRate(), 1);
    EXPECT_EQ(m_coordinator->owner(), nullptr) << "Now Playing is given up";
    loaded("a.m4a");
    EXPECT_EQ(m_audio->errorMessage(), std::nullopt) << "the next file clears it";
}

TEST_F(AudioViewerStateTest, NonAudioItemsUnload) {
    // The empty optional stands for no item at all; it has to clear the viewer just as an item of
    // another kind does.
    for (const auto& next : std::vector<std::optional<FileItem>>{std::nullopt, item("p.jpg", MediaKind::image),
                                                                 item("v.mov", MediaKind::video),
                                                                 item("d.pdf", MediaKind::document)}) {
        loaded("a.m4a");
        m_audio->setVolume(0.2f);
        m_audio->load(next);
        EXPECT_EQ(m_audio->loadedURL(), std::nullopt);
        EXPECT_EQ(m_audio->player(), nullptr);
        EXPECT_FLOAT_EQ(m_audio->volume(), 1);
        // Zero waiting opens shows that the item was turned away by its kind before the audio
        // opener was asked.
        EXPECT_EQ(m_bench.pendingOpens(), 0u);
    }
}

TEST_F(AudioViewerStateTest, NowPlayingShowsTheFileAndItsControlsDriveTheModel) {
    loaded("Interview.m4a", 120);
    m_coordinator->refresh();
    ASSERT_FALSE(m_system->published.empty());
    // The published entry is itself optional, so it is checked before the lines below dereference
    // it.
    ASSERT_TRUE(m_system->published.back());
    EXPECT_EQ(m_system->published.back()->title, "Interview.m4a");
    EXPECT_EQ(m_system->published.back()->duration, 120);
    EXPECT_FALSE(m_system->published.back()->isVideo);
    EXPECT_EQ(m_system->skipInterval, 10);
    ASSERT_TRUE(m_system->handler);
    // Calls the handler as the system's media controls would; true means the command was handled.
    EXPECT_TRUE(m_system->handler(NowPlayingCommand{NowPlayingCommand::Kind::play}));
    EXPECT_TRUE(m_audio->isPlaying());
    EXPECT_TRUE(m_system->handler(NowPlayingCommand{NowPlayingCommand::Kind::skipForward}));
    // Playing does not move the scripted player, so the whole step from 0 to 10 comes from the
    // skip.
    EXPECT_EQ(m_audio->currentTime(), 10);
    m_audio->unload();
    EXPECT_EQ(m_coordinator->owner(), nullptr);
}

TEST_F(AudioViewerStateTest, PlayingSilentlyFollowsTheInstalledPlayersSoundDeviceOnly) {
    auto& a = loaded("a.m4a");
    EXPECT_FALSE(m_audio->playsSilently());
    std::vector<PropertyId> told;
    QObject::connect(m_audio.get(), &ObservableObject::changed, [&told](PropertyId id) {
        // Other properties may change as well; the filter leaves just the notices counted below,
        // one for losing the device and one for getting it back.
        if (id == AudioViewerProperty::playsSilently) told.push_back(id);
    });
    a.setSoundOutput(false);
    EXPECT_TRUE(m_audio->playsSilently());
    a.setSoundOutput(true);
    EXPECT_FALSE(m_audio->playsSilently());
    EXPECT_EQ(told.size(), 2u);

    // A player that opens without a device says so at once; the one it replaced is heard no more.
    m_audio->load(item("b.m4a"));
    ASSERT_EQ(m_bench.pendingOpens(), 1u);
    // The second argument opens the player without a sound device, so no change signal follows;
    // the model has to read the state when it installs the player.
    ASSERT_TRUE(m_bench.completeOpen(30, false));
    EXPECT_TRUE(m_audio->playsSilently());
    m_audio->load(item("c.m4a"));
    ASSERT_TRUE(m_bench.completeOpen(30));
    EXPECT_FALSE(m_audio->playsSilently()) << "c sounds";
    // Sends a change from b, which is silent, after c took its place. Had the model listened, or
    // read b's state, it would now claim to play silently.
    ASSERT_TRUE(m_bench.soundOutputChangedReleased());
    EXPECT_FALSE(m_audio->playsSilently()) << "a stale word from b";
    m_bench.lastPlayer()->setSoundOutput(false);
    EXPECT_TRUE(m_audio->playsSilently());
    m_audio->unload();
    EXPECT_FALSE(m_audio->playsSilently()) << "nothing loaded, nothing to tell";
}

TEST_F(AudioViewerStateTest, WritesOfEqualValuesNotifyNothing) {
    loaded("a.m4a");
    // Playback starts before the listener is connected, so the changes that starting makes are not
    // counted.
    m_audio->play();
    int changes = 0;
    QObject::connect(m_audio.get(), &ObservableObject::changed, [&changes](PropertyId) { ++changes; });
    // The player is not moved between ticks, so all 100 sample the same position and have nothing
    // new to announce.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(m_bench.fireTimer());
    EXPECT_EQ(changes, 0) << "ticks with nothing changing are silent";
}

}  // namespace
}  // namespace tovrin
