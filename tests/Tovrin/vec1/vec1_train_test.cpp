// The vec1_train aggregate: option resolution and errors, model blob
// layouts, progress reporting, and the numerical pieces (vector sets,
// k-means, Jacobi SVD) on small known inputs.

#include "Tovrin/vec1/detail/vec1_int.h"
#include "vec1_test_support.h"

#include <cmath>
#include <string>
#include <vector>

using namespace tovrin::vec1test;
using namespace tovrin::detail;

namespace {

// All fields stay zero when training fails, because train() fills them only from a blob of at
// least 24 bytes: six header fields of four bytes. length is the size of the whole blob, so a bare
// header (24) can be told from no blob at all (0).
struct ModelInfo {
    unsigned version = 0, flags = 0, nElem = 0, codesize = 0, nBucket = 0, distance = 0;
    long long length = 0;
};

// Reads four bytes as a big-endian number, so 00 00 02 08 gives 520. The casts to unsigned come
// before the shifts: a first byte of 0x80 or more would otherwise be shifted into the sign bit of
// an int.
unsigned be(const unsigned char* p) { return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3]; }

// Trains with opts over table t; the blob's header and length.
ModelInfo train(sqlite3* db, const std::string& opts, std::string* error = nullptr) {
    ModelInfo m;
    sqlite3_stmt* st = nullptr;
    // An empty opts picks the one-argument form of the aggregate, so the defaults are also tested
    // with no options text at all; "{}" still goes through the two-argument form.
    const std::string sql = opts.empty() ? "SELECT vec1_train(v) FROM t" : "SELECT vec1_train(v, ?) FROM t";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    if (!opts.empty()) sqlite3_bind_text(st, 1, opts.c_str(), -1, SQLITE_TRANSIENT);
    // An aggregate without GROUP BY gives one row on success. An error in training ends the step
    // with no row, which leaves m at its zeros.
    if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        m.length = sqlite3_column_bytes(st, 0);
        if (p && m.length >= 24) {
            // The header is decoded before sqlite3_finalize, since the blob's memory belongs to
            // the statement.
            m = {be(p), be(p + 4), be(p + 8), be(p + 12), be(p + 16), be(p + 20), m.length};
        }
    }
    sqlite3_finalize(st);
    // A failed step's message is still on the connection after the finalize. After a success the
    // text is SQLite's "not an error", so a non-empty string is no sign of failure.
    if (error) *error = sqlite3_errmsg(db);
    return m;
}

// Each test gets its own in-memory connection, so tables and registered functions don't carry
// over. Vec1Db expects sqlite3_close to succeed, which it doesn't with an unfinalised statement,
// so a leaked statement shows up as a failure.
class Vec1TrainTest : public ::testing::Test {
protected:
    // Creates t with n rows of d floats around six centres; the same seed gives the same data.
    // Rowids run from 1 and c cycles through 0 to 4. Call it once per test, because a second
    // CREATE of t would fail.
    void fill(int n, int d, unsigned seed = 7) {
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
        insertRows(db.db(), "t", clustered(n, d, 6, seed));
    }
    Vec1Db db;
};

// 520 rows cover the 512 that codebooks need. On top of the 24 header bytes come codesize * 256 *
// (dimensions per sub-vector) * 4 for codebooks, 6 * 6 * 4 for opq and nbucket * 6 * 4 for
// buckets. Codesize 3 with 4 buckets gives 24 + 6144 + 96 = 6264.
TEST_F(Vec1TrainTest, OptionResolutionAndBlobLayout) {
    fill(520, 6);
    // The flags follow from comparing rows: the plain case has 1, wht adds 16, opq adds 2, and
    // nbucket adds 4 unless residual is 0. The bq rows carry 8 more and have wht on unless it is
    // switched off: 1 + 8 + 16 = 25, and 1 + 8 + 4 = 13 with buckets and wht 0.
    struct Case {
        const char* opts;
        unsigned version, flags, codesize, nBucket, distance;
        long long length;
    } cases[] = {
        {"", 4, 1, 0, 0, 1, 24},
        {"{}", 4, 1, 0, 0, 1, 24},
        {"{\"codesize\":0}", 4, 1, 0, 0, 1, 24},
        {"{\"distance\":\"COS\"}", 4, 1, 0, 0, 2, 24},
        // 6 dimensions asked for in 4 sub-vectors: 2 dimensions each, so 3 sub-vectors.
        {"{\"codesize\":4,\"nthread\":4}", 4, 1, 3, 0, 1, 24 + 3 * 256 * 2 * 4},
        {"{\"codesize\":4,\"wht\":1,\"nthread\":4}", 4, 17, 3, 0, 1, 24 + 3 * 256 * 2 * 4},
        // A code size above the dimension gives one dimension per code byte.
        {"{\"quantizer\":\"pq\",\"codesize\":32,\"nthread\":4}", 4, 1, 6, 0, 1, 24 + 6 * 256 * 4},
        // pq with codesize 0 takes the default of 32, as unset does.
        {"{\"quantizer\":\"pq\",\"codesize\":0,\"nthread\":4}", 4, 1, 6, 0, 1, 24 + 6 * 256 * 4},
        {"{\"codesize\":4,\"opq\":1,\"nopq_round\":1,\"nthread\":0}", 4, 3, 3, 0, 1, 24 + 3 * 256 * 2 * 4 + 6 * 6 * 4},
        {"{\"nbucket\":4}", 4, 5, 0, 4, 1, 24 + 4 * 6 * 4},
        {"{\"nbucket\":4,\"residual\":0}", 4, 1, 0, 4, 1, 24 + 4 * 6 * 4},
        {"{\"nbucket\":4,\"codesize\":3,\"nthread\":3}", 4, 5, 3, 4, 1, 24 + 3 * 256 * 2 * 4 + 4 * 6 * 4},
        {"{\"quantizer\":\"bq\"}", 7, 25, 1, 0, 1, 24},
        {"{\"quantizer\":\"bq\",\"wht\":0,\"nbucket\":3}", 7, 13, 1, 3, 1, 24 + 3 * 6 * 4},
    };
    // Training only reads t, so the cases don't depend on their order. err is printed with the
    // version check because a failed training shows up there first, as version 0.
    for (const Case& c : cases) {
        std::string err;
        ModelInfo m = train(db.db(), c.opts, &err);
        EXPECT_EQ(m.version, c.version) << c.opts << " " << err;
        EXPECT_EQ(m.flags, c.flags) << c.opts;
        EXPECT_EQ(m.nElem, 6u) << c.opts;
        EXPECT_EQ(m.codesize, c.codesize) << c.opts;
        EXPECT_EQ(m.nBucket, c.nBucket) << c.opts;
        EXPECT_EQ(m.distance, c.distance) << c.opts;
        EXPECT_EQ(m.length, c.length) << c.opts;
    }
    // Trained blobs install: the decoder accepts what training writes.
    for (const char* opts : {"{\"quantizer\":\"bq\",\"nbucket\":2}", "{\"nbucket\":3,\"codesize\":2,\"distance\":\"cos\"}"}) {
        // One statement trains on t and hands the model back to t. opts sits inside an SQL string
        // literal, so it must hold no single quote. The second pass runs on a table that already
        // has a model.
        db.rows(std::string("INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '") + opts + "') FROM t");
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << opts;
    }
}

// One bit per dimension makes 128 / 8 = 16 bytes, one bit per pair 64 / 8 = 8. A requested 10 lies
// between the two and gives 8; 99 gives 16. One row is enough, since bq without buckets has no
// codebook to train.
TEST_F(Vec1TrainTest, BitQuantiserCodeSizes) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    std::vector<float> v(128, 0.5f);
    db.rows("INSERT INTO t(v) VALUES (" + blobHex(v) + ")");
    ModelInfo m = train(db.db(), "{\"quantizer\":\"bq\"}");
    EXPECT_EQ(m.version, 7u);
    EXPECT_EQ(m.codesize, 16u);
    EXPECT_EQ(train(db.db(), "{\"quantizer\":\"bq\",\"codesize\":10}").codesize, 8u);
    EXPECT_EQ(train(db.db(), "{\"quantizer\":\"bq\",\"codesize\":99}").codesize, 16u);

    // 20 dimensions: 3 bytes of one bit per dimension (the last byte half
    // used) or 2 bytes of one bit per pair; both install and answer queries.
    db.rows("CREATE VIRTUAL TABLE b USING vec1(v, c)");
    insertRows(db.db(), "b", clustered(40, 20, 2, 9));
    for (const char* opts : {"{\"quantizer\":\"bq\"}", "{\"quantizer\":\"bq\",\"codesize\":2}"}) {
        db.rows(std::string("INSERT INTO b(cmd, arg) SELECT 'rebuild', vec1_train(v, '") + opts + "') FROM b");
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 'b')"), "ok") << opts;
        // The query vector is row 3 of b itself, and 5 of the 40 rows must come back.
        EXPECT_EQ(db.value("SELECT count(*) FROM b((SELECT v FROM b WHERE rowid = 3), 5)"), "5") << opts;
    }
    // The "0" is a constant from the subquery. The real check is that the join yields exactly one
    // row, since value() records a failure otherwise: the catalogue must show the codesize 2 model
    // that the last pass installed.
    EXPECT_EQ(db.value("SELECT codesize FROM (SELECT 0 AS codesize) JOIN vec1cat WHERE name = 'b' AND model LIKE '%\"codesize\": 2,%'"), "0");
}

// 399 rows sit just under two limits: nbucket 100 needs 4 * 100 = 400 vectors and codebooks need
// 512, which wins when both apply. A codesize of 4.0 lies inside the allowed range and is refused
// for its type.
TEST_F(Vec1TrainTest, OptionAndArgumentErrors) {
    fill(399, 4);
    // Messages are compared whole, so the order of the option names and the double space after
    // "one of" count too.
    struct Case {
        std::string sql;
        const char* error;
    } cases[] = {
        {"SELECT vec1_train(v, '{\"bogus\":1}') FROM t",
         "unrecognized option 'bogus', should be one of  distance, codesize, nbucket, quantizer, nthread, svd_verify, opq, "
         "progress, residual, wht, or nopq_round"},
        {"SELECT vec1_train(v, '{\"quantizer\":\"ivf\"}') FROM t", "unrecognized quantizer 'ivf', should be one of  none, pq, opq, or bq"},
        {"SELECT vec1_train(v, '{\"distance\":\"dot\"}') FROM t", "unrecognized distance 'dot', should be one of  l2, or cos"},
        {"SELECT vec1_train(v, '{\"nbucket\":1}') FROM t", "vec1: nbucket must be set to an integer value between 2 and 65536, or 0"},
        {"SELECT vec1_train(v, '{\"nthread\":200}') FROM t", "vec1: nthread must be set to an integer value between 0 and 128"},
        {"SELECT vec1_train(v, '{\"codesize\":4.0}') FROM t", "vec1: codesize must be set to an integer value between 1 and 128, or 0"},
        {"SELECT vec1_train(v, '{\"codesize\":129}') FROM t", "vec1: codesize must be set to an integer value between 1 and 128, or 0"},
        {"SELECT vec1_train(v, '{\"nopq_round\":0}') FROM t", "vec1: nopq_round must be set to an integer value between 1 and 32"},
        {"SELECT vec1_train(v, '{\"opq\":2}') FROM t", "vec1: opq must be set to a boolean value"},
        {"SELECT vec1_train(v, '{\"residual\":\"yes\"}') FROM t", "vec1: residual must be set to a boolean value"},
        {"SELECT vec1_train(v, '{\"svd_verify\":0.5}') FROM t", "vec1: svd_verify must be set to a boolean value"},
        {"SELECT vec1_train(v, '[1]') FROM t", "vec1: training options must be a JSON object"},
        {"SELECT vec1_train(v, '{\"nbucket\":100}') FROM t", "too few training vectors (require 400, have 399)"},
        {"SELECT vec1_train(v, '{\"nbucket\":100,\"codesize\":2}') FROM t", "too few training vectors (require 512, have 399)"},
        {"SELECT vec1_train(v, '{\"quantizer\":\"pq\"}') FROM t", "too few training vectors (require 512, have 399)"},
        {"SELECT vec1_train(v) FROM t WHERE rowid < 0", "too few training vectors (have 0, require more than that)"},
        {"SELECT vec1_train(X'000000000000')", "vec1_train: bad argument"},
        {"SELECT vec1_train(X'')", "vec1_train: bad argument"},
        {"SELECT vec1_train(v) FROM (SELECT X'0000000000000000' AS v UNION ALL SELECT X'00000000')", "vec1_train: bad argument"},
        // Over the table's own 16,384-byte limit: no usable model could come of it.
        {"SELECT vec1_train(zeroblob(16388))", "vec1_train: bad argument"},
        {"SELECT vec1_train(zeroblob(40000000))", "vec1_train: bad argument"},
    };
    for (const Case& c : cases) EXPECT_EQ(db.error(c.sql), c.error) << c.sql;
    // 99 buckets need 396 vectors, so 399 are enough here.
    EXPECT_EQ(train(db.db(), "{\"nbucket\":99}").nBucket, 99u);
    // 16,384 bytes, or 4,096 floats, is the largest vector accepted; one float more is among the
    // errors above. The result is a bare header.
    EXPECT_EQ(db.value("SELECT length(vec1_train(zeroblob(16384)))"), "24");
}

// failAt counts calls from 1. With -1 no call matches, since the count is at least 1 when it is
// compared.
struct ProgressLog {
    std::vector<std::pair<int, std::string>> calls;
    int failAt = -1;
};

// The call is logged before the error is raised, so a refused call is counted too. The log arrives
// as the function's user data and must live as long as SQL can call the function.
void progressFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* log = static_cast<ProgressLog*>(sqlite3_user_data(ctx));
    log->calls.emplace_back(sqlite3_value_int(argv[0]), reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    if (int(log->calls.size()) == log->failAt) sqlite3_result_error(ctx, "progress refused", -1);
}

// log is a local whose address stays registered in db after the test body, so nothing may call
// progress once the body has ended.
TEST_F(Vec1TrainTest, ProgressMessagesInOrder) {
    fill(600, 8);
    ProgressLog log;
    ASSERT_EQ(sqlite3_create_function(db.db(), "progress", 2, SQLITE_UTF8, &log, progressFunc, nullptr, nullptr), SQLITE_OK);
    train(db.db(), "{\"nbucket\":4,\"codesize\":2,\"progress\":\"progress\",\"nthread\":2}");
    // Asserted, since the checks below index up to calls[5]: five fixed messages and a summary.
    ASSERT_EQ(log.calls.size(), 6u);
    // With buckets, the coarse quantiser takes the range from 0 to 66 and the codebooks the rest.
    // The texts are compared letter for letter, spelling included.
    const std::pair<int, const char*> want[] = {{0, "vectors loaded, starting training"},
                                                {0, "k-means++ initalization for coarse quant"},
                                                {33, "k-means iterations for coarse quant"},
                                                {66, "calculating residuals"},
                                                {66, "PQ codebook training"}};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(log.calls[i].first, want[i].first) << i;
        EXPECT_EQ(log.calls[i].second, want[i].second) << i;
    }
    EXPECT_EQ(log.calls[5].first, 100);
    // The summary's figures may differ between runs, so only its start, one inner label and its
    // end are checked. rfind with position 0 is a starts-with test: 0 on a match, npos otherwise.
    EXPECT_EQ(log.calls[5].second.rfind("(rot_codebooks: ", 0), 0u) << log.calls[5].second;
    EXPECT_NE(log.calls[5].second.find("%, coarse_init: "), std::string::npos);
    EXPECT_EQ(log.calls[5].second.substr(log.calls[5].second.size() - 3), "%)\n");

    log.calls.clear();
    train(db.db(), "{\"codesize\":2,\"opq\":1,\"nopq_round\":2,\"progress\":\"progress\"}");
    // Without buckets there are no coarse messages. The two OPQ rounds share the range up to 80,
    // so round 2 starts at 80 / 2 = 40 and the codebooks at 80.
    ASSERT_EQ(log.calls.size(), 5u);
    EXPECT_EQ(log.calls[1], std::make_pair(0, std::string("OPQ round 1/2")));
    EXPECT_EQ(log.calls[2], std::make_pair(40, std::string("OPQ round 2/2")));
    EXPECT_EQ(log.calls[3], std::make_pair(80, std::string("PQ codebook training")));
    EXPECT_EQ(log.calls[4].first, 100);
}

// The third message announces the k-means iterations, so training stops inside the coarse step.
// The callback's error must come out unchanged as the aggregate's error, with no row and so length
// 0.
TEST_F(Vec1TrainTest, AFailingProgressFunctionEndsTrainingWithItsError) {
    fill(600, 8);
    ProgressLog log;
    log.failAt = 3;
    ASSERT_EQ(sqlite3_create_function(db.db(), "progress", 2, SQLITE_UTF8, &log, progressFunc, nullptr, nullptr), SQLITE_OK);
    std::string err;
    ModelInfo m = train(db.db(), "{\"nbucket\":4,\"codesize\":2,\"progress\":\"progress\"}", &err);
    EXPECT_EQ(m.length, 0);
    EXPECT_EQ(err, "progress refused");
    EXPECT_EQ(log.calls.size(), 3u);  // nothing after the failure, not even the summary

    EXPECT_EQ(db.error("SELECT vec1_train(v, '{\"progress\":\"nosuch\"}') FROM t"), "no such function: nosuch");
    // The name is an identifier, never SQL text.
    EXPECT_EQ(db.error("SELECT vec1_train(v, '{\"progress\":\"abs(1)) FROM t; DROP TABLE t; --\"}') FROM t"),
              "no such function: abs(1)) FROM t; DROP TABLE t; --");
    // All 600 rows are still there, so the DROP TABLE inside the name didn't run.
    EXPECT_EQ(db.value("SELECT count(*) FROM t"), "600");
}

// With 8 dimensions and codesize 4, each sub-vector has two dimensions. flags 3 is the plain 1
// plus 2 for opq, so a model was made with the verification on.
TEST_F(Vec1TrainTest, SvdVerifyPassesOnFullRankDataAndFailsOnDegenerateData) {
    fill(600, 8);
    EXPECT_EQ(train(db.db(), "{\"codesize\":4,\"opq\":1,\"nopq_round\":2,\"svd_verify\":1,\"nthread\":3}").flags, 3u);
    // Two constant dimensions in one sub-vector make the cross matrix rank-deficient.
    db.rows("CREATE VIRTUAL TABLE d USING vec1(v, c)");
    Clustered data = clustered(600, 8, 4, 3);
    // Dimensions 4 and 5 form the third pair (0-1, 2-3, 4-5, 6-7). At 1 and 2 in every row, the
    // second column is twice the first.
    for (int i = 0; i < data.n; i++) data.x[size_t(i) * 8 + 4] = 1, data.x[size_t(i) * 8 + 5] = 2;
    insertRows(db.db(), "d", data);
    const std::string err = db.error("SELECT vec1_train(v, '{\"codesize\":4,\"opq\":1,\"nopq_round\":1,\"svd_verify\":1}') FROM d");
    EXPECT_EQ(err.rfind("vec1: SVD error - fOrthU=", 0), 0u) << err;
}

// ---------------------------------------------------------------------------
// Vector sets, k-means, Jacobi SVD
// ---------------------------------------------------------------------------

TEST(Vec1TrainMath, AFullChunkTableFailsCleanly) {
    Vec1VectorSet s;
    EXPECT_EQ(vec1VectorSetInit(&s, 2, 8), SQLITE_MISUSE);  // one vector per chunk
    ASSERT_EQ(vec1VectorSetInit(&s, 2, 16), SQLITE_OK);     // two per chunk
    int rc = SQLITE_OK;
    i64 n = 0;
    // n also steps after the failing append, so it ends one above the number of vectors stored.
    // Nothing but an error from append ends the loop.
    for (; rc == SQLITE_OK; n++) {
        const float v[2] = {float(n), -float(n)};
        rc = vec1VectorSetAppend(&s, v);
    }
    EXPECT_EQ(rc, SQLITE_FULL);
    // 2047 is 1024 * 2 - 1: filling the last slot would call for one more chunk, so the append
    // fails with that slot still free.
    EXPECT_EQ(s.nVector, 2047);  // each chunk is allocated one vector ahead
    EXPECT_EQ(s.nChunk, VEC1_TRAINING_MAXCHUNK);
    // Vectors stored before the failure must stay readable. The odd stride lands in turn on the
    // first and second slot of a chunk.
    for (i64 i = 0; i < s.nVector; i += 97) EXPECT_EQ(vec1VectorAt(&s, i)[1], -float(i));
    vec1FreeVectors(&s);
}

// The first row sets the dimension, so rows must not be empty and its rows must be equally long.
// The caller releases the set with vec1FreeVectors. ASSERT can't be used here, as it returns
// without a value.
Vec1VectorSet setOf(const std::vector<std::vector<float>>& rows) {
    Vec1VectorSet s;
    EXPECT_EQ(vec1VectorSetInit(&s, int(rows[0].size()), 4096), SQLITE_OK);
    for (const auto& r : rows) EXPECT_EQ(vec1VectorSetAppend(&s, r.data()), SQLITE_OK);
    return s;
}

TEST(Vec1TrainMath, AnEmptiedClusterKeepsItsCentroid) {
    Vec1VectorSet s = setOf({{0}, {0}, {0}, {10}});
    // Draws: centroid 0 = vector 0; a zero draw picks vector 0 again; the
    // largest draw walks to the far vector.
    const u32 draws[3] = {0, 0, 0x7FFFFFFF};
    float c[3];
    Vec1KMeansStats stats;
    // The squared distances to centroid 0 are 0, 0, 0 and 100, so the whole weight lies on the
    // last vector. Centroid 1 equals centroid 0, loses each tie and gets no members; a mean over
    // none would be 0 / 0, so it has to keep its value.
    ASSERT_EQ(vec1Ann1KMeans(nullptr, &s, nullptr, 1, 3, draws, c, &stats), SQLITE_OK);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);  // never nearest (ties go to the lower index), never moved
    EXPECT_EQ(c[2], 10.0f);
    EXPECT_EQ(stats.nIteration, 2);  // at least two iterations, then the error stops falling
    vec1FreeVectors(&s);
}

TEST(Vec1TrainMath, KMeansStopsWithinThirtyIterationsAndIsReproducible) {
    Clustered data = clustered(800, 6, 12, 11);
    Vec1VectorSet s;
    ASSERT_EQ(vec1VectorSetInit(&s, 6, 4096), SQLITE_OK);
    for (int i = 0; i < data.n; i++) ASSERT_EQ(vec1VectorSetAppend(&s, data.row(i)), SQLITE_OK);
    std::vector<u32> draws(16);
    // The product wraps to 32 bits, which spreads the draws without a random generator: 0, then
    // 2654435761, and so on, the same on each run.
    for (size_t i = 0; i < draws.size(); i++) draws[i] = u32(i * 2654435761u);
    Vec1JobQueue* pool = vec1JobQueueNew(2);
    std::vector<float> a(16 * 6), b(16 * 6);
    Vec1KMeansStats sa, sb;
    // Both runs split the work into 3 jobs and differ only in the pool. The job count has to match
    // for an exact comparison, since float sums depend on how the vectors are grouped.
    ASSERT_EQ(vec1Ann1KMeans(nullptr, &s, pool, 3, 16, draws.data(), a.data(), &sa), SQLITE_OK);
    ASSERT_EQ(vec1Ann1KMeans(nullptr, &s, nullptr, 3, 16, draws.data(), b.data(), &sb), SQLITE_OK);
    EXPECT_EQ(a, b);  // the same jobs on a pool or inline
    EXPECT_LE(sa.nIteration, 30);
    EXPECT_GE(sa.nIteration, 2);
    // Iteration ends at 30 or when the error falls by no more than 0.1 percent: from 1000 to 999.5
    // it stops, to 990 it goes on.
    EXPECT_TRUE(sa.nIteration == 30 || sa.fError >= 0.999 * sa.fPrevError);
    EXPECT_LE(sa.fError, sa.fPrevError);
    for (float v : a) EXPECT_TRUE(std::isfinite(v));
    vec1JobQueueFree(pool);
    vec1FreeVectors(&s);
}

TEST(Vec1TrainMath, JacobiSvdOfKnownMatrices) {
    std::mt19937 rng(5);
    std::normal_distribution<double> nd;
    // The matrices share one generator, and a braced list is evaluated left to right, so inserting
    // a random case changes the ones after it.
    auto random = [&](int n) {
        std::vector<double> m(size_t(n) * n);
        for (double& v : m) v = nd(rng);
        return m;
    };
    struct Case {
        std::vector<double> M;
        int n;
        int nJob;
    } cases[] = {{{3, 0, 0, 0, -2, 0, 0, 0, 1}, 3, 1}, {random(2), 2, 1}, {random(5), 5, 2}, {random(9), 9, 3}, {random(16), 16, 4}};
    Vec1JobQueue* pool = vec1JobQueueNew(3);
    for (const Case& c : cases) {
        const size_t nn = size_t(c.n) * c.n;
        std::vector<double> L(nn), U(nn), sigma(size_t(c.n));
        int nSweep = 0;
        ASSERT_EQ(vec1JacobiSvd(c.M.data(), c.n, c.nJob, pool, L.data(), sigma.data(), U.data(), &nSweep), SQLITE_OK);
        EXPECT_LE(nSweep, 50);
        // The factors are checked by their properties, not against fixed values, because singular
        // vectors aren't unique: their signs may flip.
        EXPECT_LT(vec1TestOrthogonality(U.data(), c.n), 1e-10) << c.n;
        EXPECT_LT(vec1TestOrthogonality(L.data(), c.n), 1e-10) << c.n;
        EXPECT_LT(vec1SvdReconstructionError(c.M.data(), c.n, L.data(), sigma.data(), U.data()), 1e-10) << c.n;
        // The sign of the -2 in the first matrix has to move into the vectors.
        for (double s : sigma) EXPECT_GE(s, 0);
    }
    // diag(3, -2, 1) is already orthogonal by rows: singular values 3, 2, 1.
    std::vector<double> L(9), U(9), sigma(3);
    int nSweep = 0;
    // With nothing to rotate, the first sweep is also the last, and the values are exact. The
    // expected order is also that of the rows, so this doesn't show that sigma is sorted.
    vec1JacobiSvd(cases[0].M.data(), 3, 1, nullptr, L.data(), sigma.data(), U.data(), &nSweep);
    EXPECT_EQ(sigma, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(nSweep, 1);

    // A zero row gets a unit vector that need not be orthogonal to the rest:
    // exactly what svd_verify reports.
    const std::vector<double> bad = {0, 0, 1, 0};
    std::vector<double> L2(4), U2(4), s2(2);
    vec1JacobiSvd(bad.data(), 2, 1, nullptr, L2.data(), s2.data(), U2.data(), nullptr);
    // sqrt(2) fits two parallel unit rows: U times its transpose then differs from the identity by
    // two entries of size 1.
    EXPECT_NEAR(vec1TestOrthogonality(U2.data(), 2), std::sqrt(2.0), 1e-12);
    // The zero row has singular value 0, which cancels its arbitrary vector in the product.
    // Reconstruction stays exact, and only the orthogonality test reveals the case.
    EXPECT_LT(vec1SvdReconstructionError(bad.data(), 2, L2.data(), s2.data(), U2.data()), 1e-12);
    vec1JobQueueFree(pool);
}

}  // namespace
