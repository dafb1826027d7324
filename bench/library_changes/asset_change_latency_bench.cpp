// Change latency: a file written in a monitored folder until its location row
// is committed, through the production change source (0.5 s coalescing) and
// coordinator (two censuses 0.25 s apart). Baseline: a bare inotify read loop
// timing the same write until its IN_CLOSE_WRITE arrives. Each iteration
// starts after a quiet second, as a user's edit would.
#include "Tovrin/library/library.h"
#include "Tovrin/volumes/volumes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace tovrin;

// Two benchmarks time the same small write, one until a blocking inotify read returns, the other
// until a query finds the new path in asset_locations. Both work in a folder from makeScratch,
// delete it at the end and write a new file name on each pass, so a result from an earlier pass
// can't end a later wait. In the second, the supervisor's callback only wakes the waiting thread,
// and the row in the database decides whether the pass is over.
fs::path makeScratch() {
    std::string pattern = (fs::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern must be a writable string and
    // holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The committed query compares whole path strings, so a symbolic link in the temp path is
    // resolved here, before any file path is built from it.
    return fs::canonical(pattern);
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. That close is what raises IN_CLOSE_WRITE.
void writeFile(const fs::path& path) { std::ofstream(path) << "frame data"; }

void BM_BareInotifyWrite(benchmark::State& state) {
    const fs::path scratch = makeScratch();
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, scratch.c_str(), IN_CLOSE_WRITE);
    char buffer[4096];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const fs::path file = scratch / ("f" + std::to_string(n++) + ".mov");
        state.ResumeTiming();
        writeFile(file);
        // Blocks until the event arrives. The watch asks only for closes after writing, so
        // creating the file doesn't end the read early, and one write pairs with one read.
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    }
    ::close(fd);
    fs::remove_all(scratch);
}
// The thread mostly sleeps while it waits, so wall time is the figure that counts; CPU time would
// leave the wait out.
BENCHMARK(BM_BareInotifyWrite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteToCommittedLocation(benchmark::State& state) {
    const fs::path scratch = makeScratch();
    const fs::path folder = scratch / "Clips";
    fs::create_directory(folder);
    VolumeFacts facts;
    facts.mountPoint = scratch.string();
    facts.uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    auto volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
    // The database lies beside Clips, not inside it, so its own writes are not changes in the
    // monitored folder.
    auto store = std::make_shared<LibraryStore>(LibraryStore::open(scratch / "library.sqlite"));
    const std::string id = store->setCapability("transcription", true, folder.string(), {}, std::chrono::system_clock::now());
    std::optional<LibraryMonitoredDirectory> directory;
    store->read([&](Connection& c) { directory = LibraryStore::monitoredDirectoryWithID(c, id); });

    // These are declared before the supervisor whose callback captures them by reference. Locals
    // are destroyed in reverse order, so they outlive it.
    std::mutex mutex;
    std::condition_variable reconciled;
    int passes = 0;
    AssetReconciliationSupervisor::Options options;
    options.volumes = volumes;
    AssetReconciliationSupervisor supervisor(store, std::make_shared<FSEventsChangeSource>(),
                                             [&](const std::string&) {
                                                 std::lock_guard lock(mutex);
                                                 ++passes;
                                                 reconciled.notify_all();
                                             },
                                             nullptr, options);
    supervisor.startObservation(*directory, std::nullopt);
    {
        // The first reconciliation finishes before timing starts, so it isn't charged to the first
        // write. The count in the predicate also covers a callback that came before this wait.
        std::unique_lock lock(mutex);
        reconciled.wait(lock, [&] { return passes >= 1; });
    }
    const auto committed = [&](const std::string& path) {
        bool found = false;
        store->read([&](Connection& c) {
            Statement s = c.prepare("SELECT 1 FROM asset_locations WHERE canonical_path = ?1 AND availability = 'available'");
            s.bind(1, path);
            found = s.step();
        });
        return found;
    };
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // quiet: the next event goes out at once
        const fs::path file = folder / ("f" + std::to_string(n++) + ".mov");
        state.ResumeTiming();
        writeFile(file);
        std::unique_lock lock(mutex);
        reconciled.wait(lock, [&] {
            lock.unlock();
            const bool done = committed(file.string());
            lock.lock();
            return done;
        });
    }
    // Observation is cancelled before the folder goes, so the clean-up isn't followed as a further
    // change.
    supervisor.cancelAllObservations();
    fs::remove_all(scratch);
}
BENCHMARK(BM_WriteToCommittedLocation)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
