#pragma once
// The video viewer in the library window: the toolbar row, then the Moment
// playlist bar, the player surface with the transcript panel beside it while
// the transcript shows, and the transport card ("viewer.transport"); in play
// mode the picture alone with its floating controls. The model is the application
// state's one video model, so position, volume, rate and zoom outlive the
// view. Its keys work wherever focus is in its window, except while text
// is typed.
//
//   auto* viewer = new VideoViewerView(appState, &overlay, host);
//   viewer->setContentOcclusion(occlusion);
//   viewer->publishFocusedValues(focusedValues);   // File > Save Snapshot As… while it has focus
//
// In the UI-testing run mode it carries the probes "viewer.video.open-status"
// (the latest open-timeline record), "viewer.time" (the time readout),
// "viewer.video.play-mode", "viewer.video.playback" ("playing" or "paused")
// "viewer.video.picture" (the start of the picture on the surface, in
// whole milliseconds) and "viewer.video.scrubber" ("track=x,y,w,h": the
// scrubber's track in window coordinates, empty while it is hidden).
// Main thread only.

#include "Tovrin/panelayout/app_pane_layout.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QKeyEvent;

namespace tovrin {

class FocusedValues;

class AppStateAreas;
class AppVideoKeyCommands;
class Binder;
class ImmersiveOverlayController;
class MomentPlaylistBar;
class PendingTagRangeBadge;
class Probe;
class TimelineThumbnailPreviewSource;
class TranscriptPanelInteraction;
class VideoPlayerSurface;
class VideoPlayerSurfaceBinding;
class VideoTransportCard;
class VideoViewerController;
class VideoViewerViewState;
class VideoSnapshotFlow;
class VideoViewerToolbar;
class VideoPlayModeLayer;
class SaveDestinationChooser;
class ViewerKeyHandling;
class ViewerTranscriptPanel;
struct ViewerKeyPress;
using VideoKeyPress = ViewerKeyPress;
enum class TranscriptKeyCommand;

inline constexpr char kVideoViewerID[] = "viewer.video";
inline constexpr char kVideoTimeProbe[] = "viewer.time";
// "on" in play mode, else "off".
inline constexpr char kVideoPlayModeProbe[] = "viewer.video.play-mode";
inline constexpr char kVideoPlaybackProbe[] = "viewer.video.playback";
inline constexpr char kVideoPictureProbe[] = "viewer.video.picture";
inline constexpr char kVideoScrubberProbe[] = "viewer.video.scrubber";

// The press as the key map reads it.
VideoKeyPress videoKeyPress(const QKeyEvent& event);
// The transcript list's command for the press, as the list reads keys.
std::optional<TranscriptKeyCommand> videoTranscriptKeyCommand(const VideoKeyPress& press);

class VideoViewerView final : public QWidget {
    Q_OBJECT
public:
    VideoViewerView(AppStateAreas& appState, ImmersiveOverlayController* overlay, QWidget* parent = nullptr);
    ~VideoViewerView() override;

    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    // Publishes Save Snapshot As… for the menu bar, enabled as the toolbar's snapshot items.
    void publishFocusedValues(FocusedValues& focused);

    ImmersiveOverlayController* overlayController() const { return m_overlay; }
    VideoViewerController& controller() const { return *m_controller; }
    VideoViewerViewState& viewState() const { return *m_viewState; }
    TranscriptPanelInteraction& transcriptInteraction() const { return *m_interaction; }
    ViewerKeyHandling* keyHandling() const { return m_keys; }
    VideoPlayerSurface* surface() const { return m_surface; }
    VideoTransportCard* transport() const { return m_transport; }
    VideoViewerToolbar* toolbar() const { return m_toolbar; }
    VideoPlayModeLayer* playMode() const { return m_playMode; }
    VideoSnapshotFlow& snapshots() const { return *m_snapshots; }
    ViewerTranscriptPanel* transcriptPanel() const { return m_panel; }
    PendingTagRangeBadge* pendingBadge() const { return m_badge; }
    // Null outside the UI-testing run mode.
    Probe* openStatusProbe() const { return m_openStatus; }
    Probe* timeProbe() const { return m_timeProbe; }
    Probe* playModeProbe() const { return m_playModeProbe; }
    Probe* playbackProbe() const { return m_playbackProbe; }
    Probe* pictureProbe() const { return m_pictureProbe; }
    Probe* scrubberProbe() const { return m_scrubberProbe; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshLayout();
    void publishSnapshotAction();
    void publishScrubberGeometry();

    AppStateAreas& m_appState;
    ImmersiveOverlayController* m_overlay;  // the window's, outlives the viewer
    std::unique_ptr<TimelineThumbnailPreviewSource> m_previews;
    std::unique_ptr<VideoViewerViewState> m_viewState;
    std::unique_ptr<TranscriptPanelInteraction> m_interaction;
    std::unique_ptr<VideoViewerController> m_controller;
    std::unique_ptr<AppVideoKeyCommands> m_commands;
    std::unique_ptr<Binder> m_binder;
    std::unique_ptr<SaveDestinationChooser> m_chooser;
    std::unique_ptr<VideoSnapshotFlow> m_snapshots;
    VideoViewerToolbar* m_toolbar = nullptr;
    VideoPlayModeLayer* m_playMode = nullptr;
    // What play mode hides.
    std::vector<QWidget*> m_normalChrome;
    QWidget* m_content = nullptr;
    QWidget* m_mediaRow = nullptr;
    VideoPlayerSurface* m_surface = nullptr;
    VideoPlayerSurfaceBinding* m_surfaceBinding = nullptr;
    QFrame* m_panelDivider = nullptr;
    ViewerTranscriptPanel* m_panel = nullptr;
    VideoTransportCard* m_transport = nullptr;
    MomentPlaylistBar* m_playlist = nullptr;
    PendingTagRangeBadge* m_badge = nullptr;
    ViewerKeyHandling* m_keys = nullptr;
    Probe* m_openStatus = nullptr;
    Probe* m_timeProbe = nullptr;
    Probe* m_playModeProbe = nullptr;
    Probe* m_playbackProbe = nullptr;
    Probe* m_pictureProbe = nullptr;
    Probe* m_scrubberProbe = nullptr;
    QPointer<FocusedValues> m_focused;
    std::optional<bool> m_publishedSnapshotEnabled;
};

}  // namespace tovrin
