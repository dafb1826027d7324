// Corrupt shadow data: random byte changes in the stored lists, metadata
// lists and model must give errors (or answers), never out-of-bounds access.

#include "vec1_test_support.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

using namespace tovrin::vec1test;

namespace {

// Builds an UPDATE that replaces one byte of val in a randomly picked row. Positions count from 1,
// and the lower limit of 1 on length keeps the distribution's range valid for an empty blob. If
// the chosen row is shorter than the position, the byte is appended, which tests a list with a
// wrong length.
std::string randomBlobEdit(std::mt19937& rng, const char* table, int length) {
    std::uniform_int_distribution<int> pos(1, std::max(1, length));
    std::uniform_int_distribution<int> byte(0, 255);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte(rng));
    const std::string p = std::to_string(pos(rng));
    return std::string("UPDATE ") + table + " SET val = substr(val, 1, " + p + " - 1) || X'" + hex + "' || substr(val, " + p +
           " + 1) WHERE rowid = (SELECT rowid FROM " + table + " ORDER BY random() LIMIT 1)";
}

TEST(Vec1Corrupt, RandomByteChangesNeverReadOutOfBounds) {
    std::mt19937 rng(20261216);
    // The order matters: reading statements meet the damage before the DELETE and INSERT can
    // rewrite the lists, and the rebuild to "none" comes last because it gives up the index.
    const char* const statements[] = {
        "SELECT rowid, distance, v, a, b FROM t(X'0000803F000000000000803F', 5) WHERE a > 2",
        "SELECT rowid, distance FROM t(X'0000803F000000000000803F', 5) WHERE b IN ('x', 'y') AND a IS NOT NULL",
        "SELECT rowid, v, distance FROM t",
        "SELECT vec1_integrity_check('main', 't')",
        "DELETE FROM t WHERE rowid IN (3, 7)",
        "INSERT INTO t(v, a, b) VALUES (X'0000803F0000803F0000803F', 5, 'x')",
        "SELECT model FROM vec1cat",
        "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')",
    };
    int errors = 0;
    for (int round = 0; round < 60; round++) {
        Vec1Db db;
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, a, b)");
        // Every fourth row has a NULL, odd rounds scale the integers by 1000, and b alternates
        // between text and blob, so the metadata lists vary in their value types and sizes.
        for (int i = 1; i <= 12; i++) {
            db.rows("INSERT INTO t(v, a, b) VALUES (" + blobHex({float(i), float(i % 3), 1}) + ", " +
                    (i % 4 == 0 ? std::string("NULL") : std::to_string(i * (round % 2 ? 1000 : 1))) + ", " +
                    (i % 2 ? "'x'" : "X'0102'") + ")");
        }
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        db.rows("DELETE FROM t WHERE rowid = 5");
        const char* target = round % 3 == 0 ? "t_idx" : round % 3 == 1 ? "t_meta" : "t_model";
        const int length = std::stoi(db.value(std::string("SELECT max(length(val)) FROM ") + target));
        // Makes one edit for t_idx, two for t_meta and three for t_model.
        for (int k = 0; k < 1 + round % 3; k++) db.rows(randomBlobEdit(rng, target, length));
        for (const char* sql : statements) {
            SqlResult r = db.run(sql);
            if (r.rc != SQLITE_OK) {
                errors++;
                EXPECT_TRUE(r.extendedRc == SQLITE_CORRUPT_VTAB || r.rc == SQLITE_ERROR || r.rc == SQLITE_CONSTRAINT)
                    << sql << ": " << r.error << " (" << r.extendedRc << ")";
            }
        }
    }
    // Guards against an empty pass: if no statement ever failed, the edits would not have reached
    // the code that validates the data.
    EXPECT_GT(errors, 0);
}

}  // namespace
