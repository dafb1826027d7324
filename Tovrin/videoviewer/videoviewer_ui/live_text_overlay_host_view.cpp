#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"

#include <QPainter>

namespace tovrin {

LiveTextOverlayHostView::LiveTextOverlayHostView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.live-text.host"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setGeometry(0, 0, 0, 0);
    hide();
}

void LiveTextOverlayHostView::setAnalysis(LiveTextSession::Analysis analysis) {
    if (analysis == m_analysis) return;
    m_analysis = std::move(analysis);
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_analysis);
    setVisible(bool(m_analysis));
    update();
}

void LiveTextOverlayHostView::paintEvent(QPaintEvent*) {
    if (!m_analysis) return;
    // Until the selectable overlay exists, the recognised lines are outlined.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    painter.setBrush(QColor(255, 255, 255, 40));
    for (const auto& line : m_analysis->lines)
        painter.drawRoundedRect(QRectF(line.x * width(), line.y * height(), line.width * width(), line.height * height()),
                                3, 3);
}

}  // namespace tovrin
