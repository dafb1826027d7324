#pragma once
// The facts every presentation of a search match shows, as texts: its time
// in the media, where its title comes from, its folder line, its tooltip,
// the "Related" marker, the time its picture is taken at, its automation
// identifier and what assistive technology reads; and the sections of the
// match table and grid ("Exact", "Related"). QtCore only.
//
//   matchTimeLabel(match)      -> "01:15", "Entire file" or none
//   matchSubtitle(match)       -> "interview.mov  •  /Users/me/Movies"
//   matchActionHelp(match)     -> "Play interview.mov from 01:15"
//   matchListRows(exact, related)   // [section Exact, rows..., section Related, rows...]
//
// Pure; any thread.

#include "Tovrin/searchresults/model/unified_results.h"
#include "Tovrin/transcriptsearch/search_result.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// "  •  ": two spaces, U+2022, two spaces.
inline constexpr char kMatchSubtitleSeparator[] = "  \u2022  ";
inline constexpr char kMatchEntireFile[] = "Entire file";
inline constexpr char kMatchNameOrPathTitle[] = "Name or path matches your search";
inline constexpr char kMatchRelatedMarker[] = "Related";
inline constexpr char kMatchSectionExact[] = "Exact";
inline constexpr char kMatchSectionRelated[] = "Related";
inline constexpr char kMatchedTagsPrefix[] = "Matched tags: ";

// Video or audio by the path's extension; the file is not opened.
bool matchIsTimeBased(const SearchMatch& match);

// None without a segment or for a file without a timeline; "Entire file"
// for a whole-file tag; else the segment's start as a time code.
std::optional<std::string> matchTimeLabel(const SearchMatch& match);

// Where the title comes from: a snippet with its marked runs (to be
// highlighted), or a plain text.
struct MatchTitleSource {
    std::string text;
    bool isSnippet = false;
    friend bool operator==(const MatchTitleSource&, const MatchTitleSource&) = default;
};
MatchTitleSource matchTitleSource(const SearchMatch& match);

// The folder alone for a file-level match with a kind, else the name, the
// separator and the folder.
std::string matchSubtitle(const SearchMatch& match);

// "Play NAME", "Play NAME from 01:15" or "Open NAME".
std::string matchActionHelp(const SearchMatch& match);

// Only a transcripts match of the related channel (in plain transcript
// search related matches have a section of their own instead).
bool matchShowsRelatedMarker(const SearchMatch& match);

// 20 per cent into the segment (its start when it has no length); 0 for a
// file-level match. A start that is not a finite number gives 0, an end
// that is not one the start.
double matchPictureSeconds(const SearchMatch& match);

// "transcript-search.match.<display name>.<segment index or -1>".
std::string matchAccessibilityIdentifier(const SearchMatch& match);

// The tags a match was found through (none without a segment).
std::vector<std::string> matchTags(const SearchMatch& match);
// "Interview, Berlin"; "" without tags.
std::string matchedTagsText(const std::vector<std::string>& tags);
// "Matched tags: Interview, Berlin"; "" without tags.
std::string matchedTagsAccessibleName(const std::vector<std::string>& tags);

// The one element a row or card reads as: the time, the title without its
// markers, the marker, the tags and the subtitle, joined by ", ".
std::string matchAccessibleText(const SearchMatch& match);

// One row of the match table or one item of the grid: a section title or a
// match.
struct MatchListRow {
    std::optional<std::string> sectionTitle;  // present: a title row
    SearchMatch match;                         // a match row's
    // A unified group's header (a title row too, titled with the kind).
    std::optional<UnifiedGroupHeader> groupHeader;

    bool isSection() const { return sectionTitle.has_value(); }
    bool isGroupHeader() const { return groupHeader.has_value(); }
    // The match identifier, "section:<title>" or "header:<kind>".
    std::string id() const;
    friend bool operator==(const MatchListRow& a, const MatchListRow& b) {
        return a.sectionTitle == b.sectionTitle && a.match.file == b.match.file && a.match.hit == b.match.hit && a.match.channel == b.match.channel &&
               a.match.type == b.match.type && a.groupHeader == b.groupHeader;
    }
};

// Exact rows alone without a title while nothing is related; "Related"
// over the related rows alone while nothing is exact; both titled when both
// are present.
std::vector<MatchListRow> matchListRows(const std::vector<SearchMatch>& exact, const std::vector<SearchMatch>& related);
// The same from displayed matches, split by their channel in order.
std::vector<MatchListRow> matchListRows(const std::vector<SearchMatch>& displayed);

// The unified list's rows: each displayed group's header with its texts,
// then its matches unless collapsed.
std::vector<MatchListRow> unifiedMatchListRows(const UnifiedResultsInputs& in);

}  // namespace tovrin
