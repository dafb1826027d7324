/*
 * Opens the library database and routes access to it through one Writer, which holds either a
 * file-backed pool or a single in-memory connection. read() and write() both end in Writer::run(),
 * which picks the backend and wraps the caller's body in a transaction. Opening applies the
 * migrations before a store object exists, so callers meet only a migrated schema. The static
 * queries take the caller's Connection and so join its transaction.
 */
#include "Tovrin/library/library_store.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/detail/library_row.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace tovrin {

// Each open function fills exactly one of pool and memory. The pool pointer stays set after
// closing, so testing it keeps telling the two kinds apart, while an empty memory means the
// in-memory store was closed.
struct LibraryStore::Writer {
    std::unique_ptr<DatabasePool> pool;  // the file-backed store
    mutable std::optional<Connection> memory;  // the in-memory store; guarded by memoryMutex
    mutable std::recursive_mutex memoryMutex;
    std::vector<std::string> applied;    // fixed after open

    void run(bool writing, const std::function<void(Connection&)>& body) const {
        if (pool) {
            // Reads get a transaction as well, so several SELECT statements in one body see the
            // same snapshot.
            const auto inTransaction = [&](Connection& connection) { connection.transaction([&] { body(connection); }); };
            if (writing) {
                pool->write(inTransaction);
            } else {
                pool->read(inTransaction);
            }
            return;
        }
        std::lock_guard lock(memoryMutex);
        // Tested under the lock, because checkpointAndClose() empties memory under the same mutex.
        // One connection serves reads and writes alike, so writing plays no part here.
        if (!memory) throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "the database is closed");
        Connection& connection = *memory;
        connection.transaction([&] { body(connection); });
    }
};

LibraryStore::LibraryStore(std::unique_ptr<Writer> writer) : m_writer(std::move(writer)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Writer type to
// destroy it. A moved-from store has no writer left and may only be assigned to or destroyed.
LibraryStore::LibraryStore(LibraryStore&&) noexcept = default;
LibraryStore& LibraryStore::operator=(LibraryStore&&) noexcept = default;
LibraryStore::~LibraryStore() = default;

LibraryStore LibraryStore::open(const std::filesystem::path& path) {
    auto writer = std::make_unique<Writer>();
    DatabaseOptions options;
    options.walJournal = true;
    options.foreignKeys = true;
    options.busyTimeoutMs = 5000;
    writer->pool = std::make_unique<DatabasePool>(path, options, 2);
    const Migrator migrator = makeMigrator();
    // If a migration throws, the local writer is destroyed and no store is returned. Filling
    // applied needs no lock, because no other thread can reach this writer yet.
    writer->pool->write([&](Connection& connection) { writer->applied = migrator.migrate(connection); });
    return LibraryStore(std::move(writer));
}

LibraryStore LibraryStore::openInMemory() {
    auto writer = std::make_unique<Writer>();
    DatabaseOptions options;
    // SQLite sets foreign keys per connection, so this path must ask for them too. WAL is left
    // out, as an in-memory database cannot use it.
    options.foreignKeys = true;
    writer->memory.emplace(Connection::openInMemory(options));
    writer->applied = makeMigrator().migrate(*writer->memory);
    return LibraryStore(std::move(writer));
}

namespace {

AppStartupFailureKind kindOfSqliteCode(int extendedCode) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR. Masking lets one case cover all its variants.
    switch (extendedCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return AppStartupFailureKind::corruptLibrary;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_FULL: return AppStartupFailureKind::unavailableStorage;
    case SQLITE_SCHEMA: return AppStartupFailureKind::incompatibleLibrary;
    default: return AppStartupFailureKind::unknown;
    }
}

}  // namespace

AppStartupFailureKind LibraryStore::startupFailureKind(std::exception_ptr error) {
    // std::rethrow_exception must not be given a null pointer.
    if (!error) return AppStartupFailureKind::unknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return startupFailureKind(e);
    } catch (...) {
        return AppStartupFailureKind::unknown;
    }
}

AppStartupFailureKind LibraryStore::startupFailureKind(const std::exception& error) {
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
        return kindOfSqliteCode(database->extendedCode() ? database->extendedCode() : database->code());
    }
    // A SQLite failure inside a migration's transaction arrives wrapped; it is
    // classified by its code. A migration's own refusal stays unknown.
    if (const auto* migration = dynamic_cast<const MigrationError*>(&error)) {
        if (migration->cause()) {
            try {
                // Rethrowing reveals the type held by the exception_ptr. Only a DatabaseError is
                // classified further; the recursive call then takes the first branch and goes no
                // deeper.
                std::rethrow_exception(migration->cause());
            } catch (const DatabaseError& cause) {
                return startupFailureKind(cause);
            } catch (...) {
                return AppStartupFailureKind::unknown;
            }
        }
    }
    return AppStartupFailureKind::unknown;
}

const std::vector<std::string>& LibraryStore::appliedMigrations() const { return m_writer->applied; }

std::vector<std::string> LibraryStore::recordedMigrations() const {
    std::vector<std::string> names;
    const Migrator migrator = makeMigrator();
    read([&](Connection& connection) { names = migrator.appliedNames(connection); });
    return names;
}

bool LibraryStore::isInMemory() const { return !m_writer->pool; }

void LibraryStore::checkpointAndClose() const {
    if (m_writer->pool) {
        if (m_writer->pool->isClosed()) return;
        // Calls the pool directly instead of write(), whose transaction would make SQLite refuse
        // the checkpoint. If this throws, close() is not reached.
        m_writer->pool->write([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
        m_writer->pool->close();
        return;
    }
    std::lock_guard lock(m_writer->memoryMutex);
    m_writer->memory.reset();
}

bool LibraryStore::isClosed() const {
    if (m_writer->pool) return m_writer->pool->isClosed();
    std::lock_guard lock(m_writer->memoryMutex);
    return !m_writer->memory;
}

void LibraryStore::read(const std::function<void(Connection&)>& body) const { m_writer->run(false, body); }
void LibraryStore::write(const std::function<void(Connection&)>& body) const { m_writer->run(true, body); }

// Recording the same migration_id again overwrites all its other columns, so a checkpoint without
// completedAt also clears an earlier completion time.
void LibraryStore::recordMigrationCheckpoint(Connection& connection, const LibraryMigrationCheckpoint& checkpoint) {
    Statement statement = connection.prepare(
        "INSERT INTO migration_checkpoints"
        " (migration_id, source_fingerprint, state, last_key, copied_count, updated_at, completed_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
        " ON CONFLICT (migration_id) DO UPDATE SET source_fingerprint = excluded.source_fingerprint,"
        " state = excluded.state, last_key = excluded.last_key, copied_count = excluded.copied_count,"
        " updated_at = excluded.updated_at, completed_at = excluded.completed_at");
    statement.bind(1, checkpoint.migrationID)
        .bind(2, checkpoint.sourceFingerprint)
        .bind(3, checkpoint.state)
        .bind(4, checkpoint.lastKey)
        .bind(5, checkpoint.copiedCount)
        .bind(6, formatDatetimeText(checkpoint.updatedAt));
    detail::bindValue(statement, 7, detail::sqlDate(checkpoint.completedAt));
    statement.step();
}

bool LibraryStore::isMigrationCompleted(std::string_view migrationID) const {
    if (migrationID.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
    bool completed = false;
    read([&](Connection& connection) {
        Statement statement = connection.prepare(
            "SELECT completed_at IS NOT NULL FROM migration_checkpoints WHERE migration_id = ?1 AND state = 'completed'");
        statement.bind(1, migrationID);
        // Without a matching row step() is false, and && keeps the column from being read. A row
        // marked 'completed' but lacking completed_at yields 0 and does not count either.
        completed = statement.step() && statement.columnInt64(0) != 0;
    });
    return completed;
}

std::string LibraryStore::canonicalDirectoryURL(std::string_view path) {
    if (path.empty() || path.front() != '/') throw LibraryStoreError(LibraryStoreError::Kind::invalidAbsolutePath);
    std::string standardized = standardizedPath(path);
    // A path that differs from its standardised form is refused, not repaired, so the returned
    // string always equals the argument.
    if (standardized != path) throw LibraryStoreError(LibraryStoreError::Kind::invalidAbsolutePath);
    return standardized;
}

namespace {

// The SQL must take the key as ?1. Only the first row is decoded; no row gives nullopt, while a
// decoding failure propagates.
template <typename Record>
std::optional<Record> fetchOne(Connection& connection, const std::string& sql, std::string_view key) {
    Statement statement = connection.prepare(sql);
    statement.bind(1, key);
    if (!statement.step()) return std::nullopt;
    return Record::decode(statement);
}

}  // namespace

std::optional<LibraryMonitoredDirectory> LibraryStore::monitoredDirectoryWithID(Connection& connection,
                                                                                std::string_view directoryID) {
    return fetchOne<LibraryMonitoredDirectory>(
        connection, "SELECT * FROM monitored_directories WHERE directory_id = ?1", directoryID);
}

std::optional<LibraryMonitoredDirectory> LibraryStore::fetchMonitoredDirectoryByID(Connection& connection,
                                                                                   std::string_view directoryID) {
    return monitoredDirectoryWithID(connection, directoryID);
}

std::optional<LibraryForgetIntent> LibraryStore::forgetIntentForDirectory(Connection& connection,
                                                                          std::string_view directoryID) {
    return fetchOne<LibraryForgetIntent>(connection, "SELECT * FROM library_forget_intents WHERE directory_id = ?1",
                                         directoryID);
}

std::vector<LibraryForgetIntent> LibraryStore::fetchAllForgetIntentsByCreation(Connection& connection) {
    std::vector<LibraryForgetIntent> intents;
    // rowid settles the order of intents with equal created_at, so the result is repeatable.
    Statement statement = connection.prepare("SELECT * FROM library_forget_intents ORDER BY created_at, rowid");
    while (statement.step()) intents.push_back(LibraryForgetIntent::decode(statement));
    return intents;
}

const Signposter& LibraryStore::reconciliationSignposter() {
    // A function-local static is built once even when several threads arrive together, and begin
    // and end of an interval share it.
    static const Signposter signposter("com.tovrin.mac", "AssetReconciliation");
    return signposter;
}

SignpostIntervalState LibraryStore::beginReconciliationInterval() {
    return reconciliationSignposter().beginInterval(kReconciliationInterval);
}

void LibraryStore::endReconciliationInterval(SignpostIntervalState& state) {
    reconciliationSignposter().endInterval(kReconciliationInterval, state);
}

}  // namespace tovrin
