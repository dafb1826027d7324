// The unified search's files section over a 100k-item folder, ten texts
// typed one after another: per text, the longest single stretch the main
// thread spends (the call that starts the ranking, which copies the visible
// items for the ranking's task, then each event-loop turn until the section
// is applied) and the whole ranking time, against a plain
// loop building the same SearchResultFile values in the same run
// ("ratio_*" = the state's time over the loop's).
//
//   build/bin/tovrin_appstate_unified_search_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/search/background_folder_search.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<FileItem> syntheticItems(std::size_t count) {
    static const char* words[] = {"Beach", "clip", "Interview", "sunset", "IMG", "take", "Family", "draft", "Road"};
    std::vector<FileItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(words[i % 9]) + " " + std::to_string(i) + ".mov";
        items.push_back(FileItem::placeholder("/m/Bench/" + name, name, false, MediaKind::video, false, std::nullopt));
    }
    return items;
}

// The same values, built with nothing else around them.
std::vector<SearchResultFile> plainLoop(const std::vector<FileItem>& items) {
    std::vector<SearchResultFile> out;
    out.reserve(items.size());
    for (const FileItem& item : items) {
        SearchResultFile file;
        file.filePath = item.url.string();
        file.displayName = item.displayName;
        file.directoryPath = "/m/Bench";
        file.matchCount = 1;
        out.push_back(std::move(file));
    }
    return out;
}

void BM_UnifiedFileResultsOf100kAgainstAPlainLoop(benchmark::State& bench) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    auto state = services.makeState();
    state->locationsDestination().setCurrentFolder("/m/Bench");
    state->browserListing().setFolderSnapshot({"/m/Bench", syntheticItems(100'000)});
    // Ten keystrokes; each asks for names of every item (the extension).
    const char* texts[] = {"m", "mo", "mov", "mo", "m", "mov", "mo", "m", "mov", "mo"};
    double longestStretch = 0, longestCall = 0, ranking = 0, baseline = 0;
    std::size_t ranked = 0;
    for (auto _ : bench) {
        for (const char* text : texts) {
            state->search().setSearchText(text);
            // The folder's own name search of a large folder runs first, in the background.
            while (state->browserListing().backgroundFolderSearch().pendingKey()) QCoreApplication::processEvents();
            const auto started = Clock::now();
            QFuture<void> load = state->search().loadUnifiedFileResults();
            double stretch = millisecondsSince(started);
            longestCall = std::max(longestCall, stretch);
            while (!load.isFinished()) {
                const auto turn = Clock::now();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                stretch = std::max(stretch, millisecondsSince(turn));
            }
            ranking += millisecondsSince(started);
            longestStretch = std::max(longestStretch, stretch);
            ranked = state->search().unifiedFileResults().size();
            const auto plain = Clock::now();
            benchmark::DoNotOptimize(plainLoop(state->browserListing().filteredItems()));
            baseline += millisecondsSince(plain);
        }
    }
    const double runs = double(bench.iterations()) * 10;
    bench.counters["ranked_items"] = double(ranked);
    bench.counters["longest_main_thread_ms"] = longestStretch;
    bench.counters["longest_start_call_ms"] = longestCall;
    bench.counters["ranking_ms"] = ranking / runs;
    bench.counters["plain_loop_ms"] = baseline / runs;
    bench.counters["ratio_longest_stretch"] = longestStretch / (baseline / runs);
    bench.counters["ratio_ranking"] = ranking / baseline;
}
BENCHMARK(BM_UnifiedFileResultsOf100kAgainstAPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
