// vec1 benchmarks. Each reports a ratio counter against its baseline measured
// in the same run: the SIMD kernels against the portable path, table writes
// against plain SQLite writes of the same blobs into an ordinary table.

#include "Tovrin/vec1/detail/vec1_int.h"
#include "Tovrin/vec1/vec1.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

using namespace tovrin::detail;

namespace {

using Clock = std::chrono::steady_clock;

// Draws n values from -1 up to 1. The generator is taken by reference and advances, so successive
// calls with one generator give different vectors.
std::vector<float> randomVector(std::mt19937& rng, int n) {
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = d(rng);
    return v;
}

// Mean wall-clock seconds of one call, loop overhead included; calls must be above zero because it
// is the divisor.
template <typename F>
double secondsPerCall(F&& f, int calls) {
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) f();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// The benchmark's own time covers only the kernel set that vec1Kernels() selects. The ratio comes
// from two separate runs of 200,000 calls after the timed loop, so it does not depend on the
// iteration count.
void kernelBench(benchmark::State& state, bool cosine) {
    const int d = static_cast<int>(state.range(0));
    std::mt19937 rng(7);
    auto a = randomVector(rng, d), b = randomVector(rng, d);
    const Vec1Kernels& k = vec1Kernels();
    const Vec1Kernels* p = vec1KernelsFor(Vec1KernelUnit::portable);
    // Both kernel sets go through this one lambda, so the branch and the call overhead weigh on
    // both sides of the ratio alike.
    auto run = [&](const Vec1Kernels& unit) {
        if (cosine) benchmark::DoNotOptimize(unit.cosSums(a.data(), b.data(), d));
        else benchmark::DoNotOptimize(unit.l2(a.data(), b.data(), d));
    };
    for (auto _ : state) run(k);
    const double simd = secondsPerCall([&] { run(k); }, 200000);
    const double portable = secondsPerCall([&] { run(*p); }, 200000);
    // Below 1 means the selected kernels are faster than the portable ones: 10 ns against 40 ns
    // gives 0.25. If the portable set is itself selected, the ratio stays near 1.
    state.counters["ratio_to_portable"] = simd / portable;
    state.SetLabel(k.name);
}

void BM_Vec1L2Kernel(benchmark::State& state) { kernelBench(state, false); }
void BM_Vec1CosKernel(benchmark::State& state) { kernelBench(state, true); }
BENCHMARK(BM_Vec1L2Kernel)->Arg(384)->Arg(512)->Arg(768);
BENCHMARK(BM_Vec1CosKernel)->Arg(384)->Arg(512)->Arg(768);

// Owns one in-memory database with vec1 set up on its connection, so no disk I/O enters the
// figures and each instance starts empty.
struct Db {
    sqlite3* db = nullptr;
    Db() {
        sqlite3_open(":memory:", &db);
        tovrin_vec1_initialize(db, nullptr, 0);
    }
    ~Db() { sqlite3_close(db); }
    // Stops the whole process on an SQL error, so a failed setup cannot yield a figure. One string
    // may hold several statements separated by semicolons.
    void exec(const std::string& sql) const {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "");
            std::abort();
        }
    }
};

constexpr int kDim = 384;

// Inserts `total` rows, `perTxn` to a transaction, with one prepared statement.
double insertRows(const Db& db, const char* sql, int total, int perTxn, std::mt19937& rng) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.db, sql, -1, &st, nullptr);
    auto v = randomVector(rng, kDim);
    // The clock starts after the statement and the vector are ready; the BEGIN and COMMIT of each
    // batch are inside the span.
    auto start = Clock::now();
    for (int i = 0; i < total; i += perTxn) {
        db.exec("BEGIN");
        // The second condition cuts the last batch short when perTxn does not divide total.
        for (int k = 0; k < perTxn && i + k < total; k++) {
            // Only the first component changes from row to row, which keeps the blobs distinct
            // without timing the generation of 384 random numbers per row.
            v[0] = static_cast<float>(i + k);
            // SQLITE_STATIC makes SQLite read v in place. That holds because v outlives the
            // statement and is changed only after the step that used it and the reset.
            sqlite3_bind_blob(st, 1, v.data(), kDim * 4, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, (i + k) % 7);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        db.exec("COMMIT");
    }
    sqlite3_finalize(st);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Vec1FlatInsert(benchmark::State& state) {
    const int perTxn = static_cast<int>(state.range(0));
    // With one row per transaction the 2,000 rows already mean 2,000 commits; the larger batches
    // get 20,000 rows, which at 10,000 a batch is two commits.
    const int total = perTxn == 1 ? 2000 : 20000;
    std::mt19937 rng(3);
    double vecSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Db vec, plain;
        // The rebuild runs on the still empty table, so the index type and distance are set before
        // the first timed insert.
        vec.exec("CREATE VIRTUAL TABLE t USING vec1(v, c); INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')");
        plain.exec("CREATE TABLE p(id INTEGER PRIMARY KEY, v BLOB, c)");
        state.ResumeTiming();
        vecSeconds += insertRows(vec, "INSERT INTO t(v, c) VALUES (?, ?)", total, perTxn, rng);
        state.PauseTiming();
        plainSeconds += insertRows(plain, "INSERT INTO p(v, c) VALUES (?, ?)", total, perTxn, rng);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * total);
    // Both sums come from the clock inside insertRows, not from the benchmark timer, which is
    // paused during the plain inserts.
    state.counters["ratio_to_plain_insert"] = vecSeconds / plainSeconds;
}
BENCHMARK(BM_Vec1FlatInsert)->Arg(1)->Arg(100)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Deletes every `stride`-th row, one per statement, in one transaction.
double deleteRows(const Db& db, const char* sql, int total, int stride) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.db, sql, -1, &st, nullptr);
    auto start = Clock::now();
    db.exec("BEGIN");
    // Rowids start at 1 in insertion order, so stride 3 over 6,000 rows deletes 1, 4, 7 and so on
    // up to 5,998.
    for (int id = 1; id <= total; id += stride) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    db.exec("COMMIT");
    sqlite3_finalize(st);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// range(0) 0: lists of ~4000 entries (deletes mark tombstones);
// 1: lists of 3 entries, blocksize 1024 at 64 dimensions (every delete compacts).
void BM_Vec1FlatDelete(benchmark::State& state) {
    const bool compaction = state.range(0) == 1;
    const int dim = compaction ? 64 : kDim;
    const int total = 6000;
    // Both strides divide 6,000 exactly: 2,000 deletes for compaction and 500 for tombstones, the
    // same numbers that total / stride reports as items.
    const int stride = compaction ? 3 : 12;
    double vecSeconds = 0, plainSeconds = 0;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        Db vec, plain;
        vec.exec("CREATE VIRTUAL TABLE t USING vec1(v, c)");
        plain.exec("CREATE TABLE p(id INTEGER PRIMARY KEY, v BLOB, c)");
        // At 64 dimensions a vector takes 256 bytes, so four would fill 1,024 bytes and leave no
        // room for anything else. The size is set before the rows and the rebuild that lays out
        // the lists.
        if (compaction) vec.exec("INSERT INTO t(cmd, arg) VALUES ('blocksize', 1024)");
        sqlite3_stmt* a = nullptr;
        sqlite3_stmt* b = nullptr;
        sqlite3_prepare_v2(vec.db, "INSERT INTO t(v, c) VALUES (?, 1)", -1, &a, nullptr);
        sqlite3_prepare_v2(plain.db, "INSERT INTO p(v, c) VALUES (?, 1)", -1, &b, nullptr);
        vec.exec("BEGIN");
        plain.exec("BEGIN");
        for (int i = 0; i < total; i++) {
            auto v = randomVector(rng, dim);
            // SQLITE_TRANSIENT has SQLite copy the blob: a reset keeps the binding, while v is
            // destroyed at the end of each pass.
            sqlite3_bind_blob(a, 1, v.data(), dim * 4, SQLITE_TRANSIENT);
            sqlite3_step(a);
            sqlite3_reset(a);
            sqlite3_bind_blob(b, 1, v.data(), dim * 4, SQLITE_TRANSIENT);
            sqlite3_step(b);
            sqlite3_reset(b);
        }
        vec.exec("COMMIT");
        plain.exec("COMMIT");
        sqlite3_finalize(a);
        sqlite3_finalize(b);
        // Runs after the load and before the timer resumes, so the deletes meet a finished flat
        // index and its construction is not measured.
        vec.exec("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        state.ResumeTiming();
        vecSeconds += deleteRows(vec, "DELETE FROM t WHERE rowid = ?", total, stride);
        state.PauseTiming();
        plainSeconds += deleteRows(plain, "DELETE FROM p WHERE id = ?", total, stride);
        state.ResumeTiming();
    }
    state.SetLabel(compaction ? "compaction" : "tombstone");
    state.SetItemsProcessed(state.iterations() * (total / stride));
    state.counters["ratio_to_plain_delete"] = vecSeconds / plainSeconds;
}
BENCHMARK(BM_Vec1FlatDelete)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Vec1FlatRebuild(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Db db;
    db.exec("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    std::mt19937 rng(9);
    // Passing rows as the batch size too loads the whole table in a single transaction.
    insertRows(db, "INSERT INTO t(v, c) VALUES (?, ?)", rows, rows, rng);
    for (auto _ : state) {
        db.exec("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        state.PauseTiming();
        // Takes the flat index away again with the timer paused; otherwise the next timed rebuild
        // would start from an already flat table.
        db.exec("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_Vec1FlatRebuild)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
