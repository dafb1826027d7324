// The transcript list's painting per playback tick, 10,000 and 50,000
// segments, offscreen: ticks step the playhead row by row (following on, so
// the list scrolls when the playing row leaves the view). Figures, each a
// ratio in the same run:
//   paints_per_tick_to_visible  rows painted per tick against the rows on
//                               screen (a tick repaints the two rows whose
//                               mark moved, a scroll the screen: well under 1)
//   tick_to_full_repaint        a tick's time against repainting every row
//                               on screen once
// And 50,000 rows scrolled by the scroll bar for 300 frames while the
// playing row advances:
//   invalidations_per_frame     item-model, panel-state and interaction
//                               change signals per frame (0 expected: the
//                               visibility report writes only the tracker)
//   frame_to_plain_list         a frame (scroll, the coalesced visibility
//                               report, paint) against a plain QListView
//                               with uniformItemSizes over the same texts
//                               that scrolls, paints and finds its rows at
//                               least 90% visible the same way
//
//   build/bin/tovrin_transcriptviews_paint_bench
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"

#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<TranscriptSegment> corpus(std::int64_t count) {
    std::vector<TranscriptSegment> rows;
    rows.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        rows.push_back({i, double(i) * 2.5, 2.5, std::nullopt,
                        "segment " + std::to_string(i) + (i % 3 ? " the budget of the harbour bridge" : " thanks")});
    return rows;
}

int rowsOnScreen(QListView& list) {
    int shown = 0;
    const QRect viewport = list.viewport()->rect();
    for (QModelIndex index = list.indexAt(QPoint(1, 1)); index.isValid();
         index = list.model()->index(index.row() + 1, 0)) {
        if (!list.visualRect(index).intersects(viewport)) break;
        ++shown;
    }
    return shown;
}

// The panel on screen over the rows, motion reduced so reveals land at once.
void showBenchPanel(TranscriptSidebarView& sidebar, TranscriptPanelInteraction& interaction,
                    const std::vector<TranscriptSegment>& rows) {
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Bench.mov";
    p.design.reduceMotion = true;
    sidebar.setParameters(p);
    sidebar.setSegments(rows);
    sidebar.resize(320, 480);
    sidebar.show();
    QApplication::processEvents();
}

void BM_PlaybackTickPaints(benchmark::State& state) {
    const auto rows = corpus(state.range(0));
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    showBenchPanel(sidebar, interaction, rows);
    QListView& list = *sidebar.list();
    const int visible = rowsOnScreen(list);
    constexpr int kTicks = 400;
    long long paints = 0;
    double tickSeconds = 0, repaintSeconds = 0;
    for (auto _ : state) {
        sidebar.setCurrentTime(0);
        QApplication::processEvents();
        const long long before = sidebar.rowDelegate()->paintCount();
        const auto t0 = Clock::now();
        for (int i = 1; i <= kTicks; ++i) {
            sidebar.setCurrentTime(rows[std::size_t(i)].startSeconds + 0.1);
            QApplication::processEvents();
        }
        tickSeconds += since(t0);
        paints += sidebar.rowDelegate()->paintCount() - before;
        const auto t1 = Clock::now();
        for (int i = 0; i < kTicks / 20; ++i) list.viewport()->repaint();
        repaintSeconds += since(t1) * 20;
    }
    const double ticks = double(state.iterations()) * kTicks;
    if (visible <= 0) return state.SkipWithError("no rows on screen");
    state.counters["visible_rows"] = visible;
    state.counters["paints_per_tick"] = double(paints) / ticks;
    state.counters["paints_per_tick_to_visible"] = double(paints) / ticks / visible;
    state.counters["tick_to_full_repaint"] = tickSeconds / repaintSeconds;
}

std::set<int> fullyShownRows(QListView& list) {
    std::set<int> rows;
    const QRect viewport = list.viewport()->rect();
    const QModelIndex top = list.indexAt(QPoint(1, 1));
    for (int row = top.isValid() ? top.row() : 0; row < list.model()->rowCount(); ++row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        if (rect.top() > viewport.bottom()) break;
        if (rect.height() > 0 && (rect & viewport).height() >= 0.9 * rect.height()) rows.insert(row);
    }
    return rows;
}

void BM_ScrollFramesAgainstPlainList(benchmark::State& state) {
    const auto rows = corpus(state.range(0));
    constexpr int kFrames = 300;
    constexpr int kStep = 7;  // pixels a frame
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    showBenchPanel(sidebar, interaction, rows);
    QListView& list = *sidebar.list();
    long long invalidations = 0;
    const auto count = [&] { ++invalidations; };
    QAbstractItemModel* items = list.model();
    QObject::connect(items, &QAbstractItemModel::dataChanged, count);
    QObject::connect(items, &QAbstractItemModel::layoutChanged, count);
    QObject::connect(items, &QAbstractItemModel::modelReset, count);
    QObject::connect(items, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(items, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(sidebar.model(), &ObservableObject::changed, count);
    QObject::connect(&interaction, &ObservableObject::changed, count);

    QStringList texts;
    for (const TranscriptSegment& row : rows) texts << QString::fromStdString(row.text);
    QStringListModel plainModel(texts);
    QListView plain;
    plain.setUniformItemSizes(true);
    plain.setModel(&plainModel);
    plain.resize(320, 480);
    plain.show();
    QApplication::processEvents();

    double panelSeconds = 0, plainSeconds = 0;
    std::size_t shownSum = 0;
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        plain.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        invalidations = 0;
        const auto t0 = Clock::now();
        for (int frame = 1; frame <= kFrames; ++frame) {
            list.verticalScrollBar()->setValue(frame * kStep);
            // The playing row advances a row every ten frames.
            sidebar.setCurrentTime(rows[std::size_t(frame / 10)].startSeconds + 0.1);
            QApplication::processEvents();
        }
        panelSeconds += since(t0);
        const auto t1 = Clock::now();
        for (int frame = 1; frame <= kFrames; ++frame) {
            plain.verticalScrollBar()->setValue(frame * kStep);
            QApplication::processEvents();
            shownSum += fullyShownRows(plain).size();
        }
        plainSeconds += since(t1);
    }
    benchmark::DoNotOptimize(shownSum);
    const double frames = double(state.iterations()) * kFrames;
    state.counters["invalidations_per_frame"] = double(invalidations) / kFrames;
    state.counters["frame_ms"] = 1000 * panelSeconds / frames;
    state.counters["plain_frame_ms"] = 1000 * plainSeconds / frames;
    state.counters["frame_to_plain_list"] = panelSeconds / plainSeconds;
}

BENCHMARK(BM_ScrollFramesAgainstPlainList)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlaybackTickPaints)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
