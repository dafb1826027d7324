// The integrity check against tampered shadow tables, and the vec1cat catalogue.

#include "vec1_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tovrin::vec1test;

namespace {

// A null tamper is the control case. The percent signs in the messages are literal text, compared
// as they stand.
struct TamperCase {
    const char* tamper;
    const char* message;
};

TEST(Vec1Integrity, DetectsEveryTamperOfAnUncodedIndex) {
    // The third word of a t_idx list, bytes 9 to 12, holds the tombstone count. Deleting row 5
    // makes it 1, so splicing in 2 breaks it. The same deletion leaves 4 rows in t_base, which is
    // why one inserted row gives "have 5, expect 4".
    const TamperCase cases[] = {
        {nullptr, "ok"},
        {"DELETE FROM t_base WHERE id = 3", "t: %_idx row 3 missing from %_base"},
        {"UPDATE t_base SET c0 = 'changed' WHERE id = 2", "t: meta-value value mismatch for row 2"},
        {"UPDATE t_base SET c0 = 2.0 WHERE id = 2", "t: meta-value value mismatch for row 2"},
        {"UPDATE t_idx SET val = substr(val, 1, 8) || X'00000002' || substr(val, 13)", "t: bad tombstone count"},
        {"INSERT INTO t_base VALUES (99, 0, 'extra')", "t: wrong number of entries in %_base - have 5, expect 4"},
        {"UPDATE t_idx SET val = val || X'00'", "t: %_idx entry id=1 is corrupt"},
        {"DELETE FROM t_meta", "t: error reading meta-list id=1,meta=0"},
        {"UPDATE t_meta SET val = X''", "t: error reading meta-list id=1,meta=0"},
        {"UPDATE t_base SET vector = 1 WHERE id = 2", "t: bucket value in %_base row 2 is incorrect"},
        {"UPDATE t_base SET vector = X'00' WHERE id = 4", "t: bucket value in %_base row 4 is incorrect"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh database, so one tamper cannot hide or cause the message of the
        // next.
        Vec1Db db;
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
        for (int i = 1; i <= 5; i++) db.rows("INSERT INTO t(v, c) VALUES (" + vec({float(i), 1}) + ", 'c" + std::to_string(i) + "')");
        // The rebuild has to come before the deletion: a row deleted from an existing list leaves
        // a tombstone, while one deleted earlier would never have entered the list.
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        db.rows("DELETE FROM t WHERE rowid = 5");  // leaves one tombstone
        if (c.tamper) db.rows(c.tamper);
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), c.message) << (c.tamper ? c.tamper : "untouched");
    }
}

TEST(Vec1Integrity, TablesWithoutIndexPassAndReadErrorsFail) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v); INSERT INTO t(v) VALUES (" + vec({1, 2}) + ")");
    // Without an index the check passes over t_idx, so even this malformed list leaves the result
    // "ok".
    db.rows("INSERT INTO t_idx VALUES (1, 0, 0, 0, X'DEAD')");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // An unknown config entry is a different kind of failure: the statement itself fails with
    // SQLITE_ERROR instead of returning a message as its value.
    db.rows("INSERT INTO t_config VALUES (4, 1)");
    SqlResult r = db.run("SELECT vec1_integrity_check('main', 't')");
    EXPECT_EQ(r.rc, SQLITE_ERROR);
    EXPECT_EQ(r.error, "unrecognized config entry: 4");
    EXPECT_EQ(db.error("SELECT vec1_integrity_check('main', 'nosuch')"), "vec1: no such vec1 table: main.nosuch");
}

// The first connection damages the table and closes. The second runs the check as its first
// statement on t, so the function has to locate the table from the schema, not from a list of
// tables already in use.
TEST(Vec1Integrity, FindsTablesNotYetConnected) {
    char tmpl[] = "/tmp/vec1catXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/db.sqlite";
    {
        Vec1Db db(path);
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v); INSERT INTO t(v) VALUES (" + vec({1, 2}) + ")");
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        db.rows("DELETE FROM t_base");
    }
    {
        Vec1Db db(path);
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "t: %_idx row 1 missing from %_base");
    }
    std::filesystem::remove_all(tmpl);
}

TEST(Vec1Catalogue, ListsConnectedTablesMostRecentFirst) {
    EXPECT_EQ(Vec1Db().rows("SELECT * FROM vec1cat").size(), 0u);
    char tmpl[] = "/tmp/vec1catXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    {
        Vec1Db db(dir + "/main.sqlite");
        db.rows("CREATE VIRTUAL TABLE a USING vec1(v); CREATE VIRTUAL TABLE b USING vec1(v)");
        // b gets a cosine index while a stays without one, so the model column can be checked for
        // both a built index and the defaults.
        db.rows("INSERT INTO b(v) VALUES (" + vec({1, 0}) + "); INSERT INTO b(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')");
        Vec1Db other(dir + "/other.sqlite");
        other.rows("CREATE VIRTUAL TABLE c USING vec1(v)");
    }
    Vec1Db db(dir + "/main.sqlite");
    // Scanning the catalogue connects every vec1 table of every database.
    EXPECT_EQ(db.ids("SELECT rowid || ':' || database || '.' || name FROM vec1cat"), "1:main.b,2:main.a");
    // Attaching brings in c, which is connected last and so listed first. The rowids are positions
    // in that order, not lasting identifiers: main.b moves from 1 to 2.
    db.rows("ATTACH '" + dir + "/other.sqlite' AS aux");
    EXPECT_EQ(db.ids("SELECT rowid || ':' || database || '.' || name FROM vec1cat"), "1:aux.c,2:main.b,3:main.a");
    EXPECT_EQ(db.value("SELECT model FROM vec1cat WHERE name = 'b'"), "{\"index\": \"flat\", \"distance\": \"cos\"}");
    EXPECT_EQ(db.value("SELECT model FROM vec1cat WHERE name = 'a'"), "{\"index\": \"none\", \"distance\": \"l2\"}");
    EXPECT_EQ(db.value("SELECT qprofile FROM vec1cat WHERE name = 'a'"),
              "{\n  \"total\": {\"cnt\": 0, \"cycle\": 0},\n  \"init\": {\"cnt\": 0, \"cycle\": 0},\n"
              "  \"coarse\": {\"cnt\": 0, \"cycle\": 0},\n  \"idxread\": {\"cnt\": 0, \"cycle\": 0},\n"
              "  \"metaread\": {\"cnt\": 0, \"cycle\": 0},\n  \"metascan\": {\"cnt\": 0, \"cycle\": 0},\n"
              "  \"lut\": {\"cnt\": 0, \"cycle\": 0},\n  \"pqscan\": {\"cnt\": 0, \"cycle\": 0},\n"
              "  \"finalsort\": {\"cnt\": 0, \"cycle\": 0}\n}");
    db.rows("SELECT rowid FROM b(" + vec({1, 0}) + ", 1)");
    // The expected "11" is two counters of 1 joined as text, one for the whole query and one for
    // the scan, both from the single search above.
    EXPECT_EQ(db.value("SELECT json_extract(qprofile, '$.total.cnt') || json_extract(qprofile, '$.pqscan.cnt') FROM vec1cat WHERE name = 'b'"),
              "11");
    std::filesystem::remove_all(tmpl);
}

// Strips the X' prefix and the closing quote from the SQL literal, leaving bare hex, 8 digits per
// float. Several pieces can then be joined into one larger blob literal.
std::string floatsHex(std::initializer_list<float> v) {
    std::string s = blobHex(std::vector<float>(v));
    return s.substr(2, s.size() - 3);
}

TEST(Vec1Catalogue, TrainedModelsAreDescribedAndBucketed) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    // Rows 1 to 3 get x = -5, -6, -7 and rows 4 to 6 get x = 8, 9, 10, so each half lies nearest
    // to a different centroid.
    for (int i = 0; i < 6; i++) db.rows("INSERT INTO t(v, c) VALUES (" + vec({i < 3 ? -5.0f - i : 5.0f + i, 0}) + ", " + std::to_string(i) + ")");
    // Two coarse buckets around x = -5 and x = +5, raw vectors in the lists.
    std::string ivf = "X'" + be32(4) + be32(1) + be32(2) + be32(0) + be32(2) + be32(1);
    // Centroids follow the header in bucket order: (-5,0) is bucket 0 and (5,0) is bucket 1.
    ivf += floatsHex({-5, 0}).substr(0, 16) + floatsHex({5, 0}).substr(0, 16) + "'";
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + ivf + ")");
    EXPECT_EQ(db.value("SELECT model FROM vec1cat"), "{\"index\": \"ivfpq\", \"distance\": \"l2\", \"codesize\": 0, \"nbucket\": 2, \"opq\": false}");
    // With raw vectors kept in the lists, the vector column of t_base holds the row's bucket
    // number instead.
    EXPECT_EQ(db.ids("SELECT id || ':' || vector FROM t_base ORDER BY id"), "1:0,2:0,3:0,4:1,5:1,6:1");
    EXPECT_EQ(db.ids("SELECT bucket || ':' || first || '-' || last FROM t_idx ORDER BY bucket"), "0:1-3,1:4-6");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // From x = 6 the squared distance to the centroids is 1 for bucket 1 and 121 for bucket 0, so
    // one probe reads rows 4 to 6 and K keeps the nearest two.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({6, 0}) + ", '{\"K\":2,\"nprobe\":1}')"), "4,5");
    db.rows("DELETE FROM t WHERE rowid = 5");
    // Row 5 is now gone, so the next nearest, row 6 at x = 10, moves up.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({6, 0}) + ", '{\"K\":2,\"nprobe\":2}')"), "4,6");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    // Back to none restores every vector from the bucket lists.
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
    EXPECT_EQ(db.ids("SELECT rowid || vec1_to_json(v) FROM t ORDER BY rowid"), "1[-5,0],2[-6,0],3[-7,0],4[8,0],6[10,0]");

    // A product-quantised model with rotation: described, its codes stored and searched.
    std::string pq = "X'" + be32(4) + be32(3) + be32(2) + be32(1) + be32(0) + be32(1);
    // Centroid c is the point (c,c), which makes the code of a vector easy to work out by hand.
    for (int c = 0; c < 256; c++) pq += floatsHex({float(c), float(c)}).substr(0, 16);
    // The rotation is the identity matrix: the model is reported as opq, yet coordinates stay as
    // they were and the expected codes remain simple.
    pq += floatsHex({1, 0}).substr(0, 16) + floatsHex({0, 1}).substr(0, 16) + "'";
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + pq + ")");
    EXPECT_EQ(db.value("SELECT model FROM vec1cat"), "{\"index\": \"ivfpq\", \"distance\": \"l2\", \"codesize\": 1, \"nbucket\": 0, \"opq\": true}");
    // Entry codes are the nearest codebook centroids: (8,0) is nearest to (4,4).
    EXPECT_EQ(db.value("SELECT hex(substr(val, 13 + 4 * 5 + 3, 1)) FROM t_idx"), "04");
    // Coded lists answer with the look-up-table estimate: codes 0, 0, 0, 4, 5.
    EXPECT_EQ(db.ids("SELECT rowid || ':' || distance FROM t(" + vec({1, 0}) + ", '{\"K\":5}') ORDER BY distance, rowid"),
              "1:1.0,2:1.0,3:1.0,4:25.0,6:41.0");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
}

}  // namespace

namespace {

// Leaves the blob literal open: the caller appends the centroids, if there are any, and must add
// the closing quote.
std::string header(unsigned version, unsigned flags, unsigned nElem, unsigned codesize, unsigned nBucket) {
    return "X'" + be32(version) + be32(flags) + be32(nElem) + be32(codesize) + be32(nBucket) + be32(1);
}

TEST(Vec1CodedLists, BlockedLayoutsAndTheirCompaction) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    for (int r = 1; r <= 17; r++) {
        db.rows("INSERT INTO t(v, c) VALUES (" + blobHex(std::vector<float>(8, float(r))) + ", " + std::to_string(r) + ")");
    }
    // Eight one-dimensional sub-quantisers whose centroid k is k: the code of a
    // vector of r's is eight bytes r.
    std::string pq = header(4, 1, 8, 8, 0);
    for (int i = 0; i < 8; i++) {
        for (int k = 0; k < 256; k++) pq += floatsHex({float(k)}).substr(0, 8);
    }
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + pq + "')");
    // 17 entries: two blocks of 16 x 8 bytes.
    EXPECT_EQ(db.value("SELECT length(val) FROM t_idx"), std::to_string(12 + 17 * 4 + 2 * 16 * 8));
    // Reads byte k of the code at position pos. Inside a block the same byte of all 16 entries
    // lies together, so k advances by 16 and pos by 1. For pos 16, k 3 the offset is 12 + 68 + 1 +
    // 128 + 48 = 257, where the 1 is there because substr counts from 1.
    auto codeAt = [&](int pos, int k) {
        return db.value("SELECT hex(substr(val, " + std::to_string(12 + 4 * 17 + 1 + (pos / 16) * 128 + 16 * k + pos % 16) + ", 1)) FROM t_idx");
    };
    EXPECT_EQ(codeAt(0, 0), "01");
    EXPECT_EQ(codeAt(15, 7), "10");
    EXPECT_EQ(codeAt(16, 3), "11");
    // The codes are lossy, so the full vectors have to stay in t_base.
    EXPECT_EQ(db.value("SELECT count(*) FROM t_base WHERE typeof(vector) = 'blob'"), "17");

    // Three deletions: tombstones, tombstones, then compaction moves codes down.
    db.rows("DELETE FROM t WHERE rowid IN (1, 2, 3, 4)");
    const std::string n = db.value("SELECT hex(substr(val, 5, 8)) || ':' || length(val) FROM t_idx");
    // The entry count is 13 (0D) and the tombstone count is back to 0. The list has shrunk to one
    // block, 192 bytes.
    EXPECT_EQ(n, "0000000D00000000:" + std::to_string(12 + 13 * 4 + 16 * 8));
    // After compaction position pos holds row pos + 5. Looking at code byte 5 proves that a byte
    // lane in the middle of the block moved along with the ids.
    for (int pos = 0; pos < 13; pos++) {
        char expect[3];
        std::snprintf(expect, sizeof expect, "%02X", pos + 5);
        EXPECT_EQ(db.value("SELECT hex(substr(val, " + std::to_string(12 + 4 * 13 + 1 + 16 * 5 + pos) + ", 1)) FROM t_idx"),
                  expect)
            << pos;
    }
    // The metadata list must be compacted in step with the codes, or filters would read another
    // row's value: its last 13 bytes are c = 5 to 17.
    EXPECT_EQ(db.value("SELECT hex(val) FROM t_meta"), "00000002000000" "0D" "05060708090A0B0C0D0E0F1011");
}

TEST(Vec1CodedLists, BitQuantisedBlocks) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    std::vector<float> a(16, 1.0f), b(16, -1.0f);
    // One positive element among negatives sets a single sign bit, which fixes the bit order:
    // element 0 is the lowest bit, giving bytes 01 and 00.
    b[0] = 3;
    db.rows("INSERT INTO t(v) VALUES (" + blobHex(a) + "), (" + blobHex(b) + ")");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + header(7, 9, 16, 2, 0) + "')");
    // Six-byte codes: the 4-byte norms side by side, then the sign bytes by lane.
    const std::string blob = db.value("SELECT hex(val) FROM t_idx");
    // Skips 12 header bytes and two 4-byte ids; the factor 2 is there because the text is hex.
    const std::string payload = blob.substr(2 * (12 + 2 * 4));
    // Two entries still take a full block of 16 lanes.
    ASSERT_EQ(payload.size(), 2u * 16 * 6);
    // The norms are sqrt(16) = 4 for a and sqrt(9 + 15) = sqrt(24) for b.
    EXPECT_EQ(payload.substr(0, 16), floatsHex({4.0f}).substr(0, 8) + floatsHex({std::sqrt(24.0f)}).substr(0, 8));
    EXPECT_EQ(payload.substr(2 * 64, 4), "FF01");  // byte 4 of entries 0 and 1
    EXPECT_EQ(payload.substr(2 * 80, 4), "FF00");  // byte 5
}

TEST(Vec1CodedLists, StreamingContinuesIntoUnprobedBuckets) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    const float xs[] = {-5, -6, -7, 5, 8, 9};
    for (float x : xs) db.rows("INSERT INTO t(v) VALUES (" + blobHex({x, 0}) + ")");
    std::string ivf = header(4, 1, 2, 0, 2) + floatsHex({-5, 0}) + floatsHex({5, 0}) + "'";
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + ivf + ")");
    // One bucket probed first; the stream goes on into the other one.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":2,\"nprobe\":1,\"streaming\":1}')"), "4,5,6,1,2,3");
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":2,\"nprobe\":1}')"), "4,5");
    // All buckets: probed in bucket order, so the slack compares with bucket 0.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":9,\"nprobe\":2,\"nprobe_slack\":0.5}')"), "4,5,6,1,2,3");

    // Three buckets, two probed nearest first: with slack 0.5 the second
    // (distance 121 against 1) is skipped.
    std::string ivf3 = header(4, 1, 2, 0, 3) + floatsHex({-5, 0}) + floatsHex({5, 0}) + floatsHex({100, 0}) + "'";
    // No row is nearest to (100,0), so the third bucket stays empty; the integrity check at the
    // end has to accept that.
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + ivf3 + ")");
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":9,\"nprobe\":2,\"nprobe_slack\":0.5}')"), "4,5,6");
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":9,\"nprobe\":2}')"), "4,5,6,1,2,3");
    // Even so small an nprobe reads one bucket, the nearest, and does not return an empty answer.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + blobHex({6, 0}) + ", '{\"K\":9,\"nprobe\":0.001}')"), "4,5,6");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
}

}  // namespace
