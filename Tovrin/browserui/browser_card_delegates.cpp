/*
 * Paints a browser card for the grid or the gallery strip from one set of metrics. A paint looks
 * up the row's item, breaks its title into lines, derives the layout from the line count, then
 * draws selection, picture, badges and text in that order, so later parts lie over earlier ones.
 * Pictures and the spinner's frame come from the shared cell pool, colours and fonts from the
 * design snapshot. Composed symbols and broken labels are cached between paints, and applyDesign
 * empties both caches.
 */
#include "Tovrin/browserui/browser_card_delegates.h"

#include "Tovrin/browserui/browser_table_cell.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/transcriptviews/transcript_badge_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// A symbol of n points drawn this many logical pixels high.
constexpr double kSymbolScale = 1.2;
constexpr double kSymbolSpacing = 0.35;  // of the point size, between two symbols
constexpr qsizetype kLabelCacheLimit = 4096;

// Rounded to whole pixels: 32 points give 38, 11 points give 13.
int symbolPixels(double pointSize) { return static_cast<int>(std::lround(pointSize * kSymbolScale)); }

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A size larger than the rectangle gives a negative margin, so the result overhangs instead of
// shrinking. A 40 box in a width of 172 starts 66 in.
QRect centred(const QRect& in, QSize size) {
    return {in.left() + (in.width() - size.width()) / 2, in.top() + (in.height() - size.height()) / 2, size.width(),
            size.height()};
}

}  // namespace

const BrowserCardMetrics& BrowserCardMetrics::grid() {
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const BrowserCardMetrics metrics = [] {
        BrowserCardMetrics m;
        m.itemSize = {200, 220};
        m.pictureTop = 14;
        m.pictureSideInset = 14;
        m.pictureHeight = 120;
        m.placeholderBox = 40;
        m.placeholderPointSize = 32;
        m.titleGap = 12;
        m.titleLines = 2;
        m.titleFont = TovrinTypographyRole::sectionHeading;
        m.labelInset = 14;
        m.hasSubtitle = true;
        m.hasEnrichingIndicator = true;
        m.badgeInset = 8;
        m.transcriptPointSize = 11, m.transcriptCornerRadius = 6, m.transcriptSingleWidth = 24, m.transcriptHeight = 20;
        m.cloudPointSize = 11, m.cloudCornerRadius = 6, m.cloudSide = 20;
        m.tagMaximumWidth = 150;
        m.bucket = ThumbnailSizeBucket::grid;
        return m;
    }();
    return metrics;
}

const BrowserCardMetrics& BrowserCardMetrics::galleryStrip() {
    static const BrowserCardMetrics metrics = [] {
        BrowserCardMetrics m;
        m.itemSize = {136, 128};
        m.pictureTop = 10;
        m.pictureWidth = 116;
        m.pictureHeight = 82;
        m.placeholderBox = 28;
        m.placeholderPointSize = 22;
        m.spinnerSide = 14;
        m.titleGap = 6;
        m.titleLines = 1;
        m.titleCentred = true;
        m.titleFont = TovrinTypographyRole::metadata;
        m.labelInset = 10;
        m.badgeInset = 5;
        m.transcriptPointSize = 8, m.transcriptCornerRadius = 5, m.transcriptSingleWidth = 18, m.transcriptHeight = 15;
        m.cloudPointSize = 8, m.cloudCornerRadius = 5, m.cloudSide = 15;
        m.tagMaximumWidth = 100;
        m.bucket = ThumbnailSizeBucket::galleryStrip;
        return m;
    }();
    return metrics;
}

BrowserCardLayout BrowserCardLayout::at(const BrowserCardMetrics& m, const QRect& cell, int titleHeight,
                                        int subtitleHeight) {
    BrowserCardLayout l;
    l.card = cell;
    // A positive pictureWidth is fixed and centred: 116 in a cell of 136 starts 10 in. Otherwise
    // the picture fills the cell between its side insets, so 200 with insets of 14 gives 172.
    const int pictureWidth = m.pictureWidth > 0 ? m.pictureWidth : cell.width() - 2 * m.pictureSideInset;
    const int pictureLeft = m.pictureWidth > 0 ? cell.left() + (cell.width() - pictureWidth) / 2 : cell.left() + m.pictureSideInset;
    l.picture = QRect(pictureLeft, cell.top() + m.pictureTop, pictureWidth, m.pictureHeight);
    l.placeholder = centred(l.picture, QSize(m.placeholderBox, m.placeholderBox));
    l.spinner = centred(l.picture, QSize(m.spinnerSide, m.spinnerSide));
    const int labelWidth = cell.width() - 2 * m.labelInset;
    // QRect::bottom() is top plus height less 1, hence the + 1 here and below. In a grid cell at y
    // 0 the picture spans 14 to 133, so the title starts at 133 + 1 + 12 = 146.
    l.title = QRect(cell.left() + m.labelInset, l.picture.bottom() + 1 + m.titleGap, labelWidth, titleHeight);
    // Hangs from the title's actual height, so it moves up when the title takes one line instead
    // of two. Without a subtitle the rectangle keeps its default.
    if (m.hasSubtitle) l.subtitle = QRect(l.title.left(), l.title.bottom() + 1 + m.subtitleGap, labelWidth, subtitleHeight);
    // right() is likewise the last pixel inside, so 1 is added before the inset and the side are
    // taken off.
    if (m.hasEnrichingIndicator)
        l.enriching = QRect(cell.right() + 1 - m.enrichingInset - m.spinnerSide, cell.top() + m.enrichingInset, m.spinnerSide,
                            m.spinnerSide);
    return l;
}

BrowserCardDelegate::BrowserCardDelegate(const BrowserCardMetrics& metrics, BrowserThumbnailCellPool* pool, ItemAt itemAt,
                                         QObject* parent)
    : QStyledItemDelegate(parent), m_metrics(metrics), m_pool(pool), m_itemAt(std::move(itemAt)),
      m_snapshot(AppKitDesignSnapshot::capture(TovrinDesignContext{})) {}

// Takes effect at the next paint; no repaint is requested here, so the caller has to see to it.
void BrowserCardDelegate::applyDesign(const AppKitDesignSnapshot& snapshot) {
    m_snapshot = snapshot;
    // Tints and fonts may have changed with it.
    m_symbols.clear();
    m_labels.clear();
}

QColor BrowserCardDelegate::selectionHighlight(const AppKitDesignSnapshot& snapshot, const QPalette& palette,
                                               bool windowActive) {
    // An inactive window takes the palette's own inactive highlight, so the design's selection
    // colour shows only in the active one.
    return windowActive ? snapshot.color(TovrinColorRole::selection)
                        : palette.color(QPalette::Inactive, QPalette::Highlight);
}

void BrowserCardDelegate::applySelectionAppearance(QPainter& painter, const QRectF& card, bool selected,
                                                   bool windowActive, const QPalette& palette) const {
    if (!selected) return;
    const QColor highlight = selectionHighlight(m_snapshot, palette, windowActive);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(card, m_metrics.cardCornerRadius), withOpacity(highlight, kSelectionAlpha));
    // Adds an outline to the fill, so that selection can be told by shape and not by tint alone.
    if (m_snapshot.differentiateWithoutColor) {
        // A pen is centred on its path, so the path moves in by half the border to keep the stroke
        // inside the card. The radius shrinks by the same half, which keeps the outer edge on the
        // card's own corner.
        const double half = kSelectionBorder / 2;
        painter.setPen(QPen(highlight, kSelectionBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded(card.adjusted(half, half, -half, -half), m_metrics.cardCornerRadius - half));
    }
    painter.restore();
}

// Gives nothing for an invalid index, a missing lookup or a row without an item; paint makes the
// same check before it draws.
std::optional<BrowserCardContent> BrowserCardDelegate::configure(const QModelIndex& index) const {
    const FileItem* item = index.isValid() && m_itemAt ? m_itemAt(index.row()) : nullptr;
    if (!item) return std::nullopt;
    return BrowserCardContent::make(*item);
}

QSize BrowserCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return m_metrics.itemSize; }

// The reference points into the cache. Use it before asking for another symbol, since an insertion
// may move entries and applyDesign removes them.
const QPixmap& BrowserCardDelegate::symbol(const std::vector<std::string>& names, const QColor& tint, double pointSize,
                                           qreal dpr) const {
    // Everything that changes the pixels belongs in the key; a new parameter left out of it would
    // bring back a pixmap drawn for other values.
    QString key = QString::number(tint.rgba(), 16) + QLatin1Char('|') + QString::number(pointSize) + QLatin1Char('|') +
                  QString::number(dpr);
    // The names go in by order, as they are drawn from left to right in that order.
    for (const std::string& name : names) key += QLatin1Char('|') + QString::fromStdString(name);
    auto found = m_symbols.find(key);
    if (found != m_symbols.end()) return *found;
    const int side = symbolPixels(pointSize);
    std::vector<QPixmap> parts;
    for (const std::string& name : names) parts.push_back(symbolPixmap(name, tint, QSize(side, side), dpr));
    // Stays null for an empty list of names, and is cached as such.
    QPixmap composed;
    if (parts.size() == 1) {
        composed = parts.front();
    } else if (!parts.empty()) {
        const int spacing = static_cast<int>(std::lround(pointSize * kSymbolSpacing));
        // Gaps lie only between symbols: two at 11 points have side 13 and spacing 4, so the width
        // is 30.
        const int width = side * int(parts.size()) + spacing * int(parts.size() - 1);
        // The buffer is in device pixels, 60 by 26 for that pair at a ratio of 2. The ratio is set
        // before the painter opens, so the drawing below can use logical coordinates.
        composed = QPixmap(QSize(width, side) * dpr);
        composed.setDevicePixelRatio(dpr);
        // A new QPixmap has undefined contents, which would show through between the symbols.
        composed.fill(Qt::transparent);
        QPainter painter(&composed);
        for (std::size_t i = 0; i < parts.size(); ++i) painter.drawPixmap(int(i) * (side + spacing), 0, parts[i]);
    }
    return *m_symbols.insert(key, composed);
}

QStringList BrowserCardDelegate::lines(const QString& text, const QFont& font, int width, int maximumLines) const {
    // The font and the width are part of the key, because the same text breaks differently under
    // either.
    const QString key = text + QLatin1Char('\x1f') + font.key() + QLatin1Char('|') + QString::number(width) +
                        QLatin1Char('|') + QString::number(maximumLines);
    if (const auto found = m_labels.constFind(key); found != m_labels.cend()) return *found;
    QStringList out;
    const QFontMetrics metrics(font);
    // Empty text or no width leaves the list empty, which callers must expect: such a title has no
    // lines and no height.
    if (width > 0 && !text.isEmpty()) {
        QTextLayout layout(text, font);
        QTextOption option;
        // Breaks at words where it can, and inside a word too long for the line, such as a file
        // name without spaces.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (int n = 0; n < maximumLines; ++n) {
            QTextLine line = layout.createLine();
            // No text is left, so a short title gives fewer lines than the maximum.
            if (!line.isValid()) break;
            line.setLineWidth(width);
            const bool last = n == maximumLines - 1;
            if (last) {
                // The last line takes the rest, cut at its tail.
                out << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            // Trimmed because a wrapped line keeps the space it broke at, which would push centred
            // text off the middle.
            out << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    // Bounded: a long scroll meets many titles, each needed only while shown.
    if (m_labels.size() >= kLabelCacheLimit) m_labels.clear();
    // Inserted after the clearing, so the new entry survives it; the list is returned by value and
    // stays good when the cache is emptied later.
    return *m_labels.insert(key, out);
}

// Uses the same font and line limit as paint, so for the card's label width it gives the very
// lines drawn.
QStringList BrowserCardDelegate::titleLines(const QString& text, int width) const {
    return lines(text, m_snapshot.font(m_metrics.titleFont), width, m_metrics.titleLines);
}

// Changes the painter's pen and brush without restoring them, and leaves antialiasing to the
// caller; callers wrap it in save and restore.
void BrowserCardDelegate::paintSpinner(QPainter& painter, const QRectF& box, const QColor& color) const {
    // Without a pool the spinner still shows, standing at its first frame.
    const int frame = m_pool ? m_pool->spinnerFrame() : 0;
    // Half of the 2 wide stroke falls outside the ellipse, so the inset keeps the ring within the
    // box.
    const QRectF ring = box.adjusted(2, 2, -2, -2);
    QColor track = color;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts positive angles counter-clockwise, so the minus turns the arc clockwise. The
    // division is of integers: with 12 frames each step would be 30 degrees, and frame 3 would
    // start at -90.
    const int angle = -frame * (360 / BrowserThumbnailCellPool::kSpinnerFrames);
    painter.drawArc(ring, angle * 16, 100 * 16);  // sixteenths of a degree
}

void BrowserCardDelegate::paintPicture(QPainter& painter, const BrowserCardLayout& layout, const FileItem& item,
                                       const BrowserCardContent& content, const QModelIndex& index, qreal dpr) const {
    const QColor kindColor = m_snapshot.color(BrowserTableCellView::kind(item.mediaKind).role);
    const QPainterPath clip = rounded(QRectF(layout.picture), m_metrics.pictureCornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip rounds the corners of the image too; it lasts until the restore at the end, so the
    // spinner is drawn under it as well.
    painter.setClipPath(clip);
    // Fills the whole picture area first, so the tint shows beside an image that does not cover
    // it.
    painter.fillPath(clip, withOpacity(kindColor, kPictureTintAlpha));

    BrowserThumbnailCellView* cell = m_pool ? m_pool->cellFor(index) : nullptr;
    const QImage* image = cell && cell->image() ? &*cell->image() : nullptr;
    if (image) {
        // Fits the image whole and enlarges small ones too. An image of 400 by 300 in 172 by 120
        // is scaled by 0.4 to 160 by 120, leaving 6 on either side.
        const QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(layout.picture.size()), Qt::KeepAspectRatio);
        const QRectF target(layout.picture.left() + (layout.picture.width() - fitted.width()) / 2,
                            layout.picture.top() + (layout.picture.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
    } else {
        // The symbol may not exceed its box: the grid gives 38 in a box of 40, the strip 26 in 28.
        const int side = std::min(symbolPixels(m_metrics.placeholderPointSize), m_metrics.placeholderBox);
        // symbol() takes a point size and multiplies it by kSymbolScale, so the side is divided by
        // it first; 38 goes in as about 31.7 and comes out as 38.
        const QPixmap& placeholder = symbol({content.placeholderSymbol}, kindColor, side / kSymbolScale, dpr);
        // The size is taken in logical pixels; the raw pixmap size would put the symbol off centre
        // on a display with a ratio above 1.
        painter.drawPixmap(centred(layout.placeholder, placeholder.deviceIndependentSize().toSize()), placeholder);
    }
    // Drawn last and whether or not there is an image, since a provisional picture can be up while
    // the final one loads.
    if (cell && cell->isLoading()) paintSpinner(painter, QRectF(layout.spinner), m_snapshot.color(TovrinColorRole::secondaryText));
    painter.restore();
}

void BrowserCardDelegate::paintBadges(QPainter& painter, const QRect& picture, const FileItem& item, qreal dpr) const {
    const BrowserCardMetrics& m = m_metrics;
    const QColor foreground = m_snapshot.color(TovrinColorRole::badgeForeground);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Transcript (or a folder's intelligence), top leading.
    std::vector<std::string> transcript;
    QColor transcriptBackground = m_snapshot.color(TovrinColorRole::badgeScrim);
    // Comes before the transcript test, so an item with a folder badge shows that one even when it
    // also has a transcript.
    if (const auto badge = TranscriptBadgeView::folderIntelligenceBadge(item)) {
        transcript = badge->symbolNames;
        transcriptBackground = withOpacity(m_snapshot.color(TovrinColorRole::accent), 0.85);
    } else if (item.hasTranscript) {
        transcript = {item.hasPartialTranscript ? "text.badge.exclamationmark" : "text.quote"};
    }
    if (!transcript.empty()) {
        // Two or more symbols share one wider box: 24 becomes 42 in the grid, which holds the 30
        // wide pair, and 18 becomes 31.5 in the strip.
        const double width = m.transcriptSingleWidth * (transcript.size() < 2 ? 1.0 : 1.75);
        const QRectF box(picture.left() + m.badgeInset, picture.top() + m.badgeInset, width, m.transcriptHeight);
        painter.fillPath(rounded(box, m.transcriptCornerRadius), transcriptBackground);
        const QPixmap& mark = symbol(transcript, foreground, m.transcriptPointSize, dpr);
        const QSizeF size = mark.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), mark);
    }

    // Cloud availability, top trailing: its symbol, or a spinner while retrieving.
    using Availability = FileAvailabilityState::Kind;
    const Availability availability = item.availability.kind;
    // Any other availability draws no badge.
    if (availability == Availability::cloudOnly || availability == Availability::retrieving ||
        availability == Availability::unavailable) {
        const QRectF box(picture.right() + 1 - m.badgeInset - m.cloudSide, picture.top() + m.badgeInset, m.cloudSide,
                         m.cloudSide);
        painter.fillPath(rounded(box, m.cloudCornerRadius), m_snapshot.color(TovrinColorRole::badgeScrim));
        if (availability == Availability::retrieving) {
            // A fifth off each side: the grid's 20 leaves a box of 12, the strip's 15 leaves 9,
            // and paintSpinner takes 2 more from each side for its ring.
            const double inset = m.cloudSide * 0.2;
            paintSpinner(painter, box.adjusted(inset, inset, -inset, -inset), foreground);
        } else {
            const char* name = availability == Availability::cloudOnly ? "icloud.and.arrow.down" : "exclamationmark.icloud";
            const QPixmap& cloud = symbol({name}, foreground, m.cloudPointSize, dpr);
            const QSizeF size = cloud.deviceIndependentSize();
            painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), cloud);
        }
    }

    // Tags, bottom leading.
    TagBadgePresenter tags(/*overlay=*/true);
    tags.configure(item.tagBadge);
    if (!tags.hidden()) {
        const int width = TagBadgePainter::width(tags, m_snapshot, m.tagMaximumWidth);
        // No width means nothing to paint, so the badge is left out.
        if (width > 0) {
            // Placed from the lower edge upwards; bottom() is the last row inside, hence the + 1.
            const QRect box(picture.left() + m.badgeInset, picture.bottom() + 1 - m.badgeInset - TagBadgePainter::kHeight,
                            width, TagBadgePainter::kHeight);
            TagBadgePainter::paint(painter, box, tags, m_snapshot);
        }
    }
    painter.restore();
}

void BrowserCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FileItem* item = index.isValid() && m_itemAt ? m_itemAt(index.row()) : nullptr;
    if (!item) return;
    const BrowserCardContent content = BrowserCardContent::make(*item);
    // A painter without a device is treated as having a ratio of 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QFont titleFont = m_snapshot.font(m_metrics.titleFont);
    const QFont subtitleFont = m_snapshot.font(TovrinTypographyRole::metadata);
    const QFontMetrics titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    // Takes only the position from the view and the size from the metrics, as sizeHint does, so a
    // larger option.rect does not stretch the card.
    const QRect cell(option.rect.topLeft(), m_metrics.itemSize);
    const int labelWidth = cell.width() - 2 * m_metrics.labelInset;
    // Has to precede the layout, because the title's height is its line count times the line
    // height and the subtitle sits below it.
    const QStringList title = lines(content.title, titleFont, labelWidth, m_metrics.titleLines);
    const BrowserCardLayout layout = BrowserCardLayout::at(m_metrics, cell, titleMetrics.height() * int(title.size()),
                                                           subtitleMetrics.height());

    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // A view not shown yet paints as in an active window.
    const bool active =
        option.state.testFlag(QStyle::State_Active) || !option.widget || !option.widget->isVisible();
    // Goes first so that the translucent fill lies beneath picture, badges and text.
    applySelectionAppearance(*painter, QRectF(layout.card), selected, active, option.palette);
    paintPicture(*painter, layout, *item, content, index, dpr);
    paintBadges(*painter, layout.picture, *item, dpr);

    painter->setFont(titleFont);
    painter->setPen(m_snapshot.color(TovrinColorRole::primaryText));
    const Qt::Alignment alignment = (m_metrics.titleCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    // Each line gets its own box one line height tall; the strings are already broken and cut, so
    // drawText has no wrapping to do.
    for (int n = 0; n < title.size(); ++n)
        painter->drawText(QRect(layout.title.left(), layout.title.top() + n * titleMetrics.height(), layout.title.width(),
                                titleMetrics.height()),
                          alignment, title[n]);
    if (m_metrics.hasSubtitle) {
        painter->setFont(subtitleFont);
        painter->setPen(m_snapshot.color(TovrinColorRole::secondaryText));
        // Limited to one line, so a long subtitle is cut at its tail; an empty one yields no lines
        // and front() must not be called.
        const QStringList detail = lines(content.subtitle, subtitleFont, labelWidth, 1);
        if (!detail.isEmpty()) painter->drawText(layout.subtitle, Qt::AlignLeft | Qt::AlignVCenter, detail.front());
    }
    if (m_metrics.hasEnrichingIndicator && content.enriching) {
        // Set again here, since the helpers above restored the painter and their antialiasing
        // ended with them.
        painter->setRenderHint(QPainter::Antialiasing);
        paintSpinner(*painter, QRectF(layout.enriching), m_snapshot.color(TovrinColorRole::secondaryText));
    }
    painter->restore();
}

}  // namespace tovrin
