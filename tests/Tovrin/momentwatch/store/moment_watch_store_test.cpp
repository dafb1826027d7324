// The saved Moment Watches on real files in scratch folders: the schema and
// its migrations, the order of the sidebar, refusals that leave the file as
// it was, rows this version cannot read, and the upgrade of the oldest rules.
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "Tovrin/momentinterval/trimmed_whitespace.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/sqlite_dump.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>
#include <variant>

namespace tovrin {
namespace {

using StoreKind = MomentWatchStoreError::Kind;
using ModelKind = MomentWatchModelError::Kind;
using Bytes = std::vector<std::uint8_t>;

// The names stand in the order they are applied. The tests compare the whole list, and the legacy
// test picks the last two by index.
const std::vector<std::string> kMigrations = {"v1-moment-watches", "v2-rule-grammar-version",
                                              "v3-protected-migration-boundary"};

// Whole milliseconds are exact both as seconds since 1970 and since 2001.
SystemTime at(double seconds1970) {
    // Rounding takes the nearest clock tick. A plain duration_cast cuts toward zero and would lose
    // a tick whenever the double lies just under the wanted value.
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds1970)));
}

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each call draws a new random ID, so watches made with the defaults do not collide; a test that
// needs the watch again passes its own. The policy values 2, 3 and 1 all differ, so two of them
// swapped in storage would show when definitions are compared.
MomentWatchDefinition watch(const std::string& name, std::vector<std::string> paths = {"/media/talks"},
                            const std::string& query = "budget", Uuid id = Uuid::random(), double created = 1'700'000'000,
                            double updated = 1'700'000'000) {
    std::vector<MomentWatchScope> scopes;
    for (const auto& p : paths) scopes.emplace_back(p);
    return MomentWatchDefinition(id, name, std::move(scopes), TranscriptMomentRule(2, 1, query), MomentResultPolicy(2, 3, 1),
                                 at(created), at(updated));
}

// Runs body and returns a copy of the Error it throws, so that a test can compare its kind and
// values. An exception of another type is not caught here and fails the test. If nothing is thrown
// there is no Error to return, so the failure is recorded and a logic_error ends the test.
template <typename Error>
Error thrown(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    throw std::logic_error("nothing thrown");
}

// Gives each test an open store on a new file. The first three members depend on each other in
// this order: the path is built from the folder and the store opens the path. Destruction runs the
// other way, so the store goes before the folder.
class MomentWatchStoreTest : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    std::filesystem::path m_path = m_dir / "moment-watches.sqlite";
    std::unique_ptr<MomentWatchStore> m_store = MomentWatchStore::open(m_path);

    // Reads the database anew at each call. A list taken earlier is a snapshot and does not follow
    // later changes.
    std::vector<MomentWatchStoredRecord> records() const {
        std::vector<MomentWatchStoredRecord> out;
        m_store->writer()->read([&](Connection& db) { out = MomentWatchStore::loadRecords(db); });
        return out;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(r.id);
        return out;
    }
    std::vector<std::int64_t> orders() const {
        std::vector<std::int64_t> out;
        for (const auto& r : records()) out.push_back(r.sidebarOrder);
        return out;
    }
    // The store's static record functions work on a Connection handed to them, so the transaction
    // around them is opened here. What body throws passes through to the caller, which is how
    // thrown() sees a refusal.
    void write(const std::function<void(Connection&)>& body) const {
        m_store->writer()->write([&](Connection& db) { db.transaction([&] { body(db); }); });
    }
    // SQL on a plain connection, as another version of the system would write.
    void sql(const std::string& text) const {
        // This connection is separate from the store's writer, so values can be written that the
        // store's own functions would refuse. The text may hold several statements, and callers
        // rely on all of them being run.
        Connection raw = Connection::open(m_path);
        raw.execute(text);
    }
    // A row with a rule of schema version 9 and two scopes, at sidebar order 5.
    void insertForeignRow(const std::string& id) const {
        // The rule is stored as text and the policy as a blob, so loading has to accept both
        // storage types. The scopes are inserted last one first, and one has blanks around its
        // path, so the test can see that scope_order decides and that the text is not trimmed. The
        // ID is pasted between quotes and must not contain one itself.
        sql("INSERT INTO moment_watches VALUES ('" + id + "', 1, '  Future  ', '{\"schemaVersion\":9,\"x\":[1]}', " +
            "X'7B22736368656D6156657273696F6E223A317D', 100.5, 200.25, 5);"
            "INSERT INTO moment_watch_scopes VALUES ('" + id + "', ' /b ', 1), ('" + id + "', '/a', 0);");
    }
};

TEST_F(MomentWatchStoreTest, AFreshFileGetsTheSchemaAndTheThreeMigrationsOnce) {
    EXPECT_EQ(m_store->migrationsAppliedAtOpen(), kMigrations);
    EXPECT_TRUE(records().empty());
    // The first store is let go before the file is opened again; assigning directly would open the
    // second while the first still held the file.
    m_store.reset();
    m_store = MomentWatchStore::open(m_path);
    // The list of migrations run at this opening is empty, while the list recorded in the file
    // still names all three.
    EXPECT_TRUE(m_store->migrationsAppliedAtOpen().empty());
    EXPECT_EQ(m_store->appliedMigrations(), kMigrations);

    Connection db = Connection::open(m_path);
    EXPECT_EQ(db.tableColumns("moment_watches"),
              (std::vector<std::string>{"id", "schema_version", "name", "rule_json", "result_policy_json", "created_at",
                                        "updated_at", "sidebar_order"}));
    EXPECT_EQ(db.tableColumns("moment_watch_scopes"),
              (std::vector<std::string>{"watch_id", "directory_path", "scope_order"}));
    Statement index = db.prepare("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = ?");
    // The index is looked up by name, and the row it returns tells which table it belongs to.
    index.bind(1, "moment_watch_scopes_directory");
    ASSERT_TRUE(index.step());
    EXPECT_EQ(index.columnText(0), "moment_watch_scopes");
}

TEST_F(MomentWatchStoreTest, TheDefaultFileLivesInTheSupportFolderMadeOnDemand) {
    // Neither "nested" nor "data" exists yet, so openDefault has to make the whole chain of
    // folders, Tovrin included.
    const test::ScopedEnvironment data("XDG_DATA_HOME", (m_dir / "nested/data").string());
    auto store = MomentWatchStore::openDefault();
    EXPECT_EQ(store->migrationsAppliedAtOpen(), kMigrations);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / "nested/data/Tovrin/moment-watches.sqlite"));
}

TEST_F(MomentWatchStoreTest, AWatchIsStoredAsColumnsAndLoadsEqual) {
    const Uuid id = Uuid::random();
    // The name has outer blanks and a line break. The column below holds "Talks", and the loaded
    // definition still equals this one, so trimming has already happened in the definition. The
    // quarter and half seconds are exact in binary, so the times can be compared without a
    // tolerance.
    const auto talks = watch("  Talks\n", {"/media/talks", "/media/b"}, "budget", id, 1'700'000'000.25, 1'700'000'100.5);
    m_store->create(talks);
    const auto loaded = records();
    ASSERT_EQ(loaded.size(), 1u);
    // IDs are stored as lower-case text; rename and the static record functions take them in that
    // form.
    EXPECT_EQ(loaded[0].id, id.lowercase());
    EXPECT_EQ(loaded[0].sidebarOrder, 0);
    ASSERT_TRUE(loaded[0].definition.valid());
    EXPECT_EQ(*loaded[0].definition.valid(), talks);

    Connection db = Connection::open(m_path);
    // typeof reports how SQLite stored the value, which reading the column as text would hide.
    Statement row = db.prepare("SELECT schema_version, name, typeof(rule_json), created_at, updated_at FROM moment_watches");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.columnInt64(0), 1);
    EXPECT_EQ(row.columnText(1), "Talks");
    EXPECT_EQ(row.columnText(2), "blob");
    EXPECT_DOUBLE_EQ(row.columnDouble(3), 1'700'000'000.25);
    EXPECT_DOUBLE_EQ(row.columnDouble(4), 1'700'000'100.5);
    // The paths must come back as given. Sorted by name, /media/b would stand first, so this also
    // shows that nothing sorts them.
    Statement scopes = db.prepare("SELECT directory_path, scope_order FROM moment_watch_scopes ORDER BY scope_order");
    for (const auto& [path, order] : {std::pair{"/media/talks", 0}, {"/media/b", 1}}) {
        ASSERT_TRUE(scopes.step());
        EXPECT_EQ(scopes.columnText(0), path);
        EXPECT_EQ(scopes.columnInt64(1), order);
    }
}

TEST_F(MomentWatchStoreTest, NewWatchesGoLastAndGapsStayUntilAReorder) {
    std::vector<Uuid> made;
    for (const char* name : {"A", "B", "C", "D"}) {
        made.push_back(Uuid::random());
        m_store->create(watch(name, {"/m"}, "x", made.back()));
    }
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0, 1, 2, 3}));
    m_store->deleteWatch(made[3]);  // the highest: its order is taken again
    // With D gone the highest order is 2, so E gets 3.
    m_store->create(watch("E"));
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0, 1, 2, 3}));
    m_store->deleteWatch(made[1]);  // a middle one: the gap stays
    // The new order is one past the highest, 3 + 1 = 4. Counting the three rows left would give 3,
    // which E already holds.
    m_store->create(watch("F"));
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0, 2, 3, 4}));

    auto wanted = ids();
    // Reversal moves every one of the four, and the reorder numbers them from 0 without gaps.
    std::reverse(wanted.begin(), wanted.end());
    write([&](Connection& db) { MomentWatchStore::reorderRecords(db, wanted); });
    EXPECT_EQ(ids(), wanted);
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0, 1, 2, 3}));

    // A deleted watch takes its scope rows with it.
    Connection db = Connection::open(m_path);
    // Counts scope rows whose watch is gone; the deletions of D and B would have left some if only
    // the watch row were removed.
    Statement orphans = db.prepare(
        "SELECT COUNT(*) FROM moment_watch_scopes WHERE watch_id NOT IN (SELECT id FROM moment_watches)");
    ASSERT_TRUE(orphans.step());
    EXPECT_EQ(orphans.columnInt64(0), 0);
}

TEST_F(MomentWatchStoreTest, ScopePathsThatAreNotAbsoluteAndStandardAreRefusedBeforeAnyWrite) {
    // One stored watch is needed as the target of the refused updates, and it gives the dump
    // something to lose.
    m_store->create(watch("Kept"));
    const auto stored = records().front();
    const std::string before = test::sqliteDump(m_path);
    // The last path is built with an explicit length of 13: nine characters, the NUL and three
    // more. Without the length the string would stop at the NUL and become the valid path
    // "/media/ta".
    for (const std::string path : {std::string("/media/talks/"), std::string("media/talks"), std::string("/media/./talks"),
                                   std::string("/media/../talks"), std::string("//media"), std::string("~/talks"),
                                   std::string("/media/ta\0lks", 13)}) {
        SCOPED_TRACE(::testing::PrintToString(path));
        // "/ok" comes first and is valid, so a store that wrote scopes as it checked them would
        // already have changed the file when it met the bad one.
        const auto created = thrown<MomentWatchStoreError>([&] { m_store->create(watch("New", {"/ok", path})); });
        EXPECT_EQ(created, MomentWatchStoreError(StoreKind::invalidScopePath, path));
        // A description is C text: it cannot hold the NUL byte itself.
        if (path.find('\0') == std::string::npos)
            EXPECT_EQ(std::string(created.what()), "Moment Watch scope is not an absolute, standardized path: " + path);
        const auto edited = stored.definition.valid();
        // Everything but the scope is taken from the stored watch, so the scope alone can cause
        // the refusal.
        const MomentWatchDefinition changed(edited->id(), "Kept", {MomentWatchScope(path)}, edited->rule(),
                                            edited->resultPolicy(), edited->createdAt(), edited->updatedAt());
        EXPECT_EQ(thrown<MomentWatchStoreError>([&] { m_store->update(changed); }),
                  MomentWatchStoreError(StoreKind::invalidScopePath, path));
    }
    // One comparison after the loop covers all fourteen refused calls, a create and an update for
    // each of seven paths.
    EXPECT_EQ(test::sqliteDump(m_path), before);
    // "/" ends in a slash and is accepted, unlike "/media/talks/", so a rule against closing
    // slashes must leave out the root.
    m_store->create(watch("Root", {"/"}));  // the root itself is standard
}

TEST_F(MomentWatchStoreTest, RefusedChangesLeaveTheFileAsItWas) {
    const Uuid id = Uuid::random();
    m_store->create(watch("Kept", {"/m"}, "x", id));
    // A second watch is needed for the reorder cases: with one stored, a list holding only that ID
    // would be complete.
    m_store->create(watch("Other"));
    // A new random ID, not stored anywhere. It is kept in lower case because the expected errors
    // carry it in that form.
    const std::string missing = Uuid::random().lowercase();
    const std::string before = test::sqliteDump(m_path);
    struct Case {
        const char* what;
        std::function<void()> change;
        // The store's or the model's refusal, or the database's result code.
        std::variant<MomentWatchStoreError, MomentWatchModelError, int> expected;
    };
    // The changes are only stored here and run in the loop below, after the dump they are measured
    // against has been taken.
    const std::vector<Case> cases = {
        {"update a missing id", [&] { m_store->update(watch("Gone", {"/z"}, "y", *Uuid::parse(missing))); },
         MomentWatchStoreError(StoreKind::missingRecord, missing)},
        {"delete a missing id", [&] { m_store->deleteWatch(*Uuid::parse(missing)); },
         MomentWatchStoreError(StoreKind::missingRecord, missing)},
        {"rename a missing id", [&] { m_store->rename(missing, "Name", at(1)); },
         MomentWatchStoreError(StoreKind::missingRecord, missing)},
        {"rename to spaces", [&] { m_store->rename(id.lowercase(), " \n\t ", at(1)); },
         MomentWatchModelError(ModelKind::emptyName)},
        {"duplicate named with spaces",
         [&] { write([&](Connection& db) { MomentWatchStore::duplicateRecord(db, id.lowercase(), Uuid::random(), "   ", at(2e9)); }); },
         MomentWatchModelError(ModelKind::emptyName)},
        {"duplicate a missing id",
         [&] { write([&](Connection& db) { MomentWatchStore::duplicateRecord(db, missing, Uuid::random(), {}, at(2e9)); }); },
         MomentWatchStoreError(StoreKind::missingRecord, missing)},
        {"reorder omitting an id",
         [&] { write([&](Connection& db) { MomentWatchStore::reorderRecords(db, {id.lowercase()}); }); },
         MomentWatchStoreError(StoreKind::invalidOrdering)},
        {"reorder naming an unknown id",
         [&] { write([&](Connection& db) { MomentWatchStore::reorderRecords(db, {id.lowercase(), missing}); }); },
         MomentWatchStoreError(StoreKind::invalidOrdering)},
        {"reorder repeating an id",
         [&] {
             // The list names each stored ID and then the first one again, so nothing is missing
             // or unknown and only the repeat can be refused.
             auto all = ids();
             all.push_back(all.front());
             write([&](Connection& db) { MomentWatchStore::reorderRecords(db, all); });
         },
         MomentWatchStoreError(StoreKind::invalidOrdering)},
        {"create an id twice", [&] { m_store->create(watch("Twin", {"/m"}, "x", id)); },
         19},  // SQLITE_CONSTRAINT
    };
    // The type held in expected selects which exception is awaited; another type would escape
    // thrown() and end the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (const auto* store = std::get_if<MomentWatchStoreError>(&c.expected))
            EXPECT_EQ(thrown<MomentWatchStoreError>(c.change), *store);
        else if (const auto* model = std::get_if<MomentWatchModelError>(&c.expected))
            EXPECT_EQ(thrown<MomentWatchModelError>(c.change), *model);
        else
            EXPECT_EQ(thrown<DatabaseError>(c.change).code(), std::get<int>(c.expected));
        // Compared after each case and not once at the end, so a stray write is reported under the
        // case that made it.
        EXPECT_EQ(test::sqliteDump(m_path), before);
    }
    EXPECT_EQ(std::string(MomentWatchStoreError(StoreKind::missingRecord, "x").what()), "Moment Watch x no longer exists.");
    EXPECT_EQ(std::string(MomentWatchStoreError(StoreKind::invalidOrdering).what()),
              "Moment Watch ordering must contain every stored definition exactly once.");
}

TEST_F(MomentWatchStoreTest, UpdateRenameAndDuplicateKeepWhatTheyShould) {
    const Uuid id = Uuid::random();
    // Explicit times, 1000 and 2000, leave room to tell a kept time from a moved one in the steps
    // below.
    m_store->create(watch("First", {"/a", "/b"}, "x", id, 1000, 2000));
    m_store->create(watch("Second"));

    // The same ID and created time with everything else new: the ID is what update finds the row
    // by.
    const auto changed = watch("Edited", {"/c"}, "budget OR review", id, 1000, 3000);
    m_store->update(changed);
    auto loaded = records();
    // The definition carries no sidebar order, so an update has to leave the stored one alone.
    EXPECT_EQ(loaded[0].sidebarOrder, 0);
    EXPECT_EQ(*loaded[0].definition.valid(), changed);

    // An earlier time keeps the stored updated time; a later one moves it.
    for (const auto& [time, name, expected] : {std::tuple{10.0, "Renamed", 3000.0}, {4000.0, " Later ", 4000.0}}) {
        // The stored time after the update is 3000. Renaming at 10 leaves 3000, and renaming at
        // 4000 sets 4000, so the later of the two wins while the name changes both times.
        m_store->rename(id.lowercase(), name, at(time));
        loaded = records();
        // " Later " is stored as "Later", so rename trims just as a new definition does.
        EXPECT_EQ(loaded[0].definition.valid()->name(), trimmedWhitespace(name));
        EXPECT_EQ(loaded[0].definition.valid()->updatedAt(), at(expected));
    }

    const Uuid copyID = Uuid::random();
    std::optional<MomentWatchDefinition> copy;
    // An empty optional for the name keeps the name of the source. The body returns nothing, so
    // the copy is carried out through the captured variable.
    write([&](Connection& db) { copy = MomentWatchStore::duplicateRecord(db, id.lowercase(), copyID, {}, at(5000)); });
    EXPECT_EQ(copy->name(), "Later");
    EXPECT_EQ(copy->scopes(), changed.scopes());
    EXPECT_EQ(copy->rule(), changed.rule());
    // A duplicate starts its own history: both times are the moment of copying and not those of
    // the source.
    EXPECT_EQ(copy->createdAt(), at(5000));
    EXPECT_EQ(copy->updatedAt(), at(5000));
    loaded = records();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2].id, copyID.lowercase());
    // Orders 0 and 1 are taken, so the copy goes last and not next to its source.
    EXPECT_EQ(loaded[2].sidebarOrder, 2);
    EXPECT_EQ(*loaded[2].definition.valid(), *copy);
    // A name given for the copy replaces the source's and is trimmed.
    write([&](Connection& db) { MomentWatchStore::duplicateRecord(db, id.lowercase(), Uuid::random(), " Named ", at(6000)); });
    EXPECT_EQ(records()[3].definition.valid()->name(), "Named");
}

TEST_F(MomentWatchStoreTest, ARowThisVersionCannotReadIsKeptByteForByte) {
    m_store->create(watch("Before"));
    // The ID is neither a UUID nor lower case, so it can be matched only as the exact text in the
    // row.
    const std::string foreign = "NOT-A-UUID-but-kept";
    insertForeignRow(foreign);
    // Taken after the foreign row is in, so it is the state that later reads and refusals must
    // leave.
    const std::string written = test::sqliteDump(m_path);

    auto loaded = records();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].id, foreign);
    // The gap between 0 and 5 is not closed by loading.
    EXPECT_EQ(loaded[1].sidebarOrder, 5);
    ASSERT_TRUE(loaded[1].definition.unsupported());
    UnsupportedMomentWatchDefinition expected;
    expected.storageID = foreign;
    // The row's own schema version is the readable 1; it is the rule inside, at version 9, that
    // cannot be read.
    expected.schemaVersion = 1;
    expected.name = "  Future  ";
    // The paths follow scope_order and not the order of insertion, and " /b " keeps its blanks.
    expected.scopePaths = {"/a", " /b "};
    expected.ruleJSON = bytes(R"({"schemaVersion":9,"x":[1]})");
    expected.resultPolicyJSON = bytes(R"({"schemaVersion":1})");
    expected.createdAt = at(100.5);
    expected.updatedAt = at(200.25);
    EXPECT_EQ(*loaded[1].definition.unsupported(), expected);
    // The reason is not set above, so this is the text a newly made struct already has.
    EXPECT_EQ(expected.reason, "This saved Moment Watch uses unsupported data and was preserved without modification.");
    EXPECT_EQ(test::sqliteDump(m_path), written);

    // A duplicate is refused; a reorder must name it and keeps its bytes.
    EXPECT_EQ(thrown<MomentWatchStoreError>([&] {
                  write([&](Connection& db) { MomentWatchStore::duplicateRecord(db, foreign, Uuid::random(), {}, at(1)); });
              }),
              MomentWatchStoreError(StoreKind::unsupportedRecord, foreign));
    EXPECT_EQ(thrown<MomentWatchStoreError>([&] {
                  // Naming only the readable watch is refused, so an unreadable row cannot drop
                  // out of the order unnoticed.
                  write([&](Connection& db) { MomentWatchStore::reorderRecords(db, {loaded[0].id}); });
              }).kind(),
              StoreKind::invalidOrdering);
    EXPECT_EQ(test::sqliteDump(m_path), written);
    // An unreadable row can be moved like the others, here from last to first.
    write([&](Connection& db) { MomentWatchStore::reorderRecords(db, {foreign, loaded[0].id}); });
    loaded = records();
    EXPECT_EQ(loaded[0].id, foreign);
    // expected has not changed since the first load, so the reorder altered none of the values it
    // holds.
    EXPECT_EQ(*loaded[0].definition.unsupported(), expected);

    // Renaming touches only the name and the updated time.
    m_store->rename(foreign, "Renamed", at(300));
    // Only these two fields of expected change. The time moves because 300 is later than the
    // stored 200.25.
    expected.name = "Renamed";
    expected.updatedAt = at(300);
    EXPECT_EQ(*records()[0].definition.unsupported(), expected);

    // The static function takes the ID as stored text. deleteWatch takes a Uuid, which this ID
    // cannot be turned into.
    write([&](Connection& db) { MomentWatchStore::deleteRecord(db, foreign); });
    EXPECT_EQ(records().size(), 1u);
}

// Each row is valid but for one stored value; none may become an error.
TEST_F(MomentWatchStoreTest, EveryKindOfUnreadableRowLoadsAsUnsupported) {
    // The single quotes are part of the value, because these strings are pasted into an INSERT as
    // SQL literals.
    const std::string rule = R"('{"schemaVersion":2,"grammarVersion":1,"query":"x"}')";
    const std::string policy =
        R"('{"schemaVersion":1,"contextBeforeSeconds":0,"contextAfterSeconds":0,"mergeGapSeconds":0}')";
    // Every field but what holds a piece of SQL and not a plain value. That lets one case store
    // 'N' as text and another X'4E' as a blob in the same column.
    struct Case {
        const char* what;
        std::string id, schema, name, rule, policy, created, updated, scopes;
    };
    const std::string uuid = "'1b4e28ba-2fa1-4d2f-883f-0016d3cca427'";
    // The first case is the control: it is readable in spite of its upper-case ID and shows that
    // the shared rule and policy are sound. Each later case replaces one value. The last time,
    // 1e300, is a proper number that no clock tick can hold, so it has to be caught before
    // conversion.
    const std::vector<Case> cases = {
        {"a valid row, upper-case id", "'1B4E28BA-2FA1-4D2F-883F-0016D3CCA427'", "1", "'N'", rule, policy, "1", "2", "'/m'"},
        {"definition schema 2", uuid, "2", "'N'", rule, policy, "1", "2", "'/m'"},
        {"blank name", uuid, "1", "' '", rule, policy, "1", "2", "'/m'"},
        {"no scopes", uuid, "1", "'N'", rule, policy, "1", "2", ""},
        {"blank scope path", uuid, "1", "'N'", rule, policy, "1", "2", "' \n'"},
        {"updated before created", uuid, "1", "'N'", rule, policy, "2", "1", "'/m'"},
        {"rule not JSON", uuid, "1", "'N'", "X'00FF'", policy, "1", "2", "'/m'"},
        {"rule grammar 2", uuid, "1", "'N'", R"('{"schemaVersion":2,"grammarVersion":2,"query":"x"}')", policy, "1", "2", "'/m'"},
        {"policy out of range", uuid, "1", "'N'", rule,
         R"('{"schemaVersion":1,"contextBeforeSeconds":31,"contextAfterSeconds":0,"mergeGapSeconds":0}')", "1", "2", "'/m'"},
        {"schema version as text", uuid, "'one'", "'N'", rule, policy, "1", "2", "'/m'"},
        {"created time as text", uuid, "1", "'N'", rule, policy, "'yesterday'", "2", "'/m'"},
        {"name as a blob", uuid, "1", "X'4E'", rule, policy, "1", "2", "'/m'"},
        {"scope path as a blob", uuid, "1", "'N'", rule, policy, "1", "2", "X'2F6D'"},
        {"scope path with a NUL byte", uuid, "1", "'N'", rule, policy, "1", "2", "CAST(X'2F6D002F657463' AS TEXT)"},
        {"time beyond the clock", uuid, "1", "'N'", rule, policy, "1", "1e300", "'/m'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row of the last case is deleted first, so exactly one row is loaded. An empty scopes
        // text leaves out the second INSERT, which gives the watch without scopes.
        sql("DELETE FROM moment_watches; INSERT INTO moment_watches VALUES (" + c.id + ", " + c.schema + ", " + c.name +
            ", " + c.rule + ", " + c.policy + ", " + c.created + ", " + c.updated + ", 0);" +
            (c.scopes.empty() ? "" : "INSERT INTO moment_watch_scopes VALUES (" + c.id + ", " + c.scopes + ", 0);"));
        const std::string written = test::sqliteDump(m_path);
        const auto loaded = records();
        ASSERT_EQ(loaded.size(), 1u);
        // Comparing addresses picks out the first case as the only readable one. It works because
        // c is a reference into cases; a copy would never match.
        EXPECT_EQ(loaded[0].definition.isValid(), &c == &cases.front());
        // Loading must not repair or rewrite the row, whether it was readable or not.
        EXPECT_EQ(test::sqliteDump(m_path), written);
    }
}

// The oldest rules: upgraded when their meaning is unchanged, else kept.
TEST_F(MomentWatchStoreTest, LegacyRulesAreUpgradedOnlyWhenTheirMeaningHolds) {
    // The fixture's file already has all migrations, so it is closed and deleted, and a new one is
    // made that stops after the first. The old rules can then be written before the migrations
    // that would upgrade them have run.
    m_store.reset();
    std::filesystem::remove(m_path);
    MomentWatchStore::open(m_path, MomentWatchStore::migrator("v1-moment-watches")).reset();
    const std::string policy =
        R"({"schemaVersion":1,"contextBeforeSeconds":0,"contextAfterSeconds":0,"mergeGapSeconds":0})";
    struct Case {
        std::string rule;
        std::optional<std::string> upgradedQuery;  // nothing: kept as written
    };
    // Upgraded are rules of schema version 1 whose query has operators in capitals, plain words
    // and closed quotes; outer blanks are trimmed. "Android ORegon" passes because its capitals
    // stand inside words. Kept are operators in lower or mixed case, a colon or hyphen, a phrase
    // that is open, blank or holds a comma, a query with nothing to look for, a dangling AND, and
    // a version that is missing or not 1.
    const std::vector<Case> cases = {
        {R"({"schemaVersion":1,"query":"budget AND review"})", "budget AND review"},
        {R"({"schemaVersion":1,"query":"  (budget OR \"annual review\") NOT draft\n"})",
         "(budget OR \"annual review\") NOT draft"},
        {R"({"schemaVersion":1,"query":"Café 2024 Ünïcode"})", "Café 2024 Ünïcode"},
        {R"({"schemaVersion":1,"query":"Android ORegon"})", "Android ORegon"},
        {R"({"schemaVersion":1,"query":"budget and review"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"budget Or review"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"time:code"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"follow-up"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"\"open phrase"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"\"  \" budget"})", std::nullopt},
        {R"({"schemaVersion":1,"query":"\"well, then\""})", std::nullopt},
        {R"({"schemaVersion":1,"query":"   "})", std::nullopt},
        {R"({"schemaVersion":1,"query":"NOT budget"})", std::nullopt},  // no positive term: does not compile
        {R"({"schemaVersion":1,"query":"budget AND"})", std::nullopt},
        {R"({"schemaVersion":2,"query":"budget"})", std::nullopt},
        {R"({"query":"budget"})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    {
        // The inner block ends the connection and its statements before the store opens the file
        // to migrate it.
        Connection db = Connection::open(m_path);
        Statement insert = db.prepare("INSERT INTO moment_watches VALUES (?, 1, 'W', ?, ?, 1, 2, ?)");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The statement is prepared once, so it has to be reset before the values for the next
            // row are bound.
            insert.reset();
            // The rule is bound as bytes and so stored as a blob; rules that are kept can be
            // compared with these exact bytes later.
            insert.bind(1, Uuid::random().lowercase()).bind(2, bytes(cases[i].rule)).bind(3, bytes(policy));
            // The sidebar order is the index of the case, which makes loaded[i] belong to
            // cases[i].
            insert.bind(4, static_cast<std::int64_t>(i));
            insert.step();
            // The random ID was not kept, so the scope finds its watch through the sidebar order,
            // which is unique here. Without a scope the row would be unreadable for that reason
            // alone, and no rule could be seen to upgrade.
            Statement scope = db.prepare("INSERT INTO moment_watch_scopes SELECT id, '/m', 0 FROM moment_watches WHERE sidebar_order = ?");
            scope.bind(1, static_cast<std::int64_t>(i));
            scope.step();
        }
    }
    m_store = MomentWatchStore::open(m_path);
    // The first migration is already recorded in the file, so only the two after it run.
    EXPECT_EQ(m_store->migrationsAppliedAtOpen(), (std::vector<std::string>{kMigrations[1], kMigrations[2]}));
    const auto loaded = records();
    ASSERT_EQ(loaded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].rule);
        if (cases[i].upgradedQuery) {
            ASSERT_TRUE(loaded[i].definition.valid());
            // An upgraded rule is written in the current form, schema 2 with grammar 1, and
            // differs from the old one only in the trimmed query.
            EXPECT_EQ(loaded[i].definition.valid()->rule(), TranscriptMomentRule(2, 1, *cases[i].upgradedQuery));
            // The upgrade adds no tag bindings, since the old rule had none to carry over.
            EXPECT_FALSE(loaded[i].definition.valid()->rule().tagBindings());
        } else {
            ASSERT_TRUE(loaded[i].definition.unsupported());
            // Kept rules must match to the byte, even the one that is not JSON, so the migration
            // cannot parse and write back what it leaves alone.
            EXPECT_EQ(loaded[i].definition.unsupported()->ruleJSON, bytes(cases[i].rule));
        }
    }
}

// Checks the upgrade test on the query text alone, without a database, for characters made of
// several code points.
TEST(LegacyRuleCheck, WalksUserPerceivedCharacters) {
    // A letter with a combining mark is one character and a letter; an
    // emoji with a modifier is one character and not a letter.
    EXPECT_TRUE(LegacyRule::isUpgradable("cafe\u0301 nai\u0308ve"));
    // Inside a phrase the combining mark must be accepted just as it is between plain words.
    EXPECT_TRUE(LegacyRule::isUpgradable("\"cafe\u0301 au lait\""));
    // The word "party" would pass by itself, so the refusal comes from the emoji.
    EXPECT_FALSE(LegacyRule::isUpgradable("party \U0001F389\U0001F3FD"));
    // Letters and digits outside ASCII count as well, and the AND between them is still read as an
    // operator.
    EXPECT_TRUE(LegacyRule::isUpgradable("\u65E5\u672C\u8A9E AND \u0662\u0660\u0662\u0664"));
    EXPECT_TRUE(LegacyRule::isUpgradable("budget\u2003review"));  // an em space separates words
}

}  // namespace
}  // namespace tovrin
