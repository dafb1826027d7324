// Tag edits and relocation at a real library's size (20,000 sources,
// 200,000 assignments).
//
// One Moment edit (a trim of one Moment of one file, trimmed back the next
// time) with the statements it wrote, against a plain INSERT of one row into
// the same file in its own transaction. Planning the move of one folder,
// which makes every tagged file of the volume a candidate and observes each
// one, against a plain statx loop over the same 20,000 files.
#include "tag_library_fixture.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <string_view>

using namespace tovrin;

namespace {

using bench::kFiles;
namespace fs = std::filesystem;
using bench::library;

int countWrites(unsigned, void* context, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    const std::string_view text = sql ? sql : "";
    if (text.starts_with("INSERT") || text.starts_with("UPDATE") || text.starts_with("DELETE"))
        ++*static_cast<std::int64_t*>(context);
    return 0;
}

void BM_PlainInsert(benchmark::State& state) {
    auto& lib = library();
    lib.store->write([](Connection& db) { db.execute("CREATE TABLE IF NOT EXISTS bench_rows (value INTEGER)"); });
    std::int64_t value = 0;
    for (auto _ : state) {
        lib.store->write([&](Connection& db) {
            Statement insert = db.prepare("INSERT INTO bench_rows (value) VALUES (?)");
            insert.bind(1, ++value);
            insert.step();
        });
    }
}
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond);

void BM_OneMomentEdit(benchmark::State& state) {
    auto& lib = library();
    // Source 0's second assignment: tags[7], the Moment from 1 s to 2 s.
    const Uuid tag = lib.tags[7];
    const Uuid source = lib.sources[0].id;
    std::int64_t written = 0;
    lib.store->write([&](Connection& db) { sqlite3_trace_v2(db.nativeHandle(), SQLITE_TRACE_PROFILE, countWrites, &written); });
    static bool trimmed = false;  // the database's state outlives each run of the benchmark
    for (auto _ : state) {
        const MomentInterval from = trimmed ? MomentInterval(1, 1.5) : MomentInterval(1, 2);
        const MomentInterval to = trimmed ? MomentInterval(1, 2) : MomentInterval(1, 1.5);
        benchmark::DoNotOptimize(lib.store->replaceMoments({tag}, source, {from}, {to}, "Trim Moment"));
        trimmed = !trimmed;
    }
    lib.store->write([](Connection& db) { sqlite3_trace_v2(db.nativeHandle(), 0, nullptr, nullptr); });
    state.counters["statementsWritten"] = benchmark::Counter(double(written) / double(state.iterations()));
}
BENCHMARK(BM_OneMomentEdit)->Unit(benchmark::kMillisecond);

void BM_StatxLoop(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) benchmark::DoNotOptimize(bench::statxBytes(lib.paths));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_StatxLoop)->Unit(benchmark::kMillisecond);

void BM_PlanFolderMove(benchmark::State& state) {
    auto& lib = library();
    const std::string folder = fs::path(lib.paths.front()).parent_path().string();
    const UserTagStore::MovedItem item{folder, folder + "-moved"};
    std::size_t relocations = 0;
    for (auto _ : state) relocations = lib.store->planRelocations({item}).size();
    state.counters["relocations"] = double(relocations);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PlanFolderMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
