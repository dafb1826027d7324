#pragma once
// A thin RAII layer over the system SQLite: connections, prepared statements
// with typed binding and column reading, transactions and savepoints, a
// preparation hook run on every connection a store opens, one writer plus
// readers, and a migrator of named, ordered migrations.
//
//   DatabaseOptions options;
//   options.prepare = [](Connection& c) { Vec1Extension::registerOn(c); };
//   auto db = Connection::open("/path/library.sqlite", options);   // throws DatabaseError
//   Statement s = db.prepare("SELECT name FROM t WHERE id = ?");
//   s.bind(1, std::int64_t{7});
//   while (s.step()) std::string name = s.columnText(0);
//   db.transaction([&] { db.execute("INSERT ..."); });             // rolls back on throw
//
// Errors throw DatabaseError carrying SQLite's primary and extended codes and
// message. Nothing is retried behind the caller's back: SQLITE_BUSY surfaces
// as an error once the busy timeout has run out.
// A Connection, and every Statement prepared on it, is used from one thread at a time.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tovrin {

class DatabaseError : public std::runtime_error {
public:
    // what() is SQLite's own message (sqlite3_errmsg) or, for misuse of this
    // layer, a short description of it.
    DatabaseError(int code, int extendedCode, std::string message);
    int code() const { return m_code; }                  // primary result code, e.g. SQLITE_CONSTRAINT
    int extendedCode() const { return m_extendedCode; }  // e.g. 267 for SQLITE_CORRUPT_VTAB

private:
    int m_code;
    int m_extendedCode;
};

class Connection;

struct DatabaseOptions {
    bool readOnly = false;
    bool create = true;
    bool walJournal = true;       // PRAGMA journal_mode=WAL (skipped for in-memory and read-only connections)
    bool foreignKeys = true;      // PRAGMA foreign_keys=ON
    int busyTimeoutMs = 5000;
    // Run on every connection right after it opens (busy timeout set) and before
    // any other statement. An exception it throws closes the connection and
    // propagates out of open().
    std::function<void(Connection&)> prepare;
};

enum class ColumnType { integer = 1, real, text, blob, null };

// Identifier quoting for SQL: a double quote, the name with every double
// quote doubled, a double quote.
std::string quoteIdentifier(std::string_view name);

// A prepared statement. Destroying it (or finalize()) releases it; a moved-from
// or finalized Statement throws DatabaseError(SQLITE_MISUSE) on use. A Statement
// may outlive its Connection: the connection is released after its last statement.
class Statement {
public:
    Statement() = default;
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }
    void finalize();  // idempotent

    // Parameters are 1-based, as in SQLite. Text and blobs are copied.
    // An empty text binds '' and an empty blob binds a zero-length blob, never NULL.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::vector<std::uint8_t>& blob) { return bindBlob(index, blob.data(), blob.size()); }
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }
    int parameterIndex(const char* name) const;  // 0 when absent

    // True when a row is ready; false when done. Throws DatabaseError on failure,
    // after resetting the statement so it holds no lock and can be stepped again.
    bool step();
    void reset();           // ready to step again; bindings kept
    void clearBindings();

    // Columns are 0-based. Value readers need a current row and an index in
    // range, else they throw DatabaseError(SQLITE_RANGE). Reading a value as
    // another type converts it as SQLite does (NULL reads as 0, "" or empty).
    int columnCount() const;
    ColumnType columnType(int column) const;
    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    std::vector<std::uint8_t> columnBlob(int column) const;
    std::optional<std::int64_t> columnOptionalInt64(int column) const;
    std::optional<double> columnOptionalDouble(int column) const;
    std::optional<std::string> columnOptionalText(int column) const;
    std::optional<std::vector<std::uint8_t>> columnOptionalBlob(int column) const;
    // The text without a copy, as columnText reads it; valid until the next
    // step, reset or finalize, or until the column is read as another type.
    std::string_view columnTextView(int column) const;
    std::optional<std::string_view> columnOptionalTextView(int column) const;
    std::string columnName(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : m_stmt(stmt), m_db(db) {}
    void requireValid() const;
    void requireValue(int column) const;
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
};

// The values of a statement's current row once its width has been checked:
// a reader of many columns of many rows pays the row and range checks once,
// not at every value. Columns below width() only; conversions and failures are
// Statement's readers'. Valid until the statement steps, resets or finalizes.
class RowValues {
public:
    // Nothing without a current row.
    static std::optional<RowValues> of(const Statement& statement);
    int width() const;

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::string_view text(int column) const;
    std::optional<std::string_view> optionalText(int column) const;

private:
    explicit RowValues(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt;
};

namespace detail {
struct StatementCache;
struct StatementCacheSlot;
}

// A statement lent by its connection's cache (Connection::cached). While held
// it is the holder's alone; destroying it resets the statement, clears its
// bindings and hands it back for the next caller of the same SQL. Held past
// its connection it is simply finalized.
class LentStatement {
public:
    LentStatement(LentStatement&&) noexcept;
    LentStatement& operator=(LentStatement&&) noexcept;
    LentStatement(const LentStatement&) = delete;
    LentStatement& operator=(const LentStatement&) = delete;
    ~LentStatement();

    Statement& operator*() { return m_statement; }
    Statement* operator->() { return &m_statement; }
    // False when the SQL's cached statement was already lent out (or the cache
    // was full of lent ones): this one is freshly prepared and finalized after use.
    bool isCached() const { return m_slot != nullptr; }

private:
    friend class Connection;
    LentStatement(std::weak_ptr<detail::StatementCache> cache, detail::StatementCacheSlot* slot, Statement statement);
    void giveBack() noexcept;
    std::weak_ptr<detail::StatementCache> m_cache;
    detail::StatementCacheSlot* m_slot = nullptr;
    Statement m_statement;
};

class Connection {
public:
    // Throws DatabaseError when the file cannot be opened or prepared (pragmas
    // included: a file connection that asks for WAL and cannot get it fails).
    static Connection open(const std::filesystem::path& path, const DatabaseOptions& options = {});
    static Connection openInMemory(const DatabaseOptions& options = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Exactly one statement; text after it other than whitespace or comments
    // is refused rather than silently ignored.
    Statement prepare(std::string_view sql);
    // The same statement as prepare(sql), kept on the connection between uses
    // for statements run often: the second and later calls skip the parse.
    // SQLite prepares a kept statement again by itself after a schema change;
    // a failed preparation is not kept. The cache holds a few statements and
    // drops the least recently used; all go with the connection.
    LentStatement cached(std::string_view sql);
    static constexpr std::size_t kStatementCacheSize = 16;
    // Runs one or more statements, stepping each to completion (rows are ignored).
    void execute(std::string_view sql);

    // The outermost call is BEGIN IMMEDIATE (BEGIN on a read-only connection)
    // ... COMMIT; inside an open transaction, such as the one a migration runs
    // in, it is a savepoint. Rolls back and rethrows if body throws; throws if
    // the body ended the transaction itself.
    void transaction(const std::function<void()>& body);
    // SAVEPOINT ... RELEASE; rolls back to it and rethrows if body throws. Nests.
    // Outside any transaction it is the same as transaction().
    void savepoint(const std::function<void()>& body);

    // Schema questions about the main database. tableExists() matches names as
    // SQLite does (ASCII case-insensitively). tableColumns() lists the declared,
    // visible columns in declared order (virtual tables' hidden columns are left out);
    // empty when the table does not exist.
    bool tableExists(std::string_view table);
    std::vector<std::string> tableColumns(std::string_view table);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    bool isReadOnly() const;
    const std::filesystem::path& path() const;

    sqlite3* nativeHandle() const { return m_db; }

private:
    Connection(sqlite3* db, std::filesystem::path path);
    void requireOpen() const;
    void runAtomically(const std::function<void()>& body);
    Statement prepareWith(std::string_view sql, unsigned flags);
    void dropCache() noexcept;
    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
    int m_savepointDepth = 0;
    std::shared_ptr<detail::StatementCache> m_cache;  // made on first use
};

// One writer connection and a small set of reader connections to one file,
// all opened with the same options (so the same preparation hook); readers are
// opened read-only after the writer has created and prepared the file.
// With readerCount 0, reads use the writer. Safe to call from any thread.
class DatabasePool {
public:
    // Throws DatabaseError when a connection cannot be opened.
    DatabasePool(std::filesystem::path path, DatabaseOptions options, int readerCount = 2);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    // Runs body with the writer, one caller at a time (re-entrant on one thread).
    // A transaction the body leaves open is rolled back; if the body returned
    // normally that is reported as DatabaseError(SQLITE_MISUSE).
    void write(const std::function<void(Connection&)>& body);
    // Runs body with a free reader (waits when all are in use). A transaction
    // the body leaves open is rolled back.
    void read(const std::function<void(Connection&)>& body);
    // Waits for the writer and every reader to be handed back, then closes all
    // connections. Later calls of write and read throw DatabaseError
    // (SQLITE_MISUSE, "the database is closed"); a second close does nothing.
    void close();
    bool isClosed() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct Migration {
    std::string name;
    std::function<void(Connection&)> apply;
};

// Runs named migrations in order, each in its own transaction, recording the
// names it ran in a table. A failed migration is rolled back and not recorded.
// A database that has recorded a name this migrator does not know is refused.
class Migrator {
public:
    explicit Migrator(std::string recordTable = "tovrin_migrations");
    // Throws std::invalid_argument for an empty or repeated name.
    Migrator& add(std::string name, std::function<void(Connection&)> apply);

    // Returns the names applied by this call, in order; a name recorded
    // meanwhile by another connection is skipped. Anything failing inside a
    // migration's transaction (its body, BEGIN, the record, COMMIT) throws
    // MigrationError(migrationFailed); DatabaseError when the record table
    // cannot be created or read. While the migrations run, foreign-key
    // enforcement is suspended (and restored afterwards); before each one
    // commits, PRAGMA foreign_key_check runs over the whole database and a
    // violation fails that migration (its cause a DatabaseError with
    // SQLITE_CONSTRAINT_FOREIGNKEY). Works inside a caller's open transaction
    // (each migration is then a savepoint, and enforcement stays as the
    // caller left it, since SQLite cannot change it inside a transaction).
    std::vector<std::string> migrate(Connection& connection) const;
    // The recorded names in the order they were applied; empty without a record table.
    std::vector<std::string> appliedNames(Connection& connection) const;

private:
    std::string m_recordTable;
    std::vector<Migration> m_migrations;
};

class MigrationError : public std::runtime_error {
public:
    enum class Kind { unknownRecordedMigration = 1, migrationFailed };
    // For migrationFailed, what() is the failing body's own message unchanged
    // and cause() the exception it threw (rethrow it to handle it by type).
    MigrationError(Kind kind, std::string migration, std::string message, std::exception_ptr cause = nullptr);
    Kind kind() const { return m_kind; }
    const std::string& migration() const { return m_migration; }
    std::exception_ptr cause() const { return m_cause; }

private:
    Kind m_kind;
    std::string m_migration;
    std::exception_ptr m_cause;
};

}  // namespace tovrin
