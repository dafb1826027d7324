/*
 * Shows a large preview of one Moment above a horizontal strip of all Moments, grouped under
 * source headers. present() takes a full set of inputs, picks the previewed Moment, updates the
 * strip's keyed rows, and remakes the player when the preview has moved to another Moment. The
 * strip keeps no selection or focus of its own: it reports taps through the shared actions and
 * asks the gallery for both while painting. A change in the player comes back through its
 * changed() signal to presentDetail(), which hands the detail its Moment and player again. The
 * player lives only while the gallery is visible, so showing and hiding make and release it.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/precise_selection_tap_modifier.h"
#include "Tovrin/uikit/qt_text.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

QString fileNameOf(std::string_view path) { return toQString(std::string(MomentWatchPresentation::fileName(path))); }

// The delegate paints from the item itself, so these roles serve the text, accessibility and
// automation readers of the model and do not alter what is drawn.
QVariant stripCell(const GalleryStripItem& item, int role) {
    if (item.isHeader()) {
        const auto& group = std::get<0>(item.content);
        switch (role) {
        case Qt::DisplayRole: return fileNameOf(group.mediaPath);
        case Qt::AccessibleTextRole: return galleryStripSourceLabel(group);
        case KeyedItemModel::AccessibilityIdentifierRole:
            return QStringLiteral("moment-watch.source.") + fileNameOf(group.mediaPath);
        default: return {};
        }
    }
    const auto& match = std::get<1>(item.content);
    switch (role) {
    case Qt::DisplayRole: return toQString(momentTimeSummary(match));
    case Qt::AccessibleTextRole: return toQString(momentAccessibilityLabel(match));
    case KeyedItemModel::AccessibilityIdentifierRole: return toQString(momentAccessibilityIdentifier(match));
    default: return {};
    }
}

// Middle-truncated lines of a name, centred, at most `lines` of them.
void paintNameLines(QPainter& painter, const QRectF& area, const QString& name, const QFont& font, int lines) {
    const QFontMetricsF metrics(font);
    QTextLayout layout(name, font);
    QTextOption option;
    // Breaks at words where it can and inside a word otherwise, so a long file name without spaces
    // still fills the lines.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int from = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The layout has run out of text: a short name gives fewer lines than allowed.
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        // Remembers where the last line begins, because the elision below works on everything from
        // there on. If two lines hold 25 characters each of a 60-character name, from is 25, and
        // as 25 + 25 is less than 60, the second line becomes characters 25 to 59 with their
        // middle cut out.
        from = line.textStart();
        shown << name.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The last line keeps the name's end, truncated in its middle.
    if (!shown.isEmpty() && from + shown.back().size() < name.size())
        shown.back() = metrics.elidedText(name.mid(from), Qt::ElideMiddle, area.width());
    painter.setFont(font);
    double y = area.top();
    for (const QString& text : shown) {
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                         text.trimmed());
        y += metrics.lineSpacing();
    }
}

}  // namespace

// ---- Values

std::vector<MomentMatch> displayedMatches(const std::vector<MomentWatchPresentation::ResultSection>& sections) {
    // Keeps the order of the sections and of the matches within them; a Moment listed in two
    // sections appears twice.
    std::vector<MomentMatch> out;
    for (const auto& section : sections) out.insert(out.end(), section.matches.begin(), section.matches.end());
    return out;
}

// Finds the focused Moment and the fallback in one pass. Without a focus, or with a focused Moment
// that is no longer in the sections, the first Moment is previewed; with no Moments at all there
// is no preview.
std::optional<MomentMatch> galleryPreviewMoment(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                                                const std::optional<MomentMatchID>& focused) {
    const MomentMatch* first = nullptr;
    for (const auto& section : sections)
        for (const MomentMatch& match : section.matches) {
            if (!first) first = &match;
            if (focused && match.id() == *focused) return match;
        }
    return first ? std::optional(*first) : std::nullopt;
}

// Three Moments from clip.mp4 read as "clip.mp4, 3 Moments".
QString galleryStripSourceLabel(const MomentWatchSourceGroup& group) {
    return fileNameOf(group.mediaPath) + QStringLiteral(", ") + QString::number(group.matches.size()) +
           QStringLiteral(" Moments");
}

// Gives each row its identity in the keyed model. indexOfMoment() and the frame callback in
// paintCell() build the "cell:" form themselves, so a change to the prefix has to be made in all
// three places.
QString galleryStripItemKey(const GalleryStripItem& item) {
    // The row key of a Moment never starts with "header:" (it starts with a source identity and U+001E).
    return item.isHeader() ? QStringLiteral("header:") + toQString(std::get<0>(item.content).mediaPath)
                           : QStringLiteral("cell:") + momentRowKey(std::get<1>(item.content).id());
}

// ---- The strip

class MomentGalleryStrip final : public QListView {
public:
    MomentGalleryStrip(MomentGalleryView* gallery, MomentGalleryActions* actions)
        : m_gallery(gallery), m_actions(actions),
          m_model([](const GalleryStripItem& item) { return galleryStripItemKey(item); },
                  [](const GalleryStripItem& item, int, int role) { return stripCell(item, role); }) {
        setAutomationIdentifier(this, MomentGalleryView::kStripIdentifier);
        setModel(&m_model);
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        setSpacing(5);  // 10 between items
        // Selection and focus belong to the gallery's inputs; the view's own selection would be a
        // second, competing state.
        setSelectionMode(QAbstractItemView::NoSelection);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setViewportMargins(11, 4, 11, 4);  // with the spacing: 16 across, 9 down
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        setItemDelegate(new Delegate(this));
        // The tap callbacks carry no position, so they look up the Moment under the point that
        // eventFilter() recorded at the press. A tap on a header or in a gap finds none and does
        // nothing.
        new PreciseSelectionTapModifier(
            viewport(),
            [this] {
                if (const auto match = momentAt(m_tapAt); match && m_actions->click) m_actions->click(*match, m_tapModifiers);
            },
            [this] {
                if (const auto match = momentAt(m_tapAt); match && m_actions->open) m_actions->open(*match);
            });
        // Installed after the tap modifier on purpose: Qt runs the filter installed last first, so
        // the position and modifiers are recorded before an earlier filter sees the same press.
        viewport()->installEventFilter(this);
    }

    KeyedListModel<GalleryStripItem>* items() { return &m_model; }
    MomentPaintedFrames& frames() { return m_frames; }

    // Takes viewport coordinates. Returns a copy, so the Moment stays valid if an action replaces
    // the rows.
    std::optional<MomentMatch> momentAt(const QPoint& point) const {
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) return std::nullopt;
        const GalleryStripItem& item = m_model.itemAt(index.row());
        if (item.isHeader()) return std::nullopt;
        return std::get<1>(item.content);
    }

protected:
    // Only takes notes and passes the event on; consuming the press here would keep it from the
    // other filters and from the viewport. A double click is recorded too, since Qt sends it in
    // place of the second press.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_tapAt = mouse->position().toPoint();
            m_tapModifiers = mouse->modifiers();
        }
        return QListView::eventFilter(watched, event);
    }
    // The four mouse handlers accept without calling QListView, so its own pressing, selecting and
    // dragging never start, and the events do not travel on to the parent widget. Clicks and opens
    // come from the tap modifier instead.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (const auto match = momentAt(event->pos()); match && m_actions->menu) m_actions->menu(*match, event->globalPos());
    }
    void paintEvent(QPaintEvent* event) override {
        m_frames.beginPaint();
        QListView::paintEvent(event);
        // Tells whether this pass covered the whole viewport. A partial repaint requests frames
        // only for the cells it touches, so a frame not requested during it may still belong to a
        // cell on screen.
        m_frames.endPaint(event->rect() == viewport()->rect());
    }

private:
    class Delegate final : public QStyledItemDelegate {
    public:
        explicit Delegate(MomentGalleryStrip* strip) : QStyledItemDelegate(strip), m_strip(strip) {}
        // The 8 added to a header's width are the 4 on each side that paintHeader() takes off
        // again. Of the height, 18 is the 9 above and the 9 below the items that the viewport
        // margins and spacing make up.
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
            const bool header = m_strip->m_model.itemAt(index.row()).isHeader();
            return QSize(header ? MomentGalleryView::kHeaderWidth + 8 : MomentGalleryView::kCellWidth,
                         MomentGalleryView::kStripHeight - 18 - 12);
        }
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
            const GalleryStripItem& item = m_strip->m_model.itemAt(index.row());
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            if (item.isHeader())
                paintHeader(*painter, option.rect, std::get<0>(item.content));
            else
                paintCell(*painter, option.rect, std::get<1>(item.content));
            painter->restore();
        }

    private:
        void paintHeader(QPainter& painter, const QRect& rect, const MomentWatchSourceGroup& group) const {
            const TovrinDesignContext context = tovrinDesign(m_strip);
            const GalleryStripHeaderContent content = galleryStripHeaderContent(group);
            const QRectF column = QRectF(rect).adjusted(4, 0, -4, 0);
            const QFont name = tovrin::font(TovrinTypographyRole::caption, QFont::DemiBold);
            const QFont count = tovrin::font(TovrinTypographyRole::numericReadout);
            const double nameHeight = QFontMetricsF(name).lineSpacing() * 2;
            // Adds up the whole block first so it can be centred: symbol, gap, two name lines,
            // gap, count. With a line spacing of 14 and a count height of 13 that is 22 + 4 + 28 +
            // 4 + 13 = 71, so a column centred at 60 starts at 24.5. Two lines are reserved even
            // for a short name, which keeps the counts of neighbouring headers level.
            const double height = 22 + 4 + nameHeight + 4 + QFontMetricsF(count).height();
            double y = column.center().y() - height / 2;
            painter.drawPixmap(QRectF(column.center().x() - 11, y, 22, 22).toRect(),
                               symbolPixmap(content.symbol, appKitColor(TovrinColorRole::accent, context), QSize(22, 22),
                                            m_strip->devicePixelRatioF()));
            y += 22 + 4;
            painter.setPen(appKitColor(TovrinColorRole::primaryText, context));
            paintNameLines(painter, QRectF(column.left(), y, column.width(), nameHeight), toQString(content.fileName), name, 2);
            y += nameHeight + 4;
            painter.setFont(count);
            painter.setPen(appKitColor(TovrinColorRole::secondaryText, context));
            painter.drawText(QRectF(column.left(), y, column.width(), QFontMetricsF(count).height()), Qt::AlignHCenter,
                             toQString(content.countText));
        }

        // Paints the tile, then the outline and the selection mark over it, then the label below.
        // The order matters, as a frame drawn later would cover both marks.
        void paintCell(QPainter& painter, const QRect& rect, const MomentMatch& match) const {
            const TovrinDesignContext context = tovrinDesign(m_strip);
            const qreal dpr = m_strip->devicePixelRatioF();
            const QFont label = tovrin::font(TovrinTypographyRole::numericReadout);
            const double labelHeight = QFontMetricsF(label).height();
            const double height = MomentGalleryView::kCellTileSize.height() + 4 + labelHeight;
            const QRectF tile(rect.left(), rect.center().y() - height / 2, MomentGalleryView::kCellTileSize.width(),
                              MomentGalleryView::kCellTileSize.height());
            const TovrinShape shape = TovrinShape::roundedRectangle(8);
            const std::optional<QImage> frame =
                m_strip->m_frames.frameFor(match, QSizeF(MomentGalleryView::kCellTileSize), m_strip, [this](const QString& key) {
                    // Looks the row up by key instead of keeping the index from this paint,
                    // because the rows may have changed by the time the frame is ready. Only that
                    // cell is repainted, and a Moment that has left the strip is passed over.
                    const QModelIndex index = m_strip->m_model.indexOf(QStringLiteral("cell:") + key);
                    if (index.isValid()) m_strip->viewport()->update(m_strip->visualRect(index));
                });
            painter.save();
            // Rounds the frame's corners. The inner save and restore confine the clip to the tile;
            // otherwise the label, which lies below it, would be cut away.
            painter.setClipPath(shape.path(tile), Qt::IntersectClip);
            paintMomentTile(painter, tile, momentMediaKind(match), frame ? &*frame : nullptr, MomentTileContentMode::fill,
                            true, true, context, dpr);
            painter.restore();
            const MomentMatchID id = match.id();
            const bool selected = m_strip->m_gallery->isSelected(id);
            const bool focused = m_strip->m_gallery->isFocused(id);
            if (const auto opacity = m_strip->m_gallery->outlineOpacity(id))
                TovrinFocusOutlineModifier{context, true, *opacity, 2, shape}.paint(painter, tile.adjusted(1, 1, -1, -1));
            if (selected) {
                // An 18-wide square, 4 in from the top right corner: a tile whose right edge is at
                // 120 has the mark from 98 to 116. The filled disc under the symbol is 2 smaller
                // on each side, so it backs the symbol without showing around it.
                const QRectF mark(tile.right() - 4 - 18, tile.top() + 4, 18, 18);
                fillShape(painter, TovrinShape::capsule(), mark.adjusted(2, 2, -2, -2),
                          appKitColor(TovrinColorRole::badgeForeground, context));
                painter.drawPixmap(mark.toRect(), symbolPixmap("checkmark.circle.fill",
                                                               appKitColor(TovrinColorRole::accent, context), QSize(18, 18), dpr));
            }
            // Video and audio are told apart by where the Moment starts, since many can share one
            // file; other kinds have no time to show and use the file name.
            const QString text = isTimeBased(momentMediaKind(match))
                                     ? toQString(MomentCitation::timestamp(match.interval.startSeconds()))
                                     : fileNameOf(match.mediaPath);
            painter.setFont(label);
            painter.setPen(appKitColor(selected || focused ? TovrinColorRole::primaryText : TovrinColorRole::secondaryText,
                                       context));
            const QRectF line(tile.left(), tile.bottom() + 4, tile.width(), labelHeight);
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                             QFontMetricsF(label).elidedText(text, Qt::ElideMiddle, line.width()));
        }

        MomentGalleryStrip* m_strip;
    };

    MomentGalleryView* m_gallery;
    // Points at the gallery's own actions, so the strip and the detail call the same callbacks.
    MomentGalleryActions* m_actions;
    KeyedListModel<GalleryStripItem> m_model;
    MomentPaintedFrames m_frames;
    // Position of the latest press in viewport coordinates, kept with its modifiers until the tap
    // callbacks use them.
    QPoint m_tapAt;
    Qt::KeyboardModifiers m_tapModifiers;
};

// ---- The gallery

MomentGalleryView::MomentGalleryView(MomentGalleryActions actions, MatchFrameThumbnailService* frames,
                                     ThumbnailService* files, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pane = new QWidget(this);
    // The pane has no layout: the detail inside it is placed by hand in layOutPreview() whenever
    // the pane is resized.
    m_pane->installEventFilter(this);
    MomentDetailActions detail;
    // An action left empty is skipped here, so the detail can call its own without knowing which
    // ones the gallery was given.
    detail.open = [this](const MomentMatch& match) {
        if (m_actions.open) m_actions.open(match);
    };
    detail.revealSource = [this](const std::string& path) {
        if (m_actions.revealSource) m_actions.revealSource(path);
    };
    // Playback is handled inside the gallery and does not pass through its actions.
    detail.togglePlayback = [this] { m_player.togglePlayback(); };
    m_detail = new MomentDetailView(std::move(detail), frames, files, m_pane);
    // The pane takes all the height that the line and the fixed-height strip leave.
    column->addWidget(m_pane, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    tovrinForeground(line, TovrinColorRole::separator);
    column->addWidget(line);
    m_strip = new MomentGalleryStrip(this, &m_actions);
    m_strip->setFixedHeight(kStripHeight);
    m_strip->frames().setService(frames);
    column->addWidget(m_strip);
    // Fires on each play, pause, load and release, so the detail is presented again with the
    // current player or with none.
    connect(&m_player, &MomentGalleryPlayer::changed, this, [this] { presentDetail(); });
}

// Stopping a live player emits changed(), so the detail is given no player while both still exist.
MomentGalleryView::~MomentGalleryView() {
    // The player goes before the detail that shows it.
    m_player.stop();
}

// Both users of the services are switched together. Presenting again at the end lets the detail
// show its current Moment with the new ones, as no new inputs need follow.
void MomentGalleryView::setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files) {
    m_strip->frames().setService(frames);
    m_strip->viewport()->update();
    m_detail->setThumbnails(frames, files);
    presentDetail();
}

QListView* MomentGalleryView::strip() const { return m_strip; }
KeyedListModel<GalleryStripItem>* MomentGalleryView::stripItems() const { return m_strip->items(); }

// Gives an invalid index for a Moment that has no cell in the strip.
QModelIndex MomentGalleryView::indexOfMoment(const MomentMatchID& id) const {
    return m_strip->items()->indexOf(QStringLiteral("cell:") + momentRowKey(id));
}

// Focus is tested first, so a Moment that is both focused and selected gets the focused outline.
std::optional<double> MomentGalleryView::outlineOpacity(const MomentMatchID& id) const {
    if (isFocused(id)) return kFocusedOutlineOpacity;
    if (isSelected(id)) return kSelectedOutlineOpacity;
    return std::nullopt;
}

void MomentGalleryView::present(MomentGalleryInputs inputs) {
    // Read before the inputs are replaced, to tell below whether the focus moved.
    const std::optional<MomentMatchID> previousFocus = m_inputs.focused;
    m_inputs = std::move(inputs);
    m_previewed = galleryPreviewMoment(m_inputs.sections, m_inputs.focused);
    m_strip->items()->apply(galleryStripItems(m_inputs.sections));
    // Focus and selection are not part of the items, so a change in them alone may leave the rows
    // as they were; the cells still have to be drawn again.
    m_strip->viewport()->update();
    // Keyed by the previewed Moment: it changes exactly when the preview does.
    const std::optional<MomentMatchID> previewedID = m_previewed ? std::optional(m_previewed->id()) : std::nullopt;
    // Presenting the same Moment again, say with another selection, leaves a running player alone.
    // While hidden no player is made; showEvent() catches up.
    if (isVisible() && (!m_refreshedFor || *m_refreshedFor != previewedID)) refreshPlayer();
    // Called even after a refresh: going from one image to another makes and releases no player,
    // so no changed() arrives to update the detail.
    presentDetail();
    // Scrolls only when the focus moved, so that other updates do not undo the user's own
    // scrolling.
    if (previousFocus != m_inputs.focused) followFocus();
}

void MomentGalleryView::refreshPlayer() {
    // Recorded even when the Moment gets no player, as with an image, so the same preview is not
    // tried again on each present().
    m_refreshedFor = m_previewed ? std::optional(m_previewed->id()) : std::nullopt;
    m_player.refresh(MomentGalleryPlayer::targetFor(m_previewed, m_inputs.galleryMode, m_inputs.unreachable));
}

// Without a Moment the detail is hidden and keeps its last inputs. Otherwise playerFor() gives
// null when the player belongs to another Moment, and the detail falls back to the still.
void MomentGalleryView::presentDetail() {
    m_detail->setVisible(m_previewed.has_value());
    if (!m_previewed) return;
    // The player shows only under the Moment it was made for.
    m_detail->present({*m_previewed, m_inputs.unreachable.contains(m_previewed->mediaPath),
                       m_player.playerFor(m_previewed->id())});
}

void MomentGalleryView::followFocus() {
    if (!m_inputs.focused) return;
    const QModelIndex index = indexOfMoment(*m_inputs.focused);
    if (index.isValid()) m_strip->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// The form follows the width left inside the padding: 620 is wide, 619 is narrow. It is chosen
// before the geometry is set, so the detail already knows its form when the resize reaches it.
void MomentGalleryView::layOutPreview() {
    const QRect inner = m_pane->rect().adjusted(kPreviewPadding, kPreviewPadding, -kPreviewPadding, -kPreviewPadding);
    m_detail->setWide(inner.width() >= MomentDetailView::kWideWidth);
    m_detail->setGeometry(inner);
}

bool MomentGalleryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pane && event->type() == QEvent::Resize) layOutPreview();
    return QWidget::eventFilter(watched, event);
}

// Makes the player regardless of what was refreshed before, because present() skips that step
// while the gallery is hidden. The focused cell is centred last, for a focus that may have moved
// in the meantime.
void MomentGalleryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshPlayer();
    presentDetail();
    followFocus();
}

// Releases the player so nothing plays on out of sight. Forgetting the refreshed Moment makes the
// next visible present() build a player even if the preview is unchanged.
void MomentGalleryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_player.stop();
    m_refreshedFor.reset();
}

}  // namespace tovrin
