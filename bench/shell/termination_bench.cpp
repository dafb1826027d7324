// Quitting with an idle library: from the quit request to the coordinator's
// reply ending the event loop (the preparation records positions, saves
// them, quiesces the state's intelligence and checkpoints its stores),
// against a bare QCoreApplication::exit round trip through the same loop in
// the same run. "ratio" is the first over the second; the preparation must
// stay far below its 10 s bound ("boundFraction").
#include "Tovrin/shell/shell.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"

#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tovrin;

namespace {

using Clock = std::chrono::steady_clock;

// The application's own loop each time: exec() clears a quit that ended it before.
double bareQuitRoundTrip() {
    const auto start = Clock::now();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_QuitWithAnIdleLibrary(benchmark::State& run) {
    double quitting = 0, bare = 0;
    for (auto _ : run) {
        run.PauseTiming();
        test::TempFolder folder;
        test::AppStateServices services(folder / "support", folder / "config", {.withVisualSearch = false});
        auto state = services.makeState();
        auto launched = state->launch({});
        test::runEventsUntil([&] { return launched.isFinished(); }, 30000);
        AppDelegate delegate({});
        PrimaryScene::Context context;
        context.state = state.get();
        context.delegate = &delegate;
        context.preparesIntelligenceForTermination = true;
        PrimaryScene scene(std::move(context));
        delegate.hooks().terminationPreparation = [&scene](std::stop_token stop) { return scene.prepareForTermination(stop); };
        run.ResumeTiming();

        const auto start = Clock::now();
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.requestTermination(QuitRoad::quitCommand); });
        QCoreApplication::exec();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.SetIterationTime(seconds);
        quitting += seconds;
        if (delegate.terminationCoordinator().preparationCancelled()) run.SkipWithError("the preparation hit its time-out");

        run.PauseTiming();
        bare += bareQuitRoundTrip();
        run.ResumeTiming();
    }
    const double n = static_cast<double>(run.iterations());
    run.counters["quitMs"] = quitting / n * 1e3;
    run.counters["bareQuitUs"] = bare / n * 1e6;
    run.counters["ratio"] = bare > 0 ? quitting / bare : 0;
    run.counters["boundFraction"] = quitting / n / 10.0;
}

}  // namespace

BENCHMARK(BM_QuitWithAnIdleLibrary)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

TOVRIN_QT_BENCHMARK_MAIN()
