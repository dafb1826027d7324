// Rebuilding the transcript presentation of 10k segments with 100 tag ranges
// and prepared documents given (the panel's per-keystroke cost; the aim is
// well under 16 ms), against one plain loop that looks for the query words
// in every segment text ("rebuild_per_plain"); and segmentIndex against
// std::upper_bound on a plain vector ("lookup_per_plain").
#include "Tovrin/transcriptpanel/transcript_presentation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

// Shared input of both benchmarks. The constructor fills the segments first because the documents
// are prepared from them, and the fixed seed repeats the same texts in every run.
struct Corpus {
    std::vector<TranscriptSegment> segments;
    std::vector<ViewerTagRange> ranges;
    std::vector<CanonicalSearchPreparedFields> documents;

    Corpus() {
        const char* words[] = {"budget", "meeting", "travel", "river", "camera", "family", "numbers", "later",
                               "morning", "report", "the", "and", "a", "we", "said"};
        std::mt19937 random(7);
        // Starts lie 3 s apart and a segment lasts 2.5 s, so segment 4 runs from 12 to 14.5 and
        // the last one starts at 29,997.
        for (std::int64_t i = 0; i < 10'000; ++i) {
            std::string text;
            for (int w = 0; w < 12; ++w) text += std::string(words[random() % 15]) + " ";
            segments.push_back({i, double(i) * 3, 2.5, std::nullopt, text});
        }
        // One 20 s range every 300 s spreads the 100 ranges over the 30,000 s of transcript; r % 7
        // makes them share seven tag names.
        for (int r = 0; r < 100; ++r) {
            const double start = double(r) * 300;
            ranges.push_back({MomentInterval(start, start + 20), {"Tag " + std::to_string(r % 7)}, {}});
        }
        documents = TranscriptPresentation::preparedDocuments(segments);
    }
};

const Corpus& corpus() {
    // Built on the first call and kept until the process ends. Both benchmarks call this before
    // their timed loops, so building is not measured.
    static const Corpus c;
    return c;
}

// Counts the segments whose text contains all the words, as case-sensitive substrings in whatever
// order. The check stops at the first missing word; an empty word list would count every segment.
std::size_t plainSearch(const std::vector<TranscriptSegment>& segments, const std::vector<std::string>& words) {
    std::size_t hits = 0;
    for (const auto& s : segments)
        if (std::all_of(words.begin(), words.end(), [&](const auto& w) { return s.text.find(w) != std::string::npos; }))
            ++hits;
    return hits;
}

void BM_RebuildAgainstPlainSearch(benchmark::State& state) {
    const Corpus& c = corpus();
    double rebuildSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The documents come prepared, so their cost stays outside the span. p is destroyed at the
        // end of the iteration, after t2, so its teardown falls in neither span.
        TranscriptPresentation p(c.segments, "budget river", c.ranges, {}, &c.documents);
        benchmark::DoNotOptimize(p.matchIDs.size());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainSearch(c.segments, {"budget", "river"}));
        const auto t2 = std::chrono::steady_clock::now();
        rebuildSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["rebuild_ms"] = 1000 * rebuildSeconds / double(state.iterations());
    state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
    state.counters["rebuild_per_plain"] = rebuildSeconds / plainSeconds;
}
BENCHMARK(BM_RebuildAgainstPlainSearch)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SegmentIndexAgainstUpperBound(benchmark::State& state) {
    const Corpus& c = corpus();
    const TranscriptPresentation p(c.segments, "", {}, {}, &c.documents);
    // std::upper_bound needs ascending values; the corpus generates its starts in that order.
    std::vector<double> starts = p.startTimes;
    std::vector<double> probes;
    std::mt19937 random(3);
    // Probes run from 0.5 to 29,999.5 in random order. The added half keeps them off the starts,
    // which are multiples of 3.
    for (int i = 0; i < 100'000; ++i) probes.push_back(double(random() % 30'000) + 0.5);
    double lookupSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (double t : probes) benchmark::DoNotOptimize(p.segmentIndex(t));
        const auto t1 = std::chrono::steady_clock::now();
        // Lands one past the last start not above t: for 12.5 that is index 5, the start at 15.
        for (double t : probes) benchmark::DoNotOptimize(std::upper_bound(starts.begin(), starts.end(), t));
        const auto t2 = std::chrono::steady_clock::now();
        lookupSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["lookup_ns"] = 1e9 * lookupSeconds / double(probes.size() * state.iterations());
    state.counters["lookup_per_plain"] = lookupSeconds / plainSeconds;
}
BENCHMARK(BM_SegmentIndexAgainstUpperBound)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
