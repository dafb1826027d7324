// Cost of one snapshot capture against a bare stat() of the same folder.
#include "Tovrin/intelligence/intelligence.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace tovrin;

namespace {

std::string benchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tovrin-envbench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        return std::string(pattern);
    }();
    return folder;
}

void BM_BareStat(benchmark::State& state) {
    const std::string folder = benchFolder();
    struct stat info {};
    for (auto _ : state) benchmark::DoNotOptimize(::stat(folder.c_str(), &info));
}
BENCHMARK(BM_BareStat);

// Real /sys, statvfs and stat; the power-profile flag is the cached atomic the
// bus watcher keeps, so no bus call is made per capture.
void BM_Capture(benchmark::State& state) {
    const std::string location = benchFolder() + "/clip.mov";
    auto flag = std::make_shared<std::atomic<bool>>(false);
    const DeviceEnvironmentReaders readers{"/sys", flag};
    for (auto _ : state) benchmark::DoNotOptimize(DeviceEnvironmentSnapshot::capture(location, readers));
}
BENCHMARK(BM_Capture);

// The pure decision, for scale.
void BM_Decision(benchmark::State& state) {
    const AdaptiveIntelligencePolicy policy;
    const auto snapshot = DeviceEnvironmentSnapshot::capture(benchFolder() + "/clip.mov");
    const IntelligenceResourceProfile profile;
    for (auto _ : state)
        benchmark::DoNotOptimize(policy.decision(LibraryIntelligencePriority::nearline, profile, snapshot,
                                                 IntelligenceExecutionContext::foregroundApp, LibraryIntelligenceWorkScale::small));
}
BENCHMARK(BM_Decision);

}  // namespace
BENCHMARK_MAIN();
