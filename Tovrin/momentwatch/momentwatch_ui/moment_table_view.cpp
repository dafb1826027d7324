/*
 * Shows Moments either as table rows or as grid cards, both from one flat sequence of header and
 * Moment items. present() flattens the sections with momentTableRows and applies the rows to a
 * keyed model, the delegate measures and paints straight from the model's items, and the mouse
 * handlers map points back to items and call the action callbacks. Measuring and painting share
 * one cache of tag chips and must use the same widths, or the lines would not fit the heights the
 * list reserved. Frames are asked for while painting, and each answer repaints just its own item.
 * A section scrolled past its header gets that header drawn again over the top of the viewport, so
 * hit tests check the pinned rect before they ask indexAt.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/precise_selection_tap_modifier.h"
#include "Tovrin/uikit/qt_text.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tovrin {

// Paints at most the given number of lines, the last one elided, and returns the height used. With
// two lines, the first is wrapped by one layout and whatever is left goes, elided, into a second
// layout. With one line the wrapping loop does not run, so the whole text goes through the elided
// path.
double paintHighlightedLines(QPainter& painter, const QRectF& line, const AttributedText& excerpt, const QFont& font,
                             const TovrinDesignContext& context, int lines, TovrinColorRole textRole) {
    QString text = excerpt.text;
    // One character replaces one character, so the highlight offsets still fit the text.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    QTextOption option;
    // A single word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const AttributedText::Run& run : excerpt.highlights) {
        // A run that starts past the end is dropped and one that crosses it is cut: in a text of
        // 10, a run of 5 from 8 becomes 2 long.
        if (run.start >= text.size()) continue;
        QTextLayout::FormatRange range;
        range.start = int(run.start);
        range.length = int(std::min<qsizetype>(run.length, text.size() - run.start));
        range.format.setFontWeight(QFont::DemiBold);
        range.format.setForeground(appKitColor(TovrinColorRole::accent, context));
        formats.append(range);
    }
    layout.setFormats(formats);
    // Lay out one line short of the limit, then the last line elided on its own.
    layout.beginLayout();
    // y is the height laid out so far and end the first character not yet shown.
    double y = 0;
    int end = 0;
    for (int i = 0; i < lines - 1; ++i) {
        QTextLine row = layout.createLine();
        if (!row.isValid()) break;
        row.setLineWidth(line.width());
        row.setPosition(QPointF(0, y));
        y += row.height();
        end = row.textStart() + row.textLength();
    }
    layout.endLayout();
    painter.setPen(appKitColor(textRole, context));
    // A single line is centred in the rect's height, while several lines start at its top.
    const double top = lines == 1 ? line.top() + (line.height() - QFontMetricsF(font).height()) / 2 : line.top();
    layout.draw(&painter, QPointF(line.left(), top));
    // Nothing is left for a last line. A one-line call goes on even for empty text, so it still
    // returns a line's height.
    if (end >= text.size() && lines > 1) return y;
    const QString rest = QFontMetrics(font).elidedText(text.mid(end), Qt::ElideRight, int(line.width()));
    QTextLayout last(rest, font);
    QList<QTextLayout::FormatRange> shifted;
    for (QTextLayout::FormatRange range : formats) {
        // The elided text keeps the start of the remaining text unchanged, so a highlight only
        // needs moving back by end and cutting at both sides. With end 40 and 30 characters left,
        // a run from 35 to 50 becomes 0 to 10. A run that reaches the elided tail covers the
        // ellipsis too.
        const int from = std::max(range.start, end), to = std::min(range.start + range.length, end + int(rest.size()));
        if (from >= to) continue;
        range.start = from - end;
        range.length = to - from;
        shifted.append(range);
    }
    last.setFormats(shifted);
    last.beginLayout();
    QTextLine row = last.createLine();
    row.setLineWidth(line.width());
    last.endLayout();
    last.draw(&painter, QPointF(line.left(), top + y));
    return y + row.height();
}

namespace {

// The space left and right of a row or header in the table. In the grid headerBox cancels it for
// headers.
constexpr int kInset = 10;
// Below the tag chips, before the excerpt.
constexpr int kChipsGap = 4;

// The width the tag chips wrap in: the text column beside the tile, less
// the selection mark's room whether or not it shows, so selecting a row
// never changes its height.
int tagChipsWidth(int rowWidth) { return std::max(0, rowWidth - 2 * kInset - 20 - 104 - 12 - 26); }

// Two presentations share a key when they show the same names in the same order, in the same lists
// and with the same whole-file marks. The character after each name says whether it is a
// whole-file tag, and 0x1e parts the two lists: whole-file a and plain b, with c in otherTags,
// give a 1d b 1f 1e c 1f. Anything new that changes how chips look must go into the key, or a
// stale widget would be drawn.
QString tagChipsKey(const UserTagMatchPresentation& presentation) {
    QString key;
    const auto add = [&](const std::string& name) {
        key += QString::fromStdString(name);
        key += presentation.wholeFileTags.contains(name) ? QChar(0x1d) : QChar(0x1f);
    };
    for (const std::string& name : presentation.tags) add(name);
    key += QChar(0x1e);
    for (const std::string& name : presentation.otherTags) add(name);
    return key;
}

// The rows' tag chips: one MomentTagChips per presentation shown lately,
// kept in a hidden holder under the table so they draw with its design,
// and their heights by width.
class TagChipsCache {
public:
    // The chips have the holder as their Qt parent but belong to the map. The cache has to be
    // destroyed before the holder, which would otherwise delete chips the map still owns.
    explicit TagChipsCache(QWidget* table) : m_holder(new QWidget(table)) { m_holder->hide(); }

    // None when the presentation shows no chips.
    MomentTagChips* chipsFor(const std::optional<UserTagMatchPresentation>& presentation) {
        if (!presentation || (presentation->tags.empty() && presentation->otherTags.empty())) return nullptr;
        const QString key = tagChipsKey(*presentation);
        // A hit leaves the map alone, but a miss may first clear every entry. A returned pointer
        // therefore holds only until the next lookup of a presentation that is not in the cache.
        auto found = m_chips.find(key);
        if (found != m_chips.end()) return found->second.get();
        // A bound on the widgets kept: a screenful of rows needs far fewer.
        if (m_chips.size() >= 128) m_chips.clear();
        auto made = std::make_unique<MomentTagChips>(presentation, m_holder);
        return m_chips.emplace(key, std::move(made)).first->second.get();
    }

    // Returns 0 when there are no chips, which callers read as no chip line at all. Heights are
    // kept apart from the widgets, so they outlast a clearing of the chips.
    int height(const std::optional<UserTagMatchPresentation>& presentation, int width) {
        MomentTagChips* chips = chipsFor(presentation);
        if (!chips) return 0;
        const QString key = tagChipsKey(*presentation) + QChar(0x1c) + QString::number(width);
        if (const auto known = m_heights.find(key); known != m_heights.end()) return known->second;
        // Each new width adds an entry per presentation, so dragging the window's edge would grow
        // this map without end.
        if (m_heights.size() >= 4096) m_heights.clear();
        return m_heights[key] = chips->heightForWidth(width);
    }

private:
    QWidget* m_holder;
    std::unordered_map<QString, std::unique_ptr<MomentTagChips>> m_chips;
    std::unordered_map<QString, int> m_heights;
};

const char* kindSymbol(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return "photo";
    case MediaKind::video: return "film.stack";
    case MediaKind::audio: return "waveform";
    case MediaKind::document: return "doc.text";
    default: return "doc";
    }
}

// The prefix lets headers and Moments share the model's one key space. The model's key function
// and indexOfSource must both build the key here, or a source's header would not be found.
QString headerKey(const std::string& path) { return QStringLiteral("header:") + QString::fromStdString(path); }

QString selectionValue(bool selected, bool focused) {
    if (selected && focused) return QStringLiteral("Selected, Focused");
    if (selected) return QStringLiteral("Selected");
    if (focused) return QStringLiteral("Focused");
    return {};
}

QString selectionStateValue(MomentSourceSelectionState state) {
    switch (state) {
    case MomentSourceSelectionState::all: return QStringLiteral("All selected");
    case MomentSourceSelectionState::partial: return QStringLiteral("Some selected");
    default: return QStringLiteral("None selected");
    }
}

// The delegate paints from the items themselves and does not read these values. They serve the
// model's other readers, such as accessibility and automation, and an invalid value means the role
// has nothing to say.
QVariant rowCell(const MomentTableRow& row, int role) {
    if (row.isHeader()) {
        const MomentWatchSourceGroup& group = row.group();
        switch (role) {
        case Qt::DisplayRole: return toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        case KeyedItemModel::AccessibilityIdentifierRole:
            return QStringLiteral("moment-watch.source.") + toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        // Reads, for example, "Expanded, Some selected".
        case Qt::AccessibleDescriptionRole:
            return (row.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed")) + QStringLiteral(", ") +
                   selectionStateValue(row.selection);
        case Qt::ToolTipRole: return toQString(group.directoryPath);
        default: return {};
        }
    }
    const MomentMatch& match = row.match();
    switch (role) {
    case Qt::DisplayRole: return toQString(momentTimeSummary(match));
    case Qt::AccessibleTextRole: return toQString(momentAccessibilityLabel(match));
    case KeyedItemModel::AccessibilityIdentifierRole: return toQString(momentAccessibilityIdentifier(match));
    case Qt::AccessibleDescriptionRole: return selectionValue(row.selected, row.focused);
    default: return {};
    }
}

// Where the pieces of a grid card go, from the card's top left: the 16:9
// tile, the tag label, the two-line excerpt, the caption line and the
// unavailable note, 8 apart inside 10 of padding.
struct CardLayout {
    // tags and note stay empty when the card has none, and paintCard tests for that.
    QRectF tile, tags, excerpt, caption, note;
    double height = 0;
};

// The width a card's tag chips wrap in.
constexpr int kCardChipsWidth = MomentTableView::kCardWidth - 2 * 10;

// sizeHint calls this with a zero origin and reads the height alone, while paintCard passes the
// card's corner and uses the rects. Both go through the same sums, so what is painted fits what
// was reserved. A piece that is absent adds neither its height nor its spacing.
CardLayout cardLayout(bool sourceAvailable, QPointF origin, int chipsHeight) {
    constexpr double padding = 10, spacing = 8;
    const double width = MomentTableView::kCardWidth - 2 * padding;
    CardLayout out;
    double y = origin.y() + padding;
    const double x = origin.x() + padding;
    // A width of 240, for instance, gives a tile 135 high.
    out.tile = QRectF(x, y, width, std::round(width * 9 / 16));
    y = out.tile.bottom() + spacing;
    if (chipsHeight > 0) {
        out.tags = QRectF(x, y, width, chipsHeight);
        y = out.tags.bottom() + spacing;
    }
    // Room for the two lines paintCard asks paintHighlightedLines for, in the same body font. A
    // change to the number of lines has to be made in both places.
    out.excerpt = QRectF(x, y, width, std::ceil(QFontMetricsF(font(TovrinTypographyRole::body)).lineSpacing() * 2));
    y = out.excerpt.bottom() + spacing;
    const double caption = std::ceil(QFontMetricsF(font(TovrinTypographyRole::caption)).lineSpacing());
    out.caption = QRectF(x, y, width, caption);
    y = out.caption.bottom();
    if (!sourceAvailable) {
        // Two caption lines, since the note wraps on a card, where a table row elides it to one.
        out.note = QRectF(x, y + spacing, width, caption * 2);
        y = out.note.bottom();
    }
    // The origin is taken off again, so the height does not depend on where the card lies.
    out.height = std::ceil(y + padding - origin.y());
    return out;
}

// The file name is left out of the caption line when the excerpt already is
// the file name (a tag Moment of a file without transcript).
bool captionShowsFileName(const MomentMatch& match) {
    return !match.tagPresentation || match.tagPresentation->hasTranscript;
}

// The caption line's leading text: the length of a time-based Moment, else the kind's name.
QString captionLead(const MomentMatch& match) {
    return toQString(isTimeBased(momentMediaKind(match)) ? momentDurationText(match) : momentTimeSummary(match));
}

void paintSelectionMark(QPainter& painter, const QRectF& at, const TovrinDesignContext& context, qreal dpr) {
    // The mark over a light disc, so it reads on any picture.
    fillShape(painter, TovrinShape::capsule(), at.adjusted(2, 2, -2, -2),
              appKitColor(TovrinColorRole::badgeForeground, context));
    painter.drawPixmap(at.toRect(), symbolPixmap("checkmark.circle.fill", appKitColor(TovrinColorRole::accent, context),
                                                 at.size().toSize(), dpr));
}

// Paints from back to front: background, selection tint, tile, time badge, selection mark, texts
// and last the focus outline. frame is null while there is no picture for the Moment, and the tile
// is then painted without one.
void paintCard(QPainter& painter, const QRect& rect, const MomentTableRow& row, const QImage* frame,
               const TovrinDesignContext& context, const QWidget* widget, TagChipsCache& tagChips) {
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    const MomentMatch& match = row.match();
    const MediaKind kind = momentMediaKind(match);
    const QRectF card(rect);
    const TovrinShape shape = TovrinShape::roundedRectangle(14);
    const TovrinCardBackgroundModifier background{true};
    background.materialBackground(context).paint(painter, card);
    TovrinSelectionBackgroundModifier{context, row.selected, 0.3, shape}.paint(painter, card);
    // The chips must be measured in the same width as in sizeHint, or everything below them would
    // shift against the card's reserved height.
    const CardLayout layout =
        cardLayout(row.sourceAvailable, card.topLeft(), tagChips.height(match.tagPresentation, kCardChipsWidth));

    // The rounded clip is for the tile alone and ends with restore(), so the badge and the mark
    // are drawn free of it. Intersecting keeps any clip the view has already set.
    painter.save();
    painter.setClipPath(TovrinShape::roundedRectangle(10).path(layout.tile), Qt::IntersectClip);
    paintMomentTile(painter, layout.tile, kind, frame, MomentTileContentMode::fill, true, true, context, dpr);
    painter.restore();
    if (isTimeBased(kind)) {
        QFont readout = font(TovrinTypographyRole::numericReadout, QFont::DemiBold);
        const QString time = toQString(momentTimeSummary(match));
        const QFontMetricsF metrics(readout);
        // The badge is the text plus 7 on each side, at most the tile's width less a 7 margin on
        // each side. In a tile 200 wide, a time of 60 gives a badge of 74, while a very long one
        // stops at 186 with its text elided to 172.
        const double width = std::min(metrics.horizontalAdvance(time) + 14, layout.tile.width() - 14);
        const QRectF badge(layout.tile.left() + 7, layout.tile.bottom() - 7 - (metrics.height() + 8), width,
                           metrics.height() + 8);
        TovrinStatusBackgroundModifier{context, TovrinColorRole::badgeScrim, 1, TovrinShape::capsule()}.paint(painter, badge);
        painter.setFont(readout);
        painter.setPen(appKitColor(TovrinColorRole::badgeForeground, context));
        painter.drawText(badge.adjusted(7, 4, -7, -4), Qt::AlignCenter,
                         metrics.elidedText(time, Qt::ElideRight, badge.width() - 14));
    }
    if (row.selected) paintSelectionMark(painter, QRectF(layout.tile.right() - 8 - 20, layout.tile.top() + 8, 20, 20), context, dpr);

    // This finds the widget measured for the layout above. Chips of no height leave the tags rect
    // empty and are not painted.
    if (MomentTagChips* chips = tagChips.chipsFor(match.tagPresentation); chips && !layout.tags.isEmpty())
        chips->paint(painter, layout.tags.toRect());
    paintHighlightedLines(painter, layout.excerpt, highlightedSnippet(excerptText(match)), font(TovrinTypographyRole::body),
                 context, 2);
    const QFont caption = font(TovrinTypographyRole::caption);
    const QFontMetrics metrics(caption);
    painter.setFont(caption);
    painter.setPen(appKitColor(TovrinColorRole::secondaryText, context));
    const QString lead = captionLead(match);
    // A pixel to spare: the painter's font may round its advance up.
    const int leadWidth = std::min(int(layout.caption.width()), metrics.horizontalAdvance(lead) + 2);
    painter.drawText(QRectF(layout.caption.left(), layout.caption.top(), leadWidth, layout.caption.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lead, Qt::ElideRight, leadWidth));
    if (captionShowsFileName(match)) {
        // The file name gets what the leading text leaves after a gap of 8, down to no width at
        // all. Eliding in the middle keeps the start of the name and its extension.
        const QRectF name(layout.caption.left() + leadWidth + 8, layout.caption.top(),
                          std::max(0.0, layout.caption.width() - leadWidth - 8), layout.caption.height());
        painter.drawText(name, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(toQString(std::string(MomentWatchPresentation::fileName(match.mediaPath))),
                                            Qt::ElideMiddle, int(name.width())));
    }
    if (!layout.note.isEmpty()) {
        const TovrinStatusLabelStyle style{TovrinColorRole::warning, TovrinColorRole::primaryText};
        painter.drawPixmap(QRectF(layout.note.left(), layout.note.top() + 1, 13, 13).toRect(),
                           symbolPixmap(kMomentSourceUnavailableSymbol, style.iconColor(context), QSize(13, 13), dpr));
        painter.setPen(style.titleColor(context));
        // Starts 17 in, past the 13-wide symbol and a gap of 4. The caption font set above is
        // still in force, which the note's height was worked out for.
        painter.drawText(layout.note.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromUtf8(kMomentSourceUnavailableNote));
    }
    // Comes last so that no other piece covers it, and is pulled in by 1 to keep the 2-wide line
    // inside the item's rect.
    TovrinFocusOutlineModifier{context, row.focused, 1.0, 2, shape}.paint(painter, card.adjusted(1, 1, -1, -1));
}

// Sizes and paints the items of both layouts. It reads rows straight from the model, asks the view
// for the layout, header boxes and frames, and keeps one chip cache for measuring and painting.
// The header painting is static so that the view can draw the pinned header with the very same
// code.
class MomentTableDelegate final : public QStyledItemDelegate {
public:
    MomentTableDelegate(const KeyedListModel<MomentTableRow>* model, MomentTableView* view)
        : QStyledItemDelegate(view), m_model(model), m_view(view), m_chips(view) {}

    // The heights of table rows and the width of grid headers depend on the viewport's width, so
    // the list has to be laid out again after a resize. The Adjust resize mode and resizeEvent see
    // to that.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const MomentTableRow& row = m_model->itemAt(index.row());
        if (m_view->layout() == MomentListLayout::grid) {
            // A header spans the list, so its cards start a line of their own.
            if (row.isHeader())
                return QSize(std::max(MomentTableView::kCardWidth,
                                      m_view->viewport()->width() - 2 * MomentTableView::kGridSpacing),
                             MomentTableView::kHeaderHeight);
            // The width must be the one paintCard measures with.
            const int chips = m_chips.height(row.match().tagPresentation, kCardChipsWidth);
            return QSize(MomentTableView::kCardWidth, int(cardLayout(row.sourceAvailable, QPointF(), chips).height));
        }
        // 200 is only a nominal width, as QListView stretches the rows of an unwrapped list across
        // the viewport. paintRow relies on that: it wraps chips in the item rect's width, while
        // the height below is worked out from the viewport's.
        if (row.isHeader()) return QSize(200, MomentTableView::kHeaderHeight);
        // Tag chips (wrapping in the row's width) and an unreachable source's note are lines of their own.
        const int chips = m_chips.height(row.match().tagPresentation, tagChipsWidth(m_view->viewport()->width()));
        // The extra heights repeat paintRow's steps: chips and the gap of 4 under them, and 18 for
        // the note, which is a gap of 3 and a line of 15. Chips 22 high on a row with an
        // unreachable source add 26 and 18, so 44 in all.
        return QSize(200, MomentTableView::kRowHeight + (chips > 0 ? chips + kChipsGap : 0) +
                              (row.sourceAvailable ? 0 : 18));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const MomentTableRow& row = m_model->itemAt(index.row());
        const TovrinDesignContext context = tovrinDesign(option.widget);
        // The view uses one painter for all items, so the font, pen, clip and render hints set
        // here must not leak into the next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.isHeader()) {
            paintHeader(*painter, m_view->headerBox(option.rect), row, context, option.widget);
        } else {
            // Asking for the frame is more than a lookup: it marks the Moment as painted in this
            // pass and may start a request. Headers have no frame and skip it.
            const std::optional<QImage> frame = m_view->frameFor(row.match());
            if (m_view->layout() == MomentListLayout::grid)
                paintCard(*painter, option.rect, row, frame ? &*frame : nullptr, context, option.widget, m_chips);
            else
                paintRow(*painter, option.rect, row, frame ? &*frame : nullptr, context, option.widget, m_chips);
        }
        painter->restore();
    }

    // rect is a box from headerBox, not the bare item rect. The controls are placed by
    // headerPartRect, which the hit tests use as well, so a control is always drawn where it takes
    // clicks. The fixed pieces are placed first from both ends, and the title and folder share the
    // width between them.
    static void paintHeader(QPainter& painter, const QRect& rect, const MomentTableRow& row,
                            const TovrinDesignContext& context, const QWidget* widget) {
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QRect frame = rect.adjusted(kInset, 0, -kInset, 0);
        TovrinMaterialBackgroundModifier{context, TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle()}.paint(
            painter, frame);
        const QColor primary = appKitColor(TovrinColorRole::primaryText, context);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, context);
        const QColor accent = appKitColor(TovrinColorRole::accent, context);
        const MomentWatchSourceGroup& group = row.group();
        const QRect disclosure = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::disclosure);
        painter.drawPixmap(disclosure.adjusted(3, 3, -3, -3),
                           symbolPixmap(row.expanded ? "chevron.down" : "chevron.right", secondary, QSize(16, 16), dpr));
        const QRect symbol(disclosure.right() + 8, frame.center().y() - 9, 18, 18);
        // A group without matches falls back to the kind of a default Moment, since front() must
        // not be called on an empty list.
        painter.drawPixmap(symbol, symbolPixmap(kindSymbol(momentMediaKind(group.matches.empty() ? MomentMatch{} : group.matches.front())),
                                                accent, QSize(18, 18), dpr));
        const QRect selection = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::selection);
        const QRect actions = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::actions);
        painter.drawPixmap(selection.adjusted(3, 3, -3, -3),
                           symbolPixmap(sourceSelectionSymbol(row.selection),
                                        row.selection == MomentSourceSelectionState::none ? secondary : accent,
                                        QSize(16, 16), dpr));
        painter.drawPixmap(actions.adjusted(3, 3, -3, -3), symbolPixmap("ellipsis.circle", secondary, QSize(16, 16), dpr));
        // The source's export button, drawn as a small bordered button.
        const QRect button = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::sourceAction);
        // The same condition as in handleHeaderPress, so the button looks enabled exactly when a
        // press on it is passed on.
        const bool enabled = row.sourceAvailable && !row.isExporting;
        const QColor buttonText = enabled ? primary : appKitColor(TovrinColorRole::tertiaryText, context);
        painter.setPen(QPen(appKitColor(TovrinColorRole::separator, context), 1));
        painter.setBrush(appKitColor(TovrinColorRole::content, context));
        // Half a pixel in, the 1-wide border falls on whole pixels and stays sharp.
        painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        const QFont buttonFont = font(TovrinTypographyRole::caption);
        painter.setFont(buttonFont);
        painter.setPen(buttonText);
        painter.drawText(button, Qt::AlignCenter,
                         QFontMetrics(buttonFont).elidedText(sourceActionTitle(group), Qt::ElideRight, button.width() - 8));
        const QString count =
            toQString(momentCountText(static_cast<std::int64_t>(group.matches.size()), static_cast<std::int64_t>(row.selectedCount)));
        const QFont countFont = font(TovrinTypographyRole::caption);
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        // Ends 8 before the selection control: with that control at 300 and a count 60 wide, it
        // starts at 232.
        const QRect countRect(selection.left() - 8 - countWidth, frame.top(), countWidth, frame.height());
        painter.setFont(countFont);
        painter.setPen(secondary);
        painter.drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);
        // Leaves 8 on both sides: with the symbol's right at 70 and the count at 232, the texts
        // start at 78 and are 146 wide, ending at 224. In a narrow header the width stops at 0
        // rather than going negative.
        const QRect texts(symbol.right() + 8, frame.top() + 7, std::max(0, countRect.left() - 8 - symbol.right() - 8),
                          frame.height() - 14);
        const QFont titleFont = font(TovrinTypographyRole::bodyEmphasized);
        const QFont subFont = font(TovrinTypographyRole::caption);
        painter.setFont(titleFont);
        painter.setPen(primary);
        const QString title = toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        painter.drawText(texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(titleFont).elidedText(title, Qt::ElideMiddle, texts.width()));
        painter.setFont(subFont);
        painter.setPen(secondary);
        painter.drawText(texts.adjusted(0, texts.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(subFont).elidedText(toQString(group.directoryPath), Qt::ElideMiddle, texts.width()));
        painter.setPen(appKitColor(TovrinColorRole::separator, context));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    }

    // Works down the text column with y, and sizeHint must reserve what this adds up to. Without
    // chips or a note the lines take 17 + 3 + 17 + 3 + 15 = 55, with 8 above and below them from
    // the row's margin and padding. A line added or made taller here needs the same change in the
    // row's height.
    static void paintRow(QPainter& painter, const QRect& rect, const MomentTableRow& row, const QImage* frame,
                         const TovrinDesignContext& context, const QWidget* widget, TagChipsCache& tagChips) {
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QRectF whole = QRectF(rect).adjusted(kInset, 2, -kInset, -2);
        const TovrinShape shape = TovrinShape::roundedRectangle(8);
        TovrinSelectionBackgroundModifier{context, row.selected, 0.12, shape}.paint(painter, whole);
        const MomentMatch& match = row.match();
        const MediaKind kind = momentMediaKind(match);
        // Padded 10 × 6 inside the row; the tile is 104 × 58.
        const QRectF frameRect = whole.adjusted(10, 6, -10, -6);
        // Centred on the row's full height, so it stays in the middle when chips or a note make
        // the row taller.
        const QRectF tile(frameRect.left(), whole.center().y() - 29, 104, 58);
        paintMomentTile(painter, tile, kind, frame, MomentTileContentMode::fill, true, true, context, dpr);
        const MomentTexts texts = momentTexts(match);
        // The text lines give up 26 to the selection mark only while the row is selected, whereas
        // the chips leave that room free at all times. In a row 600 wide the column is 444, or 418
        // when selected, and tagChipsWidth gives 418 in both cases.
        const double right = frameRect.right() - (row.selected ? 26 : 0);
        const QRectF column(tile.right() + 12, frameRect.top(), std::max(0.0, right - tile.right() - 12), frameRect.height());
        const int w = static_cast<int>(column.width());
        // Time summary (numeric, semibold, accent), then the length in metadata.
        QFont readout = font(TovrinTypographyRole::numericReadout);
        readout.setWeight(QFont::DemiBold);
        const QFont body = font(TovrinTypographyRole::body);
        const QFont meta = font(TovrinTypographyRole::metadata);
        const QFont caption = font(TovrinTypographyRole::caption);
        double y = column.top();
        const QString time = toQString(texts.timeSummary);
        painter.setFont(readout);
        painter.setPen(appKitColor(TovrinColorRole::accent, context));
        const int timeWidth = std::min(w, QFontMetrics(readout).horizontalAdvance(time));
        painter.drawText(QRectF(column.left(), y, timeWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(readout).elidedText(time, Qt::ElideRight, w));
        // The length is dropped when nothing is left after the gap of 8: with a column of 100 and
        // a time of 95, 103 is past the end.
        if (texts.durationText && timeWidth + 8 < w) {
            painter.setFont(meta);
            painter.setPen(appKitColor(TovrinColorRole::secondaryText, context));
            painter.drawText(QRectF(column.left() + timeWidth + 8, y, w - timeWidth - 8, 17), Qt::AlignLeft | Qt::AlignVCenter,
                             toQString(*texts.durationText));
        }
        y += 17 + 3;
        if (MomentTagChips* chips = tagChips.chipsFor(match.tagPresentation)) {
            // The shared tag chips, wrapped as the row's height allowed for.
            const int width = tagChipsWidth(rect.width());
            // Looks up the presentation just fetched, so it is a hit and cannot clear the cache
            // under the chips pointer.
            const int height = tagChips.height(match.tagPresentation, width);
            chips->paint(painter, QRect(int(column.left()), int(y), width, height));
            y += height + kChipsGap;
        }
        paintHighlightedLines(painter, QRectF(column.left(), y, column.width(), 17), highlightedSnippet(texts.excerpt), body,
                     context);
        y += 17 + 3;
        painter.setFont(caption);
        painter.setPen(appKitColor(TovrinColorRole::secondaryText, context));
        painter.drawText(QRectF(column.left(), y, column.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(caption).elidedText(toQString(texts.matchNote), Qt::ElideRight, w));
        if (!row.sourceAvailable) {
            // These 18 and the line of 15 are what sizeHint's extra 18 allows for, the first 15
            // being the match note's own line.
            y += 15 + 3;
            const TovrinStatusLabelStyle style{TovrinColorRole::warning, TovrinColorRole::primaryText};
            painter.drawPixmap(QRectF(column.left(), y + 1, 13, 13).toRect(),
                               symbolPixmap("exclamationmark.triangle", style.iconColor(context), QSize(13, 13), dpr));
            painter.setPen(style.titleColor(context));
            painter.drawText(QRectF(column.left() + 17, y, std::max(0.0, column.width() - 17), 15),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(caption).elidedText(QString::fromUtf8(kMomentSourceUnavailableNote), Qt::ElideRight,
                                                              std::max(0, w - 17)));
        }
        if (row.selected)
            painter.drawPixmap(QRectF(frameRect.right() - 20, whole.center().y() - 9, 18, 18).toRect(),
                               symbolPixmap("checkmark.circle.fill", appKitColor(TovrinColorRole::accent, context),
                                            QSize(18, 18), dpr));
        TovrinFocusOutlineModifier{context, row.focused, 1.0, 2, shape}.paint(painter, whole.adjusted(1, 1, -1, -1));
    }

private:
    const KeyedListModel<MomentTableRow>* m_model;
    MomentTableView* m_view;
    // Mutable because sizeHint and paint are const in Qt's interface but fill the cache as they
    // go.
    mutable TagChipsCache m_chips;
};

}  // namespace

// Identifies a Moment by its source, its interval and its evidence, and serves both the model and
// the frame requests. 0x1e parts the main pieces and 0x1f the fields of one piece of evidence, so
// neighbouring values cannot run together.
QString momentRowKey(const MomentMatchID& id) {
    std::vector<std::string> evidence;
    for (const MomentEvidenceID& e : id.evidenceIDs)
        evidence.push_back(e.sourceIdentity.value() + '\x1f' + std::to_string(e.segmentIndex) + '\x1f' +
                           std::to_string(e.interval.startSeconds()) + '\x1f' + std::to_string(e.interval.endSeconds()));
    // Sorted so that the same evidence in another order gives the same key. Otherwise the row
    // would count as a different one.
    std::sort(evidence.begin(), evidence.end());
    std::string key = id.sourceIdentity.value() + '\x1e' + std::to_string(id.interval.startSeconds()) + '\x1e' +
                      std::to_string(id.interval.endSeconds());
    for (const std::string& e : evidence) key += '\x1e' + e;
    return QString::fromStdString(key);
}

// Turns the sections into one list: a header row where the section has one, then a row per Moment.
// All state a row shows is copied into it here, so selection, focus, collapse or reachability
// changes reach the screen only through a new call.
std::vector<MomentTableRow> momentTableRows(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                                            const std::unordered_set<MomentMatchID>& selected,
                                            const std::optional<MomentMatchID>& focused,
                                            const std::set<std::string>& collapsed,
                                            const std::set<std::string>& unreachable, bool isExporting) {
    std::vector<MomentTableRow> rows;
    for (const auto& section : sections) {
        std::optional<std::string> source;
        if (section.header) {
            MomentTableRow header{*section.header, std::nullopt};
            header.expanded = !collapsed.contains(section.header->mediaPath);
            header.selection = MomentWatchPresentation::selectionState(section.header->matches, selected);
            // Counted over the header's own matches, so a collapsed source still shows how many of
            // its Moments are selected.
            for (const MomentMatch& m : section.header->matches) header.selectedCount += selected.contains(m.id()) ? 1 : 0;
            header.sourceAvailable = !unreachable.contains(section.header->mediaPath);
            header.isExporting = isExporting;
            rows.push_back(std::move(header));
            // A collapsed source keeps its header row and gives no Moment rows, so those Moments
            // cannot be found by indexOfMoment either.
            if (collapsed.contains(section.header->mediaPath)) continue;
            // Each Moment row remembers the header it belongs to, which pinnedSource needs. In a
            // section without a header it stays empty, and nothing is pinned there.
            source = section.header->mediaPath;
        }
        for (const MomentMatch& match : section.matches) {
            MomentTableRow row{match, std::nullopt};
            row.sectionSource = source;
            const MomentMatchID id = match.id();
            row.selected = selected.contains(id);
            // With no focused Moment this is false for every row, as an empty optional never
            // equals a value.
            row.focused = focused == id;
            row.sourceAvailable = !unreachable.contains(match.mediaPath);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Goes by the number of Moments in the group, not by how many are selected.
QString sourceActionTitle(const MomentWatchSourceGroup& group) {
    return group.matches.size() == 1 ? QStringLiteral("Export This Moment") : QStringLiteral("Merge…");
}

// part is a MomentTableView::HeaderPart passed as an int. A value that is no control gives an
// empty string.
QString headerPartHelp(const MomentTableRow& header, int part) {
    const MomentWatchSourceGroup& group = header.group();
    const QString name = toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
    switch (MomentTableView::HeaderPart(part)) {
    case MomentTableView::HeaderPart::disclosure:
        return (header.expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name;
    case MomentTableView::HeaderPart::selection:
        return toQString(sourceSelectionHelp(header.selection, group.mediaPath, group.matches.size()));
    case MomentTableView::HeaderPart::sourceAction:
        return toQString(sourceActionHelp(header.sourceAvailable, header.isExporting, group.mediaPath, group.matches.size()));
    case MomentTableView::HeaderPart::actions: return QStringLiteral("More source actions");
    default: return {};
    }
}

MomentTableView::MomentTableView(MomentTableActions actions, MomentListLayout layout, QWidget* parent)
    : QListView(parent), m_actions(std::move(actions)), m_layout(layout),
      m_model([](const MomentTableRow& row) {
                  // The keys have to match those of indexOfMoment and indexOfSource, which find
                  // rows by building the same strings.
                  return row.isHeader() ? headerKey(row.group().mediaPath) : momentRowKey(row.match().id());
              },
              [](const MomentTableRow& row, int, int role) { return rowCell(row, role); }) {
    setAutomationIdentifier(this, layout == MomentListLayout::grid ? kGridIdentifier : kIdentifier);
    setModel(&m_model);
    setItemDelegate(new MomentTableDelegate(&m_model, this));
    // Selection and focus come in through present() and are painted from the rows, so the list's
    // own selection is switched off and would only compete with them.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Headers, chips and notes give the items different heights, so the list must not take the
    // first item's size for all.
    setUniformItemSizes(false);
    // Rows with tag chips grow as their chips wrap in a narrower width.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it how chips wrap and
    // how tall rows are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    if (layout == MomentListLayout::grid) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        // Icon mode lets the user move items freely by default; the cards have to stay in their
        // places.
        setMovement(QListView::Static);
        setDragEnabled(false);
        setSpacing(kGridSpacing);
        // The list's spacing also pads it: 2 more make the grid's 18.
        const int extra = kGridPadding - kGridSpacing;
        setViewportMargins(extra, extra, extra, extra);
        // The two callbacks stand for a click and an open. They are given no position, so they use
        // the point and modifiers eventFilter noted at the last press, and do nothing when no card
        // lies there.
        new PreciseSelectionTapModifier(
            viewport(),
            [this] {
                if (const auto match = momentAt(m_tapAt); match && m_actions.click) m_actions.click(*match, m_tapModifiers);
            },
            [this] {
                if (const auto match = momentAt(m_tapAt); match && m_actions.open) m_actions.open(*match);
            });
        // After the tap modifier, so this filter sees each press first and the
        // taps act on the card under it.
        viewport()->installEventFilter(this);
    }
}

// paintHeader and headerPartRect work from a rect with kInset to spare on each side. A table row
// has that room, but a grid header does not, so its rect is widened first: an item starting at 16
// gives a box from 6, and the painted header starts at 16 again. Drawing and hit tests must both
// go through here to agree.
QRect MomentTableView::headerBox(const QRect& item) const {
    return m_layout == MomentListLayout::grid ? item.adjusted(-kInset, 0, kInset, 0) : item;
}

bool MomentTableView::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers the second press of a pair as a double click instead of a press, so both kinds
    // are noted. The event is only observed and then goes on its usual way.
    if (watched == viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_tapAt = mouse->position().toPoint();
        m_tapModifiers = mouse->modifiers();
    }
    return QListView::eventFilter(watched, event);
}

std::optional<MomentMatch> MomentTableView::momentAt(const QPoint& point) const {
    // A card scrolled under the pinned header still lies at this point, but the user sees the
    // header.
    if (pinnedSource() && pinnedRect().contains(point)) return std::nullopt;
    const QModelIndex index = indexAt(point);
    // Checking the item's own rect as well makes a point in the gap between cards give nothing.
    if (!index.isValid() || !visualRect(index).contains(point)) return std::nullopt;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (row.isHeader()) return std::nullopt;
    return row.match();
}

void MomentTableView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Headers are as wide as the grid.
    if (m_layout == MomentListLayout::grid) scheduleDelayedItemsLayout();
}

void MomentTableView::present(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                              const std::unordered_set<MomentMatchID>& selected,
                              const std::optional<MomentMatchID>& focused, const std::set<std::string>& collapsed,
                              const std::set<std::string>& unreachable, bool isExporting) {
    m_model.apply(momentTableRows(sections, selected, focused, collapsed, unreachable, isExporting));
    // The pinned header is drawn over the items by paintEvent and belongs to no visible item, so
    // changes to single rows would not be enough to refresh its count and symbols.
    viewport()->update();
}

// What was pending or found to have no frame was so for the former service, so both lists are
// emptied and each Moment may be asked for again.
void MomentPaintedFrames::setService(MatchFrameThumbnailService* frames) {
    m_frames = frames;
    m_requests.clear();
    m_frameless.clear();
}

void MomentPaintedFrames::endPaint(bool whole) {
    // Only a paint of the whole viewport shows which items are still on screen. After a partial
    // one, visible rows outside the painted area are missing from m_paintedKeys, and their
    // requests must be kept.
    if (whole) std::erase_if(m_requests, [this](const auto& entry) { return !m_paintedKeys.contains(entry.first); });
}

// Returns a cached frame at once, or none after starting at most one request per Moment. When the
// answer comes, arrived repaints the item, and that paint finds the frame in the service's cache.
std::optional<QImage> MomentPaintedFrames::frameFor(const MomentMatch& match, QSizeF size, QObject* owner,
                                                    std::function<void(const QString& key)> arrived) {
    if (!m_frames) return std::nullopt;
    const QString key = momentRowKey(match.id());
    // Noted before the early returns below. A Moment whose request is still running must count as
    // painted, or endPaint would drop the request.
    m_paintedKeys.insert(key);
    const double start = match.interval.startSeconds();
    // The picture is taken a fifth of the way in: 12 s for a Moment from 10 to 20 s, and the start
    // itself for one of no length.
    const double seconds = start + (match.interval.endSeconds() - start) * 0.2;
    if (auto cached = m_frames->cachedThumbnail(match.mediaPath, seconds, size)) return cached->image;
    // A Moment that was answered without a frame is not asked for again until the service is set
    // anew. Without this, every repaint would start another request.
    if (m_frameless.contains(key) || m_requests.contains(key)) return std::nullopt;
    // Asked once per item while it is painted; the answer repaints the item.
    QPointer<QObject> guard(owner);
    // The callback holds a bare this, so it needs two checks before touching any member: that the
    // owner widget still exists and that this object's own alive flag does.
    std::weak_ptr<bool> alive = m_alive;
    m_requests[key] = m_frames->thumbnail(
        match.mediaPath, seconds, size, [this, guard, alive, key, arrived](const MatchFrameThumbnailService::Answer& answer) {
            if (!guard || alive.expired()) return;
            m_requests.erase(key);
            if (!answer.frame) m_frameless.insert(key);
            if (arrived) arrived(key);
        });
    return std::nullopt;
}

void MomentTableView::setFrames(MatchFrameThumbnailService* frames) {
    m_frames.setService(frames);
    viewport()->update();
}

std::optional<QImage> MomentTableView::frameFor(const MomentMatch& match) {
    // The table's size is that of the tile in paintRow, and the two belong together.
    const QSizeF size = m_layout == MomentListLayout::grid ? QSizeF(kCardFrameSize) : QSizeF(104, 58);
    return m_frames.frameFor(match, size, this, [this](const QString& key) {
        // The row is looked up again by key when the frame arrives, because rows may have moved or
        // gone since it was asked for.
        const QModelIndex index = m_model.indexOf(key);
        if (index.isValid()) viewport()->update(visualRect(index));
    });
}

QModelIndex MomentTableView::indexOfMoment(const MomentMatchID& id) const { return m_model.indexOf(momentRowKey(id)); }

QModelIndex MomentTableView::indexOfSource(const std::string& mediaPath) const {
    return m_model.indexOf(headerKey(mediaPath));
}

// A binary search, as this runs for each paint and mouse hit. With tops at -50, -10, 40 and 90 it
// looks at 40, then at -10, and returns the second row. The cards of one grid line share a top, so
// the last of them is found. There is no row when the list is empty or its first item starts below
// the edge.
QModelIndex MomentTableView::rowAtTopEdge() const {
    // Rows are laid out top down: the last whose top is at or above the edge.
    int low = 0, high = m_model.rowCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (visualRect(m_model.index(mid, 0)).top() <= 1)
            low = mid + 1;
        else
            high = mid;
    }
    return low == 0 ? QModelIndex() : m_model.index(low - 1, 0);
}

// The source whose header is held at the top: that of the topmost row, once its own header has
// begun to leave the viewport. A header whose top is at 0 is still fully shown and nothing is
// pinned; at -1 the pinned copy takes over.
std::optional<std::string> MomentTableView::pinnedSource() const {
    const QModelIndex top = rowAtTopEdge();
    if (!top.isValid()) return std::nullopt;
    const MomentTableRow& row = m_model.itemAt(top.row());
    std::optional<std::string> source = row.isHeader() ? std::optional(row.group().mediaPath) : row.sectionSource;
    if (!source) return std::nullopt;
    const QRect own = visualRect(indexOfSource(*source));
    if (own.isValid() && own.top() >= 0) return std::nullopt;
    return source;
}

// Where the pinned header lies, in the form of an item rect, so callers pass it through headerBox
// before they place controls. It is empty when nothing is pinned. The grid's width repeats
// sizeHint's, so the pinned copy covers the real header exactly.
QRect MomentTableView::pinnedRect() const {
    if (!pinnedSource()) return {};
    if (m_layout == MomentListLayout::grid)
        return QRect(kGridSpacing, 0, std::max(kCardWidth, viewport()->width() - 2 * kGridSpacing), kHeaderHeight);
    return QRect(0, 0, viewport()->width(), kHeaderHeight);
}

// The rects of the Moments now in view, in viewport coordinates like the points given to
// dragChanged. Headers are left out.
MomentRowFrames MomentTableView::rowFrames() const {
    MomentRowFrames frames;
    const int count = m_model.rowCount();
    // Starts at the item on the top edge rather than at the first row, so a long list costs only
    // what is visible. If no item lies there, the walk begins at the first row.
    const QModelIndex first = indexAt(QPoint(kInset + 1, 0));
    for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
        const QRect rect = visualRect(m_model.index(row, 0));
        if (rect.top() > viewport()->height()) break;
        const MomentTableRow& item = m_model.itemAt(row);
        if (!item.isHeader()) frames.emplace(item.match().id(), QRectF(rect));
    }
    return frames;
}

// Places the controls within a box from headerBox. The disclosure stands at the left; from the
// right come the actions, the source button and the selection control, 6 apart. Both painting and
// hit testing call this, so a control moved here moves in both.
QRect MomentTableView::headerPartRect(const QRect& header, HeaderPart part) {
    const int y = header.center().y() - kControlSide / 2;
    switch (part) {
    case HeaderPart::disclosure: return QRect(header.left() + kInset + 12, y, kControlSide, kControlSide);
    case HeaderPart::actions: return QRect(header.right() - kInset - 12 - kControlSide, y, kControlSide, kControlSide);
    case HeaderPart::sourceAction:
        return QRect(header.right() - kInset - 12 - kControlSide - 6 - kSourceButtonWidth, y, kSourceButtonWidth, kControlSide);
    case HeaderPart::selection:
        return QRect(header.right() - kInset - 12 - kControlSide - 6 - kSourceButtonWidth - 6 - kControlSide, y, kControlSide,
                     kControlSide);
    default: return {};
    }
}

MomentTableView::HeaderPart MomentTableView::headerPartAt(const QRect& header, const QPoint& point) {
    for (HeaderPart part : {HeaderPart::disclosure, HeaderPart::selection, HeaderPart::sourceAction, HeaderPart::actions})
        if (headerPartRect(header, part).adjusted(-3, -3, 3, 3).contains(point)) return part;
    return HeaderPart::none;
}

// Acts on the press itself, not on the release. Each press on a header counts as handled, also
// where no control lies or the source button is disabled. Nothing reads row after a callback has
// run, which matters because a callback may lead to present() and change the model's rows.
bool MomentTableView::handleHeaderPress(const MomentTableRow& row, const QRect& rect, const QPoint& point,
                                        const QPoint& global, Qt::KeyboardModifiers modifiers) {
    switch (headerPartAt(rect, point)) {
    case HeaderPart::disclosure:
        if (m_actions.toggleSource) m_actions.toggleSource(row.group());
        return true;
    case HeaderPart::selection:
        if (m_actions.toggleSourceSelection) m_actions.toggleSourceSelection(row.group());
        return true;
    case HeaderPart::sourceAction:
        if (row.sourceAvailable && !row.isExporting && m_actions.sourceAction) m_actions.sourceAction(row.group(), modifiers);
        return true;
    case HeaderPart::actions:
        if (m_actions.sourceActions) m_actions.sourceActions(row.group(), global);
        return true;
    default: return true;  // the rest of a header takes the click and does nothing
    }
}

void MomentTableView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    // Set afresh for every press, since the move and release handlers go by these flags.
    m_pressOnHeader = false;
    m_dragging = false;
    m_pressCtrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    // Checked before indexAt, which would return the row hidden under the pinned header.
    if (const auto pinned = pinnedSource(); pinned && pinnedRect().contains(m_pressAt)) {
        m_pressOnHeader = true;
        const QModelIndex header = indexOfSource(*pinned);
        handleHeaderPress(m_model.itemAt(header.row()), headerBox(pinnedRect()), m_pressAt, event->globalPosition().toPoint(),
                          event->modifiers());
        return;
    }
    const QModelIndex index = indexAt(m_pressAt);
    // A press on empty space leaves m_pressOnHeader false, so a drag selection can begin there.
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (row.isHeader()) {
        m_pressOnHeader = true;
        handleHeaderPress(row, headerBox(visualRect(index)), m_pressAt, event->globalPosition().toPoint(), event->modifiers());
    }
}

void MomentTableView::mouseMoveEvent(QMouseEvent* event) {
    // Cards take clicks only; the drag selection is the table's.
    if (!(event->buttons() & Qt::LeftButton) || m_pressOnHeader || m_layout == MomentListLayout::grid) return;
    const QPoint at = event->position().toPoint();
    // A drag starts once the pointer has gone 4 in all: 2 across and 2 down is enough, 2 and 1 is
    // not. After that the distance no longer matters, so the drag can come back to where it began.
    if (!m_dragging && (at - m_pressAt).manhattanLength() < 4) return;
    m_dragging = true;
    // The Ctrl state is that of the press, so letting go of the key during the drag does not
    // change what the drag does.
    if (m_actions.dragChanged) m_actions.dragChanged(QPointF(m_pressAt), event->position(), m_pressCtrl);
}

void MomentTableView::mouseReleaseEvent(QMouseEvent* event) {
    // A card's clicks go through the tap modifier.
    if (event->button() != Qt::LeftButton || m_pressOnHeader || m_layout == MomentListLayout::grid) return;
    // Clears the flag while reading it, so the end of a drag is reported once and never also
    // counts as a click.
    if (std::exchange(m_dragging, false)) {
        if (m_actions.dragEnded) m_actions.dragEnded();
        return;
    }
    const QPoint at = event->position().toPoint();
    if ((at - m_pressAt).manhattanLength() >= 4) return;  // a drag, not a click
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (!row.isHeader() && m_actions.click) m_actions.click(row.match(), event->modifiers());
}

// Qt sends this in place of the second press, and the release after it still reaches
// mouseReleaseEvent. A double click on a Moment row therefore calls click, open and click again.
// Cards get theirs from the tap modifier.
void MomentTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_layout == MomentListLayout::grid) return;
    const QPoint at = event->position().toPoint();
    if (pinnedSource() && pinnedRect().contains(at)) return;
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (!row.isHeader() && m_actions.open) m_actions.open(row.match());
}

void MomentTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // Over the pinned header no menu opens, as the index found there belongs to the row beneath
    // it.
    if (!index.isValid() || (pinnedSource() && pinnedRect().contains(event->pos()))) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (row.isHeader()) {
        if (m_actions.sourceActions) m_actions.sourceActions(row.group(), event->globalPos());
    } else if (m_actions.menu) {
        m_actions.menu(row.match(), event->globalPos());
    }
}

// The header under a point, pinned or in its place, with the box its controls are laid out in.
std::optional<std::pair<QModelIndex, QRect>> MomentTableView::headerAt(const QPoint& point) const {
    if (const auto pinned = pinnedSource(); pinned && pinnedRect().contains(point))
        return std::pair(indexOfSource(*pinned), headerBox(pinnedRect()));
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !m_model.itemAt(index.row()).isHeader()) return std::nullopt;
    return std::pair(index, headerBox(visualRect(index)));
}

bool MomentTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto header = headerAt(help->pos());
        const HeaderPart part = header ? headerPartAt(header->second, help->pos()) : HeaderPart::none;
        if (part == HeaderPart::none) {
            QToolTip::hideText();
            // On a header but off its controls the event ends here, so the list does not show a
            // tooltip of its own. Anywhere else it is left to the list.
            return header ? true : QListView::viewportEvent(event);
        }
        // The rect makes Qt hide the tooltip once the pointer leaves the control.
        QToolTip::showText(help->globalPos(), headerPartHelp(m_model.itemAt(header->first.row()), int(part)), viewport(),
                           headerPartRect(header->second, part));
        return true;
    }
    return QListView::viewportEvent(event);
}

void MomentTableView::paintEvent(QPaintEvent* event) {
    // The list's painting must stay between beginPaint and endPaint, as frameFor notes the painted
    // Moments during it and endPaint goes by those notes.
    m_frames.beginPaint();
    QListView::paintEvent(event);
    // A frame asked for a row no longer drawn is not wanted any more.
    m_frames.endPaint(event->rect() == viewport()->rect());
    const auto pinned = pinnedSource();
    if (!pinned) return;
    const QModelIndex header = indexOfSource(*pinned);
    if (!header.isValid()) return;
    // The next section's header pushes the pinned one up as it arrives.
    QRect rect = pinnedRect();
    // Looks just below the pinned header for another source's header. With a header height of 44,
    // say, and the next header's top at 30, the pinned one's bottom moves from 43 to 29 and it
    // starts at -14. As long as the next header is at 44 or lower, the pinned one stays put.
    const QModelIndex below = indexAt(QPoint(rect.left() + kInset + 1, kHeaderHeight));
    if (below.isValid() && m_model.itemAt(below.row()).isHeader() && m_model.itemAt(below.row()).group().mediaPath != *pinned)
        rect.moveBottom(std::min(rect.bottom(), visualRect(below).top() - 1));
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const TovrinDesignContext context = tovrinDesign(this);
    const QRect box = headerBox(rect);
    // An opaque ground first, because the rows just painted would otherwise show through the
    // header's material.
    painter.fillRect(box.adjusted(kInset, 0, -kInset, 0), appKitColor(TovrinColorRole::content, context));
    MomentTableDelegate::paintHeader(painter, box, m_model.itemAt(header.row()), context, this);
}

void MomentTableView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // Scrolling moves the pixels already painted, the pinned header's among them. The strip at the
    // top is painted anew, two headers high to take in the next header as it pushes the pinned one
    // up.
    viewport()->update(0, 0, viewport()->width(), kHeaderHeight * 2);
}

void MomentTableView::scrollToMoment(const MomentMatchID& id, bool animated) {
    const QModelIndex index = indexOfMoment(id);
    // A Moment that is filtered out or in a collapsed source has no row, and the list stays where
    // it is.
    if (!index.isValid()) return;
    const int before = verticalScrollBar()->value();
    // The list works out the target itself by jumping there. The bar is then put back and animated
    // between the two values, say from 100 to 400. With reduced motion, or when the values are
    // equal, the jump stands as the result.
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    const int after = verticalScrollBar()->value();
    if (!animated || tovrinDesign(this).reduceMotion || before == after) return;
    verticalScrollBar()->setValue(before);
    auto* animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(before);
    animation->setEndValue(after);
    // The animation deletes itself when it stops; the view is its parent, so one still running
    // goes with the view.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tovrin
