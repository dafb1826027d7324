// 50 generated 12-megapixel JPEG stills (4000 x 3000) spread evenly over a
// generated 10-minute stereo soundtrack, written by exportPicturedMerge and,
// in the same run, by the ffmpeg command line making the same movie (a
// concat list of the stills with their durations, scale and pad to the
// canvas, 30 fps, the soundtrack, libx264 with the same preset at 8 Mb/s,
// a keyframe every 60 frames, High profile, BT.709 tags, AAC 192 kb/s,
// index first). Each render runs in a fresh child process (this executable
// again, or ffmpeg), so wall time, CPU time and peak RSS are the child's
// alone. Counters: frames, ours and ffmpeg's wall, CPU, peak RSS and frames
// per second, and the ratios ours / ffmpeg; the run fails when the two
// files do not hold the same number of frames.
//
//   tovrin_pictured_merge_bench
//   TOVRIN_BENCH_SOUNDTRACK_SECONDS=60 tovrin_pictured_merge_bench   # a shorter soundtrack
//
// Needs ffmpeg on PATH.
#include "bench/support/child_benchmark_main.h"
#include "bench/support/child_cost.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/media_writer.h"
#include "Tovrin/mergerender/mergerender.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>


using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Composition = MediaComposition;

const char* const kSelf = "/proc/self/exe";
constexpr int kStills = 50;

fs::path g_folder;

const fs::path& workFolder() {
    return bench::benchFolder(g_folder, "tovrin-pictured-bench");
}

double soundtrackSeconds() {
    if (const char* text = std::getenv("TOVRIN_BENCH_SOUNDTRACK_SECONDS")) {
        const double seconds = std::atof(text);
        if (seconds > 0) return seconds;
    }
    return 600;
}

using bench::mustRun;
using bench::raceAgainstFfmpeg;



fs::path stillPath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "still%02d.jpg", index + 1);
    return workFolder() / name;
}

fs::path soundtrackPath() {
    return workFolder() / "soundtrack.m4a";
}

void makeMedia() {
    if (!fs::exists(stillPath(kStills - 1)))
        mustRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=4000x3000:r=1:d=" + std::to_string(kStills),
                 "-q:v", "3", (workFolder() / "still%02d.jpg").string()});
    if (!fs::exists(soundtrackPath()))
        mustRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                 "sine=f=440:r=48000:d=" + std::to_string(soundtrackSeconds()), "-ac", "2", "-c:a", "aac", "-b:a", "192k",
                 soundtrackPath().string()});
}

std::vector<std::string> ffmpegMovie(const std::string& outputPath) {
    // The concat demuxer takes each still for its duration; the last is
    // listed again so that its duration holds.
    const auto list = workFolder() / "stills.txt";
    {
        std::ofstream out(list);
        const double each = soundtrackSeconds() / kStills;
        for (int i = 0; i < kStills; ++i) out << "file '" << stillPath(i).string() << "'\nduration " << each << "\n";
        out << "file '" << stillPath(kStills - 1).string() << "'\n";
    }
    return {"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "concat", "-safe", "0", "-i", list.string(), "-i",
            soundtrackPath().string(), "-map", "0:v", "-map", "1:a", "-vf",
            "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,fps=30,format=yuv420p",
            "-c:v", "libx264", "-preset", MediaWriter::kX264Preset, "-profile:v", "high", "-b:v",
            std::to_string(PicturedMergeWriter::kVideoBitRate), "-g", "60", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-colorspace", "bt709", "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-t",
            std::to_string(soundtrackSeconds()), "-movflags", "+faststart", outputPath};
}


int renderChild(const std::string& outputPath) {
    std::vector<Composition::Input> inputs = {Composition::Input::timed({soundtrackPath().string(), {0, soundtrackSeconds()}}, true)};
    for (int i = 0; i < kStills; ++i) inputs.push_back(Composition::Input::still(stillPath(i).string()));
    const Composition composition(inputs, Composition::Output::composed, {}, false, std::nullopt,
                                  Composition::TranscriptPolicy::none, Composition::ChapterPolicy::none);
    std::stop_source stop;
    const Composition prepared = prepareCompositionSources(composition, stop.get_token());
    auto result = prepared.schedule();
    if (std::holds_alternative<Composition::ScheduleFailure>(result)) throw std::runtime_error("the composition was refused");
    const auto& schedule = std::get<Composition::Schedule>(result);
    std::vector<SupercutWindow> windows;
    for (const auto& placement : schedule.placements) windows.push_back({soundtrackPath().string(), *placement.sourceRange});
    exportPicturedMerge(windows, prepared.stillImageURLs(), schedule, outputPath, {}, stop.get_token());
    return 0;
}

void BM_PicturedMerge(benchmark::State& state) {
    makeMedia();
    const auto ours = workFolder() / "ours.mp4";
    const auto theirs = workFolder() / "ffmpeg.mp4";
    raceAgainstFfmpeg(state, {kSelf, "--render-child", workFolder().string(), ours.string()},
                      [&] { return ffmpegMovie(theirs.string()); }, ours, theirs);
}
BENCHMARK(BM_PicturedMerge)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return tovrin::bench::childBenchmarkMain(argc, argv,
                                             {{"--render-child", 4,
                                               [](char** argv) {
                                                   g_folder = argv[2];
                                                   return renderChild(argv[3]);
                                               }}},
                                             g_folder);
}
