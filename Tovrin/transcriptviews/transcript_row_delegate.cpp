/*
 * Measures and paints transcript rows fetched through a callback, without a widget per row. Both
 * sizeHint and paint go through geometry, which places the time, text and tags and keeps measured
 * text heights in a cache by row key. The current row is measured and painted in bold, so a change
 * of current row can change heights. Tinted images are loaded on first use in paint and dropped
 * when the colours change.
 */
#include "Tovrin/transcriptviews/transcript_row_delegate.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/transcriptviews/symbol_image.h"
#include "Tovrin/transcriptviews/term_highlighting.h"
#include "Tovrin/transcriptviews/transcript_row_view.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

constexpr int kHorizontalMargin = 8;
constexpr int kVerticalMargin = 6;
constexpr int kColumnGap = 8;
constexpr int kTagGap = 3;
constexpr int kCheckMarkWidth = 18;

QString timeText(double seconds) { return QString::fromStdString(MomentCitation::timestamp(seconds)); }

// A decoration's tags replace the row's own. An empty result means the row has no tag line.
QString joinedTags(const TranscriptListRow& row) {
    const std::vector<std::string>& names = row.decoration ? row.decoration->tags : row.tags;
    QString joined;
    for (const std::string& name : names)
        joined += (joined.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(name);
    return joined;
}

// Lays the text out in lines of that width from the top; returns its height.
qreal layOut(QTextLayout& layout, qreal width) {
    QTextOption option(Qt::AlignLeading);
    // Breaks between words where possible and inside a word too long for the line, so text does
    // not run past the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // Each line starts where the one above ended: three lines of 16 px sit at 0, 16 and 32, and 48
    // is returned.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QFont textFont(bool bold) {
    QFont font = tovrin::font(TovrinTypographyRole::body);
    font.setBold(bold);
    return font;
}

}  // namespace

// Rectangles are relative to the row's top left corner; paint translates the painter to match.
struct TranscriptRowDelegate::Geometry {
    QRect time;
    QRect text;
    QRect tags;
    MatchedTagLabelLayout matchedTags;  // a tag match's label, else empty
    int height = 0;
};

TranscriptRowDelegate::TranscriptRowDelegate(QAbstractItemView* view, RowAt rowAt)
    : QStyledItemDelegate(view), m_view(view), m_rowAt(std::move(rowAt)) {}

void TranscriptRowDelegate::setDesign(const TovrinDesignContext& design) {
    // Both images have their colours baked in, so they are dropped only when the scheme or
    // contrast changes; paint loads them again when next needed.
    if (design.colorScheme != m_design.colorScheme || design.contrast != m_design.contrast) {
        m_tagIcon = QImage();
        m_checkMark = QImage();
    }
    m_design = design;
}

void TranscriptRowDelegate::setHighlightTerms(std::vector<std::string> terms) { m_terms = std::move(terms); }

bool TranscriptRowDelegate::setTimeTemplate(const std::string& timeTemplate) {
    const QString next = QString::fromStdString(timeTemplate);
    if (next == m_timeTemplate) return false;
    m_timeTemplate = next;
    // The time column's width decides the text's width, yet cache entries don't record the
    // template, so stale heights would still match if kept.
    m_heights.clear();
    return true;
}

int TranscriptRowDelegate::timeColumnEnd() const {
    const QFontMetrics metrics(tovrin::font(TovrinTypographyRole::numericReadout));
    return kHorizontalMargin + metrics.horizontalAdvance(m_timeTemplate);
}

bool TranscriptRowDelegate::boldChangesHeight(int row) const {
    const TranscriptListRow* shown = m_rowAt ? m_rowAt(row) : nullptr;
    if (!shown) return false;
    const int width = rowWidth();
    // Measured apart from the cache, which holds the row's height as it is shown.
    TranscriptListRow probe = *shown;
    // The cleared key gives the probe its own cache slot. Under the real key, measuring plain and
    // then bold would overwrite the entry for the row as shown.
    probe.key.clear();
    const int plain = geometry(probe, width, false).height;
    const int bold = geometry(probe, width, true).height;
    // Removes the probe's slot, so the cache holds only rows asked for under their own keys.
    m_heights.remove(QString());
    return plain != bold;
}

int TranscriptRowDelegate::rowWidth() const { return m_view ? m_view->viewport()->width() : 240; }

AttributedText TranscriptRowDelegate::markedText(const TranscriptListRow& row, const std::vector<std::string>& terms) {
    // A row that is not a match falls through even while terms are set, and shows its snippet or
    // plain text.
    if (!terms.empty() && row.isMatch) return highlightedTerms(row.segment.text, terms);
    if (row.decoration) return highlightedSnippet(row.decoration->snippet);
    return AttributedText{QString::fromStdString(row.segment.text), {}};
}

TranscriptRowDelegate::Geometry TranscriptRowDelegate::geometry(const TranscriptListRow& row, int width,
                                                                bool bold) const {
    Geometry g;
    const QFontMetrics timeMetrics(tovrin::font(TovrinTypographyRole::numericReadout));
    const int timeEnd = timeColumnEnd();
    g.time = QRect(kHorizontalMargin, kVerticalMargin, timeEnd - kHorizontalMargin, timeMetrics.height());
    const int textLeft = timeEnd + kColumnGap;
    // Room for the check mark a selected row shows, so selecting never rewraps.
    const int textWidth = std::max(40, width - textLeft - kHorizontalMargin - kCheckMarkWidth);
    const QString text = row.decoration ? highlightedSnippet(row.decoration->snippet).text
                                        : QString::fromStdString(row.segment.text);
    const bool tagLine = !joinedTags(row).isEmpty();
    // A new key gets an entry of width -1, which fails the test below and forces a first
    // measurement. There is one entry per key, so a later width or weight replaces the earlier
    // one.
    CachedHeight& cached = m_heights[row.key];
    int textHeight = 0;
    if (cached.width == width && cached.bold == bold && cached.tagLine == tagLine && cached.text == text) {
        textHeight = cached.height;
    } else {
        QTextLayout layout(text, textFont(bold));
        textHeight = int(std::ceil(layOut(layout, textWidth)));
        cached = CachedHeight{width, text, tagLine, bold, textHeight};
    }
    // The text area is at least one line high, so a row with empty text keeps its height.
    g.text = QRect(textLeft, kVerticalMargin, textWidth, std::max(textHeight, QFontMetrics(textFont(bold)).height()));
    // QRect::bottom() is the last pixel inside, hence the + 1. Text at 6 that is 32 high gives 38;
    // a 14 px tag line then starts at 41 and ends at 55, and the margin makes the row 61 high.
    int bottom = std::max(g.text.bottom(), g.time.bottom()) + 1;
    if (tagLine && row.decoration) {
        // A tag match: the matched tags' label, as the search rows show it.
        g.matchedTags = matchedTagLabelLayout(row.decoration->tags, textWidth);
        const QSize size = g.matchedTags.size().toSize();
        g.tags = QRect(textLeft, bottom + kTagGap, std::max(1, size.width()), size.height());
        bottom = g.tags.bottom() + 1;
    } else if (tagLine) {
        const QFontMetrics tagMetrics(tovrin::font(TovrinTypographyRole::metadata));
        g.tags = QRect(textLeft, bottom + kTagGap, textWidth, tagMetrics.height());
        bottom = g.tags.bottom() + 1;
    }
    g.height = bottom + kVerticalMargin;
    return g;
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TranscriptListRow* row = m_rowAt ? m_rowAt(index.row()) : nullptr;
    if (!row) return QStyledItemDelegate::sizeHint(option, index);
    const int width = rowWidth();
    // An unset current row equals no index, so every row is then measured plain.
    return {width, geometry(*row, width, m_currentRow == index.row()).height};
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Counted before the lookup, so rows handed to the base class are included.
    ++m_paints;
    const TranscriptListRow* row = m_rowAt ? m_rowAt(index.row()) : nullptr;
    if (!row) return QStyledItemDelegate::paint(painter, option, index);
    const bool isCurrent = m_currentRow == index.row();
    const bool isSelected = option.state & QStyle::State_Selected;
    const QRect bounds = option.rect;
    // Measures with the same weight as sizeHint; when the widths agree too, the text height comes
    // from the cache.
    const Geometry g = geometry(*row, bounds.width(), isCurrent);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(bounds.topLeft());
    const QRectF area(0, 0, bounds.width(), bounds.height());
    // Rows outside a search's matches stay usable, only dimmed.
    if (row->isDimmed) painter->setOpacity(0.4);
    if (isSelected) {
        // Passes false for the current state because the accent for the playing row is painted
        // separately below, so a row that is both shows both.
        const TranscriptRowTint tint = transcriptRowTint(false, true, m_floating);
        TovrinStatusBackgroundModifier{m_design, tint.role, tint.opacity, TovrinShape::roundedRectangle(6)}.paint(
            *painter, area);
    }
    if (isCurrent) {
        // The playing row: a light accent, bold text and a bar at the leading edge.
        QColor light = appKitColor(TovrinColorRole::accent, m_design);
        light.setAlpha(40);
        fillShape(*painter, TovrinShape::roundedRectangle(6), area, light);
        fillShape(*painter, TovrinShape::capsule(), QRectF(1, 4, 3, std::max(0.0, area.height() - 8)),
                  appKitColor(TovrinColorRole::accent, m_design));
    }
    QFont timeFont = tovrin::font(TovrinTypographyRole::numericReadout);
    painter->setFont(timeFont);
    painter->setPen(appKitColor(isCurrent ? TovrinColorRole::accent : TovrinColorRole::secondaryText, m_design));
    painter->drawText(g.time, Qt::AlignLeading | Qt::AlignVCenter, timeText(row->segment.startSeconds));

    const AttributedText marked = markedText(*row, m_terms);
    QTextLayout layout(marked.text, textFont(isCurrent));
    const QColor accent = appKitColor(TovrinColorRole::accent, m_design);
    QList<QTextLayout::FormatRange> marks;
    for (const AttributedText::Run& run : marked.highlights) {
        QTextLayout::FormatRange range;
        range.start = int(run.start);
        range.length = int(run.length);
        range.format.setForeground(accent);
        range.format.setFontWeight(QFont::DemiBold);
        QColor wash = accent;
        wash.setAlpha(36);
        range.format.setBackground(wash);
        marks.push_back(range);
    }
    // Formats go in before the lines are laid out, because the heavier weight of a mark can change
    // where lines break.
    layout.setFormats(marks);
    // Uses the width that geometry measured with, so the lines wrap to the column the row was
    // sized for.
    layOut(layout, g.text.width());
    painter->setPen(appKitColor(TovrinColorRole::primaryText, m_design));
    layout.draw(painter, g.text.topLeft());

    if (!g.matchedTags.isEmpty()) {
        paintMatchedTagLabel(*painter, g.matchedTags, g.tags.topLeft(), m_design,
                             m_view ? m_view->devicePixelRatioF() : 1.0);
    } else if (!g.tags.isEmpty()) {
        const QFont metadata = tovrin::font(TovrinTypographyRole::metadata);
        painter->setFont(metadata);
        painter->setPen(appKitColor(TovrinColorRole::secondaryText, m_design));
        QRect line = g.tags;
        // A failed load leaves the image null: the tags then take the whole line, and the next
        // paint tries again.
        if (m_tagIcon.isNull())
            if (auto symbol = loadSymbolImage("tag", {metadata.pointSizeF(), false}))
                m_tagIcon = tinted(symbol->image, appKitColor(TovrinColorRole::secondaryText, m_design));
        if (!m_tagIcon.isNull()) {
            const QSizeF size = QSizeF(m_tagIcon.size()) / m_tagIcon.devicePixelRatio();
            painter->drawImage(QRectF(line.left(), line.center().y() - size.height() / 2, size.width(), size.height()),
                               m_tagIcon);
            // The text starts after the icon and a gap: an icon 11.5 px wide moves it by 12 + 4 =
            // 16.
            line.setLeft(line.left() + int(std::ceil(size.width())) + 4);
        }
        painter->drawText(line, Qt::AlignLeading | Qt::AlignVCenter,
                          QFontMetrics(metadata).elidedText(joinedTags(*row), Qt::ElideRight, line.width()));
    }
    if (isSelected) {
        if (m_checkMark.isNull()) {
            const TovrinHierarchicalSymbolModifier colours{m_design, TovrinColorRole::badgeForeground,
                                                           TovrinColorRole::accent};
            if (auto mark = loadSymbolImage("checkmark.circle.fill", {13, false},
                                            std::pair{colours.primaryColor(), colours.secondaryColor()}))
                m_checkMark = mark->image;
        }
        if (!m_checkMark.isNull()) {
            const QSizeF size = QSizeF(m_checkMark.size()) / m_checkMark.devicePixelRatio();
            // In a row 320 wide, a mark 13 px wide starts at 299, to the right of text that ends
            // at 294 when the time column ends at 48.
            painter->drawImage(QRectF(area.right() - kHorizontalMargin - size.width(), g.text.top() + 1, size.width(),
                                      size.height()),
                               m_checkMark);
        }
    }
    // The keyboard's row, while the list has the focus.
    if (option.state & QStyle::State_HasFocus && m_view && m_view->hasFocus())
        TovrinFocusOutlineModifier{m_design, true, 1, 2, TovrinShape::roundedRectangle(6)}.paint(
            *painter, area.adjusted(1, 1, -1, -1));
    // Undoes the translation, opacity and fonts, so they don't leak into the next row.
    painter->restore();
}

}  // namespace tovrin
