#pragma once
// The quick viewer's media transport strip under an audio or video file:
// the tagged-range lane (with an application state), the position slider,
// the two time readouts, skip back, play or pause, skip forward and the
// volume. Every read and press, the volume's too, goes to the session's
// audio model for an audio file and to its video model otherwise. The lane
// draws only the ranges the window gives it (this file's Moments).
//
//   auto* transport = new QuickViewerTransport(session, viewers, appState);
//
// Main thread only.

#include "Tovrin/quickviewer/quick_viewer_presentation.h"
#include "Tovrin/quickviewer/quick_viewer_viewers.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QSlider;
class QToolButton;
class QPushButton;

namespace tovrin {

class AppStateAreas;
class ViewerTagRangeControl;
class ViewerVolumeControl;

// What the transport reads from the routed player.
struct QuickViewerTransportReading {
    QuickViewerTransportRoute route = QuickViewerTransportRoute::video;
    double currentTime = 0;
    double duration = 0;
    bool isPlaying = false;
    bool isMuted = false;
    float volume = 1;
};
QuickViewerTransportReading readQuickViewerTransport(const QuickViewerSession& session,
                                                     const QuickViewerOwnedViewers& viewers);

class QuickViewerTransport final : public QWidget {
    Q_OBJECT
public:
    QuickViewerTransport(QuickViewerSession& session, std::shared_ptr<QuickViewerOwnedViewers> viewers,
                         AppStateAreas* appState, QWidget* parent = nullptr);

    // The routed operations the controls run.
    void seek(double seconds);
    void skip(int direction);  // -1 back, +1 forward
    void togglePlayback();
    // The routed volume control's two callbacks.
    void toggleMute();
    void setVolume(float volume);
    // The Moments the lane draws (the window's quickTagRanges).
    void setTagRanges(std::vector<ViewerTagRange> ranges);

    QSlider* slider() const { return m_slider; }
    QLabel* currentTimeLabel() const { return m_current; }
    QLabel* durationLabel() const { return m_duration; }
    QToolButton* skipBackButton() const { return m_skipBack; }
    QToolButton* skipForwardButton() const { return m_skipForward; }
    QPushButton* playPauseButton() const { return m_playPause; }
    ViewerVolumeControl* volumeControl() const { return m_volume; }
    ViewerTagRangeControl* tagLane() const { return m_tagLane; }
    const std::string& skipBackSymbol() const { return m_skipBackSymbol; }

    // Slider steps per second.
    static constexpr int kSliderScale = 1000;

private:
    void sync();
    void scheduleSync();

    QPointer<QuickViewerSession> m_session;
    std::shared_ptr<QuickViewerOwnedViewers> m_viewers;
    ViewerTagRangeControl* m_tagLane = nullptr;
    QSlider* m_slider;
    QLabel* m_current;
    QLabel* m_duration;
    QToolButton* m_skipBack;
    QToolButton* m_skipForward;
    QPushButton* m_playPause;
    ViewerVolumeControl* m_volume;
    std::string m_skipBackSymbol;
    bool m_syncScheduled = false;
    bool m_syncing = false;
};

}  // namespace tovrin
