// The one-time carrying of legacy transcription folders, between two real
// database files.

#include "census_test_support.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

class LegacyMigration : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: members go in reverse order, which lets both
    // stores release their database files before the folder goes.
    TempDir scratch;
    std::unique_ptr<LibraryStore> library;
    std::unique_ptr<TranscriptStore> transcripts;
    std::shared_ptr<InjectedVolumeFacts> volumes;

    void SetUp() override {
        library = std::make_unique<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
        transcripts = std::make_unique<TranscriptStore>(scratch / "transcripts.sqlite");
        volumes = volumeAt(scratch.path());
    }
    // Adds one legacy folder, creating the table when it is missing. That check matters because a
    // successful migration drops the table, and a test may call this again afterwards to bring it
    // back. last_scanned_at stays NULL.
    void legacyRow(const std::string& path, bool enabled, const std::string& enabledAt) {
        transcripts->writer()->write([&](Connection& db) {
            if (!db.tableExists("transcription_directories"))
                db.execute("CREATE TABLE transcription_directories (directory_path TEXT PRIMARY KEY,"
                           " enabled BOOLEAN NOT NULL DEFAULT 1, enabled_at DATETIME NOT NULL, last_scanned_at DATETIME)");
            Statement s = db.prepare("INSERT INTO transcription_directories (directory_path, enabled, enabled_at) VALUES (?, ?, ?)");
            s.bind(1, path).bind(2, enabled ? 1 : 0).bind(3, enabledAt);
            s.step();
        });
    }
    bool legacyTableExists() {
        bool exists = false;
        transcripts->writer()->read([&](Connection& db) { exists = db.tableExists("transcription_directories"); });
        return exists;
    }
    // Rows are copied out as text inside the read, so the result can be compared after the
    // connection has been given back. Numbers therefore appear as "1" or "0".
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        library->read([&](Connection& db) { out = rows(db, sql); });
        return out;
    }
    void migrate() {
        // A new registry for each call stands for a new launch, so whatever carries over between
        // two calls comes from the databases. The fixed clock makes the checkpoint times exact.
        MonitoredDirectoryRegistry(*library, *transcripts, volumes).migrateLegacyDirectories([] {
            return at("2025-06-01 12:00:00.000");
        });
    }
};

TEST_F(LegacyMigration, CarriesFoldersWithCapabilityRowsThenRecordsAndDrops) {
    std::filesystem::create_directory(scratch / "On");
    std::filesystem::create_directory(scratch / "Off");
    // The real path is taken after the folders exist, so links in the temporary folder's own path
    // can't make the stored and expected paths differ. The missing folder can't be resolved
    // itself, so its name is added to its parent's real path.
    const std::string on = realPathOf(scratch / "On");
    const std::string off = realPathOf(scratch / "Off");
    legacyRow(on, true, "2024-03-04 05:06:07.000");
    legacyRow(off, false, "2024-03-05 05:06:07.000");
    legacyRow(realPathOf(scratch.path()) + "/Gone", true, "2024-03-06 05:06:07.000");  // no longer there
    migrate();

    // Both times come from each row's enabled_at, even for the disabled folder, and not from the
    // migration clock. Sorting by path gives Gone, Off, On. Gone is still carried with its flag,
    // but has no volume, bookmark or relative path, because those need a folder on disk.
    EXPECT_EQ(query("SELECT d.canonical_path, c.enabled, c.updated_at, d.first_enabled_at,"
                    " d.volume_identifier IS NOT NULL, d.bookmark IS NOT NULL, d.volume_relative_path"
                    " FROM monitored_directories d JOIN directory_capabilities c USING (directory_id)"
                    " WHERE c.capability_id = 'transcription' ORDER BY d.canonical_path"),
              (std::vector<std::vector<std::string>>{
                  {realPathOf(scratch.path()) + "/Gone", "1", "2024-03-06 05:06:07.000", "2024-03-06 05:06:07.000", "0",
                   "0", "NULL"},
                  {off, "0", "2024-03-05 05:06:07.000", "2024-03-05 05:06:07.000", "1", "1", "Off"},
                  {on, "1", "2024-03-04 05:06:07.000", "2024-03-04 05:06:07.000", "1", "1", "On"},
              }));
    // Here the times are the migration clock's. last_key is the path of On, the last of the three
    // in path order, and the count of 3 includes the folder that is gone.
    EXPECT_EQ(query("SELECT migration_id, source_fingerprint, state, last_key, copied_count, updated_at, completed_at"
                    " FROM migration_checkpoints"),
              (std::vector<std::vector<std::string>>{{"transcription-directories-to-library-v1",
                                                      "transcripts.sqlite:transcription_directories:v1", "completed", on,
                                                      "3", "2025-06-01 12:00:00.000", "2025-06-01 12:00:00.000"}}));
    EXPECT_FALSE(legacyTableExists());
    // The stored locator names the folder.
    library->read([&](Connection& db) {
        // The blob is resolved back to a path, since a non-NULL column alone would not show that
        // it points at the right folder.
        Statement s = db.prepare("SELECT bookmark FROM monitored_directories WHERE canonical_path = ?");
        s.bind(1, on);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(resolveFolderLocator(s.columnBlob(0)), on);
    });
}

TEST_F(LegacyMigration, NoLegacyTableCompletesWithNothingCopied) {
    // A fresh transcript store already has this table: the DROP has no IF EXISTS and would fail
    // otherwise. Completion is still recorded, with a NULL key because no row was handled.
    transcripts->writer()->write([](Connection& db) { db.execute("DROP TABLE transcription_directories"); });
    migrate();
    EXPECT_EQ(query("SELECT state, last_key, copied_count FROM migration_checkpoints"),
              (std::vector<std::vector<std::string>>{{"completed", "NULL", "0"}}));
    EXPECT_EQ(query("SELECT count(*) FROM monitored_directories")[0][0], "0");
}

TEST_F(LegacyMigration, LegacyFlagReplacesTheLibrarysAndLaterLaunchesOnlyDrop) {
    std::filesystem::create_directory(scratch / "F");
    const std::string f = realPathOf(scratch / "F");
    // The library knows the folder first, as disabled and with an earlier date. Migration then
    // turns the flag from 0 to 1 but keeps 2024-01-01 as the first enabling, not the legacy
    // 2024-02-02.
    library->setCapability("transcription", false, f, {}, at("2024-01-01 00:00:00.000"));
    legacyRow(f, true, "2024-02-02 00:00:00.000");
    migrate();
    EXPECT_EQ(query("SELECT enabled FROM directory_capabilities")[0][0], "1");
    EXPECT_EQ(query("SELECT first_enabled_at FROM monitored_directories")[0][0], "2024-01-01 00:00:00.000");

    // The table comes back (a drop that failed, say): the next launch only drops it.
    legacyRow(realPathOf(scratch.path()) + "/Other", true, "2024-02-02 00:00:00.000");
    // Whole rows are compared, so a changed column would show up as well as an added folder.
    const auto before = query("SELECT * FROM monitored_directories");
    migrate();
    EXPECT_FALSE(legacyTableExists());
    EXPECT_EQ(query("SELECT * FROM monitored_directories"), before);
    // Still 1 from the first launch: the returned row for Other was dropped with its table,
    // neither copied nor counted.
    EXPECT_EQ(query("SELECT copied_count FROM migration_checkpoints")[0][0], "1");
}

TEST_F(LegacyMigration, PathThatIsNotCanonicalFailsEveryLaunchAndKeepsTheTable) {
    // The trailing slash is what makes this path non-canonical; the rest is already a real path.
    legacyRow(realPathOf(scratch.path()) + "/Trailing/", true, "2024-02-02 00:00:00.000");
    // The second pass shows that a failure leaves no checkpoint behind. Had one been written, the
    // next launch would take the path that only drops the table, and the folder would be lost.
    for (int launch = 0; launch < 2; ++launch) {
        try {
            migrate();
            ADD_FAILURE();
        } catch (const LibraryStoreError& error) {
            EXPECT_EQ(error.kind(), LibraryStoreError::Kind::invalidAbsolutePath);
        }
        EXPECT_TRUE(legacyTableExists());
        EXPECT_EQ(query("SELECT count(*) FROM migration_checkpoints")[0][0], "0");
    }
    EXPECT_STREQ(MonitoredDirectoryRegistryError(MonitoredDirectoryRegistryError::Kind::legacyVerificationFailed).what(),
                 "Legacy transcription folders could not be verified in the intelligence library.");
}

}  // namespace
}  // namespace tovrin::test
