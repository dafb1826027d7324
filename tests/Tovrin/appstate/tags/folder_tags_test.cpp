// The current folder's tags in the state over a real tag database: the
// refresh and its guards, badges patched in place, the tag filter's names
// and counts, the tagged-Moments search as a sequence of steps, the folder
// choice and the navigation's guards, seeking media, and what a removal
// would touch.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The tests write tag rows through a store handle of their own, into the same database file that
// the state opens through its factory. The state learns of such rows when a folder load or an
// explicit refresh reads them, so the usual order is to write, load or refresh, settle, and then
// read the tags, badges, filter or search. Viewers are replaced by recording ones whose calls land
// in a shared list. The folder choice is tested without any state, as a plain function over paths.
// This struct makes the store fixture's row helpers public for use from another fixture.
struct TagRows : test::TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

// Adds no escapes, so it suits only names without quotes or backslashes.
std::string quoted(const std::string& name) { return "tag:\"" + name + "\""; }

class AppStateFolderTagsTest : public ::testing::Test {
protected:
    // The folders, files and store factory are in place before the state is made, and the
    // recording viewers are installed before any test opens a file.
    AppStateFolderTagsTest() {
        fs::create_directories(m_clips);
        fs::create_directories(m_other);
        // Each file holds its own name as text, so nothing here can depend on real media content.
        for (const char* name : {"clip.mov", "talk.mp3", "photo.jpg", "plain.mov"}) std::ofstream(m_clips / name) << name;
        fs::create_directories(m_clips / "sub");
        fs::create_directories(m_tagFile.parent_path());
        // The factory captures the path and the volumes by value and opens a handle separate from
        // the one store() keeps.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
        m_state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
    }

    // A tag of that name stored now.
    UserTag addTag(const std::string& name) {
        const UserTag made{Uuid::random(), UserTagName::make(name), 700'000'000, 700'000'000};
        // This goes past the state's tag controller, which therefore does not know the tag until a
        // test hands it over.
        store()->write([&](Connection& db) { TagRows::insertTag(db, made); });
        return made;
    }
    // The file's source, stored on first use.
    UserTagSource sourceOf(const fs::path& file) {
        // Keyed by the canonical path, so a file reached through a link shares one source with its
        // target instead of getting a second row.
        const std::string path = fs::canonical(file).string();
        if (const auto found = m_sources.find(path); found != m_sources.end()) return found->second;
        const UserTagSource source = UserTagSource::observe(path, Uuid::random(), true, *m_volumes);
        store()->write([&](Connection& db) { TagRows::insertSource(db, source); });
        return m_sources.emplace(path, source).first->second;
    }
    // Without a range the tag covers the whole file. The row alone changes nothing in the state: a
    // test that assigns after load() has to refresh.
    void assign(const UserTag& tag, const fs::path& file, std::optional<MomentInterval> range = std::nullopt) {
        const UserTagSource source = sourceOf(file);
        const UserTagExtent extent = range ? UserTagExtent::range(*range) : UserTagExtent::wholeFile();
        store()->write([&](Connection& db) { TagRows::insertAssignment(db, {tag.id, {source.id, extent}, 700'000'100}); });
    }
    std::shared_ptr<UserTagStore> store() {
        if (!m_store) m_store = UserTagStore::open(m_tagFile, m_volumes);
        return m_store;
    }

    // A failed ASSERT in here ends this helper, not the calling test, which then goes on with
    // whatever is loaded. The final settle() matters because tag refresh and metadata enrichment
    // may outlast the load's own future.
    void load(const fs::path& folder) {
        QFuture<FolderLoadOutcome> loading = m_state->browserListing().loadFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loading.result(), FolderLoadOutcome::loaded);
        settle();
    }
    // No refresh, load or enrichment is on its way.
    void settle() {
        // The three flags have to be down at the same moment, and the wait runs the event loop so
        // that results queued for the main thread can arrive.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !m_state->tags().isRefreshingFolderTags() && !m_state->browserListing().isLoadingFolder() &&
                       !m_state->browserListing().isEnrichingMetadata();
            },
            test::eventWaitMs()));
    }
    std::string path(const char* name) const { return (m_clips / name).string(); }
    // Empty both for a file without a badge and for a name that is not listed, so an empty answer
    // does not prove that the file is there.
    std::optional<FileTagBadge> badgeOf(const char* name) const {
        for (const FileItem& item : m_state->browserListing().folderSnapshot().items)
            if (item.url.filename() == name) return item.tagBadge;
        return std::nullopt;
    }
    // How often the property announced a change while body ran and settled.
    int changesOf(PropertyId id, const std::function<void()>& body) {
        test::StateChangeSpy spy(*m_state);
        body();
        return spy.countOf(id);
    }

    test::TempFolder m_folder;
    // Members are initialised in this order, and Clips does not exist yet at this point, so only
    // the root is made canonical. This keeps the test's paths equal to the canonical ones of
    // sourceOf() even if the temporary folder lies behind a link.
    fs::path m_clips = fs::canonical(m_folder.path()) / "Clips";
    fs::path m_other = fs::canonical(m_folder.path()) / "Other";
    fs::path m_tagFile = m_folder / "tags" / UserTagStore::kFileName;
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<UserTagStore> m_store;
    std::map<std::string, UserTagSource> m_sources;
    std::vector<Json> m_calls;
};

TEST_F(AppStateFolderTagsTest, ARefreshAppliesTheIndexAndPatchesOnlyTheBadgesThatChanged) {
    const UserTag beach = addTag("Beach"), sunset = addTag("Sunset");
    assign(beach, m_clips / "clip.mov");
    // Two ranges of one tag on one file, to tell a count of files from a count of Moments.
    assign(sunset, m_clips / "clip.mov", MomentInterval(1, 2));
    assign(sunset, m_clips / "clip.mov", MomentInterval(3, 4));
    load(m_clips);

    // Whole-file names and Moment names are kept apart; the 2 counts Sunset's ranges, while its id
    // is listed once.
    const std::map<std::string, FolderItemTags> tags = {
        {path("clip.mov"), {{"Beach"}, {"Sunset"}, 2, {beach.id, sunset.id}}}};
    EXPECT_EQ(m_state->tags().folderTags(), tags);
    // The last two numbers are files and Moments: Sunset is on 1 file with 2 ranges, Beach on 1
    // file with none.
    EXPECT_EQ(m_state->tags().folderTagSummaries(),
              (std::vector<FolderTagSummary>{{beach.id, "Beach", 1, 0}, {sunset.id, "Sunset", 1, 2}}));
    // The badge names whole-file tags only; Sunset shows up here just as the count of 2.
    EXPECT_EQ(badgeOf("clip.mov"), (FileTagBadge{{"Beach"}, 2}));
    EXPECT_EQ(badgeOf("talk.mp3"), std::nullopt);

    // The sorted list exists; a tag change patches it in place, and the
    // patch starts no second refresh.
    ASSERT_FALSE(m_state->browserListing().sortedItems().empty());
    // This time Sunset covers the whole file, so the new badge names it and counts 0 Moments.
    assign(sunset, m_clips / "talk.mp3");
    // Both spies watch the same single refresh: the inner one counts snapshots, the outer one
    // revisions.
    const int revisions = changesOf(BrowserProperty::browserItemsRevision, [&] {
        const int snapshots = changesOf(BrowserProperty::folderSnapshot, [&] {
            m_state->tags().refreshFolderTags();
            settle();
        });
        EXPECT_EQ(snapshots, 1);  // the one patch
    });
    EXPECT_EQ(revisions, 2);  // the patch, then the applied index
    EXPECT_FALSE(m_state->tags().isRefreshingFolderTags());
    EXPECT_EQ(badgeOf("talk.mp3"), (FileTagBadge{{"Sunset"}, 0}));
    ASSERT_TRUE(m_state->browser().cachedSortedItems());
    // Read from the cached list, not from a fresh sort, to show that the patch reached the list
    // already built.
    const auto& sorted = *m_state->browser().cachedSortedItems();
    const auto talk = std::find_if(sorted.begin(), sorted.end(), [](const FileItem& i) { return i.url.filename() == "talk.mp3"; });
    ASSERT_NE(talk, sorted.end());
    EXPECT_EQ(talk->tagBadge, (FileTagBadge{{"Sunset"}, 0}));

    // Nothing changed: the index applies without a patch.
    EXPECT_EQ(changesOf(BrowserProperty::folderSnapshot, [&] {
                  m_state->tags().refreshFolderTags();
                  settle();
              }),
              0);
}

TEST_F(AppStateFolderTagsTest, RefreshGuardsDropStaleIndexesAndNoStoreEmptiesTheTags) {
    const UserTag beach = addTag("Beach");
    assign(beach, m_clips / "clip.mov");
    load(m_clips);
    ASSERT_EQ(m_state->tags().folderTags().size(), 1u);

    // The folder changed while the index was built: it is dropped.
    assign(beach, m_clips / "talk.mp3");
    m_state->tags().refreshFolderTags();
    // No event loop runs between the refresh and this change, so a result delivered to the main
    // thread finds another current folder.
    m_state->locationsDestination().setCurrentFolder(m_other);
    settle();
    EXPECT_EQ(m_state->tags().folderTags().size(), 1u);
    // Puts the folder back without a load, so the next refresh again belongs to the listing that
    // is shown.
    m_state->locationsDestination().setCurrentFolder(m_clips);

    // Superseded: only the second refresh applies (one patch, one index).
    int revisions = changesOf(BrowserProperty::browserItemsRevision, [&] {
        m_state->tags().refreshFolderTags();
        m_state->tags().refreshFolderTags();
        settle();
    });
    EXPECT_EQ(revisions, 2);
    EXPECT_EQ(m_state->tags().folderTags().size(), 2u);

    // The filter loses the id of a deleted tag once the controller knows the tags.
    const Uuid deleted = Uuid::random();
    m_state->tags().setBrowserTagFilter({deleted, beach.id});
    m_state->tags().refreshFolderTags();
    settle();
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{deleted, beach.id}));  // no tag list yet
    // Handed over directly, as the controller has not seen the rows that the fixture wrote.
    UserTagArchive known;
    known.tags = {beach};
    m_state->userTags().setState(known);
    m_state->tags().refreshFolderTags();
    settle();
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{beach.id}));

    // Without a store factory the tags and summaries empty at once.
    m_state->userTags().setStoreFactory({});
    m_state->userTags().setStore(nullptr);
    m_state->tags().refreshFolderTags();
    // Checked without settling: this path must finish inside the call and start nothing in the
    // background.
    EXPECT_FALSE(m_state->tags().isRefreshingFolderTags());
    EXPECT_TRUE(m_state->tags().folderTags().empty());
    EXPECT_TRUE(m_state->tags().folderTagSummaries().empty());
}

TEST_F(AppStateFolderTagsTest, TheFiltersNamesCountsAndRemovalEligibility) {
    const UserTag red = addTag("Red"), blue = addTag("Blue"), green = addTag("Green");
    // The name itself contains quotes and a backslash, the characters that the query has to
    // escape.
    const UserTag quote = addTag("Say \"hi\" \\o/");
    assign(red, m_clips / "clip.mov");
    assign(blue, m_clips / "clip.mov");
    // Green exists only as Moments, so clip.mov ends up with 2 whole-file tags and 2 Moments under
    // 3 distinct tags.
    assign(green, m_clips / "clip.mov", MomentInterval(0, 1));
    assign(green, m_clips / "clip.mov", MomentInterval(2, 3));
    assign(red, m_clips / "photo.jpg");
    assign(quote, m_clips / "photo.jpg");
    load(m_clips);

    m_state->tags().toggleBrowserTagFilter(red.id);
    m_state->tags().toggleBrowserTagFilter(blue.id);
    m_state->tags().toggleBrowserTagFilter(Uuid::random());  // no name: left out of the entries
    // The filter itself holds three ids at this point; only the two with a name become entries.
    EXPECT_EQ(m_state->tags().browserTagFilterEntries().size(), 2u);
    // Remembers the default locale, because the quotation marks and the "and" depend on the
    // language. The check in between is an EXPECT, so the line that restores the locale is reached
    // even if it fails.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(m_state->tags().browserTagFilterSummary(), "\u201CRed\u201D and \u201CBlue\u201D");
    QLocale::setDefault(locale);
    // Each quote and backslash inside the name gets a backslash in front, so the term reads
    // tag:"Say \"hi\" \\o/".
    EXPECT_EQ(m_state->tags().tagMomentsQuery({red.id, quote.id}), quoted("Red") + " OR tag:\"Say \\\"hi\\\" \\\\o/\"");
    // With no name to search for there is no query at all, which differs from an empty one.
    EXPECT_EQ(m_state->tags().tagMomentsQuery({Uuid::random()}), std::nullopt);

    // Toggling twice restores; an id there twice goes entirely.
    const auto before = m_state->tags().browserTagFilter();
    m_state->tags().toggleBrowserTagFilter(green.id);
    m_state->tags().toggleBrowserTagFilter(green.id);
    EXPECT_EQ(m_state->tags().browserTagFilter(), before);
    // The setter accepts the repeated id; a toggle that removed one occurrence would leave Red in
    // the filter.
    m_state->tags().setBrowserTagFilter({red.id, blue.id, red.id});
    m_state->tags().toggleBrowserTagFilter(red.id);
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{blue.id}));

    // Hidden tagged files: only with both filters.
    m_state->tags().setBrowserTagFilter({red.id});
    EXPECT_EQ(m_state->tags().tagFilterHiddenFileCount(), 0);
    m_state->browserPresentation().setMediaFilters({MediaFilter::videos});
    EXPECT_EQ(m_state->tags().tagFilterHiddenFileCount(), 1);  // the photo
    m_state->tags().setBrowserTagFilter({});
    EXPECT_EQ(m_state->tags().tagFilterHiddenFileCount(), 0);
    // Cleared so that the checks below see the whole folder again.
    m_state->browserPresentation().setMediaFilters({});

    // One tagged file, one untagged file and the subfolder: only the first may show up in the
    // result.
    std::vector<FileItem> items;
    for (const FileItem& item : m_state->browserListing().folderSnapshot().items)
        if (item.url.filename() == "clip.mov" || item.url.filename() == "plain.mov" || item.isDirectory)
            items.push_back(item);
    // For clip.mov: Red and Blue make 2 whole-file tags, Green's two ranges make 2 Moments, and
    // the three together make 3 distinct tags.
    BrowserTagRemovalEligibility expected;
    expected.urls = {m_clips / "clip.mov"};
    expected.fileCountWithWholeFileTags = 1;
    expected.wholeFileTagCount = 2;
    expected.fileCountWithMoments = 1;
    expected.momentCount = 2;
    expected.totalTaggedFileCount = 1;
    expected.distinctTagCount = 3;
    EXPECT_EQ(m_state->tags().tagRemovalEligibility(items), expected);
    std::vector<FileItem> both;
    for (const FileItem& item : m_state->browserListing().folderSnapshot().items)
        if (item.url.filename() == "clip.mov" || item.url.filename() == "photo.jpg") both.push_back(item);
    const auto two = m_state->tags().tagRemovalEligibility(both);
    // Red and Blue on the clip plus Red and the quoted tag on the photo make 4 assignments. The
    // distinct tags are also 4, because Red counts once and Green comes in through its Moments.
    EXPECT_EQ(two.wholeFileTagCount, 4);
    EXPECT_EQ(two.distinctTagCount, 4);
    std::vector<FileItem> folders;
    for (const FileItem& item : m_state->browserListing().folderSnapshot().items)
        if (item.isDirectory) folders.push_back(item);
    EXPECT_EQ(m_state->tags().tagRemovalEligibility(folders), BrowserTagRemovalEligibility::empty());

    // A viewer or a Moment Watch in front: nothing to remove from the selection.
    m_state->browserSelection().setSelectedItemIDs({m_clips / "clip.mov"});
    EXPECT_EQ(m_state->tags().currentTagRemovalEligibility(), expected);
    m_state->locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_EQ(m_state->tags().currentTagRemovalEligibility(), BrowserTagRemovalEligibility::empty());
    // Back to the folder first, so that the viewer opened next is the sole reason for the empty
    // answer.
    m_state->locationsDestination().setLibraryDestination(LibraryDestination::directory(m_clips));
    m_state->viewers().openDirectViewer(m_clips / "clip.mov", std::nullopt, false, false);
    EXPECT_EQ(m_state->tags().currentTagRemovalEligibility(), BrowserTagRemovalEligibility::empty());
}

TEST_F(AppStateFolderTagsTest, TheTaggedMomentsSearchSavesAndRestoresTheUsersSearch) {
    // Three kinds of carrier: Beach on a whole video, Sunset on a range of an audio file and
    // Pictures on an image, which has no timeline to search.
    const UserTag beach = addTag("Beach"), sunset = addTag("Sunset"), pictures = addTag("Pictures");
    assign(beach, m_clips / "clip.mov");
    assign(sunset, m_clips / "talk.mp3", MomentInterval(0, 1));
    assign(pictures, m_clips / "photo.jpg");
    load(m_clips);

    // What must hold after a step. "saved" and "active" are separate: once the user types
    // something else, the earlier search is still kept although the tagged-Moments search no
    // longer shows.
    struct Expect {
        std::string text;
        SearchScope scope;
        bool saved;
        bool active;
    };
    using Step = std::pair<std::function<void()>, Expect>;
    const auto enter = [&] { m_state->tags().showTaggedMoments(); };
    const auto leave = [&] { m_state->tags().showTaggedFiles(); };
    // Returns a step to run later and captures the text by value, as the sequences run after the
    // table is built.
    const auto type = [&](const char* text) { return [this, text] { m_state->search().setSearchText(text); }; };
    const auto filter = [&](std::vector<Uuid> ids) {
        return [this, ids] { m_state->tags().setBrowserTagFilter(ids); };
    };
    // The search to come back to, in a scope other than transcripts, so that text and scope can
    // both be seen to return.
    const Expect user{"harbour", SearchScope::folder, false, false};
    const Expect beachMoments{quoted("Beach"), SearchScope::transcripts, true, true};
    // Entering twice must not save the tag query over "harbour", or leaving would restore the
    // query. Once the user has typed, neither leaving nor a new filter brings "harbour" back; both
    // just drop the saved search.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } sequences[] = {
        {"entering twice, then leaving", {{enter, beachMoments}, {enter, beachMoments}, {leave, user}}},
        {"leaving after typing keeps the typed search",
         {{enter, beachMoments},
          {type("typed"), {"typed", SearchScope::transcripts, true, false}},
          {leave, {"typed", SearchScope::transcripts, false, false}}}},
        {"emptying the filter restores", {{enter, beachMoments}, {filter({}), user}}},
        {"a second tag follows into the query",
         {{enter, beachMoments},
          {filter({beach.id, sunset.id}),
           {quoted("Beach") + " OR " + quoted("Sunset"), SearchScope::transcripts, true, true}},
          {leave, user}}},
        {"a filter change while another search shows lets go",
         {{enter, beachMoments},
          {type("typed"), {"typed", SearchScope::transcripts, true, false}},
          {filter({sunset.id}), {"typed", SearchScope::transcripts, false, false}}}},
        {"only pictures carry the tag: nothing to enter", {{filter({pictures.id}), user}, {enter, user}}},
    };
    for (const auto& sequence : sequences) {
        // The saved search goes first: a filter change reacts to it, so resetting the filter while
        // one is left from the previous sequence could alter the search just set up.
        m_state->tags().setBrowserTagMomentsSavedSearch(std::nullopt);
        m_state->search().setSearchScope(SearchScope::folder);
        m_state->search().setSearchText("harbour");
        m_state->tags().setBrowserTagFilter({beach.id});
        int n = 0;
        for (const auto& [step, expect] : sequence.steps) {
            step();
            // Counted after the step has run, so the messages number the steps from 1.
            ++n;
            EXPECT_EQ(m_state->search().searchText(), expect.text) << sequence.what << ", step " << n;
            EXPECT_EQ(m_state->search().searchScope(), expect.scope) << sequence.what << ", step " << n;
            EXPECT_EQ(m_state->tags().browserTagMomentsSavedSearch().has_value(), expect.saved)
                << sequence.what << ", step " << n;
            EXPECT_EQ(m_state->tags().isTagMomentsSearchActive(), expect.active) << sequence.what << ", step " << n;
        }
    }

    // The query in the transcripts scope without a saved search is not the tagged-Moments search.
    m_state->tags().setBrowserTagMomentsSavedSearch(std::nullopt);
    m_state->tags().setBrowserTagFilter({beach.id});
    m_state->search().setSearchScope(SearchScope::transcripts);
    m_state->search().setSearchText(quoted("Beach"));
    EXPECT_FALSE(m_state->tags().isTagMomentsSearchActive());
    // One tag from the inspector joins the filter and enters.
    m_state->search().setSearchText("harbour");
    m_state->tags().showTaggedMomentsForTag(sunset.id);
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{beach.id, sunset.id}));
    EXPECT_TRUE(m_state->tags().isTagMomentsSearchActive());
    // Not while a Moment Watch is shown.
    m_state->locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_FALSE(m_state->tags().canShowTaggedMoments());
}

// Another tag filter reaches the browser before the tags: the listing has
// started over when the tags let the saved search go and give the user's
// search back.
TEST_F(AppStateFolderTagsTest, AnEmptiedFilterStartsTheBrowserOverBeforeTheUsersSearchComesBack) {
    const UserTag beach = addTag("Beach");
    assign(beach, m_clips / "clip.mov");
    load(m_clips);
    // Query and filter are written on the models themselves rather than through search() and
    // tags(), so the order below holds for a plain property assignment.
    m_state->query().setSearchScope(SearchScope::folder);
    m_state->query().setSearchText("harbour");
    m_state->folderTags().setBrowserTagFilter({beach.id});
    m_state->tags().showTaggedMoments();
    ASSERT_TRUE(m_state->tags().isTagMomentsSearchActive());

    std::vector<std::string> order;
    // Declared after the list, so it is destroyed first and takes the connections with it before
    // the list they write to is gone.
    QObject context;
    QObject::connect(&m_state->browser(), &ObservableObject::changed, &context, [&](PropertyId id) {
        if (id == BrowserProperty::browserItemsRevision) order.push_back("browser.revision");
    });
    QObject::connect(&m_state->folderTags(), &ObservableObject::changed, &context, [&](PropertyId id) {
        if (id == FolderTagsProperty::browserTagMomentsSavedSearch) order.push_back("tags.savedSearch");
        if (id == FolderTagsProperty::browserTagFilter) order.push_back("tags.filter");
    });
    // Connected once the setup is done, so only the announcements caused by emptying the filter
    // are recorded.
    QObject::connect(&m_state->query(), &ObservableObject::changed, &context, [&](PropertyId id) {
        if (id == SearchQueryProperty::searchScope) order.push_back("query.scope");
        if (id == SearchQueryProperty::searchText) order.push_back("query.text");
    });
    m_state->folderTags().setBrowserTagFilter({});
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "browser.revision") << "the browser starts over first";
    // The position of the first announcement of that name, or the list's size if there is none. A
    // missing "query.scope", for example, would fail the comparison with "query.text".
    const auto at = [&](const char* what) { return std::find(order.begin(), order.end(), what) - order.begin(); };
    EXPECT_LT(at("browser.revision"), at("tags.savedSearch"));
    EXPECT_LT(at("tags.savedSearch"), at("query.scope"));
    EXPECT_LT(at("query.scope"), at("query.text"));
    // The filter announces its own change last, so a listener on it already finds the user's
    // search restored.
    EXPECT_LT(at("query.text"), at("tags.filter")) << "all of it inside the filter's assignment";
    EXPECT_EQ(m_state->query().searchText(), "harbour");
    EXPECT_EQ(m_state->query().searchScope(), SearchScope::folder);
    EXPECT_FALSE(m_state->folderTags().browserTagMomentsSavedSearch());
}

TEST(AppStateTaggedFolderChoiceTest, TheCurrentFolderComesFirstAndLinksCountAsIt) {
    // This needs no state: the choice is a static function of the current folder, the candidates,
    // an existence test and a stop token.
    test::TempFolder root;
    const fs::path base = fs::canonical(root.path());
    for (const char* name : {"A", "B", "Current"}) fs::create_directories(base / name);
    fs::create_directory_symlink(base / "Current", base / "ToCurrent");
    const auto at = [&](const char* name) { return (base / name).string(); };
    // The expected answer is this spelling and not the link's target, so the user stays on the
    // path being browsed.
    const fs::path current = base / "ToCurrent";  // the user browses through the link
    std::vector<std::string> tested;
    // Records each path before asking the real file system, so a case can check which folders were
    // tested, in which order, and where the testing stopped.
    const TagsState::PathExistence exists = [&](const std::string& path) {
        tested.push_back(path);
        return TagsState::folderExists(path);
    };
    // In the first case "Current" is listed twice behind "A", yet it is tested once and "A" not at
    // all. The tested path is the candidate's own, while the chosen one is the current folder as
    // the user reached it.
    const struct {
        const char* what;
        std::vector<std::string> candidates;
        std::optional<fs::path> chosen;
        std::vector<std::string> tested;
    } cases[] = {
        {"the current folder among them goes first, even sorting after others",
         {at("A"), at("Current"), at("Current")}, current, {at("Current")}},
        {"a link to the current folder counts as it", {at("ToCurrent")}, current, {at("ToCurrent")}},
        {"a missing first candidate gives the next", {at("Gone"), at("B")}, base / "B", {at("Gone"), at("B")}},
        {"none exists", {at("Gone")}, std::nullopt, {at("Gone")}},
        {"no candidates", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        tested.clear();
        // The empty last argument is a stop token without a source, so these cases cannot be
        // cancelled.
        EXPECT_EQ(TagsState::chooseTaggedFolder(current, c.candidates, exists, {}), c.chosen) << c.what;
        EXPECT_EQ(tested, c.tested) << c.what;
    }
    // Cancelled during the first test: the second is never made.
    std::stop_source stop;
    tested.clear();
    // The answer "missing" would normally lead on to B; the stop request made in the same call has
    // to be noticed before that.
    const TagsState::PathExistence stopping = [&](const std::string& path) {
        tested.push_back(path);
        stop.request_stop();
        return false;
    };
    // An exception keeps a cancelled choice apart from one that found no folder, which returns
    // nothing.
    EXPECT_THROW(TagsState::chooseTaggedFolder(current, {at("A"), at("B")}, stopping, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(tested, (std::vector<std::string>{at("A")}));
}

TEST_F(AppStateFolderTagsTest, ANavigationEndsQuietlyWhenTheUserMovesOnAndFinishesInTheCurrentFolder) {
    const UserTag beach = addTag("Beach");
    assign(beach, m_clips / "clip.mov");
    assign(beach, m_clips / "talk.mp3");
    load(m_clips);

    // The existence test waits while the user types another search.
    std::atomic<bool> asked{false}, released{false};
    // Captures the flags by reference, so the test waits for the navigation to end before it goes
    // on.
    m_state->tags().setTaggedFolderExistence([&](const std::string& path) {
        asked = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TagsState::folderExists(path);
    });
    QSignalSpy ended(m_state.get(), &AppState::tagNavigationFinished);
    m_state->tags().filterBrowserByTag(beach.id);
    // Only from here on is the navigation known to be under way, so the typing that follows really
    // falls into its middle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, test::eventWaitMs()));
    m_state->search().setSearchText("moved on");
    released = true;
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    // The signal's argument says whether the navigation got through. An abandoned one still
    // reports its end, but leaves the filter and the typed search alone.
    EXPECT_FALSE(ended.front().front().toBool());
    EXPECT_TRUE(m_state->tags().browserTagFilter().empty());
    EXPECT_EQ(m_state->search().searchText(), "moved on");

    // The tag's folder is the current one, shown with a viewer and a
    // Moment Watch in front: no load; the browser returns, the search clears.
    m_state->tags().setTaggedFolderExistence({});
    m_state->viewers().openDirectViewer(m_clips / "clip.mov", std::nullopt, false, false);
    m_state->locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    const auto loads = m_state->browserListing().loadGeneration();
    // Emptied so that front() below is the signal of the new navigation.
    ended.clear();
    m_state->tags().filterBrowserByTag(beach.id);
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    EXPECT_TRUE(ended.front().front().toBool());
    // An unchanged generation shows that the folder was not loaded again, though the viewer and
    // the Moment Watch both had to give way.
    EXPECT_EQ(m_state->browserListing().loadGeneration(), loads);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_TRUE(m_state->locationsDestination().libraryDestination().isDirectory());
    EXPECT_EQ(m_state->search().searchText(), "");
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{beach.id}));

    // Two quick calls: only the second tag ends up in the filter, in its folder.
    const UserTag sunset = addTag("Sunset");
    assign(sunset, m_clips / "photo.jpg");
    std::ofstream(m_other / "o.mov") << "o";
    assign(sunset, m_other / "o.mov");
    ended.clear();
    m_state->tags().filterBrowserByTag(beach.id, QUrl::fromLocalFile(QString::fromStdString(m_other.string())));
    m_state->tags().filterBrowserByTag(sunset.id);
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    settle();
    // One signal for two calls: the superseded navigation has reported no end of its own, even
    // after settling.
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(m_state->tags().browserTagFilter(), (std::vector<Uuid>{sunset.id}));
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), m_clips);  // the current folder holds it too
}

TEST_F(AppStateFolderTagsTest, SeekingPlaysInTheViewerThatHasTheFileElseOpensItThere) {
    // The sidecar is the media file's full name plus ".transcript.json". It is there before the
    // folder loads, and an empty object is enough, since only its presence is checked.
    std::ofstream(m_clips / "talk.mp3.transcript.json") << "{}";
    fs::create_symlink(m_clips / "clip.mov", m_clips / "clip-link.mov");
    load(m_clips);
    // Hands out the recorded names and empties the list. Called for its effect alone, it discards
    // what the setup caused.
    const auto calls = [&] {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        m_calls.clear();
        return names;
    };

    // Nothing loaded: the file opens at the time, its sidecar noticed.
    m_state->tags().seekMedia(m_clips / "talk.mp3", 7);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::audio);
    ASSERT_TRUE(m_state->viewers().detachedViewerItem());
    EXPECT_TRUE(m_state->viewers().detachedViewerItem()->hasTranscript);
    // The viewer has not loaded the file yet, so the time waits as a pending seek.
    EXPECT_EQ(m_state->viewers().audioViewerState()->pendingSeek()->seconds, 7);

    // Loaded in the audio viewer: seek and play, no reopening.
    m_state->viewers().audioViewerState()->load(
        QUrl::fromLocalFile(QString::fromStdString((m_clips / "talk.mp3").string())));
    calls();
    m_state->tags().seekMedia(m_clips / "talk.mp3", 9);
    // The complete list of calls: a load among them would mean that the file was opened again.
    EXPECT_EQ(calls(), (std::vector<std::string>{"audio.seek", "audio.play"}));

    // The video viewer shows the file through a link: the same file.
    m_state->viewers().openDirectViewer(m_clips / "clip.mov", std::nullopt, false, false);
    std::optional<FileItem> clip = m_state->viewers().detachedViewerItem();
    // Fatal, as the item is passed on to the viewer in the next step.
    ASSERT_TRUE(clip);
    m_state->viewers().videoViewerState()->load(clip);
    calls();
    // The given path differs from the loaded one, so comparing plain paths would open the file
    // anew. In the video viewer a single call does the job, without the separate play that audio
    // needs.
    m_state->tags().seekMedia(m_clips / "clip-link.mov", 4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"video.seekFromTranscript"}));

    // An image in front: the media opens directly at the time, without a transcript.
    m_state->viewers().openDirectViewer(m_clips / "photo.jpg", std::nullopt, false, false);
    m_state->tags().seekMedia(m_clips / "clip.mov", 5);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::video);
    // Only talk.mp3 was given a sidecar.
    EXPECT_FALSE(m_state->viewers().detachedViewerItem()->hasTranscript);
    EXPECT_EQ(m_state->viewers().videoViewerState()->pendingSeek()->seconds, 5);
}

}  // namespace
}  // namespace tovrin
