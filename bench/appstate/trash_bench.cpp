// Move to Trash through the application state against the Trash moves alone
// ("ratio_moves" = the state's time over the baseline's, in one run): a batch
// of 500 files of a 10,000-item folder confirmed (the listing's revision
// check, the disk check, 500 moves one after another with their transcript
// clean-up, one listing change), against 500 moveToFreedesktopTrash calls of
// files of the same size on the same file system. XDG_DATA_HOME points at a
// scratch folder beside them.
//
//   build/bin/tovrin_appstate_trash_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/fileops/freedesktop_trash.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFolderSize = 10'000;
constexpr int kBatchSize = 500;

double msBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Creates an empty file; one that exists keeps its content, as O_TRUNC is not given.
void touch(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// The order of the members matters: the temp folder comes first because the paths, the environment
// variable and the services are all made from it.
struct BenchState {
    test::TempFolder temp;
    std::filesystem::path folder = temp / "Clips";
    std::filesystem::path loose = temp / "Loose";
    // A member only so that setenv runs at this point of the construction: after the temp folder
    // exists, and before the services and the state are made. The 1 replaces a value that is
    // already set.
    bool dataHomeSet = (::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1) == 0);
    test::AppStateServices services{temp / "support", temp / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;

    BenchState() {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(loose);
        char name[64];
        for (int i = 0; i < kFolderSize; ++i) {
            std::snprintf(name, sizeof name, "clip %05d.mov", i);
            touch(folder / name);
        }
        // Made once the 10,000 files are on disk, so creating them cannot reach the state as
        // changes to a folder it shows.
        state = services.makeState();
        auto loaded = state->browserListing().loadFolder(folder);
        // Waits for the enrichment as well as the listing; otherwise its background work would run
        // into the first timed batch.
        while (!loaded.isFinished() || state->browserListing().isEnrichingMetadata())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ~BenchState() {
        // The state goes while the variable still points at the scratch folder. Unsetting it first
        // would let late work of the state see the default data home.
        state.reset();
        ::unsetenv("XDG_DATA_HOME");
    }
    // Every other listed file from the first on, 500 of them, requested as a batch.
    bool requestBatch() {
        std::set<AppState::URL> ids;
        const auto& items = state->browserListing().folderSnapshot().items;
        // With 10,000 items this takes indices 0, 2, 4 up to 998. The next round finds 9,500 items
        // and picks 500 from the front again, so each round needs at least 999 listed items for a
        // full batch.
        for (std::size_t i = 0; i < items.size() && ids.size() < std::size_t(kBatchSize); i += 2) ids.insert(items[i].id);
        state->browserSelection().applyHostSelection(ids, std::nullopt);
        state->fileActions().requestMoveToTrash(CullingSource::browser);
        // The request is tested before it is read, as there may be none. Comparing the counts also
        // turns down a request that covers only part of the selection.
        return state->fileActions().pendingBatchTrashRequest() &&
               state->fileActions().pendingBatchTrashRequest()->items.size() == ids.size();
    }
    // Only the moves are timed: the files are created and the environment is read before the clock
    // starts. The round is part of the name, as in "loose 1 17.mov", so rounds do not share names.
    double baselineMs(int round) {
        std::vector<std::string> paths;
        for (int i = 0; i < kBatchSize; ++i) {
            paths.push_back((loose / ("loose " + std::to_string(round) + " " + std::to_string(i) + ".mov")).string());
            touch(paths.back());
        }
        const TrashEnvironment environment = TrashEnvironment::current();
        const auto start = Clock::now();
        for (const std::string& path : paths) benchmark::DoNotOptimize(moveToFreedesktopTrash(path, environment));
        return msBetween(start, Clock::now());
    }
};

void BM_ABatchOf500ThroughTheStateAgainstTheMovesAlone(benchmark::State& bench) {
    BenchState made;
    int round = 0;
    for (auto _ : bench) {
        if (!made.requestBatch()) {
            // SkipWithError does not leave the loop by itself, so the break is needed to keep an
            // incomplete batch from being confirmed.
            bench.SkipWithError("no batch of 500 was requested");
            break;
        }
        // Each round shrinks the folder for good, so the count is read anew: 10,000 before the
        // first batch and 9,500 before the second.
        const std::size_t before = made.state->browserListing().folderSnapshot().items.size();
        // Starts after the request, so selecting and requesting the batch is not part of the
        // state's time; the confirmation and the event loop it needs are.
        const auto start = Clock::now();
        QFuture<void> confirmed = made.state->fileActions().confirmBatchMoveToTrash();
        while (!confirmed.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double stateMs = msBetween(start, Clock::now());
        if (made.state->browserListing().folderSnapshot().items.size() != before - std::size_t(kBatchSize) ||
            made.state->desktop().lastErrorMessage())
            bench.SkipWithError("the batch did not move whole");
        // Run in the same iteration, right after the batch, so both times come from similar
        // conditions on the disk.
        const double movesMs = made.baselineMs(round++);
        bench.SetIterationTime(stateMs / 1000);
        bench.counters["state_ms"] = stateMs;
        bench.counters["moves_ms"] = movesMs;
        bench.counters["ratio_moves"] = stateMs / movesMs;
    }
}
// Manual time keeps the request and the baseline out of the reported time, which is the
// confirmation alone.
BENCHMARK(BM_ABatchOf500ThroughTheStateAgainstTheMovesAlone)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
