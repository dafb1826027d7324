// The audio chapter writer on a one-hour AAC file (one chapter a minute)
// against `ffmpeg -i in.m4a -c copy out.m4a` of the same file, each run in a
// child process of its own so wall time, CPU time and peak RSS are the
// child's. The writer also moves the movie header to the front (a second
// pass over the file) and syncs the file before its rename; the plain copy
// does neither, so the same copy with -movflags +faststart is timed as well
// (faststart_*). Counters: ours, ffmpeg's and the ratios ours / ffmpeg.
//
//   tovrin_audiochapterwriter_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_benchmark_main.h"
#include "bench/support/child_cost.h"
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

const char* const kSelf = "/proc/self/exe";
constexpr int kHourSeconds = 3600;
fs::path g_folder;

const fs::path& workFolder() { return bench::benchFolder(g_folder, "tovrin-chapters-bench"); }

const fs::path& source() {
    static const fs::path path = [] {
        const fs::path file = workFolder() / "hour.m4a";
        if (!fs::exists(file))
            bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(kHourSeconds), "-c:a", "aac",
                            "-b:a", "128k", file.string()});
        return file;
    }();
    return path;
}

int chaptersChild(const std::string& file) {
    std::vector<AudioChapterWriter::Chapter> chapters;
    for (int minute = 0; minute < kHourSeconds / 60; ++minute)
        chapters.push_back({"Part " + std::to_string(minute + 1), minute * 60.0, 60.0});
    AudioChapterWriter::addChapters(chapters, file);
    return 0;
}

void BM_ChapterRewriteOfAnHour(benchmark::State& state) {
    const fs::path in = source();
    for (auto _ : state) {
        const fs::path ours = workFolder() / "ours.m4a";
        const fs::path theirs = workFolder() / "ffmpeg.m4a";
        fs::remove(theirs);
        fs::copy_file(in, ours, fs::copy_options::overwrite_existing);
        const auto ourCost = bench::runChild({kSelf, "--chapters-child", ours.string()});
        if (!WIFEXITED(ourCost.status) || WEXITSTATUS(ourCost.status) != 0) {
            state.SkipWithError("the writer failed");
            return;
        }
        const auto theirCost =
            bench::runChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in.string(), "-c", "copy", theirs.string()});
        const auto fastStartCost = bench::runChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in.string(), "-c",
                                                    "copy", "-movflags", "+faststart", theirs.string()});
        state.SetIterationTime(ourCost.wallSeconds);
        state.counters["ours_wall_s"] = ourCost.wallSeconds;
        state.counters["ffmpeg_wall_s"] = theirCost.wallSeconds;
        state.counters["ours_cpu_s"] = ourCost.cpuSeconds;
        state.counters["ffmpeg_cpu_s"] = theirCost.cpuSeconds;
        state.counters["ours_rss_mb"] = ourCost.peakRssMb;
        state.counters["ffmpeg_rss_mb"] = theirCost.peakRssMb;
        state.counters["wall_ratio"] = ourCost.wallSeconds / theirCost.wallSeconds;
        state.counters["rss_ratio"] = ourCost.peakRssMb / theirCost.peakRssMb;
        state.counters["faststart_wall_s"] = fastStartCost.wallSeconds;
        state.counters["faststart_wall_ratio"] = ourCost.wallSeconds / fastStartCost.wallSeconds;
        state.counters["file_mb"] = static_cast<double>(fs::file_size(in)) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ChapterRewriteOfAnHour)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tovrin::bench::childBenchmarkMain(
        argc, argv, {{"--chapters-child", 3, [](char** argv) { return chaptersChild(argv[2]); }}}, g_folder);
}
