// The unified results and the gallery without widgets: displayed groups,
// chips, the note and content rules, the unified rows and the filmstrip as
// tables of group states, header texts, the Tags suggestion condition, the
// toggle's anchor, the previewed match and its button; and the inputs read
// from a real state.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/searchresults/model/unified_results.h"

#include "tests/support/app_state_services.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using IDs = std::vector<std::string>;
using T = SearchMatchType;

// Splits the path at its last slash, so "/m/a.mov" gives the name "a.mov" and the directory "/m".
// Pass a path that contains a slash: without one, both fields would hold the whole string. With no
// hit starts the result has no segment hits and a match count of 0, which stands for a match by
// name alone.
SearchResultFile file(const std::string& path, std::vector<double> hitStarts = {}) {
    SearchResultFile f;
    f.filePath = path;
    f.displayName = path.substr(path.rfind('/') + 1);
    f.directoryPath = path.substr(0, path.rfind('/'));
    for (std::size_t i = 0; i < hitStarts.size(); ++i) {
        SearchResultSegment hit;
        // The index is the hit's position in the list, not its time. It is the number after "#" in
        // the expected ids: starts of 5 and 9 seconds on c.mov appear as "tags:/m/c.mov#0" and
        // "tags:/m/c.mov#1".
        hit.segmentIndex = std::int64_t(i);
        hit.startSeconds = hitStarts[i];
        hit.snippet = "hit";
        f.segmentHits.push_back(hit);
    }
    f.matchCount = std::int64_t(hitStarts.size());
    return f;
}

// Derives the matches from the section's own results through SearchState, so the two halves of a
// group cannot disagree. The predicate accepts every file, which means that nothing is filtered
// out here; tests that need an empty group pass no files.
UnifiedGroup group(T type, std::vector<SearchResultFile> files, std::optional<std::string> status = std::nullopt) {
    UnifiedGroup g;
    g.section = {type, std::move(files), std::move(status)};
    // Reads the results back from the section because the files argument was moved into it one
    // line earlier and must not be used again.
    g.matches = SearchState::searchMatchRows(g.section.results, SearchMatch::Channel::exact, type, {},
                                             [](const SearchResultFile&) { return true; });
    return g;
}

// Files: two names; Tags: one file with two tagged ranges; Transcripts: one
// hit in each of two files; Visual: none yet.
UnifiedResultsInputs fourGroups() {
    // The group order is relied on by index in several tests: 0 is Files, 1 Tags, 2 Transcripts, 3
    // Visual. Each of the first three yields two matches, so a count of 2 can come from two files
    // or from one file with two hits.
    UnifiedResultsInputs in;
    in.searchText = "harbour";
    in.groups = {group(T::files, {file("/m/a.mov"), file("/m/b.wav")}),
                 group(T::tags, {file("/m/c.mov", {5, 9})}),
                 group(T::transcripts, {file("/m/a.mov", {12}), file("/m/d.mp3", {125})}),
                 group(T::visual, {})};
    // This flag is an input that the rules read as given. It is set by hand here and has to agree
    // with the groups above, which do hold matches.
    in.displayedEmpty = false;
    return in;
}

IDs rowIDs(const UnifiedResultsInputs& in) {
    IDs ids;
    for (const UnifiedRow& row : unifiedRows(in)) ids.push_back(row.id());
    return ids;
}

// Puts the entry's kind in front of its id, so an entry with the right id but the wrong kind still
// fails the comparison.
IDs stripIDs(const UnifiedResultsInputs& in) {
    IDs ids;
    for (const FilmstripEntry& e : galleryFilmstrip(in)) ids.push_back(std::string(rawValue(e.kind)) + " " + e.id);
    return ids;
}

// A group contributes its header and then its match rows; collapsing removes the rows but keeps
// the header. The filter picks the group first and collapse applies afterwards, which is why a
// filtered and collapsed kind still leaves one row.
TEST(UnifiedResultsTest, RowsFollowFilterAndCollapsedGroups) {
    struct Case {
        const char* name;
        std::optional<T> filter;
        std::set<T> collapsed;
        IDs expected;
    };
    // An index of -1 marks a match without a segment hit. A file with no hits still gives one row,
    // while a file with hits gives one row per hit.
    const IDs files{"header:files", "files:/m/a.mov#-1", "files:/m/b.wav#-1"};
    const IDs tags{"header:tags", "tags:/m/c.mov#0", "tags:/m/c.mov#1"};
    const IDs transcripts{"header:transcripts", "transcripts:/m/a.mov#0", "transcripts:/m/d.mp3#0"};
    const auto join = [](std::initializer_list<IDs> parts) {
        IDs out;
        for (const IDs& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases{
        {"all expanded: every header, each group's rows, the empty group's header alone", std::nullopt, {},
         join({files, tags, transcripts, {"header:visual"}})},
        {"tags collapsed keeps its header only", std::nullopt, {T::tags},
         join({files, {"header:tags"}, transcripts, {"header:visual"}})},
        {"everything collapsed: the four headers", std::nullopt, {T::files, T::tags, T::transcripts, T::visual},
         {"header:files", "header:tags", "header:transcripts", "header:visual"}},
        {"a kind filter shows that group alone", T::transcripts, {}, transcripts},
        {"a filtered kind that is collapsed shows its header", T::transcripts, {T::transcripts}, {"header:transcripts"}},
        {"a filter for an empty group: its header", T::visual, {T::tags}, {"header:visual"}},
    };
    for (const Case& c : cases) {
        // Inputs are rebuilt for each case so that a filter or collapsed set from one case cannot
        // leak into the next.
        UnifiedResultsInputs in = fourGroups();
        in.filter = c.filter;
        in.collapsed = c.collapsed;
        EXPECT_EQ(rowIDs(in), c.expected) << c.name;
    }
}

// Differs from filtering to an empty group, which still shows its header. Here no group of that
// kind exists, so the result is empty and does not fall back to showing the other groups.
TEST(UnifiedResultsTest, FilterForAKindWithoutGroupShowsNothing) {
    UnifiedResultsInputs in = fourGroups();
    in.groups.pop_back();  // the query asked for no visual search
    in.filter = T::visual;
    EXPECT_TRUE(unifiedRows(in).empty());
    EXPECT_TRUE(unifiedDisplayedGroups(in).empty());
}

TEST(UnifiedResultsTest, ChipsListAllGroupsWithCountsWhateverTheFilter) {
    UnifiedResultsInputs in = fourGroups();
    const auto texts = [](const std::vector<UnifiedKindChip>& chips) {
        IDs out;
        // The star encodes the selected flag in the text, so one list comparison covers order,
        // wording, counts and selection together.
        for (const UnifiedKindChip& c : chips) out.push_back(c.text() + (c.selected ? " *" : ""));
        return out;
    };
    EXPECT_EQ(texts(unifiedKindChips(in)),
              (IDs{"All *", "File Names (2)", "Tags (2)", "Transcripts (2)", "Visual (0)"}));
    // Changing the filter moves the selection from All to Visual, and collapsing Files leaves its
    // count at 2. Neither setting may remove a chip or alter a number.
    in.filter = T::visual;
    in.collapsed = {T::files};
    EXPECT_EQ(texts(unifiedKindChips(in)),
              (IDs{"All", "File Names (2)", "Tags (2)", "Transcripts (2)", "Visual (0) *"}));
    // A file without hits counts 1 in Tags and Transcripts; files count files.
    in.groups[2] = group(T::transcripts, {file("/m/x.mov"), file("/m/y.mov", {1, 2, 3})});
    // Index 3 is Transcripts because the All chip takes index 0. x.mov has no hits and counts 1,
    // y.mov has three and counts 3, giving 4.
    EXPECT_EQ(unifiedKindChips(in)[3].count, 4);
}

// The conditions apply in order. No media filter, or something displayed, ends with no note; so
// does any group still searching; then at least one group must have finished without a status.
// Only after that does a file hidden by its type choose between the empty state and the plain
// note.
TEST(UnifiedResultsTest, MediaFilterNoteRule) {
    struct Case {
        const char* name;
        bool mediaFilters;
        bool displayedEmpty;
        std::vector<std::optional<std::string>> statuses;  // files, tags
        bool hiddenByType;
        UnifiedNote::Kind expected;
    };
    using K = UnifiedNote::Kind;
    // Taken from the SearchState constants because the rule recognises a running search by this
    // exact value. Any other status text counts as a group that has stopped.
    const std::optional<std::string> searching = SearchState::kSearchingStatus;
    const std::optional<std::string> unavailable = SearchState::kTagsUnavailableStatus;
    const std::vector<Case> cases{
        {"no media filter", false, true, {std::nullopt, std::nullopt}, false, K::none},
        {"something displayed", true, false, {std::nullopt, std::nullopt}, false, K::none},
        {"a group still searching", true, true, {std::nullopt, searching}, false, K::none},
        {"still searching hides the file-type state too", true, true, {searching, std::nullopt}, true, K::none},
        {"every group with a status: no final results", true, true, {unavailable, unavailable}, false, K::none},
        {"final results and one that cannot answer", true, true, {std::nullopt, unavailable}, false, K::filterNote},
        {"all final", true, true, {std::nullopt, std::nullopt}, false, K::filterNote},
        {"all final and a file hidden by its type", true, true, {std::nullopt, std::nullopt}, true, K::fileTypeEmptyState},
        // A translated text is not the searching value: the group has stopped.
        {"a status that only reads like searching", true, true, {std::nullopt, "Suche\u2026"}, false, K::filterNote},
    };
    for (const Case& c : cases) {
        UnifiedResultsInputs in;
        // Both groups are empty in every case, so only the flag decides whether something is
        // displayed: the same groups give no note with displayedEmpty false and a filter note with
        // it true.
        in.groups = {group(T::files, {}, c.statuses[0]), group(T::tags, {}, c.statuses[1])};
        in.hasMediaFilters = c.mediaFilters;
        in.displayedEmpty = c.displayedEmpty;
        in.hiddenByMediaFilterAlone = c.hiddenByType;
        in.activeMediaFilterList = "Images and Videos";
        const UnifiedNote note = unifiedMediaFilterNote(in);
        EXPECT_EQ(note.kind, c.expected) << c.name;
        if (note.kind == K::filterNote) { EXPECT_EQ(note.text, "Showing Images and Videos only.") << c.name; }
    }
}

// The same two groups give different answers as the filter changes. With no filter the searching
// Visual group holds the note back; filtered to Files it no longer counts; filtered to Visual it
// is the one group read, and it is still searching.
TEST(UnifiedResultsTest, NoteReadsOnlyTheDisplayedGroups) {
    UnifiedResultsInputs in;
    in.groups = {group(T::files, {}), group(T::visual, {}, std::string(SearchState::kSearchingStatus))};
    in.hasMediaFilters = true;
    in.activeMediaFilterList = "Images";
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::none);
    in.filter = T::files;  // the searching group is not displayed
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::filterNote);
    in.filter = T::visual;
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::none);
}

// The tag empty state needs four things at once: nothing displayed, the tag state applying, no
// file hidden by its type, and no group searching. If one is missing, the browser mode decides,
// with table mapping to the list.
TEST(UnifiedResultsTest, ContentRule) {
    struct Case {
        const char* name;
        bool displayedEmpty, tagEmptyApplies, hiddenByType, searching;
        BrowserMode mode;
        UnifiedContent expected;
    };
    using C = UnifiedContent;
    const std::vector<Case> cases{
        {"tag filter leaves nothing", true, true, false, false, BrowserMode::table, C::tagEmptyState},
        {"the tag state wins over the gallery", true, true, false, false, BrowserMode::gallery, C::tagEmptyState},
        {"a file hidden by type: not the tag state", true, true, true, false, BrowserMode::grid, C::grid},
        {"a group still searching: not yet", true, true, false, true, BrowserMode::table, C::list},
        {"matches displayed", false, true, false, false, BrowserMode::table, C::list},
        {"gallery", false, false, false, false, BrowserMode::gallery, C::gallery},
        {"grid", true, false, false, false, BrowserMode::grid, C::grid},
    };
    for (const Case& c : cases) {
        UnifiedResultsInputs in;
        // The status goes on the Tags group alone, so one searching group among finished ones is
        // enough to hold back the tag empty state.
        const std::optional<std::string> status =
            c.searching ? std::optional<std::string>(SearchState::kSearchingStatus) : std::nullopt;
        in.groups = {group(T::files, {}), group(T::tags, {}, status)};
        in.displayedEmpty = c.displayedEmpty;
        in.tagEmptyStateApplies = c.tagEmptyApplies;
        in.hiddenByMediaFilterAlone = c.hiddenByType;
        in.browserMode = c.mode;
        EXPECT_EQ(unifiedContent(in), c.expected) << c.name;
    }
}

// A file counts as hidden when it fails the media predicate, passes the tag predicate, and sits in
// a group that the filter admits and that has no status. One such file is enough for true.
TEST(UnifiedResultsTest, HiddenByMediaFilterAlone) {
    const std::vector<UnifiedSearchSection> sections{
        {T::files, {file("/m/a.jpg"), file("/m/b.mov")}, std::nullopt},
        {T::transcripts, {file("/m/c.mp3", {1})}, std::string(SearchState::kSearchingStatus)},
    };
    const auto videosOnly = [](const std::string& p) { return p.ends_with(".mov"); };
    const auto anyTag = [](const std::string&) { return true; };
    const auto taggedB = [](const std::string& p) { return p == "/m/b.mov"; };
    // b.mov passes the video predicate, so the answer rests on a.jpg, which fails it but passes
    // the tag predicate.
    EXPECT_TRUE(unifiedHiddenByMediaFilterAlone(sections, std::nullopt, true, videosOnly, anyTag)) << "a.jpg";
    EXPECT_FALSE(unifiedHiddenByMediaFilterAlone(sections, std::nullopt, false, videosOnly, anyTag)) << "no filters";
    // Now b.mov passes both predicates and a.jpg fails both. Removing the media filter would not
    // bring a.jpg back, so no file is hidden by that filter alone.
    EXPECT_FALSE(unifiedHiddenByMediaFilterAlone(sections, std::nullopt, true, videosOnly, taggedB))
        << "a.jpg fails the tag filter as well";
    EXPECT_FALSE(unifiedHiddenByMediaFilterAlone(sections, T::visual, true, videosOnly, anyTag)) << "kind not admitted";
    const auto imagesOnly = [](const std::string& p) { return p.ends_with(".jpg"); };
    EXPECT_TRUE(unifiedHiddenByMediaFilterAlone(sections, T::files, true, imagesOnly, anyTag)) << "b.mov";
    // c.mp3 fails the image predicate and passes the tag predicate, so it would count if its group
    // had finished. The status causes the whole group to be skipped.
    EXPECT_FALSE(unifiedHiddenByMediaFilterAlone(sections, T::transcripts, true, imagesOnly, anyTag))
        << "c.mp3's group still has a status";
}

// The subtitle is the group's status if it has one, "No matches" for a finished group with a count
// of 0, and absent otherwise. The toggle's text names the action a click performs while its value
// names the present state, so a collapsed group reads "Expand" and "Collapsed".
TEST(UnifiedResultsTest, GroupHeaderTexts) {
    UnifiedResultsInputs in = fourGroups();
    in.collapsed = {T::tags};
    in.groups[3].section.status = SearchState::kVisualSearchNotEnabledStatus;
    struct Row {
        std::optional<std::string> subtitle;
        std::string count, toggle, value, symbol, identifier, toggleID;
    };
    const std::vector<Row> expected{
        {std::nullopt, "2", "Collapse File Names", "Expanded", "chevron.down", "search.group.files",
         "search.group.files.toggle"},
        {std::nullopt, "2", "Expand Tags", "Collapsed", "chevron.right", "search.group.tags",
         "search.group.tags.toggle"},
        {std::nullopt, "2", "Collapse Transcripts", "Expanded", "chevron.down", "search.group.transcripts",
         "search.group.transcripts.toggle"},
        {SearchState::kVisualSearchNotEnabledStatus, "0", "Collapse Visual", "Expanded", "chevron.down",
         "search.group.visual", "search.group.visual.toggle"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const UnifiedGroupHeader h = unifiedGroupHeader(in, in.groups[i]);
        EXPECT_EQ(h.title, unifiedKindTitle(in.groups[i].type()));
        EXPECT_EQ(h.subtitle, expected[i].subtitle) << i;
        EXPECT_EQ(h.count, expected[i].count) << i;
        EXPECT_EQ(h.toggle.text, expected[i].toggle) << i;
        EXPECT_EQ(h.toggle.value, expected[i].value) << i;
        EXPECT_EQ(h.toggle.symbol, expected[i].symbol) << i;
        EXPECT_EQ(h.identifier, expected[i].identifier) << i;
        EXPECT_EQ(h.toggle.identifier, expected[i].toggleID) << i;
        // Only Tags, at index 1, carries the search text as its key; the others leave it empty.
        // The key is filled even though the group is collapsed, has two matches and "harbour" is
        // no tag term, so it does not depend on whether suggestions are shown.
        EXPECT_EQ(h.suggestionTaskKey, i == 1 ? "harbour" : "") << i;
    }
    // Finished without results: "No matches" and a count of 0.
    in.groups[3].section.status.reset();
    EXPECT_EQ(unifiedGroupHeader(in, in.groups[3]).subtitle, std::string("No matches"));
    EXPECT_EQ(unifiedGroupHeader(in, in.groups[3]).count, "0");
}

// Suggestions need the Tags group, a count of 0 and a usable tag term. Name and path terms may
// stand beside it, but a transcript term or a free word rules suggestions out, as does a tag term
// consisting of just "(".
TEST(UnifiedResultsTest, TagSuggestionCondition) {
    struct Case {
        const char* text;
        T type;
        std::int64_t count;
        bool expected;
    };
    const std::vector<Case> cases{
        {"tag:dogz", T::tags, 0, true},
        {"tag:dogz name:beach", T::tags, 0, true},
        {"tag:dogz path:/m", T::tags, 0, true},
        {"tag:dogz transcript:hello", T::tags, 0, false},
        {"tag:dogz hello", T::tags, 0, false},
        {"name:beach", T::tags, 0, false},
        {"tag:(", T::tags, 0, false},
        {"tag:dogz", T::tags, 1, false},
        {"tag:dogz", T::files, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unifiedShowsTagSuggestions(c.type, c.count, c.text), c.expected) << c.text << " " << int(c.type);
}

TEST(UnifiedResultsTest, DisclosureAnchor) {
    const ResultRowFrames frames{{"header:tags", QRectF(10, 150, 300, 30)}, {"header:files", QRectF(10, 0, 300, 500)}};
    // The vertical value is a fraction of the distance the header can travel inside the viewport:
    // 480 - 30 = 450, and a top edge at 150 gives 150 / 450, one third. When the header is as tall
    // as the viewport that distance is zero, and when taller it is negative, so no anchor is
    // returned.
    const auto anchor = unifiedDisclosureAnchor(T::tags, frames, 480);
    // Stops the test here if there is no anchor, since the next lines dereference it.
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->id, "header:tags");
    EXPECT_DOUBLE_EQ(anchor->point.x(), 0);
    EXPECT_DOUBLE_EQ(anchor->point.y(), 150.0 / 450.0);
    EXPECT_FALSE(unifiedDisclosureAnchor(T::visual, frames, 480)) << "no frame reported yet";
    EXPECT_FALSE(unifiedDisclosureAnchor(T::files, frames, 480)) << "as tall as the viewport or taller";
    EXPECT_FALSE(unifiedDisclosureAnchor(T::tags, frames, 30)) << "viewport exactly the header's height";
}

// A divider's number is its position in the strip. With all groups open, Files fills 0 to 3
// (divider, toggle, two items), so the Tags divider is 4. With Files and Tags collapsed each takes
// two entries, and the later dividers move to 2, 4 and 8. Divider ids therefore change when a
// group is collapsed, while toggle and item ids do not.
TEST(UnifiedResultsTest, FilmstripSequences) {
    struct Case {
        const char* name;
        bool unified;
        std::optional<T> filter;
        std::set<T> collapsed;
        IDs expected;
    };
    const std::vector<Case> cases{
        {"unified: per group a divider, its toggle, its items", true, std::nullopt, {},
         {"divider divider:0", "toggle toggle:files", "item files:/m/a.mov#-1", "item files:/m/b.wav#-1",
          "divider divider:4", "toggle toggle:tags", "item tags:/m/c.mov#0", "item tags:/m/c.mov#1",
          "divider divider:8", "toggle toggle:transcripts", "item transcripts:/m/a.mov#0",
          "item transcripts:/m/d.mp3#0", "divider divider:12", "toggle toggle:visual"}},
        {"unified, Tags collapsed: its divider and toggle stay", true, std::nullopt, {T::tags, T::files},
         {"divider divider:0", "toggle toggle:files", "divider divider:2", "toggle toggle:tags", "divider divider:4",
          "toggle toggle:transcripts", "item transcripts:/m/a.mov#0", "item transcripts:/m/d.mp3#0",
          "divider divider:8", "toggle toggle:visual"}},
        {"unified, one kind chosen", true, T::tags, {},
         {"divider divider:0", "toggle toggle:tags", "item tags:/m/c.mov#0", "item tags:/m/c.mov#1"}},
    };
    for (const Case& c : cases) {
        UnifiedResultsInputs in = fourGroups();
        in.unifiedActive = c.unified;
        in.filter = c.filter;
        in.collapsed = c.collapsed;
        EXPECT_EQ(stripIDs(in), c.expected) << c.name;
    }
    // The toggle counts whether or not the group is collapsed.
    UnifiedResultsInputs in = fourGroups();
    in.collapsed = {T::tags};
    const std::vector<FilmstripEntry> strip = galleryFilmstrip(in);
    const auto tags = std::find_if(strip.begin(), strip.end(), [](const FilmstripEntry& e) { return e.id == "toggle:tags"; });
    // Guards the dereferences below: if the toggle were not found, the iterator would be the end
    // of the strip.
    ASSERT_NE(tags, strip.end());
    EXPECT_EQ(tags->count, 2);
    EXPECT_TRUE(tags->collapsed);
}

// Titles appear only when there are related matches, and the divider only when both lists have
// entries. Its number is again the position: title 0, items 1 and 2, divider 3. These matches are
// built without a kind, and their ids have no kind prefix.
TEST(UnifiedResultsTest, FilmstripOfPlainTranscriptSearch) {
    const auto m = [](const std::string& path, SearchMatch::Channel channel) {
        SearchMatch match;
        match.file = file(path, {3});
        // Taking the first hit requires at least one, which the single start time of 3 seconds
        // provides.
        match.hit = match.file.segmentHits.front();
        match.channel = channel;
        return match;
    };
    const SearchMatch e1 = m("/m/e1.mov", SearchMatch::Channel::exact), e2 = m("/m/e2.mov", SearchMatch::Channel::exact);
    const SearchMatch r1 = m("/m/r1.mov", SearchMatch::Channel::related);
    struct Case {
        const char* name;
        std::vector<SearchMatch> exact, related;
        IDs expected;
    };
    const std::vector<Case> cases{
        {"exact and related", {e1, e2}, {r1},
         {"title title:Exact", "item /m/e1.mov#0", "item /m/e2.mov#0", "divider divider:3", "title title:Related",
          "item /m/r1.mov#0"}},
        {"related only", {}, {r1}, {"title title:Related", "item /m/r1.mov#0"}},
        {"exact only: no titles", {e1, e2}, {}, {"item /m/e1.mov#0", "item /m/e2.mov#0"}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        UnifiedResultsInputs in;
        // With unified results off, the strip is built from the exact and related lists instead of
        // the groups.
        in.unifiedActive = false;
        in.exact = c.exact;
        in.related = c.related;
        EXPECT_EQ(stripIDs(in), c.expected) << c.name;
    }
}

TEST(UnifiedResultsTest, PreviewChoiceMediaAndButton) {
    UnifiedResultsInputs in = fourGroups();
    // Flattened in group order, so the first entry is the Files match for a.mov. That is the
    // fallback expected below for no selection and for an id that is no longer displayed. An empty
    // list gives null even when an id is passed.
    std::vector<SearchMatch> displayed;
    for (const UnifiedGroup& g : in.groups) displayed.insert(displayed.end(), g.matches.begin(), g.matches.end());
    EXPECT_EQ(galleryPreviewedMatch({}, std::string("x")), nullptr);
    EXPECT_EQ(galleryPreviewedMatch(displayed, std::nullopt)->id(), "files:/m/a.mov#-1");
    EXPECT_EQ(galleryPreviewedMatch(displayed, std::string("gone:/m/z.mov#0"))->id(), "files:/m/a.mov#-1");
    EXPECT_EQ(galleryPreviewedMatch(displayed, std::string("transcripts:/m/d.mp3#0"))->id(), "transcripts:/m/d.mp3#0");

    // A copy, so setting the flag leaves the group's own match as it was. The hit can be
    // dereferenced because c.mov was built with hits. It starts at 5 seconds, yet the whole-file
    // flag makes the label "Play" and the caption "Entire file", with no time in either.
    SearchMatch wholeTag = in.groups[1].matches[0];
    wholeTag.hit->isWholeFileTag = true;
    SearchMatch image;
    // The hit at 4 seconds is there to be ignored: an image has no position to play from, so the
    // label stays "Open" and the caption is the file name.
    image.file = file("/m/p.jpg", {4});
    image.hit = image.file.segmentHits.front();
    struct Case {
        const char* name;
        SearchMatch match;
        bool hasPlayer;
        SearchGalleryMedia media;
        GalleryPlayLabel label;
        std::string caption;
    };
    using M = SearchGalleryMedia;
    // 125 seconds is 2 × 60 + 5, hence "02:05". A player is used only for a video when one is
    // available; audio gets a picture even with hasPlayer true. Label and caption are computed
    // from the match alone, so a.mov has the same ones with and without a player.
    const std::vector<Case> cases{
        {"audio at 125 s: a picture, Play from", in.groups[2].matches[1], true, M::picture, {"Play from 02:05", "play.fill"}, "02:05"},
        {"video by name only: player, Open", in.groups[0].matches[0], true, M::player, {"Open", "arrow.up.forward.app"}, "a.mov"},
        {"video whose player is not made: its picture", in.groups[0].matches[0], false, M::picture, {"Open", "arrow.up.forward.app"}, "a.mov"},
        {"whole-file tag on a video: Play", wholeTag, true, M::player, {"Play", "play.fill"}, "Entire file"},
        {"an image with a segment: Open", image, true, M::picture, {"Open", "arrow.up.forward.app"}, "p.jpg"},
        {"audio by name only: Open", in.groups[0].matches[1], true, M::picture, {"Open", "arrow.up.forward.app"}, "b.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(galleryPreviewMedia(c.match, c.hasPlayer), c.media) << c.name;
        EXPECT_EQ(galleryPlayOrOpenLabel(c.match), c.label) << c.name;
        EXPECT_EQ(galleryFilmstripCaption(c.match), c.caption) << c.name;
    }
}

TEST(UnifiedResultsStateTest, InputsFromTheState) {
    test::TemporaryAppState temporary;
    // The reference points into the temporary object, which must outlive every use of it in the
    // test.
    AppStateAreas& state = *temporary.state;
    state.search().setSearchScope(SearchScope::all);
    state.search().setSearchText("name:clip");
    state.search().setUnifiedFileResults({file("/m/clip1.mov"), file("/m/clip2.jpg")});
    state.search().setUnifiedSearchFilter(SearchMatchType::files);
    state.search().setCollapsedUnifiedSearchGroups({SearchMatchType::files});
    state.browserPresentation().setMediaFilters({MediaFilter::audio});
    // The name search still runs: the group's status is the producer's own
    // searching value, and no note shows yet.
    state.search().setUnifiedFilesLoading(true);
    // The inputs are a snapshot of the state. Later changes do not reach them, so they are read
    // again after each group of setters.
    UnifiedResultsInputs in = unifiedResultsInputs(state);
    ASSERT_TRUE(in.unifiedActive);
    ASSERT_FALSE(in.groups.empty());
    EXPECT_EQ(in.groups.front().type(), SearchMatchType::files);
    EXPECT_TRUE(unifiedGroupIsSearching(in.groups.front().section));
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::none);
    EXPECT_FALSE(in.hiddenByMediaFilterAlone) << "a group with a status is skipped";

    // Ending the load clears the group's status, and only then can its files count as hidden and
    // the note rule treat the group as final.
    state.search().setUnifiedFilesLoading(false);
    in = unifiedResultsInputs(state);
    EXPECT_EQ(in.filter, SearchMatchType::files);
    // The header would stand alone here for two reasons, the collapsed group and the audio filter.
    // The next check looks at the matches directly to show that the filter has removed both files.
    EXPECT_EQ(rowIDs(in), (IDs{"header:files"}));
    EXPECT_TRUE(in.groups.front().matches.empty()) << "neither file is audio";
    EXPECT_TRUE(in.displayedEmpty);
    // The test sets no tag filter, so the media filter is the sole reason that the .mov and .jpg
    // files are missing. This flag is what turns the plain filter note into the file-type empty
    // state.
    EXPECT_TRUE(in.hiddenByMediaFilterAlone);
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::fileTypeEmptyState);

    state.browserPresentation().setMediaFilters({MediaFilter::videos});
    // The group has to be expanded again, or clip1.mov would pass the video filter and still have
    // no row.
    state.search().setCollapsedUnifiedSearchGroups({});
    in = unifiedResultsInputs(state);
    EXPECT_EQ(rowIDs(in), (IDs{"header:files", "files:/m/clip1.mov#-1"}));
    // clip2.jpg is still hidden by its type, but one displayed match is enough to suppress the
    // note.
    EXPECT_EQ(unifiedMediaFilterNote(in).kind, UnifiedNote::Kind::none) << "a match is displayed";
}

}  // namespace
}  // namespace tovrin
