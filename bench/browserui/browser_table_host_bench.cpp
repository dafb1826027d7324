// The browser's table host over a folder of 10,000 files made at run time,
// each figure a ratio to a baseline timed in the same run:
//   Open:        catalogue listing, apply and the first visible rows painted,
//                against a bare readdir + lstat loop over the same folder;
//   LiveUpdate:  one item changed (apply and repaint: one dataChanged, no
//                reset), against a model reset with a view attached;
//   PaintPage:   one page of rows with every badge, against the same rows
//                drawn by a plain text delegate;
//   SelectAll:   every row written to the view by the host, against one
//                QItemSelectionModel::select of the whole range.
//
//   build/bin/tovrin_browser_table_host_bench
#include "Tovrin/browserui/browser_table_cell.h"
#include "Tovrin/browserui/browser_table_host.h"
#include "Tovrin/browserui/browser_table_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/files/file_catalog_service.h"

#include "bench/support/browser_host_fixture.h"
#include "bench/support/browser_listing_baselines.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using bench::ResetModel;
constexpr int kFiles = 10'000;

// Returns seconds; the counters below multiply by 1000 to report milliseconds.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The folder, made once per process.
const fs::path& benchFolder() {
    // Declared before the path built from it, so the folder exists when the lambda runs and is
    // kept until the statics are destroyed at process exit. Every benchmark that calls this shares
    // the same files, so none may change them on disk.
    static test::TempFolder temporary;
    static const fs::path folder = [] {
        const fs::path made = temporary.path() / "Bench";
        fs::create_directories(made);
        for (int i = 0; i < kFiles; ++i) {
            char name[40];
            // Multiples of three become .wav and the rest .mov: 3 gives "clip 00003.wav", 4 gives
            // "clip 00004.mov". Five digits cover indices up to 9999 at equal width, so name order
            // matches creation order.
            std::snprintf(name, sizeof name, "clip %05d.%s", i, i % 3 ? "mov" : "wav");
            // The temporary stream closes at the end of the statement, so only one file is open at
            // a time. The content is the index in decimal, which makes the files one to four bytes
            // long.
            std::ofstream(made / name) << i;
        }
        return made;
    }();
    return folder;
}

// The base class is constructed before the members, so `state` can already be dereferenced when
// `host` is initialised.
struct Host : bench::HostState {
    Host() : host(*state, nullptr, false) { bench::showHost(host, QSize(600, 36 * 20)); }
    // Pre-increment gives each listing a higher revision than the one before, starting at 1.
    void apply(std::vector<FileItem> items) { bench::applyListing(host, std::move(items), ++revision, benchFolder()); }
    // repaint() paints before it returns, so the cost lands inside the caller's timed span;
    // update() would only queue it.
    void paint() { host.tableView()->viewport()->repaint(); }

    BrowserTableHost host;
    std::uint64_t revision = 0;
};

void BM_OpenAgainstReaddirLstat(benchmark::State& bench) { bench::openAgainstReaddirLstat<Host>(bench, benchFolder(), kFiles); }
BENCHMARK(BM_OpenAgainstReaddirLstat)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LiveUpdateOfOneItemAgainstReset(benchmark::State& bench) {
    std::vector<FileItem> items = FileCatalogService::listFolderNow(benchFolder()).items;
    Host host;
    host.apply(items);
    int dataChanged = 0;
    QObject::connect(&host.host.coordinator().model(), &QAbstractItemModel::dataChanged, [&] { ++dataChanged; });

    ResetModel resetModel;
    // A separate copy: later edits to `items` reach this model only through reset().
    resetModel.items = items;
    QListView resetView;
    resetView.setUniformItemSizes(true);
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    // The row is looked up at call time, so the delegate reads whatever the last reset stored. The
    // model and snapshot are declared first and therefore outlive the delegate that refers to
    // them.
    BrowserTableCellDelegate delegate([&](int row) { return &resetModel.items[static_cast<std::size_t>(row)]; }, &snapshot);
    resetView.setItemDelegate(&delegate);
    resetView.setModel(&resetModel);
    // Same size as the host above, so both sides repaint a comparable area.
    resetView.resize(600, 36 * 20);
    resetView.show();
    // Handles the show and first layout here, so the first timed reset does not pay for them.
    QCoreApplication::processEvents();

    double update = 0, reset = 0;
    std::int64_t size = 1;
    for (auto _ : bench) {
        // Steps through rows 37, 74, 111 and so on, reaching 740 at the twentieth iteration; the
        // modulo keeps the index within the listing.
        items[static_cast<std::size_t>(size * 37 % kFiles)].fileSize = size;
        ++size;
        // Cleared for each iteration because the check below expects exactly one signal from this
        // apply alone.
        dataChanged = 0;
        auto start = Clock::now();
        host.apply(items);
        host.paint();
        update += since(start);
        if (dataChanged != 1 || host.host.report().resets != 0) bench.SkipWithError("not one dataChanged without a reset");

        start = Clock::now();
        resetModel.reset(items);
        // A reset leaves view work queued, so it is flushed inside the timed span and charged to
        // the reset.
        QCoreApplication::processEvents();
        resetView.viewport()->repaint();
        reset += since(start);
    }
    bench.counters["updateMs"] = update / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["resetMs"] = reset / static_cast<double>(bench.iterations()) * 1000;
    // Below 1 means the live update was cheaper than the reset. Both totals cover the same
    // iterations, so the count cancels out.
    bench.counters["ratio"] = reset > 0 ? update / reset : 0;
}
// The time the library reports per iteration spans both sides together; the separate costs are in
// the counters.
BENCHMARK(BM_LiveUpdateOfOneItemAgainstReset)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PaintPageWithBadgesAgainstPlainText(benchmark::State& bench) {
    std::vector<FileItem> items = FileCatalogService::listFolderNow(benchFolder()).items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].hasTranscript = true;
        items[i].hasPartialTranscript = i % 2;
        items[i].tagBadge = FileTagBadge{{"Travel", "Family"}, 2};
        items[i].availability = FileAvailabilityState::cloudOnly(std::nullopt);
    }
    Host host;
    host.apply(items);
    QListView* view = host.host.tableView();
    // Sized to the viewport, so each render draws one full visible page off screen.
    QImage page(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QStyledItemDelegate plain;
    QAbstractItemDelegate* painted = view->itemDelegate();
    double badges = 0, text = 0;
    for (auto _ : bench) {
        // Delegates are swapped before the clock starts, leaving the swap itself out of both
        // figures.
        view->setItemDelegate(painted);
        auto start = Clock::now();
        view->viewport()->render(&page);
        badges += since(start);
        view->setItemDelegate(&plain);
        start = Clock::now();
        view->viewport()->render(&page);
        text += since(start);
    }
    // `plain` is a local destroyed before `host`, so the view gets its own delegate back first.
    view->setItemDelegate(painted);
    bench.counters["badgesMs"] = badges / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["plainTextMs"] = text / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["ratio"] = text > 0 ? badges / text : 0;
}
BENCHMARK(BM_PaintPageWithBadgesAgainstPlainText)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SelectAllAgainstOneSelect(benchmark::State& bench) {
    Host host;
    host.apply(FileCatalogService::listFolderNow(benchFolder()).items);
    BrowserTableView* view = host.host.tableView();
    std::vector<int> all(kFiles);
    // Row numbers 0 to 9999 in order, built once so that filling the vector is not timed.
    for (int i = 0; i < kFiles; ++i) all[static_cast<std::size_t>(i)] = i;
    double host_ = 0, once = 0;
    for (auto _ : bench) {
        {
            // The inner block ends the guard before the timed call, which then runs without this
            // outer one.
            BrowserHostCoordinatorBase::NativeSelectionSync quiet(host.host.coordinator());
            view->selectionModel()->clearSelection();
        }
        auto start = Clock::now();
        host.host.syncNativeSelection(all);
        host_ += since(start);
        view->selectionModel()->clearSelection();
        // Counted as a host write, so the state is not told of it either.
        BrowserHostCoordinatorBase::NativeSelectionSync quiet(host.host.coordinator());
        start = Clock::now();
        // One range from first to last row, however many rows it spans. It starts from a cleared
        // selection, as the host's write did, and needs the model to hold all kFiles rows for the
        // last index to be valid.
        view->selectionModel()->select(QItemSelection(view->model()->index(0, 0), view->model()->index(kFiles - 1, 0)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        once += since(start);
    }
    bench.counters["hostMs"] = host_ / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["oneSelectMs"] = once / static_cast<double>(bench.iterations()) * 1000;
    bench.counters["ratio"] = once > 0 ? host_ / once : 0;
}
BENCHMARK(BM_SelectAllAgainstOneSelect)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

// The benchmarks create widgets, which need a QApplication rather than a plain core application.
TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
