// The launch's application-state share, from AppState::launch to the end of
// "AppLaunch" (production mode), over a library with 1,000 monitored
// folders with transcription on (each an empty folder on disk), against the
// same launch with no library store, in the same run ("ratio" = the
// library's time over the baseline's). Construction and the quiesce after
// each launch are not timed.
//
//   build/bin/tovrin_appstate_launch_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/library/library_store.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMonitoredFolders = 1000;

int g_argc = 1;
char g_name[] = "tovrin_appstate_launch_bench";
char* g_argv[] = {g_name, nullptr};

// A library file with the monitored folders, checkpointed, to copy into each run's support folder.
fs::path makeLibraryTemplate(const fs::path& root) {
    const auto file = root / "template" / LibraryStore::kFileName;
    fs::create_directories(file.parent_path());
    const auto library = LibraryStore::open(file);
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < kMonitoredFolders; ++i) {
        const auto folder = root / "Media" / ("Folder " + std::to_string(i));
        fs::create_directories(folder);
        library.setCapability("transcription", true, LibraryStore::canonicalDirectoryURL(fs::canonical(folder).string()), {}, now);
    }
    library.checkpointAndClose();
    return file;
}

template <typename Future>
void await(const Future& future) {
    if (!test::runEventsUntil([&] { return future.isFinished(); }, 120'000)) throw std::runtime_error("did not finish");
}

struct LaunchTime {
    double ms = 0;
    double startAllMs = 0;
};

// One launch over a fresh support folder (with the template's library, or none).
LaunchTime launchOnce(const fs::path& root, int run, const fs::path* libraryTemplate) {
    const auto support = root / ("run-" + std::to_string(run));
    fs::create_directories(support);
    if (libraryTemplate) fs::copy_file(*libraryTemplate, support / LibraryStore::kFileName);
    test::AppStateServices services(support, root / ("config-" + std::to_string(run)),
                                    {.withLibrary = libraryTemplate != nullptr, .withVisualSearch = false, .takesLease = false});
    auto made = services.makeState();
    const auto start = Clock::now();
    // Where the time goes: the workers' start (the transcription worker's
    // runs the coordinator's launch step) apart from the state's own steps.
    std::optional<Clock::time_point> startAllBegan;
    double startAllMs = 0;
    made->intelligence().setLifecycleStepObserver([&](const std::string& step, const std::string&) {
        if (startAllBegan && step != "startAll" && step != "didReconcile") {
            startAllMs = std::chrono::duration<double, std::milli>(Clock::now() - *startAllBegan).count();
            startAllBegan.reset();
        }
        if (step == "startAll") startAllBegan = Clock::now();
    });
    await(made->launch({}));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    await(made->intelligence().quiesceIntelligence());
    made.reset();
    return {ms, startAllMs};
}

void BM_LaunchOverAThousandMonitoredFoldersAgainstNoLibrary(benchmark::State& state) {
    QCoreApplication app(g_argc, g_argv);
    test::TempFolder folder;
    const auto libraryTemplate = makeLibraryTemplate(folder.path());
    int run = 0;
    for (auto _ : state) {
        LaunchTime library{1e9, 0};
        double baselineMs = 1e9;
        // The two alternate, so a change in the machine's load touches both; best of five each.
        for (int round = 0; round < 5; ++round) {
            const auto timed = launchOnce(folder.path(), run++, &libraryTemplate);
            if (timed.ms < library.ms) library = timed;
            baselineMs = std::min(baselineMs, launchOnce(folder.path(), run++, nullptr).ms);
        }
        const double libraryMs = library.ms;
        state.SetIterationTime(libraryMs / 1000);
        state.counters["library_ms"] = libraryMs;
        state.counters["library_start_all_ms"] = library.startAllMs;
        state.counters["no_library_ms"] = baselineMs;
        state.counters["ratio"] = libraryMs / std::max(1e-6, baselineMs);
    }
}
BENCHMARK(BM_LaunchOverAThousandMonitoredFoldersAgainstNoLibrary)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
