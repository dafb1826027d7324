#pragma once
// The rules of a viewer's Moment strip: which ranges and pending start it
// shows, when it shows anything, the range a Moment without length stands
// for, the content of a Moment's menu, and the actions that menu runs
// through the application state and the tag controller.
//
//   ViewerTagRangeInputs inputs{url, player.position(), player.duration(), std::nullopt};
//   AppStateViewerTagRangeActions actions(tags, userTags);
//   for (const ViewerTagRange& range : viewerTagRangesShown(tags, inputs))
//       menus.push_back(viewerTagRangeMenuContent(range, inputs, actions, seek, edit));
//
// Main thread.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class TagsModel;
class UserTagController;

// The values of a strip at one moment: what the menus are built from.
struct ViewerTagRangeInputs {
    std::optional<std::filesystem::path> mediaURL;
    double currentTime = 0;
    double duration = 0;
    // Shown instead of the application state's ranges when given.
    std::optional<std::vector<ViewerTagRange>> explicitRanges;
};

// The explicit ranges, else the state's ranges of the file.
std::vector<ViewerTagRange> viewerTagRangesShown(const TagsModel& tags, const ViewerTagRangeInputs& inputs);
// The state's pending Moment start when it is this file's.
std::optional<double> viewerPendingTagRangeStart(const TagsModel& tags, const ViewerTagRangeInputs& inputs);
// A duration above 0 and at least one range or a pending start.
bool showsViewerTagRangeLane(double duration, std::size_t rangeCount, std::optional<double> pendingStart);

// The range itself; a Moment without length with a finite duration above 0
// as max(start - 1, 0) ... min(end + 1, duration), when that is a range.
MomentInterval viewerTagRangePrimaryRange(const MomentInterval& range, double duration);

// The tag ids that read as UUIDs, as a set: no stored tag has another.
std::set<Uuid> momentTagIDSet(const std::vector<std::string>& ids);

// What a Moment's menu runs. One production form over the application
// state; tests and tools record the calls.
class ViewerTagRangeActions {
public:
    virtual ~ViewerTagRangeActions() = default;
    // The tag sheet is closed first by each of these three.
    virtual void exportRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) = 0;
    virtual void mergeRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) = 0;
    // Started on a later turn; not cancelled when the strip goes.
    virtual void showMoments(const std::filesystem::path& media, const std::string& tagID) = 0;
    // Each on a later turn, with the values the menu was built with.
    virtual void trimStart(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) = 0;
    virtual void trimEnd(const std::filesystem::path& media, const ViewerTagRange& range, double playhead,
                         double duration) = 0;
    virtual void split(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) = 0;
    // Without a file or tags nothing happens.
    virtual void remove(const std::optional<std::filesystem::path>& media, const ViewerTagRange& range) = 0;
    // The range editor's save: done(true) when the replacement ran and left
    // no error message.
    virtual void saveRange(const MomentEditRequest& request, const MomentInterval& newRange,
                           std::function<void(bool saved)> done) = 0;
};

class AppStateViewerTagRangeActions final : public ViewerTagRangeActions {
public:
    AppStateViewerTagRangeActions(TagsModel& tags, UserTagController& userTags) : m_tags(tags), m_userTags(userTags) {}
    void exportRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void mergeRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void showMoments(const std::filesystem::path& media, const std::string& tagID) override;
    void trimStart(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) override;
    void trimEnd(const std::filesystem::path& media, const ViewerTagRange& range, double playhead,
                 double duration) override;
    void split(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) override;
    void remove(const std::optional<std::filesystem::path>& media, const ViewerTagRange& range) override;
    void saveRange(const MomentEditRequest& request, const MomentInterval& newRange,
                   std::function<void(bool saved)> done) override;

private:
    TagsModel& m_tags;
    UserTagController& m_userTags;
};

// Records each call as a line ("export /a.mov 29-31") and passes it on to
// the inner actions when there are any; a save answers done(false) without them.
class RecordingViewerTagRangeActions final : public ViewerTagRangeActions {
public:
    explicit RecordingViewerTagRangeActions(ViewerTagRangeActions* inner = nullptr) : m_inner(inner) {}
    const std::vector<std::string>& calls() const { return m_calls; }

    void exportRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void mergeRanges(const std::filesystem::path& media, const std::vector<MomentInterval>& ranges) override;
    void showMoments(const std::filesystem::path& media, const std::string& tagID) override;
    void trimStart(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) override;
    void trimEnd(const std::filesystem::path& media, const ViewerTagRange& range, double playhead,
                 double duration) override;
    void split(const std::filesystem::path& media, const ViewerTagRange& range, double playhead) override;
    void remove(const std::optional<std::filesystem::path>& media, const ViewerTagRange& range) override;
    void saveRange(const MomentEditRequest& request, const MomentInterval& newRange,
                   std::function<void(bool saved)> done) override;

private:
    std::vector<std::string> m_calls;
    ViewerTagRangeActions* m_inner;
};

// The menu of one range (its primary range the range itself; playhead and
// duration the inputs'): play always (to the range's start), export and
// merge of viewerTagRangePrimaryRange and the tags' Moments with a file,
// edit, trims and split with a file and tags, remove always. Every action
// keeps the inputs of now.
TaggedMomentMenuContent viewerTagRangeMenuContent(const ViewerTagRange& range, const ViewerTagRangeInputs& inputs,
                                                  ViewerTagRangeActions& actions,
                                                  std::function<void(double seconds)> onSeek,
                                                  std::function<void(const MomentEditRequest& request)> onEdit);

}  // namespace tovrin
