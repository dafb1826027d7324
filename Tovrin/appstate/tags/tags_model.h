#pragma once
// The tags as the views and the areas above see them: the tag filter's
// entries and the tagged Moments shown from it, tag navigation to a tagged
// folder, tag removal, the tagged ranges of the media in a viewer with the
// marks and Moment edits at its playhead, and the tag sheet's state. The
// folder's tags and the filter itself are the query's
// (query/folder_tags_model.h). TagsState implements it; a view takes a
// TagsModel& and includes this header only.
//
//   tags.toggleBrowserTagFilter(tagID);
//   binder.bind(this, tags, {TagsProperty::pendingTagRangeStart}, [&] { refresh(); });

#include "Tovrin/observation/property.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class MomentInterval;
struct BrowserTagNavigation;
struct BrowserTagRemovalEligibility;
struct ClipExportRequest;
struct FileItem;
struct PendingTagRangeStart;
struct SelectedInspectorMoment;
struct TagHistoryFailure;
struct UserTagSelection;
struct ViewerPlaybackPosition;
struct ViewerTagRange;

// The ids changed() carries (this area's from 10001; the areas' ids are distinct).
struct TagsProperty {
    enum Id : PropertyId {
        folderTags = 10001,
        folderTagSummaries,
        browserTagFilter,
        browserTagMomentsSavedSearch,
        viewerTagRanges,
        viewerTagRangesURL,
        pendingTagRangeStart,
        selectedInspectorMoment,
        pendingTagAndMomentRemoval,
        isManageTagsPresented,
        manageTagsInitialFilter,
        // Beyond the table of the state: the latest finished tag navigation.
        browserTagNavigation,
        // An undo or redo of the tags the store refused, for the window's alert.
        tagHistoryFailure,
    };
};

class TagsModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // ---- The observed state beside the folder's tags
    virtual const std::vector<ViewerTagRange>& viewerTagRanges() const = 0;
    virtual void setViewerTagRanges(std::vector<ViewerTagRange> value) = 0;
    virtual const std::optional<URL>& viewerTagRangesURL() const = 0;
    virtual void setViewerTagRangesURL(std::optional<URL> value) = 0;
    virtual const std::optional<PendingTagRangeStart>& pendingTagRangeStart() const = 0;
    virtual void setPendingTagRangeStart(std::optional<PendingTagRangeStart> value) = 0;
    virtual const std::optional<SelectedInspectorMoment>& selectedInspectorMoment() const = 0;
    virtual void setSelectedInspectorMoment(std::optional<SelectedInspectorMoment> value) = 0;
    virtual const std::optional<BrowserTagRemovalEligibility>& pendingTagAndMomentRemoval() const = 0;
    virtual void setPendingTagAndMomentRemoval(std::optional<BrowserTagRemovalEligibility> value) = 0;
    virtual bool isManageTagsPresented() const = 0;
    virtual void setManageTagsPresented(bool value) = 0;
    virtual const std::string& manageTagsInitialFilter() const = 0;
    virtual void setManageTagsInitialFilter(std::string value) = 0;
    virtual const std::optional<BrowserTagNavigation>& browserTagNavigation() const = 0;
    virtual const std::optional<TagHistoryFailure>& tagHistoryFailure() const = 0;
    virtual void setTagHistoryFailure(std::optional<TagHistoryFailure> value) = 0;
    virtual Property<bool>& bindableIsManageTagsPresented() = 0;

    // ---- The folder's tags and the tag filter
    virtual void refreshFolderTags() = 0;
    virtual void patchFolderTagBadges() = 0;
    virtual void toggleBrowserTagFilter(const Uuid& tagID) = 0;
    virtual std::optional<std::string> tagDisplayName(const Uuid& tagID) const = 0;
    virtual std::optional<std::pair<Uuid, std::string>> browserTagFilterEntry(const Uuid& tagID) const = 0;
    virtual std::vector<std::pair<Uuid, std::string>> browserTagFilterEntries() const = 0;
    virtual std::string browserTagFilterSummary() const = 0;
    virtual std::int64_t tagFilterHiddenFileCount() const = 0;
    virtual std::optional<std::string> tagMomentsQuery(const std::vector<Uuid>& tagIDs) const = 0;
    virtual bool canShowTaggedMoments() const = 0;
    virtual bool isTagMomentsSearchActive() const = 0;
    virtual void showTaggedMoments() = 0;
    virtual void showTaggedMomentsForTag(const Uuid& tagID) = 0;
    virtual void showTaggedFiles() = 0;
    // Shows the tag's files: the given folder or a tagged one, filtered by the tag.
    virtual void filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder = std::nullopt) = 0;
    virtual bool isRefreshingFolderTags() const = 0;
    virtual void seekMedia(const URL& media, double seconds) = 0;
    virtual BrowserTagRemovalEligibility tagRemovalEligibility(const std::vector<FileItem>& items) const = 0;
    virtual BrowserTagRemovalEligibility currentTagRemovalEligibility() = 0;
    virtual void removeFileTags(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done = {}) = 0;
    virtual void removeFileTagsAndMoments(const BrowserTagRemovalEligibility& eligibility,
                                          std::function<void()> done = {}) = 0;

    // ---- Tagged ranges in a viewer and Moment edits at the playhead
    virtual std::vector<UserTagSelection> currentTagSelections() = 0;
    virtual std::optional<double> pendingTagRangeStartSeconds(const std::optional<URL>& media) const = 0;
    virtual bool markTagRangeBoundary(const URL& media, const std::optional<Uuid>& presentationHost,
                                      double playheadSeconds) = 0;
    virtual void tagAtPlayhead(const URL& media, const std::optional<Uuid>& presentationHost,
                               double playheadSeconds) = 0;
    virtual void loadViewerTagRanges(const std::optional<URL>& media, bool clearsTagMatchRows) = 0;
    virtual bool isLoadingViewerTagRanges() const = 0;
    virtual std::vector<ViewerTagRange> tagRangesForMedia(const std::optional<URL>& media) const = 0;
    virtual std::optional<ViewerPlaybackPosition> viewerPlaybackPosition(const std::optional<URL>& media) const = 0;
    virtual bool canSetMomentStartToPlayhead() const = 0;
    virtual bool canSetMomentEndToPlayhead() const = 0;
    virtual bool canSplitMomentAtPlayhead() const = 0;
    virtual void setMomentStartToPlayhead(std::function<void()> done = {}) = 0;
    virtual void setMomentEndToPlayhead(std::function<void()> done = {}) = 0;
    virtual void splitMomentAtPlayhead(std::function<void()> done = {}) = 0;
    virtual std::optional<ClipExportRequest> tagRangesRequest(const URL& media,
                                                              const std::vector<MomentInterval>& ranges,
                                                              bool merged) const = 0;
    virtual void exportTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) = 0;
    virtual void mergeTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) = 0;
    virtual void showMomentsForTag(const Uuid& tagID, const URL& media, std::function<void()> done = {}) = 0;

signals:
    // A tag navigation ended: applied tells whether it set the filter (a
    // superseded one sends nothing).
    void tagNavigationFinished(bool applied);
    // A refresh of the current folder's tags ended (applied, failed or stale).
    void folderTagsRefreshEnded();

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin
