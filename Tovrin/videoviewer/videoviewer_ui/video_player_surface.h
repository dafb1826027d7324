#pragma once
// The video viewer's player area: the zoomable picture with the loading,
// unavailable or cloud state over it, and what the user does on the picture.
// A click plays or pauses (after the double-click interval, so a double
// click does not toggle twice); a double click also switches between fit and
// actual size; a drag of 10 points or more pans by each change; scrolling
// pans or steps a frame; a pinch (or Ctrl + wheel) zooms; the context menu
// offers the Moment rows and "Find Visually Similar". The paused frame's
// Live Text is asked for 0.3 s after it settles.
//
//   auto* surface = new VideoPlayerSurface(liveText, parent);
//   surface->actions.togglePlayback = [&] { video.togglePlayback(); };
//   surface->setState(state);          // on every change of the models
//
// The surface decides nothing the functions of video_surface_decisions.h
// decide; it calls exactly one action per gesture. Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"
#include "Tovrin/videoviewer/video_surface_decisions.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace tovrin {

class VideoLoadingIndicator;
class VideoUnavailableView;
class ViewerCloudRetrievalOverlay;
class ZoomableVideoPlayerView;

// Everything the surface shows, read from the viewer model and the
// application state.
struct VideoPlayerSurfaceState {
    std::optional<PixelSize> videoSize;
    double zoomScale = 1;
    QPointF contentOffset;
    bool canPan = false;
    bool isZoomedToFit = true;
    bool isImmersive = false;
    bool isPlaying = false;
    double currentTime = 0;
    std::optional<std::filesystem::path> loadedURL;
    std::optional<std::string> errorMessage;
    bool isShowingLoadingIndicator = false;
    std::optional<ViewerRetrievalState> retrieval;
    std::optional<FileItem> selectedItem;
    QImage cloudPreview;
    bool isLiveTextEnabled = false;
    bool isVisualSearchAvailable = false;
};

// One row of the context menu's Moment part.
using VideoSurfaceMenuRow = TagRangeMenuItem;

// What the surface calls; each gesture calls one of these.
struct VideoPlayerSurfaceActions {
    std::function<void(double dx, double dy)> pan;
    std::function<void(int frames)> stepFrames;
    std::function<void(double scale)> setZoomScale;
    std::function<void()> togglePlayback;
    std::function<void()> zoomToFit;
    std::function<void()> zoomToActualSize;
    std::function<void(double width, double height)> setViewportSize;
    // A single click in play mode: the focus pin dropped, the controls shown
    // and hidden again after 2.5 s.
    std::function<void()> revealImmersiveControls;
    std::function<void()> retryRetrieval;
    std::function<void()> showInFileManager;
    std::function<void(const std::filesystem::path& url, MediaKind kind)> findVisuallySimilar;
    // The Moment rows at the playhead (an identifier names its action); empty without a tag store.
    std::function<std::vector<VideoSurfaceMenuRow>()> tagRangeRows;
    // The frame for Live Text.
    LiveTextSession::FrameSupplier liveTextFrames;
};

class VideoPlayerSurface final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDragMinimumDistance = 10;

    // liveText: the view's own session (a new one when none).
    explicit VideoPlayerSurface(std::shared_ptr<LiveTextSession> liveText = {}, QWidget* parent = nullptr);
    ~VideoPlayerSurface() override;

    VideoPlayerSurfaceActions actions;

    void setState(const VideoPlayerSurfaceState& state);
    const VideoPlayerSurfaceState& state() const { return m_state; }

    ZoomableVideoPlayerView* playerView() const { return m_player; }
    QWidget* cloudPanel() const;
    LiveTextSession& liveText() const { return *m_liveText; }
    const std::optional<LiveTextKey>& liveTextKey() const { return m_liveTextKey; }
    VideoSurfaceOverlay overlay() const { return m_overlay; }
    // The single-click wait (the desktop's double-click interval unless set).
    void setSingleClickDelay(std::chrono::milliseconds delay) { m_clickTimer.setInterval(int(delay.count())); }
    // Runs the pending single click now (tests and tools on a fake clock).
    bool firePendingClick();

    // The context menu as it would open now (caller owns it).
    std::unique_ptr<QMenu> makeContextMenu(QWidget* parent = nullptr);

    // What the magnify filter decides for a pinch on eventWindow at a global
    // position; used by the filter itself.
    MagnifyEventFacts magnifyFacts(const QWidget* eventWindow, QPointF globalPosition, double magnification) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void singleClick();
    void doubleClick();
    void magnify(double factor);
    void applyOverlay();
    void refreshLiveText();
    void reportViewport();

    VideoPlayerSurfaceState m_state;
    std::shared_ptr<LiveTextSession> m_liveText;
    ZoomableVideoPlayerView* m_player;
    VideoLoadingIndicator* m_loading;
    VideoUnavailableView* m_unavailable;
    ViewerCloudRetrievalOverlay* m_cloud;
    VideoSurfaceOverlay m_overlay = VideoSurfaceOverlay::none;
    std::optional<LiveTextKey> m_liveTextKey;
    bool m_liveTextStarted = false;
    QTimer m_clickTimer;
    bool m_inDoubleClick = false;
    std::optional<QPointF> m_pressPosition;
    bool m_dragging = false;
    QPointF m_lastDragTranslation;
    bool m_filtering = false;
};

}  // namespace tovrin
