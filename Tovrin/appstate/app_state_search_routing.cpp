// Search text and scope: which search a change reaches, the refreshes when
// the corpus, the embeddings, the tags or the visual results change under
// it, the search field's focus requests, and the operations whose work
// comes later (recorded only).
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <algorithm>

namespace tovrin {

// Turns a change of search text or scope into calls on the search controllers. The two setters
// drop the filters and selections of the old search, refilter the listing, and then let
// routeSearch choose between the unified, transcript, visual and plain folder cases. Changes to
// the corpus, embeddings or tags do not go through routeSearch; they refresh the search already in
// place. Most controller calls pass through searchCalls(), an interface whose default
// implementation forwards to the state's own controllers.
const char* searchControllerName(SearchController controller) {
    switch (controller) {
    case SearchController::transcriptSearch: return "transcriptSearch";
    case SearchController::tagSearch: return "tagSearch";
    case SearchController::visualSearch: return "visualSearch";
    case SearchController::momentWatches: return "momentWatches";
    }
    return "transcriptSearch";
}

namespace {

// Blank is judged after trimming, so text that trims to nothing starts no transcript refresh.
bool isBlank(const std::string& text) { return trimmedSearchText(text).empty(); }

// Bare words keep meaning file names: every clause without a field gets name.
CanonicalSearchExpression withBareWordsAsNames(CanonicalSearchExpression expression) {
    // A clause is a leaf of the expression. One that already names a field keeps it, so a tag
    // clause stays a tag clause while a bare word beside it becomes a name clause.
    if (expression.kind == CanonicalSearchExpression::Kind::clause) {
        if (!expression.clause.field) expression.clause.field = SearchQueryField::name;
        return expression;
    }
    // Any other kind is rebuilt operand by operand, which reaches clauses at any depth and leaves
    // the operators between them as they were.
    for (auto& operand : expression.operands) operand = withBareWordsAsNames(std::move(operand));
    return expression;
}

// The state's own controllers.
class StateControllers final : public SearchControllerCalls {
public:
    explicit StateControllers(AppState& state) : m_state(state) {}
    void searchTranscripts(SearchController controller, const std::string& text, const std::string& folder,
                           bool refresh) override {
        auto& search = controller == SearchController::tagSearch ? m_state.tagSearch() : m_state.transcriptSearch();
        search.search(text, folder, refresh);
    }
    void searchVisualText(const std::string& text, const std::filesystem::path& folder,
                          const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                          bool preservesPresentation) override {
        // The visual search may be absent, and the request is then dropped without a result.
        if (m_state.visualSearch()) m_state.visualSearch()->searchText(text, folder, kinds, usesTags, preservesPresentation);
    }
    void searchVisualReference(const std::filesystem::path& reference, MediaKind kind, std::optional<double> videoTime,
                               std::optional<std::string> excludedAssetID, const std::filesystem::path& folder,
                               const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                               bool preservesPresentation) override {
        if (m_state.visualSearch())
            m_state.visualSearch()->searchReference(reference, kind, videoTime, std::move(excludedAssetID), folder, kinds,
                                                    usesTags, preservesPresentation);
    }
    void clear(SearchController controller) override {
        switch (controller) {
        case SearchController::transcriptSearch: m_state.transcriptSearch().clear(); break;
        case SearchController::tagSearch: m_state.tagSearch().clear(); break;
        case SearchController::visualSearch:
            if (m_state.visualSearch()) m_state.visualSearch()->clear();
            break;
        // Watches are no result list, so there is nothing to clear for them here.
        case SearchController::momentWatches: break;
        }
    }
    void handleCorpusChange(const TranscriptCorpusChange& change) override {
        m_state.momentWatches().handleCorpusChange(change);
    }
    void refreshTagDependentWatches() override { m_state.momentWatches().refreshTagDependentWatches(); }

private:
    AppState& m_state;
};

}  // namespace

// Built at the first call and kept. An implementation already in m_searchCalls is used as it is,
// so the adapter is made only when none is there. The adapter holds a reference to this state and
// must not be used after it.
SearchControllerCalls& AppState::searchCalls() {
    if (!m_searchCalls) m_searchCalls = std::make_shared<StateControllers>(*this);
    return *m_searchCalls;
}

// ---- The query's kind

bool AppState::isTagQueryText(const std::string& text, SearchScope scope) {
    // Text that does not parse as valid is no tag query. The kind is tested first because the
    // query is read only for a valid parse.
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid || !parsed.query->expression.containsTagClause())
        return false;
    // A description with other words is a visual search there.
    return scope != SearchScope::images || isTagOnlyQueryText(text);
}

// True when the text has a tag clause and all its clauses are file scoped, so the answer does not
// depend on what is said in a transcript. A tag beside a clause that is not file scoped gives
// false, and so do file-scoped clauses without any tag.
bool AppState::isTagOnlyQueryText(const std::string& text) {
    std::optional<CanonicalSearchQuery> compiled;
    try {
        compiled = compileTranscriptQuery(text);
    } catch (const std::exception&) {
        // Text that does not compile, as half-typed text may not, counts as an ordinary search
        // instead of passing the exception to the caller.
        return false;
    }
    if (!compiled->expression.containsTagClause()) return false;
    const auto all = clauses(compiled->expression);
    return std::all_of(all.begin(), all.end(), [](const SearchQueryClause& clause) { return clause.isFileScoped(); });
}

std::string AppState::transcriptQueryText(const std::string& text, SearchScope scope) {
    // The rewrite is for tag queries in the folder scope; elsewhere the text goes on exactly as
    // typed.
    if (scope != SearchScope::folder || !isTagQueryText(text, scope)) return text;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // isTagQueryText has returned true only after a valid parse of this text, which is why the
    // query is read without a second check.
    return canonicalText(withBareWordsAsNames(parsed.query->expression));
}

// ---- Text and scope changes

void AppState::searchTextDidSet(const std::string& previous) {
    // Setting the same text again must not drop the filter and selection or start the search anew.
    if (previous == m_searchText.get()) return;
    setUnifiedSearchFilter(std::nullopt);
    setCollapsedUnifiedSearchGroups({});
    if (isUnifiedSearchScope()) {
        setSelectedSearchMatchID(std::nullopt);
        setSelectedSearchMatchIDs({});
    }
    // Typed text lifts the images-only limit. This comes before routeSearch because a visual text
    // search reads its candidate kinds from that flag.
    if (!m_searchText.get().empty()) setVisualDropImagesOnly(false);
    invalidateFilteredItems();
    reconcileBrowserSelection();
    routeSearch();
}

void AppState::searchScopeDidSet(const SearchScope& previous) {
    if (previous == m_searchScope.get()) return;
    backgroundFolderSearch().invalidateResults();
    invalidateFilteredItems();
    // A late tag result of the old scope is dropped.
    m_unifiedTagTask.cancel();
    ++m_unifiedTagGeneration;
    searchCalls().clear(SearchController::tagSearch);
    setUnifiedSearchFilter(std::nullopt);
    setSelectedSearchMatchID(std::nullopt);
    setSelectedSearchMatchIDs({});
    // Only a plain folder listing goes on from here. A tag query in the folder scope makes
    // routeSearch return true, and the images scope returns false but is no folder scope, so both
    // keep the return folder and the selection anchor.
    if (routeSearch() || m_searchScope.get() != SearchScope::folder) return;
    // Back to the listing: nothing of a search stays.
    if (m_visualSearch) searchCalls().clear(SearchController::visualSearch);
    setSelectedSearchMatchID(std::nullopt);
    setSelectedSearchMatchIDs({});
    m_searchSelectionAnchorID.reset();
    m_searchReturnFolder.reset();
}

// Returns true when the unified or the transcript search took the query, and false for the images
// scope and the plain folder listing. False therefore does not mean that nothing was started: the
// images scope may have begun a visual search.
bool AppState::routeSearch() {
    if (isUnifiedSearchScope()) {
        refreshUnifiedSearch(false);
        return true;
    }
    // A tag query outside the unified scopes is answered by the transcript search, even from the
    // folder or images scope. The visual search is cleared first so that its results do not stay
    // beside the new ones.
    if (m_searchScope.get() == SearchScope::transcripts || isTagQuerySearch()) {
        if (m_visualSearch) searchCalls().clear(SearchController::visualSearch);
        startTranscriptSearch(false);
        return true;
    }
    searchCalls().clear(SearchController::transcriptSearch);
    // The folder scope's listing was refiltered by the caller.
    if (m_searchScope.get() == SearchScope::images) startVisualTextSearch();
    return false;
}

void AppState::startTranscriptSearch(bool refresh) {
    searchCalls().searchTranscripts(SearchController::transcriptSearch, transcriptQueryText(), searchFolderPath(),
                                    refresh);
}

void AppState::startVisualTextSearch() {
    // A new text search starts from the most similar result, so a sort chosen for the previous
    // results is reset. Refreshes go through submitVisualSearch, which leaves the sort alone.
    setVisualSearchResultSort(VisualSearchResultSort::similarity);
    setVisualSearchSortReversed(false);
    if (m_visualSearch)
        searchCalls().searchVisualText(m_searchText.get(), locations().currentFolder(), visualCandidateKinds(), true,
                                       false);
}

// ---- Refreshes of the search in place

void AppState::transcriptCorpusDidChange(const TranscriptCorpusChange& change) {
    // The watches hear of every phase, while the searches below wait for the settled one and so do
    // not run again for each intermediate step.
    searchCalls().handleCorpusChange(change);
    if (change.phase != TranscriptCorpusChangePhase::settled) return;
    // Names, paths and tags do not change with the transcripts.
    if (isTagOnlySearch()) return;
    if (isUnifiedSearchScope()) {
        refreshUnifiedSearch(true);
        return;
    }
    // The text is passed as typed because transcriptQueryText rewrites it in the folder scope
    // alone.
    const std::string& text = m_searchText.get();
    if (m_searchScope.get() == SearchScope::transcripts && !isBlank(text))
        searchCalls().searchTranscripts(SearchController::transcriptSearch, text, searchFolderPath(), true);
}

void AppState::embeddingBackfillDidSettle() {
    const std::string& text = m_searchText.get();
    // New embeddings cannot alter a search answered by tags and file names, so such a search is
    // left as it is.
    if (m_searchScope.get() != SearchScope::transcripts || isTagOnlySearch() || isBlank(text)) return;
    searchCalls().searchTranscripts(SearchController::transcriptSearch, text, searchFolderPath(), true);
}

void AppState::tagsDidChange() {
    searchCalls().refreshTagDependentWatches();
    loadViewerTagRanges(m_viewerTagRangesURL.get(), true);
    refreshFolderTags();
    // Noted before the tag set is replaced below. If the one narrowing tag was deleted, the new
    // set is empty, yet the flag is still true and the images are searched again without the
    // narrowing.
    bool narrowedByTags = false;
    if (m_visualSearch) {
        narrowedByTags = !m_visualSearch->tagIDs().empty();
        const UserTagArchive& tags = m_userTags->state();
        std::set<Uuid> existing;
        for (const UserTag& tag : tags.tags) existing.insert(tag.id);
        std::set<Uuid> narrowing;
        for (const Uuid& id : m_visualSearch->tagIDs()) {
            // A redirected tag is replaced by its target, and one that no longer exists is
            // dropped. With A redirected to B, a narrowing by A and B becomes B alone, since the
            // set keeps one of each.
            const auto redirect = tags.redirects.find(id);
            const Uuid current = redirect == tags.redirects.end() ? id : redirect->second;
            if (existing.contains(current)) narrowing.insert(current);
        }
        m_visualSearch->setTagIDs(std::move(narrowing));
    }
    const bool tagQuery = isTagQuerySearch();
    // In the images scope a tag query is shown by the transcript search, so it is refreshed below
    // and not here.
    if (m_searchScope.get() == SearchScope::images && narrowedByTags && !tagQuery) submitVisualSearch(true);
    if (isUnifiedSearchScope())
        refreshUnifiedSearch(true);
    else if (tagQuery)
        startTranscriptSearch(true);
}

void AppState::visualResultsDidChange() {
    invalidateFilteredItems();
    if (!m_visualSearch) return;
    // The selection waits until no search is running, so that unfinished results do not decide
    // what stays selected.
    if (!m_visualSearch->isSearching()) reconcileBrowserSelection();
    if (m_visualSearch->hasCompletedQuery() && !m_visualSearch->preservesResultPresentation())
        resetBrowserForVisualResults();
}

// ---- The search field and the listing

bool AppState::isShowingFolderListing() const {
    if (viewerMode() != ViewerMode::browser || !locations().libraryDestination().isDirectory()) return false;
    const SearchScope scope = m_searchScope.get();
    // The test is for empty text, not blank text: a single space in the all scope already ends the
    // listing.
    return scope == SearchScope::folder || (scope == SearchScope::all && m_searchText.get().empty());
}

void AppState::requestBrowserSearchFocus() {
    if (viewerMode() != ViewerMode::browser) return;
    // A counter and not a flag, so a second request is a new value even when the first was not yet
    // answered.
    m_browserSearchFocusRequest.increment();
}

void AppState::acknowledgeBrowserSearchFocusRequest(std::int64_t request) {
    // Only the latest request can be acknowledged, and once. If request 4 follows request 3, a
    // late answer to 3 is ignored and 4 stays open.
    if (request != m_browserSearchFocusRequest.get() || request == m_acknowledgedBrowserSearchFocusRequest.get()) return;
    m_acknowledgedBrowserSearchFocusRequest.set(request);
}

// ---- The visual search's kinds

bool AppState::isUnifiedSearchScope() const {
    const SearchScope scope = m_searchScope.get();
    return scope == SearchScope::all || scope == SearchScope::tags;
}

std::set<MediaKind> AppState::visualSearchCandidateKinds() const {
    // The images-only limit wins over the media filters.
    if (m_visualDropImagesOnly.get()) return {MediaKind::image};
    const std::set<MediaFilter>& filters = mediaFilters();
    // No filter means both kinds, but filters that name neither images nor videos give an empty
    // set.
    if (filters.empty()) return {MediaKind::image, MediaKind::video};
    std::set<MediaKind> kinds;
    if (filters.contains(MediaFilter::images)) kinds.insert(MediaKind::image);
    if (filters.contains(MediaFilter::videos)) kinds.insert(MediaKind::video);
    return kinds;
}

std::set<VisualEmbeddingCandidateKind> AppState::visualCandidateKinds() const {
    std::set<VisualEmbeddingCandidateKind> kinds;
    for (MediaKind kind : visualSearchCandidateKinds()) {
        if (kind == MediaKind::image) kinds.insert(VisualEmbeddingCandidateKind::stillImage);
        if (kind == MediaKind::video) kinds.insert(VisualEmbeddingCandidateKind::videoThumbnail);
    }
    return kinds;
}

void AppState::submitVisualSearch(bool preservesPresentation) {
    if (m_searchScope.get() != SearchScope::images || !m_visualSearch) return;
    m_visualSearch->refresh(locations().currentFolder(), visualCandidateKinds(), preservesPresentation);
}

// ---- Recorded until their work is in the state

void AppState::recordCall(const char* operation, std::string argument) {
    // The oldest entry goes before the new one is added, so the list stays within the limit.
    if (m_recordedCalls.size() == kRecordedCallLimit) m_recordedCalls.erase(m_recordedCalls.begin());
    m_recordedCalls.push_back({operation, std::move(argument)});
    // The argument was moved into the list, so the signal reads it back from the stored entry.
    emit callRecorded(QString::fromLatin1(operation), QString::fromStdString(m_recordedCalls.back().argument));
}

}  // namespace tovrin
