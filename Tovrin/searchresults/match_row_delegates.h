#pragma once
// The painted rows of the transcript match table and the cards of the match
// grid, over a MatchListModel: picture, time, highlighted title, "Related"
// marker, matched tags, folder line, selection checkmark, the selection
// background and the focus outline; and the section titles of both.
//
//   auto* rows = new MatchRowDelegate(&model, view);
//   view->setItemDelegate(rows);
//
// Only rows in view are painted. Main thread only.

#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/searchresults/match_list_model.h"

#include <QRectF>
#include <QStyledItemDelegate>

namespace tovrin {

class MatchFrameThumbnails;
struct TovrinDesignContext;

// Row and card geometry, in device-independent pixels.
namespace MatchRowMetrics {
inline constexpr double kListInset = 10;  // the table's padding on either side
inline constexpr double kPaddingH = 10, kPaddingV = 6;
inline constexpr double kSpacing = 12;
inline constexpr double kPictureWidth = 92, kPictureHeight = 52;
inline constexpr double kStackSpacing = 3;
inline constexpr double kTitleSpacing = 8;
inline constexpr double kMinSpacer = 8;
inline constexpr double kBadgeSide = 15;
inline constexpr double kRowRadius = 8;
inline constexpr double kSelectionOpacity = 0.3;
inline constexpr double kOutlineWidth = 2;
inline constexpr double kCardPadding = 10;
inline constexpr double kCardSpacing = 8;
inline constexpr double kCardRadius = 14;
inline constexpr double kPictureRadius = 10;
inline constexpr double kCardPictureWidth = 300, kCardPictureHeight = 169;
inline constexpr double kSectionPaddingH = 8, kSectionPaddingTop = 6;
inline constexpr int kGroupHeaderHeight = 48;  // a unified group's header widget
}  // namespace MatchRowMetrics

// The selection checkmark of a selected match, kBadgeSide square at
// topLeft: rows, cards and the gallery's strip paint this one.
void paintSelectionBadge(QPainter* painter, const QPointF& topLeft, const TovrinDesignContext& context, qreal dpr);

// The row's own frame within the item's rectangle (the table's inset off).
QRectF matchRowFrame(const QRect& itemRect);

class MatchRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MatchRowDelegate(const MatchListModel* model, QObject* parent = nullptr);
    // Where pictures come from; none: the kind's tile.
    void setPictures(MatchFrameThumbnails* pictures) { m_pictures = pictures; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const MatchListModel* m_model;
    MatchFrameThumbnails* m_pictures = nullptr;
};

// A match's title as the rows (one line) and cards (maxLines 2) draw it in
// the body font at the width: cut at the end with "…" when it goes on, and,
// when its first highlighted run would fall in or past the cut, begun a few
// words before that run after a "…", so the match always shows.
AttributedText shownMatchTitle(const AttributedText& title, double width, int maxLines);

class MatchCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MatchCardDelegate(const MatchListModel* model, QObject* parent = nullptr);
    // Where pictures come from; none: the kind's tile.
    void setPictures(MatchFrameThumbnails* pictures) { m_pictures = pictures; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A card's width (the grid's column) and a title's (a grid row of its own).
    void setWidths(int cardWidth, int sectionWidth);
    int cardWidth() const { return m_cardWidth; }

private:
    const MatchListModel* m_model;
    MatchFrameThumbnails* m_pictures = nullptr;
    int m_cardWidth = 200;
    int m_sectionWidth = 200;
};

}  // namespace tovrin
