// Applying reconciled censuses of real folders (with an injected volume that
// has a UUID) to a real store file, checked through the stored rows.

#include "census_test_support.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

#include <sys/xattr.h>

namespace tovrin::test {
namespace {

// The tests here write real files or hand-made observations, apply a folder's census to a fresh
// SQLite store and compare the returned counts and stored rows. A typical pass goes from apply
// through reconcile, which looks at the folder on disk, to applyCensus, which hands the result to
// the store. Two sibling folders share the one store, so a file can move between them, and then
// the order in which the folders are applied matters. Time and volume facts come from the fixture,
// which makes timestamps exact and lets a test change the volume evidence between two passes.
class Apply : public ::testing::Test {
protected:
    // Must stay the first member: a and b are initialised from it in declaration order. It is also
    // destroyed last, so the store has closed its database before the directory's destructor runs.
    TempDir scratch;
    std::filesystem::path a = scratch / "A";
    std::filesystem::path b = scratch / "B";
    // Read anew on each reconcile call, so a test can assign another provider halfway and the next
    // pass uses it.
    std::shared_ptr<const VolumeFactsProvider> volumes;
    std::unique_ptr<LibraryStore> store;
    // Identifiers that setCapability returned for the folders a and b. A census has to be applied
    // under the identifier of the folder it was taken from.
    std::string dirA, dirB;
    int clock = 0;

    void SetUp() override {
        std::filesystem::create_directory(a);
        std::filesystem::create_directory(b);
        volumes = volumeAt(scratch.path());
        store = std::make_unique<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
        dirA = store->setCapability("transcription", true, realPathOf(a), {}, at("2025-01-01 00:00:00.000"));
        dirB = store->setCapability("transcription", true, realPathOf(b), {}, at("2025-01-01 00:00:00.000"));
    }
    // Gives a time one second later on each call. The increment comes first, so the first
    // application of a test is stamped 2025-02-01 00:00:01.000 and the second 00:00:02.000, both
    // after the setup time in January. Tests that compare stored timestamps depend on how many
    // applications ran before.
    SystemTime nextNow() { return at("2025-02-01 00:00:00.000") + std::chrono::seconds(++clock); }

    DirectoryReconciliation reconcile(const std::filesystem::path& folder) {
        // The second argument is a hook that runs while the folder is being reconciled. Left
        // empty, it changes nothing and does not wait, so files written beforehand count as
        // stable; the test of unstable paths passes a hook that writes files instead.
        const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumes), [](const std::stop_token&) {});
        return reconciler.reconcile(folder);
    }
    LibraryReconciliationResult apply(const std::string& dir, const std::filesystem::path& folder,
                                      const std::stop_token& stop = {}) {
        return applyCensus(dir, reconcile(folder), stop);
    }
    LibraryReconciliationResult applyCensus(const std::string& dir, const DirectoryReconciliation& census,
                                            const std::stop_token& stop = {}) {
        // Passes no bookmark and no identity evidence, 7 as the event identifier, and asks for
        // another full scan exactly when the census lists unstable paths. A test that needs other
        // values calls the store directly.
        return store->applyDirectoryCensus(dir, census, std::nullopt, std::nullopt, 7, !census.unstablePaths.empty(),
                                           nextNow(), Uuid::random, stop);
    }
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        // The rows are copied into a local, so the result stays usable after the read callback has
        // returned its connection.
        std::vector<std::vector<std::string>> out;
        store->read([&](Connection& db) { out = rows(db, sql); });
        return out;
    }
    // First column of the first row. The placeholder for an empty result avoids calling front() on
    // an empty vector and makes a failed comparison readable.
    std::string one(const std::string& sql) {
        const auto r = query(sql);
        return r.empty() ? "<none>" : r.front().front();
    }
    std::string assetAt(const std::filesystem::path& file) {
        return one("SELECT asset_id FROM asset_locations WHERE canonical_path = '" + realPathOf(file.parent_path()) + "/" +
                   file.filename().string() + "' AND availability = 'available'");
    }
    // Returns text, not a number: adding three counts of 2 gives "222", not 6.
    std::string count(const std::string& table) { return one("SELECT count(*) FROM " + table); }
    // Every row of every table, as text: equal dumps mean nothing changed.
    std::string dump() {
        // Table names come from the schema, so a new table is covered without a change here. Rows
        // are sorted by their first two columns to keep the text independent of storage order; a
        // table with a single column would make that ORDER BY fail.
        std::string out;
        store->read([&](Connection& db) {
            for (const auto& table : rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
                out += "#" + table[0] + "\n";
                for (const auto& row : rows(db, "SELECT * FROM " + quoteIdentifier(table[0]) + " ORDER BY 1, 2"))
                    for (const auto& v : row) out += v + "|";
                out += "\n";
            }
        });
        return out;
    }
};

TEST_F(Apply, FreshThenUnchangedCensus) {
    // The half second checks that fractions survive: 1700000000.5 must be stored as 22:13:20.500.
    // The two files also differ in size, so the queries below can pick one revision by file_size.
    writeFile(a / "one.mov", "1", 1700000000.5);
    writeFile(a / "two.jpg", "22", 1700000001);
    const auto first = apply(dirA, a);
    EXPECT_EQ(first, (LibraryReconciliationResult{2, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(count("assets"), "2");
    EXPECT_EQ(count("asset_locations"), "2");
    EXPECT_EQ(one("SELECT revision_recipe FROM asset_revisions LIMIT 1"), "metadata-size-mtime-v3");
    // The value is the size, a colon and the modification time with at least one decimal: 2 bytes
    // at 1700000001 give "2:1700000001.0".
    EXPECT_EQ(one("SELECT CAST(revision_value AS TEXT) FROM asset_revisions WHERE file_size = 2"), "2:1700000001.0");
    EXPECT_EQ(one("SELECT availability || '|' || last_observed_at FROM monitored_directories WHERE directory_id = '" +
                  dirA + "'"),
              "available|2025-02-01 00:00:01.000");
    // 7 is the event identifier applyCensus passes; the 0 follows from a census without unstable
    // paths.
    EXPECT_EQ(one("SELECT last_event_id || '|' || needs_full_scan FROM change_cursors"), "7|0");
    EXPECT_EQ(one("SELECT media_modified_at FROM asset_revisions WHERE file_size = 1"), "2023-11-14 22:13:20.500");

    const auto before = query("SELECT * FROM asset_revisions ORDER BY revision_id");
    // Nothing changed on disk, so this pass may refresh the times at which files were seen but
    // must leave the revision rows identical in every column. The clock is at its second tick,
    // hence 00:00:02.000 below.
    const auto second = apply(dirA, a);
    EXPECT_EQ(second, (LibraryReconciliationResult{2, 0, 0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(count("assets") + count("asset_locations") + count("asset_revisions"), "222");
    EXPECT_EQ(query("SELECT * FROM asset_revisions ORDER BY revision_id"), before);
    EXPECT_EQ(one("SELECT DISTINCT last_seen_at FROM asset_locations"), "2025-02-01 00:00:02.000");
    EXPECT_EQ(one("SELECT DISTINCT last_observed_at FROM assets"), "2025-02-01 00:00:02.000");
}

TEST_F(Apply, RenameAndMoveBetweenFoldersKeepTheAsset) {
    writeFile(a / "clip.mov", "clip", 1700000000);
    apply(dirA, a);
    const std::string asset = assetAt(a / "clip.mov");
    std::filesystem::rename(a / "clip.mov", a / "renamed.mov");
    EXPECT_EQ(apply(dirA, a).movedLocations, 1);
    EXPECT_EQ(assetAt(a / "renamed.mov"), asset);

    std::filesystem::rename(a / "renamed.mov", b / "moved.mov");
    // B is applied before A on purpose. Its census finds the file by identity and takes over the
    // existing location row, changing the row's folder, so the later pass over A has no row left
    // to mark as missing.
    const auto intoB = apply(dirB, b);
    EXPECT_EQ(intoB.movedLocations, 1);
    EXPECT_EQ(intoB.insertedAssets, 0);
    EXPECT_EQ(intoB.updatedRevisions, 0) << "a move changes no content";
    EXPECT_EQ(assetAt(b / "moved.mov"), asset);
    EXPECT_EQ(one("SELECT directory_id FROM asset_locations"), dirB);
    EXPECT_EQ(count("asset_locations"), "1");
    EXPECT_EQ(apply(dirA, a).unavailableLocations, 0) << "the location left folder A with its file";
}

// The machine's own mounts where blkid says nothing (containers, tmpfs, a
// disk this user may not read): the fallback identity keeps the asset through
// renames and moves, also for a library that recorded the files without any.
class NoUUIDs final : public VolumeIdentityLookup {
public:
    // No source has a UUID here, which makes MountedVolumeFacts fall back to its own identifier
    // whatever disk the tests run on.
    std::optional<std::string> uuidForSource(const std::string&) const override { return std::nullopt; }
};

TEST_F(Apply, OnAVolumeWithoutAUUIDRenamesAndMovesKeepTheAsset) {
    writeFile(a / "clip.mov", "clip", 1700000000);
    // An empty list of facts means no volume is known for the folder, so the location is stored
    // with a NULL volume identifier.
    volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{});  // as stored before: no evidence
    apply(dirA, a);
    const std::string asset = assetAt(a / "clip.mov");
    EXPECT_EQ(one("SELECT volume_identifier IS NULL FROM asset_locations"), "1");

    volumes = std::make_shared<MountedVolumeFacts>("/proc/self/mountinfo", std::make_shared<NoUUIDs>());
    // This pass has to come before the rename. The file is still at its stored path, so the asset
    // is recognised there and its location gains the fallback identifier; the later renames are
    // recognised after that identifier is in place.
    const auto upgraded = apply(dirA, a);
    EXPECT_EQ(upgraded.insertedAssets, 0);
    EXPECT_EQ(assetAt(a / "clip.mov"), asset);
    const std::string identifier = one("SELECT CAST(volume_identifier AS TEXT) FROM asset_locations");
    EXPECT_TRUE(isFallbackVolumeIdentifier(identifier)) << identifier;

    std::filesystem::rename(a / "clip.mov", a / "renamed.mov");
    const auto renamed = apply(dirA, a);
    EXPECT_EQ(renamed.movedLocations, 1);
    EXPECT_EQ(renamed.insertedAssets, 0);
    EXPECT_EQ(renamed.unavailableLocations, 0);
    EXPECT_EQ(assetAt(a / "renamed.mov"), asset);

    std::filesystem::rename(a / "renamed.mov", b / "moved.mov");
    const auto intoB = apply(dirB, b);
    EXPECT_EQ(intoB.movedLocations, 1);
    EXPECT_EQ(intoB.insertedAssets, 0);
    EXPECT_EQ(assetAt(b / "moved.mov"), asset);
    EXPECT_EQ(count("assets"), "1");
}

TEST_F(Apply, ReplacedFileGetsANewAssetUnlessItsSidecarNamesOne) {
    writeFile(a / "clip.mov", "old", 1700000000);
    writeFile(scratch / "keep-inode-busy", "x");
    apply(dirA, a);
    const std::string oldAsset = assetAt(a / "clip.mov");
    std::filesystem::remove(a / "clip.mov");
    // The new content is written under another name and renamed over the path, the way many
    // programs save. The path is the same afterwards but the file is another one, and a different
    // file without a sidecar counts as a new asset.
    writeFile(a / "new.tmp", "new content", 1700000100);
    std::filesystem::rename(a / "new.tmp", a / "clip.mov");
    const auto replaced = apply(dirA, a);
    EXPECT_EQ(replaced.insertedAssets, 1);
    EXPECT_NE(assetAt(a / "clip.mov"), oldAsset);
    EXPECT_EQ(one("SELECT count(*) FROM asset_revisions WHERE asset_id = '" + oldAsset + "'"), "1")
        << "the old asset keeps its revisions";
    EXPECT_EQ(count("asset_locations"), "1") << "its location row at that path went";

    // Replaced again, now with a sidecar naming the first asset.
    std::filesystem::remove(a / "clip.mov");
    writeFile(a / "n.tmp", "third", 1700000200);
    std::filesystem::rename(a / "n.tmp", a / "clip.mov");
    // The sidecar decides here: the file is again a new one, but because the sidecar names the
    // first asset, nothing is inserted and the path goes back to that asset.
    writeSidecar(a / "clip.mov", oldAsset);
    const auto named = apply(dirA, a);
    EXPECT_EQ(named.insertedAssets, 0);
    EXPECT_EQ(assetAt(a / "clip.mov"), oldAsset);
}

// Hand-made observations: the inode number is reused, the birth time is not.
FilesystemAssetObservation observed(const std::string& path, std::uint64_t inode, std::optional<std::int64_t> birth,
                                    std::int64_t size = 1) {
    FileStatus status;
    status.inode = inode;
    // With a birth time the identifier built below has 16 bytes, without one 8. Two observations
    // with the same inode therefore differ as soon as their birth times do.
    status.birthNs = birth;
    FilesystemAssetObservation o;
    o.canonicalPath = path;
    o.fileSize = size;
    // Both times are fixed, so two observations differ only in what the caller passes or changes
    // afterwards.
    o.modifiedAt = 1700000000;
    o.changedAt = 1700000000;
    o.volumeIdentifier = bytes(kVolumeUUID);
    o.fileResourceIdentifier = status.fileResourceIdentifier();
    // Drops the leading slash: "/x/old.mov" becomes "x/old.mov". The path must be absolute, and
    // substr(1) would throw on an empty one.
    o.volumeRelativePath = path.substr(1);
    return o;
}

TEST_F(Apply, NewFileReusingADeletedFilesInodeDoesNotInheritItsAsset) {
    const std::string root = realPathOf(a);
    // No such file exists on disk; the store works from the observations alone. Inode 4242 appears
    // twice in this test, first with birth time 1000 and then with 2000, which must be read as two
    // files.
    DirectoryReconciliation census{root, 1, {observed(root + "/old.mov", 4242, 1'000)}, {}};
    applyCensus(dirA, census);
    const std::string oldAsset = assetAt(a / "old.mov");
    census.observations = {observed(root + "/new.mov", 4242, 2'000)};
    const auto result = applyCensus(dirA, census);
    EXPECT_EQ(result.insertedAssets, 1);
    EXPECT_EQ(result.movedLocations, 0);
    EXPECT_NE(assetAt(a / "new.mov"), oldAsset);
    // The old file is in neither the new census nor a matching identity, so its location row stays
    // with the old asset and is marked missing instead of being moved to new.mov.
    EXPECT_EQ(one("SELECT availability FROM asset_locations WHERE asset_id = '" + oldAsset + "'"), "missing");

    // Without a birth time the inode alone still identifies the file (a rename).
    census.observations = {observed(root + "/c.mov", 77, std::nullopt)};
    applyCensus(dirA, census);
    const std::string c = assetAt(a / "c.mov");
    // Same inode 77 at another path and no birth time on either side: the 8-byte identifiers are
    // equal, so the location moves and the asset stays.
    census.observations = {observed(root + "/d.mov", 77, std::nullopt)};
    EXPECT_EQ(applyCensus(dirA, census).movedLocations, 1);
    EXPECT_EQ(assetAt(a / "d.mov"), c);

    // A real file's identifier carries its birth time where the filesystem reports one.
    writeFile(a / "real.mov", "x");
    const auto status = fileStatusOf(a / "real.mov");
    ASSERT_TRUE(status);
    const auto real = DirectoryCensusService(volumes).census(a);
    // An assertion that stops the test, because the next line indexes the first element. real.mov
    // is the one file on disk, since the others were made up.
    ASSERT_EQ(real.observations.size(), 1u);
    EXPECT_EQ(real.observations[0].fileResourceIdentifier->size(), status->birthNs ? 16u : 8u);
}

TEST_F(Apply, SwappedNamesApplyAndEachFileKeepsItsAsset) {
    writeFile(a / "x.mov", "xx", 1700000000);
    writeFile(a / "y.mov", "yyy", 1700000000);
    apply(dirA, a);
    const std::string x = assetAt(a / "x.mov");
    const std::string y = assetAt(a / "y.mov");
    // The detour through tmp.mov is finished before the census is taken, so the store sees two
    // files that have traded paths. Each row has to take a path the other row still holds, and
    // both moves must succeed in one pass.
    std::filesystem::rename(a / "x.mov", a / "tmp.mov");
    std::filesystem::rename(a / "y.mov", a / "x.mov");
    std::filesystem::rename(a / "tmp.mov", a / "y.mov");
    const auto swapped = apply(dirA, a);
    EXPECT_EQ(swapped.insertedAssets, 0);
    EXPECT_EQ(swapped.movedLocations, 2);
    EXPECT_EQ(assetAt(a / "x.mov"), y);
    EXPECT_EQ(assetAt(a / "y.mov"), x);
    EXPECT_EQ(count("asset_locations"), "2");
    EXPECT_EQ(count("assets"), "2");
}

TEST_F(Apply, RenameOntoANameALocationStillHolds) {
    writeFile(a / "a.mov", "a", 1700000000);
    writeFile(a / "b.mov", "bb", 1700000000);
    apply(dirA, a);
    const std::string assetA = assetAt(a / "a.mov");
    // The rename removes the old b.mov, but its location row still holds that path. The moved file
    // must displace the row, which leaves one location, belonging to the asset of a.mov.
    std::filesystem::rename(a / "a.mov", a / "b.mov");  // replaces b.mov
    const auto result = apply(dirA, a);
    EXPECT_EQ(result.movedLocations, 1);
    EXPECT_EQ(result.insertedAssets, 0);
    EXPECT_EQ(assetAt(a / "b.mov"), assetA);
    EXPECT_EQ(count("asset_locations"), "1");
}

TEST_F(Apply, FileWhoseRowWasDeletedEarlierInThePassKeepsItsAsset) {
    writeFile(a / "a.mov", "a", 1700000000);
    apply(dirA, a);
    const std::string original = assetAt(a / "a.mov");
    // a.mov becomes z.mov while a new file takes the name a.mov (observed first).
    std::filesystem::rename(a / "a.mov", a / "z.mov");
    // The newcomer claims the path stored for the original asset before z.mov is handled. The pass
    // must still recognise z.mov as the original file, although the row that linked the two has
    // been given up by then.
    writeFile(a / "a.mov", "new", 1700000050);
    const auto result = apply(dirA, a);
    EXPECT_EQ(result.insertedAssets, 1);
    EXPECT_EQ(result.movedLocations, 1);
    EXPECT_EQ(assetAt(a / "z.mov"), original);
    EXPECT_NE(assetAt(a / "a.mov"), original);
    EXPECT_EQ(count("asset_locations"), "2");
    // A third pass must give the result of an unchanged folder of two files. Other counts would
    // mean the pass before had left rows that still needed correcting.
    EXPECT_EQ(apply(dirA, a), (LibraryReconciliationResult{2, 0, 0, 0, 0, 2, 2, 2})) << "and it is settled";
}

TEST_F(Apply, ChangedContentRecordsOneRevisionAndMissingFilesAreMarked) {
    writeFile(a / "a.mov", "a", 1700000000);
    writeFile(a / "gone.mov", "g", 1700000000);
    apply(dirA, a);
    const std::string asset = assetAt(a / "a.mov");
    const std::string revision = one("SELECT current_revision_id FROM assets WHERE asset_id = '" + asset + "'");
    // Same file, other size and time (1 byte to 6, nine seconds later): the asset stays and its
    // current revision changes.
    writeFile(a / "a.mov", "longer", 1700000009);
    std::filesystem::remove(a / "gone.mov");
    const auto result = apply(dirA, a);
    EXPECT_EQ(result.updatedRevisions, 1);
    EXPECT_EQ(result.unavailableLocations, 1);
    EXPECT_NE(one("SELECT current_revision_id FROM assets WHERE asset_id = '" + asset + "'"), revision);
    EXPECT_EQ(one("SELECT count(*) FROM asset_locations WHERE availability = 'missing'"), "1");

    // unavailableLocations counts the change to missing, not the rows that are missing, so a
    // repeat gives 0 while the row stays.
    EXPECT_EQ(apply(dirA, a).unavailableLocations, 0) << "already missing";
}

TEST_F(Apply, UnstablePathsAreLeftOutAndNotMarkedMissing) {
    writeFile(a / "a.mov", "a", 1700000000);
    apply(dirA, a);
    // The hook changes the folder during reconciliation. One known file is rewritten and one
    // unknown file appears, so both paths end up in unstablePaths.
    const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumes), [&](const std::stop_token&) {
        writeFile(a / "a.mov", "aa", 1700000001);  // still being written
        writeFile(a / "b.mov", "b", 1700000001);   // appeared
    });
    const auto census = reconciler.reconcile(a);
    EXPECT_EQ(census.unstablePaths.size(), 2u);
    const auto result = applyCensus(dirA, census);
    // Neither file is applied. The known location must stay available, since a file in flux is not
    // a missing one, and b.mov gets no row until a later census finds it stable.
    EXPECT_EQ(result, (LibraryReconciliationResult{0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(one("SELECT availability FROM asset_locations"), "available");
    EXPECT_EQ(count("asset_locations"), "1");
    // Set because applyCensus turns a non-empty list of unstable paths into the request for a full
    // scan.
    EXPECT_EQ(one("SELECT needs_full_scan FROM change_cursors"), "1");
}

TEST_F(Apply, LegacyRevisionsAreUpgradedInPlace) {
    writeFile(a / "a.mov", "a", 1700000000.25);
    writeFile(a / "b.mov", "b", 1700000000);
    apply(dirA, a);
    store->write([](Connection& db) {
        // Turns both revisions into the older recipe with a value that says nothing about the
        // content, so the upgrade has to decide from the stored size and modification date.
        db.execute("UPDATE asset_revisions SET revision_recipe = 'metadata-size-mtime-v1', revision_value = X'01'");
        // Both files have 1 byte, so the date tells them apart: a.mov is stored with :20.250 and
        // b.mov with :20.000. Only b.mov gets the false size 99.
        db.execute("UPDATE asset_revisions SET file_size = 99 WHERE file_size = 1 AND media_modified_at LIKE '%:20.000'");
    });
    const auto ids = query("SELECT revision_id FROM asset_revisions ORDER BY revision_id");
    // a.mov keeps size and date: upgraded; b.mov's stored size differs: a new revision.
    const auto result = apply(dirA, a);
    EXPECT_EQ(result.updatedRevisions, 1);
    // Two revisions from the first pass plus one new one for b.mov. The row of a.mov was rewritten
    // in place, and b.mov's old row keeps the old recipe, which is why two of the three carry the
    // current one.
    EXPECT_EQ(count("asset_revisions"), "3");
    EXPECT_EQ(one("SELECT count(*) FROM asset_revisions WHERE revision_recipe = 'metadata-size-mtime-v3'"), "2");
    const std::string aAsset = assetAt(a / "a.mov");
    EXPECT_EQ(one("SELECT r.revision_recipe FROM assets s JOIN asset_revisions r ON r.revision_id = s.current_revision_id"
                  " WHERE s.asset_id = '" + aAsset + "'"),
              "metadata-size-mtime-v3");
    EXPECT_EQ(one("SELECT count(*) FROM asset_revisions WHERE asset_id = '" + aAsset + "'"), "1");
}

// Change time in nanoseconds since the epoch, or nothing if lstat fails. Second 1700000000 and
// nanosecond 5 give 1700000000000000005; the seconds are widened to 64 bits before multiplying,
// since the product does not fit in 32. lstat looks at the path itself and does not follow a
// symbolic link.
std::optional<std::int64_t> changeTimeNs(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// Linux moves a file's change time on rename, chmod and xattr changes; none
// of them changes the content, so none may make work of the file stale.
TEST_F(Apply, RenameChmodAndXattrsKeepTheRevisionAndAContentChangeMovesIt) {
    writeFile(a / "a.mov", "movie", 1700000000);
    apply(dirA, a);
    const std::string asset = assetAt(a / "a.mov");
    // Looks up by asset, not by path, so it keeps working while the file is renamed and moved to
    // the other folder.
    const auto currentRevision = [&] {
        return one("SELECT current_revision_id FROM assets WHERE asset_id = '" + asset + "'");
    };
    const std::string revision = currentRevision();
    // Kept for the check further down that the change time really moved. Without that check the
    // test would also pass if the steps had left the change time alone.
    const auto ctimeBefore = changeTimeNs(a / "a.mov");

    std::filesystem::rename(a / "a.mov", a / "b.mov");
    const auto moved = apply(dirA, a);
    EXPECT_EQ(moved.movedLocations, 1);
    EXPECT_EQ(moved.updatedRevisions, 0) << "mv";

    std::filesystem::permissions(a / "b.mov", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 0) << "chmod 600";

    // Some file systems refuse user attributes. Then the step is skipped, but errno must be
    // ENOTSUP, so any other failure still fails the test.
    if (::setxattr((a / "b.mov").c_str(), "user.tovrin.note", "x", 1, 0) == 0)
        EXPECT_EQ(apply(dirA, a).updatedRevisions, 0) << "setfattr";
    else
        EXPECT_EQ(errno, ENOTSUP) << "only a file system without user attributes may refuse";

    std::filesystem::rename(a / "b.mov", b / "b.mov");
    const auto intoB = apply(dirB, b);
    EXPECT_EQ(intoB.movedLocations, 1);
    EXPECT_EQ(intoB.updatedRevisions, 0) << "mv to another monitored folder";
    EXPECT_EQ(currentRevision(), revision);
    ASSERT_NE(changeTimeNs(b / "b.mov"), ctimeBefore) << "the change time moved, or this showed nothing";

    // The same size with another modification time, and another size, are new content.
    writeFile(b / "b.mov", "MOVIE", 1700000100);
    EXPECT_EQ(apply(dirB, b).updatedRevisions, 1);
    writeFile(b / "b.mov", "longer movie", 1700000100);
    EXPECT_EQ(apply(dirB, b).updatedRevisions, 1);
    EXPECT_EQ(count("asset_revisions"), "3");
    EXPECT_EQ(assetAt(b / "b.mov"), asset);
}

TEST_F(Apply, AChangeTimeAloneIsNoNewRevision) {
    const std::string root = realPathOf(a);
    DirectoryReconciliation census{root, 1, {observed(root + "/c.mov", 31, std::nullopt)}, {}};
    applyCensus(dirA, census);
    // The change time goes from 1700000000 to 1700000555.25 and then to no value at all. Neither
    // gives a revision, while half a second on the modification time does.
    census.observations[0].changedAt = 1700000555.25;
    EXPECT_EQ(applyCensus(dirA, census).updatedRevisions, 0);
    census.observations[0].changedAt = std::nullopt;
    EXPECT_EQ(applyCensus(dirA, census).updatedRevisions, 0);
    census.observations[0].modifiedAt += 0.5;
    EXPECT_EQ(applyCensus(dirA, census).updatedRevisions, 1);
}

// Revisions stored with the change-time recipe (round numbers then written
// as "1.7e+09") are re-derived in place: same revision, so no work goes stale.
TEST_F(Apply, ChangeTimeRevisionsAreReDerivedInPlaceWhateverTheirNumberForm) {
    // One stored value and what must become of it. Every file gets the 5 bytes "12345", so a
    // leading 5 in a stored value agrees with the file and a 6 does not.
    struct Case {
        const char* name;
        double mtime;
        const char* storedValue;  // as an older build wrote it for this file
        const char* derived;      // "" when the stored one is of other content
    };
    // The first four hold the right size and modification time in different notations: 1.7e+09 and
    // 1700000000.0 are the same number. Their third part, the change time, must not matter. The
    // last three must not be kept: one has size 6, one has 1.7000001e+09, which is 100 seconds
    // later, and one cannot be parsed.
    const Case cases[] = {
        {"round.mov", 1700000000, "5:1.7e+09:1.700000042e+09", "5:1700000000.0"},
        {"positional.mov", 1700000000, "5:1700000000.0:1700000042.0", "5:1700000000.0"},
        {"fraction.mov", 1700000000.5, "5:1700000000.5:1700000000.5", "5:1700000000.5"},
        {"large.mov", 4e9, "5:4e+09:4e+09", "5:4000000000.0"},
        {"resized.mov", 1700000000, "6:1.7e+09:1.7e+09", ""},
        {"touched.mov", 1700000000, "5:1.7000001e+09:1.7000001e+09", ""},
        {"garbled.mov", 1700000000, "not a value", ""},
    };
    for (const auto& c : cases) writeFile(a / c.name, "12345", c.mtime);
    apply(dirA, a);
    for (const auto& c : cases) {
        store->write([&](Connection& db) {
            Statement s = db.prepare("UPDATE asset_revisions SET revision_recipe = 'metadata-size-mtime-ctime-v2',"
                                     " revision_value = ?1 WHERE asset_id = ?2");
            // The value is bound as bytes because the column holds a blob, which the queries cast
            // to text to read.
            s.bind(1, bytes(c.storedValue)).bind(2, assetAt(a / c.name));
            s.step();
        });
    }
    // Ordered by asset so that the two lists can be compared row by row after the pass.
    const auto before = query("SELECT asset_id, current_revision_id FROM assets ORDER BY asset_id");
    const auto result = apply(dirA, a);
    EXPECT_EQ(result.updatedRevisions, 3) << "only the revisions of other content are new";
    for (const auto& c : cases) {
        const std::string asset = assetAt(a / c.name);
        const std::string current = "SELECT r.revision_recipe || '|' || CAST(r.revision_value AS TEXT) || '|' ||"
                                    " (SELECT count(*) FROM asset_revisions WHERE asset_id = s.asset_id) FROM assets s"
                                    " JOIN asset_revisions r ON r.revision_id = s.current_revision_id WHERE s.asset_id = '" +
                                    asset + "'";
        // "|1" is the number of revisions of a value rewritten in place. The three rejected ones
        // keep the old row and gain a new one, so "|2"; their files all have 5 bytes and time
        // 1700000000, hence the one shared value.
        const std::string expected = *c.derived ? std::string(c.derived) + "|1" : "5:1700000000.0|2";
        EXPECT_EQ(one(current), "metadata-size-mtime-v3|" + expected) << c.name;
    }
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 0) << "and they stay";
    std::size_t kept = 0;
    const auto after = query("SELECT asset_id, current_revision_id FROM assets ORDER BY asset_id");
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) kept += before[i] == after[i];
    EXPECT_EQ(kept, 4u) << "the four re-derived revisions keep their identifiers";
}

// A media file copied with its sidecar into a second monitored folder: the
// sidecar says it is the same asset, so both locations share one revision.
TEST_F(Apply, ACopyWithItsSidecarInAnotherFolderAgreesOnOneRevision) {
    const std::string named = "3a9b1c52-7d4e-4f60-8a1b-2c3d4e5f6a7b";
    writeFile(a / "talk.mov", "talk", 1700000000);
    // Written before the first census, so the asset is created under the identifier in the sidecar
    // and not under a random one.
    writeSidecar(a / "talk.mov", named);
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 1);
    const auto currentRevision = [&] { return one("SELECT current_revision_id FROM assets WHERE asset_id = '" + named + "'"); };
    const std::string revision = currentRevision();

    // cp without -p: the copy has its own modification time.
    std::filesystem::copy_file(a / "talk.mov", b / "talk.mov");
    std::filesystem::copy_file(a / "talk.mov.transcript.json", b / "talk.mov.transcript.json");
    // Same content and size but 777 seconds later, so a revision derived from the copy would
    // differ from the stored one.
    writeFile(b / "talk.mov", "talk", 1700000777);
    // Alternates between the folders several times. If each pass set the revision from its own
    // file, the current revision would flip between the two modification times and
    // updatedRevisions would be 1 instead of 0.
    for (int pass = 0; pass < 3; ++pass) {
        const auto inB = apply(dirB, b);
        EXPECT_EQ(inB.insertedAssets, 0) << pass;
        EXPECT_EQ(inB.updatedRevisions, 0) << "B, pass " << pass;
        EXPECT_EQ(apply(dirA, a).updatedRevisions, 0) << "A, pass " << pass;
        EXPECT_EQ(currentRevision(), revision) << pass;
    }
    EXPECT_EQ(assetAt(b / "talk.mov"), named);
    EXPECT_EQ(assetAt(a / "talk.mov"), named);
    EXPECT_EQ(one("SELECT count(*) FROM asset_locations WHERE asset_id = '" + named + "' AND availability = 'available'"),
              "2");

    // The copy's content changes: one new revision, and A does not turn it back.
    writeFile(b / "talk.mov", "talk, edited", 1700000900);
    EXPECT_EQ(apply(dirB, b).updatedRevisions, 1);
    const std::string edited = currentRevision();
    EXPECT_NE(edited, revision);
    // A still holds the older content. Its file has not changed since it was last applied, so it
    // must not put the earlier revision back.
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 0);
    EXPECT_EQ(apply(dirB, b).updatedRevisions, 0);
    EXPECT_EQ(currentRevision(), edited);

    // The original changes too, then the copy goes: the original alone is the asset.
    writeFile(a / "talk.mov", "talk, edited again", 1700001000);
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 1);
    const std::string again = currentRevision();
    // The same rule the other way round: the copy is now the older one and must leave A's new
    // revision alone, also after the copy has gone.
    EXPECT_EQ(apply(dirB, b).updatedRevisions, 0);
    std::filesystem::remove(b / "talk.mov");
    EXPECT_EQ(apply(dirB, b).unavailableLocations, 1);
    EXPECT_EQ(apply(dirA, a).updatedRevisions, 0);
    EXPECT_EQ(currentRevision(), again);
}

TEST_F(Apply, FailuresLeaveTheDatabaseUnchanged) {
    writeFile(a / "a.mov", "a", 1700000000);
    writeFile(a / "b.mov", "b", 1700000000);
    // One valid census serves the failing calls below, so each failure comes from the argument or
    // stop request that differs. The dump is taken after reconciling and compared once at the end.
    const auto census = reconcile(a);
    const std::string before = dump();

    try {
        applyCensus("no-such-folder", census);
        ADD_FAILURE();
    } catch (const DatabaseError& error) {
        // An unknown folder is reported as a foreign key violation with a readable message, while
        // an empty identifier or a relative root gives a LibraryStoreError.
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_STREQ(error.what(), "Unknown monitored folder");
    }
    EXPECT_THROW(applyCensus("", census), LibraryStoreError);
    DirectoryReconciliation relative = census;
    relative.rootPath = "A/";
    EXPECT_THROW(applyCensus(dirA, relative), LibraryStoreError);

    // Cancelled inside the per-observation loop, after rows were written.
    std::stop_source stop;
    int made = 0;
    EXPECT_THROW(store->applyDirectoryCensus(dirA, census, std::nullopt, std::nullopt, 1, false, nextNow(),
                                             [&] {
                                                 // The identifier generator doubles as a probe: it
                                                 // runs in the middle of the work, so asking for a
                                                 // stop at the third identifier cancels the call
                                                 // partway through. The check that made reached 3
                                                 // proves that the stop came from here.
                                                 if (++made == 3) stop.request_stop();
                                                 return Uuid::random();
                                             },
                                             stop.get_token()),
                 CancellationError);
    EXPECT_GE(made, 3);
    // Rows written before the cancellation must be rolled back, so the text of all tables is the
    // same as at the start.
    EXPECT_EQ(dump(), before);
}

TEST_F(Apply, UnverifiedFolderIdentityIsRefused) {
    writeFile(a / "a.mov", "a", 1700000000);
    const auto census = reconcile(a);
    ASSERT_EQ(census.observations.size(), 1u);
    const std::string inodeHex = [&] {
        char text[17];
        // Sixteen hex digits and the terminating zero fill the 17 characters: 123456789 becomes
        // "00000000075bcd15".
        std::snprintf(text, sizeof text, "%016llx", 123456789ULL);
        return std::string(text);
    }();
    store->write([&](Connection& db) {
        db.execute("INSERT INTO assets VALUES ('old', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
                   " '2025-01-01 00:00:00.000')");
        Statement s = db.prepare(
            "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, file_resource_identifier,"
            " first_seen_at, last_seen_at, availability) VALUES ('l', 'old', ?1, ?2, ?3, '2025-01-01 00:00:00.000',"
            " '2025-01-01 00:00:00.000', 'available')");
        // Stores the identifier as descriptive text instead of raw bytes and leaves the volume
        // identifier out, as a legacy row has it.
        s.bind(1, dirA).bind(2, realPathOf(a) + "/old.mov").bind(3, bytes("{length = 8, bytes = 0x" + inodeHex + "}"));
        s.step();
    });
    // The folder is offline and the census holds no file matching its one known location, so
    // nothing shows that this is the same folder. Applying it would mark the known file missing;
    // the call must refuse and change nothing.
    store->setDirectoryAvailability(dirA, LibraryDirectoryAvailability::offline);
    const std::string before = dump();
    try {
        applyCensus(dirA, census);
        ADD_FAILURE();
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::unverifiedDirectoryIdentity);
    }
    EXPECT_EQ(dump(), before);

    // One observation carrying the decoded identifier lets it through.
    DirectoryReconciliation matching = census;
    std::uint64_t inode = 123456789ULL;
    LibraryBytes raw(8);
    // On a little-endian machine the copy gives 15 cd 5b 07 00 00 00 00, and reversing it gives 00
    // 00 00 00 07 5b cd 15, the order in which the stored text lists the bytes.
    std::memcpy(raw.data(), &inode, 8);
    std::reverse(raw.begin(), raw.end());  // the text lists the bytes in order, most significant first here
    matching.observations[0].fileResourceIdentifier = raw;
    EXPECT_NO_THROW(applyCensus(dirA, matching));
    EXPECT_EQ(assetAt(a / "a.mov"), "old") << "matched by the legacy identifier";
}

TEST_F(Apply, ASidecarCopiedWithItsMediaNamesOnlyOneAsset) {
    writeFile(a / "a.mov", "a", 1700000000);
    const std::string named = "8e4d1e34-0c3b-4c77-9b4a-9a2f1c9b2e11";
    writeSidecar(a / "a.mov", named);
    std::filesystem::copy_file(a / "a.mov", a / "copy.mov");
    std::filesystem::copy_file(a / "a.mov.transcript.json", a / "copy.mov.transcript.json");
    const auto first = apply(dirA, a);
    EXPECT_EQ(first.insertedAssets, 2);
    EXPECT_EQ(assetAt(a / "a.mov"), named);
    // Two files in one folder claim the same asset. The original gets it, and the copy, though its
    // sidecar says the same, gets an asset of its own.
    EXPECT_NE(assetAt(a / "copy.mov"), named);
    const std::string revisions = count("asset_revisions");
    const std::string copyAsset = assetAt(a / "copy.mov");
    // Repeated passes must keep this split. If the copy were matched through its sidecar again,
    // the two files would take turns at one asset.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(apply(dirA, a).updatedRevisions, 0);
    EXPECT_EQ(count("asset_revisions"), revisions) << "no revisions flip between the copies";
    EXPECT_EQ(assetAt(a / "a.mov"), named);
    EXPECT_EQ(assetAt(a / "copy.mov"), copyAsset);
}

TEST_F(Apply, FolderRowAndCursorsFollowTheCall) {
    writeFile(a / "a.mov", "a", 1700000000);
    DirectoryReconciliation census = reconcile(a);
    const FilesystemResourceIdentityEvidence evidence{bytes(kVolumeUUID), LibraryBytes{1, 2, 3, 4, 5, 6, 7, 8}, "A"};
    store->applyDirectoryCensus(dirA, census, bytes("bookmark"), evidence, 11, false, nextNow());
    // Pretends the folder is now on another device. Cursors are kept per device, so the second
    // call adds a row and leaves the first one with event 11.
    census.deviceID += 1;
    store->applyDirectoryCensus(dirA, census, std::nullopt, std::nullopt, 12, true, nextNow());
    // The real device number depends on the machine, so the query subtracts the smallest one and
    // the rows read 0 and 1.
    EXPECT_EQ(query("SELECT device_id - (SELECT min(device_id) FROM change_cursors), last_event_id, needs_full_scan"
                    " FROM change_cursors ORDER BY device_id"),
              (std::vector<std::vector<std::string>>{{"0", "11", "0"}, {"1", "12", "1"}}));
    EXPECT_EQ(one("SELECT CAST(bookmark AS TEXT) || '|' || volume_relative_path FROM monitored_directories"
                  " WHERE directory_id = '" + dirA + "'"),
              "bookmark|A")
        << "absent bookmark and evidence keep the stored ones";
}

// The claim passes over a deferred folder by the folder stored on each queued
// row: after every census it is the parent folder of the row's target, and
// nothing without one.
TEST_F(Apply, QueuedWorkKeepsTheFolderOfItsTarget) {
    writeFile(a / "clip.mov", "clip", 1700000000);
    writeFile(a / "still.jpg", "s", 1700000000);
    apply(dirA, a);
    store->write([](Connection& db) {
        // Two assets times two capabilities give four queued rows. The insert does not set
        // source_folder, yet the first check expects it before another census runs, so it has to
        // be filled as the rows go in.
        db.execute("INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state,"
                   " priority, attempt_count, queued_at, generation) SELECT asset_id, c.column1, 'recipe',"
                   " current_revision_id, 'queued', 'nearline', 0, '2025-01-01 00:00:00.000', 0 FROM assets,"
                   " (VALUES ('transcription'), ('visual-search')) AS c");
    });
    const std::string clip = assetAt(a / "clip.mov");
    const std::string still = assetAt(a / "still.jpg");
    // Each row's stored folder beside the one its target lookup gives.
    const auto folders = [&] {
        std::vector<std::vector<std::string>> out;
        store->read([&](Connection& db) {
            for (const auto& row : rows(db, "SELECT asset_id, capability_id, revision_id, coalesce(source_folder, '-')"
                                            " FROM intelligence_state ORDER BY 1, 2")) {
                // The lookup takes the revision of the queued row as well as the asset, so work
                // queued for content that has since changed finds no target.
                const auto found = LibraryStore::intelligenceTargetForWork(db, row[0], row[2]);
                out.push_back({row[0], row[1], row[3],
                               found ? std::filesystem::path(found->canonicalPath).parent_path().string() : "-"});
            }
        });
        return out;
    };
    // "-": no target; the stored folder must equal the looked-up one in every row.
    const auto expectFolders = [&](const std::string& step, const std::string& clipFolder, const std::string& stillFolder) {
        const auto seen = folders();
        // Four rows are required because the loop would pass on an empty list. The assertion
        // leaves this lambda only; the test itself goes on to the next step.
        ASSERT_EQ(seen.size(), 4u) << step;
        for (const auto& row : seen) {
            EXPECT_EQ(row[2], row[3]) << step << ": " << row[0] << "/" << row[1];
            EXPECT_EQ(row[2], row[0] == clip ? clipFolder : stillFolder) << step << ": " << row[0] << "/" << row[1];
        }
    };
    expectFolders("queued", realPathOf(a), realPathOf(a));
    apply(dirA, a);
    expectFolders("unchanged census", realPathOf(a), realPathOf(a));
    std::filesystem::rename(a / "clip.mov", b / "clip.mov");
    apply(dirB, b);
    expectFolders("moved to B", realPathOf(b), realPathOf(a));
    apply(dirA, a);
    expectFolders("A again", realPathOf(b), realPathOf(a));
    writeFile(a / "still.jpg", "changed", 1700000009);
    apply(dirA, a);
    // The queued rows still name the revision from before the change, which is no longer current,
    // so they have no target and no folder until they are pointed at the new one.
    expectFolders("new content", realPathOf(b), "-");
    store->write([&](Connection& db) {
        db.execute("UPDATE intelligence_state SET revision_id = (SELECT current_revision_id FROM assets"
                   " WHERE assets.asset_id = intelligence_state.asset_id)");
    });
    expectFolders("planned again", realPathOf(b), realPathOf(a));
    store->write([&](Connection& db) {
        // A folder that is being forgotten offers no targets, although its location row is still
        // available. Once the stage is completed the target is back, without a census in between.
        db.execute("INSERT INTO library_forget_intents VALUES ('" + dirB +
                   "', '/b', 'prepared', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
    });
    expectFolders("B being forgotten", "-", realPathOf(a));
    store->write([&](Connection& db) { db.execute("UPDATE library_forget_intents SET stage = 'completed'"); });
    expectFolders("forgetting completed", realPathOf(b), realPathOf(a));
    std::filesystem::remove(b / "clip.mov");
    apply(dirB, b);
    expectFolders("missing", "-", realPathOf(a));
}

// Statements one application runs, traced on its own connection.
struct Trace {
    std::vector<std::string> sql;
    // SQLite passes the registered pointer as the second argument and, for statement events, the
    // prepared statement as the third. The text kept is the SQL with its parameters unexpanded, so
    // equal statements have equal text and can be counted by prefix.
    static int callback(unsigned, void* self, void* statement, void*) {
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<Trace*>(self)->sql.push_back(text ? text : "");
        return 0;
    }
    std::size_t starting(const char* prefix) const {
        // rfind with position 0 tests the very start of the text, so a SELECT nested inside an
        // INSERT is not counted as a read.
        return std::count_if(sql.begin(), sql.end(), [&](const auto& s) { return s.rfind(prefix, 0) == 0; });
    }
};

TEST_F(Apply, ReadsAreBoundedAndEachObservationWritesAtMostFiveStatements) {
    // 450 files exceed both batch sizes and divide evenly by neither: batches of 200 keys give 3
    // queries and batches of 400 identifiers give 2.
    for (int i = 0; i < 450; ++i) writeFile(a / ("f" + std::to_string(i) + ".jpg"), "x", 1700000000);
    const auto census = reconcile(a);
    for (int pass = 0; pass < 2; ++pass) {
        Trace trace;
        // The trace belongs to one connection, so the census is applied through the overload that
        // takes the connection, inside the same write.
        store->write([&](Connection& db) {
            sqlite3_trace_v2(db.nativeHandle(), SQLITE_TRACE_STMT, &Trace::callback, &trace);
            LibraryStore::applyDirectoryCensus(db, dirA, census, std::nullopt, std::nullopt, 1, false, nextNow(),
                                               Uuid::random, {});
            // Tracing is switched off before the trace object of this pass goes out of scope,
            // since the connection outlives it and would otherwise call back into a dead object.
            sqlite3_trace_v2(db.nativeHandle(), 0, nullptr, nullptr);
        });
        std::size_t selects = trace.starting("SELECT");
        std::size_t writes = trace.starting("INSERT") + trace.starting("UPDATE") + trace.starting("DELETE");
        // folder row, its locations, candidate batches (200 keys), state batches (400 ids)
        EXPECT_EQ(trace.starting("SELECT * FROM asset_locations WHERE (volume_identifier"), 3u);
        // The first pass finds no known assets, so there is no state to load; the second loads 450
        // in two batches.
        EXPECT_EQ(trace.starting("SELECT a.asset_id, r.revision_id"), pass == 0 ? 0u : 2u);
        // Adds up to 9 reads for 450 files, so a query per file would fail at once.
        EXPECT_LE(selects, 2u + 3u + 2u + 2u) << "pass " << pass;
        EXPECT_LE(writes, 5u * 450u + 2u) << "pass " << pass;
        if (pass == 0) {
            EXPECT_GE(writes, 4u * 450u);
        } else {
            // At most 903 writes against at least 1800 in the first pass: an unchanged file costs
            // two updates, with three statements to spare for the whole folder.
            EXPECT_LE(writes, 450u * 2u + 3u) << "unchanged: one asset and one location update each";
        }
    }
}

}  // namespace
}  // namespace tovrin::test
