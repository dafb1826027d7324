// The application's composition root, cold (a new support folder holding only
// the library file) and warm (launched before on the same folder), over an
// empty "library.sqlite" and one of 100,000 assets, without the agent's
// hand-off or the lease wait: as a ratio to the least a launch must do in the
// same run, a bare QMainWindow shown plus a plain SQLite open of that file
// that reads its schema. Each launch interval's mean milliseconds are counters.
#include "Tovrin/library/library.h"
#include "Tovrin/shell/shell.h"

#include "bench/support/library_file_fixture.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QMainWindow>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The seeded library at the current schema, made once per size.
const fs::path& seededLibrary(std::int64_t assets) {
    static test::TempFolder folder;
    static std::map<std::int64_t, fs::path> made;
    auto& file = made[assets];
    if (file.empty()) {
        file = folder / ("library-" + std::to_string(assets) + ".sqlite");
        bench::buildSevenMigrationFile(file, assets);
        LibraryStore::open(file).checkpointAndClose();
    }
    return file;
}

void bareWindowAndOpen(const fs::path& file) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tovrin"));
    window.show();
    QApplication::processEvents();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TovrinApplication::Stages stagesIn(const fs::path& support) {
    auto stages = TovrinApplication::Stages::production();
    stages.supportDirectory = [support] { return support; };
    // The agent's hand-off and the lease wait are waits, not work: left out.
    stages.makeAgentLifecycle = [] {
        IntelligenceAgentLifecycle lifecycle;
        lifecycle.isServiceEnabled = [] { return false; };
        return lifecycle;
    };
    stages.report = [](const TovrinFailure&, TovrinErrorArea) {};
    return stages;
}

void BM_Launch(benchmark::State& state) {
    const std::int64_t assets = state.range(0);
    const bool warm = state.range(1) != 0;
    const fs::path& library = seededLibrary(assets);
    test::TempFolder scratch;
    auto process = TovrinApplication::Process::current();
    process.arguments = {"tovrin"};
    std::map<std::string, double> intervalMs;
    double launchSeconds = 0;
    std::int64_t launches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path support = warm ? scratch / "warm" : scratch / ("cold-" + std::to_string(launches));
        if (!warm || !fs::exists(support)) {
            fs::create_directories(support);
            fs::copy_file(library, support / LibraryStore::kFileName, fs::copy_options::overwrite_existing);
            if (warm) TovrinApplication(process, stagesIn(support));  // the launch before
        }
        state.ResumeTiming();
        const auto began = Clock::now();
        {
            TovrinApplication root(process, stagesIn(support));
            if (root.startupFailure()) state.SkipWithError(root.startupFailure()->title.c_str());
            for (const auto& interval : root.intervals()) intervalMs[interval.name] += interval.milliseconds;
            QApplication::processEvents();
        }
        launchSeconds += std::chrono::duration<double>(Clock::now() - began).count();
        ++launches;
    }
    const auto began = Clock::now();
    for (std::int64_t i = 0; i < launches; ++i) bareWindowAndOpen(library);
    const double baselineSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    state.counters["ratio_to_bare_window_and_open"] = launchSeconds / baselineSeconds;
    for (const auto& [name, total] : intervalMs) state.counters[name + "_ms"] = total / double(launches);
}
BENCHMARK(BM_Launch)
    ->ArgsProduct({{0, 100'000}, {0, 1}})
    ->ArgNames({"assets", "warm"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
