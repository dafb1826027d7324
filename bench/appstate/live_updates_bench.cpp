// Live updates of the browsed folder, each against a baseline in the same
// run ("ratio_*" = the state's time over the baseline's):
//
// - one live pass (fresh listing off the main thread, merge, application)
//   over a 10,000-item folder with one file added, against the catalogue's
//   plain re-listing of the same folder;
// - the main thread's CPU time per pass under a steady trickle of one change
//   every 50 ms for 10 s (a file added and a request each time; the schedule
//   gathers them into few passes), against the same plain re-listing.
//
//   build/bin/tovrin_appstate_live_updates_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/library/asset_change_source.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double threadCpuMs() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A watch that never reports: the bench asks for the passes itself.
class QuietChanges final : public AssetChangeSource {
public:
    AssetChangeSequence changes(const std::vector<std::filesystem::path>&, std::uint64_t) override {
        auto [sequence, continuation] = AssetChangeSequence::makeStream();
        m_streams.push_back(continuation);
        return std::move(sequence);
    }
    ~QuietChanges() override {
        for (const auto& stream : m_streams) stream->finish();
    }

private:
    std::vector<std::shared_ptr<AssetChangeContinuation>> m_streams;
};

void touch(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

struct BenchState {
    test::TempFolder temp;
    test::AppStateServices services{temp / "support", temp / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<QuietChanges> changes = std::make_shared<QuietChanges>();
    std::unique_ptr<AppState> state;
    std::filesystem::path folder = temp / "Clips";

    BenchState() {
        AppState::Inputs inputs = services.inputs;
        inputs.browsedFolderChangeSource = changes;
        state = std::make_unique<AppState>(inputs);
        std::filesystem::create_directories(folder);
        char name[64];
        for (int i = 0; i < 10'000; ++i) {
            std::snprintf(name, sizeof name, "clip %05d.mov", i);
            touch(folder / name);
        }
        auto loaded = state->browserListing().loadFolder(folder);
        while (!loaded.isFinished() || state->browserListing().isEnrichingMetadata())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    void settle(QFuture<void> future) {
        while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    double plainListingMs() {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FileCatalogService::listFolderNow(folder));
        return msBetween(start, Clock::now());
    }
};

void BM_OnePassWithOneFileAddedAgainstARelisting(benchmark::State& bench) {
    BenchState made;
    int added = 0;
    for (auto _ : bench) {
        touch(made.folder / ("added " + std::to_string(added++) + ".mov"));
        const auto start = Clock::now();
        made.settle(made.state->browser().performLiveUpdate());
        const double passMs = msBetween(start, Clock::now());
        const double listMs = made.plainListingMs();
        if (made.state->browserListing().folderSnapshot().items.size() != std::size_t(10'000 + added))
            bench.SkipWithError("the pass did not add the file");
        bench.SetIterationTime(passMs / 1000);
        bench.counters["pass_ms"] = passMs;
        bench.counters["relisting_ms"] = listMs;
        bench.counters["ratio_relisting"] = passMs / listMs;
    }
}
BENCHMARK(BM_OnePassWithOneFileAddedAgainstARelisting)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ATrickleOfChangesEvery50msFor10s(benchmark::State& bench) {
    BenchState made;
    int passes = 0;
    QObject context;
    QObject::connect(&made.state->browser(), &BrowserState::liveFolderMergeApplied, &context,
                     [&](const LiveFolderMerge::Result&) { ++passes; });
    for (auto _ : bench) {
        const double cpuStart = threadCpuMs();
        const auto end = Clock::now() + std::chrono::seconds(10);
        int added = 0;
        for (auto next = Clock::now(); next < end; next += std::chrono::milliseconds(50)) {
            // Sleeps in the event loop until the next change is due.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            if (wait > 0) {
                QEventLoop idle;
                QTimer::singleShot(int(wait), Qt::PreciseTimer, &idle, &QEventLoop::quit);
                idle.exec();
            }
            touch(made.folder / ("trickle " + std::to_string(added++) + ".mov"));
            made.state->browser().requestLiveUpdate();
        }
        const double cpuMs = threadCpuMs() - cpuStart;
        const double listMs = made.plainListingMs();
        const double perPass = passes ? cpuMs / passes : cpuMs;
        bench.SetIterationTime(cpuMs / 1000);
        bench.counters["passes"] = passes;
        bench.counters["main_thread_cpu_ms_per_pass"] = perPass;
        bench.counters["relisting_ms"] = listMs;
        bench.counters["ratio_relisting"] = perPass / listMs;
    }
}
BENCHMARK(BM_ATrickleOfChangesEvery50msFor10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
