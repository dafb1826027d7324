// The transcript list's painting per playback tick, 10,000 and 50,000
// segments, offscreen: ticks step the playhead row by row (following on, so
// the list scrolls when the playing row leaves the view). Figures, each a
// ratio in the same run:
//   paints_per_tick_to_visible  rows painted per tick against the rows on
//                               screen (a tick repaints the two rows whose
//                               mark moved, a scroll the screen: well under 1)
//   tick_to_full_repaint        a tick's time against repainting every row
//                               on screen once
//
//   build/bin/tovrin_transcriptviews_paint_bench
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"

#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <chrono>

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

void BM_PlaybackTickPaints(benchmark::State& state) {
    const auto rows = corpus(state.range(0));
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Bench.mov";
    p.design.reduceMotion = true;  // reveals land at once
    sidebar.setParameters(p);
    sidebar.setSegments(rows);
    sidebar.resize(320, 480);
    sidebar.show();
    QApplication::processEvents();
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

BENCHMARK(BM_PlaybackTickPaints)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
