/*
 * Paints one-line text that loses its middle when space runs short, as a plain label and as a flat
 * link button. The full string stays in the Qt base class and only a local copy is elided during
 * painting, so text() remains whole, while the size hints tell layouts how far each widget may
 * shrink.
 */
#include "Tovrin/jobsui/eliding_widgets.h"

#include "Tovrin/design/design.h"

#include <QPainter>

namespace tovrin {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Ignored makes layouts disregard the text's natural width, so a long title takes the room it
    // is given instead of demanding more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("……")), fontMetrics().height()}; }

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(area, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    // The 2 extra pixels of width match the 1-pixel inset on each side in paintEvent: text 80 wide
    // asks for 82 and is drawn in 80, unelided.
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 2};
}

QSize LinkButton::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), fontMetrics().height() + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TovrinDesignContext context = tovrinDesign(this);
    const QColor ink = isEnabled() ? appKitColor(TovrinColorRole::linkText, context)
                                   : appKitColor(TovrinColorRole::disabledText, context);
    painter.setPen(ink);
    const QRect area = rect().adjusted(1, 0, -1, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    if (hasFocus()) {
        QPen focus(appKitColor(TovrinColorRole::focus, context));
        painter.setPen(focus);
        // A one-pixel outline is drawn just past the rectangle's right and bottom edges, so both
        // are pulled in by 1 to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace tovrin
