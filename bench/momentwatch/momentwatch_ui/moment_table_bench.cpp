// The Moment table over a watch of 10,000 Moments in 2,000 sources, its
// frames answered asynchronously by a pool of fake generators: the paint
// time of one frame while scrolling by a viewport at a time, and collapsing
// one source as the keyed update the view makes, against a reset of the same
// list (beginResetModel/endResetModel with the view laying it out again),
// both in the same run ("ratioToReset").
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>

#include <chrono>
#include <thread>

#include "bench/momentwatch/momentwatch_ui/bench_moment_lists.h"
#include "bench/support/qt_benchmark_main.h"

using namespace tovrin;

namespace {

using bench::kMoments;
using bench::kSources;
using bench::SlowGenerator;

MomentWatchLiveState fixtureState() { return bench::momentListState(); }

struct Table {
    MomentWatchLiveState state = fixtureState();
    MomentWatchResultsCache cache;
    MatchFrameThumbnailService frames{[](const std::filesystem::path&) { return std::make_shared<SlowGenerator>(); }};
    MomentTableView view{MomentTableActions{}};
    const MomentWatchResults* results = nullptr;

    Table() {
        MomentWatchResultsSettings settings;
        results = &cache.results(&state, settings);
        view.setFrames(&frames);
        view.resize(760, 900);
        view.show();
        view.present(results->sections, {}, std::nullopt, {});
        view.layOutNow();
    }
};

// The same rows behind a model that can only reset, under a list view with the same row heights.
class ResetModel final : public QAbstractListModel {
public:
    std::vector<MomentTableRow> rows;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const MomentTableRow& row = rows[std::size_t(index.row())];
        if (role == Qt::SizeHintRole)
            return QSize(200, row.isHeader() ? MomentTableView::kHeaderHeight : MomentTableView::kRowHeight);
        return {};
    }
    void replace(std::vector<MomentTableRow> next) {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScrollPaintWithAsynchronousFrames(benchmark::State& bench) {
    Table table;
    QScrollBar* bar = table.view.verticalScrollBar();
    QImage target(table.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : bench) {
        value = value + table.view.viewport()->height() > bar->maximum() ? 0 : value + table.view.viewport()->height();
        bar->setValue(value);
        table.view.viewport()->render(&target);
        QCoreApplication::processEvents();  // answers that arrived repaint their rows
    }
    bench.counters["pendingFrames"] = double(table.view.pendingFrameCount());
    bench.counters["rows"] = double(table.view.rows()->rowCount());
}

void BM_CollapseOneSourceKeyedAgainstReset(benchmark::State& bench) {
    Table table;
    const std::string source = table.results->filteredGroups[kSources / 2].mediaPath;
    const std::set<std::string> collapsed{source};
    ResetModel resetModel;
    QListView resetView;
    resetView.setModel(&resetModel);
    resetView.setUniformItemSizes(false);
    resetView.resize(760, 900);
    resetView.show();
    resetModel.replace(momentTableRows(table.results->sections, {}, std::nullopt, {}));
    double keyed = 0, reset = 0;
    bool collapse = true;
    for (auto _ : bench) {
        keyed += secondsOf([&] {
            table.view.present(table.results->sections, {}, std::nullopt, collapse ? collapsed : std::set<std::string>{});
            table.view.layOutNow();
        });
        reset += secondsOf([&] {
            // The same rows made, then handed over whole.
            resetModel.replace(momentTableRows(table.results->sections, {}, std::nullopt,
                                               collapse ? collapsed : std::set<std::string>{}));
            resetView.doItemsLayout();
        });
        collapse = !collapse;
    }
    bench.counters["keyedMs"] = keyed * 1000 / double(bench.iterations());
    bench.counters["resetMs"] = reset * 1000 / double(bench.iterations());
    bench.counters["ratioToReset"] = keyed / reset;
}

}  // namespace

BENCHMARK(BM_ScrollPaintWithAsynchronousFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapseOneSourceKeyedAgainstReset)->Iterations(6)->Unit(benchmark::kMillisecond);

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
