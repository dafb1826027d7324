#pragma once
// What the video viewer does as its model changes, without widgets: the
// selected item loaded, a new file's Moment start mark and tag ranges, the
// timeline thumbnails' context, playback activity and the Moment playlist's
// progress; and what leaving the viewer undoes. Also the real key commands
// over the application state and the video model.
//
//   VideoViewerController controller(appState, viewState, &overlay);
//   controller.appear();      // loads the selected item, runs the file change once
//   ...
//   controller.disappear();   // clears the start mark, reports no playback
//
// Main thread only.

#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class AppStateAreas;
class ImmersiveOverlayController;
class VideoViewerState;
class VideoViewerViewState;

// The transcript panel's width beside the player: 300 while the row is
// unmeasured, else 0.45 of it within [200, 300].
double videoTranscriptPanelWidth(double rowWidth);

class VideoViewerController final : public QObject {
    Q_OBJECT
public:
    VideoViewerController(AppStateAreas& appState, VideoViewerViewState& viewState,
                          ImmersiveOverlayController* overlay = nullptr, QObject* parent = nullptr);
    ~VideoViewerController() override;

    VideoViewerState& video() const { return *m_video; }

    // The viewer came on screen: loads the selected item and runs the file change.
    void appear();
    // The viewer left the screen.
    void disappear();
    bool isShown() const { return m_shown; }

    // The handlers, also run by the watch of the model.
    void loadedFileChanged();
    void updateTimelineThumbnailContext();
    void playingChanged();
    void timeChanged();

private:
    void modelChanged();
    void appStateChanged();

    AppStateAreas& m_appState;
    VideoViewerViewState& m_viewState;
    QPointer<ImmersiveOverlayController> m_overlay;
    std::shared_ptr<VideoViewerState> m_video;
    bool m_shown = false;
    // The last values seen, so each handler runs on a change only.
    std::optional<std::filesystem::path> m_selectedID;
    std::optional<std::filesystem::path> m_loadedURL;
    double m_duration = 0;
    bool m_awaitingReadiness = false;
    bool m_playing = false;
    double m_time = 0;
};

// The key commands over the application state and its video model. The
// transcript's part comes from the widget that holds its interaction.
class AppVideoKeyCommands final : public VideoKeyCommands {
public:
    struct Transcript {
        std::function<bool()> isKeyboardFocused;
        std::function<bool(const VideoKeyPress&)> perform;
    };

    AppVideoKeyCommands(AppStateAreas& appState, std::shared_ptr<VideoViewerState> video,
                        ImmersiveOverlayController* overlay, Transcript transcript);

    bool isTranscriptKeyboardFocused() const override;
    bool isImmersive() const override;
    double currentTime() const override;
    bool isMuted() const override;
    std::optional<std::filesystem::path> loadedURL() const override;
    bool hasTagStore() const override;
    bool hasPendingStartOf(const std::filesystem::path& file) const override;

    bool performTranscriptKey(const VideoKeyPress& press) override;
    void pinOverlayForFocus() override;
    void moveToTrash() override;
    void showPreviousItem() override;
    void showNextItem() override;
    void togglePlayback() override;
    void seek(double seconds) override;
    void setMuted(bool muted) override;
    void toggleImmersive() override;
    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomToActualSize() override;
    void setPendingStart(const std::filesystem::path& file, double seconds) override;
    void pauseForEndMark() override;
    void markTagRangeBoundary(const std::filesystem::path& file, double seconds) override;

private:
    AppStateAreas& m_appState;
    std::shared_ptr<VideoViewerState> m_video;
    QPointer<ImmersiveOverlayController> m_overlay;
    Transcript m_transcript;
};

}  // namespace tovrin
