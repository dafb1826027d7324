// A folder load's two main costs, each against a baseline in the same run
// ("ratio_*" = the state's time over the baseline's):
//
// - loadFolder from its call to the "FolderFirstItems" event (probe, the
//   catalogue's listing off the main thread, the hops back, the publication
//   with its caches and indexes) for folders of 1,000, 10,000 and 100,000
//   empty files made in a temporary folder (removed afterwards), against a
//   plain readdir loop over the same folder; both run warm (the folder was
//   read once before). The catalogue's own listing on the calling thread is
//   timed too, to tell the state's share from the listing's.
// - rebuildItemIndexes over the 100,000 items of such a listing (ids, and
//   paths with their links resolved on the disk), against building the id
//   index alone.
//
//   build/bin/tovrin_appstate_folder_loading_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/values/folder_load.h"

#include "bench/support/empty_media_folder.h"
#include "bench/support/first_items_clock.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::size_t readdirCount(const std::filesystem::path& folder) {
    std::size_t count = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

struct BenchState {
    test::TempFolder temp;
    test::AppStateServices services{temp / "support", temp / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state = services.makeState();

    FolderLoadOutcome load(const std::filesystem::path& folder) {
        QFuture<FolderLoadOutcome> future = state->browserListing().loadFolder(folder);
        while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return future.isCanceled() ? FolderLoadOutcome::superseded : future.result();
    }
};

void BM_LoadFolderToFirstItemsAgainstReaddir(benchmark::State& bench) {
    BenchState made;
    const std::filesystem::path folder = tovrin::bench::emptyMediaFolder(made.temp, bench.range(0));
    readdirCount(folder);
    made.load(made.temp.path());  // the state's first load warms its own paths
    for (auto _ : bench) {
        tovrin::bench::FirstItemsClock clock;
        const auto start = Clock::now();
        const FolderLoadOutcome outcome = made.load(folder);
        const double loadMs = clock.at ? millisecondsBetween(start, *clock.at) : 0;
        const auto readStart = Clock::now();
        const std::size_t entries = readdirCount(folder);
        const double readdirMs = millisecondsBetween(readStart, Clock::now());
        // What of the load is the catalogue's own listing (on this thread, no hops).
        const auto catalogueStart = Clock::now();
        benchmark::DoNotOptimize(FileCatalogService::listFolderNow(folder));
        const double catalogueMs = millisecondsBetween(catalogueStart, Clock::now());
        if (outcome != FolderLoadOutcome::loaded || !clock.at ||
            entries != made.state->browserListing().folderSnapshot().items.size())
            bench.SkipWithError("the folder did not load whole");
        bench.SetIterationTime(loadMs / 1000);
        bench.counters["first_items_ms"] = loadMs;
        bench.counters["readdir_ms"] = readdirMs;
        bench.counters["catalogue_ms"] = catalogueMs;
        bench.counters["ratio_readdir"] = loadMs / std::max(1e-6, readdirMs);
        bench.counters["ratio_catalogue"] = loadMs / std::max(1e-6, catalogueMs);
    }
}
BENCHMARK(BM_LoadFolderToFirstItemsAgainstReaddir)
    ->Arg(1'000)->Arg(10'000)->Arg(100'000)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RebuildIndexesOf100kAgainstTheIdIndexAlone(benchmark::State& bench) {
    BenchState made;
    const std::filesystem::path folder = tovrin::bench::emptyMediaFolder(made.temp, 100'000);
    if (made.load(folder) != FolderLoadOutcome::loaded) bench.SkipWithError("the folder did not load");
    const std::vector<FileItem>& items = made.state->browserListing().folderSnapshot().items;
    for (auto _ : bench) {
        const auto start = Clock::now();
        made.state->browser().rebuildItemIndexes();
        const double rebuildMs = millisecondsBetween(start, Clock::now());
        const auto idStart = Clock::now();
        std::unordered_map<std::filesystem::path, std::int64_t> byID;
        byID.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) byID.emplace(items[i].id, std::int64_t(i));
        benchmark::DoNotOptimize(byID);
        const double idMs = millisecondsBetween(idStart, Clock::now());
        bench.SetIterationTime(rebuildMs / 1000);
        bench.counters["rebuild_ms"] = rebuildMs;
        bench.counters["id_index_ms"] = idMs;
        bench.counters["ratio_id_index"] = rebuildMs / std::max(1e-6, idMs);
    }
}
BENCHMARK(BM_RebuildIndexesOf100kAgainstTheIdIndexAlone)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
