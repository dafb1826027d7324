// Folder loads over a temporary tree and a catalogue whose listings a case
// holds back or refuses: the generation checks after each wait, the failure
// table, the package refusal, the selection a load writes, the viewport
// memory, the item indexes and the in-place patches, and the intervals.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/library/library.h"
#include "Tovrin/volumes/volume_facts.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/held_listing_catalog.h"
#include "tests/support/listing_errors.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <QMetaObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using URL = AppState::URL;

// The process's trace while it lives, kept in memory; the watcher sees each
// event as it is recorded, on the recording thread.
class RecordedTrace final : public TraceSink {
public:
    // The exchange installs this sink and returns the one it displaced in a single step, and the
    // destructor stores that one back. Traces that overlap therefore have to be destroyed in the
    // reverse order of their creation, or a sink that is already gone would be reinstated.
    RecordedTrace() : m_previous(detail::g_processTraceSink.exchange(this)) {}
    ~RecordedTrace() override { detail::g_processTraceSink.store(m_previous); }
    void record(const TraceEvent& event) override {
        // The watcher is copied under the lock and called after it is released. The mutex is not
        // recursive, so a watcher that called count() or watch() from inside the lock would block
        // on itself. By the time it runs, the event is already in m_events.
        std::function<void(const TraceEvent&)> watcher;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            watcher = m_watcher;
        }
        if (watcher) watcher(event);
    }
    // Passing nullptr leaves an empty function, which record() tests for before calling, so that
    // is how a case stops watching.
    void watch(std::function<void(const TraceEvent&)> watcher) {
        std::lock_guard lock(m_mutex);
        m_watcher = std::move(watcher);
    }
    // The phases the cases ask for are 'b' for a begun interval, 'e' for an ended one and 'n' for
    // a single event without duration. The name has to match exactly, and the category is not
    // looked at.
    int count(char phase, const std::string& name) const {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_events.begin(), m_events.end(),
                                 [&](const TraceEvent& e) { return e.phase == phase && e.name == name; }));
    }
    // Every begun interval of the category ended exactly once.
    bool allEnded(const std::string& category) const {
        std::lock_guard lock(m_mutex);
        // Keeps a balance per interval id: a begin adds one, an end takes one away. An id with one
        // of each comes to 0 and passes, one left open stays at 1, and one ended twice reaches -1.
        // With no event of the category the map is empty and the answer is true, so a caller
        // should also check that intervals were begun.
        std::map<std::uint64_t, int> open;
        for (const TraceEvent& e : m_events) {
            if (e.category != category) continue;
            if (e.phase == 'b') open[e.id] += 1;
            if (e.phase == 'e') open[e.id] -= 1;
        }
        return std::all_of(open.begin(), open.end(), [](const auto& entry) { return entry.second == 0; });
    }
private:
    // Not owned, merely kept to be put back.
    TraceSink* m_previous;
    mutable std::mutex m_mutex;
    std::vector<TraceEvent> m_events;  // guarded by m_mutex: other components trace from their threads
    std::function<void(const TraceEvent&)> m_watcher;  // guarded by m_mutex
};

using test::listingError;
using test::nestedListingError;

// Drives folder loads from the test thread: folder() builds the tree below m_root, load() runs one
// load to its end while events are processed, and m_catalog can hold or refuse the listing in
// between. GoogleTest creates a new instance for each case, so every case starts with its own
// tree, catalogue and state.
class FolderLoadingTest : public ::testing::Test {
protected:
    FolderLoadingTest() {
        // The catalogue has to be among the inputs before makeState() runs, because the state is
        // built from them.
        m_services.inputs.fileCatalogService = m_catalog;
        m_state = m_services.makeState();
    }

    // A folder of the tree with empty files of those names.
    fs::path folder(const std::string& name, const std::vector<std::string>& files = {}) const {
        const fs::path path = m_root / name;
        fs::create_directories(path);
        // Writes one byte into each file, so a listed file has a size of 1 rather than 0. A name
        // that already exists is truncated and written again.
        for (const std::string& file : files) std::ofstream(path / file).put('x');
        return path;
    }
    template <typename T>
    static QFuture<T> finished(QFuture<T> future) {
        // qWaitFor keeps processing events while it waits, so steps of a load queued to this
        // thread can run; blocking on the future here would hold them up. On a timeout the
        // expectation fails and the future is returned unfinished, so the caller has to check it
        // before asking for a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        return future;
    }
    FolderLoadOutcome load(const fs::path& url, FolderLoadOptions options = {}, std::vector<URL> external = {}) {
        auto future = finished(m_state->browserListing().loadFolder(url, options, std::move(external)));
        // result() would block on an unfinished future and has nothing to give for a cancelled
        // one, so both are answered with superseded. A timeout has already been recorded as a
        // failure by finished(), so it cannot pass unnoticed in a case that expects superseded.
        return future.isFinished() && !future.isCanceled() ? future.result() : FolderLoadOutcome::superseded;
    }
    // Waits until at least this many listings are held at the same time. A case calls it before
    // starting a second load or cancelling, so that the first is known to have reached its listing
    // and is overtaken there, not at some earlier step.
    void waitUntilHeld(std::size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_catalog->heldCount() >= count; }, test::eventWaitMs()));
    }
    // Names stay in the order of the snapshot, so comparing them with a vector checks the
    // listing's order as well as its content.
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const FileItem& item : m_state->browserListing().folderSnapshot().items) names.push_back(item.displayName);
        return names;
    }
    static int reported(const test::LogCapture& log, const std::string& code) {
        // A line counts when it starts with the code's prefix: find() returns 0 there, and the
        // comparison adds 1 or 0. A code mentioned further along a line is not counted.
        int count = 0;
        for (const auto& record : log.records()) count += record.line.find("Failure code=" + code) == 0;
        return count;
    }

    test::TempFolder m_temp;
    // Made canonical so that expected paths built from it equal resolved ones even when the
    // system's temporary directory is reached through a link. It is initialised from m_temp and so
    // has to be declared after it.
    fs::path m_root = fs::canonical(m_temp.path());
    std::shared_ptr<test::HeldListingCatalog> m_catalog =
        std::make_shared<test::HeldListingCatalog>(std::make_shared<FileCatalogService>());
    test::AppStateServices m_services{m_root / "support", m_root / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    // Declared last and therefore destroyed first, while the services, the catalogue and the
    // temporary folder it was built over still exist.
    std::unique_ptr<AppState> m_state;
};

// ---- The generation after each wait

TEST_F(FolderLoadingTest, OnlyTheNewestLoadPublishesWhateverWaitItWasOvertakenIn) {
    // Created before the first load, so that the interval and event counts at the end include it.
    RecordedTrace trace;
    const fs::path a = folder("A", {"a1.mov"}), b = folder("B", {"b1.mov", "b2.png"}), c = folder("C", {"c1.mov"});
    ASSERT_EQ(load(a), FolderLoadOutcome::loaded);

    // Two loads overlapping at the listing: the older one's listing comes back last and is dropped.
    m_catalog->hold();
    auto older = m_state->browserListing().loadFolder(b);
    // Both loads have to be waiting in their listings before the release. Without these waits the
    // newer load could start before the older one had asked for its listing, and the case would
    // exercise a different overtaking point.
    waitUntilHeld(1);
    auto newer = m_state->browserListing().loadFolder(c);
    waitUntilHeld(2);
    m_catalog->release();
    EXPECT_EQ(finished(older).result(), FolderLoadOutcome::superseded);
    EXPECT_EQ(finished(newer).result(), FolderLoadOutcome::loaded);
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), c);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"c1.mov"});
    // The stored path is checked next to the folder in memory, because a superseded load must
    // leave neither behind: B was requested first, yet C is what a next launch would read.
    EXPECT_EQ(storedString(*m_services.defaults, kCurrentFolderPathKey), c.string());

    // Cancel during the listing: the flags fall at once, the listing is dropped when it comes.
    m_catalog->hold();
    auto cancelled = m_state->browserListing().loadFolder(b);
    waitUntilHeld(1);
    m_state->browser().cancelFolderLoad();
    // Checked before the release, while the listing is still held, so the flags can have fallen
    // through the cancel alone and not through the load's end.
    EXPECT_FALSE(m_state->browserListing().isLoadingFolder());
    EXPECT_FALSE(m_state->browserListing().pendingFolderURL().has_value());
    m_catalog->release();
    EXPECT_EQ(finished(cancelled).result(), FolderLoadOutcome::superseded);
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), c);

    // Overtaken while the requested items are matched: the Cancel is queued at
    // the listing's end, so it runs before the matching answers.
    trace.watch([&](const TraceEvent& event) {
        // The watcher runs on whichever thread recorded the event, so it does not touch the state
        // itself. It posts the cancel to the thread of m_state, where it runs once load()
        // processes events.
        if (event.phase == 'e' && event.name == "FolderEnumeration")
            QMetaObject::invokeMethod(
                m_state.get(), [&] { m_state->browser().cancelFolderLoad(); }, Qt::QueuedConnection);
    });
    // The requested item b2.png gives the load something to match after its listing, which is the
    // wait this part overtakes.
    EXPECT_EQ(load(b, {}, {b / "b2.png"}), FolderLoadOutcome::superseded);
    trace.watch(nullptr);
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), c);
    EXPECT_FALSE(m_state->browserListing().isLoadingFolder());

    // Each load ended its intervals once, and only publications emitted the event.
    EXPECT_TRUE(trace.allEnded("BrowserPerformance"));
    // Five loads were begun: A, B overtaken by C, C itself, B cancelled at its listing and B
    // cancelled at the matching. Two of them published, A and the first C, hence two events below.
    EXPECT_EQ(trace.count('b', "FolderLoad"), 5);
    EXPECT_EQ(trace.count('n', "FolderFirstItems"), 2);
}

TEST_F(FolderLoadingTest, RequestedItemsAreTheSelectionWrittenOnceAndFocusedOnTheFirstRequested) {
    const fs::path f = folder("F", {"a.mov", "b.mov", "c.mov"});
    // The observer is connected before the load, so every write of the selection during it is
    // counted. Starting from an empty selection, a load that cleared and then filled it, or set
    // the focus twice, would push a counter past 1.
    int setChanges = 0, focusChanges = 0, writesOutsideTheFlag = 0;
    QObject::connect(&m_state->browser(), &ObservableObject::changed, m_state.get(), [&](PropertyId id) {
        if (id != BrowserProperty::selectedItemIDs && id != BrowserProperty::selectedItemID) return;
        (id == BrowserProperty::selectedItemIDs ? setChanges : focusChanges) += 1;
        // Adds 1 when a change is announced while the flag is down. The flag has to be up already
        // when the signal is emitted, since this handler reads it at that moment.
        writesOutsideTheFlag += !m_state->browserSelection().isApplyingBrowserSelectionState();
    });
    // The request names c, then a file outside the folder, then a. The outsider is dropped,
    // leaving the set {a, c}, and the focus and the anchor go to c because it was requested first,
    // although a comes first in the listing.
    ASSERT_EQ(load(f, {}, {f / "c.mov", m_root / "elsewhere.mov", f / "a.mov"}), FolderLoadOutcome::loaded);
    EXPECT_EQ(m_state->browserSelection().selectedItemIDs(), (std::set<URL>{f / "a.mov", f / "c.mov"}));
    EXPECT_EQ(m_state->browserSelection().selectedItemID(), f / "c.mov");
    EXPECT_EQ(m_state->browserSelection().browserSelectionAnchorID(), f / "c.mov");
    EXPECT_EQ(setChanges, 1);
    EXPECT_EQ(focusChanges, 1);
    EXPECT_EQ(writesOutsideTheFlag, 0);
}

// ---- Failures

TEST_F(FolderLoadingTest, AListingErrorShowsItsKindAndCodeOrStaysQuietWhenDeferred) {
    const fs::path shown = folder("Shown", {"x.mov"});
    // Access errors (EACCES, EPERM) give permissionDenied with code 0002, missing or disconnected
    // places give unavailable with 0001, and EIO gives other, also with 0001. Deferring silences
    // just the unavailable kind: a deferred EACCES still fails aloud, while a deferred ENOENT
    // answers unavailable and records nothing. The nested rows wrap the error in another, so the
    // cause has to be found inside it.
    const struct {
        const char* what;
        std::exception_ptr error;
        bool defers;
        FolderLoadOutcome outcome;
        std::optional<FolderLoadFailureKind> kind;
        const char* code;  // reported and in the message; none when quiet
    } cases[] = {
        {"EACCES", listingError(EACCES), false, FolderLoadOutcome::failed, FolderLoadFailureKind::permissionDenied,
         "TVR-FIL-0002"},
        {"EPERM nested", nestedListingError(EPERM), false, FolderLoadOutcome::failed, FolderLoadFailureKind::permissionDenied,
         "TVR-FIL-0002"},
        {"EACCES deferred", listingError(EACCES), true, FolderLoadOutcome::failed,
         FolderLoadFailureKind::permissionDenied, "TVR-FIL-0002"},
        {"ENOENT", listingError(ENOENT), false, FolderLoadOutcome::failed, FolderLoadFailureKind::unavailable,
         "TVR-FIL-0001"},
        {"ENOTCONN nested", nestedListingError(ENOTCONN), false, FolderLoadOutcome::failed,
         FolderLoadFailureKind::unavailable, "TVR-FIL-0001"},
        {"EIO", listingError(EIO), false, FolderLoadOutcome::failed, FolderLoadFailureKind::other, "TVR-FIL-0001"},
        {"ENOENT deferred", listingError(ENOENT), true, FolderLoadOutcome::unavailable, std::nullopt, nullptr},
        {"ENODEV deferred", nestedListingError(ENODEV), true, FolderLoadOutcome::unavailable, std::nullopt, nullptr},
    };
    // Gives the rows a listing, a current folder and a stored path to preserve; the checks at the
    // end of the loop compare against these.
    ASSERT_EQ(load(shown), FolderLoadOutcome::loaded);
    for (const auto& c : cases) {
        // Every row has its own folder, for instance "Refused EACCES deferred", so one row's
        // refusal cannot answer for another's.
        const fs::path refused = folder(std::string("Refused ") + c.what);
        m_catalog->refuse(refused, c.error);
        test::LogCapture log;
        EXPECT_EQ(load(refused, {.defersUnavailable = c.defers}), c.outcome) << c.what;
        EXPECT_FALSE(m_state->browserListing().isLoadingFolder()) << c.what;
        if (!c.kind) {
            // The quiet rows come after rows that left a failure and a message behind, so these
            // checks also require that the earlier ones were cleared and not just that no new ones
            // were added.
            EXPECT_FALSE(m_state->browserListing().folderLoadFailure().has_value()) << c.what;
            EXPECT_FALSE(m_state->desktop().lastErrorMessage().has_value()) << c.what;
            EXPECT_EQ(reported(log, "TVR-FIL-0001") + reported(log, "TVR-FIL-0002"), 0) << c.what;
        } else {
            // An assertion rather than an expectation, because the lines below dereference the
            // failure.
            ASSERT_TRUE(m_state->browserListing().folderLoadFailure().has_value()) << c.what;
            EXPECT_EQ(m_state->browserListing().folderLoadFailure()->kind, *c.kind) << c.what;
            EXPECT_EQ(m_state->desktop().lastErrorMessage(),
                      m_state->browserListing().folderLoadFailure()->message() + "\n\nCode: " + c.code)
                << c.what;
            EXPECT_EQ(reported(log, c.code), 1) << c.what;
        }
        // The listing on display and the recorded folder survive every failure.
        EXPECT_EQ(m_state->locationsDestination().currentFolder(), shown) << c.what;
        EXPECT_EQ(listedNames(), std::vector<std::string>{"x.mov"}) << c.what;
        EXPECT_EQ(storedString(*m_services.defaults, kCurrentFolderPathKey), shown.string()) << c.what;
    }
}

TEST_F(FolderLoadingTest, AnUnreadableRealFolderNeedsAccess) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a folder of mode 000, so nothing is refused";
    const fs::path locked = folder("Locked", {"x.mov"});
    // The refusal comes from the file system itself here, through the wrapped catalogue, and not
    // from a prepared error.
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(load(locked), FolderLoadOutcome::failed);
    // Access is given back before the first assertion. A failed ASSERT returns from the case at
    // once, and the temporary folder would then be left with a directory whose content cannot be
    // read for removal.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(m_state->browserListing().folderLoadFailure().has_value());
    EXPECT_EQ(m_state->browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::permissionDenied);
}

TEST_F(FolderLoadingTest, APackageIsRefusedBeforeAnyListingAndReportsNothing) {
    // A directory that exists and has an entry, so the refusal can come neither from a missing
    // folder nor from an empty one.
    const fs::path package = folder("Trip.photoslibrary", {"database"});
    test::LogCapture log;
    EXPECT_EQ(load(package), FolderLoadOutcome::failed);
    // The fixture's state has asked for no listing before this load, so a count of 0 means the
    // package was recognised without one.
    EXPECT_EQ(m_catalog->listingCount(), 0);
    ASSERT_TRUE(m_state->browserListing().folderLoadFailure().has_value());
    EXPECT_EQ(m_state->browserListing().folderLoadFailure()->kind, FolderLoadFailureKind::unsupportedPackage);
    EXPECT_EQ(m_state->browserListing().folderLoadFailure()->underlyingDescription,
              "File packages are not browsable folders.");
    // The failure is kept for the browser to show, but unlike the listing errors above it raises
    // no message and writes no code to the log.
    EXPECT_FALSE(m_state->desktop().lastErrorMessage().has_value());
    EXPECT_FALSE(m_state->browserListing().isLoadingFolder());
    EXPECT_EQ(reported(log, "TVR-FIL-0001") + reported(log, "TVR-FIL-0002"), 0);
}

// ---- The restoration record through the launch's loads

TEST_F(FolderLoadingTest, TheRestorationRecordOutlivesFallbacksAndEndsWithItsFolderOrAnotherLoad) {
    const fs::path drive = folder("Drive"), fallback = folder("Home", {"h.mov"}), other = folder("Other");
    // Reads the preference afresh at each call, so the stored record is checked as well as the one
    // in memory; the two have to be set and cleared together.
    const auto recordedPath = [&] { return storedString(*m_services.defaults, "preferences.unavailableRestorationPath.v1"); };
    m_state->locationsDestination().recordUnavailableRestoration(drive);
    ASSERT_EQ(load(fallback, {.restoresSelection = true, .keepsUnavailableRestoration = true}),
              FolderLoadOutcome::loaded);
    EXPECT_EQ(m_state->locationsDestination().unavailableRestorationURL(), drive);
    EXPECT_EQ(recordedPath(), drive.string());

    // The recorded folder itself ends it, even when asked to keep it.
    ASSERT_EQ(load(drive / ".", {.keepsUnavailableRestoration = true}), FolderLoadOutcome::loaded);
    EXPECT_FALSE(m_state->locationsDestination().unavailableRestorationURL().has_value());
    EXPECT_FALSE(recordedPath().has_value());

    // An ordinary load elsewhere ends it too.
    m_state->locationsDestination().recordUnavailableRestoration(drive);
    ASSERT_EQ(load(other), FolderLoadOutcome::loaded);
    EXPECT_FALSE(m_state->locationsDestination().unavailableRestorationURL().has_value());
    EXPECT_FALSE(recordedPath().has_value());
}

// ---- The viewport memory

TEST_F(FolderLoadingTest, ReturningToAFolderRestoresItsSelectionOnlyWhileItIsListed) {
    const fs::path f = folder("F", {"a.mov", "b.mov"}), g = folder("G", {"g.mov"});
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    // The selection is on b and the scroll position on a, so a restore that confused the two would
    // show in the comparisons below.
    m_state->browserSelection().setSelectedItemID(f / "b.mov");
    m_state->browserPresentation().recordBrowserViewport(f / "a.mov", 120.5);
    ASSERT_EQ(load(g), FolderLoadOutcome::loaded);
    EXPECT_EQ(m_state->browser().viewportLRU(), std::vector<URL>{f}) << "leaving F saved it";

    ASSERT_EQ(load(f, {.restoresSelection = true}), FolderLoadOutcome::loaded);
    EXPECT_EQ(m_state->browserSelection().selectedItemIDs(), std::set<URL>{f / "b.mov"});
    EXPECT_EQ(m_state->browserSelection().selectedItemID(), f / "b.mov");
    const BrowserViewportState remembered{f, BrowserMode::table, f / "b.mov", f / "a.mov", 120.5};
    // Taking the pending restore hands it over once and clears it, which the next line checks, so
    // the same scroll position is not applied twice.
    EXPECT_EQ(m_state->browserPresentation().takePendingBrowserRestore(f, BrowserMode::table), remembered);
    EXPECT_FALSE(m_state->browserPresentation().pendingBrowserRestore().has_value());

    // Deleted while the user was away: nothing is selected and the memory forgets it, keeping the scroll.
    ASSERT_EQ(load(g), FolderLoadOutcome::loaded);
    // Removed while G is on display, so F's memory still names b when F is loaded again.
    fs::remove(f / "b.mov");
    ASSERT_EQ(load(f, {.restoresSelection = true}), FolderLoadOutcome::loaded);
    EXPECT_TRUE(m_state->browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_state->browserPresentation().savedBrowserViewport(f, BrowserMode::table),
              (BrowserViewportState{f, BrowserMode::table, std::nullopt, f / "a.mov", 120.5}));

    // Without restoresSelection a remembered selection is forgotten, the rest kept.
    m_state->browserSelection().setSelectedItemID(f / "a.mov");
    ASSERT_EQ(load(g), FolderLoadOutcome::loaded);
    // Confirms that leaving F did remember a. Without this, the empty selection after the next
    // load could merely mean that nothing had been saved.
    ASSERT_EQ(m_state->browserPresentation().savedBrowserViewport(f, BrowserMode::table)->selectedItemID, f / "a.mov");
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    EXPECT_TRUE(m_state->browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_state->browserPresentation().savedBrowserViewport(f, BrowserMode::table),
              (BrowserViewportState{f, BrowserMode::table, std::nullopt, f / "a.mov", 120.5}));
}

TEST_F(FolderLoadingTest, TheMemoryHoldsTheLast32FoldersStoredAndOffsetsStayWithTheirMode) {
    // These paths need not exist: the memory is used directly here, with no folder loaded, and the
    // path serves as a key.
    const auto stored = [](int i) { return URL("/m/F" + std::to_string(i)); };
    for (int i = 0; i < 32; ++i)
        m_state->browserPresentation().storeBrowserViewport(
            {stored(i), BrowserMode::grid, std::nullopt, std::nullopt, 1.0 * i});
    // Reading does not reorder; storing again does, so the 33rd evicts F1 rather than F0.
    EXPECT_TRUE(m_state->browserPresentation().savedBrowserViewport(stored(1), BrowserMode::grid).has_value());
    // After the first 32 stores the order is F0 to F31, oldest first. Storing F0 again moves it to
    // the end and makes F1 the oldest, so storing F32 drops F1 and the size stays at 32.
    m_state->browserPresentation().storeBrowserViewport(
        {stored(0), BrowserMode::grid, std::nullopt, std::nullopt, 0.0});
    m_state->browserPresentation().storeBrowserViewport(
        {stored(32), BrowserMode::grid, std::nullopt, std::nullopt, 32.0});
    // The order list and the map are checked together, because an eviction has to remove the
    // folder from both.
    EXPECT_EQ(m_state->browser().viewportLRU().size(), 32u);
    EXPECT_EQ(m_state->browser().viewportByFolder().size(), 32u);
    EXPECT_FALSE(m_state->browserPresentation().savedBrowserViewport(stored(1), BrowserMode::grid).has_value());
    EXPECT_TRUE(m_state->browserPresentation().savedBrowserViewport(stored(0), BrowserMode::grid).has_value());
    // Storing a known folder again has to move its entry, not add a second one, which would use up
    // one of the 32 places.
    EXPECT_EQ(std::count(m_state->browser().viewportLRU().begin(), m_state->browser().viewportLRU().end(), stored(0)),
              1);
    EXPECT_EQ(m_state->browser().viewportLRU().back(), stored(32));
    // Keys are as given: another spelling of a folder is another key.
    EXPECT_FALSE(m_state->browserPresentation().savedBrowserViewport("/m/F5/", BrowserMode::grid).has_value());

    // F7 was stored in grid mode with the offset 7.0. Asked for in table mode, it answers with the
    // requested mode and no offset, since a scroll distance in one layout means nothing in the
    // other.
    EXPECT_EQ(m_state->browserPresentation().savedBrowserViewport(stored(7), BrowserMode::table),
              (BrowserViewportState{stored(7), BrowserMode::table, std::nullopt, std::nullopt, std::nullopt}));
    m_state->browserPresentation().preparePendingBrowserRestore(stored(7));
    EXPECT_FALSE(m_state->browserPresentation().takePendingBrowserRestore(stored(7), BrowserMode::table).has_value());
    EXPECT_FALSE(m_state->browserPresentation().pendingBrowserRestore().has_value())
        << "a mismatched take still consumes it";

    // Saving while the shown folder is empty stores nothing.
    const fs::path empty = folder("Empty");
    ASSERT_EQ(load(empty), FolderLoadOutcome::loaded);
    // A copy, so the comparison after the save is with the earlier order and not with the same
    // list.
    const auto before = m_state->browser().viewportLRU();
    m_state->browserPresentation().saveBrowserViewport();
    EXPECT_EQ(m_state->browser().viewportLRU(), before);
}

// ---- Indexes and the selection's pruning

TEST_F(FolderLoadingTest, IndexesFollowTheListingAndTheSelectionShrinksToIt) {
    const fs::path f = folder("F", {"b-target.mov", "c.mov", "d.mov"});
    fs::create_symlink(f / "b-target.mov", f / "a-link.mov");
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    ASSERT_EQ(listedNames(), (std::vector<std::string>{"a-link.mov", "b-target.mov", "c.mov", "d.mov"}));
    EXPECT_EQ(m_state->browser().itemIndexByID().at(f / "c.mov"), 2);
    // The link and its target resolve to one canonical path, and the entry listed first keeps it:
    // a-link.mov at 0 rather than b-target.mov at 1. Four items therefore give three keys, while
    // the index by id still tells them apart.
    EXPECT_EQ(m_state->browserListing().itemIndexByCanonicalPath().at((f / "b-target.mov").string()), 0)
        << "the link comes first";
    EXPECT_EQ(m_state->browserListing().itemIndexByCanonicalPath().size(), 3u);

    // b, c and d selected, c focused, b the anchor; c and b leave the listing.
    m_state->browserSelection().setSelectedItemIDs({f / "b-target.mov", f / "c.mov", f / "d.mov"});
    m_state->browserSelection().setSelectedItemID(f / "c.mov");
    FolderSnapshot shrunk = m_state->browserListing().folderSnapshot();
    // This removes c alone. The listing becomes a-link, b-target, d, so d moves from index 3 to 2,
    // the selection shrinks from {b, c, d} to {b, d}, and the focus, which was on c, passes to b.
    std::erase_if(shrunk.items, [&](const FileItem& item) { return item.url == f / "c.mov"; });
    m_state->browserListing().setFolderSnapshot(shrunk);
    EXPECT_EQ(m_state->browserSelection().selectedItemIDs(), (std::set<URL>{f / "b-target.mov", f / "d.mov"}));
    EXPECT_EQ(m_state->browserSelection().selectedItemID(), f / "b-target.mov") << "the first kept in listing order";
    EXPECT_EQ(m_state->browser().itemIndexByID().at(f / "d.mov"), 2);

    // An empty listing has to clear both indexes, the selection, the focus and the anchor; any of
    // them left over would refer to an item that is no longer listed.
    m_state->browserListing().setFolderSnapshot({f, {}});
    EXPECT_TRUE(m_state->browser().itemIndexByID().empty());
    EXPECT_TRUE(m_state->browserListing().itemIndexByCanonicalPath().empty());
    EXPECT_TRUE(m_state->browserSelection().selectedItemIDs().empty());
    EXPECT_FALSE(m_state->browserSelection().selectedItemID().has_value());
    EXPECT_FALSE(m_state->browserSelection().browserSelectionAnchorID().has_value());
}

// The canonical index names each entry by its resolved path whatever the entry
// is, also in a folder reached through a link, where plain entries take the
// resolved folder and links resolve alone.
TEST_F(FolderLoadingTest, CanonicalIndexResolvesEachKindOfEntry) {
    const fs::path real = folder("Real", {"plain.mov", "target.mov"});
    const fs::path elsewhere = folder("Elsewhere", {"far.mov"});
    fs::create_directory(real / "Sub");
    fs::create_symlink(real / "target.mov", real / "near-link.mov");
    fs::create_symlink(elsewhere / "far.mov", real / "far-link.mov");
    fs::create_symlink(real / "gone.mov", real / "dangling-link.mov");
    fs::create_directory_symlink(elsewhere, real / "Folder Link");
    fs::create_directory_symlink(real, m_root / "Through");
    const fs::path through = m_root / "Through";

    struct Case {
        std::string name;
        fs::path canonical;
    };
    // target.mov has no row of its own: near-link.mov resolves to the same path and is listed
    // earlier, so the key leads to the link.
    const std::vector<Case> cases{
        {"plain.mov", real / "plain.mov"},
        {"Sub", real / "Sub"},
        {"near-link.mov", real / "target.mov"},
        {"far-link.mov", elsewhere / "far.mov"},
        // Resolved as far as the path exists, as every other path is.
        {"dangling-link.mov", resolvedPath(real / "dangling-link.mov")},
        {"Folder Link", elsewhere},
    };
    // The same expected paths serve both rounds. Listed through the link, the items keep the
    // link's spelling in their url, but their canonical keys have to be those of the real folder.
    for (const fs::path& listed : {real, through}) {
        ASSERT_EQ(load(listed), FolderLoadOutcome::loaded) << listed;
        const auto& items = m_state->browserListing().folderSnapshot().items;
        const auto& byPath = m_state->browserListing().itemIndexByCanonicalPath();
        for (const Case& c : cases) {
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const FileItem& i) { return i.url == listed / c.name; });
            ASSERT_NE(item, items.end()) << c.name;
            const auto found = byPath.find(c.canonical.string());
            ASSERT_NE(found, byPath.end()) << listed << ": " << c.name;
            EXPECT_EQ(items[std::size_t(found->second)].url, item->url) << listed << ": " << c.name;
        }
    }
}

// ---- Patches in place

TEST_F(FolderLoadingTest, PatchesApplyOnlyToTheirLoadAndTheirListedItems) {
    const fs::path f = folder("F", {"a.mov", "b.png"});
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    const std::int64_t generation = m_state->browserListing().loadGeneration();
    // Called for its effect: it fills the cached list, which the check for a non-null cache
    // further down relies on.
    m_state->browserListing().filteredItems();  // the caches a patch maps
    FileItem a = m_state->browserListing().folderSnapshot().items[0];
    a.fileSize = 1111;
    FileItem later = a;
    later.fileSize = 2222;
    FileItem stranger = a;
    // The id is changed along with the url, so this entry matches nothing in the listing.
    stranger.id = stranger.url = f / "gone.mov";

    const std::uint64_t revision = m_state->browserListing().browserItemsRevision();
    m_state->browser().applyEnrichedItems({a}, generation - 1);
    m_state->browser().applyEnrichedItems({stranger}, generation);
    m_state->browser().applyEnrichedItems({}, generation);
    EXPECT_EQ(m_state->browserListing().browserItemsRevision(), revision)
        << "stale, absent and empty patches change nothing";
    EXPECT_FALSE(m_state->browserListing().folderSnapshot().items[0].fileSize.has_value());

    // One call with three entries: a is set to 1111 and then to 2222, and the stranger is skipped.
    // The revision still rises by one, since it counts the patch and not its entries.
    m_state->browser().applyEnrichedItems({a, stranger, later}, generation);
    EXPECT_EQ(m_state->browserListing().folderSnapshot().items[0].fileSize, 2222) << "a repeated id keeps the last";
    ASSERT_NE(m_state->browser().cachedFilteredItems(), nullptr);
    EXPECT_EQ(m_state->browser().cachedFilteredItems()->at(0).fileSize, 2222);
    EXPECT_EQ(m_state->browserListing().browserItemsRevision(), revision + 1);

    // Visual results ordered by anything but similarity may move with a patch.
    const struct {
        VisualSearchResultSort sort;
        bool keepsFilteredList;
    } scopes[] = {{VisualSearchResultSort::similarity, true}, {VisualSearchResultSort::name, false}};
    m_state->search().setSearchScope(SearchScope::images);
    for (const auto& c : scopes) {
        m_state->browserPresentation().setVisualSearchResultSort(c.sort);
        // Filled again for each row, because a patch may have dropped the cache and a null left
        // from before would prove nothing.
        m_state->browserListing().filteredItems();
        // The size has to differ from the listed one, 2223 in the first row and 2224 in the
        // second, so that each patch is a real change.
        later.fileSize = *later.fileSize + 1;
        m_state->browser().applyEnrichedItems({later}, generation);
        EXPECT_EQ(m_state->browser().cachedFilteredItems() != nullptr, c.keepsFilteredList) << rawValue(c.sort);
    }
}

TEST_F(FolderLoadingTest, FirstObservationDatesComeFromTheLibraryAndChangeOnlyWhatDiffers) {
    const fs::path f = folder("F", {"seen.mov"});
    auto volumes = std::make_shared<MountedVolumeFacts>();
    // A fixed day handed to the registrar as its clock, so the date read back can be compared
    // exactly.
    const SystemTime observed = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6};
    ExplicitIntelligenceAssetRegistrar(m_services.library, std::make_shared<DirectoryCensusService>(volumes), volumes,
                                       [observed] { return observed; })
        .registerFile(f / "seen.mov");
    std::ofstream(f / "new.mov").put('x');  // after the folder's reconciliation: never observed

    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    // Answers nothing both for an item without a date and for one that is not listed.
    const auto firstObserved = [&](const std::string& name) {
        for (const FileItem& item : m_state->browserListing().folderSnapshot().items)
            if (item.displayName == name) return item.firstObservedAt;
        return std::optional<FileItem::Time>();
    };
    // The dates may arrive after the load's future has finished, so they are waited for. Once
    // seen.mov has its date, the missing one for new.mov is a result and not just a matter of
    // being early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstObserved("seen.mov").has_value(); }, test::eventWaitMs()));
    EXPECT_EQ(firstObserved("seen.mov"), observed);
    EXPECT_FALSE(firstObserved("new.mov").has_value());

    // The same dates again change nothing; a stale generation neither.
    const std::uint64_t sorted = m_state->browser().sortedItemsGeneration();
    m_state->browser().applyFirstObservedDates({{(f / "seen.mov").string(), observed}},
                                               m_state->browserListing().loadGeneration());
    // This date would be a real change for new.mov, so nothing but the generation check can keep
    // it out.
    m_state->browser().applyFirstObservedDates({{(f / "new.mov").string(), observed}},
                                               m_state->browserListing().loadGeneration() - 1);
    EXPECT_EQ(m_state->browser().sortedItemsGeneration(), sorted);
    EXPECT_FALSE(firstObserved("new.mov").has_value());
}

// ---- The launch's first content

TEST_F(FolderLoadingTest, TheFirstListingShownEndsTheLaunchsFirstContentOnce) {
    RecordedTrace trace;
    const fs::path f = folder("F", {"a.mov"});
    LaunchPerformance::markFirstContentShown();  // never begun: nothing
    EXPECT_EQ(trace.count('e', "LaunchFirstContent"), 0);
    // A later begin records nothing, as the counts at the end show, so this has to be the first
    // one in the process for its interval to appear in the trace.
    LaunchPerformance::beginFirstContent();
    m_catalog->refuse(m_root / "Refused", listingError(EACCES));
    folder("Refused");
    ASSERT_EQ(load(m_root / "Refused"), FolderLoadOutcome::failed);
    EXPECT_EQ(trace.count('e', "LaunchFirstContent"), 0) << "a failure is no content";
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    // Loaded a second time so that another published listing gets the chance to end the interval
    // again, which the final count of one rules out.
    ASSERT_EQ(load(f), FolderLoadOutcome::loaded);
    LaunchPerformance::beginFirstContent();
    LaunchPerformance::markFirstContentShown();
    EXPECT_EQ(trace.count('b', "LaunchFirstContent"), 1);
    EXPECT_EQ(trace.count('e', "LaunchFirstContent"), 1);
}

}  // namespace
}  // namespace tovrin
