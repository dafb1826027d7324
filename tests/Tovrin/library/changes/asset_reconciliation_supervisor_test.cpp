// The supervisor over a real store, with a fake coordinator factory whose
// observations run until cancelled or released by the test.
#include "../census_test_support.h"
#include "Tovrin/intelligence/intelligence.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace tovrin::test {
namespace {

namespace fs = std::filesystem;
using Availability = LibraryDirectoryAvailability;
using Supervisor = AssetReconciliationSupervisor;

// Shared by the test thread, the fake coordinators and the settle callback, so its fields are
// touched only with mutex held. A change that a test may be waiting for must be followed by a
// notify on changed, or the waiter sleeps on until its deadline. The condition variable is the
// _any kind because only that one can wait on a stop token.
struct World {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::string> observed;    // directory identifiers, in start order
    std::set<std::string> released;       // observations told to end by themselves
    int running = 0;
    int settles = 0;
    std::optional<std::string> reconcileFailure;
    std::vector<std::string> reconciled;

    // The predicate runs with mutex already held: it reads the fields directly and must not lock
    // again. False means the deadline passed with the predicate still untrue, so callers assert on
    // the result.
    template <typename P>
    bool waitUntil(P predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test::eventWait(), predicate);
    }
};

// Stands in for the real coordinator: it touches no folder and only writes what it was asked to do
// into World.
struct FakeCoordinator final : AssetReconciliationCoordinating {
    std::shared_ptr<World> world;
    // Blocks like a real observation until the stop token fires or a test puts the identifier into
    // released. Only the first directory names the pass, and an empty list throws from at(0).
    void observeAll(const std::vector<LibraryMonitoredDirectory>& directories, const std::stop_token& stop) override {
        const std::string id = directories.at(0).directoryID;
        std::unique_lock lock(world->mutex);
        world->observed.push_back(id);
        ++world->running;
        world->changed.notify_all();
        // The wait gives up the mutex while it sleeps and holds it again on return. Its result is
        // ignored because cancellation and release both take the same way out below, which keeps
        // running balanced.
        world->changed.wait(lock, stop, [&] { return world->released.count(id) > 0; });
        // Uses up the release, so a later observation of the same folder blocks again instead of
        // ending at once. After a cancellation there is usually nothing to erase, which is
        // harmless.
        world->released.erase(id);
        --world->running;
        world->changed.notify_all();
    }
    // Notes the directory before it may throw, so a failing pass is recorded as well.
    LibraryReconciliationResult reconcile(const LibraryMonitoredDirectory& d, const std::stop_token&) override {
        std::lock_guard lock(world->mutex);
        world->reconciled.push_back(d.directoryID);
        if (world->reconcileFailure) throw std::runtime_error(*world->reconcileFailure);
        return {};
    }
    void observe(const LibraryMonitoredDirectory&, const std::stop_token&) override {}
};

// Each test gets a new database with three folders, archive, home and denied, of which the first
// two can be observed. Nothing runs until a test starts it, so the counters begin at zero.
class SupervisorTest : public ::testing::Test {
protected:
    TempDir scratch;
    std::shared_ptr<LibraryStore> store;
    std::shared_ptr<World> world = std::make_shared<World>();
    std::shared_ptr<MemoryTraceSink> sink = std::make_shared<MemoryTraceSink>();
    std::unique_ptr<Supervisor> supervisor;
    std::string archive, home, denied;

    void SetUp() override {
        store = std::make_shared<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
        const auto t = at("2025-01-01 00:00:00.000");
        archive = store->setCapability("transcription", true, "/Volumes/Archive/Footage", {}, t);
        home = store->setCapability("visual-search", true, "/home/me/Clips", {}, t);
        denied = store->setCapability("transcription", true, "/home/me/Private", {}, t);
        // Availability is set in a second step, once the folder has an identifier. This is the
        // folder that a reload has to pass over.
        store->setDirectoryAvailability(denied, Availability::denied);
        Supervisor::Options options;
        // Every call makes a new coordinator, but all of them share one World, so running counts
        // the passes of all folders together. The pointer is captured by value and keeps World
        // alive as long as the factory exists.
        options.makeCoordinator = [w = world] {
            auto c = std::make_shared<FakeCoordinator>();
            c->world = w;
            return c;
        };
        options.signposter = std::make_shared<Signposter>("com.tovrin.mac", "AssetReconciliation", sink);
        // The settle callback takes World's mutex, so a test must not hold that mutex while it
        // waits for the supervisor to finish something.
        supervisor = std::make_unique<Supervisor>(store, nullptr, nullptr,
                                                  [w = world] {
                                                      std::lock_guard lock(w->mutex);
                                                      ++w->settles;
                                                      w->changed.notify_all();
                                                  },
                                                  options);
    }
    // Ends the supervisor first, while the fixture still holds the store, the world and the sink
    // that its passes use.
    void TearDown() override { supervisor.reset(); }

    // Reads the stored record afresh, so it reflects earlier availability changes. The identifier
    // must exist in the store, since the optional is dereferenced without a check.
    LibraryMonitoredDirectory directory(const std::string& id) {
        std::optional<LibraryMonitoredDirectory> d;
        store->read([&](Connection& c) { d = LibraryStore::monitoredDirectoryWithID(c, id); });
        return *d;
    }
    // Renaming the table makes any statement that names monitored_directories fail while its rows
    // are kept. A call that succeeds in this state therefore did not read the table. Pair it with
    // mendStore before the folders are needed again.
    void breakStore() { store->write([](Connection& c) { c.execute("ALTER TABLE monitored_directories RENAME TO broken"); }); }
    void mendStore() { store->write([](Connection& c) { c.execute("ALTER TABLE broken RENAME TO monitored_directories"); }); }
    int count(const char* name) {
        int n = 0;
        for (const auto& e : sink->events()) n += e.name == name;
        return n;
    }
    // Waits for exactly n passes inside observeAll, not for at least n. ASSERT_TRUE returns from
    // this helper only, so after a timeout the calling test goes on with a failure recorded.
    void waitRunning(int n) { ASSERT_TRUE(world->waitUntil([&] { return world->running == n; })); }
};

TEST_F(SupervisorTest, ReloadObservesEveryFolderButDeniedOnes) {
    supervisor->reloadRoots();
    // Two of the three folders, archive and home, since denied is left out.
    waitRunning(2);
    EXPECT_EQ(supervisor->observations().size(), 2u);
    EXPECT_EQ(supervisor->observations().count(denied), 0u);
    EXPECT_EQ(supervisor->counters().startedPasses, 2);
    supervisor->reloadRoots();  // the earlier ones are cancelled first
    EXPECT_EQ(supervisor->counters().cancelledPasses, 2);
    // Counters add up over reloads: 2 passes from the first and 2 from the second make 4 started,
    // of which the first 2 were cancelled.
    EXPECT_EQ(supervisor->counters().startedPasses, 4);
    EXPECT_EQ(count(Supervisor::kObservationStarted), 4);
    EXPECT_EQ(count(Supervisor::kObservationCancelled), 0);  // cancelling all emits nothing
}

TEST_F(SupervisorTest, AFailingReloadLeavesObservationsRunning) {
    supervisor->reloadRoots();
    waitRunning(2);
    breakStore();
    EXPECT_ANY_THROW(supervisor->reloadRoots());
    // The reload has to read the store before it cancels anything. In the opposite order the error
    // would leave no folder observed, and cancelledPasses would be 2 instead of 0.
    EXPECT_EQ(supervisor->observations().size(), 2u);
    EXPECT_EQ(supervisor->counters().cancelledPasses, 0);
    mendStore();
}

TEST_F(SupervisorTest, StartingAnObservedFolderAgainChangesNothing) {
    const auto mount = DeviceEnvironmentEvent::volumeMounted({"/Volumes/Archive", std::nullopt});
    supervisor->startObservation(directory(archive), mount);
    supervisor->startObservation(directory(archive), std::nullopt);
    // The event of the first start stays; the second call, which carries none, neither replaces it
    // nor starts another pass.
    EXPECT_EQ(supervisor->observations().at(archive), mount);
    EXPECT_EQ(supervisor->counters().startedPasses, 1);
}

TEST_F(SupervisorTest, AMountSelectsItsOfflineFolderAndCoalescesRepeats) {
    // A mount selects only folders that are offline or missing, so the folder must be put offline
    // first. Its path, /Volumes/Archive/Footage, lies below the mounted one.
    store->setDirectoryAvailability(archive, Availability::offline);
    const auto mount = DeviceEnvironmentEvent::volumeMounted({"/Volumes/Archive", std::nullopt});
    EXPECT_EQ(supervisor->handleLifecycleEvent(mount), 1);
    EXPECT_EQ(supervisor->observations().at(archive), mount);
    EXPECT_EQ(count(Supervisor::kRootsSelected), 1);
    breakStore();  // the repeat must not read the store
    // The repeat still answers 1, the number of folders the event selected, although nothing new
    // is started.
    EXPECT_EQ(supervisor->handleLifecycleEvent(mount), 1);
    mendStore();
    const auto c = supervisor->counters();
    EXPECT_EQ(c.receivedLifecycleEvents, 2);
    // Both deliveries add their selection, 1 + 1 = 2, while only the first starts a pass and only
    // the second counts as coalesced.
    EXPECT_EQ(c.selectedRoots, 2);
    EXPECT_EQ(c.coalescedLifecycleEvents, 1);
    EXPECT_EQ(c.startedPasses, 1);
    EXPECT_EQ(count(Supervisor::kLifecycleEvent), 2);
}

TEST_F(SupervisorTest, AnUnselectedVolumeEventIsRememberedUntilAReload) {
    const auto unmount = DeviceEnvironmentEvent::volumeUnmounted({"/Volumes/Other", std::nullopt});
    // No folder lies on this volume, so the result is 0 and the event is kept as the last
    // unselected one.
    EXPECT_EQ(supervisor->handleLifecycleEvent(unmount), 0);
    EXPECT_EQ(supervisor->lastKnownUnselectedEvent(), unmount);
    breakStore();
    // Answered from the remembered event: with the table renamed, a new selection would throw.
    EXPECT_EQ(supervisor->handleLifecycleEvent(unmount), 0);
    mendStore();
    supervisor->reloadRoots();
    // A reload may bring in folders that the event would now select, so the remembered answer must
    // not outlive it.
    EXPECT_EQ(supervisor->lastKnownUnselectedEvent(), std::nullopt);
    breakStore();
    EXPECT_ANY_THROW(supervisor->handleLifecycleEvent(unmount));  // handled anew: reads the store
    mendStore();
    // The delivery that threw is counted too, so an event is counted before the store is read: 2
    // answered and 1 failed make 3.
    EXPECT_EQ(supervisor->counters().receivedLifecycleEvents, 3);
}

TEST_F(SupervisorTest, EventsThatSelectNothingAreNotRemembered) {
    // The unmount here names neither a path nor an identifier, unlike the one that is remembered
    // in the test above. Waking can select folders, but gives 0 here because none of the fixture's
    // folders is offline or missing.
    for (const auto& event : {DeviceEnvironmentEvent::volumeUnmounted({}), DeviceEnvironmentEvent::didWake(),
                              DeviceEnvironmentEvent::willSleep(),
                              DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::critical)}) {
        EXPECT_EQ(supervisor->handleLifecycleEvent(event), 0);
        EXPECT_EQ(supervisor->lastKnownUnselectedEvent(), std::nullopt);
    }
    EXPECT_TRUE(supervisor->observations().empty());
}

// Every event kind over folders of every availability: which roots a device
// event selects.
TEST(SupervisorSelectionTest, EachEventSelectsByAvailabilityAndVolume) {
    // The path doubles as the identifier, so the expected sets below can be written as plain
    // paths.
    auto folder = [](std::string path, Availability a, std::optional<std::string> volume = std::nullopt) {
        LibraryMonitoredDirectory d;
        d.directoryID = path;
        d.canonicalPath = path;
        d.availability = a;
        if (volume) d.volumeIdentifier = bytes(*volume);
        return d;
    };
    // /Volumes/MediaArchive begins with the text /Volumes/Media but is not inside it, which
    // catches a bare prefix comparison. Two folders share uuid-1 with different availability, so a
    // mount and an unmount of that volume must pick different ones.
    const std::vector<LibraryMonitoredDirectory> list{
        folder("/Volumes/Media/Clips", Availability::missing),
        folder("/Volumes/MediaArchive", Availability::offline),
        folder("/Volumes/Media/Live", Availability::available),
        folder("/Volumes/Media/Denied", Availability::denied),
        folder("/srv/Elsewhere", Availability::available, "uuid-1"),
        folder("/srv/Away", Availability::offline, "uuid-1"),
        folder("/srv/Gone", Availability::missing, "uuid-2"),
    };
    using Event = DeviceEnvironmentEvent;
    using Set = std::set<std::string>;
    // The folders that are missing or offline, wherever they are; available and denied ones are
    // left out.
    const Set restorable{"/Volumes/Media/Clips", "/Volumes/MediaArchive", "/srv/Away", "/srv/Gone"};
    // Volume match and availability must both hold. An unmount of /Volumes/Media covers Clips,
    // Live and Denied, but only Live is available, so only Live is selected. Without path and
    // identifier the two kinds differ: a mount then selects every restorable folder, an unmount
    // none.
    struct Row {
        const char* name;
        Event event;
        Set selected;
    } rows[] = {
        {"mounted by path: a following \"/\" only, restorable only", Event::volumeMounted({"/Volumes/Media", std::nullopt}),
         {"/Volumes/Media/Clips"}},
        {"mounted by path with a trailing separator", Event::volumeMounted({"/Volumes/Media/", std::nullopt}),
         {"/Volumes/Media/Clips"}},
        {"mounted by identifier at another path", Event::volumeMounted({"/Volumes/Other", "uuid-1"}), {"/srv/Away"}},
        {"mounted with neither", Event::volumeMounted({}), restorable},
        {"mounted at the root holds every path", Event::volumeMounted({"/", std::nullopt}), restorable},
        {"unmounted by identifier at another path", Event::volumeUnmounted({"/Volumes/Other", "uuid-1"}),
         {"/srv/Elsewhere"}},
        {"unmounted by path, available only", Event::volumeUnmounted({"/Volumes/Media", std::nullopt}),
         {"/Volumes/Media/Live"}},
        {"unmounted with neither", Event::volumeUnmounted({}), {}},
        {"wake", Event::didWake(), restorable},
        {"sleep", Event::willSleep(), {}},
        {"memory pressure", Event::memoryPressure(DeviceMemoryPressure::critical), {}},
        {"thermal", Event::thermalStateChanged(), {}},
        {"power", Event::powerStateChanged(), {}},
    };
    for (const auto& row : rows) EXPECT_EQ(Supervisor::selectRoots(row.event, list), row.selected) << row.name;
}

TEST_F(SupervisorTest, ACancelledObservationNeverSettles) {
    supervisor->startObservation(directory(home), std::nullopt);
    // Makes sure the pass is inside observeAll, so the cancellation interrupts a running
    // observation and not one that has yet to begin.
    waitRunning(1);
    supervisor->cancelObservation(home);
    waitRunning(0);
    supervisor->cancelObservation(home);  // nothing left to cancel
    const auto c = supervisor->counters();
    // The second cancel found no observation, so it neither raised the counter nor emitted an
    // event.
    EXPECT_EQ(c.cancelledPasses, 1);
    EXPECT_EQ(c.settledPasses, 0);
    EXPECT_EQ(count(Supervisor::kObservationCancelled), 1);
    EXPECT_EQ(count(Supervisor::kObservationSettled), 0);
    std::lock_guard lock(world->mutex);
    EXPECT_EQ(world->settles, 0);
}

TEST_F(SupervisorTest, AnObservationEndingByItselfSettles) {
    supervisor->startObservation(directory(home), std::nullopt);
    waitRunning(1);
    {
        std::lock_guard lock(world->mutex);
        world->released.insert(home);
        world->changed.notify_all();
    }
    ASSERT_TRUE(world->waitUntil([&] { return world->settles == 1; }));
    // Checked straight after the callback with no further wait: the supervisor has to drop the
    // observation and count the settle before it calls back.
    EXPECT_TRUE(supervisor->observations().empty());
    EXPECT_EQ(supervisor->counters().settledPasses, 1);
    EXPECT_EQ(count(Supervisor::kObservationSettled), 1);
    // A late settle with an old token finds nothing.
    supervisor->settleObservation(home, Uuid::random());
    // The token ties a settle to one particular start, so a stale one cannot end or count a newer
    // observation of the same folder.
    EXPECT_EQ(supervisor->counters().settledPasses, 1);
}

TEST_F(SupervisorTest, StopWaitsForTheObservationToEnd) {
    supervisor->stopObservation(home);  // none: returns at once, counts nothing
    EXPECT_EQ(supervisor->counters(), Supervisor::Counters{});
    supervisor->startObservation(directory(home), std::nullopt);
    waitRunning(1);
    supervisor->stopObservation(home);
    {
        // There is no waitRunning(0) here on purpose: stopObservation itself must not return
        // before the pass has ended. The mutex is taken only afterwards, because the fake needs it
        // to finish.
        std::lock_guard lock(world->mutex);
        EXPECT_EQ(world->running, 0);
    }
    EXPECT_EQ(supervisor->counters().cancelledPasses, 1);
    // Stopping raises the cancelled counter but emits no event, whereas cancelObservation does
    // both.
    EXPECT_EQ(count(Supervisor::kObservationCancelled), 0);
}

TEST_F(SupervisorTest, AnImmediatePassRestartsTheObservationEvenWhenItFails) {
    const auto unmount = DeviceEnvironmentEvent::volumeUnmounted({"/Volumes/Other", std::nullopt});
    // Leaves a remembered event behind, so the check below can show that an immediate pass clears
    // it.
    supervisor->handleLifecycleEvent(unmount);
    supervisor->startObservation(directory(home), DeviceEnvironmentEvent::didWake());
    {
        std::lock_guard lock(world->mutex);
        world->reconcileFailure = "disk gone";
    }
    EXPECT_THROW(supervisor->reconcileNow(directory(home)), std::runtime_error);
    // The observation is a new one: the first was started with the wake event, this one carries
    // none. That gives 2 started and 1 cancelled, even though the pass between them threw.
    EXPECT_EQ(supervisor->observations().at(home), std::nullopt);
    EXPECT_EQ(supervisor->lastKnownUnselectedEvent(), std::nullopt);
    EXPECT_EQ(supervisor->counters().startedPasses, 2);
    EXPECT_EQ(supervisor->counters().cancelledPasses, 1);
}

TEST(SupervisorProductionTest, AFolderThatCannotBeFoundIsMissingAndSettles) {
    TempDir scratch;
    auto store = std::make_shared<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
    // This folder is never created. The temporary folder's path is resolved first, so the stored
    // path contains no symbolic link.
    const std::string gone = realPathOf(scratch.path()) + "/Gone";
    const std::string id = store->setCapability("transcription", true, gone, {}, at("2025-01-01 00:00:00.000"));
    // Declared before the supervisor and so destroyed after it, because the callback refers to
    // these locals and may run for as long as the supervisor lives.
    std::mutex mutex;
    std::condition_variable changed;
    int settles = 0;
    auto source = std::make_shared<FSEventsChangeSource>();
    Supervisor::Options options;
    options.volumes = volumeAt(scratch.path());
    // No coordinator factory is set, so this test runs the supervisor's own coordinator with a
    // real change source.
    Supervisor supervisor(store, source, nullptr,
                          [&] {
                              std::lock_guard lock(mutex);
                              ++settles;
                              changed.notify_all();
                          },
                          options);
    supervisor.reloadRoots();
    // Declared after the supervisor, so the mutex is released before the supervisor is destroyed
    // and a late callback cannot block on it.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, test::eventWait(), [&] { return settles == 1; }));
    std::string availability;
    // The store holds one folder, so the first cell of the first row is its availability, kept as
    // text.
    store->read([&](Connection& c) { availability = rows(c, "SELECT availability FROM monitored_directories")[0][0]; });
    EXPECT_EQ(availability, "missing");
    EXPECT_EQ(supervisor.counters().settledPasses, 1);
}

TEST(SupervisorVolumeTest, RootMatchesVolumeByIdentifierOrPath) {
    LibraryMonitoredDirectory d;
    d.canonicalPath = "/Volumes/Archive2/Footage";
    // /Volumes/Archive is a prefix of the text /Volumes/Archive2/Footage, but the next character
    // is 2 and not a separator, so the folder is not on that volume.
    EXPECT_FALSE(Supervisor::rootMatchesVolume(d, {"/Volumes/Archive", std::nullopt}));
    EXPECT_TRUE(Supervisor::rootMatchesVolume(d, {"/Volumes/Archive2", std::nullopt}));
    // The folder may itself be the mount point: equal paths match.
    EXPECT_TRUE(Supervisor::rootMatchesVolume(d, {"/Volumes/Archive2/Footage", std::nullopt}));
    d.volumeIdentifier = bytes("u1");
    // An equal identifier is enough, although the path alone was refused above.
    EXPECT_TRUE(Supervisor::rootMatchesVolume(d, {"/Volumes/Archive", "u1"}));
    EXPECT_TRUE(Supervisor::rootMatchesVolume(d, {"/Volumes/Archive2", "u2"}));  // different identifiers: the path still counts
    // With no path to fall back on, differing identifiers decide.
    EXPECT_FALSE(Supervisor::rootMatchesVolume(d, {std::nullopt, "u2"}));
}

}  // namespace
}  // namespace tovrin::test
