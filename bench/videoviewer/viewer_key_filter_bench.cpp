// The viewer's key filter on 100,000 synthetic presses that pass (a key no
// handler takes, sent to a button of the viewer's window), against the same
// presses delivered with the viewer hidden (no filter) and against a plain
// loop asking the application for its focus widget as often, in the same
// run. "ratioToDelivery" is the delivery's cost with the filter in units of
// the delivery without it; "addedPerPressNs" over "focusCallNs" compares
// what the filter adds per press with one focusWidget() call.
//
//   build/bin/tovrin_viewer_key_filter_bench
#include "Tovrin/uikit/viewer_key_handling.h"

#include "bench/support/qt_benchmark_main.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresses = 100000;

void BM_KeyFilterAgainstFocusLoop(benchmark::State& bench) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QWidget;
    auto* button = new QPushButton("Elsewhere");
    layout->addWidget(view);
    layout->addWidget(button);
    int handled = 0;
    new ViewerKeyHandling(view, [&handled](const QKeyEvent&) {
        ++handled;
        return KeyDisposition::passOn;
    });
    window.show();
    double filterSeconds = 0, plainSeconds = 0, loopSeconds = 0;
    for (auto _ : bench) {
        view->hide();
        const auto before = Clock::now();
        for (int i = 0; i < kPresses; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
        }
        view->show();
        const auto start = Clock::now();
        for (int i = 0; i < kPresses; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
        }
        const auto middle = Clock::now();
        const QWidget* seen = nullptr;
        for (int i = 0; i < kPresses; ++i) {
            seen = QApplication::focusWidget();
            benchmark::DoNotOptimize(seen);
        }
        const auto end = Clock::now();
        plainSeconds += std::chrono::duration<double>(start - before).count();
        filterSeconds += std::chrono::duration<double>(middle - start).count();
        loopSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double runs = double(bench.iterations());
    bench.counters["filterMs"] = filterSeconds / runs * 1000;
    bench.counters["plainDeliveryMs"] = plainSeconds / runs * 1000;
    bench.counters["focusLoopMs"] = loopSeconds / runs * 1000;
    bench.counters["ratioToDelivery"] = plainSeconds > 0 ? filterSeconds / plainSeconds : 0;
    bench.counters["addedPerPressNs"] = (filterSeconds - plainSeconds) / runs / kPresses * 1e9;
    bench.counters["focusCallNs"] = loopSeconds / runs / kPresses * 1e9;
    bench.counters["handlerCalls"] = double(handled) / runs;
}
BENCHMARK(BM_KeyFilterAgainstFocusLoop)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
