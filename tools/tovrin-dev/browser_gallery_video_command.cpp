// `tovrin-dev browser gallery-video --media FILE [--width W] [--events EVENTS.json]`:
// the gallery pane's in-place video offscreen on a real file, driven by a
// list of events, one JSON line after the opening and after each event.
// Also the views "browser.gallery.video", "browser.gallery.video-transcript",
// "browser.gallery.video-narrow" and "gallery.player" of `ui shot`.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/browsercontent/gallery_video.h"
#include "Tovrin/browserui/gallery_video_preview.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>

#include <iostream>
#include <map>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace gallery_video_dev {

// Released players go with deferred deletes, which this wait turn outside
// any event loop runs only when asked.
void turn() {
    tovrin::awaitEvents(5);
    // The null receiver means the deferred deletes of all objects. A bare pointer to an object
    // under deleteLater must not be used after a turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs for at least this long by the clock and may overrun by part of a turn.
void runEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) turn();
}

// Tests the condition before the first turn, so one that already holds returns at once without
// running events. After the time limit it returns false. The callers below do not look at the
// result and go on with whatever state was reached.
bool runEventsUntil(const std::function<bool()>& done, int ms = test::eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        turn();
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file is accepted, while a folder or a device
// is refused. The path comes back absolute.
std::filesystem::path requiredFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) throw CommandError("no file at " + path);
    return std::filesystem::absolute(path);
}

// Builds the item straight from the path, without a folder listing. Size, dates and pixel size
// keep their defaults, and a caller that needs one sets it afterwards.
FileItem galleryItem(const std::filesystem::path& file) {
    FileItem item;
    item.id = item.url = file;
    item.displayName = file.filename().string();
    item.mediaKind = classifyMediaKind(file.string(), std::nullopt, false).kind;
    return item;
}

// Each row has its index, its start and its length in seconds. The rows join without gaps: 1.5 + 2
// = 3.5, 3.5 + 2.5 = 6, and the last one ends at 9. Second 2 therefore falls in the row with index
// 1.
std::vector<TranscriptSegment> fixtureSegments() {
    return {{0, 0, 1.5, std::nullopt, "Welcome back to the harbour walk."},
            {1, 1.5, 2, std::nullopt, "The tide is out this morning."},
            {2, 3.5, 2.5, std::nullopt, "We start by the old crane."},
            {3, 6, 3, std::nullopt, "Listen to the gulls over the water."}};
}

// The pane with a window around it and something else to hold focus.
struct GalleryVideoScene {
    // Everything visible hangs under the window, which owns both the preview and the other widget.
    explicit GalleryVideoScene(AppStateAreas& state)
        : actions(state), recorded(&actions), window(std::make_unique<QWidget>()) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(20, 20, 20, 20);
        elsewhere = new QWidget(window.get());
        // The policy lets this widget take the focus away from the transcript. At one pixel high
        // it hardly changes the layout, and the preview gets the remaining height through its
        // stretch of 1.
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setFixedHeight(1);
        layout->addWidget(elsewhere);
        preview = new GalleryVideoPreview(state, recorded, window.get());
        layout->addWidget(preview, 1);
    }
    // The order of these members matters. The recorder is built on the actions, so they come
    // first. On destruction the window goes before both, so the preview never outlives the actions
    // it was given.
    AppStateGalleryVideoActions actions;
    RecordingGalleryVideoActions recorded;
    std::unique_ptr<QWidget> window;
    // Both pointers are borrowed from the window and must not be used once it is reset.
    QWidget* elsewhere = nullptr;
    GalleryVideoPreview* preview = nullptr;
};

// Describes the scene after an event and then empties the record of calls, so "calls" holds just
// those made since the previous snapshot. Taking a snapshot twice gives different answers.
Json snapshot(GalleryVideoScene& scene, const std::string& event) {
    GalleryVideoController& video = scene.preview->controller();
    Json out = {{"event", event},
                {"livePlayers", GalleryVideoController::livePlayers()},
                {"hasPlayer", video.player() != nullptr},
                {"timerActive", video.isTimeObserverActive()},
                {"playing", video.isPlaying()},
                {"currentTime", video.currentTime()},
                {"sidebarShown", scene.preview->showsTranscriptSidebar()},
                {"sidebarWidth", scene.preview->transcriptSidebarWidth()},
                {"transcriptFocused", scene.preview->interaction().isKeyboardFocused()},
                {"selectedRow", scene.preview->interaction().selectionFocusID()
                                    ? Json(*scene.preview->interaction().selectionFocusID())
                                    : Json(nullptr)},
                {"windowActive", scene.window->isActiveWindow()},

                {"calls", scene.recorded.calls()}};
    out["media"] = video.url() ? Json(video.url()->string()) : Json(nullptr);
    // Without diagnostics the keys "context" and "failureReported" are left out, so a reader has
    // to supply a default.
    if (PlayerItemDiagnostics* diagnostics = video.diagnostics()) {
        out["context"] = rawValue(diagnostics->context());
        out["failureReported"] = diagnostics->didReportCurrentItem();
    }
    scene.recorded.clear();
    return out;
}

// Names are matched exactly, in lower case, with the modifier in front, as in "shift+down". The
// map is built at the first call and kept.
const std::map<std::string, std::pair<int, Qt::KeyboardModifiers>>& keyNames() {
    static const std::map<std::string, std::pair<int, Qt::KeyboardModifiers>> names{
        {"up", {Qt::Key_Up, Qt::NoModifier}},         {"down", {Qt::Key_Down, Qt::NoModifier}},
        {"shift+up", {Qt::Key_Up, Qt::ShiftModifier}}, {"shift+down", {Qt::Key_Down, Qt::ShiftModifier}},
        {"ctrl+down", {Qt::Key_Down, Qt::ControlModifier}}, {"home", {Qt::Key_Home, Qt::NoModifier}},
        {"end", {Qt::Key_End, Qt::NoModifier}},       {"pageup", {Qt::Key_PageUp, Qt::NoModifier}},
        {"pagedown", {Qt::Key_PageDown, Qt::NoModifier}}, {"return", {Qt::Key_Return, Qt::NoModifier}},
        {"space", {Qt::Key_Space, Qt::NoModifier}},   {"left", {Qt::Key_Left, Qt::NoModifier}},
    };
    return names;
}

// The player's item has loaded or failed (bounded).
void awaitItem(GalleryVideoController& video) {
    // Three things end the wait: no player, a media status other than loading, or a reported
    // failure. The last covers a player that stays at loading after its failure was reported.
    runEventsUntil(
        [&] {
            return !video.player() || video.player()->mediaStatus() != QMediaPlayer::LoadingMedia ||
                   (video.diagnostics() && video.diagnostics()->didReportCurrentItem());
        });
    // A short extra run lets what follows from the new status arrive before the caller looks.
    runEventsFor(50);
}

// Carries out one event through the preview, its controller or its sidebar, and throws for a verb
// it does not know. The caller takes the snapshot.
void runEvent(GalleryVideoScene& scene, const std::string& line) {
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb;
    // Takes the rest of the line, not just one word, so a file name may have spaces: "select
    // /tmp/Harbour walk.mp4" gives the argument "/tmp/Harbour walk.mp4". A verb standing alone
    // leaves the argument empty.
    std::getline(words >> std::ws, argument);
    GalleryVideoController& video = scene.preview->controller();
    if (verb == "play") {
        if (video.player()) {
            // togglePlayback flips the state, so it is called only when needed. Otherwise a second
            // "play" would pause the video. Without a player the event does nothing.
            if (!video.isPlaying()) video.togglePlayback();
            runEventsUntil([&] { return video.isPlaying(); });
        }
    } else if (verb == "pause") {
        if (video.isPlaying()) video.togglePlayback();
        // If nothing was playing, the condition already holds and this returns at once.
        runEventsUntil([&] { return !video.isPlaying(); });
    } else if (verb == "seek") {
        // Goes through the sidebar's own seek callback where one is set, so the event takes the
        // path the transcript uses. The controller is called directly only if there is none.
        const auto& onSeek = scene.preview->sidebar()->parameters().onSeek;
        const double seconds = std::stod(argument);
        if (onSeek)
            onSeek(seconds);
        else
            video.seek(seconds);
    } else if (verb == "select") {
        scene.preview->setItem(galleryItem(requiredFile(argument)));
        // The segments are handed over again after the change of item, so the transcript has rows
        // for the new file as well.
        scene.preview->sidebar()->setSegments(fixtureSegments());
        awaitItem(video);
    } else if (verb == "close-sidebar") {
        // The close callback is called only for a sidebar that is on show; an event list that
        // closes it twice gets an error.
        if (!scene.preview->showsTranscriptSidebar()) throw CommandError("close-sidebar: no sidebar is shown");
        scene.preview->sidebar()->parameters().onClose();
    } else if (verb == "focus") {
        if (argument == "transcript")
            scene.preview->sidebar()->list()->setFocus(Qt::OtherFocusReason);
        else if (argument == "elsewhere")
            scene.elsewhere->setFocus(Qt::OtherFocusReason);
        else
            throw CommandError("focus: transcript or elsewhere, not " + argument);
    } else if (verb == "key") {
        const auto found = keyNames().find(argument);
        if (found == keyNames().end()) throw CommandError("unknown key " + argument);
        // Keys go to the widget that has the focus, or to the other widget if none has. The target
        // is chosen once, so the release reaches the same widget as the press even if the press
        // moves the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : scene.elsewhere;
        QKeyEvent press(QEvent::KeyPress, found->second.first, found->second.second);
        QKeyEvent release(QEvent::KeyRelease, found->second.first, found->second.second);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    } else if (verb == "advance") {
        // This is real time in milliseconds: "advance 500" keeps events running for half a second
        // while the video plays on.
        runEventsFor(std::stoi(argument));
    } else {
        throw CommandError("unknown event " + line +
                           " (play, pause, seek S, select FILE, close-sidebar, focus transcript|elsewhere, key K, advance MS)");
    }
}

TOVRIN_DEV_COMMAND("browser gallery-video",
                   "The gallery pane playing --media FILE in place offscreen (--width W, default 900), driven by "
                   "--events EVENTS.json (a list of \"play\", \"pause\", \"seek S\", \"select FILE\", \"close-sidebar\", "
                   "\"focus transcript|elsewhere\", \"key NAME\", \"advance MS\"); one JSON line after each",
                   {}, [](Arguments& arguments) {
    // Arguments and the event list are read before Qt starts, so a missing file or a wrong width
    // ends the command without any output lines.
    const std::filesystem::path media = requiredFile(arguments.required("media"));
    const double width = arguments.optionalDouble("width").value_or(900);
    // Written as a negation so that NaN is refused too, since it compares false with everything.
    if (!(width > 0) || width > 10000) throw CommandError("--width must be between 1 and 10000");
    std::vector<std::string> events;
    if (const auto path = arguments.value("events")) {
        for (const EventText& event : readEventTexts(*path)) events.push_back(event.text);
    }
    // A platform already set in the environment stands. Like the choice of media backend, this
    // must be settled before the application is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFfmpegMediaBackend();
    auto app = makeFixedLookApplication();
    // Declared outside the block, so that the scene and the state are gone before the application
    // while the result is kept.
    int exitCode = 0;
    {
        test::TemporaryAppState temporary;
        AppStateAreas& state = *temporary.state;
        // Set before the scene is built, so the preview starts with the transcript wanted.
        state.window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
        GalleryVideoScene scene(state);
        // The layout has margins of 20 on both sides, so a pane 900 wide needs a window 940 wide.
        scene.window->resize(int(width) + 40, 460);
        scene.preview->setPaneWidth(width);
        scene.preview->setItem(galleryItem(media));
        scene.window->show();
        // Focus moves only in the active window.
        scene.window->activateWindow();
        // The window handle is there only once the window has been shown, so this cannot move
        // above show.
        scene.window->windowHandle()->requestActivate();
        runEventsUntil([&] { return scene.window->isActiveWindow(); });
        scene.preview->sidebar()->setSegments(fixtureSegments());
        awaitItem(scene.preview->controller());
        Json first = snapshot(scene, "open");
        // A failure counts if the diagnostics reported it or if the player holds invalid media.
        // The default of false covers a snapshot without diagnostics.
        const bool failed = first.value("failureReported", false) ||
                            (scene.preview->controller().player() &&
                             scene.preview->controller().player()->mediaStatus() == QMediaPlayer::InvalidMedia);
        if (failed) first["error"] = "the file could not be played";
        // The opening line is printed for a failure too, with the added "error" key. std::endl
        // flushes, so a reader on a pipe gets each line as it happens.
        std::cout << first.dump() << std::endl;
        if (failed) {
            exitCode = 1;
        } else {
            // An unplayable file skips the events, since they would have nothing to drive, and the
            // command ends with 1.
            for (const std::string& event : events) {
                runEvent(scene, event);
                // Gives the results of the event time to arrive, so they show in its own snapshot
                // and not in the next one.
                runEventsFor(20);
                std::cout << snapshot(scene, event).dump() << std::endl;
            }
        }
        // The window goes while the state is still alive, and events then run until no player is
        // left. Player deletion is deferred, so leaving the block at once could leave players
        // waiting for it.
        scene.window.reset();
        runEventsUntil([] { return GalleryVideoController::livePlayers() == 0; });
    }
    return exitCode;
});

// ---- ui shot views, over a clip made with ffmpeg in the fixture's folder

std::optional<std::filesystem::path> fixtureClip(const std::filesystem::path& folder) {
    // The clip has 2 seconds at 25 frames each, so 50 frames of 640 by 360. The quotes keep the
    // space in the file name together for the shell. If ffmpeg is absent or fails, the result is
    // empty and callers draw the view without a video.
    const std::filesystem::path clip = folder / "Harbour walk.mp4";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=640x360:rate=25:duration=2 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + clip.string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return clip;
}

std::unique_ptr<QWidget> galleryVideoView(ViewFixture& fixture, double paneWidth) {
    preferFfmpegMediaBackend();
    // The state and the scene live in the fixture because the returned window still refers to
    // them. The state is made first, as the scene is built on it.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    state.window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    auto& scene = fixture.make<GalleryVideoScene>(state);
    FileItem item;
    if (auto clip = fixtureClip(temporary.folder.path())) item = galleryItem(*clip);
    // Matches the size of the generated clip and is set even when there is no clip.
    item.pixelSize = PixelSize{640, 360};
    scene.preview->setPaneWidth(paneWidth);
    scene.preview->setItem(item);
    scene.preview->sidebar()->setSegments(fixtureSegments());
    // Second 2 lies in the row from 1.5 to 3.5, so that row is the current one.
    scene.preview->sidebar()->setCurrentTime(2);
    scene.window->resize(int(paneWidth) + 40, 420);
    scene.window->show();
    awaitItem(scene.preview->controller());
    scene.preview->controller().seek(2.0);
    // Gives the seek time to deliver a frame. After that playback is stopped, so the picture holds
    // still for the shot.
    runEventsFor(300);
    if (scene.preview->controller().isPlaying()) scene.preview->controller().togglePlayback();
    // Set again because the seek and the wait may have moved the sidebar's time; the same row is
    // then current in each shot.
    scene.preview->sidebar()->setCurrentTime(2);
    // Only the window moves to the caller. The scene's actions stay behind in the fixture, and the
    // preview goes on using them.
    return std::move(scene.window);
}

// A pane of 560 plus the 40 of margins fills the 600 of the shot; the entries below add up the
// same way, 900 to 940 and 360 to 400.
const ViewGalleryEntry kGalleryVideo("browser.gallery.video",
                                     "The gallery pane playing a video in place, too narrow for its transcript",
                                     QSize(600, 420), [](ViewFixture& fixture) { return galleryVideoView(fixture, 560); });

const ViewGalleryEntry kGalleryVideoTranscript(
    "browser.gallery.video-transcript", "The gallery pane's video with its transcript beside it (pane 900 wide)",
    QSize(940, 420), [](ViewFixture& fixture) { return galleryVideoView(fixture, 900); });

const ViewGalleryEntry kGalleryVideoNarrow("browser.gallery.video-narrow",
                                           "The gallery pane's video in a narrow pane (360 wide): no transcript",
                                           QSize(400, 300), [](ViewFixture& fixture) { return galleryVideoView(fixture, 360); });

const ViewGalleryEntry kGalleryPlayer("gallery.player", "The galleries' inline player view with its control bar",
                                      QSize(480, 300), [](ViewFixture& fixture) {
                                          // Before the video widget: it loads the backend.
                                          preferFfmpegMediaBackend();
                                          auto view = std::make_unique<GalleryVideoPlayerView>();
                                          // The folder and the player belong to the fixture,
                                          // because the view keeps showing the player after this
                                          // function has returned.
                                          auto& temporary = fixture.make<test::TempFolder>();
                                          auto& player = fixture.make<QMediaPlayer>();
                                          // Without a clip the player has no source. Its status is
                                          // then not loading, so the wait below ends at once and
                                          // the view shows its controls with no picture.
                                          if (auto clip = fixtureClip(temporary.path()))
                                              player.setSource(QUrl::fromLocalFile(QString::fromStdString(clip->string())));
                                          view->setPlayer(&player);
                                          runEventsUntil([&] { return player.mediaStatus() != QMediaPlayer::LoadingMedia; });
                                          return view;
                                      });

}  // namespace gallery_video_dev
