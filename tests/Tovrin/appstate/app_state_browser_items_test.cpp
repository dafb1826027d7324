// The state's browser list: the sort keys in both directions with their
// missing values, the media and tag filters and the folder search (here
// below the threshold, in the landed background search at it), the patches
// of single items, the reactions to a new listing and folder tags, and the
// selection's derived values and invariants.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "tests/Tovrin/visualsearch/queries/visual_query_fixture.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Seconds = std::chrono::seconds;

constexpr const char* kFolder = "/m/Trip";

// An item of the listed folder; a date is seconds after the epoch.
struct Spec {
    std::string name;
    bool folder = false;
    MediaKind kind = MediaKind::other;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified;
    std::optional<std::int64_t> added;
};

// Builds the item from its spec under the given folder, so {"a.mov"} becomes /m/Trip/a.mov. A
// folder gets the folder kind whatever the spec says. Size and dates that the spec leaves out stay
// absent, and the sort tests rely on that for their missing values.
FileItem itemOf(const Spec& spec, const std::string& folder = kFolder) {
    const std::filesystem::path url = std::filesystem::path(folder) / spec.name;
    FileItem item = FileItem::placeholder(url, spec.name, spec.folder, spec.folder ? MediaKind::folder : spec.kind,
                                          false, std::nullopt);
    item.fileSize = spec.size;
    if (spec.modified) item.modifiedDate = FileItem::Time(Seconds(*spec.modified));
    if (spec.added) item.firstObservedAt = FileItem::Time(Seconds(*spec.added));
    return item;
}

// Keeps the order of the specs as the listing order. Nothing is sorted here, so a test can hand in
// a scrambled listing or one already in browser order.
FolderSnapshot snapshotOf(const std::vector<Spec>& specs, const std::string& folder = kFolder) {
    FolderSnapshot snapshot{folder, {}};
    for (const Spec& spec : specs) snapshot.items.push_back(itemOf(spec, folder));
    return snapshot;
}

std::vector<std::string> namesOf(const std::vector<FileItem>& items) {
    std::vector<std::string> names;
    for (const FileItem& item : items) names.push_back(item.displayName);
    return names;
}

std::string pathOf(const std::string& name) { return std::string(kFolder) + "/" + name; }

// Sets the tag names and the tag ids independently. The sort by tags is tested through the names
// and the tag filter through the ids, so a test can give several files one id and different names.
FolderItemTags tagged(std::vector<std::string> wholeFile, std::set<Uuid> ids) {
    return {std::move(wholeFile), {}, 0, std::move(ids)};
}

class AppStateBrowserItemsTest : public ::testing::Test {
protected:
    // Called from m_state's initializer, so the default locale is in place before the state is
    // constructed. Setting it in SetUp would come too late for anything the constructor takes from
    // the locale.
    static AppState::Inputs pinned(test::AppStateServices& services) {
        // The one name order is the English one, whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return services.inputs;
    }
    // The default locale belongs to the whole process, so it is put back to the C locale for the
    // tests that follow in the same run.
    ~AppStateBrowserItemsTest() override { QLocale::setDefault(QLocale::c()); }

    std::vector<std::string> filtered() { return namesOf(m_state.browserListing().filteredItems()); }
    std::vector<std::string> sorted() { return namesOf(m_state.browserListing().sortedItems()); }

    // Declared first because the services keep their support and config folders inside it. It is
    // therefore also removed last, after the state and the services are gone.
    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    AppState m_state{pinned(m_services)};
};

// ---- Sorting

TEST_F(AppStateBrowserItemsTest, EveryKeyKeepsFoldersFirstAndMissingValuesLastInBothDirections) {
    const Uuid beach = Uuid::random();
    const struct Case {
        BrowserSort sort;
        // The listing is given out of order, so the expected lists can only come from the sort. By
        // name, file2.mov comes before file10.mov because digits compare as numbers.
        std::vector<Spec> items;
        // Sizes and dates run from large to small here. For fileSize the folder leads, then b.bin
        // with 300, then a.bin and e.bin with 10 each in name order, then c.bin and d.bin, which
        // have no size.
        std::vector<std::string> forward;
        // Reversing turns the values and the names within equal values, but not the groups. For
        // fileSize, dir stays first, then come e.bin, a.bin and b.bin, and the files without a
        // size stay last as d.bin, c.bin.
        std::vector<std::string> reversed;
    } cases[] = {
        {BrowserSort::name,
         {{"Zeta", true}, {"file10.mov"}, {"alpha", true}, {"file2.mov"}, {"Apple.txt"}},
         {"alpha", "Zeta", "Apple.txt", "file2.mov", "file10.mov"},
         {"Zeta", "alpha", "file10.mov", "file2.mov", "Apple.txt"}},
        {BrowserSort::fileSize,
         {{"c.bin"}, {"a.bin", false, MediaKind::other, 10}, {"dir", true, MediaKind::folder, 4096},
          {"b.bin", false, MediaKind::other, 300}, {"d.bin"}, {"e.bin", false, MediaKind::other, 10}},
         {"dir", "b.bin", "a.bin", "e.bin", "c.bin", "d.bin"},
         {"dir", "e.bin", "a.bin", "b.bin", "d.bin", "c.bin"}},
        {BrowserSort::modifiedDate,
         {{"z.mov"}, {"x.mov", false, MediaKind::video, 1, 100}, {"dir", true},
          {"y.mov", false, MediaKind::video, 1, 200}, {"w.mov", false, MediaKind::video, 1, 100}},
         {"dir", "y.mov", "w.mov", "x.mov", "z.mov"},
         {"dir", "x.mov", "w.mov", "y.mov", "z.mov"}},
        {BrowserSort::dateAdded,
         {{"old.mov"}, {"clip.mov", false, MediaKind::video, 1, 1, 10}, {"new.mov", false, MediaKind::video, 1, 1, 20},
          {"Clip.mov", false, MediaKind::video, 1, 1, 10}},
         {"new.mov", "Clip.mov", "clip.mov", "old.mov"},
         {"clip.mov", "Clip.mov", "new.mov", "old.mov"}},
        {BrowserSort::mediaKind,
         {{"e.mov", false, MediaKind::video}, {"c.jpg", false, MediaKind::image}, {"f.mp3", false, MediaKind::audio},
          {"dir", true}, {"d.bin", false, MediaKind::other}, {"b.pdf", false, MediaKind::document},
          {"a.mp3", false, MediaKind::audio}},
         {"dir", "a.mp3", "f.mp3", "b.pdf", "c.jpg", "d.bin", "e.mov"},
         {"dir", "e.mov", "d.bin", "c.jpg", "b.pdf", "f.mp3", "a.mp3"}},
        // Folders have no tag; tags the collation finds the same leave it to the names.
        {BrowserSort::tags,
         {{"d.mov"}, {"c.mov"}, {"dir", true}, {"b.mov"}, {"a.mov"}, {"Crate", true}},
         {"Crate", "dir", "b.mov", "a.mov", "c.mov", "d.mov"},
         {"dir", "Crate", "c.mov", "a.mov", "b.mov", "d.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.sort));
        // The listing is replaced for each case before its tags are set. The tag map is the same
        // in each case, and entries for paths that a listing lacks have no effect on the expected
        // order.
        m_state.browserListing().setFolderSnapshot(snapshotOf(c.items));
        // All entries share one id, so only the names can order them: alpha, then Beach and beach
        // as equals, which leaves a.mov before c.mov. The Aardvark on dir would put it ahead of
        // Crate if folder tags counted.
        m_state.tags().setFolderTags({{pathOf("a.mov"), tagged({"Beach"}, {beach})},
                               {pathOf("b.mov"), tagged({"alpha"}, {beach})},
                               {pathOf("c.mov"), tagged({"beach"}, {beach})},
                               {pathOf("dir"), tagged({"Aardvark"}, {beach})}});
        m_state.browserPresentation().setBrowserSort(c.sort);
        m_state.browserPresentation().setSortReversed(false);
        EXPECT_THAT(sorted(), ElementsAreArray(c.forward));
        m_state.browserPresentation().setSortReversed(true);
        EXPECT_THAT(sorted(), ElementsAreArray(c.reversed));
        // The per-pair rule agrees with the sorted list.
        const auto& list = m_state.browserListing().sortedItems();
        // Walks the reversed list and asks whether a later item precedes the one before it. The
        // last argument is true because the list was just sorted in reverse. Only a wrong order
        // fails; a tie answers false and passes.
        for (std::size_t i = 1; i < list.size(); ++i)
            EXPECT_FALSE(m_state.browserListing().itemPrecedes(list[i], list[i - 1], c.sort, true))
                << list[i].displayName;
    }
}

TEST_F(AppStateBrowserItemsTest, DateAddedBreaksNameTiesByPathAndEmptyOrSingleListingsStayAsTheyAre) {
    // Equal names and equal dates in two folders leave only the path to tell the items apart:
    // /m/a/x.mov comes before /m/b/x.mov. They are compared directly, as one folder's listing
    // could not hold both.
    const FileItem first = itemOf({"x.mov", false, MediaKind::video, 1, 1, 10}, "/m/a");
    const FileItem second = itemOf({"x.mov", false, MediaKind::video, 1, 1, 10}, "/m/b");
    EXPECT_TRUE(m_state.browserListing().sortKeyPrecedes(first, second, BrowserSort::dateAdded));
    EXPECT_FALSE(m_state.browserListing().sortKeyPrecedes(second, first, BrowserSort::dateAdded));
    // Under the name key the same names leave the order to the listing.
    EXPECT_FALSE(m_state.browserListing().sortKeyPrecedes(second, first, BrowserSort::name));

    m_state.browserListing().setFolderSnapshot(snapshotOf({}));
    EXPECT_TRUE(m_state.browserListing().sortedItems().empty());
    m_state.browserListing().setFolderSnapshot(snapshotOf({{"only.mov"}}));
    EXPECT_THAT(sorted(), ElementsAre("only.mov"));
}

TEST_F(AppStateBrowserItemsTest, TheSortRunsOncePerInvalidationAndEverySortAssignmentInvalidates) {
    m_state.browserListing().setFolderSnapshot(snapshotOf({{"b.mov"}, {"a.mov"}}));
    // The address is kept to show that the second read returns the same cached vector. Equal
    // contents alone would not tell a cached list from one sorted again.
    const auto* first = &m_state.browserListing().sortedItems();
    const std::uint64_t generation = m_state.browser().sortedItemsGeneration();
    EXPECT_EQ(&m_state.browserListing().sortedItems(), first);
    EXPECT_EQ(m_state.browser().sortedItemsGeneration(), generation);
    // An unchanged assignment still starts the list over (its follow-up runs).
    m_state.browserPresentation().setBrowserSort(m_state.browserPresentation().browserSort());
    // The generation rises when the list is invalidated, not when it is sorted again: it is
    // already one higher here while the cache is empty. The next read of the sorted items rebuilds
    // the list.
    EXPECT_EQ(m_state.browser().sortedItemsGeneration(), generation + 1);
    EXPECT_EQ(m_state.browser().cachedSortedItems(), nullptr);
    m_state.browserPresentation().setSortReversed(true);
    EXPECT_THAT(sorted(), ElementsAre("b.mov", "a.mov"));
}

TEST_F(AppStateBrowserItemsTest, AListingInBrowserOrderIsShownUncopiedAndPatchesReachEveryList) {
    // Folders first, then names: the order a listing comes in.
    m_state.browserListing().setFolderSnapshot(
        snapshotOf({{"Sub", true}, {"a.mov", false, MediaKind::video}, {"b.jpg", false, MediaKind::image}}));
    const struct {
        const char* name;
        BrowserSort sort;
        bool reversed;
        std::set<MediaFilter> filters;
        // Whether the sorted list is the listing's own vector. That holds for the plain name
        // order, in which this listing already stands; any other order needs a list of its own.
        bool sortedIsListing;
        // Whether the filtered list is the sorted vector itself, which is the case when no filter
        // is set. With images only, the sorted list still shares the listing while the filtered
        // one is separate.
        bool filteredIsSorted;
        std::vector<std::string> shown;
    } cases[] = {
        {"by name", BrowserSort::name, false, {}, true, true, {"Sub", "a.mov", "b.jpg"}},
        {"by name, images only", BrowserSort::name, false, {MediaFilter::images}, true, false, {"b.jpg"}},
        {"by name, reversed", BrowserSort::name, true, {}, false, true, {"Sub", "b.jpg", "a.mov"}},
        {"by kind", BrowserSort::mediaKind, false, {}, false, true, {"Sub", "b.jpg", "a.mov"}},
        {"by kind, videos only", BrowserSort::mediaKind, false, {MediaFilter::videos}, false, false, {"a.mov"}},
        {"by name again", BrowserSort::name, false, {}, true, true, {"Sub", "a.mov", "b.jpg"}},
    };
    bool transcribed = false;
    for (const auto& c : cases) {
        m_state.browserPresentation().setBrowserSort(c.sort);
        m_state.browserPresentation().setSortReversed(c.reversed);
        m_state.browserPresentation().setMediaFilters(c.filters);
        EXPECT_EQ(filtered(), c.shown) << c.name;
        // Compares addresses, not contents: two equal vectors at different places count as a copy
        // here.
        EXPECT_EQ(&m_state.browserListing().sortedItems() == &m_state.browserListing().folderSnapshot().items,
                  c.sortedIsListing)
            << c.name;
        EXPECT_EQ(&m_state.browserListing().filteredItems() == &m_state.browserListing().sortedItems(),
                  c.filteredIsSorted)
            << c.name;
        // A patch of one item reaches the listing and both lists, shared or not.
        transcribed = !transcribed;
        m_state.browserListing().patchTranscriptStatus(
            pathOf("b.jpg"), transcribed ? TranscriptStatus::transcribed({}) : TranscriptStatus::none());
        for (const auto* list : {&m_state.browserListing().sortedItems(), &m_state.browserListing().filteredItems(),
                                 &m_state.browserListing().folderSnapshot().items}) {
            const auto b = std::find_if(list->begin(), list->end(),
                                        [](const FileItem& item) { return item.displayName == "b.jpg"; });
            // Only the case that shows videos alone lacks b.jpg in its filtered list. The skip
            // depends on the expected names, so a patch that lost the item from a list that should
            // show it still fails at the assertion below.
            if (list == &m_state.browserListing().filteredItems() &&
                std::find(c.shown.begin(), c.shown.end(), "b.jpg") == c.shown.end())
                continue;  // filtered out
            ASSERT_NE(b, list->end()) << c.name;
            EXPECT_EQ(b->hasTranscript, transcribed) << c.name;
        }
    }
}

TEST_F(AppStateBrowserItemsTest, TheToolbarStatusNamesTheDetailsASortWaitsFor) {
    EXPECT_EQ(m_state.browserListing().sortPreparationStatus(), std::nullopt);
    // The status depends on this flag alone for being there at all; the sort only picks the text.
    // Size and modified date get a text of their own, the other four keys share the general one.
    m_state.browser().setEnrichingMetadata(true);
    const std::pair<BrowserSort, const char*> cases[] = {
        {BrowserSort::fileSize, "Preparing Size sort"},   {BrowserSort::modifiedDate, "Preparing Modified sort"},
        {BrowserSort::name, "Reading file details"},      {BrowserSort::dateAdded, "Reading file details"},
        {BrowserSort::mediaKind, "Reading file details"}, {BrowserSort::tags, "Reading file details"},
    };
    for (const auto& [sort, text] : cases) {
        m_state.browserPresentation().setBrowserSort(sort);
        EXPECT_EQ(m_state.browserListing().sortPreparationStatus(), std::optional<std::string>(text));
    }
    m_state.browser().setEnrichingMetadata(false);
    EXPECT_EQ(m_state.browserListing().sortPreparationStatus(), std::nullopt);
}

// ---- Media filters, tag filter and the folder search

class AppStateFolderSearchTest : public AppStateBrowserItemsTest {
protected:
    void SetUp() override {
        // Seven items: one for each of the five media filters, a second image, and data.bin, whose
        // kind no filter covers. The count matters too, because the background tests set their
        // threshold to it.
        m_state.browserListing().setFolderSnapshot(snapshotOf({{"Beach Day", true},
                                                               {"beach.jpg", false, MediaKind::image},
                                                               {"sunset.jpg", false, MediaKind::image},
                                                               {"beach party.mov", false, MediaKind::video},
                                                               {"notes beach.txt", false, MediaKind::document},
                                                               {"song.mp3", false, MediaKind::audio},
                                                               {"data.bin", false, MediaKind::other}}));
    }
};

TEST_F(AppStateFolderSearchTest, TextScopeAndFiltersNarrowTheSortedList) {
    // All five filters together are not the same as no filter. The empty set shows everything,
    // while the full set leaves out data.bin because its kind is none of the five.
    const std::set<MediaFilter> all{MediaFilter::images, MediaFilter::videos, MediaFilter::audio, MediaFilter::folders,
                                    MediaFilter::documents};
    const std::vector<std::string> everything{"Beach Day",       "beach party.mov", "beach.jpg", "data.bin",
                                              "notes beach.txt", "song.mp3",        "sunset.jpg"};
    const struct Case {
        const char* what;
        SearchScope scope;
        std::string text;
        std::set<MediaFilter> filters;
        std::vector<std::string> expected;
        // Whether the text matches items that the media filters hide. For "beach" with images
        // only, the folder, the video and the text file match unseen, so it is true. For "sunset"
        // the one match is shown, so it is false. Without text it is false even though filters
        // hide items.
        bool hiddenMatches;
    } cases[] = {
        {"no text", SearchScope::all, "", {}, everything, false},
        {"blank text", SearchScope::folder, " \n\t ", {}, everything, false},
        {"a word in the folder scope", SearchScope::folder, "beach", {},
         {"Beach Day", "beach party.mov", "beach.jpg", "notes beach.txt"}, false},
        {"a word the names lack but the path has", SearchScope::folder, "trip", {}, {}, false},
        {"the all scope matches paths too", SearchScope::all, "trip", {}, everything, false},
        {"a path field", SearchScope::folder, "path:trip", {}, everything, false},
        {"an incomplete query", SearchScope::folder, "name:", {}, {}, false},
        {"an unsupported field", SearchScope::folder, "transcript:beach", {}, {}, false},
        {"the images scope ignores the text", SearchScope::images, "beach", {MediaFilter::images},
         {"beach.jpg", "sunset.jpg"}, true},
        {"images only", SearchScope::all, "", {MediaFilter::images}, {"beach.jpg", "sunset.jpg"}, false},
        {"images and a word: others match hidden", SearchScope::folder, "beach", {MediaFilter::images}, {"beach.jpg"},
         true},
        {"nothing hidden when every match shows", SearchScope::folder, "sunset", {MediaFilter::images},
         {"sunset.jpg"}, false},
        {"every filter still hides other", SearchScope::all, "", all,
         {"Beach Day", "beach party.mov", "beach.jpg", "notes beach.txt", "song.mp3", "sunset.jpg"}, false},
        {"no match anywhere", SearchScope::folder, "zebra", {MediaFilter::images}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_state.search().setSearchScope(c.scope);
        m_state.search().setSearchText(c.text);
        m_state.browserPresentation().setMediaFilters(c.filters);
        EXPECT_THAT(filtered(), ElementsAreArray(c.expected));
        EXPECT_EQ(m_state.browserListing().hasMatchesHiddenByMediaFilters(), c.hiddenMatches);
        // Seven items are far below the default threshold, so each case must be answered in the
        // call itself with no background search left waiting.
        EXPECT_FALSE(m_state.browserListing().backgroundFolderSearch().pendingKey().has_value());
    }
}

TEST_F(AppStateFolderSearchTest, ASynchronousSearchIsMeasuredAndCachedUntilAnInputChanges) {
    MemoryTraceSink trace;
    // The sink is global to the process and points at a local object here, so the previous one
    // must be put back before this test ends. The checks in between do not return early, so the
    // store below is reached.
    TraceSink* previous = detail::g_processTraceSink.exchange(&trace);
    m_state.browserPresentation().setMediaFilters({MediaFilter::images, MediaFilter::videos});
    m_state.search().setSearchScope(SearchScope::folder);
    m_state.search().setSearchText("beach");
    const auto& first = m_state.browserListing().filteredItems();
    const FolderSearchMeasurement measured = m_state.browser().folderSearchMeasurement();
    EXPECT_EQ(measured.evaluations, 1);
    // The media filter runs before the text search. It leaves beach.jpg, sunset.jpg and beach
    // party.mov as the three candidates, and two of those contain "beach".
    EXPECT_EQ(measured.lastCandidates, 3);  // the media-filtered list
    EXPECT_EQ(measured.lastMatches, 2);
    // The second read returns the same vector and leaves the measurement as it was, so the result
    // came from the cache and no search ran.
    EXPECT_EQ(&m_state.browserListing().filteredItems(), &first);
    EXPECT_EQ(m_state.browser().folderSearchMeasurement(), measured);
    m_state.search().setSearchText("sunset");
    EXPECT_THAT(filtered(), ElementsAre("sunset.jpg"));
    EXPECT_EQ(m_state.browser().folderSearchMeasurement().evaluations, 2);
    // The total adds up over the searches, 3 candidates for "beach" and 3 for "sunset", while
    // lastCandidates tells only of the latest one.
    EXPECT_EQ(m_state.browser().folderSearchMeasurement().candidatesEvaluated, 6);
    detail::g_processTraceSink.store(previous);
    std::vector<std::string> intervals;
    // Each event becomes its phase letter followed by its name. The two searches give two b and e
    // pairs, and the cached reads in between add none.
    for (const TraceEvent& event : trace.events())
        if (event.category == "BrowserPerformance") intervals.push_back(std::string(1, event.phase) + event.name);
    EXPECT_THAT(intervals, ElementsAre("bFolderSearchFilter", "eFolderSearchFilter", "bFolderSearchFilter",
                                       "eFolderSearchFilter"));

    // The time comes from the state's clock.
    auto inputs = m_services.inputs;
    auto now = std::make_shared<AppState::MonotonicInstant>();
    // Each reading moves the clock on by 5 ms. A search that reads it once at the start and once
    // at the end therefore measures exactly 5, and an extra reading in between would show as 10.
    // The shared pointer keeps the time alive in each copy of the function.
    inputs.monotonicClock = [now] { return *now += std::chrono::milliseconds(5); };
    AppState timed(inputs);
    timed.browserListing().setFolderSnapshot(m_state.browserListing().folderSnapshot());
    timed.search().setSearchScope(SearchScope::folder);
    timed.search().setSearchText("beach");
    // The result is not needed. The read makes sure the search has run, so that there is a time to
    // measure.
    timed.browserListing().filteredItems();
    EXPECT_DOUBLE_EQ(timed.browser().folderSearchMeasurement().lastMilliseconds, 5);
}

TEST_F(AppStateFolderSearchTest, TheFilterTextsFollowTheDeclaredOrder) {
    const struct Case {
        std::set<MediaFilter> filters;
        // The title names up to two filters and gives only a number from three on, while the list
        // names them all. {audio, images} reads "Images + Audio", so the order written in the set
        // does not matter.
        const char* title;
        const char* list;
    } cases[] = {
        {{}, "All", ""},
        {{MediaFilter::documents}, "Documents", "Documents"},
        {{MediaFilter::audio, MediaFilter::images}, "Images + Audio", "Images and Audio"},
        {{MediaFilter::folders, MediaFilter::videos, MediaFilter::images}, "3 Types", "Images, Videos, and Folders"},
    };
    for (const Case& c : cases) {
        m_state.browserPresentation().setMediaFilters(c.filters);
        EXPECT_EQ(m_state.browserPresentation().mediaFilterTitle(), c.title);
        EXPECT_EQ(m_state.browserPresentation().activeMediaFilterList(), c.list);
    }
    // A listed item has its own kind; another path the kind its name gives.
    m_state.browserPresentation().setMediaFilters({MediaFilter::folders});
    // "Beach Day" has no extension that could tell its kind, so only the listed item can say that
    // it is a folder. The paths under /elsewhere are not listed and go by .png and .mov.
    EXPECT_TRUE(m_state.browserPresentation().pathMatchesMediaFilters(pathOf("Beach Day")));
    EXPECT_FALSE(m_state.browserPresentation().pathMatchesMediaFilters(pathOf("beach.jpg")));
    m_state.browserPresentation().setMediaFilters({MediaFilter::images});
    EXPECT_TRUE(m_state.browserPresentation().pathMatchesMediaFilters("/elsewhere/picture.png"));
    EXPECT_FALSE(m_state.browserPresentation().pathMatchesMediaFilters("/elsewhere/clip.mov"));
    EXPECT_FALSE(m_state.browserPresentation().matchesMediaFilters(MediaKind::other));
}

TEST_F(AppStateFolderSearchTest, ATagFilterDropsFoldersAndAnotherFolderClearsIt) {
    const Uuid beach = Uuid::random();
    const Uuid family = Uuid::random();
    // The folder Beach Day carries the beach tag too, yet it must not show under the filter.
    // data.bin has an entry with no tags, which must count the same as having none of the wanted
    // ones.
    m_state.tags().setFolderTags({{pathOf("beach.jpg"), tagged({"Beach"}, {beach})},
                           {pathOf("song.mp3"), tagged({"Family"}, {family})},
                           {pathOf("Beach Day"), tagged({"Beach"}, {beach})},
                           {pathOf("data.bin"), tagged({}, {})}});
    // One of the chosen tags is enough. No file here has both, and beach.jpg and song.mp3 are
    // shown with one each.
    m_state.tags().setBrowserTagFilter({family, beach});
    EXPECT_THAT(sorted(), ElementsAre("beach.jpg", "song.mp3"));
    EXPECT_THAT(filtered(), ElementsAre("beach.jpg", "song.mp3"));

    // New tags under a filter re-sort; the same folder reloaded keeps the filter.
    const std::uint64_t generation = m_state.browser().sortedItemsGeneration();
    // The new map replaces the old one instead of adding to it. beach.jpg and song.mp3 lose their
    // tags, and sunset.jpg is the only file left under the filter.
    m_state.tags().setFolderTags({{pathOf("sunset.jpg"), tagged({"Beach"}, {beach})}});
    EXPECT_EQ(m_state.browser().sortedItemsGeneration(), generation + 1);
    EXPECT_THAT(sorted(), ElementsAre("sunset.jpg"));
    m_state.browserListing().setFolderSnapshot(m_state.browserListing().folderSnapshot());
    EXPECT_EQ(m_state.tags().browserTagFilter().size(), 2U);
    // The filter is cleared because the folder differs. Had it stayed, other.jpg, which has no
    // tags, would not be shown.
    m_state.browserListing().setFolderSnapshot(snapshotOf({{"other.jpg", false, MediaKind::image}}, "/m/Other"));
    EXPECT_TRUE(m_state.tags().browserTagFilter().empty());
    EXPECT_THAT(sorted(), ElementsAre("other.jpg"));

    // Without a filter or the tags sort, new tags change nothing.
    const std::uint64_t unfiltered = m_state.browser().sortedItemsGeneration();
    m_state.tags().setFolderTags({});
    EXPECT_EQ(m_state.browser().sortedItemsGeneration(), unfiltered);
}

// A folder of 4,999 names is searched here; one of 5,000 in the background.
TEST_F(AppStateBrowserItemsTest, TheThresholdDecidesWhereTheSearchRuns) {
    std::vector<Spec> specs;
    // The names run from clip 0.mov to clip 4998.mov, so the text "4998" matches exactly one of
    // them. The file added later, clip 4999.mov, does not match either, and both searches have the
    // same answer.
    for (int i = 0; i < 4999; ++i) specs.push_back({"clip " + std::to_string(i) + ".mov", false, MediaKind::video});
    m_state.browserListing().setFolderSnapshot(snapshotOf(specs));
    m_state.search().setSearchScope(SearchScope::folder);
    m_state.search().setSearchText("4998");
    EXPECT_THAT(filtered(), ElementsAre("clip 4998.mov"));
    EXPECT_FALSE(m_state.browserListing().backgroundFolderSearch().pendingKey().has_value());

    specs.push_back({"clip 4999.mov", false, MediaKind::video});
    m_state.browserListing().setFolderSnapshot(snapshotOf(specs));
    // This read starts the background search and answers at once. No earlier background result
    // exists to show meanwhile, so all 5,000 items are returned.
    EXPECT_EQ(m_state.browserListing().filteredItems().size(), 5000U);  // the interim list
    EXPECT_TRUE(m_state.browserListing().backgroundFolderSearch().pendingKey().has_value());
    // qWaitFor runs the event loop while it waits, which lets the result arrive on this thread.
    // Reading filteredItems in a plain loop would not do that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_state.browserListing().backgroundFolderSearch().pendingKey(); },
                                test::eventWaitMs()));
    EXPECT_THAT(filtered(), ElementsAre("clip 4998.mov"));
}

class AppStateBackgroundSearchTest : public AppStateFolderSearchTest {
protected:
    void SetUp() override {
        AppStateFolderSearchTest::SetUp();
        // Seven is the size of the listing from the base SetUp. The threshold itself counts as
        // large, so each text search over the whole listing goes to the background.
        m_state.browser().setBackgroundFolderSearchThreshold(7);
        m_state.search().setSearchScope(SearchScope::folder);
    }
    // Waits for the background search's publication; the revision after it.
    std::optional<std::uint64_t> published() {
        // On a timeout the result is empty, so a comparison with an expected revision fails
        // instead of passing by chance. With no search pending it returns at once.
        if (!QTest::qWaitFor([&] { return !m_state.browserListing().backgroundFolderSearch().pendingKey(); },
                             test::eventWaitMs()))
            return std::nullopt;
        return m_state.browserListing().browserItemsRevision();
    }
};

TEST_F(AppStateBackgroundSearchTest, TheListAnswersAtOnceAndThenWithThePublishedMatches) {
    m_state.search().setSearchText("beach");
    const std::vector<std::string> everything = filtered();
    EXPECT_EQ(everything.size(), 7U);
    ASSERT_TRUE(m_state.browserListing().backgroundFolderSearch().pendingKey().has_value());
    // Taken after the first read has started the search, so the step of exactly one below belongs
    // to the publication and to nothing before it.
    const std::uint64_t revision = m_state.browserListing().browserItemsRevision();
    EXPECT_EQ(published(), revision + 1);
    EXPECT_THAT(filtered(), ElementsAre("Beach Day", "beach party.mov", "beach.jpg", "notes beach.txt"));
    EXPECT_EQ(m_state.browser().folderSearchMeasurement().lastMatches, 4);
    EXPECT_EQ(m_state.browser().folderSearchMeasurement().lastCandidates, 7);

    // A new query over the same list and filters keeps the previous matches meanwhile.
    m_state.search().setSearchText("party");
    // These are still the matches of "beach", although only beach party.mov contains "party". Old
    // matches stand in because the list and the filters under them have not changed.
    EXPECT_THAT(filtered(), ElementsAre("Beach Day", "beach party.mov", "beach.jpg", "notes beach.txt"));
    // New filters while it runs: no result has them, so the media-filtered list.
    m_state.browserPresentation().setMediaFilters({MediaFilter::videos});
    EXPECT_THAT(filtered(), ElementsAre("beach party.mov"));
    EXPECT_TRUE(published().has_value());
    EXPECT_THAT(filtered(), ElementsAre("beach party.mov"));
    // The names cannot prove that the new search arrived, since the interim list and the final
    // matches are both just beach party.mov. The key shows that the published result belongs to
    // the new filters.
    EXPECT_EQ(m_state.browserListing().backgroundFolderSearch().published()->key.mediaFilters,
              std::set{MediaFilter::videos});

    // An unusable query and blank text end the background search's results.
    m_state.search().setSearchText("name:");
    // A query that cannot be used gives an empty list at once and drops the published result.
    // Blank text differs: it is no search at all, so the media-filtered list comes back.
    EXPECT_TRUE(filtered().empty());
    EXPECT_FALSE(m_state.browserListing().backgroundFolderSearch().published().has_value());
    m_state.search().setSearchText("  ");
    EXPECT_THAT(filtered(), ElementsAre("beach party.mov"));
}

TEST_F(AppStateBackgroundSearchTest, PatchesChangeFlagsInPlaceWithoutRestartingTheSearch) {
    m_state.search().setSearchText("beach");
    m_state.browserListing().filteredItems();
    // The search must have been published before the revisions are counted. A publication raises
    // the revision by one itself and would be mistaken for a patch.
    ASSERT_TRUE(published().has_value());
    const std::uint64_t generation = m_state.browser().sortedItemsGeneration();
    const auto before = filtered();

    const std::uint64_t revision = m_state.browserListing().browserItemsRevision();
    m_state.browserListing().patchTranscriptStatus(pathOf("beach party.mov"), TranscriptStatus::partial({}));
    EXPECT_EQ(m_state.browserListing().browserItemsRevision(), revision + 1);
    // A partial transcript sets both flags, and the test asks for both. One that set only
    // hasTranscript would look like a complete one.
    const auto isPatched = [](const FileItem& item) { return item.hasTranscript && item.hasPartialTranscript; };
    for (const auto* list : {&m_state.browserListing().sortedItems(), &m_state.browserListing().filteredItems(),
                             &m_state.browserListing().folderSnapshot().items})
        EXPECT_EQ(std::count_if(list->begin(), list->end(), isPatched), 1);
    // The same flags again, or an unlisted file: nothing.
    m_state.browserListing().patchTranscriptStatus(pathOf("beach party.mov"), TranscriptStatus::partial({}));
    m_state.browserListing().patchTranscriptStatus("/elsewhere/x.mov", TranscriptStatus::transcribed({}));
    EXPECT_EQ(m_state.browserListing().browserItemsRevision(), revision + 1);

    m_state.search().setVisualSearchEnabledDirectories({pathOf("Beach Day")});
    EXPECT_EQ(m_state.browserListing().browserItemsRevision(), revision + 2);
    // The folder is the first item in the listing and in the filtered list, as folders lead and
    // its name contains "beach", so front() is Beach Day in both.
    EXPECT_TRUE(m_state.browserListing().filteredItems().front().isVisualSearchEnabledDirectory);
    EXPECT_TRUE(m_state.browserListing().folderSnapshot().items.front().isVisualSearchEnabledDirectory);
    m_state.browserListing().patchFolderIntelligenceFlags();
    // The flags already match the enabled directories, so working them out again changes nothing
    // and must not raise the revision.
    EXPECT_EQ(m_state.browserListing().browserItemsRevision(), revision + 2);

    // `before` holds names only, so the changed flags do not disturb the comparison. Together with
    // the unchanged generation it shows that the patches neither re-sorted the list nor searched
    // it again.
    EXPECT_EQ(filtered(), before);
    EXPECT_EQ(m_state.browser().sortedItemsGeneration(), generation);
    EXPECT_TRUE(m_state.browserListing().backgroundFolderSearch().published().has_value());
    EXPECT_FALSE(m_state.browserListing().backgroundFolderSearch().pendingKey().has_value());
}

// ---- Visual Search results in the images scope

// The controller over a real library and image store: a.jpg and b.jpg
// listed (b through a link), c.jpg indexed but not listed.
class AppStateVisualResultsTest : public AppStateBrowserItemsTest {
protected:
    void SetUp() override {
        const std::string photos = m_library.folder("Photos");
        const double angles[] = {0.2, 0.6, 1.1};
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            // The contents are 10, 20 and 30 bytes long. The listing below gives a.jpg and the
            // link to b.jpg the matching sizes 10 and 20, which the sort by file size uses.
            m_library.asset(names[i], "r1", photos, std::string("Photos/") + names[i] + ".jpg",
                            std::string(std::size_t(10 * (i + 1)), 'x'));
            m_library.index(test::VisualQueryLibrary::subject(names[i], "r1", photos), test::planeVector(angles[i]));
        }
        const auto folder = m_library.root() / "Photos";
        // The listing will hold only the link's name, while the index knows b.jpg. Showing the
        // result therefore depends on resolving the link, and so the files have to exist on disk.
        std::filesystem::create_symlink(folder / "b.jpg", folder / "z link.jpg");
        m_provider->setText("red barn", {1, 0, 0});
        VisualSearchController::Timing immediately;
        immediately.after = [](std::chrono::milliseconds, QObject* context, std::function<void()> fire) {
            // The delay is dropped but the call is still queued, so it runs on the next turn of
            // the event loop and not inside the caller. The test need not wait out any real pause.
            QMetaObject::invokeMethod(context, std::move(fire), Qt::QueuedConnection);
        };
        m_visual = std::make_shared<VisualSearchController>(m_provider, m_library.images, m_library.library, m_frames,
                                                            m_frames->videoFrame(), immediately);
        m_services.inputs.visualSearch = m_visual;
        // A second state is built here because the one in the base class was constructed before
        // the controller was put into the inputs. The tests of this class use this one.
        m_visualState = std::make_unique<AppState>(m_services.inputs);
        m_visualState->browserListing().setFolderSnapshot(
            {folder,
             {itemOf({"a.jpg", false, MediaKind::image, 10}, folder.string()),
              itemOf({"z link.jpg", false, MediaKind::image, 20}, folder.string())}});
        m_visualState->search().setSearchScope(SearchScope::images);
    }
    std::vector<std::string> shown() { return namesOf(m_visualState->browserListing().filteredItems()); }

    test::VisualQueryLibrary m_library;
    std::shared_ptr<test::ScriptedVisualProvider> m_provider = std::make_shared<test::ScriptedVisualProvider>();
    std::shared_ptr<test::RecordingFrames> m_frames = std::make_shared<test::RecordingFrames>();
    std::shared_ptr<VisualSearchController> m_visual;
    // Declared last and so destroyed first, while the controller, the frames and the library it
    // was built on still exist.
    std::unique_ptr<AppState> m_visualState;
};

TEST_F(AppStateVisualResultsTest, ResultsMapToListedItemsInTheChosenOrder) {
    AppState& state = *m_visualState;
    EXPECT_THAT(shown(), ElementsAre("a.jpg", "z link.jpg"));  // no completed query: the listing
    m_visual->searchText("red barn", m_library.root() / "Photos", {VisualEmbeddingCandidateKind::stillImage}, false,
                         false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_visual->hasCompletedQuery() && !m_visual->isSearching(); }, test::eventWaitMs()));
    // All three indexed images are results, c.jpg among them. The two names shown next are thus
    // the outcome of matching results to the listing, not of a short search.
    ASSERT_EQ(m_visual->results().size(), 3U);
    // Nearest first; the link stands for b, and c is no item of the listing.
    EXPECT_THAT(shown(), ElementsAre("a.jpg", "z link.jpg"));
    state.browserPresentation().setVisualSearchSortReversed(true);
    EXPECT_THAT(shown(), ElementsAre("z link.jpg", "a.jpg"));
    // The reversed flag set above stays on when the sort changes. By size the normal order is
    // largest first, so reversed puts a.jpg with 10 before the link with 20.
    state.browserPresentation().setVisualSearchResultSort(VisualSearchResultSort::fileSize);
    EXPECT_THAT(shown(), ElementsAre("a.jpg", "z link.jpg"));  // smallest first
    state.browserPresentation().setVisualSearchSortReversed(false);
    EXPECT_THAT(shown(), ElementsAre("z link.jpg", "a.jpg"));

    const Uuid beach = Uuid::random();
    // Keyed by the real folder's path, as this listing is not under /m/Trip. The link has no tags,
    // so only a.jpg passes the filter.
    state.tags().setFolderTags({{(m_library.root() / "Photos" / "a.jpg").string(), tagged({"Beach"}, {beach})}});
    state.tags().setBrowserTagFilter({beach});
    EXPECT_THAT(shown(), ElementsAre("a.jpg"));
}

// ---- Selection

class AppStateSelectionTest : public AppStateFolderSearchTest {
protected:
    FileItem item(const std::string& name) const {
        for (const FileItem& listed : m_state.browserListing().folderSnapshot().items)
            if (listed.displayName == name) return listed;
        // A name that is not listed gives a default item and no failure, so a misspelt name shows
        // up only in the checks that follow.
        return {};
    }
    std::filesystem::path id(const std::string& name) const { return pathOf(name); }
};

TEST_F(AppStateSelectionTest, TheFocusAndTheSetStayConsistent) {
    m_state.browserSelection().selectSingleItem(item("beach.jpg"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), std::set{id("beach.jpg")});
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), id("beach.jpg"));
    // Selecting nothing clears the set, the focus and the anchor together. An anchor left behind
    // would still point at an item that is no longer selected.
    m_state.browserSelection().selectSingleItem(std::nullopt);
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), std::nullopt);
    EXPECT_EQ(m_state.browserSelection().browserSelectionAnchorID(), std::nullopt);

    m_state.browserSelection().setSelectedItemIDs({id("beach.jpg"), id("song.mp3"), id("Beach Day")});
    // Focusing a member of the set keeps the whole set. Focusing an item outside it, as with
    // sunset.jpg below, replaces the set with that one item, and no focus empties it. The focus is
    // therefore part of the set in each of these steps.
    m_state.browserSelection().setSelectedItemID(id("song.mp3"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs().size(), 3U);
    // The same focus again runs the follow-up but announces nothing.
    test::StateChangeSpy changed(m_state);
    m_state.browserSelection().setSelectedItemID(id("song.mp3"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(changed.followUpCount(), 1);
    m_state.browserSelection().setSelectedItemID(id("sunset.jpg"));
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), std::set{id("sunset.jpg")});
    m_state.browserSelection().setSelectedItemID(std::nullopt);
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());
}

TEST_F(AppStateSelectionTest, DerivedValuesCountOnlyTheFilteredItems) {
    m_state.browserListing().setFolderSnapshot(snapshotOf({{"Beach Day", true, MediaKind::folder, 4096},
                                                           {"beach.jpg", false, MediaKind::image, 100},
                                                           {"beach party.mov", false, MediaKind::video, 900},
                                                           {"sunset.jpg", false, MediaKind::image, 50},
                                                           {"notes.txt", false, MediaKind::document}}));
    m_state.browserSelection().setSelectedItemIDs(
        {id("Beach Day"), id("beach.jpg"), id("beach party.mov"), id("sunset.jpg")});
    m_state.browserSelection().setSelectedItemID(id("sunset.jpg"));
    // The selected items come in the order of the list, not in the order of the ids passed in: the
    // folder first, then the files by name.
    EXPECT_THAT(namesOf(m_state.browserSelection().selectedItems()),
                ElementsAre("Beach Day", "beach party.mov", "beach.jpg", "sunset.jpg"));
    // The folder's own size is part of the sum: 4096 + 100 + 900 + 50 = 5146.
    EXPECT_EQ(m_state.browserSelection().selectedItemsTotalSize(), 4096 + 100 + 900 + 50);
    EXPECT_TRUE(m_state.browserSelection().hasMultipleSelection());

    // The search hides the focused item; typing reconciles the selection,
    // so the focus passes to the first selected item still listed.
    m_state.search().setSearchScope(SearchScope::folder);
    m_state.search().setSearchText("beach");
    // The focus has moved from the hidden sunset.jpg to Beach Day, the first item of the filtered
    // list that was still selected.
    EXPECT_EQ(m_state.browserSelection().selectedItem()->displayName, "Beach Day");
    // Selected again while hidden: still in focus, no longer counted.
    m_state.browserSelection().setSelectedItemIDs(
        {id("Beach Day"), id("beach.jpg"), id("beach party.mov"), id("sunset.jpg")});
    // The id is in the set just assigned, so the set stays whole. selectedItem still finds the
    // hidden file, while selectedItems goes by the filtered list and leaves it out.
    m_state.browserSelection().setSelectedItemID(id("sunset.jpg"));
    EXPECT_EQ(m_state.browserSelection().selectedItem()->displayName, "sunset.jpg");
    EXPECT_THAT(namesOf(m_state.browserSelection().selectedItems()),
                ElementsAre("Beach Day", "beach party.mov", "beach.jpg"));
    EXPECT_THAT(namesOf(m_state.browserSelection().selectedFileItems()), ElementsAre("beach party.mov", "beach.jpg"));
    EXPECT_EQ(m_state.browserSelection().selectedFolderCount(), 1);
    // Folders and files split the selected items without overlap or remainder: one folder and two
    // files make up the three.
    EXPECT_EQ(m_state.browserSelection().selectedFolderCount() +
                  std::int64_t(m_state.browserSelection().selectedFileItems().size()),
              std::int64_t(m_state.browserSelection().selectedItems().size()));
    // One member without a size makes the total absent.
    m_state.search().setSearchText("");
    // notes.txt has no size, so the total is absent and not 100, which would pass a partial sum
    // off as the whole. An empty selection has no total either, rather than zero.
    m_state.browserSelection().setSelectedItemIDs({id("beach.jpg"), id("notes.txt")});
    EXPECT_EQ(m_state.browserSelection().selectedItemsTotalSize(), std::nullopt);
    m_state.browserSelection().setSelectedItemIDs({});
    EXPECT_EQ(m_state.browserSelection().selectedItemsTotalSize(), std::nullopt);
}

TEST_F(AppStateSelectionTest, TheModeDecidesWhatCountsAsSelected) {
    m_state.browserSelection().setSelectedItemIDs({id("beach.jpg"), id("song.mp3")});
    m_state.browserSelection().setSelectedItemID(id("beach.jpg"));
    // One selected match beside two selected files: hasMultipleSelection is true below only if the
    // browser's set is the one counted.
    m_state.search().setSelectedSearchMatchIDs({"one"});
    // No transcript query has completed: the browser's set counts.
    m_state.search().setSearchScope(SearchScope::transcripts);
    EXPECT_TRUE(m_state.browserSelection().hasMultipleSelection());

    const FileItem detached = itemOf({"outside.mov", false, MediaKind::video}, "/elsewhere");
    m_state.viewers().setDetachedViewerItem(detached);
    EXPECT_EQ(m_state.browserSelection().selectedItem()->displayName, "beach.jpg");  // the browser is in front
    // With a moment watch in front, the browser's selection no longer counts, though its ids were
    // not cleared here. Both the selected items and the focused item come back empty.
    m_state.locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_TRUE(m_state.browserSelection().selectedItems().empty());
    EXPECT_EQ(m_state.browserSelection().selectedItem(), std::nullopt);
    EXPECT_FALSE(m_state.browserSelection().hasMultipleSelection());
    MomentMatchID first;
    MomentMatchID second;
    // The two ids must differ, or the set would fold them into one and the selection would not be
    // multiple. The interval is what sets them apart.
    second.interval = MomentInterval(1, 2);
    m_state.watches().setSelectedMomentIDs({first, second});
    EXPECT_TRUE(m_state.browserSelection().hasMultipleSelection());
    // The viewer mode decides here: the detached item set earlier becomes the selected item,
    // although the moment watch destination has not changed.
    m_state.browserPresentation().setViewerMode(ViewerMode::video);
    EXPECT_EQ(m_state.browserSelection().selectedItem(), detached);
}

TEST_F(AppStateSelectionTest, RefilteringKeepsOnlyListedSelections) {
    m_state.browserSelection().setSelectedItemIDs({id("beach.jpg"), id("song.mp3"), id("sunset.jpg")});
    m_state.browserSelection().setSelectedItemID(id("song.mp3"));
    m_state.browserPresentation().setMediaFilters({MediaFilter::images});
    // song.mp3 was in focus and is now filtered out, so it leaves the set and the focus moves on.
    // beach.jpg comes before sunset.jpg in the list and takes it.
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs(), (std::set{id("beach.jpg"), id("sunset.jpg")}));
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), id("beach.jpg"));  // the first selected item left
    m_state.browserPresentation().setMediaFilters({MediaFilter::audio});
    // The audio filter lists song.mp3 again, but the step before had already dropped it from the
    // selection. Filtering only takes ids away and does not bring earlier ones back, so nothing is
    // selected and the focus is empty.
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), std::nullopt);
}

}  // namespace
}  // namespace tovrin
