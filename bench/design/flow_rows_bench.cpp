// Row breaking of the flow layout against the cheapest possible pass over the
// same items: a loop summing their widths. The "ratioToSum" counter of the
// breaking benchmark is the cost of breaking in units of that loop.
#include "Tovrin/design/detail/flow_rows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kItems = 10000;

// The fixed seed gives both benchmarks the same sizes within a build, so the ratio compares work
// on equal input.
std::vector<QSizeF> chipSizes()
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> width(30, 160);
    std::uniform_real_distribution<double> height(18, 26);
    std::vector<QSizeF> sizes;
    sizes.reserve(kItems);
    for (std::size_t i = 0; i < kItems; ++i)
        sizes.emplace_back(width(random), height(random));
    return sizes;
}

double sumWidths(const std::vector<QSizeF>& sizes)
{
    double total = 0;
    for (const QSizeF& s : sizes)
        total += s.width();
    return total;
}

double sumSecondsPerPass(const std::vector<QSizeF>& sizes)
{
    // One pass is very short, so 2,000 are timed together and averaged; this spreads the cost of
    // the two clock reads.
    constexpr int kPasses = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
        double total = sumWidths(sizes);
        benchmark::DoNotOptimize(total);
        // Makes the compiler assume that memory has changed, so it cannot compute the sum once and
        // reuse it for every pass.
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPasses;
}

void BM_SumWidths(benchmark::State& state)
{
    const std::vector<QSizeF> sizes = chipSizes();
    for (auto _ : state) {
        double total = sumWidths(sizes);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItems));
}
BENCHMARK(BM_SumWidths);

void BM_FlowRowBreaking(benchmark::State& state)
{
    const std::vector<QSizeF> sizes = chipSizes();
    // Measured before the state loop, so it does not count towards the benchmark's own time.
    const double baseline = sumSecondsPerPass(sizes);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto rows = tovrin::detail::breakFlowRows(sizes, 800, 6);
        benchmark::DoNotOptimize(rows.data());
        // The clock is read before rows goes out of scope, so freeing the rows is left out of the
        // ratio, though the library's own timing includes it.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kItems));
    // Mean seconds per breaking pass over seconds per summing pass: 0.5 s over 1,000 iterations is
    // 0.5 ms, and with a baseline of 0.01 ms the counter shows 50.
    state.counters["ratioToSum"] = (seconds / static_cast<double>(state.iterations())) / baseline;
}
BENCHMARK(BM_FlowRowBreaking);

}  // namespace

BENCHMARK_MAIN();
