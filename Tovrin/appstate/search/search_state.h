#pragma once
// Search as the window drives it: the text and scope and which search a
// change of them reaches (the unified, transcript or visual search), the
// search field's focus requests, the unified search's results and status,
// the result rows' selection and navigation list, the evidence log, and
// Visual Search per folder (the enabled folders, searches by reference with
// the confirmation that turns a folder on, the tag eligibility of the
// candidates), the unified search's runs and sections, the result rows with
// their selection, opening and stepping through them, and what the selected
// rows stand for as clips and as a merge. Above the browser and the merge;
// the browser's selection and viewer mode, the tags and the state's own
// navigation and direct opening come through links.
//
//   SearchState search(window, desktop, locations, viewers, intelligence, browser, merge, services, links);
//   search.setSearchText("tag:holiday beach");   // routed to the transcript search
//   search.findVisuallySimilar(image, MediaKind::image, false);
//   search.selectAllSearchMatches(ids);          // then mergeSelectedSearchMatches(options, false)
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(SearchProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/folder_intelligence_wake_calls.h"
#include "Tovrin/appstate/search/search_controller_calls.h"
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/searchevidence/search_evidence.h"
#include "Tovrin/search/search_match_type.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_combination.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinInteractionTypes/search_scope.h"
#include "Tovrin/appstate/search/search_values.h"

#include <QFuture>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovrin {

class ImageFileChooser;

class BrowserState;
class FileNameCollator;
class IntelligenceState;
class ImageEmbeddingService;
class LibraryStore;
class LocationsState;
class MergeState;
class MomentWatchController;
class OutputDestinationService;
class TranscriptSearchController;
class UserTagStore;
class ViewersState;
class VisualSearchController;
class DesktopState;
class WindowState;
struct UserTagArchive;

class SearchState final : public SearchModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    // Visual Search's candidates with the (links resolved) paths of their files.
    using VisualTagCandidates = std::unordered_map<ImageVectorSubject, std::string>;

    struct Services {
        // The state's transcript and tag searches; required.
        TranscriptSearchController* transcriptSearch = nullptr;
        TranscriptSearchController* tagSearch = nullptr;
        // Absent when Visual Search is unavailable.
        std::shared_ptr<VisualSearchController> visualSearch;
        std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
        // Required.
        std::shared_ptr<MomentWatchController> momentWatches;
        // Absent: the features of the library store are off.
        std::shared_ptr<LibraryStore> libraryStore;
        OutputDestinationService* outputDestinations = nullptr;
        // Where the library reads and writes of Visual Search and the unified
        // search's tag-name lookup and ranking run; required.
        TaskLauncher* searchWork = nullptr;
        // The state's one order of names (the tag names' order); required.
        const FileNameCollator* nameCollator = nullptr;
    };
    // What the browser, the tags and the rest of the state give the search.
    struct Links {
        // The mode the window shows and the browser's media filters.
        std::function<ViewerMode()> viewerMode;
        std::function<const std::set<MediaFilter>&()> mediaFilters;
        // The focused item (the detached item while one is shown).
        std::function<std::optional<FileItem>()> selectedItem;
        // The listing recomputed on its next read; the selection kept to what is listed.
        std::function<void()> invalidateFilteredItems;
        std::function<void()> reconcileBrowserSelection;
        // The background folder search's results start over.
        std::function<void()> invalidateFolderSearchResults;
        // The searched folder: the current folder with its links resolved.
        std::function<std::string()> searchFolderPath;
        // The tag data changed: the tagged ranges of the open file and the folder's tags reloaded.
        std::function<void()> reloadTags;
        std::function<const UserTagArchive&()> userTags;
        // The tag database's store, once resolved (the unified search's tag names).
        std::function<void(UserTagController::StoreResult done)> resolvedTagStore;
        // The current folder's tags and the browser's tag filter (the rows' filter).
        std::function<const std::map<std::string, FolderItemTags>&()> folderTags;
        std::function<const std::vector<Uuid>&()> browserTagFilter;
        // An opened result: a folder navigated to, a file shown directly in its viewer.
        std::function<QFuture<void>(const QUrl& url)> navigateToLocation;
        std::function<void(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript)>
            openDirectViewer;
        // The visual results' order back to similarity, ascending.
        std::function<void()> resetVisualResultSort;
        // Nothing selected, the current folder's browser scrolled to the top.
        std::function<void()> resetBrowserToTop;
        std::function<void()> goBackFromViewer;
        // After a change of the enabled folders (the listing's intelligence flags).
        std::function<void(const std::set<std::string>& previous)> visualSearchEnabledDirectoriesChanged;
    };

    SearchState(WindowState& window, DesktopState& desktop, SearchQuery& query, LocationsState& locations,
                ViewersState& viewers, IntelligenceState& intelligence, BrowserState& browser, MergeState& merge,
                Services services, Links links, QObject* parent = nullptr);
    ~SearchState() override;

    // ---- Search text, scope and the field's focus
    //
    // The query holds them (query/search_query.h); these read and write it
    // for the callers that reach it through the search.

    SearchQuery& query() const { return m_query; }
    const std::string& searchText() const { return m_query.searchText(); }
    void setSearchText(std::string value) { m_query.setSearchText(std::move(value)); }
    SearchScope searchScope() const { return m_query.searchScope(); }
    void setSearchScope(SearchScope value) { m_query.setSearchScope(value); }
    Property<std::string>& bindableSearchText() { return m_query.bindableSearchText(); }
    Property<SearchScope>& bindableSearchScope() { return m_query.bindableSearchScope(); }
    std::int64_t browserSearchFocusRequest() const { return m_query.browserSearchFocusRequest(); }
    void setBrowserSearchFocusRequest(std::int64_t value) { m_query.setBrowserSearchFocusRequest(value); }
    std::int64_t acknowledgedBrowserSearchFocusRequest() const { return m_query.acknowledgedBrowserSearchFocusRequest(); }
    void setAcknowledgedBrowserSearchFocusRequest(std::int64_t value)
        { m_query.setAcknowledgedBrowserSearchFocusRequest(value); }
    // In the browser at a folder or a Moment Watch, browserSearchFocusRequest
    // grows by one; otherwise (a viewer open) nothing.
    void requestBrowserSearchFocus() override;
    // The search field took focus for that request: remembered when it is the
    // newest request and not yet acknowledged; a stale one changes nothing.
    void acknowledgeBrowserSearchFocusRequest(std::int64_t request) override;

    // ---- Result rows, their selection and the navigation list

    const std::optional<SearchNavigationContext>& searchNavigation() const { return m_searchNavigation.get(); }
    void setSearchNavigation(std::optional<SearchNavigationContext> value) { m_searchNavigation.set(std::move(value)); }
    const std::optional<std::string>& selectedSearchMatchID() const override { return m_selectedSearchMatchID.get(); }
    void setSelectedSearchMatchID(std::optional<std::string> value) override
        { m_selectedSearchMatchID.set(std::move(value)); }
    const std::set<std::string>& selectedSearchMatchIDs() const override { return m_selectedSearchMatchIDs.get(); }
    void setSelectedSearchMatchIDs(std::set<std::string> value) override
        { m_selectedSearchMatchIDs.set(std::move(value)); }
    template <typename Edit>
    void editSelectedSearchMatchIDs(Edit&& edit) {
        m_selectedSearchMatchIDs.edit(std::forward<Edit>(edit));
    }
    const std::optional<std::string>& searchSelectionAnchorID() const override { return m_searchSelectionAnchorID; }
    void setSearchSelectionAnchorID(std::optional<std::string> id) override
        { m_searchSelectionAnchorID = std::move(id); }
    // The folder a search's opened result returns to.
    const std::optional<URL>& searchReturnFolder() const { return m_searchReturnFolder; }
    void setSearchReturnFolder(std::optional<URL> folder) { m_searchReturnFolder = std::move(folder); }
    // The opened match's file and the tag labels of its transcript rows (a
    // search result's or a Moment Watch match's); cleared when the folder
    // changes or the file's tags do.
    const std::optional<std::string>& tagMatchTranscriptPath() const { return m_tagMatchTranscriptPath.get(); }
    void setTagMatchTranscriptPath(std::optional<std::string> value) { m_tagMatchTranscriptPath.set(std::move(value)); }
    const std::vector<UserTagTranscriptDecoration>& tagMatchTranscriptRows() const
        { return m_tagMatchTranscriptRows.get(); }
    void setTagMatchTranscriptRows(std::vector<UserTagTranscriptDecoration> value)
        { m_tagMatchTranscriptRows.set(std::move(value)); }

    // ---- Unified search's results and status

    bool unifiedFilesLoading() const override { return m_unifiedFilesLoading.get(); }
    void setUnifiedFilesLoading(bool value) override { m_unifiedFilesLoading.set(value); }
    const std::vector<SearchResultFile>& unifiedFileResults() const override { return m_unifiedFileResults.get(); }
    void setUnifiedFileResults(std::vector<SearchResultFile> value) override
        { m_unifiedFileResults.set(std::move(value)); }
    bool visualDropImagesOnly() const override { return m_visualDropImagesOnly.get(); }
    void setVisualDropImagesOnly(bool value) override { m_visualDropImagesOnly.set(value); }
    const std::optional<std::string>& unifiedTagStatus() const override { return m_unifiedTagStatus.get(); }
    void setUnifiedTagStatus(std::optional<std::string> value) override { m_unifiedTagStatus.set(std::move(value)); }
    const std::optional<SearchMatchType>& unifiedSearchFilter() const override { return m_unifiedSearchFilter.get(); }
    void setUnifiedSearchFilter(std::optional<SearchMatchType> value) override
        { m_unifiedSearchFilter.set(std::move(value)); }
    const std::set<SearchMatchType>& collapsedUnifiedSearchGroups() const override
        { return m_collapsedUnifiedSearchGroups.get(); }
    void setCollapsedUnifiedSearchGroups(std::set<SearchMatchType> value) override
        { m_collapsedUnifiedSearchGroups.set(std::move(value)); }
    template <typename Edit>
    void editCollapsedUnifiedSearchGroups(Edit&& edit) {
        m_collapsedUnifiedSearchGroups.edit(std::forward<Edit>(edit));
    }

    // ---- Query submission and unified search (unified_search.cpp)
    //
    // In the all and tags scopes one list in sections by match type: the
    // folder's files by name, tags, transcripts and visual matches. The tag
    // section's lookup of matching tag names and the files' ranking run as
    // tasks whose late answers compare against unifiedTagGeneration.

    using UnifiedSearchPlan = UnifiedSearchSection::MatchTypes;
    // Status texts of the sections.
    static constexpr const char* kSearchingStatus = "Searching\u2026";
    static constexpr const char* kIncompleteExpressionStatus = "Complete the search expression";
    static constexpr const char* kTagsUnavailableStatus = "Tags are unavailable";
    static constexpr const char* kPlainDescriptionStatus = "Use a plain description for Visual search";
    static constexpr const char* kVisualSearchNotEnabledStatus = "Visual Search is not enabled for this folder";
    static constexpr const char* kVisualSearchUnavailableStatus = "Visual Search is unavailable";
    // The items the ranking checks for cancellation between.
    static constexpr std::size_t kRankingCancellationStride = 1024;

    // The scope is all or tags and the text, trimmed, is not empty.
    bool isUnifiedSearchActive() const override;
    // The match selection reset, then the current scope's search started
    // afresh for the current folder (also after a folder load).
    void submitSearch() override;
    // The sections a text asks for in a scope, and the visual text: tags
    // alone in the tags scope, else the text's match types. Pure.
    static UnifiedSearchPlan unifiedSearchPlan(const std::string& text, SearchScope scope);
    UnifiedSearchPlan unifiedSearchPlan() const override { return unifiedSearchPlan(searchText(), searchScope()); }
    // The unified searches (re)started; tagsChanged re-runs only the tag
    // part after a change of the tag data, keeping the generation.
    void refreshUnifiedSearch(bool tagsChanged) override;
    std::int64_t unifiedTagGeneration() const override { return m_unifiedTagGeneration; }
    // The files section from the browser's visible items, ranked off the
    // main thread (cancellation checked every 1,024 items); a result whose
    // generation or folder changed meanwhile, or whose caller stopped, is
    // dropped. Finishes once applied or dropped.
    QFuture<void> loadUnifiedFileResults(std::stop_token stop = {}) override;
    // What the ranking needs of a visible item, copied on the main thread.
    struct UnifiedFileCandidate {
        std::string path;
        std::string displayName;
    };
    // The ranking itself: one SearchResultFile per item (folder path as given),
    // names equal to the text (case ignored) first; empty when stopped.
    static std::vector<SearchResultFile> rankUnifiedFileResults(std::vector<UnifiedFileCandidate> items,
                                                                const std::string& folderPath,
                                                                const std::string& text, const std::stop_token& stop);
    // The plan's sections in type order, with results and status.
    std::vector<UnifiedSearchSection> unifiedSearchSections() const override;
    UnifiedSearchSection makeUnifiedSearchSection(SearchMatchType type, const UnifiedSearchPlan& plan) const override;
    // The sections narrowed by the media filters and the browser tag filter.
    std::vector<UnifiedSearchSection> unifiedSearchEntries() const override;
    void toggleUnifiedSearchGroup(SearchMatchType type) override;
    void selectUnifiedSearchFilter(std::optional<SearchMatchType> type) override;
    // In the transcripts scope, not at a Moment Watch, a text that compiles as a watch rule.
    bool canSaveSearchAsMomentWatch() const override;

    // ---- Search results: rows and their selection (search_results.cpp),
    //      opening and stepping (search_navigation.cpp), clips and merge
    //      (search_merge.cpp)
    //
    // Every row has a stable identity (SearchMatch::id()) under which the
    // selection is kept while the results refresh; the rows are derived anew
    // on every call, never cached.

    static constexpr const char* kUnmergeableSearchMatchesMessage =
        "Select videos, audio files, or images; documents and other files cannot be merged.";
    static constexpr const char* kNoPlayableSearchRangeMessage =
        "One or more selected Moments has no playable range. Refresh the results and try again.";

    // The rows on display: in unified search the sections of
    // unifiedSearchSections (only the chosen one when unifiedSearchFilter is
    // set) as exact rows of their type; otherwise the transcript search's
    // exact results, then its related ones, without a type. Both narrowed
    // by the media filters and the browser tag filter.
    std::vector<SearchMatch> displayedSearchMatches() const override;
    // The rows of the files that pass the media and tag filters: one per
    // hit (related when a transcripts row's path and segment are among the
    // transcript search's related hits), one whole-file row for a file
    // without hits.
    std::vector<SearchMatch> searchMatchEntries(const std::vector<SearchResultFile>& results,
                                                SearchMatch::Channel channel,
                                                std::optional<SearchMatchType> type) const override;
    // The same over given related keys ("path#segment") and file test. Pure.
    static std::vector<SearchMatch> searchMatchRows(const std::vector<SearchResultFile>& results,
                                                    SearchMatch::Channel channel, std::optional<SearchMatchType> type,
                                                    const std::unordered_set<std::string>& relatedKeys,
                                                    const std::function<bool(const SearchResultFile&)>& passes);
    // Whether a result file passes the media filters (its listed kind, else
    // its path's) and the browser tag filter (any of the tags, by folderTags).
    bool searchResultPassesFilters(const SearchResultFile& file) const override;
    // The displayed rows whose id is selected, in display order.
    std::vector<SearchMatch> selectedSearchMatches() const override;
    // A row click: the gesture of the modifiers applied by the sticky
    // selection reducer over ordered (the displayed ids), written back as
    // selection, anchor, focus. Shift with an arrow key passes Shift alone.
    void updateSearchMatchSelection(const std::string& clicked, const std::vector<std::string>& ordered,
                                    Qt::KeyboardModifiers modifiers) override;
    // An arrow key without Shift: focus and anchor move to the row, which
    // becomes the selection unless two or more rows are selected.
    void focusSearchMatch(const std::string& id) override;
    // Select All over the displayed ids, inside "SelectAllMatches": the first
    // becomes anchor and focus; none clears the anchor and keeps the focus.
    void selectAllSearchMatches(const std::vector<std::string>& ids) override;
    // The displayed ids changed: the selection keeps only those (announced
    // even when nothing went) and a vanished anchor is cleared.
    void retainSearchMatchSelection(const std::vector<std::string>& ids) override;
    // The query behind the selection: the tag search's last completed query
    // when every selected row is a tag row, else the search text in unified
    // search, else the transcript search's last completed query; trimmed,
    // none when empty.
    std::optional<std::string> selectedMatchesQuery() const override;
    // The same rule over given rows (the selection, in display order).
    std::optional<std::string> searchMatchesQuery(const std::vector<SearchMatch>& rows) const override;

    // Opens a transcript result with its navigation list (the exact and
    // related results) positioned at the entry; the focus is the opened
    // row's own id (rowID; the entry's occurrence key when not given).
    QFuture<void> openTranscriptSearchResult(const SearchNavigationEntry& entry,
                                             std::optional<std::string> rowID = std::nullopt) override;
    // A result's file: missing shows "Item Unavailable" and drops the
    // viewers' pending seeks; a folder is browsed without the search's
    // navigation and way back; a file opens directly at the stop's start,
    // its tag rows decorated and the transcript panel shown when the stop
    // has a start and transcript text.
    QFuture<void> openSearchMatch(const SearchNavigationEntry& entry);
    // The viewer's Next (+1) and Previous (-1): not handled in the browser or
    // without a navigation list; handled without moving at either end (no
    // wrap); else the position moves, the focus follows the row and the
    // result opens in a task. Asked after the Moment playlist and the Moment
    // Watch results, before the folder.
    bool stepSearchNavigation(int offset);
    // A file left the folder: its stops go, the position keeps to the stop it
    // was on (or the nearest), no stop left clears the list.
    void removeSearchNavigationEntries(const std::string& path);
    // The list without the path's stops; none when nothing remains. Pure.
    static std::optional<SearchNavigationContext> searchNavigationWithout(const SearchNavigationContext& context,
                                                                          const std::string& path);

    // The clip ranges the selection stands for, inside "MergePreparation":
    // each video or audio row with a hit, padded unless it keeps exact
    // bounds (a tag row, or any row when the query selects by tag),
    // clamped to its file and joined per file.
    std::vector<SourceClipRanges> mergeWindowsForSelectedMatches(double paddingSeconds) override;
    // The same over given rows (the selection, in display order).
    std::vector<SourceClipRanges> searchMatchClipRanges(const std::vector<SearchMatch>& rows,
                                                        double paddingSeconds) override;
    // The ranges of rows, in order, with whether an untyped row keeps exact bounds. Pure.
    static std::vector<SelectedSearchMatch> selectedSearchMatchRanges(const std::vector<SearchMatch>& rows,
                                                                      bool querySelectsByTag);
    // Whether the query compiles as a transcript query with a tag clause. Pure.
    static bool querySelectsByTag(const std::string& query);
    // The selected rows' images, each once, in order.
    std::vector<URL> selectedSearchMatchImageURLs() const override;
    static std::vector<URL> searchMatchImageURLs(const std::vector<SearchMatch>& rows);
    // A whole-file merge item for a video or audio row without a hit (or with
    // a whole-file tag hit), once per URL (used collects them); none else. Pure.
    static std::optional<FileItem> wholeFileItemForSearchMatch(const SearchMatch& row, std::set<URL>& used);
    // An image row, a whole-file row, or a hit row whose file kept a range.
    static bool searchMatchHasPlayableRange(const SearchMatch& row, const std::set<std::string>& wholeFilePaths,
                                            const std::set<std::string>& rangedPaths);
    // The Merge action on the selection: a document, other file or folder
    // refuses it, a row without a playable range too (lastErrorMessage);
    // else its whole files are prepared and the merge review presented. The
    // options carry the mode, the two flags and the padding.
    void mergeSelectedSearchMatches(const ClipExportOptions& options, bool forceAsk) override;
    // The same over given rows (the selection, in display order).
    void mergeSearchMatches(const std::vector<SearchMatch>& rows, const ClipExportOptions& options,
                            bool forceAsk) override;
    // The merge's preparation: dropped while one runs, else the whole-file
    // items prepared (fetched, measured) and finishSearchMatchMerge called.
    void prepareSearchMatchMerge(std::vector<FileItem> wholeFileItems, std::vector<SourceClipRanges> clipRanges,
                                 std::vector<URL> imageURLs, std::vector<URL> selectedURLs,
                                 const ClipExportOptions& options, bool forceAsk, std::optional<std::string> query);
    // Prepared items, ranges, images and the selection's order to inputs,
    // then the review; an item that cannot be an input shows its refusal.
    void finishSearchMatchMerge(const std::vector<FileItem>& items, const std::vector<SourceClipRanges>& clipRanges,
                                const std::vector<URL>& imageURLs, const std::vector<URL>& selectedURLs,
                                const ClipExportOptions& options, bool forceAsk, const std::optional<std::string>& query);

    // ---- Routing (search_routing.cpp)
    //
    // The searchText and searchScope follow-ups route each change: the all
    // and tags scopes to the unified search, the transcripts scope and any
    // tag query to the transcript search, the images scope to the visual
    // text search; the folder scope only refilters the listing. Each does
    // nothing when the value did not change.

    // The text parses and has a tag clause; in the images scope it must
    // also be tag-only. Pure.
    static bool isTagQueryText(const std::string& text, SearchScope scope);
    // compileTranscriptQuery accepts it, it has a tag clause and every
    // clause is on a name, a path or a tag. Pure.
    static bool isTagOnlyQueryText(const std::string& text);
    // In the folder scope a tag query's bare words become name clauses
    // (canonical text); otherwise the text unchanged. Pure.
    static std::string transcriptQueryText(const std::string& text, SearchScope scope);
    bool isTagQuerySearch() const override { return isTagQueryText(m_query.searchText(), m_query.searchScope()); }
    bool isTagOnlySearch() const override { return isTagOnlyQueryText(m_query.searchText()); }
    std::string transcriptQueryText() const override
        { return transcriptQueryText(m_query.searchText(), m_query.searchScope()); }
    // The search scope is all or tags.
    bool isUnifiedSearchScope() const override;
    // The browser shows the folder's own listing: in the browser, at a folder,
    // in the folder scope or the all scope with no text (untrimmed).
    bool isShowingFolderListing() const override;
    // The current scope's transcript search for the searched folder.
    void startTranscriptSearch(bool refresh);
    // What the services' callbacks run while the state lives (tools and tests
    // call them too): a corpus change (every phase to the Moment Watches, a
    // settled one re-runs the search), a settled embedding back-fill, a tag
    // change and new visual results.
    void transcriptCorpusDidChange(const TranscriptCorpusChange& change);
    void embeddingBackfillDidSettle();
    void tagsDidChange() override;
    void visualResultsDidChange();
    // Where the routing's calls go; none puts the state's own controllers back.
    void setSearchControllerCalls(std::shared_ptr<SearchControllerCalls> calls) { m_searchCalls = std::move(calls); }
    // The installed calls, else the state's controllers.
    SearchControllerCalls& searchCalls();

    // ---- Visual Search per folder (visual_search.cpp)

    static constexpr const char* kVisualSearchChangeFailure = "Visual Search could not be changed for this folder.";

    // The installed chooser's dialog; a chosen file searches by image, a
    // cancel focuses the search field. Nothing without a chooser.
    void chooseImageForVisualSearch() override;
    void setImageFileChooser(std::shared_ptr<ImageFileChooser> chooser) { m_imageFileChooser = std::move(chooser); }
    const std::shared_ptr<ImageFileChooser>& imageFileChooser() const { return m_imageFileChooser; }

    const std::set<std::string>& visualSearchEnabledDirectories() const
        { return m_visualSearchEnabledDirectories.get(); }
    void setVisualSearchEnabledDirectories(std::set<std::string> value)
        { m_visualSearchEnabledDirectories.set(std::move(value)); }
    const std::optional<URL>& pendingVisualSearchEnableDirectory() const override
        { return m_pendingVisualSearchEnableDirectory.get(); }
    void setPendingVisualSearchEnableDirectory(std::optional<URL> value)
        { m_pendingVisualSearchEnableDirectory.set(std::move(value)); }
    const std::optional<PendingVisualSearchRequest>& pendingVisualSearchRequest() const override
        { return m_pendingVisualSearchRequest.get(); }
    void setPendingVisualSearchRequest(std::optional<PendingVisualSearchRequest> value) override
        { m_pendingVisualSearchRequest.set(std::move(value)); }

    // Images alone when a dropped reference searches images only; otherwise
    // images and videos as the media filters allow (both when unfiltered).
    std::set<MediaKind> visualSearchCandidateKinds() const override;
    std::set<VisualEmbeddingCandidateKind> visualCandidateKinds() const override;
    // In the images scope with a visual search controller: the current visual
    // query again for the current folder and candidate kinds. Otherwise nothing.
    void submitVisualSearch(bool preservesPresentation) override;
    // The images scope's text to the visual search, ordered by similarity.
    void startVisualTextSearch() override;
    // The enabled folders read again from the library (none without one).
    QFuture<void> reloadVisualSearchEnabledDirectories();
    // At a folder whose canonical path has Visual Search on.
    bool isCurrentFolderVisualSearchEnabled() const override;
    bool canFindVisuallySimilar(MediaKind kind) const override;
    // Find Visually Similar for an image or video: runs now in a folder with
    // Visual Search, else waits for the confirmation. Finishes once run or deferred.
    QFuture<void> findVisuallySimilar(const URL& source, MediaKind kind, bool returnsFromViewer) override;
    bool canFindVisuallySimilarToSelection() const override;
    QFuture<void> findVisuallySimilarToSelection() override;
    // An image file chosen or dropped on the search field (still images
    // only in the all scope).
    QFuture<void> searchVisuallyByImage(const URL& image) override;
    void runVisualSearchRequest(const PendingVisualSearchRequest& request) override;
    void performVisualSearchRequest(const PendingVisualSearchRequest& request) override;
    // Asks to turn Visual Search on for the folder, or turns it off at once.
    QFuture<void> toggleFolderVisualSearch(const URL& folder) override;
    // The confirmation's texts.
    std::string visualSearchEnableTitle() const;
    std::string visualSearchEnableButtonTitle() const;
    std::string visualSearchEnableMessage() const;
    // The user confirmed: the folder turned on, then the pending request run once.
    QFuture<void> confirmVisualSearchEnable();
    // Records the capability for the folder (links resolved, its locator and
    // identity), reloads the enabled folders and wakes the observation and
    // the indexing (or, turning on with scanImmediately, reconciles the
    // folder now). False with kVisualSearchChangeFailure in lastErrorMessage.
    QFuture<bool> setVisualSearchEnabled(const URL& folder, bool enabled, bool scanImmediately);
    // Fresh visual results of the current folder: nothing selected, scrolled to the top.
    void resetBrowserForVisualResults() override;
    // Where the wake-ups go; none puts the state's own back.
    void setFolderIntelligenceWakeCalls(std::shared_ptr<FolderIntelligenceWakeCalls> calls)
        { m_folderIntelligenceWakeCalls = std::move(calls); }
    // The wake-ups after a capability change or a reconnection: roots, then embeddings.
    QFuture<void> wakeFolderIntelligence();

    // ---- Visual Search tag eligibility (visual_tag_eligibility.cpp)

    // The candidates whose files carry the tags as the combination asks:
    // made off the main thread on work (the store from makeStore, the scope's
    // verified sources, their files located now); a whole-file tag admits
    // every candidate of its file, a range those whose finite time t has
    // lower <= t < upper. Chosen tags follow their redirects; no tags admit
    // every located candidate. Fails through the future with UserTagError
    // invalidSource without makeStore, else with what the store throws.
    static QFuture<ImageVectorSubjectSet> visualSearchTagEligibility(
        TaskLauncher& work, UserTagController::StoreFactory makeStore, VisualTagCandidates candidates,
        std::string scopePath, std::set<Uuid> tagIDs, UserTagCombination combination);
    // The same on the calling thread over an open store (tools, tests). Throws
    // what the store throws, CancellationError when stopped.
    static ImageVectorSubjectSet eligibleVisualCandidates(const UserTagStore& store,
                                                          const VisualTagCandidates& candidates,
                                                          const std::string& scopePath, const std::set<Uuid>& tagIDs,
                                                          UserTagCombination combination,
                                                          const std::stop_token& stop = {});

    // ---- The evidence log (search_evidence.cpp)

    static constexpr const char* kSearchEvidenceBaseName = "Search Evidence";
    static constexpr const char* kNoAvailableEvidenceNameMessage = "Evidence export failed: no available filename.";

    // The evidence log of the entries to the transcript-export destination
    // of "Search Evidence" in the current folder: under its first free name
    // (written to a partial file and moved, never replacing one), or where
    // the save chooser answers. Revealed once written. Failures: TVR-EXP-0001
    // (destination) and TVR-EXP-0004 (write) reported, their texts and no
    // free name in lastErrorMessage. The result: the written file, none when
    // nothing was written.
    QFuture<std::optional<std::filesystem::path>> exportSearchEvidence(std::vector<SearchEvidenceEntry> entries,
                                                                       SearchEvidenceLogFormat format) override;
    enum class SearchEvidenceFailureRow { destination = 1, written };
    static TovrinFailure searchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error);
    // Runs on the writer between the free name's choice and the move (tests).
    void setSearchEvidenceBeforeCommit(std::function<void(const std::filesystem::path& planned)> hook)
        { m_searchEvidenceBeforeCommit = std::move(hook); }

    // The query's text and scope assigned (connected to textAssigned and
    // scopeAssigned): each routes the search when the value changed.
    void searchTextDidSet(const std::string& previous);
    void searchScopeDidSet(const SearchScope& previous);

private:
    void visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous);
    // The text or scope change's route: true when the unified or the
    // transcript search took it, false when the folder or images branch did.
    bool routeSearch();
    FolderIntelligenceWakeCalls& folderIntelligenceWakeCalls();
    QFuture<void> requestVisualSearchByReference(const URL& source, MediaKind kind, bool returnsFromViewer,
                                                 bool imagesOnly, std::optional<double> videoTime);
    void reportSearchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error);
    void runUnifiedTagNameSearch(URL folder, std::int64_t generation, std::string text, bool tagsChanged,
                                 std::uint64_t request);
    void applyUnifiedTagNames(std::vector<std::string> names, std::int64_t generation, const std::string& text,
                              const std::string& folderPath, bool tagsChanged, std::uint64_t request);

    WindowState& m_window;
    DesktopState& m_desktop;
    SearchQuery& m_query;
    LocationsState& m_locations;
    ViewersState& m_viewers;
    IntelligenceState& m_intelligence;
    BrowserState& m_browser;
    MergeState& m_merge;
    Services m_services;
    Links m_links;

    Property<std::optional<SearchNavigationContext>> m_searchNavigation{*this, SearchProperty::searchNavigation};
    Property<std::optional<std::string>> m_selectedSearchMatchID{*this, SearchProperty::selectedSearchMatchID};
    Property<std::set<std::string>> m_selectedSearchMatchIDs{*this, SearchProperty::selectedSearchMatchIDs};
    std::optional<std::string> m_searchSelectionAnchorID;
    std::optional<URL> m_searchReturnFolder;
    Property<bool> m_unifiedFilesLoading{*this, SearchProperty::unifiedFilesLoading, false};
    Property<std::vector<SearchResultFile>> m_unifiedFileResults{*this, SearchProperty::unifiedFileResults};
    Property<bool> m_visualDropImagesOnly{*this, SearchProperty::visualDropImagesOnly, false};
    Property<std::optional<std::string>> m_unifiedTagStatus{*this, SearchProperty::unifiedTagStatus};
    Property<std::optional<SearchMatchType>> m_unifiedSearchFilter{*this, SearchProperty::unifiedSearchFilter};
    Property<std::set<SearchMatchType>> m_collapsedUnifiedSearchGroups{*this,
                                                                       SearchProperty::collapsedUnifiedSearchGroups};
    Property<std::set<std::string>> m_visualSearchEnabledDirectories{
        *this, SearchProperty::visualSearchEnabledDirectories, {},
        followUp(this, &SearchState::visualSearchEnabledDirectoriesDidSet)};
    Property<std::optional<URL>> m_pendingVisualSearchEnableDirectory{
        *this, SearchProperty::pendingVisualSearchEnableDirectory};
    Property<std::optional<PendingVisualSearchRequest>> m_pendingVisualSearchRequest{
        *this, SearchProperty::pendingVisualSearchRequest};
    Property<std::optional<std::string>> m_tagMatchTranscriptPath{*this, SearchProperty::tagMatchTranscriptPath};
    Property<std::vector<UserTagTranscriptDecoration>> m_tagMatchTranscriptRows{
        *this, SearchProperty::tagMatchTranscriptRows};

    // The unified search's runs: a newer refresh makes an older tag-name
    // lookup stale, a new generation every late answer of the old one.
    TaskHandle m_unifiedTagTask;
    std::int64_t m_unifiedTagGeneration{0};
    std::uint64_t m_unifiedTagRequest{0};
    Signposter m_searchSelectionSignposter{"com.tovrin.mac", "SearchSelectionPerformance"};
    // What the opened row's id holds before the stop's occurrence key (a
    // unified section's "transcripts:"), so a step focuses the shown row.
    std::string m_searchNavigationRowPrefix;

    std::shared_ptr<SearchControllerCalls> m_searchCalls;  // none: the state's own controllers
    std::shared_ptr<FolderIntelligenceWakeCalls> m_folderIntelligenceWakeCalls;
    std::function<void(const std::filesystem::path&)> m_searchEvidenceBeforeCommit;
    std::shared_ptr<ImageFileChooser> m_imageFileChooser;
};

}  // namespace tovrin
