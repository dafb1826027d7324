// Separate clip export of 20 Moments of one generated 10-minute movie
// (640 x 360 H.264 with a keyframe every 250 frames, AAC), lossless, through
// the service's entry point and the FFmpeg worker, against 20 runs of
// `ffmpeg -ss S -to E -i F -c copy` of the same ranges in the same run.
// Counters: both wall times and the ratio ours / ffmpeg.
//
//   tovrin_separateclips_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_cost.h"
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "tests/support/empty_output_rules.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <chrono>
#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Passed to benchFolder() by sourcePath(), so sourcePath() has to run before any path is built
// from g_folder.
fs::path g_folder;

fs::path sourcePath() {
    return [] {
        const auto& folder = bench::benchFolder(g_folder, "tovrin-separateclips-bench");
        fs::create_directories(folder / "media");
        const auto file = folder / "media" / "source.mp4";
        // The encode is skipped while the movie is still in the folder. The benchmark removes the
        // folder when it ends, so a later call encodes it again.
        if (!fs::exists(file))
            bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=30:duration=600", "-f", "lavfi", "-i", "sine=duration=600",
                            "-c:v", "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", "-c:a", "aac",
                            file.string()});
        return file;
    }();
}

// Twenty 8-second Moments spread over the file.
std::vector<ClipRange> moments() {
    std::vector<ClipRange> ranges;
    // i = 0 gives 15 to 23 s and i = 19 gives 566 to 574 s, so every range lies inside the 600 s
    // movie. Starts are 29 s apart and ranges 8 s long, so none overlap.
    for (int i = 0; i < 20; ++i) ranges.push_back({15.0 + i * 29.0, 23.0 + i * 29.0});
    return ranges;
}

// Does nothing on either call, so the export opens no file manager window while it is being timed.
class NoReveal final : public FileManagerActioning {
public:
    void reveal(const std::vector<QUrl>&) const override {}
    void openFolder(const QUrl&) const override {}
};

// Not recursive. The comparison is by path text, so keep must be spelled with the same folder
// prefix that the iterator puts on its entries. An empty keep matches no entry, and everything is
// removed.
void removeOutputs(const fs::path& folder, const fs::path& keep) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != keep) fs::remove(entry.path());
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SeparatePassThrough20Moments(benchmark::State& state) {
    const fs::path source = sourcePath();
    const fs::path folder = source.parent_path();
    // A sibling of the media folder, so clearing one side's clips leaves the other side's alone.
    const fs::path ffmpegFolder = g_folder / "ffmpeg";
    fs::create_directories(ffmpegFolder);
    const auto ranges = moments();

    // Declared before the services built with it, and therefore destroyed after them.
    TaskLauncher launcher(4);
    auto jobs = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                           [] { return std::chrono::system_clock::now(); }, 0.0);
    auto rules = std::make_shared<test::EmptyOutputRules>();
    OutputDestinationService outputs(launcher, [rules] { return rules; });
    ClipExportService service(outputs, ClipExportWorker::production(),
                              ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar),
                              jobs, launcher, std::make_shared<NoReveal>());
    const ClipExportOptions options{ClipExportMode::original, 0, false, false};

    for (auto _ : state) {
        // Both folders are emptied before the clock starts, so deletion is not timed and no clip
        // of an earlier iteration is left when the export begins.
        removeOutputs(folder, source);
        removeOutputs(ffmpegFolder, {});
        QEventLoop loop;
        const auto connection =
            QObject::connect(&service, &ClipExportService::operationFinished, &loop, [&] { loop.quit(); });
        const auto begin = std::chrono::steady_clock::now();
        // A refused export returns here instead of entering the event loop to wait for its end.
        if (!service.exportSelections({{source.string(), ranges}}, options, false, std::nullopt)) {
            state.SkipWithError("the export was refused");
            return;
        }
        loop.exec();
        const double ours = seconds(std::chrono::steady_clock::now() - begin);
        QObject::disconnect(connection);
        // A partial export would look fast, so the time counts only if all 20 clips are reported.
        if (service.lastOutputURLs().size() != ranges.size()) {
            state.SkipWithError("the export did not write every clip");
            return;
        }

        double theirs = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // Both -ss and -to stand before -i, so they are input options and positions in the
            // source: the first clip is 15 to 23, not 15 plus 23 seconds.
            const auto cost = bench::runChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss",
                                               std::to_string(ranges[i].start), "-to", std::to_string(ranges[i].end),
                                               "-i", source.string(), "-c", "copy",
                                               (ffmpegFolder / ("clip" + std::to_string(i) + ".mp4")).string()});
            // The children run one after another, so the sum includes 20 process starts.
            theirs += cost.wallSeconds;
        }
        // With UseManualTime only this value becomes the iteration's time; the cleanup and the
        // ffmpeg runs stay out of it.
        state.SetIterationTime(ours);
        // Each iteration overwrites the counters, so they show the last one. A wall_ratio of 0.5
        // means the service took half of ffmpeg's time.
        state.counters["ours_wall_s"] = ours;
        state.counters["ffmpeg_wall_s"] = theirs;
        state.counters["wall_ratio"] = ours / theirs;
    }
    // The error_code overload keeps a failed removal from throwing after the measurements are
    // done.
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    g_folder.clear();
}
BENCHMARK(BM_SeparatePassThrough20Moments)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
