// A 10-window supercut cut from three generated 60 s 1080p30 files (H.264
// with a 300-frame GOP, AAC; one at 44.1 kHz) onto a 1920 x 1080 canvas,
// rendered by SequentialMergeRenderer::render and, in the same run, by the
// ffmpeg command line cutting and concatenating the same ranges with the
// same encoder settings. Each render runs in a fresh child process (this
// executable again, or ffmpeg), so wall time, CPU time (user + system) and
// peak RSS are the child's alone. Counters: ours and ffmpeg's wall, CPU and
// peak RSS, output frames per second, and the ratios ours / ffmpeg; the run
// fails when the two files do not hold the same number of frames. A second,
// untimed render prints its stage timings.
//
// BM_StillImageDecode decodes a generated 40-megapixel JPEG upright for a
// 1920 x 1080 canvas (shrink-on-load) against a full-size libvips decode to
// 8-bit sRGB, each in a child process; idleRssMb is what such a child holds
// before it decodes anything.
//
//   tovrin_mergerender_bench                      # both
//   tovrin_mergerender_bench --benchmark_filter=Still
//
// Needs ffmpeg on PATH.
#include "bench/support/child_benchmark_main.h"
#include "bench/support/child_cost.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/media_writer.h"
#include "Tovrin/mergerender/mergerender.h"

#include <benchmark/benchmark.h>
// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>


using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Renderer = SequentialMergeRenderer;

const char* const kSelf = "/proc/self/exe";

// The generated media; children are told where it is.
fs::path g_folder;

const fs::path& workFolder() {
    return bench::benchFolder(g_folder, "tovrin-mergerender-bench");
}

using bench::ChildCost;
using bench::mustRun;
using bench::runChild;
using bench::raceAgainstFfmpeg;



// ---- sources and windows ----------------------------------------------------

struct SourceRecipe {
    const char* name;
    const char* picture;  // a lavfi source, 1920x1080 at 30 fps, 60 s
    int sampleRate;
    int tone;
};

const SourceRecipe kSources[] = {
    {"a.mp4", "testsrc2=s=1920x1080:r=30:d=60", 48000, 440},
    {"b.mp4", "testsrc=s=1920x1080:r=30:d=60", 44100, 620},
    {"c.mp4", "testsrc2=s=1920x1080:r=30:d=60,noise=alls=12:allf=t", 48000, 880},
};

struct Window {
    int source;
    double start;
    double end;
};

// Starts inside GOPs (every 10 s), 30 s in all.
const Window kWindows[] = {
    {0, 3.5, 6.5},   {1, 12, 15},    {2, 41.5, 44.5}, {0, 25, 28},     {1, 53.5, 56.5},
    {2, 7, 10},      {0, 47.5, 50.5}, {1, 31, 34},    {2, 19.5, 22.5}, {0, 56, 59},
};

fs::path sourcePath(int index) {
    return workFolder() / kSources[index].name;
}

void makeSources() {
    for (int i = 0; i < 3; ++i) {
        if (fs::exists(sourcePath(i))) continue;
        const auto& recipe = kSources[i];
        const std::string tone = "sine=f=" + std::to_string(recipe.tone) + ":r=" + std::to_string(recipe.sampleRate) + ":d=60";
        mustRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", recipe.picture, "-f", "lavfi", "-i", tone,
                 "-ac", "2", "-c:v", "libx264", "-preset", "veryfast", "-g", "300", "-keyint_min", "300", "-sc_threshold", "0",
                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", sourcePath(i).string()});
    }
}

Renderer::Request supercutRequest(const std::string& outputPath) {
    Renderer::Request request;
    for (const auto& window : kWindows)
        request.entries.push_back({sourcePath(window.source).string(), ClipRange{window.start, window.end}, window.end - window.start});
    request.fileType = MediaFileType::mp4;
    request.outputPath = outputPath;
    request.canvas = {1920, 1080};
    return request;
}

std::vector<std::string> ffmpegSupercut(const std::string& outputPath) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-v", "error"};
    std::string graph;
    std::string joined;
    int index = 0;
    for (const auto& window : kWindows) {
        args.insert(args.end(), {"-ss", std::to_string(window.start), "-t", std::to_string(window.end - window.start), "-i",
                                 sourcePath(window.source).string()});
        const auto n = std::to_string(index++);
        graph += "[" + n + ":v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,fps=30,"
                 "format=yuv420p[v" + n + "];[" + n + ":a]aresample=48000[a" + n + "];";
        joined += "[v" + n + "][a" + n + "]";
    }
    graph += joined + "concat=n=" + std::to_string(index) + ":v=1:a=1[v][a]";
    const auto bitRate = std::to_string(Renderer::videoBitRate(1920, 1080));
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset",
                             MediaWriter::kX264Preset, "-profile:v", "high", "-b:v", bitRate, "-g", "60", "-r", "30",
                             "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
                             "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags", "+faststart", outputPath});
    return args;
}


// ---- children -----------------------------------------------------------------

int renderChild(const std::string& outputPath, bool printStages) {
    auto request = supercutRequest(outputPath);
    Renderer::Diagnostics diagnostics;
    if (printStages) request.diagnostics = &diagnostics;
    std::stop_source stop;
    Renderer::render(request, stop.get_token());
    if (!printStages) return 0;
    std::vector<Renderer::Diagnostics::Entry> entries;
    for (const auto& [key, entry] : diagnostics.entries()) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::pair(a.window, a.stage) < std::pair(b.window, b.stage); });
    std::printf("%-16s %6s %10s %8s\n", "stage", "window", "seconds", "calls");
    for (const auto& entry : entries)
        std::printf("%-16s %6lld %10.4f %8lld\n", json::enumRaw(entry.stage, kMergeRenderStageNames),
                    static_cast<long long>(entry.window), entry.seconds, static_cast<long long>(entry.calls));
    return 0;
}

fs::path bigJpeg() {
    const auto path = workFolder() / "forty-megapixels.jpg";
    if (!fs::exists(path))
        mustRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=7744x5168:r=1", "-frames:v", "1",
                 "-q:v", "3", path.string()});
    return path;
}

int stillChild(const std::string& path, bool fullSize) {
    if (!fullSize) {
        const auto image = CompositionImageSource::image(path, 1920, 1080);
        return image.rgb.empty() ? 1 : 0;
    }
    if (VIPS_INIT("tovrin_mergerender_bench")) return 1;
    auto image = vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL))
                     .autorot()
                     .colourspace(VIPS_INTERPRETATION_sRGB)
                     .cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    const bool empty = size == 0;
    g_free(pixels);
    return empty ? 1 : 0;
}

// ---- benchmarks -----------------------------------------------------------------

void BM_Supercut(benchmark::State& state) {
    makeSources();
    const auto ours = workFolder() / "ours.mp4";
    const auto theirs = workFolder() / "ffmpeg.mp4";
    if (!raceAgainstFfmpeg(state, {kSelf, "--render-child", workFolder().string(), ours.string(), "0"},
                           [&] { return ffmpegSupercut(theirs.string()); }, ours, theirs))
        return;

    // The stage timings of a second, untimed render.
    fs::remove(ours);
    std::cout << "Stage timings of a second render:" << std::endl;
    runChild({kSelf, "--render-child", workFolder().string(), ours.string(), "1"}, false);
}
BENCHMARK(BM_Supercut)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_StillImageDecode(benchmark::State& state) {
    const auto path = bigJpeg();
    ChildCost limited, full;
    const ChildCost idle = runChild({kSelf, "--idle-child"});
    for (auto _ : state) {
        limited = runChild({kSelf, "--still-child", path.string(), "limit"});
        full = runChild({kSelf, "--still-child", path.string(), "full"});
        state.SetIterationTime(limited.wallSeconds);
    }
    if (limited.status != 0 || full.status != 0) {
        state.SkipWithError("a decode failed");
        return;
    }
    state.counters["limitWallS"] = limited.wallSeconds;
    state.counters["fullWallS"] = full.wallSeconds;
    state.counters["wallRatio"] = limited.wallSeconds / full.wallSeconds;
    // What this executable holds doing nothing; both decodes include it.
    state.counters["idleRssMb"] = idle.peakRssMb;
    state.counters["limitRssMb"] = limited.peakRssMb;
    state.counters["fullRssMb"] = full.peakRssMb;
    state.counters["rssRatio"] = limited.peakRssMb / full.peakRssMb;
}
BENCHMARK(BM_StillImageDecode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tovrin::bench::childBenchmarkMain(
        argc, argv,
        {{"--idle-child", 2, [](char**) { return 0; }},
         {"--render-child", 5,
          [](char** argv) {
              g_folder = argv[2];
              return renderChild(argv[3], std::string(argv[4]) == "1");
          }},
         {"--still-child", 4, [](char** argv) { return stillChild(argv[2], std::string(argv[3]) == "full"); }}},
        g_folder);
}
