// A tag-aware query on one long file: 10,000 transcript segments, 200 ranges
// of one tag, «budget AND tag:client». The evaluation with the presentation
// of every Moment it yields, against the floor: one plain matchesTexts pass
// of the transcript term over the same segments.
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tovrin;

namespace {

constexpr int kSegments = 10'000;
constexpr int kRanges = 200;
constexpr double kSegmentSeconds = 3;

// segments and rows hold the same texts and times in two shapes: evaluate() reads the first and
// presentation() the second, so both must be filled together.
struct File {
    UserTagArchive archive;
    Uuid source = Uuid::random();
    std::vector<UserTagQueryEvaluator::Segment> segments;
    std::vector<TranscriptSegment> rows;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops.
const File& file() {
    static const File built = [] {
        File f;
        UserTagSource source;
        source.id = f.source;
        source.path = "/media/long/board-meetings.mov";
        f.archive.sources.push_back(source);
        const Uuid client = Uuid::random(), other = Uuid::random();
        f.archive.tags.push_back({client, UserTagName::make("Client"), 1, 1});
        f.archive.tags.push_back({other, UserTagName::make("Other"), 1, 1});
        const char* words[] = {"the quarterly numbers look fine", "we should revisit the budget soon",
                               "coffee first then questions", "Budgets and forecasts for next year",
                               "nothing to add from my side"};
        for (int i = 0; i < kSegments; ++i) {
            const double start = i * kSegmentSeconds;
            std::string text = std::string(words[i % 5]) + " item " + std::to_string(i);
            f.segments.push_back({MomentInterval(start, start + kSegmentSeconds), text});
            f.rows.push_back({i, start, kSegmentSeconds, std::nullopt, text});
        }
        // 30,000 seconds over 200 ranges puts one range every 150 seconds. The five sentences
        // repeat every 15 seconds, so each Client range meets them at the same offsets.
        const double spacing = kSegments * kSegmentSeconds / kRanges;
        for (int r = 0; r < kRanges; ++r) {
            // The offset of 7 puts the edges inside segments, not on their borders: the first
            // range, 7 to 47, begins within the segment 6 to 9 and ends within 45 to 48.
            const double start = r * spacing + 7;
            f.archive.assignments.push_back({client, {f.source, UserTagExtent::range(MomentInterval(start, start + 40))}, 2});
            // Every fourth Client range is overlapped in its second half by an Other range, 27 to
            // 67 against 7 to 47, which adds 50 assignments of a tag the query does not name.
            if (r % 4 == 0)
                f.archive.assignments.push_back({other, {f.source, UserTagExtent::range(MomentInterval(start + 20, start + 60))}, 2});
        }
        return f;
    }();
    return built;
}

void BM_EvaluateAndPresent(benchmark::State& state) {
    const File& f = file();
    // Compiled outside the loop, so parsing the query is not timed.
    const CanonicalSearchQuery query = compileTranscriptQuery("budget AND tag:client");
    std::size_t moments = 0;
    for (auto _ : state) {
        const auto extents = UserTagQueryEvaluator::evaluate(query.expression, f.source, kSegments * kSegmentSeconds,
                                                             f.segments, f.archive, {});
        moments = extents.size();
        // Presentation is part of the timed work. It needs a time interval from each extent, which
        // a whole-file result would not supply.
        for (const auto& extent : extents)
            benchmark::DoNotOptimize(UserTagQueryEvaluator::presentation(query, f.source, f.rows, f.archive, {},
                                                                        "Tagged moment", *extent.interval(), true));
    }
    state.counters["moments"] = double(moments);
}
BENCHMARK(BM_EvaluateAndPresent)->Unit(benchmark::kMillisecond);

void BM_MatchesTextsBaseline(benchmark::State& state) {
    const File& f = file();
    // Only the transcript half of the query, as the baseline looks at nothing but segment text.
    const CanonicalSearchExpression term = compileTranscriptQuery("budget").expression;
    for (auto _ : state) {
        int matched = 0;
        for (const auto& segment : f.segments)
            matched += matchesTexts(term, {SearchQueryField::transcript}, {{SearchQueryField::transcript, segment.text}});
        // Keeps the compiler from dropping matches whose count is not otherwise used.
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_MatchesTextsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
