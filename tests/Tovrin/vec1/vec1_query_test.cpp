// Planning, query parameters, the cursor and the k-NN search, compared
// between the flat SQL scan (no index) and the flat index.

#include "vec1_test_support.h"

#include <cmath>
#include <string>

using namespace tovrin::vec1test;

namespace {

// Runs SQL against a small vec1 table and checks query plans, search results and error texts. The
// fixture fills a fresh table t with 40 rows for each test and leaves it without a rebuild, so a
// test that depends on a layout first runs one of the two rebuild statements. Searches are then
// compared between layouts, with an ordinary copy of the rows, or with the scalar distance
// functions. Expected values lean on the formulas in SetUp, so changing a formula or the row count
// changes plans, counts and byte offsets further down.
const char* const kFlat = "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')";
const char* const kNone = "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')";

class Vec1QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // i: small ints (1-byte list), n: signed ints (4-byte), r: reals, g: mixed (generic).
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, i, n, r, g)");
        // Picked by k % 10, so each value lands in four of the 40 rows: 'y' in rows 1, 11, 21 and
        // 31, 'x' in rows 10, 20, 30 and 40.
        const char* gs[] = {"'x'", "'y'", "NULL", "X'00'", "3", "'zz'", "2.5", "'m'", "X'FF'", "'a'"};
        for (int k = 1; k <= 40; k++) {
            float a = std::sin(k * 1.3f) * 3, b = std::cos(k * 0.7f) * 2;
            // NULL in rows 9, 18, 27 and 36, otherwise 0 to 5. The value 1 falls on rows 1, 7, 13,
            // 19, 25, 31 and 37, the seven rows the streaming test works with.
            std::string iv = k % 9 == 0 ? "NULL" : std::to_string(k % 6);
            // The remainder is 0 to 22, so n spans -11 to 11. Row 1 gives 37 % 23 - 11 = 3, row 23
            // gives -11 and row 18 gives 11.
            std::string nv = k % 11 == 0 ? "NULL" : std::to_string(k * 37 % 23 - 11);
            char rv[32];
            // std::to_string would print 3e-7 as 0.000000 and lose the tiny value that the r
            // filters look for. The test for 5 comes first, so row 35 gets 0.1234567 and not 3e-7.
            // The remaining rows step by 0.25 from -1 to 2.
            std::snprintf(rv, sizeof rv, "%.9g", k % 5 == 0 ? 0.1234567 : k % 7 == 0 ? 3e-7 : (k % 13) * 0.25 - 1.0);
            db.rows("INSERT INTO t(rowid, v, i, n, r, g) VALUES (" + std::to_string(k) + ", " + vec({a, b, float(k % 3)}) + ", " +
                    iv + ", " + nv + ", " + (k % 17 == 0 ? std::string("NULL") : std::string(rv)) + ", " + gs[k % 10] + ")");
        }
    }
    Vec1Db db;
    const std::string q = vec({0.5f, -1, 1});
};

// A plan is a run of codes. P stands for a K argument and L for a LIMIT handed to the table. The
// other letters name an operator and are followed by the column, counted from 0 after v: i is 00,
// g is 03. So A00C01L reads as i equal, n greater, LIMIT pushed down. An operator that is not
// pushed down, such as !=, adds nothing.
TEST_F(Vec1QueryTest, PlanStrings) {
    struct Case {
        std::string where;
        const char* plan;
    } cases[] = {
        {"FROM t(" + q + ", 3)", "P"},
        {"FROM t(" + q + ") WHERE i = 1 AND n > 2 LIMIT 5", "A00C01L"},
        {"FROM t(" + q + ", 3) WHERE r < 1 AND r <= 2 AND r >= 0 AND g IS 'x'", "PB02D02E02F03"},
        {"FROM t(" + q + ", 3) WHERE i IS NULL AND g IS NOT NULL", "PG00H03"},
        // Anything left for SQLite keeps the LIMIT back.
        {"FROM t(" + q + ") WHERE i = 1 ORDER BY distance LIMIT 5", "A00"},
        // LIKE itself stays with SQLite; the range it implies is pushed down.
        {"FROM t(" + q + ") WHERE g LIKE 'x' LIMIT 5", "E03B03"},
        {"FROM t(" + q + ") WHERE i != 1 LIMIT 5", ""},
        {"FROM t(" + q + ") WHERE i = 1 LIMIT 5 OFFSET 1", "A00"},
        {"FROM t(" + q + ") WHERE i IN (1, 2) LIMIT 5", "I00L"},
        {"FROM t(" + q + ") WHERE g IN (SELECT value FROM json_each('[\"x\",\"y\"]')) LIMIT 5", "I03L"},
    };
    for (const auto& c : cases) EXPECT_EQ(db.plan("SELECT rowid " + c.where), c.plan) << c.where;
}

// The text in from follows "SELECT rowid FROM ", so it can carry its own ORDER BY or LIMIT. A case
// with rows of -1 must have an error text, because the string comparison would read a null
// pointer.
struct KCase {
    std::string from;
    int rows;  // -1: error
    const char* error;
};

// A plain K of 0 is an error, while 0 inside the JSON object gives an empty result. When K and
// LIMIT are both visible the smaller one wins: K 10 with LIMIT 3 gives 3 rows, K 2 with LIMIT 3
// gives 2, and LIMIT -1 sets no bound. A K above the row count returns all 40 rows.
TEST_F(Vec1QueryTest, KAndLimitRules) {
    const KCase cases[] = {
        {"t(" + q + ", 3)", 3, nullptr},
        {"t(" + q + ", 0)", -1, "vec1: K must be greater than 0 (have 0)"},
        {"t(" + q + ", -2)", -1, "vec1: K must be greater than 0 (have -2)"},
        {"t(" + q + ") ORDER BY distance LIMIT 3", -1, "vec1: no K value or visible LIMIT clause"},
        {"t(" + q + ")", -1, "vec1: no K value or visible LIMIT clause"},
        {"t(" + q + ", '{\"k\":2}')", 2, nullptr},
        {"t(" + q + ", '{\"K\":2,\"other\":1}')", 2, nullptr},
        {"t(" + q + ", '{\"K\":0}')", 0, nullptr},
        {"t(" + q + ") LIMIT 0", 0, nullptr},
        {"t(" + q + ", '{\"K\":10}') LIMIT 3", 3, nullptr},
        {"t(" + q + ", '{\"K\":2}') LIMIT 3", 2, nullptr},
        {"t(" + q + ", '{\"K\":2}') LIMIT -1", 2, nullptr},
        {"t(" + q + ", '{\"K\":1e999}')", -1, "vec1: K must be greater than 0 (have Inf)"},
        {"t(" + q + ", '{\"K\":1e19}')", -1, "vec1: K must be greater than 0 (have 1e+19)"},
        {"t(" + q + ", '{\"K\":null}')", -1, "vec1: null value in json object"},
        {"t(" + q + ", '{K:1}')", -1, "malformed JSON"},
        {"t(" + q + ", '[3]')", -1, "vec1: no K value or visible LIMIT clause"},
        // Huge K: the heap grows with the candidates instead of up front.
        {"t(" + q + ", 9000000000000000000)", 40, nullptr},
        {"t(" + q + ", '{\"K\":9e18}')", 40, nullptr},
        // 64-bit reads: 2^32 + 1 must not become 1.
        {"t(" + q + ", 4294967297)", 40, nullptr},
        {"t(" + q + ") LIMIT 4294967297", 40, nullptr},
        {"t(X'0000803F', 2)", -1, "vec1: unexpected vector blob size 4 bytes, expected 12"},
    };
    // The same table is converted in place, so the second round also covers the change from no
    // index to the flat one.
    for (const char* layout : {kNone, kFlat}) {
        db.rows(layout);
        for (const auto& c : cases) {
            SqlResult r = db.run("SELECT rowid FROM " + c.from);
            if (c.rows < 0) {
                EXPECT_EQ(r.error, c.error) << c.from << " / " << layout;
            } else {
                EXPECT_EQ(r.rc, SQLITE_OK) << c.from << ": " << r.error;
                EXPECT_EQ(static_cast<int>(r.rows.size()), c.rows) << c.from << " / " << layout;
            }
        }
    }
}

TEST_F(Vec1QueryTest, KZeroProbesNothing) {
    db.rows(kFlat);
    // Both counters come back in one string, list reads before the slash and filter calls after
    // it, so they belong to the same moment.
    const std::string reads = "SELECT json_extract(qprofile, '$.idxread.cnt') || '/' || json_extract(qprofile, '$.total.cnt') FROM vec1cat";
    // An ordinary search runs before the first reading, which keeps any work done only by the
    // first query after a rebuild out of the difference.
    db.rows("SELECT rowid FROM t(" + q + ", 1)");
    const std::string before = db.value(reads);
    EXPECT_EQ(db.rows("SELECT rowid FROM t(" + q + ", '{\"K\":0}')").size(), 0u);
    EXPECT_EQ(db.rows("SELECT rowid FROM t(" + q + ") LIMIT 0").size(), 0u);
    const std::string after = db.value(reads);
    // One more filter call (SQLite itself skips LIMIT 0), no more list reads.
    EXPECT_EQ(after.substr(0, after.find('/')), before.substr(0, before.find('/')));
    // Two queries ran but the total grows by one: only the one with K 0 in its JSON reaches the
    // table.
    EXPECT_EQ(std::stoi(after.substr(after.find('/') + 1)), std::stoi(before.substr(before.find('/') + 1)) + 1);
}

TEST_F(Vec1QueryTest, EveryOperatorAnswersAlikeInBothLayouts) {
    // The same rows in an ordinary table give the reference answer.
    db.rows("CREATE TABLE ref AS SELECT rowid AS id, v, i, n, r, g FROM t");
    // The list aims at type and range edges. 300 and 1000 do not fit the one-byte list of i, 2.5
    // falls between two integers, 9e999 is read as infinity, and 'text' sorts after every number.
    // The bounds 0.0000002 and 0.0000004 enclose the stored 3e-7, and -11 and 11 are the ends of
    // n.
    const char* filters[] = {
        "i = 3", "i < 3", "i > 2", "i <= 0", "i >= 5", "i IS 4", "i IS NULL", "i IS NOT NULL", "i = NULL", "i > NULL",
        "i IN (1, 2, 1000)", "i IN (1000)", "i < 'text'", "i = 300", "i >= -5", "i > 2.5", "i < 2.5", "i = 2.0",
        "n = -2", "n < -2.5", "n > -2.5", "n = 2.5", "n >= 9e999", "n < 9e999", "n > -9e999", "n IN (-11, 0, 11)",
        "r = 0.1234567", "r < 0.0000004", "r > 0.0000002", "r <= -0.5", "r >= 1.75", "r < 9e999", "r > -9e999",
        "r IS NULL", "r = 0", "r IN (0.1234567, 2)",
        "g = 'x'", "g > 'zz'", "g >= 'm'", "g < 'b'", "g = 3", "g < 3", "g IS NULL", "g IS NOT NULL",
        "g IN ('x', 'y', 3)", "g > X'00'", "g = 2.5",
        "i > 1 AND i < 5", "g IN ('x', 'y') AND i = 1", "g IN ('x', 'm') AND i >= 1 AND n < 5 AND r > -1",
    };
    // K is 100 for 40 rows, so only the filter can drop a row. Ordering by rowid after distance
    // keeps ties from making the id string differ between layouts.
    auto answer = [&](const std::string& where) {
        return db.ids("SELECT rowid FROM t(" + q + ", 100) WHERE " + where + " ORDER BY distance, rowid");
    };
    // The table has one layout at a time, so all answers for one are collected before the rebuild
    // to the other, and the comparison waits until both sets exist.
    std::vector<std::string> none, flat;
    db.rows(kNone);
    for (const char* f : filters) none.push_back(answer(f));
    db.rows(kFlat);
    for (const char* f : filters) flat.push_back(answer(f));
    for (size_t k = 0; k < std::size(filters); k++) {
        // The reference filters and sorts with plain SQLite and the scalar function. Since the ids
        // are compared as one string, a wrong order fails just as a missing row does.
        std::string expect = db.ids(std::string("SELECT id FROM ref WHERE ") + filters[k] + " ORDER BY vec1_l2_distance(v, " +
                                    q + "), id");
        EXPECT_EQ(none[k], expect) << "without index: " << filters[k];
        EXPECT_EQ(flat[k], expect) << "flat index: " << filters[k];
    }
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
}

TEST_F(Vec1QueryTest, DistancesAgreeAcrossLayouts) {
    for (const char* dist : {"l2", "cos"}) {
        // Both rebuilds name the distance explicitly, so the two layouts are compared under the
        // same metric in each round.
        db.rows(std::string("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\",\"distance\":\"") + dist + "\"}')");
        auto before = db.rows("SELECT rowid, distance FROM t(" + q + ", 5)");
        db.rows(std::string("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"") + dist + "\"}')");
        auto after = db.rows("SELECT rowid, distance FROM t(" + q + ", 5)");
        // Rows are compared as text, so the layouts must agree on every printed digit. The scalar
        // function below only has to come within 1e-5.
        EXPECT_EQ(before, after) << dist;
        ASSERT_EQ(after.size(), 5u);
        // Ascending distances, matching the scalar function (squared for l2).
        std::string fn = std::string("vec1_") + dist + "_distance";
        for (const auto& row : after) {
            double d = std::stod(row[1]);
            double ref = std::stod(db.value("SELECT " + fn + "(v, " + q + ") FROM t WHERE rowid = " + row[0]));
            EXPECT_NEAR(d, ref, 1e-5) << dist << " row " << row[0];
        }
    }
}

// With K 2 and streaming on, K is the batch size and not the total: the seven rows with i = 1
// arrive as 2, 2, 2 and 1.
TEST_F(Vec1QueryTest, StreamingReturnsEveryCandidateInBatches) {
    db.rows(kFlat);
    auto rows = db.rows("SELECT rowid, distance FROM t(" + q + ", '{\"K\":2,\"streaming\":1}') WHERE i = 1");
    auto all = db.rows("SELECT rowid, distance FROM t(" + q + ", 100) WHERE i = 1");
    ASSERT_EQ(rows.size(), all.size());
    // More than four rows means at least three batches, so the search has to resume more than
    // once.
    EXPECT_GT(rows.size(), 4u);
    // Each batch of two is sorted; together they are the full ascending order.
    for (size_t k = 1; k < rows.size(); k++) EXPECT_LE(std::stod(rows[k - 1][1]), std::stod(rows[k][1]));
    // Equality with the single large search also rules out a candidate that is repeated or skipped
    // where one batch ends and the next begins.
    EXPECT_EQ(rows, all);
    // LIMIT 3 stops in the middle of the second batch and must still give the three nearest rows.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + q + ", '{\"K\":2,\"streaming\":1}') LIMIT 3"),
              db.ids("SELECT rowid FROM t(" + q + ", 3)"));
}

// The nearest of four rows is deleted, then three are requested. If the ids were 12,5,30,8, the
// answer must be 5,30,8: a deleted row may neither show up nor use one of the K places.
TEST_F(Vec1QueryTest, TombstonesNeverAppear) {
    db.rows(kFlat);
    const std::string before = db.ids("SELECT rowid FROM t(" + q + ", 4)");
    const std::string first = before.substr(0, before.find(','));
    db.rows("DELETE FROM t WHERE rowid = " + first);
    const std::string after = db.ids("SELECT rowid FROM t(" + q + ", 3)");
    EXPECT_EQ(after, before.substr(before.find(',') + 1));
}

// Plain scans and searches must return the same column values. The list check relies on 40 entries
// in rowid order: it skips 12 bytes, 4 for each entry and six vectors of 12 bytes, 244 in all, and
// substr counts from 1, so row 7 starts at 245.
TEST_F(Vec1QueryTest, ColumnsOfScansAndResults) {
    db.rows(kFlat);
    EXPECT_EQ(db.value("SELECT quote(cmd) || quote(arg) FROM t WHERE rowid = 3"), "NULLNULL");
    // Without a search there is no query vector to measure from, so distance holds a text about
    // where the row is stored.
    EXPECT_EQ(db.value("SELECT distance FROM t WHERE rowid = 3"), "{bucket:0, coarse_error:0.000000, reconstruction_error:0.000000}");
    EXPECT_EQ(db.value("SELECT count(*) FROM t WHERE rowid = 3"), "1");
    EXPECT_EQ(db.value("SELECT count(*) FROM t"), "40");
    // Row 7 is entry 6 of the one list: its vector is read from the list.
    EXPECT_EQ(db.value("SELECT hex(v) FROM t WHERE rowid = 7"), db.value("SELECT hex(substr(val, 12 + 4 * 40 + 6 * 12 + 1, 12)) FROM t_idx"));
    auto row = db.rows("SELECT rowid, quote(cmd), hex(v), i, g FROM t(" + q + ", 1)");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][1], "NULL");
    EXPECT_EQ(row[0][2], db.value("SELECT hex(v) FROM t WHERE rowid = " + row[0][0]));
}

TEST_F(Vec1QueryTest, JoinWithInSubqueryIsPlannedAroundTheSearch) {
    db.rows(kFlat);
    db.rows("CREATE TABLE subjects(id INTEGER PRIMARY KEY, name TEXT)");
    db.rows("INSERT INTO subjects SELECT rowid, 'subject ' || rowid FROM t");
    const std::string sql =
        "SELECT s.name, v.distance FROM t(" + q +
        ", 4) AS v JOIN subjects AS s ON s.id = v.rowid WHERE v.g IN (SELECT value FROM json_each('[\"x\",\"y\"]')) "
        "ORDER BY v.distance, s.id";
    // The IN on g must reach the search even though it sits in the outer WHERE of a join.
    EXPECT_EQ(db.plan(sql), "PI03");
    auto rows = db.rows(sql);
    auto expect = db.rows("SELECT 'subject ' || rowid, distance FROM t(" + q + ", 4) WHERE g IN ('x', 'y') ORDER BY distance, rowid");
    EXPECT_EQ(rows, expect);
    // Eight rows have g 'x' or 'y'. Getting the full four shows that the filter acts before K is
    // counted; applied to the four nearest rows afterwards, it could leave fewer.
    EXPECT_EQ(rows.size(), 4u);

    // The query vector coming from another table: the search runs inside the loop.
    db.rows("CREATE TABLE probes(id INTEGER PRIMARY KEY, qv BLOB); INSERT INTO probes VALUES (1, " + q + "), (2, " +
            vec({-1, 1, 0}) + ")");
    // Two probes with K 2 give four rows. Probe 1 holds the same vector as q, so its two rows must
    // match a direct search.
    auto joined = db.rows("SELECT p.id, v.rowid FROM probes AS p, t(p.qv, 2) AS v ORDER BY p.id, v.distance");
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0][1] + "," + joined[1][1], db.ids("SELECT rowid FROM t(" + q + ", 2)"));
}

// A table with no rows has no dimension yet, so only an empty blob fits. A longer one is an error
// even though there is nothing to search, and a flat rebuild of the empty table must still leave
// it answering.
TEST_F(Vec1QueryTest, EmptyTableQueries) {
    db.rows("CREATE VIRTUAL TABLE e USING vec1(v)");
    EXPECT_EQ(db.rows("SELECT rowid FROM e(X'', 3)").size(), 0u);
    EXPECT_EQ(db.error("SELECT rowid FROM e(X'0000803F00000000', 3)"), "vec1: unexpected vector blob size 8 bytes, expected 0");
    db.rows("INSERT INTO e(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    EXPECT_EQ(db.rows("SELECT rowid FROM e(X'', 3)").size(), 0u);
}

}  // namespace
