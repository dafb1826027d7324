/*
 * Runs a Migrator against real SQLite files in temporary folders and checks what ran, what was
 * recorded and what a failure left behind. The fixture's migration bodies leave two traces: a
 * counter in memory, which survives a rollback, and a row in the log table, which is rolled back
 * with its transaction. Comparing the two with the migrator's own record separates "ran" from
 * "committed". A derived fixture adds a parent and child table to test how migrations treat
 * foreign keys.
 */
#include "Tovrin/database/database.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace tovrin {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

class DatabaseMigrator : public ::testing::Test {
protected:
    // Each call gives a new connection to the same file, so a test can reopen the database or hold
    // two connections at once.
    Connection open() { return Connection::open(dir.file("m.sqlite")); }

    // A migration that logs its name in a table, so order and re-runs show.
    std::function<void(Connection&)> logging(const std::string& name) {
        // The name is copied because the caller's string may be gone when the body runs. The
        // captured fixture pointer means the migrator must not outlive the test.
        return [this, name](Connection& db) {
            ++runs[name];
            db.execute("CREATE TABLE IF NOT EXISTS log (name TEXT)");
            db.prepare("INSERT INTO log VALUES (?)").bind(1, name).step();
        };
    }
    Migrator migrator(const Names& names) {
        Migrator m;
        for (const std::string& name : names) m.add(name, logging(name));
        return m;
    }
    static Names logged(Connection& db) {
        Names out;
        // Without this check the query would fail on a database where no logging body has
        // committed.
        if (!db.tableExists("log")) return out;
        // Rows are only ever added to log, so rowid order is the order in which the bodies ran.
        Statement s = db.prepare("SELECT name FROM log ORDER BY rowid");
        while (s.step()) out.push_back(s.columnText(0));
        return out;
    }

    TempDir dir;
    std::map<std::string, int> runs;
};

TEST_F(DatabaseMigrator, RunsInOrderRecordsAndSkipsWhatRan) {
    {
        Connection db = open();
        // Asking for the applied names is valid before the first migrate and gives an empty list.
        EXPECT_EQ(migrator({"v1", "v2"}).appliedNames(db), Names{});
        EXPECT_EQ(migrator({"v1", "v2"}).migrate(db), (Names{"v1", "v2"}));
    }
    // Reopened from the file, a longer list runs only what is new, and a
    // second pass is a no-op.
    Connection db = open();
    const Migrator later = migrator({"v1", "v2", "v3-add-index", "v4"});
    EXPECT_EQ(later.migrate(db), (Names{"v3-add-index", "v4"}));
    EXPECT_EQ(later.migrate(db), Names{});
    EXPECT_EQ(later.appliedNames(db), (Names{"v1", "v2", "v3-add-index", "v4"}));
    EXPECT_EQ(logged(db), (Names{"v1", "v2", "v3-add-index", "v4"}));
    // The counters are shared by both migrators of this test: v1 and v2 were counted in the first
    // block, v3-add-index and v4 by the longer list. A re-run would show as 2.
    for (const auto& [name, count] : runs) EXPECT_EQ(count, 1) << name;

    Statement at = db.prepare("SELECT applied_at FROM tovrin_migrations WHERE name = 'v1'");
    ASSERT_TRUE(at.step());
    // The time itself varies, so only its length is compared: 23 characters, a date, a space and a
    // time with milliseconds.
    EXPECT_EQ(at.columnText(0).size(), std::string("2026-01-01 00:00:00.000").size());
}

TEST_F(DatabaseMigrator, FailedMigrationIsRolledBackAndNotRecorded) {
    struct Case {
        const char* name;
        std::function<void(Connection&)> fail;
        std::string message;
    };
    // Each body fails in its own way. The thrown 42 is no std::exception and has no text, so a
    // fixed message is expected for it. The COMMIT case makes v2's earlier writes permanent, which
    // no rollback can undo.
    const Case cases[] = {
        {"own error", [](Connection&) { throw std::runtime_error("body refused"); }, "body refused"},
        {"database error", [](Connection& db) { db.execute("INSERT INTO nowhere VALUES (1)"); }, "no such table: nowhere"},
        {"unknown throw", [](Connection&) { throw 42; }, "the migration failed with an unknown error"},
        {"ends its transaction", [](Connection& db) { db.execute("COMMIT"); }, "the migration ended its own transaction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own database, because v1 would already be recorded in a shared one.
        TempDir fresh;
        Connection db = Connection::open(fresh.file("f.sqlite"));
        Migrator failing;
        failing.add("v1", logging("v1"));
        failing.add("v2", [&](Connection& conn) {
            // The body writes before it fails, so that the rollback has something to undo.
            conn.execute("CREATE TABLE partial (x); INSERT INTO log VALUES ('v2')");
            c.fail(conn);
        });
        failing.add("v3", logging("v3"));
        try {
            failing.migrate(db);
            ADD_FAILURE() << "reported success";
        } catch (const MigrationError& error) {
            EXPECT_EQ(error.kind(), MigrationError::Kind::migrationFailed);
            EXPECT_EQ(error.migration(), "v2");
            EXPECT_EQ(error.what(), c.message);
            EXPECT_TRUE(error.cause());
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(failing.appliedNames(db), Names{"v1"});
        // After the COMMIT case the partial table and the 'v2' log row are still there, so these
        // two checks hold only for the other cases.
        if (std::string(c.name) != "ends its transaction") {
            EXPECT_FALSE(db.tableExists("partial"));
            EXPECT_EQ(logged(db), Names{"v1"});
        }

        // Mended, the same database continues from the failed migration.
        Migrator mended = migrator({"v1", "v2", "v3"});
        if (db.tableExists("partial")) db.execute("DROP TABLE partial");
        EXPECT_EQ(mended.migrate(db), (Names{"v2", "v3"}));
        // The log is not compared here: after the COMMIT case it holds v1, v2, v2, v3, the first
        // v2 coming from the failed body.
        EXPECT_EQ(mended.appliedNames(db), (Names{"v1", "v2", "v3"}));
    }
}

TEST_F(DatabaseMigrator, TheCauseKeepsTheBodysErrorType) {
    Connection db = open();
    Migrator m;
    // One INSERT gives two rows the id 1, so the second breaks the primary key.
    m.add("v1", [](Connection& conn) { conn.execute("CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1), (1)"); });
    try {
        m.migrate(db);
        ADD_FAILURE() << "reported success";
    } catch (const MigrationError& error) {
        try {
            // A cause of any other type passes both handlers and fails the test as an uncaught
            // exception.
            std::rethrow_exception(error.cause());
        } catch (const DatabaseError& cause) {
            EXPECT_EQ(cause.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
            EXPECT_STREQ(error.what(), cause.what());
        }
    }
}

TEST_F(DatabaseMigrator, RefusesADatabaseWithUnknownRecordedMigrations) {
    {
        Connection db = open();
        migrator({"v1", "v2", "v3"}).migrate(db);
    }
    // Drops the counts from the setup run, so that an empty map later proves that no body was
    // called.
    runs.clear();
    Connection db = open();
    const Migrator older = migrator({"v1", "v2", "v2b"});
    try {
        older.migrate(db);
        ADD_FAILURE() << "accepted a database from a newer version";
    } catch (const MigrationError& error) {
        EXPECT_EQ(error.kind(), MigrationError::Kind::unknownRecordedMigration);
        EXPECT_EQ(error.migration(), "v3");
        // The refusal comes from comparing names, not from a body that threw, so there is no cause
        // to carry.
        EXPECT_FALSE(error.cause());
    }
    EXPECT_TRUE(runs.empty());  // nothing ran, v2b included
    EXPECT_EQ(older.appliedNames(db), (Names{"v1", "v2", "v3"}));
}

TEST_F(DatabaseMigrator, RunsInsideACallersTransaction) {
    Connection db = open();
    const Migrator m = migrator({"v1", "v2"});
    // The throw comes after migrate has returned, so both migrations have finished and only the
    // outer rollback can undo them, records included.
    EXPECT_THROW(db.transaction([&] {
        EXPECT_EQ(m.migrate(db), (Names{"v1", "v2"}));
        throw std::runtime_error("caller aborts");
    }),
                 std::runtime_error);
    EXPECT_EQ(m.appliedNames(db), Names{});
    EXPECT_FALSE(db.tableExists("log"));

    // The rollback removed the records, so v1 and v2 are pending again and run a second time.
    db.transaction([&] { m.migrate(db); });
    EXPECT_EQ(m.appliedNames(db), (Names{"v1", "v2"}));
}

TEST_F(DatabaseMigrator, MigrationsAppliedMeanwhileByAnotherConnectionAreSkipped) {
    Connection first = open();
    Connection second = open();
    const Migrator m = migrator({"v1"});
    Migrator racing;
    racing.add("v1", [](Connection&) { ADD_FAILURE() << "ran twice"; });

    // Let the first connection migrate just as the second begins v1's
    // transaction, after it has read what is pending.
    struct Race {
        Connection* first;
        const Migrator* migrator;
        bool done = false;
    } race{&first, &m};
    // SQLite calls this hook as a statement starts, before BEGIN IMMEDIATE has taken the write
    // lock, so the first connection can still write and commit.
    sqlite3_trace_v2(
        second.nativeHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* sql) -> int {
            auto* r = static_cast<Race*>(context);
            // The match is on the exact statement text. If the migrator began its transaction with
            // other words, the race would not happen, and the check of race.done below would
            // report it.
            if (!r->done && std::string_view(static_cast<const char*>(sql)) == "BEGIN IMMEDIATE") {
                r->done = true;
                // An exception must not unwind through SQLite's C frames, so it is turned into a
                // test failure here.
                try {
                    r->migrator->migrate(*r->first);
                } catch (...) {
                    ADD_FAILURE() << "first migration failed";
                }
            }
            return 0;
        },
        &race);
    // The result lists only what this call ran itself, so v1 is missing from it although it is
    // applied.
    EXPECT_EQ(racing.migrate(second), Names{});
    EXPECT_TRUE(race.done);
    EXPECT_EQ(logged(second), Names{"v1"});
    EXPECT_EQ(racing.appliedNames(second), Names{"v1"});
}

TEST_F(DatabaseMigrator, RecordTableAndNamesAreValidated) {
    Connection db = open();
    // The space and the double quotes make the name valid only as a quoted identifier with its
    // inner quotes doubled.
    Migrator custom("odd \"record\"");
    custom.add("v1", logging("v1"));
    EXPECT_EQ(custom.migrate(db), Names{"v1"});
    EXPECT_TRUE(db.tableExists("odd \"record\""));
    EXPECT_FALSE(db.tableExists("tovrin_migrations"));

    Migrator m;
    m.add("v1", logging("v1"));
    EXPECT_THROW(m.add("v1", logging("v1")), std::invalid_argument);
    EXPECT_THROW(m.add("", logging("x")), std::invalid_argument);
    EXPECT_THROW(m.add("v2", nullptr), std::invalid_argument);
}

// Foreign keys during migrations: enforcement is suspended so that a table
// can be rebuilt under its references, and the whole database is checked
// before each migration commits.
class DatabaseMigratorForeignKeys : public DatabaseMigrator {
protected:
    void SetUp() override {
        Connection db = open();
        db.execute(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL"
            " REFERENCES parent(id) ON DELETE CASCADE);"
            "INSERT INTO parent VALUES (1, 'a'), (2, 'b');"
            "INSERT INTO child VALUES (10, 1), (11, 2);");
    }
    static std::int64_t count(Connection& db, const std::string& table) {
        // A table name cannot be a bound parameter, so it is joined into the text.
        Statement s = db.prepare("SELECT count(*) FROM " + table);
        s.step();
        return s.columnInt64(0);
    }
    static bool enforced(Connection& db) {
        Statement s = db.prepare("PRAGMA foreign_keys");
        return s.step() && s.columnInt64(0) == 1;
    }
};

TEST_F(DatabaseMigratorForeignKeys, RebuildingAReferencedTableKeepsItsChildren) {
    Connection db = open();
    // If enforcement were already off, the rebuild would succeed without being suspended and the
    // test would prove nothing.
    ASSERT_TRUE(enforced(db));
    Migrator m;
    // With enforcement on, DROP TABLE parent would cascade into child.
    m.add("v1-rebuild-parent", [](Connection& c) {
        // The rows are copied before the drop, and the rename brings back the name that child
        // refers to.
        c.execute(
            "CREATE TABLE parent_new (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
            "INSERT INTO parent_new SELECT id, name FROM parent;"
            "DROP TABLE parent;"
            "ALTER TABLE parent_new RENAME TO parent;");
    });
    EXPECT_EQ(m.migrate(db), Names{"v1-rebuild-parent"});
    EXPECT_EQ(count(db, "child"), 2);
    EXPECT_TRUE(enforced(db));
    // Enforcement is really back: a dangling insert is refused again.
    EXPECT_THROW(db.execute("INSERT INTO child VALUES (12, 99)"), DatabaseError);
}

TEST_F(DatabaseMigratorForeignKeys, AViolationFailsThatMigrationOnly) {
    struct Case {
        const char* label;
        const char* sql;  // the second migration's body
        bool fails;
    };
    // Enforcement is suspended while a body runs, so deleting parent 2 does not cascade and leaves
    // child 11 dangling. Only the state at the end of the body counts: child 12 may come before
    // its parent 99.
    const Case cases[] = {
        {"dangling insert", "INSERT INTO child VALUES (12, 99)", true},
        {"parent deleted under its child", "DELETE FROM parent WHERE id = 2", true},
        {"child re-pointed at a missing parent", "UPDATE child SET parent_id = 7 WHERE id = 10", true},
        {"parent and child removed together", "DELETE FROM child WHERE id = 11; DELETE FROM parent WHERE id = 2", false},
        {"violation repaired before commit", "INSERT INTO child VALUES (12, 99); INSERT INTO parent VALUES (99, 'z')", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir fresh;
        Connection db = Connection::open(fresh.file("fk.sqlite"));
        db.execute(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL"
            " REFERENCES parent(id) ON DELETE CASCADE);"
            "INSERT INTO parent VALUES (1, 'a'), (2, 'b');"
            "INSERT INTO child VALUES (10, 1), (11, 2);");
        Migrator m;
        m.add("v1", logging("v1"));
        const std::string sql = c.sql;
        m.add("v2", [sql](Connection& conn) { conn.execute(sql); });
        m.add("v3", logging("v3"));
        if (!c.fails) {
            EXPECT_EQ(m.migrate(db), (Names{"v1", "v2", "v3"}));
            continue;
        }
        try {
            m.migrate(db);
            ADD_FAILURE() << "the violation was committed";
        } catch (const MigrationError& error) {
            EXPECT_EQ(error.kind(), MigrationError::Kind::migrationFailed);
            EXPECT_EQ(error.migration(), "v2");
            try {
                std::rethrow_exception(error.cause());
            } catch (const DatabaseError& cause) {
                EXPECT_EQ(cause.code(), SQLITE_CONSTRAINT);
                EXPECT_EQ(cause.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
            }
        }
        // v1 committed, v2 left no trace, v3 never ran; enforcement is back on.
        EXPECT_EQ(m.appliedNames(db), Names{"v1"});
        EXPECT_EQ(logged(db), Names{"v1"});
        // Without the rollback the dangling insert would leave 3 children and the delete 1 parent.
        // The re-pointed child would not change either count.
        EXPECT_EQ(count(db, "parent"), 2);
        EXPECT_EQ(count(db, "child"), 2);
        EXPECT_TRUE(enforced(db));
    }
}

TEST_F(DatabaseMigratorForeignKeys, AConnectionWithoutEnforcementStaysWithout) {
    Connection db = open();
    db.execute("PRAGMA foreign_keys = OFF");
    Migrator m;
    m.add("v1", logging("v1"));
    EXPECT_EQ(m.migrate(db), Names{"v1"});
    // The migrator has to restore the setting it found, not simply switch enforcement on.
    EXPECT_FALSE(enforced(db));
}

TEST_F(DatabaseMigratorForeignKeys, InsideACallersTransactionTheCheckStillRuns) {
    Connection db = open();
    Migrator m;
    m.add("v1", [](Connection& c) { c.execute("INSERT INTO child VALUES (12, 99)"); });
    db.execute("PRAGMA foreign_keys = OFF");  // so the insert itself is not refused
    EXPECT_THROW(db.transaction([&] { m.migrate(db); }), MigrationError);
    EXPECT_EQ(count(db, "child"), 2);
    EXPECT_EQ(m.appliedNames(db), Names{});
}

}  // namespace
}  // namespace tovrin
