#pragma once
// The lane of a file's Moments under a timeline: each range a band in its
// row (no two of a row overlap), a marker at a pending Moment start, and a
// label naming the tags and exact times of the band under the pointer,
// floating above the lane. Each band is a flat button of its own, found by
// "viewer.tagLane.band." + its id and spoken as "Tagged Interview, 01:05 to
// 01:30": a click seeks to its start, a right click opens its menu. A probe
// tells where each band is drawn.
//
//   auto* lane = new TagRangeLane(parent);
//   lane->setContent(ranges, pendingStart, duration);
//   lane->setOnSeek([&](double s) { seek(s); });
//   lane->setMenuBuilder([&](std::size_t i) { return menuContentOf(ranges[i]); });
//
// Ranges with the same bounds share an id: their buttons share the
// identifier, and hovering either highlights both. GUI thread.

#include "Tovrin/design/design_context.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/viewerchrome/tag_lane_geometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace tovrin {

// Each band's id and centre in its window's coordinates, as drawn:
// "12.0-20.0@410,612;…".
inline constexpr char kTagRangeLaneBandsProbeID[] = "tags.range-lane.bands";
// The identifiers of the bands drawn: "viewer.tagLane.band.12.0-20.0;…".
inline constexpr char kTagRangeLaneProbeID[] = "viewer.tagLane";
// The floating label's texts while it shows: "Harbour · 00:00.5–00:04".
inline constexpr char kTagRangeLaneHoverProbeID[] = "viewer.tagLane.hover";

class Probe;

class TagRangeLane final : public QWidget {
    Q_OBJECT
public:
    using MenuBuilder = std::function<TaggedMomentMenuContent(std::size_t rangeIndex)>;

    explicit TagRangeLane(QWidget* parent = nullptr);
    ~TagRangeLane() override;

    // The design to paint with; until set, the one around the lane.
    void setDesign(const TovrinDesignContext& design);
    // The ranges, the pending start, and the media's duration the
    // positions are fractions of; the rows are assigned here, once per
    // change, and the height follows them.
    void setContent(std::vector<ViewerTagRange> ranges, std::optional<double> pendingStart, double duration);
    void setOnSeek(std::function<void(double seconds)> onSeek) { m_onSeek = std::move(onSeek); }
    void setMenuBuilder(MenuBuilder builder) { m_menuBuilder = std::move(builder); }

    const std::vector<ViewerTagRange>& ranges() const { return m_ranges; }
    const std::vector<int>& lanes() const { return m_lanes; }
    std::optional<double> pendingStart() const { return m_pendingStart; }
    const TagLaneLayout& layout() const { return m_layout; }

    // The band id under the pointer. A band's enter sets it; its leave
    // clears it only while it still holds that band's id.
    const std::optional<std::string>& hovered() const { return m_hovered; }
    void bandEntered(const std::string& id);
    void bandLeft(const std::string& id);

    // The band buttons in range order (hidden ones for ranges not drawn),
    // the marker and the floating label (none until first shown).
    const std::vector<QAbstractButton*>& bandButtons() const { return m_buttons; }
    QWidget* marker() const { return m_marker; }
    QWidget* hoverLabel() const { return m_hoverLabel; }

    // Opens the menu of the range at the global point (a right click does).
    void openMenu(std::size_t rangeIndex, const QPoint& globalPosition);

    QSize sizeHint() const override;

signals:
    // A menu is about to show; its host may pin its chrome meanwhile.
    void menuOpened();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void placeHoverLabel();
    void updateBands(const std::optional<std::string>& a, const std::optional<std::string>& b);
    void publishBands();
    void seekTo(std::size_t rangeIndex);

    std::optional<TovrinDesignContext> m_design;  // else the environment's
    std::vector<ViewerTagRange> m_ranges;
    std::vector<int> m_lanes;
    std::optional<double> m_pendingStart;
    double m_duration = 0;
    TagLaneLayout m_layout;
    std::function<void(double seconds)> m_onSeek;
    MenuBuilder m_menuBuilder;
    std::optional<std::string> m_hovered;
    std::vector<QAbstractButton*> m_buttons;
    QWidget* m_marker;
    // On the window, so that it is not clipped to the lane's own rectangle.
    QPointer<QWidget> m_hoverLabel;
    QLabel* m_hoverNames = nullptr;
    QLabel* m_hoverTimes = nullptr;
    Probe* m_bandsProbe;
    Probe* m_laneProbe;
    Probe* m_hoverProbe;
};

}  // namespace tovrin
