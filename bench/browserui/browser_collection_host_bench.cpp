// The browser's grid over a folder of 10,000 files made at run time (a
// third small pictures), each figure a ratio to a baseline timed in the
// same run:
//   Open:        catalogue listing, apply and the first visible cards
//                painted with a cold thumbnail cache, against a bare
//                readdir + lstat loop over the same folder;
//   LiveUpdate:  50 files added and one changed (moves, inserts and one
//                dataChanged, no reset), against a model reset with a view
//                attached;
//   Paging:      page by page down the grid, decodes on the thumbnail
//                service's threads: time per step and the longest step,
//                cold cache (a new state) against warm (the same pages
//                again). Meant for a real window under Xvfb.
//
//   build/bin/tovrin_browser_collection_host_bench
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bin/tovrin_browser_collection_host_bench --benchmark_filter=Paging
#include "Tovrin/browserui/browser_listing_hosts.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browserui/browser_collection_view.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/files/file_catalog_service.h"

#include "bench/support/browser_host_fixture.h"
#include "bench/support/browser_listing_baselines.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using bench::ResetModel;
constexpr int kFiles = 10'000;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const fs::path& benchFolder() {
    static test::TempFolder temporary;
    static const fs::path folder = [] {
        const fs::path made = temporary.path() / "Bench";
        fs::create_directories(made);
        QImage picture(48, 32, QImage::Format_RGB32);
        for (int i = 0; i < kFiles; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "item %05d.%s", i, i % 3 == 0 ? "png" : "mov");
            if (i % 3 == 0) {
                picture.fill(QColor::fromHsv(i % 360, 160, 200));
                picture.save(QString::fromStdString((made / name).string()), "PNG");
            } else {
                std::ofstream(made / name) << i;
            }
        }
        return made;
    }();
    return folder;
}

struct Grid : bench::HostState {
    Grid() : host(*state, nullptr, {}, {}, false) { bench::showHost(host, QSize(900, 640)); }
    void apply(std::vector<FileItem> items) { bench::applyListing(host, std::move(items), ++revision, benchFolder()); }
    void paint() { host.collectionView()->viewport()->repaint(); }

    BrowserGridHost host;
    std::uint64_t revision = 0;
};

void BM_GridOpenAgainstReaddirLstat(benchmark::State& bench) {
    bench::openAgainstReaddirLstat<Grid>(bench, benchFolder(), kFiles);
}
BENCHMARK(BM_GridOpenAgainstReaddirLstat)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LiveUpdateOfFiftyAddedAndOneChangedAgainstReset(benchmark::State& bench) {
    const std::vector<FileItem> listed = FileCatalogService::listFolderNow(benchFolder()).items;
    Grid grid;
    grid.apply(listed);
    ResetModel resetModel;
    resetModel.items = listed;
    QListView resetView;
    resetView.setViewMode(QListView::IconMode);
    resetView.setUniformItemSizes(true);
    resetView.setGridSize(QSize(216, 236));
    resetView.setModel(&resetModel);
    resetView.resize(900, 640);
    resetView.show();
    QCoreApplication::processEvents();

    double update = 0, reset = 0;
    std::int64_t round = 0;
    for (auto _ : bench) {
        ++round;
        std::vector<FileItem> items = listed;
        items[static_cast<std::size_t>(round * 37 % kFiles)].fileSize = round;
        for (int i = 0; i < 50; ++i) {
            FileItem added = items[static_cast<std::size_t>(i * 150)];
            added.displayName += " copy " + std::to_string(round);
            added.id = added.url = added.url.parent_path() / added.displayName;
            items.insert(items.begin() + i * 150 + 1, added);
        }
        auto start = Clock::now();
        grid.apply(items);
        grid.paint();
        update += since(start);
        if (grid.host.report().resets != 0) bench.SkipWithError("the update reset the model");

        start = Clock::now();
        resetModel.reset(items);
        QCoreApplication::processEvents();
        resetView.viewport()->repaint();
        reset += since(start);
        grid.apply(listed);  // back, outside the timing
    }
    bench.counters["updateMs"] = update / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["resetMs"] = reset / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["ratio"] = reset > 0 ? update / reset : 0;
}
BENCHMARK(BM_LiveUpdateOfFiftyAddedAndOneChangedAgainstReset)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Pages down from the top, one page a step, each step over once every card
// in view has its final picture (or its placeholder): the mean and longest
// step. The first pass of a new state meets a cold cache.
struct Paging {
    double mean = 0, longest = 0;
    int steps = 0;
    bool settled = true;
};

Paging pageDown(Grid& grid, int pages) {
    QScrollBar* bar = grid.host.collectionView()->verticalScrollBar();
    BrowserThumbnailCellPool& pool = grid.host.pool();
    const auto settle = [&] {
        const auto limit = Clock::now() + std::chrono::seconds(10);
        grid.paint();
        while (pool.loadingCount() > 0 && Clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            grid.paint();
        }
        return pool.loadingCount() == 0;
    };
    bar->setValue(0);
    Paging paging;
    paging.settled = settle();
    double total = 0;
    for (int page = 0; page < pages && bar->value() < bar->maximum(); ++page) {
        const auto start = Clock::now();
        bar->setValue(bar->value() + bar->pageStep());
        if (!settle()) paging.settled = false;
        const double step = since(start);
        total += step;
        paging.longest = std::max(paging.longest, step);
        ++paging.steps;
    }
    paging.mean = paging.steps > 0 ? total / paging.steps : 0;
    return paging;
}

// In a real window under Xvfb (see the top of the file), decodes on the
// service's threads.
void BM_GridPagingColdAgainstWarmCache(benchmark::State& bench) {
    constexpr int kPages = 30;
    const std::vector<FileItem> listed = FileCatalogService::listFolderNow(benchFolder()).items;
    Paging cold, warm;
    for (auto _ : bench) {
        Grid grid;
        grid.apply(listed);
        cold = pageDown(grid, kPages);
        warm = pageDown(grid, kPages);
        if (!cold.settled || !warm.settled) bench.SkipWithError("cards were still loading after 10 s");
        if (cold.steps == 0) bench.SkipWithError("the grid did not scroll");
    }
    bench.counters["steps"] = cold.steps;
    bench.counters["coldStepMs"] = cold.mean * 1000;
    bench.counters["coldLongestMs"] = cold.longest * 1000;
    bench.counters["warmStepMs"] = warm.mean * 1000;
    bench.counters["warmLongestMs"] = warm.longest * 1000;
    bench.counters["ratio"] = warm.mean > 0 ? cold.mean / warm.mean : 0;
    bench.counters["longestRatio"] = warm.longest > 0 ? cold.longest / warm.longest : 0;
}
BENCHMARK(BM_GridPagingColdAgainstWarmCache)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
