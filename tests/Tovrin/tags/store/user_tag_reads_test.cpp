#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include <cstring>
#include <functional>
#include <ostream>

namespace tovrin {

// Readable failures.
void PrintTo(const UserTagSummary& s, std::ostream* out) {
    *out << "{" << s.name << " files " << s.files << " ranges " << s.ranges << " folders " << s.folders
         << " unavailable " << s.unavailable << " lastUsed " << (s.lastUsed ? std::to_string(*s.lastUsed) : "none") << "}";
}

namespace {

using test::TagStoreTest;

class UserTagReadsTest : public TagStoreTest {
protected:
    std::set<Uuid> folderSources(const std::set<std::string>& folders,
                                 const std::optional<std::set<Uuid>>& tags = std::nullopt) const {
        return test::idsOf(m_store->archiveForFolders(folders, tags, std::nullopt, std::nullopt).sources);
    }
};

// Each of the three ways the folder read finds a stored file, and the one
// that finds it anywhere.
TEST_F(UserTagReadsTest, TheFolderReadFindsFilesByRecordedFolderIdentifierAndLocation) {
    const std::string a = folder("A"), b = folder("B"), c = folder("C");
    // C is a volume of its own that keeps no inode numbers: its files have no
    // file resource identifier.
    VolumeFacts root{m_root, test::kVolumeUUID, true, false, ""};
    VolumeFacts drive{c, "5a5a5a5a-0000-4000-8000-00000000000c", false, true, ""};
    m_volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{root, drive});
    reopen();
    const UserTag sunset = tag("Sunset"), beach = tag("Beach");
    // Tagged in A, then moved to B.
    const UserTagSource moved = tagged(observe(file("A/moved.mov")), {sunset});
    fs::rename(moved.path, m_dir / "B" / "moved.mov");
    // Tagged without a file resource identifier; its recorded folder is stale.
    const UserTagSource plain = tagged(observe(file("C/plain.mov")), {beach});
    ASSERT_FALSE(plain.fileResourceIdentifier);
    sql("UPDATE user_tag_sources SET directory_path = '/elsewhere' WHERE id = '" + plain.id.string() + "'");
    // Same, but gone from the disk.
    const UserTagSource gone = tagged(observe(file("C/gone.mov")), {beach});
    fs::remove(gone.path);
    sql("UPDATE user_tag_sources SET directory_path = '/elsewhere' WHERE id = '" + gone.id.string() + "'");

    EXPECT_EQ(folderSources({b}), std::set<Uuid>{moved.id});  // by file resource identifier
    EXPECT_EQ(folderSources({a}), std::set<Uuid>{moved.id});  // by the folder recorded when tagged
    EXPECT_EQ(folderSources({c}), std::set<Uuid>{plain.id});  // located there now
    EXPECT_EQ(folderSources({a, b, c}), (std::set<Uuid>{moved.id, plain.id}));
    EXPECT_TRUE(folderSources({m_root + "/nowhere"}).empty());

    // With tags the folders do not matter; assignments narrow to their own tag set.
    EXPECT_EQ(folderSources({}, std::set<Uuid>{beach.id}), (std::set<Uuid>{plain.id, gone.id}));
    const auto narrowed = m_store->archiveForFolders({a, b, c}, std::nullopt, std::set<Uuid>{beach.id}, std::nullopt);
    EXPECT_EQ(narrowed.sources.size(), 2u);
    ASSERT_EQ(narrowed.assignments.size(), 1u);
    EXPECT_EQ(narrowed.assignments[0].tagID, beach.id);
    EXPECT_EQ(narrowed.tags.size(), 2u);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(m_store->archiveForFolders({a}, std::nullopt, std::nullopt, std::nullopt, stop.get_token()),
                 CancellationError);
}

TEST_F(UserTagReadsTest, AnInventoryMustBeBuiltForTheSameFolders) {
    const std::string a = folder("A"), b = folder("B");
    UserTagSource::DirectoryInventory inventory;
    inventory.directories = {a};
    EXPECT_THROW(m_store->archiveForFolders({a, b}, std::nullopt, std::nullopt, inventory), std::invalid_argument);
    EXPECT_NO_THROW(m_store->archiveForFolders({a}, std::nullopt, std::nullopt, inventory));
}

// 450 identifiers on one volume go in statements of at most 200 (each with
// the volume as one more parameter), so a limit of 201 parameters suffices.
TEST_F(UserTagReadsTest, IdentifiersAreLookedUpInBatchesOf200) {
    const UserTag sunset = tag("Sunset");
    const std::string a = folder("A");
    UserTagSource::DirectoryInventory inventory;
    inventory.directories = {a};
    std::set<Uuid> expected;
    const UserTagSource::Bytes volume(test::kVolumeUUID, test::kVolumeUUID + std::strlen(test::kVolumeUUID));
    for (int i = 0; i < 450; ++i) {
        UserTagSource listed;
        listed.id = Uuid::random();
        listed.path = a + "/f" + std::to_string(i) + ".mov";
        listed.volumeIdentifier = volume;
        listed.fileResourceIdentifier = UserTagSource::Bytes{std::uint8_t(i), std::uint8_t(i >> 8), 7};
        listed.createdAt = 1;
        listed.byteCount = 1;
        inventory.sources.push_back(listed);
        if (i % 50 == 0) {
            UserTagSource stored = listed;
            stored.id = Uuid::random();
            stored.path = "/tagged/elsewhere/f" + std::to_string(i) + ".mov";
            tagged(stored, {sunset});
            expected.insert(stored.id);
        }
    }
    limitParameters(201);
    EXPECT_EQ(test::idsOf(m_store->archiveForFolders({a}, std::nullopt, std::nullopt, inventory).sources), expected);
    limitParameters(200);
    EXPECT_THROW(m_store->archiveForFolders({a}, std::nullopt, std::nullopt, inventory), DatabaseError);
}

TEST_F(UserTagReadsTest, LongIdListsNeedNoParameterEach) {
    const UserTag sunset = tag("Sunset");
    std::vector<UserTagSource> sources;
    for (int i = 0; i < 30; ++i) sources.push_back(tagged(observe(file("f" + std::to_string(i) + ".mov")), {sunset}));
    m_store->write([&](Connection& db) {
        for (const auto& s : sources) UserTagStore::recordSourceCheck(db, "current", 3.0, s.path, s);
    });
    limitParameters(2);
    EXPECT_EQ(m_store->storedDurations(sources).size(), 30u);
    EXPECT_EQ(m_store->folderPaths({sunset.id, Uuid::random()}), std::set<std::string>{m_root});
    EXPECT_EQ(folderSources({}, std::set<Uuid>{sunset.id}).size(), 30u);
}

TEST_F(UserTagReadsTest, ObservedFilesGetTheirTagsOnlyWhileUnchanged) {
    const UserTag sunset = tag("Sunset");
    const std::string a = folder("A");
    const UserTagSource same = tagged(observe(file("A/same.mov")), {sunset});
    const UserTagSource grown = tagged(observe(file("A/grown.mov")), {sunset});
    std::ofstream(grown.path, std::ios::app) << "more";
    const std::vector<UserTagSource> now = {observe(same.path), observe(grown.path), observe(file("A/new.mov"))};

    const UserTagArchive observed = m_store->archiveForObservedSources(now);
    EXPECT_EQ(test::idsOf(observed.sources), std::set<Uuid>{same.id});
    EXPECT_EQ(observed.assignments.size(), 1u);
    EXPECT_EQ(folderSources({a}), (std::set<Uuid>{same.id, grown.id}));

    const UserTagArchive none = m_store->archiveForObservedSources({});
    EXPECT_EQ(none.tags.size(), 1u);
    EXPECT_TRUE(none.sources.empty());
}

TEST_F(UserTagReadsTest, StoredDurationsBelongToTheRecordedFileVersion) {
    const UserTag sunset = tag("Sunset");
    const UserTagSource a = tagged(observe(file("a.mov")), {sunset});
    const UserTagSource b = tagged(observe(file("b.mov")), {sunset});
    const UserTagSource unmeasured = tagged(observe(file("c.mov")), {sunset});
    m_store->write([&](Connection& db) {
        UserTagStore::recordSourceCheck(db, "current", 12.5, a.path, a);
        UserTagStore::recordSourceCheck(db, "current", 30, b.path, b);
    });
    UserTagSource newerB = b;
    newerB.modifiedAt += 1;
    EXPECT_EQ(m_store->storedDurations({a, newerB, unmeasured}), (std::map<Uuid, double>{{a.id, 12.5}}));
    EXPECT_TRUE(m_store->storedDurations({}).empty());
}

TEST_F(UserTagReadsTest, FolderPathsAndNamesUseTheVerifiedFolderFirst) {
    const UserTag sunset = tag("Sunset"), beach = tag("beach"), other = tag("Other");
    const UserTagSource a = tagged(observe(file("A/a.mov")), {sunset, beach});
    tagged(observe(file("B/b.mov")), {other});
    EXPECT_EQ(m_store->folderPaths({sunset.id}), std::set<std::string>{m_root + "/A"});
    EXPECT_EQ(m_store->tagNamesInFolder(m_root + "/A"), (std::vector<std::string>{"beach", "Sunset"}));
    // A check found it elsewhere.
    const std::string moved = m_root + "/C/a.mov";
    m_store->write([&](Connection& db) { UserTagStore::recordSourceCheck(db, "current", std::nullopt, moved, a); });
    EXPECT_EQ(m_store->folderPaths({sunset.id, other.id}), (std::set<std::string>{m_root + "/B", m_root + "/C"}));
    EXPECT_TRUE(m_store->tagNamesInFolder(m_root + "/A").empty());
    EXPECT_EQ(m_store->tagNamesInFolder(m_root + "/C"), (std::vector<std::string>{"beach", "Sunset"}));
    EXPECT_TRUE(m_store->folderPaths({}).empty());
}

TEST_F(UserTagReadsTest, SummariesCountFilesRangesFoldersAndUnavailableFiles) {
    const UserTag sunset = tag("Sunset"), beach = tag("Beach"), unused = tag("Unused");
    const UserTagSource a1 = tagged(observe(file("A/1.mov")), {sunset}, std::nullopt, 700'000'100);
    const UserTagSource a2 = tagged(observe(file("A/2.mov")), {sunset}, MomentInterval(1, 2), 700'000'300);
    const UserTagSource b1 = tagged(observe(file("B/1.mov")), {sunset, beach}, MomentInterval(3, 4), 700'000'200);
    m_store->write([&](Connection& db) {
        test::TagStoreTest::insertAssignment(db, {sunset.id, {a2.id, UserTagExtent::range(MomentInterval(5, 6))}, 700'000'050});
        UserTagStore::recordSourceCheck(db, "missing", std::nullopt, std::nullopt, a2);
        UserTagStore::recordSourceCheck(db, "current", std::nullopt, a1.path, a1);
        UserTagStore::recordSourceCheck(db, "offline", std::nullopt, std::nullopt, b1);
    });

    const auto all = m_store->summaries(std::nullopt);
    const std::vector<UserTagSummary> expected = {
        {beach.id, "Beach", 1, 1, 1, 1, 700'000'200},
        {sunset.id, "Sunset", 3, 3, 2, 2, 700'000'300},
        {unused.id, "Unused", 0, 0, 0, 0, std::nullopt},
    };
    EXPECT_EQ(all, expected);
    EXPECT_EQ(m_store->summaries(std::nullopt), all);  // a reload compares equal

    const std::vector<UserTagSummary> inA = {{sunset.id, "Sunset", 2, 2, 1, 1, 700'000'300}};
    EXPECT_EQ(m_store->summaries(m_root + "/A"), inA);
    EXPECT_TRUE(m_store->summaries(m_root + "/nowhere").empty());
}

// The statement every summary was once read with, decoded as it was: the
// answer the summaries must keep giving.
std::vector<UserTagSummary> groupedStatementSummaries(const UserTagStore& store, const std::optional<std::string>& folder) {
    std::string sql =
        "SELECT t.id, t.name, COUNT(DISTINCT a.source_id) AS files,\n"
        "COALESCE(SUM(a.target_kind = 'range'), 0) AS ranges,\n"
        "COUNT(DISTINCT COALESCE(s.verified_directory, s.directory_path)) AS folders,\n"
        "COUNT(DISTINCT CASE WHEN s.status IN ('missing', 'changed', 'offline') THEN s.id END) AS unavailable,\n"
        "MAX(a.assigned_at) AS last_used\n"
        "FROM user_tags t LEFT JOIN user_tag_assignments a ON a.tag_id = t.id\n"
        "LEFT JOIN user_tag_sources s ON s.id = a.source_id";
    if (folder) sql += " WHERE COALESCE(s.verified_directory, s.directory_path) = ?";
    sql += " GROUP BY t.id ORDER BY t.name_key";
    std::vector<UserTagSummary> rows;
    store.read([&](Connection& db) {
        Statement select = db.prepare(sql);
        if (folder) select.bind(1, *folder);
        while (select.step()) {
            if (select.columnType(6) == ColumnType::text)
                throw UserTagRowDecodingError("user_tags.last_used holds text where a number is expected");
            rows.push_back({*Uuid::parse(select.columnText(0)), select.columnText(1), select.columnInt64(2),
                            select.columnInt64(3), select.columnInt64(4), select.columnInt64(5),
                            select.columnOptionalDouble(6)});
        }
    });
    return rows;
}

std::string decodingError(const std::function<void()>& body) {
    try {
        body();
    } catch (const UserTagRowDecodingError& e) {
        return e.what();
    }
    return "no error";
}

// Every edge the counts have, against the grouped statement's answer: files
// counted once however many Moments they hold, folders and unavailable files
// once per tag, a tag without assignments, tags that tie on every count and
// date, aliases and redirects (never counted), a moved file counted in the
// folder it was verified in, a file without a folder, one whose folder is
// stored as a blob (another value to SQL than the same text), an assignment
// whose file row is gone, and a folder of none of them.
TEST_F(UserTagReadsTest, SummariesGiveTheGroupedStatementsCounts) {
    const UserTag sunset = tag("Sunset"), beach = tag("beach"), unused = tag("Unused"), twinA = tag("Twin A"),
                  twinB = tag("Twin B"), renamed = tag("Old Name");
    m_store->renameTag(renamed.id, "Zebra");  // leaves the alias "old name"
    const std::string a = folder("A"), b = folder("B"), c = folder("C");
    const UserTagSource a1 = tagged(observe(file("A/1.mov")), {sunset, beach}, std::nullopt, 700'000'100);
    const UserTagSource a2 = tagged(observe(file("A/2.mov")), {sunset}, MomentInterval(1, 2), 700'000'300);
    const UserTagSource b1 = tagged(observe(file("B/1.mov")), {sunset, twinA, twinB}, MomentInterval(3, 4), 700'000'200);
    const UserTagSource b2 = tagged(observe(file("B/2.mov")), {twinA, twinB}, std::nullopt, 700'000'200);
    const UserTagSource moved = tagged(observe(file("C/moved.mov")), {beach}, MomentInterval(0, 1), 700'000'400);
    const UserTagSource nowhere = tagged(observe(file("C/nowhere.mov")), {beach}, std::nullopt, 700'000'050);
    const UserTagSource blobFolder = tagged(observe(file("A/blob.mov")), {beach}, std::nullopt, 700'000'060);
    const UserTagSource gone = tagged(observe(file("B/gone.mov")), {sunset, beach}, MomentInterval(7, 8), 700'000'500);
    m_store->write([&](Connection& db) {
        for (const double start : {5.0, 9.0})  // three Moments on one file
            insertAssignment(db, {sunset.id, {a2.id, UserTagExtent::range(MomentInterval(start, start + 1))}, 700'000'300});
        UserTagStore::recordSourceCheck(db, "missing", std::nullopt, std::nullopt, a2);
        UserTagStore::recordSourceCheck(db, "changed", std::nullopt, std::nullopt, b1);
        UserTagStore::recordSourceCheck(db, "offline", std::nullopt, std::nullopt, b2);
        UserTagStore::recordSourceCheck(db, "current", std::nullopt, a1.path, a1);
        UserTagStore::recordSourceCheck(db, "current", std::nullopt, b + "/moved.mov", moved);
    });
    sql("INSERT INTO user_tag_redirects (retired_tag_id, tag_id) VALUES ('" + Uuid::random().string() + "', '" +
        sunset.id.string() + "')");
    sql("UPDATE user_tag_sources SET directory_path = NULL WHERE id = '" + nowhere.id.string() + "'");
    sql("UPDATE user_tag_sources SET directory_path = CAST(directory_path AS BLOB) WHERE id = '" +
        blobFolder.id.string() + "'");
    {
        // Without foreign keys, as another program might have left it.
        DatabaseOptions options;
        options.foreignKeys = false;
        Connection db = Connection::open(m_database, options);
        db.execute("DELETE FROM user_tag_sources WHERE id = '" + gone.id.string() + "'");
    }
    ASSERT_EQ(value("SELECT COUNT(*) FROM user_tag_assignments WHERE source_id = '" + gone.id.string() + "'"), "2");

    const auto all = m_store->summaries(std::nullopt);
    EXPECT_EQ(all, groupedStatementSummaries(*m_store, std::nullopt));
    // What the statement says, spelled out: beach's files are a1, moved (now in
    // B), nowhere, blob and gone; its folders A, B and A as a blob.
    const std::vector<UserTagSummary> expected = {
        {beach.id, "beach", 5, 2, 3, 0, 700'000'500},   {sunset.id, "Sunset", 4, 5, 2, 2, 700'000'500},
        {twinA.id, "Twin A", 2, 1, 1, 2, 700'000'200},  {twinB.id, "Twin B", 2, 1, 1, 2, 700'000'200},
        {unused.id, "Unused", 0, 0, 0, 0, std::nullopt}, {renamed.id, "Zebra", 0, 0, 0, 0, std::nullopt},
    };
    EXPECT_EQ(all, expected);
    for (const std::string& place : {a, b, c, m_root + "/nowhere"}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(m_store->summaries(place), groupedStatementSummaries(*m_store, place));
    }
    EXPECT_EQ(m_store->summaries(b).size(), 4u);  // beach (moved), sunset, and the twins
    EXPECT_TRUE(m_store->summaries(c).empty());   // moved away; nowhere has no folder

    // A date that is no number fails both ways alike.
    sql("UPDATE user_tag_assignments SET assigned_at = 'soon' WHERE tag_id = '" + twinA.id.string() + "'");
    const std::string failure = "user_tags.last_used holds text where a number is expected";
    EXPECT_EQ(decodingError([&] { m_store->summaries(std::nullopt); }), failure);
    EXPECT_EQ(decodingError([&] { m_store->summaries(b); }), failure);
    EXPECT_EQ(decodingError([&] { groupedStatementSummaries(*m_store, std::nullopt); }), failure);
}

}  // namespace
}  // namespace tovrin
