// Timeline thumbnails, ratios in one run:
//   - warming: frames per second of one engine warming all 240 buckets of a
//     generated 10-minute 1280x720 H.264 file (testsrc2, a key frame every
//     250 frames) into an empty cache folder, beside
//     `ffmpeg -ss T -i F -frames:v 1 -vf scale=320:-2 -y out.jpg` for the
//     same 240 times, one after the other (the engine decodes one chunk at a
//     time too);
//   - hover from disk: the engine's answer for a stored bucket (key, open,
//     JPEG decode) beside a plain QImage::load of the same file.
// Counters: frames per second and the ratios ours / ffmpeg and plain / ours.
//
//   tovrin_timeline_thumbnail_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_cost.h"
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "Tovrin/thumbnails/timeline_thumbnail_engine.h"

#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <future>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;
constexpr double kTrackWidth = 1920;  // 240 buckets

const fs::path& source() {
    static const fs::path file = [] {
        const auto& folder = bench::benchFolder(g_folder, "tovrin-timeline-thumbnail-bench");
        const auto made = folder / "ten-minutes.mp4";
        if (!fs::exists(made))
            bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1280x720:rate=25", "-t", "600", "-c:v", "libx264", "-preset", "ultrafast",
                            "-g", "250", "-pix_fmt", "yuv420p", made.string()});
        return made;
    }();
    return file;
}

TimelineThumbnailEngine::Options optionsIn(const fs::path& caches) {
    TimelineThumbnailEngine::Options options;
    options.cachesFolder = caches;
    return options;
}

void BM_TimelineWarming(benchmark::State& state) {
    const fs::path& file = source();
    const std::int64_t n = bucketCount(600, kTrackWidth);
    int iteration = 0;
    for (auto _ : state) {
        const fs::path caches = g_folder / ("warm" + std::to_string(iteration++));
        fs::remove_all(caches);
        auto options = optionsIn(caches);
        std::promise<TimelineThumbnailEngine::WarmingReport> ended;
        options.warmingEnded = [&ended](const TimelineThumbnailEngine::WarmingReport& r) {
            if (r.completed) ended.set_value(r);
        };
        QElapsedTimer clock;
        clock.start();
        TimelineThumbnailEngine engine(std::move(options));
        engine.prepare(file, 600, kTrackWidth);
        const auto report = ended.get_future().get();
        const double oursSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (report.stored != n) {
            state.SkipWithError("a bucket did not warm");
            return;
        }

        const fs::path out = g_folder / "ffmpeg.jpg";
        clock.restart();
        for (std::int64_t k = 0; k < n; ++k)
            bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(bucketTime(k, n, 600)), "-i",
                            file.string(), "-frames:v", "1", "-vf", "scale=320:-2", "-y", out.string()});
        const double ffmpegSeconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(oursSeconds);
        state.counters["ours_fps"] = double(n) / oursSeconds;
        state.counters["ffmpeg_fps"] = double(n) / ffmpegSeconds;
        state.counters["ours_over_ffmpeg"] = ffmpegSeconds / oursSeconds;
    }
}
BENCHMARK(BM_TimelineWarming)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TimelineHoverFromDisk(benchmark::State& state) {
    const fs::path& file = source();
    const fs::path caches = g_folder / "hover";
    TimelineThumbnailEngine engine(optionsIn(caches));
    engine.setWarmingAllowed(false);
    const TimelineThumbnailRequest request(file, 600, kTrackWidth, 300);
    const auto ask = [&] {
        std::promise<std::optional<TimelineThumbnailDelivery>> answered;
        engine.thumbnail(request, [&](std::optional<TimelineThumbnailDelivery> d) { answered.set_value(std::move(d)); });
        return answered.get_future().get();
    };
    const auto first = ask();  // decodes and stores
    if (!first) {
        state.SkipWithError("no frame");
        return;
    }
    const QString stored =
        QString::fromStdString(TimelineThumbnailDiskCache(engine.statistics().cacheDirectory).fileFor(first->cacheKey)->string());
    constexpr int kHovers = 200;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kHovers; ++i)
            if (const auto d = ask(); !d || d->source != TimelineThumbnailDelivery::Source::disk) {
                state.SkipWithError("not from disk");
                return;
            }
        const double oursSeconds = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        for (int i = 0; i < kHovers; ++i) {
            QImage plain;
            if (!plain.load(stored)) {
                state.SkipWithError("unreadable");
                return;
            }
        }
        const double plainSeconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(oursSeconds / kHovers);
        state.counters["ours_us"] = oursSeconds / kHovers * 1e6;
        state.counters["plain_load_us"] = plainSeconds / kHovers * 1e6;
        state.counters["plain_over_ours"] = plainSeconds / oursSeconds;
    }
}
BENCHMARK(BM_TimelineHoverFromDisk)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
