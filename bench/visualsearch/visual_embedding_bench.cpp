// Visual Search's picture work against its baselines, in the same run:
// - images embedded per second (decode, preparation and the image tower)
//   on the test towers and on the installed model when there is one, against
//   the tower's bare forward on a prepared tensor, both through the runner
//   and straight through torch in Python;
// - a JPEG decoded to at most 1024 pixels against a full decode then a scale;
// - one frame at 10 s against `ffmpeg -ss 10 -i f -frames:v 1 out.png`.

#include "Tovrin/torchscript/torchscript_runtime.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_image_input.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "tests/Tovrin/visualsearch/tinyclip_model_folder.h"
#include "bench/support/photo_scene.h"
#include "tests/support/tool_runner.h"

#include <QImageReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times picture embedding, its preparation, JPEG decoding and video frame extraction, each beside
// a plainer way of doing the same work. The inputs are generated once, on first use, by a Python
// script, a drawn scene and ffmpeg, and the benchmarks share them. Embedding goes through one
// routine for both the test towers and an installed model, which also times the bare forward here
// and in Python so that ratios can be reported. A helper command that fails ends the whole
// process.
const char* python() {
    const char* chosen = std::getenv("TOVRIN_TORCH_PYTHON");
    return chosen && *chosen ? chosen : "/usr/bin/python3";
}

std::string script() { return std::string(TOVRIN_SOURCE_DIR) + "/tests/support/tinyclip/make_tinyclip_towers.py"; }

// Returns what the command writes to standard output; its error output is not captured. pclose
// waits for the command to end, and a non-zero status aborts, so callers can rely on complete
// output. Arguments with spaces need shellQuote, because a shell parses the string.
std::string run(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) std::abort();
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0) std::abort();
    return out;
}

// Sorts its own copy and takes the sample at the truncated rank, without interpolating. With 20
// samples and p = 0.5 the rank is 9.5, so index 9 is returned, the lower of the middle two. There
// must be at least one sample, as size() - 1 would wrap around on an empty list.
double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

struct Scratch {
    // Declared first because the paths below are built from it, and members are initialised in
    // declaration order.
    test::TempFolder folder;
    fs::path towers = folder / "towers";
    fs::path jpeg = folder / "photo.jpg";
    fs::path video = folder / "video.mp4";
    Scratch() {
        run(test::shellQuote(python()) + " " + test::shellQuote(script()) + " write " + test::shellQuote(towers.string()));
        bench::photoScene(4032, 3024).save(QString::fromStdString(jpeg.string()), "JPEG", 90);
        // 20 seconds at 30 frames make 600 frames, with keyframes at most 120 apart. The frame at
        // 10 s is number 300; with keyframes at 240 and 360 a decoder has to start at 240 and work
        // through 60 frames, so seeking is truly exercised.
        run("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 "
            "-c:v libx264 -preset veryfast -g 120 -pix_fmt yuv420p " + test::shellQuote(video.string()));
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// decode + preparation + image tower, then the bare forward of the same tower
// on a prepared tensor through the runner, and Python's.
void measureImages(benchmark::State& state, const TinyCLIPResourceSet& resources, const fs::path& picture) {
    TinyCLIPEmbeddingProvider provider(resources);
    provider.embedImage(picture);  // the load is not what is measured
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(provider.embedImage(picture));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The registrations use manual time, so this value in seconds is what the benchmark
        // reports. The same sample is kept in milliseconds for the median.
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
    }
    state.SetItemsProcessed(state.iterations());  // items/s = images/s

    const auto module = torchScriptRuntime().load(test::readBytes(resources.imageModelURL));
    const TorchScriptTensor input = tinyCLIPInputTensor(*tinyCLIPInputBitmap(*decodeOrientedImage(picture)),
                                                        provider.manifest().mean, provider.manifest().deviation);
    // An untimed first pass, so one-off start-up work in the module does not count against the
    // bare forward.
    module->forwardOutputs({input});
    std::vector<double> bare;
    // Takes as many samples as the embedding loop did, but at least 20, so a slow model with 5
    // iterations still gets a usable median.
    for (int i = 0; i < std::max<int>(20, int(ms.size())); ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(module->forwardOutputs({input}));
        bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The script prints JSON, from which only p50_ms is read. It is given the same model file as
    // the runner, so the two forward times compare like with like.
    const Json direct = Json::parse(run(test::shellQuote(python()) + " " + test::shellQuote(script()) + " time image " +
                                        test::shellQuote(resources.imageModelURL.string()) + " 50"));
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["runner_forward_p50_ms"] = percentile(bare, 0.5);
    state.counters["torch_forward_p50_ms"] = direct["p50_ms"].get<double>();
    // The share added by decoding and preparation: medians of 30 ms and 24 ms give 1.25, and 1
    // would mean they cost nothing.
    state.counters["ratio_to_runner_forward"] = percentile(ms, 0.5) / percentile(bare, 0.5);
    state.counters["ratio_to_torch_forward"] = percentile(ms, 0.5) / direct["p50_ms"].get<double>();
}

void BM_EmbedImage_TestTowers(benchmark::State& state) {
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static keeps the model folder from being set up each time.
    static test::TinyCLIPModelFolder model(scratch().towers);
    measureImages(state, model.resources(), scratch().jpeg);
}
BENCHMARK(BM_EmbedImage_TestTowers)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_EmbedImage_InstalledModel(benchmark::State& state) {
    std::optional<TinyCLIPResourceSet> resources;
    try {
        resources = TinyCLIPResourceSet::locateDefault(TinyCLIPResourceSet::preferredFolder());
        // Constructing a provider is the test of whether the located files are usable. It is
        // discarded at the end of the block, and measureImages makes its own.
        TinyCLIPEmbeddingProvider check(resources);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("skipped: no usable model installed: ") + e.what()).c_str());
        // SkipWithError only marks the run, so the return is needed to avoid dereferencing an
        // empty optional below.
        return;
    }
    measureImages(state, *resources, scratch().jpeg);
}
BENCHMARK(BM_EmbedImage_InstalledModel)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The preparation alone, on the decoded picture: bitmap and normalised tensor.
void BM_PrepareInput(benchmark::State& state) {
    // Decoded before the loop, so the timing covers only the bitmap and the tensor.
    const QImage picture = *decodeOrientedImage(scratch().jpeg);
    const std::array<float, 3> mean{0.48145466f, 0.4578275f, 0.40821073f};
    const std::array<float, 3> deviation{0.26862954f, 0.26130258f, 0.27577711f};
    for (auto _ : state) benchmark::DoNotOptimize(tinyCLIPInputTensor(*tinyCLIPInputBitmap(picture), mean, deviation));
}
BENCHMARK(BM_PrepareInput)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_Oriented1024(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decodeOrientedImage(scratch().jpeg));
}
BENCHMARK(BM_JpegDecode_Oriented1024)->Unit(benchmark::kMillisecond);

// The baseline: the whole picture decoded, then scaled down the same way.
void BM_JpegDecode_FullThenScale(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(scratch().jpeg.string()));
        // Applies the orientation stored in the file, so the baseline also yields an upright
        // picture.
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        // The full 4032 x 3024 pixels are decoded before this reduces them to 1024 x 768, the
        // aspect ratio being kept.
        benchmark::DoNotOptimize(full.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_JpegDecode_FullThenScale)->Unit(benchmark::kMillisecond);

void BM_Frame_At10s_Generator(benchmark::State& state) {
    VisualThumbnailGenerator generator;
    for (auto _ : state) benchmark::DoNotOptimize(generator.frame(scratch().video, 10, true, {}));
}
BENCHMARK(BM_Frame_At10s_Generator)->Unit(benchmark::kMillisecond);

void BM_Frame_At10s_FfmpegTool(benchmark::State& state) {
    const std::string out = (scratch().folder / "frame.png").string();
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -ss 10 -i " +
                                test::shellQuote(scratch().video.string()) + " -frames:v 1 " + test::shellQuote(out);
    // Each iteration includes starting a shell and an ffmpeg process and writing the PNG, which -y
    // lets it overwrite. The work happens in a child process, so the wall time is the figure to
    // read, not the CPU time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_Frame_At10s_FfmpegTool)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
