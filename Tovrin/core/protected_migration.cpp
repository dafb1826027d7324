/*
 * Hashes chosen tables before and after a migration body and throws when a table is gone or its
 * row count or digest differs. run calls captureSnapshots, then the body, then snapshot again with
 * the column names recorded the first time, so a column the body adds does not count as a change.
 * Each snapshot streams the names and cells through one FieldHasher, every field framed by a tag
 * and a length. Nothing is undone here: a refusal is an exception, and the rollback is left to the
 * caller.
 */
#include "Tovrin/core/protected_migration.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace tovrin {
namespace {

// Each SQLite storage class has its own tag, so the integer 1, the real 1.0 and the text "1" give
// different digests.
enum class FieldTag : std::uint8_t { null = 0, name = 1, integer = 2, real = 3, text = 4, blob = 5 };

// SHA-256 over the tagged field stream: tag byte, big-endian 64-bit length, payload.
class FieldHasher {
public:
    FieldHasher() : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is unavailable");
    }

    // The length in front keeps neighbouring fields apart: the texts "ab", "c" and "a", "bc" would
    // otherwise feed the same bytes to the hash.
    void add(FieldTag tag, const void* payload, std::uint64_t length) {
        std::uint8_t header[9];
        header[0] = static_cast<std::uint8_t>(tag);
        putBigEndian(header + 1, length);
        update(header, sizeof header);
        // A field of length 0 is only its 9-byte header, so payload may be null, as it is for a
        // NULL cell.
        if (length) update(payload, static_cast<std::size_t>(length));
    }

    void addBigEndian(FieldTag tag, std::uint64_t value) {
        std::uint8_t payload[8];
        putBigEndian(payload, value);
        add(tag, payload, sizeof payload);
    }

    // Closes the digest context, so no field may be added to this object afterwards.
    std::array<std::uint8_t, 32> finish() {
        std::array<std::uint8_t, 32> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != digest.size())
            throw std::runtime_error("SHA-256 could not be finished");
        return digest;
    }

private:
    // Fills from the last byte backwards, whatever the machine's byte order: 258 becomes six zero
    // bytes, then 01 02.
    static void putBigEndian(std::uint8_t* out, std::uint64_t value) {
        for (int i = 7; i >= 0; --i) {
            out[i] = static_cast<std::uint8_t>(value & 0xff);
            value >>= 8;
        }
    }

    void update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(m_context.get(), data, size) != 1) throw std::runtime_error("SHA-256 update failed");
    }

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
};

// SQLite reads a double-quoted name that matches no column as a string
// literal, so a renamed or dropped protected column would be hashed as a
// constant. With that legacy reading off, the SELECT fails instead.
Statement prepareStrict(Connection& connection, const std::string& sql) {
    sqlite3* handle = connection.nativeHandle();
    int previous = 1;
    // The -1 only reads the setting into previous, which keeps its 1 if nothing is written there.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, -1, &previous);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Restores the connection's setting on every way out, also when prepare throws.
    struct Restore {
        sqlite3* handle;
        int previous;
        ~Restore() { sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, previous, nullptr); }
    } restore{handle, previous};
    return connection.prepare(sql);
}

}  // namespace

std::string ProtectedDatabaseMigrationError::description(Kind kind, std::string_view table) {
    if (kind == Kind::protectedTableMissing)
        return "Migration was blocked because protected table " + std::string(table) + " disappeared.";
    return "Migration was blocked because protected data in " + std::string(table) + " changed.";
}

ProtectedDatabaseMigrationError::ProtectedDatabaseMigrationError(Kind kind, std::string table)
    : std::runtime_error(description(kind, table)), m_kind(kind), m_table(std::move(table)) {}

ProtectedDatabaseMigration::Snapshot ProtectedDatabaseMigration::snapshot(
    Connection& connection, std::string_view table, const std::optional<std::vector<std::string>>& columns) {
    Snapshot result;
    result.columns = columns ? *columns : connection.tableColumns(table);

    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdentifier(result.columns[i]);
    }
    // A fixed row order is needed because equal data read in another order would give another
    // digest. The rowid itself is not hashed unless it is also one of the columns.
    sql += " FROM " + quoteIdentifier(table) + " ORDER BY rowid";
    Statement statement = prepareStrict(connection, sql);

    FieldHasher hasher;
    hasher.add(FieldTag::name, table.data(), table.size());
    for (const auto& column : result.columns) hasher.add(FieldTag::name, column.data(), column.size());

    sqlite3_stmt* handle = statement.handle();
    const int columnCount = static_cast<int>(result.columns.size());
    while (statement.step()) {
        ++result.rowCount;
        for (int i = 0; i < columnCount; ++i) {
            switch (sqlite3_column_type(handle, i)) {
            case SQLITE_NULL: hasher.add(FieldTag::null, nullptr, 0); break;
            case SQLITE_INTEGER:
                hasher.addBigEndian(FieldTag::integer, static_cast<std::uint64_t>(sqlite3_column_int64(handle, i)));
                break;
            case SQLITE_FLOAT: {
                const double value = sqlite3_column_double(handle, i);
                std::uint64_t bits = 0;
                // Hashes the exact bit pattern, so no rounding hides a change, and 0.0 and -0.0
                // count as different.
                std::memcpy(&bits, &value, sizeof bits);
                hasher.addBigEndian(FieldTag::real, bits);
                break;
            }
            case SQLITE_TEXT: {
                const auto* text = sqlite3_column_text(handle, i);
                // The byte count is asked for after the text pointer, since fetching the text may
                // convert the cell and change its size.
                hasher.add(FieldTag::text, text, static_cast<std::uint64_t>(sqlite3_column_bytes(handle, i)));
                break;
            }
            default: {
                // Only blobs are left here. An empty one yields a null pointer with 0 bytes, which
                // add accepts.
                const void* blob = sqlite3_column_blob(handle, i);
                hasher.add(FieldTag::blob, blob, static_cast<std::uint64_t>(sqlite3_column_bytes(handle, i)));
                break;
            }
            }
        }
    }
    result.digest = hasher.finish();
    return result;
}

std::map<std::string, ProtectedDatabaseMigration::Snapshot> ProtectedDatabaseMigration::captureSnapshots(
    Connection& connection, const std::vector<std::string>& tables) {
    std::map<std::string, Snapshot> snapshots;
    for (const auto& table : tables) {
        // A table that does not exist yet gets no snapshot, so run neither misses it nor checks it
        // if the body creates it.
        if (!connection.tableExists(table)) continue;
        snapshots.insert_or_assign(table, snapshot(connection, table));
    }
    return snapshots;
}

void ProtectedDatabaseMigration::run(Connection& connection, const std::vector<std::string>& protectedTables,
                                     const Body& body) {
    const auto before = captureSnapshots(connection, protectedTables);
    if (body) body(connection);
    for (const auto& [table, recorded] : before) {
        // Tested first, because a snapshot of a missing table would end in a database error
        // instead of this one.
        if (!connection.tableExists(table))
            throw ProtectedDatabaseMigrationError(ProtectedDatabaseMigrationError::Kind::protectedTableMissing, table);
        // Asks for the recorded columns by name: if the body dropped or renamed one, preparing the
        // SELECT fails and that error leaves run.
        if (snapshot(connection, table, recorded.columns) != recorded)
            throw ProtectedDatabaseMigrationError(ProtectedDatabaseMigrationError::Kind::protectedDataChanged, table);
    }
}

}  // namespace tovrin
