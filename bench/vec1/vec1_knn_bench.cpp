// Trained-index benchmarks: recall@10 and queries/s against our own exact
// scan as nprobe grows, flat cosine queries against a plain in-RAM loop over
// the same floats, training time, and batch rebuild rows/s by thread count.
// Sizes come from the environment (VEC1_BENCH_N, VEC1_BENCH_D,
// VEC1_BENCH_NBUCKET); data are clustered and generated from a fixed seed.

#include "Tovrin/vec1/detail/vec1_int.h"
#include "Tovrin/vec1/vec1.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tovrin::detail;

namespace {

using Clock = std::chrono::steady_clock;

// An unset or empty variable gives the fallback. atoi reads leading digits only, so 20k becomes 20
// and text without digits becomes 0.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// n vectors of d floats in one block, row after row: with d = 128, row 3 starts at float 384.
struct Data {
    int n = 0;
    int d = 0;
    std::vector<float> x;
    // The index is widened before the multiplication, so n times d may exceed the range of int.
    // The pointer holds only while x is neither resized nor destroyed.
    const float* row(int i) const { return x.data() + static_cast<size_t>(i) * d; }
};

// Draws nCluster centres with coordinates from -4 to 4, then puts each row at a random centre plus
// normal noise of deviation 1. The same arguments and seed repeat the same data; nCluster must be
// above zero, as it is a divisor.
Data clustered(int n, int d, int nCluster, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> centre(-4, 4);
    std::normal_distribution<float> spread(0, 1);
    std::vector<float> c(static_cast<size_t>(nCluster) * d);
    for (float& v : c) v = centre(rng);
    Data out{n, d, std::vector<float>(static_cast<size_t>(n) * d)};
    for (int i = 0; i < n; i++) {
        const size_t k = rng() % static_cast<unsigned>(nCluster);
        for (int e = 0; e < d; e++) out.x[static_cast<size_t>(i) * d + e] = c[k * d + e] + spread(rng);
    }
    return out;
}

// Owns its connection and closes it in the destructor; copying is deleted because two owners would
// close the same handle twice.
struct Db {
    sqlite3* db = nullptr;
    Db() {
        sqlite3_open(":memory:", &db);
        tovrin_vec1_initialize(db, nullptr, 0);
    }
    ~Db() { sqlite3_close(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    // Aborts on an SQL error so that no figure rests on a failed setup. The message shows at most
    // 200 characters of the statement.
    void exec(const std::string& sql) const {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.substr(0, 200).c_str(), err ? err : "");
            std::abort();
        }
    }
    // Fills a table that has columns v, t and k in one transaction. Row i gets rowid i + 1, text i
    // % 4 and number i % 10; the plain loop of the flat query benchmark repeats these two rules,
    // so they must change together.
    void load(const Data& data, const char* table) const {
        exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("INSERT INTO ") + table + "(rowid, v, t, k) VALUES (?, ?, ?, ?)";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        static const char* const kTexts[] = {"audio", "video", "image", "document"};
        for (int i = 0; i < data.n; i++) {
            sqlite3_bind_int64(st, 1, i + 1);
            // Binds the row in place without a copy; data outlives the statement, which is
            // finalized before this method returns.
            sqlite3_bind_blob(st, 2, data.row(i), data.d * 4, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, kTexts[i % 4], -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 4, i % 10);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec("COMMIT");
    }
    // Returns the first column of the result rows in the order SQLite yields them. The vector goes
    // to the first placeholder; the second is bound only if json is not empty, so SQL with a
    // single placeholder must leave it out.
    std::vector<long long> query(const char* sql, const float* q, int d, const std::string& json = {}) const {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_bind_blob(st, 1, q, d * 4, SQLITE_STATIC);
        if (!json.empty()) sqlite3_bind_text(st, 2, json.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<long long> ids;
        while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return ids;
    }
    // Reads one number from the qprofile JSON, for example at the path $.idxread.cycle. A missing
    // row or a NULL value comes back as 0.
    i64 counter(const char* name, const char* field) const {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT json_extract(qprofile, '$.") + name + "." + field + "') FROM vec1cat";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        i64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Recall against the exact scan as nprobe grows
// ---------------------------------------------------------------------------

const char* const kKinds[] = {"ivf", "ivfpq", "opq"};

// Data and tables shared by the recall runs. truth[i] holds the exact result for queries[i], so
// the two vectors must stay in step; ann holds one trained table per kind, filled on demand by
// annTable.
struct AnnFixture {
    Data data;
    std::unique_ptr<Db> exact;
    std::map<int, std::unique_ptr<Db>> ann;
    std::vector<std::vector<float>> queries;
    std::vector<std::vector<long long>> truth;
    int nBucket = 0;
    double exactSeconds = 0;
};

AnnFixture& annFixture() {
    // Runs once, on the first call, so the environment is read a single time and all recall runs
    // see the same rows, queries and exact results.
    static AnnFixture f = [] {
        AnnFixture a;
        const int n = envInt("VEC1_BENCH_N", 20000), d = envInt("VEC1_BENCH_D", 128);
        a.nBucket = envInt("VEC1_BENCH_NBUCKET", 256);
        a.data = clustered(n, d, 64, 1234);
        a.exact = std::make_unique<Db>();
        // Neither this rebuild nor the training options in annTable name a distance, so the exact
        // and the trained tables both keep the default. Setting it on one side only would make the
        // recall meaningless.
        a.exact->exec("CREATE VIRTUAL TABLE t USING vec1(v, t, k); INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        a.exact->load(a.data, "t");
        std::mt19937 rng(99);
        // Queries are copies of random rows moved by noise of deviation 0.5, half the spread
        // within a cluster: they stay close to the data without matching a stored row exactly.
        std::normal_distribution<float> jitter(0, 0.5f);
        for (int i = 0; i < 100; i++) {
            const float* src = a.data.row(static_cast<int>(rng() % static_cast<unsigned>(n)));
            std::vector<float> q(src, src + d);
            for (float& v : q) v += jitter(rng);
            a.queries.push_back(q);
        }
        auto start = Clock::now();
        for (const auto& q : a.queries) a.truth.push_back(a.exact->query("SELECT rowid FROM t(?, 10)", q.data(), d));
        // Mean seconds per exact query, with preparing and finalizing the statement included, as
        // they also are in the recall loop.
        a.exactSeconds = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(a.queries.size());
        return a;
    }();
    return f;
}

Db& annTable(int kind) {
    AnnFixture& f = annFixture();
    // The lookup creates an empty slot for a new kind. Training happens only then, so the runs
    // over different nprobe values of one kind share one table.
    auto& slot = f.ann[kind];
    if (!slot) {
        slot = std::make_unique<Db>();
        slot->exec("CREATE VIRTUAL TABLE t USING vec1(v, t, k); SELECT vec1_config('nthread', 8)");
        slot->load(f.data, "t");
        // A quarter of the dimension: 32 at the default of 128.
        const int codesize = f.data.d / 4;
        const std::string nb = std::to_string(f.nBucket);
        // The order of the cases must match kKinds, which labels the results. With the defaults,
        // kind 1 becomes {"nbucket":256,"codesize":32}.
        const std::string opts = kind == 0   ? "{\"nbucket\":" + nb + "}"
                                 : kind == 1 ? "{\"nbucket\":" + nb + ",\"codesize\":" + std::to_string(codesize) + "}"
                                             : "{\"nbucket\":" + nb + ",\"codesize\":" + std::to_string(codesize) +
                                                   ",\"opq\":1,\"nopq_round\":2}";
        // The rows must be loaded first, since vec1_train aggregates over the v column of this
        // table; its result is handed straight to the rebuild. The options contain no single
        // quotes, so they fit into the SQL literal as they are.
        slot->exec("INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '" + opts + "') FROM t");
    }
    return *slot;
}

void BM_Vec1AnnRecall(benchmark::State& state) {
    AnnFixture& f = annFixture();
    const int kind = static_cast<int>(state.range(0));
    const int nProbe = static_cast<int>(state.range(1));
    // The argument list goes up to 1024, so with the default 256 buckets the runs at 512 and 1024
    // end here, before a table is trained for them.
    if (nProbe > f.nBucket) {
        state.SkipWithError("nprobe above the bucket count");
        return;
    }
    // Fetched before the timed loop, because the first call for a kind loads and trains the table.
    Db& db = annTable(kind);
    const std::string json = "{\"K\":10,\"nprobe\":" + std::to_string(nProbe) + "}";
    double hits = 0;
    i64 nQuery = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < f.queries.size(); i++) {
            auto got = db.query("SELECT rowid FROM t(?, ?)", f.queries[i].data(), f.data.d, json);
            // Adds 1 for a returned id that is among the exact ten, wherever it stands; the order
            // of the results does not count.
            for (long long id : got) hits += std::count(f.truth[i].begin(), f.truth[i].end(), id) > 0;
        }
        nQuery += static_cast<i64>(f.queries.size());
    }
    state.SetLabel(kKinds[kind]);
    state.SetItemsProcessed(nQuery);
    // Ten ids are expected per query: 900 hits over 100 queries give 0.9. A query that returns
    // fewer than ten lowers the figure.
    state.counters["recall_at_10"] = hits / (10.0 * static_cast<double>(nQuery));
    state.counters["qps"] = benchmark::Counter(static_cast<double>(nQuery), benchmark::Counter::kIsRate);
    state.counters["exact_scan_qps"] = 1.0 / f.exactSeconds;
}
BENCHMARK(BM_Vec1AnnRecall)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Flat cosine queries against a plain loop over the same floats
// ---------------------------------------------------------------------------

void BM_Vec1FlatCosineQuery(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), d = static_cast<int>(state.range(1));
    const int filter = static_cast<int>(state.range(2));
    Data data = clustered(n, d, 32, 77);
    Db db;
    db.exec("CREATE VIRTUAL TABLE t USING vec1(v, t, k); INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')");
    db.load(data, "t");
    static const char* const kSql[] = {"SELECT rowid FROM t(?, 10)", "SELECT rowid FROM t(?, 10) WHERE t = 'video'",
                                       "SELECT rowid FROM t(?, 10) WHERE k IN (1, 3, 5)"};
    // The query is a copy of the middle row. For both sizes that row has text audio and k = 0, so
    // only the unfiltered query can find the row itself.
    std::vector<float> q(data.row(n / 2), data.row(n / 2) + d);
    db.query(kSql[filter], q.data(), d);  // warm
    // Read after the warm-up query and subtracted later, so the counters cover only the measured
    // queries.
    const i64 read0 = db.counter("idxread", "cycle"), scan0 = db.counter("pqscan", "cycle");
    i64 nQuery = 0;
    double vecSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(db.query(kSql[filter], q.data(), d));
        vecSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        nQuery++;
    }
    // The bandwidth bound: one pass of cosine distances and a top-10 over the same floats.
    auto start = Clock::now();
    const int loops = 5;
    for (int r = 0; r < loops; r++) {
        std::vector<std::pair<double, int>> best;
        for (int i = 0; i < n; i++) {
            // Same selection as the SQL: i % 4 == 1 is the rows that load marks video, a quarter
            // of them, and the next line keeps the three tenths with k of 1, 3 or 5.
            if (filter == 1 && i % 4 != 1) continue;
            if (filter == 2 && i % 10 != 1 && i % 10 != 3 && i % 10 != 5) continue;
            best.emplace_back(vec1CosDist(q.data(), data.row(i), d), i);
        }
        // The minimum guards against fewer than ten matches, where the middle iterator would pass
        // the end.
        std::partial_sort(best.begin(), best.begin() + std::min<size_t>(10, best.size()), best.end());
        benchmark::DoNotOptimize(best.data());
    }
    const double plainSeconds = std::chrono::duration<double>(Clock::now() - start).count() / loops;
    const double read = static_cast<double>(db.counter("idxread", "cycle") - read0);
    const double scan = static_cast<double>(db.counter("pqscan", "cycle") - scan0);
    static const char* const kLabels[] = {"no filter", "text =", "1-byte IN"};
    state.SetLabel(kLabels[filter]);
    state.SetItemsProcessed(nQuery);
    state.counters["qps"] = benchmark::Counter(static_cast<double>(nQuery), benchmark::Counter::kIsRate);
    // Mean seconds per table query over mean seconds per plain pass: 3 ms against 2 ms gives 1.5.
    state.counters["ratio_to_plain_loop"] = vecSeconds / static_cast<double>(nQuery) / plainSeconds;
    // Share of the counted cycles spent in idxread: 30 against 70 in pqscan gives 0.3. The test
    // avoids dividing by zero when neither counter moved.
    state.counters["list_read_share"] = read + scan > 0 ? read / (read + scan) : 0;
}
BENCHMARK(BM_Vec1FlatCosineQuery)
    ->ArgsProduct({{10000, 100000}, {384, 768}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Training and batch rebuilds
// ---------------------------------------------------------------------------

void BM_Vec1TrainKMeans(benchmark::State& state) {
    const int n = envInt("VEC1_BENCH_N", 20000), d = envInt("VEC1_BENCH_D", 128);
    const int k = static_cast<int>(state.range(0)), nThread = static_cast<int>(state.range(1));
    Data data = clustered(n, d, 64, 5);
    Vec1VectorSet set;
    vec1VectorSetInit(&set, d, VEC1_TRAINING_SZCHUNK);
    for (int i = 0; i < n; i++) vec1VectorSetAppend(&set, data.row(i));
    std::vector<u32> draws(static_cast<size_t>(k));
    std::mt19937 rng(1);
    // Fixed seed, so each thread count starts k-means from the same draws and the times stay
    // comparable.
    for (u32& r : draws) r = rng();
    std::vector<float> centroids(static_cast<size_t>(k) * d);
    // The queue is created with one thread fewer than the count k-means is given, 7 for 8; with a
    // single thread there is no queue and a null pointer is passed.
    Vec1JobQueue* pool = nThread > 1 ? vec1JobQueueNew(nThread - 1) : nullptr;
    Vec1KMeansStats stats;
    for (auto _ : state) vec1Ann1KMeans(nullptr, &set, pool, nThread, k, draws.data(), centroids.data(), &stats);
    // Released only after the timed loop, which uses both the queue and the vector set; the stats
    // read below are a local copy.
    vec1JobQueueFree(pool);
    vec1FreeVectors(&set);
    state.counters["iterations"] = stats.nIteration;
    state.SetItemsProcessed(state.iterations() * n);
}
// Real time is needed because the default CPU time covers the main thread only and would leave out
// work done on the queue's threads.
BENCHMARK(BM_Vec1TrainKMeans)->ArgsProduct({{256}, {1, 4, 8}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Vec1TrainOpqRound(benchmark::State& state) {
    const int n = envInt("VEC1_BENCH_N", 20000), d = envInt("VEC1_BENCH_D", 128);
    // Caps the rows at 20,000 however large VEC1_BENCH_N is, which is why the item count below
    // uses data.n and not n.
    Data data = clustered(std::min(n, 20000), d, 64, 6);
    Db db;
    db.exec("CREATE VIRTUAL TABLE t USING vec1(v, t, k); SELECT vec1_config('nthread', " + std::to_string(state.range(0)) + ")");
    db.load(data, "t");
    // length() reduces the trained model to one number, so the result row stays small while the
    // training still runs in full.
    const std::string sql = "SELECT length(vec1_train(v, '{\"codesize\":" + std::to_string(d / 4) + ",\"opq\":1,\"nopq_round\":1}')) FROM t";
    for (auto _ : state) db.exec(sql);
    state.SetItemsProcessed(state.iterations() * data.n);
}
BENCHMARK(BM_Vec1TrainOpqRound)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// range(0): 0 = flat direct rebuild; otherwise the thread count of an IVF-PQ batch rebuild.
void BM_Vec1BatchRebuild(benchmark::State& state) {
    const int nThread = static_cast<int>(state.range(0));
    const int n = envInt("VEC1_BENCH_N", 20000), d = envInt("VEC1_BENCH_D", 128);
    Data data = clustered(n, d, 64, 8);
    Db db;
    // Table m keeps the trained model, so the batch rebuilds can reuse it without training again.
    db.exec("CREATE VIRTUAL TABLE t USING vec1(v, t, k); CREATE TABLE m(model BLOB)");
    db.load(data, "t");
    if (nThread == 0) {
        for (auto _ : state) {
            db.exec("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
            state.PauseTiming();
            // Removes the flat index with the timer paused, so the second iteration does not start
            // from an already flat table.
            db.exec("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
            state.ResumeTiming();
        }
        state.SetLabel("flat direct");
    } else {
        // Training uses 8 threads in each case and is not timed; the thread count under test is
        // set only afterwards and so applies to the rebuilds alone.
        db.exec("SELECT vec1_config('nthread', 8)");
        db.exec("INSERT INTO m SELECT vec1_train(v, '{\"nbucket\":256,\"codesize\":" + std::to_string(d / 4) + "}') FROM t");
        db.exec("SELECT vec1_config('nthread', " + std::to_string(nThread) + ")");
        // Each iteration rebuilds from the same stored model, so the times compare the thread
        // counts and not different trainings.
        for (auto _ : state) db.exec("INSERT INTO t(cmd, arg) SELECT 'rebuild', model FROM m");
        state.SetLabel("ivfpq batch");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Vec1BatchRebuild)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
