// The search results area without widgets: the content rules, the header
// text, the empty-state context and texts, the key table, keyboard movement
// in both lists, the navigation entries, when following the focus scrolls,
// the gallery preview's target, the select-all claim and the suggestions;
// the empty-state buttons over a real state.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/searchresults/model/search_results_model.h"

#include "tests/support/app_state_services.h"
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Effect = SearchKeyEffect;
using IDs = std::vector<std::string>;

// The hit exists only if a start is given; without one the match stands for a whole file and the
// segment argument has no effect. The file need not exist, since only its path is used.
SearchMatch match(const std::string& path, std::optional<double> start = std::nullopt,
                  std::optional<SearchMatchType> type = std::nullopt, std::int64_t segment = 0) {
    SearchMatch m;
    m.file.filePath = path;
    if (start) {
        SearchResultSegment hit;
        hit.segmentIndex = segment;
        hit.startSeconds = *start;
        hit.hasTranscriptContext = true;
        m.hit = hit;
    }
    m.type = type;
    return m;
}

// Builds results in which every row can be reached by the keyboard and nothing is focused. Tests
// then narrow navigableIDs or set focusedID for the situation they need.
SearchResultsSnapshot transcriptResults(std::vector<SearchMatch> rows) {
    SearchResultsSnapshot s;
    s.navigationApplies = true;
    s.searchText = "budget";
    s.displayed = std::move(rows);
    // The ids are read from s.displayed because rows has been moved from by now.
    for (const SearchMatch& m : s.displayed) s.navigableIDs.insert(m.id());
    return s;
}

// The cases pin which condition wins when several hold. Unified comes before everything, an error
// hides matches that are there, and a running search or related lookup shows as searching only
// while nothing is displayed. For example, searching with one match in grid mode gives the grid.
// Only when none of these apply does the browser mode choose.
TEST(SearchResultsContentTest, RulesInOrder) {
    struct Case {
        const char* name;
        bool unified, searching, related;
        std::optional<std::string> error;
        bool displayed;
        BrowserMode mode;
        SearchResultsContent expected;
    };
    using C = SearchResultsContent;
    const std::vector<Case> cases{
        {"unified wins over a running search", true, true, false, std::nullopt, false, BrowserMode::table, C::unified},
        {"unified wins over an error", true, false, false, "failed", true, BrowserMode::grid, C::unified},
        {"searching with nothing shown", false, true, false, std::nullopt, false, BrowserMode::table, C::searching},
        {"finding related with nothing shown", false, false, true, std::nullopt, false, BrowserMode::table, C::searching},
        {"earlier matches stay while searching", false, true, false, std::nullopt, true, BrowserMode::grid, C::grid},
        {"an error replaces matches", false, false, false, "failed", true, BrowserMode::table, C::unavailable},
        {"nothing shown", false, false, false, std::nullopt, false, BrowserMode::gallery, C::empty},
        {"table", false, false, false, std::nullopt, true, BrowserMode::table, C::table},
        {"gallery", false, false, true, std::nullopt, true, BrowserMode::gallery, C::gallery},
    };
    for (const Case& c : cases) {
        // Each case starts from a new snapshot, so no flag carries over from the one before.
        SearchResultsSnapshot s;
        s.unifiedActive = c.unified;
        s.isSearching = c.searching;
        s.isFindingRelated = c.related;
        s.errorMessage = c.error;
        if (c.displayed) s.displayed = {match("/m/a.mov", 1.0)};
        s.browserMode = c.mode;
        EXPECT_EQ(searchResultsContent(s), c.expected) << c.name;
    }
}

// The counts are printed without digit grouping, 100000 and not 100,000, and a selection of zero
// is still written out.
TEST(SearchSelectionHeaderTextTest, CountsAreIntegersAndZeroIsShown) {
    EXPECT_EQ(searchSelectionHeaderText(12, 0), "12 matches \u00B7 0 selected");
    EXPECT_EQ(searchSelectionHeaderText(100000, 100000), "100000 matches \u00B7 100000 selected");
}

// Kind and texts are checked on the same snapshot, so the two functions have to agree. Blank text
// is idle even with filters set and hidden files found; matches hidden by type come next, ahead of
// a tag filter; everything else is noMatches, where the tag filter changes the title and the
// description.
TEST(SearchEmptyStateTest, ContextAndTextsFollowTextFiltersAndQueryKind) {
    struct Case {
        const char* name;
        std::string text;
        bool mediaFilter;
        bool hidden;
        bool tagFilter;
        SearchEmptyContext::Kind kind;
        std::string title;
        // Only the end of the description is compared. An empty string is a suffix of any text, so
        // the hiddenByFileType rows check just the kind and the title.
        std::string descriptionEnd;
    };
    using K = SearchEmptyContext::Kind;
    const std::vector<Case> cases{
        {"spaces only, filters active", "  \n ", true, true, false, K::idle, "Search Transcripts", "moment in the video."},
        {"found only in hidden types", "budget", true, true, false, K::hiddenByFileType, "No matches in Images", ""},
        {"filtered but nothing found", "budget", true, false, false, K::noMatches, "No Matches",
         "Folder Intelligence. Showing Images only."},
        {"no filter", "budget", false, false, false, K::noMatches, "No Matches", "from Folder Intelligence."},
        {"tag query", "tag:dogz", false, false, false, K::noMatches, "No Matches", "transcription is not required."},
        {"tag and transcript clause is no tag query", "tag:dogz budget", false, false, false, K::noMatches, "No Matches",
         "from Folder Intelligence."},
        {"tag filter wins for no matches", "budget", false, false, true, K::noMatches, "No Tagged Matches",
         "match \u201Cbudget\u201D."},
        {"hidden by type wins over the tag filter", "budget", true, true, true, K::hiddenByFileType,
         "No matches in Images", ""},
    };
    for (const Case& c : cases) {
        SearchResultsSnapshot s;
        s.searchText = c.text;
        s.hasMediaFilters = c.mediaFilter;
        // The filter list and the tag summary are filled in for every case, also where their flags
        // are false. The wording must therefore follow the flags: the row without a filter ends in
        // "from Folder Intelligence." and does not mention Images.
        s.activeMediaFilterList = "Images";
        s.fileHiddenOnlyByType = c.hidden;
        s.hasTagFilter = c.tagFilter;
        s.tagFilterSummary = "\u201Cdogs\u201D";
        EXPECT_EQ(searchEmptyContext(s).kind, c.kind) << c.name;
        // No tags are passed in, so the tag query row tests its description without suggestions.
        const SearchEmptyStateView view = searchResultsEmptyState(s, {});
        EXPECT_EQ(view.title, c.title) << c.name;
        EXPECT_TRUE(view.description.ends_with(c.descriptionEnd)) << c.name << ": " << view.description;
    }
}

TEST(SearchEmptyStateTest, DescriptionsQuoteTheTextAndButtonsCarryIdentifiers) {
    // The query is quoted without its surrounding white space: "  red car \n" appears as red car
    // between curly quotes. The tag summary already carries its own quotes and goes in as it is.
    const SearchEmptyStateView tag = searchTagEmptyStateView("\u201Cdogs\u201D and \u201Ccats\u201D", "  red car \n");
    EXPECT_EQ(tag.identifier, "search.tagEmpty");
    EXPECT_EQ(tag.description, "No files tagged \u201Cdogs\u201D and \u201Ccats\u201D match \u201Cred car\u201D.");
    // The size check guards the indexes below; the order of the buttons is part of what is tested,
    // with the one that clears both last.
    ASSERT_EQ(tag.buttons.size(), 3u);
    EXPECT_EQ(tag.buttons[0].identifier, "search.tagEmpty.clearTags");
    EXPECT_EQ(tag.buttons[2].title, "Clear Both");
    const SearchEmptyStateView type = searchFileTypeEmptyStateView("Images and Videos");
    EXPECT_EQ(type.title, "No matches in Images and Videos");
    // This view has no identifier of its own, so only its button can be found by one.
    EXPECT_TRUE(type.identifier.empty());
    EXPECT_EQ(type.buttons.at(0).identifier, "search.allFileTypes");
    // The message holds something that looks like a QString::arg placeholder and must still reach
    // the description unchanged.
    const SearchEmptyStateView unavailable = searchUnavailableView("Index %1 is busy");
    EXPECT_EQ(unavailable.description, "Index %1 is busy");
    EXPECT_EQ(unavailable.buttons.at(0).title, "Try Again");
}

// The first line meets all the conditions and each later one breaks exactly one: no tag filter, a
// tag moments search, and text that is only white space.
TEST(SearchEmptyStateTest, TagEmptyStateAppliesOnlyWithFilterTextAndNoTagMomentsSearch) {
    EXPECT_TRUE(searchTagEmptyStateApplies(true, false, "budget"));
    EXPECT_FALSE(searchTagEmptyStateApplies(false, false, "budget"));
    EXPECT_FALSE(searchTagEmptyStateApplies(true, true, "budget"));
    EXPECT_FALSE(searchTagEmptyStateApplies(true, false, " \n\t"));
}

TEST(SearchEmptyStateTest, SuggestionsAreRankedDedupedAndEscapedIntoQueries) {
    // The last number is the file count: dogs has 4, dog has 0 and doge has 1. All three names are
    // one letter away from dogz, so differences in the results do not come from the distance.
    UserTagSummary dogs{Uuid::random(), "dogs", 4}, dog{Uuid::random(), "dog", 0}, one{Uuid::random(), "doge", 1};
    // Terms are collected from a negated clause too, and a quoted term stays one term without its
    // quotes.
    EXPECT_EQ(tagSuggestionTerms("tag:dogz AND NOT tag:\"big cats\""), (IDs{"dogz", "big cats"}));
    // A query that cannot be parsed gives no terms and raises no error.
    EXPECT_TRUE(tagSuggestionTerms("tag:(").empty());
    const auto picked = tagSuggestionCandidates("tag:dogz", {dog, dogs});
    ASSERT_EQ(picked.size(), 1u) << "a tag without files is never suggested";
    EXPECT_EQ(picked[0].id, dogs.id);
    // Two terms suggesting the same tag show it once.
    EXPECT_EQ(tagSuggestionCandidates("tag:dogz OR tag:dogx", {dogs}).size(), 1u);

    SearchResultsSnapshot s;
    s.searchText = "tag:dogz";
    // The picked tags become suggestions whose identifiers are made from the tag name. The count
    // takes the singular for one file, as the doge entry shows.
    const SearchEmptyStateView view = searchResultsEmptyState(s, {dogs, one});
    ASSERT_EQ(view.suggestions.size(), 2u);
    EXPECT_EQ(view.suggestions[0].title, "dogs \u00B7 4 files");
    EXPECT_EQ(view.suggestions[0].identifier, "search.tags.didYouMean.dogs");
    EXPECT_EQ(view.suggestions[1].title, "doge \u00B7 1 file");
    EXPECT_EQ(view.buttons.at(0).identifier, "search.tags.seeTags");

    // Quotes and backslashes inside the name are escaped so that the query reads it as one quoted
    // term. Without the C++ escaping, the name say "hi" \o/ becomes tag:"say \"hi\" \\o/".
    EXPECT_EQ(tagQueryText("say \"hi\" \\o/"), "tag:\"say \\\"hi\\\" \\\\o/\"");
    // A filter is made only from a query with a single tag, in lower case. Two tags or a query
    // that does not parse give an empty filter.
    EXPECT_EQ(seeTagsFilter("tag:Dogs"), "dogs");
    EXPECT_EQ(seeTagsFilter("tag:dogs tag:cats"), "");
    EXPECT_EQ(seeTagsFilter("tag:("), "");
}

// An empty decision means the key passes on to whatever has the focus. Ctrl+A is matched by its
// exact modifiers, so Shift or the keypad flag lets it pass, and it works without navigation but
// needs displayed matches. The movement and open keys need navigation, ignore the keypad flag and
// accept Shift. An open viewer lets both kinds pass.
TEST(SearchResultsKeyTableTest, RowsApplyInOrder) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool viewer, navigation, displayed;
        // The second value of a decision says whether the movement extends the selection; Shift
        // sets it for the arrows but makes no difference to opening.
        SearchKeyDecision expected;
    };
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto none = Qt::KeyboardModifiers();
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    const std::vector<Case> cases{
        {"Ctrl+A selects all", Qt::Key_A, ctrl, false, true, true, {Effect::selectAll}},
        {"Ctrl+A even where navigation does not apply", Qt::Key_A, ctrl, false, false, true, {Effect::selectAll}},
        {"Ctrl+Shift+A passes", Qt::Key_A, ctrl | Qt::ShiftModifier, false, true, true, {}},
        {"keypad Ctrl+A passes", Qt::Key_A, ctrl | Qt::KeypadModifier, false, true, true, {}},
        {"Ctrl+A with a viewer passes", Qt::Key_A, ctrl, true, true, true, {}},
        {"Ctrl+A with nothing displayed passes", Qt::Key_A, ctrl, false, true, false, {}},
        {"arrows with a viewer pass", Qt::Key_Down, none, true, true, true, {}},
        {"arrows in the folder scope pass", Qt::Key_Down, none, false, false, true, {}},
        {"Alt+Down passes", Qt::Key_Down, Qt::AltModifier, false, true, true, {}},
        {"Meta+Up passes", Qt::Key_Up, Qt::MetaModifier, false, true, true, {}},
        {"Down", Qt::Key_Down, none, false, true, true, {Effect::moveForward, false}},
        {"Right", Qt::Key_Right, none, false, true, true, {Effect::moveForward, false}},
        {"Shift+Down extends", Qt::Key_Down, shift, false, true, true, {Effect::moveForward, true}},
        {"keypad Up", Qt::Key_Up, Qt::KeypadModifier, false, true, true, {Effect::moveBackward, false}},
        {"Shift+Left extends", Qt::Key_Left, shift, false, true, true, {Effect::moveBackward, true}},
        {"Return opens", Qt::Key_Return, none, false, true, true, {Effect::open}},
        {"Shift+Space opens", Qt::Key_Space, shift, false, true, true, {Effect::open}},
        {"keypad Enter opens with nothing displayed", Qt::Key_Enter, Qt::KeypadModifier, false, true, false, {Effect::open}},
        {"other keys pass", Qt::Key_B, none, false, true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchResultsKeyDecision(c.key, c.modifiers, c.viewer, c.navigation, c.displayed), c.expected) << c.name;
}

// A move stops at either end and does not wrap around. A missing focus, or one on a match that is
// no longer displayed, leads to the first match whatever the direction.
TEST(SearchSelectionMoveTest, TranscriptResultsClampAndStartAtTheFirst) {
    SearchResultsSnapshot s = transcriptResults({match("/m/a.mov", 1), match("/m/b.mov", 2), match("/m/c.mov", 3)});
    const IDs ids = s.displayedIDs();
    EXPECT_EQ(searchSelectionMove(s, +1, false)->target, ids[0]) << "nothing focused";
    s.focusedID = "/m/gone.mov#0";
    // Extending was asked for, yet the result does not extend and has no range: there is no
    // displayed match to extend from.
    EXPECT_EQ(searchSelectionMove(s, -1, true), (SearchSelectionMove{ids[0], false, {}})) << "focus not displayed";
    s.focusedID = ids[2];
    EXPECT_EQ(searchSelectionMove(s, +1, false)->target, ids[2]);
    s.focusedID = ids[0];
    EXPECT_EQ(searchSelectionMove(s, -1, false)->target, ids[0]);
    // An extending move also carries the ordered ids in which the range is to be found, here all
    // three.
    EXPECT_EQ(searchSelectionMove(s, +1, true), (SearchSelectionMove{ids[1], true, ids}));
    // With no matches there is no target, so the result is empty.
    EXPECT_FALSE(searchSelectionMove(transcriptResults({}), +1, false));
}

// Two file matches are followed by two transcript matches, and only ids in navigableIDs can be
// targets. The displayed list still holds all four, because a collapsed group keeps its place in
// the order.
TEST(SearchSelectionMoveTest, UnifiedSkipsCollapsedGroups) {
    const auto files = SearchMatchType::files, transcripts = SearchMatchType::transcripts;
    SearchResultsSnapshot s = transcriptResults({match("/m/a.mov", std::nullopt, files), match("/m/b.mov", std::nullopt, files),
                                                 match("/m/c.mov", 1, transcripts), match("/m/d.mov", 2, transcripts)});
    s.unifiedActive = true;
    const IDs ids = s.displayedIDs();
    s.navigableIDs = {ids[2], ids[3]};  // files collapsed
    EXPECT_EQ(searchSelectionMove(s, +1, false)->target, ids[2]);
    s.focusedID = ids[0];  // inside the collapsed group
    // The search starts at the position of the focus, even if that match cannot be reached itself:
    // after position 0 comes 1, which is collapsed, then 2, which is taken.
    EXPECT_EQ(searchSelectionMove(s, +1, false)->target, ids[2]);
    EXPECT_EQ(searchSelectionMove(s, -1, false)->target, ids[2]) << "nothing before: the nearest after";
    s.focusedID = ids[2];
    // The move stays on the first reachable match, and the range holds only the two reachable ids,
    // so extending cannot select anything inside a collapsed group.
    EXPECT_EQ(searchSelectionMove(s, -1, true), (SearchSelectionMove{ids[2], true, {ids[2], ids[3]}}));
    // With every group collapsed nothing can be reached, although four matches are still
    // displayed.
    s.navigableIDs.clear();
    EXPECT_FALSE(searchSelectionMove(s, +1, false));
}

// Whether a start is passed on depends on the kind of file and not on the kind of match: the
// photo's hit starts at 2.0 and the entry still has none, while the audio file keeps 4.0.
TEST(SearchNavigationEntryTest, StartSecondsOnlyForTimeBasedMedia) {
    struct Case {
        SearchMatch m;
        std::optional<double> start;
    };
    const std::vector<Case> cases{
        {match("/m/clip.mov", 12.5, SearchMatchType::transcripts, 3), 12.5},
        {match("/m/memo.m4a", 4.0, SearchMatchType::tags), 4.0},
        {match("/m/photo.jpg", 2.0, SearchMatchType::visual), std::nullopt},
        {match("/m/clip.mov", std::nullopt, SearchMatchType::files), std::nullopt},
    };
    for (const Case& c : cases) {
        const SearchNavigationEntry entry = searchMatchNavigationEntry(c.m);
        EXPECT_EQ(entry.startSeconds, c.start) << c.m.file.filePath;
        EXPECT_EQ(entry.occurrenceID, c.m.id());
        // The transcript flag and the segment index follow the hit alone, so the photo has both
        // even though its start is dropped.
        EXPECT_EQ(entry.hasTranscriptContext, c.m.hit.has_value());
        EXPECT_EQ(entry.segmentIndex.has_value(), c.m.hit.has_value());
    }
}

// The inputs are, in order, dragging, unified, the mode, the row's top and bottom within the
// viewport, the viewport height and reduced motion. No result means no scroll; otherwise the flag
// says whether the scroll is animated, which reduced motion turns off.
TEST(FollowSelectionTest, ScrollsOnlyWhenTheTableRowIsNotWhollyVisible) {
    struct Case {
        const char* name;
        FollowSelectionInputs in;
        std::optional<FollowSelectionScroll> expected;
    };
    using S = std::pair<double, double>;
    // A row counts as visible if its top is at least 0 and its bottom at most the height. With a
    // height of 300, a row from 0 to 300 stays put, while 280 to 310 and -5 to 20 scroll. A row
    // without a position is treated as not visible. In unified results the grid mode is tested
    // like a table, and a drag stops any scroll.
    const std::vector<Case> cases{
        {"visible table row", {false, false, BrowserMode::table, S{10, 40}, 300, false}, std::nullopt},
        {"row touching both edges", {false, false, BrowserMode::table, S{0, 300}, 300, false}, std::nullopt},
        {"row cut at the bottom", {false, false, BrowserMode::table, S{280, 310}, 300, false}, FollowSelectionScroll{true}},
        {"row above", {false, false, BrowserMode::table, S{-5, 20}, 300, false}, FollowSelectionScroll{true}},
        {"row not laid out", {false, false, BrowserMode::table, std::nullopt, 300, false}, FollowSelectionScroll{true}},
        {"grid always scrolls", {false, false, BrowserMode::grid, S{10, 40}, 300, false}, FollowSelectionScroll{true}},
        {"transcript gallery always scrolls", {false, false, BrowserMode::gallery, S{10, 40}, 300, true},
         FollowSelectionScroll{false}},
        {"unified list tests visibility in the grid mode", {false, true, BrowserMode::grid, S{10, 40}, 300, false},
         std::nullopt},
        {"unified gallery always scrolls", {false, true, BrowserMode::gallery, S{10, 40}, 300, false},
         FollowSelectionScroll{true}},
        {"reduce motion", {false, false, BrowserMode::table, S{400, 420}, 300, true}, FollowSelectionScroll{false}},
        {"dragging", {true, false, BrowserMode::grid, S{400, 420}, 300, false}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(followSelectionScroll(c.in), c.expected) << c.name;
}

TEST(GalleryPreviewTargetTest, FocusedVideoElseFirstAndOnlyInTheGallery) {
    SearchResultsSnapshot s = transcriptResults({match("/m/a.mov", 1.2345), match("/m/memo.m4a", 2), match("/m/b.mp4")});
    s.browserMode = BrowserMode::gallery;
    // Nothing is focused, so the first match is used. Its start of 1.2345 s is 1234.5 ms and comes
    // out as 1235, rounded and not cut off.
    EXPECT_EQ(galleryPreviewTarget(s), (GalleryPreviewTarget{s.displayed[0].id(), "/m/a.mov", 1235}));
    s.focusedID = s.displayed[1].id();
    // A focused audio match gives no target at all; the choice does not fall back to the first
    // video.
    EXPECT_FALSE(galleryPreviewTarget(s)) << "audio shows its thumbnail";
    s.focusedID = s.displayed[2].id();
    // This match has no hit, so the target has no start position, which is different from a
    // position of zero.
    EXPECT_EQ(galleryPreviewTarget(s), (GalleryPreviewTarget{s.displayed[2].id(), "/m/b.mp4", std::nullopt}));
    s.browserMode = BrowserMode::grid;
    EXPECT_FALSE(galleryPreviewTarget(s));
}

// A claim is a number that changes when the results should take the keyboard. update is given the
// current number, whether the view is in a window and whether text is being edited, and returns
// true if the focus should move now.
TEST(SelectAllResponderClaimTest, TheClaimAtConstructionCountsAsApplied) {
    SelectAllResponderClaim claim(3);
    EXPECT_FALSE(claim.update(3, true, false)) << "showing the results again takes no focus";
    EXPECT_TRUE(claim.update(4, true, false));
    EXPECT_FALSE(claim.update(4, true, false)) << "the same claim twice";
    EXPECT_FALSE(claim.update(5, true, true)) << "an edited text keeps the focus";
    EXPECT_FALSE(claim.update(6, false, false)) << "outside a window";
    // Claims 5 and 6 were refused but still recorded. A refused claim is thereby used up and
    // cannot take the focus later, when the editing ends or the view gets a window; only a new
    // number can.
    EXPECT_EQ(claim.applied(), 6);
    EXPECT_TRUE(claim.update(7, true, false)) << "the next claim tries again";
}

// The fixture runs the empty-state actions on a real state and notes which properties they change
// and in what order.
class SearchEmptyActionsTest : public ::testing::Test {
protected:
    test::TemporaryAppState temporary;
    // This reference is bound to the state owned by temporary, so it has to be declared after it.
    AppStateAreas& state = *temporary.state;

    // Both areas report to the same recorder, so the returned list gives the order across them.
    // Only the tag filter and the search text are noted; other property changes are left out.
    std::vector<std::string> changes(const std::function<void()>& act) {
        std::vector<std::string> seen;
        const auto record = [&](PropertyId id) {
            if (id == FolderTagsProperty::browserTagFilter) seen.push_back("tags");
            if (id == SearchQueryProperty::searchText) seen.push_back("text");
        };
        QObject::connect(&state.folderTags(), &ObservableObject::changed, record);
        QObject::connect(&state.query(), &ObservableObject::changed, record);
        act();
        // The recorder writes into a local vector, so it must be disconnected before this returns.
        // With no receiver named, the call ends every connection to this signal, not just the
        // recorder's.
        QObject::disconnect(&state.folderTags(), &ObservableObject::changed, nullptr, nullptr);
        QObject::disconnect(&state.query(), &ObservableObject::changed, nullptr, nullptr);
        return seen;
    }
};

TEST_F(SearchEmptyActionsTest, ClearTagsOnAnEmptyFilterIsSilentAndClearBothClearsTagsFirst) {
    // Clearing a filter that is already empty must send no change at all.
    EXPECT_TRUE(changes([&] { performSearchEmptyAction(state, {"", "", SearchEmptyAction::clearTags, ""}); }).empty());
    // The filter and the text are set outside changes(), so their own notifications do not end up
    // in the list.
    state.tags().setBrowserTagFilter({Uuid::random()});
    state.search().setSearchText("budget");
    // The order is the point here: listeners see the tag filter cleared before the text changes.
    EXPECT_EQ(changes([&] { performSearchEmptyAction(state, {"", "", SearchEmptyAction::clearBoth, ""}); }),
              (IDs{"tags", "text"}));
    EXPECT_TRUE(state.tags().browserTagFilter().empty());
    EXPECT_EQ(state.search().searchText(), "");
}

TEST_F(SearchEmptyActionsTest, SeeTagsAndSuggestionsWriteTheStateTheSheetAndSearchRead) {
    state.search().setSearchText("tag:Dogs");
    // The sheet's first filter is taken from the query in lower case, so tag:Dogs opens it with
    // dogs.
    performSearchEmptyAction(state, {"", "", SearchEmptyAction::seeTags, ""});
    EXPECT_TRUE(state.tags().isManageTagsPresented());
    EXPECT_EQ(state.tags().manageTagsInitialFilter(), "dogs");
    // The last field carries the tag's name. The suggestion replaces the whole search text, and
    // the quotes in the name are escaped to keep it one term.
    performSearchEmptyAction(state, {"", "", SearchEmptyAction::suggestion, "my \"dog\""});
    EXPECT_EQ(state.search().searchText(), "tag:\"my \\\"dog\\\"\"");
    state.browserPresentation().setMediaFilters({MediaFilter::images});
    performSearchEmptyAction(state, {"", "", SearchEmptyAction::searchAllFileTypes, ""});
    EXPECT_TRUE(state.browserPresentation().mediaFilters().empty());
}

}  // namespace
}  // namespace tovrin

// QCoreApplication is enough because no test in this program makes a widget; a QWidget would need
// a QApplication.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_search_results_model_tests")
