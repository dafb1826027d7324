// Tag-name suggestions over 10,000 generated tag names (mostly ASCII words,
// some accented, multi-word, full-width and emoji names) for one typed text:
// tagSuggestions over the whole list, and isSimilarTagName name by name,
// each against the baseline in the same run: a plain loop computing the
// Levenshtein distance of the folded typed text to every name folded
// beforehand ("per_baseline" is the time of the first over the baseline).
#include "Tovrin/tags/tag_suggestions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tovrin;

const std::vector<UserTagSummary>& summaries() {
    static const std::vector<UserTagSummary> list = [] {
        const char* words[] = {"interview", "video", "beach", "family", "meeting", "party", "sunset", "travel",
                               "budget", "concert", "moments", "river", "garden", "kitchen", "holiday", "school"};
        const char* other[] = {"Caf\u00e9", "R\u00e9sum\u00e9", "\uff24\uff2f\uff27", "\U0001F389", "Stra\u00dfe",
                               "\u6771\u4eac"};
        // The fixed seed gives the same names on every run; only the ids differ. Nothing removes
        // duplicates, so two ids can share a name.
        std::mt19937 random(181);
        std::vector<UserTagSummary> out;
        for (int i = 0; i < 10'000; ++i) {
            std::string name;
            const int count = 1 + int(random() % 3);
            for (int w = 0; w < count; ++w) {
                if (w) name += ' ';
                // About one word in twelve comes from the non-ASCII list, and about one in four
                // gets a number from 0 to 99 attached, as in "beach42 river".
                name += random() % 12 == 0 ? other[random() % 6] : words[random() % 16];
                if (random() % 4 == 0) name += std::to_string(random() % 100);
            }
            UserTagSummary summary;
            summary.id = Uuid::random();
            summary.name = name;
            summary.files = 1;
            out.push_back(std::move(summary));
        }
        return out;
    }();
    return list;
}

// Keeps two rows of the edit-distance table: previous[j] is the distance from the first i - 1
// bytes of a to the first j bytes of b. It compares bytes, not characters, so a multi-byte UTF-8
// letter can cost more than one edit. Swapped neighbours cost two: "vidoe" to "video" gives 2.
std::size_t levenshtein(const std::string& a, const std::string& b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    // The last swap moved the finished row into previous. For an empty a the outer loop never runs
    // and this is b.size().
    return previous[b.size()];
}

// The baseline's seconds for one pass: the distance to every pre-folded name.
double baselineSeconds(const std::string& typed, const std::vector<std::string>& folded) {
    // Folded before the clock starts, so only the distances are timed.
    const std::string needle = foldedTagText(typed);
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t close = 0;
    for (const std::string& name : folded) close += levenshtein(needle, name) <= 2;
    benchmark::DoNotOptimize(close);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times the pass and the baseline by hand within the same iteration, so both meet similar machine
// conditions. The benchmark's own reported time covers the two together; the pass alone is in the
// "ms" counter.
template <typename Pass>
void run(benchmark::State& state, const Pass& pass) {
    // Argument 0 is a misspelling two edits from "video", 1 is "interview" plus one letter, and 2
    // is a short prefix of it.
    const char* typed = state.range(0) == 0 ? "vidoe" : state.range(0) == 1 ? "interviews" : "int";
    std::vector<std::string> folded;
    // Calling summaries() here also builds the list before the timed loop.
    for (const UserTagSummary& s : summaries()) folded.push_back(foldedTagText(s.name));
    double seconds = 0, baseline = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        found = pass(typed);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        baseline += baselineSeconds(typed, folded);
    }
    state.SetLabel(typed);
    state.counters["found"] = double(found);
    state.counters["names"] = double(summaries().size());
    state.counters["ms"] = seconds * 1e3 / double(state.iterations());
    state.counters["baseline_ms"] = baseline * 1e3 / double(state.iterations());
    // Both sums cover the same number of passes, so the count cancels: 0.10 s against 0.04 s gives
    // 2.5.
    state.counters["per_baseline"] = seconds / baseline;
}

void BM_TagSuggestions(benchmark::State& state) {
    run(state, [](const char* typed) {
        const auto picked = tagSuggestions(typed, summaries(), 3);
        benchmark::DoNotOptimize(picked);
        return picked.size();
    });
}

void BM_IsSimilarTagNameEachName(benchmark::State& state) {
    run(state, [](const char* typed) {
        std::size_t similar = 0;
        // The name goes in unfolded, so any folding done inside isSimilarTagName counts in its
        // time, unlike the baseline's.
        for (const UserTagSummary& s : summaries()) similar += isSimilarTagName(typed, s.name);
        return similar;
    });
}

BENCHMARK(BM_TagSuggestions)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IsSimilarTagNameEachName)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
