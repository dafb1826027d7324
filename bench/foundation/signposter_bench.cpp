// Trace calls with tracing off against the same loop without them. The ratio
// of the two is the cost tracing adds when it is not enabled.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <benchmark/benchmark.h>

namespace {

// Unsigned arithmetic wraps on overflow, so x can be fed back without limit. Starting from 1, the
// first result is 2654435762.
std::uint64_t work(std::uint64_t x) { return x * 2654435761u + 1; }

void BM_LoopWithoutTraceCalls(benchmark::State& state) {
    std::uint64_t x = 1;
    for (auto _ : state) {
        x = work(x);
        benchmark::DoNotOptimize(x);
    }
}

void BM_LoopWithTracingOff(benchmark::State& state) {
    tovrin::Signposter trace("com.tovrin.mac", "LaunchPerformance");
    // With tracing on, the loop would time recording instead of the disabled path, so the run is
    // skipped before it starts.
    if (trace.enabled()) {
        state.SkipWithError("unset TOVRIN_TRACE for this benchmark");
        return;
    }
    std::uint64_t x = 1;
    for (auto _ : state) {
        auto interval = trace.beginInterval("Step");
        x = work(x);
        benchmark::DoNotOptimize(x);
        trace.endInterval("Step", interval);
    }
}

void BM_LoopWithMemorySink(benchmark::State& state) {
    auto sink = std::make_shared<tovrin::MemoryTraceSink>();
    tovrin::Signposter trace("com.tovrin.mac", "LaunchPerformance", sink);
    std::uint64_t x = 1;
    std::size_t n = 0;
    for (auto _ : state) {
        auto interval = trace.beginInterval("Step");
        x = work(x);
        benchmark::DoNotOptimize(x);
        trace.endInterval("Step", interval);
        // Emptying the sink at iterations 4096, 8192 and so on keeps recorded intervals from
        // piling up over a long run. The clearing is part of the measured time.
        if (++n % 4096 == 0) sink->clear();
    }
}

}  // namespace

BENCHMARK(BM_LoopWithoutTraceCalls);
BENCHMARK(BM_LoopWithTracingOff);
BENCHMARK(BM_LoopWithMemorySink);
BENCHMARK_MAIN();
