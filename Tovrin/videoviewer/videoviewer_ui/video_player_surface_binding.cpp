/*
 * Copies the application's and the video model's state into a player surface and routes the
 * surface's gestures back to them. Change signals from the browser, viewers, search, desktop,
 * video model and its open timeline go to scheduleRefresh, which folds a burst into one refresh;
 * refresh takes a new snapshot and hands it to the surface. In the other direction the constructor
 * fills the surface's action slots, where the playback and zoom ones lock a weak reference to the
 * model for the length of a call. The constructor also attaches the player to the surface's sink,
 * and the destructor detaches it.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface_binding.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"

#include <QTimer>
#include <QUrl>

namespace tovrin {

// Builds a complete new snapshot on each call. With no video model the playback and zoom fields
// keep their defaults (scale 1, fitted, not playing), while selection, retrieval and the two
// availability flags are still filled in.
VideoPlayerSurfaceState videoPlayerSurfaceState(AppStateAreas& appState) {
    VideoPlayerSurfaceState state;
    const std::shared_ptr<VideoViewerState>& video = appState.viewers().videoViewerState();
    if (video) {
        state.videoSize = video->pixelSize();
        state.zoomScale = video->zoomScale();
        state.contentOffset = QPointF(video->contentOffset().x, video->contentOffset().y);
        state.canPan = video->canPan();
        state.isZoomedToFit = video->isZoomedToFit();
        state.isImmersive = video->isImmersive();
        state.isPlaying = video->isPlaying();
        state.currentTime = video->currentTime();
        state.loadedURL = video->loadedURL();
        state.errorMessage = video->errorMessage();
        state.isShowingLoadingIndicator = video->isShowingLoadingIndicator();
    }
    state.selectedItem = appState.browserSelection().selectedItem();
    state.retrieval = appState.viewers().viewerRetrievalState();
    // A preview is looked up only when there is both a retrieval state and an item to look up;
    // otherwise the image stays null.
    if (state.retrieval && state.selectedItem) state.cloudPreview = appState.services().thumbnailService().cachedPreview(*state.selectedItem);
    state.isLiveTextEnabled = appState.desktop().isLiveTextEnabled();
    state.isVisualSearchAvailable = appState.search().canFindVisuallySimilar(MediaKind::video);
    return state;
}

// The binding is a child of the surface, so it goes with the surface at the latest. The model is
// taken once here, and the shared pointer keeps it alive until the destructor has finished with
// its player.
VideoPlayerSurfaceBinding::VideoPlayerSurfaceBinding(VideoPlayerSurface& surface, AppStateAreas& appState,
                                                     ImmersiveOverlayController* overlay)
    : QObject(&surface), m_surface(&surface), m_sink(surface.playerView()->videoSink()), m_appState(appState),
      m_overlay(overlay), m_video(appState.viewers().videoViewerState()) {
    const std::weak_ptr<VideoViewerState> weakVideo = m_video;
    // Wraps an operation so that it locks the model first and does nothing once the model is gone.
    // The pointer is weak because the actions are stored in the surface, where a shared one would
    // keep the model alive. The argument pack lets one wrapper serve different signatures: pan(3,
    // 0) becomes act(*video, 3, 0), togglePlayback() becomes act(*video).
    const auto withVideo = [weakVideo](auto&& act) {
        return [weakVideo, act](auto&&... args) {
            if (auto video = weakVideo.lock()) act(*video, args...);
        };
    };
    VideoPlayerSurfaceActions& a = surface.actions;
    a.pan = withVideo([](VideoViewerState& v, double dx, double dy) { v.pan(dx, dy); });
    a.stepFrames = withVideo([](VideoViewerState& v, int frames) { v.stepFrames(frames); });
    a.setZoomScale = withVideo([](VideoViewerState& v, double scale) { v.setZoomScale(scale); });
    a.togglePlayback = withVideo([](VideoViewerState& v) { v.togglePlayback(); });
    a.zoomToFit = withVideo([](VideoViewerState& v) { v.zoomToFit(); });
    a.zoomToActualSize = withVideo([](VideoViewerState& v) { v.zoomToActualSize(); });
    a.setViewportSize = withVideo([](VideoViewerState& v, double w, double h) { v.setViewportSize(w, h); });
    a.revealImmersiveControls = [this] {
        if (!m_overlay) return;
        // The click ends keyboard focus on the controls; they show, then hide after the idle delay.
        m_overlay->setPinned(ImmersiveOverlayController::PinReason::focus, false);
        m_overlay->reveal();
    };
    // The rows are built when asked for, so they use the URL and playhead of that moment. Without
    // a live model, a loaded URL or a tag store the list is empty.
    a.tagRangeRows = [this, weakVideo] {
        auto video = weakVideo.lock();
        if (!video || !video->loadedURL() || !m_appState.services().userTags().makeStore()) return std::vector<VideoSurfaceMenuRow>{};
        // Handed over with the rows and may run after this function has returned, so it looks the
        // model up again instead of holding it. Progress is recorded before the pause.
        const auto pause = [weakVideo] {
            if (auto v = weakVideo.lock()) {
                v->recordProgress(true);
                v->pause();
            }
        };
        return tagRangeMenuItems({m_appState.tags(), m_appState.services().userTags(), *video->loadedURL(), video->currentTime(), std::nullopt, pause});
    };
    a.retryRetrieval = [this] { m_appState.viewers().retryViewerRetrieval(); };
    // Acts on the item selected at the time of the call and does nothing when there is none.
    a.showInFileManager = [this] {
        if (const auto item = m_appState.browserSelection().selectedItem())
            m_appState.desktop().revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(item->url.string()))});
    };
    // From the viewer: a search that runs goes back to the browser with the results.
    a.findVisuallySimilar = [this](const std::filesystem::path& url, MediaKind kind) {
        m_appState.search().findVisuallySimilar(url, kind, true);
    };
    ZoomableVideoPlayerView* view = surface.playerView();
    // Live Text reads the exact frame at the paused time from the file, not the player's picture.
    a.liveTextFrames = liveTextVideoFrames();
    // The cast gives null for a missing player or one of another type; the view then gets the
    // timeline without a readiness check.
    if (auto* player = m_video ? dynamic_cast<QtMultimediaVideoPlayer*>(m_video->player()) : nullptr) {
        player->setVideoSink(view->videoSink());
        connect(player, &QtMultimediaVideoPlayer::readyForDisplay, view, &ZoomableVideoPlayerView::readinessChanged);
        // The view can ask after the player is gone: the QPointer then reads null and the answer
        // is false.
        view->configure(&m_video->openTimeline(), [player = QPointer<QtMultimediaVideoPlayer>(player)] {
            return player && player->hasPresentedFrame();
        });
    } else if (m_video) {
        view->configure(&m_video->openTimeline());
    }
    connect(&appState.browser(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
    connect(&appState.viewers(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
    connect(&appState.search(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
    connect(&appState.desktop(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
    if (m_video) {
        connect(m_video.get(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
        connect(&m_video->openTimeline(), &ObservableObject::changed, this, &VideoPlayerSurfaceBinding::scheduleRefresh);
    }
    // Called directly, so the surface has its first state when the constructor returns, not one
    // event-loop turn later.
    refresh();
}

// Detaches the player only while it still draws into this surface's sink. A different sink set
// since then stays in place, and if this one is already destroyed, m_sink is null and the player
// is left as it is.
VideoPlayerSurfaceBinding::~VideoPlayerSurfaceBinding() {
    if (auto* player = m_video ? dynamic_cast<QtMultimediaVideoPlayer*>(m_video->player()) : nullptr)
        if (m_sink && player->videoSink() == m_sink.data()) player->setVideoSink(nullptr);
}

// Three signals in one turn start one timer: the first sets the flag, the other two return at it.
void VideoPlayerSurfaceBinding::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    // With the binding as context, a pending refresh is dropped if the binding is destroyed first.
    // The flag is cleared before refresh so that a change signalled during it schedules another
    // turn.
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

// A direct call does not cancel a scheduled refresh, which then simply reads the state again.
void VideoPlayerSurfaceBinding::refresh() {
    if (!m_surface) return;
    m_surface->setState(videoPlayerSurfaceState(m_appState));
    if (m_video) {
        auto* player = dynamic_cast<QtMultimediaVideoPlayer*>(m_video->player());
        ZoomableVideoPlayerView::ReadinessCheck ready;
        if (player)
            ready = [player = QPointer<QtMultimediaVideoPlayer>(player)] { return player && player->hasPresentedFrame(); };
        // Runs on every refresh, so configure has to accept the same timeline repeatedly. The
        // check is empty when the player is missing or of another type.
        m_surface->playerView()->configure(&m_video->openTimeline(), std::move(ready));
    }
}

}  // namespace tovrin
