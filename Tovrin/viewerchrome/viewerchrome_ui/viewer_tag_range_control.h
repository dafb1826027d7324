#pragma once
// The strip under a video or audio timeline that shows the file's Moments
// in lanes, marks a pending Moment start and gives each Moment its menu
// (play, export, merge, the Moments of one of its tags, edit in a popup,
// trim start or end to the playhead, split at it, remove). It shows
// nothing until the media has a duration and there is a range or a
// pending start; its height follows the lanes (14, 20 or 28).
//
//   auto* strip = new ViewerTagRangeControl(tags, userTags, timeline);
//   strip->setOnSeek([player](double s) { player->setPosition(qint64(s * 1000)); });
//   strip->setMediaURL(file);
//   strip->setDuration(player->duration() / 1000.0);
//   strip->setCurrentTime(player->position() / 1000.0);   // on every position change
//
// It follows the state's tagged ranges and pending start by itself.
// GUI thread.

#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class TagRangeLane;
class TagsModel;
class UserTagController;

inline constexpr char kViewerTagRangesID[] = "viewer.tag-ranges";

class ViewerTagRangeControl final : public QWidget {
    Q_OBJECT
public:
    // actions: none makes the state's own.
    ViewerTagRangeControl(TagsModel& tags, UserTagController& userTags, QWidget* parent = nullptr,
                          std::unique_ptr<ViewerTagRangeActions> actions = nullptr);
    ~ViewerTagRangeControl() override;

    void setMediaURL(const std::optional<std::filesystem::path>& url);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    // Shown instead of the state's ranges; none goes back to them.
    void setExplicitRanges(std::optional<std::vector<ViewerTagRange>> ranges);
    void setOnSeek(std::function<void(double seconds)> onSeek);

    const ViewerTagRangeInputs& inputs() const { return m_inputs; }
    // The ranges and pending start drawn now (empty while nothing shows).
    std::vector<ViewerTagRange> shownRanges() const;
    std::optional<double> shownPendingStart() const;
    // The menu of the shown range at the index, as a right click builds it.
    TaggedMomentMenuContent menuContent(std::size_t rangeIndex);
    TagRangeLane* lane() const { return m_lane; }

    // The range editor: opened by a menu's edit, closed by its done.
    const std::optional<MomentEditRequest>& editingMoment() const { return m_editingMoment; }
    void setEditingMoment(std::optional<MomentEditRequest> request);
    MomentRangeEditorPopover* editor() const { return m_editor; }

    QSize sizeHint() const override;

private:
    void refresh();
    void refreshEditorError();

    TagsModel& m_tags;
    UserTagController& m_userTags;
    std::unique_ptr<ViewerTagRangeActions> m_actions;
    ViewerTagRangeInputs m_inputs;
    std::function<void(double seconds)> m_onSeek;
    std::optional<MomentEditRequest> m_editingMoment;
    TagRangeLane* m_lane = nullptr;
    // A top-level popup; it may be closed (and deleted) by the system first.
    QPointer<MomentRangeEditorPopover> m_editor;
};

}  // namespace tovrin
