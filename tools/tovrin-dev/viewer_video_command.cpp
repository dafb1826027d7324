// The assembled video viewer from outside: `ui shot` views of the whole
// viewer over a clip made with ffmpeg's lavfi source ("viewer.video", with
// the transcript; "viewer.video.no-transcript"), over a file of no bytes
// ("viewer.video.cannot-play"), and the viewer host's content per mode.
//
//   tovrin-dev viewer host --modes browser,video,video,image,document,filePreview
//
// Per step: the mode, the position shown, whether a viewer exists there and
// whether this step created it or kept the one before. An unknown mode
// exits 1.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"
#include "fixed_look_application.h"
#include "lavfi_clip.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewer_host_position.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace tovrin;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace viewer_video_shots {

std::optional<std::filesystem::path> lavfiClip(const std::filesystem::path& folder) {
    return dev::makeLavfiClip(folder);
}

// The application's own player, so the picture reaches the viewer's surface.
struct PlayingAppState {
    PlayingAppState() {
        services.inputs.makeVideoPlayer = [] { return std::make_unique<QtMultimediaVideoPlayer>(); };
        state = std::make_unique<AppState>(services.inputs);
    }
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
};

struct VideoViewerShot {
    explicit VideoViewerShot(bool withTranscript) {
        AppState& state = *temporary.state;
        state.window().setTranscriptSidebarVisibility(withTranscript ? TranscriptSidebarVisibility::shown
                                                            : TranscriptSidebarVisibility::hidden);
        clip = lavfiClip(temporary.folder.path());
    }
    bool backendChosen = (preferFfmpegMediaBackend(), true);
    PlayingAppState temporary;
    ImmersiveOverlayController overlay;
    std::optional<std::filesystem::path> clip;
};

void waitFor(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !done()) tovrin::awaitEvents(10);
}

// Over the clip, or (empty) over a file of no bytes.
std::unique_ptr<QWidget> videoViewerShotOver(ViewFixture& fixture, bool withTranscript, bool empty) {
    auto& shot = fixture.make<VideoViewerShot>(withTranscript);
    AppState& state = *shot.temporary.state;
    auto viewer = std::make_unique<VideoViewerView>(state, &shot.overlay);
    viewer->resize(960, 620);
    viewer->show();
    const auto video = state.viewers().videoViewerState();
    if (empty) {
        // A file of no bytes: it cannot play, so Play and play mode are off.
        const auto file = shot.temporary.folder / "empty.mp4";
        std::FILE* made = std::fopen(file.c_str(), "w");
        if (made) std::fclose(made);
        video->load(FileItem::placeholder(file, file.filename().string(), false, MediaKind::video, false, std::nullopt));
        waitFor(8000, [&] { return video->errorMessage().has_value(); });
        tovrin::awaitEvents(10);
    } else if (shot.clip) {
        // Opened paused, as from the browser without autoplay: the first
        // picture shows; then it holds at 3 s. Each wait runs until its
        // picture is there (awaitEvents returns after one batch of events).
        video->beginOrdinaryOpen(*shot.clip, false, "viewer");
        video->load(FileItem::placeholder(*shot.clip, shot.clip->filename().string(), false, MediaKind::video, false,
                                          std::nullopt));
        const auto* player = dynamic_cast<const QtMultimediaVideoPlayer*>(video->player());
        waitFor(8000, [&] {
            return !video->isAwaitingReadiness() && video->duration() > 0 && !video->pendingTimelineSeek() &&
                   player && player->hasPresentedFrame();
        });
        video->seek(3);
        waitFor(3000, [&] {
            const auto shown = player ? player->lastFrameSeconds() : std::nullopt;
            return shown && std::abs(*shown - 3) < 0.1;
        });
        // The handed-on picture reaches the surface on the same turn.
        tovrin::awaitEvents(10);
    }
    return viewer;
}

std::unique_ptr<QWidget> videoViewerShot(ViewFixture& fixture, bool withTranscript) {
    return videoViewerShotOver(fixture, withTranscript, false);
}

const ViewGalleryEntry kVideoViewer("viewer.video",
                                    "The video viewer: Back and the transcript toggle, the player over a lavfi "
                                    "clip, the transcript panel beside it and the transport card",
                                    QSize(960, 620), [](ViewFixture& f) { return videoViewerShot(f, true); });
const ViewGalleryEntry kVideoViewerNoTranscript("viewer.video.no-transcript",
                                                "The video viewer with the transcript hidden: the player takes the row",
                                                QSize(960, 620), [](ViewFixture& f) { return videoViewerShot(f, false); });
const ViewGalleryEntry kVideoViewerCannotPlay("viewer.video.cannot-play",
                                              "The video viewer over a file of no bytes: \"Video Unavailable\" with "
                                              "its code, Play and Enter Play Mode disabled",
                                              QSize(960, 620), [](ViewFixture& f) { return videoViewerShotOver(f, false, true); });

}  // namespace viewer_video_shots

namespace tovrin::dev {
namespace {

int hostCommand(Arguments& a) {
    std::vector<ViewerMode> modes;
    const QString list = QString::fromStdString(a.required("modes"));
    for (const QString& word : list.split(',', Qt::SkipEmptyParts)) {
        const auto mode = viewerModeFromName(word.trimmed().toStdString());
        if (!mode) throw CommandError("viewer host: not a viewer mode: " + word.toStdString());
        modes.push_back(*mode);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = makeFixedLookApplication();
    test::TemporaryAppState temporary;
    ImmersiveOverlayController overlay;
    ViewerHostView host(*temporary.state, overlay);
    host.resize(900, 600);
    host.show();
    Json steps = Json::array();
    for (const ViewerMode mode : modes) {
        temporary.state->browserPresentation().setViewerMode(mode);
        host.refreshViewer();
        const auto* video = host.videoViewer();
        steps.push_back({{"mode", std::string(viewerModeName(mode))},
                         {"position", std::string(viewerHostPositionName(host.position()))},
                         {"viewer", host.viewer() ? Json(host.viewer()->objectName().toStdString()) : Json(nullptr)},
                         {"content", host.viewer() ? (host.createdOnLastRefresh() ? "created" : "kept") : "none"},
                         {"immersiveOverlay", video && video->overlayController() == &overlay}});
    }
    printJson(steps);
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("viewer host",
                   "Step the viewer host through viewer modes: --modes browser,video,image,document,filePreview,... "
                   "(per step the position, its viewer, and whether it was created or kept)",
                   {}, hostCommand);

}  // namespace tovrin::dev
