#pragma once
// Shared by the library tests: a mkdtemp folder, fixed times, and small
// readers of what the file really holds.

#include "tests/support/temp_folder.h"
#include "Tovrin/library/library.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tovrin::test {

using TempDir = ::tovrin::test::TempFolder;

// "2025-03-01 09:05:07.250" and friends.
inline SystemTime at(const char* text) {
    auto time = parseDatetimeText(text);
    if (!time) throw std::invalid_argument(text);
    return *time;
}

inline LibraryBytes bytes(const std::string& text) { return LibraryBytes(text.begin(), text.end()); }

// Runs body and expects it to throw the store's error of that kind.
template <typename Body>
void expectStoreError(LibraryStoreError::Kind kind, Body body) {
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
    }
}

// Every row of one query, each value as text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> rows(Connection& db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    Statement s = db.prepare(sql);
    while (s.step()) {
        std::vector<std::string> row;
        for (int i = 0; i < s.columnCount(); ++i) row.push_back(s.isNull(i) ? "NULL" : s.columnText(i));
        out.push_back(row);
    }
    return out;
}

inline std::string scalar(Connection& db, const std::string& sql) {
    const auto r = rows(db, sql);
    return r.empty() || r.front().empty() ? std::string("<none>") : r.front().front();
}

// A generator handing out the given UUIDs and counting its calls.
struct CountingGenerator {
    int calls = 0;
    LibraryIdentifierGenerator make() {
        return [this] {
            ++calls;
            return Uuid::random();
        };
    }
};

// An assets row, observed and made at one fixed time.
inline void insertAsset(Connection& db, const std::string& id) {
    db.prepare("INSERT INTO assets VALUES (?1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
               " '2025-01-01 00:00:00.000')")
        .bind(1, id)
        .step();
}

// An available asset_locations row, seen at the same time.
inline void insertLocation(Connection& db, const std::string& id, const std::string& assetID, const std::string& folder,
                           const std::string& path) {
    db.prepare("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
               " last_seen_at, availability) VALUES (?1, ?2, ?3, ?4, '2025-01-01 00:00:00.000',"
               " '2025-01-01 00:00:00.000', 'available')")
        .bind(1, id)
        .bind(2, assetID)
        .bind(3, folder)
        .bind(4, path)
        .step();
}

}  // namespace tovrin::test
