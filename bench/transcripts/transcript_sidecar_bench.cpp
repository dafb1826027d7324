// TranscriptSidecar::load (read, decode, validate) of generated sidecars of
// about 1 MB and just under the 64 MiB limit, in bytes per second. Each run
// also times nlohmann::json::parse of the same bytes already in memory and
// reports load time / parse time as "vsParse", and "peakMiB": the peak
// resident memory of a fresh process that does nothing but load that sidecar.
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_transcript.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path folder;
    fs::path media;
    std::string bytes;
};

Fixture& fixture(std::size_t targetBytes) {
    static std::map<std::size_t, Fixture> fixtures;
    auto it = fixtures.find(targetBytes);
    if (it != fixtures.end()) return it->second;
    std::string pattern = (fs::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    Fixture f{pattern, fs::path(pattern) / "generated.mov", {}};
    auto doc = bench::generatedTranscript(0, targetBytes);
    auto written = TranscriptSidecar::write(doc, f.media);
    if (!written) std::abort();
    std::ifstream in(written.value(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    f.bytes = s.str();
    return fixtures.emplace(targetBytes, std::move(f)).first->second;
}

double threadCpuSeconds() {
    struct timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr const char* kLoadOnceFlag = "--tovrin-load-once";

// Peak resident memory, in MiB, of this program run anew to load one sidecar.
double peakMiBOfFreshLoad(const fs::path& media) {
    const pid_t child = ::fork();
    if (child == 0) {
        const char* args[] = {"/proc/self/exe", kLoadOnceFlag, media.c_str(), nullptr};
        ::execv(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SidecarLoad(benchmark::State& state) {
    auto& f = fixture(static_cast<std::size_t>(state.range(0)));
    if (static_cast<std::int64_t>(f.bytes.size()) > TranscriptSidecarError::kMaximumBytes) {
        state.SkipWithError("generated sidecar over the limit");
        return;
    }
    for (auto _ : state) {
        auto loaded = TranscriptSidecar::load(f.media);
        benchmark::DoNotOptimize(loaded);
        if (!loaded) state.SkipWithError(loaded.failure().description().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));

    // The yardstick: parsing the same bytes with no file access, decoding or validation.
    const int rounds = f.bytes.size() > (16u << 20) ? 2 : 20;
    // CPU time of this thread, so other work on a shared machine does not skew the ratio.
    const double p0 = threadCpuSeconds();
    for (int i = 0; i < rounds; ++i) benchmark::DoNotOptimize(nlohmann::json::parse(f.bytes));
    const double parseSeconds = (threadCpuSeconds() - p0) / rounds;
    const double l0 = threadCpuSeconds();
    for (int i = 0; i < rounds; ++i) benchmark::DoNotOptimize(TranscriptSidecar::load(f.media));
    const double loadSeconds = (threadCpuSeconds() - l0) / rounds;
    state.counters["sidecarMB"] = static_cast<double>(f.bytes.size()) / 1e6;
    state.counters["vsParse"] = loadSeconds / parseSeconds;
    state.counters["parseMBps"] = static_cast<double>(f.bytes.size()) / 1e6 / parseSeconds;
    state.counters["peakMiB"] = peakMiBOfFreshLoad(f.media);
}

BENCHMARK(BM_SidecarLoad)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SidecarLoad)->Arg(66'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kLoadOnceFlag) == 0) return TranscriptSidecar::load(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
