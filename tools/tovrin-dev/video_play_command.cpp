// tovrin-dev video play|snapshot: a real file through the video viewer
// model and its Qt Multimedia player (offscreen, no sound device needed),
// and the frame snapshot saved or copied.
//
//   tovrin-dev video play clip.mp4 --seek 1.5 --autoplay --for 2 --step 3
//   tovrin-dev video snapshot clip.mp4 --at 1.2 --folder /tmp/shots --notice "Folder gone."
//   tovrin-dev video snapshot clip.mp4 --at 1.2 --rule --snapshot-rule fixedFolder:/tmp/shots --copy
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "tests/support/empty_output_rules.h"

#include <QAudioOutput>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QVideoSink>

#include <sys/stat.h>

#include <cmath>

namespace tovrin::dev {
namespace {

// Offscreen unless a platform is named: the clipboard of --copy needs a
// GUI application, the player does not mind one.
QGuiApplication& ensureVideoCommandApplication() {
    // A later call finds the application built by the first one and returns it, so the static
    // objects below are set up once per process. A null instance passes through qobject_cast as
    // null and falls on to the next check.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
    // A plain QCoreApplication cannot be upgraded, and Qt allows one application object per
    // process, so this case has to fail instead of building a second.
    if (QCoreApplication::instance()) throw CommandError("a non-GUI application object already exists");
    // Qt picks its platform plugin while the application is being constructed, so the variable has
    // to be set before that. A platform named by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes argc by reference and expects argc and argv to stay valid for its
    // whole life, hence statics and not locals.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Runs the event loop until done holds or ms pass; whether it held.
bool runVideoEventsUntil(const std::function<bool()>& done, int ms) {
    // The condition is tested before the clock. One that already holds returns true without
    // running any events, and one that comes true during the last wait still counts even if the
    // time is then over.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        awaitEvents(5);
    }
    return true;
}

// Keeps events running for the whole time with no early way out, for effects that have no
// condition to wait on. Zero returns at once.
void runVideoEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) awaitEvents(5);
}

// stat follows symbolic links, so a link to a regular file is accepted while a directory, a device
// or a missing path is refused. The result is absolute, but links and dot segments in it are not
// resolved.
std::filesystem::path requiredVideoFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) throw CommandError("no file at " + path);
    return std::filesystem::absolute(path);
}

// The id and the URL are the same path, and open() hands that same path to the model before
// loading, so the pending open and the loaded item name one file.
FileItem videoItem(const std::filesystem::path& file) {
    FileItem item;
    item.id = item.url = file;
    item.displayName = file.filename().string();
    item.mediaKind = MediaKind::video;
    return item;
}

// No value becomes null and not 0, because 0 seconds is a real position: the first frame.
Json optionalSeconds(const std::optional<double>& seconds) { return seconds ? Json(*seconds) : Json(nullptr); }

// One viewer over the real player, and what its player reported.
struct VideoCommandViewer {
    // The order matters here. The application comes first, then the player, then the signal
    // connections, and the state last, so that no signal is missed once the state starts to use
    // the player. The ready handler dereferences state, so nothing may deliver that signal before
    // the constructor has finished.
    explicit VideoCommandViewer(VideoSnapshotServices snapshots = {}) {
        ensureVideoCommandApplication();
        auto owned = std::make_unique<QtMultimediaVideoPlayer>();
        // The raw pointer is taken while owned still holds the player. Ownership moves into the
        // services below, after which owned is empty.
        player = owned.get();
        QObject::connect(player, &VideoPlayer::tick, [this](PlayerItem*, double) { ++ticks; });
        QObject::connect(player, &VideoPlayer::itemEnded, [this](PlayerItem*) { endOfMedia = true; });
        // This command stands in for the view: its surface is the player's sink.
        QObject::connect(player, &QtMultimediaVideoPlayer::readyForDisplay, [this](PlayerItem*) {
            // The flag is what open() waits on. The timeline is told as well, because there is no
            // view here to mark its frame stage.
            readyForDisplay = true;
            state->openTimeline().markReached(VideoOpenTimeline::Stage::frame);
        });
        // Counts changes of the sink's frame. The step report compares this count before and after
        // a step to tell whether a new picture came, which the position alone cannot show.
        QObject::connect(player->videoSink(), &QVideoSink::videoFrameChanged, player, [this] { ++frames; });
        VideoViewerState::Services services;
        services.player = std::move(owned);
        // Empty for the play command. The snapshot command passes services with a report callback,
        // so that it can collect failures.
        services.snapshots = std::move(snapshots);
        state = std::make_shared<VideoViewerState>(std::make_shared<VisualViewerPresentationMemory>(), nullptr,
                                                   VideoViewerState::MediaStackSetup{}, std::move(services));
    }

    // No current item counts as not ready, so this can be polled from the moment load() is called.
    bool isReady() const {
        const PlayerItem* item = player->currentItem();
        return item && item->status() == PlayerItem::Status::readyToPlay;
    }

    // Opens the file at seconds (none: an ordinary open) and waits for the
    // item and the initial seek; false when the open failed.
    bool open(const std::filesystem::path& file, std::optional<double> seconds, bool autoplay) {
        // How the open is announced has to be settled before load(). A given position wins over
        // plain autoplay and carries the autoplay wish with it: --seek 1.5 --autoplay becomes a
        // pending seek to 1.5 with autoplay true, and beginAutoplayOpen is not called.
        if (seconds)
            state->setPendingSeek(VideoViewerState::PendingSeek{file, *seconds, autoplay});
        else if (autoplay)
            state->beginAutoplayOpen(file, "browser");
        else
            state->beginOrdinaryOpen(file, false, "viewer");
        state->load(videoItem(file));
        // With no view on screen, the command marks this stage itself; otherwise the open's timing
        // record would lack it.
        state->openTimeline().markReached(VideoOpenTimeline::Stage::viewer);
        // Waits for either outcome, so a file that cannot be played ends the wait as soon as the
        // error appears and does not use up the whole time limit.
        runVideoEventsUntil([&] { return isReady() || state->errorMessage(); }, test::eventWaitMs());
        // An error wins over readiness, and running out of time with neither is a failed open too.
        // In that last case there is no error message, which is why callers supply a fallback
        // text.
        if (state->errorMessage() || !isReady()) return false;
        // The result is not checked: an initial seek that is still pending when the time is up
        // does not fail the open. What was reached shows in the positions and seek outcome that
        // the play command prints.
        runVideoEventsUntil([&] { return !state->pendingTimelineSeek() && !state->isWaitingForReadiness(); },
                            test::eventWaitMs());
        // The picture of where it landed.
        runVideoEventsUntil([&] { return readyForDisplay; }, 2000);
        // Leaves a moment for frames and ticks that trail the first picture, so they are counted
        // before the caller takes its own readings.
        runVideoEventsFor(100);
        return true;
    }

    // Does not own the player. The state holds it through its services, so this pointer is good
    // for as long as state keeps them.
    QtMultimediaVideoPlayer* player = nullptr;
    std::shared_ptr<VideoViewerState> state;
    int ticks = 0;
    int frames = 0;
    bool endOfMedia = false;
    bool readyForDisplay = false;
};

// Prints the full report even when the open failed and throws only afterwards, so a caller gets
// both the JSON and the error. The seek, step and waiting parts are left out or null in that case.
TOVRIN_DEV_COMMAND("video play",
                   "Open FILE through the video viewer model on Qt Multimedia and print what it reports [--seek S] "
                   "[--autoplay] [--for SECONDS] [--step N]",
                   {"autoplay"}, [](Arguments& a) {
                       const auto file = requiredVideoFile(a.positional(1, "video play FILE [--seek S] ...")[0]);
                       const auto seek = a.optionalDouble("seek");
                       const auto forSeconds = a.optionalDouble("for");
                       const auto step = a.optionalInt("step");
                       // The finite test refuses NaN and infinity. The upper limit keeps the later
                       // conversion to milliseconds well inside an int: 600 seconds is 600000.
                       if (forSeconds && !(std::isfinite(*forSeconds) && *forSeconds >= 0 && *forSeconds <= 600))
                           throw CommandError("--for is 0 to 600 seconds");
                       VideoCommandViewer viewer;
                       VideoViewerState& v = *viewer.state;
                       const bool opened = viewer.open(file, seek, a.has("autoplay"));

                       // Readiness is read right after the open, whereas currentTime, ticks and
                       // the other fields added below are read after any waiting and stepping.
                       Json out = {{"file", file.string()}, {"ready", viewer.isReady()}};
                       Json seekJson = nullptr;
                       // Taken before the --for wait, so the position describes where the seek
                       // landed and not how far playback ran on afterwards. The model's and the
                       // player's own time are given side by side, together with the time of the
                       // last frame, so a disagreement between them is visible.
                       if (opened && seek)
                           seekJson = {{"target", *seek},
                                       {"position", v.currentTime()},
                                       {"playerPosition", viewer.player->currentTime()},
                                       {"frameTime", optionalSeconds(viewer.player->lastFrameSeconds())},
                                       {"finished", viewer.player->lastSeekOutcome() ? Json(*viewer.player->lastSeekOutcome())
                                                                                     : Json(nullptr)}};
                       // Fractions are kept down to the millisecond: --for 1.5 runs events for
                       // 1500 ms.
                       if (opened && forSeconds) runVideoEventsFor(int(*forSeconds * 1000));
                       Json stepJson = nullptr;
                       if (opened && step) {
                           // The position and the frame count are noted before the step, since
                           // both are reported as a comparison. With 12 frames before and 13
                           // after, picturesAfterStep is 1.
                           const double before = v.currentTime();
                           const int framesBefore = viewer.frames;
                           v.stepFrames(int(*step));
                           // Up to two seconds each for the outcome and for the picture. Running
                           // out of time is no error here; the report then shows a null outcome or
                           // zero new pictures.
                           runVideoEventsUntil([&] { return viewer.player->lastSeekOutcome().has_value(); }, 2000);
                           // The picture comes after the position: decoding from the key frame takes its time.
                           runVideoEventsUntil([&] { return viewer.frames > framesBefore; }, 2000);
                           // Collects frames that arrive just behind the first one, so
                           // picturesAfterStep can reveal a step that showed more than one
                           // picture.
                           runVideoEventsFor(50);
                           stepJson = {{"frames", *step},
                                       {"picturesAfterStep", viewer.frames - framesBefore},
                                       {"frameDuration", viewer.player->frameDuration()},
                                       {"before", before},
                                       {"after", v.currentTime()},
                                       {"playerPosition", viewer.player->currentTime()},
                                       {"frameTime", optionalSeconds(viewer.player->lastFrameSeconds())},
                                       {"finished", viewer.player->lastSeekOutcome() ? Json(*viewer.player->lastSeekOutcome())
                                                                                     : Json(nullptr)}};
                       }
                       Json pixels = nullptr;
                       // Stays null while the model knows no picture size.
                       if (const auto& p = v.pixelSize()) pixels = {{"width", p->width}, {"height", p->height}};
                       QAudioOutput* audio = viewer.player->audioOutput();
                       out["duration"] = v.duration();
                       out["pixelSize"] = pixels;
                       out["seek"] = seekJson;
                       out["step"] = stepJson;
                       out["currentTime"] = v.currentTime();
                       out["isPlaying"] = v.isPlaying();
                       out["ticks"] = viewer.ticks;
                       out["endOfMedia"] = viewer.endOfMedia;
                       out["readyForDisplay"] = viewer.readyForDisplay;
                       out["audioOutput"] = audio ? Json{{"volume", audio->volume()}, {"muted", audio->isMuted()}} : Json(nullptr);
                       // "pending" while the open is still being timed.
                       const std::string record = v.openTimeline().latestRecordJSON();
                       // Parsing without exceptions gives a discarded value for text that is not
                       // JSON. Such a record goes out as a plain string, and a real one is
                       // embedded as an object and not as quoted text.
                       Json timeline = Json::parse(record, nullptr, false);
                       out["timeline"] = timeline.is_discarded() ? Json(record) : std::move(timeline);
                       out["errorMessage"] = optionalText(v.errorMessage());
                       printJson(out);
                       // Comes after printJson on purpose, or the report of a failed open would be
                       // lost. "no answer" stands for an open that ran out of time without the
                       // model setting an error.
                       if (!opened) throw CommandError("the video did not open: " + v.errorMessage().value_or("no answer"));
                       return 0;
                   });

// "nextToSource", "askEveryTime" or "fixedFolder:DIR".
OutputRule snapshotRuleOption(const std::string& text) {
    if (text == "nextToSource") return {OutputRuleMode::nextToSource, std::nullopt};
    if (text == "askEveryTime") return {OutputRuleMode::askEveryTime, std::nullopt};
    const std::string fixed = "fixedFolder:";
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefix is
    // 12 characters long and the text has to be longer: "fixedFolder:" alone falls through to the
    // error, while "fixedFolder:shots" gives the folder shots under the current directory.
    if (text.rfind(fixed, 0) == 0 && text.size() > fixed.size())
        return {OutputRuleMode::fixedFolder, std::filesystem::absolute(text.substr(fixed.size())).string()};
    throw CommandError("--snapshot-rule is nextToSource, askEveryTime or fixedFolder:DIR");
}

// Opens the file paused at the wanted time, works out where the frame goes, then saves it, copies
// it, or both. All option checks come before the video is opened, so a wrong command line fails at
// once.
TOVRIN_DEV_COMMAND("video snapshot",
                   "Save the frame of FILE at --at SECONDS as the viewer does (--folder DIR [--notice TEXT] | --file "
                   "PATH | --rule [--snapshot-rule nextToSource|askEveryTime|fixedFolder:DIR]) and/or copy it [--copy]",
                   {"rule", "copy"}, [](Arguments& a) {
                       const auto file = requiredVideoFile(a.positional(1, "video snapshot FILE --at SECONDS ...")[0]);
                       const auto at = a.optionalDouble("at");
                       if (!at || !std::isfinite(*at)) throw CommandError("--at SECONDS is required");
                       // Each option given adds one, so --folder with --rule makes 2 and is
                       // refused. Zero is allowed only together with --copy, where nothing is
                       // written to disk.
                       const int destinations = int(a.has("folder")) + int(a.has("file")) + int(a.has("rule"));
                       if (destinations > 1) throw CommandError("give one of --folder, --file and --rule");
                       if (destinations == 0 && !a.has("copy"))
                           throw CommandError("give --folder, --file, --rule or --copy");
                       if (a.has("notice") && !a.has("folder")) throw CommandError("--notice goes with --folder");

                       // Declared before the viewer because the callback below holds a reference
                       // to it. Locals are destroyed in reverse order, so the list is still there
                       // while the viewer is taken down.
                       std::vector<TovrinFailure> reports;
                       VideoSnapshotServices snapshots;
                       snapshots.report = [&](const TovrinFailure& failure) {
                           // A failure is kept for the JSON and the final result, and is also
                           // passed on to the usual reporter.
                           reports.push_back(failure);
                           reportFailure(failure, TovrinErrorArea::media);
                       };
                       VideoCommandViewer viewer(std::move(snapshots));
                       VideoViewerState& v = *viewer.state;
                       // Autoplay is off, so the picture to be saved is the one at the given time.
                       // Unlike video play, a failed open ends the command with no JSON.
                       if (!viewer.open(file, *at, false))
                           throw CommandError("the video did not open: " + v.errorMessage().value_or("no answer"));

                       std::optional<std::filesystem::path> folder;
                       std::optional<std::filesystem::path> exact;
                       // Starts as the --notice text. With --rule, the note that comes with the
                       // resolved destination takes its place below.
                       std::optional<std::string> notice = a.value("notice");
                       Json destination = nullptr;
                       if (a.has("folder")) folder = std::filesystem::absolute(*a.value("folder"));
                       if (a.has("file")) exact = std::filesystem::absolute(*a.value("file"));
                       bool ask = false;
                       if (a.has("rule")) {
                           TaskLauncher launcher(2);
                           // No folder keeps rules of its own here: the app-wide rule decides.
                           OutputDestinationService outputs(launcher, [] { return std::make_shared<test::EmptyOutputRules>(); });
                           // Without --snapshot-rule the frame goes next to its source.
                           outputs.setAppRules({{OutputType::snapshot, snapshotRuleOption(a.value("snapshot-rule").value_or("nextToSource"))}});
                           // The optional tells "no answer yet" from an answer that is itself a
                           // failure; the two end in different errors below.
                           std::optional<OutputDestinationResult<OutputDestination>> resolved;
                           outputs.resolveDestination(OutputType::snapshot, file.string(),
                                                      [&](OutputDestinationResult<OutputDestination> r) { resolved = std::move(r); });
                           runVideoEventsUntil([&] { return resolved.has_value(); }, test::eventWaitMs());
                           if (!resolved) throw CommandError("the destination was not resolved");
                           if (auto* failed = std::get_if<OutputDestinationFailure>(&*resolved))
                               throw CommandError("the destination failed: " + failed->message());
                           const auto& where = std::get<OutputDestination>(*resolved);
                           // A rule that asks every time would need a dialog, which this command
                           // does not have. It reports "ask" as the destination and skips the
                           // save, but a --copy is still carried out.
                           if (where.kind == OutputDestination::Kind::ask) {
                               ask = true;
                               destination = "ask";
                           } else {
                               folder = where.folderPath;
                               notice = where.note;
                               destination = {{"folder", where.folderPath}, {"note", optionalText(where.note)}};
                           }
                       }

                       Json out = {{"file", file.string()}, {"at", *at}, {"destination", destination}};
                       if (destinations == 1 && !ask) {
                           v.saveSnapshot(folder, exact, notice);
                           // The condition is tested before any event runs, so this relies on the
                           // saving flag being up by the time saveSnapshot returns.
                           runVideoEventsUntil([&] { return !v.isSavingSnapshot(); }, test::eventWaitMs());
                           Json pixels = nullptr;
                           // The size is read back from the written file and not taken from the
                           // model, so the report shows what is really on disk. A file the reader
                           // cannot measure leaves the value null.
                           if (const auto& saved = v.lastSnapshotURL()) {
                               // The native path is passed as bytes and decoded by Qt as a file
                               // name, so names outside ASCII follow the system's file name
                               // encoding.
                               QImageReader reader(QFile::decodeName(QByteArray::fromStdString(saved->native())));
                               if (const QSize size = reader.size(); size.isValid())
                                   pixels = {{"width", size.width()}, {"height", size.height()}};
                           }
                           Json failures = Json::array();
                           for (const auto& failure : reports) failures.push_back(encodeFailure(failure));
                           // Read before the copy below, because copyStatus is taken from the same
                           // message.
                           out["status"] = optionalText(v.snapshotStatusMessage());
                           out["savedPath"] = v.lastSnapshotURL() ? Json(v.lastSnapshotURL()->string()) : Json(nullptr);
                           out["pixelSize"] = pixels;
                           out["failures"] = std::move(failures);
                       }
                       if (a.has("copy")) {
                           // Remains empty until the callback answers, so an answer of false also
                           // ends the wait. No answer within the limit is reported as false.
                           std::optional<bool> copied;
                           v.copyCurrentFrame([&](bool done) { copied = done; });
                           runVideoEventsUntil([&] { return copied.has_value(); }, test::eventWaitMs());
                           // Reads the clipboard itself, an independent check of what the callback
                           // claimed.
                           const QImage image = QGuiApplication::clipboard()->image();
                           out["copied"] = copied.value_or(false);
                           out["clipboardPixelSize"] = image.isNull() ? Json(nullptr)
                                                                      : Json{{"width", image.width()}, {"height", image.height()}};
                           out["copyStatus"] = optionalText(v.snapshotStatusMessage());
                       }
                       printJson(out);
                       // Any failure the model reported makes the command fail, after the JSON has
                       // been printed. The text is the model's current status message.
                       if (!reports.empty()) throw CommandError(v.snapshotStatusMessage().value_or("the snapshot failed"));
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
