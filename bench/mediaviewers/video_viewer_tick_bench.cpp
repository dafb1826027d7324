// 10,000 periodic ticks on a loaded video viewer model whose position does
// not change (the player paused), beside a plain loop reading the same
// fields, in one run. Counters: nanoseconds per tick and per plain read,
// their ratio, the notifications the ticks sent (0 expected) and the heap
// allocations per tick (the queued delivery's event is Qt's own).
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/scripted_video_player.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace tovrin;

namespace {

constexpr int kTicks = 10'000;

void BM_UnchangedTicksBesidePlainReads(benchmark::State& state) {
    test::TempFolder folder;
    const auto path = folder.path() / "Talk.mov";
    std::ofstream(path) << "a video";
    test::FakeClock clock;
    VideoViewerState::Services services;
    auto scripted = std::make_unique<test::ScriptedVideoPlayer>();
    test::ScriptedVideoPlayer& player = *scripted;
    services.player = std::move(scripted);
    services.loadingIndicatorTimer = clock.delays();
    VideoViewerState video(std::make_shared<VisualViewerPresentationMemory>(),
                           std::make_shared<VideoPlaybackProgressStore>(), {}, std::move(services));
    player.setNextItemFacts(600, PixelSize{1920, 1080});
    FileItem item;
    item.id = item.url = path;
    item.mediaKind = MediaKind::video;
    video.load(item);
    player.makeReady();
    test::settle();
    player.deliverTick(42.25);
    test::settle();
    long notifications = 0;
    QObject::connect(&video, &ObservableObject::changed, [&](PropertyId) { ++notifications; });

    double tickSeconds = 0, plainSeconds = 0;
    long allocations = 0;
    double sink = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) {
            player.deliverTick(42.25);
            QCoreApplication::sendPostedEvents(nullptr, 0);
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocations += g_allocations.load() - before;
        for (int i = 0; i < kTicks; ++i) {
            // What one tick reads: the item's duration, the seek in flight, the position, the range state, the second.
            sink += player.itemDuration() + video.duration() + video.currentTime() +
                    double(video.pendingTimelineSeek().has_value()) + double(video.isPlayingMoments()) +
                    double(video.lastRecordedWholeSecond().value_or(0));
            benchmark::DoNotOptimize(sink);
        }
        const auto t2 = std::chrono::steady_clock::now();
        tickSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double runs = double(state.iterations()) * kTicks;
    state.counters["tickNs"] = tickSeconds / runs * 1e9;
    state.counters["plainReadNs"] = plainSeconds / runs * 1e9;
    state.counters["ratio"] = plainSeconds > 0 ? tickSeconds / plainSeconds : 0;
    state.counters["notifications"] = double(notifications);
    state.counters["allocationsPerTick"] = double(allocations) / runs;
}

BENCHMARK(BM_UnchangedTicksBesidePlainReads)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
