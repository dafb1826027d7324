// Query submission and the unified search: which sections a text asks for,
// the tag-name lookup and the files' ranking with their generation checks,
// the sections and their entries under the filters, the group controls and
// whether the search can become a Moment Watch.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/search/search_tag_clause.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

// Turns the search text into sections for files, tags, transcripts and visual matches, and keeps
// late answers from overwriting newer ones. submitSearch or a tag change leads to
// refreshUnifiedSearch, which starts the searches the plan asks for; loadUnifiedFileResults ranks
// the files separately. The tag lookup passes through the tag store and a worker before it becomes
// a search of its own. Two counters tie these steps together: the generation marks a new query,
// the request marks any newer tag lookup. The sections are not stored but built from the current
// state when they are asked for.
bool isBusy(const TranscriptSearchController& search) {
    return search.isSearching() || search.isFindingRelated();
}

// Exact results come before related ones, and each group keeps its order.
std::vector<SearchResultFile> exactAndRelated(const TranscriptSearchController& search) {
    std::vector<SearchResultFile> results = search.results();
    results.insert(results.end(), search.relatedResults().begin(), search.relatedResults().end());
    return results;
}

SearchResultFile fileResult(std::string path, std::string name, const std::string& folderPath) {
    SearchResultFile file;
    file.filePath = std::move(path);
    file.displayName = std::move(name);
    file.directoryPath = folderPath;
    // A file found by name or image has no matches within it to count, so the entry itself counts
    // as one.
    file.matchCount = 1;
    return file;
}

}  // namespace

// Text made only of spaces counts as no search, because it is trimmed before the test.
bool AppState::isUnifiedSearchActive() const {
    return search().isUnifiedSearchScope() && !trimmedSearchText(search().searchText()).empty();
}

void AppState::submitSearch() {
    // Selection, anchor, return folder and collapsed groups belong to the previous query, so they
    // are reset before any new search starts.
    search().setSelectedSearchMatchID(std::nullopt);
    search().setSelectedSearchMatchIDs({});
    search().setSearchSelectionAnchorID(std::nullopt);
    search().setSearchReturnFolder(std::nullopt);
    search().setCollapsedUnifiedSearchGroups({});
    if (search().isUnifiedSearchScope()) {
        refreshUnifiedSearch(false);
    } else if (search().searchScope() == SearchScope::transcripts || search().isTagQuerySearch()) {
        search().startTranscriptSearch(false);
    } else {
        search().submitVisualSearch(false);
    }
}

AppState::UnifiedSearchPlan AppState::unifiedSearchPlan(const std::string& text, SearchScope scope) {
    // The tags scope asks for one section and gives no plain text, so a plan from it can never
    // start a visual search.
    if (scope == SearchScope::tags) return {{SearchMatchType::tags}, std::nullopt};
    return UnifiedSearchSection::matchTypes(text);
}

// ---- Refresh

void AppState::refreshUnifiedSearch(bool tagsChanged) {
    const UnifiedSearchPlan plan = unifiedSearchPlan();
    // A tag change concerns only the tags section. Without an active search that shows tags there
    // is nothing to renew, and the other sections keep their results.
    if (tagsChanged && (!isUnifiedSearchActive() || !plan.types.contains(SearchMatchType::tags))) return;
    m_unifiedTagTask.cancel();
    // The request rises on each refresh that gets this far, the generation only for a new query.
    // With generation 4 and request 7, a tag change gives 4 and 8: a tag lookup still running for
    // request 7 is dropped, while a file ranking started under generation 4 is still accepted.
    ++m_unifiedTagRequest;
    if (!tagsChanged) {
        m_unifiedTagGeneration = wrappingIncrement(m_unifiedTagGeneration);
        search().searchCalls().clear(SearchController::tagSearch);
        search().setUnifiedFileResults({});
        // The flag is raised here, but the ranking is started elsewhere: loadUnifiedFileResults
        // lowers it when it delivers.
        search().setUnifiedFilesLoading(isUnifiedSearchActive() && plan.types.contains(SearchMatchType::files));
    }
    search().setUnifiedTagStatus(std::nullopt);
    // Only a full refresh can get here, as a tag change has already returned. The tag search was
    // cleared above, so the transcript and visual searches are what is left to clear.
    if (!isUnifiedSearchActive()) {
        search().searchCalls().clear(SearchController::transcriptSearch);
        if (m_visualSearch) search().searchCalls().clear(SearchController::visualSearch);
        return;
    }
    const std::string& text = search().searchText();
    if (!tagsChanged) {
        if (plan.types.contains(SearchMatchType::transcripts))
            search().searchCalls().searchTranscripts(SearchController::transcriptSearch, text, searchFolderPath(),
                                                     false);
        else
            search().searchCalls().clear(SearchController::transcriptSearch);
        // A visual search needs plain text, a folder enabled for it and an existing controller. If
        // one is lacking, the old visual results are cleared, provided there is a controller to
        // clear.
        if (plan.types.contains(SearchMatchType::visual) && plan.plainText &&
            search().isCurrentFolderVisualSearchEnabled() && m_visualSearch)
            search().searchCalls().searchVisualText(*plan.plainText, locations().currentFolder(),
                                                    search().visualCandidateKinds(), false, false);
        else if (m_visualSearch)
            search().searchCalls().clear(SearchController::visualSearch);
    }
    if (!plan.types.contains(SearchMatchType::tags)) return;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // Text with a tag clause already says which tags it wants and is searched as it stands. Other
    // text, even text that does not parse, goes to the name lookup, where applyUnifiedTagNames
    // reports an incomplete expression.
    if (parsed.kind == CanonicalSearchParseResult::Kind::valid && parsed.query->expression.containsTagClause()) {
        search().searchCalls().searchTranscripts(SearchController::tagSearch, text, searchFolderPath(), tagsChanged);
        return;
    }
    // After a tag change no searching status is set, so the section does not announce a new search
    // for a text that has not changed.
    if (!tagsChanged) search().setUnifiedTagStatus(std::string(kSearchingStatus));
    runUnifiedTagNameSearch(locations().currentFolder(), m_unifiedTagGeneration, text, tagsChanged,
                            m_unifiedTagRequest);
}

// ---- The tag-name lookup

void AppState::runUnifiedTagNameSearch(URL folder, std::int64_t generation, std::string text, bool tagsChanged,
                                       std::uint64_t request) {
    const QPointer<AppState> self(this);
    // The lookup waits twice, for the store and for the names, so the answer may arrive after the
    // state is gone or a newer request has begun. The state's existence is tested first, before
    // its counters are read.
    const auto isStale = [self, generation, request] {
        return !self || self->m_unifiedTagRequest != request || self->m_unifiedTagGeneration != generation;
    };
    const auto unavailable = [self, isStale] {
        if (!isStale()) self->search().setUnifiedTagStatus(std::string(kTagsUnavailableStatus));
    };
    m_userTags->resolvedStore([self, folder = std::move(folder), generation, text = std::move(text), tagsChanged,
                               request, isStale, unavailable](std::shared_ptr<UserTagStore> store,
                                                               std::exception_ptr error) {
        if (!self) return;
        if (error || !store) {
            unavailable();
            return;
        }
        if (isStale()) return;
        // The same resolved path serves both the reading of the names and the later search, so the
        // two cover the same folder.
        std::string folderPath = resolvedPath(folder);
        // The worker captures the shared pointer to the store, which keeps the store alive until
        // the read is done.
        auto names = launchFuture<std::vector<std::string>>(
            self->m_searchWork, "appstate.unified-tag-names",
            [store, folderPath](std::stop_token) { return store->tagNamesInFolder(folderPath); }, self.data());
        continueOn(self.data(), names,
                   [self, generation, text, folderPath, tagsChanged, request, unavailable](
                       QFuture<std::vector<std::string>> done) {
                       if (!self) return;
                       std::optional<std::vector<std::string>> read;
                       // An exception from the read leaves the optional empty, and the lookup then
                       // ends with the unavailable status, unless it has become stale.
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

void AppState::applyUnifiedTagNames(std::vector<std::string> names, std::int64_t generation, const std::string& text,
                                    const std::string& folderPath, bool tagsChanged, std::uint64_t request) {
    // Checked again, because a newer query or tag change may have come in while the worker read
    // the names.
    if (m_unifiedTagRequest != request || m_unifiedTagGeneration != generation) return;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid) {
        search().setUnifiedTagStatus(std::string(kIncompleteExpressionStatus));
        return;
    }
    // The expression is tested against the tag's name alone, so names that do not satisfy it are
    // dropped before sorting.
    std::erase_if(names, [&](const std::string& name) {
        return !matchesTexts(parsed.query->expression, {SearchQueryField::name}, {{SearchQueryField::name, name}});
    });
    // A name equal to the text (case ignored) first, the rest in the names' order.
    const std::string trimmed(trimmedSearchText(text));
    std::vector<std::pair<bool, std::string>> keyed;
    keyed.reserve(names.size());
    // The flag is true for an inexact name. std::move is only a cast here: the comparison has
    // finished before the pair takes the string over.
    for (std::string& name : names) keyed.emplace_back(m_nameCollator.collate(name, trimmed) != 0, std::move(name));
    // For the text "cat" and the names "Cats", "cat" and "Art", the flags are true, false and
    // true. "cat" therefore comes first, followed by "Art" and "Cats".
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return !a.first;
        return m_nameCollator.compare(a.second, b.second) < 0;
    });
    names.clear();
    for (auto& [inexact, name] : keyed) names.push_back(std::move(name));
    // The lookup's own status must go before the search starts, because makeUnifiedSearchSection
    // prefers it to the status of the tag search and would go on showing it.
    search().setUnifiedTagStatus(std::nullopt);
    // With no name left there is no query to build, so the tag results are emptied instead.
    if (names.empty())
        search().searchCalls().clear(SearchController::tagSearch);
    else
        search().searchCalls().searchTranscripts(SearchController::tagSearch, tagNamesQueryText(names), folderPath,
                                                 tagsChanged);
}

// ---- The files section

std::vector<SearchResultFile> AppState::rankUnifiedFileResults(std::vector<UnifiedFileCandidate> items,
                                                               const std::string& folderPath, const std::string& text,
                                                               const std::stop_token& stop) {
    // Ranking runs on a worker, so it builds its own collator instead of using the state's member.
    const FileNameCollator collator;
    const std::string trimmed(trimmedSearchText(text));
    std::vector<SearchResultFile> exact;
    std::vector<SearchResultFile> others;
    others.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The stop request is looked at for the first item and then once per stride. A cancelled
        // run returns an empty list, not a partial one.
        if (i % kRankingCancellationStride == 0 && stop.stop_requested()) return {};
        UnifiedFileCandidate& item = items[i];
        // The comparison must come first, because the next line moves the display name away.
        const bool isExact = collator.collate(item.displayName, trimmed) == 0;
        SearchResultFile file = fileResult(std::move(item.path), std::move(item.displayName), folderPath);
        if (isExact) exact.push_back(std::move(file));
        else others.push_back(std::move(file));
    }
    // Both groups keep the order of the input: for the text "a.mov", the files b.mov, a.mov, c.mov
    // become a.mov, b.mov, c.mov.
    if (exact.empty()) return others;
    exact.insert(exact.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return exact;
}

QFuture<void> AppState::loadUnifiedFileResults(std::stop_token stop) {
    if (!isUnifiedSearchActive() || !unifiedSearchPlan().types.contains(SearchMatchType::files)) {
        search().setUnifiedFileResults({});
        return QtFuture::makeReadyFuture();
    }
    // Taken before the work starts, so that the continuation can tell whether a new query has
    // replaced this one.
    const std::int64_t generation = m_unifiedTagGeneration;
    const std::vector<FileItem>& visible = browser().filteredItems();
    // A large folder's name search still runs: the section waits for a later call.
    if (browser().backgroundFolderSearch().pendingKey()) return QtFuture::makeReadyFuture();
    // Only the two texts cross to the ranking: the main thread copies no more.
    std::vector<UnifiedFileCandidate> items;
    items.reserve(visible.size());
    for (const FileItem& item : visible) items.push_back({item.url.string(), item.displayName});
    const URL folder = locations().currentFolder();
    const std::string folderPath = folder.string();
    std::string text = search().searchText();
    auto ranked = launchFuture<std::vector<SearchResultFile>>(
        m_searchWork, "appstate.unified-file-ranking",
        [items = std::move(items), folderPath, text = std::move(text), stop](std::stop_token own) mutable {
            // Either the waiting caller or the state's shutdown stops it.
            std::stop_source both;
            // The callbacks must stay in scope until the ranking returns, for their destruction
            // ends the forwarding. If a token was already stopped, its callback runs at once and
            // the ranking ends at its first check.
            std::stop_callback fromCaller(stop, [&both] { both.request_stop(); });
            std::stop_callback fromOwner(own, [&both] { both.request_stop(); });
            return rankUnifiedFileResults(std::move(items), folderPath, text, both.get_token());
        },
        this);
    const QPointer<AppState> self(this);
    return continueOn(this, ranked, [self, generation, folder, stop](QFuture<std::vector<SearchResultFile>> done) {
        if (!self || stop.stop_requested()) return;
        // The folder is compared as well as the generation, because the results carry the folder's
        // path and must not appear under another folder.
        if (self->m_unifiedTagGeneration != generation || self->locations().currentFolder() != folder) return;
        std::optional<std::vector<SearchResultFile>> results;
        try {
            results = firstResult(done);
        } catch (...) {
            return;
        }
        if (!results || !self->isUnifiedSearchActive()) return;
        self->search().setUnifiedFilesLoading(false);
        self->search().setUnifiedFileResults(std::move(*results));
    });
}

// ---- Sections and entries

std::vector<UnifiedSearchSection> AppState::unifiedSearchSections() const {
    const UnifiedSearchPlan plan = unifiedSearchPlan();
    std::vector<UnifiedSearchSection> sections;
    // Each type in the plan gets a section, even one without results, so that its status can still
    // be shown.
    for (SearchMatchType type : plan.types) sections.push_back(makeUnifiedSearchSection(type, plan));
    return sections;
}

UnifiedSearchSection AppState::makeUnifiedSearchSection(SearchMatchType type, const UnifiedSearchPlan& plan) const {
    UnifiedSearchSection section;
    section.type = type;
    switch (type) {
    case SearchMatchType::files:
        section.results = search().unifiedFileResults();
        // Two kinds of waiting count here: the ranking has not delivered, or the folder's name
        // search is still pending.
        if (search().unifiedFilesLoading() || browser().backgroundFolderSearch().pendingKey())
            section.status = kSearchingStatus;
        break;
    case SearchMatchType::tags: {
        const TranscriptSearchController& search = *m_tagSearch;
        // A new search hides the old results while it runs, but a refresh keeps them on view. The
        // local name hides the method search(), hence this->search() in this block.
        if (!search.isSearching() || search.isRefreshing())
            section.results =
                UnifiedSearchSection::exactTagMatchesFirst(exactAndRelated(search), this->search().searchText());
        // The name lookup comes before the tag search, so its status wins. Only when it is empty
        // do the search's activity and then its error decide.
        if (this->search().unifiedTagStatus()) section.status = this->search().unifiedTagStatus();
        else if (isBusy(search)) section.status = kSearchingStatus;
        else section.status = search.errorMessage();
        break;
    }
    case SearchMatchType::transcripts: {
        const TranscriptSearchController& search = *m_transcriptSearch;
        // Exact results appear as soon as the main search ends, while the status still says
        // searching until the related ones are found.
        if (!search.isSearching()) section.results = exactAndRelated(search);
        if (isBusy(search)) section.status = kSearchingStatus;
        else section.status = search.errorMessage();
        break;
    }
    case SearchMatchType::visual:
        if (m_visualSearch && m_visualSearch->hasCompletedQuery()) {
            const std::string folderPath = locations().currentFolder().string();
            for (const VisualSearchResult& result : m_visualSearch->results())
                section.results.push_back(
                    fileResult(result.url.string(), result.url.filename().string(), folderPath));
        }
        // The first obstacle that applies is shown: a text that is no plain description is
        // reported even if the folder is not enabled either. The controller's own state is read
        // only once it is known to exist.
        if (!plan.plainText) section.status = kPlainDescriptionStatus;
        else if (!search().isCurrentFolderVisualSearchEnabled()) section.status = kVisualSearchNotEnabledStatus;
        else if (!m_visualSearch) section.status = kVisualSearchUnavailableStatus;
        else if (m_visualSearch->isSearching()) section.status = kSearchingStatus;
        else section.status = m_visualSearch->errorMessage();
        break;
    }
    return section;
}

std::vector<UnifiedSearchSection> AppState::unifiedSearchEntries() const {
    std::vector<UnifiedSearchSection> sections = unifiedSearchSections();
    // Filters remove results, not sections, so a section whose files are all filtered out keeps
    // its status.
    for (UnifiedSearchSection& section : sections)
        std::erase_if(section.results, [&](const SearchResultFile& file) { return !searchResultPassesFilters(file); });
    return sections;
}

// ---- Group controls

void AppState::toggleUnifiedSearchGroup(SearchMatchType type) {
    search().editCollapsedUnifiedSearchGroups([type](std::set<SearchMatchType>& groups) {
        // erase returns the number of elements removed. Zero means the group was open, so it is
        // now added to the collapsed ones.
        if (!groups.erase(type)) groups.insert(type);
    });
}

void AppState::selectUnifiedSearchFilter(std::optional<SearchMatchType> type) {
    search().setUnifiedSearchFilter(type);
    // Choosing a collapsed group as the filter also opens it, as otherwise its results would stay
    // folded away. Without a type only the filter is cleared.
    if (!type || !search().collapsedUnifiedSearchGroups().contains(*type)) return;
    search().editCollapsedUnifiedSearchGroups([type](std::set<SearchMatchType>& groups) { groups.erase(*type); });
}

bool AppState::canSaveSearchAsMomentWatch() const {
    if (locations().isMomentWatchDestination() || search().searchScope() != SearchScope::transcripts) return false;
    if (trimmedSearchText(search().searchText()).empty()) return false;
    try {
        // The compiled query is thrown away: what counts is whether compiling throws. Text that
        // cannot be compiled gives false instead of an error.
        compileMomentWatchQuery(search().searchText());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tovrin
