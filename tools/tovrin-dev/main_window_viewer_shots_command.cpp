// The viewer host inside the library window in the ui shot gallery, over a
// fixture folder: "main-window.viewer.video.play-mode" (a lavfi clip in play
// mode, its controls shown, the toolbar taken away by the play-mode chrome)
// and "main-window.viewer.image" (a picture in the image viewer).
#include "command_registry.h"
#include "lavfi_clip.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

#include <fstream>
#include <functional>

using namespace tovrin;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace main_window_viewer_shots {

// A state with the application's own video player, browsing a folder of a
// clip, a picture and two other files.
struct ViewerWindowFixture {
    // The order of the steps counts: the backend is chosen before a player can be made, the player
    // factory is set before the state is built from the inputs, and the files exist before the
    // folder is loaded.
    ViewerWindowFixture() {
        preferFfmpegMediaBackend();
        services.inputs.makeVideoPlayer = [] { return std::make_unique<QtMultimediaVideoPlayer>(); };
        state = std::make_unique<AppState>(services.inputs);
        folder = temporary.path() / "Library" / "Harbour";
        std::filesystem::create_directories(folder);
        clip = dev::makeLavfiClip(folder);
        // A QImage of a given size starts with uninitialised pixels; the gradient over the whole
        // rectangle sets all of them before anything is drawn on top.
        QImage picture(960, 640, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 640);
        sky.setColorAt(0, QColor(0x5b, 0x8f, 0xc9));
        sky.setColorAt(1, QColor(0xf2, 0xd1, 0x9c));
        painter.fillRect(picture.rect(), sky);
        // The band starts at 460 and is 180 high, so it ends exactly at the picture's lower edge,
        // 640.
        painter.fillRect(QRect(0, 460, 960, 180), QColor(0x2e, 0x4a, 0x62));
        painter.setBrush(QColor(0xf5, 0xf0, 0xe6));
        painter.drawEllipse(QPoint(700, 200), 70, 70);
        // Painting is ended explicitly because the painter would otherwise stay active on the
        // image while it is saved.
        painter.end();
        picture.save(QString::fromStdString((folder / "Pier at dusk.png").string()));
        for (const char* name : {"Room tone.wav", "Notes.md"}) std::ofstream(folder / name) << name;
        state->locationsDestination().setCurrentFolder(folder);
        auto loaded = state->browserListing().loadFolder(folder);
        // If the deadline passes first, construction still completes, with the listing as far as
        // it got.
        waitUntil(test::eventWaitMs(), [&] { return loaded.isFinished(); });
    }
    // Waits in steps of 10 ms until the condition holds or the time is up, without telling the
    // caller which it was. A condition that is always false turns it into a plain pause that keeps
    // events running, as viewerWindow uses it.
    static void waitUntil(int ms, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !done()) awaitEvents(10);
    }

    // Declared first because the services take their paths from it. Members are destroyed in
    // reverse order, so the state goes before the services and the folder goes after both.
    test::TempFolder temporary;
    test::AppStateServices services{temporary / "support", temporary / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    // Held by pointer so that the constructor can change the inputs before the state is built from
    // them.
    std::unique_ptr<AppState> state;
    std::filesystem::path folder;
    // Empty when no clip was made; viewerWindow then leaves out the video steps.
    std::optional<std::filesystem::path> clip;
};

// Shows the window off screen, opens the file through the browser state and waits until the viewer
// has something to draw. A wait that times out does not stop the shot.
std::unique_ptr<QWidget> viewerWindow(ViewFixture& fixture, ViewerMode mode) {
    auto& f = fixture.make<ViewerWindowFixture>();
    AppState& state = *f.state;
    auto window = std::make_unique<QMainWindow>();
    // Has to be set before show(): Qt then goes through showing and laying out the window without
    // putting it on the screen.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    auto* content = new ContentView(state);
    window->setCentralWidget(content);
    window->addToolBar(content->toolbar());
    window->resize(1200, 720);
    window->show();
    if (mode == ViewerMode::video && f.clip) {
        state.browserViewing().openBrowserItem(state.browserViewing().snapshotItemMatching(*f.clip));
        // Opening returns before there is a picture, so this waits for a presented frame and a
        // known duration. The viewer state and its player may still be missing on early passes,
        // hence the null tests.
        f.waitUntil(test::eventWaitMs(), [&] {
            const auto video = state.viewers().videoViewerState();
            const auto* player = video ? dynamic_cast<const QtMultimediaVideoPlayer*>(video->player()) : nullptr;
            return player && player->hasPresentedFrame() && video->duration() > 0;
        });
        // Paused after the first frame has arrived, so there is a picture to hold while the
        // remaining steps run.
        state.viewers().videoViewerState()->pause();
        state.viewers().toggleVideoImmersive();
        // A fixed pause of 400 ms, which gives the play-mode change time to reach the views before
        // the controls are shown.
        f.waitUntil(400, [] { return false; });
        // The controls show as after a pointer move, without the fade.
        content->overlayController().setVisible(true);
    } else if (mode == ViewerMode::image) {
        state.browserViewing().openBrowserItem(
            state.browserViewing().snapshotItemMatching(f.folder / "Pier at dusk.png"));
        // An image alone is not enough: the loading flag must have cleared as well.
        f.waitUntil(test::eventWaitMs(), [&] {
            const auto image = state.viewers().imageViewerState();
            return image && image->image() && !image->isLoading();
        });
    }
    // A last pause of 300 ms for both modes, also reached when there was no clip to open.
    f.waitUntil(300, [] { return false; });
    return window;
}

const ViewGalleryEntry kVideoPlayMode("main-window.viewer.video.play-mode",
                                      "The library window with a lavfi clip in play mode: the picture, its controls, "
                                      "no panes and no toolbar",
                                      QSize(1200, 720),
                                      [](ViewFixture& f) { return viewerWindow(f, ViewerMode::video); });
const ViewGalleryEntry kImageViewer("main-window.viewer.image",
                                    "The library window with a picture of the fixture folder in the image viewer",
                                    QSize(1200, 720), [](ViewFixture& f) { return viewerWindow(f, ViewerMode::image); });

}  // namespace main_window_viewer_shots
