/*
 * Measures and paints the items of the table and the grid. sizeHint and paint go through the same
 * helpers for text heights, tag labels and titles, so an item gets the room its painting takes; a
 * gap or font changed on one side has to change on the other. Titles pass through layoutTitle,
 * which wraps, elides and, if need be, starts the text later to bring the match into view.
 * Selection and focus are read from the model at paint time, with the selection under the content
 * and the focus outline over it.
 */
#include "Tovrin/searchresults/match_row_delegates.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/matched_tag_labels.h"
#include "Tovrin/uikit/qt_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <tuple>
#include <utility>

namespace tovrin {

using namespace MatchRowMetrics;

// The pixmap is rendered for the device's pixel ratio, so it is drawn by its full pixel rect into
// a square of logical units.
void paintSelectionBadge(QPainter* painter, const QPointF& topLeft, const TovrinDesignContext& context, qreal dpr) {
    const QPixmap mark = symbolPixmap("checkmark.circle.fill", appKitColor(TovrinColorRole::accent, context),
                                      QSize(int(kBadgeSide), int(kBadgeSide)), dpr);
    painter->drawPixmap(QRectF(topLeft, QSizeF(kBadgeSide, kBadgeSide)), mark, QRectF(mark.rect()));
}

namespace {


double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

QFont titleFont() { return font(TovrinTypographyRole::body); }
QFont timeFont() { return font(TovrinTypographyRole::numericReadout, QFont::DemiBold); }
QFont tagFont() { return font(TovrinTypographyRole::metadata); }
QFont sectionFont() { return font(TovrinTypographyRole::metadata, QFont::DemiBold); }

// The title from `from` on, after an ellipsis when that is not its start;
// the highlighted runs move with it, and those before `from` go.
AttributedText titleFrom(const AttributedText& title, qsizetype from) {
    if (from <= 0) return title;
    const QString ellipsis = QStringLiteral("\u2026");
    AttributedText shown;
    shown.text = ellipsis + title.text.mid(from);
    for (const AttributedText::Run& run : title.highlights) {
        const qsizetype end = run.start + run.length;
        // A run that ends at or before the cut is gone; one that straddles it keeps its part after
        // the cut.
        if (end <= from) continue;
        const qsizetype start = std::max(run.start, from);
        // The ellipsis shifts the runs by one: in "we met at the old harbour" cut at 10, the run
        // on "harbour" moves from 18 to 18 - 10 + 1 = 9 in "…the old harbour".
        shown.highlights.push_back({start - from + ellipsis.size(), end - start});
    }
    return shown;
}

constexpr int kLeadInWords = 12;

// Where the title may start so that its first highlighted run comes after
// at most `words` words of what leads to it: a word's start, or 0.
qsizetype leadInStart(const QString& text, qsizetype match, int words) {
    // With the match at 18 in "we met at the old harbour", 0 words gives 18, 1 gives 14 ("old"), 2
    // gives 10 ("the"), and 5 or more run out of text and give 0. When the match lies inside a
    // word, the part of the word before it counts as one.
    qsizetype at = match;
    for (int word = 0; word <= words && at > 0; ++word) {
        // Back over the spaces before this word, then over the word.
        qsizetype cut = at;
        while (cut > 0 && text.at(cut - 1).isSpace()) --cut;
        if (word == words) return at;
        while (cut > 0 && !text.at(cut - 1).isSpace()) --cut;
        at = cut;
    }
    return std::max<qsizetype>(at, 0);
}

// Lays out the title in at most maxLines lines of the width, the last one
// ended by an ellipsis when the text goes on; paints it when a painter is
// given. When the first highlighted run would fall in or past the cut, the
// title starts a few words before it instead, after an ellipsis, so a snippet
// always shows its match. Answers the height taken and the widest line's width.
QSizeF layoutTitle(QPainter* painter, const AttributedText& fullTitle, const QFont& base, const QColor& ink,
                   const QColor& accent, const QRectF& rect, int maxLines, AttributedText* drawn = nullptr) {
    QFont strong = base;
    strong.setWeight(QFont::DemiBold);
    QTextLayout layout;
    layout.setFont(base);
    QTextOption option;
    // A single line is left to run past the width, so its natural width tells that it overflows;
    // several lines wrap, and a word too long for a line may break inside.
    option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // Callers pass a width of 0 when time and marker leave no room; the layout gets at least 1.
    const double width = std::max(1.0, rect.width());
    const auto build = [&](const QString& text) {
        layout.setText(text);
        layout.beginLayout();
        double y = 0;
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    };
    // Lays the title out, cut at the end when it goes on; answers the height
    // and the position up to which its own text shows.
    const auto lay = [&](const AttributedText& title) {
        QList<QTextLayout::FormatRange> formats;
        for (const AttributedText::Run& run : title.highlights) {
            QTextLayout::FormatRange range;
            range.start = int(run.start);
            range.length = int(run.length);
            range.format.setFont(strong);
            range.format.setForeground(accent);
            formats.push_back(range);
        }
        layout.setFormats(formats);
        QString text = title.text;
        // One character for one, so the positions of the runs still hold.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        double height = build(text);
        qsizetype shownEnd = text.size();
        if (layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            // The text goes on in two cases: wrapped text is left after the last line, or an
            // unwrapped line is wider than the rect, with half a unit allowed for rounding.
            const bool more =
                last.textStart() + last.textLength() < text.size() || last.naturalTextWidth() > width + 0.5;
            if (more) {
                // Measured in the strong font: never narrower than the runs drawn.
                const QString rest = text.mid(last.textStart());
                const QString elided = QFontMetricsF(strong).elidedText(rest, Qt::ElideRight, width);
                const bool cut = elided != rest;
                // Counts the title's own characters without the ellipsis: a last line that starts
                // at 40 and elides to 21 characters gives 40 + 21 - 1 = 60.
                shownEnd = last.textStart() + elided.size() - (cut ? 1 : 0);
                // Built a second time, since the elided text replaces what the first pass laid
                // out; the runs' formats stay set for it.
                height = build(text.left(last.textStart()) + elided);
            }
        }
        // Overwritten by each attempt, so the last one stands. The runs are the title's own and
        // are not trimmed to the cut.
        if (drawn) {
            drawn->text = layout.text();
            drawn->highlights = title.highlights;
        }
        return std::pair{height, shownEnd};
    };
    // The first run has to show in full; a title without runs has nothing to miss.
    const auto showsMatch = [](const AttributedText& title, qsizetype shownEnd) {
        if (title.highlights.empty()) return true;
        const AttributedText::Run& first = title.highlights.front();
        return first.start + first.length <= shownEnd;
    };
    auto [height, shownEnd] = lay(fullTitle);
    if (!showsMatch(fullTitle, shownEnd)) {
        // As much of what leads to the match as still lets it show, up to a dozen words.
        const qsizetype match = fullTitle.highlights.front().start;
        // Tries 12 words of lead-in, then 11, down to 0, where the title starts at the match
        // itself. That last try is kept even if the run is too long to fit. The layout holds the
        // latest attempt, and that is the one measured and drawn below.
        for (int words = kLeadInWords; words >= 0; --words) {
            const qsizetype from = leadInStart(fullTitle.text, match, words);
            if (from == 0 && words > 0) continue;  // the whole title: it did not show the match
            const AttributedText shorter = titleFrom(fullTitle, from);
            std::tie(height, shownEnd) = lay(shorter);
            if (showsMatch(shorter, shownEnd)) break;
        }
    }
    // The natural width, not the rect's, lets the caller put the marker right behind a short
    // title.
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    if (painter) {
        painter->save();
        painter->setPen(ink);
        painter->setClipRect(rect.adjusted(0, 0, 0, 1), Qt::IntersectClip);
        layout.draw(painter, rect.topLeft());
        painter->restore();
    }
    return QSizeF(std::min(widest, width), height);
}

void drawText(QPainter* painter, const QRectF& rect, const QFont& font, const QColor& ink, const QString& text,
              Qt::TextElideMode elide) {
    painter->save();
    painter->setFont(font);
    painter->setPen(ink);
    const QString shown = QFontMetricsF(font).elidedText(text, elide, rect.width());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

// The match's picture in the tile: the pictures' (which load it), else the
// kind's tile and symbol.
void paintMatchPicture(QPainter* painter, const QRectF& tile, const SearchMatch& match, QSizeF size,
                       MatchFrameThumbnails* pictures, const TovrinDesignContext& context, qreal dpr) {
    if (pictures) return pictures->paint(*painter, tile, match, size, context, dpr);
    paintMomentTile(*painter, tile, matchMediaKind(match), static_cast<const QPixmap*>(nullptr),
                    MomentTileContentMode::fill, true, true, context, dpr);
}

// 0 stands for no label, and callers then leave out the gap that goes with it as well.
double matchTagLabelHeight(const std::vector<std::string>& tags, double width) {
    return tags.empty() ? 0 : matchedTagLabelLayout(tags, width).size().height();
}

void paintMatchTagLabel(QPainter* painter, const QRectF& rect, const std::vector<std::string>& tags,
                        const TovrinDesignContext& context, qreal dpr) {
    // Laid out again for the rect's width, which has to be the width measured, or the labels wrap
    // differently from the room kept for them.
    if (tags.empty()) return;
    paintMatchedTagLabel(*painter, matchedTagLabelLayout(tags, rect.width()), rect.topLeft(), context, dpr);
}

qreal pixelRatio(const QPainter* painter) { return painter->device() ? painter->device()->devicePixelRatioF() : 1.0; }

// ---- Shared pieces

void paintChrome(QPainter* painter, const QRectF& frame, double radius, bool selected, bool focused,
                 const TovrinDesignContext& context) {
    // Called twice for an item: with the selection before the content, then with selected false
    // and the focus after it, so that the outline lies on top and the fill is not laid over the
    // content.
    TovrinSelectionBackgroundModifier{context, selected, kSelectionOpacity, TovrinShape::roundedRectangle(radius)}
        .paint(*painter, frame);
    if (focused)
        TovrinFocusOutlineModifier{context, true, 1, kOutlineWidth, TovrinShape::roundedRectangle(radius)}.paint(
            *painter, frame.adjusted(1, 1, -1, -1));
}

// paintSection puts the text below the top padding; the 2 remain under it.
double sectionHeight() { return kSectionPaddingTop + lineHeight(sectionFont()) + 2; }

void paintSection(QPainter* painter, const QRectF& rect, const QString& title, const TovrinDesignContext& context) {
    const QRectF text(rect.left() + kSectionPaddingH, rect.top() + kSectionPaddingTop,
                      rect.width() - 2 * kSectionPaddingH, lineHeight(sectionFont()));
    drawText(painter, text, sectionFont(), appKitColor(TovrinColorRole::secondaryText, context), title, Qt::ElideRight);
}

// Rows that are not matches: a section's title is painted here, a group's
// header is a widget of its own over the row. False for a match.
bool paintTitleRow(QPainter* painter, const QRectF& frame, const MatchListRow& row, const TovrinDesignContext& context) {
    if (row.isGroupHeader()) return true;
    if (!row.isSection()) return false;
    paintSection(painter, frame, toQString(*row.sectionTitle), context);
    return true;
}

double titleLineHeight() { return std::max(lineHeight(titleFont()), lineHeight(timeFont())); }

// Height of the stack that paint centres: title line, tag label if there are tags, subtitle. The
// last line height is the subtitle's, which is drawn in tagFont.
double rowTextHeight(const SearchMatch& match, double width) {
    double height = titleLineHeight() + kStackSpacing + lineHeight(tagFont());
    if (const double tags = matchTagLabelHeight(matchTags(match), width); tags > 0) height += tags + kStackSpacing;
    return height;
}

}  // namespace

AttributedText shownMatchTitle(const AttributedText& title, double width, int maxLines) {
    AttributedText drawn;
    layoutTitle(nullptr, title, font(TovrinTypographyRole::body), {}, {}, QRectF(0, 0, width, 0), maxLines, &drawn);
    return drawn;
}

// The table uses this frame for hit testing too, so a new inset moves the clickable area along
// with the drawing.
QRectF matchRowFrame(const QRect& itemRect) { return QRectF(itemRect).adjusted(kListInset, 0, -kListInset, 0); }

// ---- Rows

MatchRowDelegate::MatchRowDelegate(const MatchListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

QSize MatchRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // As long as the option carries no width, 600 is used for measuring.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (!index.isValid() || index.row() >= m_model->rowCount()) return {width, 0};
    const MatchListRow& row = m_model->rowAt(index.row());
    if (row.isGroupHeader()) return {width, kGroupHeaderHeight};
    if (row.isSection()) return {width, int(std::ceil(sectionHeight()))};
    // Has to equal textWidth in paint, or the tags wrap into another height than reserved. The two
    // spacings lie after the picture and before the badge, whose place is kept for unselected rows
    // too, so selecting a row moves no text.
    const double textWidth = width - 2 * kListInset - 2 * kPaddingH - kPictureWidth - 2 * kSpacing - kBadgeSide;
    const double content = std::max(kPictureHeight, rowTextHeight(row.match, textWidth));
    return {width, int(std::ceil(content + 2 * kPaddingV))};
}

void MatchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model->rowCount()) return;
    const TovrinDesignContext context = tovrinDesign(option.widget);
    const MatchListRow& row = m_model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF frame = matchRowFrame(option.rect);
    if (paintTitleRow(painter, frame, row, context)) {
        painter->restore();
        return;
    }
    const SearchMatch& match = row.match;
    const std::string id = match.id();
    const bool selected = m_model->isSelected(id);
    paintChrome(painter, frame, kRowRadius, selected, false, context);

    const QRectF content = frame.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    // Picture, text stack and badge are centred on the same line, so a row made taller by its tags
    // keeps them level.
    const QRectF picture(content.left(), content.center().y() - kPictureHeight / 2, kPictureWidth, kPictureHeight);
    paintMatchPicture(painter, picture, match, MatchFrameDisplaySize::row, m_pictures, context, pixelRatio(painter));

    const double badgeLeft = content.right() - kBadgeSide;
    const double textLeft = picture.right() + kSpacing;
    const double textWidth = std::max(0.0, badgeLeft - kSpacing - textLeft);
    const std::vector<std::string> tags = matchTags(match);
    const double stack = rowTextHeight(match, textWidth);
    double y = content.center().y() - stack / 2;

    // The title line: time, title, marker.
    const double lineH = titleLineHeight();
    double x = textLeft;
    const double right = textLeft + textWidth;
    if (const auto time = matchTimeLabel(match)) {
        const QString text = toQString(*time);
        const double w = QFontMetricsF(timeFont()).horizontalAdvance(text);
        // One unit more than the text measures, so that rounding does not elide it, but no more
        // than is left of the line.
        drawText(painter, QRectF(x, y, std::min(w + 1, right - x), lineH), timeFont(),
                 appKitColor(TovrinColorRole::accent, context), text, Qt::ElideRight);
        x += w + kTitleSpacing;
    }
    double markerWidth = 0;
    const QString marker = QString::fromUtf8(kMatchRelatedMarker);
    const QFont markerFont = font(TovrinTypographyRole::caption);
    if (matchShowsRelatedMarker(match)) markerWidth = QFontMetricsF(markerFont).horizontalAdvance(marker) + 1;
    // The marker's room is taken off first, so a long title elides and the marker stays whole.
    // With 300 left and a marker of 9, the title gets 291 less kTitleSpacing.
    const double titleWidth = std::max(0.0, right - x - (markerWidth > 0 ? markerWidth + kTitleSpacing : 0));
    const QFont body = titleFont();
    const double titleTop = y + (lineH - lineHeight(body)) / 2;
    const QSizeF shown =
        layoutTitle(painter, matchTitle(match), body, appKitColor(TovrinColorRole::primaryText, context),
                    appKitColor(TovrinColorRole::accent, context), QRectF(x, titleTop, titleWidth, lineHeight(body)), 1);
    // Follows the title as drawn: a short title pulls the marker in, and a cut one leaves it near
    // the end of the line.
    if (markerWidth > 0) {
        drawText(painter, QRectF(x + shown.width() + kTitleSpacing, y, markerWidth, lineH), markerFont,
                 appKitColor(TovrinColorRole::secondaryText, context), marker, Qt::ElideRight);
    }
    y += lineH + kStackSpacing;

    if (const double h = matchTagLabelHeight(tags, textWidth); h > 0) {
        paintMatchTagLabel(painter, QRectF(textLeft, y, textWidth, h), tags, context, pixelRatio(painter));
        y += h + kStackSpacing;
    }
    // Elided in the middle, so the start and the end of the subtitle both stay readable.
    drawText(painter, QRectF(textLeft, y, textWidth, lineHeight(tagFont())), tagFont(),
             appKitColor(TovrinColorRole::secondaryText, context), toQString(matchSubtitle(match)), Qt::ElideMiddle);

    if (selected)
        paintSelectionBadge(painter, QPointF(badgeLeft, content.center().y() - kBadgeSide / 2), context,
                            pixelRatio(painter));
    paintChrome(painter, frame, kRowRadius, false, m_model->isFocused(id), context);
    painter->restore();
}

// ---- Cards

namespace {

// 16 to 9, as in sizeHint: a content width of 160 gives a height of 90.
QRectF cardPictureRect(const QRectF& content) {
    return QRectF(content.topLeft(), QSizeF(content.width(), content.width() * 9.0 / 16.0));
}

double cardTitleHeight(const SearchMatch& match, double width) {
    // Measured at the content's width and with the two lines that paint uses, so height and
    // drawing agree.
    return layoutTitle(nullptr, matchTitle(match), titleFont(), {}, {}, QRectF(0, 0, width, 0), 2).height();
}

}  // namespace

MatchCardDelegate::MatchCardDelegate(const MatchListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Sets the sizes without asking for a layout; the grid schedules one itself when it is resized.
void MatchCardDelegate::setWidths(int cardWidth, int sectionWidth) {
    m_cardWidth = std::max(1, cardWidth);
    m_sectionWidth = std::max(1, sectionWidth);
}

// The option is ignored: the widths come from setWidths, since in a wrapping grid the item's size
// decides how many fit on a line.
QSize MatchCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model->rowCount()) return {m_cardWidth, 0};
    const MatchListRow& row = m_model->rowAt(index.row());
    if (row.isGroupHeader()) return {m_sectionWidth, kGroupHeaderHeight};
    if (row.isSection()) return {m_sectionWidth, int(std::ceil(sectionHeight()))};
    const double inner = m_cardWidth - 2 * kCardPadding;
    // Adds up what paint stacks: padding, picture, gap, title, gap, caption; the label with its
    // gap comes on top when there are tags.
    double height = 2 * kCardPadding + inner * 9.0 / 16.0 + kCardSpacing + cardTitleHeight(row.match, inner) +
                    kCardSpacing + lineHeight(font(TovrinTypographyRole::caption));
    if (const double tags = matchTagLabelHeight(matchTags(row.match), inner); tags > 0) height += tags + kCardSpacing;
    return {m_cardWidth, int(std::ceil(height))};
}

void MatchCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model->rowCount()) return;
    const TovrinDesignContext context = tovrinDesign(option.widget);
    const MatchListRow& row = m_model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF frame(option.rect);
    if (paintTitleRow(painter, frame, row, context)) {
        painter->restore();
        return;
    }
    const SearchMatch& match = row.match;
    const std::string id = match.id();
    const bool selected = m_model->isSelected(id);
    TovrinCardBackgroundModifier{true}.materialBackground(context).paint(*painter, frame);
    paintChrome(painter, frame, kCardRadius, selected, false, context);

    const QRectF content = frame.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const QRectF picture = cardPictureRect(content);
    // The rounded clip applies to the picture alone; the restore lifts it before the time and the
    // check mark are drawn.
    painter->save();
    painter->setClipPath(TovrinShape::roundedRectangle(kPictureRadius).path(picture), Qt::IntersectClip);
    paintMatchPicture(painter, picture, match, MatchFrameDisplaySize::card, m_pictures, context, pixelRatio(painter));
    painter->restore();
    if (const auto time = matchTimeLabel(match)) {
        const QString text = toQString(*time);
        const QFont badgeFont = timeFont();
        // Leaves 6 on each side and 3 above and below: a text of 40 by 16 makes a capsule of 52 by
        // 22, and the adjusted rect for the text takes the same margins off again.
        const QSizeF size(QFontMetricsF(badgeFont).horizontalAdvance(text) + 12, lineHeight(badgeFont) + 6);
        const QRectF badge(picture.left() + 6, picture.bottom() - 6 - size.height(), size.width(), size.height());
        TovrinStatusBackgroundModifier{context, TovrinColorRole::badgeScrim, 1.0, TovrinShape::capsule()}.paint(*painter,
                                                                                                             badge);
        drawText(painter, badge.adjusted(6, 3, -6, -3), badgeFont,
                 appKitColor(TovrinColorRole::badgeForeground, context), text, Qt::ElideNone);
    }
    if (selected)
        paintSelectionBadge(painter, QPointF(picture.right() - 8 - kBadgeSide, picture.top() + 8), context,
                            pixelRatio(painter));

    double y = picture.bottom() + kCardSpacing;
    // The rect leaves room for two lines, but the height taken is used: after a one-line title the
    // tags and subtitle move up.
    const double titleHeight = layoutTitle(painter, matchTitle(match), titleFont(),
                                           appKitColor(TovrinColorRole::primaryText, context),
                                           appKitColor(TovrinColorRole::accent, context),
                                           QRectF(content.left(), y, content.width(), lineHeight(titleFont()) * 2), 2)
                                   .height();
    y += titleHeight + kCardSpacing;
    const std::vector<std::string> tags = matchTags(match);
    if (const double h = matchTagLabelHeight(tags, content.width()); h > 0) {
        paintMatchTagLabel(painter, QRectF(content.left(), y, content.width(), h), tags, context, pixelRatio(painter));
        y += h + kCardSpacing;
    }
    const QFont caption = font(TovrinTypographyRole::caption);
    drawText(painter, QRectF(content.left(), y, content.width(), lineHeight(caption)), caption,
             appKitColor(TovrinColorRole::secondaryText, context), toQString(matchSubtitle(match)), Qt::ElideMiddle);
    // Last, so that neither the picture nor the text covers the outline.
    paintChrome(painter, frame, kCardRadius, false, m_model->isFocused(id), context);
    painter->restore();
}

}  // namespace tovrin
