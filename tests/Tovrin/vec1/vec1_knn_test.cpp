// Trained indexes end to end: recall of IVF, PQ, OPQ and bit-quantised
// lists against our own exact scan, the batch rebuild on worker threads,
// streaming over buckets, probe selection, and the integrity check of coded
// and bucketed lists after tampering.

#include "Tovrin/vec1/detail/vec1_int.h"
#include "vec1_test_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tovrin::vec1test;
using namespace tovrin::detail;

namespace {

// Trains models over a table of clustered vectors and checks what searches, rebuilds and integrity
// checks make of them. exactTopK finds the true neighbours from the generated data without
// touching the index, and is the yardstick for search results. entries decodes the stored lists
// into a map, so two rebuilds can be compared however rows are split into lists. trainAndRebuild
// leaves its model in table m, from which rebuild can install it again without new training.
// Further tests use a hand-made model, call the bucket selection directly, or search inside an
// open transaction.
constexpr int kKnnDim = 16;

// Row i of the data has rowid i + 1. Pairs sort by distance and then by id, so ties go to the
// lower rowid. k must not exceed data.n, or the partial sort would run past the end.
std::vector<long long> exactTopK(const Clustered& data, const float* q, int k) {
    std::vector<std::pair<double, long long>> all;
    for (int i = 0; i < data.n; i++) {
        double s = 0;
        for (int e = 0; e < data.d; e++) s += double(data.row(i)[e] - q[e]) * (data.row(i)[e] - q[e]);
        all.emplace_back(s, i + 1);
    }
    std::partial_sort(all.begin(), all.begin() + k, all.end());
    std::vector<long long> ids;
    for (int i = 0; i < k; i++) ids.push_back(all[size_t(i)].second);
    return ids;
}

// Returns the share of the true ten nearest rows that the index finds, over 20 queries. total
// grows by 10 whatever comes back, so a search that returns too few rows lowers the figure.
double recallAt10(sqlite3* db, const Clustered& data, const std::string& json) {
    int hit = 0, total = 0;
    for (int qi = 0; qi < 20; qi++) {
        std::vector<float> q(data.row(qi * 37 % data.n), data.row(qi * 37 % data.n) + data.d);
        // Shifts the query off the stored row it was copied from, so the search is not merely
        // asked for a vector it holds.
        for (float& v : q) v += 0.3f;
        const auto want = exactTopK(data, q.data(), 10);
        const auto got = knn(db, "t", q.data(), data.d, json);
        for (long long id : got) hit += std::count(want.begin(), want.end(), id) > 0;
        total += 10;
    }
    return double(hit) / total;
}

// Every live entry of every list: (bucket, rowid) -> payload bytes.
std::map<std::pair<int, long long>, std::string> entries(Vec1Db& db, int szPayload, bool blocked, int szCode, bool bq = false) {
    std::map<std::pair<int, long long>, std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.db(), "SELECT bucket, val FROM t_idx", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int bucket = sqlite3_column_int(st, 0);
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
        // A list starts with 12 bytes, in which bytes 4 to 7 hold the entry count, high byte
        // first. The low bit of byte 3 tells whether the rowids that follow take 8 bytes or 4.
        const long long count = (static_cast<long long>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
        const int W = (p[3] & 1) ? 8 : 4;
        // Blocked lists have the blocked size.
        const long long want = 12 + count * W + (blocked ? (count + 15) / 16 * 16 * szCode : count * szPayload);
        EXPECT_EQ(sqlite3_column_bytes(st, 1), want);
        const unsigned char* payload = p + 12 + count * W;
        for (long long e = 0; e < count; e++) {
            long long id = 0;
            for (int b = 0; b < W; b++) id = (id << 8) | p[12 + e * W + b];
            std::string code;
            if (blocked) {
                const unsigned char* blk = payload + (e / 16) * 16 * szCode;
                // Bit-quantised blocks start with the 16 entries' norms.
                for (int k = 0; k < szCode; k++) code += char(bq && k < 4 ? blk[4 * (e % 16) + k] : blk[16 * k + e % 16]);
            } else {
                code.assign(reinterpret_cast<const char*>(payload + e * szPayload), size_t(szPayload));
            }
            // The key leaves out the list and the position in it. An entry repeated in the same
            // bucket would overwrite its twin, which callers can notice by the size of the map.
            out[{bucket, id}] = code;
        }
    }
    sqlite3_finalize(st);
    return out;
}

class Vec1KnnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Training draws its k-means seeds from SQLite's generator. Seed it, so
        // the cases see one training rather than, now and then, one whose
        // seeds leave a bucket empty.
        sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 20240607, nullptr);
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
        data = clustered(600, kKnnDim, 8, 42);
        insertRows(db.db(), "t", data);
    }
    // Trains once into table m, then installs that model.
    void trainAndRebuild(const std::string& opts) {
        db.rows("DROP TABLE IF EXISTS m");
        // opts is pasted into a quoted SQL literal, so it must not contain a single quote.
        db.rows("CREATE TABLE m AS SELECT vec1_train(v, '" + opts + "') AS model FROM t");
        rebuild();
    }
    // The seed holds for the whole process; 0 hands the generator back to its own seeding for the
    // tests that follow.
    void TearDown() override { sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 0, nullptr); }
    // Table m must already hold a model. Since nothing is trained here, repeated calls install the
    // same one.
    void rebuild() { db.rows("INSERT INTO t(cmd, arg) SELECT 'rebuild', model FROM m"); }
    Vec1Db db;
    Clustered data;
};

// Raw lists lose nothing to quantising, and nprobe equal to the bucket count leaves no list out.
// The result must therefore equal the exact scan, order included.
TEST_F(Vec1KnnTest, IvfWithRawListsProbingEveryBucketIsTheExactScan) {
    trainAndRebuild("{\"nbucket\":8}");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    EXPECT_EQ(db.value("SELECT count(DISTINCT bucket) FROM t_idx"), "8");
    for (int qi = 0; qi < 10; qi++) {
        const float* q = data.row(qi * 53);
        std::vector<double> dist;
        const auto got = knn(db.db(), "t", q, kKnnDim, "{\"K\":10,\"nprobe\":8}", &dist);
        EXPECT_EQ(got, exactTopK(data, q, 10)) << qi;
        EXPECT_TRUE(std::is_sorted(dist.begin(), dist.end()));
    }
    // The same rows as the flat scan of an unindexed table.
    const float* q = data.row(5);
    const auto ivf = knn(db.db(), "t", q, kKnnDim, "{\"K\":20,\"nprobe\":8}");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
    EXPECT_EQ(knn(db.db(), "t", q, kKnnDim, "{\"K\":20}"), ivf);
}

TEST_F(Vec1KnnTest, RecallOfCodedIndexesAgainstTheExactScan) {
    struct Case {
        const char* opts;
        // The lowest recall accepted when all buckets are probed.
        double floorAll;
    } cases[] = {
        {"{\"nbucket\":8,\"codesize\":4,\"nthread\":4}", 0.6},
        {"{\"nbucket\":8,\"codesize\":4,\"residual\":0,\"nthread\":4}", 0.5},
        {"{\"nbucket\":4,\"codesize\":4,\"opq\":1,\"nopq_round\":2,\"nthread\":4}", 0.5},
        {"{\"nbucket\":8,\"quantizer\":\"bq\"}", 0.4},
    };
    for (const Case& c : cases) {
        trainAndRebuild(c.opts);
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << c.opts;
        // The decimal point matters: 1 is a count, a single bucket, while 1.0 in the next search
        // is a share and means all of them.
        const double r1 = recallAt10(db.db(), data, "{\"K\":10,\"nprobe\":1}");
        const double rAll = recallAt10(db.db(), data, "{\"K\":10,\"nprobe\":1.0}");
        EXPECT_GE(rAll, c.floorAll) << c.opts;
        // Distances from codes are approximate, so candidates from further buckets may push a true
        // neighbour out of the ten. The margin of 0.05 allows for 10 of the 200 hits.
        EXPECT_GE(rAll + 0.05, r1) << c.opts;
        std::printf("%s: recall@10 %.2f (nprobe 1) %.2f (all)\n", c.opts, r1, rAll);
    }
}

TEST_F(Vec1KnnTest, WorkerPoolRebuildEqualsOneThread) {
    struct Case {
        const char* opts;
        bool blocked;
        int szCode;
    } cases[] = {{"{\"nbucket\":6,\"codesize\":4,\"nthread\":2}", true, 4},
                 {"{\"nbucket\":6,\"quantizer\":\"bq\"}", true, 2 + 4},
                 {"{\"nbucket\":6}", false, 0}};
    // 2,600 rows: three batches of rows, trained on the first 600.
    const Clustered more = clustered(2000, kKnnDim, 8, 43);
    insertRows(db.db(), "t", more, 601);
    for (const Case& c : cases) {
        db.rows("SELECT vec1_config('nthread', 1)");
        db.rows("DROP TABLE IF EXISTS m");
        // Training happens once per case and the model is installed twice, so a difference between
        // the two builds can only come from the rebuild.
        db.rows("CREATE TABLE m AS SELECT vec1_train(v, '" + std::string(c.opts) + "') AS model FROM t WHERE rowid <= 600");
        rebuild();
        // Six bytes per code, four of them the norm, occur only in the bit-quantised case of this
        // table.
        const bool bq = c.szCode == 6;
        const auto one = entries(db, 4 * kKnnDim, c.blocked, c.szCode, bq);
        const std::string base = db.value("SELECT group_concat(id || ':' || hex(vector), ',') FROM t_base");
        // Counted on the one-thread build, so that the comparison below cannot succeed with two
        // results that lack the same rows.
        EXPECT_EQ(one.size(), size_t(data.n + more.n)) << c.opts;
        db.rows("SELECT vec1_config('nthread', 4)");
        rebuild();
        EXPECT_EQ(entries(db, 4 * kKnnDim, c.blocked, c.szCode, bq), one) << c.opts;
        EXPECT_EQ(db.value("SELECT group_concat(id || ':' || hex(vector), ',') FROM t_base"), base) << c.opts;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << c.opts;
    }
}

TEST_F(Vec1KnnTest, AFailingBatchLeavesTheTableAsItWas) {
    trainAndRebuild("{\"nbucket\":4,\"codesize\":4}");
    insertRows(db.db(), "t", clustered(2000, kKnnDim, 8, 44), 601);
    // Single inserts and deletes go through the same quantiser.
    db.rows("DELETE FROM t WHERE rowid % 97 = 0");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // Snapshot of the list contents and the number of meta rows, against which the state after
    // each failed rebuild is held.
    const std::string before = db.value("SELECT group_concat(hex(val)) FROM t_idx") + db.value("SELECT count(*) FROM t_meta");
    // 1700 % 97 is 51, so the row outlived the delete above. Its vector shrinks to 4 bytes where
    // 16 floats need 64, which makes the rebuild fail; the error must read the same with one
    // thread and with four.
    db.rows("UPDATE t_base SET vector = X'00000000' WHERE id = 1700");
    for (int nThread : {1, 4}) {
        db.rows("SELECT vec1_config('nthread', " + std::to_string(nThread) + ")");
        EXPECT_EQ(db.error("INSERT INTO t(cmd, arg) SELECT 'rebuild', model FROM m"), "vec1: unexpected vector size in t_base: 4");
        EXPECT_EQ(db.value("SELECT group_concat(hex(val)) FROM t_idx") + db.value("SELECT count(*) FROM t_meta"), before);
    }
}

TEST_F(Vec1KnnTest, IntegrityCheckNamesTamperedRows) {
    // Bucketed raw lists: T_base holds the bucket number.
    trainAndRebuild("{\"nbucket\":4}");
    // Adding 1 modulo 4 names a different bucket whatever the old number was, and adding 3 more
    // restores it: 3 becomes 0, then 3 again.
    db.rows("UPDATE t_base SET vector = (vector + 1) % 4 WHERE id = 5");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "t: bucket value in %_base row 5 is incorrect");
    db.rows("UPDATE t_base SET vector = (vector + 3) % 4 WHERE id = 5");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    trainAndRebuild("{\"nbucket\":4,\"codesize\":4}");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // A vector moved into another row's bucket.
    const auto diag = db.rows("SELECT rowid, distance FROM t WHERE rowid IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)");
    // Without a query the distance column describes the row's encoding.
    const auto listed = entries(db, 0, true, 4);
    for (const auto& r : diag) {
        int bucket = -1;
        double coarse = -1, recon = -1;
        // All three fields must be parsed, as the checks below rely on each of them. The bucket is
        // then looked up together with the rowid in the decoded lists.
        ASSERT_EQ(std::sscanf(r[1].c_str(), "{bucket:%d, coarse_error:%lf, reconstruction_error:%lf}", &bucket, &coarse, &recon), 3) << r[1];
        EXPECT_TRUE(listed.count({bucket, std::stoll(r[0])})) << r[1];
        EXPECT_GT(coarse, 0);
        EXPECT_GT(recon, 0);
        EXPECT_LT(recon, 1);
    }
    std::string other;
    // The text up to the first comma, such as {bucket:2, identifies the bucket. The loop leaves in
    // other the last row whose bucket differs from that of the first row.
    const std::string first = diag[0][1].substr(0, diag[0][1].find(','));
    for (const auto& r : diag) {
        if (r[1].substr(0, r[1].find(',')) != first) other = r[0];
    }
    // If the ten rows shared one bucket, copying a vector between them would not put any row in
    // the wrong one.
    ASSERT_FALSE(other.empty());
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so this one serves both cases
    // that follow and lasts until the RELEASE at the end.
    db.rows("SAVEPOINT s");
    // Only the base table changes. The entry for row 1 stays in its old list, while the copied
    // vector now belongs to another bucket.
    db.rows("UPDATE t_base SET vector = (SELECT vector FROM t_base WHERE id = " + other + ") WHERE id = 1");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "t: vector from row 1 is in wrong bucket");
    db.rows("ROLLBACK TO s");
    // A T_base vector of the wrong length.
    db.rows("UPDATE t_base SET vector = X'0000803F' WHERE id = 7");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "t: vector in %_base row 7 is wrong size");
    db.rows("ROLLBACK TO s");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // One code byte: the first entry of the first list.
    const std::string id = db.value("SELECT id FROM t_idx ORDER BY id LIMIT 1");
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), ("SELECT val FROM t_idx WHERE id = " + id).c_str(), -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The bytes are copied out because SQLite's pointer is no longer valid once the statement is
    // finalized.
    std::string blob(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
    sqlite3_finalize(st);
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    const long long count = (static_cast<long long>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
    // Reads a 4-byte rowid, the width used for the small rowids here. The first code byte then
    // follows count such rowids, at 12 + count * 4.
    const long long firstRowid = (static_cast<long long>(p[12]) << 24) | (p[13] << 16) | (p[14] << 8) | p[15];
    // Flipping one bit is certain to change the byte. The first byte of a block belongs to its
    // first entry, which is why the message must name firstRowid.
    blob[size_t(12 + count * 4)] ^= 1;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), ("UPDATE t_idx SET val = ? WHERE id = " + id).c_str(), -1, &st, nullptr), SQLITE_OK);
    // SQLITE_STATIC makes no copy, so blob has to stay alive and unchanged until the statement has
    // run.
    sqlite3_bind_blob(st, 1, blob.data(), int(blob.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"),
              "t: %_idx PQ does not match calculated PQ for row " + std::to_string(firstRowid));
    db.rows("RELEASE s");
}

TEST_F(Vec1KnnTest, StreamingContinuesOverTheRemainingBuckets) {
    trainAndRebuild("{\"nbucket\":8}");
    const float* q = data.row(3);
    const auto first = knn(db.db(), "t", q, kKnnDim, "{\"K\":5,\"nprobe\":1}");
    const auto all = knn(db.db(), "t", q, kKnnDim, "{\"K\":5,\"nprobe\":1,\"streaming\":1}");
    // With streaming, K does not cap the result: all 600 rows come back without repeats, and the
    // first five are those of the plain search.
    ASSERT_EQ(all.size(), size_t(data.n));
    EXPECT_EQ(std::set<long long>(all.begin(), all.end()).size(), size_t(data.n));
    EXPECT_EQ(std::vector<long long>(all.begin(), all.begin() + 5), first);
    // Coded lists stream too.
    trainAndRebuild("{\"nbucket\":8,\"codesize\":4}");
    const auto coded = knn(db.db(), "t", q, kKnnDim, "{\"K\":7,\"nprobe\":2,\"streaming\":1}");
    EXPECT_EQ(std::set<long long>(coded.begin(), coded.end()).size(), size_t(data.n));
}

TEST(Vec1KnnProbes, SlackStopsProbingFarBuckets) {
    Vec1Db db;
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    // Three centroids at squared distances 1.0, 1.4 and 1.6 from the origin.
    const float c[3][2] = {{1, 0}, {0, 1.18321596f}, {-1.26491106f, 0}};
    std::string model = "X'";
    const unsigned hdr[6] = {4, 1, 2, 0, 3, 1};
    // Room for eight hex digits and the terminator. %08X writes the highest digit first, so each
    // word ends up in the blob with its high byte first.
    char buf[9];
    for (unsigned h : hdr) std::snprintf(buf, sizeof buf, "%08X", h), model += buf;
    // substr(2) drops the X' in front of the second literal and pop_back its closing quote, which
    // joins both into one literal that the statement below closes.
    model += blobHex({c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]}).substr(2);
    model.pop_back();
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + model + "')");
    // Each row is one of the centroids, so it lands in that centroid's bucket and the rowids
    // returned tell which buckets were probed.
    for (int i = 0; i < 3; i++) db.rows("INSERT INTO t(rowid, v, c) VALUES (" + std::to_string(i + 1) + ", " + blobHex({c[i][0], c[i][1]}) + ", 0)");
    const float origin[2] = {0, 0};
    EXPECT_EQ(knn(db.db(), "t", origin, 2, "{\"K\":5,\"nprobe\":3}").size(), 3u);
    // With the nearest bucket at 1.0, a slack of 0.5 puts the limit at 1.5: the bucket at 1.4 is
    // still probed, the one at 1.6 is not.
    EXPECT_EQ(knn(db.db(), "t", origin, 2, "{\"K\":5,\"nprobe\":3,\"nprobe_slack\":0.5}"), (std::vector<long long>{1, 2}));
    // A share of 0.34 of three buckets is 1.02 and probes one. Above 1 the value is a count cut to
    // a whole number, so 2.9 probes two, and 500 ends at the three that exist.
    EXPECT_EQ(knn(db.db(), "t", origin, 2, "{\"K\":5,\"nprobe\":0.34}"), (std::vector<long long>{1}));
    EXPECT_EQ(knn(db.db(), "t", origin, 2, "{\"K\":5,\"nprobe\":2.9}"), (std::vector<long long>{1, 2}));
    EXPECT_EQ(knn(db.db(), "t", origin, 2, "{\"K\":5,\"nprobe\":500}").size(), 3u);
}

TEST(Vec1KnnProbes, QuickselectThenStableSortOfTheNearestBuckets) {
    const float d[] = {5, 1, 3, 1, 9, 0, 3, 7, 1, 2};
    for (int k = 1; k <= 10; k++) {
        std::vector<Vec1BucketDist> a;
        for (int i = 0; i < 10; i++) a.push_back({i, d[i]});
        ASSERT_EQ(vec1SelectBuckets(a.data(), 10, k), SQLITE_OK);
        if (k == 10) {
            for (int i = 0; i < 10; i++) EXPECT_EQ(a[size_t(i)].iBucket, i);  // all probed in bucket order
            continue;
        }
        // Only the first k entries have to be in order. Entry k marks the divide: nothing before
        // it is farther, and nothing after it is nearer.
        for (int i = 1; i < k; i++) EXPECT_LE(a[size_t(i - 1)].fDist, a[size_t(i)].fDist) << k;
        for (int i = 0; i < k; i++) EXPECT_LE(a[size_t(i)].fDist, a[size_t(k)].fDist) << k;
        for (int i = k + 1; i < 10; i++) EXPECT_GE(a[size_t(i)].fDist, a[size_t(k)].fDist) << k;
        // The same distances must still be there afterwards, so entries have been moved but not
        // lost or doubled.
        std::multiset<float> want(d, d + 10), got;
        for (const auto& e : a) got.insert(e.fDist);
        EXPECT_EQ(got, want);
    }
    // Equal distances keep their array order in a batch.
    Vec1HeapItem items[] = {{4, 2.0}, {1, 1.0}, {9, 2.0}, {2, 1.0}, {7, 0.5}};
    ASSERT_EQ(vec1AnnResultSort(items, 5), SQLITE_OK);
    const long long order[] = {7, 1, 2, 4, 9};
    for (int i = 0; i < 5; i++) EXPECT_EQ(items[i].iRowid, order[i]);
}

}  // namespace

namespace {

// Rows written earlier in a transaction are in the writer's pending lists
// until the sync; a search and the integrity check in the same transaction
// see them, and the deleted ones no more.
TEST(Vec1KnnTransaction, SearchesSeeTheirOwnTransaction) {
    // Releasing an outermost savepoint commits as COMMIT does, so both forms get to the sync,
    // though only one starts with BEGIN.
    for (const char* open : {"BEGIN", "SAVEPOINT s"}) {
        Vec1Db db;
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
        db.rows("INSERT INTO t(rowid, v) VALUES (11, " + vec({1, 1}) + ")");
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        db.rows(open);
        db.rows("INSERT INTO t(rowid, v) VALUES (6, " + vec({1, 2}) + ")");
        // Row 11 was stored before the transaction and row 6 within it, so a single search has to
        // merge both sources. Their squared distances from the query are 0 and 1.
        EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({1, 1}) + ", 5)"), "11,6") << open;
        // Deletes a row that already sits in a stored list, not a pending one. The next search
        // must hide it and still find rows 6 and 7, at 1 and 4.
        db.rows("DELETE FROM t WHERE rowid = 11");
        db.rows("INSERT INTO t(rowid, v) VALUES (7, " + vec({1, 3}) + ")");
        EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({1, 1}) + ", 5)"), "6,7") << open;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << open;
        db.rows(std::string(open) == "BEGIN" ? "COMMIT" : "RELEASE s");
        EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({1, 1}) + ", 5)"), "6,7") << open;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << open;
    }
}

}  // namespace
