/*
 * Copies the search state into a snapshot value, decides from that value what the results area
 * shows and what a key or step means, and writes the outcome back through the state's setters. The
 * deciding functions read only their arguments, so their results depend on the snapshot alone.
 * SearchResultsInteraction takes a new snapshot for an operation, because an earlier one does not
 * follow later writes. Its observe() compares the displayed ids and the selection with those of
 * the previous call and repairs selection and focus after a change. Tag suggestions arrive through
 * a callback that checks whether the object, the state and the text are still the same.
 */
#include "Tovrin/searchresults/model/search_results_model.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/searchresults/model/unified_results.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/tag_suggestions.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// Goes through QString so that Unicode whitespace counts as blank too; a text of spaces alone
// becomes empty.
std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

MediaKind kindOfPath(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

// Walks the expression depth first and appends as it goes, so terms keep the order of the operands
// and repeated terms stay repeated. The kind of a non-clause node is not looked at, which is how
// tags below a negation are collected as well.
void collectTagTerms(const CanonicalSearchExpression& e, std::vector<std::string>& terms) {
    if (e.kind == CanonicalSearchExpression::Kind::clause) {
        if (e.clause.field == SearchQueryField::tag) terms.push_back(e.clause.sourceText);
        return;
    }
    for (const CanonicalSearchExpression& operand : e.operands) collectTagTerms(operand, terms);
}

}  // namespace

// ---- Snapshot

std::vector<std::string> SearchResultsSnapshot::displayedIDs() const {
    std::vector<std::string> ids;
    ids.reserve(displayed.size());
    for (const SearchMatch& match : displayed) ids.push_back(match.id());
    return ids;
}

// The set is sorted by id, not by position, so the order has to come from displayed. With c, a, b
// displayed and b in a collapsed group the result is c, a. Shift ranges run over this list.
std::vector<std::string> SearchResultsSnapshot::navigableIDsInOrder() const {
    std::vector<std::string> ids;
    for (const SearchMatch& match : displayed)
        if (std::string id = match.id(); navigableIDs.contains(id)) ids.push_back(std::move(id));
    return ids;
}

SearchResultsSnapshot searchResultsSnapshot(const AppStateAreas& state) {
    SearchResultsSnapshot s;
    const TranscriptSearchController& search = state.services().transcriptSearch();
    s.unifiedActive = state.search().isUnifiedSearchActive();
    s.isSearching = search.isSearching();
    s.isFindingRelated = search.isFindingRelated();
    s.errorMessage = search.errorMessage();
    s.browserMode = state.browserPresentation().browserMode();
    s.viewerOpen = state.browserPresentation().viewerMode() != ViewerMode::browser;
    s.navigationApplies = state.search().searchScope() == SearchScope::transcripts || s.unifiedActive || state.search().isTagQuerySearch();
    s.searchText = state.search().searchText();
    s.displayed = state.search().displayedSearchMatches();
    const std::set<SearchMatchType>& collapsed = state.search().collapsedUnifiedSearchGroups();
    // A match without a type belongs to no group and stays navigable. Outside unified search the
    // collapsed groups are ignored, even if some are still recorded.
    for (const SearchMatch& match : s.displayed)
        if (!s.unifiedActive || !match.type || !collapsed.contains(*match.type)) s.navigableIDs.insert(match.id());
    s.selectedIDs = state.search().selectedSearchMatchIDs();
    s.focusedID = state.search().selectedSearchMatchID();
    s.anchorID = state.search().searchSelectionAnchorID();
    s.hasMediaFilters = !state.browserPresentation().mediaFilters().empty();
    s.activeMediaFilterList = state.browserPresentation().activeMediaFilterList();
    s.hasTagFilter = !state.tags().browserTagFilter().empty();
    s.tagMomentsSearchActive = state.tags().isTagMomentsSearchActive();
    s.tagFilterSummary = state.tags().browserTagFilterSummary();
    // Without media filters no file can be hidden by its type, so the scan is skipped and the flag
    // stays false.
    if (s.hasMediaFilters) {
        // A file counts when the media filters reject it but the tag filter lets it pass. One
        // rejected by both does not count, since searching all file types would still not show it.
        const auto counts = [&](const SearchResultFile& file) {
            return !state.browserPresentation().pathMatchesMediaFilters(file.filePath) &&
                   passesBrowserTagFilter(state, file.filePath);
        };
        s.fileHiddenOnlyByType = std::any_of(search.results().begin(), search.results().end(), counts) ||
                                 std::any_of(search.relatedResults().begin(), search.relatedResults().end(), counts);
    }
    return s;
}

// ---- Content

const char* rawValue(SearchResultsContent content) {
    switch (content) {
    case SearchResultsContent::unified: return "unified";
    case SearchResultsContent::searching: return "searching";
    case SearchResultsContent::unavailable: return "unavailable";
    case SearchResultsContent::empty: return "empty";
    case SearchResultsContent::table: return "table";
    case SearchResultsContent::grid: return "grid";
    case SearchResultsContent::gallery: return "gallery";
    }
    // Reached only by a value outside the enumerators; searchResultsContent falls back to the
    // table as well.
    return "table";
}

// The order of the tests matters. A running search with 5 matches displayed keeps its layout,
// while one with 0 shows the searching state, even if an error is still set. Once that test fails,
// an error outranks matches that are still displayed.
SearchResultsContent searchResultsContent(const SearchResultsSnapshot& s) {
    if (s.unifiedActive) return SearchResultsContent::unified;
    if ((s.isSearching || s.isFindingRelated) && s.displayed.empty()) return SearchResultsContent::searching;
    if (s.errorMessage) return SearchResultsContent::unavailable;
    if (s.displayed.empty()) return SearchResultsContent::empty;
    switch (s.browserMode) {
    case BrowserMode::table: return SearchResultsContent::table;
    case BrowserMode::grid: return SearchResultsContent::grid;
    case BrowserMode::gallery: return SearchResultsContent::gallery;
    }
    return SearchResultsContent::table;
}

std::string searchSelectionHeaderText(std::int64_t count, std::int64_t selectedCount) {
    return std::to_string(count) + " matches \u00B7 " + std::to_string(selectedCount) + " selected";
}

// ---- Empty states

const char* rawValue(SearchEmptyContext::Kind kind) {
    switch (kind) {
    case SearchEmptyContext::Kind::idle: return "idle";
    case SearchEmptyContext::Kind::hiddenByFileType: return "hiddenByFileType";
    case SearchEmptyContext::Kind::noMatches: return "noMatches";
    }
    return "idle";
}

bool isTagStyleQuery(const std::string& text) { return SearchState::isTagOnlyQueryText(text); }

// A blank text gives the idle default before the filters are looked at, so an idle context carries
// no filter note. The note is set for both other kinds, but only hiddenByFileType needs a file
// that the media filters alone hide.
SearchEmptyContext searchEmptyContext(const SearchResultsSnapshot& s) {
    if (trimmed(s.searchText).empty()) return {};
    SearchEmptyContext context{SearchEmptyContext::Kind::noMatches, std::nullopt, isTagStyleQuery(s.searchText)};
    if (!s.hasMediaFilters) return context;
    context.filterNote = "Showing " + s.activeMediaFilterList + " only.";
    if (s.fileHiddenOnlyByType) context.kind = SearchEmptyContext::Kind::hiddenByFileType;
    return context;
}

// The text is trimmed first, so typing only spaces does not bring up the tag state.
bool searchTagEmptyStateApplies(bool hasTagFilter, bool tagMomentsSearchActive, const std::string& searchText) {
    return hasTagFilter && !tagMomentsSearchActive && !trimmed(searchText).empty();
}

bool searchTagEmptyStateApplies(const AppStateAreas& state) {
    return searchTagEmptyStateApplies(!state.tags().browserTagFilter().empty(), state.tags().isTagMomentsSearchActive(),
                                      state.search().searchText());
}

SearchEmptyStateView searchFileTypeEmptyStateView(const std::string& activeMediaFilterList) {
    return {"", "No matches in " + activeMediaFilterList, "line.3.horizontal.decrease.circle",
            "Matches found in other file types.", {},
            {{"Search All File Types", SearchResultsID::allFileTypes, SearchEmptyAction::searchAllFileTypes, ""}}};
}

// Expects a text that is not blank, which searchTagEmptyStateApplies checks; otherwise the
// sentence would quote nothing.
SearchEmptyStateView searchTagEmptyStateView(const std::string& tagFilterSummary, const std::string& searchText) {
    return {SearchResultsID::tagEmpty, "No Tagged Matches", "tag.slash",
            "No files tagged " + tagFilterSummary + " match \u201C" + trimmed(searchText) + "\u201D.", {},
            {{"Clear Tags", SearchResultsID::clearTags, SearchEmptyAction::clearTags, ""},
             {"Clear Search", SearchResultsID::clearSearch, SearchEmptyAction::clearSearch, ""},
             {"Clear Both", SearchResultsID::clearBoth, SearchEmptyAction::clearBoth, ""}}};
}

SearchEmptyStateView searchUnavailableView(const std::string& errorMessage) {
    return {"", "Search Unavailable", "exclamationmark.magnifyingglass", errorMessage, {},
            {{"Try Again", SearchResultsID::tryAgain, SearchEmptyAction::tryAgain, ""}}};
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 files".
std::string didYouMeanTitle(const UserTagSummary& tag) {
    return tag.name + " \u00B7 " + std::to_string(tag.files) + (tag.files == 1 ? " file" : " files");
}

// Escapes in one pass over the input, so a backslash added for a quote is not doubled again: a"b\c
// becomes tag:"a\"b\\c". Working byte by byte is fine for UTF-8, where no byte of a multibyte
// character equals a quote or a backslash.
std::string tagQueryText(const std::string& name) {
    std::string escaped;
    for (const char c : name) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else escaped += c;
    }
    return "tag:\"" + escaped + "\"";
}

SearchEmptyStateView searchResultsEmptyState(const SearchResultsSnapshot& s,
                                             const std::vector<UserTagSummary>& suggestions) {
    // The context is worked out first because a file hidden only by its type outranks the tag
    // filter's state. With both filters set and such a file found, the user is offered all file
    // types and not the tag buttons.
    const SearchEmptyContext context = searchEmptyContext(s);
    if (context.kind == SearchEmptyContext::Kind::hiddenByFileType)
        return searchFileTypeEmptyStateView(s.activeMediaFilterList);
    if (searchTagEmptyStateApplies(s.hasTagFilter, s.tagMomentsSearchActive, s.searchText))
        return searchTagEmptyStateView(s.tagFilterSummary, s.searchText);
    // The leading space joins the note to the sentence before it; without a note nothing is
    // appended.
    const std::string note = context.filterNote ? " " + *context.filterNote : "";
    if (context.kind == SearchEmptyContext::Kind::idle)
        return {"", "Search Transcripts", "text.quote",
                "Type to search spoken words across every transcribed folder. Results jump straight to the moment in the video.",
                {}, {}};
    // Suggestions are left out here, as they answer a mistyped tag and this query is not made of
    // tags in the sense of isTagStyleQuery.
    if (!context.tagQuery)
        return {"", "No Matches", "text.magnifyingglass",
                "No transcribed video or audio matches \u201C" + s.searchText +
                    "\u201D. Enable Transcription from Folder Intelligence." + note,
                {}, {}};
    SearchEmptyStateView view{"", "No Matches", "tag",
                              "No tagged files or Moments match \u201C" + s.searchText +
                                  "\u201D. Add tags to files or marked Moments; transcription is not required." + note,
                              {}, {{"See Tags", SearchResultsID::seeTags, SearchEmptyAction::seeTags, ""}}};
    view.suggestions = didYouMeanButtons(suggestions);
    return view;
}

// The title carries the file count and is for display, so the bare name travels in tagName, from
// which performSearchEmptyAction builds the new query.
std::vector<SearchEmptyButton> didYouMeanButtons(const std::vector<UserTagSummary>& suggestions) {
    std::vector<SearchEmptyButton> buttons;
    for (const UserTagSummary& tag : suggestions)
        buttons.push_back({didYouMeanTitle(tag), InteractionID::TranscriptSearch::didYouMeanTag(tag.name),
                           SearchEmptyAction::suggestion, tag.name});
    return buttons;
}

// The filter holds a single tag, so a query with two tag keys opens the list unfiltered, as does
// one with none. A text whose compilation throws is treated the same way.
std::string seeTagsFilter(const std::string& searchText) {
    try {
        const std::vector<std::string> keys = compileTranscriptQuery(searchText).expression.tagNameKeys();
        return keys.size() == 1 ? keys.front() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> tagSuggestionTerms(const std::string& searchText) {
    std::vector<std::string> terms;
    try {
        collectTagTerms(compileTranscriptQuery(searchText).expression, terms);
    } catch (const std::exception&) {
        // A text that does not compile looks like one without tag clauses; both callers then offer
        // no suggestions.
        return {};
    }
    return terms;
}

// Earlier terms take precedence. If the first term yields A, B, C and the second B, D, the repeat
// of B is dropped by its id and the cut to 3 leaves A, B, C. A later term therefore shows up only
// when the earlier ones leave room.
std::vector<UserTagSummary> tagSuggestionCandidates(const std::string& searchText,
                                                    const std::vector<UserTagSummary>& summaries) {
    const std::vector<std::string> terms = tagSuggestionTerms(searchText);
    if (terms.empty()) return {};
    std::vector<UserTagSummary> used;
    // Tags without files are removed before matching, so they cannot use up one of the 3 places a
    // term gets.
    for (const UserTagSummary& summary : summaries)
        if (summary.files >= 1) used.push_back(summary);
    std::vector<UserTagSummary> picked;
    std::set<Uuid> seen;
    for (const std::string& term : terms)
        for (UserTagSummary& tag : tagSuggestions(term, used, 3))
            if (seen.insert(tag.id).second) picked.push_back(std::move(tag));
    if (picked.size() > 3) picked.resize(3);
    return picked;
}

void performSearchEmptyAction(AppStateAreas& state, const SearchEmptyButton& button) {
    switch (button.action) {
    case SearchEmptyAction::searchAllFileTypes:
        state.browserPresentation().setMediaFilters({});
        // Only unified search is refreshed explicitly here, and it has to come after the filters
        // are emptied so that it runs without them.
        if (state.search().isUnifiedSearchActive()) state.search().refreshUnifiedSearch(false);
        break;
    case SearchEmptyAction::clearTags:
        // A filter that is already empty is not set again, which spares a needless write to the
        // state.
        if (!state.tags().browserTagFilter().empty()) state.tags().setBrowserTagFilter({});
        break;
    case SearchEmptyAction::clearSearch: state.search().setSearchText(""); break;
    case SearchEmptyAction::clearBoth:
        if (!state.tags().browserTagFilter().empty()) state.tags().setBrowserTagFilter({});
        state.search().setSearchText("");
        break;
    case SearchEmptyAction::seeTags:
        // The filter is set before the presentation so that it is in place when Manage Tags opens.
        // If it is already open, only the filter changes.
        state.tags().setManageTagsInitialFilter(seeTagsFilter(state.search().searchText()));
        if (!state.tags().isManageTagsPresented()) state.tags().setManageTagsPresented(true);
        break;
    case SearchEmptyAction::suggestion: state.search().setSearchText(tagQueryText(button.tagName)); break;
    case SearchEmptyAction::tryAgain:
        // The controller resolves the folder's links itself.
        state.services().transcriptSearch().search(state.search().searchText(),
                                                   state.locationsDestination().currentFolder().string(), false);
        break;
    }
}

// ---- Keys

SearchKeyDecision searchResultsKeyDecision(int key, Qt::KeyboardModifiers modifiers, bool viewerOpen,
                                           bool navigationApplies, bool hasDisplayed) {
    // Ctrl stands for Command; the keypad flag disqualifies only this row.
    if (key == Qt::Key_A && modifiers == Qt::ControlModifier && !viewerOpen && hasDisplayed)
        return {SearchKeyEffect::selectAll, false};
    // Comes after select-all on purpose: Ctrl+A works on displayed matches even where keyboard
    // navigation does not apply.
    if (viewerOpen || !navigationApplies) return {};
    // Ctrl+Shift+A ends here too, since select-all wants Ctrl alone. The keypad flag is not in
    // this mask, so the keypad's Enter and arrows still work.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    // Both arrow axes mean one step in displayed order, in each layout; in the grid, Down goes to
    // the next match and not to the next row.
    case Qt::Key_Right:
    case Qt::Key_Down: return {SearchKeyEffect::moveForward, shift};
    case Qt::Key_Left:
    case Qt::Key_Up: return {SearchKeyEffect::moveBackward, shift};
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return {SearchKeyEffect::open, false};
    default: return {};
    }
}

std::optional<SearchSelectionMove> searchSelectionMove(const SearchResultsSnapshot& s, int offset, bool extending) {
    const std::vector<std::string> displayed = s.displayedIDs();
    // Unified search leaves the step to nextSelection, which gets the navigable ids as well as the
    // displayed ones. The list for an extension is narrowed the same way, so a Shift range leaves
    // out matches in collapsed groups.
    if (s.unifiedActive) {
        const std::optional<std::string> target =
            UnifiedSearchSection::nextSelection(s.focusedID, offset, displayed, s.navigableIDs);
        if (!target) return std::nullopt;
        return SearchSelectionMove{*target, extending, extending ? s.navigableIDsInOrder() : std::vector<std::string>{}};
    }
    if (displayed.empty()) return std::nullopt;
    const auto at = s.focusedID ? std::find(displayed.begin(), displayed.end(), *s.focusedID) : displayed.end();
    // With no focus, or a focus that is no longer displayed, the step lands on the first match
    // whatever its direction. It does not extend, as there is no place to extend from.
    if (at == displayed.end()) return SearchSelectionMove{displayed.front(), false, {}};
    // Signed arithmetic lets a step back from index 0 reach -1 before it is clamped to 0; with 5
    // matches a step forward from 4 stays at 4. The upper bound is at least 0 because the empty
    // list has returned above.
    const auto index = std::clamp<std::int64_t>(std::int64_t(at - displayed.begin()) + offset, 0,
                                                std::int64_t(displayed.size()) - 1);
    return SearchSelectionMove{displayed[std::size_t(index)], extending, extending ? displayed : std::vector<std::string>{}};
}

// ---- Opening and following

SearchNavigationEntry searchMatchNavigationEntry(const SearchMatch& match) {
    SearchNavigationEntry entry;
    entry.filePath = match.file.filePath;
    // openMatch finds the opened entry again by this id, so it must be the match's own id.
    entry.occurrenceID = match.id();
    entry.hasTranscriptContext = match.hit ? match.hit->hasTranscriptContext : false;
    if (match.hit) {
        entry.segmentIndex = match.hit->segmentIndex;
        if (isTimeBased(kindOfPath(match.file.filePath))) entry.startSeconds = match.hit->startSeconds;
        entry.tagTranscriptRows = match.hit->tagTranscriptRows;
    }
    return entry;
}

// Not scrolling during a drag keeps the rows still under the pointer.
std::optional<FollowSelectionScroll> followSelectionScroll(const FollowSelectionInputs& in) {
    if (in.dragging) return std::nullopt;
    const bool unifiedFrames = in.unifiedActive && in.browserMode != BrowserMode::gallery;
    const bool visibilityTest = unifiedFrames || in.browserMode == BrowserMode::table;
    // Only a row that is wholly visible stays put: in a viewport of 600, a span of 40 to 80 does
    // not scroll and 580 to 620 does. A row without a span scrolls, and so does any focus change
    // in the gallery or in the grid outside unified search, where visibility is not tested.
    if (visibilityTest && in.rowSpan && in.rowSpan->first >= 0 && in.rowSpan->second <= in.viewportHeight)
        return std::nullopt;
    return FollowSelectionScroll{!in.reduceMotion};
}

std::optional<GalleryPreviewTarget> galleryPreviewTarget(const SearchResultsSnapshot& s) {
    if (s.browserMode != BrowserMode::gallery || s.displayed.empty()) return std::nullopt;
    // The first match stands in until the focused one is found, so a focus that is no longer
    // displayed also previews the first.
    const SearchMatch* current = &s.displayed.front();
    if (s.focusedID)
        for (const SearchMatch& match : s.displayed)
            if (match.id() == *s.focusedID) {
                current = &match;
                break;
            }
    // No other video is searched for: if the chosen match is an image, there is no preview even
    // when a video follows it.
    if (kindOfPath(current->file.filePath) != MediaKind::video) return std::nullopt;
    GalleryPreviewTarget target{current->id(), current->file.filePath, std::nullopt};
    // The check is needed because rounding infinity or NaN to an integer has no defined value.
    // Negative starts become 0, and 12.3456 seconds become 12346 ms. Without a usable start the
    // position stays unset.
    if (current->hit && std::isfinite(current->hit->startSeconds))
        target.positionMs = std::llround(std::max(0.0, current->hit->startSeconds) * 1000.0);
    return target;
}

// Recording the claim before answering means a refused one is not taken up later. With 3 applied,
// claim 4 raised during text editing returns false, and 4 returns false again once the editing has
// ended; only another change asks anew.
bool SelectAllResponderClaim::update(std::int64_t claim, bool inShownWindow, bool focusIsEditingText) {
    if (claim == m_applied) return false;
    m_applied = claim;
    return inShownWindow && !focusIsEditingText;
}

// ---- Operations

SearchResultsInteraction::SearchResultsInteraction(AppStateAreas& state) : m_state(state) {}

// The release of m_alive with this object expires the weak pointer held by loadTagSuggestions, so
// a store that resolves later does not call apply.
SearchResultsInteraction::~SearchResultsInteraction() { *m_alive = false; }

// Takes all displayed ids, so matches in collapsed groups are selected too, unlike with a Shift
// range. The raised claim then lets the results take the keyboard.
void SearchResultsInteraction::selectAllMatches() {
    m_state.search().selectAllSearchMatches(snapshot().displayedIDs());
    ++m_claim;
}

void SearchResultsInteraction::selectMatch(const std::string& id, Qt::KeyboardModifiers modifiers) {
    ++m_claim;
    m_state.search().updateSearchMatchSelection(id, snapshot().navigableIDsInOrder(), modifiers);
}

void SearchResultsInteraction::moveSelection(int offset, bool extending) {
    const std::optional<SearchSelectionMove> move = searchSelectionMove(snapshot(), offset, extending);
    if (!move) return;
    // An extension takes the same path as a Shift click, so both treat the anchor alike.
    if (move->extend) m_state.search().updateSearchMatchSelection(move->target, move->ordered, Qt::ShiftModifier);
    else m_state.search().focusSearchMatch(move->target);
}

void SearchResultsInteraction::applyDragSelection(const MatchDragSelection& selection) {
    m_state.search().setSelectedSearchMatchIDs(selection.selected);
    // The state sets the anchor only with the focus; the set already holds
    // the start, so focusing it keeps the set.
    m_state.search().focusSearchMatch(selection.anchor);
    // Has to be last, because focusing the anchor has just moved the focus to the drag's start.
    m_state.search().setSelectedSearchMatchID(selection.focus);
}

// The return value tells whether the key belongs to the results, not whether something changed: an
// arrow without a target or Space without a focused match is still consumed.
bool SearchResultsInteraction::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const SearchResultsSnapshot s = snapshot();
    const SearchKeyDecision decision =
        searchResultsKeyDecision(key, modifiers, s.viewerOpen, s.navigationApplies, !s.displayed.empty());
    switch (decision.effect) {
    case SearchKeyEffect::passOn: return false;
    case SearchKeyEffect::selectAll: selectAllMatches(); return true;
    case SearchKeyEffect::moveForward: moveSelection(+1, decision.extending); return true;
    case SearchKeyEffect::moveBackward: moveSelection(-1, decision.extending); return true;
    case SearchKeyEffect::open: openFocusedMatch(); return true;
    }
    return false;
}

// The match passed on lives in this local snapshot, which outlasts the call. If the focused id is
// no longer displayed, nothing opens.
void SearchResultsInteraction::openFocusedMatch() {
    const SearchResultsSnapshot s = snapshot();
    if (!s.focusedID) return;
    for (const SearchMatch& match : s.displayed)
        if (match.id() == *s.focusedID) return openMatch(match);
}

void SearchResultsInteraction::openMatch(const SearchMatch& match) {
    const std::string id = match.id();
    m_state.search().setSelectedSearchMatchID(id);
    m_opened.push_back(id);
    const SearchResultsSnapshot s = snapshot();
    if (!s.unifiedActive) {
        // Outside unified search no list of neighbouring matches is built; the entry holds just
        // the file and the place of the hit, and the id is passed beside it.
        SearchNavigationEntry entry;
        entry.filePath = match.file.filePath;
        if (match.hit) {
            entry.segmentIndex = match.hit->segmentIndex;
            entry.startSeconds = match.hit->startSeconds;
        }
        m_state.search().openTranscriptSearchResult(entry, id);
        return;
    }
    // A match opened from a collapsed group is not navigable, so the list then takes in all
    // displayed rows to contain it. With a, b, c, d displayed and c collapsed, opening d gives a,
    // b, d and index 2, while opening c gives all four and index 2.
    const bool navigable = s.navigableIDs.contains(id);
    std::vector<SearchNavigationEntry> entries;
    std::int64_t index = 0;
    for (const SearchMatch& row : s.displayed) {
        if (navigable && !s.navigableIDs.contains(row.id())) continue;
        // The size before the push is the position the row is about to get; rows skipped above do
        // not count.
        if (row.id() == id) index = std::int64_t(entries.size());
        entries.push_back(searchMatchNavigationEntry(row));
    }
    const auto opened = std::find_if(entries.begin(), entries.end(),
                                     [&](const SearchNavigationEntry& e) { return e.occurrenceID == id; });
    std::optional<SearchNavigationEntry> entry;
    // The entry is copied here because entries is moved into the navigation context next, which
    // would leave the iterator unusable.
    if (opened != entries.end()) entry = *opened;
    m_state.search().setSearchNavigation(SearchNavigationContext{std::move(entries), index});
    m_state.search().setSearchReturnFolder(m_state.locationsDestination().currentFolder());
    m_state.search().setTagMatchTranscriptPath(match.file.filePath);
    m_state.search().setTagMatchTranscriptRows(match.hit ? match.hit->tagTranscriptRows
                                                         : std::vector<UserTagTranscriptDecoration>{});
    // Opening comes last, so the navigation list, the return folder and the transcript rows are
    // already set when it starts.
    if (entry) m_state.search().openSearchMatch(*entry);
}

void SearchResultsInteraction::perform(const SearchEmptyButton& button) { performSearchEmptyAction(m_state, button); }

void SearchResultsInteraction::observe() {
    const std::vector<std::string> displayed = snapshot().displayedIDs();
    // The comparison includes the order, so a mere re-sort also enters this branch. The selection
    // is pruned first and the focus read after that; a focus still displayed is kept, else it goes
    // to the first match, or to none when the list is empty.
    if (m_lastDisplayed && *m_lastDisplayed != displayed) {
        m_state.search().retainSearchMatchSelection(displayed);
        const std::optional<std::string>& focus = m_state.search().selectedSearchMatchID();
        if (!focus || std::find(displayed.begin(), displayed.end(), *focus) == displayed.end())
            m_state.search().setSelectedSearchMatchID(displayed.empty() ? std::nullopt
                                                                        : std::optional(displayed.front()));
    }
    m_lastDisplayed = displayed;
    // Read after the repair above, so a selection that shrank there already hides the export
    // result in this same call.
    const std::set<std::string>& selected = m_state.search().selectedSearchMatchIDs();
    if (m_lastSelected && *m_lastSelected != selected) m_showsExportResult = false;
    m_lastSelected = selected;
}

void SearchResultsInteraction::appeared() {
    // An existing focus is left alone here, even one that is not displayed; observe() handles that
    // when the displayed ids change.
    if (m_state.search().selectedSearchMatchID()) return;
    const std::vector<std::string> displayed = snapshot().displayedIDs();
    if (!displayed.empty()) m_state.search().setSelectedSearchMatchID(displayed.front());
}

void SearchResultsInteraction::loadTagSuggestions(std::function<void(std::vector<UserTagSummary>)> apply) {
    const std::string text = m_state.search().searchText();
    // Without tag terms the empty answer is given at once, before this call returns, and the store
    // is not asked for.
    if (tagSuggestionTerms(text).empty()) return apply({});
    const AppStateAreasPointer state(&m_state);
    m_state.services().userTags().resolvedStore(
        [state, text, apply = std::move(apply), alive = std::weak_ptr<bool>(m_alive)](
            std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
            // The state and this object can go away separately while the store resolves, so both
            // are checked before either is used; apply is then not called at all.
            if (!state || alive.expired()) return;
            std::vector<UserTagSummary> summaries;
            if (store && !error) {
                try {
                    summaries = store->summaries(std::nullopt);
                } catch (const std::exception&) {
                    summaries.clear();
                    // Dropping the store marks the failure, so the last step hands over an empty
                    // list as it does when resolving failed.
                    store.reset();
                }
            }
            // An answer for an older text is dropped, so it cannot replace the suggestions of what
            // is typed now.
            if (state->search().searchText() != text) return;
            apply(store && !error ? tagSuggestionCandidates(text, summaries) : std::vector<UserTagSummary>{});
        });
}

}  // namespace tovrin
