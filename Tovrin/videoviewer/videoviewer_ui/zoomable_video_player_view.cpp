/*
 * Frames reach the sink, become a QImage kept as the newest picture, and are painted into a
 * rectangle worked out from the view size, video size, zoom and offset. Beside that runs the
 * timing of one open: configure remembers the open's id, and later reports go out while the
 * timeline still carries that id and the view is shown. Showing, reparenting, configuring and a
 * readiness change can each lead to a mark, so a stage may be reported more than once.
 */
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"

#include "Tovrin/videoviewer/video_surface_decisions.h"
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"

#include <QEvent>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QWheelEvent>

#include <cstring>

namespace tovrin {

// On a little-endian machine ARGB32 pixels lie in memory as B, G, R, A, so whole rows can be
// copied without touching single pixels. If the frame can't be mapped, the result is an invalid
// frame.
QVideoFrame videoFrameFromImage(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    // The two strides can differ through row padding, so the smaller one bounds the copy and
    // neither buffer is overrun. An image 3 pixels wide has 12 bytes a row, even where the frame's
    // rows are longer.
    const int rowBytes = std::min<int>(frame.bytesPerLine(0), int(source.bytesPerLine()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), source.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

ZoomableVideoPlayerView::ZoomableVideoPlayerView(QWidget* parent)
    : QWidget(parent), m_sink(new QVideoSink(this)), m_liveTextHost(new LiveTextOverlayHostView(this)) {
    // Qt no longer clears the background, so paintEvent has to cover the whole view itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(false);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &ZoomableVideoPlayerView::frameArrived);
}

ZoomableVideoPlayerView::~ZoomableVideoPlayerView() = default;

// The timeline and the check are replaced on each call, but the rest runs just when the open id
// differs from the last one, so repeated calls for the same open don't restart its measurement.
void ZoomableVideoPlayerView::configure(VideoOpenTimeline* timeline, ReadinessCheck isReadyForDisplay) {
    m_timeline = timeline;
    m_isReady = std::move(isReadyForDisplay);
    const std::optional<Uuid> id = timeline ? timeline->openID() : std::nullopt;
    if (id == m_measuredRequest) return;
    m_measuredRequest = id;
    // A frame from the previous open must not count as the first of this one. The old picture
    // itself stays on screen until a new frame arrives.
    m_framesSinceConfigure = false;
    if (timeline && isShownInWindow()) mark(VideoOpenTimeline::Stage::viewer);
    // The watch reports its first value at once: a picture may already be there.
    readinessChanged();
}

// A supplied check decides alone; the view's own frame flag counts just without one.
bool ZoomableVideoPlayerView::isReadyForDisplay() const {
    return m_isReady ? m_isReady() : m_framesSinceConfigure;
}

void ZoomableVideoPlayerView::readinessChanged() {
    if (!m_timeline) return;
    // A late signal from an earlier open must not mark the one now being timed.
    if (m_timeline->openID() != m_measuredRequest) return;
    if (!isShownInWindow()) return;
    if (isReadyForDisplay()) mark(VideoOpenTimeline::Stage::frame);
}

void ZoomableVideoPlayerView::mark(VideoOpenTimeline::Stage stage) {
    if (!m_timeline) return;
    m_timeline->markReached(stage);
    if (stageReported) stageReported(stage);
}

bool ZoomableVideoPlayerView::isShownInWindow() const { return isVisible() && window() && window()->isVisible(); }

void ZoomableVideoPlayerView::reportShown() {
    if (!isShownInWindow() || !m_timeline) return;
    // Without an open under way the timeline would ignore the marks.
    if (!m_measuredRequest || m_timeline->openID() != m_measuredRequest) return;
    mark(VideoOpenTimeline::Stage::viewer);
    if (isReadyForDisplay()) mark(VideoOpenTimeline::Stage::frame);
}

void ZoomableVideoPlayerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportShown();
}

bool ZoomableVideoPlayerView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Runs after the base class has handled the change, so visibility is read in its new state.
    if (event->type() == QEvent::ParentChange) reportShown();
    return handled;
}

void ZoomableVideoPlayerView::frameArrived(const QVideoFrame& frame) {
    // An invalid frame leaves the last picture in place instead of blanking the view.
    if (!frame.isValid()) return;
    m_image = frame.toImage();
    update();
    if (!m_framesSinceConfigure) {
        m_framesSinceConfigure = true;
        // With a supplied check, its owner calls readinessChanged when the answer may have
        // changed.
        if (!m_isReady) readinessChanged();
    }
}

void ZoomableVideoPlayerView::setGeometryInputs(std::optional<PixelSize> videoSize, double zoomScale,
                                                QPointF contentOffset) {
    m_videoSize = videoSize;
    m_zoomScale = zoomScale;
    m_contentOffset = contentOffset;
    layoutPicture();
    if (!m_videoSize) m_liveTextHost->apply(nullptr);
}

// An analysis that arrives while the video size is unknown is dropped, not kept, so it has to be
// set again once the size is there.
void ZoomableVideoPlayerView::setLiveTextAnalysis(LiveTextSession::Analysis analysis) {
    m_liveTextHost->apply(m_videoSize ? std::move(analysis) : nullptr);
}

QRectF ZoomableVideoPlayerView::pictureRect() const {
    const VideoFramePlacement placed = placeVideoFrame(QRectF(rect()), m_videoSize, m_zoomScale, m_contentOffset);
    if (placed.hasVideoSize || m_image.isNull()) return placed.rect;
    // Without a video size the frame's own proportions are used: in a rectangle of 800 by 600, a
    // 1920 by 1080 frame takes 800 by 450.
    return aspectFitRect(placed.rect, m_image.width(), m_image.height());
}

void ZoomableVideoPlayerView::layoutPicture() {
    const VideoFramePlacement placed = placeVideoFrame(QRectF(rect()), m_videoSize, m_zoomScale, m_contentOffset);
    // Rounds outward to whole pixels so that the host covers the whole picture: a span from 10.4
    // to 20.2 becomes 10 to 21.
    if (placed.hasVideoSize) m_liveTextHost->setGeometry(placed.rect.toAlignedRect());
    update();
}

void ZoomableVideoPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPicture();
}

void ZoomableVideoPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) return;
    painter.setClipRect(rect());
    // Smoothing stops at zoom 2: at 1.9 the picture is interpolated, from 2.0 on its pixels keep
    // hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomScale < 2);
    painter.drawImage(pictureRect(), m_image);
}

// A pan or step counts as handled even when no callback is set, so the enclosing views don't
// scroll in its place.
bool ZoomableVideoPlayerView::scroll(double dx, double dy) {
    switch (decideVideoScroll(m_canPan, dx, dy)) {
    case VideoScrollDecision::pan:
        if (onPan) onPan(dx, dy);
        return true;
    case VideoScrollDecision::stepBackward:
        if (onStepBackward) onStepBackward();
        return true;
    case VideoScrollDecision::stepForward:
        if (onStepForward) onStepForward();
        return true;
    case VideoScrollDecision::passOn: return false;
    }
    return false;
}

void ZoomableVideoPlayerView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        const double factor = wheelZoomFactor(event->angleDelta().y());
        if (factor != 1 && onWheelZoom) onWheelZoom(factor);
        // Accepted even when the factor is 1, so a Ctrl + wheel turn never scrolls an enclosing
        // view.
        event->accept();
        return;
    }
    const QPointF deltas = videoScrollDeltas(event->pixelDelta(), event->angleDelta());
    if (scroll(deltas.x(), deltas.y())) {
        event->accept();
    } else {
        event->ignore();  // the enclosing views get the small scrolls
    }
}

}  // namespace tovrin
