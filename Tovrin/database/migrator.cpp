/*
 * Brings a database up to date from an ordered list of named migrations, keeping the names already
 * run in a record table. A migration's body, the foreign-key check and the row that records its
 * name share one transaction, so either all of it is kept or none of it is. migrate() prepares the
 * record table, refuses a database holding names it does not know, suspends foreign-key
 * enforcement, then walks the list in the order of the add() calls.
 */
#include "Tovrin/database/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tovrin {

namespace {

// Runs inside the migration's transaction. It expects the raw table name, because it does the
// quoting itself.
bool isRecorded(Connection& connection, const std::string& table, const std::string& name) {
    Statement statement = connection.prepare("SELECT 1 FROM " + quoteIdentifier(table) + " WHERE name = ?1");
    statement.bind(1, name);
    return statement.step();
}

// Foreign-key enforcement can only change outside a transaction, so the
// migrator turns it off around the whole run and restores what it found.
class ForeignKeySuspension {
public:
    explicit ForeignKeySuspension(Connection& connection) : m_connection(connection) {
        // The flag stays false here, so the destructor leaves the caller's enforcement as it is.
        if (connection.inTransaction()) return;
        Statement state = connection.prepare("PRAGMA foreign_keys");
        m_wasEnforced = state.step() && state.columnInt64(0) != 0;
        state.finalize();
        if (m_wasEnforced) connection.execute("PRAGMA foreign_keys = OFF");
    }
    ~ForeignKeySuspension() {
        if (!m_wasEnforced) return;
        try {
            m_connection.execute("PRAGMA foreign_keys = ON");
        } catch (...) {
            // The connection is unusable anyway; the next statement reports why.
        }
    }
    ForeignKeySuspension(const ForeignKeySuspension&) = delete;
    ForeignKeySuspension& operator=(const ForeignKeySuspension&) = delete;

private:
    Connection& m_connection;
    bool m_wasEnforced = false;
};

// With enforcement off a migration could leave dangling references behind;
// the whole database is checked before the migration may commit.
void requireForeignKeysIntact(Connection& connection) {
    // Each result row is one violation and only the first is reported. Rows that were already
    // dangling before the migration count too.
    Statement check = connection.prepare("PRAGMA foreign_key_check");
    if (!check.step()) return;
    const std::string table = check.columnText(0);
    // The rowid is NULL for a table declared WITHOUT ROWID, hence the "?". Otherwise a row 7 of
    // "track" pointing at a lost "album" reads "row 7 of track references a missing row of album".
    const std::string rowid = check.isNull(1) ? std::string("?") : std::to_string(check.columnInt64(1));
    const std::string parent = check.columnText(2);
    throw DatabaseError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
                        "FOREIGN KEY constraint failed: row " + rowid + " of " + table + " references a missing row of " +
                            parent);
}

}  // namespace

MigrationError::MigrationError(Kind kind, std::string migration, std::string message, std::exception_ptr cause)
    : std::runtime_error(std::move(message)), m_kind(kind), m_migration(std::move(migration)), m_cause(std::move(cause)) {}

Migrator::Migrator(std::string recordTable) : m_recordTable(std::move(recordTable)) {
    if (m_recordTable.empty()) throw std::invalid_argument("migration record table needs a name");
}

Migrator& Migrator::add(std::string name, std::function<void(Connection&)> apply) {
    if (name.empty()) throw std::invalid_argument("a migration needs a name");
    // Refused here, since an empty function would otherwise throw only when the migration is run.
    if (!apply) throw std::invalid_argument("migration " + name + " has no body");
    const bool repeated = std::any_of(m_migrations.begin(), m_migrations.end(),
                                      [&](const Migration& m) { return m.name == name; });
    if (repeated) throw std::invalid_argument("migration " + name + " is added twice");
    m_migrations.push_back(Migration{std::move(name), std::move(apply)});
    return *this;
}

std::vector<std::string> Migrator::appliedNames(Connection& connection) const {
    std::vector<std::string> names;
    if (!connection.tableExists(m_recordTable)) return names;
    // The name is a text primary key, so the rowid is a separate number that grows with each
    // insert and gives the order of application.
    Statement statement = connection.prepare("SELECT name FROM " + quoteIdentifier(m_recordTable) + " ORDER BY rowid");
    while (statement.step()) names.push_back(statement.columnText(0));
    return names;
}

std::vector<std::string> Migrator::migrate(Connection& connection) const {
    // For building SQL text only: tableExists() and isRecorded() are given the unquoted name.
    const std::string table = quoteIdentifier(m_recordTable);
    if (!connection.tableExists(m_recordTable)) {
        // The timestamp is the stores' DATETIME text, in UTC to the millisecond.
        connection.execute("CREATE TABLE IF NOT EXISTS " + table +
                           " (name TEXT PRIMARY KEY NOT NULL,"
                           " applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')))");
    }

    const std::vector<std::string> recorded = appliedNames(connection);
    std::unordered_set<std::string> known;
    for (const Migration& migration : m_migrations) known.insert(migration.name);
    // This runs before any migration does. With a, b and c recorded but only a and b known, it
    // throws naming c and applies nothing.
    for (const std::string& name : recorded) {
        if (!known.count(name)) {
            throw MigrationError(MigrationError::Kind::unknownRecordedMigration, name,
                                 "The database has recorded the migration \"" + name +
                                     "\", which this version does not know; it may come from a newer version.");
        }
    }
    // A snapshot that spares finished migrations a transaction; the check inside the transaction
    // has the final word.
    const std::unordered_set<std::string> done(recorded.begin(), recorded.end());

    std::vector<std::string> applied;
    const ForeignKeySuspension suspension(connection);
    for (const Migration& migration : m_migrations) {
        if (done.count(migration.name)) continue;
        // Tells a migration that ran from one found already recorded, as both leave the lambda
        // normally.
        bool ran = false;
        try {
            connection.transaction([&] {
                // Another connection may have run it while this one waited for the write lock.
                if (isRecorded(connection, m_recordTable, migration.name)) return;
                migration.apply(connection);
                // Tested before the record is written: without an open transaction the INSERT
                // would commit by itself and could no longer be rolled back with the body.
                if (!connection.inTransaction()) {
                    throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, "the migration ended its own transaction");
                }
                requireForeignKeysIntact(connection);
                Statement record = connection.prepare("INSERT INTO " + table + " (name) VALUES (?1)");
                record.bind(1, migration.name);
                record.step();
                ran = true;
            });
        } catch (const MigrationError&) {
            // Must come before the std::exception handler, which would match this type too and
            // wrap it a second time.
            throw;
        } catch (const std::exception& error) {
            // The message is copied, while the exception pointer keeps the original type for
            // callers that rethrow it.
            throw MigrationError(MigrationError::Kind::migrationFailed, migration.name, error.what(), std::current_exception());
        } catch (...) {
            throw MigrationError(MigrationError::Kind::migrationFailed, migration.name,
                                 "the migration failed with an unknown error", std::current_exception());
        }
        // Reached only after the commit succeeded; a failing COMMIT throws past this line even
        // though ran is already true.
        if (ran) applied.push_back(migration.name);
    }
    return applied;
}

}  // namespace tovrin
