/*
 * Checks the library's SQLite file from the outside: the schema the migrations build, how old
 * files upgrade, how opening failures are classified, which rows the constraints refuse, and how a
 * writer shares the file with another process. Expected names, columns and foreign keys stand in
 * tables at the top, and expectFullSchema holds a live connection against them. Upgrade tests
 * follow one path: build an older file with makeMigrator(n), insert rows that fit that stage,
 * close it, open it through LibraryStore, then inspect the result with a separate Connection.
 * LibraryStoreOpen leaves opening to the test, while LibraryStoreFile starts with a store already
 * open.
 */
#include "library_test_support.h"

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/database/busy_wait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>

namespace tovrin {
namespace {

using test::at;
using test::bytes;
using test::rows;
using test::scalar;
using test::TempDir;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// The order is the order of application and is itself under test: the vectors returned by
// appliedMigrations and recordedMigrations are compared with this one element by element. The
// upgrade tests also count into it, so begin() + 4 means that v5 is the first migration left to
// run. A new migration goes at the end and also lengthens the expected lists of the tests that
// name v9 and v10 directly.
const Names kAllMigrations = {
    "v1-intelligence-library",
    "v2-fsevents-cursors",
    "v3-intelligence-work-scale",
    "v4-capability-processing-controls",
    "v5-monitored-directory-resource-evidence",
    "v6-volume-relative-asset-locators",
    "v7-library-forget-intents",
    "v8-protected-migration-boundary",
    "v9-intelligence-claim-order",
    "v10-intelligence-source-folders",
};

// name, declared type, not null, default, primary-key position
const std::map<std::string, Rows> kColumns = {
    {"monitored_directories",
     {{"directory_id", "TEXT", "1", "NULL", "1"},
      {"canonical_path", "TEXT", "1", "NULL", "0"},
      {"bookmark", "BLOB", "0", "NULL", "0"},
      {"first_enabled_at", "DATETIME", "1", "NULL", "0"},
      {"last_observed_at", "DATETIME", "0", "NULL", "0"},
      {"availability", "TEXT", "1", "NULL", "0"},
      {"schema_version", "INTEGER", "1", "NULL", "0"},
      {"volume_identifier", "BLOB", "0", "NULL", "0"},
      {"file_resource_identifier", "BLOB", "0", "NULL", "0"},
      {"volume_relative_path", "TEXT", "0", "NULL", "0"}}},
    {"directory_capabilities",
     {{"directory_id", "TEXT", "1", "NULL", "1"},
      {"capability_id", "TEXT", "1", "NULL", "2"},
      {"enabled", "INTEGER", "1", "NULL", "0"},
      {"configuration_version", "INTEGER", "1", "NULL", "0"},
      {"configuration_json", "BLOB", "0", "NULL", "0"},
      {"updated_at", "DATETIME", "1", "NULL", "0"}}},
    {"assets",
     {{"asset_id", "TEXT", "1", "NULL", "1"},
      {"first_observed_at", "DATETIME", "1", "NULL", "0"},
      {"last_observed_at", "DATETIME", "1", "NULL", "0"},
      {"current_revision_id", "TEXT", "0", "NULL", "0"},
      {"created_at", "DATETIME", "1", "NULL", "0"}}},
    {"asset_locations",
     {{"location_id", "TEXT", "1", "NULL", "1"},
      {"asset_id", "TEXT", "1", "NULL", "0"},
      {"directory_id", "TEXT", "1", "NULL", "0"},
      {"canonical_path", "TEXT", "1", "NULL", "0"},
      {"bookmark", "BLOB", "0", "NULL", "0"},
      {"volume_identifier", "BLOB", "0", "NULL", "0"},
      {"file_resource_identifier", "BLOB", "0", "NULL", "0"},
      {"first_seen_at", "DATETIME", "1", "NULL", "0"},
      {"last_seen_at", "DATETIME", "1", "NULL", "0"},
      {"availability", "TEXT", "1", "NULL", "0"},
      {"volume_relative_path", "TEXT", "0", "NULL", "0"}}},
    {"asset_revisions",
     {{"revision_id", "TEXT", "1", "NULL", "1"},
      {"asset_id", "TEXT", "1", "NULL", "0"},
      {"observed_at", "DATETIME", "1", "NULL", "0"},
      {"file_size", "INTEGER", "0", "NULL", "0"},
      {"media_modified_at", "DATETIME", "0", "NULL", "0"},
      {"revision_recipe", "TEXT", "1", "NULL", "0"},
      {"revision_value", "BLOB", "1", "NULL", "0"}}},
    {"intelligence_state",
     {{"asset_id", "TEXT", "1", "NULL", "1"},
      {"capability_id", "TEXT", "1", "NULL", "2"},
      {"recipe_identifier", "TEXT", "1", "NULL", "0"},
      {"revision_id", "TEXT", "1", "NULL", "0"},
      {"state", "TEXT", "1", "NULL", "0"},
      {"priority", "TEXT", "1", "NULL", "0"},
      {"attempt_count", "INTEGER", "1", "NULL", "0"},
      {"queued_at", "DATETIME", "0", "NULL", "0"},
      {"started_at", "DATETIME", "0", "NULL", "0"},
      {"settled_at", "DATETIME", "0", "NULL", "0"},
      {"failure_code", "TEXT", "0", "NULL", "0"},
      {"artifact_reference", "BLOB", "0", "NULL", "0"},
      {"generation", "INTEGER", "1", "NULL", "0"},
      {"work_scale", "TEXT", "1", "'sustained'", "0"},
      {"source_folder", "TEXT", "0", "NULL", "0"}}},
    {"intelligence_events",
     {{"event_id", "INTEGER", "1", "NULL", "1"},
      {"asset_id", "TEXT", "0", "NULL", "0"},
      {"capability_id", "TEXT", "0", "NULL", "0"},
      {"recipe_identifier", "TEXT", "0", "NULL", "0"},
      {"revision_id", "TEXT", "0", "NULL", "0"},
      {"generation", "INTEGER", "0", "NULL", "0"},
      {"event_kind", "TEXT", "1", "NULL", "0"},
      {"occurred_at", "DATETIME", "1", "NULL", "0"},
      {"source", "TEXT", "1", "NULL", "0"},
      {"failure_code", "TEXT", "0", "NULL", "0"},
      {"context_json", "BLOB", "0", "NULL", "0"}}},
    {"migration_checkpoints",
     {{"migration_id", "TEXT", "1", "NULL", "1"},
      {"source_fingerprint", "TEXT", "1", "NULL", "0"},
      {"state", "TEXT", "1", "NULL", "0"},
      {"last_key", "TEXT", "0", "NULL", "0"},
      {"copied_count", "INTEGER", "1", "NULL", "0"},
      {"updated_at", "DATETIME", "1", "NULL", "0"},
      {"completed_at", "DATETIME", "0", "NULL", "0"}}},
    {"change_cursors",
     {{"directory_id", "TEXT", "1", "NULL", "1"},
      {"device_id", "INTEGER", "1", "NULL", "2"},
      {"last_event_id", "INTEGER", "1", "NULL", "0"},
      {"needs_full_scan", "INTEGER", "1", "NULL", "0"},
      {"updated_at", "DATETIME", "1", "NULL", "0"}}},
    {"intelligence_capability_controls",
     {{"capability_id", "TEXT", "1", "NULL", "1"},
      {"processing_paused", "INTEGER", "1", "NULL", "0"},
      {"updated_at", "DATETIME", "1", "NULL", "0"}}},
    {"library_forget_intents",
     {{"directory_id", "TEXT", "1", "NULL", "1"},
      {"canonical_path", "TEXT", "1", "NULL", "0"},
      {"stage", "TEXT", "1", "NULL", "0"},
      {"created_at", "DATETIME", "1", "NULL", "0"},
      {"updated_at", "DATETIME", "1", "NULL", "0"}}},
};

// table, columns, referenced table, referenced columns, on delete
const Rows kForeignKeys = {
    {"asset_locations", "directory_id", "monitored_directories", "directory_id", "NO ACTION"},
    {"asset_locations", "asset_id", "assets", "asset_id", "CASCADE"},
    {"asset_revisions", "asset_id", "assets", "asset_id", "CASCADE"},
    {"change_cursors", "directory_id", "monitored_directories", "directory_id", "CASCADE"},
    {"directory_capabilities", "directory_id", "monitored_directories", "directory_id", "CASCADE"},
    {"intelligence_events", "asset_id", "assets", "asset_id", "CASCADE"},
    {"intelligence_state", "asset_id,revision_id", "asset_revisions", "asset_id,revision_id", "CASCADE"},
    {"intelligence_state", "asset_id", "assets", "asset_id", "CASCADE"},
};

// Reads the foreign keys of each table in kColumns and folds them into the row shape of
// kForeignKeys. SQLite reports one row per column of a key, so the rows that share an id are
// joined into one entry with comma-separated column lists.
Rows foreignKeys(Connection& db) {
    Rows out;
    for (const auto& [table, columns] : kColumns) {
        (void)columns;
        // Ordering by seq within id keeps the columns of a composite key in declaration order,
        // which the joined text depends on. The quotes are needed because from, table and to are
        // SQL keywords.
        Statement s = db.prepare("SELECT id, \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1) ORDER BY id, seq");
        s.bind(1, table);
        // Key ids are unique only within one table, so the map starts empty for each table.
        std::map<std::int64_t, std::vector<std::string>> byId;
        while (s.step()) {
            auto& fk = byId[s.columnInt64(0)];
            // The first row of an id creates the entry and later rows extend its two column lists.
            // For the two-column key of intelligence_state, seq 0 gives "asset_id" and seq 1 turns
            // it into "asset_id,revision_id" on both sides. The referenced table and the delete
            // action are the same on each row of a key, so they are taken once.
            if (fk.empty()) {
                fk = {table, s.columnText(1), s.columnText(2), s.columnText(3), s.columnText(4)};
            } else {
                fk[1] += "," + s.columnText(1);
                fk[3] += "," + s.columnText(3);
            }
        }
        for (auto& [id, fk] : byId) out.push_back(fk);
    }
    // SQLite's key ids follow no order the expectation could rely on, so the result is sorted, and
    // expectFullSchema sorts its copy of kForeignKeys in the same way.
    std::sort(out.begin(), out.end());
    return out;
}

// Compares the whole schema with the expected tables. The object lists are compared for equality,
// so a surplus table, index or trigger fails just as a missing one does. Fresh, in-memory and
// upgraded databases all go through this check, which is what shows that an upgrade ends at the
// same schema as a new file.
void expectFullSchema(Connection& db) {
    for (const auto& [table, expected] : kColumns) {
        // Ordering by cid makes column order part of the check, and with it the place where a
        // migration's ALTER TABLE appended a column. The default comes back as SQL text, which is
        // why work_scale is expected as 'sustained' with its quotes, while a column without a
        // default reads NULL through the coalesce.
        EXPECT_EQ(rows(db, "SELECT name, type, \"notnull\", coalesce(dflt_value, 'NULL'), pk FROM pragma_table_info('" +
                               table + "') ORDER BY cid"),
                  expected)
            << table;
    }
    // Two of these tables are not in kColumns: tovrin_migrations, which holds the names of the
    // migrations that ran, and sqlite_sequence, which SQLite itself creates once a table uses
    // AUTOINCREMENT.
    EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows{{"asset_locations"}, {"asset_revisions"}, {"assets"}, {"change_cursors"},
                    {"directory_capabilities"}, {"intelligence_capability_controls"}, {"intelligence_events"},
                    {"intelligence_state"}, {"library_forget_intents"}, {"migration_checkpoints"},
                    {"monitored_directories"}, {"sqlite_sequence"}, {"tovrin_migrations"}}));
    // The indexes SQLite makes by itself for PRIMARY KEY and UNIQUE constraints have a NULL sql
    // column. The filter drops them and leaves the ones created by a CREATE INDEX statement.
    EXPECT_EQ(rows(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              (Rows{{"asset_locations_asset_id", "asset_locations"},
                    {"asset_locations_resource_evidence", "asset_locations"},
                    {"asset_locations_volume_relative", "asset_locations"},
                    {"asset_revisions_asset_observed", "asset_revisions"},
                    {"intelligence_events_asset_time", "intelligence_events"},
                    {"intelligence_events_capability_time", "intelligence_events"},
                    {"intelligence_state_capability_claim_order", "intelligence_state"},
                    {"intelligence_state_claim_order", "intelligence_state"},
                    {"intelligence_state_folder_claim_order", "intelligence_state"},
                    {"intelligence_state_planning", "intelligence_state"}}));
    // The second column is the table whose changes fire the trigger. They are spread over four
    // tables because a queue row's source folder depends on its own revision, the asset's current
    // revision, the asset's locations and the forget intents.
    EXPECT_EQ(rows(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              (Rows{{"intelligence_state_folder_on_current_revision", "assets"},
                    {"intelligence_state_folder_on_forget", "library_forget_intents"},
                    {"intelligence_state_folder_on_forget_removed", "library_forget_intents"},
                    {"intelligence_state_folder_on_forget_stage", "library_forget_intents"},
                    {"intelligence_state_folder_on_location", "asset_locations"},
                    {"intelligence_state_folder_on_new_location", "asset_locations"},
                    {"intelligence_state_folder_on_plan", "intelligence_state"},
                    {"intelligence_state_folder_on_removed_location", "asset_locations"},
                    {"intelligence_state_folder_on_revision", "intelligence_state"}}));
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM sqlite_master WHERE type = 'view'"), "0");
    // kForeignKeys is const and grouped for reading, so a copy is sorted to meet the sorted result
    // of foreignKeys.
    Rows expectedKeys = kForeignKeys;
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(foreignKeys(db), expectedKeys);
    // Only the number of records is compared here; the tests check the names through
    // appliedMigrations and recordedMigrations.
    EXPECT_EQ(rows(db, "SELECT name FROM tovrin_migrations ORDER BY rowid").size(), kAllMigrations.size());
}

// Every row of every table and the schema text: equal dumps mean nothing changed.
Rows dump(Connection& db) {
    // Automatic indexes have no SQL text, so the coalesce turns their NULL into an empty string.
    // Ordering by type and name makes two dumps of the same schema line up.
    Rows out = rows(db, "SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
    for (const auto& [table, columns] : kColumns) {
        (void)columns;
        // The fixed rowid order lets two dumps be compared as plain vectors. The rows come from
        // the tables of kColumns; tovrin_migrations contributes its schema text but not its rows.
        for (auto& row : rows(db, "SELECT * FROM " + table + " ORDER BY rowid")) {
            // The table name goes in front so that equal rows of two different tables stay
            // distinguishable.
            row.insert(row.begin(), table);
            out.push_back(row);
        }
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so the directory and the library file in
// it are not shared between tests. file() only forms the path; the test decides whether a store, a
// bare Connection or plain bytes come to be there first.
class LibraryStoreOpen : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.file("library.sqlite"); }
    TempDir dir;
};

TEST_F(LibraryStoreOpen, AFreshFileAndTheInMemoryStoreGetTheWholeSchema) {
    LibraryStore stored = LibraryStore::open(file());
    EXPECT_EQ(stored.appliedMigrations(), kAllMigrations);
    EXPECT_EQ(stored.recordedMigrations(), kAllMigrations);
    EXPECT_FALSE(stored.isInMemory());
    {
        // A connection of its own, beside the store's, shows what is really in the file rather
        // than what the store reports about itself.
        Connection db = Connection::open(file());
        expectFullSchema(db);
        // WAL mode is recorded in the database file, so a separate connection can see it.
        EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
    }
    LibraryStore memory = LibraryStore::openInMemory();
    EXPECT_TRUE(memory.isInMemory());
    EXPECT_EQ(memory.appliedMigrations(), kAllMigrations);
    memory.read([](Connection& db) {
        expectFullSchema(db);
        EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), "1");
    });
    // Foreign key enforcement is a setting of each SQLite connection and is not stored in the
    // file. It therefore has to be asked through the store's own read and write paths; an answer
    // from a separate connection would say nothing about them.
    stored.read([](Connection& db) { EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), "1"); });
    stored.write([](Connection& db) { EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), "1"); });
}

TEST_F(LibraryStoreOpen, ReopeningAnUpToDateFileRunsNothingAndChangesNothing) {
    {
        LibraryStore store = LibraryStore::open(file());
        // Puts rows into the file, so that the comparison below covers data as well as schema. A
        // reopening that rewrote or dropped rows would then show up in the dump.
        store.setCapability("transcription", true, "/media/Clips", {bytes("bm"), bytes("vol"), {}, "Clips"},
                            at("2025-03-01 09:05:07.250"));
        store.setProcessingPaused("visual-search", true, at("2025-03-01 09:05:08.000"));
    }
    Rows before;
    {
        Connection db = Connection::open(file());
        before = dump(db);
    }
    LibraryStore again = LibraryStore::open(file());
    // appliedMigrations lists what this particular open ran, whereas recordedMigrations lists what
    // the file has recorded. For a file that is up to date the first is empty.
    EXPECT_TRUE(again.appliedMigrations().empty());
    Connection db = Connection::open(file());
    EXPECT_EQ(dump(db), before);
}

TEST_F(LibraryStoreOpen, AFileOfTheFirstFourMigrationsUpgradesThroughTheRest) {
    {
        Connection db = Connection::open(file());
        // Stops after the fourth migration, which leaves a genuine older file behind. The block
        // then closes the connection before the store opens the same path.
        LibraryStore::makeMigrator(4).migrate(db);
        // The inserts without a column list must supply exactly the columns that exist at this
        // stage. A folder row has seven values here although the finished table has ten columns,
        // and a location row has ten where the finished table has eleven. Writing them for the
        // final schema would fail before the upgrade began.
        db.execute(
            "INSERT INTO monitored_directories VALUES ('d1', '/media/A', NULL, '2025-01-01 00:00:00.000', NULL,"
            " 'available', 1);"
            "INSERT INTO assets VALUES ('a1', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'r1',"
            " '2025-01-01 00:00:00.000');"
            "INSERT INTO asset_revisions VALUES ('r1', 'a1', '2025-01-01 00:00:00.000', 10, NULL, 'recipe', x'01');"
            "INSERT INTO asset_locations VALUES ('l1', 'a1', 'd1', '/media/A/x.mov', NULL, x'aa', NULL,"
            " '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'available');"
            "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " attempt_count, generation) VALUES ('a1', 'transcription', 'speech-v1', 'r1', 'queued', 'nearline', 0, 0);");
    }
    LibraryStore store = LibraryStore::open(file());
    // Skips the first four names, so v5 to v10 are expected, six in all. A migration that was
    // already recorded must not run again.
    EXPECT_EQ(store.appliedMigrations(), Names(kAllMigrations.begin() + 4, kAllMigrations.end()));
    EXPECT_EQ(store.recordedMigrations(), kAllMigrations);
    Connection db = Connection::open(file());
    expectFullSchema(db);
    // The insert gave no work_scale, so the row carries the column's default.
    EXPECT_EQ(scalar(db, "SELECT work_scale FROM intelligence_state"), "sustained");
    EXPECT_EQ(rows(db, "SELECT volume_identifier, file_resource_identifier, volume_relative_path FROM monitored_directories"),
              (Rows{{"NULL", "NULL", "NULL"}}));
    // The folder had no volume-relative path, so the back-fill leaves NULL.
    EXPECT_EQ(scalar(db, "SELECT coalesce(volume_relative_path, 'NULL') FROM asset_locations"), "NULL");
}

// The claim order's reads walk an index: no sort of the whole queue, and a
// keyset page starts by a seek.
TEST_F(LibraryStoreOpen, AFileOfEightMigrationsGetsTheClaimOrderIndexes) {
    Rows before;
    {
        Connection db = Connection::open(file());
        LibraryStore::makeMigrator(8).migrate(db);
        db.execute(
            "INSERT INTO assets VALUES ('a1', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
            " '2025-01-01 00:00:00.000');"
            "INSERT INTO asset_revisions VALUES ('r1', 'a1', '2025-01-01 00:00:00.000', 10, NULL, 'recipe', x'01');"
            "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " attempt_count, queued_at, generation) VALUES ('a1', 'transcription', 'speech-v1', 'r1', 'queued',"
            " 'maintenance', 0, '2025-01-02 00:00:00.000', 3);");
        // Taken before the upgrade as the reference for the comparison below, with the columns as
        // they stand after eight migrations.
        before = rows(db, "SELECT * FROM intelligence_state");
    }
    LibraryStore store = LibraryStore::open(file());
    EXPECT_EQ(store.appliedMigrations(), (Names{"v9-intelligence-claim-order", "v10-intelligence-source-folders"}));
    Connection db = Connection::open(file());
    expectFullSchema(db);
    // The later migration adds the source folder at the end: nothing without a location.
    Rows after = rows(db, "SELECT * FROM intelligence_state");
    // Of the two migrations that run here, v10 adds source_folder as the last column, so it is the
    // final element of each row. Once it has been checked and removed, the row must equal the one
    // saved earlier, which shows that neither migration touched the rest of the queue, for example
    // its generation of 3.
    for (auto& row : after) {
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.back(), "NULL");
        row.pop_back();
    }
    EXPECT_EQ(after, before);

    // Ranks the priorities: interactive is 0, nearline is 1 and anything else, such as
    // maintenance, is 2. SQLite uses an index on an expression only when the query contains the
    // same expression, so this text and the one in the index definitions have to change together.
    const std::string band = "(CASE s.priority WHEN 'interactive' THEN 0 WHEN 'nearline' THEN 1 ELSE 2 END)";
    const std::string order = " ORDER BY " + band + ", s.queued_at, s.asset_id, s.capability_id LIMIT 32";
    // One read of the queue: the condition added after state = 'queued', the index expected to
    // serve it and, where it differs from the claim order, its own ORDER BY.
    struct Case {
        std::string where;
        const char* index;
        std::string orderBy = {};  // empty: the claim order
    };
    // The cases cover the whole queue, one capability and one folder within a capability. The
    // row-value comparisons stand for a later page: (1, '2025', 'a', 'b') continues after that
    // key, so interactive rows in band 0 are passed over, while a nearline row queued at
    // '2025-01-02 00:00:00.000' qualifies because the longer text sorts after '2025'. The folder
    // is compared with IS so that NULL, meaning no folder, can be searched for too. The last case
    // fixes the band by equality and can therefore leave it out of its ordering.
    const Case cases[] = {
        {"", "intelligence_state_claim_order"},
        {" AND (" + band + ", s.queued_at, s.asset_id, s.capability_id) > (1, '2025', 'a', 'b')",
         "intelligence_state_claim_order"},
        {" AND s.capability_id = 'transcription'", "intelligence_state_capability_claim_order"},
        {" AND s.capability_id = 'transcription' AND (" + band + ", s.queued_at, s.asset_id) > (1, '2025', 'a')",
         "intelligence_state_capability_claim_order"},
        {" AND s.capability_id = 'transcription' AND s.source_folder IS '/m'", "intelligence_state_folder_claim_order"},
        // A folder's page within one band, as the folder reader reads it.
        {" AND s.capability_id = 'transcription' AND s.source_folder IS NULL AND " + band +
             " = 1 AND (s.queued_at, s.asset_id) > ('2025', 'a')",
         "intelligence_state_folder_claim_order", " ORDER BY s.queued_at, s.asset_id, s.capability_id LIMIT 32"},
    };
    for (const Case& c : cases) {
        // Collects the text of the plan. EXPLAIN QUERY PLAN puts its readable description in the
        // last column, hence row.back().
        std::string plan;
        for (const auto& row : rows(db, "EXPLAIN QUERY PLAN SELECT s.asset_id FROM intelligence_state s"
                                        " WHERE s.state = 'queued'" + c.where + (c.orderBy.empty() ? order : c.orderBy)))
            plan += row.back() + "\n";
        // The match is on the exact wording SQLite uses for a plain index read. A plan reported as
        // USING COVERING INDEX would not match, even with the same index name.
        EXPECT_NE(plan.find(std::string("USING INDEX ") + c.index), std::string::npos) << c.where << "\n" << plan;
        // SQLite reports a separate sort step as USE TEMP B-TREE. Its absence shows that the rows
        // leave the index already in the requested order, so LIMIT 32 can stop early.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.where << "\n" << plan;
    }
}

// The queue's source folders are back-filled from each row's target: the
// parent folder of its most recently seen available location while its
// revision is current, nothing otherwise.
TEST_F(LibraryStoreOpen, AFileOfNineMigrationsGetsTheQueuesSourceFolders) {
    {
        Connection db = Connection::open(file());
        LibraryStore::makeMigrator(9).migrate(db);
        // Each location tests one part of the choice. l3 was seen last but is missing, so it is
        // out; among the available ones l2, seen on 2 January, beats l1 and l4. The second queue
        // row names r0 while the asset's current revision is r1, so it must get no folder although
        // the asset has locations.
        db.execute(
            "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
            " schema_version) VALUES ('d1', '/m', '2025-01-01 00:00:00.000', 'available', 1);"
            "INSERT INTO assets VALUES ('a1', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
            " '2025-01-01 00:00:00.000');"
            "INSERT INTO asset_revisions VALUES ('r1', 'a1', '2025-01-01 00:00:00.000', 10, NULL, 'recipe', x'01');"
            "INSERT INTO asset_revisions VALUES ('r0', 'a1', '2024-01-01 00:00:00.000', 10, NULL, 'recipe', x'00');"
            "UPDATE assets SET current_revision_id = 'r1';"
            "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES"
            " ('l1', 'a1', 'd1', '/m/old/a.mov', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'available'),"
            " ('l2', 'a1', 'd1', '/m/new/a.mov', '2025-01-01 00:00:00.000', '2025-01-02 00:00:00.000', 'available'),"
            " ('l3', 'a1', 'd1', '/m/gone/a.mov', '2025-01-01 00:00:00.000', '2025-01-03 00:00:00.000', 'missing'),"
            " ('l4', 'a1', 'd1', '/a.mov', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 'available');"
            "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " attempt_count, queued_at, generation) VALUES"
            " ('a1', 'transcription', 'speech-v1', 'r1', 'queued', 'nearline', 0, '2025-01-02 00:00:00.000', 0),"
            " ('a1', 'visual-search', 'clip-v1', 'r0', 'queued', 'nearline', 0, '2025-01-02 00:00:00.000', 0);");
    }
    LibraryStore store = LibraryStore::open(file());
    EXPECT_EQ(store.appliedMigrations(), Names{"v10-intelligence-source-folders"});
    Connection db = Connection::open(file());
    expectFullSchema(db);
    // The transcription row gets the parent of /m/new/a.mov. The coalesce shows NULL as a dash,
    // which cannot be mistaken for an absolute folder path.
    EXPECT_EQ(rows(db, "SELECT capability_id, coalesce(source_folder, '-') FROM intelligence_state ORDER BY 1"),
              (Rows{{"transcription", "/m/new"}, {"visual-search", "-"}}));
    // Only a location at the root left: its folder is the root.
    db.execute("DELETE FROM asset_locations WHERE location_id IN ('l1', 'l2')");
    // The deletion went through a bare connection and not through the store, so the new value can
    // come only from the database's own triggers. With l1 and l2 gone and l3 missing, l4 at /a.mov
    // is the one left, and its parent must read as / and not as an empty string.
    EXPECT_EQ(scalar(db, "SELECT source_folder FROM intelligence_state WHERE capability_id = 'transcription'"), "/");
}

// A location's relative path is the folder's relative path followed by what remains of the
// location after the folder's path and a slash. A folder at .../DCIM with relative path DCIM thus
// turns .../DCIM/a.mov into DCIM/a.mov. With an empty relative path, as for a folder at the
// volume's root, the remainder stands alone without a leading slash.
TEST_F(LibraryStoreOpen, TheBackFillUsesAnExactPrefixOfTheFoldersPath) {
    // One folder with one location in it. A null folderRelative is stored as SQL NULL and differs
    // from an empty string, which is a real value; a null expected means the back-fill must leave
    // the column NULL.
    struct Case {
        const char* folder;
        const char* folderRelative;  // nullptr: NULL
        const char* location;
        bool hasVolume;
        const char* expected;  // nullptr: NULL
    };
    // NULL is expected when the location has no volume identifier, when the folder has no relative
    // path, or when the folder's path is not a true parent. DCIMX begins with the letters of DCIM
    // but not with DCIM and a slash, and a location equal to the folder itself has no remainder to
    // store.
    const Case cases[] = {
        {"/Volumes/Card", "", "/Volumes/Card/DCIM/a.mov", true, "DCIM/a.mov"},
        {"/Volumes/Card/DCIM", "DCIM", "/Volumes/Card/DCIM/a.mov", true, "DCIM/a.mov"},
        {"/Volumes/Card/DCIM", "DCIM", "/Volumes/Card/DCIM/a.mov", false, nullptr},
        {"/Volumes/Card/DCIM", nullptr, "/Volumes/Card/DCIM/a.mov", true, nullptr},
        {"/Volumes/Card/DCIM", "DCIM", "/Volumes/Card/DCIMX/a.mov", true, nullptr},
        // '_' and '%' are plain characters of a folder's name, not wildcards.
        {"/Volumes/my_card%", "x", "/Volumes/my_card%/b.mov", true, "x/b.mov"},
        {"/Volumes/my_card%", "x", "/Volumes/myXcardYZ/b.mov", true, nullptr},
        {"/Volumes/a_b", "", "/Volumes/aXb/c.mov", true, nullptr},
        {"/Volumes/100%", "", "/Volumes/100%/c.mov", true, "c.mov"},
        {"/Volumes/100%", "", "/Volumes/100 percent/c.mov", true, nullptr},
        // Case matters.
        {"/Volumes/Card", "", "/volumes/card/a.mov", true, nullptr},
        {"/Volumes/Card", "", "/Volumes/Card", true, nullptr},
    };
    int n = 0;
    std::vector<std::pair<std::string, const char*>> expected;
    {
        Connection db = Connection::open(file());
        // After five migrations a folder already has its volume_relative_path, which the insert
        // below fills, while the locations do not have theirs yet. Opening the store runs the
        // remaining migrations and with them the back-fill.
        LibraryStore::makeMigrator(5).migrate(db);
        for (const Case& c : cases) {
            // The first case gets id 1, the second id 2 and so on. The id also goes into a /caseN
            // prefix on both paths: several cases share a folder such as /Volumes/Card, and two
            // folders may not have the same canonical path. Because the prefix is the same on both
            // sides, it does not change how the location relates to its folder.
            const std::string id = std::to_string(++n);
            Statement folder = db.prepare(
                "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
                " schema_version, volume_relative_path) VALUES (?1, ?2, '2025-01-01 00:00:00.000', 'available', 1, ?3)");
            folder.bind(1, "d" + id).bind(2, "/case" + id + c.folder);
            if (c.folderRelative) {
                folder.bind(3, c.folderRelative);
            } else {
                folder.bindNull(3);
            }
            folder.step();
            db.prepare("INSERT INTO assets VALUES (?1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
                       " '2025-01-01 00:00:00.000')")
                .bind(1, "a" + id)
                .step();
            Statement location = db.prepare(
                "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, volume_identifier,"
                " first_seen_at, last_seen_at, availability) VALUES (?1, ?2, ?3, ?4, ?5, '2025-01-01 00:00:00.000',"
                " '2025-01-01 00:00:00.000', 'available')");
            location.bind(1, "l" + id).bind(2, "a" + id).bind(3, "d" + id).bind(4, "/case" + id + c.location);
            if (c.hasVolume) {
                location.bind(5, bytes("vol"));
            } else {
                location.bindNull(5);
            }
            location.step();
            // Filled in the order of cases, so one index addresses both lists in the loop that
            // checks the results.
            expected.emplace_back("l" + id, c.expected);
        }
    }
    // The store is a temporary that is destroyed at the end of this statement; it is opened just
    // to run the migrations.
    LibraryStore::open(file());
    Connection db = Connection::open(file());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].folder) + " / " + cases[i].location);
        const std::string value = scalar(
            db, "SELECT coalesce(volume_relative_path, 'NULL') FROM asset_locations WHERE location_id = '" +
                    expected[i].first + "'");
        // A null expectation is compared as the text NULL, which is what the coalesce in the query
        // yields for an empty column.
        EXPECT_EQ(value, expected[i].second ? expected[i].second : "NULL");
    }
}

// Three independent failures, each with the kind it must map to. Each block reports a failure if
// the open succeeds, since otherwise a test that never reached the catch would pass.
TEST_F(LibraryStoreOpen, OpeningFailuresAreClassified) {
    // Not a database.
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the store opens the path. The content lacks SQLite's file header, which SQLite
        // reports as SQLITE_NOTADB.
        std::ofstream(file()) << std::string(8192, 'x');
        try {
            LibraryStore::open(file());
            ADD_FAILURE() << "opened a file that is not a database";
        } catch (const std::exception& error) {
            EXPECT_EQ(LibraryStore::startupFailureKind(error), AppStartupFailureKind::corruptLibrary) << error.what();
        }
    }
    // A folder that cannot hold the file: its parent is a plain file.
    {
        const auto blocked = dir.file("plain-file") / "library.sqlite";
        std::ofstream(dir.file("plain-file")) << "x";
        try {
            LibraryStore::open(blocked);
            ADD_FAILURE() << "opened under a plain file";
        } catch (const std::exception& error) {
            // Passes the exception as an exception_ptr here, while the other blocks pass a
            // reference, so both forms of startupFailureKind are exercised.
            EXPECT_EQ(LibraryStore::startupFailureKind(std::current_exception()),
                      AppStartupFailureKind::unavailableStorage)
                << error.what();
        }
    }
    // A file recording a migration this version does not know: refused, nothing erased.
    {
        const auto newer = dir.file("newer.sqlite");
        LibraryStore::open(newer);
        {
            Connection db = Connection::open(newer);
            // Migrations are told apart by their whole name. This name shares the v9 prefix with a
            // known one but is not in the list, so the file counts as unknown although its schema
            // is complete.
            db.execute("INSERT INTO tovrin_migrations (name) VALUES ('v9-from-the-future')");
        }
        try {
            LibraryStore::open(newer);
            ADD_FAILURE() << "opened a newer file";
        } catch (const std::exception& error) {
            // The refusal must not be reported as corruption or as a storage problem, since the
            // file is intact and readable.
            EXPECT_EQ(LibraryStore::startupFailureKind(error), AppStartupFailureKind::unknown);
        }
        Connection db = Connection::open(newer);
        // The finished table has ten columns, so this shows that the refused open left the schema
        // in place.
        EXPECT_EQ(db.tableColumns("monitored_directories").size(), 10u);
    }
}

// A default VFS that wraps the system one and fails every read while armed,
// so a real open meets a real SQLITE_IOERR_READ.
class FailingReadsVfs {
public:
    // Looks up the system VFS before registering its own, because afterwards the default would be
    // this object. The copy keeps the other callbacks and the base's file size, so SQLite
    // allocates enough memory for the base to open its file in. The last argument of the
    // registration makes it the default, so that opens which name no VFS come through here.
    FailingReadsVfs() {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "tovrin-failing-reads";
        m_vfs.xOpen = &FailingReadsVfs::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // SQLite keeps a pointer to m_vfs, so the object has to be unregistered before it disappears,
    // and connections opened through it must be closed by then. The flag is static and would
    // otherwise still be set for the next instance.
    ~FailingReadsVfs() {
        sqlite3_vfs_unregister(&m_vfs);
        s_armed = false;
    }
    void arm() { s_armed = true; }

private:
    // Lets the system VFS open the file and then replaces the file's method table. It passes
    // s_base and not its own VFS pointer, since the base callback expects its own structure.
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        const int rc = s_base->xOpen(s_base, name, file, flags, outFlags);
        // A failed open, or one that left no method table, gives nothing to wrap, so the result
        // goes back unchanged.
        if (rc != SQLITE_OK || !file->pMethods) return rc;
        // Every file of the unix VFS shares one method table; keep it and
        // substitute a copy whose xRead can fail.
        s_real = file->pMethods;
        // The original table is const and shared, so the change goes into a copy. Each open takes
        // the table afresh from what the base has just set, so s_real always points to the base's
        // table and never to this copy; otherwise read would call itself.
        s_methods = *s_real;
        s_methods.xRead = &FailingReadsVfs::read;
        file->pMethods = &s_methods;
        return rc;
    }
    // While armed it reports the error without touching the file or the buffer. Otherwise the base
    // does the read, and it can, because the sqlite3_file is the very one it opened.
    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
        if (s_armed) return SQLITE_IOERR_READ;
        return s_real->xRead(file, buffer, amount, offset);
    }

    sqlite3_vfs m_vfs{};
    // These are static because SQLite calls read with a sqlite3_file and no pointer to this
    // object. It follows that one instance at a time can be in use.
    static inline sqlite3_vfs* s_base = nullptr;
    static inline const sqlite3_io_methods* s_real = nullptr;
    static inline sqlite3_io_methods s_methods{};
    static inline bool s_armed = false;
};

TEST_F(LibraryStoreOpen, AReadErrorWhileOpeningIsUnavailableStorage) {
    // Creates a complete, valid file through the system VFS first, so that the second open can
    // fail for no reason but the reads.
    LibraryStore::open(file());
    FailingReadsVfs vfs;
    vfs.arm();
    try {
        LibraryStore::open(file());
        ADD_FAILURE() << "opened without reading";
    } catch (const std::exception& error) {
        EXPECT_EQ(LibraryStore::startupFailureKind(error), AppStartupFailureKind::unavailableStorage) << error.what();
        // The error may arrive directly as a DatabaseError or wrapped in another exception type.
        // The extended code is compared just in the direct case, while the classification above
        // must hold in both.
        const auto* database = dynamic_cast<const DatabaseError*>(&error);
        if (database) {
            EXPECT_EQ(database->extendedCode(), SQLITE_IOERR_READ);
        }
    }
}

// Pins the mapping from SQLite result codes to startup failure kinds. Several rows pair a primary
// code with a more specific extended one, for example SQLITE_IOERR with both SQLITE_IOERR_READ and
// SQLITE_IOERR_SHORT_READ, to show that the extended code does not change the kind.
TEST(LibraryStartupFailureKind, ClassifiesByThePrimaryCode) {
    struct Case {
        int code;
        int extendedCode;
        AppStartupFailureKind kind;
    };
    const Case cases[] = {
        {SQLITE_CORRUPT, SQLITE_CORRUPT, AppStartupFailureKind::corruptLibrary},
        {SQLITE_CORRUPT, SQLITE_CORRUPT_INDEX, AppStartupFailureKind::corruptLibrary},
        {SQLITE_NOTADB, SQLITE_NOTADB, AppStartupFailureKind::corruptLibrary},
        {SQLITE_CANTOPEN, SQLITE_CANTOPEN_ISDIR, AppStartupFailureKind::unavailableStorage},
        {SQLITE_IOERR, SQLITE_IOERR_READ, AppStartupFailureKind::unavailableStorage},
        {SQLITE_IOERR, SQLITE_IOERR_SHORT_READ, AppStartupFailureKind::unavailableStorage},
        {SQLITE_READONLY, SQLITE_READONLY_DBMOVED, AppStartupFailureKind::unavailableStorage},
        {SQLITE_BUSY, SQLITE_BUSY_SNAPSHOT, AppStartupFailureKind::unavailableStorage},
        {SQLITE_FULL, SQLITE_FULL, AppStartupFailureKind::unavailableStorage},
        {SQLITE_SCHEMA, SQLITE_SCHEMA, AppStartupFailureKind::incompatibleLibrary},
        {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK, AppStartupFailureKind::unknown},
        {SQLITE_ERROR, SQLITE_ERROR, AppStartupFailureKind::unknown},
        {SQLITE_PERM, SQLITE_PERM, AppStartupFailureKind::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extendedCode);
        const DatabaseError direct(c.code, c.extendedCode, "x");
        EXPECT_EQ(LibraryStore::startupFailureKind(direct), c.kind);
        // The same failure met inside a migration keeps its classification.
        const MigrationError wrapped(MigrationError::Kind::migrationFailed, "v6", "x",
                                     std::make_exception_ptr(direct));
        // A failure during a migration arrives as a MigrationError, so the classification has to
        // look at the exception stored inside it. Without that, a full disk during an upgrade
        // would come out as unknown.
        EXPECT_EQ(LibraryStore::startupFailureKind(wrapped), c.kind);
    }
    const MigrationError refused(MigrationError::Kind::migrationFailed, "v8", "x",
                                 std::make_exception_ptr(ProtectedDatabaseMigrationError(
                                     ProtectedDatabaseMigrationError::Kind::protectedDataChanged, "assets")));
    // Here the wrapped cause is not a database error but a refusal by the protected migration, so
    // looking inside finds no SQLite code and the answer stays unknown.
    EXPECT_EQ(LibraryStore::startupFailureKind(refused), AppStartupFailureKind::unknown);
    EXPECT_EQ(LibraryStore::startupFailureKind(std::runtime_error("x")), AppStartupFailureKind::unknown);
    // An empty exception_ptr holds nothing to rethrow or inspect, and it too must yield unknown.
    EXPECT_EQ(LibraryStore::startupFailureKind(std::exception_ptr()), AppStartupFailureKind::unknown);
}

// For tests that need a finished library. The store is optional because it can be opened only once
// the fixture's directory exists, and one test replaces it. As a member of the derived class it is
// destroyed before the base's directory.
class LibraryStoreFile : public LibraryStoreOpen {
protected:
    void SetUp() override { store.emplace(LibraryStore::open(file())); }
    std::optional<LibraryStore> store;
};

TEST_F(LibraryStoreFile, MigrationCheckpointsRecordAndAnswer) {
    // An empty identifier counts as a caller's mistake and throws, whereas an identifier that was
    // never recorded is an ordinary question with the answer no.
    EXPECT_THROW(store->isMigrationCompleted(""), LibraryStoreError);
    EXPECT_FALSE(store->isMigrationCompleted("never-recorded"));
    // Fixes the other fields, so that the three records below differ only in identifier, state and
    // completion time.
    const auto checkpoint = [](const char* id, const char* state, std::optional<SystemTime> completed) {
        return LibraryMigrationCheckpoint{id, "fingerprint", state, std::nullopt, 3, at("2025-01-01 00:00:00.000"), completed};
    };
    store->write([&](Connection& db) {
        // A migration counts as completed only when the state says so and a completion time is
        // present. The three records cover both together, the state without the time, and the time
        // with another state.
        LibraryStore::recordMigrationCheckpoint(db, checkpoint("done", "completed", at("2025-01-02 00:00:00.000")));
        LibraryStore::recordMigrationCheckpoint(db, checkpoint("no-date", "completed", std::nullopt));
        LibraryStore::recordMigrationCheckpoint(db, checkpoint("copying", "copying", at("2025-01-02 00:00:00.000")));
    });
    EXPECT_TRUE(store->isMigrationCompleted("done"));
    EXPECT_FALSE(store->isMigrationCompleted("no-date"));
    EXPECT_FALSE(store->isMigrationCompleted("copying"));

    // A second record replaces every other column of the row.
    store->write([&](Connection& db) {
        LibraryStore::recordMigrationCheckpoint(
            db, {"copying", "other", "completed", "k9", 12, at("2025-02-01 10:00:00.001"), at("2025-02-01 10:00:00.002")});
    });
    store->read([](Connection& db) {
        // Reads the whole row to show that each column took the new value, including last_key,
        // which was NULL before, and times that differ by one millisecond.
        EXPECT_EQ(rows(db, "SELECT * FROM migration_checkpoints WHERE migration_id = 'copying'"),
                  (Rows{{"copying", "other", "completed", "k9", "12", "2025-02-01 10:00:00.001",
                         "2025-02-01 10:00:00.002"}}));
    });
    EXPECT_TRUE(store->isMigrationCompleted("copying"));

    // Each record breaks a single rule: an empty fingerprint, an empty state, a negative count and
    // an empty identifier.
    const LibraryMigrationCheckpoint refused[] = {
        {"m", "", "copying", std::nullopt, 0, at("2025-01-01 00:00:00.000"), std::nullopt},
        {"m", "f", "", std::nullopt, 0, at("2025-01-01 00:00:00.000"), std::nullopt},
        {"m", "f", "copying", std::nullopt, -1, at("2025-01-01 00:00:00.000"), std::nullopt},
        {"", "f", "copying", std::nullopt, 0, at("2025-01-01 00:00:00.000"), std::nullopt},
    };
    for (const LibraryMigrationCheckpoint& bad : refused) {
        try {
            store->write([&](Connection& db) { LibraryStore::recordMigrationCheckpoint(db, bad); });
            ADD_FAILURE() << "recorded " << bad.migrationID << "/" << bad.sourceFingerprint << "/" << bad.state;
        } catch (const DatabaseError& error) {
            // The constraint code shows that the table itself refused the row, so the rule also
            // holds for writers that do not go through this function.
            EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        }
    }
    // The three are done, no-date and copying. The second record for copying replaced its row and
    // did not add one, and the refused records left nothing behind.
    store->read([](Connection& db) { EXPECT_EQ(scalar(db, "SELECT count(*) FROM migration_checkpoints"), "3"); });
}

// Runs each forbidden statement behind an accepted one in the same write, and checks both that the
// database refuses it and that the accepted one is undone with it.
TEST_F(LibraryStoreFile, AConstraintViolationRollsBackTheWholeWrite) {
    const char* setup =
        "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability, schema_version)"
        " VALUES ('d1', '/m/A', '2025-01-01 00:00:00.000', 'available', 1);"
        "INSERT INTO assets VALUES ('a1', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
        " '2025-01-01 00:00:00.000');"
        "INSERT INTO asset_revisions VALUES ('r1', 'a1', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
        "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
        " last_seen_at, availability) VALUES ('l1', 'a1', 'd1', '/m/A/x', '2025-01-01 00:00:00.000',"
        " '2025-01-01 00:00:00.000', 'available');";
    // Supplies a valid folder, asset, revision and location. The cases below can then refer to
    // existing parents and fail because of the one rule they are meant to break.
    store->write([&](Connection& db) { db.execute(setup); });
    // Each of these prefixes ends in VALUES and is completed by a parenthesised row, so a case
    // spells out only the values, among which is the wrong one.
    const std::string folder =
        "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability, schema_version) VALUES ";
    const std::string location =
        "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at, last_seen_at,"
        " availability) VALUES ";
    const std::string state =
        "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
        " attempt_count, generation, artifact_reference, work_scale) VALUES ";
    const std::string event =
        "INSERT INTO intelligence_events (event_kind, occurred_at, source, context_json) VALUES ";
    // Each entry pairs a label, shown in the failure trace, with a statement that is valid but for
    // the named fault. The size cases lie one byte over their limits: 65537 against 64 KiB, or
    // 65536 bytes, and 8193 against 8 KiB, or 8192 bytes.
    const std::pair<const char*, std::string> violations[] = {
        {"empty identifier", folder + "('', '/m/B', '2025-01-01 00:00:00.000', 'available', 1)"},
        {"relative path", folder + "('d2', 'm/B', '2025-01-01 00:00:00.000', 'available', 1)"},
        {"unknown availability", folder + "('d2', '/m/B', '2025-01-01 00:00:00.000', 'gone', 1)"},
        {"schema version 0", folder + "('d2', '/m/B', '2025-01-01 00:00:00.000', 'available', 0)"},
        {"same canonical path", folder + "('d2', '/m/A', '2025-01-01 00:00:00.000', 'available', 1)"},
        {"same folder and path", location + "('l2', 'a1', 'd1', '/m/A/x', '2025-01-01 00:00:00.000', "
                                            "'2025-01-01 00:00:00.000', 'available')"},
        {"seen before first seen", location + "('l2', 'a1', 'd1', '/m/A/y', '2025-01-02 00:00:00.000', "
                                              "'2025-01-01 00:00:00.000', 'available')"},
        {"location of a missing folder", location + "('l2', 'a1', 'nope', '/m/A/y', '2025-01-01 00:00:00.000', "
                                                    "'2025-01-01 00:00:00.000', 'available')"},
        {"negative size", "INSERT INTO asset_revisions VALUES ('r2', 'a1', '2025-01-01 00:00:00.000', -1, NULL, 'r', x'01')"},
        {"empty revision value", "INSERT INTO asset_revisions VALUES ('r2', 'a1', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'')"},
        {"configuration over 64 KiB",
         "INSERT INTO directory_capabilities VALUES ('d1', 'transcription', 1, 1, zeroblob(65537), '2025-01-01 00:00:00.000')"},
        {"artifact over 8 KiB", state + "('a1', 't', 'x', 'r1', 'queued', 'nearline', 0, 0, zeroblob(8193), 'small')"},
        {"unknown work state", state + "('a1', 't', 'x', 'r1', 'waiting', 'nearline', 0, 0, NULL, 'small')"},
        {"unknown work scale", state + "('a1', 't', 'x', 'r1', 'queued', 'nearline', 0, 0, NULL, 'huge')"},
        {"negative attempts", state + "('a1', 't', 'x', 'r1', 'queued', 'nearline', -1, 0, NULL, 'small')"},
        {"work item of a missing revision", state + "('a1', 't', 'x', 'r9', 'queued', 'nearline', 0, 0, NULL, 'small')"},
        {"event context over 8 KiB", event + "('k', '2025-01-01 00:00:00.000', 's', zeroblob(8193))"},
        {"empty event source", event + "('k', '2025-01-01 00:00:00.000', '', NULL)"},
        {"unknown forget stage", "INSERT INTO library_forget_intents VALUES ('d1', '/m/A', 'halfway', "
                                 "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')"},
        {"pause switch not boolean", "INSERT INTO intelligence_capability_controls VALUES ('t', 2, '2025-01-01 00:00:00.000')"},
        {"negative device", "INSERT INTO change_cursors VALUES ('d1', -1, 0, 0, '2025-01-01 00:00:00.000')"},
        {"negative copied count", "INSERT INTO migration_checkpoints VALUES ('m', 'f', 's', NULL, -1, "
                                  "'2025-01-01 00:00:00.000', NULL)"},
        {"empty fingerprint", "INSERT INTO migration_checkpoints VALUES ('m', '', 's', NULL, 0, '2025-01-01 00:00:00.000', NULL)"},
    };
    for (const auto& [label, sql] : violations) {
        SCOPED_TRACE(label);
        try {
            store->write([&](Connection& db) {
                // A statement that succeeds first, then the violation: neither survives.
                db.execute("INSERT INTO intelligence_capability_controls VALUES ('probe', 1, '2025-01-01 00:00:00.000')");
                // The exception leaves the callback here, and it is this that must make write roll
                // back and not commit.
                db.execute(sql);
            });
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& error) {
            // CHECK, UNIQUE and foreign key violations have different extended codes but share the
            // primary code SQLITE_CONSTRAINT, so one comparison serves the whole list.
            EXPECT_EQ(error.code(), SQLITE_CONSTRAINT) << error.what();
        }
        store->read([](Connection& db) {
            // The probe row was inserted before the violation in the same write, so a count of
            // zero proves the rollback. A leftover row would also disturb the next case, which
            // inserts the same identifier again.
            EXPECT_EQ(scalar(db, "SELECT count(*) FROM intelligence_capability_controls"), "0");
        });
    }
    // The boundaries themselves are allowed.
    store->write([&](Connection& db) {
        // Exactly at the limits of 8192 and 65536 bytes, one byte below the refused sizes, which
        // shows that the limits are inclusive.
        db.execute(state + "('a1', 't', 'x', 'r1', 'queued', 'nearline', 0, 0, zeroblob(8192), 'small')");
        db.execute(event + "('k', '2025-01-01 00:00:00.000', 's', zeroblob(8192))");
        db.execute("INSERT INTO directory_capabilities VALUES ('d1', 'transcription', 1, 1, zeroblob(65536), "
                   "'2025-01-01 00:00:00.000')");
    });
}

// Deletes from the most dependent rows upwards, and the order matters: the folder is blocked while
// a location refers to it, and it can go only after the asset has taken its location along.
TEST_F(LibraryStoreFile, ReferencesCascadeOrBlockAsTheFileFormatSays) {
    store->write([](Connection& db) {
        // Two revisions are inserted so that one is still left for the deletion of the asset to
        // remove after r1 is gone. The asset may name r1 before that revision exists, because
        // current_revision_id is not a foreign key.
        db.execute(
            "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability, schema_version)"
            " VALUES ('d1', '/m/A', '2025-01-01 00:00:00.000', 'available', 1);"
            "INSERT INTO directory_capabilities VALUES ('d1', 'transcription', 1, 1, NULL, '2025-01-01 00:00:00.000');"
            "INSERT INTO change_cursors VALUES ('d1', 7, 100, 0, '2025-01-01 00:00:00.000');"
            "INSERT INTO assets VALUES ('a1', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'r1',"
            " '2025-01-01 00:00:00.000');"
            "INSERT INTO asset_revisions VALUES ('r1', 'a1', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
            "INSERT INTO asset_revisions VALUES ('r2', 'a1', '2025-01-01 00:00:01.000', 1, NULL, 'r', x'02');"
            "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES ('l1', 'a1', 'd1', '/m/A/x', '2025-01-01 00:00:00.000',"
            " '2025-01-01 00:00:00.000', 'available');"
            "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " attempt_count, generation) VALUES ('a1', 'transcription', 'x', 'r1', 'queued', 'nearline', 0, 0);"
            "INSERT INTO intelligence_events (asset_id, event_kind, occurred_at, source)"
            " VALUES ('a1', 'queued', '2025-01-01 00:00:00.000', 'test');");
    });
    // A folder that still has locations cannot go.
    EXPECT_THROW(store->write([](Connection& db) { db.execute("DELETE FROM monitored_directories WHERE directory_id = 'd1'"); }),
                 DatabaseError);
    // Deleting the revision a work item names deletes the work item.
    store->write([](Connection& db) { db.execute("DELETE FROM asset_revisions WHERE revision_id = 'r1'"); });
    // The work item goes through the two-column key on asset and revision, since the asset itself
    // still exists at this point.
    store->read([](Connection& db) { EXPECT_EQ(scalar(db, "SELECT count(*) FROM intelligence_state"), "0"); });
    // Deleting the asset takes its locations, revisions and events.
    store->write([](Connection& db) { db.execute("DELETE FROM assets WHERE asset_id = 'a1'"); });
    store->read([](Connection& db) {
        // Counts cannot be negative, so a sum of zero means that each of the three tables is
        // empty.
        EXPECT_EQ(scalar(db, "SELECT (SELECT count(*) FROM asset_locations) + (SELECT count(*) FROM asset_revisions) +"
                             " (SELECT count(*) FROM intelligence_events)"),
                  "0");
    });
    // Without locations the folder goes, with its capabilities and cursors.
    store->write([](Connection& db) { db.execute("DELETE FROM monitored_directories WHERE directory_id = 'd1'"); });
    store->read([](Connection& db) {
        EXPECT_EQ(scalar(db, "SELECT (SELECT count(*) FROM directory_capabilities) + (SELECT count(*) FROM change_cursors)"),
                  "0");
    });
}

// A forked child holds the write lock while this process reads and then writes. Two pipes replace
// sleeps: over ready the child says that it has the lock, and over go the parent's first wait
// tells the child to commit. The write therefore has to meet the lock before the lock is released.
TEST_F(LibraryStoreFile, AWriterWaitsForTheOtherProcessesLock) {
    // Tells the other process, once, that this process's writer is waiting on its lock.
    struct Signalling final : BusyWaitObserver {
        int fd = -1;
        std::atomic<int> waits{0};
        // Called from inside the wait for the lock. The counter lets only the first call write to
        // the pipe, while later calls still add to the number checked at the end.
        void waiting(int) noexcept override {
            if (waits++ == 0) (void)!write(fd, "w", 1);
        }
    };
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    Signalling signalling;
    signalling.fd = go[1];
    ScopedBusyWaitObserver observing(signalling);
    // The store from SetUp was opened before the observer was installed, so it is replaced by one
    // opened afterwards.
    store.emplace(LibraryStore::open(file()));  // its connections report their waits
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: hold the write lock until the writer waits on it, then commit.
        close(ready[0]);
        // The child must drop its copy of the write end. As long as that copy was open, its read
        // on go could never see end of file, and it would hang if the parent gave up.
        close(go[1]);
        sqlite3* db = nullptr;
        // The child opens a connection of its own through the plain SQLite interface, because a
        // connection must not be carried across a fork. BEGIN IMMEDIATE takes the write lock at
        // once.
        int rc = sqlite3_open(file().c_str(), &db);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO intelligence_capability_controls"
                                                   " VALUES ('other', 1, '2025-01-01 00:00:00.000')",
                                               nullptr, nullptr, nullptr);
        // Reports whether the lock is really held, so the parent does not test against a lock that
        // was never taken.
        const char byte = rc == SQLITE_OK ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        char waited = 0;
        // Blocks with the transaction still open until the parent's writer reports its first wait.
        const bool told = read(go[0], &waited, 1) == 1;  // end of file: the parent gave up
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Ends the child without running the destructors and exit handlers it inherited, which
        // belong to the parent's store, directory and test run. Status 0 needs both a successful
        // commit and a received signal, so an end of file leads to 1.
        _exit(rc == SQLITE_OK && told ? 0 : 1);
    }
    // With the parent's copy of this end closed, a child that dies early makes the read below
    // return 0 instead of blocking for ever.
    close(ready[1]);
    close(go[0]);
    // Closes the descriptor on request or on leaving the scope, whichever comes first. It refers
    // to go[1] itself and sets it to -1, so a second call does nothing. The observer holds its own
    // copy of the number, so the pipe has to stay open until the write has returned.
    struct Closing {
        int& fd;
        void now() {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        ~Closing() { now(); }
    } closeGo{go[1]};  // lets the other process go should this test fail early
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(byte, 'y');

    // A read runs at once on the last committed state.
    EXPECT_FALSE(store->isProcessingPaused("other"));
    // The child's row is not committed yet, so the pause reads as false, and a count of zero shows
    // that the read did not have to wait for the lock.
    EXPECT_EQ(signalling.waits, 0);
    const auto start = std::chrono::steady_clock::now();
    // This write meets the child's lock, the observer sends its byte, the child commits, and then
    // the write can proceed.
    store->setProcessingPaused("mine", true, at("2025-01-01 00:00:01.000"));
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Closed before waitpid: if no wait was ever signalled, the child is still blocked in its
    // read, and the end of file is what lets it finish.
    closeGo.now();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The write waited on the lock, and went through once the other process committed.
    EXPECT_GE(signalling.waits, 1);
    EXPECT_LT(waitedMs, 5000);
    // Both rows are there, so the write that waited was added to the child's commit and did not
    // replace it.
    EXPECT_TRUE(store->isProcessingPaused("other"));
    EXPECT_TRUE(store->isProcessingPaused("mine"));
}

// Ends the same interval twice and checks that the second end is still reported, under the same id
// but marked with an error message.
TEST(LibraryReconciliationTrace, ASecondEndIsReportedOnTheInterval) {
    MemoryTraceSink sink;
    // The sink is global to the process, so the previous one is kept and put back. That happens
    // before the assertions, because an ASSERT that fails returns from the test at once and would
    // leave the global pointing at a local object that no longer exists.
    TraceSink* previous = detail::g_processTraceSink.exchange(&sink);
    SignpostIntervalState state = LibraryStore::beginReconciliationInterval();
    LibraryStore::endReconciliationInterval(state);
    LibraryStore::endReconciliationInterval(state);
    detail::g_processTraceSink.store(previous);
    // Two calls must return the same object, not a new signposter each time.
    EXPECT_EQ(&LibraryStore::reconciliationSignposter(), &LibraryStore::reconciliationSignposter());
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 3u);
    // The first phase is made into a string so that the additions join characters and do not add
    // their numeric values. The result reads b for the begin and e for each of the two ends.
    EXPECT_EQ(std::string(1, events[0].phase) + events[1].phase + events[2].phase, "bee");
    for (const TraceEvent& event : events) {
        EXPECT_EQ(event.category, "AssetReconciliation");
        EXPECT_EQ(event.name, "Asset Reconciliation");
        // The shared id ties both ends to the interval that was begun.
        EXPECT_EQ(event.id, events[0].id);
    }
    EXPECT_EQ(events[1].message, "");
    EXPECT_EQ(events[2].message, "[Error] Interval already ended");
}

}  // namespace
}  // namespace tovrin
