// Live updates of the browsed folder: the deadline rule as the worked timing
// examples state it, the schedule on a virtual clock, the pass over a real
// temporary folder with the real catalogue and merge (renames, removals, the
// viewer's protected item, a vanished folder), the watch revival after its
// stream fails, and the chained live enrichment.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_values.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/library/asset_change_source.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

namespace tovrin::live_updates_test {
namespace {

using namespace std::chrono_literals;
using ns = std::chrono::nanoseconds;
using URL = AppState::URL;

// Goes through whole milliseconds, so a decimal such as 3.3 becomes exactly 3300 ms and can be
// compared for equality. A direct conversion to nanoseconds could miss by a rounding error.
ns at(double seconds) { return std::chrono::milliseconds(std::llround(seconds * 1000)); }

// The expected values follow one rule: 0.3 s after the latest request, but no later than 2 s after
// the burst began, and then no earlier than 1 s after the last pass. For the late second burst
// that is 4.0 + 0.3 = 4.3, cut to 2.1 + 2 = 4.1, which is already beyond 2.0 + 1 = 3.0. For the
// request after a pass, 10.7 is raised to 11.0.
TEST(LiveUpdateDeadline, TheWorkedTimingExamples) {
    const LiveUpdateTiming timing;
    struct Case {
        const char* name;
        // The time of the latest request. In every row it equals now, so each case asks for the
        // deadline at the moment a request arrives.
        double requested;
        std::optional<double> burstStart, lastPass;
        double now;
        double deadline;
    };
    const Case cases[] = {
        // Requests at 0, 0.1 and 0.2 s with no earlier pass: one pass at 0.5 s.
        {"three quick requests", 0.2, 0.0, std::nullopt, 0.2, 0.5},
        // Requests every 0.1 s: the burst's longest wait gives the first pass at 2 s ...
        {"endless burst, first", 1.9, 0.0, std::nullopt, 1.9, 2.0},
        // ... the next burst starts at 2.1 s: at 3 s (minimum interval) the quiet never comes, 4.1 s.
        {"endless burst, second", 3.0, 2.1, 2.0, 3.0, 3.3},
        {"endless burst, second, late", 4.0, 2.1, 2.0, 4.0, 4.1},
        {"endless burst, third", 6.1, 4.2, 4.1, 6.1, 6.2},
        // A single request 0.4 s after a pass started: 1 s after that start.
        {"request after a pass", 10.4, std::nullopt, 10.0, 10.4, 11.0},
        // The last pass of the previous folder still holds the first pass in the next.
        {"first pass after a stop", 20.5, 20.5, 20.0, 20.5, 21.0},
        {"long after the last pass", 40.0, 40.0, 20.0, 40.0, 40.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing time has to stay missing: zero is a real burst start in the first rows, so it
        // cannot stand for none.
        const auto burst = c.burstStart ? std::optional<ns>(at(*c.burstStart)) : std::nullopt;
        const auto last = c.lastPass ? std::optional<ns>(at(*c.lastPass)) : std::nullopt;
        EXPECT_EQ(BrowserState::liveUpdateDeadline(timing, at(c.requested), burst, last, at(c.now)), at(c.deadline));
    }
}

// A change source the test feeds: each stream it opens, its continuation kept.
class ScriptedChangeSource final : public AssetChangeSource {
public:
    explicit ScriptedChangeSource(bool failsOnOpen = false) : m_failsOnOpen(failsOnOpen) {}
    AssetChangeSequence changes(const std::vector<std::filesystem::path>& roots, std::uint64_t) override {
        // The roots are recorded before the failure is decided, so a test can count attempts to
        // watch even when no stream comes of them. The second argument plays no part in this
        // source.
        opened.push_back(roots);
        if (m_failsOnOpen)
            return AssetChangeSequence::failing(std::make_exception_ptr(
                FSEventsChangeSourceError(FSEventsChangeSourceError::Kind::streamCreationFailed)));
        auto [sequence, continuation] = AssetChangeSequence::makeStream();
        streams.push_back(continuation);
        // The move has to be written out, because a name from a structured binding is not moved
        // implicitly on return.
        return std::move(sequence);
    }
    // A change of one path, as the browser's source reports it.
    void emitChange(const std::filesystem::path& path) {
        // Feeds the stream opened last, so a watch must have been opened successfully before: with
        // no stream, back() has nothing to refer to.
        AssetChangeBatch batch;
        batch.changedPaths.insert(path.string());
        streams.back()->yield(std::move(batch));
    }
    // Counts every attempt, while streams grows only on success. With a failing source the two
    // differ in length.
    std::vector<std::vector<std::filesystem::path>> opened;
    std::vector<std::shared_ptr<AssetChangeContinuation>> streams;

private:
    bool m_failsOnOpen;
};

class AppStateLiveUpdatesTest : public ::testing::Test {
protected:
    AppStateLiveUpdatesTest() {
        // Three files exist before any state is made, so each first listing has a.mov, b.mov and
        // c.mov, and b.mov has a neighbour on both sides.
        std::filesystem::create_directories(m_dir);
        for (const char* name : {"a.mov", "b.mov", "c.mov"}) touch(name);
    }
    ~AppStateLiveUpdatesTest() override {
        // Ends the streams of the source in use at the end of the test, so nothing is left waiting
        // for a further batch.
        for (auto& stream : m_source->streams) stream->finish();
    }
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // call returns. An existing file is truncated and rewritten under the same name.
    void touch(const std::string& name) { std::ofstream(m_dir / name) << name; }
    // The clock and the delay timer come from the same virtual clock, so advancing it moves the
    // time read and the waits that depend on it together. The source is taken at the time of the
    // call, so a test that replaces it must do so first.
    std::unique_ptr<AppState> makeState() {
        AppState::Inputs inputs = m_services.inputs;
        inputs.browsedFolderChangeSource = m_source;
        inputs.continuousClock = [this] { return m_clock.now(); };
        inputs.delayTimer = m_clock.timer();
        return std::make_unique<AppState>(inputs);
    }
    void load(AppState& state) {
        auto loaded = state.browserListing().loadFolder(m_dir);
        // The waits run the Qt event loop in real time, up to the shared limit. The virtual clock
        // stands still meanwhile, so loading a folder does not bring a scheduled pass closer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loaded.result(), FolderLoadOutcome::loaded);
        // The enrichment gives the listed items the file identifiers renames are told by.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !state.browserListing().isEnrichingMetadata(); }, test::eventWaitMs()));
    }
    // Runs a pass directly and not through a request, so neither the quiet period nor the minimum
    // interval applies and the clock need not move. The enrichment of added files may still be
    // running when it returns.
    void pass(AppState& state) {
        auto done = state.browser().performLiveUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, test::eventWaitMs()));
    }
    // Keeps the order of the listing, so comparing the result also checks how a pass sorted new
    // and renamed files in.
    std::vector<std::string> names(const AppState& state) const {
        std::vector<std::string> out;
        for (const FileItem& item : state.browserListing().folderSnapshot().items) out.push_back(item.displayName);
        return out;
    }
    // Walks a set, so the names come in path order and not in the order of selection. Expected
    // lists have to be written that way.
    static std::vector<std::string> names(const std::set<URL>& ids) {
        std::vector<std::string> out;
        for (const URL& id : ids) out.push_back(id.filename().string());
        return out;
    }
    URL id(const char* name) const { return m_dir / name; }

    test::TempFolder m_temp;
    // The browsed folder is a subfolder of its own beside the support and config folders, so files
    // the services write do not turn up in the listing.
    std::filesystem::path m_dir = m_temp / "Shown";
    test::AppStateServices m_services{m_temp / "support", m_temp / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<ScriptedChangeSource> m_source = std::make_shared<ScriptedChangeSource>();
    VirtualContinuousClock m_clock;
};

TEST_F(AppStateLiveUpdatesTest, ThreeQuickRequestsGiveOnePassAfterTheQuietPeriod) {
    auto state = makeState();
    for (int i = 0; i < 3; ++i) {
        state->browser().requestLiveUpdate();
        // Lets work queued by the request run before time moves on. The requests fall at 0, 0.1
        // and 0.2 s, and the loop leaves the clock at 0.3 s.
        QCoreApplication::processEvents();
        m_clock.advance(100ms);
    }
    EXPECT_EQ(state->browser().lastLiveUpdateAt(), std::nullopt);
    // Brings the clock to 0.499 s, one millisecond short of the last request plus the quiet period
    // of 0.3 s. The next step reaches 0.5 s exactly, so a pass that came early or late would show.
    m_clock.advance(199ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->browser().lastLiveUpdateAt(), std::nullopt);
    m_clock.advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->browser().lastLiveUpdateAt(), at(0.5));
    // The pass consumes the request, so the next one starts a new burst.
    EXPECT_EQ(state->browser().liveUpdateRequestedAt(), std::nullopt);
}

TEST_F(AppStateLiveUpdatesTest, ALoadWatchesItsFolderOnceAndARelevantBatchRequestsAPass) {
    auto state = makeState();
    load(*state);
    load(*state);
    ASSERT_TRUE(state->browser().browsedFolderWatch());
    EXPECT_EQ(m_source->opened.size(), 1u);  // the same folder keeps its watch
    // The hidden file goes first, and the wait below is for a request that the batch for d.mov is
    // enough to cause.
    m_source->emitChange(m_dir / ".hidden");
    m_source->emitChange(m_dir / "d.mov");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->browser().liveUpdateRequestedAt().has_value(); }, test::eventWaitMs()));
    // The clock has not moved since the batches were sent, so the times must be equal. For the
    // same reason the pass is not due yet and cannot have cleared the request.
    EXPECT_EQ(state->browser().liveUpdateRequestedAt(), m_clock.now());
}

TEST_F(AppStateLiveUpdatesTest, AWatchWhoseStreamFailsIsForgottenAndTheNextLoadWatchesAgain) {
    // Replaced before makeState(), which hands the pointer to the state. A later swap would leave
    // the state with the first source.
    m_source = std::make_shared<ScriptedChangeSource>(true);
    auto state = makeState();
    load(*state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->browser().browsedFolderWatch(); }, test::eventWaitMs()));
    load(*state);
    // With a healthy stream a second load of the same folder opens nothing new. Here the failed
    // watch was dropped, so the second load tries again.
    EXPECT_EQ(m_source->opened.size(), 2u);
}

TEST_F(AppStateLiveUpdatesTest, AWatchWhoseStreamEndsAfterABatchIsForgottenToo) {
    auto state = makeState();
    load(*state);
    m_source->emitChange(m_dir / "d.mov");
    // Follows the batch without running events in between, so the end can already be waiting when
    // the batch is read. The batch must still count.
    m_source->streams.back()->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->browser().browsedFolderWatch(); }, test::eventWaitMs()));
    EXPECT_TRUE(state->browser().liveUpdateRequestedAt());  // the request runs out
}

TEST_F(AppStateLiveUpdatesTest, ARenamedSelectionFollowsItsFileAndAddedFilesAreEnriched) {
    auto state = makeState();
    load(*state);
    state->browserSelection().updateBrowserSelection(state->browserListing().folderSnapshot().items[1], {id("b.mov")},
                                                     {});
    ASSERT_EQ(state->browserSelection().browserSelectionAnchorID(), id("b.mov"));
    std::filesystem::rename(m_dir / "b.mov", m_dir / "b2.mov");
    touch("d.mov");
    // Set up before the pass, because the patch is announced by a signal and one sent before the
    // spy existed would be missed.
    QSignalSpy patches(&state->browser(), &BrowserState::liveEnrichmentPatched);
    pass(*state);
    EXPECT_EQ(names(*state), (std::vector<std::string>{"a.mov", "b2.mov", "c.mov", "d.mov"}));
    // Selection, focus and anchor are kept separately and each has to move to the new name. An
    // anchor left on b.mov would name an item that is no longer listed.
    EXPECT_EQ(names(state->browserSelection().selectedItemIDs()), std::vector<std::string>{"b2.mov"});
    EXPECT_EQ(state->browserSelection().selectedItemID(), id("b2.mov"));
    EXPECT_EQ(state->browserSelection().browserSelectionAnchorID(), id("b2.mov"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return patches.count() > 0; }, test::eventWaitMs()));
    for (const FileItem& item : state->browserListing().folderSnapshot().items)
        if (item.displayName == "d.mov") { EXPECT_EQ(item.metadataState, MetadataLoadState::enriched); }
}

// ext4 hands a freed inode to the next file at once: a delete and a create
// inside one pass then share the identity renames are told by, and the merge
// reports a rename (the selection follows to the new name). Recorded as it is.
TEST_F(AppStateLiveUpdatesTest, ADeleteAndCreateThatReuseTheInodeReadAsARename) {
    auto state = makeState();
    load(*state);
    state->browserSelection().updateBrowserSelection(state->browserListing().folderSnapshot().items[1], {id("b.mov")},
                                                     {});
    // Gives 0 when the file cannot be read. The number has to be taken from b.mov before it is
    // deleted, as it cannot be asked for afterwards.
    const auto inode = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode(m_dir / "b.mov");
    std::filesystem::remove(m_dir / "b.mov");
    touch("e.mov");
    // Whether the number is reused is up to the file system, so the test looks at what happened
    // and then holds the merge to the matching result.
    const bool reused = inode(m_dir / "e.mov") == before;
    std::vector<LiveFolderMerge::Result> merges;
    QObject::connect(&state->browser(), &BrowserState::liveFolderMergeApplied, state.get(),
                     [&](const LiveFolderMerge::Result& merged) { merges.push_back(merged); });
    pass(*state);
    ASSERT_EQ(merges.size(), 1u);
    const LiveFolderMerge::Result& result = merges.front();
    if (reused) {
        EXPECT_EQ(result.renamed, (std::map<std::filesystem::path, std::filesystem::path>{{id("b.mov"), id("e.mov")}}));
        EXPECT_EQ(state->browserSelection().selectedItemID(), id("e.mov"));
    } else {
        EXPECT_EQ(result.removed, std::vector<std::filesystem::path>{id("b.mov")});
        EXPECT_EQ(result.added, std::vector<std::filesystem::path>{id("e.mov")});
        EXPECT_EQ(state->browserSelection().selectedItemID(), id("c.mov"));  // the neighbour at b's place
    }
}

TEST_F(AppStateLiveUpdatesTest, RemovalsMoveTheFocusToANeighbourOrAnotherSelectedFile) {
    struct Case {
        const char* name;
        std::vector<const char*> selected;
        const char* focus;
        const char* removed;
        std::vector<std::string> selectedAfter;
        std::optional<std::string> focusAfter;
    };
    // The focus goes to the next file in the list, or to the previous one when there is none:
    // removing b.mov gives c.mov, removing c.mov gives b.mov. If other files are still selected,
    // one of them is preferred to an unselected neighbour, here the first in order, a.mov.
    const Case cases[] = {
        {"the only selected file: its neighbour", {"b.mov"}, "b.mov", "b.mov", {"c.mov"}, "c.mov"},
        {"the last file: the new last", {"c.mov"}, "c.mov", "c.mov", {"b.mov"}, "b.mov"},
        {"the focused of three: the first other", {"a.mov", "b.mov", "c.mov"}, "b.mov", "b.mov", {"a.mov", "c.mov"}, "a.mov"},
        {"an unfocused one: the focus stays", {"a.mov", "b.mov"}, "b.mov", "a.mov", {"b.mov"}, "b.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder and each deletes a file, so the full set is restored before
        // the next state lists it.
        for (const char* name : {"a.mov", "b.mov", "c.mov"}) touch(name);
        auto state = makeState();
        load(*state);
        std::vector<URL> ordered;
        for (const char* name : c.selected) ordered.push_back(id(name));
        // Sets the selected files without a focus, so the focus can then be placed on any one of
        // them. The name in the case must be in the listing, because the search result is used
        // directly.
        state->browserSelection().applyHostSelection(std::set<URL>(ordered.begin(), ordered.end()), std::nullopt);
        state->browserSelection().focusBrowserItem(
            *std::find_if(state->browserListing().folderSnapshot().items.begin(),
                          state->browserListing().folderSnapshot().items.end(),
                          [&](const FileItem& item) { return item.displayName == c.focus; }));
        std::filesystem::remove(m_dir / c.removed);
        pass(*state);
        EXPECT_EQ(names(state->browserSelection().selectedItemIDs()), c.selectedAfter);
        EXPECT_EQ(state->browserSelection().selectedItemID()
                      ? std::optional<std::string>(state->browserSelection().selectedItemID()->filename().string())
                      : std::nullopt,
                  c.focusAfter);
    }
}

TEST_F(AppStateLiveUpdatesTest, TheFileOpenInAViewerStaysUntilTheBrowserIsShownAgain) {
    auto state = makeState();
    load(*state);
    state->browserSelection().updateBrowserSelection(state->browserListing().folderSnapshot().items[1], {id("b.mov")},
                                                     {});
    // From here on the selected b.mov counts as open in a viewer. A pass may not take it out of
    // the list, although it is gone from disk, and notes the owed work instead.
    state->browserPresentation().setViewerMode(ViewerMode::video);
    std::filesystem::remove(m_dir / "b.mov");
    pass(*state);
    EXPECT_EQ(names(*state), (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
    EXPECT_TRUE(state->browser().hasDeferredLiveUpdate());

    state->browserPresentation().setViewerMode(ViewerMode::browser);  // asks for the owed pass
    // Cleared as soon as the browser returns, before any pass has run: the debt has become an
    // ordinary request with its own deadline.
    EXPECT_FALSE(state->browser().hasDeferredLiveUpdate());
    QCoreApplication::processEvents();
    // Two seconds is beyond both the 0.3 s quiet period and the 1 s minimum interval, so the pass
    // is due whichever of them decides.
    m_clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->browserListing().folderSnapshot().items.size() == 2; },
                                test::eventWaitMs()));
    EXPECT_EQ(state->browserSelection().selectedItemID(), id("c.mov"));
}

TEST_F(AppStateLiveUpdatesTest, AVanishedFolderReloadsInTheBrowserAndWaitsInAViewer) {
    auto state = makeState();
    load(*state);
    state->browserPresentation().setViewerMode(ViewerMode::video);
    std::filesystem::remove_all(m_dir);
    pass(*state);
    EXPECT_TRUE(state->browser().hasDeferredLiveUpdate());
    // With a viewer open the missing folder is only remembered. A failure shown now would disturb
    // the viewer, so it appears after the return to the browser, through a reload.
    EXPECT_FALSE(state->browserListing().folderLoadFailure());

    state->browserPresentation().setViewerMode(ViewerMode::browser);
    QCoreApplication::processEvents();
    m_clock.advance(2s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->browserListing().folderLoadFailure().has_value(); }, test::eventWaitMs()));
}

TEST_F(AppStateLiveUpdatesTest, LiveEnrichmentsPatchInTheOrderOfTheirPassesAndAStaleOneNotAtAll) {
    // Adds 30 files to the three of the fixture, so the listing has 33.
    for (int i = 0; i < 30; ++i) touch("n" + std::to_string(100 + i) + ".mov");
    auto state = makeState();
    load(*state);
    const std::vector<FileItem> items = state->browserListing().folderSnapshot().items;  // 33 files
    std::vector<std::pair<qsizetype, qint64>> patches;
    QObject::connect(&state->browser(), &BrowserState::liveEnrichmentPatched, state.get(),
                     [&](qsizetype size, qint64 generation) { patches.emplace_back(size, generation); });
    const std::int64_t generation = state->browserListing().loadGeneration();
    // The first call covers 30 files, the second the remaining 3. Patches come in groups of at
    // most 24, so the expected sizes are 24 and 6 for the first and 3 for the second. The second
    // must wait for the first, although it has far less to do.
    state->browser().startLiveEnrichment(std::vector<FileItem>(items.begin(), items.begin() + 30), generation);
    state->browser().startLiveEnrichment(std::vector<FileItem>(items.begin() + 30, items.end()), generation);
    ASSERT_TRUE(QTest::qWaitFor([&] { return patches.size() == 3; }, test::eventWaitMs()));
    EXPECT_EQ(patches, (std::vector<std::pair<qsizetype, qint64>>{{24, generation}, {6, generation}, {3, generation}}));

    // Started under an older generation: it runs, patches nothing, finishes nothing.
    patches.clear();
    // One generation behind the listing, as if a new load had begun since. Its results belong to
    // an outdated list and must not be patched into the current one.
    state->browser().startLiveEnrichment(items, generation - 1);
    state->browser().startLiveEnrichment({}, generation);  // waits for it, then closes with nothing to patch
    // Waiting for the outstanding count to reach zero shows that the stale run still gives its
    // place back and does not block the chain.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->browser().enrichmentWorkOutstanding() == 0; }, test::eventWaitMs()));
    QTest::qWait(20);  // a short period: no late patch
    EXPECT_TRUE(patches.empty());
}

TEST_F(AppStateLiveUpdatesTest, APassWhileALoadRunsAsksAgainLater) {
    auto state = makeState();
    load(*state);
    // The flag is set by hand and no load is running, so nothing but the test ends this condition.
    state->browserListing().setLoadingFolder(true);
    auto done = state->browser().performLiveUpdate();
    QCoreApplication::processEvents();
    // The pass neither fails nor lists the folder while the flag is set. It waits on the virtual
    // clock, so it stays open until the time is advanced.
    EXPECT_FALSE(done.isFinished());
    m_clock.advance(250ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, test::eventWaitMs()));
    // The load still counts as running, so the pass ends by leaving a new request behind. Its
    // deadline lies ahead on a clock that no longer moves, so the request is still there to be
    // read.
    EXPECT_TRUE(state->browser().liveUpdateRequestedAt());
    state->browserListing().setLoadingFolder(false);
}

}  // namespace
}  // namespace tovrin::live_updates_test
