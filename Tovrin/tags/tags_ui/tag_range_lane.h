#pragma once
// The lane of a file's Moments under a timeline: each range a bar in its
// lane (assigned by the caller), a mark at a pending Moment start, the bar
// under the pointer highlighted with its tags as the tooltip, a click on a
// bar seeking to its start and a right click opening the range's menu. A
// probe tells where each bar is drawn.
//
//   auto* lane = new TagRangeLane(parent);
//   lane->setContent(ranges, assignRangeLanes(ranges), pendingStart, duration);
//   lane->setOnSeek([&](double s) { seek(s); });
//   lane->setMenuBuilder([&](std::size_t i) { return menuContentOf(ranges[i]); });
//
// GUI thread.

#include "Tovrin/design/design_context.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovrin {

inline constexpr char kTagRangeLaneID[] = "tags.range-lane";
// Each band's id and centre in its window's coordinates, as drawn:
// "12.0-20.0@410,612;…".
inline constexpr char kTagRangeLaneBandsProbeID[] = "tags.range-lane.bands";

class Probe;

class TagRangeLane final : public QWidget {
    Q_OBJECT
public:
    using MenuBuilder = std::function<TaggedMomentMenuContent(std::size_t rangeIndex)>;

    explicit TagRangeLane(QWidget* parent = nullptr);

    // The design to paint with; until set, the one around the lane.
    void setDesign(const TovrinDesignContext& design);
    // The ranges, the pending start, and the media's duration the
    // positions are fractions of; the height follows the lanes.
    void setContent(std::vector<ViewerTagRange> ranges, std::optional<double> pendingStart, double duration);
    void setOnSeek(std::function<void(double seconds)> onSeek) { m_onSeek = std::move(onSeek); }
    void setMenuBuilder(MenuBuilder builder) { m_menuBuilder = std::move(builder); }

    const std::vector<ViewerTagRange>& ranges() const { return m_ranges; }
    const std::vector<int>& lanes() const { return m_lanes; }
    std::optional<double> pendingStart() const { return m_pendingStart; }
    std::optional<std::size_t> hovered() const { return m_hovered; }

    // The bar of a range and the pending mark in this widget's coordinates.
    QRectF barRect(std::size_t rangeIndex) const;
    std::optional<QRectF> pendingMarkRect() const;
    // The range whose bar holds the point (the last drawn wins).
    std::optional<std::size_t> rangeAt(const QPointF& point) const;

    // Opens the menu of the range at the global point (a right click does).
    void openMenu(std::size_t rangeIndex, const QPoint& globalPosition);

    QSize sizeHint() const override;

signals:
    // A menu is about to show; its host may pin its chrome meanwhile.
    void menuOpened();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    double xOf(double seconds) const;
    void publishBands();
    void setHovered(std::optional<std::size_t> index);

    std::optional<TovrinDesignContext> m_design;  // else the environment's
    std::vector<ViewerTagRange> m_ranges;
    std::vector<int> m_lanes;
    std::optional<double> m_pendingStart;
    double m_duration = 0;
    std::function<void(double seconds)> m_onSeek;
    MenuBuilder m_menuBuilder;
    std::optional<std::size_t> m_hovered;
    Probe* m_bandsProbe;
};

}  // namespace tovrin
