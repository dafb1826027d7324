// The application state's two costs on the launch and drag paths, each
// against a baseline in the same run ("ratio" = the state's time over it):
//
// - Construction: the initialiser over the landed services of a fresh
//   support folder (no Visual Search; a contextual embedding provider made
//   inside its interval), timed as the composition root's
//   "AppStateConstruction", against starting an empty QCoreApplication.
// - A splitter drag: 1,000 assignments of the inspector width, each
//   compared, limited and written back, against 1,000 plain
//   QSettings::setValue calls on the same settings. Neither syncs to disk.
//
//   build/bin/tovrin_appstate_bench
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/launch_performance.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int g_argc = 1;
char g_name[] = "tovrin_appstate_bench";
char* g_argv[] = {g_name, nullptr};

void BM_AppStateConstructionAgainstAnEmptyApplicationStart(benchmark::State& state) {
    for (auto _ : state) {
        double appMs = 1e9;
        double stateMs = 1e9;
        // Application and state alternate, so a change in the machine's load touches both; best of five each.
        for (int round = 0; round < 5; ++round) {
            auto start = Clock::now();
            auto app = std::make_unique<QCoreApplication>(g_argc, g_argv);
            appMs = std::min(appMs, millisecondsSince(start));

            test::TempFolder folder;
            test::AppStateServices services(folder / "support", folder / "config",
                                            {.withVisualSearch = false, .takesLease = false});
            start = Clock::now();
            auto made = LaunchPerformance::measure("AppStateConstruction", [&] { return services.makeState(); });
            stateMs = std::min(stateMs, millisecondsSince(start));
            benchmark::DoNotOptimize(made);
            made.reset();
            app.reset();
        }
        state.SetIterationTime(stateMs / 1000);
        state.counters["state_ms"] = stateMs;
        state.counters["application_ms"] = appMs;
        state.counters["ratio"] = stateMs / std::max(1e-6, appMs);
    }
}
BENCHMARK(BM_AppStateConstructionAgainstAnEmptyApplicationStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThousandInspectorWidthsAgainstPlainSettingsWrites(benchmark::State& state) {
    QCoreApplication app(g_argc, g_argv);
    test::TempFolder folder;
    test::AppStateServices services(folder / "support", folder / "config",
                                    {.withVisualSearch = false, .takesLease = false});
    auto made = services.makeState();
    QSettings plain(QString::fromStdString((folder / "plain.conf").string()), QSettings::IniFormat);
    const QString key = QString::fromLatin1(kInspectorWidthKey);
    for (auto _ : state) {
        double stateMs = 1e9;
        double plainMs = 1e9;
        for (int round = 0; round < 5; ++round) {
            // A drag from 240 to 400 and past it, as a splitter reports it.
            auto start = Clock::now();
            for (int i = 0; i < 1000; ++i) made->window().setInspectorPreferredWidth(240 + (i % 200));
            stateMs = std::min(stateMs, millisecondsSince(start));
            start = Clock::now();
            for (int i = 0; i < 1000; ++i) plain.setValue(key, std::clamp(240.0 + (i % 200), 240.0, 400.0));
            plainMs = std::min(plainMs, millisecondsSince(start));
        }
        state.SetIterationTime(stateMs / 1000);
        state.counters["state_ms"] = stateMs;
        state.counters["settings_ms"] = plainMs;
        state.counters["ratio"] = stateMs / std::max(1e-6, plainMs);
    }
    made.reset();
}
BENCHMARK(BM_ThousandInspectorWidthsAgainstPlainSettingsWrites)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
