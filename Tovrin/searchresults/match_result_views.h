#pragma once
// The transcript match table (rows, drag selection) and the match grid
// (cards) over a MatchListModel. Neither keeps a selection of its own: the
// state's selection is presented through the model and every gesture goes
// out through the actions.
//
//   MatchListActions actions{.select = ..., .open = ..., .applyDrag = ..., .dragEnded = ..., .contextMenu = ...};
//   auto* table = new MatchTableView(model, actions);
//   model.present(matchListRows(displayed), selected, focused);
//
// A single click selects once the double-click interval has passed, a
// double click opens (Ctrl and Shift as in file lists); a press-and-drag of
// 4 points or more over the table selects the range. Main thread only.

#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/model/match_row_frames.h"

#include <QListView>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class MatchCardDelegate;
class MatchFrameThumbnails;
class MatchRowDelegate;
class PreciseSelectionTapModifier;

struct MatchListActions {
    std::function<void(const std::string& id, Qt::KeyboardModifiers modifiers)> select;
    std::function<void(const SearchMatch& match)> open;
    std::function<void(const MatchDragSelection& selection)> applyDrag;
    std::function<void()> dragEnded;  // a drag that selected ended: the results take the keyboard
    std::function<void(const SearchMatch& match, const QPoint& globalPos)> contextMenu;
};

// What the two lists share: the model, the actions and the clicks.
class MatchListView : public QListView {
    Q_OBJECT
public:
    // The match row at a viewport point; none over a title or a gap.
    std::optional<int> matchRowAt(const QPoint& point) const;
    MatchListModel& rows() const { return m_rows; }
    PreciseSelectionTapModifier* taps() const { return m_taps; }
    // The pictures the rows draw (none: the kind's tile); an arrival repaints
    // its rows, and scrolling cancels the loads of rows no longer in view.
    void setPictures(MatchFrameThumbnails* pictures);
    // The model rows whose item meets the viewport, top down.
    std::vector<int> visibleRows() const;
    // Called after each paint of the viewport that drew at least one row (none: nothing called).
    void setRowsPainted(std::function<void()> painted) { m_rowsPainted = std::move(painted); }

protected:
    MatchListView(MatchListModel& rows, MatchListActions actions, std::shared_ptr<DelayTimer> timer, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A drag over the rows began since the last press: that press selects nothing.
    virtual bool pressBecameDrag() const { return false; }
    // Where a row is drawn within its item.
    virtual QRectF rowFrame(const QModelIndex& index) const { return QRectF(visualRect(index)); }
    virtual void usePictures(MatchFrameThumbnails* pictures) = 0;

    MatchListModel& m_rows;
    MatchListActions m_actions;

private:
    void keepVisibleLoads();

    MatchFrameThumbnails* m_pictures = nullptr;
    std::function<void()> m_rowsPainted;
    PreciseSelectionTapModifier* m_taps;
    QPoint m_clickPoint;
    Qt::KeyboardModifiers m_clickModifiers;
};

class MatchTableView final : public MatchListView {
    Q_OBJECT
public:
    static constexpr double kDragMinimumDistance = 4;

    MatchTableView(MatchListModel& rows, MatchListActions actions,
                   std::shared_ptr<DelayTimer> timer = makeEventLoopDelayTimer(), QWidget* parent = nullptr);
    ~MatchTableView() override;

    // The row records of the navigable rows in view, in viewport coordinates.
    std::vector<MatchRowRecord> visibleRowRecords() const;
    bool isDragging() const { return m_drag.isSelecting(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool pressBecameDrag() const override { return m_pressDragged; }
    QRectF rowFrame(const QModelIndex& index) const override;
    void usePictures(MatchFrameThumbnails* pictures) override;

private:
    MatchRowDelegate* m_delegate;
    MatchDragState m_drag;
    std::optional<QPoint> m_press;
    bool m_pressCtrl = false;
    bool m_pressDragged = false;
};

class MatchGridView final : public MatchListView {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 200;
    static constexpr int kSpacing = 16;
    static constexpr int kPadding = 18;

    MatchGridView(MatchListModel& rows, MatchListActions actions,
                  std::shared_ptr<DelayTimer> timer = makeEventLoopDelayTimer(), QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void usePictures(MatchFrameThumbnails* pictures) override;

private:
    void updateWidths();
    MatchCardDelegate* m_delegate;
};

}  // namespace tovrin
