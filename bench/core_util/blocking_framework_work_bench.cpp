// What the gate adds to one blocking call: admission, the hop to a worker
// thread and back, and the release, against calling the body directly.
#include "Tovrin/core/core.h"

#include <benchmark/benchmark.h>

namespace {

int body(int x) {
    benchmark::DoNotOptimize(x);
    return x + 1;
}

void BM_GateRun(benchmark::State& state) {
    tovrin::BlockingFrameworkWork work("bench", 2);
    int x = 0;
    for (auto _ : state) x = work.run(std::stop_token{}, [x] { return body(x); });
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_GateRun)->Unit(benchmark::kNanosecond);

void BM_DirectCall(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) x = body(x);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kNanosecond);

}  // namespace
