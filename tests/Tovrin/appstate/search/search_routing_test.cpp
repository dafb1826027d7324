// Where the application state sends a typed text or a scope change, the
// refreshes under a running search (corpus changes, the embedding back-fill,
// tag changes, visual results) and the search field's focus requests.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace search_routing_test {

using Calls = std::vector<std::string>;

// The controllers' place taken: every call written as one line.
class RecordedControllers final : public SearchControllerCalls {
public:
    // The tag search and the transcript search both arrive here, so the name in front is what
    // tells them apart. The last word separates a repeat of a running search from a fresh one: the
    // same text gives "transcriptSearch.search(harbour | folder | refresh)" after a corpus change
    // and "| new)" after typing.
    void searchTranscripts(SearchController controller, const std::string& text, const std::string& folder,
                           bool refresh) override {
        calls.push_back(std::string(searchControllerName(controller)) + ".search(" + text + " | " + folder + " | " +
                        (refresh ? "refresh" : "new") + ")");
    }
    // The folder is written just as it was handed over, without resolving links, and the kinds
    // only as their number. The two flags leave a trace only when set, so an expected line without
    // " | preserves" also asserts that the flag was false.
    void searchVisualText(const std::string& text, const std::filesystem::path& folder,
                          const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                          bool preservesPresentation) override {
        calls.push_back("visualSearch.searchText(" + text + " | " + folder.string() + " | " +
                        std::to_string(kinds.size()) + " kinds" + (usesTags ? " | tags" : "") +
                        (preservesPresentation ? " | preserves" : "") + ")");
    }
    // The last two flags are unnamed and left out of the line, so an expectation on this call says
    // nothing about them. A missing time or asset is still written, as "no time" or "-", which
    // keeps the number of fields constant.
    void searchVisualReference(const std::filesystem::path& reference, MediaKind kind, std::optional<double> videoTime,
                               std::optional<std::string> excludedAssetID, const std::filesystem::path& folder,
                               const std::set<VisualEmbeddingCandidateKind>& kinds, bool, bool) override {
        calls.push_back("visualSearch.searchReference(" + reference.string() + " | " + mediaKindName(kind) + " | " +
                        (videoTime ? std::to_string(*videoTime) : "no time") + " | " + excludedAssetID.value_or("-") +
                        " | " + folder.string() + " | " + std::to_string(kinds.size()) + " kinds)");
    }
    void clear(SearchController controller) override {
        calls.push_back(std::string(searchControllerName(controller)) + ".clear");
    }
    // Two words cover the phases: whatever is not settled is written as "rebuilding".
    void handleCorpusChange(const TranscriptCorpusChange& change) override {
        calls.push_back(std::string("momentWatches.handleCorpusChange(") +
                        (change.phase == TranscriptCorpusChangePhase::settled ? "settled" : "rebuilding") + ")");
    }
    void refreshTagDependentWatches() override { calls.push_back("momentWatches.refreshTagDependentWatches"); }

    // Read directly by tests as well as through during(), because calls that come from a later
    // turn of the event loop are appended here after during() has returned.
    Calls calls;
};

// Builds an application state whose current folder is a symbolic link, with the recorder in the
// controllers' place. Tests change the state inside during() and compare the lines that come out,
// order included.
class AppStateSearchRoutingTest : public ::testing::Test {
protected:
    AppStateSearchRoutingTest() {
        // The target has to exist, since resolved() calls std::filesystem::canonical, which throws
        // for a missing path.
        std::filesystem::create_directories(m_real);
        std::filesystem::create_symlink(m_real, m_link);
        m_state = m_services.makeState();
        m_state->search().setSearchControllerCalls(m_recorder);
        // The link, not its target, becomes the current folder. That makes the two spellings
        // differ, so the expectations can tell which searches get the resolved path (transcript
        // and tag searches) and which get the path as shown (the visual search).
        m_state->locationsDestination().setCurrentFolder(m_link);
    }

    // The recorded controller calls and the state's recorded operations of the body.
    Calls during(const std::function<void()>& body) {
        // The recorder is emptied, but the state's own list is left to grow, so its new entries
        // are found by remembering its length before the body runs. Setup done outside during()
        // therefore never shows up in a result.
        m_recorder->calls.clear();
        const std::size_t before = m_state->recordedCalls().size();
        body();
        // Taken as a copy right after the body, without running the event loop here: work the body
        // only queued is not in it. Controller calls come first and state operations after them,
        // so the result does not show how the two were interleaved.
        Calls out = m_recorder->calls;
        for (std::size_t i = before; i < m_state->recordedCalls().size(); ++i) {
            const auto& call = m_state->recordedCalls()[i];
            out.push_back("appState." + call.operation + "(" + call.argument + ")");
        }
        return out;
    }
    // Resolves the whole path, including links above the test folder, so it may differ from m_real
    // where the temporary directory is itself reached through a link.
    std::string resolved() const { return std::filesystem::canonical(m_real).string(); }

    // Declaration order matters: the paths and services below are built from this folder, and
    // members are destroyed in reverse, so the state goes first and the folder last.
    test::TempFolder m_folder;
    std::filesystem::path m_real = m_folder / "Trips";
    std::filesystem::path m_link = m_folder / "Trips link";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.takesLease = false}};
    std::shared_ptr<RecordedControllers> m_recorder = std::make_shared<RecordedControllers>();
    std::unique_ptr<AppState> m_state;
};

// Each row is one change and the exact calls it causes. A text change alone makes two or three
// calls or fewer; a scope change first clears the tag search as well, and then clears the searches
// that the new scope does not use.
TEST_F(AppStateSearchRoutingTest, EachTextOrScopeChangeReachesTheSearchOfItsScope) {
    // Two spellings of the same folder: transcript and tag searches are expected with the resolved
    // one, visual searches with the link.
    const std::string folder = resolved();
    const std::string shown = m_link.string();
    struct Case {
        const char* what;
        SearchScope scope;
        std::optional<SearchScope> previous;  // set: the text goes in first, then the scope changes
        std::string text;
        Calls calls;
    };
    // Worked example: "tag:holiday beach" in the folder scope clears the visual search and sends
    // tag:"holiday" AND name:beach to the transcript search, while in the transcripts scope the
    // text goes out untouched. In the last row the tag search is cleared twice, once for leaving
    // the old scope and once more by the unified search, which also clears it when only the text
    // changes.
    const Case cases[] = {
        {"folder text without a tag clause only refilters", SearchScope::folder, std::nullopt, "beach",
         {"transcriptSearch.clear"}},
        {"a folder tag query's bare words become names", SearchScope::folder, std::nullopt, "tag:holiday beach",
         {"visualSearch.clear", "transcriptSearch.search(tag:\"holiday\" AND name:beach | " + folder + " | new)"}},
        {"transcripts take any text as it is", SearchScope::transcripts, std::nullopt, "beach OR",
         {"visualSearch.clear", "transcriptSearch.search(beach OR | " + folder + " | new)"}},
        {"a tag-only images query is a tag query", SearchScope::images, std::nullopt, "tag:holiday",
         {"visualSearch.clear", "transcriptSearch.search(tag:holiday | " + folder + " | new)"}},
        {"a mixed images query is a description", SearchScope::images, std::nullopt, "tag:holiday sunset",
         {"transcriptSearch.clear", "visualSearch.searchText(tag:holiday sunset | " + shown + " | 2 kinds | tags)"}},
        {"the all scope runs the unified search", SearchScope::all, std::nullopt, "beach",
         {"tagSearch.clear", "transcriptSearch.search(beach | " + folder + " | new)", "visualSearch.clear"}},
        {"the tags scope too, a tag query straight to the tag search", SearchScope::tags, std::nullopt, "tag:holiday",
         {"tagSearch.clear", "transcriptSearch.clear", "visualSearch.clear",
          "tagSearch.search(tag:holiday | " + folder + " | new)"}},
        {"back to the folder clears every search", SearchScope::folder, SearchScope::transcripts, "beach",
         {"tagSearch.clear", "transcriptSearch.clear", "visualSearch.clear"}},
        {"to images hands even an empty text over", SearchScope::images, SearchScope::folder, "",
         {"tagSearch.clear", "transcriptSearch.clear", "visualSearch.searchText( | " + shown + " | 2 kinds | tags)"}},
        {"to transcripts with a tag query", SearchScope::transcripts, SearchScope::all, "tag:holiday",
         {"tagSearch.clear", "visualSearch.clear", "transcriptSearch.search(tag:holiday | " + folder + " | new)"}},
        {"a folder tag query stays a transcript search", SearchScope::folder, SearchScope::images, "tag:a beach",
         {"tagSearch.clear", "visualSearch.clear", "transcriptSearch.search(tag:\"a\" AND name:beach | " + folder + " | new)"}},
        {"to a unified scope", SearchScope::all, SearchScope::images, "sunset",
         {"tagSearch.clear", "tagSearch.clear", "transcriptSearch.search(sunset | " + folder + " | new)",
          "visualSearch.clear"}},
    };
    for (const Case& c : cases) {
        // From an empty text, so every change is one.
        m_state->search().setSearchText("");
        // Preparation, not recorded. Without a previous scope the row's own scope is set here and
        // the typed text is the measured change; with one, the old scope and the text are set here
        // and the move to the new scope is measured.
        m_state->search().setSearchScope(c.previous.value_or(c.scope));
        if (c.previous) m_state->search().setSearchText(c.text);
        const Calls calls = during([&] {
            if (c.previous)
                m_state->search().setSearchScope(c.scope);
            else
                m_state->search().setSearchText(c.text);
        });
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// A fresh state starts in the all scope, which is why assigning that scope here counts as no
// change.
TEST_F(AppStateSearchRoutingTest, ASameValueDoesNothingAndAScopeChangeKeepsTheCollapsedGroups) {
    m_state->search().setSearchText("beach");
    // Set after the text on purpose: a new text clears the filter and empties the collapsed
    // groups, so the reverse order would leave nothing to check.
    m_state->search().setUnifiedSearchFilter(SearchMatchType::files);
    m_state->search().setCollapsedUnifiedSearchGroups({SearchMatchType::tags});
    m_state->search().setSelectedSearchMatchID("m1");
    test::StateChangeSpy changes(*m_state);
    EXPECT_EQ(during([&] { m_state->search().setSearchText("beach"); }), Calls{});
    EXPECT_EQ(during([&] { m_state->search().setSearchScope(SearchScope::all); }), Calls{});
    // Covers announcements as well as calls: the two repeated assignments must not wake a view.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(m_state->search().unifiedSearchFilter(), SearchMatchType::files);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), "m1");

    m_state->search().setVisualDropImagesOnly(true);
    // A real scope change drops the filter and the selected match, which belong to the old
    // results, but keeps the collapsed groups and the image-only flag. A new text, further down,
    // drops those two as well.
    m_state->search().setSearchScope(SearchScope::transcripts);
    EXPECT_EQ(m_state->search().unifiedSearchFilter(), std::nullopt);
    EXPECT_EQ(m_state->search().selectedSearchMatchID(), std::nullopt);
    EXPECT_EQ(m_state->search().collapsedUnifiedSearchGroups(), (std::set<SearchMatchType>{SearchMatchType::tags}));
    EXPECT_TRUE(m_state->search().visualDropImagesOnly()) << "only typed text drops the image-only reference";
    m_state->search().setSearchText("harbour");
    EXPECT_TRUE(m_state->search().collapsedUnifiedSearchGroups().empty());
    EXPECT_FALSE(m_state->search().visualDropImagesOnly());
}

// The query holds the text and scope; the search routes each assignment
// while the store is in progress, so a view woken by the query's change
// already finds the routed search, and an unchanged value runs the
// follow-up again without routing.
TEST_F(AppStateSearchRoutingTest, TheRoutingRunsInsideEachAssignmentBeforeTheQueryAnnouncesIt) {
    SearchQuery& query = m_state->query();
    m_state->search().setSearchText("beach");
    // Gives the first routed text a filter to clear, so that the clearing appears in the log
    // between the follow-up and the query's announcement. Later rows find it already empty and log
    // no such line.
    m_state->search().setUnifiedSearchFilter(SearchMatchType::files);
    std::vector<std::string> log;
    // Receiver of the connections below. Being declared after the log, it is destroyed before it,
    // which cuts the connections while the log they write to still exists.
    QObject context;
    QObject::connect(&query, &ObservableObject::followUpRan, &context,
                     [&](PropertyId id) { log.push_back("query.followUp " + std::to_string(id)); });
    // The number of recorded calls at the moment of the announcement is what proves the order:
    // "after 3 calls" means the clears and the search had already gone out. The count starts at
    // zero for each row because during() empties the recorder.
    QObject::connect(&query, &ObservableObject::changed, &context, [&](PropertyId id) {
        log.push_back("query.changed " + std::to_string(id) + " after " + std::to_string(m_recorder->calls.size()) +
                      " calls");
    });
    QObject::connect(&m_state->search(), &ObservableObject::changed, &context, [&](PropertyId id) {
        // Other properties of the search also change while routing; only the filter is logged, so
        // the expected logs stay independent of them.
        if (id == SearchProperty::unifiedSearchFilter) log.push_back("search.filterCleared");
    });
    struct Case {
        const char* what;
        std::function<void()> assign;
        std::vector<std::string> log;
        Calls calls;
    };
    const std::string text = std::to_string(SearchQueryProperty::searchText);
    const std::string scope = std::to_string(SearchQueryProperty::searchScope);
    const std::string folder = resolved();
    // The rows build on each other and must keep their order: the second repeats the text the
    // first one set, the third searches for that same "harbour" in a new scope, and the fourth
    // repeats the third's scope.
    const Case cases[] = {
        {"a new text is routed before its change is announced", [&] { query.setSearchText("harbour"); },
         {"query.followUp " + text, "search.filterCleared", "query.changed " + text + " after 3 calls"},
         {"tagSearch.clear", "transcriptSearch.search(harbour | " + folder + " | new)", "visualSearch.clear"}},
        {"the same text runs the follow-up once more and routes nothing", [&] { query.setSearchText("harbour"); },
         {"query.followUp " + text},
         {}},
        {"a new scope is routed before its change is announced", [&] { query.setSearchScope(SearchScope::transcripts); },
         {"query.followUp " + scope, "query.changed " + scope + " after 3 calls"},
         {"tagSearch.clear", "visualSearch.clear", "transcriptSearch.search(harbour | " + folder + " | new)"}},
        {"the same scope runs the follow-up once more and routes nothing",
         [&] { query.setSearchScope(SearchScope::transcripts); },
         {"query.followUp " + scope},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(during(c.assign), c.calls);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(AppStateSearchRoutingTest, TheImagesScopeResetsTheVisualSortBeforeItsTextSearch) {
    // Both values are moved away from what the test expects at the end, so the scope change has
    // something to undo. The text stays empty: entering the images scope is enough.
    m_state->browserPresentation().setVisualSearchResultSort(VisualSearchResultSort::name);
    m_state->browserPresentation().setVisualSearchSortReversed(true);
    m_state->search().setSearchScope(SearchScope::images);
    EXPECT_EQ(m_state->browserPresentation().visualSearchResultSort(), VisualSearchResultSort::similarity);
    EXPECT_FALSE(m_state->browserPresentation().visualSearchSortReversed());
}

TEST_F(AppStateSearchRoutingTest, CorpusChangesAndTheBackfillRefreshOnlyATranscriptSearchThatReadsTranscripts) {
    const std::string folder = resolved();
    // Publishes through the real coordinator and returns the calls made before the publish
    // returns; anything that needs the event loop arrives later.
    auto publish = [&](TranscriptCorpusChangePhase phase) {
        return during([&] {
            m_state->transcription().publishCorpusChange(TranscriptCorpusChangeReason::transcriptUpserted,
                                                         TranscriptCorpusAffectedScope::allDirectories(), phase);
        });
    };
    m_state->search().setSearchScope(SearchScope::transcripts);
    m_state->search().setSearchText("harbour");
    // While the corpus is rebuilding only the watches are told. The search is repeated once it has
    // settled, after the watches and with the same text, marked as a refresh.
    EXPECT_EQ(publish(TranscriptCorpusChangePhase::rebuilding), Calls{"momentWatches.handleCorpusChange(rebuilding)"});
    EXPECT_EQ(publish(TranscriptCorpusChangePhase::settled),
              (Calls{"momentWatches.handleCorpusChange(settled)",
                     "transcriptSearch.search(harbour | " + folder + " | refresh)"}));
    EXPECT_EQ(during([&] { m_state->search().embeddingBackfillDidSettle(); }),
              Calls{"transcriptSearch.search(harbour | " + folder + " | refresh)"});

    // Two texts in the transcripts scope that read no transcript: blank space, and a query made
    // only of tag and name clauses. New transcripts or embeddings cannot change their results, so
    // only the watches hear of the change.
    for (const std::string text : {" \n", "tag:holiday name:beach"}) {
        m_state->search().setSearchText(text);
        EXPECT_EQ(publish(TranscriptCorpusChangePhase::settled), Calls{"momentWatches.handleCorpusChange(settled)"})
            << text;
        EXPECT_EQ(during([&] { m_state->search().embeddingBackfillDidSettle(); }), Calls{}) << text;
    }
    // This name hides the fixture's resolved() for the rest of the test, so the folder's path has
    // to be taken at the top.
    bool resolved = false;  // one store, held, for the lookups that follow
    m_state->userTags().resolvedStore([&](std::shared_ptr<UserTagStore>, std::exception_ptr) { resolved = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, test::eventWaitMs()));
    m_state->search().setSearchScope(SearchScope::all);
    m_state->search().setSearchText("harbour");
    // The tags part alone again: the folder's tag names looked up (none here), the tag search cleared.
    EXPECT_EQ(publish(TranscriptCorpusChangePhase::settled), (Calls{"momentWatches.handleCorpusChange(settled)"}));
    // The recorder still holds the watch call from the publish above, so two entries mean that
    // exactly one more has arrived through the event loop. In the all scope neither the settled
    // corpus nor the back-fill repeats the transcript search.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_recorder->calls.size() == 2; }, test::eventWaitMs()));
    EXPECT_EQ(m_recorder->calls, (Calls{"momentWatches.handleCorpusChange(settled)", "tagSearch.clear"}));
    EXPECT_EQ(during([&] { m_state->search().embeddingBackfillDidSettle(); }), Calls{});
}

TEST_F(AppStateSearchRoutingTest, ATagChangeFollowsRedirectsDropsDeletedTagsAndRefreshesATagQuery) {
    // Three fates of a tag: "retired" is redirected to "current", "current" exists in the archive,
    // and "deleted" is in neither the tags nor the redirects.
    const Uuid retired = Uuid::random(), current = Uuid::random(), deleted = Uuid::random();
    UserTagArchive tags;
    tags.tags.push_back(UserTag{current, UserTagName::make("Holiday")});
    tags.redirects[retired] = current;
    m_state->userTags().setState(tags);
    // The visual search's tag filter starts with one redirected and one vanished tag. After the
    // change it must hold just {current}: the first is replaced by its target, the second dropped.
    m_state->visualSearch()->setTagIDs({retired, deleted});
    m_state->search().setSearchScope(SearchScope::folder);
    m_state->search().setSearchText("tag:holiday");
    // The viewer's file reloads its ranges; the shown ones stay while they load.
    const std::vector<ViewerTagRange> shown{{MomentInterval(1, 2), {"Holiday"}, {current.string()}}};
    m_state->tags().setViewerTagRangesURL(std::filesystem::path("/m/a.mov"));
    m_state->tags().setViewerTagRanges(shown);

    // The watches are refreshed first, then the tag query is repeated as a refresh. In the folder
    // scope it goes to the transcript search in its rewritten form, tag:"holiday"; in the tags
    // scope below, the same text goes to the tag search as typed.
    EXPECT_EQ(during([&] { m_state->search().tagsDidChange(); }),
              (Calls{"momentWatches.refreshTagDependentWatches",
                     "transcriptSearch.search(tag:\"holiday\" | " + resolved() + " | refresh)"}));
    EXPECT_EQ(m_state->visualSearch()->tagIDs(), (std::set<Uuid>{current}));
    EXPECT_EQ(m_state->tags().viewerTagRangesURL(), std::filesystem::path("/m/a.mov"));
    EXPECT_EQ(m_state->tags().viewerTagRanges(), shown);

    m_state->search().setSearchScope(SearchScope::tags);
    EXPECT_EQ(during([&] { m_state->search().tagsDidChange(); }),
              (Calls{"momentWatches.refreshTagDependentWatches", "tagSearch.search(tag:holiday | " + resolved() +
                     " | refresh)"}));
}

TEST_F(AppStateSearchRoutingTest, CompletedVisualResultsResetTheBrowserUnlessTheyPreserveIt) {
    // The state's own visual controller, driven directly, so this test watches completed results
    // come back and not how a search is sent out.
    VisualSearchController& visual = *m_state->visualSearch();
    m_state->search().setSearchScope(SearchScope::images);
    const std::int64_t token = m_state->browserPresentation().browserReturnToken();
    // Counts browser resets since the start of the test as the difference from the first token, so
    // the token's starting value does not matter.
    const auto resets = [&] { return m_state->browserPresentation().browserReturnToken() - token; };
    visual.searchText("red barn", m_state->locationsDestination().currentFolder(),
                      {VisualEmbeddingCandidateKind::stillImage}, true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visual.hasCompletedQuery(); }, test::eventWaitMs()));
    // Lets notices still queued after the query has completed reach the state before the resets
    // are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(resets(), 1);
    visual.searchText("blue barn", m_state->locationsDestination().currentFolder(),
                      {VisualEmbeddingCandidateKind::stillImage}, true, true);
    // Waits for the text and not for hasCompletedQuery(), which the first search may already have
    // made true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visual.lastCompletedTextQuery() == "blue barn"; }, test::eventWaitMs()));
    EXPECT_EQ(resets(), 1) << "a result that preserves its presentation leaves the browser";
    visual.clear();
}

// Requests are numbered by a growing counter, and a view acknowledges the number it has handled.
// Two requests give 2; acknowledging 1 is out of date and leaves the acknowledged number at 0,
// while acknowledging 2 takes effect.
TEST_F(AppStateSearchRoutingTest, FocusRequestsOnlyInTheBrowserAndOnlyTheNewestIsAcknowledged) {
    m_state->search().requestBrowserSearchFocus();
    m_state->search().requestBrowserSearchFocus();
    EXPECT_EQ(m_state->search().browserSearchFocusRequest(), 2);
    m_state->search().acknowledgeBrowserSearchFocusRequest(1);
    EXPECT_EQ(m_state->search().acknowledgedBrowserSearchFocusRequest(), 0) << "a stale acknowledgement hides nothing";
    m_state->search().acknowledgeBrowserSearchFocusRequest(2);
    EXPECT_EQ(m_state->search().acknowledgedBrowserSearchFocusRequest(), 2);
    // Outside the browser a request is ignored, not saved for later: the counter stays at 2.
    m_state->browserPresentation().setViewerMode(ViewerMode::image);
    m_state->search().requestBrowserSearchFocus();
    EXPECT_EQ(m_state->search().browserSearchFocusRequest(), 2);
}

TEST_F(AppStateSearchRoutingTest, TheFolderListingShowsInTheFolderScopeOrUnsearched) {
    struct Case {
        SearchScope scope;
        std::string text;
        ViewerMode mode;
        bool watch;
        bool shows;
    };
    // The folder scope lists with any text, the all scope only with an exactly empty one: a single
    // space already counts as a search. The transcripts scope does not list even when empty, and
    // an open viewer or a moment watch as destination hides the listing whatever the scope.
    const Case cases[] = {
        {SearchScope::folder, "beach", ViewerMode::browser, false, true},
        {SearchScope::all, "", ViewerMode::browser, false, true},
        {SearchScope::all, " ", ViewerMode::browser, false, false},
        {SearchScope::transcripts, "", ViewerMode::browser, false, false},
        {SearchScope::folder, "", ViewerMode::video, false, false},
        {SearchScope::folder, "", ViewerMode::browser, true, false},
    };
    for (const Case& c : cases) {
        // Every input is set again for each row, so no row depends on the one before it.
        m_state->search().setSearchScope(c.scope);
        m_state->search().setSearchText(c.text);
        m_state->browserPresentation().setViewerMode(c.mode);
        m_state->locationsDestination().setLibraryDestination(c.watch ? LibraryDestination::momentWatch(Uuid::random())
                                                                      : LibraryDestination::directory(m_link));
        EXPECT_EQ(m_state->search().isShowingFolderListing(), c.shows) << rawValue(c.scope) << " \"" << c.text << "\"";
    }
}

// Needs no application state, because the three functions are static and work from the text and,
// for two of them, the scope.
TEST(AppStateSearchQueries, TagQueriesTagOnlyQueriesAndTheTranscriptText) {
    struct Case {
        std::string text;
        SearchScope scope;
        bool tagQuery;
        bool tagOnly;
        std::string transcriptText;
    };
    // Bare words decide most rows. "tag:holiday sunset" is a tag query for transcripts but a
    // description for images, where only a query made entirely of tag, name or path clauses
    // counts. The folder scope quotes tags, joins clauses with AND and turns bare words into
    // names, also inside brackets and after NOT. The incomplete "tag:(" is no tag query and passes
    // through unchanged.
    const Case cases[] = {
        {"beach", SearchScope::folder, false, false, "beach"},
        {"tag:holiday beach", SearchScope::folder, true, false, "tag:\"holiday\" AND name:beach"},
        {"tag:holiday (beach OR NOT \"sea view\")", SearchScope::folder, true, false,
         "tag:\"holiday\" AND (name:beach OR NOT name:\"sea view\")"},
        {"tag:holiday path:trips", SearchScope::folder, true, true, "tag:\"holiday\" AND path:trips"},
        {"tag:holiday sunset", SearchScope::images, false, false, "tag:holiday sunset"},
        {"tag:holiday name:sunset", SearchScope::images, true, true, "tag:holiday name:sunset"},
        {"tag:holiday sunset", SearchScope::transcripts, true, false, "tag:holiday sunset"},
        {"tag:(", SearchScope::folder, false, false, "tag:("},
        {"NOT tag:holiday", SearchScope::images, false, false, "NOT tag:holiday"},
        {"", SearchScope::folder, false, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchState::isTagQueryText(c.text, c.scope), c.tagQuery) << c.text;
        // Takes no scope: whether a text consists only of such clauses is the same everywhere, and
        // the scope matters only to the other two answers.
        EXPECT_EQ(SearchState::isTagOnlyQueryText(c.text), c.tagOnly) << c.text;
        EXPECT_EQ(SearchState::transcriptQueryText(c.text, c.scope), c.transcriptText) << c.text;
    }
}

}  // namespace search_routing_test
}  // namespace tovrin
