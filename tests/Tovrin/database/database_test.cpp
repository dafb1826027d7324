/*
 * Pins down the behaviour of a thin C++ layer over SQLite, from opening a connection to nested
 * transactions. A connection applies its options and preparation hook on opening, hands out
 * statements that are prepared afresh or lent from a small cache, and turns SQLite failures into
 * exceptions carrying the result codes. Statements go through bind, step and column reads, and
 * need a reset before they are bound again. Transactions wrap a callback, commit when it returns
 * and roll back when it throws, with inner scopes becoming savepoints. The tests use real files in
 * temporary folders, since the write-ahead log, locking and read-only access depend on them.
 */
#include "Tovrin/database/database.h"
#include "Tovrin/database/busy_wait.h"

#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace tovrin {
namespace {

using test::TempDir;
using ::testing::HasSubstr;

// Returns the first column of the first row as an owned string, so the result outlives the local
// statement. If there is no row, the expectation fails with the SQL as its label and the column
// read then throws, because there is no current row.
std::string queryText(Connection& db, std::string_view sql) {
    Statement s = db.prepare(sql);
    EXPECT_TRUE(s.step()) << sql;
    return s.columnText(0);
}

std::int64_t queryInt(Connection& db, std::string_view sql) {
    Statement s = db.prepare(sql);
    EXPECT_TRUE(s.step()) << sql;
    return s.columnInt64(0);
}

class DatabaseConnection : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it has to be declared after it.
    std::filesystem::path file = dir.file("test.sqlite");
};

TEST_F(DatabaseConnection, OpensWithTheRequestedPragmasInForce) {
    struct Case {
        bool wal;
        bool foreignKeys;
        int busyTimeoutMs;
        const char* journalMode;
    };
    const Case cases[] = {
        {true, true, 5000, "wal"},
        {true, false, 1234, "wal"},
        {false, true, 0, "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.journalMode + std::string(" fk=") + std::to_string(c.foreignKeys));
        // Each case needs its own file because WAL mode is stored in the database itself. On a
        // shared file the last case would inherit "wal" from the earlier ones instead of showing
        // SQLite's default, "delete".
        TempDir fresh;
        DatabaseOptions options;
        options.walJournal = c.wal;
        options.foreignKeys = c.foreignKeys;
        options.busyTimeoutMs = c.busyTimeoutMs;
        Connection db = Connection::open(fresh.file("p.sqlite"), options);
        EXPECT_EQ(queryText(db, "PRAGMA journal_mode"), c.journalMode);
        EXPECT_EQ(queryInt(db, "PRAGMA foreign_keys"), c.foreignKeys ? 1 : 0);
        EXPECT_EQ(queryInt(db, "PRAGMA busy_timeout"), c.busyTimeoutMs);
        EXPECT_EQ(db.path(), fresh.file("p.sqlite"));
        EXPECT_FALSE(db.isReadOnly());
    }
}

TEST_F(DatabaseConnection, ErrorsCarrySqliteCodesAndMessage) {
    Connection db = Connection::open(file);
    // The one items row refers to parent 1. That gives the later cases a name to collide with and
    // a parent that cannot be deleted.
    db.execute(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, n INTEGER CHECK (n >= 0),"
        " parent INTEGER REFERENCES parent(id));"
        "INSERT INTO parent VALUES (1);"
        "INSERT INTO items (name, n, parent) VALUES ('a', 1, 1);");
    struct Case {
        const char* sql;
        int code;
        int extendedCode;
        const char* message;
    };
    // The extended code carries the primary code in its low byte: SQLITE_CONSTRAINT_UNIQUE is
    // 2067, or 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. Errors without a finer code report the
    // same value twice. The foreign key rows depend on enforcement being on with default options.
    const Case cases[] = {
        {"SELEC 1", SQLITE_ERROR, SQLITE_ERROR, "near \"SELEC\": syntax error"},
        {"SELECT * FROM missing", SQLITE_ERROR, SQLITE_ERROR, "no such table: missing"},
        {"INSERT INTO items (name) VALUES ('a')", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: items.name"},
        {"INSERT INTO items (name) VALUES (NULL)", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: items.name"},
        {"INSERT INTO items (name, n) VALUES ('b', -1)", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: n >= 0"},
        {"INSERT INTO items (name, parent) VALUES ('c', 99)", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
        {"DELETE FROM parent", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.execute(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.extendedCode(), c.extendedCode);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Both tables still hold their single starting row, so none of the refused statements left a
    // partial change.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM items"), 1);
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM parent"), 1);
}

TEST_F(DatabaseConnection, OpenFailuresAreReported) {
    DatabaseOptions noCreate;
    noCreate.create = false;
    try {
        Connection::open(dir.file("absent.sqlite"), noCreate);
        ADD_FAILURE() << "opened a missing file without create";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
    }
    // Refusing to create has to leave no empty file behind, or the next open would succeed on a
    // blank database.
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent.sqlite")));

    // Default options create a missing file but not the folders above it.
    EXPECT_THROW(Connection::open(dir.file("no/such/folder/x.sqlite")), DatabaseError);

    {
        // The scope closes the writing connection, leaving a finished file with table t for the
        // read-only open below.
        Connection db = Connection::open(file);
        db.execute("CREATE TABLE t (x)");
    }
    DatabaseOptions readOnly;
    readOnly.readOnly = true;
    Connection db = Connection::open(file, readOnly);
    EXPECT_TRUE(db.isReadOnly());
    try {
        db.execute("INSERT INTO t VALUES (1)");
        ADD_FAILURE() << "wrote through a read-only connection";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY);
    }
}

TEST_F(DatabaseConnection, PathsStartingWithFileAreNotReadAsUris) {
    const auto previous = std::filesystem::current_path();
    // The name passed to open has to begin with "file:", which an absolute path cannot, so the
    // test works relative to the temporary folder. The working directory belongs to the whole
    // process and is put back afterwards.
    std::filesystem::current_path(dir.path());
    {
        Connection db = Connection::open("file:plain.sqlite?mode=memory");
        db.execute("CREATE TABLE t (x)");
    }
    std::filesystem::current_path(previous);
    // Read as a URI, the name would ask for an in-memory database and leave nothing on disk. A
    // file whose literal name includes the question mark and the rest shows that the path was
    // taken as it stands.
    EXPECT_TRUE(std::filesystem::exists(dir.file("file:plain.sqlite?mode=memory")));
}

TEST_F(DatabaseConnection, PreparationHookRunsFirstAndItsFailureClosesTheOpen) {
    int calls = 0;
    std::int64_t foreignKeysSeenByHook = -1;
    DatabaseOptions options;
    options.prepare = [&](Connection& c) {
        ++calls;
        foreignKeysSeenByHook = queryInt(c, "PRAGMA foreign_keys");
        // What an extension does: register on the native handle.
        sqlite3_create_function(
            c.nativeHandle(), "answer", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, 42); }, nullptr, nullptr);
    };
    Connection first = Connection::open(file, options);
    Connection second = Connection::open(file, options);
    Connection memory = Connection::openInMemory(options);
    // Two file opens and one in-memory open each call the hook once.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(foreignKeysSeenByHook, 0);  // before the layer's own pragmas
    // Functions belong to the connection they were registered on, so the second connection can
    // answer only because the hook ran for it too.
    EXPECT_EQ(queryInt(second, "SELECT answer()"), 42);
    EXPECT_EQ(queryInt(memory, "SELECT answer()"), 42);

    DatabaseOptions failing;
    failing.prepare = [](Connection&) { throw std::runtime_error("extension refused"); };
    // The inner handler checks the message and rethrows, so the outer check still sees the type.
    // Together they show that the hook's own exception leaves open() without being wrapped in a
    // DatabaseError.
    EXPECT_THROW(
        {
            try {
                Connection::open(dir.file("other.sqlite"), failing);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "extension refused");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(DatabaseConnection, BusySurfacesAfterTheTimeout) {
    Connection holder = Connection::open(file);
    // BEGIN IMMEDIATE takes the write lock at once, and the missing COMMIT keeps it until the end
    // of the test, with row 1 still uncommitted.
    holder.execute("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);");

    DatabaseOptions impatient;
    impatient.busyTimeoutMs = 100;
    Connection other = Connection::open(file, impatient);
    const auto start = std::chrono::steady_clock::now();
    try {
        other.transaction([&] { other.execute("INSERT INTO t VALUES (2)"); });
        ADD_FAILURE() << "took the write lock from an open transaction";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_BUSY);
    }
    // The lower bound sits 10 ms under the 100 ms timeout. It shows that the connection did wait
    // before reporting busy.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    // The lock was refused while the transaction was starting or at its first write; either way
    // nothing may stay open on this connection.
    EXPECT_FALSE(other.inTransaction());
    EXPECT_THROW(other.execute("INSERT INTO t VALUES (3)"), DatabaseError);

    // Readers are not blocked by the writer under WAL, and see only committed rows.
    EXPECT_EQ(queryInt(other, "SELECT count(*) FROM t"), 0);
    holder.execute("COMMIT");
    // Just the holder's row is there: the attempts to insert 2 and 3 both failed and were not
    // queued.
    EXPECT_EQ(queryInt(other, "SELECT count(*) FROM t"), 1);
}

TEST_F(DatabaseConnection, AnObservedWaitIsReportedAndKeepsItsTimeout) {
    // The holder lets go of its lock on the waiter's given attempt (never when -1).
    struct Releasing final : BusyWaitObserver {
        Connection* holder = nullptr;
        int releaseOnAttempt = -1;
        int waits = 0;
        // Called from within the waiting connection's busy handling, on the same thread, so it can
        // commit on the holder while the other call is still blocked. It is noexcept: an exception
        // from that COMMIT would terminate the program.
        void waiting(int attempt) noexcept override {
            ++waits;
            if (attempt == releaseOnAttempt) holder->execute("COMMIT");
        }
    };
    // The first value never matches an attempt, so that round runs into the timeout. The other two
    // release the lock on the first and on the fourth wait.
    for (const int releaseOnAttempt : {-1, 0, 3}) {
        SCOPED_TRACE(releaseOnAttempt);
        // A new file for each round, since each creates table t. Adding 1 turns -1, 0 and 3 into
        // the suffixes 0, 1 and 4.
        const auto observed = dir.file("observed" + std::to_string(releaseOnAttempt + 1) + ".sqlite");
        Connection holder = Connection::open(observed);
        holder.execute("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);");
        Releasing observer;
        observer.holder = &holder;
        observer.releaseOnAttempt = releaseOnAttempt;
        // Has to be in place before the blocked statement runs. It is declared after the observer
        // it refers to, so it is destroyed first.
        ScopedBusyWaitObserver observing(observer);
        DatabaseOptions impatient;
        impatient.busyTimeoutMs = 100;
        Connection other = Connection::open(observed, impatient);
        const auto start = std::chrono::steady_clock::now();
        if (releaseOnAttempt < 0) {
            try {
                other.execute("BEGIN IMMEDIATE");
                ADD_FAILURE() << "took the write lock from an open transaction";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.code(), SQLITE_BUSY);
            }
            // SQLite's back-off: waits of 1, 2, 5, 10, 15, 20, 25 and the 22 ms left of 100.
            EXPECT_EQ(observer.waits, 8);
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
            holder.execute("COMMIT");
        } else {
            other.transaction([&] { other.execute("INSERT INTO t VALUES (2)"); });
            // Attempts count from 0. Releasing on attempt 3 means calls with 0, 1, 2 and 3, so
            // four waits.
            EXPECT_EQ(observer.waits, releaseOnAttempt + 1);
            // One row from the holder's commit and one from the transaction that was waiting for
            // it.
            EXPECT_EQ(queryInt(other, "SELECT count(*) FROM t"), 2);
        }
    }
}

TEST_F(DatabaseConnection, SchemaQuestions) {
    Connection db = Connection::open(file);
    db.execute("CREATE TABLE " + quoteIdentifier("odd\"name") + " (" + quoteIdentifier("a\"b") + " TEXT, c INTEGER);"
               "CREATE VIRTUAL TABLE notes USING fts5(title, body);"
               "CREATE VIEW v AS SELECT 1 AS one;");
    // A quote inside the name is doubled and the whole is wrapped in quotes; left single, it would
    // end the identifier early.
    EXPECT_EQ(quoteIdentifier("odd\"name"), "\"odd\"\"name\"");
    EXPECT_EQ(quoteIdentifier(""), "\"\"");

    struct Case {
        const char* table;
        bool exists;
        std::vector<std::string> columns;
    };
    // Table names match without regard to case, and the tables fts5 keeps for its own storage
    // count as tables too. The two questions differ for a view: it is not a table, yet its columns
    // are listed. A missing name gives an empty list, not an error.
    const Case cases[] = {
        {"odd\"name", true, {"a\"b", "c"}},
        {"ODD\"NAME", true, {"a\"b", "c"}},
        {"notes", true, {"title", "body"}},
        {"notes_content", true, {"id", "c0", "c1"}},
        {"missing", false, {}},
        {"v", false, {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(db.tableExists(c.table), c.exists);
        EXPECT_EQ(db.tableColumns(c.table), c.columns);
    }
}

// ---- Statements -------------------------------------------------------------

class DatabaseStatement : public ::testing::Test {
protected:
    // Column x is declared without a type, so SQLite converts nothing on insert and typeof(x)
    // reports the type that was bound.
    void SetUp() override { db.execute("CREATE TABLE v (x)"); }
    TempDir dir;
    // Declared after dir, so the connection closes before the temporary folder goes away.
    Connection db = Connection::open(dir.file("s.sqlite"));
};

TEST_F(DatabaseStatement, BindsAndReadsEveryTypeThroughAFile) {
    // The explicit length keeps the zero byte and the b after it; built from the literal alone,
    // the string would end at "a".
    const std::string withNul("a\0b", 3);
    const std::vector<std::uint8_t> bytes = {0x00, 0xff, 0x10, 0x00};
    struct Case {
        const char* name;
        std::function<void(Statement&)> bind;
        ColumnType type;
        const char* typeofName;
        std::function<void(const Statement&)> check;
    };
    // Each row gives a way to bind a value, the type SQLite should report for it, and a check run
    // on the value after it has been stored and selected again. Binding and reading are thus
    // tested as a round trip.
    const Case cases[] = {
        {"int64 max", [](Statement& s) { s.bind(1, std::numeric_limits<std::int64_t>::max()); }, ColumnType::integer, "integer",
         [](const Statement& s) { EXPECT_EQ(s.columnInt64(0), std::numeric_limits<std::int64_t>::max()); }},
        {"int64 min", [](Statement& s) { s.bind(1, std::numeric_limits<std::int64_t>::min()); }, ColumnType::integer, "integer",
         [](const Statement& s) { EXPECT_EQ(s.columnInt64(0), std::numeric_limits<std::int64_t>::min()); }},
        {"int", [](Statement& s) { s.bind(1, -7); }, ColumnType::integer, "integer",
         [](const Statement& s) {
             EXPECT_EQ(s.columnOptionalInt64(0), std::optional<std::int64_t>(-7));
             EXPECT_EQ(s.columnTextView(0), "-7");  // converted as columnText converts
         }},
        {"double", [](Statement& s) { s.bind(1, 0.1); }, ColumnType::real, "real",
         [](const Statement& s) {
             EXPECT_EQ(s.columnDouble(0), 0.1);
             EXPECT_EQ(s.columnOptionalDouble(0), std::optional<double>(0.1));
         }},
        {"text utf8", [](Statement& s) { s.bind(1, "Grüße 🎞"); }, ColumnType::text, "text",
         [](const Statement& s) {
             EXPECT_EQ(s.columnText(0), "Grüße 🎞");
             EXPECT_EQ(s.columnTextView(0), "Grüße 🎞");
         }},
        {"text with nul", [&](Statement& s) { s.bind(1, std::string_view(withNul)); }, ColumnType::text, "text",
         [&](const Statement& s) {
             EXPECT_EQ(s.columnText(0), withNul);
             EXPECT_EQ(s.columnTextView(0), withNul);
             EXPECT_EQ(s.columnOptionalTextView(0), std::optional<std::string_view>(withNul));
         }},
        {"empty text is not null", [](Statement& s) { s.bind(1, std::string_view()); }, ColumnType::text, "text",
         [](const Statement& s) {
             // A default string_view has a null data pointer, and SQLite's own bind call treats a
             // null pointer as NULL. The layer has to keep empty apart from absent; the empty blob
             // below, bound from nullptr with length 0, follows the same rule.
             EXPECT_EQ(s.columnOptionalText(0), std::optional<std::string>(""));
             EXPECT_EQ(s.columnOptionalTextView(0), std::optional<std::string_view>(""));
         }},
        {"blob", [&](Statement& s) { s.bind(1, bytes); }, ColumnType::blob, "blob",
         [&](const Statement& s) { EXPECT_EQ(s.columnBlob(0), bytes); }},
        {"empty blob is not null", [](Statement& s) { s.bindBlob(1, nullptr, 0); }, ColumnType::blob, "blob",
         [](const Statement& s) { EXPECT_EQ(s.columnOptionalBlob(0), std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{})); }},
        {"null", [](Statement& s) { s.bindNull(1); }, ColumnType::null, "null",
         [](const Statement& s) {
             // On NULL the optional readers return nullopt while the plain ones fall back to zero
             // or an empty string. A caller that must tell NULL from 0 needs the optional form or
             // isNull().
             EXPECT_TRUE(s.isNull(0));
             EXPECT_EQ(s.columnOptionalInt64(0), std::nullopt);
             EXPECT_EQ(s.columnOptionalDouble(0), std::nullopt);
             EXPECT_EQ(s.columnOptionalText(0), std::nullopt);
             EXPECT_EQ(s.columnOptionalBlob(0), std::nullopt);
             EXPECT_EQ(s.columnInt64(0), 0);
             EXPECT_EQ(s.columnText(0), "");
             EXPECT_EQ(s.columnOptionalTextView(0), std::nullopt);
             EXPECT_EQ(s.columnTextView(0), "");
         }},
        {"absent optional", [](Statement& s) { s.bind(1, std::optional<std::string>()); }, ColumnType::null, "null",
         [](const Statement& s) { EXPECT_EQ(s.columnOptionalText(0), std::nullopt); }},
        {"present optional", [](Statement& s) { s.bind(1, std::optional<std::int64_t>(5)); }, ColumnType::integer, "integer",
         [](const Statement& s) { EXPECT_EQ(s.columnInt64(0), 5); }},
        {"std::string", [](Statement& s) { s.bind(1, std::string("owned")); }, ColumnType::text, "text",
         [](const Statement& s) { EXPECT_EQ(s.columnText(0), "owned"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied for each case, so the select below finds exactly the row just
        // inserted.
        db.execute("DELETE FROM v");
        Statement insert = db.prepare("INSERT INTO v (x) VALUES (?)");
        c.bind(insert);
        // step() returns true when there is a row to read. An insert has none, so false here means
        // it finished, and failures arrive as exceptions.
        EXPECT_FALSE(insert.step());
        EXPECT_EQ(db.changes(), 1);

        Statement select = db.prepare("SELECT x, typeof(x) AS kind FROM v");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.columnType(0), c.type);
        EXPECT_EQ(select.columnText(1), c.typeofName);
        c.check(select);
        EXPECT_EQ(select.columnCount(), 2);
        EXPECT_EQ(select.columnName(1), "kind");
        EXPECT_FALSE(select.step());
    }
}

// A row's values read without per-value checks convert as the checked readers
// do, and there are none to read without a current row.
TEST_F(DatabaseStatement, RowValuesReadTheCurrentRowAsTheCheckedReadersDo) {
    const std::string withNul("a\0b", 3);
    // The columns are an integer, a real, a text with a zero byte, NULL and a text that looks like
    // a number. The loop below reads each of them as every type, so conversions are compared as
    // well, such as 42 as text or '7' as an integer.
    Statement s = db.prepare("SELECT 42, 0.5, ?1, NULL, '7'");
    s.bind(1, std::string_view(withNul));
    // Having no current row is reported as nullopt, so the test for a row is made once here and
    // not at each value.
    EXPECT_EQ(RowValues::of(s), std::nullopt) << "before the first step";
    ASSERT_TRUE(s.step());
    const auto row = RowValues::of(s);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->width(), 5);
    for (int column = 0; column < row->width(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(row->integer(column), s.columnInt64(column));
        EXPECT_EQ(row->real(column), s.columnDouble(column));
        EXPECT_EQ(row->optionalReal(column), s.columnOptionalDouble(column));
        EXPECT_EQ(row->text(column), s.columnTextView(column));
        EXPECT_EQ(row->optionalText(column), s.columnOptionalTextView(column));
    }
    EXPECT_EQ(row->text(2), withNul);
    EXPECT_EQ(row->optionalText(3), std::nullopt);
    EXPECT_EQ(row->optionalReal(3), std::nullopt);
    EXPECT_FALSE(s.step());
    EXPECT_EQ(RowValues::of(s), std::nullopt) << "after the last row";
    // After finalizing there is no statement left to ask, and the result is still nullopt rather
    // than an error.
    s.finalize();
    EXPECT_EQ(RowValues::of(s), std::nullopt) << "finalized";
}

TEST_F(DatabaseStatement, NamedParametersResetAndRebinding) {
    Statement insert = db.prepare("INSERT INTO v (x) VALUES (:value)");
    // Parameter positions start at 1, which leaves 0 free to mean that the name does not occur in
    // the statement.
    const int index = insert.parameterIndex(":value");
    ASSERT_EQ(index, 1);
    EXPECT_EQ(insert.parameterIndex(":absent"), 0);
    for (std::int64_t i = 1; i <= 3; ++i) {
        insert.bind(index, i);
        EXPECT_FALSE(insert.step());
        EXPECT_EQ(db.lastInsertRowId(), i);
        // Needed before the next bind, since SQLite refuses to bind on a statement that has been
        // stepped and not reset.
        insert.reset();
    }
    insert.clearBindings();
    EXPECT_FALSE(insert.step());  // cleared parameters are NULL
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM v WHERE x IS NULL"), 1);
    // The rows are 1, 2, 3 and NULL; sum() skips the NULL, giving 6.
    EXPECT_EQ(queryInt(db, "SELECT sum(x) FROM v"), 6);
}

TEST_F(DatabaseStatement, FailedStepResetsSoTheStatementCanBeReused) {
    db.execute("CREATE TABLE u (id INTEGER PRIMARY KEY)");
    Statement insert = db.prepare("INSERT INTO u (id) VALUES (?)");
    insert.bind(1, 1);
    EXPECT_FALSE(insert.step());
    // A reset keeps the bindings, so the next step tries to insert id 1 again and hits the primary
    // key.
    insert.reset();
    try {
        insert.step();
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    insert.bind(1, 2);  // binding needs a reset statement
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM u"), 2);
}

// Each case breaks one rule of use and must end in a DatabaseError with the listed code.
// SQLITE_RANGE stands for a bad index or a read without a current row, SQLITE_MISUSE for SQL that
// is not exactly one statement and for a statement or connection that is no longer held.
TEST_F(DatabaseStatement, MisuseIsRefusedNotUndefined) {
    struct Case {
        const char* name;
        std::function<void()> misuse;
        int code;
    };
    const Case cases[] = {
        {"two statements in prepare", [&] { db.prepare("SELECT 1; DROP TABLE v"); }, SQLITE_MISUSE},
        {"empty prepare", [&] { db.prepare("  -- nothing\n"); }, SQLITE_MISUSE},
        {"bind index out of range", [&] { db.prepare("SELECT ?").bind(2, 1); }, SQLITE_RANGE},
        {"read before step", [&] { db.prepare("SELECT 1").columnInt64(0); }, SQLITE_RANGE},
        {"text view before step", [&] { db.prepare("SELECT 'a'").columnTextView(0); }, SQLITE_RANGE},
        {"optional text view past the last column", [&] {
             Statement s = db.prepare("SELECT 'a'");
             s.step();
             s.columnOptionalTextView(1);
         }, SQLITE_RANGE},
        {"read past the last column", [&] {
             Statement s = db.prepare("SELECT 1");
             s.step();
             s.columnText(1);
         }, SQLITE_RANGE},
        {"read after done", [&] {
             Statement s = db.prepare("SELECT 1 WHERE 0");
             s.step();
             s.columnBlob(0);
         }, SQLITE_RANGE},
        {"negative column", [&] { db.prepare("SELECT 1").columnName(-1); }, SQLITE_RANGE},
        {"step a moved-from statement", [&] {
             Statement a = db.prepare("SELECT 1");
             Statement b = std::move(a);
             a.step();
         }, SQLITE_MISUSE},
        {"bind a finalized statement", [&] {
             Statement s = db.prepare("SELECT ?");
             s.finalize();
             // Finalizing twice is allowed; the misuse under test is the bind after it.
             s.finalize();
             s.bind(1, 1);
         }, SQLITE_MISUSE},
        {"default statement", [] { Statement().columnCount(); }, SQLITE_MISUSE},
        {"moved-from connection", [&] {
             // Moving the connection away and back again leaves it usable. The next move then
             // really empties db for the check.
             Connection other = std::move(db);
             db = std::move(other);
             Connection stolen = std::move(db);
             try {
                 db.execute("SELECT 1");
             } catch (...) {
                 // db has to be restored before the exception leaves, because the fixture's
                 // connection is still needed by the check after the loop.
                 db = std::move(stolen);
                 throw;
             }
         }, SQLITE_MISUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.misuse();
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
    }
    EXPECT_TRUE(db.tableExists("v"));  // the statement after the first was not run
}

TEST_F(DatabaseStatement, MoveKeepsOneOwnerAndStatementsMayOutliveTheirConnection) {
    Statement a = db.prepare("SELECT 7");
    Statement b;
    b = std::move(a);
    // The moved-from statement reports itself invalid, so just one object is left to finalize the
    // handle.
    EXPECT_FALSE(a.isValid());
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.columnInt64(0), 7);
    b = db.prepare("SELECT 8");  // the previous statement is finalized here
    ASSERT_TRUE(b.step());
    EXPECT_EQ(b.columnInt64(0), 8);

    // Declared outside the block so that it is still alive when the connection it was prepared on
    // goes out of scope.
    Statement survivor;
    {
        Connection shortLived = Connection::open(dir.file("short.sqlite"));
        survivor = shortLived.prepare("SELECT 1");
    }
    // The connection is released with its last statement; sanitizers watch for a double free.
    survivor.finalize();
    survivor.finalize();
    EXPECT_FALSE(survivor.isValid());
}

// ---- Cached statements --------------------------------------------------------

TEST_F(DatabaseStatement, ACachedStatementIsReusedResetAndCleared) {
    db.execute("INSERT INTO v (x) VALUES (1), (2), (3)");
    const char* sql = "SELECT x FROM v WHERE x >= ? ORDER BY x";
    sqlite3_stmt* first = nullptr;
    {
        LentStatement s = db.cached(sql);
        EXPECT_TRUE(s.isCached());
        s->bind(1, 2);
        ASSERT_TRUE(s->step());
        EXPECT_EQ(s->columnInt64(0), 2);
        // The raw handle identifies the compiled statement, so comparing it later shows whether
        // the cache reused it or prepared another.
        first = s->handle();
    }  // handed back mid-way through its rows
    LentStatement again = db.cached(sql);
    EXPECT_EQ(again->handle(), first);
    // Zero means that the statement was reset when it was handed back. Left mid-row, it would keep
    // its read transaction open on the connection.
    EXPECT_EQ(sqlite3_stmt_busy(again->handle()), 0);
    // A comparison with NULL is not true for any row. A binding of 2 left over from the first
    // borrower would have returned a row here.
    EXPECT_FALSE(again->step());  // the binding went with the first caller: x >= NULL
    again->reset();
    again->bind(1, 1);
    ASSERT_TRUE(again->step());
    EXPECT_EQ(again->columnInt64(0), 1);
}

TEST_F(DatabaseStatement, ACachedStatementInUseIsNeverLentTwice) {
    db.execute("INSERT INTO v (x) VALUES (1), (2), (3)");
    const char* sql = "SELECT x FROM v ORDER BY x";
    // Stays on loan through the block below, which makes the second request for the same SQL the
    // interesting one.
    LentStatement held = db.cached(sql);
    ASSERT_TRUE(held->step());
    sqlite3_stmt* kept = held->handle();
    {
        LentStatement second = db.cached(sql);
        // The cached copy is out, so this caller gets a separately prepared statement that belongs
        // to it alone.
        EXPECT_FALSE(second.isCached());
        EXPECT_NE(second->handle(), kept);
        ASSERT_TRUE(second->step());
        EXPECT_EQ(second->columnInt64(0), 1);
        ASSERT_TRUE(held->step());  // the holder's place is its own
        EXPECT_EQ(held->columnInt64(0), 2);
    }
    // A move passes the loan on; the moved-from handle gives nothing back.
    LentStatement moved = std::move(held);
    // The loan now belongs to moved. Had the move given the statement back, this request would
    // have received the cached copy.
    EXPECT_FALSE(db.cached(sql).isCached());
    EXPECT_EQ(moved->handle(), kept);
    // Assigning over a live loan returns the old one first, so the next request gets the original
    // handle back.
    moved = db.cached("SELECT 1");  // the former loan is handed back here
    EXPECT_EQ(db.cached(sql)->handle(), kept);
    {
        LentStatement finalized = db.cached(sql);
        // A borrower may finalize what it was lent. The cache then has to drop the entry, and the
        // next request gets a new, working statement that is cached again.
        finalized->finalize();
    }
    LentStatement fresh = db.cached(sql);
    EXPECT_TRUE(fresh.isCached());
    ASSERT_TRUE(fresh->step());
    EXPECT_EQ(fresh->columnInt64(0), 1);
}

TEST_F(DatabaseStatement, CachedStatementsFollowTheSchemaAndStayFew) {
    db.execute("INSERT INTO v (x) VALUES (1)");
    sqlite3_stmt* kept = nullptr;
    {
        LentStatement s = db.cached("SELECT * FROM v");
        ASSERT_TRUE(s->step());
        EXPECT_EQ(s->columnCount(), 1);
        kept = s->handle();
    }
    db.execute("ALTER TABLE v ADD COLUMN y DEFAULT 5");
    {
        LentStatement s = db.cached("SELECT * FROM v");
        // The same handle survives the schema change: SQLite recompiles the statement in place
        // when it is next stepped. The column count is therefore read after step(), where it has
        // grown from 1 to 2.
        EXPECT_EQ(s->handle(), kept);
        ASSERT_TRUE(s->step());
        ASSERT_EQ(s->columnCount(), 2);
        EXPECT_EQ(s->columnInt64(1), 5);
    }
    // A statement that failed to prepare is not kept: it prepares once it can.
    EXPECT_THROW(db.cached("SELECT z FROM v"), DatabaseError);
    // Asked twice so that a failed entry kept by the first call would show up in the second.
    EXPECT_THROW(db.cached("SELECT z FROM v"), DatabaseError);
    db.execute("ALTER TABLE v ADD COLUMN z DEFAULT 6");
    EXPECT_EQ(queryInt(db, "SELECT z FROM v"), 6);
    EXPECT_TRUE(db.cached("SELECT z FROM v").isCached());

    // Walks SQLite's own list of statements on the connection. It counts whatever is still
    // prepared there, including a statement that left the cache without being finalized.
    auto statementsOnConnection = [&] {
        std::size_t count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db.nativeHandle(), nullptr); s; s = sqlite3_next_stmt(db.nativeHandle(), s)) ++count;
        return count;
    };
    // Three times as many different texts as the cache holds. Each loan ends with its iteration,
    // so the surplus has to be evicted and finalized on the way.
    for (std::size_t i = 0; i < 3 * Connection::kStatementCacheSize; ++i) db.cached("SELECT " + std::to_string(i));
    EXPECT_EQ(statementsOnConnection(), Connection::kStatementCacheSize);
    const std::string last = "SELECT " + std::to_string(3 * Connection::kStatementCacheSize - 1);
    // The temporary loan ends with this line while the handle stays alive in the cache. Fetching
    // it again shows that the newest text was not the one evicted.
    sqlite3_stmt* recent = db.cached(last)->handle();
    EXPECT_EQ(db.cached(last)->handle(), recent);
    // With every kept statement lent, another is prepared for its caller alone.
    std::vector<LentStatement> lent;
    for (std::size_t i = 0; i < Connection::kStatementCacheSize; ++i) lent.push_back(db.cached("SELECT " + std::to_string(i)));
    EXPECT_FALSE(db.cached("SELECT 'one more'").isCached());
    // Hands every loan back at once. The extra statement above was finalized with its own
    // temporary, so the total returns to exactly the cache size.
    lent.clear();
    EXPECT_EQ(statementsOnConnection(), Connection::kStatementCacheSize);
}

TEST_F(DatabaseStatement, CachedStatementsLeaveWithTheirConnection) {
    const auto path = dir.file("cached.sqlite");
    const auto wal = std::filesystem::path(path.string() + "-wal");
    // Lives outside the block, so this loan is still held when its connection goes out of scope.
    std::optional<LentStatement> outliving;
    {
        Connection c = Connection::open(path);
        c.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
        {
            // Returned to the cache part way through its row. A cached statement like this one
            // must not hold the connection open once its owner is gone.
            LentStatement s = c.cached("SELECT x FROM t");
            ASSERT_TRUE(s->step());
        }
        outliving.emplace(c.cached("SELECT count(*) FROM t"));
        ASSERT_TRUE(std::filesystem::exists(wal));
    }
    // The connection waits for its last statement before it closes and removes its log.
    EXPECT_TRUE(std::filesystem::exists(wal));
    outliving.reset();
    // SQLite deletes the log when the last connection to a database closes, so its absence shows
    // that the close really took place, with no cached statement still holding it back.
    EXPECT_FALSE(std::filesystem::exists(wal));
}

// ---- Transactions -------------------------------------------------------------

class DatabaseTransaction : public DatabaseStatement {
protected:
    // Sorted by value, so the expected lists below are in ascending order and not in order of
    // insertion.
    std::vector<std::int64_t> values() {
        std::vector<std::int64_t> out;
        Statement s = db.prepare("SELECT x FROM v ORDER BY x");
        while (s.step()) out.push_back(s.columnInt64(0));
        return out;
    }
    // The temporary statement lasts until the end of the line, so it is finalized after each
    // insert and none is left open when a transaction ends.
    void insert(std::int64_t x) { db.prepare("INSERT INTO v (x) VALUES (?)").bind(1, x).step(); }
};

TEST_F(DatabaseTransaction, CommitsOrRollsBackOnThrow) {
    db.transaction([&] { insert(1); });
    EXPECT_FALSE(db.inTransaction());
    // The body's exception passes through unchanged after the rollback, so callers can catch their
    // own types.
    EXPECT_THROW(db.transaction([&] {
        insert(2);
        EXPECT_TRUE(db.inTransaction());
        throw std::logic_error("abandon");
    }),
                 std::logic_error);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(values(), std::vector<std::int64_t>{1});

    // A database error inside rolls back everything the body did.
    EXPECT_THROW(db.transaction([&] {
        insert(3);
        db.execute("INSERT INTO missing VALUES (1)");
    }),
                 DatabaseError);
    EXPECT_EQ(values(), std::vector<std::int64_t>{1});

    // Writes are durable across connections once committed.
    Connection other = Connection::open(dir.file("s.sqlite"));
    // A second connection sees committed data alone, so it finds row 1 and neither of the
    // abandoned rows.
    EXPECT_EQ(queryInt(other, "SELECT count(*) FROM v"), 1);
}

TEST_F(DatabaseTransaction, NestedSavepointsRollBackOnlyTheInnerScope) {
    // Three nested scopes insert 1, 2, 3 and then 10, 20, 30 on the way out; the
    // scope at failAt throws after its first insert and its parent catches it.
    struct Case {
        int failAt;
        bool outerIsSavepoint;
        std::vector<std::int64_t> expected;
    };
    // With failAt 3 the scopes insert 1, 2 and 3, the third throws and loses its row, then 20 and
    // 10 follow on the way out. With failAt 2 just 1 and 10 remain, as scope 3 is not reached. No
    // level equals 0, so that row runs without a failure.
    const Case cases[] = {
        {0, false, {1, 2, 3, 10, 20, 30}},
        {3, false, {1, 2, 10, 20}},
        {2, false, {1, 10}},
        {3, true, {1, 2, 10, 20}},
        {2, true, {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("failAt " + std::to_string(c.failAt) + (c.outerIsSavepoint ? " savepoint" : " transaction"));
        db.execute("DELETE FROM v");
        // Held in a std::function because the lambda calls itself through the captured name, which
        // a variable declared with auto does not allow.
        std::function<void(int)> scope = [&](int level) {
            insert(level);
            if (level == c.failAt) throw std::runtime_error("inner");
            if (level < 3) {
                try {
                    // Alternate the two spellings: inside a transaction both are savepoints.
                    if (level % 2) {
                        db.savepoint([&] { scope(level + 1); });
                    } else {
                        db.transaction([&] { scope(level + 1); });
                    }
                } catch (const std::runtime_error&) {
                    // The inner rollback has to stop at its own savepoint. If it ended the whole
                    // transaction, the later inserts would be stored one by one outside it.
                    EXPECT_TRUE(db.inTransaction());
                }
            }
            insert(level * 10);
        };
        if (c.outerIsSavepoint) {
            // With no transaction open, an outermost savepoint starts one itself and commits on
            // release, so the expected rows match those of the transaction cases.
            db.savepoint([&] { scope(1); });
        } else {
            db.transaction([&] { scope(1); });
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(values(), c.expected);
    }
}

TEST_F(DatabaseTransaction, BodyThatEndsTheTransactionIsReported) {
    try {
        db.transaction([&] {
            insert(1);
            // Ends the transaction behind the wrapper's back and discards row 1. When the body
            // returns there is nothing left to commit, and this is reported as misuse instead of
            // success.
            db.execute("ROLLBACK");
            insert(2);  // autocommit now: this row is not the transaction's
        });
        ADD_FAILURE() << "reported success";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_MISUSE);
    }
    EXPECT_FALSE(db.inTransaction());
    // Row 2 was committed on its own as soon as it was inserted, so the error does not undo it.
    EXPECT_EQ(values(), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace tovrin
