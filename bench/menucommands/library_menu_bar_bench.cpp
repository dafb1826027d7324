// The menu bar under a burst of state changes: 1,000 changes of an observed
// property in one event-loop turn with every menu built, and the time of the
// turn that brings every QAction up to date; against one full computation of
// the menu model from the same state in the same run. "ratioToOneRecompute"
// is the burst's turn in units of that computation, and
// "ratioToOneRecomputeBeyondAnIdleTurn" the same less an idle turn's cost
// (the binder coalesces the burst into one refresh: "refreshesPerBurst").
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "bench/support/qt_benchmark_main.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/menucommands/menucommands.h"
#include "Tovrin/uikit/focused_values.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tovrin;

constexpr int kChanges = 1000;

void settle() {
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

double secondsPerRecompute(AppState& state, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t items = 0;
    for (int i = 0; i < rounds; ++i) items += MenuModel::menus(MenuState::of(state), MenuFocus{}).size();
    benchmark::DoNotOptimize(items);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_MenuModelRecompute(benchmark::State& bench) {
    test::TemporaryAppState temporary;
    for (auto _ : bench) benchmark::DoNotOptimize(MenuModel::menus(MenuState::of(*temporary.state), MenuFocus{}));
}
BENCHMARK(BM_MenuModelRecompute)->Unit(benchmark::kMicrosecond);

void BM_ThousandChangesInOneTurn(benchmark::State& bench) {
    test::TemporaryAppState temporary;
    AppState& state = *temporary.state;
    QMainWindow window;
    FocusedValues focused;
    auto* menus = new LibraryMenuBar(state, *window.menuBar(), focused, {}, &window);
    window.show();
    settle();
    ImageViewerState& image = *state.viewers().imageViewerState();
    const double baseline = secondsPerRecompute(state, 50);
    // What an event-loop turn costs with nothing changed, to tell the bar's share.
    const auto idleStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) settle();
    const double idle = std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count() / 50;
    double total = 0;
    std::int64_t bursts = 0;
    int refreshes = 0;
    for (auto _ : bench) {
        const int before = menus->recomputations();
        // A property the menus read that nothing persists (the play mode's title).
        for (int i = 0; i < kChanges; ++i) image.setImmersive(!image.isImmersive());
        // Only the turn that brings the actions up to date is timed.
        const auto start = std::chrono::steady_clock::now();
        settle();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        refreshes += menus->recomputations() - before;
        ++bursts;
    }
    bench.counters["changesPerBurst"] = kChanges;
    bench.counters["refreshesPerBurst"] = bursts > 0 ? static_cast<double>(refreshes) / bursts : 0;
    bench.counters["ratioToOneRecompute"] = bursts > 0 && baseline > 0 ? (total / bursts) / baseline : 0;
    bench.counters["ratioToOneRecomputeBeyondAnIdleTurn"] =
        bursts > 0 && baseline > 0 ? (total / bursts - idle) / baseline : 0;
}
BENCHMARK(BM_ThousandChangesInOneTurn)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
