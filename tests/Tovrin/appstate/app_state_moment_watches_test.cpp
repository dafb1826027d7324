// Moment Watches in the application state over a controller of scripted
// operations: the watch destination with its per-watch focus, collapsed
// groups and the viewer leave; stepping through Moments and the next page;
// the selection gestures; the looping playlist as progress sequences; the
// watch actions with a store that fails on demand; backups through real
// files; and the export and merge planning of a watch's Moments.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_values.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/observation/binder.h"

#include "tests/Tovrin/appstate/app_state_merge_fixtures.h"
#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tovrin::moment_watches_test {
namespace {

using URL = AppState::URL;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Every evidence entry carries the same interval as the match, so two matches built here over one
// path and interval differ in their segment numbers alone. Leaving `segments` empty adds no
// evidence to what `test::moment` made.
MomentMatch momentOf(const std::string& path, double start, double end, std::vector<std::int64_t> segments = {}) {
    MomentMatch match = test::moment(path, start, end);
    for (std::int64_t segment : segments) {
        MomentEvidence evidence;
        evidence.mediaPath = path;
        evidence.segmentIndex = segment;
        evidence.interval = MomentInterval(start, end);
        match.evidence.push_back(evidence);
    }
    return match;
}

// The order of the matches is kept, because `updateMomentSelection` takes the visible rows as an
// ordered list and a Shift-click spans a part of it.
std::vector<MomentMatchID> idsOf(const std::vector<MomentMatch>& matches) {
    std::vector<MomentMatchID> ids;
    for (const auto& match : matches) ids.push_back(match.id());
    return ids;
}

// An unordered set, for comparing or handing over a selection in which the order of the rows has
// no meaning.
std::unordered_set<MomentMatchID> setOf(const std::vector<MomentMatch>& matches) {
    std::unordered_set<MomentMatchID> ids;
    for (const auto& match : matches) ids.insert(match.id());
    return ids;
}

// Answers every chooser question with one file (none: cancelled) and counts them.
class FixedBackupChooser final : public BackupFileChooser {
public:
    // Read at the moment a question is asked, so a case can change it between two calls. It starts
    // empty, which makes the chooser cancel until a case sets a file.
    std::optional<std::filesystem::path> answer;
    std::vector<std::string> questions;
    // The question is noted first and `done` runs before this returns, with no turn of the event
    // loop between. A case can therefore look at `questions` straight after the call that asked.
    void chooseSaveLocation(const std::string& proposedName, Done done) override {
        questions.push_back("save " + proposedName);
        done(answer);
    }
    void chooseFileToOpen(Done done) override {
        questions.push_back("open");
        done(answer);
    }
};

// The fixture puts a real `MomentWatchController` between the application state and scripted store
// operations. A case describes its watches with `watch`, hands them to the controller with `load`
// and then opens one with `show`. `matchesOf` needs the first two steps at least, since it reads
// the controller's state for the watch.
class AppStateMomentWatchesTest : public ::testing::Test {
protected:
    // The order matters: the scripted answers are set before the controller is built from
    // `operations()`, and the controller is in the inputs before `AppState` is built from them.
    // The merge exports and the backup chooser go in through setters, so they follow the
    // construction.
    AppStateMomentWatchesTest() {
        m_ops->enabled = {m_media.string()};
        m_ops.answerStoreAndPrepareAtOnce();
        // Each summary request is answered at once with an empty summary, so no case has to
        // resolve one by hand.
        m_ops->autoSummary = [](const test::ScriptedWatchOperations::SummaryCall&) { return MomentWatchExactSummary{}; };
        // First pages by watch; a request after a cursor gets the second page.
        m_ops->autoPage = [this](const test::ScriptedWatchOperations::PageCall& call) {
            // Any cursor leads to the same second page, which is enough because that page carries
            // no cursor of its own and so ends the paging. The lookup uses `operator[]`, so a
            // watch without an entry gets an empty page and not an exception.
            if (call.request.after) return m_secondPages[call.definition.id()];
            return m_firstPages[call.definition.id()];
        };
        m_watches = std::make_shared<MomentWatchController>(m_ops.operations());
        AppState::Inputs inputs = m_services.inputs;
        inputs.momentWatches = m_watches;
        m_state = std::make_unique<AppState>(inputs);
        m_state->merge().setMergeExportCalls(m_exports);
        m_state->watches().setBackupFileChooser(m_chooser);
    }
    // The state goes before the controller it was given, and the events still queued are run last.
    // The scripted operations and the page maps are members, so they outlive this body and can
    // still be used by whatever runs in `drainEvents`.
    ~AppStateMomentWatchesTest() override {
        m_state.reset();
        m_watches.reset();
        test::drainEvents();
    }

    // The file is written on the first call for a name and left alone afterwards, so a case may
    // call this again just to get the path. Its content is a single "x": the cases need a path
    // that exists and has the right extension, not playable media.
    std::string media(const std::string& name) {
        const URL path = m_media / name;
        if (!std::filesystem::exists(path)) std::ofstream(path) << "x";
        return path.string();
    }
    // Prepares the answers and returns the definition, but the controller does not know the watch
    // until `load` hands it over. The search text is "budget" for each watch built here, which is
    // what the export and merge cases later expect as the query.
    MomentWatchDefinition watch(const std::string& name, std::vector<MomentMatch> first,
                                std::vector<MomentMatch> second = {}) {
        MomentWatchDefinition definition = test::watchDefinition(name, {m_media.string()}, "budget");
        // The first page has a cursor just when there is a second page. With an empty `second` the
        // cursor is `nullopt`, so the watch has no further page to ask for.
        m_firstPages[definition.id()] =
            MomentPage{std::move(first), second.empty() ? std::nullopt
                                                        : std::optional(MomentPageCursor{m_media.string(), m_media.string() + "/z"})};
        m_secondPages[definition.id()] = MomentPage{std::move(second), std::nullopt};
        return definition;
    }
    // Plays the store's part in a load: the definitions come back as stored records, numbered from
    // 0 in the order given. A failed ASSERT in here leaves this helper but not the calling test,
    // which then goes on without the watches.
    void load(const std::vector<MomentWatchDefinition>& watches) {
        bool loaded = false;
        m_watches->load([&] { loaded = true; });
        // The request has to have reached the scripted operations before `takeLoad` can take it
        // and answer it.
        ASSERT_TRUE(test::runUntil([&] { return !m_ops->loads.empty(); }));
        test::ScriptedWatchOperations::Records records;
        std::int64_t order = 0;
        for (const auto& definition : watches)
            records.push_back(MomentWatchStoredRecord{definition.id().lowercase(), order++, definition});
        m_ops.takeLoad().reply.resolve(records);
        // The callback writes to the local `loaded`, so this wait also keeps that variable alive
        // until the callback has run.
        ASSERT_TRUE(test::runUntil([&] { return loaded; }));
    }
    // The watch must already be loaded, because the result of `state` is dereferenced unchecked.
    // What comes back is a reference into the controller's state and no copy, so a case asks again
    // after a further page has arrived.
    const std::vector<MomentMatch>& matchesOf(const MomentWatchDefinition& definition) {
        return m_watches->state(definition.id())->matches;
    }
    // Shows the watch and waits for its re-evaluation to settle.
    void show(const MomentWatchDefinition& definition) {
        // The matches can still change while the evaluation started by the showing runs. Waiting
        // for it here lets a case read `matchesOf` and the focus directly afterwards.
        m_state->watches().showMomentWatch(definition.id());
        ASSERT_TRUE(test::runUntil([&] { return !m_watches->isEvaluating(); }));
    }
    template <typename T>
    static bool await(const QFuture<T>& future) {
        // True means that the future finished in time, not that the action succeeded. The cases
        // therefore check the message or the state after it.
        return test::runUntil([&] { return future.isFinished(); });
    }

    // Declared first, since the media folder and the support and config folders of the services
    // are made from it, and members are initialised in the order of their declaration.
    test::TempFolder m_folder;
    // The folder is created while the member is initialised, so it is there when the constructor's
    // body names it as the enabled folder and when `media` writes its first file.
    URL m_media = [this] {
        std::filesystem::create_directories(m_folder / "media");
        return m_folder / "media";
    }();
    // Stands before the controller and the state, so it is destroyed after them. The page lambda
    // set in the constructor reaches `m_firstPages` and `m_secondPages` through the fixture.
    test::ScriptedWatchOperations m_ops;
    std::map<Uuid, MomentPage> m_firstPages;
    std::map<Uuid, MomentPage> m_secondPages;
    std::shared_ptr<MomentWatchController> m_watches;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<test::FakeMergeExports> m_exports = std::make_shared<test::FakeMergeExports>();
    std::shared_ptr<FixedBackupChooser> m_chooser = std::make_shared<FixedBackupChooser>();
    std::unique_ptr<AppState> m_state;
};

// ---- Destination and focus

TEST_F(AppStateMomentWatchesTest, EachWatchRemembersItsFocusAcrossOtherWatchesAndTheFolder) {
    const auto a = watch("A", {momentOf(media("a.m4a"), 0, 2), momentOf(media("a.m4a"), 4, 6)});
    const auto b = watch("B", {momentOf(media("b.m4a"), 1, 3)});
    const auto empty = watch("Empty", {});
    load({a, b, empty});
    // Taken before any watch is shown, to compare with the folder that
    // `showCurrentFolderDestination` returns to further down.
    const URL folder = m_state->locationsDestination().currentFolder();

    show(a);
    EXPECT_EQ(m_state->locationsDestination().libraryDestination(), LibraryDestination::momentWatch(a.id()));
    EXPECT_EQ(m_watches->activeWatchID(), a.id());
    // A watch shown for the first time focuses its first match. The second match is then chosen by
    // hand, so that a remembered focus can be told from this default later on.
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[0].id());
    m_state->watches().setMomentSourceSearchText("talk");
    m_state->watches().setSelectedMoment(matchesOf(a)[1].id());

    // Showing the same watch again keeps the filter; another watch clears it.
    show(a);
    EXPECT_EQ(m_state->watches().momentSourceSearchText(), "talk");
    show(b);
    EXPECT_EQ(m_state->watches().momentSourceSearchText(), "");
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(b)[0].id());
    show(empty);
    // A watch without matches has no focus at all; the one of B does not linger.
    EXPECT_EQ(m_state->watches().selectedMomentID(), std::nullopt);

    // Through the folder and back: A's second Moment again.
    show(a);
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[1].id());
    // The token is compared with its earlier value and not with a fixed number. It goes up by one
    // for a real return and stays put when the folder is already the destination.
    const auto tokenBefore = m_state->browserPresentation().browserReturnToken();
    m_state->watches().showCurrentFolderDestination();
    EXPECT_EQ(m_state->locationsDestination().libraryDestination(), LibraryDestination::directory(folder));
    EXPECT_EQ(m_watches->activeWatchID(), std::nullopt);
    EXPECT_EQ(m_state->watches().selectedMomentID(), std::nullopt);
    EXPECT_EQ(m_state->browserPresentation().browserReturnToken(), tokenBefore + 1);
    // A second return does nothing.
    m_state->watches().showCurrentFolderDestination();
    EXPECT_EQ(m_state->browserPresentation().browserReturnToken(), tokenBefore + 1);
    show(a);
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[1].id());

    // A watch without a state is not shown.
    m_state->watches().showMomentWatch(Uuid::random());
    EXPECT_EQ(m_state->locationsDestination().libraryDestination(), LibraryDestination::momentWatch(a.id()));
}

TEST_F(AppStateMomentWatchesTest, TheAreaCarriesItsChangesAndABindingOverTwoAreasRefreshesOnce) {
    const auto a = watch("A", {momentOf(media("a.m4a"), 0, 2), momentOf(media("a.m4a"), 4, 6)});
    load({a});
    MomentWatchesState& area = m_state->watches();
    // The parts are compared by address, so this asks for the very object that `watches()` hands
    // out.
    const std::vector<const ObservableObject*> parts = m_state->observableParts();
    EXPECT_NE(std::find(parts.begin(), parts.end(), &area), parts.end());

    std::vector<PropertyId> areaChanges;
    // Collects what the area itself announces. The second connection below listens to the state
    // object, so the two show which of them is the sender of a change.
    QObject::connect(&area, &ObservableObject::changed, [&](PropertyId id) { areaChanges.push_back(id); });
    int stateChangesOfTheArea = 0;
    QObject::connect(m_state.get(), &ObservableObject::changed, [&](PropertyId id) {
        // The comparison adds 1 for an id from `selectedMomentID` up to, but not including, 5000.
        // The count is expected to stay 0: the state does not send the area's changes a second
        // time under its own name.
        stateChangesOfTheArea += id >= MomentWatchesProperty::selectedMomentID && id < 5000;
    });
    Binder binder;
    QObject view;
    // One view is bound to properties of two objects. Showing a watch changes `libraryDestination`
    // on the one and `selectedMomentID` on the other, and the count after the flush is still 1.
    // The selection made afterwards is a separate change and brings it to 2.
    binder.bind(&view,
                {{area, {MomentWatchesProperty::selectedMomentID, MomentWatchesProperty::selectedMomentIDs}},
                 {m_state->locations(), {LocationsProperty::libraryDestination}}},
                [] {});

    // The destination (locations) and the focus (this area) change together: one refresh.
    show(a);
    binder.flush();
    EXPECT_EQ(binder.refreshCount(&view), 1);
    EXPECT_THAT(areaChanges, ::testing::Contains(PropertyId(MomentWatchesProperty::selectedMomentID)));
    area.selectMoments({matchesOf(a)[1].id()});
    binder.flush();
    EXPECT_EQ(binder.refreshCount(&view), 2);
    EXPECT_THAT(areaChanges, ::testing::Contains(PropertyId(MomentWatchesProperty::selectedMomentIDs)));
    // What the area keeps is what the state hands on.
    EXPECT_EQ(m_state->watches().selectedMomentIDs(), area.selectedMomentIDs());
    EXPECT_EQ(stateChangesOfTheArea, 0);
}

TEST_F(AppStateMomentWatchesTest, ShowingAWatchLeavesTheViewerAndItsReturnsForTheBrowser) {
    const auto a = watch("A", {momentOf(media("a.m4a"), 2, 5)});
    load({a});
    show(a);
    // The Moment runs from 2 to 5, so the audio viewer is expected to stand at 2, the start of the
    // range and not of the file.
    m_state->watches().openMomentMatch(matchesOf(a)[0]);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::audio);
    ASSERT_TRUE(m_state->viewers().audioViewerState()->loadedURL());
    EXPECT_EQ(m_state->viewers().audioViewerState()->currentTime(), 2);
    EXPECT_EQ(m_state->search().tagMatchTranscriptPath(), media("a.m4a"));
    // The return stack is filled by hand, since an empty one could not show that it gets cleared.
    m_state->viewers().setViewerReturnStack({{media("a.m4a"), 1.0}});

    // A is the destination already, yet showing it again still leaves the viewer. Here the viewer
    // mode has to change although the destination does not.
    show(a);
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(m_state->viewers().audioViewerState()->loadedURL(), std::nullopt);
    EXPECT_EQ(m_state->viewers().detachedViewerItem(), std::nullopt);
    EXPECT_THAT(m_state->viewers().viewerReturnStack(), IsEmpty());
}

// No watch is loaded here: the collapsed groups are kept by id alone, so random ids are enough and
// the controller is not involved.
TEST_F(AppStateMomentWatchesTest, CollapsedGroupsArePerWatchAndPruned) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    m_state->watches().toggleMomentSourceCollapsed(a, "s1");
    m_state->watches().setMomentSourcesCollapsed(b, {"s1", "s2", "s3"}, true);
    EXPECT_TRUE(m_state->watches().isMomentSourceCollapsed(a, "s1"));
    EXPECT_FALSE(m_state->watches().isMomentSourceCollapsed(a, "s2"));
    // Pruning keeps what is both collapsed and listed: {s1, s2, s3} against {s2, s9} leaves {s2}.
    // The unknown s9 is not added.
    m_state->watches().pruneCollapsedMomentSources(b, {"s2", "s9"});
    EXPECT_EQ(m_state->watches().collapsedMomentSourceIDsByWatch().at(b), (std::set<std::string>{"s2"}));
    m_state->watches().toggleMomentSourceCollapsed(a, "s1");
    m_state->watches().setMomentSourcesCollapsed(b, {"s2"}, false);
    EXPECT_FALSE(m_state->watches().isMomentSourceCollapsed(a, "s1"));
    // Opening the last collapsed group leaves an empty set under the watch and does not remove the
    // entry; `at` would throw if it did.
    EXPECT_THAT(m_state->watches().collapsedMomentSourceIDsByWatch().at(b), IsEmpty());
    // Pruning a watch without an entry creates an empty one.
    const Uuid c = Uuid::random();
    m_state->watches().pruneCollapsedMomentSources(c, {"s1"});
    EXPECT_THAT(m_state->watches().collapsedMomentSourceIDsByWatch().at(c), IsEmpty());
}

// ---- Stepping

TEST_F(AppStateMomentWatchesTest, SteppingOpensNeighboursAndLoadsTheNextPageOnceAtTheEnd) {
    // A has two Moments on its first page and one on its second, so the step past b.m4a has to
    // fetch c.m4a. Single supplies an identity that A does not hold.
    const auto a = watch("A", {momentOf(media("a.m4a"), 0, 1), momentOf(media("b.m4a"), 3, 4)},
                         {momentOf(media("c.m4a"), 7, 8)});
    const auto single = watch("Single", {momentOf(media("d.m4a"), 5, 6)});
    load({a, single});
    show(a);
    // The return value says whether the step was taken care of, not whether something opened. It
    // is false in the browser, and true in the viewer even at either end of the list.
    EXPECT_FALSE(m_state->watches().stepMomentMatch(1)) << "the browser does not step";
    m_state->watches().openMomentMatch(matchesOf(a)[0]);

    // Back from the first: handled, nothing opens.
    EXPECT_TRUE(m_state->watches().stepMomentMatch(-1));
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[0].id());
    EXPECT_TRUE(m_state->watches().stepMomentMatch(1));
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[1].id());
    EXPECT_EQ(m_state->viewers().detachedViewerItem()->url, URL(media("b.m4a")));

    // Past the last loaded Moment: the next page, then its first new Moment.
    EXPECT_TRUE(m_state->watches().stepMomentMatch(1));
    // The step returns before the page is there, so the case waits for the viewer to change. The
    // matches have then grown from 2 to 3 and the focus is on index 2.
    ASSERT_TRUE(test::runUntil([&] { return m_state->viewers().detachedViewerItem()->url == URL(media("c.m4a")); }));
    EXPECT_EQ(matchesOf(a).size(), 3u);
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[2].id());
    EXPECT_EQ(m_state->viewers().audioViewerState()->currentTime(), 7);

    // No further page: handled, nothing happens.
    const auto pagesAsked = m_ops->log.size();
    EXPECT_TRUE(m_state->watches().stepMomentMatch(1));
    test::drainEvents();
    EXPECT_EQ(m_ops->log.size(), pagesAsked);
    EXPECT_EQ(m_state->watches().selectedMomentID(), matchesOf(a)[2].id());

    // A focus the watch does not hold is not stepped from.
    m_state->watches().setSelectedMoment(matchesOf(single)[0].id());
    EXPECT_FALSE(m_state->watches().stepMomentMatch(1));
}

// ---- Selection

TEST_F(AppStateMomentWatchesTest, ClicksFollowTheStickyRulesAndKeepHiddenSelections) {
    // No watch is loaded in this case. The selection methods work on the ids and rows passed to
    // them, so plain matches of one file will do.
    const auto path = media("s.m4a");
    const std::vector<MomentMatch> rows{momentOf(path, 0, 1), momentOf(path, 2, 3), momentOf(path, 4, 5),
                                        momentOf(path, 6, 7)};
    const auto id = [&](std::size_t i) { return rows[i].id(); };
    const std::vector<MomentMatchID> all = idsOf(rows);
    using Mods = SelectionModifiers;

    // One gesture and the state expected after it. The focus is listed apart from the selection
    // because it follows the clicked row even when the click takes that row out.
    struct Click {
        std::size_t row;
        Mods modifiers;
        std::vector<std::size_t> selected;
        std::size_t focus;
    };
    // The rows build on each other. A plain click on 1 gives {1}, and Shift on 3 extends it to {1,
    // 2, 3}. Ctrl with Shift on 2 toggles that row alone, leaving {1, 3}. Two rows are then
    // selected, so a plain click on 0 adds to them and gives {0, 1, 3}, and Ctrl on 0 takes it out
    // again.
    const std::vector<Click> clicks{
        {1, {}, {1}, 1},
        {3, {.shift = true}, {1, 2, 3}, 3},
        {2, {.ctrl = true, .shift = true}, {1, 3}, 2},  // Ctrl wins over Shift
        {0, {}, {0, 1, 3}, 0},                          // a plain click keeps a selection of two or more
        {0, {.ctrl = true}, {1, 3}, 0},
    };
    for (const Click& click : clicks) {
        m_state->watches().updateMomentSelection(id(click.row), all, click.modifiers);
        std::unordered_set<MomentMatchID> expected;
        for (std::size_t row : click.selected) expected.insert(id(row));
        EXPECT_EQ(m_state->watches().selectedMomentIDs(), expected) << "click on row " << click.row;
        EXPECT_EQ(m_state->watches().selectedMomentID(), id(click.focus));
    }

    // A Shift-click among the visible rows keeps the selection of a collapsed group.
    m_state->watches().selectMoments({id(3)});
    m_state->watches().updateMomentSelection(id(1), {id(0), id(1), id(2)}, {.shift = true});
    EXPECT_EQ(m_state->watches().selectedMomentIDs(), (std::unordered_set<MomentMatchID>{id(1), id(3)}));

    // Group toggle: all in, then all out, and an anchor left unselected goes.
    m_state->watches().selectMoments({id(0)});
    m_state->watches().toggleMomentGroupSelection({rows[0], rows[1]});
    EXPECT_EQ(m_state->watches().selectedMomentIDs(), (std::unordered_set<MomentMatchID>{id(0), id(1)}));
    m_state->watches().toggleMomentGroupSelection({rows[0], rows[1]});
    EXPECT_THAT(m_state->watches().selectedMomentIDs(), IsEmpty());
    EXPECT_EQ(m_state->watches().momentSelectionAnchorID(), std::nullopt);

    // Reconcile: only listed identities stay; an empty list clears the focus.
    m_state->watches().selectMoments({id(2), id(3)});
    m_state->watches().reconcileMomentSelection({rows[0], rows[3]});
    EXPECT_EQ(m_state->watches().selectedMomentIDs(), (std::unordered_set<MomentMatchID>{id(3)}));
    EXPECT_EQ(m_state->watches().selectedMomentID(), id(0));
    EXPECT_EQ(m_state->watches().momentSelectionAnchorID(), std::nullopt);
    m_state->watches().reconcileMomentSelection({});
    EXPECT_THAT(m_state->watches().selectedMomentIDs(), IsEmpty());
    EXPECT_EQ(m_state->watches().selectedMomentID(), std::nullopt);
}

// ---- Playlist

class AppStateMomentPlaylistTest : public AppStateMomentWatchesTest {
protected:
    // The viewer reports a position: it stands there, then tells the state.
    void report(const std::string& path, double seconds) {
        // The viewer is moved when it has this very file loaded. A report for another file still
        // goes to the state, which has to ignore it on its own.
        if (auto& audio = m_state->viewers().audioViewerState();
            audio->loadedURL() == QUrl::fromLocalFile(QString::fromStdString(path)))
            audio->seek(seconds);
        m_state->watches().updateMomentPlaylistProgress(URL(path), seconds);
    }
    // Needs an installed playlist, since the optional is dereferenced without a check.
    std::int64_t index() const { return m_state->watches().momentPlaylist()->currentIndex(); }
};

TEST_F(AppStateMomentPlaylistTest, ProgressSequencesAdvanceWrapAndWaitForTheEntryStart) {
    const std::string a = media("a.m4a");
    const std::string b = media("b.m4a");
    // Taken from the class, so the first case below tests the exact edge whatever its value: the
    // end minus the tolerance advances, and 0.0001 earlier does not.
    const double tolerance = MomentWatchesState::kMomentPlaylistEndTolerance;
    struct Report {
        std::string path;
        double seconds;
        std::int64_t index;  // afterwards
        bool awaiting;
    };
    struct Case {
        const char* name;
        std::vector<SourceClipRanges> sources;
        std::vector<Report> reports;
    };
    // In the fourth case the entries are 10 to 20 and then 5 to 12 of one file. The report of 20
    // moves to index 1, but a late report of 15 lies beyond 12 as well and would end the new entry
    // at once. It is therefore ignored until a position near the start, 5.05, arrives; then 12
    // ends the entry and wraps to 0. The one-entry loop from 1 to 1.2 needs the same wait after
    // 1.25.
    const std::vector<Case> cases{
        {"exactly at end - tolerance advances; just inside does not",
         {{a, {{1, 3}}}, {b, {{0, 2}}}},
         {{a, 3 - tolerance - 0.0001, 0, false}, {a, 3 - tolerance, 1, false}}},
        {"a report of another file changes nothing",
         {{a, {{1, 3}}}, {b, {{0, 2}}}},
         {{b, 5, 0, false}, {a, 2.95, 1, false}}},
        {"wraps after the last entry",
         {{a, {{1, 3}}}, {b, {{0, 2}}}},
         {{a, 3, 1, false}, {b, 2, 0, false}}},
        {"a later entry of the same file that starts earlier waits for its start",
         {{a, {{10, 20}, {5, 12}}}},
         {{a, 20, 1, true}, {a, 15, 1, true}, {a, 5.05, 1, false}, {a, 12, 0, false}}},
        {"a one-entry loop reopens its start, then ends again",
         {{a, {{1, 1.2}}}},
         {{a, 1.25, 0, true}, {a, 1.0, 0, false}, {a, 1.25, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The playlist and the loaded file are both dropped between cases, so that no case starts
        // from the position or the waiting entry of the one before.
        m_state->watches().endMomentPlaylist(false);
        m_state->viewers().audioViewerState()->unload();
        m_state->watches().playMoments(c.sources);
        ASSERT_TRUE(m_state->watches().momentPlaylist());
        EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::audio);
        for (const Report& r : c.reports) {
            report(r.path, r.seconds);
            EXPECT_EQ(index(), r.index) << r.path << " at " << r.seconds;
            EXPECT_EQ(m_state->watches().momentPlaylistAwaitingEntryStart().has_value(), r.awaiting) << r.seconds;
        }
    }
    // The opened entry starts where its range starts.
    EXPECT_EQ(m_state->viewers().audioViewerState()->currentTime(), 1.0);
}

TEST_F(AppStateMomentPlaylistTest, RefusalsKeepThePlaylistAndStepsWrapOnlyInAMediaViewer) {
    const std::string a = media("a.m4a");
    const std::string doc = media("notes.md");
    const std::string missing = (m_media / "gone.m4a").string();
    m_state->watches().playMoments({{a, {{0, 1}, {2, 3}, {4, 5}}}});
    // A copy of the whole playlist, its current index included, so the comparison after each
    // refusal also notices a moved position.
    const MomentPlaylist installed = *m_state->watches().momentPlaylist();

    struct Refusal {
        std::vector<SourceClipRanges> sources;
        const char* message;
    };
    // A zero-length range such as 2 to 2, or a reversed one such as 3 to 1, refuses the request
    // even beside a valid one. In the last two rows the sources are the same and only their order
    // differs: the first source that cannot be played decides the message.
    const std::vector<Refusal> refusals{
        {{}, MomentWatchesState::kNoPlayableMomentMessage},
        {{{a, {{2, 2}}}}, MomentWatchesState::kNoPlayableMomentMessage},
        {{{a, {{0, 1}}}, {a, {{3, 1}}}},
         MomentWatchesState::kNoPlayableMomentMessage},  // one invalid range refuses all
        {{{missing, {{0, 1}}}, {doc, {{0, 1}}}}, MomentWatchesState::kMomentSourceUnavailableMessage},
        {{{doc, {{0, 1}}}, {missing, {{0, 1}}}}, MomentWatchesState::kMomentSourceKindMessage},
    };
    for (const Refusal& refusal : refusals) {
        // The message is cleared before each attempt. Three rows expect the same text, and without
        // this a refusal that said nothing would still pass.
        m_state->desktop().setLastErrorMessage(std::nullopt);
        m_state->watches().playMoments(refusal.sources);
        EXPECT_EQ(m_state->desktop().lastErrorMessage(), refusal.message);
        EXPECT_EQ(m_state->watches().momentPlaylist(), installed);
    }

    // With three entries and index 0, a step back wraps to 2 and a step forward returns to 0. The
    // viewer's Next then brings the index to 1, where the refused step in the document viewer
    // leaves it.
    EXPECT_TRUE(m_state->watches().stepMomentPlaylist(-1));
    EXPECT_EQ(index(), 2);
    EXPECT_TRUE(m_state->watches().stepMomentPlaylist(1));
    EXPECT_EQ(index(), 0);
    m_state->browserViewing().showNextViewerItem();  // the viewer's Next goes to the playlist first
    EXPECT_EQ(index(), 1);
    m_state->browserPresentation().setViewerMode(ViewerMode::document);
    EXPECT_FALSE(m_state->watches().stepMomentPlaylist(1));
    EXPECT_EQ(index(), 1);

    m_state->browserPresentation().setViewerMode(ViewerMode::audio);
    m_state->watches().endMomentPlaylist(true);
    EXPECT_EQ(m_state->watches().momentPlaylist(), std::nullopt);
    EXPECT_FALSE(m_state->viewers().audioViewerState()->isPlaying());
    EXPECT_FALSE(m_state->watches().stepMomentPlaylist(1));
}

TEST(MomentPlaybackSeekTest, OnlyTimeBasedFilesWithATimeGetASeek) {
    // The kind follows from the extension, and no such file exists on disk. A time of 0 is a time
    // and gives a seek; a missing one gives none.
    EXPECT_EQ(MomentWatchesState::momentPlaybackSeek("/m/a.mov", 1.5, true),
              (MomentPlaybackSeek{"/m/a.mov", MediaKind::video, 1.5, true}));
    EXPECT_EQ(MomentWatchesState::momentPlaybackSeek("/m/a.mp3", 0, false),
              (MomentPlaybackSeek{"/m/a.mp3", MediaKind::audio, 0, false}));
    EXPECT_EQ(MomentWatchesState::momentPlaybackSeek("/m/a.jpg", 1, true), std::nullopt);
    EXPECT_EQ(MomentWatchesState::momentPlaybackSeek("/m/a.mov", std::nullopt, true), std::nullopt);
    // Two seeks are equal only with exactly the same time: a difference of 0.0000001 seconds
    // already makes them different, with no tolerance as in the playlist.
    EXPECT_NE((MomentPlaybackSeek{"/m/a.mov", MediaKind::video, 1.5, true}),
              (MomentPlaybackSeek{"/m/a.mov", MediaKind::video, 1.5000001, true}));
}

// ---- Actions

TEST_F(AppStateMomentWatchesTest, RenameAndDeleteReportStoreFailuresAndDeletingTheShownWatchReturns) {
    const auto a = watch("A", {momentOf(media("a.m4a"), 0, 1)});
    const auto b = watch("B", {});
    load({a, b});
    std::set<std::string> failing;
    // An empty `exception_ptr` stands for success. The set is captured by reference, so each later
    // assignment to `failing` changes which operations are refused from then on.
    m_ops->autoStore = [&](const test::ScriptedWatchOperations::StoreCall& call) {
        return failing.contains(call.name) ? std::make_exception_ptr(std::runtime_error("store refused"))
                                           : std::exception_ptr();
    };

    m_state->watches().beginMomentWatchRename(a.id());
    EXPECT_TRUE(m_state->watches().isMomentWatchRenamePresented());
    EXPECT_EQ(m_state->watches().momentWatchRenameDraft(), "A");
    failing = {"rename"};
    m_state->watches().setMomentWatchRenameDraft("Renamed");
    // A refused rename still closes the rename sheet, but the definition keeps the name A: the
    // controller does not hold a name that the store did not take.
    ASSERT_TRUE(await(m_state->watches().commitMomentWatchRename()));
    EXPECT_EQ(m_state->watches().renamingMomentWatchID(), std::nullopt);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "The Moment Watch name could not be saved.\n\nCode: TVR-WAT-0002");
    EXPECT_EQ(m_watches->state(a.id())->definition.name(), "A");

    failing = {"delete"};
    m_state->watches().requestMomentWatchDeletion(a.id());
    ASSERT_TRUE(await(m_state->watches().confirmMomentWatchDeletion()));
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              "The Moment Watch definition could not be deleted.\n\nCode: TVR-WAT-0002");
    // After the refused deletion the watch still has its state, so it can be deleted for real
    // below.
    EXPECT_TRUE(m_watches->state(a.id()));

    failing = {};
    show(a);
    m_state->watches().toggleMomentSourceCollapsed(a.id(), "s1");
    m_state->watches().requestMomentWatchDeletion(Uuid::random());
    EXPECT_EQ(m_state->watches().pendingMomentWatchDeletionID(), std::nullopt) << "no state, no request";
    m_state->watches().requestMomentWatchDeletion(a.id());
    // The refused deletion above may be in the log too, so the case compares with the count before
    // and not with 1.
    const auto deletesBefore = std::count(m_ops->log.begin(), m_ops->log.end(), "delete");
    ASSERT_TRUE(await(m_state->watches().confirmMomentWatchDeletion()));
    // The first confirmation used up the pending request. This one finds none, still returns a
    // future that finishes, and asks nothing more of the store.
    ASSERT_TRUE(await(m_state->watches().confirmMomentWatchDeletion()));
    EXPECT_EQ(std::count(m_ops->log.begin(), m_ops->log.end(), "delete"), deletesBefore + 1);
    // The deleted watch was the one shown, so the destination falls back to a folder, and its
    // collapsed groups go with it.
    EXPECT_TRUE(m_state->locationsDestination().libraryDestination().isDirectory());
    EXPECT_FALSE(m_state->watches().collapsedMomentSourceIDsByWatch().contains(a.id()));
}

TEST_F(AppStateMomentWatchesTest, BuilderSheetsAndUnsupportedDeletionCloseOnlyTheirOwnSheet) {
    const auto a = watch("A", {});
    load({a});
    m_state->watches().editMomentWatch(a.id());
    ASSERT_TRUE(m_state->watches().momentWatchBuilderPresentation());
    // Copied before the next sheet replaces the presentation. The id differs from sheet to sheet
    // even when both are about the same watch.
    const Uuid first = m_state->watches().momentWatchBuilderPresentation()->id;
    EXPECT_EQ(m_state->watches().momentWatchBuilderPresentation()->mode, MomentWatchBuilderMode::edit(a));
    m_state->watches().duplicateMomentWatch(a.id());
    EXPECT_EQ(m_state->watches().momentWatchBuilderPresentation()->mode, MomentWatchBuilderMode::duplicate(a));
    EXPECT_NE(m_state->watches().momentWatchBuilderPresentation()->id, first);
    // An unknown id leaves the open sheet as it is, here the duplicate of A, and does not close
    // it.
    m_state->watches().editMomentWatch(Uuid::random());
    EXPECT_EQ(m_state->watches().momentWatchBuilderPresentation()->mode.kind(),
              MomentWatchBuilderMode::Kind::duplicate);

    // An unknown storage id asks nothing of the store; a known one after confirmation, once.
    m_state->watches().requestUnsupportedMomentWatchDeletion("nope");
    EXPECT_EQ(m_state->watches().pendingUnsupportedMomentWatchDeletionID(), std::nullopt);
    // Without a pending request the confirmation still gives a future that finishes, so a caller
    // may wait for it without checking first.
    ASSERT_TRUE(await(m_state->watches().confirmUnsupportedMomentWatchDeletion()));
    EXPECT_EQ(std::count(m_ops->log.begin(), m_ops->log.end(), "deleteStoredRecord"), 0);

    const auto before = m_state->window().settingsPresentationRequest();
    m_state->window().requestSettingsPresentation();
    EXPECT_EQ(m_state->window().settingsPresentationRequest(), before) << "one turn later";
    test::drainEvents();
    EXPECT_EQ(m_state->window().settingsPresentationRequest(), before + 1);
}

// ---- Backups

TEST_F(AppStateMomentWatchesTest, BackupsCountWhatIsWrittenAndRestoreReportsEachOutcome) {
    const URL file = m_folder / "backup.json";
    // Cancelling changes nothing, not even the message.
    m_state->watches().exportMomentWatchBackup();
    test::drainEvents();
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), std::nullopt);
    EXPECT_THAT(m_chooser->questions, ElementsAre("save Tovrin Moment Watches.json"));

    m_chooser->answer = file;
    // Saving with no watch loaded is not refused: it reports a count of 0, in the plural. The
    // singular belongs to exactly 1, as the next save shows.
    ASSERT_TRUE(await(m_state->watches().saveMomentWatchBackup(file)));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), "Saved 0 Moment Watches to \u201Cbackup.json\u201D.");

    const auto a = watch("A", {});
    load({a});
    ASSERT_TRUE(await(m_state->watches().saveMomentWatchBackup(file)));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), "Saved 1 Moment Watch to \u201Cbackup.json\u201D.");
    // The file holds A, and A is still loaded, so the restore creates nothing and counts it as
    // already here.
    ASSERT_TRUE(await(m_state->watches().restoreMomentWatchBackup(file)));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), "Restored 0 Moment Watches. 1 was already here.");

    // The text breaks off within a key, so it cannot be parsed. The temporary stream is closed at
    // the end of the statement, which puts the text on disk before the restore reads it. A file
    // that is not there gets a different message from a truncated one.
    std::ofstream(m_folder / "truncated.json") << "{\"formatVersion\": 1, \"kind\": \"momentWatches\", \"pay";
    ASSERT_TRUE(await(m_state->watches().restoreMomentWatchBackup(m_folder / "truncated.json")));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(),
              (TovrinBackupError{TovrinBackupErrorCase::unreadable, TovrinBackupKind::momentWatches}.message()));
    ASSERT_TRUE(await(m_state->watches().restoreMomentWatchBackup(m_folder / "missing.json")));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), kMomentWatchRestoreIncompleteMessage);

    // The watch restored before a failed create stays; the message says so.
    const std::string two = encodeMomentWatchBackup({watch("B", {}), watch("C", {})}, std::chrono::system_clock::now());
    std::ofstream(m_folder / "two.json") << two;
    int creates = 0;
    m_ops->autoStore = [&](const test::ScriptedWatchOperations::StoreCall& call) {
        // The first create succeeds and the second fails. A was there already and B stays, which
        // makes the 2 watches counted at the end; C is missing.
        if (call.name == "create" && ++creates == 2) return std::make_exception_ptr(std::runtime_error("disk full"));
        return std::exception_ptr();
    };
    ASSERT_TRUE(await(m_state->watches().restoreMomentWatchBackup(m_folder / "two.json")));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), kMomentWatchRestoreIncompleteMessage);
    EXPECT_EQ(m_watches->orderedIDs().size(), 2u);
}

TEST_F(AppStateMomentWatchesTest, TheSavedCountIsThatOfTheDefinitionsInTheFile) {
    const auto a = watch("A", {});
    const auto b = watch("B", {});
    load({a, b});
    const URL file = m_folder / "two.json";
    ASSERT_TRUE(await(m_state->watches().saveMomentWatchBackup(file)));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), "Saved 2 Moment Watches to \u201Ctwo.json\u201D.");
    std::ostringstream text;
    // Reads the saved file back, so the number in the message is checked against the definitions
    // really written and not just against the controller.
    text << std::ifstream(file).rdbuf();
    const auto decoded = decodeMomentWatchBackup(text.str());
    ASSERT_TRUE(decoded.payload);
    EXPECT_EQ(decoded.payload->size(), 2u);

    // A deleted watch leaves both its state and the file's count.
    ASSERT_TRUE(await(m_state->watches().deleteMomentWatch(a.id())));
    // Saved to the same path again: the message now counts 1, the watches that remain, and not
    // those of the earlier save.
    ASSERT_TRUE(await(m_state->watches().saveMomentWatchBackup(file)));
    EXPECT_EQ(m_state->watches().momentWatchBackupMessage(), "Saved 1 Moment Watch to \u201Ctwo.json\u201D.");
}

// ---- Export and merge planning

TEST_F(AppStateMomentWatchesTest, PlanningKeepsOrdersRefusesEmptyMomentsAndPassesImages) {
    const std::string v = media("v.mov");
    const std::string img = media("p.jpg");
    const std::string doc = media("d.md");
    const MomentMatch late = momentOf(v, 5, 6, {3});
    const MomentMatch early = momentOf(v, 1, 2, {1});
    const MomentMatch sameStartB = momentOf(v, 1, 2, {1, 4});
    const MomentMatch zero = momentOf(v, 3, 3);
    const MomentMatch picture = momentOf(img, 0, 0);
    const MomentMatch document = momentOf(doc, 0, 1);
    // The group is listed out of start order on purpose, with a zero-length Moment at its end, so
    // that sorting by start and keeping the list order give different results.
    const MomentWatchSourceGroup video{v, m_media.string(), {late, sameStartB, early, zero}};
    const MomentWatchSourceGroup images{img, m_media.string(), {picture}};

    // Played in start order (then evidence), exported in list order.
    const auto played = MomentWatchesState::playableSourceRanges({video, images}, setOf({late, early, sameStartB}));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].ranges, (std::vector<ClipRange>{{1, 2}, {1, 2}, {5, 6}}));
    EXPECT_EQ(MomentWatchesState::sourceClipRanges(video, setOf({sameStartB, early}))->ranges.size(), 2u);
    // The same kind of selection for an export keeps late before early. The picture is selected
    // too but has no range to cut, so one source remains.
    const auto exported = MomentWatchesState::exportSourceRanges({late, early, picture}, setOf({late, early, picture}));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].ranges, (std::vector<ClipRange>{{5, 6}, {1, 2}}));

    struct Selection {
        std::vector<MomentMatch> selected;
        bool actionable;
    };
    // An empty selection counts as actionable, and so does a picture although its interval is 0 to
    // 0. A zero-length Moment of a video makes the whole selection unactionable, even beside the
    // valid `late`, and so does a document.
    const std::vector<Selection> selections{
        {{}, true}, {{picture}, true}, {{late, picture}, true}, {{late, zero}, false}, {{document}, false}};
    const std::vector<MomentMatch> everything{late, early, zero, picture, document};
    for (const Selection& s : selections)
        EXPECT_EQ(MomentWatchesState::isMomentSelectionActionable(everything, setOf(s.selected)), s.actionable);
    // One zero-length Moment refuses the source entirely; `late` is not played without it.
    EXPECT_THAT(MomentWatchesState::playableSourceRanges({video}, setOf({late, zero})), IsEmpty());
    EXPECT_THAT(MomentWatchesState::exportSourceRanges(everything, setOf({picture})), IsEmpty());
    // The same group is passed twice and the image is still listed once.
    EXPECT_THAT(MomentWatchesState::selectedImageURLs({images, images}, setOf({picture})), ElementsAre(URL(img)));
    // `nullopt` as the selection means the whole group. The images have no clip ranges to give,
    // and in the video group the zero-length Moment is then included and refuses the rest.
    EXPECT_EQ(MomentWatchesState::sourceClipRanges(images, std::nullopt), std::nullopt);
    EXPECT_EQ(MomentWatchesState::sourceClipRanges(video, std::nullopt), std::nullopt) << "the zero-length Moment";
}

TEST_F(AppStateMomentWatchesTest, ExportAndMergeOfTheShownWatchReachTheServiceOrRefuse) {
    const std::string v = media("v.mov");
    const std::string gone = media("gone.mov");
    const std::string img = media("p.jpg");
    MomentMatch whole = momentOf(v, 0, 10);
    whole.taggedExtent = UserTagExtent::wholeFile();
    const MomentMatch clip = momentOf(v, 2, 3);
    const MomentMatch lost = momentOf(gone, 1, 2);
    const MomentMatch lostToo = momentOf(gone, 4, 5);
    const MomentMatch picture = momentOf(img, 0, 0);
    // The file does exist on disk, since `media` wrote it. It counts as unavailable because the
    // scripted operations report it missing, and the ASSERT below checks that the controller noted
    // this.
    m_ops->missingMedia = {gone};
    const auto a = watch("A", {whole, clip, lost, lostToo, picture});
    load({a});
    show(a);
    const MomentWatchSourceGroup video{v, m_media.string(), {whole, clip}};
    const MomentWatchSourceGroup unreachable{gone, m_media.string(), {lost, lostToo}};
    const MomentWatchSourceGroup images{img, m_media.string(), {picture}};
    ASSERT_TRUE(m_watches->state(a.id())->unreachableMediaPaths.contains(gone));

    // Nothing selected: neither export nor merge.
    m_state->watches().exportWatchMoments({}, false);
    m_state->watches().mergeWatchMoments({video, images}, {}, false);
    EXPECT_THAT(m_exports->log, IsEmpty());
    EXPECT_EQ(m_state->merge().pendingMergeReview(), std::nullopt);

    // One source merged whole, singular text; several selected, plural text.
    m_state->watches().mergeMomentSource(unreachable, {}, false);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "The source media is unavailable.\n\nCode: TVR-WAT-0004");
    m_state->watches().selectMoments({clip.id(), lost.id()});
    m_state->watches().mergeWatchMoments({video, unreachable}, {}, false);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              "One or more selected source files are unavailable.\n\nCode: TVR-WAT-0004");
    // One reachable clip was selected as well, but a single unavailable source stops the whole
    // merge and no review opens.
    EXPECT_EQ(m_state->merge().pendingMergeReview(), std::nullopt);

    // A whole-file tag's Moment reaches the merge as its range and as a whole file; images as stills.
    m_state->watches().selectMoments({whole.id(), picture.id()});
    m_state->watches().mergeWatchMoments({video, images}, {}, true);
    ASSERT_TRUE(m_state->merge().pendingMergeReview());
    EXPECT_EQ(m_state->merge().pendingMergeReview()->composition.query, "budget");
    EXPECT_TRUE(m_state->merge().pendingMergeReview()->composition.forceAsk);

    m_state->watches().selectMoments({clip.id(), picture.id()});
    m_state->watches().exportWatchMoments({}, false);
    ASSERT_EQ(m_exports->selections.size(), 1u);
    // The export carries the selected clip alone: the picture has no range, and the unselected
    // Moment from 0 to 10 is left out.
    EXPECT_EQ(m_exports->selections[0], (std::vector<SourceClipRanges>{{v, {{2, 3}}}}));
    EXPECT_EQ(m_exports->queries[0], "budget");

    // The Moment is built anew for the selection and for the group, so this relies on equal path
    // and times giving equal ids. The file is a document, which a merge cannot take.
    m_state->watches().selectMoments({momentOf(media("d.md"), 0, 1).id()});
    m_state->watches().mergeWatchMoments(
        {MomentWatchSourceGroup{media("d.md"), m_media.string(), {momentOf(media("d.md"), 0, 1)}}}, {}, false);
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), MomentWatchesState::kUnmergeableMomentsMessage);
}

// ---- What the tag commands act on

TEST_F(AppStateMomentWatchesTest, TagCommandsActOnTheSelectedMomentsInMatchOrder) {
    MomentMatch tagged = momentOf(media("b.m4a"), 4, 6);
    // The tagged extent is wider than the match, 3.5 to 6.5 against 4 to 6, so the result shows
    // which of the two was used.
    tagged.taggedExtent = UserTagExtent::range(MomentInterval(3.5, 6.5));
    const auto talk = watch("Talk", {momentOf(media("a.m4a"), 0, 2), tagged, momentOf(media("c.m4a"), 1, 3)});
    load({talk});
    show(talk);
    const auto& matches = matchesOf(talk);
    ASSERT_EQ(matches.size(), 3u);

    // Showing the watch has set a focus, so the selection is emptied by hand. The tag commands
    // then get nothing and do not fall back to the focused Moment or the whole watch.
    m_state->watches().setSelectedMomentIDs({});
    EXPECT_THAT(m_state->tags().currentTagSelections(), IsEmpty()) << "no Moment selected";
    // Selected last to first, listed in match order: the range, else the tagged extent.
    m_state->watches().setSelectedMomentIDs({matches[1].id(), matches[0].id()});
    // The first match has no tagged extent and gives its own interval, 0 to 2; the second gives
    // 3.5 to 6.5. The third is not selected and does not appear.
    EXPECT_EQ(m_state->tags().currentTagSelections(),
              (std::vector<UserTagSelection>{{matches[0].mediaPath, UserTagExtent::range(matches[0].interval)},
                                             {matches[1].mediaPath, UserTagExtent::range(MomentInterval(3.5, 6.5))}}));
}

}  // namespace
}  // namespace tovrin::moment_watches_test
