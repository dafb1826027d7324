// MediaComposition::sortedOccurrences by name over 10,000 occurrences of
// 2,000 generated file names (mixed case, runs of digits, several folders),
// in sorts per second, against std::stable_sort of the same 10,000 names by
// plain byte comparison: what the locale's collator and the grouping by
// source cost over the cheapest possible order.
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/core/file_name_collator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

constexpr int kFiles = 2000;
constexpr int kOccurrences = 10000;

std::vector<std::string> generatedPaths() {
    static const char* const stems[] = {"Interview", "clip", "Take", "b-roll", "Drone shot", "scene", "IMG_", "Voice memo"};
    std::mt19937 random(7);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        const std::string stem = stems[random() % std::size(stems)];
        paths.push_back("/media/folder " + std::to_string(random() % 12) + "/" + stem + " " +
                        std::to_string(i * 7 % kFiles + 1) + (i % 3 ? ".mov" : ".M4A"));
    }
    return paths;
}

// Each file used five times, the uses shuffled, as a merge of many Moments.
const MediaComposition& composition() {
    static const MediaComposition c = [] {
        const auto paths = generatedPaths();
        std::vector<MediaComposition::Input> inputs;
        for (int i = 0; i < kOccurrences; ++i) {
            const double start = (i / kFiles) * 10.0;
            inputs.push_back(MediaComposition::Input::timed({paths[std::size_t(i % kFiles)], {start, start + 5}}));
        }
        std::shuffle(inputs.begin(), inputs.end(), std::mt19937(11));
        return MediaComposition(inputs, CompositionOutput::composed, {}, false, std::nullopt,
                                MediaComposition::TranscriptPolicy::selectedSlices, MediaComposition::ChapterPolicy::none);
    }();
    return c;
}

void BM_SortedOccurrencesByName(benchmark::State& state) {
    const auto& c = composition();
    const FileNameCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : state) {
        auto sorted = c.sortedOccurrences(MediaComposition::SortKey::name, false, {}, collator);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["sorts_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SortedOccurrencesByName)->Unit(benchmark::kMillisecond);

void BM_StableSortByBytes(benchmark::State& state) {
    const auto& c = composition();
    std::vector<std::string> names;
    for (const auto& o : c.occurrences) names.push_back(c.source(o)->url);
    for (auto _ : state) {
        auto sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["sorts_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StableSortByBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
