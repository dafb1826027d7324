// The search results view on the offscreen platform over a real state: the
// select-all value the Edit menu reads, where the keyboard focus goes after
// clicks and changing results, arrow keys and Ctrl+A through the key
// monitor, following the focus in a list, the gallery preview's player and
// the stale tag-suggestion load, and the trace of a typed query to its
// first result row painted.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/transcriptsearch/search_typing_trace.h"
#include "Tovrin/uikit/focused_values.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "Tovrin/playback/player_item_diagnostics.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMediaPlayer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
// The using declarations make the row helpers public under this name, so a test with another
// fixture can call them. They are called without an object, and no TagRows is ever made.
struct TagRows : test::TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

// The constructor prepares a real state over a temporary folder but no window, so each test
// decides whether matches are there before or after the view appears. The members are destroyed in
// reverse order: the window and its view go first, then the focused values and the state they use,
// and the folder last.
class SearchResultsViewTest : public ::testing::Test {
protected:
    SearchResultsViewTest() {
        fs::create_directories(m_media);
        fs::create_directories(m_tagFile.parent_path());
        // The factory keeps its own copies of the path and the volumes, because it is called after
        // the constructor has moved on. It has to be set before makeState builds the state from
        // these services.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
        m_state->locationsDestination().setCurrentFolder(m_media);
    }

    // Files section results for the all scope, as the ranking publishes them.
    void showFileMatches(const std::vector<std::string>& names) {
        m_state->search().setSearchScope(SearchScope::all);
        m_state->search().setSearchText("name:clip");
        std::vector<SearchResultFile> results;
        for (const std::string& name : names) {
            SearchResultFile file;
            // The files are not created; a path and a name are all the section needs for its rows.
            file.filePath = (m_media / name).string();
            file.displayName = name;
            results.push_back(file);
        }
        m_state->search().setUnifiedFileResults(results);
    }

    // The window: a search field, a sidebar list and the results.
    void makeWindow() {
        // The window owns the field, the sidebar and the view through its layout. The raw member
        // pointers only refer to them and are valid as long as m_window is.
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        m_field = new QLineEdit;
        m_sidebar = new QListWidget;
        m_sidebar->addItem(QStringLiteral("Trips"));
        m_view = new TranscriptSearchResultsView(*m_state);
        // The view publishes its select-all value into m_focused, where the tests read it just as
        // the menu would.
        m_view->setFocusedValues(&m_focused);
        column->addWidget(m_field);
        column->addWidget(m_sidebar);
        column->addWidget(m_view, 1);
        m_window->resize(640, 480);
        // ASSERT_TRUE returns without a value when it fails, so makeWindow has to stay a void
        // function.
        ASSERT_TRUE(test::showActive(m_window.get()));
    }

    // "talk.mov" says "the budget review" and "memo.mov" "a memo", in the media folder's index.
    void indexTranscripts() {
        // canonical resolves symbolic links and throws for a missing path; the constructor has
        // already made the folder. File and folder paths are both built from the resolved form, so
        // they agree with each other.
        const fs::path folder = fs::canonical(m_media);
        // This is the database in the support folder that the services were given. The store is
        // local, so it is gone again when the function returns.
        TranscriptStore store(m_folder / "support" / TranscriptStore::kDatabaseFileName);
        for (const auto& [name, text] : {std::pair{"talk.mov", "the budget review"}, std::pair{"memo.mov", "a memo"}}) {
            std::ofstream(folder / name) << "x";
            TranscriptDocument document;
            document.engine = "test";
            document.languageCode = "en-US";
            document.durationSeconds = 3;
            // One segment from 0 to 3 seconds covers the whole document, so each transcript gives
            // at most one row for a word found in it.
            document.segments.push_back({0, 0.0, 3.0, std::nullopt, text});
            store.indexTranscript((folder / name).string(), folder.string(), document, SystemTime{}, SystemTime{},
                                  document.effectiveCompletion());
        }
    }

    // A null result means that nothing is published for the current focus, which is not the same
    // as a published action that is disabled. The test of the menu value tells the two apart.
    const SelectAllAction* selectAllValue() const {
        return m_focused.value<SelectAllAction>(QString::fromUtf8(kSelectAllActionKey));
    }
    bool selectAllEnabled() const { return selectAllValue() && selectAllValue()->enabled; }
    std::vector<std::string> displayedIDs() const {
        std::vector<std::string> ids;
        for (const SearchMatch& match : m_state->search().displayedSearchMatches()) ids.push_back(match.id());
        return ids;
    }

    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    fs::path m_tagFile = m_folder / "tags" / UserTagStore::kFileName;
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    FocusedValues m_focused;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_field = nullptr;
    QListWidget* m_sidebar = nullptr;
    TranscriptSearchResultsView* m_view = nullptr;
};

// The value goes through three stages: absent while the sidebar has the focus, present but
// disabled when the responder has it without matches, and enabled once matches are shown.
TEST_F(SearchResultsViewTest, SelectAllIsEnabledOnlyWhileTheResponderHasFocusAndMatchesShow) {
    makeWindow();
    m_sidebar->setFocus();
    EXPECT_FALSE(selectAllValue()) << "not focused: the menu falls back to others";
    m_view->responder()->setFocus();
    // The wait is on the focus as m_focused sees it, because that decides which value is found,
    // and not on the widget's own flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_focused.focus() == m_view->responder(); }, test::eventWaitMs()));
    EXPECT_FALSE(selectAllEnabled()) << "nothing displayed";

    showFileMatches({"clip1.mov", "clip2.mov", "clip3.jpg"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectAllEnabled(); }, test::eventWaitMs()));
    selectAllValue()->perform();
    const std::vector<std::string> ids = displayedIDs();
    // Every match is selected, while the single focused match becomes the first one.
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), std::set<std::string>(ids.begin(), ids.end()));
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), ids.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->findChild<SearchSelectionHeader*>()->isHidden(); }, test::eventWaitMs()));
    EXPECT_EQ(m_view->findChild<SearchSelectionHeader*>()->text(), QStringLiteral("3 matches \u00B7 3 selected"));
}

// The same selectMatch call is made twice, once with a text field focused and once with a plain
// list focused. Only the second may move the keyboard focus; the selection itself is made either
// way.
TEST_F(SearchResultsViewTest, ClicksClaimTheFocusExceptFromAnEditedFieldAndResultsNeverDo) {
    makeWindow();
    m_field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_field->hasFocus(); }, test::eventWaitMs()));
    // Results appear and change several times while the field is edited.
    for (const auto& names : std::vector<std::vector<std::string>>{{"clip1.mov"}, {"clip1.mov", "clip2.mov"}, {"clip3.mov"}}) {
        showFileMatches(names);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->content() == SearchResultsContent::unified && !displayedIDs().empty(); }, test::eventWaitMs()));
        // The refresh is made on the spot, so the focus is checked with these results in the view
        // and not before they arrive.
        m_view->refreshNow();
        EXPECT_TRUE(m_field->hasFocus());
    }
    // The last round showed clip3.mov alone, so this is its id.
    const std::string id = displayedIDs().front();
    m_view->selectMatch(id, Qt::NoModifier);
    EXPECT_TRUE(m_field->hasFocus()) << "the field being edited keeps the keyboard";
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), std::set<std::string>{id});

    m_sidebar->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sidebar->hasFocus(); }, test::eventWaitMs()));
    m_view->selectMatch(id, Qt::NoModifier);
    EXPECT_TRUE(m_view->responder()->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectAllEnabled(); }, test::eventWaitMs()));
}

// The matches are set before the window is made, because the test also checks that the first one
// gets the focus when the view appears.
TEST_F(SearchResultsViewTest, ArrowsMoveAndExtendAndCtrlAClaimsEveryMatch) {
    showFileMatches({"clip1.mov", "clip2.mov", "clip3.mov"});
    makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return displayedIDs().size() == 3; }, test::eventWaitMs()));
    const std::vector<std::string> ids = displayedIDs();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_state->search().selectedSearchMatchID() == ids[0]; }, test::eventWaitMs()))
        << "coming on screen focuses the first match";
    m_sidebar->setFocus();
    // The key is sent to the sidebar, a list that would handle arrows itself. That the match focus
    // moves shows that the key is taken before the sidebar gets it.
    QTest::keyClick(m_sidebar, Qt::Key_Down);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), ids[1]);
    QTest::keyClick(m_sidebar, Qt::Key_Down, Qt::ShiftModifier);
    // The range runs from the match focused by the plain Down, ids[1], to the new one, ids[2];
    // ids[0] stays out.
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs(), (std::set<std::string>{ids[1], ids[2]}));
    // The focus is already on the last match, so the move ends where it began and the range of two
    // is left as it was.
    QTest::keyClick(m_sidebar, Qt::Key_Down);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), ids[2]) << "the last keeps the focus";
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs().size(), 2u) << "a plain arrow keeps a larger selection";

    // Unlike the sidebar, a text field keeps its keys: Up would otherwise have moved the focus
    // back to ids[1].
    m_field->setFocus();
    QTest::keyClick(m_field, Qt::Key_Up);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), ids[2]) << "keys typed into the field reach the field";

    m_sidebar->setFocus();
    QTest::keyClick(m_sidebar, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_state->search().selectedSearchMatchIDs().size(), 3u);
    // Ctrl+A does more than select: it also moves the keyboard from the sidebar to the responder,
    // so later shortcuts start from the results.
    EXPECT_TRUE(m_view->responder()->hasFocus()) << "Select All raises the claim";
}

// The bar's buttons get their titles after their keys: Ctrl+Shift+E still
// presses Merge… with the keyboard in the results, and Export keeps Ctrl+E
// (disabled here: file matches make no Moments).
TEST_F(SearchResultsViewTest, CtrlShiftEPressesMergeOfTheSelectionBarAndExportKeepsCtrlE) {
    // The matches are files without a hit, which is why the export button counts 0 Moments
    // although two are selected.
    showFileMatches({"clip1.mov", "clip2.mov"});
    makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return displayedIDs().size() == 2; }, test::eventWaitMs()));
    m_sidebar->setFocus();
    QTest::keyClick(m_sidebar, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(m_state->search().selectedSearchMatchIDs().size(), 2u);
    ASSERT_TRUE(m_view->responder()->hasFocus());
    m_view->refreshNow();
    auto* merge = test::find<QAbstractButton>(m_view, QString::fromUtf8(InteractionID::TranscriptSearch::mergeSupercut));
    auto* exportButton = test::find<QAbstractButton>(m_view, QString::fromUtf8(SearchSelectionBar::kExportIdentifier));
    ASSERT_TRUE(merge && exportButton);
    // Qt triggers a button's shortcut only while the button is shown and enabled, so a key sent
    // earlier would be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return merge->isVisible() && merge->isEnabled(); }, test::eventWaitMs()));
    // The spy counts real clicks on the button, so the test shows that the shortcut arrives there
    // and fires once.
    QSignalSpy merged(merge, &QAbstractButton::clicked);

    QTest::keyClick(m_view->responder(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return merged.count() == 1; }, test::eventWaitMs())) << "Ctrl+Shift+E";
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 0 Moments"));
    // The text is set after the shortcut, and setting a button's text resets its shortcut in Qt.
    // This checks that Ctrl+E is still there afterwards.
    EXPECT_EQ(exportButton->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
}

// The follower is tested on a plain list of 200 rows in a 200 pixel high window, so that far rows
// are surely out of sight.
TEST_F(SearchResultsViewTest, FollowingScrollsInTheTableOnlyForRowsNotWhollyVisible) {
    QListView list;
    QStandardItemModel model;
    for (int i = 0; i < 200; ++i) model.appendRow(new QStandardItem(QString("row %1").arg(i)));
    list.setModel(&model);
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test::eventWaitMs()));
    // The ids are row numbers written as text, which the lookup turns back into an index; an id
    // that is not a number would make stoi throw.
    SearchFollowSelection follow(&list, [&](const std::string& id) { return model.index(std::stoi(id), 0); });
    follow.appeared(std::string("0"));
    const int start = list.verticalScrollBar()->value();

    // The two flags after the id are dragging and unified, and the last argument is reduced
    // motion.
    follow.focusChanged(std::string("1"), false, false, BrowserMode::table, true);
    EXPECT_EQ(list.verticalScrollBar()->value(), start) << "a visible row does not scroll";
    // Either no target has been set yet, or it is the position the list already has.
    EXPECT_FALSE(follow.lastTarget() && *follow.lastTarget() != start);

    // Row 150 is far below the view. With reduced motion the bar is read straight after the call,
    // so the jump may not be animated.
    follow.focusChanged(std::string("150"), false, false, BrowserMode::table, true);
    EXPECT_GT(list.verticalScrollBar()->value(), start) << "reduce motion: there at once";
    const int there = list.verticalScrollBar()->value();

    // Row 151 may already be in view, but the grid scrolls all the same. lastTarget is where the
    // animation will end and is known at once, while the bar gets there later.
    follow.focusChanged(std::string("151"), false, false, BrowserMode::grid, false);
    ASSERT_TRUE(follow.lastTarget());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBar()->value() == *follow.lastTarget(); }, test::eventWaitMs()))
        << "the grid always scrolls, animated to its target";
    EXPECT_NE(*follow.lastTarget(), there);

    const int before = list.verticalScrollBar()->value();
    // Row 10 is far from the current position, so any scroll would show. Reduced motion is on, so
    // it would show at once and no wait is needed.
    follow.focusChanged(std::string("10"), true, false, BrowserMode::grid, true);
    EXPECT_EQ(list.verticalScrollBar()->value(), before) << "a drag scrolls by itself";
}

// The preview is used directly, without a window or search state. Neither file exists: the player
// is made for the path of the focused match, and nothing is played.
TEST_F(SearchResultsViewTest, ThePreviewReleasesItsPlayerForAnAudioMatch) {
    SearchResultsSnapshot s;
    s.browserMode = BrowserMode::gallery;
    for (const char* name : {"a.mov", "memo.m4a"}) {
        SearchMatch match;
        match.file.filePath = (m_media / name).string();
        SearchResultSegment hit;
        hit.startSeconds = 2.5;
        match.hit = hit;
        s.displayed.push_back(match);
    }
    SearchGalleryPreview preview;
    s.focusedID = s.displayed[0].id();
    preview.refresh(s);
    // The QPointer turns null when the player is destroyed, which is how the test sees the release
    // after the focus moves on.
    QPointer<QMediaPlayer> first = preview.player();
    ASSERT_TRUE(first);
    ASSERT_TRUE(preview.diagnostics());
    EXPECT_EQ(preview.diagnostics()->context(), PlaybackFailureDiagnostic::Context::transcriptSearchGallery);
    EXPECT_EQ(first->playbackState(), QMediaPlayer::StoppedState) << "playback is not started";
    s.focusedID = s.displayed[1].id();
    preview.refresh(s);
    EXPECT_FALSE(first) << "the earlier player is gone";
    EXPECT_EQ(preview.player(), nullptr);
    // The diagnostics go together with the player, so none remain that refer to a player that is
    // gone.
    EXPECT_EQ(preview.diagnostics(), nullptr);
}

TEST_F(SearchResultsViewTest, AStaleSuggestionLoadLeavesTheEarlierSuggestions) {
    {
        // The inner block closes this store before the state opens its own on the same file.
        auto store = UserTagStore::open(m_tagFile, m_volumes);
        store->write([&](Connection& db) {
            const fs::path path = m_media / "dog.mov";
            // The file has to be there because canonical below throws for a missing path.
            std::ofstream(path) << "x";
            const UserTag tag{Uuid::random(), UserTagName::make("dogs"), 700'000'000, 700'000'000};
            const UserTagSource source = UserTagSource::observe(fs::canonical(path).string(), Uuid::random(), true, *m_volumes);
            TagRows::insertTag(db, tag);
            TagRows::insertSource(db, source);
            // The assignment gives the tag dogs one file. A tag without files is not suggested, so
            // the end of the test depends on it.
            TagRows::insertAssignment(db, {tag.id, {source.id, UserTagExtent::wholeFile()}, 700'000'100});
        });
    }
    SearchResultsInteraction interaction(*m_state);
    std::vector<std::vector<std::string>> applied;
    // Each call adds one entry, even for an empty list, so an unwanted load with no tags would
    // still be noticed.
    const auto record = [&](std::vector<UserTagSummary> tags) {
        std::vector<std::string> names;
        for (const auto& tag : tags) names.push_back(tag.name);
        applied.push_back(names);
    };
    m_state->search().setSearchText("tag:dogz");
    interaction.loadTagSuggestions(record);
    // The load above was started for tag:dogz. When its tags arrive the text is a different one,
    // so the result no longer belongs to the search and is dropped.
    m_state->search().setSearchText("tag:dogx");  // before the store is there
    bool resolved = false;
    // The wait for the store gives the stale load time to come back; without it, an empty list of
    // calls would prove nothing.
    m_state->userTags().resolvedStore([&](std::shared_ptr<UserTagStore>, std::exception_ptr) { resolved = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, test::eventWaitMs()));
    EXPECT_TRUE(applied.empty()) << "the stale load changes nothing";
    // The same callback is used again, now with a text that stays as it is, and dogs is one letter
    // away from dogx.
    interaction.loadTagSuggestions(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !applied.empty(); }, test::eventWaitMs()));
    EXPECT_EQ(applied.back(), (std::vector<std::string>{"dogs"}));
}

TEST_F(SearchResultsViewTest, TheUnifiedContentRanksTheFolderNamesItselfAndAgainForANewText) {
    for (const char* name : {"clip1.mov", "other.txt"}) std::ofstream(m_media / name) << "x";
    // The names are ranked from the loaded folder listing, so the load has to be finished before a
    // search is made.
    QFuture<FolderLoadOutcome> load = m_state->browserListing().loadFolder(m_media);
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.isFinished(); }, test::eventWaitMs()));
    ASSERT_EQ(load.result(), FolderLoadOutcome::loaded);
    makeWindow();
    const auto names = [&] {
        std::vector<std::string> found;
        for (const SearchResultFile& file : m_state->search().unifiedFileResults()) found.push_back(file.displayName);
        return found;
    };
    // Nobody but the shown results asks for the File Names group.
    m_state->search().setSearchScope(SearchScope::all);
    m_state->search().setSearchText("name:clip");
    // Both conditions are needed: a pause in loading alone could be the moment before the ranking
    // starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->search().unifiedFilesLoading() && !names().empty(); },
                                test::eventWaitMs()));
    EXPECT_EQ(names(), std::vector<std::string>{"clip1.mov"});
    m_state->search().setSearchText("name:other");
    // The wait is for the new list itself, because the old one with clip1.mov is not empty and
    // would satisfy the condition used above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == std::vector<std::string>{"other.txt"}; }, test::eventWaitMs()))
        << (names().empty() ? std::string("none") : names().front());
}

// Two queries are typed one after the other. The trace must end each one at the painting of its
// own rows, which is checked first by the order of the events and then by their times.
TEST_F(SearchResultsViewTest, ATypedQueryIsTracedToTheFirstPaintOfItsOwnTranscriptRows) {
    indexTranscripts();
    // The process's trace on, as TOVRIN_TRACE makes it, before the view is made.
    MemoryTraceSink sink;
    // The sink is a local object, so the process must not keep pointing to it. The earlier sink is
    // put back before the first ASSERT that follows, since that could leave the test early.
    TraceSink* const previous = detail::g_processTraceSink.exchange(&sink);
    makeWindow();
    m_state->search().setSearchScope(SearchScope::transcripts);
    SearchTypingTrace& trace = SearchTypingTrace::shared();
    const auto typed = [&](const char* text) {
        // The trace has to know the key before the search text changes, so that its interval
        // begins ahead of the search it measures.
        trace.keyTyped(text);
        m_state->search().setSearchText(text);
    };
    const auto ends = [&] {
        std::vector<std::string> out;
        for (const auto& event : sink.events())
            if (event.name == SearchTypingTrace::kInterval) out.push_back(std::string(1, event.phase) + ":" + event.message);
        return out;
    };
    typed("memo");
    // The result is kept and only asserted after the sink has been restored. Waiting here also
    // lets the first query finish before the second is typed.
    const bool memoPainted = test::runEventsUntil([&] { return !trace.pendingText(); });
    typed("budget");
    const bool budgetPainted = test::runEventsUntil([&] { return !trace.pendingText(); });
    detail::g_processTraceSink.store(previous);
    ASSERT_TRUE(memoPainted && budgetPainted);
    EXPECT_EQ(ends(), (std::vector<std::string>{"b:memo", "e:painted", "b:budget", "e:painted"}));
    // Each ended once its own rows were shown: the controller had published them first.
    std::vector<std::uint64_t> exactReady, painted;
    for (const auto& event : sink.events()) {
        if (event.name == "TranscriptExactReady") exactReady.push_back(event.timestampUs);
        if (event.name == SearchTypingTrace::kInterval && event.phase == 'e') painted.push_back(event.timestampUs);
    }
    // The size check guards the indexes below and shows that each query was published exactly
    // once.
    ASSERT_EQ(exactReady.size(), 2u);
    EXPECT_LE(exactReady[0], painted[0]);
    EXPECT_LE(exactReady[1], painted[1]);
    // The times follow one another: first rows ready, first painted, second ready, second painted.
    // An end reported for rows left over from memo would come before the second publication.
    EXPECT_GT(exactReady[1], painted[0]) << "the second key's row is not the first one's";
}

// The window paints after every other posted event: the related results
// and the name ranking queued behind an exact publication came first.
TEST_F(SearchResultsViewTest, AnExactPublicationPaintsItsFirstRowsWhenTheyArePresented) {
    // The transcripts are indexed before the window is made and the query set, so the search finds
    // a row for budget.
    indexTranscripts();
    makeWindow();
    m_state->search().setSearchScope(SearchScope::transcripts);
    int paints = 0;
    m_view->matchTable()->setRowsPainted([&] { ++paints; });
    std::optional<int> paintedWhenPresented;
    QObject::connect(&m_state->transcriptSearch(), &TranscriptSearchController::published, m_view,
                     [&](TranscriptSearchController::Publication publication, std::int64_t) {
                         // Only the first exact publication is measured. Other kinds and later
                         // ones return here, so they cannot overwrite the count.
                         if (publication != TranscriptSearchController::Publication::exact || paintedWhenPresented) return;
                         m_view->refreshNow();
                         paintedWhenPresented = paints;  // no event processed since
                     });
    m_state->search().setSearchText("budget");
    ASSERT_TRUE(test::runEventsUntil([&] { return paintedWhenPresented.has_value(); }));
    // A count of 0 would mean that painting was left to a later event, and more than 1 that the
    // same rows were painted again.
    EXPECT_EQ(*paintedWhenPresented, 1);
    EXPECT_EQ(m_view->matchRows().rowCount() > 0, true);
}

}  // namespace
}  // namespace tovrin
