// Claims, arbitration, streams and environment inputs of one scheduler over a
// seeded library file with three capabilities.
#include "scheduler_test_support.h"

#include "tests/support/log_capture.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace tovrin {
namespace {

using namespace test;
using R = IntelligenceDeferralReason;
using Kind = ScheduledIntelligenceClaimResult::Kind;

// Queue times are given as seconds after a fixed start, so t(1) is ahead of t(2) within the same
// priority. The claims in these tests are stamped 2026-02-01, later than all of them.
SystemTime t(int second) { return at("2026-01-01 00:00:00.000") + std::chrono::seconds(second); }

class Scheduler : public SchedulerFixture {};

// The queue is x, low, hot. The first claim for kT is held back by x, of another capability. After
// x is claimed, low and hot are each deferred for a different reason, and the result has to carry
// the reason and target of low, the earlier one.
TEST_F(Scheduler, OwnScanKeepsTheFirstDeferral) {
    const auto low = file("low"), hot = file("hot");
    file("x");
    queued("x", kE, t(0));
    queued("low", kT, t(1));
    queued("hot", kT, t(2));
    make();
    // Waiting behind x first; a device reason later takes the capability out of the waiting set.
    ASSERT_EQ(lease(kT).reason(), R::queueOrder);
    ASSERT_EQ(scheduler->status().waitingCapabilities, std::set<std::string>{kT});
    ASSERT_EQ(lease(kE).kind(), Kind::claimed);
    overrides[low] = [](DeviceEnvironmentSnapshot& s) { s.lowPowerMode = true; };
    overrides[hot] = [](DeviceEnvironmentSnapshot& s) { s.thermal = DeviceThermalCondition::serious; };

    const auto result = lease(kT);
    EXPECT_EQ(result.reason(), R::lowPowerMode);
    EXPECT_EQ(targetOf(kT), "low");
    // A capability waits for a signal when something ahead of it in the queue holds it back. A
    // device reason is no such wait, so the earlier entry has to go.
    EXPECT_TRUE(scheduler->status().waitingCapabilities.empty());
    // The text reads state, attempt count and failure code, with "-" for no code. A deferral
    // leaves the row untouched: still queued, with 0 attempts.
    EXPECT_EQ(stateOf("low", kT), "queued 0 -");
}

TEST_F(Scheduler, EmptyQueueGivesNoneAndClearsTheTarget) {
    file("a");
    queued("a", kT, t(1));
    // The file is marked as a cloud placeholder, so the item exists but cannot run, and the claim
    // ends with a reason and a target.
    placeholders.insert(media + "/a.mov");
    make();
    ASSERT_EQ(lease(kT).reason(), R::cloudInputUnavailable);
    EXPECT_EQ(targetOf(kT), "a");
    EXPECT_EQ(lease(kE).kind(), Kind::none);
    EXPECT_EQ(targetOf(kE), "-");
    // The previous claim left "a" as the target. With the row gone the next claim has to reset it
    // to "-" and not go on showing a deferral that no longer applies.
    sql("DELETE FROM intelligence_state");
    EXPECT_EQ(lease(kT).kind(), Kind::none);
    EXPECT_EQ(targetOf(kT), "-");
}

// Two reasons can hold back "mine" at t(3): a runnable item of another capability at t(2), or a
// deferred item of its own at t(1). When both are present the own deferral is reported, and the
// capability does not enter the waiting set.
TEST_F(Scheduler, QueueOrderAcrossCapabilities) {
    struct Case {
        const char* name;
        bool earlierOwnPlaceholder;
        R reason;
        const char* target;
        bool waiting;
    };
    for (const Case c : {Case{"runnable other first", false, R::queueOrder, "mine", true},
                         Case{"earlier own deferral wins", true, R::cloudInputUnavailable, "cloudy", false}}) {
        sql("DELETE FROM intelligence_state");
        sql("DELETE FROM asset_locations");
        // Assets and revisions refer to each other, so the asset's pointer is cleared first; after
        // that the revisions and then the assets can be deleted.
        sql("UPDATE assets SET current_revision_id = NULL");
        sql("DELETE FROM asset_revisions");
        sql("DELETE FROM assets");
        file("cloudy");
        file("other");
        file("mine");
        if (c.earlierOwnPlaceholder) queued("cloudy", kT, t(1));
        queued("other", kE, t(2));
        queued("mine", kT, t(3));
        placeholders = {media + "/cloudy.mov"};
        make();
        const auto result = lease(kT);
        EXPECT_EQ(result.reason(), c.reason) << c.name;
        EXPECT_EQ(targetOf(kT), c.target) << c.name;
        // Waiting goes together with queueOrder: the first case expects both, the second neither.
        EXPECT_EQ(scheduler->status().waitingCapabilities.contains(kT), c.waiting) << c.name;
        EXPECT_EQ(stateOf("mine", kT), "queued 0 -") << c.name;
    }
}

TEST_F(Scheduler, InteractiveWorkComesFirstAndIsClaimed) {
    file("late");
    file("early");
    queued("early", kE, t(1));
    // Queued 8 seconds after "early" but with interactive priority, which outranks the queue time.
    queued("late", kT, t(9), LibraryIntelligencePriority::interactive);
    make();
    const auto result = lease(kT);
    ASSERT_EQ(result.kind(), Kind::claimed);
    const auto& claim = *result.claim();
    EXPECT_EQ(claim.work.assetID, "late");
    EXPECT_EQ(claim.work.state, LibraryIntelligenceState::running);
    // Claiming starts the work in the database: the state turns to running and the attempt is
    // counted at that moment, so the returned copy and the row agree.
    EXPECT_EQ(claim.work.attemptCount, 1);
    EXPECT_EQ(claim.work.startedAt, at("2026-02-01 00:00:00.000"));
    EXPECT_EQ(claim.target.canonicalPath, media + "/late.mov");
    EXPECT_EQ(stateOf("late", kT), "running 1 -");
    // The owner passed to the claim is recorded as the source of the event.
    EXPECT_EQ(scalar("SELECT source FROM intelligence_events ORDER BY event_id DESC LIMIT 1"), "driver");
    EXPECT_EQ(scheduler->status().activeLeaseCount, 1u);
    // Interactive work runs alone: its lease of 1 holds back the nearline item that would allow 4.
    EXPECT_EQ(lease(kE).reason(), R::capacity);
    // The item that was held back is still named as the capability's target.
    EXPECT_EQ(targetOf(kE), "early");
}

TEST_F(Scheduler, ASmallAllowanceBoundsEveryLaterGrantUntilReleased) {
    file("a");
    file("b");
    queued("a", kT, t(1));
    queued("b", kE, t(2));
    make();
    // The returned future is waited for, so the new pressure is in force before the next claim is
    // judged.
    scheduler->recordEnvironmentEvent(DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::warning)).get();
    const auto first = lease(kT);  // allowance 1 under warning
    ASSERT_EQ(first.kind(), Kind::claimed);
    // The pressure is back to normal, but the lease already granted keeps the allowance of 1 it
    // was given. The smaller of the two bounds the next grant.
    scheduler->recordEnvironmentEvent(DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::normal)).get();

    // Opened before the release, so the signal arrives in this stream and is not kept as a pending
    // grant.
    auto stream = scheduler->dispatchSignals();
    EXPECT_EQ(lease(kE).reason(), R::capacity);  // allowance 4, but the active lease holds 1
    EXPECT_EQ(targetOf(kE), "b");
    EXPECT_EQ(scheduler->status().waitingCapabilities, std::set<std::string>{kE});

    // Releasing frees the capacity and lets arbitration run: kE is signalled once and leaves the
    // waiting set. The signal is not a claim, so the driver still has to ask for its lease.
    scheduler->releaseLease(first.claim()->leaseID).get();
    EXPECT_EQ(stream->tryNext(), kE);
    EXPECT_EQ(stream->tryNext(), std::nullopt);
    EXPECT_TRUE(scheduler->status().waitingCapabilities.empty());
    EXPECT_EQ(lease(kE).kind(), Kind::claimed);
    // Releasing twice or an unknown lease does nothing.
    scheduler->releaseLease(first.claim()->leaseID).get();
    scheduler->releaseLease(Uuid::random()).get();
    // The one lease left is that of "b"; the repeated release must not have taken it away.
    EXPECT_EQ(scheduler->status().activeLeaseCount, 1u);
}

TEST_F(Scheduler, FallbackScanForFoldersThatAreNotAvailable) {
    struct Case {
        const char* name;
        bool folderOnDisk;
        R reason;
    };
    for (const Case c : {Case{"folder gone from disk", false, R::volumeUnavailable}, Case{"folder still on disk", true, R::queueOrder}}) {
        sql("DELETE FROM intelligence_state");
        sql("DELETE FROM asset_locations");
        // The location stays 'available' while its folder is marked missing, as after an unplug.
        const std::string base = (folder / "gone").string();
        // The folder is created or removed for each case. Its presence on disk decides which of
        // the two reasons is given; the item is not claimed in either.
        if (c.folderOnDisk)
            std::filesystem::create_directories(base);
        else
            std::filesystem::remove_all(base);
        // Assets and revisions survive from the first case, so the inserts skip rows that exist.
        // Locations and queue rows were deleted above and are made again.
        sql("INSERT OR IGNORE INTO assets (asset_id, first_observed_at, last_observed_at, created_at) VALUES"
            " ('u', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')");
        sql("INSERT OR IGNORE INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
            " VALUES ('u-r1', 'u', '2026-01-01 00:00:00.000', 'size-mtime', X'01')");
        sql("UPDATE assets SET current_revision_id = 'u-r1' WHERE asset_id = 'u'");
        addLocation("u", "gone", base + "/u.mov");
        queued("u", kV, t(1));
        make();
        EXPECT_EQ(lease(kV).reason(), c.reason) << c.name;
        EXPECT_EQ(targetOf(kV), "u") << c.name;
        EXPECT_EQ(stateOf("u", kV), "queued 0 -") << c.name;  // never stale: it has a target
    }
}

// A deferral that holds for every file of the band ends the claim after its
// first item; one that holds for a folder only leaves the other folders'
// items claimable.
TEST_F(Scheduler, ADeferralThatHoldsForEveryFilePassesOverTheBandUnread) {
    const std::string support = (folder / "support").string();
    const std::string elsewhere = (folder / "elsewhere").string();
    std::filesystem::create_directories(elsewhere);
    addDirectory("d2", elsewhere);
    // a1 and a2 lie in the media folder and b in the second one, so a condition on the media
    // folder alone still leaves b to be claimed.
    const auto a1 = file("a1"), a2 = file("a2"), b = file("b", "d2", elsewhere);
    // This profile has its free space measured in the support folder, one place for all items
    // whatever folder their file is in.
    const auto appSupport = profile(4, false, IntelligenceStorageScope::applicationSupport);
    const auto lowPower = [](DeviceEnvironmentSnapshot& s) { s.lowPowerMode = true; };
    const auto full = [](DeviceEnvironmentSnapshot& s) { s.availableDiskBytes = 5; };
    struct Case {
        const char* name;
        IntelligenceResourceProfile profile;
        std::vector<std::string> overridden;
        std::function<void(DeviceEnvironmentSnapshot&)> change;
        std::optional<R> reason;  // claimed "b" without one
        int firstLookups;         // of "a1"
        int laterLookups;         // of "a2"
    };
    // Low power applies to all three files, and a full support folder to all work that writes
    // there, so reading a1 settles the claim. A full media folder says nothing about b, which is
    // claimed after a2 has been passed over.
    const std::vector<Case> cases = {
        {"low power mode", profile(), {a1, a2, b}, lowPower, R::lowPowerMode, 1, 0},
        {"support folder full", appSupport, {support}, full, R::insufficientDisk, 1, 0},
        // Own scan, then the queue-order scan: each reads the folder's first
        // item, finds the folder full and leaves its later item unread.
        {"media folder full", profile(), {a1, a2}, full, std::nullopt, 2, 0},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM intelligence_state");
        queued("a1", kE, t(1));
        queued("a2", kE, t(2));
        queued("b", kE, t(3));
        overrides.clear();
        // Overrides are keyed by the path that is measured. For the support folder case that is
        // the folder itself, not one of the files.
        for (const auto& path : c.overridden) overrides[path] = c.change;
        AdaptiveIntelligenceScheduler::Configuration config;
        config.applicationSupportURL = support;
        config.resourceProfiles = {{kE, c.profile}};
        make(std::move(config));
        // Cleared after the scheduler is made, so the counts below cover this claim alone.
        lookups.clear();
        // The same profile is in the configuration and in the claim, so the items are judged by
        // the same needs wherever the profile is taken from.
        const auto result = lease(kE, "driver", c.profile);
        if (c.reason) {
            EXPECT_EQ(result.reason(), *c.reason) << c.name;
            EXPECT_EQ(targetOf(kE), "a1") << c.name;
        } else {
            ASSERT_EQ(result.kind(), Kind::claimed) << c.name;
            EXPECT_EQ(result.claim()->work.assetID, "b") << c.name;
            // The next case replaces the scheduler, and tearing one down with a held lease is
            // reported in the log.
            scheduler->releaseLease(result.claim()->leaseID).get();
        }
        EXPECT_EQ(lookupCount("a1"), c.firstLookups) << c.name;
        EXPECT_EQ(lookupCount("a2"), c.laterLookups) << c.name;
    }
}

TEST_F(Scheduler, StaleItemsAreSettledAndTheScanStartsOver) {
    file("old");
    file("next");
    queued("old", kT, t(1));
    queued("next", kT, t(2));
    // The asset moved on to a newer revision after the work was planned.
    sql("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
        " VALUES ('old-r2', 'old', '2026-01-02 00:00:00.000', 'size-mtime', X'02')");
    // The queue row still refers to the first revision, so it no longer matches the asset and
    // cannot be run.
    sql("UPDATE assets SET current_revision_id = 'old-r2' WHERE asset_id = 'old'");
    make();
    // An owner other than the usual "driver" is passed, so the event checked below shows who
    // settled the stale item.
    const auto result = lease(kT, "transcription-driver");
    ASSERT_EQ(result.kind(), Kind::claimed);
    EXPECT_EQ(result.claim()->work.assetID, "next");
    // Settled with 0 attempts: the item was retired without having been started.
    EXPECT_EQ(stateOf("old", kT), "stale 0 asset-revision-unavailable");
    EXPECT_EQ(scalar("SELECT source || ' ' || failure_code FROM intelligence_events WHERE asset_id = 'old'"
                     " AND event_kind = 'stale'"),
              "transcription-driver asset-revision-unavailable");
    // Own scan twice (the runnable item after a stale one starts it over at once), then the queue-order scan.
    EXPECT_EQ(lookupCount("next"), 3);
}

// A stale item met by the queue-order scan starts the claim over only at the
// next page boundary: an own item later on the same page is still claimed,
// one on the next page only after both scans ran again.
TEST_F(Scheduler, AStaleItemRestartsTheQueueOrderScanAtTheNextPage) {
    struct Case {
        const char* name;
        int deferredBefore;  // placeholder items of another capability between the stale item and the own one
        int ownLookups;
        int deferredLookups;  // of each
    };
    const int page = static_cast<int>(AdaptiveIntelligenceScheduler::kPageSize);
    // The stale item and the deferred ones fill the first page exactly when there are page - 1
    // deferred ones, which makes the own item the first row of the second page. With 5 deferred
    // ones it is the seventh row of the first page.
    for (const Case c : {Case{"own item a few rows on", 5, 2, 1}, Case{"own item on the next page", page - 1, 3, 2}}) {
        sql("DELETE FROM intelligence_state");
        lookups.clear();
        placeholders.clear();
        // Assets of the first round stay in the library, so each round gets names of its own, such
        // as "5-stale".
        const std::string prefix = std::to_string(c.deferredBefore) + "-";
        file(prefix + "stale");
        queued(prefix + "stale", kE, t(1));
        sql("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
            " VALUES ('" + prefix + "stale-r2', '" + prefix + "stale', '2026-01-02 00:00:00.000', 'size-mtime', X'02')");
        sql("UPDATE assets SET current_revision_id = '" + prefix + "stale-r2' WHERE asset_id = '" + prefix + "stale'");
        std::vector<std::string> deferred;
        for (int i = 0; i < c.deferredBefore; ++i) {
            deferred.push_back(prefix + "cloud-" + std::to_string(i));
            placeholders.insert(file(deferred.back()));
            // The deferred items follow the stale one second by second, and the own item comes
            // right after the last of them, so the queue has exactly the order the case describes.
            queued(deferred.back(), kV, t(2 + i));
        }
        file(prefix + "mine");
        queued(prefix + "mine", kT, t(2 + c.deferredBefore));
        make();
        const auto result = lease(kT);
        ASSERT_EQ(result.kind(), Kind::claimed) << c.name;
        EXPECT_EQ(result.claim()->work.assetID, prefix + "mine") << c.name;
        scheduler->releaseLease(result.claim()->leaseID).get();
        EXPECT_EQ(stateOf(prefix + "stale", kE), "stale 0 asset-revision-unavailable") << c.name;
        // On the same page the own item is read by the own scan and the queue-order scan, 2 in
        // all. On the next page the own scan runs, the queue-order scan stops at the page
        // boundary, and both run again, giving 3 for the own item and 2 for each deferred one.
        EXPECT_EQ(lookupCount(prefix + "mine"), c.ownLookups) << c.name;
        for (const auto& asset : deferred) EXPECT_EQ(lookupCount(asset), c.deferredLookups) << c.name << " " << asset;
    }
}

TEST_F(Scheduler, ItemsWithNoKnownLocationAreSettledStale) {
    file("mine");
    addAsset("nowhere", "nowhere-r1");  // no location
    queued("nowhere", kE, t(1));
    queued("mine", kT, t(2));
    make();
    ASSERT_EQ(lease(kT).kind(), Kind::claimed);  // the queue-order scan cannot see "nowhere": no available location
    EXPECT_EQ(stateOf("nowhere", kE), "queued 0 -");
    // A claim for the item's own capability does reach it. It has no file to work on, so it is
    // settled and nothing remains to be claimed.
    ASSERT_EQ(lease(kE, "embedding-driver").kind(), Kind::none);
    EXPECT_EQ(stateOf("nowhere", kE), "stale 0 asset-revision-unavailable");
}

TEST_F(Scheduler, NothingIsClaimedInAFolderBeingForgotten) {
    const std::string leaving = (folder / "leaving").string();
    std::filesystem::create_directories(leaving);
    addDirectory("leaving", leaving);
    file("going", "leaving", leaving);
    // Interactive priority and the earlier time would put this item first, so the claim of
    // "staying" below can be due to nothing but the folder being forgotten.
    queued("going", kT, t(1), LibraryIntelligencePriority::interactive);
    file("staying");
    queued("staying", kT, t(2));
    store->prepareForget("leaving", t(3));
    make();
    const auto result = lease(kT);
    ASSERT_EQ(result.kind(), Kind::claimed);
    EXPECT_EQ(result.claim()->work.assetID, "staying");
    // Any state that does not begin with "running" passes; the test leaves open whether the item
    // stays queued or is settled in some other way.
    EXPECT_NE(stateOf("going", kT).rfind("running", 0), 0u) << stateOf("going", kT);
    EXPECT_EQ(lease(kT).kind(), Kind::none) << "not by the fallback scan either";
    EXPECT_NE(stateOf("going", kT).rfind("running", 0), 0u) << stateOf("going", kT);
}

TEST_F(Scheduler, EmptyOwnerOrCapabilityFailsWithoutTouchingTheScheduler) {
    file("a");
    queued("a", kT, t(1));
    make();
    // The owner is refused in the step that would start the item, so the row has to come out
    // unchanged: still queued, no attempt counted.
    expectStoreError(LibraryStoreError::Kind::invalidIdentifier, [&] { lease(kT, ""); }, "claim step");
    expectStoreError(LibraryStoreError::Kind::invalidIdentifier, [&] { lease(""); }, "capability");
    EXPECT_EQ(stateOf("a", kT), "queued 0 -");
    // Without a current revision the item is stale, so the claim now takes the other writing path,
    // the stale mark. The refused owner has to stop that one as well, and the item stays queued.
    sql("UPDATE assets SET current_revision_id = NULL WHERE asset_id = 'a'");
    expectStoreError(LibraryStoreError::Kind::invalidIdentifier, [&] { lease(kT, ""); }, "stale mark");
    EXPECT_EQ(stateOf("a", kT), "queued 0 -");
    // The failed claims must not leave a lease or a waiting entry behind, as nobody would be there
    // to release it.
    const auto status = scheduler->status();
    EXPECT_EQ(status.activeLeaseCount, 0u);
    EXPECT_TRUE(status.waitingCapabilities.empty());
    // A broken database reaches the caller unchanged.
    sql("DROP TABLE intelligence_events");
    // A claim records an event, so with the table gone the write fails and the database's own
    // exception comes out, not a store error.
    EXPECT_THROW(lease(kT), DatabaseError);
}

TEST_F(Scheduler, AnItemAnotherProcessStartedIsPassedOver) {
    file("raced");
    file("spare");
    queued("raced", kT, t(1));
    queued("spare", kT, t(2));
    // A second store on the same database file plays the other process; the two share nothing but
    // the file.
    auto other = LibraryStore::open(folder / "library.sqlite");
    // The rival starts "raced" between this claim's queue-order read and its start.
    onLookup = [&, calls = 0](const LibraryIntelligenceWork& w) mutable {
        // The first lookup of "raced" belongs to the own scan and the second to the queue-order
        // scan. Acting on the second makes the rival win after the item was found runnable but
        // before it is started.
        if (w.assetID != "raced" || ++calls != 2) return;
        // The row is read afresh because starting takes the work as it currently stands.
        auto row = LibraryIntelligenceWorkStore(other).intelligenceWork("raced", kT);
        ASSERT_TRUE(LibraryIntelligenceWorkStore(other).startIntelligenceWork(*row, t(5), "rival"));
    };
    make();
    const auto result = lease(kT);
    ASSERT_EQ(result.kind(), Kind::claimed);
    EXPECT_EQ(result.claim()->work.assetID, "spare");
    // One start each: the rival's for "raced" and then the driver's for "spare". A second "driver"
    // would mean the lost item had been started twice.
    EXPECT_EQ(scalar("SELECT group_concat(source, ',') FROM intelligence_events WHERE event_kind = 'running'"), "rival,driver");

    // With nothing else queued the lost race ends in none.
    sql("DELETE FROM intelligence_state");
    queued("raced", kT, t(6));
    onLookup = [&, calls = 0](const LibraryIntelligenceWork& w) mutable {
        if (++calls != 2) return;
        auto row = LibraryIntelligenceWorkStore(other).intelligenceWork(w.assetID, kT);
        LibraryIntelligenceWorkStore(other).startIntelligenceWork(*row, t(7), "rival");
    };
    EXPECT_EQ(lease(kT).kind(), Kind::none);
    // The single attempt is the rival's; the claim that lost the race added none and did not
    // change the state.
    EXPECT_EQ(stateOf("raced", kT), "running 1 -");
}

TEST_F(Scheduler, ArbitrationGrantsOnlyTheFirstRunnableItemsWaitingCapability) {
    file("busy");
    file("w1");
    file("w2");
    queued("w1", kE, t(1));
    queued("busy", kT, t(2));
    queued("w2", kV, t(3));
    make();
    auto stream = scheduler->dispatchSignals();
    // No capability waiting: a release reads nothing.
    const auto first = lease(kE);
    ASSERT_EQ(first.kind(), Kind::claimed);
    // Cleared before the release so that a lookup made by arbitration would show up.
    lookups.clear();
    scheduler->releaseLease(first.claim()->leaseID).get();
    EXPECT_TRUE(lookups.empty());

    ASSERT_EQ(lease(kV).reason(), R::queueOrder);  // "busy" of transcription comes first
    // The released item w1 is not queued again, so kE finds nothing, and "busy" is now the first
    // runnable item.
    const auto held = lease(kE).kind();            // nothing left for kE
    ASSERT_EQ(held, Kind::none);
    // Arbitration looks at the first runnable item only. That is "busy", whose capability kT is
    // not waiting; the request must not skip ahead to w2, although kV is.
    scheduler->requestDispatch(shared).get();
    EXPECT_EQ(stream->tryNext(), std::nullopt);  // the first runnable item's capability is not waiting
    EXPECT_EQ(scheduler->status().waitingCapabilities, std::set<std::string>{kV});

    // Once "busy" is gone, visual search owns the first runnable item and is named.
    const auto busy = lease(kT);
    ASSERT_EQ(busy.kind(), Kind::claimed);
    scheduler->releaseLease(busy.claim()->leaseID).get();
    EXPECT_EQ(stream->tryNext(), kV);
    EXPECT_TRUE(scheduler->status().waitingCapabilities.empty());
}

TEST_F(Scheduler, StreamsAndThePendingGrant) {
    file("a");
    file("b");
    make();
    // Leaves the capability waiting behind a runnable transcription item, then
    // lets arbitration find the capability's item first.
    auto grant = [&](const char* capability) {
        sql("DELETE FROM intelligence_state");
        queued("a", kT, t(1));
        queued("b", capability, t(2));
        ASSERT_EQ(lease(capability).reason(), R::queueOrder);
        sql("UPDATE intelligence_state SET state = 'cancelled' WHERE asset_id = 'a'");
        scheduler->requestDispatch(shared).get();
    };

    grant(kE);  // no stream open: kept
    EXPECT_EQ(scheduler->status().pendingDispatchCapabilityID, kE);
    grant(kV);  // a second grant replaces the first
    EXPECT_EQ(scheduler->status().pendingDispatchCapabilityID, kV);

    // Opening a stream hands over the kept grant. Just the latest one was kept, so kV arrives
    // once, kE does not, and nothing stays pending.
    auto one = scheduler->dispatchSignals();
    EXPECT_EQ(one->tryNext(), kV);
    EXPECT_EQ(one->tryNext(), std::nullopt);
    EXPECT_EQ(scheduler->status().pendingDispatchCapabilityID, std::nullopt);

    auto two = scheduler->dispatchSignals();
    // With two streams open the grant goes to both of them, and none is kept for later.
    grant(kE);
    EXPECT_EQ(one->tryNext(), kE);
    EXPECT_EQ(two->tryNext(), kE);
    EXPECT_EQ(scheduler->status().pendingDispatchCapabilityID, std::nullopt);
    EXPECT_EQ(scheduler->status().openStreamCount, 2u);

    // Closing a stream and destroying it both take it out of the scheduler, so the open count
    // falls to 0 either way.
    one->close();
    two.reset();
    // A closed stream answers with nothing, and the wait of 0 ms keeps the test from blocking.
    EXPECT_EQ(one->next(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_EQ(scheduler->status().openStreamCount, 0u);
    // With no stream left the grant is kept again, as it was at the start.
    grant(kE);
    EXPECT_EQ(scheduler->status().pendingDispatchCapabilityID, kE);
}

TEST_F(Scheduler, EventsAndPlaybackOverlayTheSnapshot) {
    make();
    // The steps build on each other: each expects the state left by the ones before it plus the
    // change of its own event. Events about heat, power and volumes must change neither pressure
    // nor sleep.
    struct Step {
        DeviceEnvironmentEvent event;
        DeviceMemoryPressure pressure;
        bool sleeping;
    };
    const std::vector<Step> steps = {
        {DeviceEnvironmentEvent::willSleep(), DeviceMemoryPressure::normal, true},
        {DeviceEnvironmentEvent::thermalStateChanged(), DeviceMemoryPressure::normal, true},
        {DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::critical), DeviceMemoryPressure::critical, true},
        {DeviceEnvironmentEvent::volumeUnmounted({}), DeviceMemoryPressure::critical, true},
        {DeviceEnvironmentEvent::didWake(), DeviceMemoryPressure::critical, false},
        {DeviceEnvironmentEvent::powerStateChanged(), DeviceMemoryPressure::critical, false},
    };
    for (const auto& step : steps) {
        scheduler->recordEnvironmentEvent(step.event).get();
        const auto s = scheduler->status();
        EXPECT_EQ(s.memoryPressure, step.pressure) << json::enumRaw(step.event.kind(), kDeviceEnvironmentEventKindNames);
        EXPECT_EQ(s.sleeping, step.sleeping) << json::enumRaw(step.event.kind(), kDeviceEnvironmentEventKindNames);
        EXPECT_FALSE(s.playbackActive);
    }

    const std::string path = media + "/p.mov";
    // The provider's own pressure, playback and sleep are ignored.
    overrides[path] = [](DeviceEnvironmentSnapshot& s) {
        s.memoryPressure = DeviceMemoryPressure::critical;
        s.playbackActive = true;
        s.sleeping = true;
    };
    LibraryIntelligenceWork work;
    work.capabilityID = kT;
    work.priority = LibraryIntelligencePriority::nearline;
    // Takes back the critical pressure left by the steps. Sleep ended with didWake already, so the
    // full allowance of 4 is expected although the provider claims critical pressure, playback and
    // sleep.
    scheduler->recordEnvironmentEvent(DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::normal)).get();
    EXPECT_EQ(scheduler->deferralDecision(work, profile(4, true), path), (IntelligenceAdmission{4, std::nullopt}));
    scheduler->setPlaybackActive(true).get();
    // The flag in the profile decides whether playback defers the work: with true it does, with
    // false the same item may run.
    EXPECT_EQ(scheduler->deferralDecision(work, profile(4, true), path).reason, R::playbackActive);
    EXPECT_EQ(scheduler->deferralDecision(work, profile(4, false), path).reason, std::nullopt);
    scheduler->recordEnvironmentEvent(DeviceEnvironmentEvent::willSleep()).get();
    // Sleep defers even the profile that ignores playback.
    EXPECT_EQ(scheduler->deferralDecision(work, profile(4, false), path).reason, R::sleeping);
}

TEST_F(Scheduler, CloudInputRuleFollowsTheCapability) {
    make();
    const std::string path = media + "/c.mov";
    LibraryIntelligenceWork work;
    work.priority = LibraryIntelligencePriority::nearline;
    // The rule depends on which file is a placeholder. kE runs although the media file is one, kV
    // does not, and kT is held back by a placeholder of the transcript file beside the media, path
    // plus ".transcript.json".
    struct Case {
        const char* capability;
        std::string placeholder;
        std::optional<R> reason;
    };
    for (const auto& c : {Case{kE, path, std::nullopt}, Case{kT, path + ".transcript.json", R::cloudInputUnavailable},
                          Case{kV, path, R::cloudInputUnavailable}, Case{kT, "", std::nullopt}}) {
        placeholders = {c.placeholder};
        work.capabilityID = c.capability;
        EXPECT_EQ(scheduler->deferralDecision(work, profile(), path).reason, c.reason) << c.capability << " " << c.placeholder;
    }
}

TEST_F(Scheduler, FreeSpaceOfSupportFolderWorkIsMeasuredThere) {
    const std::string support = (folder / "support").string();
    const std::string source = (folder / "gone" / "s.mov").string();  // its folder is not on disk
    const auto appSupport = profile(4, false, IntelligenceStorageScope::applicationSupport);
    // The support folder has 5 bytes free and reports its volume as available. The source's folder
    // is missing, so a snapshot that mixes the two places correctly shows 5 bytes and an
    // unavailable volume.
    overrides[support] = [](DeviceEnvironmentSnapshot& s) {
        s.availableDiskBytes = 5;
        s.volumeAvailable = true;
    };
    struct Case {
        const char* name;
        std::optional<std::string> supportFolder;
        IntelligenceResourceProfile profile;
        std::string measuredAt;
        std::int64_t freeBytes;
        bool volumeAvailable;
    };
    const std::vector<Case> cases = {
        {"support scope with a folder", support, appSupport, support, 5, false},
        {"support scope without a folder", std::nullopt, appSupport, source, INT64_MAX, false},
        {"source scope", support, profile(), source, INT64_MAX, false},
    };
    for (const auto& c : cases) {
        AdaptiveIntelligenceScheduler::Configuration config;
        config.applicationSupportURL = c.supportFolder;
        make(std::move(config));
        // Cleared after the scheduler is made, so the list holds what this one snapshot measured.
        snapshotPaths.clear();
        const auto snapshot = scheduler->environmentSnapshot(source, c.profile);
        // One measurement is made, at the support folder or at the source. The source's folder
        // being missing is found out separately and does not appear in the list.
        EXPECT_EQ(snapshotPaths, std::vector<std::string>{c.measuredAt}) << c.name;
        EXPECT_EQ(snapshot.availableDiskBytes, c.freeBytes) << c.name;
        EXPECT_EQ(snapshot.volumeAvailable, c.volumeAvailable) << c.name;
    }
    // Too little space where the outputs go defers even though the source has plenty.
    AdaptiveIntelligenceScheduler::Configuration config;
    config.applicationSupportURL = support;
    make(std::move(config));
    LibraryIntelligenceWork work;
    work.capabilityID = kE;
    // With the source's folder created, the missing volume is no longer a reason to defer, which
    // leaves the 5 free bytes of the support folder.
    std::filesystem::create_directories(folder / "gone");
    EXPECT_EQ(scheduler->deferralDecision(work, appSupport, source).reason, R::insufficientDisk);
}

TEST_F(Scheduler, SourceDirectoryExistsLooksAtTheParentFollowingLinks) {
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    std::filesystem::create_directory_symlink(folder / "nothing", folder / "dangling");
    // Only the parent is looked at, so a missing file in an existing folder counts as present. A
    // link to a folder is followed, and a link that leads nowhere counts as absent although the
    // link itself exists.
    const std::vector<std::pair<std::filesystem::path, bool>> cases = {
        {folder / "real" / "missing-file.mov", true},
        {folder / "link" / "x.mov", true},
        {folder / "dangling" / "x.mov", false},
        {folder / "absent" / "x.mov", false},
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(AdaptiveIntelligenceScheduler::sourceDirectoryExists(path.string()), exists) << path;
}

TEST_F(Scheduler, CallerConfigurations) {
    const auto table = IntelligenceCapabilityManifest::declarations();
    const auto app = AdaptiveIntelligenceScheduler::forApplication("/s", table);
    EXPECT_EQ(app.resourceProfiles.size(), 3u);
    // The profile is taken from the declared table and not restated, so the two cannot drift
    // apart.
    EXPECT_EQ(app.resourceProfiles.at(kE), table.at(kE).resources);
    EXPECT_EQ(app.applicationSupportURL, "/s");
    EXPECT_EQ(app.executionContext, IntelligenceExecutionContext::foregroundApp);
    EXPECT_EQ(AdaptiveIntelligenceScheduler::forAgent("/s", table).executionContext, IntelligenceExecutionContext::backgroundAgent);
    const auto fallback = AdaptiveIntelligenceScheduler::fallback();
    EXPECT_TRUE(fallback.resourceProfiles.empty());
    EXPECT_FALSE(fallback.applicationSupportURL);
    // 1,073,741,824 bytes is 1 GiB, 1024 times 1024 times 1024.
    EXPECT_EQ(fallback.policy.minimumFreeDiskBytes, 1'073'741'824);
    // Just the exact word "warning" raises the pressure. Another spelling, "critical" and an unset
    // value all give normal.
    for (const auto& [value, pressure] : std::vector<std::pair<const char*, DeviceMemoryPressure>>{
             {"warning", DeviceMemoryPressure::warning}, {"Warning", DeviceMemoryPressure::normal},
             {"critical", DeviceMemoryPressure::normal}, {nullptr, DeviceMemoryPressure::normal}}) {
        const auto ui = AdaptiveIntelligenceScheduler::forUITesting("/s", table, value);
        EXPECT_EQ(ui.memoryPressure, pressure) << (value ? value : "unset");
        // The provider returns the same fixed snapshot for any path, so these runs do not depend
        // on the state of the machine.
        EXPECT_EQ(ui.snapshotProvider("/anything"), AdaptiveIntelligenceScheduler::uiTestingSnapshot());
        // A scheduler built from this configuration starts with its pressure before any event has
        // been recorded.
        AdaptiveIntelligenceScheduler started(ui);
        EXPECT_EQ(started.status().memoryPressure, pressure);
    }
    const auto fixed = AdaptiveIntelligenceScheduler::uiTestingSnapshot();
    EXPECT_EQ(fixed.availableDiskBytes, INT64_MAX);
    EXPECT_TRUE(fixed.volumeAvailable);
    EXPECT_EQ(fixed.activeProcessorCount, 1);
}

TEST_F(Scheduler, LeaseGuardReleasesOnEveryExitAndTeardownReportsHeldLeases) {
    file("a");
    file("b");
    queued("a", kT, t(1));
    queued("b", kT, t(2));
    make();
    // The guard is destroyed while the exception unwinds the block, so the lease is already
    // released when the handler is entered. It refers to the scheduler, which must therefore
    // outlive it.
    try {
        const auto claim = lease(kT);
        IntelligenceLeaseGuard guard(*scheduler, claim.claim()->leaseID);
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(scheduler->status().activeLeaseCount, 0u);

    // Started before the teardown so that the line written during destruction is captured.
    LogCapture log;
    // Takes "b", since "a" was claimed above, and leaves its lease unreleased on purpose.
    ASSERT_EQ(lease(kT).kind(), Kind::claimed);
    scheduler.reset();
#ifndef NDEBUG
    const auto records = log.records();
    // The line is expected in builds without NDEBUG. It counts 1 lease and not 2, because the one
    // the guard released no longer belongs to the scheduler.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line, "Scheduler torn down with 1 lease(s) never released");
#endif
}

}  // namespace
}  // namespace tovrin
