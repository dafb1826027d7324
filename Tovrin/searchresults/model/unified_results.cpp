/*
 * Turns one copied snapshot of the search state into plain values that the results area can show.
 * unifiedResultsInputs reads the state once, and the functions that take its result work from that
 * copy alone, so chips, note, content, rows and filmstrip agree as long as they get the same
 * inputs. The chips walk the full group list, while the note, the rows and the filmstrip go
 * through unifiedDisplayedGroups, which applies the kind filter. unifiedDisplayedGroups and
 * galleryPreviewedMatch return pointers into their arguments, so the caller must keep those alive
 * and unchanged while it uses the result.
 */
#include "Tovrin/searchresults/model/unified_results.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/searchresults/model/match_row_text.h"
#include "Tovrin/searchresults/model/search_results_model.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>

namespace tovrin {

const char* unifiedKindTitle(SearchMatchType type) {
    switch (type) {
    case SearchMatchType::files: return "File Names";
    case SearchMatchType::tags: return "Tags";
    case SearchMatchType::transcripts: return "Transcripts";
    case SearchMatchType::visual: return "Visual";
    }
    // Reached only by a value outside the four enumerators; the switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return "File Names";
}

bool unifiedGroupIsSearching(const UnifiedSearchSection& group) {
    // The status is optional, so its presence is tested before it is read.
    return group.status && *group.status == SearchState::kSearchingStatus;
}

bool passesBrowserTagFilter(const AppStateAreas& state, const std::string& path) {
    const std::vector<Uuid>& tagFilter = state.tags().browserTagFilter();
    // Must come before the lookup: without a filter, a file that has no folder tags passes too.
    if (tagFilter.empty()) return true;
    const auto tags = state.tags().folderTags().find(path);
    if (tags == state.tags().folderTags().end()) return false;
    // One shared tag is enough. With a filter of A and B, a file tagged B and C passes through B.
    return std::any_of(tagFilter.begin(), tagFilter.end(),
                       [&](const Uuid& id) { return tags->second.tagIDs.contains(id); });
}

bool unifiedHiddenByMediaFilterAlone(const std::vector<UnifiedSearchSection>& unfiltered,
                                     std::optional<SearchMatchType> filter, bool hasMediaFilters,
                                     const std::function<bool(const std::string&)>& passesMediaFilters,
                                     const std::function<bool(const std::string&)>& passesTagFilter) {
    if (!hasMediaFilters) return false;
    for (const UnifiedSearchSection& section : unfiltered) {
        // A section that still carries a status has no final results to judge, so it is left out
        // whatever its kind.
        if (section.status || (filter && *filter != section.type)) continue;
        // A file that fails both filters does not count, because dropping the media filter would
        // still leave it hidden by the tag filter. The first file that fails only the media filter
        // settles the answer.
        for (const SearchResultFile& file : section.results)
            if (!passesMediaFilters(file.filePath) && passesTagFilter(file.filePath)) return true;
    }
    return false;
}

UnifiedResultsInputs unifiedResultsInputs(const AppStateAreas& state) {
    UnifiedResultsInputs in;
    in.unifiedActive = state.search().isUnifiedSearchActive();
    in.filter = state.search().unifiedSearchFilter();
    in.collapsed = state.search().collapsedUnifiedSearchGroups();
    in.browserMode = state.browserPresentation().browserMode();
    in.searchText = state.search().searchText();
    // Held in a local because it serves twice: for the emptiness flag here and, outside unified
    // search, for the split into exact and related.
    const std::vector<SearchMatch> displayed = state.search().displayedSearchMatches();
    in.displayedEmpty = displayed.empty();
    in.hasMediaFilters = !state.browserPresentation().mediaFilters().empty();
    in.activeMediaFilterList = state.browserPresentation().activeMediaFilterList();
    in.tagEmptyStateApplies = searchTagEmptyStateApplies(state);
    in.selectedIDs = state.search().selectedSearchMatchIDs();
    in.focusedID = state.search().selectedSearchMatchID();
    if (in.unifiedActive) {
        for (UnifiedSearchSection& section : state.search().unifiedSearchEntries()) {
            UnifiedGroup group;
            group.matches =
                state.search().searchMatchEntries(section.results, SearchMatch::Channel::exact, section.type);
            // Moved only after the matches were built from section.results; the other order would
            // read a moved-from section.
            group.section = std::move(section);
            in.groups.push_back(std::move(group));
        }
        // Looks at the sections before the browser's filters, since the files it searches for are
        // missing from the groups above. Outside unified search this flag stays false and the
        // group list stays empty.
        in.hiddenByMediaFilterAlone = unifiedHiddenByMediaFilterAlone(
            state.search().unifiedSearchSections(), in.filter, in.hasMediaFilters,
            [&](const std::string& path) { return state.browserPresentation().pathMatchesMediaFilters(path); },
            [&](const std::string& path) { return passesBrowserTagFilter(state, path); });
    } else {
        // Anything not marked related counts as exact, and both lists keep the displayed order.
        for (const SearchMatch& match : displayed)
            (match.channel == SearchMatch::Channel::related ? in.related : in.exact).push_back(match);
    }
    return in;
}

std::vector<const UnifiedGroup*> unifiedDisplayedGroups(const UnifiedResultsInputs& in) {
    std::vector<const UnifiedGroup*> out;
    // The pointers refer to elements of in.groups, so the inputs must not be a temporary or have
    // their groups changed while the result is in use.
    for (const UnifiedGroup& group : in.groups)
        if (!in.filter || *in.filter == group.type()) out.push_back(&group);
    return out;
}

// ---- Chips

std::string UnifiedKindChip::text() const {
    // Tests whether a count is present, not whether it is zero: a count of 0 still gives "Tags
    // (0)", while the All chip has none and shows its bare title.
    if (!count) return title;
    return title + " (" + std::to_string(*count) + ")";
}

std::vector<UnifiedKindChip> unifiedKindChips(const UnifiedResultsInputs& in) {
    std::vector<UnifiedKindChip> chips{{std::nullopt, "All", std::nullopt, !in.filter}};
    // Comparing the optional filter with a kind is false when no filter is set, so then only All
    // is selected. With Tags chosen, All and the other kinds are unselected but stay in the list
    // with their counts.
    for (const UnifiedGroup& group : in.groups)
        chips.push_back({group.type(), unifiedKindTitle(group.type()), group.section.matchCount(),
                         in.filter == group.type()});
    return chips;
}

// ---- Note and content

const char* rawValue(UnifiedNote::Kind kind) {
    switch (kind) {
    case UnifiedNote::Kind::none: return "none";
    case UnifiedNote::Kind::fileTypeEmptyState: return "fileTypeEmptyState";
    case UnifiedNote::Kind::filterNote: return "filterNote";
    }
    return "none";
}

namespace {

bool anyDisplayedGroupSearching(const std::vector<const UnifiedGroup*>& groups) {
    return std::any_of(groups.begin(), groups.end(),
                       [](const UnifiedGroup* g) { return unifiedGroupIsSearching(g->section); });
}

}  // namespace

UnifiedNote unifiedMediaFilterNote(const UnifiedResultsInputs& in) {
    if (!in.hasMediaFilters || !in.displayedEmpty) return {};
    const std::vector<const UnifiedGroup*> groups = unifiedDisplayedGroups(in);
    // A group without a status has final results. With no groups at all this is false, so no note
    // appears.
    const bool anyFinal = std::any_of(groups.begin(), groups.end(), [](const UnifiedGroup* g) { return !g->section.status; });
    // One group that is still searching holds the note back, even when another has finished empty,
    // because its matches could still fill the list.
    if (!anyFinal || anyDisplayedGroupSearching(groups)) return {};
    if (in.hiddenByMediaFilterAlone) return {UnifiedNote::Kind::fileTypeEmptyState, ""};
    return {UnifiedNote::Kind::filterNote, "Showing " + in.activeMediaFilterList + " only."};
}

const char* rawValue(UnifiedContent content) {
    switch (content) {
    case UnifiedContent::tagEmptyState: return "tagEmptyState";
    case UnifiedContent::gallery: return "gallery";
    case UnifiedContent::list: return "list";
    case UnifiedContent::grid: return "grid";
    }
    return "list";
}

UnifiedContent unifiedContent(const UnifiedResultsInputs& in) {
    // The tag empty state gives way when the media filter alone hides something, the case
    // unifiedMediaFilterNote reports as fileTypeEmptyState. It also waits until no displayed group
    // is searching. When any condition fails, the browser mode decides.
    if (in.displayedEmpty && in.tagEmptyStateApplies && !in.hiddenByMediaFilterAlone &&
        !anyDisplayedGroupSearching(unifiedDisplayedGroups(in)))
        return UnifiedContent::tagEmptyState;
    switch (in.browserMode) {
    case BrowserMode::gallery: return UnifiedContent::gallery;
    case BrowserMode::grid: return UnifiedContent::grid;
    case BrowserMode::table: break;
    }
    return UnifiedContent::list;
}

// ---- Rows

std::string unifiedHeaderRowID(SearchMatchType type) { return std::string("header:") + searchMatchTypeName(type); }

// Header and match rows share one identifier space; the "header:" form is also the key
// unifiedDisclosureAnchor uses to find a header's frame, so both go through unifiedHeaderRowID.
std::string UnifiedRow::id() const { return header ? unifiedHeaderRowID(*header) : match.id(); }

std::vector<UnifiedRow> unifiedRows(const UnifiedResultsInputs& in) {
    std::vector<UnifiedRow> rows;
    for (const UnifiedGroup* group : unifiedDisplayedGroups(in)) {
        // The header is added before the collapse check, so a collapsed group keeps the row that
        // can expand it. Files open with 2 matches and Tags collapsed with 5 give 4 rows: header,
        // two matches, header.
        rows.push_back({group->type(), {}});
        if (in.isCollapsed(group->type())) continue;
        for (const SearchMatch& match : group->matches) rows.push_back({std::nullopt, match});
    }
    return rows;
}

// ---- Headers

UnifiedGroupToggle unifiedGroupToggle(SearchMatchType type, bool collapsed) {
    const std::string key = searchMatchTypeName(type);
    // The text names what a click will do and the value names the present state, so they read as
    // opposites: a collapsed Tags group gives "Expand Tags" with "Collapsed".
    return {(collapsed ? "Expand " : "Collapse ") + std::string(unifiedKindTitle(type)),
            collapsed ? "Collapsed" : "Expanded", collapsed ? "chevron.right" : "chevron.down",
            InteractionID::TranscriptSearch::group(key) + ".toggle"};
}

bool unifiedShowsTagSuggestions(SearchMatchType type, std::int64_t count, const std::string& searchText) {
    return type == SearchMatchType::tags && count == 0 && isTagStyleQuery(searchText);
}

UnifiedGroupHeader unifiedGroupHeader(const UnifiedResultsInputs& in, const UnifiedGroup& group) {
    UnifiedGroupHeader header;
    header.type = group.type();
    header.title = unifiedKindTitle(group.type());
    const std::int64_t count = group.section.matchCount();
    // A status wins over "No matches", since a count of 0 is not a final answer while one is set.
    // With matches and no status the subtitle stays absent.
    if (group.section.status) header.subtitle = group.section.status;
    else if (count == 0) header.subtitle = kUnifiedNoMatches;
    header.count = std::to_string(count);
    header.identifier = InteractionID::TranscriptSearch::group(searchMatchTypeName(group.type()));
    header.toggle = unifiedGroupToggle(group.type(), in.isCollapsed(group.type()));
    header.showsSuggestions = unifiedShowsTagSuggestions(group.type(), count, in.searchText);
    // Set for Tags whatever the count is, so the key follows the search text alone and not whether
    // suggestions show.
    if (group.type() == SearchMatchType::tags) header.suggestionTaskKey = in.searchText;
    return header;
}

std::optional<RowAnchor> unifiedDisclosureAnchor(SearchMatchType type, const ResultRowFrames& frames,
                                                 double viewportHeight) {
    const std::string id = unifiedHeaderRowID(type);
    const auto frame = frames.find(id);
    // Also keeps the divisor below positive: a frame as tall as the viewport would divide by zero.
    // The negated comparison turns away a NaN height as well.
    if (frame == frames.end() || !(viewportHeight > frame->second.height())) return std::nullopt;
    // Gives the header's place as a share of the free height: top 285, height 30 in a viewport of
    // 600 is 285 / 570 = 0.5. The value is not clamped, so a header above the top edge gets a
    // negative y.
    return RowAnchor{id, QPointF(0, frame->second.top() / (viewportHeight - frame->second.height()))};
}

// ---- Gallery

const SearchMatch* galleryPreviewedMatch(const std::vector<SearchMatch>& displayed,
                                         const std::optional<std::string>& focused) {
    if (displayed.empty()) return nullptr;
    // A focused identifier that is no longer displayed falls through to the first match.
    if (focused)
        for (const SearchMatch& match : displayed)
            if (match.id() == *focused) return &match;
    return &displayed.front();
}

const char* rawValue(SearchGalleryMedia media) {
    return media == SearchGalleryMedia::player ? "player" : "picture";
}

SearchGalleryMedia galleryPreviewMedia(const SearchMatch& match, bool hasPlayer) {
    if (hasPlayer && classifyMediaKind(match.file.filePath, std::nullopt, false).kind == MediaKind::video) return SearchGalleryMedia::player;
    return SearchGalleryMedia::picture;
}

GalleryPlayLabel galleryPlayOrOpenLabel(const SearchMatch& match) {
    // Both are needed: a time-based match without a hit has no start to play from and gets "Open".
    if (matchIsTimeBased(match) && match.hit) {
        // A tag on the whole file marks no moment, so the label leaves out the time; a hit at 125
        // seconds would read "Play from 02:05".
        if (match.hit->isWholeFileTag) return {"Play", "play.fill"};
        return {"Play from " + MomentCitation::timestamp(match.hit->startSeconds), "play.fill"};
    }
    return {"Open", "arrow.up.forward.app"};
}

std::string galleryFilmstripCaption(const SearchMatch& match) {
    return matchTimeLabel(match).value_or(match.file.displayName);
}

// Two names are shorter than their enumerators, "title" and "toggle", matching the prefixes
// galleryFilmstrip puts in its identifiers.
const char* rawValue(FilmstripEntry::Kind kind) {
    switch (kind) {
    case FilmstripEntry::Kind::item: return "item";
    case FilmstripEntry::Kind::sectionTitle: return "title";
    case FilmstripEntry::Kind::divider: return "divider";
    case FilmstripEntry::Kind::groupToggle: return "toggle";
    }
    return "item";
}

std::vector<FilmstripEntry> galleryFilmstrip(const UnifiedResultsInputs& in) {
    std::vector<FilmstripEntry> out;
    const auto divider = [&] {
        FilmstripEntry e;
        e.kind = FilmstripEntry::Kind::divider;
        // The current length serves as the number, which is unique within one strip because each
        // entry makes it longer. After divider:0, a toggle and two items, the next is divider:4,
        // so the number shifts when earlier entries change.
        e.id = "divider:" + std::to_string(out.size());
        out.push_back(std::move(e));
    };
    const auto title = [&](const char* text) {
        FilmstripEntry e;
        e.kind = FilmstripEntry::Kind::sectionTitle;
        e.id = std::string("title:") + text;
        e.title = text;
        out.push_back(std::move(e));
    };
    const auto items = [&](const std::vector<SearchMatch>& matches) {
        for (const SearchMatch& match : matches) {
            FilmstripEntry e;
            e.id = match.id();
            e.match = match;
            out.push_back(std::move(e));
        }
    };
    if (in.unifiedActive) {
        for (const UnifiedGroup* group : unifiedDisplayedGroups(in)) {
            divider();
            FilmstripEntry toggle;
            toggle.kind = FilmstripEntry::Kind::groupToggle;
            toggle.id = std::string("toggle:") + searchMatchTypeName(group->type());
            toggle.group = group->type();
            toggle.count = group->section.matchCount();
            toggle.collapsed = in.isCollapsed(group->type());
            out.push_back(std::move(toggle));
            // A collapsed group still contributes its divider and its toggle with the full count;
            // only its items are left out.
            if (!in.isCollapsed(group->type())) items(group->matches);
        }
    } else if (!in.related.empty()) {
        // Titles appear only when there are related matches to tell apart. Two exact and one
        // related give title, two items, divider:3, title, item; related alone starts with its
        // title and no divider.
        if (!in.exact.empty()) {
            title(kMatchSectionExact);
            items(in.exact);
            divider();
        }
        title(kMatchSectionRelated);
        items(in.related);
    } else {
        items(in.exact);
    }
    return out;
}

}  // namespace tovrin
