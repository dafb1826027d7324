// Files handed in from outside and viewers waiting on cloud files, over a
// real folder tree: the dispatch by what the URLs are, the folder behind a
// single file reconciled (and dropped when the user moved on), closing such a
// viewer, every interval ended; retrieval through a scripted coordinator; and
// the type facts' lookup order and recording rule.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/externalopen/external_open_performance.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/held_listing_catalog.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_file_access_backend.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <functional>
#include <map>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = FileAvailabilityFailureReason;
using Scripted = test::ScriptedFileAccessBackend;

// What a missing location leaves: its failure naming the path, with the report's code.
std::string unavailableText(const fs::path& url) {
    // Compared whole against the app's message, so the curly quotes, the blank line and the code
    // line all have to match. For a missing gone.mov the full path stands between the quotes, not
    // just the file name.
    return "The requested item \u201C" + url.string() + "\u201D could not be found.\n\nCode: TVR-APP-0003";
}

// The external-open intervals traced while it lives. It can hold the
// thread that begins a named interval until the test lets it go, so a test
// acts while that stage runs.
class ExternalOpenIntervals final : public TraceSink {
public:
    // Takes the process-wide sink's place for as long as the object lives and remembers the one it
    // displaced. That one isn't owned and isn't forwarded to. With two alive at once, the later
    // has to be destroyed first, or the wrong sink is put back.
    ExternalOpenIntervals() : m_previous(detail::g_processTraceSink.exchange(this)) {}
    ~ExternalOpenIntervals() override { detail::g_processTraceSink.store(m_previous); }
    // Runs on whichever thread emits the event, so a hold stops that thread and nothing else. The
    // held stage must therefore run off the test's own thread, as otherwise the test could never
    // reach letGo().
    void record(const TraceEvent& event) override {
        // Stored before the hold is considered, so while the thread is stopped open() already
        // counts the interval as running and begun() already names it.
        m_sink->record(event);
        if (event.phase != 'b') return;
        std::unique_lock lock(m_mutex);
        if (!m_holdAt || *m_holdAt != event.name) return;
        // A hold is used up by the first match. Later intervals of the same name pass through
        // until holdAt() is called again.
        m_holdAt.reset();
        m_held = true;
        m_changed.notify_all();
        // Waiting gives up the mutex, which lets isHeld() and letGo() in from the test thread. The
        // predicate keeps a spurious wake-up from letting the stage run early.
        m_changed.wait(lock, [&] { return !m_held; });
    }
    // Arms the hold for the next interval that begins under this name, so call it before starting
    // the work. An interval already begun isn't stopped.
    void holdAt(std::string name) {
        std::lock_guard lock(m_mutex);
        m_holdAt = std::move(name);
    }
    // Meant to be polled: once true, the stage has begun and stands still, and whatever the test
    // does next falls between its start and its result.
    bool isHeld() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    // Releases a thread that is stopped now. It doesn't disarm a name that hasn't been reached
    // yet, so wait for isHeld() first.
    void letGo() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Name -> begun minus ended, and the names begun, in order.
    std::map<std::string, int> open() const {
        // A phase other than 'b' counts as an end: two begins and one end leave 1, a finished
        // interval stays in the map at 0. Indexing the result with a name never traced also gives
        // 0.
        std::map<std::string, int> balance;
        for (const TraceEvent& event : events()) balance[event.name] += event.phase == 'b' ? 1 : -1;
        return balance;
    }
    std::vector<std::string> begun() const {
        std::vector<std::string> names;
        for (const TraceEvent& event : events())
            if (event.phase == 'b') names.push_back(event.name);
        return names;
    }
    // A negative balance counts as open too. It arises when clear() falls between a begin and its
    // end, so clear only once everything has settled.
    bool anyOpen() const {
        for (const auto& [name, count] : open())
            if (count != 0) return true;
        return false;
    }
    // Stays true after the interval has ended, until clear(). To ask whether a stage is running at
    // this moment, look at open() instead.
    bool hasBegun(const std::string& name) const {
        const auto names = begun();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Forgets the recorded events but leaves an armed or active hold as it is.
    void clear() { m_sink->clear(); }

private:
    // Keeps the external-open category alone, so other work traced in the process neither shows up
    // in begun() nor keeps anyOpen() true. The hold in record() compares names without regard to
    // category.
    std::vector<TraceEvent> events() const {
        std::vector<TraceEvent> mine;
        for (TraceEvent& event : m_sink->events())
            if (event.category == ExternalOpenPerformance::kCategory) mine.push_back(std::move(event));
        return mine;
    }
    std::shared_ptr<MemoryTraceSink> m_sink = std::make_shared<MemoryTraceSink>();
    TraceSink* m_previous;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_holdAt;  // guarded by m_mutex
    bool m_held = false;                  // guarded by m_mutex
};

// Two folders: "Here" (being browsed) with a file of every kind, and
// "There"; a scripted coordinator and a catalogue that can hold listings.
class ExternalOpenTest : public ::testing::Test {
protected:
    // The order matters: the folders exist before they are listed, and the catalogue and
    // coordinator are in the inputs before makeState() builds the state from them. The closing
    // load makes Here the browsed folder at the start of each test.
    void SetUp() override {
        fs::create_directories(here());
        fs::create_directories(there());
        // A directory whose name marks it as a package, for the cases where opening it must be
        // refused rather than browsed.
        fs::create_directories(here() / "Old.photoslibrary");
        // Each file holds just its own name as text, so clip.mov is 8 bytes long. Nothing here is
        // decodable media, and a test must not depend on it being so.
        for (const char* name : {"a.jpg", "b.jpg", "clip.mov", "local.mov", "one.mp3", "doc.md", "blob.bin"})
            std::ofstream(here() / name) << name;
        // The companion that gives one.mp3 its transcript: the full file name, extension included,
        // with .transcript.json added.
        std::ofstream(here() / "one.mp3.transcript.json") << "{}";
        for (const char* name : {"x.mp3", "y.jpg"}) std::ofstream(there() / name) << name;
        // Built around the service already in the inputs, then put in its place. The wrapper has
        // to be made first, while the original is still there to be handed to it.
        m_catalog = std::make_shared<test::HeldListingCatalog>(m_services.inputs.fileCatalogService);
        m_services.inputs.fileCatalogService = m_catalog;
        m_services.inputs.fileAccess = std::make_shared<FileAccessCoordinator>(m_backend);
        m_state = m_services.makeState();
        m_state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
        load(here());
    }
    // A test that stops at a failed assertion may leave a listing held. Without the release,
    // settle() would wait for a load that cannot end and add a timeout to the real failure.
    void TearDown() override {
        m_catalog->release();
        settle();
    }

    AppState& state() { return *m_state; }
    fs::path here() const { return m_root / "Here"; }
    fs::path there() const { return m_root / "There"; }

    // Lists a folder and waits until its metadata enrichment is over as well. A failed ASSERT in
    // this and the other void helpers leaves the helper alone; the calling test carries on with
    // its next line.
    void load(const fs::path& folder) {
        QFuture<FolderLoadOutcome> loading = m_state->browserListing().loadFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loading.result(), FolderLoadOutcome::loaded);
        // The enrichment's own availability answers land before a case writes its own.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_state->browserListing().isEnrichingMetadata(); }, test::eventWaitMs()));
        QCoreApplication::processEvents();
    }
    // The future and the background steps after it (the reconciliation, the
    // enrichment's first answers) have run.
    void await(QFuture<void> future) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        settle();
    }
    // Waits until no external-open interval is running and no folder is loading. Both conditions
    // need the catalogue released: a listing still held keeps this waiting until the timeout.
    void settle() {
        QCoreApplication::processEvents();  // a close's queued return starts its load
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_intervals.anyOpen() && !m_state->browserListing().isLoadingFolder(); },
                            test::eventWaitMs()));
        QCoreApplication::processEvents();
    }
    // An empty string stands for no detached item, which lets the case tables state "none" without
    // an optional.
    std::string detachedName() const {
        const auto& item = m_state->viewers().detachedViewerItem();
        return item ? item->url.filename().string() : std::string();
    }
    // Compares by file name, leaving the folder out. This works because no name occurs in both
    // Here and There; a new fixture file should keep to that.
    std::set<std::string> selectedNames() const {
        std::set<std::string> names;
        for (const fs::path& id : m_state->browserSelection().selectedItemIDs()) names.insert(id.filename().string());
        return names;
    }
    // Empties the record as it reads, so a second call returns just what was called since the
    // first.
    std::vector<std::string> callNames() {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        m_calls.clear();
        return names;
    }
    // Looks in the snapshot of the folder now listed. Most callers dereference the result, so the
    // file has to lie in that folder when this is called.
    std::optional<FileItem> listed(const fs::path& url) const {
        return m_state->browserViewing().snapshotItemMatching(url);
    }

    test::TempFolder m_root;
    test::TempFolder m_stateFolder;
    // Declared before the services and the state, so it is destroyed after them and still receives
    // what they trace while being torn down.
    ExternalOpenIntervals m_intervals;
    // Support and config live in a temporary folder of their own, outside m_root, so files the
    // state writes there cannot appear in a listing the tests compare. m_stateFolder has to be
    // declared earlier because its path is used here.
    test::AppStateServices m_services{m_stateFolder / "support", m_stateFolder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<test::HeldListingCatalog> m_catalog;
    std::shared_ptr<test::ScriptedFileAccessBackend> m_backend = std::make_shared<test::ScriptedFileAccessBackend>();
    std::unique_ptr<AppState> m_state;
    std::vector<Json> m_calls;
};

// ---- Dispatch

TEST_F(ExternalOpenTest, DispatchTable) {
    // The expected state after one dispatch from Here. An empty detached name means no detached
    // item, and intervals lists the names in the order they begin.
    struct Case {
        const char* what;
        std::vector<fs::path> urls;
        ViewerMode mode;
        fs::path folder;
        std::set<std::string> selection;
        std::string detached;
        std::optional<std::string> message;
        std::vector<std::string> intervals;
    };
    // The detached item is prepared from the file itself, on its own interval.
    const std::vector<std::string> single = {"ExternalOpenDispatch", "ExternalItemPreparation",
                                             "ExternalParentReconciliation", "ExternalParentMatching"};
    // The count in the three-file row is three requested less the one opened, giving 2. It
    // includes b.jpg although that lies in the first file's own folder. In the row before it,
    // Here/. and Here must be taken for the same parent, or the files would be split in the same
    // way.
    const std::vector<Case> cases = {
        {"no URLs do nothing", {}, ViewerMode::browser, here(), {}, "", std::nullopt, {}},
        {"a folder is browsed", {there()}, ViewerMode::browser, there(), {}, "", std::nullopt, {"ExternalOpenDispatch"}},
        {"an image opens in its viewer, its folder listed behind it", {here() / "a.jpg"}, ViewerMode::image, here(),
         {"a.jpg"}, "a.jpg", std::nullopt, single},
        {"a video", {here() / "clip.mov"}, ViewerMode::video, here(), {"clip.mov"}, "clip.mov", std::nullopt, single},
        {"an audio file of another folder", {there() / "x.mp3"}, ViewerMode::audio, there(), {"x.mp3"}, "x.mp3",
         std::nullopt, single},
        {"a document", {here() / "doc.md"}, ViewerMode::document, here(), {"doc.md"}, "doc.md", std::nullopt, single},
        {"a file that opens no viewer is selected in its folder", {here() / "blob.bin"}, ViewerMode::browser, here(),
         {"blob.bin"}, "", std::nullopt, {"ExternalOpenDispatch", "ExternalItemPreparation"}},
        {"several files of one folder, parents spelled differently, are selected",
         {here() / "b.jpg", here() / "." / "a.jpg", here() / "clip.mov"}, ViewerMode::browser, here(),
         {"a.jpg", "b.jpg", "clip.mov"}, "", std::nullopt, {"ExternalOpenDispatch", "ExternalMultiMatching"}},
        {"three files, the second in another folder: the first alone, and the count said",
         {here() / "a.jpg", there() / "x.mp3", here() / "b.jpg"}, ViewerMode::image, here(), {"a.jpg"}, "a.jpg",
         "2 items from other folders were not opened.", single},
        {"a package is refused", {here() / "Old.photoslibrary"}, ViewerMode::browser, here(), {}, "", std::nullopt,
         {"ExternalOpenDispatch"}},
        {"a missing path is reported", {here() / "gone.mov"}, ViewerMode::browser, here(), {}, "",
         unavailableText(here() / "gone.mov"), {"ExternalOpenDispatch"}},
    };
    // The rows share one state, so each starts by listing Here again, closing any viewer the last
    // row opened and dropping its message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(here());
        state().browserViewing().closeViewer();
        settle();
        state().desktop().setLastErrorMessage(std::nullopt);
        // Comes after settle(), so that the intervals of the reset itself aren't counted and no
        // end arrives for a begin already forgotten.
        m_intervals.clear();
        // Waits past the future for the reconciliation too; the folder, selection and interval
        // checks below depend on its having run.
        await(state().browserViewing().dispatchExternalOpen(c.urls, here()));
        EXPECT_EQ(state().browserPresentation().viewerMode(), c.mode);
        EXPECT_EQ(state().locationsDestination().currentFolder(), c.folder);
        EXPECT_EQ(selectedNames(), c.selection);
        EXPECT_EQ(detachedName(), c.detached);
        EXPECT_EQ(state().desktop().lastErrorMessage(), c.message);
        // Compared as an ordered list, so a stage that is skipped, repeated or begun out of turn
        // fails the row.
        EXPECT_EQ(m_intervals.begun(), c.intervals);
        EXPECT_FALSE(m_intervals.anyOpen());
    }
    // The missing path's failure shows over the browsed folder's listing.
    await(state().browserViewing().dispatchExternalOpen({here() / "gone.mov"}, std::nullopt));
    ASSERT_TRUE(state().browserListing().folderLoadFailure());
    // The failure names the file that was asked for, while the snapshot still belongs to the
    // folder behind it. The two are meant to differ here.
    EXPECT_EQ(state().browserListing().folderLoadFailure()->folderURL, here() / "gone.mov");
    EXPECT_EQ(state().browserListing().folderSnapshot().folderURL, here());
    // The refused package's failure, and the first requested focused among several.
    await(state().browserViewing().dispatchExternalOpen({here() / "Old.photoslibrary"}, std::nullopt));
    ASSERT_TRUE(state().browserListing().folderLoadFailure());
    EXPECT_EQ(state().browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unsupportedPackage);
    // By name a.jpg would come first; clip.mov is focused because it was requested first.
    await(state().browserViewing().dispatchExternalOpen({here() / "clip.mov", here() / "a.jpg"}, std::nullopt));
    EXPECT_EQ(state().browserSelection().selectedItemID(), here() / "clip.mov");
}

// A launch handed only a missing location listed nothing, and the window
// named the last folder over no items ("Podcasts, 0 items"). The folder the
// state names is listed behind the failure (the home folder when it is gone
// too), the failure names the path asked for, and an open that takes over
// meanwhile leaves it unsaid.
TEST_F(ExternalOpenTest, AMissingLocationWithNothingListedShowsItsFailureOverTheNamedFolderReallyListed) {
    // Holds a single file unlike those in Here and There, so the item names alone tell whether the
    // fallback listed this folder.
    const fs::path home = m_root / "Home";
    fs::create_directories(home);
    std::ofstream(home / "kept.txt") << "k";
    // Points the fallback at the test's own folder, which keeps the outcome independent of the
    // home folder of whoever runs the test. It has to stay alive as long as cases may fall back to
    // it.
    const test::ScopedEnvironment homeVariable("HOME", home.string());
    // Its parent isn't created either, so there is no folder beside the missing item that could be
    // listed in its stead.
    const fs::path asked = m_root / "Library" / "Does not exist";
    struct Case {
        const char* what;
        fs::path named;  // the current folder, unlisted
        fs::path shown;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"the last folder, listed", there(), there(), {"x.mp3", "y.jpg"}},
        {"the last folder gone too: home", m_root / "Gone", home, {"kept.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(here());
        // Changes the folder named without listing it: the snapshot is still that of Here. This
        // mismatch is the condition under test.
        state().locationsDestination().setCurrentFolder(c.named);
        // The destination is moved along with the current folder, so both name the same unlisted
        // place.
        state().locationsDestination().setLibraryDestination(LibraryDestination::directory(c.named));
        await(state().browserViewing().dispatchExternalOpen({asked}, std::nullopt));
        EXPECT_EQ(state().locationsDestination().currentFolder(), c.shown);
        EXPECT_EQ(state().browserListing().folderSnapshot().folderURL, c.shown);
        // A vector rather than a set, so the order of the listing is checked as well.
        std::vector<std::string> names;
        for (const FileItem& item : state().browserListing().folderSnapshot().items)
            names.push_back(item.url.filename().string());
        EXPECT_EQ(names, c.items);
        const auto& failure = state().browserListing().folderLoadFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->folderURL, asked);
        EXPECT_EQ(state().desktop().lastErrorMessage(), unavailableText(asked));
        EXPECT_FALSE(m_intervals.anyOpen());
    }

    SCOPED_TRACE("a folder opened while the named one is listed");
    load(here());
    state().locationsDestination().setCurrentFolder(there());
    // Stops the fallback listing of There in the catalogue, which leaves time for a second open to
    // arrive before the failure is reported.
    m_catalog->hold();
    QFuture<void> missing = state().browserViewing().dispatchExternalOpen({asked}, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_catalog->heldCount() == 1; }, test::eventWaitMs()));
    QFuture<void> folder = state().browserViewing().dispatchExternalOpen({here()}, std::nullopt);
    // Two held listings show that both opens are truly under way together. Releasing earlier could
    // let the first finish alone, and nothing would be overtaken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_catalog->heldCount() == 2; }, test::eventWaitMs()));
    m_catalog->release();
    await(missing);
    await(folder);
    EXPECT_EQ(state().locationsDestination().currentFolder(), here());
    EXPECT_FALSE(state().browserListing().folderLoadFailure());
    // The loop above ended with the missing location's message set, and this test never resets it.
    // An empty message therefore also shows that it was cleared since, besides not being set anew.
    EXPECT_FALSE(state().desktop().lastErrorMessage());
}

TEST_F(ExternalOpenTest, AFolderAndAFileAreNotedAsRecentAndASecondDispatchOvertakesTheFirst) {
    await(state().browserViewing().dispatchExternalOpen({there()}, std::nullopt));
    ASSERT_FALSE(state().locationsPlaces().recentLocations().empty());
    EXPECT_EQ(state().locationsPlaces().recentLocations().front(), there());

    // The first file's folder is still being listed when the second arrives.
    m_catalog->hold();
    QFuture<void> first = state().browserViewing().dispatchExternalOpen({there() / "x.mp3"}, std::nullopt);
    // The dispatch's future ends while the listing is still held: it covers opening the viewer,
    // not the reconciliation. Code that needs the folder in place has to wait beyond the future,
    // as settle() does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished() && m_catalog->isHolding(); }, test::eventWaitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_intervals.hasBegun("ExternalParentReconciliation"); }, test::eventWaitMs()));
    // The viewer is up before its folder is known, so a slow listing doesn't delay showing the
    // file.
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::audio);
    QFuture<void> second = state().browserViewing().dispatchExternalOpen({here() / "a.jpg"}, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, test::eventWaitMs()));
    // By now both dispatches have finished and the listings are free to complete. The first one's
    // answer for There must not displace Here.
    m_catalog->release();
    settle();
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);
    EXPECT_EQ(detachedName(), "a.jpg");
    EXPECT_EQ(state().locationsDestination().currentFolder(), here());
    EXPECT_EQ(selectedNames(), std::set<std::string>{"a.jpg"});
    // For a file the recent entry is the file itself, not its folder.
    EXPECT_EQ(state().locationsPlaces().recentLocations().front(), here() / "a.jpg");
    EXPECT_FALSE(m_intervals.anyOpen());
}

// Two ways to leave a file while its folder is still being listed. In both, the late listing must
// neither change the folder nor touch the viewer.
TEST_F(ExternalOpenTest, TheReconciliationIsDroppedWhenTheUserReturnedOrTheViewerMovedOn) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::string detached;
    };
    // y.jpg lies in the same folder as x.mp3, yet There still isn't applied: what counts is that
    // the viewer shows another file, not whether the folder would suit it.
    const std::vector<Case> cases = {
        {"returned to the browser", [&] { state().browserViewing().closeViewer(); }, ""},
        {"moved to another file",
         [&] { state().viewers().openDirectViewer(there() / "y.jpg", std::nullopt, false, false); }, "y.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(here());
        m_catalog->hold();
        QFuture<void> opened = state().browserViewing().dispatchExternalOpen({there() / "x.mp3"}, here());
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, test::eventWaitMs()));
        // Checks the running balance, not hasBegun(): the intervals aren't cleared between rows,
        // so in the second row the name has already begun once and that check would pass at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_intervals.open()["ExternalParentReconciliation"] == 1; }, test::eventWaitMs()));
        c.meanwhile();
        m_catalog->release();
        // Also runs the folder return that closing the viewer queued, so the checks below see
        // where the user finally ends up.
        settle();
        EXPECT_EQ(state().locationsDestination().currentFolder(), here()) << "the listing of There is not applied";
        EXPECT_EQ(detachedName(), c.detached);
        EXPECT_FALSE(m_intervals.anyOpen());
    }
}

TEST_F(ExternalOpenTest, ClosingReturnsToTheOriginOrToTheFileSelectedInItsFolder) {
    // Another folder's audio while a video plays: the video saves and pauses;
    // the audio waits at 0 s without autoplay; closing returns to the origin.
    await(state().browserViewing().dispatchExternalOpen({here() / "clip.mov"}, here()));
    // Drops what opening the video recorded, so that positions 0 and 1 below are the first calls
    // made on behalf of the audio file.
    m_calls.clear();
    await(state().browserViewing().openExternalURLs({there() / "x.mp3"}));
    ASSERT_GE(m_calls.size(), 2u);
    // The position is recorded durably before the pause. The indexes fix this order: any call
    // slipped in ahead of them fails the test.
    EXPECT_EQ(m_calls[0].at("call"), "video.recordProgress");
    EXPECT_EQ(m_calls[0].at("durable"), true);
    EXPECT_EQ(m_calls[1].at("call"), "video.pause");
    // Matched as a whole object, so another start time, autoplay turned on or an additional field
    // would count as no match.
    const Json seek = {{"service", "viewer"}, {"call", "audio.setPendingSeek"}, {"url", (there() / "x.mp3").string()},
                       {"seconds", 0}, {"autoplay", false}};
    const auto seekAt = std::find(m_calls.begin(), m_calls.end(), seek);
    ASSERT_NE(seekAt, m_calls.end());
    // The seek must not be the last call, since the load it applies to has still to follow.
    ASSERT_NE(seekAt + 1, m_calls.end());
    // The search starts at the seek, so a load recorded solely before it wouldn't satisfy this.
    EXPECT_EQ(std::find_if(seekAt, m_calls.end(), [](const Json& c) { return c.at("call") == "audio.load"; }) ==
                  m_calls.end(),
              false)
        << "the audio viewer loads the file after its pending seek";
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), here());
    // x.mp3 lies outside the folder to return to, so there is no item to select there. In the
    // second half the file is in the browsed folder and is remembered.
    EXPECT_EQ(state().locationsDestination().systemOpenReturnItemURL(), std::nullopt);
    EXPECT_EQ(state().locationsDestination().currentFolder(), there());
    state().browserViewing().closeViewer();
    settle();
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(state().locationsDestination().currentFolder(), here());
    EXPECT_EQ(selectedNames(), std::set<std::string>{"clip.mov"}) << "the folder's remembered view, not the audio file";

    // A file of the folder being browsed: closing selects it there.
    await(state().browserViewing().openExternalURLs({here() / "one.mp3"}));
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), here());
    EXPECT_EQ(state().locationsDestination().systemOpenReturnItemURL(), here() / "one.mp3");
    EXPECT_TRUE(state().viewers().detachedViewerItem()->hasTranscript) << "its companion lies beside it";
    state().browserViewing().closeViewer();
    settle();
    EXPECT_EQ(state().locationsDestination().currentFolder(), here());
    EXPECT_EQ(selectedNames(), std::set<std::string>{"one.mp3"});
}

TEST_F(ExternalOpenTest, SteppingFromAFileHandedInShowsTheNextListedFile) {
    // The handed-in file stands for its listed item until a step leaves it:
    // the viewer and the inspector read the stepped-to file, not the first.
    await(state().browserViewing().openExternalURLs({here() / "a.jpg"}));
    ASSERT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);
    ASSERT_EQ(detachedName(), "a.jpg");
    // Here holds two images, a.jpg and b.jpg. One step reaches b.jpg, and a further one has
    // nowhere to go: it neither wraps round to a.jpg nor moves on to clip.mov.
    state().browserViewing().showNextViewerItem();
    ASSERT_TRUE(state().browserSelection().selectedItem());
    EXPECT_EQ(state().browserSelection().selectedItem()->url, here() / "b.jpg");
    // Once a step succeeds, the listed selection is what the viewer follows. A detached item left
    // behind would keep showing a.jpg.
    EXPECT_EQ(state().viewers().detachedViewerItem(), std::nullopt);
    // At the end of the folder's images a step goes nowhere and keeps the file.
    state().browserViewing().showNextViewerItem();
    EXPECT_EQ(state().browserSelection().selectedItem()->url, here() / "b.jpg");
    state().browserViewing().showPreviousViewerItem();
    EXPECT_EQ(state().browserSelection().selectedItem()->url, here() / "a.jpg");
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);

    // A first step that goes nowhere keeps what the handed-in item knew.
    await(state().browserViewing().openExternalURLs({here() / "a.jpg"}));
    // a.jpg is the first image, so this step moves nowhere. The detached item is dropped by a step
    // that succeeds, not by the mere attempt.
    state().browserViewing().showPreviousViewerItem();
    EXPECT_EQ(detachedName(), "a.jpg");
    EXPECT_EQ(state().browserSelection().selectedItem()->url, here() / "a.jpg");
}

TEST_F(ExternalOpenTest, AClickDuringTheMatchKeepsTheFolderShownWithoutTheRequestedSelection) {
    // The click lands between the match's start and its result.
    load(there());
    m_intervals.holdAt("ExternalMultiMatching");
    // The third argument asks for these files to be selected once the folder is listed. The match
    // that finds them is the stage being held.
    QFuture<FolderLoadOutcome> loading =
        state().browserListing().loadFolder(here(), {}, {here() / "a.jpg", here() / "b.jpg"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_intervals.isHeld(); }, test::eventWaitMs()));
    state().browserSelection().setSelectedItemIDs({there() / "y.jpg"});
    m_intervals.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
    EXPECT_EQ(loading.result(), FolderLoadOutcome::loaded);
    EXPECT_EQ(state().locationsDestination().currentFolder(), here());
    // Neither selection survives: the requested a.jpg and b.jpg give way to the click, and the
    // clicked y.jpg isn't in Here.
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty());

    // A cancel meanwhile still supersedes the load.
    load(there());
    // Armed afresh, as the first hold was used up by the earlier load.
    m_intervals.holdAt("ExternalMultiMatching");
    loading = state().browserListing().loadFolder(here(), {}, {here() / "a.jpg"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_intervals.isHeld(); }, test::eventWaitMs()));
    state().browserViewing().cancelExternalOpen();
    m_intervals.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
    // Unlike a click, which costs the load its selection but not its folder, a cancel discards the
    // whole load and There stays listed.
    EXPECT_EQ(loading.result(), FolderLoadOutcome::superseded);
    EXPECT_EQ(state().locationsDestination().currentFolder(), there());
    settle();
}

// ---- Retrieval

TEST_F(ExternalOpenTest, RetrievalThroughTheCoordinator) {
    const fs::path cloud = here() / "clip.mov";
    const auto dropbox = CloudProviderIdentity::named("Dropbox");
    // Reads the listed item at the time of the call, so the request carries the availability the
    // listing holds then.
    const auto openVideo = [&] {
        state().browserViewing().openBrowserItem(listed(cloud));
        QCoreApplication::processEvents();
    };

    // Local: presented at once, no task.
    m_calls.clear();
    // The checks follow without any wait: for a local file the viewer's load has been called by
    // the time this returns.
    state().browserViewing().openBrowserItem(listed(here() / "a.jpg"));
    EXPECT_FALSE(state().viewers().hasViewerAccessTask());
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    ASSERT_FALSE(m_calls.empty());
    EXPECT_EQ(m_calls.front(), (Json{{"service", "viewer"}, {"call", "image.load"}, {"url", (here() / "a.jpg").string()}}));
    state().browserViewing().closeViewer();

    // Unknown: handed to the viewer as well.
    m_backend->script(here() / "b.jpg", Scripted::answering(FileAvailabilityState::unknown()));
    state().browserViewing().openBrowserItem(listed(here() / "b.jpg"));
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    EXPECT_FALSE(state().viewers().hasViewerAccessTask());
    state().browserViewing().closeViewer();

    // Cloud-only while another video plays, then downloaded: the playing one
    // saves its place and pauses; retrieving with its provider, then local and loaded.
    state().browserViewing().openBrowserItem(listed(here() / "local.mov"));
    // A precondition for what follows: unless a video is loaded, there is no position to save and
    // nothing to pause.
    ASSERT_EQ(state().viewers().videoViewerState()->loadedURL(), here() / "local.mov");
    m_backend->script(cloud, Scripted::answering(FileAvailabilityState::cloudOnly(dropbox), 500ms));
    m_calls.clear();
    openVideo();
    // The scripted delay passes through advance(), not by waiting. The read has to be pending
    // first, so that the 500 ms given later reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingReads() == 1; }, test::eventWaitMs()));
    EXPECT_EQ(state().viewers().viewerRetrievalState(), ViewerRetrievalState::retrieving(cloud, dropbox));
    // The listing follows the download too: its item is marked as retrieving with the same
    // provider as the viewer's state.
    EXPECT_EQ(listed(cloud)->availability, FileAvailabilityState::retrieving(dropbox));
    EXPECT_TRUE(state().viewers().hasViewerAccessTask());
    // Reading the calls also clears them, so the load looked for after the download cannot be one
    // made before it.
    std::vector<std::string> calls = callNames();
    const auto pause = std::find(calls.begin(), calls.end(), "video.pause");
    ASSERT_NE(pause, calls.end());
    EXPECT_EQ(*(pause - 1), "video.recordProgress");
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "video.load"), calls.end()) << "nothing shown while it downloads";
    m_backend->advance(500ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().viewers().hasViewerAccessTask(); }, test::eventWaitMs()));
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    EXPECT_EQ(listed(cloud)->availability, FileAvailabilityState::local());
    EXPECT_EQ(listed(cloud)->metadataState, MetadataLoadState::enriched) << "completed and patched in";
    calls = callNames();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "video.load"), calls.end());
    state().browserViewing().closeViewer();

    // Offline: failed with the reason and unavailable; Retry starts it again.
    const fs::path song = here() / "one.mp3";
    // The third argument makes the retrieval fail, here for being offline, after the file has
    // first been reported as cloud-only.
    m_backend->script(song, Scripted::answering(FileAvailabilityState::cloudOnly(std::nullopt), {},
                                                Reason::of(Reason::Kind::offline)));
    state().browserViewing().openBrowserItem(listed(song));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().viewers().viewerRetrievalState() &&
                                             state().viewers().viewerRetrievalState()->status ==
                                                 ViewerRetrievalState::Status::failed; }, test::eventWaitMs()));
    EXPECT_EQ(state().viewers().viewerRetrievalState(),
              ViewerRetrievalState::failed(song, Reason::of(Reason::Kind::offline)));
    EXPECT_EQ(listed(song)->availability, FileAvailabilityState::unavailable(Reason::of(Reason::Kind::offline)));
    // The new script must be in place before the retry, which asks the backend again and would
    // otherwise meet the same failure.
    m_backend->script(song, Scripted::answering(FileAvailabilityState::cloudOnly(std::nullopt), 100ms));
    state().viewers().retryViewerRetrieval();
    // Checked with no wait in between: the retry replaces the failed state at once, before the
    // download has made any progress.
    EXPECT_EQ(state().viewers().viewerRetrievalState(), ViewerRetrievalState::retrieving(song, std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingReads() == 1; }, test::eventWaitMs()));
    m_backend->advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().viewers().hasViewerAccessTask(); }, test::eventWaitMs()));
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    // One prepare for the failed attempt and one for the retry. A third would mean that something
    // had started the retrieval again unasked.
    EXPECT_EQ(std::count(m_backend->log.begin(), m_backend->log.end(), "prepare " + song.string()), 2);
    state().browserViewing().closeViewer();
}

TEST_F(ExternalOpenTest, ANewerRequestOrACloseOvertakesADownload) {
    const fs::path first = here() / "clip.mov";
    const fs::path second = here() / "one.mp3";
    // The delays differ so that 1000 ms is the full time of the first download and leaves the
    // second still waiting.
    m_backend->script(first, Scripted::answering(FileAvailabilityState::cloudOnly(std::nullopt), 1000ms));
    m_backend->script(second, Scripted::answering(FileAvailabilityState::cloudOnly(std::nullopt), 2000ms));

    // The user moves on: the first download's end is ignored, the second's state shows.
    state().browserViewing().openBrowserItem(listed(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingReads() == 1; }, test::eventWaitMs()));
    state().browserViewing().openBrowserItem(listed(second));
    EXPECT_EQ(state().viewers().viewerRetrievalState(), ViewerRetrievalState::retrieving(second, std::nullopt));
    // Waits for exactly three log entries, so an additional backend call logged on this path can
    // make it time out. The cancel of the first file is looked for among them below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->log.size() == 3; }, test::eventWaitMs()));
    m_backend->advance(1000ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(state().viewers().viewerRetrievalState(), ViewerRetrievalState::retrieving(second, std::nullopt));
    EXPECT_NE(std::find(m_backend->log.begin(), m_backend->log.end(), "cancel " + first.string()), m_backend->log.end())
        << "nobody waits for the first any more";

    // The viewer closes: the download stops and the state clears.
    state().browserViewing().closeViewer();
    // The state and the task are gone as soon as the close returns. The event processing further
    // down is for the cancel to reach the backend.
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    EXPECT_FALSE(state().viewers().hasViewerAccessTask());
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(m_backend->log.begin(), m_backend->log.end(), "cancel " + second.string()),
              m_backend->log.end());
    // Far beyond the second download's 2000 ms: even with its time up, an abandoned download must
    // not bring the retrieval state or a viewer back.
    m_backend->advance(5000ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(state().viewers().viewerRetrievalState(), std::nullopt);
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
}

// ---- Type facts

TEST_F(ExternalOpenTest, TypeFactsComeFromTheBestSourceAtHand) {
    // Not listed, not inspected: the name alone.
    FileTypeFacts plain = state().browserListing().fileTypeFacts(m_root / "README");
    EXPECT_EQ(plain.declaredExtension, std::nullopt);
    EXPECT_EQ(plain.extensionTypeIdentifier, std::nullopt);
    EXPECT_EQ(plain.freshness, FileTypeFreshness::inferred);
    FileTypeFacts upper = state().browserListing().fileTypeFacts(m_root / "Trip.MOV");
    // The extension is lowercased, so MOV and mov lead to the same kind.
    EXPECT_EQ(upper.declaredExtension, "mov");
    EXPECT_EQ(upper.broadKind, MediaKind::video);

    // The detached item's facts, then the listed item's, then an inspection's record.
    const fs::path image = here() / "a.jpg";
    FileTypeFacts detachedFacts = FileTypeFacts::inferred(image, MediaKind::image, std::nullopt, "image/jpeg");
    // Takes away facts the listing may have gathered, leaving the detached item as the one source
    // that can answer.
    state().browser().editFolderSnapshot([&](FolderSnapshot& snapshot) {
        for (FileItem& item : snapshot.items)
            if (item.url == image) item.typeFacts.reset();
    });
    FileItem detached = *listed(image);
    detached.typeFacts = detachedFacts;
    state().viewers().setDetachedViewerItem(detached);
    EXPECT_EQ(state().browserListing().fileTypeFacts(image), detachedFacts) << "the listed item carries none";
    FileTypeFacts listedFacts = detachedFacts;
    // A made-up identifier that marks the source: it differs from the detached item's image/jpeg,
    // so the answer shows which one was read.
    listedFacts.systemTypeIdentifier = "image/x-listed";
    state().browser().editFolderSnapshot([&](FolderSnapshot& snapshot) {
        for (FileItem& item : snapshot.items)
            if (item.url == image) item.typeFacts = listedFacts;
    });
    // Asked for as Here/./a.jpg, so the lookup has to match differently spelled paths. The
    // detached item is still set, which shows that the listed item's facts go before it.
    EXPECT_EQ(state().browserListing().fileTypeFacts(here() / "." / "a.jpg"), listedFacts);
    FileTypeFacts inspected = listedFacts;
    inspected.freshness = FileTypeFreshness::contentInspected;
    state().browser().recordInspectedTypeFacts(inspected, image);
    EXPECT_EQ(state().browserListing().fileTypeFacts(image), inspected);
}

TEST_F(ExternalOpenTest, InspectionRunsOncePerRevisionSkipsCloudFilesAndRecordsByFreshness) {
    int inspections = 0;
    FileTypeFreshness answered = FileTypeFreshness::contentInspected;
    // Replaces the real inspection with one that counts its runs. It passes on the revision it is
    // given, which is how inspectAndWait recognises the record belonging to its request.
    state().browser().setTypeInspection(
        [&](const fs::path& url, MediaKind kind, std::optional<FileRevision> revision, std::stop_token) {
            ++inspections;
            FileTypeFacts facts = FileTypeFacts::inferred(url, kind, revision, std::nullopt);
            facts.freshness = answered;
            return facts;
        });
    const fs::path video = here() / "clip.mov";
    FileItem item = *listed(video);
    // Sets the size that the revision is compared by. The later change to 9 is made on this item
    // alone; the file on disk stays as it was.
    item.fileSize = 8;
    // ANSWERED: the request starts an inspection, whose record is waited for; a
    // request that starts nothing records nothing, and a short period shows it.
    const auto inspectAndWait = [&](const FileItem& which, bool answered) {
        const int before = inspections;
        state().browserListing().inspectSelectedItemType(which);
        // The count rises on the worker before the answer lands here, so wait for this revision's record.
        const auto recorded = [&] {
            // The count must have risen first. Otherwise a record left by an earlier request with
            // the same size would pass for this request's answer.
            if (inspections <= before) return false;
            const auto& cache = state().browserListing().inspectedTypeFactsByPath();
            const auto found = cache.find(video.string());
            // Requires the size to agree, so after the change from 8 to 9 the older record, which
            // is still in the cache, doesn't end the wait.
            return found != cache.end() && found->second.revision && found->second.revision->size == which.fileSize;
        };
        if (!answered) {
            // Absence can't be waited for, so this gives a stray inspection 200 ms to appear. It
            // costs that time on each passing run.
            EXPECT_FALSE(QTest::qWaitFor(recorded, 200)) << "a short period: nothing is recorded";
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor(recorded, test::eventWaitMs()));
        QCoreApplication::processEvents();
    };
    inspectAndWait(item, true);
    EXPECT_EQ(inspections, 1);
    ASSERT_TRUE(listed(video)->typeFacts);
    EXPECT_EQ(listed(video)->typeFacts->freshness, FileTypeFreshness::contentInspected);
    inspectAndWait(item, false);
    EXPECT_EQ(inspections, 1) << "the recorded inspection is current";
    // A different size makes a different revision, so the record for 8 bytes no longer covers the
    // item.
    item.fileSize = 9;
    inspectAndWait(item, true);
    EXPECT_EQ(inspections, 2) << "a changed file is inspected again";
    EXPECT_EQ(listed(video)->typeFacts->revision->size, 9);

    // Lower freshness of the same revision: only the cache takes it.
    FileTypeFacts lower = *listed(video)->typeFacts;
    // The copy keeps the revision and lowers the freshness alone, so nothing else can explain why
    // the items refuse it.
    lower.freshness = FileTypeFreshness::metadataRead;
    state().viewers().setDetachedViewerItem(listed(video));
    state().browser().recordInspectedTypeFacts(lower, video);
    // The cache keeps the latest record even when it is less fresh. The listed and detached items,
    // checked next, hold on to the inspected facts.
    EXPECT_EQ(state().browserListing().inspectedTypeFactsByPath().at(video.string()), lower);
    EXPECT_EQ(listed(video)->typeFacts->freshness, FileTypeFreshness::contentInspected);
    EXPECT_EQ(state().viewers().detachedViewerItem()->typeFacts->freshness, FileTypeFreshness::contentInspected);
    // Not listed: the detached item takes facts whatever their freshness.
    FileItem outside = FileItem::placeholder(there() / "x.mp3", "x.mp3", false, MediaKind::audio, false, {});
    outside.typeFacts = FileTypeFacts::inferred(outside.url, MediaKind::audio, std::nullopt, "audio/mpeg");
    outside.typeFacts->freshness = FileTypeFreshness::contentInspected;
    state().viewers().setDetachedViewerItem(outside);
    // Plainly inferred facts, below the inspected ones the item holds. They replace them here,
    // whereas for the listed video a lower freshness was turned away.
    FileTypeFacts inferredOnly = FileTypeFacts::inferred(outside.url, MediaKind::audio, std::nullopt, std::nullopt);
    state().browser().recordInspectedTypeFacts(inferredOnly, outside.url);
    EXPECT_EQ(state().viewers().detachedViewerItem()->typeFacts, inferredOnly);

    // Cloud-only: no inspection, the observed state into the listing.
    const fs::path song = here() / "one.mp3";
    const auto onedrive = CloudProviderIdentity::named("OneDrive");
    m_backend->script(song, Scripted::answering(FileAvailabilityState::cloudOnly(onedrive)));
    // The short wait inside also gives the availability answer time to land in the listing, which
    // the last check reads.
    inspectAndWait(*listed(song), false);
    // Still the two runs for clip.mov: a file that is in the cloud alone is not inspected.
    EXPECT_EQ(inspections, 2);
    EXPECT_EQ(listed(song)->availability, FileAvailabilityState::cloudOnly(onedrive));
}

}  // namespace
}  // namespace tovrin
