// Listing a folder as the window does, against `ls -l` of the same folder in
// the same run, at 10,000 and 100,000 small files (and folders among them):
// from loadFolder's call, through the catalogue's listing, the state's
// publication and the table host's apply into its keyed model, to the first
// paint of the visible rows, past the same path's time for an empty folder.
//
//   listMs       the application's time for the folder, median of the runs
//   emptyMs      the same for an empty folder
//   lsMs         `ls -l FOLDER` (spawned, its output read), median
//   ratio        (listMs - emptyMs) / lsMs
//   peakMiBPer10k  the peak resident memory the load adds, per 10,000 entries
//   publishMs, modelMs, paintMs  when the state published the listing, when
//                the model held every row and when the paint ended (medians,
//                from the call): where the time goes
//
// The folders are made in a temporary folder (removed afterwards) and read
// once before, so both sides run warm.
//
//   build/bin/tovrin_folder_listing_bench
#include "Tovrin/browserui/browser_table_host.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/browserui/browser_table_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/values/folder_load.h"

#include "bench/support/first_items_clock.h"
#include "bench/support/peak_resident.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

extern char** environ;

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millisecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// `count` entries: small files of five kinds, a folder every 500th.
fs::path makeFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    static constexpr std::array<const char*, 5> kExtensions{".mov", ".jpg", ".m4a", ".txt", ".pdf"};
    char name[64];
    for (int i = 0; i < count; ++i) {
        if (i % 500 == 499) {
            std::snprintf(name, sizeof name, "folder %06d", i);
            fs::create_directory(folder / name);
            continue;
        }
        std::snprintf(name, sizeof name, "clip %06d%s", (i * 7919) % count, kExtensions[std::size_t(i) % 5]);
        const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        const char bytes[] = "small file\n";
        if (::write(fd, bytes, sizeof bytes - 1) < 0) std::perror("write");
        ::close(fd);
    }
    return folder;
}

// `ls -l FOLDER` run to its end, its output read through a pipe; the time.
std::optional<double> timeLsLong(const fs::path& folder) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::string path = folder.native();
    char ls[] = "ls";
    char longFormat[] = "-l";
    char* argv[] = {ls, longFormat, path.data(), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "ls", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    char buffer[1 << 16];
    while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return millisecondsBetween(start, end);
}

// One load's marks, from the call.
struct Load {
    bool whole = false;
    double publishMs = 0, modelMs = 0, paintMs = 0;
};

// The window's listing path: the state over the landed services and the
// table host following it, shown at a window's size.
struct Window {
    test::TempFolder support;
    test::AppStateServices services{support / "support", support / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state = services.makeState();
    BrowserTableHost host{*state};

    Window() {
        host.resize(900, 720);
        host.show();
        QCoreApplication::processEvents();
    }

    // Loads the folder and waits for its `rows` rows in the model, then paints.
    Load load(const fs::path& folder, int rows) {
        Load marks;
        bench::FirstItemsClock published;
        const auto start = Clock::now();
        QFuture<FolderLoadOutcome> future = state->browserListing().loadFolder(folder);
        std::optional<Clock::time_point> modelAt;
        const auto deadline = start + std::chrono::minutes(2);
        while (!modelAt && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (future.isFinished() && host.model().rowCount() == rows && host.lastApplied() &&
                host.lastApplied()->folderID == folder)
                modelAt = Clock::now();
        }
        if (!modelAt) return marks;
        host.tableView()->viewport()->repaint();
        const auto paintedAt = Clock::now();
        marks.whole = !future.isCanceled() && future.result() == FolderLoadOutcome::loaded && published.at;
        marks.publishMs = published.at ? millisecondsBetween(start, *published.at) : 0;
        marks.modelMs = millisecondsBetween(start, *modelAt);
        marks.paintMs = millisecondsBetween(start, paintedAt);
        return marks;
    }
};

void BM_ListFolderAgainstLsLong(benchmark::State& bench) {
    const int count = int(bench.range(0));
    const int runs = count >= 100'000 ? 3 : 7;
    test::TempFolder temp;
    const fs::path start = makeFolder(temp / "Start", 1);
    const fs::path empty = makeFolder(temp / "Empty", 0);
    const fs::path folder = makeFolder(temp / "Folder", count);
    Window window;
    // Warm: the folders read and the state's own paths run once.
    timeLsLong(folder);
    window.load(start, 1);
    window.load(folder, count);
    window.load(empty, 0);

    for (auto _ : bench) {
        std::vector<double> list, emptied, ls, publish, model;
        double peakMiB = 0;
        bool whole = true;
        for (int run = 0; run < runs; ++run) {
            window.load(start, 1);
            const Load none = window.load(empty, 0);
            window.load(start, 1);
            Load full;
            const double peak = bench::peakResidentMiBOf([&] { full = window.load(folder, count); });
            const std::optional<double> lsMs = timeLsLong(folder);
            whole = whole && none.whole && full.whole && lsMs;
            if (!whole) break;
            emptied.push_back(none.paintMs);
            list.push_back(full.paintMs);
            publish.push_back(full.publishMs);
            model.push_back(full.modelMs);
            ls.push_back(*lsMs);
            peakMiB = std::max(peakMiB, peak);
        }
        if (!whole) {
            bench.SkipWithError("the folder did not load whole, or ls -l failed");
            break;
        }
        const double listMs = median(list);
        const double emptyMs = median(emptied);
        const double lsMs = median(ls);
        bench.SetIterationTime((listMs - emptyMs) / 1000);
        bench.counters["listMs"] = listMs;
        bench.counters["emptyMs"] = emptyMs;
        bench.counters["lsMs"] = lsMs;
        bench.counters["ratio"] = (listMs - emptyMs) / std::max(1e-6, lsMs);
        bench.counters["peakMiBPer10k"] = peakMiB / (count / 10'000.0);
        bench.counters["publishMs"] = median(publish);
        bench.counters["modelMs"] = median(model);
        bench.counters["paintMs"] = listMs;
    }
}
BENCHMARK(BM_ListFolderAgainstLsLong)
    ->Arg(10'000)->Arg(100'000)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QApplication)
