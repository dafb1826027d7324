// The video viewer model on its real player (Qt Multimedia's FFmpeg back
// end) and the frame snapshot, over movies ffmpeg makes for the suite: H.264
// in MP4 and MOV with sound, one turned 90° by its display matrix, one
// without sound, one cut short, and an HLS playlist named like a movie whose
// segment lies on a loopback server the suite runs. Sound goes to a private
// PulseAudio null sink.
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_frame_snapshot.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/private_pulseaudio.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImageReader>
#include <QMediaPlayer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlaybackFailed = "This video could not be played.\n\nCode: TVR-MED-0001";
constexpr const char* kSnapshotFailed = "The current video frame could not be saved.\n\nCode: TVR-MED-0005";
constexpr double kFrame = 1.0 / 25;

// Counts every connection made to it; answers nothing.
class LoopbackServer {
public:
    LoopbackServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;

private:
    QTcpServer m_server;
};

class VideoPlaybackMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder();
        const fs::path& d = s_folder->path();
        // 25 frames a second: a step that took the fallback rate of 30 would show.
        const std::string picture = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 ";
        const std::string sound = "-f lavfi -i sine=frequency=440:duration=3 ";
        const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
        test::runFfmpeg(picture + sound + h264 + "-c:a aac -shortest " + test::shellQuote((d / "clip.mp4").string()));
        test::runFfmpeg("-i " + test::shellQuote((d / "clip.mp4").string()) + " -c copy " +
                        test::shellQuote((d / "clip.mov").string()));
        test::runFfmpeg("-i " + test::shellQuote((d / "clip.mp4").string()) + " -c copy -metadata:s:v:0 rotate=90 " +
                        test::shellQuote((d / "turned.mov").string()));
        test::runFfmpeg(picture + h264 + "-an " + test::shellQuote((d / "silent.mp4").string()));
        // Its sound ends a third of the way in, as phone and screen recordings often do.
        test::runFfmpeg(picture + "-f lavfi -i sine=frequency=440:duration=1 " + h264 + "-c:a aac " +
                        test::shellQuote((d / "early-silence.mp4").string()));
        test::runFfmpeg("-f lavfi -i testsrc2=size=160x120:rate=30:duration=1 " + sound + h264 +
                        "-c:a aac -shortest " + test::shellQuote((d / "short.mp4").string()));
        // Matroska states no track lengths: the back end knows none.
        test::runFfmpeg("-i " + test::shellQuote((d / "short.mp4").string()) + " -c copy " +
                        test::shellQuote((d / "short.mkv").string()));
        // The index sits at the end: what is left has none.
        const auto firstHalf = [&d](const char* from, const char* to) {
            std::ifstream whole(d / from, std::ios::binary);
            std::string bytes(std::istreambuf_iterator<char>(whole), {});
            std::ofstream(d / to, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        };
        firstHalf("clip.mp4", "truncated.mp4");
        // Cut short with its index first, so it still opens and states 3 s.
        test::runFfmpeg("-i " + test::shellQuote((d / "clip.mp4").string()) + " -c copy -movflags +faststart " +
                        test::shellQuote((d / "indexed.mp4").string()));
        firstHalf("indexed.mp4", "cut.mp4");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static fs::path media(const char* name) { return s_folder->path() / name; }

    static FileItem item(const fs::path& file) {
        FileItem i;
        i.id = i.url = file;
        i.displayName = file.filename().string();
        i.mediaKind = MediaKind::video;
        return i;
    }

    // A viewer over the real player; reports and the clipboard recorded.
    struct Viewer {
        explicit Viewer(std::shared_ptr<TaskLauncher> launcher = {}) {
            auto owned = std::make_unique<QtMultimediaVideoPlayer>();
            player = owned.get();
            QObject::connect(player, &VideoPlayer::tick, [this](PlayerItem*, double) { ++ticks; });
            QObject::connect(player, &VideoPlayer::itemEnded, [this](PlayerItem*) { ended = true; });
            QObject::connect(player, &QtMultimediaVideoPlayer::readyForDisplay, [this](PlayerItem*) { shown = true; });
            VideoViewerState::Services services;
            services.player = std::move(owned);
            services.snapshots.launcher = std::move(launcher);
            services.snapshots.clipboard = clipboard;
            services.snapshots.report = [this](const TovrinFailure& failure) { reports.push_back(failure); };
            state = std::make_shared<VideoViewerState>(std::make_shared<VisualViewerPresentationMemory>(), nullptr,
                                                       VideoViewerState::MediaStackSetup{}, std::move(services));
        }

        struct RecordingClipboard final : FrameClipboard {
            bool setImage(const QImage& image) override {
                images.push_back(image);
                return true;
            }
            std::vector<QImage> images;
        };

        bool ready() const {
            return player->currentItem() && player->currentItem()->status() == PlayerItem::Status::readyToPlay;
        }
        // Opens at seconds (none: an ordinary open) and waits for the item,
        // the initial seek and its picture.
        void open(const fs::path& file, std::optional<double> seconds = std::nullopt, bool autoplay = false) {
            if (seconds)
                state->setPendingSeek(VideoViewerState::PendingSeek{file, *seconds, autoplay});
            else
                state->beginOrdinaryOpen(file, autoplay, "viewer");
            state->load(item(file));
            ASSERT_TRUE(test::runEventsUntil([&] { return ready() || state->errorMessage(); }));
            if (!ready()) return;
            ASSERT_TRUE(test::runEventsUntil([&] { return !state->pendingTimelineSeek() && shown; }));
        }
        void save(std::optional<fs::path> folder, std::optional<fs::path> file = std::nullopt,
                  std::optional<std::string> notice = std::nullopt) {
            state->saveSnapshot(std::move(folder), std::move(file), std::move(notice));
        }
        bool settled() const { return !state->isSavingSnapshot(); }

        QtMultimediaVideoPlayer* player = nullptr;
        std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
        std::vector<TovrinFailure> reports;
        std::shared_ptr<VideoViewerState> state;
        int ticks = 0;
        bool ended = false;
        bool shown = false;
    };

    // The back end draws into a sink of the test's (6.4 draws into the sink
    // the player had when the file began to load) and a script hands its
    // pictures on to the player's own sink, or others, or none; the view's
    // sink is the test's too.
    struct ScriptedPictures {
        using Script = std::function<void(const QVideoFrame& fromBackEnd, QVideoSink& player)>;
        ScriptedPictures(Viewer& v, Script script) : player(*v.player->videoSink()) {
            v.player->mediaPlayer().setVideoSink(&backEnd);
            v.player->setVideoSink(&view);
            QObject::connect(&view, &QVideoSink::videoFrameChanged, &context, [this](const QVideoFrame& f) {
                if (f.isValid()) shown.push_back(f.startTime());
            });
            QObject::connect(&backEnd, &QVideoSink::videoFrameChanged, &context,
                             [this, script = std::move(script)](const QVideoFrame& f) {
                                 if (f.isValid()) script(f, player);
                             });
        }
        QVideoSink& player;
        QVideoSink backEnd;
        QVideoSink view;
        std::vector<qint64> shown;  // the start of each picture the view got
        QObject context;            // goes first: no script runs on a part gone
    };

    static test::TempFolder* s_folder;
    test::TempFolder scratch;
};

test::TempFolder* VideoPlaybackMediaTest::s_folder = nullptr;

QSize jpegSize(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    if (reader.format() != "jpeg") return {};
    return reader.size();
}

TEST_F(VideoPlaybackMediaTest, RealFilesBecomeReadyWithTheirDurationAndUprightSize) {
    struct Case {
        const char* name;
        std::int64_t width, height;
    };
    for (const Case& c : {Case{"clip.mp4", 320, 240}, Case{"clip.mov", 320, 240}, Case{"turned.mov", 240, 320},
                          Case{"silent.mp4", 320, 240}}) {
        SCOPED_TRACE(c.name);
        Viewer v;
        v.open(media(c.name));
        ASSERT_TRUE(v.ready());
        EXPECT_EQ(v.state->errorMessage(), std::nullopt);
        EXPECT_NEAR(v.state->duration(), 3.0, 0.1);
        ASSERT_TRUE(v.state->pixelSize());
        EXPECT_EQ(v.state->pixelSize()->width, c.width);
        EXPECT_EQ(v.state->pixelSize()->height, c.height);
        EXPECT_TRUE(v.shown);
        EXPECT_FALSE(v.state->isShowingLoadingIndicator());
    }
}

TEST_F(VideoPlaybackMediaTest, FilesTheMediaCheckRefusesFailAndNeverReachThePlayer) {
    LoopbackServer server;
    const fs::path playlist = scratch.path() / "x.mp4";
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.0,\nhttp://127.0.0.1:"
                            << server.port() << "/segment.ts\n#EXT-X-ENDLIST\n";
    for (const fs::path& file : {playlist, media("truncated.mp4")}) {
        SCOPED_TRACE(file.filename().string());
        Viewer v;
        v.open(file);
        EXPECT_EQ(v.state->errorMessage(), kPlaybackFailed);
        ASSERT_TRUE(v.player->currentItem());
        EXPECT_EQ(v.player->currentItem()->status(), PlayerItem::Status::failed);
        EXPECT_EQ(v.player->currentItem()->error()->domain, "FFmpeg");
        EXPECT_TRUE(v.player->mediaPlayer().source().isEmpty());
        EXPECT_FALSE(v.state->isAwaitingReadiness());
    }
    test::awaitEvents(300);
    EXPECT_EQ(server.connections, 0);
}

TEST_F(VideoPlaybackMediaTest, ANameThatIsNotTextFailsToPlayButItsFrameStillSaves) {
    // Qt addresses files by text; our own decode and descriptor take the bytes.
    const fs::path latin1 = scratch.path() / "caf\xe9.mp4";
    fs::copy_file(media("clip.mp4"), latin1);
    Viewer v;
    v.open(latin1, 1.0);
    EXPECT_EQ(v.state->errorMessage(), kPlaybackFailed);
    ASSERT_TRUE(v.player->currentItem());
    EXPECT_EQ(v.player->currentItem()->error()->domain, "QMediaPlayer");
    v.save(std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return v.settled(); }));
    EXPECT_EQ(v.state->lastSnapshotURL(), scratch.path() / "caf\xe9.jpg");
    EXPECT_EQ(v.state->snapshotStatusMessage(), "Saved caf\xe9.jpg");
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "caf\xe9.jpg"));
}

// In MP4 and in Matroska, whose end the back end reported at 0 s.
TEST_F(VideoPlaybackMediaTest, PlaysToItsEndTickingAndForgetsThePosition) {
    for (const char* name : {"short.mp4", "short.mkv"}) {
        SCOPED_TRACE(name);
        Viewer v;
        v.open(media(name), std::nullopt, true);
        ASSERT_TRUE(test::runEventsUntil([&] { return v.ended; }));
        test::awaitEvents(50);
        EXPECT_GE(v.ticks, 2);
        EXPECT_FALSE(v.state->isPlaying());
        EXPECT_NEAR(v.state->currentTime(), 1.0, 0.1);
        EXPECT_EQ(v.state->playbackProgress()->resumePosition(*v.state->loadedProgressIdentity()), std::nullopt);
        EXPECT_EQ(v.player->mediaPlayer().audioOutput(), v.player->audioOutput()) << "the sound was let go of";
    }
}

// Pictures for 3 s, sound for the first 1 s. The back end timed the file by
// its sound and its clock stopped where the sound ended: the time stood
// still there. Through the model, as the viewer plays it: the time goes on
// past the sound's end to the pictures' end; after the end a paused seek
// lands and stays (the back end used to end again at once, taking the time
// back to the end); played again, a seek back while playing past the sound's
// end shows its pictures and plays on (once the back end had read to the end
// of the file the picture stayed where it was) to the end again.
TEST_F(VideoPlaybackMediaTest, AVideoWhosePicturesOutlastItsSoundPlaysToItsEndAndAgainAfterSeeks) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    Viewer v;
    std::vector<double> times;
    QObject::connect(v.player, &VideoPlayer::tick, [&](PlayerItem*, double seconds) { times.push_back(seconds); });
    const auto pastTheSound = [&] {
        return std::any_of(times.begin(), times.end(), [](double t) { return t > 1.5 && t < 2.7; });
    };
    v.open(media("early-silence.mp4"));
    ASSERT_TRUE(v.ready());
    ASSERT_NE(v.player->audioOutput(), nullptr);
    EXPECT_EQ(v.player->mediaPlayer().audioOutput(), v.player->audioOutput()) << "the sound does not play along";

    v.state->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return v.ended; }));
    EXPECT_TRUE(pastTheSound()) << "the time stood still where the sound ended; last before the end: "
                                << (times.size() > 1 ? times[times.size() - 2] : -1);
    test::awaitEvents(50);
    EXPECT_FALSE(v.state->isPlaying());
    EXPECT_NEAR(v.state->currentTime(), 3.0, kFrame + 0.001);

    v.ended = false;
    v.state->seek(0.5);
    ASSERT_TRUE(test::runEventsUntil([&] {
        return !v.state->pendingTimelineSeek() && v.player->lastFrameSeconds() &&
               std::fabs(*v.player->lastFrameSeconds() - 0.5) <= kFrame + 0.001;
    })) << "the picture shown starts at " << v.player->lastFrameSeconds().value_or(-1);
    test::awaitEvents(300);
    EXPECT_FALSE(v.ended) << "the seek after the end ended again";
    EXPECT_NEAR(v.state->currentTime(), 0.5, 0.001);
    EXPECT_NEAR(v.player->currentTime(), 0.5, 0.001);

    times.clear();
    v.state->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return v.state->currentTime() > 1.6 || v.ended; }));
    ASSERT_FALSE(v.ended);
    ASSERT_TRUE(v.state->isPlaying());
    v.state->seek(0.5);
    ASSERT_TRUE(test::runEventsUntil([&] {
        return v.player->lastFrameSeconds() && *v.player->lastFrameSeconds() < 1.2;
    })) << "the picture stayed at " << v.player->lastFrameSeconds().value_or(-1);
    times.clear();
    ASSERT_TRUE(test::runEventsUntil([&] { return v.ended; }));
    EXPECT_TRUE(pastTheSound()) << "after the seek back the time did not play on past the sound's end";
    EXPECT_NEAR(v.player->currentTime(), 3.0, kFrame + 0.001);
}

// The same file as one that states no track ends (Matroska that other
// muxers wrote, WebM from a browser): the sound is the clock, and it stands
// still where the sound ends while the pictures crawl on past it. The
// pictures take the clock over and it plays on; a seek back while it plays
// attaches the sound again, and it plays to its end.
TEST_F(VideoPlaybackMediaTest, AClockStandingStillWhereTheSoundEndsHandsOverToThePictures) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    const auto asset = std::make_shared<VideoSourceAsset>(media("early-silence.mp4"), [](const fs::path& file) {
        MediaOpenFacts facts = readMediaOpenFacts(file);
        facts.pictureEndSeconds.reset();
        facts.soundEndSeconds.reset();
        return facts;
    });
    QtMultimediaVideoPlayer player;
    std::vector<double> times;
    bool ended = false;
    QObject::connect(&player, &VideoPlayer::tick, [&](PlayerItem*, double seconds) { times.push_back(seconds); });
    QObject::connect(&player, &VideoPlayer::itemEnded, [&](PlayerItem*) { ended = true; });
    const auto pastTheSound = [&] {
        return std::any_of(times.begin(), times.end(), [](double t) { return t > 1.5 && t < 2.7; });
    };
    PlayerItem* item = player.setSource(asset);
    ASSERT_TRUE(test::runEventsUntil([&] { return item->status() != PlayerItem::Status::unknown; }));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    ASSERT_EQ(player.mediaPlayer().audioOutput(), player.audioOutput());

    player.play(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return pastTheSound() || ended; }));
    ASSERT_FALSE(ended) << "the time stood still where the sound ended";

    times.clear();
    player.seek(0.5, true);
    EXPECT_EQ(player.mediaPlayer().audioOutput(), player.audioOutput()) << "the sound is not attached again";
    ASSERT_TRUE(test::runEventsUntil([&] { return ended; }));
    EXPECT_TRUE(std::any_of(times.begin(), times.end(), [](double t) { return t < 1; })) << "the seek back did not land";
    EXPECT_TRUE(pastTheSound()) << "after the seek back the time stood still where the sound ended";
    EXPECT_NEAR(player.currentTime(), 3.0, kFrame + 0.001);
}

// A loaded machine's renderer drops the pictures it is late for, the last
// ones of the file too: played to its end, a whole file still ends at its
// end, not at the last picture shown, whether its sound or its pictures are
// the clock; a file cut short, whose clock stopped with its pictures, still
// ends on its last picture.
TEST_F(VideoPlaybackMediaTest, PicturesDroppedBeforeTheEndLeaveTheEndWhereTheFileEnds) {
    struct Case {
        const char* name;
        double droppedFrom;
        double end;
    };
    for (const Case& c : {Case{"clip.mp4", 2.0, 3.0}, Case{"early-silence.mp4", 2.0, 3.0}, Case{"cut.mp4", 1.0, -1}}) {
        SCOPED_TRACE(c.name);
        Viewer v;
        v.open(media(c.name));
        ASSERT_TRUE(v.ready());
        int dropped = 0;
        v.player->setPictureDrop([&](const QVideoFrame& frame) {
            const bool drop = frame.startTime() >= std::llround(c.droppedFrom * 1e6);
            dropped += drop;
            return drop;
        });
        v.player->play(1);
        ASSERT_TRUE(test::runEventsUntil([&] { return v.ended; }));
        EXPECT_GT(dropped, 0);
        ASSERT_TRUE(v.player->lastFrameSeconds());
        EXPECT_LT(*v.player->lastFrameSeconds(), c.droppedFrom);
        if (c.end > 0) {
            EXPECT_NEAR(v.player->currentTime(), c.end, kFrame + 0.001);
        } else {
            // Cut at about 1.5 s: the clock stopped there, well before the stated 3 s.
            EXPECT_LT(v.player->currentTime(), 2);
        }
    }
}

// A file cut short at about 1.5 s of its stated 3: a seek to 2.5 s and
// playing on end on the last picture it holds, at that picture's time, not
// the stated length; through the model, which seeks no further than the
// pictures, and with the player alone, which goes past them.
TEST_F(VideoPlaybackMediaTest, AFileCutShortEndsOnItsLastPictureAtThatPicturesTime) {
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "the player alone" : "through the model");
        Viewer v;
        v.open(media("cut.mp4"));
        ASSERT_TRUE(v.ready());
        EXPECT_NEAR(v.state->duration(), 3, 0.1);
        if (alone) {
            v.player->seek(2.5, true);
            v.player->play(1);
        } else {
            v.state->seek(2.5);
            v.state->play();
        }
        ASSERT_TRUE(test::runEventsUntil([&] { return v.ended; }));
        ASSERT_TRUE(v.player->lastFrameSeconds());
        EXPECT_LT(*v.player->lastFrameSeconds(), 2);
        EXPECT_NEAR(v.player->currentTime(), *v.player->lastFrameSeconds(), kFrame + 0.001);
        if (alone) continue;
        ASSERT_TRUE(test::runEventsUntil([&] { return !v.state->isPlaying() && !v.state->pendingTimelineSeek(); }));
        EXPECT_NEAR(v.state->currentTime(), *v.player->lastFrameSeconds(), kFrame + 0.001);
    }
}

// Paused seeks back and forth across a file cut short, each as soon as the
// last one's picture came: every one ends on a picture at its target (the
// pictures' end, or the start), never on one decoded ahead before the seek,
// and the back end's clock never runs on from the target (its renderer drops
// the pictures that start before the clock, and the pictures' end has none
// after it: a clock a loaded machine let run lost that picture for good).
TEST_F(VideoPlaybackMediaTest, PausedSeeksAcrossAFileCutShortEachShowTheirPicture) {
    Viewer v;
    v.open(media("cut.mp4"));
    ASSERT_TRUE(v.ready());
    const double end = v.state->playableEnd();
    ASSERT_GT(end, 1);
    ASSERT_LT(end, 2);
    const auto pictureNear = [&](double seconds) {
        return v.player->lastFrameSeconds() && std::fabs(*v.player->lastFrameSeconds() - seconds) <= kFrame + 0.001;
    };
    for (int round = 0; round < 4; ++round) {
        for (const double to : {5.0, 0.0}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", seek to " << to);
            const double expected = std::min(to, end);
            v.state->seek(to);
            const bool arrived = test::runEventsUntil([&] { return pictureNear(expected) && !v.state->pendingTimelineSeek(); });
            ASSERT_TRUE(arrived) << "the picture shown starts at " << v.player->lastFrameSeconds().value_or(-1);
            EXPECT_NEAR(v.state->currentTime(), expected, 0.001);
            EXPECT_EQ(v.player->mediaPlayer().position(), std::llround(expected * 1000)) << "the back end's clock ran";
            EXPECT_EQ(v.player->mediaPlayer().playbackState(), QMediaPlayer::PausedState);
            EXPECT_FALSE(v.state->isPlaying());
        }
    }
}

// A loaded machine keeps this thread from the pause after the renderer's
// moment of play (the hold) for as long as the back end needs to play a file
// cut short to its end, and the renderer drops the pictures the clock ran
// past (those of the hold are dropped): the back end stops at the end of the
// file without the seek's picture. The seek still ends paused on the last
// picture, at the pictures' end, and nobody hears of an end never played to.
// Past the picture limit the player paused and sought again on the back end
// that had ended, which ended again at once, over and over, without the event
// loop ever getting to anything else: every end must be of a nudge.
TEST_F(VideoPlaybackMediaTest, APausedSeekToTheEndOfAFileCutShortOutlastsTheBackEndPlayingToItsEnd) {
    using std::chrono::milliseconds;
    const struct Case {
        int heldNudges;
        QtMultimediaVideoPlayer::PictureWaits waits{};
    } cases[] = {
        {1},
        {3},
        // The limit passes during the first hold.
        {4, {milliseconds(100), milliseconds(400), milliseconds(300)}},
    };
    // A busy machine may show the picture before a held nudge reaches the
    // end; some case must have played the back end to it.
    int endsInAll = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldNudges << " nudges held, limit " << c.waits.limit.count() << " ms");
        Viewer v;
        // Pictures in the order the back end gave them, and whether each came during a hold.
        std::mutex order;
        std::vector<bool> duringHold;
        std::atomic<bool> holding = false;
        std::size_t handed = 0;
        ScriptedPictures pictures(v, [&](const QVideoFrame& f, QVideoSink& player) {
            bool drop = false;
            {
                const std::lock_guard lock(order);
                drop = handed < duringHold.size() && duringHold[handed];
                ++handed;
            }
            if (!drop) player.setVideoFrame(f);
        });
        QObject::connect(
            &pictures.backEnd, &QVideoSink::videoFrameChanged, &pictures.backEnd,
            [&](const QVideoFrame& f) {
                if (!f.isValid()) return;
                const std::lock_guard lock(order);
                duringHold.push_back(holding);
            },
            Qt::DirectConnection);
        v.open(media("cut.mp4"));
        ASSERT_TRUE(v.ready());
        const double end = v.state->playableEnd();
        ASSERT_LT(end, 2);
        v.player->setPictureWaits(c.waits);
        int holds = 0;  // every nudge, held or not
        v.player->setNudgeHold([&] {
            if (holds++ >= c.heldNudges) return;
            holding = true;
            QThread::msleep(800);
            holding = false;
        });
        // Ends that answer each other never let the wait below look at its
        // deadline: past far more ends than nudges the back end is silenced,
        // and the test fails instead of hanging.
        int ends = 0;
        bool endless = false;
        QMediaPlayer& backEnd = v.player->mediaPlayer();
        QObject::connect(&backEnd, &QMediaPlayer::mediaStatusChanged, &pictures.context,
                         [&](QMediaPlayer::MediaStatus status) {
                             if (status != QMediaPlayer::EndOfMedia || ++ends <= holds + 20) return;
                             endless = true;
                             backEnd.blockSignals(true);
                         });
        v.state->seek(5.0);
        const bool arrived = test::runEventsUntil([&] {
            return endless || (v.player->lastFrameSeconds() &&
                               std::fabs(*v.player->lastFrameSeconds() - end) <= kFrame + 0.001 &&
                               !v.state->pendingTimelineSeek());
        });
        ASSERT_FALSE(endless) << ends << " ends of the back end after " << holds << " nudges";
        ASSERT_TRUE(arrived) << "the picture shown starts at " << v.player->lastFrameSeconds().value_or(-1);
        test::awaitEvents(300);
        // A busy machine may see the picture before every hold was used.
        EXPECT_GE(holds, 1);
        endsInAll += ends;
        EXPECT_LE(ends, holds) << "the back end ended with no nudge to play it";
        EXPECT_NEAR(v.state->currentTime(), end, 0.001);
        EXPECT_NEAR(v.player->currentTime(), end, 0.001);
        EXPECT_EQ(v.player->mediaPlayer().position(), std::llround(end * 1000)) << "the back end's clock ran";
        EXPECT_EQ(v.player->mediaPlayer().playbackState(), QMediaPlayer::PausedState);
        EXPECT_FALSE(v.state->isPlaying());
        EXPECT_FALSE(v.ended) << "an end was reported";
        ASSERT_FALSE(pictures.shown.empty());
        EXPECT_NEAR(double(pictures.shown.back()) / 1e6, end, kFrame + 0.001);
    }
    EXPECT_GE(endsInAll, 1) << "no nudge played to the end";
}

// The back end's pictures reach the player through a script, which turns the
// first pictures after a paused seek into stale ones (a picture decoded
// before the seek, as a loaded machine shows them), turns all of them stale
// or drops them for longer than the player's limit, or adds pictures past the
// seek's own after it (the moment of play that makes the renderer take one):
// the view gets only the seek's picture, however many stale ones come first
// and however long it takes.
TEST_F(VideoPlaybackMediaTest, APausedSeekEndsOnItsOwnPictureWhateverComesBeforeOrAfterIt) {
    using std::chrono::milliseconds;
    constexpr qint64 kTargetUs = 1'440'000;
    const auto picture = [](qint64 startUs) {
        QVideoFrame frame(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_BGRA8888));
        frame.setStartTime(startUs);
        frame.setEndTime(startUs + 40'000);
        return frame;
    };
    // The player's waits shortened, so that going past the limit takes a second, not twenty.
    constexpr QtMultimediaVideoPlayer::PictureWaits kShort{milliseconds(50), milliseconds(800), milliseconds(600)};
    const struct Case {
        const char* what;
        int staleFirst = 0;  // back-end pictures after the seek replaced by stale ones
        int strayAfter = 0;  // pictures past the seek's own that follow it
        // For this long after the seek every back-end picture is replaced by a stale one, or dropped.
        milliseconds staleFor{0};
        milliseconds withheldFor{0};
        QtMultimediaVideoPlayer::PictureWaits waits{};
    } cases[] = {
        {.what = "more stale pictures first than a seek is made again for", .staleFirst = 6},
        {.what = "pictures of the moment's play after its own", .strayAfter = 2},
        {.what = "both", .staleFirst = 4, .strayAfter = 2},
        {.what = "only stale pictures for longer than the limit", .staleFor = 3 * kShort.limit, .waits = kShort},
        {.what = "no pictures for longer than the limit", .withheldFor = 3 * kShort.limit, .waits = kShort},
        {.what = "no pictures, then stale ones, past the limit",
         .staleFor = 4 * kShort.limit,
         .withheldFor = 2 * kShort.limit,
         .waits = kShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer v;
        QElapsedTimer sinceSeek;  // invalid before the seek
        int staleSent = 0;
        bool ownArrived = false;
        ScriptedPictures pictures(v, [&](const QVideoFrame& f, QVideoSink& player) {
            if (!sinceSeek.isValid()) return player.setVideoFrame(f);
            const milliseconds since(sinceSeek.elapsed());
            if (since < c.withheldFor) return;
            if (staleSent < c.staleFirst || since < c.staleFor) {
                player.setVideoFrame(picture(40'000 * (staleSent++ % 3)));
                return;
            }
            player.setVideoFrame(f);
            if (ownArrived || std::llabs(f.startTime() - kTargetUs) > 40'000) return;
            ownArrived = true;
            for (int i = 1; i <= c.strayAfter; ++i) player.setVideoFrame(picture(f.startTime() + 40'000 * i));
        });
        v.open(media("clip.mp4"));
        ASSERT_TRUE(v.ready());
        v.player->setPictureWaits(c.waits);
        pictures.shown.clear();
        sinceSeek.start();
        v.state->seek(double(kTargetUs) / 1e6);
        const std::vector<qint64>& shown = pictures.shown;
        const bool arrived = test::runEventsUntil([&] {
            return ownArrived && !v.state->pendingTimelineSeek() && !shown.empty() &&
                   std::llabs(shown.back() - kTargetUs) <= 40'000;
        });
        ASSERT_TRUE(arrived) << "the view shows " << (shown.empty() ? -1 : shown.back()) << " after " << shown.size();
        for (const qint64 start : shown) EXPECT_LE(std::llabs(start - kTargetUs), 40'000) << "the view showed " << start;
        if (c.staleFor > milliseconds(0)) {
            EXPECT_GT(staleSent, 0) << "no stale picture reached the player";
        }
        EXPECT_NEAR(*v.player->lastFrameSeconds(), 1.44, kFrame + 0.001);
        EXPECT_FALSE(v.state->isPlaying());
    }
}

// A file paused before it played whose first pictures never reach the
// player (the back end's are dropped until it has been silent a while, as a
// loaded machine's renderer can leave it): the player asks again and the
// view gets a picture of the start.
TEST_F(VideoPlaybackMediaTest, AFilePausedBeforeItsFirstPictureCameStillShowsOne) {
    Viewer v;
    QElapsedTimer sinceLast;
    sinceLast.start();
    int dropped = 0;
    ScriptedPictures pictures(v, [&](const QVideoFrame& f, QVideoSink& player) {
        // Only the start's picture after a silence: the one the player asked
        // for again (a loaded machine can leave a silence before a later
        // picture of the moment's play too, which the player did not ask for).
        const bool afterSilence = sinceLast.restart() >= 600 && dropped > 0 && f.startTime() <= 40'000;
        if (!afterSilence) {
            ++dropped;
            return;
        }
        player.setVideoFrame(f);
    });
    v.open(media("clip.mp4"));
    ASSERT_TRUE(v.ready());
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(v.shown);
    ASSERT_TRUE(pictures.view.videoFrame().isValid());
    EXPECT_LE(pictures.view.videoFrame().startTime(), 40'000);
    EXPECT_FALSE(v.state->isPlaying());
}

// A view's sink attached while the file loads still gets its first picture
// without playing; one attached later gets the held picture at once, and one
// that goes before it is detached is never reached.
TEST_F(VideoPlaybackMediaTest, AViewsSinkGetsThePausedPictureWhenEverItComes) {
    QVideoSink early;
    QVideoSink late;
    int earlyFrames = 0;
    QObject::connect(&early, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) { earlyFrames += f.isValid(); });
    Viewer v;
    v.state->beginOrdinaryOpen(media("clip.mp4"), false, "viewer");
    v.state->load(item(media("clip.mp4")));
    v.player->setVideoSink(&early);
    EXPECT_EQ(v.player->videoSink(), &early);
    ASSERT_TRUE(test::runEventsUntil([&] { return earlyFrames > 0 && !v.state->pendingTimelineSeek(); }));
    EXPECT_TRUE(v.shown);
    EXPECT_FALSE(v.state->isPlaying());
    EXPECT_EQ(early.videoFrame().size(), QSize(320, 240));

    v.player->setVideoSink(&late);
    EXPECT_TRUE(late.videoFrame().isValid());
    {
        QVideoSink gone;
        v.player->setVideoSink(&gone);
    }
    EXPECT_NE(v.player->videoSink(), nullptr);
    v.state->play();
    ASSERT_TRUE(test::runEventsUntil([&] { return v.state->currentTime() > 0.3; }));
    v.player->setVideoSink(nullptr);
    EXPECT_NE(v.player->videoSink(), &late);
}

TEST_F(VideoPlaybackMediaTest, SeeksLandWithinAFrameAndStepsMoveByWholeFrames) {
    Viewer v;
    v.open(media("clip.mp4"), 1.517);
    ASSERT_TRUE(v.ready());
    ASSERT_EQ(v.player->lastSeekOutcome(), true);
    EXPECT_NEAR(v.state->currentTime(), 1.517, 0.001);
    ASSERT_TRUE(v.player->lastFrameSeconds());
    EXPECT_NEAR(*v.player->lastFrameSeconds(), 1.517, kFrame + 0.001);
    EXPECT_FALSE(v.state->isPlaying());

    struct Step {
        int frames;
        double expected;
    };
    for (const Step s : {Step{3, 1.637}, Step{-6, 1.397}}) {
        SCOPED_TRACE(s.frames);
        v.state->stepFrames(s.frames);
        ASSERT_TRUE(test::runEventsUntil([&] { return v.player->lastSeekOutcome().has_value(); }));
        EXPECT_EQ(v.player->lastSeekOutcome(), true);
        EXPECT_NEAR(v.state->currentTime(), s.expected, 0.002);
        ASSERT_TRUE(test::runEventsUntil([&] {
            return v.player->lastFrameSeconds() && std::fabs(*v.player->lastFrameSeconds() - s.expected) <= kFrame + 0.001;
        }));
    }
}

TEST_F(VideoPlaybackMediaTest, VolumeAndMuteReachTheAudioOutput) {
    ASSERT_TRUE(test::PrivatePulseAudio::isRunning()) << test::PrivatePulseAudio::failure();
    Viewer v;
    QAudioOutput* audio = v.player->audioOutput();
    ASSERT_NE(audio, nullptr);
    v.open(media("clip.mp4"));
    v.state->setVolume(0.6f);
    EXPECT_FLOAT_EQ(audio->volume(), 0.6f);
    EXPECT_FALSE(audio->isMuted());
    v.state->setVolume(0);
    EXPECT_TRUE(audio->isMuted());
    v.state->setMuted(false);
    EXPECT_FLOAT_EQ(audio->volume(), 0.6f);
    EXPECT_FALSE(audio->isMuted());
    // Kept for the next file, reset by unloading.
    v.state->setMuted(true);
    v.open(media("clip.mov"));
    EXPECT_TRUE(audio->isMuted());
    v.state->load(std::nullopt);
    EXPECT_FLOAT_EQ(audio->volume(), 1.0f);
    EXPECT_FALSE(audio->isMuted());
}

TEST_F(VideoPlaybackMediaTest, WithoutASoundDeviceTheToolStillPlaysAndTicks) {
    const fs::path tool = scratch.path();
    const auto result = test::runTovrinDev({"video", "play", media("short.mp4").string(), "--autoplay", "--for", "1.5"},
                                           {{"PULSE_SERVER", "unix:" + (tool / "none").string()},
                                            {"QT_QPA_PLATFORM", "offscreen"},
                                            {"XDG_RUNTIME_DIR", tool.string()}},
                                           tool);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = nlohmann::json::parse(result.out);
    EXPECT_TRUE(out["audioOutput"].is_null());
    EXPECT_EQ(out["ready"], true);
    EXPECT_GE(out["ticks"].get<int>(), 2);
    EXPECT_EQ(out["endOfMedia"], true);
    EXPECT_EQ(out["timeline"]["outcome"], "complete");

    const auto refused = test::runTovrinDev({"video", "play", media("truncated.mp4").string()},
                                            {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", tool.string()}}, tool);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["errorMessage"], kPlaybackFailed);
}

TEST_F(VideoPlaybackMediaTest, TheSnapshotCommandSavesThroughTheRuleCopiesAndReportsFailures) {
    const fs::path tool = scratch.path();
    const std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", tool.string()}};
    const fs::path shots = tool / "made" / "shots";  // missing: the rule's folder is made
    const auto saved = test::runTovrinDev({"video", "snapshot", media("turned.mov").string(), "--at", "1.2", "--rule",
                                           "--snapshot-rule", "fixedFolder:" + shots.string(), "--copy"},
                                          env, tool);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto out = nlohmann::json::parse(saved.out);
    EXPECT_EQ(out["destination"]["folder"], shots.string());
    EXPECT_EQ(out["status"], "Saved turned.jpg");
    EXPECT_EQ(out["savedPath"], (shots / "turned.jpg").string());
    EXPECT_EQ(out["pixelSize"], (nlohmann::json{{"width", 240}, {"height", 320}}));
    EXPECT_EQ(out["copied"], true);
    EXPECT_EQ(out["clipboardPixelSize"], (nlohmann::json{{"width", 240}, {"height", 320}}));

    std::ofstream(tool / "file") << "x";
    const auto failed = test::runTovrinDev(
        {"video", "snapshot", media("clip.mp4").string(), "--at", "1", "--folder", (tool / "file" / "in").string()}, env, tool);
    EXPECT_NE(failed.exitCode, 0);
    const auto report = nlohmann::json::parse(failed.out);
    EXPECT_EQ(report["status"], kSnapshotFailed);
    ASSERT_EQ(report["failures"].size(), 1u);
    EXPECT_EQ(report["failures"][0]["code"], "TVR-MED-0005");
    EXPECT_EQ(report["failures"][0]["diagnosticContext"]["nativeErrorDomain"], "POSIX");
    EXPECT_EQ(report["failures"][0]["diagnosticContext"]["nativeErrorCode"], ENOTDIR);
}

TEST_F(VideoPlaybackMediaTest, SnapshotsAreUprightJpegsUnderFreeNames) {
    Viewer v;
    v.open(media("turned.mov"), 1.2);
    const fs::path folder = scratch.path() / "shots";
    fs::create_directories(folder);

    struct Save {
        std::optional<std::string> notice;
        const char* status;
        const char* file;
    };
    const char* note = "Output folder unavailable. Saved next to the source instead.";
    for (const Save& s : {Save{std::nullopt, "Saved turned.jpg", "turned.jpg"},
                          Save{note, "Saved turned 1.jpg \u2014 Output folder unavailable. Saved next to the source instead.",
                               "turned 1.jpg"}}) {
        v.save(folder, std::nullopt, s.notice);
        ASSERT_TRUE(test::runEventsUntil([&] { return v.settled(); }));
        EXPECT_EQ(v.state->snapshotStatusMessage(), s.status);
        EXPECT_EQ(v.state->lastSnapshotURL(), folder / s.file);
        EXPECT_EQ(jpegSize(folder / s.file), QSize(240, 320));
    }
    // The file the user chose is replaced.
    const fs::path chosen = folder / "chosen.jpg";
    std::ofstream(chosen) << "old";
    v.save(std::nullopt, chosen);
    ASSERT_TRUE(test::runEventsUntil([&] { return v.settled(); }));
    EXPECT_EQ(v.state->snapshotStatusMessage(), "Saved chosen.jpg");
    EXPECT_EQ(jpegSize(chosen), QSize(240, 320));
    EXPECT_TRUE(v.reports.empty());
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u);  // no partial file left

    v.state->copyCurrentFrame();
    ASSERT_TRUE(test::runEventsUntil([&] { return !v.clipboard->images.empty(); }));
    EXPECT_EQ(v.clipboard->images.size(), 1u);
    EXPECT_EQ(v.clipboard->images[0].size(), QSize(240, 320));
}

TEST_F(VideoPlaybackMediaTest, CapturesTheNearestFrameWithinATenthAtFullSize) {
    const fs::path wide = scratch.path() / "wide.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
                    test::shellQuote(wide.string()));
    struct Case {
        fs::path file;
        double seconds;
        QSize size;  // empty: no frame
    };
    // The last frame of clip.mp4 lies at 2.96 s: 3.2 s is beyond a tenth of a second from it.
    for (const Case& c : {Case{wide, 0.2, QSize(1280, 720)}, Case{wide, -5, QSize(1280, 720)},
                          Case{media("turned.mov"), 2.9, QSize(240, 320)}, Case{media("clip.mp4"), 3.2, QSize()}}) {
        SCOPED_TRACE(c.file.filename().string() + " at " + std::to_string(c.seconds));
        if (c.size.isEmpty()) {
            try {
                captureVideoFrame(c.file, c.seconds);
                ADD_FAILURE() << "a frame came";
            } catch (const SnapshotFailure& failure) {
                EXPECT_EQ(failure.domain(), "FFmpeg");
            }
        } else {
            EXPECT_EQ(captureVideoFrame(c.file, c.seconds).size(), c.size);
        }
    }
}

TEST_F(VideoPlaybackMediaTest, ConcurrentSavesIntoOneFolderKeepEveryFileAndSayWhichTheyWrote) {
    const fs::path folder = scratch.path() / "shots";
    fs::create_directories(folder);
    // Two saves that planned the same name: the second takes the next one.
    const fs::path planned = resolveSnapshotFileURL(media("clip.mp4"), folder);
    EXPECT_EQ(writeSnapshot(media("clip.mp4"), planned, 1.0, SnapshotDestination::freeName), folder / "clip.jpg");
    EXPECT_EQ(writeSnapshot(media("clip.mp4"), planned, 2.0, SnapshotDestination::freeName), folder / "clip 1.jpg");

    // The main window's and a quick viewer's states at once.
    Viewer main(std::make_shared<TaskLauncher>(1));
    Viewer quick(std::make_shared<TaskLauncher>(1));
    main.open(media("clip.mp4"), 0.5);
    quick.open(media("clip.mp4"), 2.5);
    main.save(folder);
    quick.save(folder);
    ASSERT_TRUE(test::runEventsUntil([&] { return main.settled() && quick.settled(); }));
    ASSERT_TRUE(main.state->lastSnapshotURL() && quick.state->lastSnapshotURL());
    EXPECT_NE(*main.state->lastSnapshotURL(), *quick.state->lastSnapshotURL());
    for (Viewer* v : {&main, &quick}) {
        const fs::path saved = *v->state->lastSnapshotURL();
        EXPECT_EQ(v->state->snapshotStatusMessage(), "Saved " + saved.filename().string());
        EXPECT_EQ(jpegSize(saved), QSize(320, 240));
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u);
}

TEST_F(VideoPlaybackMediaTest, FailedSavesKeepTheFixedTextAndReportOnce) {
    const fs::path full = scratch.path() / "full";
    fs::create_directories(full);
    std::ofstream(full / "clip.jpg");
    for (int n = 1; n <= 999; ++n) std::ofstream(full / ("clip " + std::to_string(n) + ".jpg"));
    const fs::path notAFolder = scratch.path() / "file";
    std::ofstream(notAFolder) << "x";

    struct Case {
        fs::path folder;
        const char* domain;
    };
    for (const Case& c : {Case{full, "OutputNamingError"}, Case{notAFolder / "inside", "POSIX"}}) {
        SCOPED_TRACE(c.domain);
        Viewer v;
        v.open(media("clip.mp4"), 1.0);
        v.save(c.folder);
        ASSERT_TRUE(test::runEventsUntil([&] { return v.settled(); }));
        EXPECT_EQ(v.state->snapshotStatusMessage(), kSnapshotFailed);
        EXPECT_TRUE(v.state->lastSnapshotFailed());
        EXPECT_EQ(v.state->lastSnapshotURL(), std::nullopt);
        ASSERT_EQ(v.reports.size(), 1u);
        const TovrinFailure& f = v.reports[0];
        EXPECT_EQ(f.code, TovrinErrorCode::snapshotFailed);
        EXPECT_EQ(f.operation, TovrinOperationID::snapshotExport);
        EXPECT_EQ(f.presentation.title, "Snapshot Failed");
        EXPECT_EQ(f.presentation.recoverySuggestion, "Choose another destination and try again.");
        EXPECT_EQ(f.diagnosticContext.nativeErrorDomain(), c.domain);
        EXPECT_EQ(f.diagnosticContext.stage(), TovrinDiagnosticStage::export_);
        // The next status, a success, is no failure.
        v.save(scratch.path());
        ASSERT_TRUE(test::runEventsUntil([&] { return v.settled(); }));
        EXPECT_FALSE(v.state->lastSnapshotFailed());
        EXPECT_TRUE(v.state->lastSnapshotURL());
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(full)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1000u);
}

TEST_F(VideoPlaybackMediaTest, ASaveCancelledByAnotherFileLeavesNoStatus) {
    Viewer v;
    v.save(scratch.path());
    EXPECT_EQ(v.state->snapshotStatusMessage(), "No video is loaded.");
    EXPECT_FALSE(v.state->lastSnapshotFailed());
    EXPECT_FALSE(v.state->isSavingSnapshot());
    std::optional<bool> copied;
    v.state->copyCurrentFrame([&](bool done) { copied = done; });
    EXPECT_EQ(copied, false);

    v.open(media("clip.mp4"), 1.0);
    v.save(scratch.path());
    ASSERT_TRUE(v.state->isSavingSnapshot());
    v.save(scratch.path() / "elsewhere");  // ignored while the first runs
    v.open(media("clip.mov"));
    EXPECT_FALSE(v.state->isSavingSnapshot());
    test::awaitEvents(500);
    EXPECT_EQ(v.state->snapshotStatusMessage(), std::nullopt);
    EXPECT_EQ(v.state->lastSnapshotURL(), std::nullopt);
    EXPECT_TRUE(v.reports.empty());
    EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere"));
}

}  // namespace
}  // namespace tovrin
