// The inherited transcript of one window over a source of 10,000 segments
// (all taken), against copying the same segment vector: what clipping,
// renumbering, the joined text and the document cost over the copy the
// result needs anyway. ratio_to_copy is the time of one slice over the time
// of one copy, both measured in the same run.
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

constexpr int kSegments = 10000;

const TranscriptDocument& source() {
    static const TranscriptDocument document = [] {
        TranscriptDocument d;
        d.engine = "pocketsphinx";
        d.sourceURL = "/media/Interview.mov";
        d.languageCode = "en";
        d.durationSeconds = kSegments * 2.0;
        d.assetID = "ASSET";
        for (int i = 0; i < kSegments; ++i)
            d.segments.push_back({i, i * 2.0, 1.8, 0.9f, "segment number " + std::to_string(i) + " of the talk"});
        return d;
    }();
    return document;
}

void BM_InheritedTranscriptOverCopy(benchmark::State& state) {
    const std::vector<SupercutSidecarWindow> windows = {
        SupercutSidecarWindow::singleClip("/media/Interview.mov", source(), {0, kSegments * 2.0}, kSegments * 2.0)};
    ClipExportOptions options;
    using Clock = std::chrono::steady_clock;
    Clock::duration sliced{}, copied{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto document = TranscriptClipSlicer::inheritedTranscript(windows, "/out/Interview [00.00-5.33.20].mp4", options);
        benchmark::DoNotOptimize(document.segments.data());
        const auto middle = Clock::now();
        auto copy = source().segments;
        benchmark::DoNotOptimize(copy.data());
        const auto end = Clock::now();
        sliced += middle - start;
        copied += end - middle;
    }
    state.counters["ratio_to_copy"] = copied.count() > 0 ? double(sliced.count()) / double(copied.count()) : 0;
    state.counters["slices_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InheritedTranscriptOverCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
