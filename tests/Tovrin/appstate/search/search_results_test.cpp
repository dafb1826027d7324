// The search results in the application state: the rows and their
// identities under the filters, the click rules, focus, Select All and the
// pruning, the query of a selection, the navigation through the results
// (ends, removals, missing files, folders and the focus of the opened row
// in both lists), the clip ranges and merges of a selection and the
// evidence log's outcomes in a real folder.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace search_results_test {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;
using IDs = std::vector<std::string>;
using Channel = SearchMatch::Channel;

// Binary mode keeps the bytes as written, so a comparison also covers line endings. A file that
// cannot be opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The controllers are driven by the tests alone: the state's own calls go nowhere.
class SilentSearchCalls final : public SearchControllerCalls {
public:
    void searchTranscripts(SearchController, const std::string&, const std::string&, bool) override {}
    void searchVisualText(const std::string&, const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool,
                          bool) override {}
    void searchVisualReference(const fs::path&, MediaKind, std::optional<double>, std::optional<std::string>,
                               const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool, bool) override {}
    void clear(SearchController) override {}
    void handleCorpusChange(const TranscriptCorpusChange&) override {}
    void refreshTagDependentWatches() override {}
};

using test::RecordingWorkspace;

// Builds a search result in memory; the path need not exist on disk. The position of a pair
// becomes its segmentIndex, so {{1, 2}, {3, 4}} gives rows ending in "#0" and "#1". An empty list
// gives a file without hits, which is listed as one whole-file row.
SearchResultFile resultFile(const std::string& path, double duration, std::vector<std::pair<double, double>> hits) {
    SearchResultFile file;
    file.filePath = path;
    file.displayName = fs::path(path).filename().string();
    file.directoryPath = fs::path(path).parent_path().string();
    file.durationSeconds = duration;
    std::int64_t index = 0;
    for (const auto& [start, end] : hits) {
        SearchResultSegment hit;
        hit.segmentIndex = index++;
        hit.startSeconds = start;
        hit.endSeconds = end;
        // Every hit built here claims transcript text. A test that needs a hit without it has to
        // clear this flag itself.
        hit.hasTranscriptContext = true;
        file.segmentHits.push_back(hit);
    }
    return file;
}

// The hit is a position in segmentHits and is not range-checked, so it must be below the number of
// pairs given to resultFile. Without a hit the row stands for the whole file. The channel is exact
// in all rows made here.
SearchMatch row(const SearchResultFile& file, std::optional<std::size_t> hit,
                std::optional<SearchMatchType> type = std::nullopt) {
    return {file, hit ? std::optional(file.segmentHits[*hit]) : std::nullopt, Channel::exact, type};
}

// Keeps the order of the rows, so comparing two lists with EXPECT_EQ also checks their order.
IDs idsOf(const std::vector<SearchMatch>& rows) {
    IDs ids;
    for (const SearchMatch& match : rows) ids.push_back(match.id());
    return ids;
}

// Gives each test a fresh application state over a real media folder with a transcript index. The
// tests run the searches themselves through searched(), then read the rows back from the state.
// Calls to the viewers and to the file manager are recorded in m_viewerCalls and m_workspace,
// which the tests inspect instead of watching a window open.
class AppStateSearchResultsTest : public ::testing::Test {
protected:
    AppStateSearchResultsTest() {
        fs::create_directories(m_media / "Sub");
        // Row ids and navigation stops compare paths as plain text, so a symbolic link in the
        // temporary path could make equal files look different. canonical() needs an existing
        // path, hence the folders are created first.
        m_media = fs::canonical(m_media);
        // One byte is enough for the files to exist; their lengths come from the index() calls
        // below. photo.jpg gets no transcript, so the transcript searches do not list it.
        for (const char* name : {"talk.mov", "memo.m4a", "notes.txt", "photo.jpg"}) std::ofstream(m_media / name) << "x";
        m_store = std::make_shared<TranscriptStore>(m_services.supportFolder / TranscriptStore::kDatabaseFileName);
        // Each triple is start, length and text, so the second segment runs from 12.5 to 14.
        // Searching for "budget" finds segments 0 and 1 here and segment 0 in each of the two
        // other files, four rows in all; "weather" is there to be left out.
        index("talk.mov", 30, {{10, 2, "budget one"}, {12.5, 1.5, "budget two"}, {20, 1, "weather"}});
        index("memo.m4a", 5, {{1, 1, "budget memo"}});
        index("notes.txt", 0, {{0, 1, "budget notes"}});
        // The state is built from the inputs, so the recording workspace has to be in place before
        // makeState().
        m_services.inputs.fileManagerActionService = std::make_shared<FileManagerActionService>(m_workspace);
        m_state = m_services.makeState();
        // With silent calls, setting the search text or scope neither starts nor clears a search,
        // so the results fetched by searched() stay in the controllers while a test changes the
        // state around them.
        m_state->search().setSearchControllerCalls(std::make_shared<SilentSearchCalls>());
        m_state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_viewerCalls));
        m_state->locationsDestination().setCurrentFolder(m_media);
    }

    // Writes straight into the store, without running any transcription. The running number
    // becomes the segment index that the row ids end in. The two times are fixed, so the index
    // does not depend on the clock.
    void index(const std::string& name, double duration, std::vector<std::tuple<double, double, std::string>> segments) {
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = duration;
        std::int64_t i = 0;
        for (auto& [start, length, text] : segments) document.segments.push_back({i++, start, length, std::nullopt, text});
        m_store->indexTranscript((m_media / name).string(), m_media.string(), document,
                                 SystemTime(std::chrono::seconds(100)), SystemTime(std::chrono::seconds(200)),
                                 document.effectiveCompletion());
    }
    // Searches through the controller and waits until its related search settled too.
    void searched(TranscriptSearchController& controller, const std::string& query) {
        // The spy is connected before the search starts. Its wait() counts only signals that
        // arrive while it runs, so this relies on the results being published from the event loop
        // and not from inside search().
        QSignalSpy published(&controller, &TranscriptSearchController::published);
        controller.search(query, m_media.string(), false);
        ASSERT_TRUE(published.wait(test::eventWaitMs())) << query;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isFindingRelated(); }, test::eventWaitMs()));
    }
    // Spells out the identity the rows are expected to have: an optional section prefix, the full
    // path, "#" and the segment index. For the first hit of talk.mov in unified search that is
    // "transcripts:", then the path, then "#0".
    std::string id(const std::string& name, std::int64_t segment, const std::string& prefix = "") const {
        return prefix + (m_media / name).string() + "#" + std::to_string(segment);
    }
    IDs displayedIDs() const { return idsOf(m_state->search().displayedSearchMatches()); }
    // An ASSERT macro returns from the function it stands in without a value, which is why this
    // helper is void. A failure ends the helper but not the test that called it.
    void settle(QFuture<void> future) { ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs())); }

    // The order of the members matters. m_media and m_services are initialised from m_folder, and
    // destruction runs backwards: the state goes first, then the recorded viewer calls and the
    // services it was built on, and the folder on disk last.
    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<TranscriptStore> m_store;
    std::shared_ptr<RecordingWorkspace> m_workspace = std::make_shared<RecordingWorkspace>();
    std::vector<Json> m_viewerCalls;
    std::unique_ptr<AppState> m_state;

    // The seconds of the last pending seek the state asked of a viewer; none when it cleared it.
    std::optional<double> lastPendingSeek() const {
        // Walks backwards to the latest call whose name ends in ".setPendingSeek", whichever
        // viewer it went to. A call recorded without seconds cleared the seek, so it gives the
        // same empty answer as no call at all.
        for (auto it = m_viewerCalls.rbegin(); it != m_viewerCalls.rend(); ++it)
            if ((*it)["call"].get<std::string>().ends_with(".setPendingSeek"))
                return it->contains("seconds") ? std::optional((*it)["seconds"].get<double>()) : std::nullopt;
        return std::nullopt;
    }
};

// ---- Rows

TEST(SearchMatchRowsTest, EveryHitIsARowWithItsOwnIdentity) {
    const SearchResultFile talk = resultFile("/m/a.mov", 30, {{1, 2}, {3, 4}});
    const SearchResultFile whole = resultFile("/m/b.m4a", 10, {});
    // The keys carry no section prefix although the rows of the section case do. Of these two,
    // /m/a.mov#1 turns related, while the whole-file row of b.m4a stays exact even with its key in
    // the set.
    const std::unordered_set<std::string> related = {"/m/a.mov#1", "/m/b.m4a#-1"};
    struct Case {
        const char* what;
        std::optional<SearchMatchType> type;
        std::unordered_set<std::string> related;
        IDs ids;
        std::vector<Channel> channels;
    };
    const Case cases[] = {
        {"the plain list", std::nullopt, {}, {"/m/a.mov#0", "/m/a.mov#1", "/m/b.m4a#-1"},
         {Channel::exact, Channel::exact, Channel::exact}},
        {"a section", SearchMatchType::transcripts, related,
         {"transcripts:/m/a.mov#0", "transcripts:/m/a.mov#1", "transcripts:/m/b.m4a#-1"},
         {Channel::exact, Channel::related, Channel::exact}},
        {"another section", SearchMatchType::visual, {}, {"visual:/m/a.mov#0", "visual:/m/a.mov#1", "visual:/m/b.m4a#-1"},
         {Channel::exact, Channel::exact, Channel::exact}},
    };
    for (const Case& c : cases) {
        // The last argument is the file filter; an empty function lets every file pass.
        const auto rows = SearchState::searchMatchRows({talk, whole}, Channel::exact, c.type, c.related, {});
        EXPECT_EQ(idsOf(rows), c.ids) << c.what;
        std::vector<Channel> channels;
        for (const auto& match : rows) channels.push_back(match.channel);
        EXPECT_EQ(channels, c.channels) << c.what;
    }
    // Here related is the base channel, and the remaining row takes it without any key in the set.
    // The filter judges files, so a.mov goes with both of its hits.
    const auto kept =
        SearchState::searchMatchRows({talk, whole}, Channel::related, std::nullopt, {},
                                     [](const SearchResultFile& file) { return file.filePath == "/m/b.m4a"; });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].channel, Channel::related);
    EXPECT_FALSE(kept[0].hit) << "a file without hits is one whole-file row";
}

TEST_F(AppStateSearchResultsTest, DisplayedRowsFollowTheListAndTheFilters) {
    searched(m_state->transcriptSearch(), "budget");
    // The "weather" segment, number 2 of talk.mov, is not in the list. The comparisons with
    // several rows ignore their order, so this test does not fix how the files are sorted.
    const IDs all = {id("talk.mov", 0), id("talk.mov", 1), id("memo.m4a", 0), id("notes.txt", 0)};
    EXPECT_THAT(displayedIDs(), UnorderedElementsAreArray(all));

    // Several media kinds add up: the video and the text document stay, and only the audio file
    // memo.m4a drops out.
    m_state->browserPresentation().setMediaFilters({MediaFilter::videos, MediaFilter::documents});
    EXPECT_THAT(displayedIDs(), UnorderedElementsAreArray(IDs{id("talk.mov", 0), id("talk.mov", 1), id("notes.txt", 0)}));
    // An empty set means no filter, not that nothing passes. It is reset here so that the tag
    // filter below is tested on its own.
    m_state->browserPresentation().setMediaFilters({});

    // Any of the filter's tags admits a file; a file without tags never passes.
    const Uuid red = Uuid::random(), blue = Uuid::random();
    FolderItemTags memoTags;
    memoTags.tagIDs = {blue};
    // Only memo.m4a has tags, and only the second of the two tags asked for. The filter {red,
    // blue} still admits it, so one shared tag is enough.
    m_state->tags().setFolderTags({{(m_media / "memo.m4a").string(), memoTags}});
    m_state->tags().setBrowserTagFilter({red, blue});
    EXPECT_EQ(displayedIDs(), IDs{id("memo.m4a", 0)});
    m_state->tags().setBrowserTagFilter({});

    // Unified search: the sections' rows carry their type; the chosen section alone.
    m_state->search().setSearchScope(SearchScope::all);
    // The text starts no search here because the state's calls are silent. The transcript section
    // is filled from the results already held by the controller.
    m_state->search().setSearchText("budget");
    ASSERT_TRUE(m_state->search().isUnifiedSearchActive());
    IDs sectioned;
    for (const std::string& plain : all) sectioned.push_back("transcripts:" + plain);
    EXPECT_THAT(displayedIDs(), UnorderedElementsAreArray(sectioned));
    // No tag search has run in this test, so its section is empty although the transcript section
    // still has its four rows.
    m_state->search().setUnifiedSearchFilter(SearchMatchType::tags);
    EXPECT_TRUE(displayedIDs().empty());
    m_state->search().setUnifiedSearchFilter(SearchMatchType::transcripts);
    EXPECT_THAT(displayedIDs(), UnorderedElementsAreArray(sectioned));
    // The media filter works within the chosen section as well: of the four transcript rows only
    // the audio file's remains.
    m_state->browserPresentation().setMediaFilters({MediaFilter::audio});
    EXPECT_EQ(displayedIDs(), IDs{"transcripts:" + id("memo.m4a", 0)});
}

// ---- Selection

TEST_F(AppStateSearchResultsTest, ClicksSelectAsTheGestureTableSays) {
    const IDs ordered = {"a", "b", "c", "d", "e"};
    const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                      both = Qt::ControlModifier | Qt::ShiftModifier;
    // Each click brings the list as it is shown at that moment. The default is all five rows; the
    // vanished pivot case hands over a list without "b" for its second click.
    struct Click {
        std::string id;
        Qt::KeyboardModifiers modifiers;
        IDs shown = {"a", "b", "c", "d", "e"};
    };
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::set<std::string> selected;
        std::optional<std::string> anchor, focus;
    };
    // The cases differ by how much is selected before the last click. With only b selected, a
    // plain click on d replaces it; with b and d selected, a click on e adds to them. In "Shift
    // replaces the selection", Ctrl on e gives {b, e} with e as the anchor; Shift on c then takes
    // c to e, drops b, keeps the anchor at e and moves the focus to c. When the pivot b is no
    // longer shown there is no range to take, so d becomes selection, anchor and focus.
    const Case cases[] = {
        {"a plain click selects the row", {{"b", none}, {"d", none}}, {"d"}, "d", "d"},
        {"a plain click inside a multi-selection keeps it", {{"b", none}, {"d", ctrl}, {"b", none}}, {"b", "d"}, "b", "b"},
        {"a plain click outside a multi-selection adds", {{"b", none}, {"d", ctrl}, {"e", none}}, {"b", "d", "e"}, "e", "e"},
        {"toggling the last selected row empties", {{"c", none}, {"c", ctrl}}, {}, "c", "c"},
        {"Shift extends from the anchor", {{"b", none}, {"d", shift}}, {"b", "c", "d"}, "b", "d"},
        {"Shift replaces the selection", {{"b", none}, {"e", ctrl}, {"c", shift}}, {"c", "d", "e"}, "e", "c"},
        {"Shift without anything selects the row", {{"c", shift}}, {"c"}, "c", "c"},
        {"Shift from a vanished pivot selects the row", {{"b", none}, {"d", shift, {"a", "c", "d", "e"}}}, {"d"}, "d", "d"},
        {"Ctrl and Shift toggle", {{"b", none}, {"d", both}}, {"b", "d"}, "d", "d"},
        {"Alt and Meta change nothing", {{"b", none}, {"d", Qt::AltModifier | Qt::MetaModifier}}, {"d"}, "d", "d"},
    };
    for (const Case& c : cases) {
        // All cases share one state, so selection, focus and anchor are each reset first.
        // Selecting all of an empty list drops the anchor but leaves the focus, which therefore
        // needs its own reset.
        m_state->search().setSelectedSearchMatchIDs({});
        m_state->search().setSelectedSearchMatchID(std::nullopt);
        m_state->search().selectAllSearchMatches({});  // clears the anchor
        for (const Click& click : c.clicks)
            m_state->search().updateSearchMatchSelection(click.id, click.shown, click.modifiers);
        EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), c.selected) << c.what;
        EXPECT_EQ(m_state->search().searchSelectionAnchorID(), c.anchor) << c.what;
        EXPECT_EQ(m_state->search().selectedSearchMatchID(), c.focus) << c.what;
    }
    // Shift without an anchor pivots on the focus, which becomes the anchor.
    m_state->search().selectAllSearchMatches({});
    m_state->search().setSelectedSearchMatchIDs({"b"});
    m_state->search().setSelectedSearchMatchID("b");
    m_state->search().updateSearchMatchSelection("d", ordered, shift);
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{"b", "c", "d"}));
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), "b");
}

TEST_F(AppStateSearchResultsTest, FocusSelectAllAndPruning) {
    // With fewer than two rows selected, focusing a row also selects it. Further down, two
    // selected rows stay as they are, and focus and anchor move to "a" although it is not part of
    // the selection.
    m_state->search().focusSearchMatch("b");
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{"b"}));
    m_state->search().updateSearchMatchSelection("c", {"a", "b", "c"}, Qt::ControlModifier);
    m_state->search().focusSearchMatch("a");
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{"b", "c"})) << "a multi-selection stays";
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), "a");
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), "a");

    // Anchor and focus go to the first row in the order given, here "c", and not to the first by
    // name.
    m_state->search().selectAllSearchMatches({"c", "a", "b"});
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), "c");
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), "c");
    m_state->search().selectAllSearchMatches({});
    EXPECT_TRUE(m_state->search().selectedSearchMatchIDs().empty());
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), std::nullopt);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), "c") << "the focus stays";

    // Ctrl on the selected row b takes it out but leaves anchor and focus on it. The pruning below
    // therefore starts with a and c selected and an anchor outside the selection.
    m_state->search().selectAllSearchMatches({"a", "b", "c"});
    m_state->search().updateSearchMatchSelection("b", {"a", "b", "c"},
                                                 Qt::ControlModifier);  // anchor b, selection a, c
    // Created after the setup, so it counts only what the pruning announces.
    test::StateChangeSpy changed(*m_state);
    // Every id is still present, yet one announcement is expected. An early return for an
    // unchanged selection would fail here.
    m_state->search().retainSearchMatchSelection({"a", "b", "c"});
    EXPECT_EQ(changed.count(), 1) << "announced though nothing went";
    EXPECT_EQ(changed.at(0), PropertyId(SearchProperty::selectedSearchMatchIDs));
    // Pruning only removes: a goes, c stays, and d is not added for being in the list. The anchor
    // b is missing from the list and is reset, while the focus on b is left alone.
    m_state->search().retainSearchMatchSelection({"c", "d"});
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{"c"}));
    EXPECT_EQ(m_state->search().searchSelectionAnchorID(), std::nullopt) << "the anchor vanished";
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), "b") << "the view moves the focus";
}

TEST_F(AppStateSearchResultsTest, TheSelectionsQueryComesFromItsRows) {
    // The spaces and the line break around the word show that the query is trimmed on the way out.
    searched(m_state->transcriptSearch(), "  budget\n");
    m_state->search().selectAllSearchMatches(displayedIDs());
    EXPECT_EQ(m_state->search().selectedMatchesQuery(), "budget")
        << "the plain list: the transcript search's query, trimmed";

    // The tag search gets a different query from the search text, so the checks below can tell
    // which of the two was used.
    searched(m_state->tagSearch(), "budget memo");
    m_state->search().setSearchScope(SearchScope::all);
    m_state->search().setSearchText(" budget ");
    const IDs shown = displayedIDs();
    const auto tagRow = std::find_if(shown.begin(), shown.end(), [](const std::string& id) { return id.starts_with("tags:"); });
    ASSERT_NE(tagRow, shown.end());
    m_state->search().setSelectedSearchMatchIDs({*tagRow});
    EXPECT_EQ(m_state->search().selectedMatchesQuery(), "budget memo") << "only tag rows: the tag search's query";
    // One transcript row among the tag rows is enough to switch to the search text, trimmed from "
    // budget ".
    m_state->search().setSelectedSearchMatchIDs({*tagRow, "transcripts:" + id("talk.mov", 0)});
    EXPECT_EQ(m_state->search().selectedMatchesQuery(), "budget") << "unified: the search text";
    // A test for "every row is a tag row" would also hold for no rows at all, so the empty
    // selection has to be told apart to end up with the search text.
    m_state->search().setSelectedSearchMatchIDs({});
    EXPECT_EQ(m_state->search().selectedMatchesQuery(), "budget") << "nothing selected is not all tags";

    // Tag rows while the tag search never completed a query.
    const auto fresh = m_services.makeState();
    const SearchResultFile memo = resultFile((m_media / "memo.m4a").string(), 5, {{1, 2}});
    EXPECT_EQ(fresh->search().searchMatchesQuery({row(memo, 0, SearchMatchType::tags)}), std::nullopt);
}

// ---- Navigation

TEST(SearchNavigationTest, RemovingAFilesStopsKeepsThePlace) {
    // The start second repeats the segment number, so the two stops in file "a" are unequal and a
    // mix-up would show.
    const auto stop = [](const char* path, std::int64_t segment) {
        return SearchNavigationEntry{path, segment, double(segment), std::nullopt, std::nullopt, {}};
    };
    const std::vector<SearchNavigationEntry> four = {stop("a", 1), stop("b", 2), stop("a", 3), stop("c", 4)};
    struct Case {
        std::int64_t index;
        const char* removed;
        std::vector<SearchNavigationEntry> entries;
        std::int64_t after;
    };
    // The new index is the old one minus the removed stops before it, held inside the shorter
    // list. At index 3, removing "a" takes out stops 0 and 2, so 3 - 2 = 1, still "c". At index 2
    // the current stop goes too: one removed stop lies before it, 2 - 1 = 1, and the place passes
    // to the stop that followed, "c". Removing the last stop "c" at index 3 leaves three stops, so
    // the index falls back to 2. A file that is not in the list changes nothing.
    const Case cases[] = {
        {3, "a", {stop("b", 2), stop("c", 4)}, 1},
        {0, "b", {stop("a", 1), stop("a", 3), stop("c", 4)}, 0},
        {2, "a", {stop("b", 2), stop("c", 4)}, 1},
        {0, "a", {stop("b", 2), stop("c", 4)}, 0},
        {3, "c", {stop("a", 1), stop("b", 2), stop("a", 3)}, 2},
        {1, "z", four, 1},
    };
    for (const Case& c : cases) {
        const auto remaining = SearchState::searchNavigationWithout({four, c.index}, c.removed);
        ASSERT_TRUE(remaining) << c.index << " " << c.removed;
        EXPECT_EQ(remaining->entries, c.entries) << c.index << " " << c.removed;
        EXPECT_EQ(remaining->index, c.after) << c.index << " " << c.removed;
    }
    // When every stop belongs to the removed file there is no list left, and the result is empty
    // rather than a context without entries.
    EXPECT_EQ(SearchState::searchNavigationWithout({{stop("a", 1), stop("a", 2)}, 1}, "a"), std::nullopt);
}

TEST_F(AppStateSearchResultsTest, StepsWalkTheResultsWithoutWrapping) {
    const std::string talk = (m_media / "talk.mov").string(), memo = (m_media / "memo.m4a").string();
    const std::vector<SearchNavigationEntry> stops = {{talk, 0, 10.0, std::nullopt, std::nullopt, {}},
                                                      {memo, 0, 1.0, std::nullopt, std::nullopt, {}}};
    // The return value says whether the step was taken over by the results. It is false without a
    // list and in the browser, and true in a viewer even at either end, where the index does not
    // move.
    EXPECT_FALSE(m_state->search().stepSearchNavigation(1)) << "no list";
    m_state->search().setSearchNavigation(SearchNavigationContext{stops, 0});
    EXPECT_FALSE(m_state->search().stepSearchNavigation(1)) << "the browser steps through its folder";

    m_state->browserPresentation().setViewerMode(ViewerMode::video);
    EXPECT_TRUE(m_state->search().stepSearchNavigation(-1)) << "the first result is an end";
    EXPECT_EQ(m_state->search().searchNavigation()->index, 0);
    EXPECT_TRUE(m_state->search().stepSearchNavigation(1));
    EXPECT_EQ(m_state->search().searchNavigation()->index, 1);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), memo + "#0");
    // Index and focus change within the call, but the item is opened through the event loop, so
    // the viewer is checked only after waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state->viewers().detachedViewerItem() && m_state->viewers().detachedViewerItem()->url == memo; }, test::eventWaitMs()));
    // The step started in the video viewer and leads to an .m4a file, so the mode changes with the
    // kind of the file. The pending seek is that stop's start, 1.0.
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::audio);
    EXPECT_EQ(lastPendingSeek(), 1.0);
    EXPECT_TRUE(m_state->search().stepSearchNavigation(1)) << "the last result is an end";
    EXPECT_EQ(m_state->search().searchNavigation()->index, 1);

    // The current stop is removed while it is the last one, so the place falls back to talk.mov at
    // index 0. Removing that as well leaves no list.
    m_state->search().removeSearchNavigationEntries(memo);
    EXPECT_EQ(m_state->search().searchNavigation(), (SearchNavigationContext{{stops[0]}, 0}));
    m_state->search().removeSearchNavigationEntries(talk);
    EXPECT_EQ(m_state->search().searchNavigation(), std::nullopt);
}

TEST_F(AppStateSearchResultsTest, TheOpenedRowStaysFocusedInBothLists) {
    searched(m_state->transcriptSearch(), "budget");
    const std::string talk = (m_media / "talk.mov").string();
    // Spelled out as the state itself builds the stop for the first hit of talk.mov; the
    // comparison with the navigation list below checks every field.
    const SearchNavigationEntry first{talk, 0, 10.0, std::nullopt, std::nullopt, {}};
    struct Case {
        const char* what;
        bool unified;
        std::string prefix;
    };
    // Both rounds run on the same state, so the second starts with the list and the focus the
    // first one left behind.
    for (const Case& c : {Case{"the plain list", false, ""}, Case{"unified search", true, "transcripts:"}}) {
        m_state->search().setSearchScope(c.unified ? SearchScope::all : SearchScope::transcripts);
        m_state->search().setSearchText("budget");
        // The focus needs the id of the row as listed, and in unified search that carries the
        // section's prefix. The stop's key alone would name no row there.
        settle(m_state->search().openTranscriptSearchResult(first, c.prefix + first.occurrenceKey()));
        const IDs shown = displayedIDs();
        ASSERT_TRUE(m_state->search().selectedSearchMatchID()) << c.what;
        EXPECT_NE(std::find(shown.begin(), shown.end(), *m_state->search().selectedSearchMatchID()), shown.end())
            << c.what << ": the focus names a shown row";
        ASSERT_TRUE(m_state->search().searchNavigation()) << c.what;
        // The place is read from the list instead of being assumed, since the order of the files
        // is not fixed here. The step below needs a stop after it; talk.mov has a second hit.
        const std::int64_t at = m_state->search().searchNavigation()->index;
        EXPECT_EQ(m_state->search().searchNavigation()->entries[std::size_t(at)], first) << c.what;
        ASSERT_TRUE(m_state->search().stepSearchNavigation(1)) << c.what;
        const SearchNavigationEntry& next = m_state->search().searchNavigation()->entries[std::size_t(at + 1)];
        EXPECT_EQ(m_state->search().selectedSearchMatchID(), c.prefix + next.occurrenceKey()) << c.what;
        // The rows were collected before the step. That is enough because stepping moves the focus
        // and leaves the list of rows as it was.
        EXPECT_NE(std::find(shown.begin(), shown.end(), *m_state->search().selectedSearchMatchID()), shown.end())
            << c.what << ": the step's focus names a shown row";
    }
    // Without the row's id the stop's key is the focus (the plain list's id).
    settle(m_state->search().openTranscriptSearchResult(first));
    // The scope is still the unified one from the last round, yet the focus has no prefix: the
    // prefix comes only with the id that is passed in.
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), id("talk.mov", 0));
}

TEST_F(AppStateSearchResultsTest, OpeningRemembersTheFolderOnceAndShowsTheTranscript) {
    searched(m_state->transcriptSearch(), "budget");
    const std::string talk = (m_media / "talk.mov").string();
    settle(m_state->search().openTranscriptSearchResult({talk, 1, 12.5, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(m_state->search().searchReturnFolder(), m_media);
    EXPECT_EQ(m_state->window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::shown)
        << "a start and the hit's transcript";
    EXPECT_EQ(lastPendingSeek(), 12.5);
    // Browsing elsewhere before the second opening makes a difference visible: if the folder were
    // remembered again, the return folder would now be Sub.
    m_state->locationsDestination().setCurrentFolder(m_media / "Sub");
    settle(m_state->search().openTranscriptSearchResult({talk, 0, 10.0, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(m_state->search().searchReturnFolder(), m_media) << "kept from the first opening";

    // The sidebar stays as it was without a start or without transcript text.
    const UserTagTranscriptDecoration decoration{};
    struct Case {
        const char* what;
        SearchNavigationEntry entry;
        TranscriptSidebarVisibility sidebar;
        std::size_t decorations;
    };
    // The fifth field tells whether there is transcript text. Only an explicit false keeps the
    // sidebar hidden; leaving it out does not, as the openings above and the last case show.
    const Case cases[] = {
        {"no start", {talk, 0, std::nullopt, std::nullopt, std::nullopt, {}}, TranscriptSidebarVisibility::hidden, 0},
        {"no transcript", {talk, 0, 10.0, std::nullopt, false, {}}, TranscriptSidebarVisibility::hidden, 0},
        {"a tag stop's own rows", {talk, 0, 10.0, "tag-1", std::nullopt, {decoration, decoration}},
         TranscriptSidebarVisibility::shown, 2},
    };
    for (const Case& c : cases) {
        // The last case shows the sidebar and so did the openings above, so it is hidden again
        // before each opening.
        m_state->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
        settle(m_state->search().openSearchMatch(c.entry));
        EXPECT_EQ(m_state->window().transcriptSidebarVisibility(), c.sidebar) << c.what;
        // The path is set in every case, even where the sidebar stays hidden and there are no rows
        // to decorate.
        EXPECT_EQ(m_state->search().tagMatchTranscriptPath(), talk) << c.what;
        EXPECT_EQ(m_state->search().tagMatchTranscriptRows().size(), c.decorations) << c.what;
    }
}

TEST_F(AppStateSearchResultsTest, AMissingFileIsReportedAndAFolderIsBrowsed) {
    const std::string gone = (m_media / "gone.mov").string();
    const SearchNavigationContext list{{{gone, 0, 3.0, std::nullopt, std::nullopt, {}}}, 0};
    m_state->search().setSearchNavigation(list);
    // Both viewers get a pending seek for some other file, so that the checks below can see them
    // cleared. Left in place, a seek could be applied to a later opening.
    m_state->viewers().videoViewerState()->setPendingSeek(
        VideoViewerState::PendingSeek{m_media / "talk.mov", 4, false});
    m_state->viewers().audioViewerState()->setPendingSeek(
        AudioViewerState::PendingSeek{QUrl::fromLocalFile(QString::fromStdString((m_media / "memo.m4a").string())), 2, false});
    settle(m_state->search().openSearchMatch(list.entries[0]));
    ASSERT_TRUE(m_state->desktop().lastErrorMessage());
    // rfind with position 0 is a test for the beginning of the text: the message and the "Code: "
    // label are fixed here, the code after it is not.
    EXPECT_EQ(m_state->desktop().lastErrorMessage()->rfind("The requested item could not be found.\n\nCode: ", 0), 0u);
    EXPECT_EQ(m_state->search().searchNavigation(), list) << "the list stays";
    EXPECT_FALSE(m_state->viewers().videoViewerState()->pendingSeek());
    EXPECT_FALSE(m_state->viewers().audioViewerState()->pendingSeek());
    EXPECT_FALSE(m_state->viewers().detachedViewerItem()) << "nothing opened";

    // The navigation list is still set from the failed opening, so browsing a folder has to drop
    // both the list and the return folder.
    m_state->search().setSearchReturnFolder(m_media);
    settle(m_state->search().openSearchMatch(
        {(m_media / "Sub").string(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(m_state->search().searchNavigation(), std::nullopt);
    EXPECT_EQ(m_state->search().searchReturnFolder(), std::nullopt);
    // The folder change goes through the event loop, so it is waited for, unlike the two resets
    // above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_state->locationsDestination().currentFolder() == m_media / "Sub"; },
                                test::eventWaitMs()));
}

// ---- Clip ranges and merges

TEST(SearchMatchRangesTest, QueriesSelectByTagOnlyWhenTheyCompileWithATagClause) {
    // The text "tag:" without a name does not count as a tag clause, while a quoted name with a
    // space does, also when joined to a word by AND.
    const std::pair<const char*, bool> cases[] = {
        {"tag:dog", true}, {"budget AND tag:\"Road Trip\"", true}, {"budget", false}, {"", false}, {"tag:", false}};
    for (const auto& [query, byTag] : cases) EXPECT_EQ(SearchState::querySelectsByTag(query), byTag) << query;
}

TEST_F(AppStateSearchResultsTest, ClipRangesArePaddedClampedAndJoinedPerFile) {
    // The hits are chosen for a padding of 1 second: the first two lie half a second apart, the
    // third starts less than a second after 0, and the last ends half a second before the file
    // does.
    const SearchResultFile video = resultFile("/m/v.mov", 30, {{10, 12}, {12.5, 14}, {0.5, 2}, {28.5, 29.5}});
    // A duration of 0 means that the length is unknown, not that the file is empty.
    const SearchResultFile open = resultFile("/m/open.m4a", 0, {{8, 9.5}});
    const SearchResultFile beyond = resultFile("/m/short.mov", 5, {{40, 45}});
    const SearchResultFile image = resultFile("/m/p.jpg", 0, {{0, 1}});
    const SearchResultFile document = resultFile("/m/n.txt", 0, {{0, 1}});
    using Ranges = std::vector<ClipRange>;
    struct Case {
        const char* what;
        std::vector<SearchMatch> rows;
        double padding;
        std::vector<SourceClipRanges> planned;
    };
    const auto tags = SearchMatchType::tags, transcripts = SearchMatchType::transcripts;
    // Padding 1 turns 10-12 and 12.5-14 into 9-13 and 11.5-15, which overlap and join to 9-15. As
    // tag rows the same hits stay apart at their exact bounds. Near the ends, 0.5-2 becomes -0.5-3
    // and is cut to 0-3, and 28.5-29.5 becomes 27.5-30.5 and is cut to 27.5-30. A padding of -2
    // counts as 0; applied as it is, it would turn 10-12 around. With an unknown length 8-9.5 may
    // grow to 10.5. The hit at 40 in a file of 5 seconds leaves nothing, and the file is not
    // listed at all.
    const Case cases[] = {
        {"overlapping padding joins", {row(video, 0), row(video, 1)}, 1, {{"/m/v.mov", Ranges{{9, 15}}}}},
        {"tag rows keep exact bounds", {row(video, 0, tags), row(video, 1, tags)}, 1,
         {{"/m/v.mov", Ranges{{10, 12}, {12.5, 14}}}}},
        {"a section's rows are padded", {row(video, 0, transcripts)}, 1, {{"/m/v.mov", Ranges{{9, 13}}}}},
        {"clamped at 0 and at the end", {row(video, 2), row(video, 3)}, 1, {{"/m/v.mov", Ranges{{0, 3}, {27.5, 30}}}}},
        {"a negative padding pads nothing", {row(video, 0)}, -2, {{"/m/v.mov", Ranges{{10, 12}}}}},
        {"no duration, no upper clip", {row(open, 0)}, 1, {{"/m/open.m4a", Ranges{{7, 10.5}}}}},
        {"beyond the file's end nothing is left", {row(beyond, 0)}, 0, {}},
        {"images, documents and whole files give none", {row(image, 0), row(document, 0), row(open, std::nullopt)}, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_state->search().searchMatchClipRanges(c.rows, c.padding), c.planned) << c.what;
    // Untyped rows keep exact bounds when the query selects by tag.
    EXPECT_TRUE(SearchState::selectedSearchMatchRanges({row(video, 0)}, true).front().preservesExactBounds);
    // A row with a type is judged by that type alone: a transcript row is padded even when the
    // query selects by tag.
    EXPECT_FALSE(
        SearchState::selectedSearchMatchRanges({row(video, 0, transcripts)}, true).front().preservesExactBounds);
}

TEST_F(AppStateSearchResultsTest, MergesRefuseWhatCannotBeMergedAndReviewTheRest) {
    const std::string base = m_media.string();
    // The second hit starts at 40 in a file of 30 seconds, so nothing of it can be played.
    const SearchResultFile talk = resultFile(base + "/talk.mov", 30, {{10, 12}, {40, 45}});
    const SearchResultFile memo = resultFile(base + "/memo.m4a", 5, {});
    const SearchResultFile notes = resultFile(base + "/notes.txt", 0, {{0, 1}});
    const SearchResultFile photo = resultFile(base + "/photo.jpg", 0, {});
    ClipExportOptions options;
    options.paddingSeconds = 0.5;
    struct Case {
        const char* what;
        std::vector<SearchMatch> rows;
        std::optional<std::string> message;
    };
    // One row that cannot be merged refuses the whole selection: the range of talk.mov next to the
    // document is fine by itself. An empty selection is no error and leaves no message.
    const Case refusals[] = {
        {"nothing selected", {}, std::nullopt},
        {"a document", {row(talk, 0), row(notes, 0)}, SearchState::kUnmergeableSearchMatchesMessage},
        {"a folder",
         {row(resultFile(base + "/Sub", 0, {}), std::nullopt)},
         SearchState::kUnmergeableSearchMatchesMessage},
        {"a hit beyond the end", {row(talk, 1)}, SearchState::kNoPlayableSearchRangeMessage},
    };
    for (const Case& c : refusals) {
        // The message of the case before would otherwise still be there and could pass for this
        // one's.
        m_state->desktop().setLastErrorMessage(std::nullopt);
        m_state->search().mergeSearchMatches(c.rows, options, false);
        // Read without waiting: a refusal has to be reported before the call returns, and no
        // review may follow from it.
        EXPECT_EQ(m_state->desktop().lastErrorMessage(), c.message) << c.what;
        EXPECT_FALSE(m_state->merge().pendingMergeReview()) << c.what;
    }

    // A range, a whole audio file selected twice and an image, in the selection's order.
    m_state->search().mergeSearchMatches(
        {row(photo, std::nullopt), row(talk, 0), row(memo, std::nullopt), row(memo, std::nullopt)}, options, true);
    // If the merge is refused instead of prepared, the wait runs out and the reported error is
    // printed with the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_state->merge().pendingMergeReview().has_value(); }, test::eventWaitMs()))
        << m_state->desktop().lastErrorMessage().value_or("");
    const PendingMergeReview& review = *m_state->merge().pendingMergeReview();
    EXPECT_EQ(review.composition.stillImageURLs(), std::vector<std::string>{base + "/photo.jpg"});
    // The padding of 0.5 applies to the hit alone: 10-12 becomes 9.5-12.5, while the whole file
    // keeps 0-5. The image is not among these windows but in the still images checked above.
    EXPECT_EQ(review.composition.supercutWindows(),
              (std::vector<SupercutWindow>{{base + "/talk.mov", {9.5, 12.5}}, {base + "/memo.m4a", {0, 5}}}))
        << "the range padded, the audio file whole and once";
    // Passed on from the last argument of the merge call.
    EXPECT_EQ(review.composition.forceAsk, true);
}

TEST_F(AppStateSearchResultsTest, AMergeWhilePreparingIsDropped) {
    // A whole file without a length is measured first.
    const SearchResultFile unmeasured = resultFile(m_media.string() + "/memo.m4a", 0, {});
    // An image needs no measuring, so on its own it would reach the review within the call. That
    // makes it a clear sign of whether the second merge was dropped.
    const SearchResultFile photo = resultFile(m_media.string() + "/photo.jpg", 0, {});
    m_state->search().mergeSearchMatches({row(unmeasured, std::nullopt)}, {}, false);
    // The event loop must not run between the two merges; the measuring could then finish and
    // there would be nothing left to collide with.
    ASSERT_TRUE(m_state->merge().isPreparingMerge());
    m_state->search().mergeSearchMatches({row(photo, std::nullopt)}, {}, false);
    EXPECT_FALSE(m_state->merge().pendingMergeReview()) << "an image alone would be reviewed at once";
    // Ends the preparation that is still open, so that it does not run on into the teardown.
    m_state->merge().cancelMergePreparation();
}

// ---- The evidence log

class AppStateSearchEvidenceTest : public AppStateSearchResultsTest {
protected:
    // Waits for an export and returns the written path. EXPECT is used because ASSERT cannot stand
    // in a function that returns a value. A future that was cancelled or has not finished holds no
    // result, and asking it for one is not allowed, so the count is checked first and such an
    // export reads as nothing written.
    std::optional<fs::path> exported(SearchEvidenceLogFormat format) {
        auto future = m_state->search().exportSearchEvidence(m_entries, format);
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        return future.resultCount() ? future.result() : std::nullopt;
    }
    void toFolder(const fs::path& folder) {
        // The evidence log goes where the rule for transcript exports sends it. With a fixed
        // folder no save question is asked.
        m_state->outputDestinations().setAppRules(
            {{OutputType::transcriptExport, {OutputRuleMode::fixedFolder, folder.string()}}});
    }

    // Made by hand rather than taken from a search, so the expected bytes depend on these entries
    // alone.
    std::vector<SearchEvidenceEntry> m_entries = {
        {SearchEvidenceEntry::Channel::exact, "talk.mov", "/Media", 10, 12, "budget one"}};
    // Only the path; a test that writes there creates the folder first.
    fs::path m_out = m_folder / "Out";
};

TEST_F(AppStateSearchEvidenceTest, LogsTakeTheNextFreeNameAndNeverReplaceAFile) {
    // The entries do not come from this search. It is run because the Markdown log names the
    // query, which is checked below.
    searched(m_state->transcriptSearch(), "budget");
    fs::create_directories(m_out);
    toFolder(m_out);
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), m_out / "Search Evidence.csv");
    EXPECT_EQ(readAll(m_out / "Search Evidence.csv"), searchEvidenceCSV(m_entries));
    // Numbers are counted for each full name: the second CSV gets " 1", while the Markdown log
    // below starts without a number because no .md file is there yet.
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), m_out / "Search Evidence 1.csv");
    const auto markdown = exported(SearchEvidenceLogFormat::markdown);
    // Has to be an ASSERT, since the path is read through the optional on the next line.
    ASSERT_EQ(markdown, m_out / "Search Evidence.md");
    const std::string text = readAll(*markdown);
    EXPECT_NE(text.find("- Query: budget\n- Folder: " + m_media.string() + "\n"), std::string::npos)
        << "the query asked for and the browsed folder";

    // A file made after the name was chosen keeps its bytes; the log moves on.
    m_state->search().setSearchEvidenceBeforeCommit(
        [](const fs::path& planned) { std::ofstream(planned) << "theirs"; });
    // The plain name and number 1 are taken, so 2 is planned; the hook then puts a file there just
    // before the log is committed, and the log goes to 3. The hook must act on the first planned
    // name only, otherwise it would fill 3 as well.
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), m_out / "Search Evidence 3.csv");
    EXPECT_EQ(readAll(m_out / "Search Evidence 2.csv"), "theirs");
    EXPECT_EQ(readAll(m_out / "Search Evidence 3.csv"), searchEvidenceCSV(m_entries));
    // One entry for each log written, in order and under its final name; the file the hook made is
    // not among them.
    EXPECT_EQ(m_workspace->revealed,
              (std::vector<std::string>{m_out / "Search Evidence.csv", m_out / "Search Evidence 1.csv",
                                        m_out / "Search Evidence.md", m_out / "Search Evidence 3.csv"}));
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), std::nullopt);
    // The log is written under a temporary name first. None may be left, not even from the attempt
    // that found its name taken.
    for (const auto& entry : fs::directory_iterator(m_out))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tovrin-partial-")) << entry.path();
}

TEST_F(AppStateSearchEvidenceTest, TheSaveQuestionProposesTheNameInTheBrowsedFolder) {
    m_state->outputDestinations().setAppRules({{OutputType::transcriptExport, {OutputRuleMode::askEveryTime, {}}}});
    // A chooser without a path answers like a user who cancels, and it records what it was asked.
    auto cancelled = std::make_shared<FixedSaveLocationChooser>(std::nullopt);
    m_state->intelligence().setSaveLocationChooser(cancelled);
    EXPECT_EQ(exported(SearchEvidenceLogFormat::markdown), std::nullopt);
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), std::nullopt);
    // The proposed name takes its ending from the format, and the folder is the one being browsed.
    // It carries no number.
    EXPECT_EQ(cancelled->requests(), (std::vector<FixedSaveLocationChooser::Request>{
                                         {"Search Evidence.md", m_media}, {"Search Evidence.csv", m_media}}));
    // Cancelling is not a failure: there is no message, and no file is revealed.
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), std::nullopt);
    EXPECT_TRUE(m_workspace->revealed.empty());

    // The user's choice may replace what is there: the dialog asked.
    const fs::path chosen = m_folder / "mine.csv";
    // The stream is a temporary that closes at the end of the statement, so the old content is on
    // disk before the export starts.
    std::ofstream(chosen) << "old";
    m_state->intelligence().setSaveLocationChooser(std::make_shared<FixedSaveLocationChooser>(chosen));
    // The chosen path is used as it is, without moving on to a numbered name as in a fixed folder.
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), chosen);
    EXPECT_EQ(readAll(chosen), searchEvidenceCSV(m_entries));
}

TEST_F(AppStateSearchEvidenceTest, FailuresSayWhatHappenedWithTheirCodes) {
    // Called directly because exported() passes m_entries. The future must be finished on return,
    // without the event loop having run.
    auto future = m_state->search().exportSearchEvidence({}, SearchEvidenceLogFormat::csv);
    ASSERT_TRUE(future.isFinished()) << "no entries: nothing to do";
    EXPECT_EQ(future.result(), std::nullopt);

    fs::create_directories(m_out);
    std::ofstream(m_out / "Search Evidence.csv") << "x";
    // Together with the plain name this takes 1000 names. Number 1000 itself is free but is not
    // tried: the search for a name ends at 999.
    for (int n = 1; n <= 999; ++n) std::ofstream(m_out / ("Search Evidence " + std::to_string(n) + ".csv")) << "x";
    toFolder(m_out);
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), std::nullopt);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "Evidence export failed: no available filename.");

    // A folder nothing can be written into, whoever runs the test.
    toFolder("/proc");
    EXPECT_EQ(exported(SearchEvidenceLogFormat::csv), std::nullopt);
    // The names are free here and only the writing fails, so the message differs from the one for
    // used-up names and carries a code.
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "The evidence log could not be written.\n\nCode: TVR-EXP-0004");

    // Without the folder rules the destination cannot be resolved.
    m_services.inputs.transcription = std::make_shared<TranscriptionCoordinator>(
        nullptr, nullptr, nullptr, m_services.scheduler,
        []() -> std::shared_ptr<TranscriptStore> { throw std::runtime_error("disk gone"); },
        []() -> std::shared_ptr<LibraryStore> { throw std::runtime_error("not used"); }, nullptr,
        TranscriptionCoordinator::defaultBookmarkResolver);
    // Changed inputs take effect only in a state built from them. The new state starts without a
    // current folder from the fixture, so it is set again. The store now throws when it is opened,
    // and that has to arrive as the coded message below instead of escaping from the export.
    m_state = m_services.makeState();
    m_state->locationsDestination().setCurrentFolder(m_media);
    EXPECT_EQ(exported(SearchEvidenceLogFormat::markdown), std::nullopt);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              "The evidence log destination could not be resolved.\n\nCode: TVR-EXP-0001");
    // The message above shows only the text and the code, so title and suggestion are checked on
    // the failure itself, built without running an export.
    const TovrinFailure failure =
        SearchState::searchEvidenceFailure(SearchState::SearchEvidenceFailureRow::destination, {});
    EXPECT_EQ(failure.presentation.title, "Evidence Destination Unavailable");
    EXPECT_EQ(failure.presentation.recoverySuggestion, "Review Output settings and try again.");
}

}  // namespace search_results_test
}  // namespace tovrin
