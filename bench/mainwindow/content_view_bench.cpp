// The library window's layout as the window narrows: a sweep from 1400 to
// 700 px in 1-px steps, each step laid out at once, against the same sweep
// over a plain QHBoxLayout of three empty widgets in the same run. The
// "ratioToPlainRow" counter is the window's cost per step in units of the
// plain row's.
#include "Tovrin/mainwindow/content_view.h"
#include "bench/support/qt_benchmark_main.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace tovrin;

constexpr int kWidest = 1400;
constexpr int kNarrowest = 700;

// One sweep: each width applied and its layout run before the next.
void sweep(QWidget& widget) {
    for (int width = kWidest; width >= kNarrowest; --width) {
        widget.resize(width, 800);
        if (QLayout* layout = widget.layout()) layout->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

std::unique_ptr<QWidget> plainRow() {
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 3; ++i) layout->addWidget(new QWidget);
    row->show();
    return row;
}

double secondsPerSweep(QWidget& widget, int sweeps) {
    sweep(widget);  // warm
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sweeps; ++i) sweep(widget);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / sweeps;
}

void BM_PlainRowSweep(benchmark::State& state) {
    auto row = plainRow();
    for (auto _ : state) sweep(*row);
    state.counters["stepsPerSweep"] = kWidest - kNarrowest + 1;
}
BENCHMARK(BM_PlainRowSweep)->Unit(benchmark::kMillisecond);

void BM_ContentViewSweep(benchmark::State& state) {
    test::TemporaryAppState temporary;
    auto content = std::make_unique<ContentView>(*temporary.state);
    content->show();
    auto row = plainRow();
    const double baseline = secondsPerSweep(*row, 3);
    double total = 0;
    std::int64_t sweeps = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sweep(*content);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++sweeps;
    }
    state.counters["stepsPerSweep"] = kWidest - kNarrowest + 1;
    state.counters["ratioToPlainRow"] = sweeps > 0 && baseline > 0 ? (total / sweeps) / baseline : 0;
}
BENCHMARK(BM_ContentViewSweep)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
