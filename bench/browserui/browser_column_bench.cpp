// The browser column over a folder of 10,000 items: one selection change,
// from the state's change to the column's (and its listing's) refresh done,
// against one filteredItems pass (filter and sort) over the same items in
// the same run. "ratioToFilterPass" is the change's cost in units of the
// pass; "filterPasses" counts the passes the selection changes caused
// (the sorted list's generation): it stays 0, as the column reads the
// state's cached list.
//
//   build/bin/tovrin_browser_column_bench
#include "Tovrin/browserui/browser_content_widget.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <QApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<FileItem> folderItems(std::size_t count) {
    static const char* words[] = {"Beach", "clip", "Interview", "sunset", "IMG", "take", "Family", "draft", "Road Trip"};
    std::mt19937 random(7);
    std::vector<FileItem> items;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(words[random() % 9]) + " " + std::to_string(random() % 5000) + " " +
                                 std::to_string(i) + (i % 3 ? ".mov" : ".wav");
        items.push_back(FileItem::placeholder("/m/Bench/" + name, name, false,
                                              i % 3 ? MediaKind::video : MediaKind::audio, false, std::nullopt));
    }
    return items;
}

void BM_SelectionChangeAgainstFilterPass(benchmark::State& bench) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    auto state = services.makeState();
    state->browserListing().setFolderSnapshot({"/m/Bench", folderItems(10'000)});
    BrowserContentWidget column(*state);
    column.resize(900, 600);
    QCoreApplication::processEvents();
    const std::vector<FileItem> items = state->browserListing().filteredItems();

    double changeSeconds = 0, passSeconds = 0;
    std::int64_t passes = 0;
    std::size_t next = 0;
    for (auto _ : bench) {
        // One selection change, refreshed.
        const std::uint64_t generation = state->browser().sortedItemsGeneration();
        const auto start = Clock::now();
        const std::filesystem::path& id = items[(next++ * 7919) % items.size()].id;
        state->browserSelection().setSelectedItemIDs({id});
        state->browserSelection().setSelectedItemID(id);
        QCoreApplication::processEvents();
        changeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        passes += static_cast<std::int64_t>(state->browser().sortedItemsGeneration() - generation);

        // One filter pass of the same items, as a change of the listing would make.
        const auto passStart = Clock::now();
        state->browserListing().invalidateBrowserItems();
        benchmark::DoNotOptimize(state->browserListing().filteredItems().size());
        passSeconds += std::chrono::duration<double>(Clock::now() - passStart).count();
        // The column's own answer to that change is not timed.
        QCoreApplication::processEvents();
    }
    const double runs = static_cast<double>(bench.iterations());
    bench.counters["selectionChangeMs"] = changeSeconds / runs * 1000;
    bench.counters["filterPassMs"] = passSeconds / runs * 1000;
    bench.counters["ratioToFilterPass"] = passSeconds > 0 ? changeSeconds / passSeconds : 0;
    bench.counters["filterPasses"] = static_cast<double>(passes);
}
BENCHMARK(BM_SelectionChangeAgainstFilterPass)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
