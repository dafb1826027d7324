#pragma once
// The Moment table: one list of source headers and Moment rows over a keyed
// model (a header's key is "header:" and its media path, a row's its
// Moment's identity), so collapsing a source or a new page removes and
// inserts rows and never resets the list; rows and headers are painted by
// one delegate, the header's disclosure and selection controls are hit
// rectangles of the painted header (thousands of sources stay cheap); and
// the header of the section under the top edge is painted again, pinned
// there, while its section scrolls under it.
//
// The grid is the same list laid out as cards: 200-point cards in as many
// columns as fit, each headed section under a header as wide as the list,
// the same keyed rows, painted header, pinned overlay and header controls;
// a card selects on a single click and opens on a double click.
//
//   auto* table = new MomentTableView(actions);
//   auto* grid = new MomentTableView(actions, MomentListLayout::grid);
//   table->present(results, selected, focused, collapsed);
//
// Main thread only.

#include "Tovrin/momentwatch/results/momentwatch_results.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"

#include <QListView>

#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tovrin {

enum class MomentListLayout { table = 1, grid };

struct MomentTableRow {
    std::variant<MomentWatchSourceGroup, MomentMatch> content;
    std::optional<std::string> sectionSource;  // the media path of the headed section the row is in
    bool expanded = true;                      // headers
    std::size_t selectedCount = 0;             // headers: how many of the group's Moments are selected
    MomentSourceSelectionState selection = MomentSourceSelectionState::none;  // headers
    bool selected = false;                     // rows
    bool focused = false;                      // rows
    bool sourceAvailable = true;               // the source's reachability as the live state found it
    bool isExporting = false;                  // headers: an export runs, so their export button waits

    bool isHeader() const { return content.index() == 0; }
    const MomentWatchSourceGroup& group() const { return std::get<0>(content); }
    const MomentMatch& match() const { return std::get<1>(content); }
    friend bool operator==(const MomentTableRow&, const MomentTableRow&) = default;
};

// A highlighted text on at most `lines` lines, the last elided, its
// highlighted runs semibold in the accent colour (one line: centred in
// `line`); the height it took. The table, grid and detail draw excerpts so.
double paintHighlightedLines(QPainter& painter, const QRectF& line, const AttributedText& text, const QFont& font,
                             const TovrinDesignContext& context, int lines = 1,
                             TovrinColorRole textRole = TovrinColorRole::primaryText);

// A stable text of a Moment's identity (its evidence in a fixed order).
QString momentRowKey(const MomentMatchID& id);

// The rows of the sections: a headed section's header, then its rows while expanded.
std::vector<MomentTableRow> momentTableRows(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                                            const std::unordered_set<MomentMatchID>& selected,
                                            const std::optional<MomentMatchID>& focused,
                                            const std::set<std::string>& collapsed,
                                            const std::set<std::string>& unreachable = {}, bool isExporting = false);

// "Export This Moment" for a source of one Moment, else "Merge…".
QString sourceActionTitle(const MomentWatchSourceGroup& group);
// The help a painted header control shows for its part.
QString headerPartHelp(const MomentTableRow& header, int part);

// The frames painted Moment lists show: each Moment's frame 20 % into it,
// cached or asked for once while its item is painted (an answer calls
// arrived with the item's key); a full paint that no longer draws an item
// drops its request. The table, grid and gallery strip share it.
class MomentPaintedFrames {
public:
    void setService(MatchFrameThumbnailService* frames);
    MatchFrameThumbnailService* service() const { return m_frames; }
    // Before a paint of the items.
    void beginPaint() { m_paintedKeys.clear(); }
    // After it; a full paint drops the requests of items it did not draw.
    void endPaint(bool whole);
    std::optional<QImage> frameFor(const MomentMatch& match, QSizeF size, QObject* owner,
                                   std::function<void(const QString& key)> arrived);
    std::size_t pendingCount() const { return m_requests.size(); }

private:
    MatchFrameThumbnailService* m_frames = nullptr;
    std::unordered_map<QString, std::unique_ptr<MatchFrameThumbnailService::Request>> m_requests;
    std::unordered_set<QString> m_frameless;  // answered without a frame: asked no more
    std::unordered_set<QString> m_paintedKeys;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

struct MomentTableActions {
    std::function<void(const MomentMatch&, Qt::KeyboardModifiers)> click;
    std::function<void(const MomentMatch&)> open;
    std::function<void(const MomentMatch&, const QPoint& global)> menu;
    std::function<void(const MomentWatchSourceGroup&)> toggleSource;
    std::function<void(const MomentWatchSourceGroup&)> toggleSourceSelection;
    std::function<void(const MomentWatchSourceGroup&, const QPoint& global)> sourceActions;
    // The header's Export This Moment or Merge… button, with the modifiers at the click (Alt asks).
    std::function<void(const MomentWatchSourceGroup&, Qt::KeyboardModifiers)> sourceAction;
    // A press-and-move of 4 px or more over the rows (viewport points; Ctrl read at the press).
    std::function<void(QPointF start, QPointF pointer, bool ctrl)> dragChanged;
    std::function<void()> dragEnded;
};

class MomentTableView final : public QListView {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "moment-watch.surface.table";
    static constexpr char kGridIdentifier[] = "moment-watch.surface.grid";
    static constexpr int kHeaderHeight = 48;
    static constexpr int kRowHeight = 70;
    static constexpr int kControlSide = 22;
    static constexpr int kSourceButtonWidth = 124;
    // The grid: cards 200 wide, 16 between columns and rows, 18 around.
    static constexpr int kCardWidth = 200;
    static constexpr int kGridSpacing = 16;
    static constexpr int kGridPadding = 18;
    // The frame a card's tile asks for, whatever size it is drawn at.
    static constexpr QSize kCardFrameSize{320, 180};

    // Parts of a painted header the clicks go to, left to right.
    enum class HeaderPart { none = 0, disclosure, selection, sourceAction, actions };

    explicit MomentTableView(MomentTableActions actions, MomentListLayout layout = MomentListLayout::table,
                             QWidget* parent = nullptr);

    MomentListLayout layout() const { return m_layout; }

    void present(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                 const std::unordered_set<MomentMatchID>& selected, const std::optional<MomentMatchID>& focused,
                 const std::set<std::string>& collapsed, const std::set<std::string>& unreachable = {},
                 bool isExporting = false);
    // Rows show the frame 20 % into their Moment from this service (none: the kind's symbol).
    void setFrames(MatchFrameThumbnailService* frames);
    // The frames asked for and not yet answered (rows painted since).
    std::size_t pendingFrameCount() const { return m_frames.pendingCount(); }
    // The frame a painted row shows: cached, or asked for (none while it loads or without one).
    std::optional<QImage> frameFor(const MomentMatch& match);

    KeyedListModel<MomentTableRow>* rows() { return &m_model; }
    QModelIndex indexOfMoment(const MomentMatchID& id) const;
    QModelIndex indexOfSource(const std::string& mediaPath) const;
    // The header pinned at the top edge now: its media path, none when no
    // headed section lies under the edge or its own header is in full view.
    std::optional<std::string> pinnedSource() const;
    // The frames of the laid-out Moment rows, in viewport coordinates.
    MomentRowFrames rowFrames() const;
    // Where a painted header's controls are, within its rectangle.
    static QRect headerPartRect(const QRect& header, HeaderPart part);
    static HeaderPart headerPartAt(const QRect& header, const QPoint& point);
    // The visual rectangle of the pinned header (empty when none).
    QRect pinnedRect() const;
    // The rectangle a header is painted and hit-tested in: its item's, or in
    // the grid the item's widened by the table's inset (its material spans the item).
    QRect headerBox(const QRect& item) const;

    bool isDragging() const { return m_dragging; }
    // Lays out rows whose layout is still pending, so geometry reads are current.
    void layOutNow() { executeDelayedItemsLayout(); }
    // Centres the Moment (animated unless reduced motion or `animated` is off).
    void scrollToMoment(const MomentMatchID& id, bool animated);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleHeaderPress(const MomentTableRow& row, const QRect& rect, const QPoint& point, const QPoint& global,
                           Qt::KeyboardModifiers modifiers);
    // The header under a viewport point (the pinned one first) and its rectangle.
    std::optional<std::pair<QModelIndex, QRect>> headerAt(const QPoint& point) const;

    // The Moment row or card under a viewport point (none over a header or a gap).
    std::optional<MomentMatch> momentAt(const QPoint& point) const;
    // The row under the top edge: the last one laid out at or above it.
    QModelIndex rowAtTopEdge() const;

    MomentTableActions m_actions;
    MomentListLayout m_layout;
    KeyedListModel<MomentTableRow> m_model;
    QPoint m_tapAt;                 // the grid's last press or double click
    Qt::KeyboardModifiers m_tapModifiers;
    QPoint m_pressAt;
    bool m_pressOnHeader = false;
    bool m_pressCtrl = false;
    bool m_dragging = false;
    MomentPaintedFrames m_frames;
};

}  // namespace tovrin
