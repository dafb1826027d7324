/*
 * Checks the value types and row codecs of the library store: error kinds, enumerations with text
 * forms, path and size limits, hashable evidence keys, and the records that map to tables. The
 * first tests need no database. The later ones use a fixture whose in-memory store is written
 * through one callback and read back through another, so a record passes through SQL text, storage
 * and decode before it is compared with the original. Rows that cannot be decoded must throw a
 * decoding error instead of yielding a partly filled record.
 */
#include "library_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unordered_set>

namespace tovrin {
namespace {

using test::at;
using test::bytes;
using test::rows;
using test::scalar;

// An error is identified by its kind: two errors built from the same kind compare equal, and
// what() returns a fixed text. A new kind needs a row here and a higher count at the end.
TEST(LibraryStoreErrorMessages, EachKindHasItsMessage) {
    using Kind = LibraryStoreError::Kind;
    const std::pair<Kind, const char*> cases[] = {
        {Kind::invalidIdentifier, "Library identifiers must be nonempty."},
        {Kind::invalidAbsolutePath, "Library paths must be absolute and standardized."},
        {Kind::artifactReferenceTooLarge, "Artifact reference exceeds 8 KiB."},
        {Kind::eventContextTooLarge, "Intelligence event context exceeds 8 KiB."},
        {Kind::invalidIntelligenceTransition, "The requested intelligence state transition is invalid."},
        {Kind::staleIntelligenceGeneration, "The intelligence work was superseded before it could publish."},
        {Kind::unverifiedDirectoryIdentity, "The returning folder could not be matched to its retained identity."},
        {Kind::missingDirectory, "The retained library no longer exists."},
        {Kind::invalidForgetTransition, "The retained-library deletion checkpoint is invalid."},
    };
    // Putting the errors in a hash set exercises equality and hashing together. If two of the nine
    // kinds compared equal, the set would end with fewer than nine entries.
    std::unordered_set<LibraryStoreError> distinct;
    for (const auto& [kind, message] : cases) {
        const LibraryStoreError error(kind);
        EXPECT_STREQ(error.what(), message);
        EXPECT_EQ(error, LibraryStoreError(kind));
        distinct.insert(error);
    }
    EXPECT_EQ(distinct.size(), 9u);
}

TEST(AppStartupFailureKinds, RawValuesAreTheCaseNames) {
    const std::pair<AppStartupFailureKind, const char*> cases[] = {
        {AppStartupFailureKind::corruptLibrary, "corruptLibrary"},
        {AppStartupFailureKind::unavailableStorage, "unavailableStorage"},
        {AppStartupFailureKind::incompatibleLibrary, "incompatibleLibrary"},
        {AppStartupFailureKind::ownershipUnavailable, "ownershipUnavailable"},
        {AppStartupFailureKind::invalidConfiguration, "invalidConfiguration"},
        {AppStartupFailureKind::unknown, "unknown"},
    };
    for (const auto& [kind, raw] : cases) {
        EXPECT_EQ(rawValue(kind), raw);
        EXPECT_EQ(appStartupFailureKindFromRaw(raw), kind);
    }
    // The reverse lookup is exact: a changed first letter or an empty text gives no value, and is
    // not mapped to the unknown case.
    EXPECT_EQ(appStartupFailureKindFromRaw("CorruptLibrary"), std::nullopt);
    EXPECT_EQ(appStartupFailureKindFromRaw(""), std::nullopt);
}

// Accepted paths come back unchanged, because the function checks and does not repair. The root is
// the one accepted path that ends in a slash, and the characters % and _, which are wildcards in
// SQL LIKE, are ordinary here. The rejected list covers a trailing slash, dot segments, doubled
// slashes, a relative path, an empty one and a step above the root.
TEST(LibraryStorePaths, OnlyAbsoluteStandardizedPathsAreCanonical) {
    for (const char* good : {"/", "/Users/me/Movies", "/media/my_card%/100 %"}) {
        EXPECT_EQ(LibraryStore::canonicalDirectoryURL(good), good);
    }
    for (const char* bad : {"/Users/me/Movies/", "/Users/me/./Movies", "/Users/me/../me/Movies", "Movies", "",
                            "//Users/me", "/Users//me", "/.."}) {
        SCOPED_TRACE(bad);
        try {
            LibraryStore::canonicalDirectoryURL(bad);
            // This records a failure without leaving the loop, so the remaining paths are still
            // tried. A plain EXPECT_THROW would not let the test look at the kind and the message.
            ADD_FAILURE() << "accepted";
        } catch (const LibraryStoreError& error) {
            EXPECT_EQ(error.kind(), LibraryStoreError::Kind::invalidAbsolutePath);
            EXPECT_STREQ(error.what(), "Library paths must be absolute and standardized.");
        }
    }
}

TEST(LibraryStoreSizes, ArtifactReferencesUpTo8KiB) {
    // The limit is inclusive: 8 * 1024 = 8192 bytes pass, and 8193 is the first size refused.
    EXPECT_NO_THROW(requireArtifactReferenceSize(8192));
    try {
        requireArtifactReferenceSize(8193);
        ADD_FAILURE() << "accepted";
    } catch (const LibraryStoreError& error) {
        EXPECT_STREQ(error.what(), "Artifact reference exceeds 8 KiB.");
    }
}

TEST(LibraryEnumerations, RawValuesRoundTripAndUnknownTextMapsToNothing) {
    for (const auto& [value, raw] : kLibraryDirectoryAvailabilityNames) {
        EXPECT_EQ(rawValue(value), raw);
        EXPECT_EQ(libraryDirectoryAvailabilityFromRaw(raw), value);
    }
    // The order of the stage table is part of the contract: the first entry must have position 0,
    // the next 1, and so on without gaps. Reordering the table without changing position() fails
    // here.
    int expectedPosition = 0;
    for (const auto& [value, raw] : kLibraryForgetStageNames) {
        EXPECT_EQ(libraryForgetStageFromRaw(raw), value);
        EXPECT_EQ(position(value), expectedPosition++);
    }
    // The stored text is snake case and differs from the C++ case name, so the case name itself
    // must not be accepted when reading.
    EXPECT_EQ(rawValue(LibraryForgetStage::visualDataRemoved), "visual_data_removed");
    EXPECT_EQ(libraryDirectoryAvailabilityFromRaw("Available"), std::nullopt);
    EXPECT_EQ(libraryForgetStageFromRaw("visualDataRemoved"), std::nullopt);
    EXPECT_EQ(rawValue(LibraryMonitoredDirectory::Columns::volumeRelativePath), "volume_relative_path");
    EXPECT_EQ(rawValue(LibraryAsset::Columns::currentRevisionID), "current_revision_id");
}

// Keys that share a file identifier but not a volume must stay apart, since the identifier alone
// does not tell two volumes' files apart. Relative paths compare by exact bytes, so a.mov and
// A.mov are different evidence.
TEST(LibraryEvidenceKeys, CompareEveryByte) {
    const LibraryLocationEvidenceKey a{bytes("vol-1"), bytes("ino")};
    const LibraryLocationEvidenceKey sameFileOtherVolume{bytes("vol-2"), bytes("ino")};
    EXPECT_NE(a, sameFileOtherVolume);
    // The key a is listed twice and the other once, so three insertions leave two entries.
    std::unordered_set<LibraryLocationEvidenceKey> keys{a, sameFileOtherVolume, a};
    EXPECT_EQ(keys.size(), 2u);
    const LibraryWeakLocationEvidenceKey w{bytes("vol-1"), "DCIM/a.mov"};
    EXPECT_NE(w, (LibraryWeakLocationEvidenceKey{bytes("vol-1"), "DCIM/A.mov"}));
    // The first two targets are identical and the third differs in its path alone, so two remain.
    // A path left out of the comparison would leave one.
    std::unordered_set<LibraryCapabilityTarget> targets{{"a", "r", "d", "/p"}, {"a", "r", "d", "/p"}, {"a", "r", "d", "/q"}};
    EXPECT_EQ(targets.size(), 2u);
    // Absent and empty are different evidence.
    EXPECT_NE((FilesystemResourceIdentityEvidence{bytes("v"), std::nullopt, std::nullopt}),
              (FilesystemResourceIdentityEvidence{bytes("v"), LibraryBytes{}, std::nullopt}));
    EXPECT_NE((FilesystemResourceIdentityEvidence{bytes("v"), std::nullopt, std::nullopt}),
              (FilesystemResourceIdentityEvidence{bytes("v"), std::nullopt, std::string()}));
}

class LibraryRecordRows : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // store and fixed IDs such as d1 cannot collide between tests.
    LibraryStore store = LibraryStore::openInMemory();

    // The values are chosen to expose lossy storage: an empty but present relative path, an unset
    // file identifier, and times whose milliseconds have a trailing zero (.250) or leading zeros
    // (.001).
    LibraryMonitoredDirectory folder() const {
        LibraryMonitoredDirectory d;
        d.directoryID = "d1";
        d.canonicalPath = "/media/A";
        d.bookmark = bytes("bm");
        d.volumeIdentifier = bytes("vol");
        d.volumeRelativePath = "";
        d.firstEnabledAt = at("2025-03-01 09:05:07.250");
        d.lastObservedAt = at("2025-03-02 00:00:00.001");
        d.availability = LibraryDirectoryAvailability::denied;
        d.schemaVersion = 3;
        return d;
    }
};

TEST_F(LibraryRecordRows, EveryRecordRoundTripsThroughItsRow) {
    const LibraryMonitoredDirectory d = folder();
    // This asset names r1 as its current revision although the row for r1 is inserted after it, so
    // the test also depends on the schema accepting that order inside one write.
    const LibraryAsset a{"a1", at("2025-03-01 00:00:00.000"), at("2025-03-01 00:00:01.000"), "r1",
                         at("2025-03-01 00:00:00.000")};
    const LibraryAssetRevision r{"r1", "a1", at("2025-03-01 00:00:00.000"), 1234, std::nullopt,
                                 "metadata-size-mtime-ctime-v2", bytes("value")};
    const LibraryAssetLocation l{"l1", "a1", "d1", "/media/A/x.mov", std::nullopt, bytes("vol"), bytes("ino"),
                                 "x.mov", at("2025-03-01 00:00:00.000"), at("2025-03-01 00:00:00.000"),
                                 LibraryDirectoryAvailability::offline};
    const LibraryForgetIntent f{"d1", "/media/A", LibraryForgetStage::transcriptDataRemoved,
                                at("2025-03-01 00:00:00.000"), at("2025-03-01 00:00:02.000")};
    // The device ID is the largest signed 64-bit value, the top of what an SQLite integer can
    // hold. It shows that the unsigned field survives the conversion up to that limit.
    const LibraryChangeCursor c{"d1", 0x7fffffffffffffffULL, 42, true, at("2025-03-01 00:00:00.000")};
    store.write([&](Connection& db) {
        d.insert(db);
        a.insert(db);
        r.insert(db);
        l.insert(db);
        f.insert(db);
        c.save(db);
    });
    store.read([&](Connection& db) {
        // Returns the statement already standing on its first row, which is the row decode reads.
        // EXPECT is used because a GoogleTest ASSERT cannot be used in a function that returns a
        // value.
        auto one = [&](const std::string& table) {
            Statement s = db.prepare("SELECT * FROM " + table);
            EXPECT_TRUE(s.step());
            return s;
        };
        Statement s = one("monitored_directories");
        EXPECT_EQ(LibraryMonitoredDirectory::decode(s), d);
        s = one("assets");
        EXPECT_EQ(LibraryAsset::decode(s), a);
        s = one("asset_revisions");
        EXPECT_EQ(LibraryAssetRevision::decode(s), r);
        s = one("asset_locations");
        EXPECT_EQ(LibraryAssetLocation::decode(s), l);
        s = one("library_forget_intents");
        EXPECT_EQ(LibraryForgetIntent::decode(s), f);
        s = one("change_cursors");
        EXPECT_EQ(LibraryChangeCursor::decode(s), c);
        EXPECT_EQ(scalar(db, "SELECT first_enabled_at FROM monitored_directories"), "2025-03-01 09:05:07.250");
        // The two type names are joined, so "blobnull" means the bookmark is stored as a blob and
        // the unset identifier as NULL. An empty blob in its place would read "blobblob" and blur
        // absent with empty.
        EXPECT_EQ(scalar(db, "SELECT typeof(bookmark) || typeof(file_resource_identifier) FROM monitored_directories"),
                  "blobnull");
    });
}

TEST_F(LibraryRecordRows, SavingUpdatesByKeyOrInserts) {
    LibraryMonitoredDirectory d = folder();
    LibraryChangeCursor c{"d1", 7, 10, false, at("2025-03-01 00:00:00.000")};
    store.write([&](Connection& db) {
        d.save(db);
        c.save(db);
        // The key fields stay d1 and 7 while the other values change, so the second save has to
        // update. The read below then finds one row with 20 and 1, not two rows.
        c.lastEventID = 20;
        c.needsFullScan = true;
        c.save(db);
        d.availability = LibraryDirectoryAvailability::missing;
        // Clearing an optional must write NULL over the old blob. If save skipped unset fields,
        // the stored bookmark would survive and the later comparison with d would fail.
        d.bookmark.reset();
        d.save(db);
        // Unlike save, update does not fall back to inserting: with no row for the key it returns
        // false.
        EXPECT_FALSE((LibraryAsset{"nope", {}, {}, {}, {}}.update(db)));
    });
    store.read([&](Connection& db) {
        EXPECT_EQ(rows(db, "SELECT device_id, last_event_id, needs_full_scan FROM change_cursors"),
                  (std::vector<std::vector<std::string>>{{"7", "20", "1"}}));
        EXPECT_EQ(LibraryStore::changeCursor(db, "d1", 7), c);
        // The device ID is part of the cursor's key, so the same directory on device 8 has no
        // cursor.
        EXPECT_EQ(LibraryStore::changeCursor(db, "d1", 8), std::nullopt);
        EXPECT_EQ(LibraryStore::monitoredDirectoryWithID(db, "d1"), d);
        EXPECT_EQ(LibraryStore::fetchMonitoredDirectoryByID(db, "d1"), d);
        EXPECT_EQ(LibraryStore::monitoredDirectoryWithID(db, "d2"), std::nullopt);
    });
    store.write([&](Connection& db) { EXPECT_TRUE(c.remove(db)); });
    store.read([&](Connection& db) { EXPECT_EQ(LibraryStore::changeCursor(db, "d1", 7), std::nullopt); });
}

TEST_F(LibraryRecordRows, RowsThatBreakTheEncodingDoNotDecode) {
    store.write([&](Connection& db) {
        folder().insert(db);
        db.execute(
            "INSERT INTO assets VALUES ('a1', '2025-03-01 00:00:00.000', '2025-03-01 00:00:00.000', NULL,"
            " '2025-03-01 00:00:00.000');"
            "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES ('l1', 'a1', 'd1', '/media/A/x', '2025-03-01 00:00:00.000',"
            " '2025-03-01 00:00:00.000', 'available');");
        // Only with the CHECKs switched off can such rows exist at all.
        db.execute("PRAGMA ignore_check_constraints = ON");
        db.execute("UPDATE monitored_directories SET availability = 'archived'");
        db.execute("UPDATE asset_locations SET availability = 'archived'");
        // The checks are switched on again at once, so that the bypass covers just the two updates
        // above.
        db.execute("PRAGMA ignore_check_constraints = OFF");
    });
    store.read([&](Connection& db) {
        // Each query returns a row with one defect. The asset queries damage the result, not the
        // table, by leaving out a column or by placing a bad value under the expected column name.
        const std::pair<const char*, const char*> cases[] = {
            {"SELECT * FROM monitored_directories", "directory"},
            {"SELECT * FROM asset_locations", "location"},
            {"SELECT asset_id, first_observed_at, last_observed_at, created_at FROM assets", "asset without a column"},
            {"SELECT asset_id, 'yesterday' AS first_observed_at, last_observed_at, current_revision_id, created_at"
             " FROM assets",
             "asset with a bad date"},
            {"SELECT NULL AS asset_id, first_observed_at, last_observed_at, current_revision_id, created_at FROM assets",
             "asset with a NULL key"},
        };
        for (const auto& [sql, label] : cases) {
            SCOPED_TRACE(label);
            Statement s = db.prepare(sql);
            ASSERT_TRUE(s.step());
            // The copy into a std::string makes the comparisons below compare text. Comparing the
            // const char pointers would compare addresses.
            const std::string table = label;
            if (table == "directory") {
                EXPECT_THROW(LibraryMonitoredDirectory::decode(s), LibraryRecordDecodingError);
            } else if (table == "location") {
                EXPECT_THROW(LibraryAssetLocation::decode(s), LibraryRecordDecodingError);
            } else {
                EXPECT_THROW(LibraryAsset::decode(s), LibraryRecordDecodingError);
            }
        }
        // A damaged row must surface as an error through the lookup too. Returning no value would
        // make it look as if the folder were not registered.
        EXPECT_THROW(LibraryStore::monitoredDirectoryAtPath(db, "/media/A"), LibraryRecordDecodingError);
    });
}

// The left join keeps a1 although it has no revision, with NULL in the joined columns, and these
// must decode to unset optionals, not to zero or empty text. For a2 the blob x'0102' becomes the
// bytes 1 and 2.
TEST_F(LibraryRecordRows, AnAssetWithoutACurrentRevisionHasNoRevisionFields) {
    store.write([&](Connection& db) {
        db.execute(
            "INSERT INTO assets VALUES ('a1', '2025-03-01 00:00:00.000', '2025-03-01 00:00:00.000', NULL,"
            " '2025-03-01 00:00:00.000');"
            "INSERT INTO assets VALUES ('a2', '2025-03-01 00:00:00.000', '2025-03-01 00:00:00.000', 'r2',"
            " '2025-03-01 00:00:00.000');"
            "INSERT INTO asset_revisions VALUES ('r2', 'a2', '2025-03-01 00:00:00.000', 5, '2025-02-01 00:00:00.000',"
            " 'recipe', x'0102');");
    });
    store.read([&](Connection& db) {
        Statement s = db.prepare(
            "SELECT a.asset_id, r.revision_id, r.file_size, r.media_modified_at, r.revision_recipe, r.revision_value"
            " FROM assets AS a LEFT JOIN asset_revisions AS r ON r.revision_id = a.current_revision_id"
            " ORDER BY a.asset_id");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(LibraryReconciliationAssetState::decode(s), (LibraryReconciliationAssetState{"a1", {}, {}, {}, {}, {}}));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(LibraryReconciliationAssetState::decode(s),
                  (LibraryReconciliationAssetState{"a2", "r2", 5, at("2025-02-01 00:00:00.000"), "recipe",
                                                   LibraryBytes{1, 2}}));
    });
}

}  // namespace
}  // namespace tovrin
