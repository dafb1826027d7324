// The search selection bar's derived values (the windows with the export
// padding, the Moment, file and untimed counts and the total duration) for
// 5,000 and 50,000 selected matches, against copying the same matches into
// a vector in the same run: the ratio is what one render of the bar's
// summary costs per match beyond touching each once.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Hits over 200 files, every tenth match a picture without a hit.
std::vector<tovrin::SearchMatch> matches(std::int64_t count) {
    std::vector<tovrin::SearchMatch> out;
    out.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i) {
        tovrin::SearchMatch m;
        if (i % 10 == 9) {
            m.file.filePath = "/Media/still" + std::to_string(i) + ".jpg";
        } else {
            m.file.filePath = "/Media/talk" + std::to_string(i % 200) + ".mov";
            m.file.durationSeconds = 36'000;
            tovrin::SearchResultSegment hit;
            hit.segmentIndex = i;
            hit.startSeconds = double(i / 200) * 7;
            hit.endSeconds = hit.startSeconds + 3;
            m.hit = hit;
        }
        out.push_back(std::move(m));
    }
    return out;
}

void BM_CopySelectedMatches(benchmark::State& state) {
    const auto rows = matches(state.range(0));
    for (auto _ : state) {
        std::vector<tovrin::SearchMatch> copy(rows.begin(), rows.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopySelectedMatches)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_SelectionSummary(benchmark::State& state) {
    tovrin::test::TemporaryAppState temporary;
    const auto rows = matches(state.range(0));
    for (auto _ : state) {
        const auto windows = temporary.state->search().searchMatchClipRanges(rows, 0.5);
        const auto summary = tovrin::searchSelectionSummary(std::int64_t(rows.size()), rows, windows);
        benchmark::DoNotOptimize(summary.momentCount);
    }
}
BENCHMARK(BM_SelectionSummary)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_OFFSCREEN_BENCHMARK_MAIN(QCoreApplication)
