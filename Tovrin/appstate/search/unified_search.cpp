// Query submission and the unified search: which sections a text asks for,
// the tag-name lookup and the files' ranking with their generation checks,
// the sections and their entries under the filters, the group controls and
// whether the search can become a Moment Watch.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/search/search_tag_clause.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

// Busy covers the main search and the follow-up lookup of related results. A section can therefore
// list its exact results and still show the searching status while the related ones are being
// found.
bool isBusy(const TranscriptSearchController& search) {
    return search.isSearching() || search.isFindingRelated();
}

// Exact results come first and related ones after them, each in the controller's order. Nothing is
// deduplicated here.
std::vector<SearchResultFile> exactAndRelated(const TranscriptSearchController& search) {
    std::vector<SearchResultFile> results = search.results();
    results.insert(results.end(), search.relatedResults().begin(), search.relatedResults().end());
    return results;
}

// Signed counters wrap instead of overflowing.
std::int64_t wrappingIncrement(std::int64_t value) {
    // The detour through the unsigned type keeps the step defined at the largest value, which
    // becomes the smallest. That is enough for the generation, which is compared only for
    // equality.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1U);
}

// Builds a row for a hit that is the file itself, not a place inside it, hence the fixed match
// count of 1. Path and name are taken by value so that the ranking can move them in.
SearchResultFile fileResult(std::string path, std::string name, const std::string& folderPath) {
    SearchResultFile file;
    file.filePath = std::move(path);
    file.displayName = std::move(name);
    file.directoryPath = folderPath;
    file.matchCount = 1;
    return file;
}

}  // namespace

bool SearchState::isUnifiedSearchActive() const {
    return isUnifiedSearchScope() && !trimmedSearchText(searchText()).empty();
}

// Everything tied to the previous result list (selection, anchor, return folder, collapsed groups)
// is dropped before the new search starts, so no match ID of the old list outlives it.
void SearchState::submitSearch() {
    setSelectedSearchMatchID(std::nullopt);
    setSelectedSearchMatchIDs({});
    setSearchSelectionAnchorID(std::nullopt);
    setSearchReturnFolder(std::nullopt);
    setCollapsedUnifiedSearchGroups({});
    // The unified scope is tested first. A tag query goes to the transcript search even when the
    // scope is not transcripts, and what remains goes to submitVisualSearch, which does nothing
    // outside the images scope.
    if (isUnifiedSearchScope()) {
        refreshUnifiedSearch(false);
    } else if (searchScope() == SearchScope::transcripts || isTagQuerySearch()) {
        startTranscriptSearch(false);
    } else {
        submitVisualSearch(false);
    }
}

// The tags scope asks for the tags section alone and carries no plain text. In the other scopes
// the text itself decides the sections.
SearchState::UnifiedSearchPlan SearchState::unifiedSearchPlan(const std::string& text, SearchScope scope) {
    if (scope == SearchScope::tags) return {{SearchMatchType::tags}, std::nullopt};
    return UnifiedSearchSection::matchTypes(text);
}

// ---- Refresh

void SearchState::refreshUnifiedSearch(bool tagsChanged) {
    // With tagsChanged false this starts a new search and resets every section. With true it
    // reruns the tags section alone and leaves files, transcripts and visual results as they are.
    const UnifiedSearchPlan plan = unifiedSearchPlan();
    // A tag change matters only to an active search that has a tags section. Returning before the
    // counters move keeps a lookup already under way valid.
    if (tagsChanged && (!isUnifiedSearchActive() || !plan.types.contains(SearchMatchType::tags))) return;
    // Cancelling is not relied on alone: the request number moves with each refresh that gets
    // here, so a callback of an earlier lookup finds itself stale.
    m_unifiedTagTask.cancel();
    ++m_unifiedTagRequest;
    if (!tagsChanged) {
        // The generation moves only for a new search, since the file ranking compares it too.
        // Example: at generation 4 and request 7, a tag change makes the request 8 and leaves the
        // generation at 4, so a running ranking is still applied while the tag lookup of request 7
        // is dropped.
        m_unifiedTagGeneration = wrappingIncrement(m_unifiedTagGeneration);
        searchCalls().clear(SearchController::tagSearch);
        setUnifiedFileResults({});
        // The ranking is not started here. The flag keeps the files section in its searching
        // status until loadUnifiedFileResults delivers the rows.
        setUnifiedFilesLoading(isUnifiedSearchActive() && plan.types.contains(SearchMatchType::files));
    }
    // With no status of its own, the tags section falls back to the state of the tag search
    // controller.
    setUnifiedTagStatus(std::nullopt);
    // Reached only for a new search, because a tag change without an active search has returned
    // above. The tag search is already cleared by then, so the transcript and visual ones are what
    // is left to stop.
    if (!isUnifiedSearchActive()) {
        searchCalls().clear(SearchController::transcriptSearch);
        if (m_services.visualSearch) searchCalls().clear(SearchController::visualSearch);
        return;
    }
    const std::string& text = searchText();
    if (!tagsChanged) {
        // A section type that the new text no longer asks for is cleared, not just skipped;
        // otherwise its controller would keep the results of the previous text.
        if (plan.types.contains(SearchMatchType::transcripts))
            searchCalls().searchTranscripts(SearchController::transcriptSearch, text, m_links.searchFolderPath(),
                                            false);
        else
            searchCalls().clear(SearchController::transcriptSearch);
        // The plan's plain text must be present before it is dereferenced in the call. A folder
        // that is not enabled clears the visual search just as an unwanted section does.
        if (plan.types.contains(SearchMatchType::visual) && plan.plainText && isCurrentFolderVisualSearchEnabled() &&
            m_services.visualSearch)
            searchCalls().searchVisualText(*plan.plainText, m_locations.currentFolder(), visualCandidateKinds(), false,
                                           false);
        else if (m_services.visualSearch)
            searchCalls().clear(SearchController::visualSearch);
    }
    if (!plan.types.contains(SearchMatchType::tags)) return;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // A valid text with a tag clause is already a complete query and goes to the tag search
    // unchanged. Other texts, invalid ones included, go through the tag-name lookup, which turns
    // matching names into a query or reports the incomplete expression.
    if (parsed.kind == CanonicalSearchParseResult::Kind::valid && parsed.query->expression.containsTagClause()) {
        searchCalls().searchTranscripts(SearchController::tagSearch, text, m_links.searchFolderPath(), tagsChanged);
        return;
    }
    // On a tag change no searching status is set here, so the tags already listed are not
    // announced as a new search.
    if (!tagsChanged) setUnifiedTagStatus(std::string(kSearchingStatus));
    runUnifiedTagNameSearch(m_locations.currentFolder(), m_unifiedTagGeneration, text, tagsChanged,
                            m_unifiedTagRequest);
}

// ---- The tag-name lookup

void SearchState::runUnifiedTagNameSearch(URL folder, std::int64_t generation, std::string text, bool tagsChanged,
                                          std::uint64_t request) {
    // The store and the name read both answer later, when the state may be gone. The callbacks
    // hold this guarded pointer and test it before touching a member.
    const QPointer<SearchState> self(this);
    // Either counter moving on makes the lookup stale, and so does the end of the state.
    const auto isStale = [self, generation, request] {
        return !self || self->m_unifiedTagRequest != request || self->m_unifiedTagGeneration != generation;
    };
    // Checks staleness itself, so a late failure cannot put its status over a newer search. That
    // is why the callers below may use it without testing first.
    const auto unavailable = [self, isStale] {
        if (!isStale()) self->setUnifiedTagStatus(std::string(kTagsUnavailableStatus));
    };
    m_links.resolvedTagStore([self, folder = std::move(folder), generation, text = std::move(text), tagsChanged,
                              request, isStale, unavailable](std::shared_ptr<UserTagStore> store,
                                                              std::exception_ptr error) {
        if (!self) return;
        if (error || !store) {
            unavailable();
            return;
        }
        if (isStale()) return;
        // The resolved path is used twice: to read the names here and, through
        // applyUnifiedTagNames, as the folder of the tag search. Both then speak of the same
        // folder.
        std::string folderPath = resolvedPath(folder);
        // The job captures the store's shared pointer and the path, not the state, so the store
        // stays alive for the read whatever happens to the state meanwhile.
        auto names = launchFuture<std::vector<std::string>>(
            *self->m_services.searchWork, "appstate.unified-tag-names",
            [store, folderPath](std::stop_token) { return store->tagNamesInFolder(folderPath); }, self.data());
        continueOn(self.data(), names,
                   [self, generation, text, folderPath, tagsChanged, request, unavailable](
                       QFuture<std::vector<std::string>> done) {
                       if (!self) return;
                       // A read that throws and one that ends without a result both leave this
                       // empty and are reported as unavailable. An empty list is different: it is
                       // a successful read of a folder without tag names.
                       std::optional<std::vector<std::string>> read;
                       try {
                           read = firstResult(done);
                       } catch (...) {
                       }
                       if (!read) {
                           unavailable();
                           return;
                       }
                       self->applyUnifiedTagNames(std::move(*read), generation, text, folderPath, tagsChanged,
                                                  request);
                   });
    });
}

void SearchState::applyUnifiedTagNames(std::vector<std::string> names, std::int64_t generation, const std::string& text,
                                       const std::string& folderPath, bool tagsChanged, std::uint64_t request) {
    // Staleness is tested again because a new search or tag change may have come while the names
    // were being read.
    if (m_unifiedTagRequest != request || m_unifiedTagGeneration != generation) return;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // The text is parsed a second time here, since refreshUnifiedSearch sends invalid texts down
    // this path as well. The status is set without starting a tag search.
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid) {
        setUnifiedTagStatus(std::string(kIncompleteExpressionStatus));
        return;
    }
    // Each tag name is tested as if it were the name field of an item, so the expression's own
    // rules decide which names stay, not a plain substring test.
    std::erase_if(names, [&](const std::string& name) {
        return !matchesTexts(parsed.query->expression, {SearchQueryField::name}, {{SearchQueryField::name, name}});
    });
    // A name equal to the text (case ignored) first, the rest in the names' order.
    const std::string trimmed(trimmedSearchText(text));
    // The flag is false for a name equal to the text and true for the others, so false has to sort
    // first.
    std::vector<std::pair<bool, std::string>> keyed;
    keyed.reserve(names.size());
    // The comparison still sees the whole name: std::move is only a cast, and the string is moved
    // inside emplace_back, after both arguments have been evaluated.
    for (std::string& name : names)
        keyed.emplace_back(m_services.nameCollator->collate(name, trimmed) != 0, std::move(name));
    // Example: for the text "beach", the names "Old beach", "Beach" and "Beach house" get the
    // flags true, false and true, and end up as "Beach", "Beach house", "Old beach".
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return !a.first;
        return m_services.nameCollator->compare(a.second, b.second) < 0;
    });
    names.clear();
    for (auto& [inexact, name] : keyed) names.push_back(std::move(name));
    setUnifiedTagStatus(std::nullopt);
    // Without a matching name there is nothing to build a query from, so the tag search is cleared
    // and the section ends up empty.
    if (names.empty())
        searchCalls().clear(SearchController::tagSearch);
    else
        searchCalls().searchTranscripts(SearchController::tagSearch, tagNamesQueryText(names), folderPath,
                                                 tagsChanged);
}

// ---- The files section

std::vector<SearchResultFile> SearchState::rankUnifiedFileResults(std::vector<UnifiedFileCandidate> items,
                                                                  const std::string& folderPath, const std::string& text,
                                                                  const std::stop_token& stop) {
    // This runs on a worker, so it makes its own collator and does not share the state's.
    const FileNameCollator collator;
    const std::string trimmed(trimmedSearchText(text));
    std::vector<SearchResultFile> exact;
    std::vector<SearchResultFile> others;
    others.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The stop is polled at the first item and then once per stride. When the caller asked for
        // it, the continuation in loadUnifiedFileResults sees the same stop and discards this
        // empty list, so it is not shown as "no files".
        if (i % kRankingCancellationStride == 0 && stop.stop_requested()) return {};
        UnifiedFileCandidate& item = items[i];
        // The name must be compared before the next statement moves it out. Both lists keep the
        // incoming order: "a.jpg", "beach.jpg", "c.jpg" with the text "beach.jpg" become
        // "beach.jpg", "a.jpg", "c.jpg".
        const bool isExact = collator.collate(item.displayName, trimmed) == 0;
        SearchResultFile file = fileResult(std::move(item.path), std::move(item.displayName), folderPath);
        if (isExact) exact.push_back(std::move(file));
        else others.push_back(std::move(file));
    }
    if (exact.empty()) return others;
    exact.insert(exact.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return exact;
}

// Ranks the files the browser's own filter has already let through; no names are matched against
// the text here. The returned future ends after the rows have been set or dropped.
QFuture<void> SearchState::loadUnifiedFileResults(std::stop_token stop) {
    if (!isUnifiedSearchActive() || !unifiedSearchPlan().types.contains(SearchMatchType::files)) {
        setUnifiedFileResults({});
        return QtFuture::makeReadyFuture();
    }
    // Taken before the work starts, so the continuation can tell whether a new search began during
    // the ranking.
    const std::int64_t generation = m_unifiedTagGeneration;
    const std::vector<FileItem>& visible = m_browser.filteredItems();
    // A large folder's name search still runs: the section waits for a later call.
    if (m_browser.backgroundFolderSearch().pendingKey()) return QtFuture::makeReadyFuture();
    // Only the two texts cross to the ranking: the main thread copies no more.
    std::vector<UnifiedFileCandidate> items;
    items.reserve(visible.size());
    for (const FileItem& item : visible) items.push_back({item.url.string(), item.displayName});
    const URL folder = m_locations.currentFolder();
    const std::string folderPath = folder.string();
    std::string text = searchText();
    auto ranked = launchFuture<std::vector<SearchResultFile>>(
        *m_services.searchWork, "appstate.unified-file-ranking",
        [items = std::move(items), folderPath, text = std::move(text), stop](std::stop_token own) mutable {
            // Either the waiting caller or the state's shutdown stops it.
            std::stop_source both;
            // A stop callback runs at once if its token is already stopped, so a cancellation made
            // before the job began is caught at the first item. The callbacks are declared after
            // the source and destroyed before it.
            std::stop_callback fromCaller(stop, [&both] { both.request_stop(); });
            std::stop_callback fromOwner(own, [&both] { both.request_stop(); });
            return rankUnifiedFileResults(std::move(items), folderPath, text, both.get_token());
        },
        this);
    const QPointer<SearchState> self(this);
    return continueOn(this, ranked, [self, generation, folder, stop](QFuture<std::vector<SearchResultFile>> done) {
        if (!self || stop.stop_requested()) return;
        // The folder is compared as well because the rows carry its path; an equal generation says
        // nothing about the folder now on display.
        if (self->m_unifiedTagGeneration != generation || self->m_locations.currentFolder() != folder) return;
        std::optional<std::vector<SearchResultFile>> results;
        try {
            results = firstResult(done);
        } catch (...) {
            return;
        }
        if (!results || !self->isUnifiedSearchActive()) return;
        self->setUnifiedFilesLoading(false);
        self->setUnifiedFileResults(std::move(*results));
    });
}

// ---- Sections and entries

std::vector<UnifiedSearchSection> SearchState::unifiedSearchSections() const {
    // A section is made for each planned type even when it has no results, so that its status can
    // still be shown.
    const UnifiedSearchPlan plan = unifiedSearchPlan();
    std::vector<UnifiedSearchSection> sections;
    for (SearchMatchType type : plan.types) sections.push_back(makeUnifiedSearchSection(type, plan));
    return sections;
}

UnifiedSearchSection SearchState::makeUnifiedSearchSection(SearchMatchType type, const UnifiedSearchPlan& plan) const {
    UnifiedSearchSection section;
    section.type = type;
    switch (type) {
    case SearchMatchType::files:
        section.results = unifiedFileResults();
        // Files already ranked stay listed under the searching status. The browser's pending name
        // search counts too, because the ranking waits for it.
        if (unifiedFilesLoading() || m_browser.backgroundFolderSearch().pendingKey()) section.status = kSearchingStatus;
        break;
    case SearchMatchType::tags: {
        // The tag and transcript controllers are dereferenced without a null test, so both must be
        // set before sections are built. Only the visual one may be absent.
        const TranscriptSearchController& search = *m_services.tagSearch;
        // A new search hides the previous rows while it runs, but a refresh after a tag change
        // keeps them, so the list does not blink empty.
        if (!search.isSearching() || search.isRefreshing())
            section.results =
                UnifiedSearchSection::exactTagMatchesFirst(exactAndRelated(search), this->searchText());
        // The lookup's status wins over the controller's, as the controller may be idle while
        // names are still being read or could not be read.
        if (this->unifiedTagStatus()) section.status = this->unifiedTagStatus();
        else if (isBusy(search)) section.status = kSearchingStatus;
        else section.status = search.errorMessage();
        break;
    }
    case SearchMatchType::transcripts: {
        const TranscriptSearchController& search = *m_services.transcriptSearch;
        // Rows are hidden during the main search but shown while related results are still being
        // looked up.
        if (!search.isSearching()) section.results = exactAndRelated(search);
        if (isBusy(search)) section.status = kSearchingStatus;
        else section.status = search.errorMessage();
        break;
    }
    case SearchMatchType::visual:
        // Rows appear only once a query has completed. They are rebuilt from the result's path and
        // given the current folder as their directory.
        if (m_services.visualSearch && m_services.visualSearch->hasCompletedQuery()) {
            const std::string folderPath = m_locations.currentFolder().string();
            for (const VisualSearchResult& result : m_services.visualSearch->results())
                section.results.push_back(
                    fileResult(result.url.string(), result.url.filename().string(), folderPath));
        }
        // The order matters: the last two branches dereference the controller and so must follow
        // its null test. A text that is no plain description is reported first, since turning the
        // folder on would not help it.
        if (!plan.plainText) section.status = kPlainDescriptionStatus;
        else if (!isCurrentFolderVisualSearchEnabled()) section.status = kVisualSearchNotEnabledStatus;
        else if (!m_services.visualSearch) section.status = kVisualSearchUnavailableStatus;
        else if (m_services.visualSearch->isSearching()) section.status = kSearchingStatus;
        else section.status = m_services.visualSearch->errorMessage();
        break;
    }
    return section;
}

// Filters are applied to finished sections and remove rows only. A section whose rows are all
// filtered out stays, with its status.
std::vector<UnifiedSearchSection> SearchState::unifiedSearchEntries() const {
    std::vector<UnifiedSearchSection> sections = unifiedSearchSections();
    for (UnifiedSearchSection& section : sections)
        std::erase_if(section.results, [&](const SearchResultFile& file) { return !searchResultPassesFilters(file); });
    return sections;
}

// ---- Group controls

void SearchState::toggleUnifiedSearchGroup(SearchMatchType type) {
    // erase returns the number removed: 1 means the group was collapsed and is now open, 0 means
    // it was open and has to be inserted.
    editCollapsedUnifiedSearchGroups([type](std::set<SearchMatchType>& groups) {
        if (!groups.erase(type)) groups.insert(type);
    });
}

void SearchState::selectUnifiedSearchFilter(std::optional<SearchMatchType> type) {
    setUnifiedSearchFilter(type);
    // Choosing a type also opens its group, or the filter would show a closed one. Clearing the
    // filter leaves the groups as they are, and an open group causes no edit.
    if (!type || !collapsedUnifiedSearchGroups().contains(*type)) return;
    editCollapsedUnifiedSearchGroups([type](std::set<SearchMatchType>& groups) { groups.erase(*type); });
}

// The compiler serves as the test: its result is thrown away, and an exception means the text
// cannot become a watch. Blank text is refused before it gets that far.
bool SearchState::canSaveSearchAsMomentWatch() const {
    if (m_locations.isMomentWatchDestination() || searchScope() != SearchScope::transcripts) return false;
    if (trimmedSearchText(searchText()).empty()) return false;
    try {
        compileMomentWatchQuery(searchText());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tovrin
