// Transcript status passes over a generated folder of 10k media files, half
// of them with a sidecar and a current index row, automatic transcription off,
// with real stores in a fresh support folder:
//   first_ms, first_stats_item
//                      the first pass, which also stores a bookmark for each indexed file
//   pass_ms            the second pass, from the call until its future finished
//   pass_us_item       pass_ms per media file
//   pass_stats_item    path-based stat calls (stat, lstat, fstatat, statx) per media file, every thread
//   base_ms, base_us_item, base_stats_item
//                      baseline in the same run over the same files: a plain loop of realpath + stat
//   pass_vs_base       pass time divided by the baseline's
// TOVRIN_RECONCILE_BENCH_FILES=N runs it with N files instead.

#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>

using namespace tovrin;

namespace {

// Gate and total for the wrapped stat functions below. The gate is opened only around a timed
// stretch, so the stat calls made while files are generated and stores are set up stay out of the
// totals. Both are atomic because a pass may call stat from several threads at once.
std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_stats{0};

// Relaxed order still adds up every increment exactly; it only gives no ordering for other memory,
// and nothing here reads other data on the strength of this count.
void counted() {
    if (g_counting.load(std::memory_order_relaxed)) g_stats.fetch_add(1, std::memory_order_relaxed);
}

// RTLD_NEXT searches the libraries after this one in load order, so it finds the C library's
// function and not the wrapper of the same name. Calling the name directly from a wrapper would
// recurse without end.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The path-based stat family, counted and passed on to the C library.
extern "C" {
// Defined with C linkage and the library's own signature, so calls bound by the dynamic linker
// land here, those from shared libraries included. A call is counted before it is passed on, so
// one that fails counts as well.
int stat(const char* path, struct stat* buf) {
    // A static local is looked up once, on the first call, and C++ makes that initialisation wait
    // for concurrent callers.
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    counted();
    return real(path, buf);
}
int lstat(const char* path, struct stat* buf) {
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    counted();
    return real(path, buf);
}
int fstatat(int dir, const char* path, struct stat* buf, int flags) {
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    counted();
    return real(dir, path, buf, flags);
}
// Work on an already open descriptor, such as fstat, has no wrapper and is not counted.
int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* buf) {
    static const auto real = next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    counted();
    return real(dir, path, flags, mask, buf);
}
}

namespace {

using Clock = std::chrono::steady_clock;

// The segments run from 0 to 1 and from 1 to 2 seconds, which agrees with the duration of 2, and
// their texts joined by a space give the full text.
TranscriptDocument document() {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.languageCode = "en-US";
    d.durationSeconds = 2;
    d.fullText = "hello there";
    d.segments.push_back({0, 0, 1, std::nullopt, "hello"});
    d.segments.push_back({1, 1, 1, std::nullopt, "there"});
    return d;
}

void BM_StatusPassOverAFolder(benchmark::State& state) {
    const char* override = std::getenv("TOVRIN_RECONCILE_BENCH_FILES");
    // Text that is not a number becomes 0 and is raised to 2, which leaves one indexed file, one
    // plain file and no division by zero.
    const int fileCount = override ? std::max(2, std::atoi(override)) : int(state.range(0));
    for (auto _ : state) {
        char pattern[] = "/tmp/tovrin-reconcile-bench-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(pattern);
        const auto support = root / "support";
        const auto folder = root / "media";
        std::filesystem::create_directories(support);
        std::filesystem::create_directories(folder);
        auto transcripts = std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
        auto library = std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
        const TranscriptDocument d = document();
        std::vector<std::string> paths;
        for (int i = 0; i < fileCount; ++i) {
            const auto path = folder / ("clip-" + std::to_string(i) + ".wav");
            std::ofstream(path, std::ios::binary) << "RIFF-stand-in";
            paths.push_back(path.string());
            // Odd numbers keep only their media file: of 10,000 files, clip-0, clip-2 and so on up
            // to clip-9998 get a sidecar and a row.
            if (i % 2) continue;
            (void)TranscriptSidecar::write(d, path);
            // The dates are read back from disk after both files are written, so the row matches
            // them and counts as current. Writing either file again after this would make the row
            // stale.
            transcripts->indexTranscript(path.string(), folder.string(), d,
                                         TranscriptionCoordinator::mediaModificationDate(path.string()),
                                         *TranscriptSidecar::modificationDate(path), d.effectiveCompletion());
        }
        // Listed once, before the gate opens, so neither pass is charged for the listing.
        const auto items = FileCatalogService::listFolderNow(folder).items;
        auto coordinator = std::make_unique<TranscriptionCoordinator>(
            nullptr, std::make_shared<FileCatalogService>(), nullptr, std::make_shared<AdaptiveIntelligenceScheduler>(),
            [transcripts] { return transcripts; }, [library] { return library; }, nullptr,
            TranscriptionCoordinator::defaultBookmarkResolver);
        (void)coordinator->openStore();

        // Runs one pass and returns its result. The event loop has to turn while waiting, since
        // the pass may need this thread to finish. Clearing the total before opening the gate
        // keeps the previous pass out of it.
        const auto timedPass = [&](double& ms, std::int64_t& stats) {
            g_stats = 0;
            g_counting = true;
            const auto start = Clock::now();
            auto pass = coordinator->reconcileFolderStatuses(folder.string(), items);
            while (!pass.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            g_counting = false;
            stats = g_stats;
            return pass.result();
        };
        double firstMs = 0, passMs = 0;
        std::int64_t firstStats = 0, passStats = 0;
        // The order matters: the second pass is measured on what the first one stored, with the
        // same coordinator.
        const bool firstOk = timedPass(firstMs, firstStats);
        const bool passOk = timedPass(passMs, passStats);

        g_stats = 0;
        g_counting = true;
        const auto baseStart = Clock::now();
        std::int64_t found = 0;
        // The stat call here goes through the wrapper too, so the baseline is counted by the same
        // means as the passes.
        for (const auto& path : paths) {
            char resolved[PATH_MAX];
            struct stat info {};
            if (::realpath(path.c_str(), resolved) && ::stat(resolved, &info) == 0) ++found;
        }
        benchmark::DoNotOptimize(found);
        const double baseMs = std::chrono::duration<double, std::milli>(Clock::now() - baseStart).count();
        g_counting = false;
        const std::int64_t baseStats = g_stats;

        state.counters["files"] = fileCount;
        state.counters["pass_ok"] = firstOk && passOk ? 1 : 0;
        state.counters["first_ms"] = firstMs;
        // Divided by all files, not just the indexed half: 25,000 calls over 10,000 files give
        // 2.5.
        state.counters["first_stats_item"] = double(firstStats) / fileCount;
        state.counters["statuses"] = double(coordinator->statusByPath().size());
        state.counters["pass_ms"] = passMs;
        state.counters["pass_us_item"] = passMs * 1000 / fileCount;
        state.counters["pass_stats_item"] = double(passStats) / fileCount;
        state.counters["base_ms"] = baseMs;
        state.counters["base_us_item"] = baseMs * 1000 / fileCount;
        state.counters["base_stats_item"] = double(baseStats) / fileCount;
        state.counters["pass_vs_base"] = passMs / baseMs;

        // The coordinator goes before the folder it works in, and a failed removal is dropped
        // instead of thrown.
        coordinator.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

// One iteration is a whole run, set-up included, so the reported time covers more than the passes;
// the counters hold the measurements.
BENCHMARK(BM_StatusPassOverAFolder)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
