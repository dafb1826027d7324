// The thumbnail service against its baselines, each in the same run:
// - 10^6 cachedThumbnail lookups against a full final cache (600 entries),
//   beside a plain std::unordered_map<std::string, QImage> lookup of the same
//   names (the service also builds each name from its key);
// - grid thumbnails per second over 1,000 JPEGs made here, through one
//   service (its four generator threads) and through the picture generator
//   on one thread, beside QImageReader decoding the same files at full size;
// - grid thumbnails per second over 50 short H.264 files, through one
//   service and through the frame generator on one thread, beside
//   `ffmpeg -ss T -i F -frames:v 1 -vf scale=480:-2 -y out.png` on the same
//   files and times.

#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/thumbnails/thumbnail_generators.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "bench/support/photo_scene.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImageReader>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The date is a fixed base plus the given seconds, so 1 gives the base plus one second. The cast
// is needed because a duration held in doubles does not convert implicitly to the clock's integer
// ticks; what is finer than a tick is cut off.
FileItem itemFor(const fs::path& file, double modified) {
    FileItem item = FileItem::placeholder(file, file.filename().string(), false, MediaKind::other, false, std::nullopt);
    item.modifiedDate = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200)) +
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(modified));
    return item;
}

// All input files are made in the constructor. The folder is declared first because the path lists
// are filled from it and members are built in that order.
struct Fixtures {
    test::TempFolder folder;
    std::vector<fs::path> jpegs;
    std::vector<fs::path> videos;
    Fixtures() {
        fs::create_directory(folder / "photos");
        for (int i = 0; i < 1000; ++i) {
            jpegs.push_back(folder / "photos" / ("IMG_" + std::to_string(1000 + i) + ".jpg"));
            bench::photoScene(1600, 1200, i).save(QString::fromStdString(jpegs.back().string()), "JPEG", 85);
        }
        fs::create_directory(folder / "videos");
        for (int i = 0; i < 50; ++i) {
            videos.push_back(folder / "videos" / ("clip" + std::to_string(i) + ".mp4"));
            // The command goes through a shell, so the path is quoted. The hue turns 7 degrees per
            // clip, from 0 to 343 for the last, so no two clips get the same angle. Each has 90
            // frames, with a key frame at least every 30.
            const std::string command =
                "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=3 "
                "-vf hue=h=" + std::to_string(i * 7) + " -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p " +
                test::shellQuote(videos.back().string());
            // There is no benchmark state here to report an error to, so a failed encode ends the
            // process.
            if (std::system(command.c_str()) != 0) std::abort();
        }
    }
};

// Made on the first call and then shared by both grid benchmarks. A run filtered to the lookups
// alone makes no files. The callers ask for it before any clock starts, so the encoding is never
// timed.
Fixtures& fixtures() {
    static Fixtures made;
    return made;
}

// Every file asked once through one service; the seconds until all are answered.
double throughService(const std::vector<fs::path>& files, std::int64_t& generated) {
    ThumbnailService service;
    // The returned waiters are held until every answer is in, and are destroyed before the service
    // because they are declared after it.
    std::vector<ThumbnailWaiter> waiters;
    std::size_t answered = 0;
    // Building the service is left out of the time; handing over the requests is included.
    const auto start = Clock::now();
    for (const fs::path& file : files)
        waiters.push_back(service.thumbnail(itemFor(file, 1), ThumbnailSizeBucket::grid, [&](std::optional<QImage>) { ++answered; }));
    while (answered < files.size()) awaitEvents(1);
    const double seconds = secondsSince(start);
    generated = service.statistics().generated;
    return seconds;
}

// Runs the generator on the calling thread, one file after another. The kind is used only here:
// the service is given items of MediaKind::other for photos and videos alike.
double throughGenerator(const std::vector<fs::path>& files, ThumbnailGeneratorKind kind) {
    const auto start = Clock::now();
    for (const fs::path& file : files)
        benchmark::DoNotOptimize(generateThumbnailImage(kind, file, thumbnailPixelSize(ThumbnailSizeBucket::grid), {}));
    return secondsSince(start);
}

void BM_CachedThumbnailLookups(benchmark::State& state) {
    ThumbnailService service;
    const QImage picture(480, 360, QImage::Format_RGB32);  // shared by every entry
    std::vector<ThumbnailRequestKey> keys;
    std::unordered_map<std::string, QImage> plain;
    // The index goes into both the path and the date, so no two keys are equal and the cache is
    // filled to its limit without replacing an entry.
    for (int i = 0; i < int(ThumbnailService::kFinalCountLimit); ++i) {
        keys.push_back({"/home/user/Pictures/2024/Holiday in the mountains/IMG_" + std::to_string(4000 + i) + ".JPG",
                        ThumbnailSizeBucket::grid, 760'000'000.125 + i});
        service.storeFinal(keys.back(), picture);
        plain.emplace(keys.back().cacheName(), picture);
    }
    // Built before the clocks start, so the map loop pays for no name building. The order matches
    // the keys, and both loops walk the same sequence.
    std::vector<std::string> names;
    for (const ThumbnailRequestKey& key : keys) names.push_back(key.cacheName());
    constexpr int kLookups = 1'000'000;
    for (auto _ : state) {
        auto start = Clock::now();
        std::size_t found = 0;
        // Goes round the keys in turn: with 600 of them, a million lookups are 1,666 full rounds
        // and 400 more.
        for (int i = 0; i < kLookups; ++i) found += service.cachedThumbnail(keys[std::size_t(i) % keys.size()]).has_value();
        const double serviceSeconds = secondsSince(start);
        start = Clock::now();
        std::size_t plainFound = 0;
        for (int i = 0; i < kLookups; ++i) plainFound += plain.find(names[std::size_t(i) % names.size()]) != plain.end();
        const double plainSeconds = secondsSince(start);
        // Checking both counts proves that hits were timed, and also uses the sums, so neither
        // loop can be optimised away.
        if (found != kLookups || plainFound != kLookups) state.SkipWithError("a lookup missed");
        // Only the service loop is the reported time; the map loop shows up in the counters alone.
        state.SetIterationTime(serviceSeconds);
        state.counters["service_ns_per_lookup"] = serviceSeconds * 1e9 / kLookups;
        state.counters["map_ns_per_lookup"] = plainSeconds * 1e9 / kLookups;
        state.counters["ratio_to_map"] = serviceSeconds / plainSeconds;
    }
}
// The counters are assigned anew in each of the three iterations, so they show the last one, while
// the reported time is averaged over all three.
BENCHMARK(BM_CachedThumbnailLookups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One run of each: the service, the generator on one thread, the baseline.
template <typename Baseline>
void measureGrid(benchmark::State& state, const std::vector<fs::path>& files, ThumbnailGeneratorKind kind,
                 const std::string& baselineName, Baseline baseline) {
    for (auto _ : state) {
        std::int64_t generated = 0;
        const double serviceSeconds = throughService(files, generated);
        const double generatorSeconds = throughGenerator(files, kind);
        const auto start = Clock::now();
        // The baseline returns false on failure. That marks the run as failed, but the loop still
        // goes through the remaining files.
        for (const fs::path& file : files)
            if (!baseline(file)) state.SkipWithError((baselineName + " failed").c_str());
        const double baselineSeconds = secondsSince(start);
        // An answer without an image also counts as answered in throughService, so a file that
        // failed shows only in this count.
        if (generated != std::int64_t(files.size())) state.SkipWithError("not every file was pictured");
        state.SetIterationTime(serviceSeconds);
        const double n = double(files.size());
        state.counters["service_per_s"] = n / serviceSeconds;
        state.counters["generator_one_thread_per_s"] = n / generatorSeconds;
        state.counters[baselineName + "_per_s"] = n / baselineSeconds;
        // Both handle the same n files, so the ratio of rates is the inverse ratio of times: 2 s
        // against a baseline of 10 s gives 5, and above 1 the service is faster.
        state.counters["service_ratio_to_" + baselineName] = baselineSeconds / serviceSeconds;
        state.counters["one_thread_ratio_to_" + baselineName] = baselineSeconds / generatorSeconds;
    }
}

void BM_GridThumbnailsOfJpegs(benchmark::State& state) {
    measureGrid(state, fixtures().jpegs, ThumbnailGeneratorKind::picture, "qimagereader_full", [](const fs::path& file) {
        QImageReader reader(QString::fromStdString(file.string()));
        // QImageReader returns a null image when it cannot decode.
        return !reader.read().isNull();
    });
}
BENCHMARK(BM_GridThumbnailsOfJpegs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GridThumbnailsOfVideos(benchmark::State& state) {
    // Every ffmpeg call overwrites this one picture, so it is quoted once, outside the timing.
    const std::string out = test::shellQuote((fixtures().folder / "frame.png").string());
    measureGrid(state, fixtures().videos, ThumbnailGeneratorKind::videoFrame, "ffmpeg_tool", [&out](const fs::path& file) {
        // The time includes starting a shell and an ffmpeg process for each file. With -ss before
        // -i, ffmpeg seeks in the input instead of decoding from the start.
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -ss " + std::to_string(kVideoThumbnailSeconds) +
                                    " -i " + test::shellQuote(file.string()) + " -frames:v 1 -vf scale=480:-2 -y " + out;
        return std::system(command.c_str()) == 0;
    });
}
BENCHMARK(BM_GridThumbnailsOfVideos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_GUI_BENCHMARK_MAIN()
