// The toolbar menus' models over snapshots: titles and labels as tables,
// the disabled rules, the visual search orderings and what choices write.
#include "Tovrin/browsercontent/browser_menus.h"
#include "Tovrin/browsercontent/browser_menus_json.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Only the folder is set here, so the tests built on this snapshot lean on the struct's defaults:
// a directory destination, sorted by name, forward, with no media filters. Changing one of those
// defaults changes what many expectations below start from.
BrowserMenusSnapshot folder() {
    BrowserMenusSnapshot s;
    s.currentFolder = "/media/Clips";
    return s;
}

// The two destination flags are flipped together because a snapshot holds at most one of them; the
// JSON decoder refuses both being true. The folder path stays set, so a choice refused for a watch
// is refused because of its destination, not for lack of a path.
BrowserMenusSnapshot watch() {
    BrowserMenusSnapshot s = folder();
    s.isDirectoryDestination = false;
    s.isMomentWatchDestination = true;
    return s;
}

// Both settings are needed before the sort menu turns to the visual orderings. The completed-query
// field is optional and so has three states: true once a query has finished, false while the first
// one runs, and empty when there is no controller.
BrowserMenusSnapshot visualResults() {
    BrowserMenusSnapshot s = folder();
    s.searchScope = SearchScope::images;
    s.visualSearchCompletedQuery = true;
    return s;
}

std::vector<std::string> titles(const BrowserMenuSection& section) {
    std::vector<std::string> out;
    for (const auto& item : section.items) out.push_back(item.title);
    return out;
}

// Flattens the checks of every section in display order, so a sort menu yields its key and then
// its direction. Comparing the whole list catches a missing check as well as a second one in the
// same section.
std::vector<std::string> checked(const BrowserMenuModel& model) {
    std::vector<std::string> out;
    for (const auto& section : model.sections)
        for (const auto& item : section.items)
            if (item.checked) out.push_back(item.title);
    return out;
}

// Takes the same two steps as a real choice: the item id becomes an optional write, and the write
// is applied to give a new snapshot, leaving the argument unchanged. A refused id records a
// failure and returns the snapshot as it was, so the empty write is never dereferenced. The check
// is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
BrowserMenusSnapshot choose(const BrowserMenusSnapshot& s, BrowserMenu menu, std::string_view id) {
    const auto write = browserMenuItemWrite(s, menu, id);
    EXPECT_TRUE(write) << id;
    return write ? applyBrowserMenuWrite(s, *write) : s;
}

TEST(BrowserMenusTest, SortTitlesAndDirectionsFollowTheDestination) {
    struct Case {
        BrowserSort sort;
        bool watch;
        const char* title;
        const char* forward;
        const char* reverse;
    };
    // The same stored key reads differently by destination, and so can its forward direction. For
    // modifiedDate, unreversed means Newest First in a folder but Earliest First in a watch, so
    // sortReversed alone does not tell whether old or new items lead.
    const Case cases[] = {
        {BrowserSort::name, false, "Name", "A \u2192 Z", "Z \u2192 A"},
        {BrowserSort::modifiedDate, false, "Modified", "Newest First", "Oldest First"},
        {BrowserSort::dateAdded, false, "Date Added", "Newest First", "Oldest First"},
        {BrowserSort::fileSize, false, "Size", "Largest First", "Smallest First"},
        {BrowserSort::mediaKind, false, "Kind", "A \u2192 Z", "Z \u2192 A"},
        {BrowserSort::tags, false, "Tags", "A \u2192 Z", "Z \u2192 A"},
        {BrowserSort::name, true, "Source", "A \u2192 Z", "Z \u2192 A"},
        {BrowserSort::modifiedDate, true, "Timeline", "Earliest First", "Latest First"},
        {BrowserSort::dateAdded, true, "Observed", "Newest First", "Oldest First"},
        {BrowserSort::fileSize, true, "Duration", "Longest First", "Shortest First"},
        {BrowserSort::mediaKind, true, "Kind", "A \u2192 Z", "Z \u2192 A"},
        {BrowserSort::tags, true, "Tags", "A \u2192 Z", "Z \u2192 A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.watch ? " (watch)" : ""));
        BrowserMenusSnapshot s = c.watch ? watch() : folder();
        s.browserSort = c.sort;
        for (const bool reversed : {false, true}) {
            s.sortReversed = reversed;
            // Only the check, the help and the spoken value follow the reversed flag; the two
            // direction items keep their places. For a watch sorted by fileSize and reversed, the
            // label is "Shortest First", the help reads "Sort (Duration · Shortest First)" and the
            // second direction item is checked.
            const std::string label = reversed ? c.reverse : c.forward;
            const BrowserMenuModel wide = browserMenuModel(s, BrowserMenu::sort);
            EXPECT_EQ(wide.labelText, c.title);
            EXPECT_EQ(wide.help, "Sort (" + std::string(c.title) + " \u00B7 " + label + ")");
            EXPECT_EQ(wide.accessibilityValue, std::string(c.title) + " \u00B7 " + label);
            // Fatal on purpose, since the next expectation indexes the second section.
            ASSERT_EQ(wide.sections.size(), 2u);
            EXPECT_EQ(titles(wide.sections[1]), (std::vector<std::string>{c.forward, c.reverse}));
            EXPECT_EQ(checked(wide), (std::vector<std::string>{c.title, label}));
        }
    }
}

TEST(BrowserMenusTest, VisualOrderingsReplaceTheFolderOrderingsOnlyOnceAQueryCompleted) {
    struct Case {
        VisualSearchResultSort sort;
        const char* title;
        const char* forward;
        const char* reverse;
    };
    const Case cases[] = {
        {VisualSearchResultSort::similarity, "Similarity", "Most Similar First", "Least Similar First"},
        {VisualSearchResultSort::name, "Name", "A \u2192 Z", "Z \u2192 A"},
        {VisualSearchResultSort::modifiedDate, "Modified", "Newest First", "Oldest First"},
        {VisualSearchResultSort::dateAdded, "Date Added", "Newest First", "Oldest First"},
        {VisualSearchResultSort::fileSize, "Size", "Largest First", "Smallest First"},
        {VisualSearchResultSort::mediaKind, "Kind", "A \u2192 Z", "Z \u2192 A"},
    };
    BrowserMenusSnapshot s = visualResults();
    // The folder ordering is set to values that would show if they leaked into the visual menu:
    // Tags has no visual counterpart, and the reversed flag would swap the direction in the help
    // text.
    s.browserSort = BrowserSort::tags;
    s.sortReversed = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        s.visualSearchResultSort = c.sort;
        // The snapshot is shared by all the cases and the end of each pass leaves it reversed, so
        // the flag has to be reset before the forward label is checked.
        s.visualSearchSortReversed = false;
        const BrowserMenuModel m = browserMenuModel(s, BrowserMenu::sort);
        EXPECT_EQ(m.labelText, c.title);
        EXPECT_EQ(m.help, "Sort (" + std::string(c.title) + " \u00B7 " + c.forward + ")");
        EXPECT_EQ(titles(m.sections[0]),
                  (std::vector<std::string>{"Similarity", "Name", "Modified", "Date Added", "Size", "Kind"}));
        EXPECT_EQ(titles(m.sections[1]), (std::vector<std::string>{c.forward, c.reverse}));
        s.visualSearchSortReversed = true;
        // The summary is computed straight from the snapshot and must choose between visual and
        // folder ordering just as the model does. With fileSize reversed it gives "Size · Smallest
        // First".
        EXPECT_EQ(sortSummary(s), std::string(c.title) + " \u00B7 " + c.reverse);
    }

    // A first query still running, no controller, or another scope: the folder's.
    BrowserMenusSnapshot running = visualResults();
    running.visualSearchCompletedQuery = false;
    BrowserMenusSnapshot absent = visualResults();
    absent.visualSearchCompletedQuery.reset();
    BrowserMenusSnapshot otherScope = visualResults();
    otherScope.searchScope = SearchScope::folder;
    // Each of the three snapshots breaks just one condition, so each condition is shown to be
    // necessary by itself. Both key lists have six entries, which is why the titles are compared
    // and not the count: Similarity leads only the visual list and Tags ends only the folder's.
    for (const BrowserMenusSnapshot& other : {running, absent, otherScope}) {
        EXPECT_FALSE(usesVisualSearchOrdering(other));
        EXPECT_EQ(titles(browserMenuModel(other, BrowserMenu::sort).sections[0]),
                  (std::vector<std::string>{"Name", "Modified", "Date Added", "Size", "Kind", "Tags"}));
    }
}

TEST(BrowserMenusTest, VisualChoicesLeaveTheFolderOrderingAlone) {
    BrowserMenusSnapshot s = visualResults();
    EXPECT_EQ(checked(browserMenuModel(s, BrowserMenu::sort)),
              (std::vector<std::string>{"Similarity", "Most Similar First"}));
    // The id "key.name" exists in both orderings; which field it writes is decided by the snapshot
    // it is resolved against. Here that is the visual sort, and the second choice is resolved
    // against the result of the first.
    BrowserMenusSnapshot after = choose(s, BrowserMenu::sort, "key.name");
    after = choose(after, BrowserMenu::sort, "direction.reverse");
    EXPECT_EQ(after.visualSearchResultSort, VisualSearchResultSort::name);
    EXPECT_TRUE(after.visualSearchSortReversed);
    EXPECT_EQ(after.browserSort, BrowserSort::name);
    EXPECT_FALSE(after.sortReversed);
    // The change set holds just the members that differ between the two snapshots, so this exact
    // match also proves that no folder sort member was written.
    EXPECT_EQ(browserMenusChanges(s, after),
              (Json{{"visualSearchResultSort", "name"}, {"visualSearchSortReversed", true}}));
    // Leaving the scope shows the folder ordering as it was.
    after.searchScope = SearchScope::folder;
    EXPECT_EQ(checked(browserMenuModel(after, BrowserMenu::sort)), (std::vector<std::string>{"Name", "A \u2192 Z"}));
    // The folder's key ids are not the visual ones: "tags" has no visual ordering.
    EXPECT_FALSE(browserMenuItemWrite(s, BrowserMenu::sort, "key.tags"));
}

// Choosing a key writes the key and leaves the direction flag alone. Going from name to fileSize
// keeps the forward direction, whose title changes from "A → Z" to "Largest First".
TEST(BrowserMenusTest, ChangingTheKeyRetitlesTheDirectionsWithoutReversing) {
    BrowserMenusSnapshot s = folder();
    const BrowserMenusSnapshot after = choose(s, BrowserMenu::sort, "key.fileSize");
    EXPECT_FALSE(after.sortReversed);
    EXPECT_EQ(titles(browserMenuModel(after, BrowserMenu::sort).sections[1]),
              (std::vector<std::string>{"Largest First", "Smallest First"}));
    // The compact menu accepts the same item ids as the wide one, and the direction titles come
    // from the destination here too.
    const BrowserMenusSnapshot timeline = choose(watch(), BrowserMenu::compactSort, "key.modifiedDate");
    EXPECT_EQ(titles(browserMenuModel(timeline, BrowserMenu::compactSort).sections[1]),
              (std::vector<std::string>{"Earliest First", "Latest First"}));
}

TEST(BrowserMenusTest, FilterTitlesFollowTheEnumerationOrder) {
    struct Case {
        std::vector<const char*> chosen;  // in the order chosen
        const char* title;
    };
    // With no filter the title is "All", one filter gives its own name, two are joined with a plus
    // sign, and the larger sets here give a count. Names follow the enumeration and not the order
    // of choosing, so videos then images still reads "Images + Videos". Choosing every type reads
    // "5 Types" and is not folded back into "All".
    const Case cases[] = {
        {{}, "All"},
        {{"documents"}, "Documents"},
        {{"videos", "images"}, "Images + Videos"},
        {{"folders", "audio", "images"}, "3 Types"},
        {{"documents", "folders", "audio", "videos", "images"}, "5 Types"},
        {{"videos", "images", "videos"}, "Images"},  // the second Videos turns it off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        BrowserMenusSnapshot s = folder();
        // Each choice is applied to the result of the one before, which lets a repeated id act as
        // a toggle. For videos, images, videos the set goes from one filter to two and back to
        // images alone.
        for (const char* id : c.chosen) s = choose(s, BrowserMenu::filter, id);
        for (const BrowserMenu form : {BrowserMenu::filter, BrowserMenu::compactFilter}) {
            const BrowserMenuModel m = browserMenuModel(s, form);
            EXPECT_EQ(m.help, "Filter (" + std::string(c.title) + ")");
            EXPECT_EQ(m.accessibilityLabel, "Filter");
            EXPECT_EQ(m.accessibilityValue, std::string(c.title));
            EXPECT_EQ(m.identifier, "browser.filter");
            // "All" is not a stored filter: its check stands for the empty set, so it goes off as
            // soon as one type is chosen and returns when the last is removed.
            const BrowserMenuItem& all = m.sections[0].items[0];
            EXPECT_EQ(all.checked, s.mediaFilters.empty());
            EXPECT_EQ(all.symbol, s.mediaFilters.empty() ? "checkmark" : "");
        }
        // The wide form shows the title as its label text while the compact form shows a symbol,
        // which leaves the help and accessibility value to carry the title there.
        EXPECT_EQ(browserMenuModel(s, BrowserMenu::filter).labelText, c.title);
        EXPECT_EQ(browserMenuModel(s, BrowserMenu::compactFilter).labelSymbol, "line.3.horizontal.decrease.circle");
    }
}

// A filter write carries the complete resulting set and not a single change, so an empty set
// clears both filters at once. The kind tells which payload of the write applies.
TEST(BrowserMenusTest, AllClearsEveryFilterInOneWrite) {
    BrowserMenusSnapshot s = folder();
    s.mediaFilters = {MediaFilter::audio, MediaFilter::folders};
    const auto write = browserMenuItemWrite(s, BrowserMenu::filter, "all");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->kind, BrowserMenuWrite::Kind::mediaFilters);
    EXPECT_TRUE(write->mediaFilters.empty());
    // The type items are listed in enumeration order whatever is currently chosen. The snapshot
    // holds audio and folders, yet Images still comes first.
    EXPECT_EQ(titles(browserMenuModel(s, BrowserMenu::filter).sections[1]),
              (std::vector<std::string>{"Images", "Videos", "Audio", "Folders", "Documents"}));
    // An id that matches no item gives no write, so a mistyped choice cannot alter the filters.
    EXPECT_FALSE(browserMenuItemWrite(s, BrowserMenu::filter, "pictures"));
}

TEST(BrowserMenusTest, DisabledRules) {
    struct Case {
        const char* name;
        BrowserMenusSnapshot s;
        bool filter;
        bool sort;
        bool intelligence;
    };
    // Neither destination flag is set here, which is a valid state of its own and disables every
    // menu, although a folder path is still present.
    BrowserMenusSnapshot none = folder();
    none.isDirectoryDestination = false;
    BrowserMenusSnapshot several = folder();
    several.hasMultipleSelection = true;
    BrowserMenusSnapshot severalInWatch = watch();
    severalInWatch.hasMultipleSelection = true;
    BrowserMenusSnapshot restoring = folder();
    restoring.isRestoringFolderIntelligence = true;
    // Filtering needs a directory. Sorting needs a directory or a watch and no multiple selection.
    // Folder intelligence needs a directory that is not being restored. Two selected items
    // therefore disable sorting but not filtering, and restoring affects folder intelligence
    // alone.
    const Case cases[] = {
        {"folder", folder(), true, true, true},
        {"no destination", none, false, false, false},
        {"two selected", several, true, false, true},
        {"Moment Watch", watch(), false, true, false},
        {"two selected in a Moment Watch", severalInWatch, false, false, false},
        {"restoring", restoring, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(browserMenuModel(c.s, BrowserMenu::filter).enabled, c.filter);
        // A compact form must be enabled exactly when its wide form is, since both offer the same
        // choices.
        EXPECT_EQ(browserMenuModel(c.s, BrowserMenu::compactFilter).enabled, c.filter);
        EXPECT_EQ(browserMenuModel(c.s, BrowserMenu::sort).enabled, c.sort);
        EXPECT_EQ(browserMenuModel(c.s, BrowserMenu::compactSort).enabled, c.sort);
        EXPECT_EQ(browserMenuModel(c.s, BrowserMenu::folderIntelligence).enabled, c.intelligence);
    }
}

TEST(BrowserMenusTest, CompactSortSetsNoAccessibilityValue) {
    const BrowserMenuModel compact = browserMenuModel(folder(), BrowserMenu::compactSort);
    // The value is optional and left unset for the compact sort, unlike the compact filter, which
    // does provide one. The current ordering is still given by the help text.
    EXPECT_FALSE(compact.accessibilityValue);
    EXPECT_EQ(compact.labelSymbol, "arrow.up.arrow.down");
    EXPECT_EQ(compact.help, "Sort (Name \u00B7 A \u2192 Z)");
    EXPECT_EQ(compact.accessibilityLabel, "Sort");
    EXPECT_EQ(compact.identifier, "browser.sort");
}

TEST(BrowserMenusTest, FolderIntelligencePresentations) {
    struct Case {
        bool transcription;
        bool visual;
        bool restoring;
        BrowserMenuLabelTint tint;
        const char* label;
    };
    // The tint is accent as soon as either feature is on. While restoring, the loading text
    // replaces the on/off summary, but the tint still follows the two flags, as the last row shows
    // with both of them on.
    const Case cases[] = {
        {false, false, false, BrowserMenuLabelTint::primaryText,
         "Folder Intelligence, Transcription Off, Visual Search Off"},
        {false, true, false, BrowserMenuLabelTint::accent, "Folder Intelligence, Transcription Off, Visual Search On"},
        {true, false, false, BrowserMenuLabelTint::accent, "Folder Intelligence, Transcription On, Visual Search Off"},
        {true, true, true, BrowserMenuLabelTint::accent, "Loading Folder Intelligence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrowserMenusSnapshot s = folder();
        s.isCurrentFolderTranscriptionEnabled = c.transcription;
        s.isCurrentFolderVisualSearchEnabled = c.visual;
        s.isRestoringFolderIntelligence = c.restoring;
        const BrowserMenuModel m = browserMenuModel(s, BrowserMenu::folderIntelligence);
        EXPECT_EQ(m.labelSymbol, "sparkles");
        EXPECT_EQ(m.labelTint, c.tint);
        EXPECT_EQ(m.accessibilityLabel, c.label);
        EXPECT_EQ(m.help, "Choose Transcription or Visual Search for this folder");
        EXPECT_EQ(m.identifier, "browser.folder-intelligence");
        EXPECT_EQ(m.enabled, !c.restoring);
        // Fatal because the two items are indexed just below; their order, Transcription before
        // Visual Search, is part of what is checked.
        ASSERT_EQ(titles(m.sections.at(0)), (std::vector<std::string>{"Transcription", "Visual Search"}));
        // These items show their state through the symbol, a filled check or an empty circle. The
        // symbol follows the stored flag even while the menu is disabled for restoring.
        EXPECT_EQ(m.sections[0].items[0].symbol, c.transcription ? "checkmark.circle.fill" : "circle");
        EXPECT_EQ(m.sections[0].items[1].symbol, c.visual ? "checkmark.circle.fill" : "circle");
    }
}

// Turning a feature on and turning it off take different paths. On only records the current folder
// as pending and leaves the enabled flag false; off clears the flag directly, with nothing
// pending.
TEST(BrowserMenusTest, IntelligenceChoicesAskFirstAndLeaveTheCheckOff) {
    BrowserMenusSnapshot s = folder();
    const BrowserMenusSnapshot asked = choose(s, BrowserMenu::folderIntelligence, "transcription");
    EXPECT_EQ(asked.pendingTranscriptionEnableDirectory, std::filesystem::path("/media/Clips"));
    // The circle stays empty because a pending request is not an enabled feature. The change set
    // below likewise holds only the pending folder.
    EXPECT_EQ(browserMenuModel(asked, BrowserMenu::folderIntelligence).sections[0].items[0].symbol, "circle");
    EXPECT_EQ(browserMenusChanges(s, asked), (Json{{"pendingTranscriptionEnableDirectory", "/media/Clips"}}));

    // The earlier result is a separate snapshot, so this starts again from a folder with no
    // request pending and visual search already on.
    s.isCurrentFolderVisualSearchEnabled = true;
    const BrowserMenusSnapshot off = choose(s, BrowserMenu::folderIntelligence, "visual-search");
    EXPECT_FALSE(off.isCurrentFolderVisualSearchEnabled);
    EXPECT_FALSE(off.pendingVisualSearchEnableDirectory);

    // Without the image-embedding service only Visual Search is unusable.
    BrowserMenusSnapshot noEmbeddings = folder();
    // The missing service disables a single item, not the menu: transcription stays usable, and
    // the disabled item gives no write even when it is asked for by id.
    noEmbeddings.hasImageEmbeddings = false;
    const BrowserMenuModel m = browserMenuModel(noEmbeddings, BrowserMenu::folderIntelligence);
    EXPECT_TRUE(m.enabled);
    EXPECT_TRUE(m.sections[0].items[0].enabled);
    EXPECT_FALSE(m.sections[0].items[1].enabled);
    EXPECT_FALSE(browserMenuItemWrite(noEmbeddings, BrowserMenu::folderIntelligence, "visual-search"));
    // With any other destination the items do nothing.
    EXPECT_FALSE(browserMenuItemWrite(watch(), BrowserMenu::folderIntelligence, "transcription"));
}

// Lookup accepts either an id or a displayed title. Titles are those of the given model, so
// "Timeline" finds key.modifiedDate in a watch while "Modified" finds nothing, though the id is
// the same for both destinations.
TEST(BrowserMenusTest, ItemsAreFoundByIdThenTitle) {
    const BrowserMenuModel m = browserMenuModel(watch(), BrowserMenu::sort);
    ASSERT_TRUE(findBrowserMenuItem(m, "Timeline"));
    EXPECT_EQ(findBrowserMenuItem(m, "Timeline")->id, "key.modifiedDate");
    EXPECT_EQ(findBrowserMenuItem(m, "direction.reverse")->title, "Z \u2192 A");
    EXPECT_FALSE(findBrowserMenuItem(m, "Modified"));  // the folder's title, not shown for a watch
}

TEST(BrowserMenusJsonTest, SnapshotRoundTripsAndBadInputIsRefusedByName) {
    BrowserMenusSnapshot s = visualResults();
    s.mediaFilters = {MediaFilter::videos, MediaFilter::documents};
    s.visualSearchResultSort = VisualSearchResultSort::fileSize;
    s.pendingVisualSearchEnableDirectory = "/media/Clips";
    // Non-default values in several members make the round trip meaningful, since a member dropped
    // on either side would come back as its default and break the equality.
    EXPECT_EQ(decodeBrowserMenusSnapshot(encodeBrowserMenusSnapshot(s)), s);
    // Members may be left out and then take the struct's defaults, so an empty object decodes to a
    // default snapshot.
    EXPECT_EQ(decodeBrowserMenusSnapshot(Json::object()), BrowserMenusSnapshot());
    EXPECT_TRUE(decodeBrowserMenusSnapshot(Json{{"isMomentWatchDestination", true}}).isMomentWatchDestination);
    // Naming only the watch turns off the directory flag that would otherwise default to true.
    // Setting both to true explicitly is refused, as the table below shows.
    EXPECT_FALSE(decodeBrowserMenusSnapshot(Json{{"isMomentWatchDestination", true}}).isDirectoryDestination);

    // Each input is paired with text the error must contain, normally the offending member. Values
    // are matched by enumeration name and not by menu title, so "size" is refused where fileSize
    // is meant, and "tags" is refused for the visual sort although the folder sort has it.
    const std::pair<Json, const char*> bad[] = {
        {Json{{"sorting", "name"}}, "sorting"},
        {Json{{"browserSort", "size"}}, "browserSort"},
        {Json{{"visualSearchResultSort", "tags"}}, "visualSearchResultSort"},
        {Json{{"mediaFilters", {"images", "pictures"}}}, "mediaFilters"},
        {Json{{"mediaFilters", "images"}}, "mediaFilters"},
        {Json{{"sortReversed", "yes"}}, "sortReversed"},
        {Json{{"isDirectoryDestination", true}, {"isMomentWatchDestination", true}}, "isMomentWatchDestination"},
        {Json::array(), ""},
    };
    for (const auto& [input, member] : bad) {
        SCOPED_TRACE(input.dump());
        try {
            (void)decodeBrowserMenusSnapshot(input);
            // Reached only when decoding did not throw. The catch takes just the decoding error,
            // so any other exception type also fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const json::DecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(member), std::string::npos) << error.what();
        }
    }
}

TEST(BrowserMenusJsonTest, EveryMenuIsEncoded) {
    const Json menus = encodeBrowserMenus(folder());
    for (const char* name : {"filter", "compact-filter", "sort", "compact-sort", "folder-intelligence"})
        EXPECT_TRUE(menus.contains(name)) << name;
    // A label holds only the parts its form uses: text alone for the wide sort, symbol and tint
    // for folder intelligence. The compact sort's unset accessibility value is written as null.
    EXPECT_EQ(menus["sort"]["label"], (Json{{"text", "Name"}}));
    EXPECT_EQ(menus["compact-sort"]["accessibilityValue"], Json(nullptr));
    EXPECT_EQ(menus["folder-intelligence"]["label"], (Json{{"symbol", "sparkles"}, {"tint", "primaryText"}}));
    EXPECT_EQ(menus["filter"]["sections"][0]["items"][0],
              (Json{{"id", "all"}, {"title", "All"}, {"checked", true}, {"enabled", true}, {"symbol", "checkmark"}}));
}

}  // namespace
}  // namespace tovrin
