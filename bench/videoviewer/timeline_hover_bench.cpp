// 10,000 hover events inside one timeline bucket through the viewer's view
// state, beside the same number of plain TimelineThumbnailRequest
// constructions: the hover path builds one request per event and asks the
// thumbnail source nothing after the first. Counters: the two times, their
// ratio and the source calls after the first event (0 expected).
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

class CountingPreviews final : public TimelinePreviewSource {
public:
    std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest&) override {
        ++calls;
        return std::nullopt;
    }
    void thumbnail(const TimelineThumbnailRequest&, Done) override { ++calls; }
    void updateContext(const std::optional<std::filesystem::path>&, bool, double, double) override { ++calls; }
    std::int64_t calls = 0;
};

constexpr int kEvents = 10'000;
constexpr double kDuration = 600;
constexpr double kTrackWidth = 960;  // 120 buckets, about 5 s each

void BM_HoverInsideOneBucketAgainstPlainRequests(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::filesystem::path url = "/Movies/Harbour walk.mp4";
    const VideoTimelineFacts facts{url, kDuration, false, false};
    double hoverSeconds = 0, plainSeconds = 0;
    std::int64_t callsAfterFirst = 0;
    for (auto _ : state) {
        CountingPreviews previews;
        VideoViewerViewState view(previews);
        // Bucket 6 spans about 27.7 s to 32.8 s; the pointer wanders inside it.
        const auto hoverStart = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            const double seconds = 28 + 4.0 * i / kEvents;
            view.handleTimelineHover(TimelineHover{seconds, seconds * kTrackWidth / kDuration, kTrackWidth}, facts);
        }
        const auto hoverEnd = Clock::now();
        callsAfterFirst += previews.calls - 2;  // the first event: cached look-up and the task

        std::int64_t sink = 0;
        const auto plainStart = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            const double seconds = 28 + 4.0 * i / kEvents;
            const TimelineThumbnailRequest r(url, kDuration, kTrackWidth, seconds);
            sink += r.bucketIndex;
        }
        const auto plainEnd = Clock::now();
        benchmark::DoNotOptimize(sink);
        hoverSeconds += std::chrono::duration<double>(hoverEnd - hoverStart).count();
        plainSeconds += std::chrono::duration<double>(plainEnd - plainStart).count();
        state.SetIterationTime(std::chrono::duration<double>(hoverEnd - hoverStart).count());
    }
    const double runs = double(state.iterations());
    state.counters["hover_us"] = hoverSeconds / runs * 1e6;
    state.counters["plain_requests_us"] = plainSeconds / runs * 1e6;
    state.counters["ratio"] = plainSeconds > 0 ? hoverSeconds / plainSeconds : 0;
    state.counters["source_calls_after_first"] = double(callsAfterFirst);
}
BENCHMARK(BM_HoverInsideOneBucketAgainstPlainRequests)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
