// The read-only asset and location queries, on a real store file.

#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "library_test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tovrin::test {
namespace {

// The fixture holds a file-backed store and small builders for its rows. A usable target needs a
// folder, an asset with a current revision and a location joining the two, so tests call folder
// first, then asset, then location with the ID that folder returned.
class AssetQueries : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the directory has to
    // stay above the store: it must exist before the database file is opened and outlive the
    // store.
    TempDir dir;
    LibraryStore store = LibraryStore::open(dir / "library.sqlite");

    // Registers the folder by setting the visual-search switch for its path, and returns the
    // directory ID that locations must carry. Passing false still registers the folder, with the
    // switch off.
    std::string folder(const std::string& path, bool visualEnabled = true) {
        return store.setCapability("visual-search", visualEnabled, path, {}, at("2025-01-01 00:00:00.000"));
    }
    // The asset goes in without a current revision, then the revision that refers to it, and last
    // the update that points the asset at it. Without a revision argument the asset stays without
    // a current one, which the target lookups must skip.
    void asset(const std::string& id, const std::optional<std::string>& revision, const char* firstObserved = "2025-01-02 00:00:00.000") {
        store.write([&](Connection& db) {
            LibraryAsset a{id, at(firstObserved), at(firstObserved), std::nullopt, at(firstObserved)};
            a.insert(db);
            if (revision) {
                LibraryAssetRevision r{*revision, id, at(firstObserved), 1, std::nullopt, "metadata-size-mtime-ctime-v2", bytes("v")};
                r.insert(db);
                a.currentRevisionID = revision;
                a.update(db);
            }
        });
    }
    // The last-seen time and the availability are parameters because they decide which location is
    // chosen. The first-seen time is the same for all rows.
    void location(const std::string& id, const std::string& assetID, const std::string& directoryID, const std::string& path,
                  const char* lastSeen = "2025-01-03 00:00:00.000",
                  LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available) {
        store.write([&](Connection& db) {
            LibraryAssetLocation l;
            l.locationID = id;
            l.assetID = assetID;
            l.directoryID = directoryID;
            l.canonicalPath = path;
            l.firstSeenAt = at("2025-01-02 00:00:00.000");
            l.lastSeenAt = at(lastSeen);
            l.availability = availability;
            l.insert(db);
        });
    }
    // Fills just the two IDs and leaves the other fields at their defaults, so a test using it
    // shows that the target is found from asset and revision.
    static LibraryIntelligenceWork work(const std::string& assetID, const std::string& revisionID) {
        LibraryIntelligenceWork w;
        w.assetID = assetID;
        w.revisionID = revisionID;
        return w;
    }
};

TEST_F(AssetQueries, WorkTargetIsTheLatestSeenAvailableLocationAtTheCurrentRevision) {
    const auto a = folder("/m/A");
    asset("x", "r2");
    location("l1", "x", a, "/m/A/old.mov", "2025-01-03 00:00:00.000");
    location("l2", "x", a, "/m/A/new.mov", "2025-01-04 00:00:00.000");
    // This location has the latest time of all but is missing. Choosing by time before filtering
    // by availability would pick it, or find nothing, instead of new.mov.
    location("l3", "x", a, "/m/A/gone.mov", "2025-01-09 00:00:00.000", LibraryDirectoryAvailability::missing);
    EXPECT_EQ(store.intelligenceTargetForWork(work("x", "r2")), (LibraryIntelligenceTarget{"x", "r2", "/m/A/new.mov"}));
    EXPECT_EQ(store.intelligenceTargetForWork(work("x", "r1")), std::nullopt) << "planned for an older revision";
    // A lookup by path answers for that very path, so old.mov is returned although new.mov was
    // seen later.
    EXPECT_EQ(store.intelligenceTargetAtPath("/m/A/old.mov"), (LibraryIntelligenceTarget{"x", "r2", "/m/A/old.mov"}));
    EXPECT_EQ(store.intelligenceTargetAtPath("/m/A/gone.mov"), std::nullopt);
    // The path is rejected, not simplified to /m/b.mov, so a caller learns of a malformed path
    // instead of getting an empty result.
    EXPECT_THROW(store.intelligenceTargetAtPath("/m/A/../b.mov"), LibraryStoreError);
    // One name for both lookups.
    EXPECT_EQ(store.intelligenceTarget(work("x", "r2")), store.intelligenceTargetForWork(work("x", "r2")));
    EXPECT_EQ(store.intelligenceTarget("/m/A/old.mov"), store.intelligenceTargetAtPath("/m/A/old.mov"));
    EXPECT_THROW(store.intelligenceTarget("/m/A/../b.mov"), LibraryStoreError);

    // Equal times: the smaller path wins.
    location("l0", "x", a, "/m/A/a.mov", "2025-01-04 00:00:00.000");
    EXPECT_EQ(store.intelligenceTargetForWork(work("x", "r2"))->canonicalPath, "/m/A/a.mov");

    asset("norev", std::nullopt);
    location("l4", "norev", a, "/m/A/z.mov");
    EXPECT_EQ(store.intelligenceTargetAtPath("/m/A/z.mov"), std::nullopt) << "no current revision";
    asset("offline", "ro");
    location("l5", "offline", a, "/m/A/o.mov", "2025-01-03 00:00:00.000", LibraryDirectoryAvailability::offline);
    EXPECT_EQ(store.intelligenceTargetForWork(work("offline", "ro")), std::nullopt);
}

TEST_F(AssetQueries, AFolderBeingForgottenIsNoSourceOfWork) {
    // One asset lives in folder A alone; the other has copies in A and B, with the newer in A.
    // Forgetting A must therefore leave the first without a target and move the second to its
    // older copy in B.
    const auto a = folder("/m/A");
    const auto b = folder("/m/B");
    asset("only", "only-r1");
    location("lo", "only", a, "/m/A/only.mov");
    asset("both", "both-r1");
    location("la", "both", a, "/m/A/both.mov", "2025-01-05 00:00:00.000");
    location("lb", "both", b, "/m/B/both.mov", "2025-01-04 00:00:00.000");
    // These checks fix the starting point: both assets resolve into folder A before the forget, so
    // the changes that follow are due to it.
    ASSERT_EQ(store.intelligenceTargetForWork(work("only", "only-r1"))->canonicalPath, "/m/A/only.mov");
    ASSERT_EQ(store.intelligenceTargetForWork(work("both", "both-r1"))->canonicalPath, "/m/A/both.mov");

    // Preparing the forget is enough to exclude the folder. Its rows still exist at this point, so
    // the lookup has to take the pending forget into account and not rely on the rows being gone.
    store.prepareForget(a, at("2025-02-01 00:00:00.000"));
    EXPECT_EQ(store.intelligenceTargetForWork(work("only", "only-r1")), std::nullopt);
    EXPECT_EQ(store.intelligenceTargetForWork(work("both", "both-r1")),
              (LibraryIntelligenceTarget{"both", "both-r1", "/m/B/both.mov"}))
        << "the copy in a folder that stays is still a source";

    // Each stage until completion, then the folder's rows are gone anyway.
    store.write([&](Connection& db) {
        // The stages are passed one at a time in their declared order, with rising times, and
        // finalizeForget runs after the last of them.
        LibraryStore::advanceForgetStage(db, a, LibraryForgetStage::visualDataRemoved, at("2025-02-01 00:00:01.000"));
        LibraryStore::advanceForgetStage(db, a, LibraryForgetStage::transcriptDataRemoved, at("2025-02-01 00:00:02.000"));
        LibraryStore::advanceForgetStage(db, a, LibraryForgetStage::presentationRemoved, at("2025-02-01 00:00:03.000"));
    });
    EXPECT_EQ(store.intelligenceTargetForWork(work("only", "only-r1")), std::nullopt);
    store.write([&](Connection& db) { LibraryStore::finalizeForget(db, a, at("2025-02-01 00:00:04.000")); });
    EXPECT_EQ(store.intelligenceTargetForWork(work("both", "both-r1"))->canonicalPath, "/m/B/both.mov");
    EXPECT_EQ(store.intelligenceTargetForWork(work("only", "only-r1")), std::nullopt);
}

// Folder On is the one that passes all conditions. Off has its switch off, Away has the switch on
// but is offline, and Other is enabled for a different capability, so it must not appear under
// visual-search in either list.
TEST_F(AssetQueries, CapabilityTargetsHonourSwitchesAndAvailability) {
    const auto on = folder("/m/On");
    const auto off = folder("/m/Off", false);
    const auto away = folder("/m/Away");
    store.setDirectoryAvailability(away, LibraryDirectoryAvailability::offline);
    const auto other = store.setCapability("transcription", true, "/m/Other", {}, at("2025-01-01 00:00:00.000"));
    asset("a", "ra");
    asset("b", "rb");
    asset("c", "rc");
    asset("d", "rd");
    asset("n", std::nullopt);
    location("la", "a", on, "/m/On/a.jpg");
    location("lb", "b", off, "/m/Off/b.jpg");
    location("lc", "c", away, "/m/Away/c.jpg");
    location("ld", "d", other, "/m/Other/d.jpg");
    location("ln", "n", on, "/m/On/n.jpg");
    // A second, newer location of asset a that is missing. It must neither replace a.jpg nor add a
    // row to either list.
    location("lm", "a", on, "/m/On/missing.jpg", "2025-01-09 00:00:00.000", LibraryDirectoryAvailability::missing);

    EXPECT_EQ(store.capabilityTargets("visual-search"), (std::vector<LibraryCapabilityTarget>{{"a", "ra", on, "/m/On/a.jpg"}}));
    // This variant ignores the switch and the folder's availability, but still leaves out the
    // missing location and asset n, which has no current revision. With equal last-seen times the
    // rows come in path order: /m/Away, /m/Off, /m/On.
    EXPECT_EQ(store.capabilityTargetsIncludingDisabled("visual-search"),
              (std::vector<LibraryCapabilityTarget>{{"c", "rc", away, "/m/Away/c.jpg"},
                                                    {"b", "rb", off, "/m/Off/b.jpg"},
                                                    {"a", "ra", on, "/m/On/a.jpg"}}));
    EXPECT_EQ(store.capabilityTarget("visual-search", "a", "ra"), (LibraryCapabilityTarget{"a", "ra", on, "/m/On/a.jpg"}));
    // The revision must be the asset's current one; a request for another revision gets no target,
    // so outdated work is not matched to newer content.
    EXPECT_EQ(store.capabilityTarget("visual-search", "a", "old"), std::nullopt);
    EXPECT_EQ(store.capabilityTarget("visual-search", "b", "rb"), std::nullopt) << "switched off";
    EXPECT_EQ(store.capabilityTarget("visual-search", "c", "rc"), std::nullopt) << "folder offline";
    // Each call leaves one identifier empty. An empty identifier is a caller error that throws,
    // while an unknown but nonempty one simply finds nothing.
    for (auto call : std::vector<std::function<void()>>{
             [&] { store.capabilityTargets(""); }, [&] { store.capabilityTargetsIncludingDisabled(""); },
             [&] { store.capabilityTarget("visual-search", "", "r"); }, [&] { store.capabilityTarget("", "a", "r"); },
             [&] { store.capabilityTarget("visual-search", "a", ""); }, [&] { store.capabilityTargetsInFolder("", "/m"); }}) {
        try {
            call();
            ADD_FAILURE() << "accepted an empty identifier";
        } catch (const LibraryStoreError& error) {
            EXPECT_EQ(error.kind(), LibraryStoreError::Kind::invalidIdentifier);
        }
    }
}

// /Volumes/AB begins with the same text as /Volumes/A, so matching on the bare prefix would
// wrongly add z.jpg. The file in sub must be left out as well, because it is one level deeper.
TEST_F(AssetQueries, TargetsInFolderAreDirectChildrenOnly) {
    const auto a = folder("/Volumes/A");
    const auto ab = folder("/Volumes/AB");
    asset("x", "rx");
    asset("y", "ry");
    asset("z", "rz");
    location("lx", "x", a, "/Volumes/A/x.jpg");
    location("ly", "y", a, "/Volumes/A/sub/y.jpg");
    location("lz", "z", ab, "/Volumes/AB/z.jpg");
    EXPECT_EQ(store.capabilityTargetsInFolder("visual-search", "/Volumes/A"),
              (std::vector<LibraryCapabilityTarget>{{"x", "rx", a, "/Volumes/A/x.jpg"}}));
    EXPECT_EQ(store.capabilityTargetsInFolder("visual-search", "/Volumes/A/sub"),
              (std::vector<LibraryCapabilityTarget>{{"y", "ry", a, "/Volumes/A/sub/y.jpg"}}))
        << "the folder need not be monitored itself";
    // The root is a valid folder to ask about, but no location lies directly in it. The nested
    // files must not be reported.
    EXPECT_TRUE(store.capabilityTargetsInFolder("visual-search", "/").empty());
    EXPECT_THROW(store.capabilityTargetsInFolder("visual-search", "/Volumes/A/"), LibraryStoreError);
}

// Unlike the target lookups, this one tolerates bad input: empty and relative paths are skipped
// without an error, unknown paths are absent from the result, and a repeated path gives one entry.
TEST_F(AssetQueries, FirstObservedDatesDropUnusablePathsAndBatch) {
    const auto a = folder("/m/A");
    asset("x", "rx", "2024-05-06 07:08:09.010");
    location("lx", "x", a, "/m/A/x.mov");
    std::vector<std::string> paths = {"", "relative.mov", "/m/A/x.mov", "/m/A/x.mov", "/m/A/none.mov"};
    // Together with the five paths above this makes 1205 inputs, of which a single one is known.
    // The long list checks that the result stays correct when the query has to be split.
    for (int i = 0; i < 1200; ++i) paths.push_back("/m/A/f" + std::to_string(i));
    const auto dates = store.firstObservedDates(paths);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates.at("/m/A/x.mov"), at("2024-05-06 07:08:09.010"));
    EXPECT_TRUE(store.firstObservedDates({"", "rel"}).empty());
}

// Every statement text a connection runs, as SQLite expands it.
struct StatementTrace {
    std::vector<std::string> statements;
    // Kept so that the destructor can reach the connection, which must outlive this object.
    sqlite3* m_db;
    // Removes the callback by setting an empty mask. Otherwise SQLite would keep a pointer to this
    // object and call into it after its lifetime.
    ~StatementTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    // The address of this object is handed to SQLite as the callback context, so the object must
    // stay where it was built: a copy would not receive the statements.
    explicit StatementTrace(Connection& db) : m_db(db.nativeHandle()) {
        sqlite3_trace_v2(db.nativeHandle(), SQLITE_TRACE_STMT,
                         [](unsigned, void* context, void* statement, void*) {
                             auto* self = static_cast<StatementTrace*>(context);
                             // sqlite3_sql returns the text as it was prepared, with the ? marks
                             // in place and no bound values, so batches with different keys can be
                             // counted by a common prefix. The null check matters because a
                             // std::string must not be built from a null pointer.
                             const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
                             self->statements.push_back(sql ? sql : "");
                             return 0;
                         },
                         this);
    }
    std::size_t countStarting(const std::string& prefix) const {
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix without scanning the rest of the text.
        return std::count_if(statements.begin(), statements.end(),
                             [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
};

// Copies the number in the machine's own byte order. That is enough here, because the bytes are
// compared for equality and not read back as a number.
LibraryBytes eightBytes(std::uint64_t value) {
    LibraryBytes out(8);
    std::memcpy(out.data(), &value, 8);
    return out;
}

TEST(CensusLookups, BatchTheirKeysAndFindEachLocationOnce) {
    LibraryStore store = LibraryStore::openInMemory();
    const auto dir = store.registerMonitoredDirectory("/m/A", {}, at("2025-01-01 00:00:00.000"));
    const LibraryBytes volume = bytes("0f1e2d3c-0000-0000-0000-000000000000");
    std::vector<FilesystemAssetObservation> observations;
    store.write([&](Connection& db) {
        for (int i = 0; i < 450; ++i) {
            const std::string id = "a" + std::to_string(i);
            LibraryAsset{id, at("2025-01-01 00:00:00.000"), at("2025-01-01 00:00:00.000"), std::nullopt,
                         at("2025-01-01 00:00:00.000")}
                .insert(db);
            LibraryAssetLocation l;
            l.locationID = "l" + std::to_string(i);
            l.assetID = id;
            l.directoryID = dir;
            l.canonicalPath = "/m/A/" + id + ".mov";
            l.volumeIdentifier = volume;
            // The identifiers run from 1000 to 1449, so the 450 locations share one volume but
            // have distinct strong keys.
            l.fileResourceIdentifier = eightBytes(1000 + i);
            l.volumeRelativePath = "A/" + id + ".mov";
            l.firstSeenAt = l.lastSeenAt = at("2025-01-01 00:00:00.000");
            l.insert(db);
            FilesystemAssetObservation o;
            o.canonicalPath = l.canonicalPath;
            o.volumeIdentifier = volume;
            o.fileResourceIdentifier = l.fileResourceIdentifier;
            o.volumeRelativePath = l.volumeRelativePath;  // has both: no weak key
            observations.push_back(o);
        }
    });
    // Two weak-only observations, one naming an existing location's relative path.
    FilesystemAssetObservation weak;
    // With no file identifier set, this observation can be matched by volume and relative path
    // alone. The vector stores copies, so changing the variable afterwards does not alter the
    // entry already added.
    weak.volumeIdentifier = volume;
    weak.volumeRelativePath = "A/a3.mov";
    observations.push_back(weak);
    weak.volumeRelativePath = "A/nothing.mov";
    observations.push_back(weak);
    observations.push_back(observations.front());  // a duplicate key

    store.write([&](Connection& db) {
        // The trace is created inside the callback, so it watches the connection that runs the
        // lookups and is detached before the callback returns.
        StatementTrace trace(db);
        const auto found = LibraryStore::identityCandidateLocations(db, observations);
        // The weak key for A/a3.mov points to a location its strong key has already found, and the
        // repeated observation adds nothing new, so the result stays at 450 locations.
        EXPECT_EQ(found.size(), 450u);
        // Three statements for 450 distinct strong keys mean that a batch takes between 150 and
        // 224 of them. The two weak keys fit in one statement of their own, so changing the batch
        // size may require new counts here.
        EXPECT_EQ(trace.countStarting("SELECT * FROM asset_locations WHERE (volume_identifier = ? AND file_resource_identifier = ?)"), 3u);
        EXPECT_EQ(trace.countStarting("SELECT * FROM asset_locations WHERE (volume_identifier = ? AND volume_relative_path = ?)"), 1u);

        std::set<std::string> ids;
        for (int i = 0; i < 401; ++i) ids.insert("a" + std::to_string(i));
        ids.insert("not-an-asset");
        // The earlier statements are dropped so that the next count covers the second lookup
        // alone.
        trace.statements.clear();
        const auto states = LibraryStore::reconciliationAssetStates(db, ids);
        // Of the 402 requested IDs, 401 exist. The unknown one is left out of the result and does
        // not get an empty state.
        EXPECT_EQ(states.size(), 401u);
        EXPECT_EQ(trace.countStarting("SELECT a.asset_id, r.revision_id"), 2u);
        // An existing asset without a current revision does have an entry, with the revision
        // unset, which tells it apart from an unknown asset.
        EXPECT_FALSE(states.at("a0").revisionID);

        trace.statements.clear();
        EXPECT_TRUE(LibraryStore::identityCandidateLocations(db, {}).empty());
        EXPECT_TRUE(LibraryStore::reconciliationAssetStates(db, {}).empty());
        EXPECT_TRUE(trace.statements.empty()) << "no statement for empty sets";
    });
}

// SQLite can serve an OR with a separate index for each side, but if one side has no usable index
// it falls back to scanning the table. Both index names must therefore appear in the plan. The
// parameters can stay unbound because the query is explained, not run.
TEST(CensusLookups, PlanUsesBothEvidenceIndexes) {
    LibraryStore store = LibraryStore::openInMemory();
    store.read([](Connection& db) {
        const auto plan = rows(db,
                               "EXPLAIN QUERY PLAN SELECT * FROM asset_locations WHERE"
                               " (volume_identifier = ? AND file_resource_identifier = ?) OR"
                               " (volume_identifier = ? AND volume_relative_path = ?)");
        std::string text;
        // The readable description is the last column of a plan row. The joined text is also
        // printed on failure, to show which plan was chosen.
        for (const auto& row : plan) text += row.back() + "\n";
        EXPECT_NE(text.find("asset_locations_resource_evidence"), std::string::npos) << text;
        EXPECT_NE(text.find("asset_locations_volume_relative"), std::string::npos) << text;
    });
}

TEST(CensusLookups, StopRequestEndsTheLookupAtItsNextBatch) {
    LibraryStore store = LibraryStore::openInMemory();
    std::stop_source stop;
    // Stop is requested before either lookup starts, so the check ahead of the first batch must
    // already throw. The inputs are nonempty because an empty set would leave no batch to stop at.
    stop.request_stop();
    FilesystemAssetObservation o;
    o.volumeIdentifier = bytes("v");
    o.fileResourceIdentifier = eightBytes(1);
    store.read([&](Connection& db) {
        EXPECT_THROW(LibraryStore::identityCandidateLocations(db, {o}, stop.get_token()), CancellationError);
        EXPECT_THROW(LibraryStore::reconciliationAssetStates(db, {"a"}, stop.get_token()), CancellationError);
    });
}

}  // namespace
}  // namespace tovrin::test
