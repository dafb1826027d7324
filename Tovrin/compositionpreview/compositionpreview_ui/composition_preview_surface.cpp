/*
 * Keeps the newest frame from its own sink and paints it centred on black; a new frame only marks
 * the image stale, so conversion waits for the next paint and repeated paints reuse it.
 */
#include "Tovrin/compositionpreview/compositionpreview_ui/composition_preview_surface.h"

#include <QPainter>

namespace tovrin {

CompositionPreviewSurface::CompositionPreviewSurface(CompositionPreviewPlayer* player, QWidget* parent)
    : QWidget(parent), m_player(player) {
    // Qt no longer clears the background, so paintEvent() must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame;
        m_converted = false;
        update();
    });
    if (m_player) m_player->setVideoSink(&m_sink);
}

CompositionPreviewSurface::~CompositionPreviewSurface() {
    if (m_player) m_player->setVideoSink(nullptr);
}

QRect CompositionPreviewSurface::pictureRect() const {
    if (!m_frame.isValid() || m_frame.size().isEmpty()) return {};
    // A 1920x1080 frame in an 800x600 surface becomes 800x450, placed at (0, 75).
    QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void CompositionPreviewSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid()) return;
    if (!m_converted) {
        m_image = m_frame.toImage();
        m_converted = true;
    }
    if (m_image.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}

}  // namespace tovrin
