// The tag database at a real library's size.
//
// Check: classifying 20,000 tagged temporary files (each located at its
// stored path and its identity re-read) against a plain statx loop over the
// same files in the same run; and the whole availability check as the tag
// controller runs it (pages, classification and one recorded result per
// file), for the cost of the writes.
// Summaries: one summary per tag over 20,000 sources and 200,000
// assignments against a plain SELECT COUNT(*) over the same two tables.
#include "tag_library_fixture.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using bench::kFiles;
using bench::library;

void BM_StatxLoop(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) benchmark::DoNotOptimize(bench::statxBytes(lib.paths));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_StatxLoop)->Unit(benchmark::kMillisecond);

void BM_CheckAvailability(benchmark::State& state) {
    auto& lib = library();
    const auto mounted = lib.store->mountedVolumeIdentifiers();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->checkAvailability(lib.sources, mounted));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CheckAvailability)->Unit(benchmark::kMillisecond);

// What refreshAvailability does on its worker, without the event loop.
void BM_WholeCheckWithRecords(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) {
        const auto mounted = lib.store->mountedVolumeIdentifiers();
        std::optional<std::string> cursor;
        for (;;) {
            const auto page = lib.store->sourcesPage(cursor, UserTagStore::kCheckPageSize);
            if (page.empty()) break;
            for (const auto& result : lib.store->checkAvailability(page, mounted)) {
                const auto path = result.current ? std::optional(result.current->path) : std::nullopt;
                lib.store->write([&](Connection& db) {
                    UserTagStore::recordSourceCheck(db, result.status, std::nullopt, path, result.stored);
                });
            }
            cursor = page.back().id.string();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WholeCheckWithRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CountRows(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) {
        std::int64_t rows = 0;
        lib.store->read([&](Connection& db) {
            Statement sources = db.prepare("SELECT COUNT(*) FROM user_tag_sources");
            sources.step();
            Statement assignments = db.prepare("SELECT COUNT(*) FROM user_tag_assignments");
            assignments.step();
            rows = sources.columnInt64(0) + assignments.columnInt64(0);
        });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CountRows)->Unit(benchmark::kMillisecond);

void BM_Summaries(benchmark::State& state) {
    auto& lib = library();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->summaries(std::nullopt));
}
BENCHMARK(BM_Summaries)->Unit(benchmark::kMillisecond);

void BM_SummariesOfOneFolder(benchmark::State& state) {
    auto& lib = library();
    const std::string folder = fs::path(lib.paths.front()).parent_path().string();
    for (auto _ : state) benchmark::DoNotOptimize(lib.store->summaries(folder));
}
BENCHMARK(BM_SummariesOfOneFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
