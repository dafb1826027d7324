#pragma once
// The search as the views and the areas above see it: the unified search's
// results and sections, the selection of matches, merging and exporting the
// selected matches, and Visual Search by a reference image or file. The text
// and scope are the query's (query/search_query.h). SearchState implements
// it; a view takes a SearchModel& and includes this header only.
//
//   search.updateSearchMatchSelection(clicked, ordered, modifiers);
//   binder.bind(this, search, {SearchProperty::selectedSearchMatchIDs}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"

#include <QFuture>
#include <QtCore/qnamespace.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

enum class MediaKind;
enum class SearchEvidenceLogFormat;
enum class SearchMatchType;
enum class VisualEmbeddingCandidateKind;
struct ClipExportOptions;
struct PendingVisualSearchRequest;
struct SearchEvidenceEntry;
struct SourceClipRanges;

// The ids changed() carries (this area's from 9001; the areas' ids are distinct).
struct SearchProperty {
    enum Id : PropertyId {
        searchText = 9001,
        searchScope,
        browserSearchFocusRequest,
        acknowledgedBrowserSearchFocusRequest,
        searchNavigation,
        selectedSearchMatchID,
        selectedSearchMatchIDs,
        unifiedFilesLoading,
        unifiedFileResults,
        visualDropImagesOnly,
        unifiedTagStatus,
        unifiedSearchFilter,
        collapsedUnifiedSearchGroups,
        visualSearchEnabledDirectories,
        pendingVisualSearchEnableDirectory,
        pendingVisualSearchRequest,
        tagMatchTranscriptPath,
        tagMatchTranscriptRows,
    };
};

class SearchModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using UnifiedSearchPlan = UnifiedSearchSection::MatchTypes;

    // ---- Focus of the search field (the counters are the query's)
    virtual void requestBrowserSearchFocus() = 0;
    virtual void acknowledgeBrowserSearchFocusRequest(std::int64_t request) = 0;

    // ---- The selection of matches
    virtual const std::optional<std::string>& selectedSearchMatchID() const = 0;
    virtual void setSelectedSearchMatchID(std::optional<std::string> value) = 0;
    virtual const std::set<std::string>& selectedSearchMatchIDs() const = 0;
    virtual void setSelectedSearchMatchIDs(std::set<std::string> value) = 0;
    virtual const std::optional<std::string>& searchSelectionAnchorID() const = 0;
    virtual void setSearchSelectionAnchorID(std::optional<std::string> id) = 0;

    // ---- The unified search
    virtual bool unifiedFilesLoading() const = 0;
    virtual void setUnifiedFilesLoading(bool value) = 0;
    virtual const std::vector<SearchResultFile>& unifiedFileResults() const = 0;
    virtual void setUnifiedFileResults(std::vector<SearchResultFile> value) = 0;
    virtual bool visualDropImagesOnly() const = 0;
    virtual void setVisualDropImagesOnly(bool value) = 0;
    virtual const std::optional<std::string>& unifiedTagStatus() const = 0;
    virtual void setUnifiedTagStatus(std::optional<std::string> value) = 0;
    virtual const std::optional<SearchMatchType>& unifiedSearchFilter() const = 0;
    virtual void setUnifiedSearchFilter(std::optional<SearchMatchType> value) = 0;
    virtual const std::set<SearchMatchType>& collapsedUnifiedSearchGroups() const = 0;
    virtual void setCollapsedUnifiedSearchGroups(std::set<SearchMatchType> value) = 0;
    virtual bool isUnifiedSearchActive() const = 0;
    virtual void submitSearch() = 0;
    // The plan of the query's text and scope.
    virtual UnifiedSearchPlan unifiedSearchPlan() const = 0;
    virtual void refreshUnifiedSearch(bool tagsChanged) = 0;
    virtual std::int64_t unifiedTagGeneration() const = 0;
    virtual QFuture<void> loadUnifiedFileResults(std::stop_token stop = {}) = 0;
    virtual std::vector<UnifiedSearchSection> unifiedSearchSections() const = 0;
    virtual UnifiedSearchSection makeUnifiedSearchSection(SearchMatchType type, const UnifiedSearchPlan& plan) const = 0;
    virtual std::vector<UnifiedSearchSection> unifiedSearchEntries() const = 0;
    virtual void toggleUnifiedSearchGroup(SearchMatchType type) = 0;
    virtual void selectUnifiedSearchFilter(std::optional<SearchMatchType> type) = 0;
    virtual bool canSaveSearchAsMomentWatch() const = 0;
    // The tags changed: what the search shows of them follows.
    virtual void tagsDidChange() = 0;

    // ---- The matches shown and selected
    virtual std::vector<SearchMatch> displayedSearchMatches() const = 0;
    virtual std::vector<SearchMatch> searchMatchEntries(const std::vector<SearchResultFile>& results,
                                                        SearchMatch::Channel channel,
                                                        std::optional<SearchMatchType> type) const = 0;
    virtual bool searchResultPassesFilters(const SearchResultFile& file) const = 0;
    virtual std::vector<SearchMatch> selectedSearchMatches() const = 0;
    virtual void updateSearchMatchSelection(const std::string& clicked, const std::vector<std::string>& ordered,
                                            Qt::KeyboardModifiers modifiers) = 0;
    virtual void focusSearchMatch(const std::string& id) = 0;
    virtual void selectAllSearchMatches(const std::vector<std::string>& ids) = 0;
    virtual void retainSearchMatchSelection(const std::vector<std::string>& ids) = 0;
    virtual std::optional<std::string> selectedMatchesQuery() const = 0;
    virtual std::optional<std::string> searchMatchesQuery(const std::vector<SearchMatch>& rows) const = 0;
    virtual QFuture<void> openTranscriptSearchResult(const SearchNavigationEntry& entry,
                                                     std::optional<std::string> rowID = std::nullopt) = 0;
    virtual bool isTagQuerySearch() const = 0;
    virtual bool isTagOnlySearch() const = 0;
    virtual std::string transcriptQueryText() const = 0;
    virtual bool isUnifiedSearchScope() const = 0;
    virtual bool isShowingFolderListing() const = 0;

    // ---- Merging the selected matches
    virtual std::vector<SourceClipRanges> mergeWindowsForSelectedMatches(double paddingSeconds) = 0;
    virtual std::vector<SourceClipRanges> searchMatchClipRanges(const std::vector<SearchMatch>& rows,
                                                                double paddingSeconds) = 0;
    virtual std::vector<URL> selectedSearchMatchImageURLs() const = 0;
    virtual void mergeSelectedSearchMatches(const ClipExportOptions& options, bool forceAsk) = 0;
    virtual void mergeSearchMatches(const std::vector<SearchMatch>& rows, const ClipExportOptions& options,
                                    bool forceAsk) = 0;

    // ---- Visual Search by reference
    virtual void chooseImageForVisualSearch() = 0;
    virtual const std::optional<PendingVisualSearchRequest>& pendingVisualSearchRequest() const = 0;
    virtual void setPendingVisualSearchRequest(std::optional<PendingVisualSearchRequest> value) = 0;
    virtual std::set<MediaKind> visualSearchCandidateKinds() const = 0;
    virtual std::set<VisualEmbeddingCandidateKind> visualCandidateKinds() const = 0;
    virtual void submitVisualSearch(bool preservesPresentation) = 0;
    virtual void startVisualTextSearch() = 0;
    virtual bool canFindVisuallySimilar(MediaKind kind) const = 0;
    virtual QFuture<void> findVisuallySimilar(const URL& source, MediaKind kind, bool returnsFromViewer) = 0;
    virtual bool canFindVisuallySimilarToSelection() const = 0;
    virtual QFuture<void> findVisuallySimilarToSelection() = 0;
    virtual QFuture<void> searchVisuallyByImage(const URL& image) = 0;

    // ---- Visual Search per folder
    // The folder waiting for the user's confirmation to turn it on.
    virtual const std::optional<URL>& pendingVisualSearchEnableDirectory() const = 0;
    virtual bool isCurrentFolderVisualSearchEnabled() const = 0;
    // Asks to turn Visual Search on for the folder, or turns it off at once.
    virtual QFuture<void> toggleFolderVisualSearch(const URL& folder) = 0;
    virtual void runVisualSearchRequest(const PendingVisualSearchRequest& request) = 0;
    virtual void performVisualSearchRequest(const PendingVisualSearchRequest& request) = 0;
    virtual void resetBrowserForVisualResults() = 0;

    // ---- Evidence
    // The written file; none when nothing was written.
    virtual QFuture<std::optional<std::filesystem::path>> exportSearchEvidence(
        std::vector<SearchEvidenceEntry> entries, SearchEvidenceLogFormat format) = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin
