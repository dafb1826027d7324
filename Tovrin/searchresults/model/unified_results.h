#pragma once
// The unified search results and the results gallery without their widgets:
// which groups show, the kind chips, the media-filter note, the content,
// the table-mode rows, the group headers' texts, when the Tags header offers
// suggestions, the anchor a header toggle stores, and in the gallery the
// previewed match, its media and button, and the filmstrip sequence.
//
//   UnifiedResultsInputs in = unifiedResultsInputs(state);
//   unifiedKindChips(in);                 // All, File Names (3), Tags (0), ...
//   unifiedRows(in);                      // header:files, files:/a.mov#-1, header:tags, ...
//   unifiedGroupHeader(in, in.groups[1]); // "No matches", "0", "Collapse Tags", "Expanded"
//   galleryFilmstrip(in);                 // divider, toggle, items per group
//
// Pure over the inputs (the builder reads the state on the main thread).

#include "Tovrin/searchresults/model/match_row_frames.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "TovrinInteractionTypes/browser_mode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;

// "File Names", "Tags", "Transcripts", "Visual".
const char* unifiedKindTitle(SearchMatchType type);

// The status a group publishes while its search still runs; a group that
// shows any other status (or none) has stopped searching. Compared by value,
// never by a shown (possibly translated) text.
bool unifiedGroupIsSearching(const UnifiedSearchSection& group);

// One group: its section and its matches in list order (the exact rows of
// its results, of its kind).
struct UnifiedGroup {
    UnifiedSearchSection section;
    std::vector<SearchMatch> matches;
    SearchMatchType type() const { return section.type; }
};

// What the unified area reads of the state, copied at once.
struct UnifiedResultsInputs {
    std::vector<UnifiedGroup> groups;  // all groups, the browser's filters applied, in kind order
    std::optional<SearchMatchType> filter;  // none: All
    std::set<SearchMatchType> collapsed;
    BrowserMode browserMode = BrowserMode::table;
    std::string searchText;
    bool unifiedActive = true;
    bool displayedEmpty = true;  // the state's displayed matches
    bool hasMediaFilters = false;
    std::string activeMediaFilterList;  // "Images and Videos"
    bool hiddenByMediaFilterAlone = false;
    bool tagEmptyStateApplies = false;
    std::set<std::string> selectedIDs;
    std::optional<std::string> focusedID;
    // Plain transcript search (the gallery without groups).
    std::vector<SearchMatch> exact;
    std::vector<SearchMatch> related;

    bool isCollapsed(SearchMatchType type) const { return collapsed.contains(type); }
};

UnifiedResultsInputs unifiedResultsInputs(const AppStateAreas& state);

// A file passes the browser's tag filter: no filter, or its folder tags
// share a tag with it; a file without folder tags does not pass a filter.
bool passesBrowserTagFilter(const AppStateAreas& state, const std::string& path);

// Some group without a status, of a kind the kind filter admits, has a file
// (before the browser's filters) that fails the media filters while it
// passes the tag filter. False without media filters.
bool unifiedHiddenByMediaFilterAlone(const std::vector<UnifiedSearchSection>& unfiltered,
                                     std::optional<SearchMatchType> filter, bool hasMediaFilters,
                                     const std::function<bool(const std::string&)>& passesMediaFilters,
                                     const std::function<bool(const std::string&)>& passesTagFilter);

// All groups when the filter is All, else the chosen kind's (at most one).
std::vector<const UnifiedGroup*> unifiedDisplayedGroups(const UnifiedResultsInputs& in);

// ---- Kind chips

struct UnifiedKindChip {
    std::optional<SearchMatchType> kind;  // none: "All"
    std::string title;                    // "All", "Tags"
    std::optional<std::int64_t> count;    // a kind's
    bool selected = false;
    // "All", "Tags (12)".
    std::string text() const;
    friend bool operator==(const UnifiedKindChip&, const UnifiedKindChip&) = default;
};
// "All", then one per group of all groups (not only the displayed ones).
std::vector<UnifiedKindChip> unifiedKindChips(const UnifiedResultsInputs& in);

// ---- Note and content

struct UnifiedNote {
    enum class Kind { none = 1, fileTypeEmptyState, filterNote };
    Kind kind = Kind::none;
    std::string text;  // "Showing Images only."
    friend bool operator==(const UnifiedNote&, const UnifiedNote&) = default;
};
const char* rawValue(UnifiedNote::Kind kind);
inline constexpr char kUnifiedFileTypeNoteID[] = "search.fileTypeNote";
// Only with media filters, nothing displayed, a displayed group with final
// results and none still searching.
UnifiedNote unifiedMediaFilterNote(const UnifiedResultsInputs& in);

enum class UnifiedContent { tagEmptyState = 1, gallery, list, grid };
const char* rawValue(UnifiedContent content);
UnifiedContent unifiedContent(const UnifiedResultsInputs& in);

// ---- Rows

struct UnifiedRow {
    std::optional<SearchMatchType> header;  // present: a group's header
    SearchMatch match;                      // a match row's
    bool isHeader() const { return header.has_value(); }
    // "header:<key>" or the match identifier.
    std::string id() const;
};
std::string unifiedHeaderRowID(SearchMatchType type);
// Per displayed group its header, then its matches unless collapsed.
std::vector<UnifiedRow> unifiedRows(const UnifiedResultsInputs& in);

// ---- Group headers and toggles

struct UnifiedGroupToggle {
    std::string text;        // "Expand Tags", "Collapse Tags" (help and accessible name)
    std::string value;       // "Collapsed", "Expanded"
    std::string symbol;      // "chevron.right", "chevron.down"
    std::string identifier;  // "search.group.tags.toggle"
    friend bool operator==(const UnifiedGroupToggle&, const UnifiedGroupToggle&) = default;
};
UnifiedGroupToggle unifiedGroupToggle(SearchMatchType type, bool collapsed);

struct UnifiedGroupHeader {
    SearchMatchType type = SearchMatchType::files;
    std::string title;
    std::optional<std::string> subtitle;  // the status, else "No matches" at a count of 0
    std::string count;                    // decimal, also "0"
    std::string identifier;               // "search.group.tags"
    UnifiedGroupToggle toggle;
    bool showsSuggestions = false;
    // The suggestion task's identity: the search text for Tags, "" otherwise.
    std::string suggestionTaskKey;
    friend bool operator==(const UnifiedGroupHeader&, const UnifiedGroupHeader&) = default;
};
inline constexpr char kUnifiedNoMatches[] = "No matches";
UnifiedGroupHeader unifiedGroupHeader(const UnifiedResultsInputs& in, const UnifiedGroup& group);

// The Tags group's count is 0 and the text is a tag-style query.
bool unifiedShowsTagSuggestions(SearchMatchType type, std::int64_t count, const std::string& searchText);

// The anchor a header toggle stores: its frame known and shorter than the
// viewport; y = top / (viewport height - frame height).
std::optional<RowAnchor> unifiedDisclosureAnchor(SearchMatchType type, const ResultRowFrames& frames,
                                                 double viewportHeight);

// ---- Gallery

// The focused displayed match, else the first; none when nothing shows.
const SearchMatch* galleryPreviewedMatch(const std::vector<SearchMatch>& displayed,
                                         const std::optional<std::string>& focused);

enum class SearchGalleryMedia { player = 1, picture };
const char* rawValue(SearchGalleryMedia media);
// A video with its player made plays in place; everything else is a picture.
SearchGalleryMedia galleryPreviewMedia(const SearchMatch& match, bool hasPlayer);

struct GalleryPlayLabel {
    std::string title;   // "Play", "Play from 02:05", "Open"
    std::string symbol;  // "play.fill", "arrow.up.forward.app"
    friend bool operator==(const GalleryPlayLabel&, const GalleryPlayLabel&) = default;
};
GalleryPlayLabel galleryPlayOrOpenLabel(const SearchMatch& match);

// The time label, else the file's display name.
std::string galleryFilmstripCaption(const SearchMatch& match);

struct FilmstripEntry {
    enum class Kind { item = 1, sectionTitle, divider, groupToggle };
    Kind kind = Kind::item;
    std::string id;     // the match identifier, "title:Exact", "divider:<n>", "toggle:<key>"
    std::string title;  // a section title's
    SearchMatch match;  // an item's
    std::optional<SearchMatchType> group;  // a toggle's
    std::int64_t count = 0;                // a toggle's
    bool collapsed = false;                // a toggle's
    friend bool operator==(const FilmstripEntry& a, const FilmstripEntry& b) {
        return a.kind == b.kind && a.id == b.id && a.title == b.title && a.group == b.group && a.count == b.count &&
               a.collapsed == b.collapsed && a.match.file == b.match.file && a.match.hit == b.match.hit &&
               a.match.channel == b.match.channel && a.match.type == b.match.type;
    }
};
const char* rawValue(FilmstripEntry::Kind kind);
inline constexpr double kFilmstripDividerHeight = 82;
inline constexpr int kFilmstripTitleWidth = 48;
inline constexpr int kFilmstripToggleWidth = 64;
// Unified: per displayed group a divider, its toggle and, unless collapsed,
// its items; else Exact/Related titles as the channels are present.
std::vector<FilmstripEntry> galleryFilmstrip(const UnifiedResultsInputs& in);

}  // namespace tovrin
