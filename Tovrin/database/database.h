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
// Errors throw DatabaseError carrying SQLite's primary and extended codes and message.
// A Connection is used from one thread at a time.

#include <cstdint>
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
    bool walJournal = true;       // PRAGMA journal_mode=WAL (skipped for ":memory:")
    bool foreignKeys = true;      // PRAGMA foreign_keys=ON
    int busyTimeoutMs = 5000;
    // Run on every connection right after it opens and before any other statement.
    std::function<void(Connection&)> prepare;
};

enum class ColumnType { integer = 1, real, text, blob, null };

class Statement {
public:
    Statement() = default;
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Parameters are 1-based, as in SQLite.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }
    int parameterIndex(const char* name) const;  // 0 when absent

    // True when a row is ready; false when done. Throws DatabaseError on failure.
    bool step();
    void reset();           // ready to step again; bindings kept
    void clearBindings();

    // Columns are 0-based.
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
    std::string columnName(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : m_stmt(stmt), m_db(db) {}
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
};

class Connection {
public:
    // Throws DatabaseError when the file cannot be opened or prepared.
    static Connection open(const std::filesystem::path& path, const DatabaseOptions& options = {});
    static Connection openInMemory(const DatabaseOptions& options = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    Statement prepare(std::string_view sql);
    // Runs one or more statements that return no rows of interest.
    void execute(std::string_view sql);

    // BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows if body throws.
    void transaction(const std::function<void()>& body);
    // SAVEPOINT name ... RELEASE; rolls back to it and rethrows if body throws. Nests.
    void savepoint(const std::function<void()>& body);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    const std::filesystem::path& path() const;

    sqlite3* nativeHandle() const { return m_db; }

private:
    Connection(sqlite3* db, std::filesystem::path path);
    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
    int m_savepointDepth = 0;
};

// One writer connection and a small set of reader connections to one file,
// all opened with the same options (so the same preparation hook).
class DatabasePool {
public:
    DatabasePool(std::filesystem::path path, DatabaseOptions options, int readerCount = 2);
    ~DatabasePool();

    // Runs body with the writer, one caller at a time.
    void write(const std::function<void(Connection&)>& body);
    // Runs body with a free reader (waits when all are in use).
    void read(const std::function<void(Connection&)>& body);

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
    Migrator& add(std::string name, std::function<void(Connection&)> apply);

    // Returns the names applied by this call. Throws MigrationError.
    std::vector<std::string> migrate(Connection& connection) const;
    std::vector<std::string> appliedNames(Connection& connection) const;

private:
    std::string m_recordTable;
    std::vector<Migration> m_migrations;
};

class MigrationError : public std::runtime_error {
public:
    enum class Kind { unknownRecordedMigration = 1, migrationFailed };
    MigrationError(Kind kind, std::string migration, std::string message);
    Kind kind() const { return m_kind; }
    const std::string& migration() const { return m_migration; }

private:
    Kind m_kind;
    std::string m_migration;
};

}  // namespace tovrin
