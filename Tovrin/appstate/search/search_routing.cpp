// Search text and scope: which search a change reaches, and the refreshes
// when the corpus, the embeddings or the tags change under it. The images
// scope's steps are Visual Search's (visual_search.cpp); this file calls
// them, never the other way.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/user_tag_archive.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

// Decides from the text and the scope which search runs, and repeats it when the data under it
// changes. A new text or scope first drops what belonged to the old search and then goes through
// routeSearch, whose answer tells the scope change whether search state must stay. The corpus,
// embedding and tag changes do not go through routeSearch: they pick the affected search
// themselves and ask for a refresh. Whether a text is a tag query is found by parsing it, and that
// sends it to the transcript search even from the folder scope.
bool isBlank(const std::string& text) { return trimmedSearchText(text).empty(); }

// Bare words keep meaning file names: every clause without a field gets name.
CanonicalSearchExpression withBareWordsAsNames(CanonicalSearchExpression expression) {
    if (expression.kind == CanonicalSearchExpression::Kind::clause) {
        if (!expression.clause.field) expression.clause.field = SearchQueryField::name;
        return expression;
    }
    // Recursion reaches clauses at any depth of nesting; a clause that already names a field comes
    // back unchanged.
    for (auto& operand : expression.operands) operand = withBareWordsAsNames(std::move(operand));
    return expression;
}

}  // namespace

// ---- The query's kind

bool SearchState::isTagQueryText(const std::string& text, SearchScope scope) {
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // The kind is tested first because the query is read only after a valid parse. Text that does
    // not parse is therefore no tag query.
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid || !parsed.query->expression.containsTagClause())
        return false;
    // A description with other words is a visual search there.
    return scope != SearchScope::images || isTagOnlyQueryText(text);
}

bool SearchState::isTagOnlyQueryText(const std::string& text) {
    std::optional<CanonicalSearchQuery> compiled;
    // Text that cannot be compiled throws; here that only means it is not a tag-only query, so
    // half-typed input does no harm.
    try {
        compiled = compileTranscriptQuery(text);
    } catch (const std::exception&) {
        return false;
    }
    // Needed besides the test below: clauses can all be file-scoped without one of them being a
    // tag.
    if (!compiled->expression.containsTagClause()) return false;
    const auto all = clauses(compiled->expression);
    return std::all_of(all.begin(), all.end(), [](const SearchQueryClause& clause) { return clause.isFileScoped(); });
}

std::string SearchState::transcriptQueryText(const std::string& text, SearchScope scope) {
    // Only a tag query in the folder scope is rewritten, such as a tag clause with a bare word
    // beside it; everything else goes on as typed.
    if (scope != SearchScope::folder || !isTagQueryText(text, scope)) return text;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // The query can be read without a check, as isTagQueryText has just accepted the same text.
    return canonicalText(withBareWordsAsNames(parsed.query->expression));
}

// ---- Text and scope changes

void SearchState::searchTextDidSet(const std::string& previous) {
    // Setting the same text again neither resets the selection nor restarts a search.
    if (previous == m_query.searchText()) return;
    setUnifiedSearchFilter(std::nullopt);
    setCollapsedUnifiedSearchGroups({});
    if (isUnifiedSearchScope()) {
        setSelectedSearchMatchID(std::nullopt);
        setSelectedSearchMatchIDs({});
    }
    if (!m_query.searchText().empty()) setVisualDropImagesOnly(false);
    // The old filtered items go first, so that the browser selection is not reconciled against a
    // list made for the previous text.
    m_links.invalidateFilteredItems();
    m_links.reconcileBrowserSelection();
    routeSearch();
}

void SearchState::searchScopeDidSet(const SearchScope& previous) {
    if (previous == m_query.searchScope()) return;
    m_links.invalidateFolderSearchResults();
    m_links.invalidateFilteredItems();
    // A late tag result of the old scope is dropped.
    m_unifiedTagTask.cancel();
    // Cancelling may come too late for a task that is about to deliver; the raised generation
    // marks its result as old.
    ++m_unifiedTagGeneration;
    searchCalls().clear(SearchController::tagSearch);
    setUnifiedSearchFilter(std::nullopt);
    setSelectedSearchMatchID(std::nullopt);
    setSelectedSearchMatchIDs({});
    // A true answer means a search now owns the results, as with a tag query in the folder scope,
    // so the anchor and the return folder stay. The scope test is needed because the images scope
    // also answers false.
    if (routeSearch() || m_query.searchScope() != SearchScope::folder) return;
    // Back to the listing: nothing of a search stays.
    if (m_services.visualSearch) searchCalls().clear(SearchController::visualSearch);
    setSelectedSearchMatchID(std::nullopt);
    setSelectedSearchMatchIDs({});
    m_searchSelectionAnchorID.reset();
    m_searchReturnFolder.reset();
}

// Returns true when the unified or the transcript search took the text. False covers both the
// plain folder listing and the images scope, even though the latter has started a visual search.
bool SearchState::routeSearch() {
    if (isUnifiedSearchScope()) {
        refreshUnifiedSearch(false);
        return true;
    }
    if (m_query.searchScope() == SearchScope::transcripts || isTagQuerySearch()) {
        // Visual search is an optional service, so each use tests for it; its old results must not
        // stay beside a transcript search.
        if (m_services.visualSearch) searchCalls().clear(SearchController::visualSearch);
        startTranscriptSearch(false);
        return true;
    }
    searchCalls().clear(SearchController::transcriptSearch);
    // The folder scope's listing was refiltered by the caller.
    if (m_query.searchScope() == SearchScope::images) startVisualTextSearch();
    return false;
}

void SearchState::startTranscriptSearch(bool refresh) {
    searchCalls().searchTranscripts(SearchController::transcriptSearch, transcriptQueryText(), m_links.searchFolderPath(),
                                    refresh);
}

// ---- Refreshes of the search in place

void SearchState::transcriptCorpusDidChange(const TranscriptCorpusChange& change) {
    // Moment watches hear of every phase; the searches below wait until the change has settled, so
    // they do not run again for each step of it.
    searchCalls().handleCorpusChange(change);
    if (change.phase != TranscriptCorpusChangePhase::settled) return;
    // Names, paths and tags do not change with the transcripts.
    if (isTagOnlySearch()) return;
    if (isUnifiedSearchScope()) {
        refreshUnifiedSearch(true);
        return;
    }
    const std::string& text = m_query.searchText();
    // The text is passed as typed, since transcriptQueryText rewrites it in the folder scope only.
    if (m_query.searchScope() == SearchScope::transcripts && !isBlank(text))
        searchCalls().searchTranscripts(SearchController::transcriptSearch, text, m_links.searchFolderPath(), true);
}

void SearchState::embeddingBackfillDidSettle() {
    const std::string& text = m_query.searchText();
    // Only a transcripts search with words in it is run again; file names and tags do not depend
    // on embeddings.
    if (m_query.searchScope() != SearchScope::transcripts || isTagOnlySearch() || isBlank(text)) return;
    searchCalls().searchTranscripts(SearchController::transcriptSearch, text, m_links.searchFolderPath(), true);
}

void SearchState::tagsDidChange() {
    searchCalls().refreshTagDependentWatches();
    // Must come before the tags are read below, so that they are the reloaded ones.
    m_links.reloadTags();
    bool narrowedByTags = false;
    if (m_services.visualSearch) {
        // Read before the set is narrowed. If the only narrowing tag was deleted the set ends up
        // empty, and the visual search must still run again without it.
        narrowedByTags = !m_services.visualSearch->tagIDs().empty();
        const UserTagArchive& tags = m_links.userTags();
        std::set<Uuid> existing;
        for (const UserTag& tag : tags.tags) existing.insert(tag.id);
        std::set<Uuid> narrowing;
        for (const Uuid& id : m_services.visualSearch->tagIDs()) {
            // A tag that was redirected is replaced by its target, and one that no longer exists
            // is dropped. From A and B, with A redirected to an existing C and B deleted, only C
            // remains; two tags with the same target give it once.
            const auto redirect = tags.redirects.find(id);
            const Uuid current = redirect == tags.redirects.end() ? id : redirect->second;
            if (existing.contains(current)) narrowing.insert(current);
        }
        m_services.visualSearch->setTagIDs(std::move(narrowing));
    }
    const bool tagQuery = isTagQuerySearch();
    // A tag query in the images scope is left to the transcript search below, so it does not start
    // both.
    if (m_query.searchScope() == SearchScope::images && narrowedByTags && !tagQuery) submitVisualSearch(true);
    if (isUnifiedSearchScope())
        refreshUnifiedSearch(true);
    else if (tagQuery)
        startTranscriptSearch(true);
}

// ---- The search field and the listing

bool SearchState::isShowingFolderListing() const {
    if (m_links.viewerMode() != ViewerMode::browser || !m_locations.libraryDestination().isDirectory()) return false;
    const SearchScope scope = m_query.searchScope();
    // The folder scope shows the listing even with text in the field, as the text filters it; the
    // all scope shows it only while the field is empty.
    return scope == SearchScope::folder || (scope == SearchScope::all && m_query.searchText().empty());
}

// ---- The scope

bool SearchState::isUnifiedSearchScope() const {
    const SearchScope scope = m_query.searchScope();
    return scope == SearchScope::all || scope == SearchScope::tags;
}

}  // namespace tovrin
