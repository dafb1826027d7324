// PicturedMergeSchedule::imageIndex over every frame of a 10-minute even
// schedule of 50 images (18,000 frames), in lookups per second, against a
// plain loop that reads a per-frame index array computed beforehand: what
// the binary search costs over the cheapest possible per-frame answer. The
// counter "search_per_table" is the ratio of the two times per lookup.
#include "Tovrin/composition/pictured_merge_schedule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

constexpr double kSoundtrackSeconds = 600;
constexpr std::size_t kImages = 50;

const PicturedMergeSchedule& schedule() {
    static const PicturedMergeSchedule s = [] {
        std::vector<std::string> images;
        for (std::size_t i = 0; i < kImages; ++i) images.push_back("/photos/" + std::to_string(i) + ".jpg");
        return PicturedMergeSchedule::evenlyDistributed(images, kSoundtrackSeconds);
    }();
    return s;
}

// -1 for a gap, as the writer would store it.
const std::vector<std::int32_t>& perFrameTable() {
    static const std::vector<std::int32_t> table = [] {
        const auto& s = schedule();
        std::vector<std::int32_t> t(static_cast<std::size_t>(s.frameCount), -1);
        for (std::size_t k = 0; k < s.frameStarts.size(); ++k)
            for (auto f = s.frameStarts[k]; f < s.frameEnds[k]; ++f) t[static_cast<std::size_t>(f)] = static_cast<std::int32_t>(k);
        return t;
    }();
    return table;
}

void BM_ImageIndexEveryFrame(benchmark::State& state) {
    const auto& s = schedule();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int64_t f = 0; f < s.frameCount; ++f) {
            const auto k = s.imageIndex(f);
            sum += k ? static_cast<std::int64_t>(*k) : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * s.frameCount);
}

void BM_PerFrameTableEveryFrame(benchmark::State& state) {
    const auto& table = perFrameTable();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::size_t f = 0; f < table.size(); ++f) {
            benchmark::DoNotOptimize(table.data());
            sum += table[f];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.size()));
}

// Both loops timed in one run, so the ratio compares like with like.
void BM_SearchPerTable(benchmark::State& state) {
    const auto& s = schedule();
    const auto& table = perFrameTable();
    double searchSeconds = 0;
    double tableSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::int64_t sum = 0;
        for (std::int64_t f = 0; f < s.frameCount; ++f) {
            const auto k = s.imageIndex(f);
            sum += k ? static_cast<std::int64_t>(*k) : -1;
        }
        benchmark::DoNotOptimize(sum);
        auto t1 = std::chrono::steady_clock::now();
        std::int64_t tableSum = 0;
        for (std::size_t f = 0; f < table.size(); ++f) {
            benchmark::DoNotOptimize(table.data());
            tableSum += table[f];
        }
        benchmark::DoNotOptimize(tableSum);
        auto t2 = std::chrono::steady_clock::now();
        if (sum != tableSum) state.SkipWithError("the search and the table disagree");
        searchSeconds += std::chrono::duration<double>(t1 - t0).count();
        tableSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["search_per_table"] = tableSeconds > 0 ? searchSeconds / tableSeconds : 0;
    state.counters["frames"] = static_cast<double>(s.frameCount);
}

}  // namespace

BENCHMARK(BM_ImageIndexEveryFrame);
BENCHMARK(BM_PerFrameTableEveryFrame);
BENCHMARK(BM_SearchPerTable);
BENCHMARK_MAIN();
