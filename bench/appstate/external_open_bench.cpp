// The external open's two costs that grow with a folder, each against a
// baseline in the same run ("ratio_*" = the measured time over the baseline's):
//
// - the matcher (ExternalItemMatches::match, links resolved once per path)
//   with 10 requested URLs against a listing of 100,000 real empty files,
//   against one loop resolving the same 100,010 paths and nothing else;
// - updateItemAvailability of one item in a shown folder of 50,000 files,
//   against applyEnrichedItems of that one item (the in-place patch).
//
//   build/bin/tovrin_appstate_external_open_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/values/folder_load.h"

#include "Tovrin/files/standardized_path.h"

#include "bench/support/empty_media_folder.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_MatchTenURLsIn100kAgainstOneResolutionLoop(benchmark::State& bench) {
    test::TempFolder temp;
    const std::filesystem::path folder = tovrin::bench::emptyMediaFolder(temp, 100'000);
    const FolderSnapshot listing = FileCatalogService::listFolderNow(folder);
    std::vector<std::filesystem::path> requested;
    for (int i = 0; i < 10; ++i) requested.push_back(listing.items[std::size_t(i) * 9'999].url);
    for (auto _ : bench) {
        const auto start = Clock::now();
        const ExternalItemMatches matches = ExternalItemMatches::match(listing.items, requested);
        const double matchMs = millisecondsSince(start);
        const auto loopStart = Clock::now();
        std::size_t length = 0;
        for (const auto& url : requested) length += resolvedPath(url).size();
        for (const FileItem& item : listing.items) length += resolvedPath(item.url).size();
        benchmark::DoNotOptimize(length);
        const double loopMs = millisecondsSince(loopStart);
        if (matches.items.size() != requested.size()) bench.SkipWithError("not every requested file matched");
        bench.SetIterationTime(matchMs / 1000);
        bench.counters["match_ms"] = matchMs;
        bench.counters["resolution_loop_ms"] = loopMs;
        bench.counters["ratio_resolution_loop"] = matchMs / std::max(1e-6, loopMs);
    }
}
BENCHMARK(BM_MatchTenURLsIn100kAgainstOneResolutionLoop)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UpdateItemAvailabilityIn50kAgainstOnePatch(benchmark::State& bench) {
    test::TempFolder temp;
    test::AppStateServices services{temp / "support", temp / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state = services.makeState();
    const std::filesystem::path folder = tovrin::bench::emptyMediaFolder(temp, 50'000);
    QFuture<FolderLoadOutcome> loading = state->browserListing().loadFolder(folder);
    while (!loading.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (loading.result() != FolderLoadOutcome::loaded) bench.SkipWithError("the folder did not load");
    // A middle item, so the search for it walks half the listing.
    const FileItem item = state->browserListing().folderSnapshot().items[25'000];
    for (auto _ : bench) {
        // Each round turns the item cloud-only and the patch turns it back,
        // so neither write is the quiet equal one.
        const FileAvailabilityState next = FileAvailabilityState::cloudOnly(std::nullopt);
        state->browserListing().sortedItems();  // the browser has read its list, as a shown folder has
        const auto start = Clock::now();
        state->browserListing().updateItemAvailability(next, item.url);
        state->browserListing().sortedItems();
        const double updateMs = millisecondsSince(start);
        FileItem patched = state->browserListing().folderSnapshot().items[25'000];
        patched.availability = FileAvailabilityState::local();
        const auto patchStart = Clock::now();
        state->browser().applyEnrichedItems({patched}, state->browserListing().loadGeneration());
        state->browserListing().sortedItems();
        const double patchMs = millisecondsSince(patchStart);
        bench.SetIterationTime(updateMs / 1000);
        bench.counters["update_ms"] = updateMs;
        bench.counters["patch_ms"] = patchMs;
        bench.counters["ratio_patch"] = updateMs / std::max(1e-6, patchMs);
    }
}
BENCHMARK(BM_UpdateItemAvailabilityIn50kAgainstOnePatch)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
