// Clip export against the ffmpeg command line on one generated 1280 x 720
// movie (H.264 with a keyframe every 250 frames, AAC), each run in a child
// process of its own so wall time, CPU time and peak RSS are the child's:
//   - PassThrough: a 60 s range cut losslessly by the worker, against
//     `ffmpeg -ss S -to E -i F -c copy` of the same range;
//   - Reencode: a 20 s range re-encoded by the worker (mode webPlayback, at
//     the source's size), against `ffmpeg -c:v libx264 -preset veryfast
//     -c:a aac` at the same size; counters in frames per second.
// Counters: ours, ffmpeg's and the ratios ours / ffmpeg.
//
//   tovrin_clipexportworker_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_benchmark_main.h"
#include "bench/support/child_cost.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/mergerender/media_writer.h"

#include <benchmark/benchmark.h>

#include <stop_token>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

const char* const kSelf = "/proc/self/exe";
fs::path g_folder;

const fs::path& workFolder() {
    return bench::benchFolder(g_folder, "tovrin-clipexport-bench");
}

const fs::path& source() {
    static const fs::path path = [] {
        const fs::path file = workFolder() / "source.mp4";
        if (!fs::exists(file))
            bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1280x720:rate=30:duration=150", "-f", "lavfi", "-i", "sine=duration=150", "-c:v",
                            "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
        return file;
    }();
    return path;
}

int exportChild(const std::string& mode, const std::string& in, const std::string& out, double start, double end) {
    const ClipExportWorker worker = ClipExportWorker::production();
    worker.exportRange(in, {start, end}, mode == "fast" ? ClipExportMode::original : ClipExportMode::webPlayback,
                       ClipExportOutputContainer::mp4(), true, out, std::stop_token{});
    return 0;
}

void report(benchmark::State& state, const bench::ChildCost& ours, const bench::ChildCost& theirs, double frames) {
    state.counters["ours_wall_s"] = ours.wallSeconds;
    state.counters["ffmpeg_wall_s"] = theirs.wallSeconds;
    state.counters["ours_cpu_s"] = ours.cpuSeconds;
    state.counters["ffmpeg_cpu_s"] = theirs.cpuSeconds;
    state.counters["ours_rss_mb"] = ours.peakRssMb;
    state.counters["ffmpeg_rss_mb"] = theirs.peakRssMb;
    state.counters["wall_ratio"] = ours.wallSeconds / theirs.wallSeconds;
    if (frames > 0) {
        state.counters["ours_fps"] = frames / ours.wallSeconds;
        state.counters["ffmpeg_fps"] = frames / theirs.wallSeconds;
        state.counters["fps_ratio"] = theirs.wallSeconds / ours.wallSeconds;
    }
}

void run(benchmark::State& state, const std::string& mode, double start, double end, const std::vector<std::string>& ffmpegCodecs) {
    const fs::path in = source();
    for (auto _ : state) {
        const fs::path ours = workFolder() / ("ours-" + mode + ".mp4");
        const fs::path theirs = workFolder() / ("ffmpeg-" + mode + ".mp4");
        fs::remove(ours);
        fs::remove(theirs);
        const auto ourCost = bench::runChild({kSelf, "--export-child", mode, in.string(), ours.string(), std::to_string(start),
                                              std::to_string(end)});
        if (!WIFEXITED(ourCost.status) || WEXITSTATUS(ourCost.status) != 0) {
            state.SkipWithError("the worker failed");
            return;
        }
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(start), "-to",
                                      std::to_string(end), "-i", in.string()};
        args.insert(args.end(), ffmpegCodecs.begin(), ffmpegCodecs.end());
        args.push_back(theirs.string());
        const auto theirCost = bench::runChild(args);
        state.SetIterationTime(ourCost.wallSeconds);
        report(state, ourCost, theirCost, mode == "fast" ? 0 : static_cast<double>(bench::videoFrames(ours)));
        state.counters["ours_frames"] = static_cast<double>(bench::videoFrames(ours));
        state.counters["ffmpeg_frames"] = static_cast<double>(bench::videoFrames(theirs));
    }
}

void BM_PassThrough60s(benchmark::State& state) {
    run(state, "fast", 30, 90, {"-c", "copy"});
}
BENCHMARK(BM_PassThrough60s)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Reencode20s(benchmark::State& state) {
    run(state, "webPlayback", 30, 50,
        {"-c:v", "libx264", "-preset", MediaWriter::kX264Preset, "-g", "60", "-c:a", "aac", "-b:a", "192k"});
}
BENCHMARK(BM_Reencode20s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return tovrin::bench::childBenchmarkMain(argc, argv,
                                             {{"--export-child", 7,
                                               [](char** argv) {
                                                   return exportChild(argv[2], argv[3], argv[4], std::stod(argv[5]),
                                                                      std::stod(argv[6]));
                                               }}},
                                             g_folder);
}
