// The unified search of the application state: the plan of a text in a
// scope, the section statuses, the tag-name lookup over a real tag database
// with its order and escaping, the generation guards of the lookup and the
// files' ranking, the entries under the filters and the Moment Watch check.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace unified_search_test {

namespace fs = std::filesystem;
using Types = std::set<SearchMatchType>;
// Short names for the four section types, so that the plan table and the status checks can name a
// set of sections as {tags} or {files, tags}.
constexpr auto files = SearchMatchType::files, tags = SearchMatchType::tags,
               transcripts = SearchMatchType::transcripts, visual = SearchMatchType::visual;

// The tag database's rows written directly, as the store's own tests do.
struct TagRows : test::TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

// Stands in for the search controllers. No search runs: a call becomes one string in calls, in the
// order of arrival, so the tests compare what was asked for and in which order, not what was
// found.
class Recorder final : public SearchControllerCalls {
public:
    // The controller's name leads and the refresh mark ends the string, so a transcript search and
    // a tag search of one text stay apart. The tag search of tag:cat reads
    // "tagSearch.search(tag:cat)", and with refresh set "tagSearch.search(tag:cat | refresh)". The
    // second string argument is left out of the record.
    void searchTranscripts(SearchController controller, const std::string& text, const std::string&, bool refresh) override {
        calls.push_back(std::string(searchControllerName(controller)) + ".search(" + text + (refresh ? " | refresh)" : ")"));
    }
    void searchVisualText(const std::string& text, const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool,
                          bool) override {
        calls.push_back("visualSearch.searchText(" + text + ")");
    }
    void searchVisualReference(const fs::path&, MediaKind, std::optional<double>, std::optional<std::string>,
                               const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool, bool) override {
        calls.push_back("visualSearch.searchReference");
    }
    void clear(SearchController controller) override {
        calls.push_back(std::string(searchControllerName(controller)) + ".clear");
    }
    void handleCorpusChange(const TranscriptCorpusChange&) override {}
    void refreshTagDependentWatches() override {}
    // The last search of the tag controller, if any.
    std::optional<std::string> lastTagSearch() const {
        // Goes from the newest call back. rfind with position 0 can only match at the start, so
        // this is a prefix test: a "tagSearch.clear" made after a search is passed over and the
        // search before it is still the answer.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("tagSearch.search(", 0) == 0) return *it;
        return std::nullopt;
    }
    std::vector<std::string> calls;
};

// Runs the application state over a real tag database in a temporary folder, with the recorder in
// place of the controllers. The members depend on their order: the paths are built from m_folder,
// and m_state comes last so that it is destroyed first, while the services and the recorder still
// exist.
class AppStateUnifiedSearchTest : public ::testing::Test {
protected:
    AppStateUnifiedSearchTest() {
        fs::create_directories(m_trips);
        fs::create_directories(m_other);
        fs::create_directories(m_tagFile.parent_path());
        // Set before makeState, so that the state is made with this factory. The file and the
        // volumes are captured by value, which keeps the factory independent of the fixture's own
        // members.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
        m_state->search().setSearchControllerCalls(m_recorder);
        m_state->locationsDestination().setCurrentFolder(m_trips);
        // The controller keeps the store it made: lookups typed in a row then
        // share it instead of each opening (and migrating) the file at once.
        bool resolved = false;
        // The callback writes to a local variable by reference, so the constructor has to wait for
        // it before returning. Both arguments are ignored: a store that failed to open ends the
        // wait as well.
        m_state->userTags().resolvedStore([&](std::shared_ptr<UserTagStore>, std::exception_ptr) { resolved = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return resolved; }, test::eventWaitMs()));
    }

    // Tags of those names on one file each in the trips folder.
    void tagFiles(const std::vector<std::string>& names) {
        // A second store over the same file, opened beside the one the state holds. The rows
        // written here are what the state's later lookups read.
        auto store = UserTagStore::open(m_tagFile, m_volumes);
        store->write([&](Connection& db) {
            for (const std::string& name : names) {
                // The tag's name is also the file's name, so a name passed in must not contain a
                // slash. Quotes and backslashes are allowed in Linux file names, which the
                // escaping test uses.
                const fs::path path = m_trips / (name + ".mov");
                std::ofstream(path) << "x";
                const UserTag tag{Uuid::random(), UserTagName::make(name), 700'000'000, 700'000'000};
                // The file has to be on disk by now: fs::canonical throws for a path that does not
                // exist, and the source is observed from the file itself.
                const UserTagSource source =
                    UserTagSource::observe(fs::canonical(path).string(), Uuid::random(), true, *m_volumes);
                // The tag and the source go in before the assignment, which refers to both by
                // their ids.
                TagRows::insertTag(db, tag);
                TagRows::insertSource(db, source);
                TagRows::insertAssignment(db, {tag.id, {source.id, UserTagExtent::wholeFile()}, 700'000'100});
            }
        });
    }
    // The scope is set before the text, so that the new text is planned in the wanted scope and
    // not first in the one left by an earlier step.
    void type(SearchScope scope, const std::string& text) {
        m_state->search().setSearchScope(scope);
        m_state->search().setSearchText(text);
    }
    // Keeps three answers apart: the status text, "(none)" for a section without a status, and
    // "(no section)" when the plan left the type out. A check for "(none)" therefore also proves
    // that the section is there.
    std::string statusOf(SearchMatchType type) {
        for (const auto& section : m_state->search().unifiedSearchSections())
            if (section.type == type) return section.status.value_or("(none)");
        return "(no section)";
    }

    test::TempFolder m_folder;
    fs::path m_trips = m_folder / "Trips";
    fs::path m_other = m_folder / "Other";
    fs::path m_tagFile = m_folder / "tags" / UserTagStore::kFileName;
    // The same volume facts serve the store of the state and the sources made in tagFiles, so both
    // describe the files as lying on the same volume.
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.takesLease = false}};
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::unique_ptr<AppState> m_state;
};

// The plan is a static function of text and scope alone, so this test needs neither a state nor
// the fixture.
TEST(AppStateUnifiedSearchPlanTest, EachScopeAndTextGivesItsSectionsAndVisualText) {
    struct Case {
        SearchScope scope;
        std::string text;
        Types types;
        std::optional<std::string> visualText;
    };
    const Types all = {files, tags, transcripts, visual};
    // The tags scope sends any of its texts to the tags alone, and a leading clause such as name:
    // narrows the all scope to one section. Plain words open the four sections and are also the
    // visual text. An operator, a quote or NOT keeps the sections but gives no visual text, since
    // that has to be a plain description. An unfinished "red (" and an empty text open no section.
    const Case cases[] = {
        {SearchScope::tags, "anything at all", {tags}, std::nullopt},
        {SearchScope::tags, "tag:dog", {tags}, std::nullopt},
        {SearchScope::all, "tag:dog", {tags}, std::nullopt},
        {SearchScope::all, "transcript:harbour", {transcripts}, std::nullopt},
        {SearchScope::all, "name:beach", {files}, std::nullopt},
        {SearchScope::all, "red barn", all, "red barn"},
        {SearchScope::all, "red AND barn", all, std::nullopt},
        {SearchScope::all, "\"red\" barn", all, std::nullopt},
        {SearchScope::all, "NOT red barn", all, std::nullopt},
        {SearchScope::all, "red (", {}, std::nullopt},
        {SearchScope::all, "", {}, std::nullopt},
        {SearchScope::folder, "red barn", all, "red barn"},
    };
    for (const Case& c : cases) {
        const auto plan = SearchState::unifiedSearchPlan(c.text, c.scope);
        EXPECT_EQ(plan.types, c.types) << rawValue(c.scope) << " " << c.text;
        EXPECT_EQ(plan.plainText, c.visualText) << rawValue(c.scope) << " " << c.text;
    }
}

TEST_F(AppStateUnifiedSearchTest, SectionStatusesFollowTheirSearches) {
    // The folder is enabled under its path with links resolved, the form in which the library
    // stores it, because the temporary folder itself may be reached through a link.
    const std::string folder = fs::canonical(m_trips).string();
    type(SearchScope::all, "name:beach");
    EXPECT_EQ(statusOf(files), "Searching\u2026") << "a full refresh loads the files";
    // No listing was loaded in this test, so the flag is lowered by hand, as a finished ranking
    // leaves it. With no results and no loading the section has no status.
    m_state->search().setUnifiedFilesLoading(false);
    EXPECT_EQ(statusOf(files), "(none)");

    struct Case {
        const char* text;
        std::set<std::string> enabled;
        const char* visualStatus;
    };
    // The cases go through the reasons in turn. In the first the folder is enabled, so only the
    // operator in the text can cause the message; in the second the text is plain, so only the
    // missing folder can; in the third neither applies.
    const Case cases[] = {
        {"red AND barn", {folder}, "Use a plain description for Visual search"},
        {"red barn", {}, "Visual Search is not enabled for this folder"},
        {"red barn", {folder}, "(none)"},
    };
    for (const Case& c : cases) {
        m_state->search().setVisualSearchEnabledDirectories(c.enabled);
        type(SearchScope::all, c.text);
        EXPECT_EQ(statusOf(visual), c.visualStatus) << c.text;
        // This holds in the three cases because no events are processed inside the loop: the
        // answer of a lookup cannot arrive before the wait below.
        EXPECT_EQ(statusOf(tags), "Searching\u2026") << "the tag names are being looked up";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(tags) == "(none)"; }, test::eventWaitMs()))
        << "a folder without tags: no results, no status";

    // Without Visual Search the section says so.
    test::AppStateServices bare{m_folder / "bare", m_folder / "bare-config", {.withVisualSearch = false, .takesLease = false}};
    // A second state with its own support and config folders, so that it shares no database with
    // the fixture's.
    auto state = bare.makeState();
    state->search().setSearchControllerCalls(std::make_shared<Recorder>());
    state->locationsDestination().setCurrentFolder(m_trips);
    // The folder is enabled and the text below is plain, which rules out the two other messages
    // and leaves the missing service as the only reason.
    state->search().setVisualSearchEnabledDirectories({folder});
    state->search().setSearchText("red barn");
    const auto sections = state->search().unifiedSearchSections();
    // Asserted, because the next line reads index 3, where the visual section stands as the last
    // of four.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[3].status, "Visual Search is unavailable");
}

TEST_F(AppStateUnifiedSearchTest, MatchingTagNamesAreSearchedExactFirstAndEscaped) {
    // The last name is dog "the\best" once C++ has read the literal. "cat" is there to be left
    // out.
    tagFiles({"dogs", "Dog", "dog walk", "cat", "dog \"the\\best\""});
    type(SearchScope::tags, "dog");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->lastTagSearch().has_value(); }, test::eventWaitMs()));
    // "Dog" comes first because it equals the typed text when case is ignored. The others follow
    // in alphabetical order: after "dog " the quote sorts before the w, and the space sorts before
    // the s of "dogs". Inside the quoted names a quote becomes \" and a backslash becomes \\,
    // otherwise the name would end its own clause early.
    EXPECT_EQ(*m_recorder->lastTagSearch(),
              "tagSearch.search(tag:\"Dog\" OR tag:\"dog \\\"the\\\\best\\\"\" OR tag:\"dog walk\" OR tag:\"dogs\")");
    EXPECT_EQ(m_state->search().unifiedTagStatus(), std::nullopt);

    // A tag clause goes to the tag search as typed, at once.
    m_recorder->calls.clear();
    type(SearchScope::tags, "tag:cat");
    EXPECT_EQ(m_recorder->lastTagSearch(), "tagSearch.search(tag:cat)");

    // An unfinished expression is told when the names come back.
    type(SearchScope::tags, "dog AND");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state->search().unifiedTagStatus() != "Searching\u2026"; },
                                test::eventWaitMs()));
    EXPECT_EQ(m_state->search().unifiedTagStatus(), "Complete the search expression");
}

TEST_F(AppStateUnifiedSearchTest, StaleLookupsAndRankingsNeverOverwriteNewerOnes) {
    tagFiles({"dog", "cat"});
    for (int i = 0; i < 3; ++i) {
        fs::path file = m_trips / ("cat" + std::to_string(i) + ".jpg");
        std::ofstream(file) << "x";
    }
    // The ranking draws on the loaded listing, so the load has to be complete first. The outcome
    // is checked as well, since a finished load need not be a successful one.
    QFuture<FolderLoadOutcome> load = m_state->browserListing().loadFolder(m_trips);
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.isFinished(); }, test::eventWaitMs()));
    ASSERT_EQ(load.result(), FolderLoadOutcome::loaded);

    // Typed quickly: only the last text's names reach the tag search.
    m_recorder->calls.clear();
    type(SearchScope::tags, "dog");
    // Follows at once, with no events processed in between, so the lookup for "dog" is still
    // unanswered when the text changes.
    m_state->search().setSearchText("cat");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder->lastTagSearch().has_value(); }, test::eventWaitMs()));
    QTest::qWait(50);  // a short period: no late search for the earlier text
    // Goes through the calls one by one and not just the last, because a stray search for "dog"
    // could also have been made before the one for "cat".
    for (const std::string& call : m_recorder->calls) EXPECT_EQ(call.find("dog"), std::string::npos) << call;

    // A ranking of an older text is dropped; the newer one applies.
    m_state->search().setSearchScope(SearchScope::all);
    m_state->search().setSearchText("cat0.jpg");
    QFuture<void> older = m_state->search().loadUnifiedFileResults();
    m_state->search().setSearchText("cat1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.isFinished(); }, test::eventWaitMs()));
    // Runs whatever the finished ranking still has queued, so that a result wrongly delivered
    // would be seen by the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_state->search().unifiedFileResults().empty());
    // The dropped ranking must not lower the flag either: it now belongs to "cat1", whose ranking
    // has yet to run.
    EXPECT_TRUE(m_state->search().unifiedFilesLoading());

    // A tags-only refresh keeps a running ranking.
    QFuture<void> ranking = m_state->search().loadUnifiedFileResults();
    m_state->search().refreshUnifiedSearch(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->search().unifiedFilesLoading(); }, test::eventWaitMs()));
    ASSERT_FALSE(m_state->search().unifiedFileResults().empty());
    EXPECT_EQ(m_state->search().unifiedFileResults()[0].displayName, "cat1.jpg");
    // The folder is given as it was set on the state, without resolving links.
    EXPECT_EQ(m_state->search().unifiedFileResults()[0].directoryPath, m_trips.string());

    // A folder change drops it.
    m_state->search().setSearchText("cat2");
    QFuture<void> moved = m_state->search().loadUnifiedFileResults();
    // The ranking of "cat2" was started in Trips. Its result must not appear under the other
    // folder, and the "cat1" results shown before must be gone too, so the list is expected to be
    // empty.
    m_state->locationsDestination().setCurrentFolder(m_other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.isFinished(); }, test::eventWaitMs()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_state->search().unifiedFileResults().empty());
}

TEST_F(AppStateUnifiedSearchTest, TheRankingPutsEqualNamesFirstAndStopsWhenAsked) {
    std::vector<SearchState::UnifiedFileCandidate> items;
    for (const char* name : {"beach.jpg", "Beach", "beach 2.jpg", "BEACH"})
        items.push_back({(m_trips / name).string(), name});
    // The blanks around the text must not matter. The empty token has no stop source behind it and
    // so can never ask to stop.
    const auto ranked = SearchState::rankUnifiedFileResults(items, m_trips.string(), " beach ", {});
    std::vector<std::string> names;
    for (const auto& file : ranked) names.push_back(file.displayName);
    // Names equal to the text without regard to case come before names that only contain it. Plain
    // byte order would give another list, with "BEACH" before "Beach" and "beach 2.jpg" before
    // "beach.jpg".
    EXPECT_EQ(names, (std::vector<std::string>{"Beach", "BEACH", "beach.jpg", "beach 2.jpg"}));
    EXPECT_EQ(ranked[0].matchCount, 1);
    std::stop_source stop;
    // The stop is requested before the call, so the ranking has to answer with nothing at all and
    // not with a partial list.
    stop.request_stop();
    EXPECT_TRUE(SearchState::rankUnifiedFileResults(items, m_trips.string(), "beach", stop.get_token()).empty());
}

TEST_F(AppStateUnifiedSearchTest, EntriesKeepWhatTheMediaAndTagFiltersAdmit) {
    // A name: clause plans the files section alone, which is why a single entry is expected below.
    // None of the three names contains an x: the results are set by hand, so only the filters
    // decide what stays.
    type(SearchScope::all, "name:x");
    std::vector<SearchResultFile> results;
    for (const char* name : {"a.jpg", "b.mov", "c.mp3"}) {
        SearchResultFile file;
        file.filePath = (m_other / name).string();  // outside the listing: kinds by extension
        file.displayName = name;
        results.push_back(file);
    }
    m_state->search().setUnifiedFileResults(results);
    m_state->browserPresentation().setMediaFilters({MediaFilter::videos});
    auto entries = m_state->search().unifiedSearchEntries();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].results.size(), 1u);
    EXPECT_EQ(entries[0].results[0].displayName, "b.mov");

    // The media filter is lifted first, since it would hide c.mp3 and leave the tag filter nothing
    // to show.
    m_state->browserPresentation().setMediaFilters({});
    const Uuid tag = Uuid::random();
    FolderItemTags tagged;
    tagged.tagIDs = {tag};
    // The tags are keyed by the same path string as the result. The other two files have no entry,
    // which counts as not having the tag.
    m_state->tags().setFolderTags({{results[2].filePath, tagged}});
    m_state->tags().setBrowserTagFilter({tag});
    entries = m_state->search().unifiedSearchEntries();
    ASSERT_EQ(entries[0].results.size(), 1u);
    EXPECT_EQ(entries[0].results[0].displayName, "c.mp3");
}

TEST_F(AppStateUnifiedSearchTest, GroupControlsAndTheMomentWatchCheck) {
    m_state->search().toggleUnifiedSearchGroup(tags);
    // Toggled twice, the files group is back where it began, so only the tags group stays
    // collapsed.
    m_state->search().toggleUnifiedSearchGroup(files);
    m_state->search().toggleUnifiedSearchGroup(files);
    EXPECT_EQ(m_state->search().collapsedUnifiedSearchGroups(), Types{tags});
    m_state->search().selectUnifiedSearchFilter(tags);
    EXPECT_EQ(m_state->search().unifiedSearchFilter(), tags);
    EXPECT_TRUE(m_state->search().collapsedUnifiedSearchGroups().empty()) << "the chosen group shows expanded";

    struct Case {
        SearchScope scope;
        const char* text;
        bool can;
    };
    // Saving needs the transcripts scope and a complete expression. Each refused case breaks one
    // condition: the wrong scope, a text of white space only, and an operator with nothing after
    // it.
    for (const Case& c : {Case{SearchScope::transcripts, "budget NOT draft", true},
                          Case{SearchScope::all, "budget", false}, Case{SearchScope::transcripts, " \n", false},
                          Case{SearchScope::transcripts, "budget AND", false}}) {
        type(c.scope, c.text);
        EXPECT_EQ(m_state->search().canSaveSearchAsMomentWatch(), c.can) << c.text;
    }
}

}  // namespace unified_search_test
}  // namespace tovrin
