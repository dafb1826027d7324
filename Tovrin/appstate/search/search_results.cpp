// The rows of the search results and their selection: the displayed rows
// with their identities under the media and tag filters, the click rules
// through the sticky selection reducer, focus, Select All, the pruning to
// the displayed rows and the query the selection stands for.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

// Turns the files found by the searches into rows and keeps the selected rows, the anchor and the
// focus in step with them. displayedSearchMatches chooses the result lists, searchMatchEntries
// adds the filters and the related keys, and searchMatchRows makes the rows, anew on each call.
// The selection is stored as row ids, so selectedSearchMatches compares them with fresh rows, and
// selectedMatchesQuery derives the query from what remains. searchHitKey joins path and segment
// index, so that a hit can be recognised in another result list.
std::string searchHitKey(const std::string& path, std::int64_t segmentIndex) {
    return path + "#" + std::to_string(segmentIndex);
}

}  // namespace

// ---- Rows

bool SearchState::searchResultPassesFilters(const SearchResultFile& file) const {
    // Both filters must pass, and an empty filter lets everything through.
    if (!m_links.mediaFilters().empty() && !m_browser.pathMatchesMediaFilters(file.filePath)) return false;
    const std::vector<Uuid>& tagFilter = m_links.browserTagFilter();
    if (tagFilter.empty()) return true;
    const std::map<std::string, FolderItemTags>& tags = m_links.folderTags();
    const auto found = tags.find(file.filePath);
    // A file with no entry in the tag map fails as soon as a tag filter is set.
    return found != tags.end() && BrowserState::carriesAnyTag(found->second, tagFilter);
}

// A file gives one row for each hit, or a single row without a segment when it has none: files
// with 0 and 3 hits make 4 rows. The order of files and hits is kept.
std::vector<SearchMatch> SearchState::searchMatchRows(const std::vector<SearchResultFile>& results,
                                                      SearchMatch::Channel channel, std::optional<SearchMatchType> type,
                                                      const std::unordered_set<std::string>& relatedKeys,
                                                      const std::function<bool(const SearchResultFile&)>& passes) {
    std::vector<SearchMatch> rows;
    for (const SearchResultFile& file : results) {
        // An empty function means no filter at all.
        if (passes && !passes(file)) continue;
        if (file.segmentHits.empty()) {
            rows.push_back({file, std::nullopt, channel, type});
            continue;
        }
        // Every row holds its file, hits and all, as the row type is made.
        for (const SearchResultSegment& hit : file.segmentHits) {
            // The channel is decided hit by hit, so one file can give both kinds of row: with hits
            // 2 and 5 and only the key of 5 in relatedKeys, the first keeps the given channel and
            // the second becomes related.
            const bool related =
                !relatedKeys.empty() && relatedKeys.contains(searchHitKey(file.filePath, hit.segmentIndex));
            rows.push_back({file, hit, related ? SearchMatch::Channel::related : channel, type});
        }
    }
    return rows;
}

std::vector<SearchMatch> SearchState::searchMatchEntries(const std::vector<SearchResultFile>& results,
                                                         SearchMatch::Channel channel,
                                                         std::optional<SearchMatchType> type) const {
    std::unordered_set<std::string> relatedKeys;
    // Only the transcripts section needs the keys, as its rows all come in as exact. For other
    // types the set stays empty and the lookup is skipped.
    if (type == SearchMatchType::transcripts)
        for (const SearchResultFile& file : m_services.transcriptSearch->relatedResults())
            for (const SearchResultSegment& hit : file.segmentHits)
                relatedKeys.insert(searchHitKey(file.filePath, hit.segmentIndex));
    return searchMatchRows(results, channel, type, relatedKeys,
                           [this](const SearchResultFile& file) { return searchResultPassesFilters(file); });
}

std::vector<SearchMatch> SearchState::displayedSearchMatches() const {
    if (!isUnifiedSearchActive()) {
        std::vector<SearchMatch> rows =
            searchMatchEntries(m_services.transcriptSearch->results(), SearchMatch::Channel::exact, std::nullopt);
        // Related rows follow the exact ones, the same order of lists that
        // openTranscriptSearchResult gives to Next and Previous.
        std::vector<SearchMatch> related = searchMatchEntries(m_services.transcriptSearch->relatedResults(),
                                                              SearchMatch::Channel::related, std::nullopt);
        rows.insert(rows.end(), std::make_move_iterator(related.begin()), std::make_move_iterator(related.end()));
        return rows;
    }
    // Without a chosen type every section contributes, in section order.
    const std::optional<SearchMatchType>& chosen = unifiedSearchFilter();
    std::vector<SearchMatch> rows;
    // The sections unfiltered: searchMatchEntries applies the filters once.
    for (const UnifiedSearchSection& section : unifiedSearchSections()) {
        if (chosen && *chosen != section.type) continue;
        std::vector<SearchMatch> part = searchMatchEntries(section.results, SearchMatch::Channel::exact, section.type);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return rows;
}

// The rows come back in displayed order, not in the order of the id set, and an id whose row is
// filtered out yields nothing. The early return spares building the rows for an empty selection.
std::vector<SearchMatch> SearchState::selectedSearchMatches() const {
    const std::set<std::string>& selected = selectedSearchMatchIDs();
    if (selected.empty()) return {};
    std::vector<SearchMatch> rows = displayedSearchMatches();
    std::erase_if(rows, [&](const SearchMatch& row) { return !selected.contains(row.id()); });
    return rows;
}

// ---- Selection

void SearchState::updateSearchMatchSelection(const std::string& clicked, const std::vector<std::string>& ordered,
                                             Qt::KeyboardModifiers modifiers) {
    using Reducer = StickySelectionReducer;
    // The reducer works on selection, anchor and focus as one value, so a click is worked out in
    // full before the first of the three properties is written back.
    Reducer::State<std::string> state{selectedSearchMatchIDs(), searchSelectionAnchorID(),
                                      selectedSearchMatchID()};
    state = Reducer::reduce(clicked, ordered, std::move(state), selectionGesture(modifiers));
    setSelectedSearchMatchIDs(std::move(state.selected));
    setSearchSelectionAnchorID(std::move(state.anchor));
    setSelectedSearchMatchID(std::move(state.focus));
}

// Focus and anchor move in any case. A selection of several rows is kept, while one of a single
// row or none follows the focus.
void SearchState::focusSearchMatch(const std::string& id) {
    setSelectedSearchMatchID(id);
    setSearchSelectionAnchorID(id);
    if (selectedSearchMatchIDs().size() > 1) return;
    setSelectedSearchMatchIDs({id});
}

void SearchState::selectAllSearchMatches(const std::vector<std::string>& ids) {
    SignpostIntervalState interval = m_searchSelectionSignposter.beginInterval("SelectAllMatches");
    setSelectedSearchMatchIDs(std::set<std::string>(ids.begin(), ids.end()));
    // With no rows the anchor goes but the focused id is left as it was; otherwise the first row
    // becomes both anchor and focus.
    if (ids.empty()) {
        setSearchSelectionAnchorID(std::nullopt);
    } else {
        setSearchSelectionAnchorID(ids.front());
        setSelectedSearchMatchID(ids.front());
    }
    m_searchSelectionSignposter.endInterval("SelectAllMatches", interval);
}

// Prunes the selection and the anchor to the given ids. The focused id is not touched, even when
// its row is gone.
void SearchState::retainSearchMatchSelection(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> shown(ids.begin(), ids.end());
    // Announced even when nothing was pruned: the view re-reads its rows.
    editSelectedSearchMatchIDs([&](std::set<std::string>& selected) {
        std::erase_if(selected, [&](const std::string& id) { return !shown.contains(id); });
    });
    if (searchSelectionAnchorID() && !shown.contains(*searchSelectionAnchorID()))
        setSearchSelectionAnchorID(std::nullopt);
}

std::optional<std::string> SearchState::selectedMatchesQuery() const {
    return searchMatchesQuery(selectedSearchMatches());
}

std::optional<std::string> SearchState::searchMatchesQuery(const std::vector<SearchMatch>& selected) const {
    // all_of is true for an empty range, so without the first test an empty selection would count
    // as tag rows.
    const bool allTags = !selected.empty() && std::all_of(selected.begin(), selected.end(), [](const SearchMatch& row) {
        return row.type == SearchMatchType::tags;
    });
    // Rows that are all of the tags type stand for the last query the tag search completed. A mix
    // of tag and transcript rows in unified search takes the text in the field, and outside it the
    // transcript search's last completed query is used.
    const std::string& source = allTags                   ? m_services.tagSearch->lastCompletedQuery()
                                : isUnifiedSearchActive() ? searchText()
                                                          : m_services.transcriptSearch->lastCompletedQuery();
    const std::string_view trimmed = trimmedSearchText(source);
    if (trimmed.empty()) return std::nullopt;
    // trimmed is only a view into the source string, so the caller gets a copy of its own.
    return std::string(trimmed);
}

}  // namespace tovrin
