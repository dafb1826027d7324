/*
 * Exercises the guard that ProtectedDatabaseMigration::run puts around a migration's body: if the
 * body changes or drops the data of a named table, the migration is refused and rolled back.
 * Snapshots hold a table's columns, row count and digest, and the tests compare those digests with
 * ones built separately by Stream. Migrator runs the guarded body, wraps what it throws in a
 * MigrationError and records the names that succeeded, so the tests check the error, the data and
 * the record together. The last test drives the same guard through the command-line tool on the
 * fixture's database file.
 */
#include "Tovrin/core/core.h"

#include "tests/support/tool_runner.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>

using namespace tovrin;

namespace {

using Kind = ProtectedDatabaseMigrationError::Kind;

// An independent writer of the digest stream: tag, big-endian length, payload.
class Stream {
public:
    // For example, field(1, "x") appends the byte 01, the length as seven 00 bytes and 01, then
    // 78. The length keeps neighbouring fields apart: "ab", "c" and "a", "bc" give different
    // streams.
    Stream& field(std::uint8_t tag, std::string_view payload) {
        m_bytes.push_back(static_cast<char>(tag));
        std::uint64_t n = payload.size();
        // Shifting from 56 down to 0 writes the high byte first, whatever the byte order of the
        // machine.
        for (int shift = 56; shift >= 0; shift -= 8) m_bytes.push_back(static_cast<char>((n >> shift) & 0xff));
        m_bytes += payload;
        return *this;
    }
    // The payload is always eight bytes, so the length field reads 8 even for small values. Reals
    // go through here too, as their raw bits.
    Stream& integer(std::uint8_t tag, std::uint64_t value) {
        std::string payload;
        for (int shift = 56; shift >= 0; shift -= 8) payload.push_back(static_cast<char>((value >> shift) & 0xff));
        return field(tag, payload);
    }
    std::array<std::uint8_t, 32> digest() const {
        std::array<std::uint8_t, 32> out{};
        SHA256(reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size(), out.data());
        return out;
    }

private:
    std::string m_bytes;
};

class ProtectedMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value column has no declared type, so SQLite keeps each value's storage class as
        // inserted: integer, real, null and blob, with text covered by name. The ids are assigned
        // as 1 to 4 in insertion order, which the expected digest relies on.
        db.execute(
            "CREATE TABLE assets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, value);"
            "INSERT INTO assets (name, value) VALUES ('a', 1), ('b', 2.5), ('c', NULL), ('d', x'00ff');"
            "CREATE TABLE empty_table (x, y);");
    }

    // Runs one guarded migration through the migrator; returns the refusal text, or "" on success.
    std::string migrate(const std::string& name, const std::vector<std::string>& tables,
                        std::function<void(Connection&)> body) {
        db.execute("DROP TABLE IF EXISTS tovrin_migrations");  // each call is the database's first migration
        Migrator migrator;
        migrator.add(name, [tables, body](Connection& c) { ProtectedDatabaseMigration::run(c, tables, body); });
        try {
            migrator.migrate(db);
            return "";
        } catch (const MigrationError& error) {
            return error.what();
        }
    }

    // The table name is joined into the SQL unquoted, so pass only plain names.
    std::int64_t count(const char* table) {
        Statement s = db.prepare(std::string("SELECT count(*) FROM ") + table);
        s.step();
        return s.columnInt64(0);
    }

    // Must stay above db: members are built in this order, and the database is opened inside this
    // folder. Destruction runs in reverse, so the connection goes first.
    test::TempFolder temp;
    Connection db = Connection::open(temp / "library.sqlite");
};

}  // namespace

TEST_F(ProtectedMigrationTest, SnapshotHashesNamesThenEveryValueByStorageClass) {
    const auto empty = ProtectedDatabaseMigration::snapshot(db, "empty_table");
    EXPECT_EQ(empty.columns, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(empty.rowCount, 0);
    // A table without rows still has a digest, made of its own name and its column names.
    EXPECT_EQ(empty.digest, Stream().field(1, "empty_table").field(1, "x").field(1, "y").digest());

    double real = 2.5;
    std::uint64_t realBits = 0;
    // Copies the bits instead of converting the number, because a real is hashed by its
    // representation.
    std::memcpy(&realBits, &real, sizeof realBits);
    // Names carry tag 1, then the values follow row by row: 2 for integer, 3 for real, 4 for text,
    // 5 for blob and 0 for null with an empty payload. The blob's string needs its explicit
    // length, as the leading zero byte would otherwise end it.
    const auto expected = Stream()
                              .field(1, "assets").field(1, "id").field(1, "name").field(1, "value")
                              .integer(2, 1).field(4, "a").integer(2, 1)
                              .integer(2, 2).field(4, "b").integer(3, realBits)
                              .integer(2, 3).field(4, "c").field(0, "")
                              .integer(2, 4).field(4, "d").field(5, std::string("\x00\xff", 2))
                              .digest();
    const auto snapshot = ProtectedDatabaseMigration::snapshot(db, "assets");
    EXPECT_EQ(snapshot.rowCount, 4);
    EXPECT_EQ(snapshot.digest, expected);

    // An explicit column list is used as given.
    const auto partial = ProtectedDatabaseMigration::snapshot(db, "assets", std::vector<std::string>{"name"});
    EXPECT_EQ(partial.digest, Stream().field(1, "assets").field(1, "name").field(4, "a").field(4, "b").field(4, "c").field(4, "d").digest());
}

TEST_F(ProtectedMigrationTest, BodiesThatKeepProtectedDataPassAndOthersAreRefused) {
    const std::string changed = "Migration was blocked because protected data in assets changed.";
    const std::string missing = "Migration was blocked because protected table assets disappeared.";
    // What counts is the content of the columns that existed before the body ran. An added column
    // or index therefore passes, and so does deleting all rows and inserting them again with the
    // same ids and values. A change of storage class alone is refused.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"ALTER TABLE assets ADD COLUMN completion_state TEXT DEFAULT 'done'", ""},
        {"CREATE INDEX assets_name ON assets(name)", ""},
        {"UPDATE assets SET name = name, value = value", ""},
        {"CREATE TABLE unrelated (z); INSERT INTO unrelated VALUES (1)", ""},
        {"INSERT INTO assets (name) VALUES ('e')", changed},
        {"DELETE FROM assets WHERE name = 'a'", changed},
        {"UPDATE assets SET name = 'B' WHERE name = 'b'", changed},
        {"UPDATE assets SET value = 1.0 WHERE name = 'a'", changed},   // INTEGER 1 to REAL 1
        {"UPDATE assets SET value = '1' WHERE name = 'a'", changed},   // INTEGER 1 to TEXT "1"
        {"UPDATE assets SET value = x'01' WHERE name = 'a'", changed},
        {"DELETE FROM assets; INSERT INTO assets (id, name, value) VALUES (1,'a',1),(2,'b',2.5),(3,'c',NULL),(4,'d',x'00ff')", ""},
        {"DROP TABLE assets", missing},
    };
    int n = 0;
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        const std::string name = "guarded-" + std::to_string(n++);
        // Taken anew in each round, since accepted cases stay in the database: after the added
        // column, assets has four columns for the rest of the loop.
        const auto before = ProtectedDatabaseMigration::snapshot(db, "assets");
        const std::string statements = sql;
        EXPECT_EQ(migrate(name, {"empty_table", "assets"}, [statements](Connection& c) {
                      // The first case has no SQL and shows that a body that does nothing passes.
                      if (!statements.empty()) c.execute(statements);
                  }),
                  expected);
        if (expected.empty()) {
            // Exactly one name, because migrate() drops the record of earlier rounds first.
            EXPECT_EQ(Migrator().appliedNames(db), std::vector<std::string>{name});
        } else {
            // Rolled back and not recorded.
            EXPECT_TRUE(Migrator().appliedNames(db).empty());
            ASSERT_TRUE(db.tableExists("assets"));
            EXPECT_EQ(ProtectedDatabaseMigration::snapshot(db, "assets", before.columns), before);
        }
    }
}

TEST_F(ProtectedMigrationTest, RefusalCarriesKindAndTableThroughTheMigrator) {
    Migrator migrator;
    migrator.add("v8-protected-migration-boundary", [](Connection& c) {
        ProtectedDatabaseMigration::run(c, {"assets"}, [](Connection& c) { c.execute("DELETE FROM assets"); });
    });
    try {
        migrator.migrate(db);
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "migration was not refused";
    } catch (const MigrationError& error) {
        EXPECT_EQ(error.migration(), "v8-protected-migration-boundary");
        ASSERT_TRUE(error.cause());
        try {
            // The typed refusal travels as an exception pointer inside the MigrationError;
            // rethrowing it is how a caller gets back the kind and the table.
            std::rethrow_exception(error.cause());
        } catch (const ProtectedDatabaseMigrationError& refusal) {
            EXPECT_EQ(refusal, ProtectedDatabaseMigrationError(Kind::protectedDataChanged, "assets"));
            EXPECT_STREQ(refusal.what(), "Migration was blocked because protected data in assets changed.");
        }
    }
    EXPECT_EQ(count("assets"), 4);
    EXPECT_TRUE(Migrator().appliedNames(db).empty());
}

TEST_F(ProtectedMigrationTest, AbsentTablesAreNotVerifiedAndTheBodysOwnErrorPassesUnchanged) {
    // The table does not exist when the guard starts, so there is nothing to compare it with
    // afterwards.
    EXPECT_EQ(migrate("creates", {"later_table"}, [](Connection& c) { c.execute("CREATE TABLE later_table (a)"); }), "");
    EXPECT_EQ(migrate("nothing", {"never_table"}, [](Connection&) {}), "");

    bool bodyRan = false;
    // The call above left its own record behind; dropping it makes "throws" the first migration
    // again.
    db.execute("DROP TABLE tovrin_migrations");
    Migrator migrator;
    migrator.add("throws", [&](Connection& c) {
        ProtectedDatabaseMigration::run(c, {"assets"}, [&](Connection& c) {
            bodyRan = true;
            c.execute("DELETE FROM assets");
            // Thrown after the rows are deleted, so both a changed table and an error are at hand.
            // The body's error must win over the refusal, and the rollback must still bring the
            // four rows back.
            throw std::runtime_error("body failed on its own");
        });
    });
    try {
        migrator.migrate(db);
        FAIL();
    } catch (const MigrationError& error) {
        EXPECT_STREQ(error.what(), "body failed on its own");
        EXPECT_THROW(std::rethrow_exception(error.cause()), std::runtime_error);
    }
    EXPECT_TRUE(bodyRan);
    EXPECT_EQ(count("assets"), 4);
}

// The check after the body reads the columns listed before it, so a lost column makes the query
// itself fail. SQLite may take an unknown double-quoted name as a string literal; on empty_table,
// with no rows to differ, that would give the same digest and let the rename pass.
TEST_F(ProtectedMigrationTest, RenamedOrDroppedProtectedColumnFailsWithTheDatabaseError) {
    // An empty table too: its renamed column must not read as a constant and pass.
    const std::pair<const char*, const char*> cases[] = {
        {"assets", "ALTER TABLE assets RENAME COLUMN name TO title"},
        {"assets", "ALTER TABLE assets DROP COLUMN value"},
        {"empty_table", "ALTER TABLE empty_table RENAME COLUMN x TO w"},
    };
    for (const auto& [table, sql] : cases) {
        SCOPED_TRACE(sql);
        const auto columnsBefore = db.tableColumns(table);
        const std::string statement = sql;
        const std::vector<std::string> tables{table};
        db.execute("DROP TABLE IF EXISTS tovrin_migrations");
        Migrator migrator;
        migrator.add("alters", [&](Connection& c) {
            ProtectedDatabaseMigration::run(c, tables, [&](Connection& c) { c.execute(statement); });
        });
        try {
            migrator.migrate(db);
            // ADD_FAILURE, unlike FAIL, lets the remaining cases run.
            ADD_FAILURE() << "not refused";
        } catch (const MigrationError& error) {
            // The cause is the database's error, not a ProtectedDatabaseMigrationError.
            EXPECT_THROW(std::rethrow_exception(error.cause()), DatabaseError);
        }
        // The old column list shows that the schema change was rolled back too.
        EXPECT_EQ(db.tableColumns(table), columnsBefore);
    }
}

TEST_F(ProtectedMigrationTest, QuotedTableAndColumnNamesAreRead) {
    db.execute(R"(CREATE TABLE "we""ird" ("co""l" TEXT); INSERT INTO "we""ird" VALUES ('v');)");
    // The name is passed raw, with one quote; doubling it is needed only in SQL text. The digest
    // and the refusal's message hold the raw form as well.
    const auto snapshot = ProtectedDatabaseMigration::snapshot(db, "we\"ird");
    EXPECT_EQ(snapshot.rowCount, 1);
    EXPECT_EQ(snapshot.digest, Stream().field(1, "we\"ird").field(1, "co\"l").field(4, "v").digest());
    EXPECT_EQ(migrate("quoted", {"we\"ird"}, [](Connection& c) { c.execute(R"(UPDATE "we""ird" SET "co""l" = 'w')"); }),
              "Migration was blocked because protected data in we\"ird changed.");
}

TEST_F(ProtectedMigrationTest, CaptureTakesOneSnapshotPerExistingTable) {
    // Four names give two snapshots: the repeated assets shares one entry and the missing table
    // gets none.
    const auto snapshots = ProtectedDatabaseMigration::captureSnapshots(db, {"assets", "missing", "empty_table", "assets"});
    EXPECT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots.at("assets").rowCount, 4);
    EXPECT_EQ(snapshots.at("empty_table").rowCount, 0);
}

TEST_F(ProtectedMigrationTest, ToolRefusesAGuardedMigrationAndLeavesTheFileAsItWas) {
    db.execute("DROP TABLE IF EXISTS tovrin_migrations");
    const auto file = temp / "library.sqlite";
    auto tool = [&](const std::string& name, const std::string& sql) {
        return test::runTovrinDev({"migrate", "--db", file.string(), "--protected", "empty_table,assets", "--name", name,
                                   "--sql", sql},
                                  {}, temp.path());
    };
    const auto before = ProtectedDatabaseMigration::snapshot(db, "assets");

    // This success leaves one recorded name, which the refusals below must neither remove nor add
    // to.
    const auto passed = tool("v8-protected-migration-boundary", "CREATE INDEX assets_by_name ON assets(name)");
    ASSERT_EQ(passed.exitCode, 0) << passed.err;
    EXPECT_EQ(json::parse(passed.out).at("applied"), Json::array({"v8-protected-migration-boundary"}));

    const std::pair<const char*, const char*> refusals[] = {
        {"UPDATE assets SET value = 2 WHERE name = 'a'", "Migration was blocked because protected data in assets changed."},
        {"DROP TABLE assets", "Migration was blocked because protected table assets disappeared."},
    };
    for (const auto& [sql, text] : refusals) {
        // Both refusals use the same migration name. That works because a refused migration is not
        // recorded, so the second attempt runs its body as well.
        const auto refused = tool("v9-next", sql);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.out.empty());
        EXPECT_EQ(refused.err, std::string("tovrin-dev: ") + text + "\n");
        // Read through the fixture's own connection, which shows that the file still holds the old
        // rows after the tool has ended.
        EXPECT_EQ(ProtectedDatabaseMigration::snapshot(db, "assets"), before);
        EXPECT_EQ(Migrator().appliedNames(db), std::vector<std::string>{"v8-protected-migration-boundary"});
    }
}
