// The merge source summaries on one generated clip: a cache hit (one stat()
// and a text comparison) against a miss on the same file (a fresh cache, so
// the file is opened and its tracks read) and against a bare stat() loop of
// the same path. Counters per call in nanoseconds and the ratios
// "hit_per_stat" and "miss_per_hit", all from the same run.
//
//   tovrin_merge_source_summaries_bench
//
// Needs ffmpeg on PATH to make the clip.
#include "Tovrin/mergerender/merge_source_summaries.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// The clip's folder, removed when the run ends.
struct ClipFolder {
    fs::path path = fs::temp_directory_path() / ("tovrin-summaries-bench-" + std::to_string(::getpid()));
    ClipFolder() { fs::create_directories(path); }
    ~ClipFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const std::string& clip() {
    static const ClipFolder made;
    static const std::string path = [] {
        const fs::path& folder = made.path;
        const fs::path file = folder / "clip.mp4";
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=30:duration=2 "
                                    "-f lavfi -i sine=duration=2 -shortest -c:v libx264 -c:a aac '" +
                                    file.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the clip");
        return file.string();
    }();
    return path;
}

template <typename Call>
double nanosecondsPerCall(int calls, Call call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_HitAgainstMissAndStat(benchmark::State& state) {
    const std::string& path = clip();
    constexpr int kHits = 20000, kMisses = 50;
    double hit = 0, miss = 0, bare = 0;
    for (auto _ : state) {
        MergeSourceSummaries warm;
        warm.summary(path);
        hit = nanosecondsPerCall(kHits, [&] { benchmark::DoNotOptimize(warm.summary(path)); });
        miss = nanosecondsPerCall(kMisses, [&] {
            MergeSourceSummaries cold;
            benchmark::DoNotOptimize(cold.summary(path));
        });
        bare = nanosecondsPerCall(kHits, [&] {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(path.c_str(), &st));
        });
        if (warm.probeCount() != 1) state.SkipWithError("a hit opened the file");
    }
    state.counters["hit_ns"] = hit;
    state.counters["miss_ns"] = miss;
    state.counters["stat_ns"] = bare;
    state.counters["hit_per_stat"] = hit / bare;
    state.counters["miss_per_hit"] = miss / hit;
}

}  // namespace

BENCHMARK(BM_HitAgainstMissAndStat)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
