// The reconciliation coordinator over a real store file and real folders,
// with fake locators, device numbers and change sources where the test needs
// to choose what the platform says.
#include "../census_test_support.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <sys/stat.h>
#include <thread>

namespace tovrin::test {
namespace {

namespace fs = std::filesystem;
using Availability = LibraryDirectoryAvailability;

// Lets a test decide where a folder is found, or throw to play a failure. The function is read
// without a lock, so it has to be set before a coordinator starts to use it.
struct FakeLocator final : MonitoredDirectoryRootLocating {
    std::function<fs::path(const LibraryMonitoredDirectory&)> answer;
    mutable std::atomic<int> calls{0};
    fs::path locateRoot(const LibraryMonitoredDirectory& d) const override {
        ++calls;
        return answer(d);
    }
};

// Reports the same number for any path, which lets a test save a cursor under a device number it
// knows beforehand.
struct FixedDevice final : FilesystemDeviceIdentifying {
    std::uint64_t device = 77;
    std::uint64_t deviceIdentifier(const fs::path&) const override { return device; }
};

// Hands out sequences whose producer ends the test holds.
struct ScriptedChangeSource final : AssetChangeSource {
    // Guards both vectors: the observing thread adds to them while the test thread reads them.
    std::mutex mutex;
    std::vector<std::shared_ptr<AssetChangeContinuation>> continuations;
    std::vector<std::pair<std::vector<fs::path>, std::uint64_t>> requests;
    AssetChangeSequence changes(const std::vector<fs::path>& roots, std::uint64_t since) override {
        auto [sequence, continuation] = AssetChangeSequence::makeStream();
        std::lock_guard lock(mutex);
        requests.emplace_back(roots, since);
        // This copy keeps the stream open. To end an observation from the producer side, a test
        // must clear it as well as any copy it took itself.
        continuations.push_back(continuation);
        return std::move(sequence);
    }
};

// Runs a coordinator over a real store and folder while the test decides the rest. Finished passes
// are reported through a callback that records the root and wakes the test, so tests wait for
// passes instead of sleeping. The scratch folder is declared first: the folder path is built from
// it, and it is destroyed after the store that has its file inside.
class CoordinatorTest : public ::testing::Test {
protected:
    TempDir scratch;
    fs::path folder = scratch / "Clips";
    std::shared_ptr<InjectedVolumeFacts> volumes;
    std::shared_ptr<LibraryStore> store;
    std::shared_ptr<FakeLocator> locator = std::make_shared<FakeLocator>();
    std::shared_ptr<ScriptedChangeSource> source = std::make_shared<ScriptedChangeSource>();
    std::string directoryID;

    std::mutex mutex;
    std::condition_variable reconciled;
    std::vector<std::string> reconciledRoots;

    void SetUp() override {
        // The folder has to exist before its real path is taken below, because canonical() throws
        // for a missing path.
        fs::create_directory(folder);
        volumes = volumeAt(scratch.path());
        store = std::make_shared<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
        // Registers the folder and keeps its identifier for the queries. A folder registered this
        // way starts as available, which several tests rely on without setting it.
        directoryID = store->setCapability("transcription", true, realPathOf(folder), {}, at("2025-01-01 00:00:00.000"));
        locator->answer = [this](const LibraryMonitoredDirectory&) { return fs::path(realPathOf(folder)); };
    }

    // A null source or device falls back to the fixture's scripted source and the real device
    // lookup. The default stability wait returns at once, so a pass need not wait for freshly
    // written files. The clock is fixed.
    std::shared_ptr<AssetReconciliationCoordinator> make(std::shared_ptr<AssetChangeSource> changes = nullptr,
                                                         std::shared_ptr<const FilesystemDeviceIdentifying> device = nullptr,
                                                         DirectoryReconciler::StabilityWait wait = [](const std::stop_token&) {}) {
        return std::make_shared<AssetReconciliationCoordinator>(
            store, changes ? changes : source,
            std::make_shared<DirectoryReconciler>(std::make_shared<DirectoryCensusService>(volumes), std::move(wait)),
            device ? device : std::make_shared<FilesystemDeviceIdentifier>(), locator,
            [] { return at("2025-02-01 00:00:00.000"); },
            [this](const std::string& root) {
                // Runs on whichever thread makes the pass, so the list shares its mutex with
                // waitForPasses.
                std::lock_guard lock(mutex);
                reconciledRoots.push_back(root);
                reconciled.notify_all();
            },
            volumes);
    }
    // Reads the row again on each call, so a test that has just changed the availability passes on
    // the current state.
    LibraryMonitoredDirectory directory() {
        std::optional<LibraryMonitoredDirectory> d;
        store->read([&](Connection& c) { d = LibraryStore::monitoredDirectoryWithID(c, directoryID); });
        return *d;
    }
    // Returns the first column of the first row as text. No row at all also gives an empty string,
    // so a query that must tell the two apart should count rows.
    std::string one(const std::string& sql) {
        std::string out;
        store->read([&](Connection& c) {
            const auto r = rows(c, sql);
            out = r.empty() ? "" : r.front().front();
        });
        return out;
    }
    // The count is the total since the fixture was set up, not the number of further passes, which
    // is why callers ask for 1, 2, 3 and so on. A timeout records a fatal failure but leaves just
    // this helper; the calling test goes on.
    void waitForPasses(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(reconciled.wait_for(lock, test::eventWait(), [&] { return reconciledRoots.size() >= count; }));
    }
};

TEST_F(CoordinatorTest, APassAppliesTheFolderAndRecordsTheCursor) {
    writeFile(folder / "a.mov", "aaaa");
    const std::string root = realPathOf(folder);
    // Set to offline first, so that finding it available afterwards proves the pass wrote it.
    store->setDirectoryAvailability(directoryID, Availability::offline);
    // A direct reconcile runs the whole pass before it returns, so the store can be queried
    // without waiting.
    const auto result = make()->reconcile(directory(), {});
    EXPECT_EQ(result.insertedAssets, 1);
    EXPECT_EQ(one("SELECT canonical_path FROM asset_locations"), root + "/a.mov");
    EXPECT_EQ(one("SELECT availability FROM monitored_directories"), "available");
    struct stat status {};
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    // No cursor before: the pass records identifier 0 with the new device number.
    EXPECT_EQ(one("SELECT device_id || ':' || last_event_id FROM change_cursors"),
              std::to_string(static_cast<std::uint64_t>(status.st_dev)) + ":0");
    EXPECT_EQ(reconciledRoots, std::vector<std::string>{root});
}

// Reconcile passes the error on and writes nothing about it, and no finished pass is reported.
// Turning errors into an availability is the work of observeAll, shown in the next test.
TEST_F(CoordinatorTest, ALocatingFailureLeavesAvailabilityToTheCaller) {
    locator->answer = [](const LibraryMonitoredDirectory& d) -> fs::path {
        throw DirectoryCensusError::unavailableRoot(d.canonicalPath);
    };
    EXPECT_THROW(make()->reconcile(directory(), {}), DirectoryCensusError);
    EXPECT_EQ(one("SELECT availability FROM monitored_directories"), "available");
    EXPECT_TRUE(reconciledRoots.empty());
}

// An unavailable root means the folder is gone and is recorded as missing. Identity problems and
// other errors become offline. Cancellation says nothing about the folder, so it must leave the
// stored value alone. None of these errors leaves observeAll.
TEST_F(CoordinatorTest, ObserveAllRecordsFailuresAsAvailability) {
    struct Case {
        const char* name;
        std::function<fs::path(const LibraryMonitoredDirectory&)> locate;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"unavailable root: missing",
         [](const LibraryMonitoredDirectory& d) -> fs::path { throw DirectoryCensusError::unavailableRoot(d.canonicalPath); },
         "missing"},
        {"identity conflict: offline",
         [](const LibraryMonitoredDirectory&) -> fs::path {
             throw DirectoryCensusError::identityConflict(MonitoredDirectoryIdentityReason::volumeMismatch);
         },
         "offline"},
        {"identity ambiguous: offline",
         [](const LibraryMonitoredDirectory&) -> fs::path {
             throw DirectoryCensusError::identityAmbiguous(MonitoredDirectoryIdentityReason::noCandidate);
         },
         "offline"},
        {"another error: offline", [](const LibraryMonitoredDirectory&) -> fs::path { throw std::runtime_error("disk"); },
         "offline"},
        {"cancellation: nothing", [](const LibraryMonitoredDirectory&) -> fs::path { throw CancellationError(); },
         "available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from available again; otherwise the offline left by one case would hide
        // a missing write in the next.
        store->setDirectoryAvailability(directoryID, Availability::available);
        locator->answer = c.locate;
        make()->observeAll({directory()}, {});
        EXPECT_EQ(one("SELECT availability FROM monitored_directories"), c.expected);
    }
}

// A denied folder is not even located, and its state stays as it was. The second folder need not
// exist on disk, since the locator throws for whatever it is asked; it shows that skipping one
// folder does not stop the others.
TEST_F(CoordinatorTest, ObserveAllSkipsDeniedFolders) {
    const std::string other = store->setCapability("transcription", true, realPathOf(scratch.path()) + "/Other", {},
                                                   at("2025-01-01 00:00:00.000"));
    store->setDirectoryAvailability(directoryID, Availability::denied);
    std::vector<std::string> located;
    std::mutex m;
    locator->answer = [&](const LibraryMonitoredDirectory& d) -> fs::path {
        // Guards the list because observing several folders may call the locator from more than
        // one thread.
        std::lock_guard lock(m);
        located.push_back(d.directoryID);
        throw DirectoryCensusError::unavailableRoot(d.canonicalPath);
    };
    std::vector<LibraryMonitoredDirectory> all;
    store->read([&](Connection& c) { all = LibraryStore::directoriesWithEnabledCapabilities(c); });
    make()->observeAll(all, {});
    EXPECT_EQ(located, std::vector<std::string>{other});
    EXPECT_EQ(one("SELECT availability FROM monitored_directories WHERE directory_id = '" + directoryID + "'"), "denied");
}

TEST_F(CoordinatorTest, ObservePassesOnRelevantBatchesOnly) {
    const std::string root = realPathOf(folder);
    std::vector<std::string> cursors;
    auto coordinator = make();
    std::thread observing([&] { coordinator->observe(directory(), {}); });
    waitForPasses(1);
    std::shared_ptr<AssetChangeContinuation> continuation;
    {
        std::lock_guard lock(source->mutex);
        // The request is already there when the first pass has been reported, so the subscription
        // is made before that pass ends. Changes that arrive while the pass is reading the folder
        // are then buffered rather than lost.
        ASSERT_EQ(source->requests.size(), 1u);
        EXPECT_EQ(source->requests[0].first, std::vector<fs::path>{root});
        // Without a stored cursor the observation starts from identifier 0.
        EXPECT_EQ(source->requests[0].second, 0u);
        continuation = source->continuations[0];
    }
    const auto cursor = [&] { return one("SELECT last_event_id FROM change_cursors"); };
    EXPECT_EQ(cursor(), "0");
    continuation->yield({{"/elsewhere"}, 50, {}, {}});                                       // skipped
    continuation->yield({{}, 40, {AssetChangeRecoveryReason::userDropped}, {}});             // a pass at 40
    waitForPasses(2);
    // The cursor is stored before the pass is reported, so it can be read as soon as the wait
    // ends. The value also shows that the batch for /elsewhere left no trace: its identifier 50
    // would have been higher. A batch with a recovery reason leads to a pass even though it names
    // no root.
    EXPECT_EQ(cursor(), "40");
    continuation->yield({{root}, 30, {}, {}});                                               // keeps 40
    waitForPasses(3);
    // The cursor does not move backwards: a batch numbered 30 still causes a pass, but the stored
    // value remains the larger 40.
    EXPECT_EQ(cursor(), "40");
    continuation->yield({{root}, 60, {}, {}});
    waitForPasses(4);
    EXPECT_EQ(cursor(), "60");
    // The test's own copy goes first and the source's copy next. The stream ends when both are
    // gone, and observe then returns normally.
    continuation.reset();
    {
        std::lock_guard lock(source->mutex);
        source->continuations.clear();  // the producer goes: the observation ends
    }
    observing.join();
    // Four passes are the first one and those for 40, 30 and 60; the batch numbered 50 caused
    // none. The thread has been joined, so no lock is needed here.
    EXPECT_EQ(reconciledRoots.size(), 4u);
}

// Cursors are kept per device. The saved row has device 77, and the fixed lookup reports 77, so
// the coordinator finds it and asks the source for changes since 900.
TEST_F(CoordinatorTest, AStoredCursorIsTheStartingIdentifier) {
    store->write([&](Connection& c) {
        LibraryChangeCursor{directoryID, 77, 900, false, at("2025-01-05 00:00:00.000")}.save(c);
    });
    auto coordinator = make(nullptr, std::make_shared<FixedDevice>());
    std::stop_source stop;
    // A stop request leaves observe as a CancellationError, unlike the end of the stream, which is
    // an ordinary return. The check sits inside the thread because an exception that escaped a
    // thread would end the process.
    std::thread observing([&] { EXPECT_THROW(coordinator->observe(directory(), stop.get_token()), CancellationError); });
    waitForPasses(1);
    {
        std::lock_guard lock(source->mutex);
        EXPECT_EQ(source->requests.at(0).second, 900u);
    }
    // The pass writes the cursor of the census's own device, with the stored identifier.
    EXPECT_EQ(one("SELECT last_event_id FROM change_cursors WHERE device_id != 77"), "900");
    stop.request_stop();
    observing.join();
}

// The stop arrives when the pass is under way but has not applied anything. Availability and
// cursor are written after the wait, so both must be untouched, and observeAll takes the
// cancellation without throwing.
TEST_F(CoordinatorTest, CancellingDuringTheStabilityWaitWritesNothing) {
    store->setDirectoryAvailability(directoryID, Availability::offline);
    std::stop_source stop;
    std::latch waiting(1);
    auto coordinator = make(nullptr, nullptr, [&](const std::stop_token& token) {
        // The latch has a count of one, so this wait must run no more than once in the test.
        waiting.count_down();
        DirectoryReconciler::defaultStabilityWait(token);
        // Turns the stop into the exception that ends the pass before it reaches the store.
        checkCancellation(token);
    });
    std::thread observing([&] { coordinator->observeAll({directory()}, stop.get_token()); });
    waiting.wait();
    stop.request_stop();
    observing.join();
    EXPECT_EQ(one("SELECT availability FROM monitored_directories"), "offline");
    EXPECT_EQ(one("SELECT count(*) FROM change_cursors"), "0");
}

// The source hands back a sequence that throws when it is first read, which happens after the
// initial pass. That pass finishes and is reported, and the failure of the stream then makes the
// folder offline.
TEST_F(CoordinatorTest, AFailingChangeSourceEndsOfflineAfterTheFirstPass) {
    struct Failing final : AssetChangeSource {
        AssetChangeSequence changes(const std::vector<fs::path>&, std::uint64_t) override {
            return AssetChangeSequence::failing(std::make_exception_ptr(
                FSEventsChangeSourceError(FSEventsChangeSourceError::Kind::streamStartFailed)));
        }
    };
    make(std::make_shared<Failing>())->observeAll({directory()}, {});
    EXPECT_EQ(reconciledRoots.size(), 1u);
    EXPECT_EQ(one("SELECT availability FROM monitored_directories"), "offline");
}

TEST_F(CoordinatorTest, RealChangesReachTheStoreAndAVanishedRootIsMissing) {
    auto changes = std::make_shared<FSEventsChangeSource>(
        FSEventsChangeSource::Options{FSEventsChangeSource::kIntelligenceLabel, false, 20});
    const std::string root = realPathOf(folder);
    auto coordinator = make(changes);
    std::thread observing([&] { coordinator->observeAll({directory()}, {}); });
    waitForPasses(1);
    // Written after the first pass, so the file can reach the store only through a reported
    // change.
    writeFile(folder / "new.mov", "data");
    {
        std::unique_lock lock(mutex);
        // Waits for the row itself and not for a number of passes, since how many batches one
        // written file causes is not fixed.
        ASSERT_TRUE(reconciled.wait_for(lock, test::eventWait(), [&] {
            // The query runs without the mutex, so a pass that wants to report is not held up by
            // the store. wait_for expects the lock to be held when the predicate returns, hence
            // the relock before the result goes back.
            lock.unlock();
            const bool seen = one("SELECT count(*) FROM asset_locations WHERE canonical_path = '" + root +
                                  "/new.mov' AND availability = 'available'") == "1";
            lock.lock();
            return seen;
        }));
    }
    fs::rename(folder, scratch / "Elsewhere");
    observing.join();  // the pass finds no root: recorded missing, observation over
    EXPECT_EQ(one("SELECT availability FROM monitored_directories"), "missing");
    // The end of the observation must also release its stream; a remaining one would show up in
    // this count.
    EXPECT_EQ(changes->activeStreamCount(), 0u);
}

// The folder names are matched as whole components from the start of the path. /mediax is
// therefore not removable, and neither is a media folder inside a home folder, while /media itself
// is.
TEST(MonitoredDirectoryRootLocatorTest, RemovablePathsAreTheUsualMountFolders) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"/media", true},          {"/media/disk/Clips", true}, {"/run/media/me/disk", true}, {"/mnt/x", true},
        {"/mediax/Clips", false},  {"/home/me/media", false},   {"/run/mediax", false},       {"/", false}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(BookmarkMonitoredDirectoryRootLocator::isOnRemovableVolumePath(path), expected) << path;
}

// Serves evidence for the places a test has listed and nullopt for others. It also notes each
// place asked about, so a test can check which candidates got as far as an identity check.
struct RecordingEvidence final : MonitoredDirectoryIdentityEvidenceProviding {
    std::map<std::string, FilesystemResourceIdentityEvidence> known;
    mutable std::vector<std::string> asked;
    std::optional<FilesystemResourceIdentityEvidence> evidence(const fs::path& place) const override {
        asked.push_back(place.string());
        auto it = known.find(place.string());
        return it == known.end() ? std::nullopt : std::optional(it->second);
    }
};

// Offers the same places for any folder. The list is empty unless a test fills it, which leaves
// the saved path and the bookmark as sources of candidates.
struct FixedCandidates final : MountedVolumeCandidateProviding {
    std::vector<fs::path> places;
    std::vector<fs::path> candidateURLs(const LibraryMonitoredDirectory&) const override { return places; }
};

// The saved folder has a volume, a file identifier and a path relative to the volume. Its absolute
// path is left to each test, because where the folder used to be is what the tests vary.
class LocatorTest : public ::testing::Test {
protected:
    TempDir scratch;
    std::shared_ptr<RecordingEvidence> evidence = std::make_shared<RecordingEvidence>();
    std::shared_ptr<FixedCandidates> mounted = std::make_shared<FixedCandidates>();
    LibraryMonitoredDirectory saved;

    void SetUp() override {
        saved.directoryID = "d";
        saved.volumeIdentifier = bytes("vol");
        saved.fileResourceIdentifier = bytes("inode-1");
        saved.volumeRelativePath = "Clips";
    }
    BookmarkMonitoredDirectoryRootLocator locator(std::optional<std::string> bookmarkPlace = std::nullopt) {
        BookmarkMonitoredDirectoryRootLocator l(mounted, evidence);
        // Stands in for real bookmark resolution: whatever the bookmark's bytes, the result is the
        // given place, or nullopt for a bookmark that leads nowhere.
        l.setBookmarkResolver([bookmarkPlace](const LibraryBytes&) { return bookmarkPlace; });
        return l;
    }
    // The volume is the saved one in every case, so tests vary the file identifier and, where
    // needed, the relative path.
    FilesystemResourceIdentityEvidence identity(const std::string& inode, const std::string& relative = "Clips") {
        return {bytes("vol"), bytes(inode), relative};
    }
};

// The bookmark and the saved path lead to the same folder. They must be merged before the identity
// check, as the single recorded question shows.
TEST_F(LocatorTest, ABookmarkAtTheSavedPathIsOneCandidate) {
    fs::create_directory(scratch / "Clips");
    const std::string place = realPathOf(scratch / "Clips");
    saved.canonicalPath = place;
    saved.bookmark = bytes("b");
    evidence->known[place] = identity("inode-1");
    EXPECT_EQ(locator(place).locateRoot(saved), fs::path(place));
    EXPECT_EQ(evidence->asked, std::vector<std::string>{place});
}

// Nothing exists at the saved path any more. The relative path differs as well, Moved against
// Clips, but the volume and the file identifier agree, and these decide.
TEST_F(LocatorTest, AFolderMovedOnItsVolumeIsFoundThroughItsBookmark) {
    fs::create_directory(scratch / "Moved");
    const std::string moved = realPathOf(scratch / "Moved");
    saved.canonicalPath = realPathOf(scratch.path()) + "/Clips";
    saved.bookmark = bytes("b");
    evidence->known[moved] = identity("inode-1", "Moved");
    EXPECT_EQ(locator(moved).locateRoot(saved), fs::path(moved));
}

// There is no bookmark and the saved path is gone, so the mounted volume offers the one usable
// candidate. The same place is then given another file identifier: a matching volume and relative
// path are not enough, and the locator reports a conflict instead of returning the wrong folder.
TEST_F(LocatorTest, AVolumeMountedElsewhereIsJudgedByItsEvidence) {
    fs::create_directories(scratch / "other-mount/Clips");
    const std::string place = realPathOf(scratch / "other-mount/Clips");
    saved.canonicalPath = "/media/gone/Clips";
    mounted->places = {place};
    evidence->known[place] = identity("inode-1");
    EXPECT_EQ(locator().locateRoot(saved), fs::path(place));
    // Another folder on the saved volume contradicts the saved identity.
    evidence->known[place] = identity("inode-2");
    try {
        locator().locateRoot(saved);
        FAIL() << "expected an identity failure";
    } catch (const DirectoryCensusError& error) {
        EXPECT_EQ(error.kind(), DirectoryCensusError::Kind::identityConflict);
        EXPECT_EQ(error.reason(), MonitoredDirectoryIdentityReason::persistentObjectMismatch);
    }
}

// The saved path now holds an ordinary file, and the other place does not exist. Candidates that
// are not directories are dropped before their identity is examined, so no evidence is asked for.
// The error carries the saved path, whatever else was tried.
TEST_F(LocatorTest, NoDirectoryIsAnUnavailableRoot) {
    writeFile(scratch / "Clips", "a file now");
    saved.canonicalPath = realPathOf(scratch.path()) + "/Clips";
    for (const auto& place : {std::optional<std::string>(), std::optional<std::string>("/nonexistent/place")}) {
        try {
            locator(place).locateRoot(saved);
            FAIL() << "expected unavailableRoot";
        } catch (const DirectoryCensusError& error) {
            EXPECT_EQ(error.kind(), DirectoryCensusError::Kind::unavailableRoot);
            EXPECT_EQ(error.path(), saved.canonicalPath);
        }
    }
    EXPECT_TRUE(evidence->asked.empty());
}

// Volume identifiers are compared without regard to case, so AB-CD matches ab-cd, and the matches
// keep the order of the volume table.
TEST(SystemMountedVolumeCandidateProviderTest, VolumesWithTheSavedUUID) {
    auto volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{
        {"/mnt/a", std::string("AB-CD"), true, true, "ext4"},
        {"/mnt/b", std::string("other"), true, true, "ext4"},
        {"/mnt/c", std::string("ab-cd"), true, true, "ext4"},
    });
    SystemMountedVolumeCandidateProvider provider(volumes);
    LibraryMonitoredDirectory d;
    d.volumeIdentifier = bytes("ab-cd");
    d.volumeRelativePath = "Footage/Day1";
    EXPECT_EQ(provider.candidateURLs(d), (std::vector<fs::path>{"/mnt/a/Footage/Day1", "/mnt/c/Footage/Day1"}));
    // An empty relative path means the volume's own root. It has to be joined with care: appending
    // an empty path would give "/mnt/a/", which std::filesystem treats as different from "/mnt/a".
    d.volumeRelativePath = "";
    EXPECT_EQ(provider.candidateURLs(d), (std::vector<fs::path>{"/mnt/a", "/mnt/c"}));
    // An absent relative path, unlike an empty one, means the place on the volume is unknown, so
    // no candidate can be formed.
    d.volumeRelativePath.reset();
    EXPECT_TRUE(provider.candidateURLs(d).empty());
}

// A symbolic link to a directory is followed and yields the device of its target. An ordinary file
// and a missing path both throw instead of returning a number that could be stored with a cursor.
TEST(FilesystemDeviceIdentifierTest, DirectoriesOnly) {
    TempDir scratch;
    fs::create_directory(scratch / "dir");
    writeFile(scratch / "file", "x");
    fs::create_directory_symlink(scratch / "dir", scratch / "link");
    struct stat status {};
    ASSERT_EQ(::stat((scratch / "dir").c_str(), &status), 0);
    FilesystemDeviceIdentifier devices;
    EXPECT_EQ(devices.deviceIdentifier(scratch / "link"), static_cast<std::uint64_t>(status.st_dev));
    EXPECT_THROW(devices.deviceIdentifier(scratch / "file"), DirectoryCensusError);
    EXPECT_THROW(devices.deviceIdentifier(scratch / "absent"), DirectoryCensusError);
}

}  // namespace
}  // namespace tovrin::test
