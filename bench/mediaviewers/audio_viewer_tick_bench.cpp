// 10,000 progress ticks on a playing audio viewer model whose player stands
// still, beside a plain loop reading the same fields, in one run; then the
// refreshes a paused model makes over the same span. Counters: nanoseconds
// per tick and per plain read, their ratio, the notifications the ticks
// sent (0 expected) and the ticks a paused model took (0 expected: its
// timer does not run).
#include "Tovrin/mediaviewers/audio_viewer_state.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/scripted_audio_player.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tovrin;

namespace {

constexpr int kTicks = 10'000;

void BM_UnchangedTicksBesidePlainReads(benchmark::State& state) {
    test::ScriptedAudioBench bench;
    AudioViewerState audio(bench.services());
    FileItem item;
    item.id = item.url = "/media/Talk.m4a";
    item.mediaKind = MediaKind::audio;
    audio.load(item);
    bench.completeOpen(600);
    audio.seek(42.25);
    audio.play();
    long notifications = 0;
    QObject::connect(&audio, &ObservableObject::changed, [&](PropertyId) { ++notifications; });
    test::ScriptedAudioPlayer& player = *bench.lastPlayer();

    double tickSeconds = 0, plainSeconds = 0, sink = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) bench.fireTimer();
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) {
            // What one tick reads: the player's position, length and state, the range state.
            sink += player.currentTime() + player.duration() + double(player.isPlaying()) + audio.currentTime() +
                    audio.duration() + double(audio.isPlayingMoments()) + double(audio.isPreviewingSelection());
            benchmark::DoNotOptimize(sink);
        }
        const auto t2 = std::chrono::steady_clock::now();
        tickSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Paused: the same span of timer firings reaches nothing.
    audio.pause();
    const int before = bench.ticksDelivered;
    for (int i = 0; i < kTicks; ++i) bench.fireTimer();
    const double runs = double(state.iterations()) * kTicks;
    state.counters["tickNs"] = tickSeconds / runs * 1e9;
    state.counters["plainReadNs"] = plainSeconds / runs * 1e9;
    state.counters["ratio"] = plainSeconds > 0 ? tickSeconds / plainSeconds : 0;
    state.counters["notifications"] = double(notifications);
    state.counters["pausedRefreshes"] = double(bench.ticksDelivered - before);
}

BENCHMARK(BM_UnchangedTicksBesidePlainReads)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
