/*
 * Writes a library database directly in SQL, after running the migrator only as far as migration
 * 7. The rows are tied together by ids made from the row number, and one transaction holds them
 * all.
 */
#pragma once
// A library file at migration 7 (the schema before the protected boundary
// migration) holding `rows` assets, each with one revision and one location
// under one monitored folder: what the open and launch benchmarks time.

#include "Tovrin/library/library.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovrin::bench {

inline void buildSevenMigrationFile(const std::filesystem::path& path, std::int64_t rows) {
    DatabaseOptions options;
    Connection db = Connection::open(path, options);
    // The asset, revision and location INSERTs below name no columns, so their values must match
    // the tables of this migration in number and order.
    LibraryStore::makeMigrator(7).migrate(db);
    db.transaction([&] {
        db.execute("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
                   " schema_version) VALUES ('d', '/media/Library', '2025-01-01 00:00:00.000', 'available', 1)");
        Statement asset = db.prepare("INSERT INTO assets VALUES (?1, '2025-01-01 00:00:00.000',"
                                     " '2025-01-01 00:00:00.000', ?2, '2025-01-01 00:00:00.000')");
        Statement revision = db.prepare("INSERT INTO asset_revisions VALUES (?1, ?2, '2025-01-01 00:00:00.000', ?3,"
                                        " '2024-12-31 23:00:00.000', 'metadata-size-mtime-ctime-v2', ?4)");
        Statement location = db.prepare(
            "INSERT INTO asset_locations VALUES (?1, ?2, 'd', ?3, NULL, x'766f6c756d65', ?4,"
            " '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'available', ?5)");
        // Row 5 becomes asset-5, revision-5 and location-5, with the file clip-5.mov. With rows at
        // 0 only the monitored folder is written.
        for (std::int64_t i = 0; i < rows; ++i) {
            const std::string n = std::to_string(i);
            const std::string a = "asset-" + n, r = "revision-" + n;
            // The asset carries the id of its revision, and the revision below carries the asset's
            // id. Each statement is reset after its step so the next row can bind it again.
            asset.bind(1, a).bind(2, r).step();
            asset.reset();
            // The cast keeps the low byte of i, so these bytes repeat every 256 rows (row 300 is
            // filled with 44); only the ids and paths tell all rows apart.
            const std::vector<std::uint8_t> value(24, static_cast<std::uint8_t>(i));
            revision.bind(1, r).bind(2, a).bind(3, i * 1000).bind(4, value).step();
            revision.reset();
            location.bind(1, "location-" + n).bind(2, a).bind(3, "/media/Library/clip-" + n + ".mov");
            location.bind(4, std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(i))).bind(5, "clip-" + n + ".mov");
            location.step();
            location.reset();
        }
    });
}


}  // namespace tovrin::bench
