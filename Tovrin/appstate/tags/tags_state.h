#pragma once
// Tags and Moments as the window shows them: the current folder's tag index
// (badges, the tag filter's names and counts, the removals), the tagged-
// Moments search, tag navigation, seeking media, the tagged ranges of the
// open file, the two-step Moment mark and the instant at the playhead, the
// inspector's Moment edited at the playhead, and the actions on a tag's
// ranges in one file. Above the desktop, locations, merge, Moment Watches and
// viewers areas; the listing, the selection, the viewer mode and the search
// come through links.
//
//   TagsState tags(desktop, locations, merge, watches, viewers, services, links);
//   tags.toggleBrowserTagFilter(beach);          // one change; the browser's items start over
//   tags.markTagRangeBoundary(clip, host, 12.5); // the Moment key at the playhead
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(TagsProperty::...). Main thread only: work it starts
// elsewhere comes back to the main thread before it touches the state.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/query_values.h"
#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QFuture>
#include <QSettings>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class ClipExportService;
class LocationsState;
class MergeState;
class MomentWatchesState;
class ViewersState;
class DesktopState;

class TagsState final : public TagsModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct Services {
        // The tag controller and the launcher it and the navigation work on (both required).
        UserTagController* userTags = nullptr;
        TaskLauncher* tagWork = nullptr;
        // The clips of a tag's ranges (required) and the defaults their options are read from.
        ClipExportService* clipExports = nullptr;
        std::shared_ptr<QSettings> defaults;
    };
    // What the browser, the search and the opening of files give the tags.
    struct Links {
        // The listed items (each read observes the listing).
        std::function<const std::vector<FileItem>&()> listedItems;
        // The listing edited in place as one quiet change (no refresh
        // follows), the cached lists taking the copies copyOf names.
        std::function<void(const std::function<void(FolderSnapshot&)>& edit,
                           const std::function<const FileItem*(const FileItem&)>& copyOf)>
            patchListing;
        // The browser's items revision one more.
        std::function<void()> bumpBrowserItemsRevision;
        // The media filters: whether any is on, and whether a kind passes them.
        std::function<bool()> hasMediaFilters;
        std::function<bool(MediaKind kind)> matchesMediaFilters;
        // The generation of the latest folder load.
        std::function<std::int64_t()> loadGeneration;
        // The mode the window shows.
        std::function<ViewerMode()> viewerMode;
        // The selection, and the focused item (the detached item while one is shown).
        std::function<std::vector<FileItem>()> selectedItems;
        std::function<std::optional<FileItem>()> selectedItem;
        // The search's text and scope, and their setters.
        std::function<const std::string&()> searchText;
        std::function<SearchScope()> searchScope;
        std::function<void(std::string text)> setSearchText;
        std::function<void(SearchScope scope)> setSearchScope;
        // The browser to a folder; back to the browser.
        std::function<QFuture<void>(const QUrl& url)> navigateToLocation;
        std::function<void()> closeViewer;
        // One file in its viewer without the browser.
        std::function<void(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript)>
            openDirectViewer;
        // The transcript's tag decorations dropped when they are of this file.
        std::function<void(const URL& media)> clearTagMatchRowsOf;
    };

    TagsState(DesktopState& desktop, FolderTagsModel& folderTags, LocationsState& locations, MergeState& merge,
              MomentWatchesState& watches, ViewersState& viewers, Services services, Links links,
              QObject* parent = nullptr);
    // Cancels the folder tag refresh and the tag navigation still running.
    ~TagsState() override;
    void cancelTagWork();

    UserTagController& userTags() const { return *m_services.userTags; }

    // ---- The observed state

    // The folder's tags and the tag filter are the folder tags model's
    // (query/folder_tags_model.h), which the tags write; these read and
    // write it for the callers that reach it through the tags.
    FolderTagsModel& folderTagsModel() const { return m_folderTagsModel; }
    const std::map<std::string, FolderItemTags>& folderTags() const { return m_folderTagsModel.folderTags(); }
    void setFolderTags(std::map<std::string, FolderItemTags> value) { m_folderTagsModel.setFolderTags(std::move(value)); }
    const std::vector<FolderTagSummary>& folderTagSummaries() const { return m_folderTagsModel.folderTagSummaries(); }
    void setFolderTagSummaries(std::vector<FolderTagSummary> value)
        { m_folderTagsModel.setFolderTagSummaries(std::move(value)); }
    const std::vector<Uuid>& browserTagFilter() const { return m_folderTagsModel.browserTagFilter(); }
    void setBrowserTagFilter(std::vector<Uuid> value) { m_folderTagsModel.setBrowserTagFilter(std::move(value)); }
    const std::optional<BrowserTagMomentsSavedSearch>& browserTagMomentsSavedSearch() const
        { return m_folderTagsModel.browserTagMomentsSavedSearch(); }
    void setBrowserTagMomentsSavedSearch(std::optional<BrowserTagMomentsSavedSearch> value)
        { m_folderTagsModel.setBrowserTagMomentsSavedSearch(std::move(value)); }
    const std::vector<ViewerTagRange>& viewerTagRanges() const override { return m_viewerTagRanges.get(); }
    void setViewerTagRanges(std::vector<ViewerTagRange> value) override { m_viewerTagRanges.set(std::move(value)); }
    const std::optional<URL>& viewerTagRangesURL() const override { return m_viewerTagRangesURL.get(); }
    void setViewerTagRangesURL(std::optional<URL> value) override { m_viewerTagRangesURL.set(std::move(value)); }
    const std::optional<PendingTagRangeStart>& pendingTagRangeStart() const override
        { return m_pendingTagRangeStart.get(); }
    void setPendingTagRangeStart(std::optional<PendingTagRangeStart> value) override
        { m_pendingTagRangeStart.set(std::move(value)); }
    const std::optional<SelectedInspectorMoment>& selectedInspectorMoment() const override
        { return m_selectedInspectorMoment.get(); }
    void setSelectedInspectorMoment(std::optional<SelectedInspectorMoment> value) override
        { m_selectedInspectorMoment.set(std::move(value)); }
    const std::optional<BrowserTagRemovalEligibility>& pendingTagAndMomentRemoval() const override
        { return m_pendingTagAndMomentRemoval.get(); }
    void setPendingTagAndMomentRemoval(std::optional<BrowserTagRemovalEligibility> value) override
        { m_pendingTagAndMomentRemoval.set(std::move(value)); }
    bool isManageTagsPresented() const override { return m_isManageTagsPresented.get(); }
    void setManageTagsPresented(bool value) override { m_isManageTagsPresented.set(value); }
    const std::string& manageTagsInitialFilter() const override { return m_manageTagsInitialFilter.get(); }
    void setManageTagsInitialFilter(std::string value) override { m_manageTagsInitialFilter.set(std::move(value)); }
    const std::optional<BrowserTagNavigation>& browserTagNavigation() const override
        { return m_browserTagNavigation.get(); }
    // Set when the tag controller refuses an undo or redo while the tag
    // sheet is closed (the window's alert shows it); the open sheet shows the
    // same text on its editor's line instead.
    const std::optional<TagHistoryFailure>& tagHistoryFailure() const override { return m_tagHistoryFailure.get(); }
    void setTagHistoryFailure(std::optional<TagHistoryFailure> value) override
        { m_tagHistoryFailure.set(std::move(value)); }
    // The refused step's text: the controller's message, a blank line,
    // "Code: " and the support code.
    static std::string tagHistoryFailureText(const std::string& message);
    Property<bool>& bindableIsManageTagsPresented() override { return m_isManageTagsPresented; }

    // ---- Folder tags, the tag filter and tag navigation (folder_tags.cpp)
    //
    // The current folder's tag index (folderTags by file path, the
    // summaries), rebuilt off the main thread after each listing change and
    // tag change, drives the badges, the tag filter and the removals.

    // The folder's tags read again: cancels the refresh still running; no
    // tag store factory empties folderTags and the summaries; otherwise a
    // result for the folder still shown replaces them, patches the badges,
    // filter ids of deleted tags and bumps browserItemsRevision. A failure
    // keeps what was shown.
    void refreshFolderTags() override;
    // The badge of each listed file from folderTags: only items whose badge
    // differs change, in one quiet listing change (no refresh follows); then
    // browserItemsRevision grows. Nothing when no badge differs.
    void patchFolderTagBadges() override;
    // Removes every occurrence of the id from the filter, else appends it.
    void toggleBrowserTagFilter(const Uuid& tagID) override;
    // The name of the folder summary with the id, else of the tag
    // controller's tag with it; none without either.
    std::optional<std::string> tagDisplayName(const Uuid& tagID) const override;
    std::optional<std::pair<Uuid, std::string>> browserTagFilterEntry(const Uuid& tagID) const override;
    // The filter's named ids in filter order.
    std::vector<std::pair<Uuid, std::string>> browserTagFilterEntries() const override;
    // The entries' names in curly quotes, joined as a list of the locale
    // (“Beach” and “Sunset”).
    std::string browserTagFilterSummary() const override;
    // Tagged files carrying a filter tag that the media filters hide; 0
    // without a tag filter or without media filters.
    std::int64_t tagFilterHiddenFileCount() const override;

    // The tag clauses of the ids' names joined by " OR "; none without a name.
    std::optional<std::string> tagMomentsQuery(const std::vector<Uuid>& tagIDs) const override;
    // A tag filter, no Moment Watch shown, and a listed audio or video file
    // carrying a filter tag.
    bool canShowTaggedMoments() const override;
    // The saved search is kept, the scope is transcripts and the text is the
    // filter's query.
    bool isTagMomentsSearchActive() const override;
    // Searches the transcripts for the filter's tags, keeping the user's
    // search (once: entering twice returns to the first one).
    void showTaggedMoments() override;
    // Adds the tag to the filter when missing, then showTaggedMoments.
    void showTaggedMomentsForTag(const Uuid& tagID) override;
    // Back to the saved search while the tag query still shows (or the
    // filter is empty); otherwise the user's newer search stays.
    void showTaggedFiles() override;

    // Shows a tag's files: cancels the navigation still running, closes
    // Manage Tags and the tag sheet, takes the given folder or else the
    // tag's folders from the tag controller (none on failure), chooses one
    // off the main thread and, unless the user moved on (folder, load,
    // destination or search changed), navigates there when it is another
    // folder; then leaves a Moment Watch and the viewer, clears the search
    // and sets the filter to the tag. The finished navigation is recorded in
    // browserTagNavigation and announced by tagNavigationFinished; an ended
    // one only by the signal.
    void filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder = std::nullopt) override;
    // Whether something is at a path; production is QFileInfo::isDir (a
    // tag's folder that became a file is no folder to show).
    using PathExistence = std::function<bool(const std::string& path)>;
    static bool folderExists(const std::string& path);
    // The current folder first when it is a candidate (links resolved), then
    // the others in order; the first that exists, as a resolved folder, or
    // the current folder itself when that is it. None when none exists.
    // Throws CancellationError before and after each existence test.
    static std::optional<URL> chooseTaggedFolder(const URL& currentFolder, const std::vector<std::string>& candidates,
                                                 const PathExistence& exists, const std::stop_token& stop);
    // The same as the operation uses, for tests: the existence test of the
    // folder choice (folderExists when empty).
    void setTaggedFolderExistence(PathExistence exists) { m_taggedFolderExists = std::move(exists); }
    // A refresh of the folder's tags has been asked for and has not ended.
    bool isRefreshingFolderTags() const override { return m_isRefreshingFolderTags; }

    // Plays the file at the time: the audio or video viewer in front that
    // has it loaded (links resolved) seeks and plays; otherwise it opens
    // directly there, with its transcript flag from its sidecar.
    void seekMedia(const URL& media, double seconds) override;

    // What removing tags from the items would touch (folders and untagged
    // files left out).
    BrowserTagRemovalEligibility tagRemovalEligibility(const std::vector<FileItem>& items) const override;
    // The same for the selection (else the focused item); empty while a
    // viewer or a Moment Watch is shown.
    BrowserTagRemovalEligibility currentTagRemovalEligibility() override;
    // The tag controller's removals for the eligibility's files; done after.
    void removeFileTags(const BrowserTagRemovalEligibility& eligibility, std::function<void()> done = {}) override;
    void removeFileTagsAndMoments(const BrowserTagRemovalEligibility& eligibility,
                                  std::function<void()> done = {}) override;

    // ---- Tagged ranges of the open file and Moments at the playhead
    //      (tag_ranges.cpp, moment_edits.cpp)

    // What the tag commands act on: with a viewer open its file whole (none
    // for a folder); with a Moment Watch shown its selected Moments in match
    // order, each its tagged extent or else its range; otherwise the
    // selected items (else the focused one), folders dropped, each whole.
    std::vector<UserTagSelection> currentTagSelections() override;
    // The pending start's seconds when it belongs to this very path (no
    // normalisation); none for no file.
    std::optional<double> pendingTagRangeStartSeconds(const std::optional<URL>& media) const override;
    // The Moment key at the playhead: without a start of this file, stores
    // one there (clamped to 0, not a number as 0) and answers false; past
    // the start, clears it and opens the tag sheet for start ... playhead
    // with the host and answers true; at or before it, not a number or a
    // range that does not validate: tagRangeBoundaryMessage in
    // lastErrorMessage, the start kept, false.
    bool markTagRangeBoundary(const URL& media, const std::optional<Uuid>& presentationHost,
                              double playheadSeconds) override;
    // Tags the instant at the playhead (clamped to 0): the pending start is
    // cleared and the sheet opens for a zero-length range. An infinite
    // playhead does nothing.
    void tagAtPlayhead(const URL& media, const std::optional<Uuid>& presentationHost, double playheadSeconds) override;
    // "Move past the Moment start (00:05) before tagging the Moment."
    static std::string tagRangeBoundaryMessage(double startSeconds);
    // Loads the tagged ranges of the file for the viewers' lane: the running
    // load is cancelled; another file empties the list at once (the same
    // file keeps its ranges until the new ones arrive); no file or no tag
    // store empties it and forgets the file. The result is applied only
    // while the file is still the one asked for; a failure leaves the list.
    // clearsTagMatchRows (after a tag change) also drops the transcript's tag
    // decorations of that file so that they are rebuilt.
    void loadViewerTagRanges(const std::optional<URL>& media, bool clearsTagMatchRows) override;
    // A load of loadViewerTagRanges runs and has not ended.
    bool isLoadingViewerTagRanges() const override { return m_isLoadingViewerTagRanges; }
    // The ranges to draw on the file: viewerTagRanges while they are this
    // file's, else none.
    std::vector<ViewerTagRange> tagRangesForMedia(const std::optional<URL>& media) const override;

    static constexpr const char* kSetMomentStartToPlayheadTitle = "Set Moment Start to Playhead";
    static constexpr const char* kSetMomentEndToPlayheadTitle = "Set Moment End to Playhead";
    static constexpr const char* kSplitMomentAtPlayheadTitle = "Split Moment at Playhead";
    // The video or audio viewer's time and length while it shows the file
    // (paths compared with links resolved); none in any other mode.
    std::optional<ViewerPlaybackPosition> viewerPlaybackPosition(const std::optional<URL>& media) const override;
    // Whether the File menu's three commands apply to selectedInspectorMoment
    // at the playhead, by the tag controller's range rules.
    bool canSetMomentStartToPlayhead() const override;
    bool canSetMomentEndToPlayhead() const override;
    bool canSplitMomentAtPlayhead() const override;
    // The three commands. Each reads the playhead when it runs and does
    // nothing when its rule gives no range there any more (the menu may
    // have been built at another playhead); a trim moves the inspector's
    // selection to the trimmed range, a split clears it. Refusals and
    // failures are the tag controller's errorMessage. done (tests and tools)
    // runs once the edit has ended, at once when there was none to make.
    void setMomentStartToPlayhead(std::function<void()> done = {}) override;
    void setMomentEndToPlayhead(std::function<void()> done = {}) override;
    void splitMomentAtPlayhead(std::function<void()> done = {}) override;
    // Runs the edit with the selected Moment and the playhead read now;
    // nothing without either.
    using MomentEdit = std::function<void(TagsState& tags, const SelectedInspectorMoment& moment,
                                          const ViewerPlaybackPosition& position)>;
    void editSelectedMomentAtPlayhead(const MomentEdit& edit);

    // The clip request of a tag's ranges in one file: the ranges in order,
    // the stored export options with padding 0 (the clips cover exactly the
    // tagged seconds), not asking, no query. None for no ranges.
    std::optional<ClipExportRequest> tagRangesRequest(const URL& media, const std::vector<MomentInterval>& ranges,
                                                      bool merged) const override;
    // Separate clips of the ranges; when the service does not start them
    // its note (for instance kAlreadyRunningNote) becomes lastErrorMessage.
    // Nothing for no ranges.
    void exportTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) override;
    // The ranges as one merged output, through the merge review.
    void mergeTagRanges(const URL& media, const std::vector<MomentInterval>& ranges) override;
    // The tag's Moments in the file's folder: the browser goes to that
    // folder filtered by the tag, then (once the folder's tags are in)
    // the search shows the tag's Moments. done runs when it has ended.
    void showMomentsForTag(const Uuid& tagID, const URL& media, std::function<void()> done = {}) override;

    // Another tag filter (connected to the model's browserTagFilterChanged,
    // after the browser started over): the tagged-Moments search follows it
    // or lets go.
    void browserTagFilterDidChange(const std::vector<Uuid>& previous);

private:
    void tagHistoryStepRefused(bool redo);
    // A refresh's index stored, the badges patched, deleted tags pruned from the filter.
    void applyFolderTagIndex(FolderTagIndex index);

    DesktopState& m_desktop;
    FolderTagsModel& m_folderTagsModel;
    LocationsState& m_locations;
    MergeState& m_merge;
    MomentWatchesState& m_watches;
    ViewersState& m_viewers;
    Services m_services;
    Links m_links;

    std::stop_source m_folderTagsTask{std::nostopstate};             // the latest refresh
    std::stop_source m_taggedFolderNavigationTask{std::nostopstate};  // the latest navigation
    Property<std::vector<ViewerTagRange>> m_viewerTagRanges{*this, TagsProperty::viewerTagRanges};
    Property<std::optional<URL>> m_viewerTagRangesURL{*this, TagsProperty::viewerTagRangesURL};
    std::stop_source m_viewerTagRangesTask{std::nostopstate};  // the running range load
    bool m_isLoadingViewerTagRanges = false;
    Property<std::optional<PendingTagRangeStart>> m_pendingTagRangeStart{*this, TagsProperty::pendingTagRangeStart};
    Property<std::optional<SelectedInspectorMoment>> m_selectedInspectorMoment{
        *this, TagsProperty::selectedInspectorMoment};
    Property<std::optional<BrowserTagRemovalEligibility>> m_pendingTagAndMomentRemoval{
        *this, TagsProperty::pendingTagAndMomentRemoval};
    Property<bool> m_isManageTagsPresented{*this, TagsProperty::isManageTagsPresented, false};
    Property<std::string> m_manageTagsInitialFilter{*this, TagsProperty::manageTagsInitialFilter};
    Property<std::optional<BrowserTagNavigation>> m_browserTagNavigation{*this, TagsProperty::browserTagNavigation};
    Property<std::optional<TagHistoryFailure>> m_tagHistoryFailure{*this, TagsProperty::tagHistoryFailure};
    std::uint64_t m_tagNavigationGeneration = 0;  // the current navigation; older ones end quietly
    std::uint64_t m_folderTagsGeneration = 0;     // the current refresh; older ones end quietly
    PathExistence m_taggedFolderExists;           // none: folderExists
    bool m_isRefreshingFolderTags = false;
};

}  // namespace tovrin
