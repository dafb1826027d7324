#pragma once
// The picture of a video: the newest frame of its own video sink, painted
// on black into the rectangle the viewer model's zoom and pan give (fitted
// into the view while the video's size is unknown), clipped to the view,
// with the Live Text host over the picture. Scrolling pans a picture that
// can pan, else steps one frame; it reports the "viewer" stage of the open
// being timed when it shows that open in a window and "frame" once its
// first picture is ready.
//
//   auto* view = new ZoomableVideoPlayerView(parent);
//   player.setVideoSink(view->videoSink());
//   view->configure(&timeline, [&player] { return player.hasPresentedFrame(); });
//   connect(&player, &QtMultimediaVideoPlayer::readyForDisplay, view, &ZoomableVideoPlayerView::readinessChanged);
//   view->setGeometryInputs(PixelSize{1920, 1080}, 2.0, {100, 50});
//
// Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVideoFrame;
class QVideoSink;

namespace tovrin {

class LiveTextOverlayHostView;

// A frame holding a copy of image (for fixtures and tests).
QVideoFrame videoFrameFromImage(const QImage& image);

class ZoomableVideoPlayerView final : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableVideoPlayerView(QWidget* parent = nullptr);
    ~ZoomableVideoPlayerView() override;

    // Where the player sends its pictures.
    QVideoSink* videoSink() const { return m_sink; }
    LiveTextOverlayHostView* liveTextHost() const { return m_liveTextHost; }

    // The open to time and whether its first picture is ready (none: a
    // picture reached this view's sink since the open began). A new open id
    // replaces the readiness watch and reports "viewer" when shown.
    using ReadinessCheck = std::function<bool()>;
    void configure(VideoOpenTimeline* timeline, ReadinessCheck isReadyForDisplay = {});
    // The first picture of the current item may be ready: reports "frame"
    // when the open is still the one configured, the view is shown and it is.
    void readinessChanged();
    // Every stage this view reports, as it reports it.
    std::function<void(VideoOpenTimeline::Stage)> stageReported;

    void setGeometryInputs(std::optional<PixelSize> videoSize, double zoomScale, QPointF contentOffset);
    void setLiveTextAnalysis(LiveTextSession::Analysis analysis);
    void setCanPan(bool canPan) { m_canPan = canPan; }
    std::function<void(double dx, double dy)> onPan;
    std::function<void()> onStepBackward;
    std::function<void()> onStepForward;
    // Ctrl + wheel: the zoom factor of the notches.
    std::function<void(double factor)> onWheelZoom;

    // Where the picture is drawn (view coordinates).
    QRectF pictureRect() const;
    bool hasPicture() const { return !m_image.isNull(); }
    // The newest picture as it arrived (null before the first).
    const QImage& currentPicture() const { return m_image; }
    bool isReadyForDisplay() const;

    // Handles one scroll with these deltas as the surface would; false: passed on.
    bool scroll(double dx, double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void frameArrived(const QVideoFrame& frame);
    void layoutPicture();
    void reportShown();
    bool isShownInWindow() const;
    void mark(VideoOpenTimeline::Stage stage);

    QVideoSink* m_sink;
    LiveTextOverlayHostView* m_liveTextHost;
    QImage m_image;
    QPointer<VideoOpenTimeline> m_timeline;
    ReadinessCheck m_isReady;
    std::optional<Uuid> m_measuredRequest;
    bool m_framesSinceConfigure = false;
    std::optional<PixelSize> m_videoSize;
    double m_zoomScale = 1;
    QPointF m_contentOffset;
    bool m_canPan = false;
};

}  // namespace tovrin
