/*
 * Measures a list of tags into one layout and paints from it, so size hints, height for width and
 * painting rest on the same numbers. The layout function does the measuring and wrapping; the
 * paint function adds colours, the symbol and an offset. The widget stores only the tags and lays
 * them out again on each request, so no cached layout can go out of date.
 */
#include "Tovrin/searchresults/matched_tag_labels.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/searchresults/model/match_row_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace tovrin {
namespace detail {
QEvent::Type designContextChangeEvent();  // design_widgets.cpp
}  // namespace detail

// The joining space stands for the one trimmed at the wrap: "Interview," and "Berlin" join back to
// the whole text and give false, while a second line of "Ber…" gives true.
bool MatchedTagLabelLayout::isElided() const {
    QString shown = lines.join(QLatin1Char(' '));
    return shown.simplified() != text.simplified();
}

MatchedTagLabelLayout matchedTagLabelLayout(const std::vector<std::string>& tags, double maxWidth) {
    using L = MatchedTagLabelLayout;
    L layout;
    layout.text = QString::fromStdString(matchedTagsText(tags));
    if (tags.empty()) return layout;
    layout.font = tovrin::font(TovrinTypographyRole::metadata);
    const QFontMetricsF metrics(layout.font);
    layout.lineHeight = std::ceil(metrics.height());
    const double side = std::ceil(metrics.ascent());
    // With an ascent of 11.2 the symbol is 12 wide and the text starts at 6 + 12 + 4 = 22; a
    // maxWidth of 200 then leaves 200 - 22 - 6 = 172 for the text.
    const double textLeft = L::kHorizontalPadding + side + L::kSymbolGap;
    // However narrow the room, a few characters' width: the label elides
    // rather than vanishing.
    const double textWidth = std::max(metrics.averageCharWidth() * 3, maxWidth - textLeft - L::kHorizontalPadding);

    // Measured as the width is: the label at its natural width stays one line.
    if (metrics.horizontalAdvance(layout.text) <= textWidth) {
        layout.lines.push_back(layout.text);
    } else {
        // Only the first line comes from the text layout, which finds the break; what follows goes
        // to elidedText as one piece, and that holds the label to two lines.
        QTextLayout text(layout.text, layout.font);
        QTextOption option(Qt::AlignLeading);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text.setTextOption(option);
        text.beginLayout();
        QTextLine first = text.createLine();
        first.setLineWidth(textWidth);
        const int firstEnd = first.textStart() + first.textLength();
        text.endLayout();
        layout.lines.push_back(layout.text.left(firstEnd).trimmed());
        const QString rest = layout.text.mid(firstEnd).trimmed();
        if (!rest.isEmpty()) layout.lines.push_back(metrics.elidedText(rest, Qt::ElideRight, textWidth));
    }

    double widest = 0;
    for (const QString& line : layout.lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounding up lets the width be fed back: an advance of 80.3 becomes 81 and the bounds 22 + 81
    // + 6 = 109, and a layout at 109 again has 81 for the text and stays on one line.
    widest = std::min(std::ceil(widest), std::ceil(textWidth));
    const double height = layout.lineHeight * double(layout.lines.size());
    layout.textRect = QRectF(textLeft, L::kVerticalPadding, widest, height);
    layout.symbol = QRectF(L::kHorizontalPadding, L::kVerticalPadding + (layout.lineHeight - side) / 2, side, side);
    layout.bounds = QRectF(0, 0, textLeft + widest + L::kHorizontalPadding, height + 2 * L::kVerticalPadding);
    return layout;
}

void paintMatchedTagLabel(QPainter& painter, const MatchedTagLabelLayout& layout, QPointF origin,
                          const TovrinDesignContext& design, qreal devicePixelRatio) {
    if (layout.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    TovrinStatusBackgroundModifier{design, TovrinColorRole::selection, MatchedTagLabelLayout::kBackgroundOpacity,
                                   TovrinShape::roundedRectangle(MatchedTagLabelLayout::kCornerRadius)}
        .paint(painter, layout.bounds);
    const QColor ink = appKitColor(TovrinColorRole::secondaryText, design);
    const QPixmap symbol = symbolPixmap("tag", ink, QSize(qCeil(layout.symbol.width()), qCeil(layout.symbol.height())),
                                        devicePixelRatio);
    if (!symbol.isNull()) painter.drawPixmap(layout.symbol, symbol, QRectF(symbol.rect()));
    painter.setFont(layout.font);
    painter.setPen(ink);
    // drawText puts the baseline at the given point, so the ascent is added to each line's top.
    const double ascent = QFontMetricsF(layout.font).ascent();
    for (qsizetype i = 0; i < layout.lines.size(); ++i)
        painter.drawText(QPointF(layout.textRect.left(), layout.textRect.top() + double(i) * layout.lineHeight + ascent),
                         layout.lines[i]);
    painter.restore();
}

MatchedTagLabels::MatchedTagLabels(std::vector<std::string> tags, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTags(std::move(tags));
}

void MatchedTagLabels::setTags(std::vector<std::string> tags) {
    m_tags = std::move(tags);
    setAccessibleName(QString::fromStdString(matchedTagsAccessibleName(m_tags)));
    setToolTip(QString::fromStdString(matchedTagsText(m_tags)));
    setVisible(!m_tags.empty());
    updateGeometry();
    update();
}

MatchedTagLabelLayout MatchedTagLabels::currentLayout() const { return matchedTagLabelLayout(m_tags, width()); }

QSize MatchedTagLabels::sizeHint() const {
    if (m_tags.empty()) return {0, 0};
    // The whole text on one line, as wide as it needs.
    const QSizeF natural = matchedTagLabelLayout(m_tags, 1e6).size();
    return {qCeil(natural.width()), qCeil(natural.height())};
}

// The width comes from the narrowest layout, the height from the one-line layout; a height taken
// from the narrow layout could demand two lines at widths where one is enough.
QSize MatchedTagLabels::minimumSizeHint() const {
    if (m_tags.empty()) return {0, 0};
    const QSizeF least = matchedTagLabelLayout(m_tags, 0).size();
    return {qCeil(least.width()), qCeil(matchedTagLabelLayout(m_tags, 1e6).size().height())};
}

int MatchedTagLabels::heightForWidth(int width) const {
    if (m_tags.empty()) return 0;
    return qCeil(matchedTagLabelLayout(m_tags, width).size().height());
}

void MatchedTagLabels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMatchedTagLabel(painter, currentLayout(), QPointF(0, 0), tovrinDesign(this), devicePixelRatioF());
}

bool MatchedTagLabels::event(QEvent* event) {
    // Colours are looked up at paint time, so a changed design shows only after a repaint.
    if (event->type() == detail::designContextChangeEvent()) update();
    return QWidget::event(event);
}

}  // namespace tovrin
