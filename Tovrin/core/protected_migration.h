#pragma once
// A guard around one migration body: snapshots of the protected tables (their
// column names, row count and a SHA-256 digest of every value) are taken
// before the body and compared after it; a table that disappeared or whose
// recorded columns hold different data refuses the migration.
//
//   migrator.add("v8-protected-migration-boundary", [](Connection& c) {
//       ProtectedDatabaseMigration::run(c, {"assets", "asset_locations"}, [](Connection&) {});
//   });
//
// Runs synchronously on the caller's connection, inside the migrator's
// transaction; the migrator's rollback undoes whatever a refused body did.

#include "Tovrin/database/database.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class ProtectedDatabaseMigrationError : public std::runtime_error {
public:
    enum class Kind { protectedTableMissing = 1, protectedDataChanged };

    ProtectedDatabaseMigrationError(Kind kind, std::string table);
    Kind kind() const { return m_kind; }
    const std::string& table() const { return m_table; }
    // what(): "Migration was blocked because protected table <t> disappeared."
    //      or "Migration was blocked because protected data in <t> changed."
    static std::string description(Kind kind, std::string_view table);

    friend bool operator==(const ProtectedDatabaseMigrationError& a, const ProtectedDatabaseMigrationError& b) {
        return a.m_kind == b.m_kind && a.m_table == b.m_table;
    }

private:
    Kind m_kind;
    std::string m_table;
};

struct ProtectedDatabaseMigration {
    struct Snapshot {
        std::vector<std::string> columns;
        std::int64_t rowCount = 0;
        std::array<std::uint8_t, 32> digest{};
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    using Body = std::function<void(Connection&)>;

    // Snapshots, runs body, verifies. Throws the body's error unchanged, a
    // DatabaseError from a snapshot, or ProtectedDatabaseMigrationError.
    static void run(Connection& connection, const std::vector<std::string>& protectedTables, const Body& body);

    // One snapshot per listed table that exists now (a name listed twice keeps the later one).
    static std::map<std::string, Snapshot> captureSnapshots(Connection& connection, const std::vector<std::string>& tables);

    // Reads and hashes the table in rowid order; without columns, its current columns in declared order.
    static Snapshot snapshot(Connection& connection, std::string_view table,
                             const std::optional<std::vector<std::string>>& columns = std::nullopt);
};

}  // namespace tovrin
