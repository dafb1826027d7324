// The tag controller's history at 1,000, 10,000 and 100,000 assignments
// (100, 1,000 and 10,000 files of the tag benchmarks' library, ten
// assignments each).
//
// BM_ChangeAndUndo: one recorded change (a tag renamed) and its undo through
// the controller, each a whole-archive before and after, with twenty entries
// held; "heldBytes" is the resident memory the twenty entries (forty
// archives) added. BM_SqliteCopy: the same database copied into memory with
// sqlite3_backup_step in one step, the plain way to snapshot it; its
// "heldBytes" is what one copy holds. The ratios of the two are the report.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "bench/support/qt_benchmark_main.h"

#include "Tovrin/core/event_loop_wait.h"

#include "tag_library_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

using namespace tovrin;

namespace {

constexpr int kHeld = 20;

// The process's resident memory now.
std::int64_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
}

// Runs the controller's event loop until it is idle again.
void settle(UserTagController& controller) {
    while (controller.isBusy()) tovrin::awaitEvents(1);
}

void BM_ChangeAndUndo(benchmark::State& state) {
    auto& lib = bench::libraryOf(int(state.range(0)));
    TaskLauncher launcher(2);
    const std::int64_t before = residentBytes();
    auto controller = std::make_unique<UserTagController>(launcher, lib.store);
    const Uuid tag = lib.tags.front();
    int renamed = 0;
    const auto rename = [&] {
        controller->performChange(UserTagController::makeRenameTagChange(tag, "Renamed " + std::to_string(++renamed)));
        settle(*controller);
    };
    for (int i = 0; i < kHeld; ++i) rename();
    const std::int64_t held = residentBytes() - before;
    for (auto _ : state) {
        rename();
        controller->undo();
        settle(*controller);
    }
    if (controller->undoStack().size() + controller->redoStack().size() != kHeld || controller->errorMessage())
        state.SkipWithError("the history did not hold what was recorded");
    state.counters["heldBytes"] = double(held);
    state.counters["assignments"] = double(state.range(0) * bench::kAssignmentsPerSource);
}
BENCHMARK(BM_ChangeAndUndo)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the tag sheet with twenty entries held: the history is copied
// for Cancel to restore.
void BM_PresentSheetWithHistory(benchmark::State& state) {
    auto& lib = bench::libraryOf(int(state.range(0)));
    TaskLauncher launcher(2);
    UserTagController controller(launcher, lib.store);
    const Uuid tag = lib.tags.front();
    for (int i = 0; i < kHeld; ++i) {
        controller.performChange(UserTagController::makeRenameTagChange(tag, "Held " + std::to_string(i)));
        settle(controller);
    }
    const std::vector<UserTagSelection> selection{{lib.paths.front(), UserTagExtent::wholeFile()}};
    for (auto _ : state) {
        controller.presentSheet(selection, std::nullopt);
        state.PauseTiming();
        while (controller.sheet().isLoading()) tovrin::awaitEvents(1);
        controller.finishSheet();
        state.ResumeTiming();
    }
    state.counters["assignments"] = double(state.range(0) * bench::kAssignmentsPerSource);
}
BENCHMARK(BM_PresentSheetWithHistory)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteCopy(benchmark::State& state) {
    auto& lib = bench::libraryOf(int(state.range(0)));
    sqlite3* source = nullptr;
    if (sqlite3_open_v2((lib.root / "user-tags.sqlite").c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("the database does not open");
        sqlite3_close(source);
        return;
    }
    const auto copy = [source]() -> sqlite3* {
        sqlite3* memory = nullptr;
        sqlite3_open(":memory:", &memory);
        sqlite3_backup* backup = sqlite3_backup_init(memory, "main", source, "main");
        if (backup) {
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        return memory;
    };
    const std::int64_t before = residentBytes();
    sqlite3* kept = copy();
    const std::int64_t held = residentBytes() - before;
    for (auto _ : state) sqlite3_close(copy());
    sqlite3_close(kept);
    sqlite3_close(source);
    state.counters["heldBytes"] = double(held);
    state.counters["assignments"] = double(state.range(0) * bench::kAssignmentsPerSource);
}
BENCHMARK(BM_SqliteCopy)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
