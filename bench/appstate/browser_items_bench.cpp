// The browser list's two main-thread costs, each against baselines in the
// same run ("ratio_*" = the state's time over the baseline's):
//
// - Sorting 5k, 50k and 200k synthetic items by name, and 50k by tag: the
//   state's sorted list (one collation key per item and the first tag name
//   looked up once per item, made on the first read after an invalidation)
//   against a stable sort comparing with FileNameCollator::compare (and the
//   tag lookups) on every comparison (the state's per-pair itemPrecedes),
//   and against a plain std::stable_sort of the names as std::string; each
//   makes its own list (a copy of the listing) and sorts it, as the state
//   must. A second read of the sorted list is timed too: it costs nothing,
//   as the sort runs once per invalidation.
// - A synchronous folder search of 4,999 items (the largest list searched on
//   the main thread), cold (a new sorted list, sorted and its documents made
//   again from the index) and warm (documents reused),
//   against a plain substring loop over the same names.
//
//   build/bin/tovrin_appstate_browser_items_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/search/background_folder_search.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Names as cameras and people write them: words, mixed case, digit runs.
std::vector<FileItem> syntheticItems(std::size_t count) {
    static const char* words[] = {"Beach", "clip", "Interview", "sunset", "IMG",
                                  "take",  "Family", "draft",   "Road Trip"};
    std::mt19937 random(7);
    std::vector<FileItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(words[random() % 9]) + " " + std::to_string(random() % 5000) + " " +
                                 words[random() % 9] + " " + std::to_string(i) + ".mov";
        FileItem item = FileItem::placeholder("/m/Bench/" + name, name, false, MediaKind::video, false, std::nullopt);
        item.fileSize = std::int64_t(random() % 1'000'000);
        items.push_back(std::move(item));
    }
    return items;
}

struct BenchState {
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;

    BenchState() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        state = services.makeState();
    }
};

// Arguments: the item count and the sort (0 name, 1 tags: two files in three
// tagged, one of four names each).
void BM_SortAgainstPerComparisonCollationAndPlainStrings(benchmark::State& bench) {
    BenchState made;
    AppState& state = *made.state;
    const std::size_t count = std::size_t(bench.range(0));
    const BrowserSort sort = bench.range(1) == 0 ? BrowserSort::name : BrowserSort::tags;
    state.browserListing().setFolderSnapshot({"/m/Bench", syntheticItems(count)});
    if (sort == BrowserSort::tags) {
        static const char* tagNames[] = {"Beach", "family", "Road Trip", "sunset"};
        std::map<std::string, FolderItemTags> tags;
        std::size_t i = 0;
        for (const FileItem& item : state.browserListing().folderSnapshot().items)
            if (++i % 3 != 0)
                tags.emplace(item.url.string(), FolderItemTags{{tagNames[i % 4]}, {}, 0, {Uuid::random()}});
        state.tags().setFolderTags(std::move(tags));
    }
    state.browserPresentation().setBrowserSort(sort);
    std::vector<std::string> names;
    for (const FileItem& item : state.browserListing().folderSnapshot().items) names.push_back(item.displayName);
    for (auto _ : bench) {
        double keyedMs = 1e9, againMs = 1e9, perComparisonMs = 1e9, plainMs = 1e9;
        for (int round = 0; round < 3; ++round) {
            state.browserListing().invalidateBrowserItems();
            auto start = Clock::now();
            benchmark::DoNotOptimize(state.browserListing().sortedItems().data());
            keyedMs = std::min(keyedMs, millisecondsSince(start));
            start = Clock::now();
            benchmark::DoNotOptimize(state.browserListing().sortedItems().data());
            againMs = std::min(againMs, millisecondsSince(start));

            start = Clock::now();
            std::vector<FileItem> copy = state.browserListing().folderSnapshot().items;
            std::stable_sort(copy.begin(), copy.end(), [&](const FileItem& a, const FileItem& b) {
                return state.browserListing().itemPrecedes(a, b, sort, false);
            });
            perComparisonMs = std::min(perComparisonMs, millisecondsSince(start));

            start = Clock::now();
            std::vector<std::string> plain = names;
            std::stable_sort(plain.begin(), plain.end());
            plainMs = std::min(plainMs, millisecondsSince(start));
        }
        bench.SetIterationTime(keyedMs / 1000);
        bench.counters["keyed_ms"] = keyedMs;
        bench.counters["cached_read_ms"] = againMs;
        bench.counters["per_comparison_ms"] = perComparisonMs;
        bench.counters["plain_string_ms"] = plainMs;
        bench.counters["ratio_per_comparison"] = keyedMs / std::max(1e-6, perComparisonMs);
        bench.counters["ratio_plain_string"] = keyedMs / std::max(1e-6, plainMs);
    }
}
BENCHMARK(BM_SortAgainstPerComparisonCollationAndPlainStrings)
    ->ArgNames({"items", "tags"})
    ->Args({5'000, 0})->Args({50'000, 0})->Args({200'000, 0})->Args({50'000, 1})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SynchronousSearchOf4999AgainstASubstringLoop(benchmark::State& bench) {
    BenchState made;
    AppState& state = *made.state;
    state.browserListing().setFolderSnapshot({"/m/Bench", syntheticItems(4'999)});
    state.search().setSearchScope(SearchScope::folder);
    std::vector<std::string> names;
    for (const FileItem& item : state.browserListing().sortedItems()) names.push_back(item.displayName);
    for (auto _ : bench) {
        double coldMs = 1e9, warmMs = 1e9, plainMs = 1e9;
        std::size_t matches = 0, plainMatches = 0;
        for (int round = 0; round < 3; ++round) {
            // A new sorted list: its documents are made again (from the index's entries).
            state.browserListing().invalidateBrowserItems();
            state.search().setSearchText("sunset 4");
            auto start = Clock::now();
            matches = state.browserListing().filteredItems().size();
            coldMs = std::min(coldMs, millisecondsSince(start));
            state.search().setSearchText("beach 1");
            start = Clock::now();
            matches += state.browserListing().filteredItems().size();
            warmMs = std::min(warmMs, millisecondsSince(start));

            start = Clock::now();
            plainMatches = 0;
            for (const std::string& name : names)
                if (name.find("Beach 1") != std::string::npos) ++plainMatches;
            plainMs = std::min(plainMs, millisecondsSince(start));
        }
        benchmark::DoNotOptimize(matches);
        benchmark::DoNotOptimize(plainMatches);
        bench.SetIterationTime(warmMs / 1000);
        bench.counters["cold_ms"] = coldMs;
        bench.counters["warm_ms"] = warmMs;
        bench.counters["substring_loop_ms"] = plainMs;
        bench.counters["ratio_cold"] = coldMs / std::max(1e-6, plainMs);
        bench.counters["ratio_warm"] = warmMs / std::max(1e-6, plainMs);
        bench.counters["on_main_thread"] = state.browserListing().backgroundFolderSearch().pendingKey() ? 0 : 1;
    }
}
BENCHMARK(BM_SynchronousSearchOf4999AgainstASubstringLoop)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
