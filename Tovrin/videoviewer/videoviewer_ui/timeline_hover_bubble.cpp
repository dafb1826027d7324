/*
 * Paints a small bubble with a picture area and a time readout below it. setContent() stores the
 * picture and the formatted time and asks for a repaint when either differs, and paintEvent()
 * draws from those two fields alone. sizeHint() and paintEvent() lay out from the same constants
 * and font, so a change to one needs the same change in the other.
 */
#include "Tovrin/videoviewer/videoviewer_ui/timeline_hover_bubble.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/videoviewer/video_transport_decisions.h"
#include "Tovrin/videoviewer/videoviewer_ui/transcript_match_lane.h"
#include "Tovrin/videoviewer/video_surface_decisions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tovrin {

namespace {

QFont timeFont() { return tovrin::font(TovrinTypographyRole::numericReadout, QFont::DemiBold); }

}  // namespace

TimelineHoverBubble::TimelineHoverBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.video.hover-bubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::roundedRectangle(8));
    tovrinShadow(this, TovrinShadowRole::floatingControl, 1);
    resize(sizeHint());
}

void TimelineHoverBubble::setContent(std::optional<QImage> image, double seconds) {
    const QString time = QString::fromStdString(MomentCitation::timestamp(seconds));
    // Compares the formatted text, so a pointer move that leaves the readout unchanged costs no
    // repaint. cacheKey() identifies the image data without comparing pixels.
    const bool same = time == m_time && image.has_value() == m_image.has_value() &&
                      (!image || image->cacheKey() == m_image->cacheKey());
    if (same) return;
    m_image = std::move(image);
    m_time = time;
    update();
}

QSize TimelineHoverBubble::sizeHint() const {
    const QFontMetrics metrics(timeFont());
    // For a 160 × 90 picture this is 160 + 12 = 172 wide and 90 + 5 + 12 = 107 plus the text
    // height tall.
    return {int(kTimelineBubbleImageWidth) + 2 * kPadding,
            int(kTimelineBubbleImageHeight) + kSpacing + metrics.height() + 2 * kPadding};
}

void TimelineHoverBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TovrinDesignContext design = tovrinDesign(this);
    const QRectF area(kPadding, kPadding, kTimelineBubbleImageWidth, kTimelineBubbleImageHeight);
    fillShape(painter, TovrinShape::roundedRectangle(5), area, QColor(0, 0, 0, int(0.9 * 255)));
    if (m_image && !m_image->isNull()) {
        // The clip rounds the picture's corners. It has to be undone before the time is drawn,
        // which lies below the area and would be clipped away.
        painter.save();
        painter.setClipPath(TovrinShape::roundedRectangle(5).path(area));
        const QSizeF picture = m_image->deviceIndependentSize();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(aspectFitRect(area, picture.width(), picture.height()), *m_image);
        painter.restore();
    } else {
        const QFont symbolFont = tovrin::font(TovrinTypographyRole::windowTitle);
        const int side = QFontMetrics(symbolFont).height();
        const QPixmap film = symbolPixmap("film", appKitColor(TovrinColorRole::secondaryText, design),
                                          QSize(side, side), devicePixelRatioF());
        // The target is in logical units and the source in the pixmap's own pixels, so a symbol
        // rendered for a denser screen keeps its size.
        painter.drawPixmap(QRectF(area.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), film,
                           QRectF(film.rect()));
    }
    painter.setFont(timeFont());
    painter.setPen(appKitColor(TovrinColorRole::primaryText, design));
    const QRectF timeRect(0, area.bottom() + kSpacing, width(), QFontMetrics(timeFont()).height());
    painter.drawText(timeRect, Qt::AlignHCenter | Qt::AlignVCenter, m_time);
    paintPopoverBorder(painter, *this);
}

}  // namespace tovrin
