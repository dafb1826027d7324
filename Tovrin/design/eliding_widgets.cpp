/*
 * Cuts text to a width and a number of lines, and provides a label and a link-like button that
 * show the cut text. Measuring and multi-line drawing share one line-breaking routine, so the line
 * counts behind the cut agree with what is painted. Both widgets work out the shown text afresh
 * from their current size instead of storing it, and offer the whole text as a tooltip while it is
 * cut.
 */
#include "Tovrin/design/eliding_widgets.h"

#include "Tovrin/design/design_widgets.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

QTextOption wrapping(Qt::Alignment alignment) {
    // Only the horizontal part is kept. Wrapping anywhere as a last resort lets a long word
    // without break points still stay within the width.
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out in lines of `width` and hands each line to `visit`
// until it returns false.
template <typename Visit>
void layOut(QTextLayout& layout, int width, Visit visit, Qt::Alignment alignment = Qt::AlignLeft) {
    layout.setTextOption(wrapping(alignment));
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // At least one pixel, since margins can bring the width passed in down to zero or below.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Stopping early still reaches endLayout, which closes the layout begun above.
        if (!visit(line)) break;
    }
    layout.endLayout();
}

bool fits(const QString& text, const QFont& font, int width, int lines) {
    return wrappedLineCount(text, font, width) <= lines;
}

// A cut that never splits a surrogate pair.
int keptPrefix(const QString& text, int count) {
    // With two letters and an emoji (a pair at positions 2 and 3), a count of 3 would end between
    // the halves, so it drops to 2.
    if (count > 0 && count < text.size() && text.at(count).isLowSurrogate()) --count;
    return count;
}
int keptSuffix(const QString& text, int count) {
    const int start = text.size() - count;
    // In the same text a suffix of 1 would start on the low half, so it drops to 0 and the whole
    // pair goes.
    if (count > 0 && start > 0 && text.at(start).isLowSurrogate()) --count;
    return count;
}

QString middleCut(const QString& text, int kept) {
    // An odd count gives the extra character to the head: 5 kept means 3 before the ellipsis and 2
    // after it.
    const int head = keptPrefix(text, (kept + 1) / 2);
    const int tail = keptSuffix(text, kept / 2);
    return text.left(head) + kEllipsis + text.right(tail);
}

}  // namespace

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    int count = 0;
    layOut(layout, width, [&](QTextLine&) {
        ++count;
        return true;
    });
    // An empty text still counts as one line, so heights computed from this never collapse to
    // zero.
    return std::max(count, 1);
}

// A single line is left to Qt's own eliding, and text that fits comes back unchanged. Otherwise
// ElideRight cuts the last allowed line, and every other mode ends in the middle cut.
QString elidedText(const QString& text, const QFont& font, int width, int lines, Qt::TextElideMode mode) {
    const QFontMetrics metrics(font);
    if (lines <= 1) return metrics.elidedText(text, mode, width);
    if (fits(text, font, width, lines)) return text;
    if (mode == Qt::ElideRight) {
        // The first lines as they wrap, the last one cut at its end.
        QTextLayout layout(text, font);
        int lastStart = 0;
        int seen = 0;
        layOut(layout, width, [&](QTextLine& line) {
            // The text is known to need more than the allowed lines, so this line is always
            // reached. With 3 lines and the third starting at position 40, the first 40 characters
            // stay whole and the rest is cut to one line's width.
            if (++seen == lines) {
                lastStart = line.textStart();
                return false;
            }
            return true;
        });
        return text.left(lastStart) + metrics.elidedText(text.mid(lastStart), Qt::ElideRight, width);
    }
    // The most characters around one ellipsis that still fit.
    int low = 0;
    int high = static_cast<int>(text.size());
    while (low < high) {
        // Rounding up is what ends the loop. With low 3 and high 4, rounding down would test 3
        // again and again. If nothing fits, low stays 0 and the ellipsis alone remains.
        const int middle = (low + high + 1) / 2;
        if (fits(middleCut(text, middle), font, width, lines))
            low = middle;
        else
            high = middle - 1;
    }
    return middleCut(text, low);
}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Ignored makes layouts disregard the hint's width, so a long text does not widen its window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setLineLimit(int lines) {
    m_lineLimit = std::max(lines, 1);
    QSizePolicy policy = sizePolicy();
    // Only a wrapped label's height depends on its width, so single-line labels keep layouts out
    // of that costlier path.
    policy.setHeightForWidth(m_lineLimit > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}

QString ElidingLabel::shownText() const {
    return elidedText(text(), font(), contentsRect().width(), m_lineLimit, m_elideMode);
}

QString ElidingLabel::shownToolTip() const {
    if (!toolTip().isEmpty()) return toolTip();
    // An empty result means there is nothing to show, because the text is already visible in full.
    return shownText() != text() ? text() : QString();
}

bool ElidingLabel::event(QEvent* event) {
    // A label given no tooltip of its own answers with its whole text while cut.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = shownToolTip();
        // Hides a tip left from an earlier, narrower state of the label.
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

QSize ElidingLabel::sizeHint() const {
    if (m_lineLimit == 1) return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // Wide enough for the text unwrapped, with one spare pixel for rounding.
    const int width = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 1;
    return {width, heightForWidth(width)};
}

QSize ElidingLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), fontMetrics().height()};
}

int ElidingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // Text that wraps to 5 lines under a limit of 3 asks for 3 lines, or 48 pixels at a line
    // spacing of 16 plus the margins.
    const int lines = std::min(wrappedLineCount(text(), font(), inner), m_lineLimit);
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText));
    if (m_lineLimit == 1) {
        const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
        painter.drawText(area, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
        return;
    }
    // The text is already cut for this width and font, so laying it out again yields no more than
    // the allowed lines. They are drawn from the top of the area, aligned horizontally only.
    QTextLayout layout(shownText(), font());
    layOut(layout, area.width(), [](QTextLine&) { return true; }, alignment());
    layout.draw(&painter, area.topLeft());
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LinkButton::setInkRole(TovrinColorRole role) {
    m_inkRole = role;
    update();
}

QString LinkButton::shownText() const {
    // Must match the text area in paintEvent, which loses a pixel at each side and the icon's
    // room. A width of 100 with a 16 pixel icon leaves 100 - 2 - 20 = 78.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 2 - iconRoom());
}

QString LinkButton::shownToolTip() const {
    if (!toolTip().isEmpty()) return toolTip();
    return shownText() != text() ? text() : QString();
}

bool LinkButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = shownToolTip();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QPushButton::event(event);
}

int LinkButton::iconRoom() const { return icon().isNull() ? 0 : iconSize().width() + 4; }

QSize LinkButton::sizeHint() const {
    const int height = std::max(fontMetrics().height(), icon().isNull() ? 0 : iconSize().height()) + 2;
    // Rounded up: a hint rounded down would cut a text that fits.
    const int advance = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // Of the 3 extra pixels, 2 are the side margins taken off in shownText and 1 is spare. An
    // advance of 50.2 becomes 51 and the hint 54, which leaves 52 for the text.
    return {advance + iconRoom() + 3, height};
}

QSize LinkButton::minimumSizeHint() const {
    const int height = std::max(fontMetrics().height(), icon().isNull() ? 0 : iconSize().height()) + 2;
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")) + iconRoom(), height};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TovrinDesignContext context = tovrinDesign(this);
    // The colour is looked up at each paint, so no copy has to be refreshed when the context
    // changes.
    const QColor ink = isEnabled() ? appKitColor(m_inkRole, context) : appKitColor(TovrinColorRole::disabledText, context);
    QRect area = rect().adjusted(1, 0, -1, 0);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // Centred vertically: a 16 pixel icon in a height of 20 starts 2 pixels down.
        const QRect iconArea(area.left(), area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        icon().paint(&painter, iconArea, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        area.setLeft(area.left() + iconRoom());
    }
    painter.setPen(ink);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    if (hasFocus()) {
        QPen focus(appKitColor(TovrinColorRole::focus, context));
        painter.setPen(focus);
        // A one pixel outline reaches a pixel past the rectangle's width and height, so it is
        // shrunk to keep the right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace tovrin
