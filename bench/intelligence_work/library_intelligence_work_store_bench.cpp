// Work-state writes and queue pages against plain-SQL yardsticks on the same
// file. Each benchmark reports "ratio": its time over the yardstick's, both
// measured in the same run.
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/library/library.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

// Declared first in each benchmark, it is destroyed last, after the store and the connections have
// closed their files in the folder.
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/tovrin-work-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        path = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The store's writer keeps its own durability level (its writes always run in a
// transaction, where the level cannot change); the yardstick copies it.
int storeSynchronous(const LibraryStore& store) {
    int level = -1;
    store.write([&](Connection& db) {
        Statement s = db.prepare("PRAGMA synchronous");
        if (s.step()) level = static_cast<int>(s.columnInt64(0));
    });
    return level;
}

// Asset i and revision i are made as a pair, so a count of 3 gives asset-1 to asset-3 pointing at
// rev-1 to rev-3. The benchmarks rebuild these names or join on them, so the format must match.
// The first SELECT is unconditional: a count below 1 still makes one row.
void seedAssets(const LibraryStore& store, std::int64_t count) {
    store.write([&](Connection& db) {
        Statement s = db.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
            " INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id, created_at)"
            " SELECT 'asset-' || i, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'rev-' || i,"
            " '2026-01-01 00:00:00.000' FROM n");
        s.bind(1, count);
        s.step();
        Statement r = db.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
            " INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
            " SELECT 'rev-' || i, 'asset-' || i, '2026-01-01 00:00:00.000', 'size', X'01' FROM n");
        r.bind(1, count);
        r.step();
    });
}

// The synchronous level belongs to a connection, not to the file, so it has to be set again on
// this one.
Connection yardstick(const std::filesystem::path& file, int synchronous) {
    Connection db = Connection::open(file);
    db.execute("PRAGMA synchronous=" + std::to_string(synchronous));
    db.execute("CREATE TABLE IF NOT EXISTS yardstick (id INTEGER PRIMARY KEY, value TEXT NOT NULL)");
    return db;
}

void BM_WorkStateCycle(benchmark::State& state) {
    BenchFolder folder;
    const auto file = folder.path / "library.sqlite";
    LibraryStore store = LibraryStore::open(file);
    LibraryIntelligenceWorkStore work(store);
    // Enough assets that a cycle normally meets one without earlier work; an asset comes round
    // again only after 200000 iterations.
    constexpr std::int64_t kAssets = 200000;
    seedAssets(store, kAssets);
    const int level = storeSynchronous(store);
    state.counters["synchronous"] = level;
    Connection plain = yardstick(file, level);
    plain.execute("PRAGMA journal_mode=WAL");
    // Prepared once, outside the loop, so the yardstick does not pay for parsing SQL.
    Statement insert = plain.prepare("INSERT INTO yardstick (value) VALUES (?1)");
    double workSeconds = 0, plainSeconds = 0;
    std::int64_t next = 1;
    SystemTime now = std::chrono::system_clock::now();
    for (auto _ : state) {
        const std::string asset = "asset-" + std::to_string(next);
        const std::string revision = "rev-" + std::to_string(next);
        // Steps through 1 to kAssets and wraps: 1 becomes 2, and 200000 becomes 1, never 0, which
        // has no seeded asset.
        next = next % kAssets + 1;
        const auto begin = Clock::now();
        // The four calls depend on their order: each passes on the generation or row the previous
        // one returned, and the last also needs the run from the started row. The states go from
        // planned to queued, running and succeeded.
        auto row = work.planIntelligenceWork(asset, "transcription", "recipe", revision,
                                             LibraryIntelligencePriority::nearline,
                                             LibraryIntelligenceWorkScale::small, now, "bench");
        row = work.transitionIntelligenceWork(asset, "transcription", row.generation, "recipe", revision,
                                              LibraryIntelligenceState::planned, std::nullopt,
                                              LibraryIntelligenceState::queued, now, std::nullopt, std::nullopt,
                                              "bench");
        row = *work.startIntelligenceWork(row, now, "bench");
        work.transitionIntelligenceWork(asset, "transcription", row.generation, "recipe", revision,
                                        LibraryIntelligenceState::running, row.run(),
                                        LibraryIntelligenceState::succeeded, now, std::nullopt,
                                        IntelligenceBytes{1}, "bench");
        const auto middle = Clock::now();
        // One small transaction for each of the four work calls above, so the ratio compares equal
        // numbers of calls and commits by the yardstick. If the calls take 300 microseconds and
        // the inserts 100, it is 3.
        for (int i = 0; i < 4; ++i) {
            plain.transaction([&] {
                // SQLite rejects new bindings on a statement that has been stepped and not reset.
                insert.reset();
                insert.bind(1, asset);
                insert.step();
            });
        }
        const auto end = Clock::now();
        workSeconds += std::chrono::duration<double>(middle - begin).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        // Gives each cycle its own time, one millisecond after the last, without reading the
        // system clock again.
        now += std::chrono::milliseconds(1);
        benchmark::DoNotOptimize(row);
    }
    // Divides by the work time alone, whereas the benchmark's own time per iteration also includes
    // the yardstick inserts.
    state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) / workSeconds);
    state.counters["ratio"] = workSeconds / plainSeconds;
}
BENCHMARK(BM_WorkStateCycle)->Unit(benchmark::kMicrosecond);

void BM_QueuePage(benchmark::State& state) {
    BenchFolder folder;
    const auto file = folder.path / "library.sqlite";
    LibraryStore store = LibraryStore::open(file);
    LibraryIntelligenceWorkStore work(store);
    const std::int64_t rows = state.range(0);
    // Rounds up because each asset yields three rows, one per capability. For 1000 rows, 334
    // assets give 1002 combinations, and the LIMIT below cuts them to exactly 1000.
    const std::int64_t assets = (rows + 2) / 3;
    seedAssets(store, assets);
    store.write([&](Connection& db) {
        // Priority and queue time are random, so the rows are not stored in queue order and a page
        // cannot simply be the first rows of the table. The times spread over 1000000 seconds,
        // about eleven and a half days.
        Statement s = db.prepare(
            "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " work_scale, attempt_count, queued_at, generation)"
            " SELECT a.asset_id, c.id, 'recipe', a.current_revision_id, 'queued',"
            " CASE abs(random()) % 3 WHEN 0 THEN 'interactive' WHEN 1 THEN 'nearline' ELSE 'maintenance' END,"
            " 'small', 0, strftime('%Y-%m-%d %H:%M:%f', '2026-01-01', '+' || (abs(random()) % 1000000) || ' seconds'), 0"
            " FROM assets a, (SELECT 'transcription' AS id UNION ALL SELECT 'transcript-embedding'"
            " UNION ALL SELECT 'visual-search') c LIMIT ?1");
        s.bind(1, rows);
        s.step();
        // Has to follow the insert: it gives the query planner statistics for the filled table.
        db.execute("ANALYZE");
    });
    Connection plain = Connection::open(file);
    // The LIMIT equals the 32 passed to queuedIntelligenceWork below; change both together or the
    // ratio compares pages of different size.
    Statement indexed = plain.prepare(
        "SELECT * FROM intelligence_state WHERE state = 'queued' ORDER BY priority, queued_at LIMIT 32");
    double workSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto page = work.queuedIntelligenceWork(std::nullopt, false, 32, 0);
        const auto middle = Clock::now();
        indexed.reset();
        // Stepping until no row is left makes SQLite produce the whole page, and the count gives
        // the loop a result to keep.
        int count = 0;
        while (indexed.step()) ++count;
        const auto end = Clock::now();
        workSeconds += std::chrono::duration<double>(middle - begin).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(page);
        benchmark::DoNotOptimize(count);
    }
    state.counters["ratio"] = workSeconds / plainSeconds;
}
// The page size stays at 32 while the queue grows a hundredfold, so a ratio that climbs across the
// three sizes shows a cost that depends on queue length.
BENCHMARK(BM_QueuePage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
