// The results of a large watch (sort, group, source search, sections and the
// visible order) against the least a sort must do: std::stable_sort of the
// same Moments by keys computed beforehand. The cold case computes from
// scratch; the cached one is what a selection change costs (the inputs are
// unchanged). Each reports its time as a ratio to the plain sort measured in
// the same run ("ratioToStableSort").
#include "Tovrin/momentwatch/results/momentwatch_results.h"

#include "bench/momentwatch/bench_watch_moments.h"

#include <benchmark/benchmark.h>

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <numeric>

using namespace tovrin;

namespace {

constexpr int kFiles = 2000;

MomentWatchLiveState fixtureState(int moments) {
    MomentWatchLiveState state(MomentWatchDefinition(Uuid::random(), "Bench", {MomentWatchScope("/m")},
                                                     TranscriptMomentRule(2, 1, "budget"), MomentResultPolicy(0, 0, 0),
                                                     SystemTime(std::chrono::seconds(1)), SystemTime(std::chrono::seconds(2))));
    for (int i = 0; i < moments; ++i) {
        const int file = (i * 7919) % kFiles;  // files interleaved, as pages of several folders arrive
        MomentMatch m = bench::benchWatchMoment(file, double(i % 600), 3, i, "budget words");
        if (i % 3) m.firstObservedAt = SystemTime(std::chrono::seconds(i % 977));
        state.matches.push_back(std::move(m));
    }
    state.evaluatedRevision = 1;
    return state;
}

// The baseline: keys made once per Moment, then one stable sort of indices.
double plainStableSortSeconds(const MomentWatchLiveState& state, const FileNameCollator& names) {
    const auto start = std::chrono::steady_clock::now();
    struct Key {
        std::string name, path;
        double start;
    };
    std::vector<Key> keys;
    keys.reserve(state.matches.size());
    for (const MomentMatch& m : state.matches)
        keys.push_back({MomentWatchPresentation::collationKey(names, MomentWatchPresentation::fileName(m.mediaPath)),
                        MomentWatchPresentation::collationKey(names, m.mediaPath),
                        m.interval.startSeconds()});
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(keys[a].name, keys[a].path, keys[a].start) < std::tie(keys[b].name, keys[b].path, keys[b].start);
    });
    std::vector<MomentMatch> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(state.matches[i]);
    benchmark::DoNotOptimize(sorted);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double baselineSeconds(const MomentWatchLiveState& state, const FileNameCollator& names) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(plainStableSortSeconds(state, names));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

const MomentWatchResultsSettings kSettings{BrowserSort::name, false, "clip", {"/m/folder 3/Clip 43.mov"},
                                           BrowserMode::table};

void BM_PlainStableSort(benchmark::State& bench) {
    const auto state = fixtureState(int(bench.range(0)));
    const FileNameCollator names(QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : bench) benchmark::DoNotOptimize(plainStableSortSeconds(state, names));
}

void BM_ResultsCold(benchmark::State& bench) {
    const auto state = fixtureState(int(bench.range(0)));
    const FileNameCollator names(QLocale(QLocale::English, QLocale::UnitedStates));
    const double baseline = baselineSeconds(state, names);
    double total = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(computeMomentWatchResults(&state, kSettings, names));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bench.counters["ratioToStableSort"] = total / double(bench.iterations()) / baseline;
}

void BM_ResultsCachedAfterSelectionChange(benchmark::State& bench) {
    const auto state = fixtureState(int(bench.range(0)));
    const FileNameCollator names(QLocale(QLocale::English, QLocale::UnitedStates));
    const double baseline = baselineSeconds(state, names);
    MomentWatchResultsCache cache(names);
    cache.results(&state, kSettings);
    double total = 0;
    for (auto _ : bench) {
        // A selection change reads the results again with the same inputs.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cache.results(&state, kSettings).orderedVisibleIDs.size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (cache.computations() != 1) bench.SkipWithError("the cache recomputed on a selection change");
    bench.counters["ratioToStableSort"] = total / double(bench.iterations()) / baseline;
}

}  // namespace

BENCHMARK(BM_PlainStableSort)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsCold)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsCachedAfterSelectionChange)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
