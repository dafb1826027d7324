// The tag database at a real library's size.
//
// Check: classifying 20,000 tagged temporary files (each located at its
// stored path and its identity re-read) against a plain statx loop over the
// same files in the same run; and the whole availability check as the tag
// controller runs it (pages, classification and one recorded result per
// file), for the cost of the writes.
// Summaries: one summary per tag over 20,000 sources and 200,000
// assignments against a plain SELECT COUNT(*) over the same two tables; and,
// in one run, the summaries of every tag and of one folder (200 files) against
// a grouped indexed query over the same tables: every assignment counted and
// its latest date taken per tag through the (tag_id, ...) index, and the same
// joined to its source through the source's primary key (for the folder, the
// folder's sources through the directory index, joined to their assignments
// through the source index). Each time is the best of three; the peak is the
// resident memory the call added.
#include "tag_library_fixture.h"

#include "bench/support/peak_resident.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

double millisecondsOf(const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Steps the statement to its end; the sum of its first column, so nothing is optimised away.
std::int64_t drained(Statement& select) {
    std::int64_t sum = 0;
    while (select.step()) sum += select.columnInt64(0);
    return sum;
}

std::int64_t groupedQuery(const UserTagStore& store, const char* sql, const std::optional<std::string>& folder = {}) {
    std::int64_t sum = 0;
    store.read([&](Connection& db) {
        Statement select = db.prepare(sql);
        if (folder) select.bind(1, *folder);
        sum = drained(select);
    });
    return sum;
}

constexpr const char* kGroupedByTag =
    "SELECT COUNT(a.source_id), MAX(a.assigned_at) FROM user_tags t\n"
    "LEFT JOIN user_tag_assignments a ON a.tag_id = t.id GROUP BY t.id ORDER BY t.name_key";
constexpr const char* kGroupedWithSources =
    "SELECT COUNT(a.source_id), MAX(a.assigned_at), COUNT(s.status) FROM user_tags t\n"
    "LEFT JOIN user_tag_assignments a ON a.tag_id = t.id LEFT JOIN user_tag_sources s ON s.id = a.source_id\n"
    "GROUP BY t.id ORDER BY t.name_key";
constexpr const char* kGroupedInFolder =
    "SELECT COUNT(*), MAX(a.assigned_at) FROM user_tag_sources s JOIN user_tag_assignments a ON a.source_id = s.id\n"
    "WHERE s.directory_path = ? GROUP BY a.tag_id";

void BM_SummariesAgainstGroupedQueries(benchmark::State& state) {
    auto& lib = library();
    const std::string folder = fs::path(lib.paths.front()).parent_path().string();
    for (auto _ : state) {
        std::vector<UserTagSummary> all, inFolder;
        std::int64_t sums = 0;
        const double allMs = millisecondsOf([&] { all = lib.store->summaries(std::nullopt); });
        const double folderMs = millisecondsOf([&] { inFolder = lib.store->summaries(folder); });
        const double groupedMs = millisecondsOf([&] { sums += groupedQuery(*lib.store, kGroupedByTag); });
        const double joinedMs = millisecondsOf([&] { sums += groupedQuery(*lib.store, kGroupedWithSources); });
        const double groupedFolderMs = millisecondsOf([&] { sums += groupedQuery(*lib.store, kGroupedInFolder, folder); });
        const double allPeak = bench::peakResidentMiBOf([&] { benchmark::DoNotOptimize(lib.store->summaries(std::nullopt)); });
        const double groupedPeak = bench::peakResidentMiBOf([&] { sums += groupedQuery(*lib.store, kGroupedByTag); });
        benchmark::DoNotOptimize(sums);
        state.SetIterationTime(allMs / 1000);
        state.counters["summaries_ms"] = allMs;
        state.counters["grouped_ms"] = groupedMs;
        state.counters["grouped_with_sources_ms"] = joinedMs;
        state.counters["ratio"] = allMs / std::max(1e-6, groupedMs);
        state.counters["ratio_with_sources"] = allMs / std::max(1e-6, joinedMs);
        state.counters["folder_ms"] = folderMs;
        state.counters["grouped_folder_ms"] = groupedFolderMs;
        state.counters["folder_ratio"] = folderMs / std::max(1e-6, groupedFolderMs);
        state.counters["summaries_peak_MiB"] = allPeak;
        state.counters["grouped_peak_MiB"] = groupedPeak;
        state.counters["tags"] = double(all.size());
        state.counters["folder_tags"] = double(inFolder.size());
        if (all.size() != std::size_t(bench::kTags) || inFolder.empty()) state.SkipWithError("wrong summary rows");
    }
}
BENCHMARK(BM_SummariesAgainstGroupedQueries)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
