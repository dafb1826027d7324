/*
 * Exercises how a monitored folder is forgotten in resumable steps. Preparing records an intent
 * and switches the folder off, the stages then advance through visual data, transcript data and
 * presentation, and finalizing deletes the folder's rows and marks the intent completed. The tests
 * share a fixture whose folders overlap in their assets, so that data owned by one folder can be
 * told from data still needed by another. Further tests cover the queries around this process:
 * exclusive assets, surviving locations, folder summaries and pending intents.
 */
#include "library_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tovrin {
namespace {

using test::at;
using test::expectStoreError;
using test::insertAsset;
using test::insertLocation;
using test::rows;
using test::scalar;
using Kind = LibraryStoreError::Kind;
using Stage = LibraryForgetStage;
using Rows = std::vector<std::vector<std::string>>;

// Three folders: A and B share asset "shared" (B twice, C once more),
// A alone holds "only-a" at two paths; C holds "shared" too.
class LibraryForget : public ::testing::Test {
protected:
    // The store generates the folder IDs, so the folders are created first and the raw inserts
    // then refer to a, b and c. Transcription is on for A and off for B, while C has no capability
    // row at all.
    void SetUp() override {
        a = store.setCapability("transcription", true, "/m/A", {}, t0);
        store.setCapability("visual-search", true, "/m/A", {}, t0);
        b = store.setCapability("transcription", false, "/m/B", {}, t0);
        c = store.registerMonitoredDirectory("/m/C", {}, t0);
        store.write([&](Connection& db) {
            insertAsset(db, "only-a");
            insertAsset(db, "shared");
            insertAsset(db, "other");
            // Seven locations, three in A, three in B and one in C. The later counts rest on this:
            // forgetting A removes l1, l2 and l3 and leaves four.
            insertLocation(db, "l1", "only-a", a, "/m/A/one.mov");
            insertLocation(db, "l2", "only-a", a, "/m/A/copy/one.mov");
            insertLocation(db, "l3", "shared", a, "/m/A/s.mov");
            insertLocation(db, "l4", "shared", b, "/m/B/z.mov");
            insertLocation(db, "l5", "shared", b, "/m/B/a.mov");
            insertLocation(db, "l6", "shared", c, "/m/C/b.mov");
            insertLocation(db, "l7", "other", b, "/m/B/o.mov");
            // Gives "only-a" two work items and "shared" one, and each of them a revision and an
            // event. Finalizing A must clear the first set and keep the second. "other" has none
            // of these.
            db.execute(
                "INSERT INTO asset_revisions VALUES ('r-only', 'only-a', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
                "INSERT INTO asset_revisions VALUES ('r-shared', 'shared', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
                "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state,"
                " priority, attempt_count, generation) VALUES"
                " ('only-a', 'transcription', 'x', 'r-only', 'queued', 'nearline', 0, 0),"
                " ('only-a', 'visual-search', 'x', 'r-only', 'queued', 'nearline', 0, 0),"
                " ('shared', 'transcription', 'x', 'r-shared', 'queued', 'nearline', 0, 0);"
                "INSERT INTO intelligence_events (asset_id, event_kind, occurred_at, source) VALUES"
                " ('only-a', 'queued', '2025-01-01 00:00:00.000', 't'),"
                " ('shared', 'queued', '2025-01-01 00:00:00.000', 't');");
            // Bound as a parameter because the folder ID is known only at run time. This is the
            // only change cursor, so a count of zero later means that A's cursor is gone.
            db.prepare("INSERT INTO change_cursors VALUES (?1, 1, 5, 0, '2025-01-01 00:00:00.000')").bind(1, a).step();
        });
    }
    std::string sql(const std::string& query) {
        std::string out;
        store.read([&](Connection& db) { out = scalar(db, query); });
        return out;
    }
    // Runs each stage in a write of its own, so an earlier stage stays stored when a later one is
    // refused. The store's exception passes through to the caller.
    LibraryForgetIntent advance(const std::string& id, Stage stage, SystemTime time) {
        LibraryForgetIntent intent;
        store.write([&](Connection& db) { intent = LibraryStore::advanceForgetStage(db, id, stage, time); });
        return intent;
    }
    // Stamps with t3, which lets a test tell the completion time from the t2 used for the stages.
    LibraryForgetFinalization finalize(const std::string& id) {
        LibraryForgetFinalization result;
        store.write([&](Connection& db) { result = LibraryStore::finalizeForget(db, id, t3); });
        return result;
    }

    LibraryStore store = LibraryStore::openInMemory();
    std::string a, b, c;
    // Distinct times make it visible which call last stamped a row.
    const SystemTime t0 = at("2025-03-01 00:00:00.000");
    const SystemTime t1 = at("2025-03-01 01:00:00.100");
    const SystemTime t2 = at("2025-03-01 02:00:00.200");
    const SystemTime t3 = at("2025-03-01 03:00:00.300");
};

// Preparing turns off the folder's capabilities, marks it offline and stores the intent, but only
// on the first call for that folder. An empty ID and an unknown one fail with different errors.
TEST_F(LibraryForget, PreparingSwitchesEverythingOffOnce) {
    expectStoreError(Kind::invalidIdentifier, [&] { store.prepareForget("", t1); });
    expectStoreError(Kind::missingDirectory, [&] { store.prepareForget("no-such-folder", t1); });

    const LibraryForgetIntent intent = store.prepareForget(a, t1);
    // Creation and update time are equal at first. Only a later change of stage moves the second
    // one.
    EXPECT_EQ(intent, (LibraryForgetIntent{a, "/m/A", Stage::prepared, t1, t1}));
    // The flag and the time are joined without a separator, so "02025-03-01" reads as 0 followed
    // by 2025-03-01. Both rows give the same text, so their order in the group does not matter.
    EXPECT_EQ(sql("SELECT group_concat(enabled || updated_at) FROM directory_capabilities WHERE directory_id = '" + a + "'"),
              "02025-03-01 01:00:00.100,02025-03-01 01:00:00.100");
    EXPECT_EQ(sql("SELECT availability FROM monitored_directories WHERE directory_id = '" + a + "'"), "offline");

    // A second call returns the stored intent and touches nothing.
    store.setDirectoryAvailability(a, LibraryDirectoryAvailability::available);
    EXPECT_EQ(store.prepareForget(a, t2), intent);
    EXPECT_EQ(sql("SELECT availability FROM monitored_directories WHERE directory_id = '" + a + "'"), "available");
    EXPECT_EQ(sql("SELECT max(updated_at) FROM directory_capabilities WHERE directory_id = '" + a + "'"),
              "2025-03-01 01:00:00.100");
}

// From any stage tried here only two targets are accepted: the same stage, which changes nothing,
// and the next one. Skipping ahead or going back is an invalid transition.
TEST_F(LibraryForget, StagesAdvanceOneAtATime) {
    store.prepareForget(a, t1);
    struct Step {
        Stage target;
        bool ok;
    };
    // The order of the rows matters, as each step starts from where the last accepted one ended.
    // Prepared is accepted as the third step and refused as the fifth, once visual data has been
    // removed.
    const Step steps[] = {
        {Stage::transcriptDataRemoved, false},  // skips a stage
        {Stage::completed, false},
        {Stage::prepared, true},                // repeated: unchanged
        {Stage::visualDataRemoved, true},
        {Stage::prepared, false},               // back
        {Stage::visualDataRemoved, true},
        {Stage::transcriptDataRemoved, true},
        {Stage::presentationRemoved, true},
    };
    // Tracks the expected intent alongside the store. The repeated prepared step must keep t1
    // although it is called with t2, and the first real advance then moves the update time to t2.
    Stage current = Stage::prepared;
    SystemTime updated = t1;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(rawValue(step.target)));
        if (!step.ok) {
            // A refused step leaves the tracked stage alone, so the next accepted step also proves
            // that the refusal stored nothing.
            expectStoreError(Kind::invalidForgetTransition, [&] { advance(a, step.target, t2); });
            continue;
        }
        const LibraryForgetIntent intent = advance(a, step.target, t2);
        if (step.target != current) updated = t2;
        current = step.target;
        EXPECT_EQ(intent, (LibraryForgetIntent{a, "/m/A", current, t1, updated}));
        // Reads the intent back separately to show that the returned value is what was stored.
        store.read([&](Connection& db) { EXPECT_EQ(LibraryStore::forgetIntentForDirectory(db, a), intent); });
    }
    // Folder B is monitored but was never prepared, and a folder without an intent is reported as
    // missing.
    expectStoreError(Kind::missingDirectory, [&] { advance(b, Stage::visualDataRemoved, t2); });
}

// Finalizing needs an intent that has reached presentationRemoved. It is tried with no intent, at
// prepared and one stage too early, and each try must fail without blocking the later success.
TEST_F(LibraryForget, FinalizingRemovesTheFoldersOwnDataOnly) {
    expectStoreError(Kind::missingDirectory, [&] { finalize(a); });
    store.prepareForget(a, t1);
    expectStoreError(Kind::invalidForgetTransition, [&] { finalize(a); });
    for (Stage s : {Stage::visualDataRemoved, Stage::transcriptDataRemoved}) advance(a, s, t2);
    expectStoreError(Kind::invalidForgetTransition, [&] { finalize(a); });
    advance(a, Stage::presentationRemoved, t2);

    const LibraryForgetFinalization result = finalize(a);
    // Three locations go, l1 to l3. Only "only-a" loses its last location, since "shared" still
    // has l4 and l5 in B and l6 in C.
    EXPECT_EQ(result, (LibraryForgetFinalization{a, 3, {"only-a"}}));
    store.read([&](Connection& db) {
        EXPECT_EQ(LibraryStore::monitoredDirectoryWithID(db, a), std::nullopt);
        EXPECT_EQ(rows(db, "SELECT asset_id FROM assets ORDER BY asset_id"), (Rows{{"other"}, {"shared"}}));
        // The orphan took its revisions, work and events; the shared asset kept all of its own.
        EXPECT_EQ(rows(db, "SELECT asset_id, count(*) FROM intelligence_state GROUP BY asset_id"), (Rows{{"shared", "1"}}));
        EXPECT_EQ(rows(db, "SELECT asset_id FROM intelligence_events"), (Rows{{"shared"}}));
        EXPECT_EQ(rows(db, "SELECT revision_id FROM asset_revisions"), (Rows{{"r-shared"}}));
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM asset_locations"), "4");
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM directory_capabilities WHERE directory_id = '" + a + "'"), "0");
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM change_cursors"), "0");
        // The intent outlives the folder's own row, so the outcome can still be looked up by the
        // old ID. It no longer counts as pending.
        const auto intent = LibraryStore::forgetIntentForDirectory(db, a);
        ASSERT_TRUE(intent);
        EXPECT_EQ(intent->stage, Stage::completed);
        EXPECT_EQ(intent->updatedAt, t3);
        EXPECT_TRUE(LibraryStore::pendingForgetIntents(db).empty());
    });
    // Once completed it answers again without writing, and prepare returns it.
    EXPECT_EQ(finalize(a), (LibraryForgetFinalization{a, 0, {}}));
    EXPECT_EQ(store.prepareForget(a, t3).stage, Stage::completed);
    // Accepted because it repeats the current stage. The same target is refused from prepared in
    // the stage test above.
    advance(a, Stage::completed, t3);
}

// Finalizing takes part in the caller's write instead of committing by itself, so a later error in
// the same callback undoes it too.
TEST_F(LibraryForget, AFailingFinalizationLeavesEverything) {
    store.prepareForget(a, t1);
    for (Stage s : {Stage::visualDataRemoved, Stage::transcriptDataRemoved, Stage::presentationRemoved}) advance(a, s, t2);
    // The caller's own statement fails after the finalization: all of it rolls back.
    EXPECT_THROW(store.write([&](Connection& db) {
        LibraryStore::finalizeForget(db, a, t3);
        // The database rejects this row, which forces an error after the finalization has already
        // done its deletes.
        db.execute("INSERT INTO assets (asset_id) VALUES ('')");
    }),
                 DatabaseError);
    EXPECT_EQ(sql("SELECT count(*) FROM asset_locations"), "7");
    EXPECT_EQ(sql("SELECT stage FROM library_forget_intents"), "presentation_removed");
    // With the stage back at presentation_removed the finalization can simply run again, and it
    // finds the same three locations.
    EXPECT_EQ(finalize(a).removedLocationCount, 3);
}

// An asset is exclusive when all its locations lie in the given folder. "only-a" has two paths in
// A and is listed once. C's single asset also lives elsewhere, so C has none, and an unknown
// folder gives an empty list, not an error.
TEST_F(LibraryForget, ExclusiveAndSurvivingAssets) {
    store.read([&](Connection& db) {
        EXPECT_EQ(LibraryStore::exclusiveAssetIDs(db, a), (std::vector<std::string>{"only-a"}));
        EXPECT_EQ(LibraryStore::exclusiveAssetIDs(db, b), (std::vector<std::string>{"other"}));
        EXPECT_TRUE(LibraryStore::exclusiveAssetIDs(db, c).empty());
        EXPECT_TRUE(LibraryStore::exclusiveAssetIDs(db, "unknown").empty());
        // "shared" lives in B at two paths and in C: the smallest path wins.
        const auto surviving = LibraryStore::survivingAssetLocations(db, a);
        EXPECT_EQ(surviving, (std::map<std::string, LibrarySurvivingAssetLocation>{
                                 {"shared", {"shared", "/m/B/a.mov", "/m/B"}}}));
        EXPECT_EQ(LibraryStore::survivingAssetLocations(db, c),
                  (std::map<std::string, LibrarySurvivingAssetLocation>{{"shared", {"shared", "/m/A/s.mov", "/m/A"}}}));
    });
}

// Each folder gets a summary, even one without capabilities or assets, and the summaries come in
// path order.
TEST_F(LibraryForget, SummariesListEveryFolder) {
    store.write([&](Connection& db) {
        // Inserted last, yet expected first, because "0" sorts before "A". It has no capability,
        // location or work rows, so its counts must be zero and the folder must not drop out.
        db.execute("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
                   " schema_version) VALUES ('empty', '/m/0', '2025-01-01 00:00:00.000', 'available', 1)");
    });
    store.read([&](Connection& db) {
        const auto summaries = LibraryStore::retainedDirectorySummaries(db);
        // Also guards the loop below, which uses the same index for the table of four expected
        // rows.
        ASSERT_EQ(summaries.size(), 4u);
        struct Expected {
            const char* path;
            bool transcription;
            bool visualSearch;
            std::int64_t assets;
            std::int64_t work;
        };
        // Work is counted through the assets: A has two items from "only-a" and one from "shared",
        // which makes 3. The item of "shared" counts again for B and for C, so the column adds up
        // to 5 with only three items stored.
        const Expected expected[] = {
            {"/m/0", false, false, 0, 0},
            {"/m/A", true, true, 2, 3},
            {"/m/B", false, false, 2, 1},  // "shared" at two paths counts once
            {"/m/C", false, false, 1, 1},
        };
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            SCOPED_TRACE(expected[i].path);
            EXPECT_EQ(summaries[i].directory.canonicalPath, expected[i].path);
            EXPECT_EQ(summaries[i].transcriptionEnabled, expected[i].transcription);
            EXPECT_EQ(summaries[i].visualSearchEnabled, expected[i].visualSearch);
            EXPECT_EQ(summaries[i].assetCount, expected[i].assets);
            EXPECT_EQ(summaries[i].workItemCount, expected[i].work);
        }
    });
}

// The intents are prepared in the order b, a, c but with the times t2, t1, t3, so the expected a,
// b, c can only come from sorting by creation time.
TEST_F(LibraryForget, PendingIntentsOldestFirst) {
    store.prepareForget(b, t2);
    store.prepareForget(a, t1);
    store.prepareForget(c, t3);
    // Finalizing c requires all three stages in this order. Completing it takes c out of the
    // pending list, while the full list below still contains it.
    for (Stage s : {Stage::visualDataRemoved, Stage::transcriptDataRemoved, Stage::presentationRemoved}) advance(c, s, t3);
    finalize(c);
    store.read([&](Connection& db) {
        std::vector<std::string> pending;
        for (const auto& intent : LibraryStore::pendingForgetIntents(db)) pending.push_back(intent.directoryID);
        EXPECT_EQ(pending, (std::vector<std::string>{a, b}));
        std::vector<std::string> all;
        for (const auto& intent : LibraryStore::fetchAllForgetIntentsByCreation(db)) all.push_back(intent.directoryID);
        EXPECT_EQ(all, (std::vector<std::string>{a, b, c}));
    });
}

}  // namespace
}  // namespace tovrin
