#pragma once
// The search results area without its widgets: which content it shows, the
// header's text, the empty states with their texts and buttons, the key
// table and keyboard movement, the select-all claim, opening a match with
// result navigation, when following the focus scrolls, the gallery preview's
// target and the "Did you mean" tag suggestions. QtCore only.
//
//   SearchResultsInteraction results(state);
//   auto snapshot = results.snapshot();
//   searchResultsContent(snapshot);                      // e.g. SearchResultsContent::table
//   results.handleKey(Qt::Key_Down, Qt::ShiftModifier);  // extends the selection; true: consumed
//
// Main thread only.

#include "Tovrin/searchresults/model/match_row_frames.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/tags/user_tag_summary.h"
#include "TovrinInteractionTypes/browser_mode.h"

#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;

// Identifiers of the empty states' controls.
namespace SearchResultsID {
inline constexpr char allFileTypes[] = "search.allFileTypes";
inline constexpr char tagEmpty[] = "search.tagEmpty";
inline constexpr char clearTags[] = "search.tagEmpty.clearTags";
inline constexpr char clearSearch[] = "search.tagEmpty.clearSearch";
inline constexpr char clearBoth[] = "search.tagEmpty.clearBoth";
inline constexpr char seeTags[] = "search.tags.seeTags";
inline constexpr char tryAgain[] = "transcript-search.try-again";
}  // namespace SearchResultsID

// What the results area reads of the state, copied at once.
struct SearchResultsSnapshot {
    bool unifiedActive = false;
    bool isSearching = false;
    bool isFindingRelated = false;
    std::optional<std::string> errorMessage;
    BrowserMode browserMode = BrowserMode::table;
    bool viewerOpen = false;
    // The transcripts scope, unified search or a tag query.
    bool navigationApplies = false;
    std::string searchText;
    std::vector<SearchMatch> displayed;
    // Unified search: the displayed ids outside collapsed groups; else all.
    std::set<std::string> navigableIDs;
    std::set<std::string> selectedIDs;
    std::optional<std::string> focusedID;
    std::optional<std::string> anchorID;
    // For the empty states.
    bool hasMediaFilters = false;
    std::string activeMediaFilterList;  // "Images and Videos"
    bool fileHiddenOnlyByType = false;  // a found file only the media filters hide
    bool hasTagFilter = false;
    bool tagMomentsSearchActive = false;
    std::string tagFilterSummary;       // “dogs” and “cats”

    std::vector<std::string> displayedIDs() const;
    std::vector<std::string> navigableIDsInOrder() const;
};

SearchResultsSnapshot searchResultsSnapshot(const AppStateAreas& state);

// ---- Content

enum class SearchResultsContent { unified = 1, searching, unavailable, empty, table, grid, gallery };
const char* rawValue(SearchResultsContent content);
// First rule that holds: unified search, a search running with nothing
// displayed, an error, nothing displayed, then the browser mode's layout.
SearchResultsContent searchResultsContent(const SearchResultsSnapshot& s);

// "12 matches · 3 selected"
std::string searchSelectionHeaderText(std::int64_t count, std::int64_t selectedCount);

// ---- Empty states

struct SearchEmptyContext {
    enum class Kind { idle = 1, hiddenByFileType, noMatches };
    Kind kind = Kind::idle;
    std::optional<std::string> filterNote;  // "Showing Images only."
    bool tagQuery = false;
};
const char* rawValue(SearchEmptyContext::Kind kind);
SearchEmptyContext searchEmptyContext(const SearchResultsSnapshot& s);

// Compiles, has a tag clause and every clause is on a name, a path or a tag.
bool isTagStyleQuery(const std::string& text);

// A tag filter, not the saved tag-Moments search, and a search text.
bool searchTagEmptyStateApplies(bool hasTagFilter, bool tagMomentsSearchActive, const std::string& searchText);
bool searchTagEmptyStateApplies(const AppStateAreas& state);

enum class SearchEmptyAction { searchAllFileTypes = 1, clearTags, clearSearch, clearBoth, seeTags, suggestion, tryAgain };

struct SearchEmptyButton {
    std::string title;
    std::string identifier;
    SearchEmptyAction action = SearchEmptyAction::seeTags;
    std::string tagName;  // suggestion
    friend bool operator==(const SearchEmptyButton&, const SearchEmptyButton&) = default;
};

struct SearchEmptyStateView {
    std::string identifier;  // of the whole placeholder; empty: none
    std::string title;
    std::string symbol;
    std::string description;
    std::vector<SearchEmptyButton> suggestions;  // the "Did you mean" row
    std::vector<SearchEmptyButton> buttons;
};

SearchEmptyStateView searchFileTypeEmptyStateView(const std::string& activeMediaFilterList);
SearchEmptyStateView searchTagEmptyStateView(const std::string& tagFilterSummary, const std::string& searchText);
// The placeholder of the unavailable state.
SearchEmptyStateView searchUnavailableView(const std::string& errorMessage);
// The empty state of the results: the tag filter's when it applies (idle
// and no matches), else the one of the context.
SearchEmptyStateView searchResultsEmptyState(const SearchResultsSnapshot& s,
                                             const std::vector<UserTagSummary>& suggestions);

// "dogs · 4 files"
std::string didYouMeanTitle(const UserTagSummary& tag);
// The "Did you mean" row's buttons, one per suggestion.
std::vector<SearchEmptyButton> didYouMeanButtons(const std::vector<UserTagSummary>& suggestions);
// tag:"the name" with backslashes doubled and quotes escaped.
std::string tagQueryText(const std::string& name);
// The Manage Tags filter See Tags opens: the one tag key, else empty.
std::string seeTagsFilter(const std::string& searchText);
// The typed terms of the tag clauses, negated ones included, in order.
std::vector<std::string> tagSuggestionTerms(const std::string& searchText);
// Up to 3 per term from the summaries with files, without repeats, at most 3.
std::vector<UserTagSummary> tagSuggestionCandidates(const std::string& searchText,
                                                    const std::vector<UserTagSummary>& summaries);

void performSearchEmptyAction(AppStateAreas& state, const SearchEmptyButton& button);

// ---- Keys

enum class SearchKeyEffect { passOn = 1, selectAll, moveForward, moveBackward, open };
struct SearchKeyDecision {
    SearchKeyEffect effect = SearchKeyEffect::passOn;
    bool extending = false;
    friend bool operator==(const SearchKeyDecision&, const SearchKeyDecision&) = default;
};
SearchKeyDecision searchResultsKeyDecision(int key, Qt::KeyboardModifiers modifiers, bool viewerOpen,
                                           bool navigationApplies, bool hasDisplayed);

// The selection change a keyboard step asks for; none: nothing changes.
struct SearchSelectionMove {
    std::string target;
    bool extend = false;
    std::vector<std::string> ordered;  // what an extension runs over
    friend bool operator==(const SearchSelectionMove&, const SearchSelectionMove&) = default;
};
std::optional<SearchSelectionMove> searchSelectionMove(const SearchResultsSnapshot& s, int offset, bool extending);

// ---- Opening and following

// The navigation entry of a displayed match (start seconds only for video
// and audio).
SearchNavigationEntry searchMatchNavigationEntry(const SearchMatch& match);

// When a changed focus scrolls its row to the centre.
struct FollowSelectionInputs {
    bool dragging = false;
    bool unifiedActive = false;
    BrowserMode browserMode = BrowserMode::table;
    // The focused row's vertical extent in the viewport; none: not laid out.
    std::optional<std::pair<double, double>> rowSpan;
    double viewportHeight = 0;
    bool reduceMotion = false;
};
struct FollowSelectionScroll {
    bool animated = false;  // ease in and out over 150 ms
    friend bool operator==(const FollowSelectionScroll&, const FollowSelectionScroll&) = default;
};
inline constexpr int kFollowSelectionAnimationMs = 150;
std::optional<FollowSelectionScroll> followSelectionScroll(const FollowSelectionInputs& in);

// The video the gallery previews: the focused match, else the first; only
// in the gallery and only for a video.
struct GalleryPreviewTarget {
    std::string matchID;
    std::string filePath;
    std::optional<std::int64_t> positionMs;
    friend bool operator==(const GalleryPreviewTarget&, const GalleryPreviewTarget&) = default;
};
std::optional<GalleryPreviewTarget> galleryPreviewTarget(const SearchResultsSnapshot& s);

// The select-all responder's claim: each raise asks for the keyboard once.
class SelectAllResponderClaim {
public:
    explicit SelectAllResponderClaim(std::int64_t current) : m_applied(current) {}
    // Whether to take the focus now; a changed claim counts as applied
    // whatever the answer.
    bool update(std::int64_t claim, bool inShownWindow, bool focusIsEditingText);
    std::int64_t applied() const { return m_applied; }

private:
    std::int64_t m_applied;
};

// ---- The operations over the state

class SearchResultsInteraction {
public:
    explicit SearchResultsInteraction(AppStateAreas& state);
    ~SearchResultsInteraction();

    AppStateAreas& state() const { return m_state; }
    SearchResultsSnapshot snapshot() const { return searchResultsSnapshot(m_state); }
    std::int64_t responderClaim() const { return m_claim; }
    bool showsExportResult() const { return m_showsExportResult; }
    void setShowsExportResult(bool shows) { m_showsExportResult = shows; }

    void selectAllMatches();
    // A click: Ctrl toggles, Shift extends from the anchor.
    void selectMatch(const std::string& id, Qt::KeyboardModifiers modifiers);
    void moveSelection(int offset, bool extending);
    // A drag's range, in this order: the set, the anchor (the drag's start),
    // the focus (the row under the pointer).
    void applyDragSelection(const MatchDragSelection& selection);
    // The results ask for the keyboard (a drag ended over them).
    void raiseResponderClaim() { ++m_claim; }
    // True: consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void openMatch(const SearchMatch& match);
    void openFocusedMatch();
    // "Try Again" and the other empty-state buttons.
    void perform(const SearchEmptyButton& button);

    // The three hooks: the view calls observe() on every refresh (the first
    // call only records), appeared() when it comes on screen.
    void observe();
    void appeared();

    // The opens started (their futures), for callers that wait.
    const std::vector<std::string>& openedMatchIDs() const { return m_opened; }

    // Tag suggestions for the current text; apply runs on the main thread
    // only when the text is unchanged by then.
    void loadTagSuggestions(std::function<void(std::vector<UserTagSummary>)> apply);

private:
    AppStateAreas& m_state;
    std::int64_t m_claim = 0;
    bool m_showsExportResult = false;
    std::optional<std::vector<std::string>> m_lastDisplayed;
    std::optional<std::set<std::string>> m_lastSelected;
    std::vector<std::string> m_opened;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tovrin
