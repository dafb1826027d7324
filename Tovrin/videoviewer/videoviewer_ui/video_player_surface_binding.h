#pragma once
// Keeps a video player surface in step with the application state and its
// video viewer model: the surface's state read from both on every change
// (once per event-loop turn), each gesture sent to the one operation it
// stands for, the player's pictures sent to the surface and its first
// picture reported to the open timeline.
//
//   VideoPlayerSurfaceBinding binding(*surface, appState, &overlay);   // lives as long as the surface is shown
//
// A single click in play mode reveals the window's immersive overlay; the
// context menu's Moment rows are the tag commands at the playhead while a
// video is loaded and tags can be stored.
//
// Main thread only.

#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>

namespace tovrin {

class AppStateAreas;
class ImmersiveOverlayController;
class VideoViewerState;

// The surface's state from the application state and its video model.
VideoPlayerSurfaceState videoPlayerSurfaceState(AppStateAreas& appState);

class VideoPlayerSurfaceBinding final : public QObject {
    Q_OBJECT
public:
    VideoPlayerSurfaceBinding(VideoPlayerSurface& surface, AppStateAreas& appState,
                              ImmersiveOverlayController* overlay = nullptr);
    ~VideoPlayerSurfaceBinding() override;

    // Reads the state now (the binding also does on every change).
    void refresh();

private:
    void scheduleRefresh();

    QPointer<VideoPlayerSurface> m_surface;
    // Compared, never followed, when the binding goes: it goes as a child of
    // the surface, whose own part is already gone by then.
    QPointer<QVideoSink> m_sink;
    AppStateAreas& m_appState;
    QPointer<ImmersiveOverlayController> m_overlay;
    std::shared_ptr<VideoViewerState> m_video;
    bool m_refreshScheduled = false;
};

}  // namespace tovrin
