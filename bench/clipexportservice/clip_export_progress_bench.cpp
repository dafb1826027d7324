// Progress of a real render as the main thread sees it: a 20 s 1280 x 720
// range re-encoded by the sequential merge renderer inside one export
// operation of the clip export service, the renderer's progress callback
// handed to the service's reporter. Counters: the worker's callbacks (each
// becomes one update on the main thread), the updates that reached the main
// thread with a new fraction, the observer notifications they cause (only
// for a changed value) and the jobs centre's published changes (throttled to
// one per 0.1 s), each per second of the render.
//
//   tovrin_clipexportservice_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_cost.h"
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/mergerender/mergerender.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;

fs::path sourcePath() {
    const auto& folder = bench::benchFolder(g_folder, "tovrin-clipexportservice-bench");
    const auto path = folder / "source.mp4";
    if (!fs::exists(path))
        bench::mustRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=30",
                        "-f", "lavfi", "-i", "sine=f=440:r=48000:d=30", "-c:v", "libx264", "-preset", "veryfast",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", path.string()});
    return path;
}

class NoFileManager final : public FileManagerActioning {
public:
    void reveal(const std::vector<QUrl>&) const override {}
    void openFolder(const QUrl&) const override {}
};

void BM_MainThreadProgressDuringRender(benchmark::State& state) {
    const auto source = sourcePath().string();
    TaskLauncher launcher(4);
    OutputDestinationService outputs(launcher, [] { return nullptr; });
    auto jobs = std::make_shared<BackgroundActivityCenter>(
        std::nullopt, 50, std::chrono::system_clock::now(), [] { return std::chrono::system_clock::now(); }, 0.1);
    ClipExportService service(outputs, ClipExportWorker{}, ClipExportBoundaryHooks{}, jobs, launcher,
                              std::make_shared<NoFileManager>());
    std::int64_t callbacks = 0, mainEvents = 0, notifications = 0, jobChanges = 0;
    double seconds = 0;
    std::atomic<std::int64_t> callbackCount{0};
    QObject::connect(&service, &ClipExportService::activeProgressFractionChanged, [&] { ++notifications; });
    QObject::connect(&service, &ClipExportService::progressTextChanged, [&] { ++notifications; });
    const int observer = jobs->addObserver([&] { ++jobChanges; });

    for (auto _ : state) {
        callbackCount = 0;
        const auto output = (g_folder / ("out-" + std::to_string(callbacks) + ".mp4")).string();
        std::int64_t before = 0;
        QEventLoop loop;
        auto finished = QObject::connect(&service, &ClipExportService::operationFinished, &loop, &QEventLoop::quit);
        // Updates of this operation that reached the main thread with a new fraction.
        auto counted = QObject::connect(&service, &ClipExportService::activeProgressChangedAtChanged, [&] { ++before; });
        const auto start = std::chrono::steady_clock::now();
        service.startOperation(BackgroundActivityKind::supercut, "Merge Moments", "1 clip", "Merge failed", {source},
                               [&](const Uuid& id, std::stop_token stop) {
                                   const auto report = service.progressReporter("Merging\u2026", id);
                                   SequentialMergeRenderer::Request request;
                                   request.entries.push_back({source, ClipRange{5, 25}, 20});
                                   request.outputPath = output;
                                   request.canvas = {1280, 720};
                                   request.progress = [&](double fraction) {
                                       ++callbackCount;
                                       report(fraction);
                                   };
                                   SequentialMergeRenderer::render(request, stop);
                               });
        loop.exec();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QObject::disconnect(finished);
        QObject::disconnect(counted);
        if (service.lastNote()) state.SkipWithError(service.lastNote()->c_str());
        callbacks += callbackCount;
        mainEvents += before;
        fs::remove(output);
    }
    jobs->removeObserver(observer);
    state.counters["workerCallbacks"] = benchmark::Counter(static_cast<double>(callbacks), benchmark::Counter::kAvgIterations);
    state.counters["mainThreadFractionUpdates"] = benchmark::Counter(static_cast<double>(mainEvents), benchmark::Counter::kAvgIterations);
    state.counters["workerCallbacksPerSecond"] = callbacks / seconds;
    state.counters["mainThreadFractionUpdatesPerSecond"] = mainEvents / seconds;
    state.counters["observerNotificationsPerSecond"] = notifications / seconds;
    state.counters["jobChangesPerSecond"] = jobChanges / seconds;
}
BENCHMARK(BM_MainThreadProgressDuringRender)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
