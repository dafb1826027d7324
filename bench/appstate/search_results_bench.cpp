// The displayed search rows of 5,000 result files of 20 hits each under a
// tag filter that admits half of them, called as the results view calls it
// (displayedSearchMatches) and as the query of a Select All selection does
// (selectedMatchesQuery), against a plain copy of the same 100,000 rows into
// a vector in the same run ("ratio_*" = the state's time over the copy's).
//
//   build/bin/tovrin_appstate_search_results_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

// Together 100,000 rows. Changing either number also changes the row count that the benchmark's
// name states.
constexpr std::size_t kFiles = 5'000;
constexpr std::size_t kHitsPerFile = 20;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds the rows in memory; no file is read. A file's hits start 20 s apart and last 4 s, so the
// last one runs from 380 to 384 s, inside the 600 s duration.
std::vector<SearchResultFile> syntheticResults() {
    std::vector<SearchResultFile> files;
    files.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        SearchResultFile file;
        // The number makes each path unique, which the tag map needs, as it is keyed by path.
        file.filePath = "/m/Bench/Interview " + std::to_string(i) + ".mov";
        file.displayName = "Interview " + std::to_string(i) + ".mov";
        file.directoryPath = "/m/Bench";
        file.durationSeconds = 600;
        for (std::size_t h = 0; h < kHitsPerFile; ++h) {
            SearchResultSegment hit;
            hit.segmentIndex = std::int64_t(h);
            hit.startSeconds = double(h) * 20;
            hit.endSeconds = hit.startSeconds + 4;
            // The literal is split because a \x escape takes in all hex digits that follow:
            // joined, "\x01b" would be read as one character and the "b" of "budget" would be
            // lost. After \x02 a space ends the escape.
            hit.snippet = "the \x01" "budget\x02 review of the quarter";
            hit.hasTranscriptContext = true;
            file.segmentHits.push_back(std::move(hit));
        }
        files.push_back(std::move(file));
    }
    return files;
}

void BM_DisplayedRowsOf100kAgainstAPlainCopy(benchmark::State& bench) {
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    auto state = services.makeState();
    state->locationsDestination().setCurrentFolder("/m/Bench");
    state->search().setSearchText("budget");
    // The searches the text starts settle before the rows are set.
    for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::vector<SearchResultFile> files = syntheticResults();
    const Uuid tag = Uuid::random();
    std::map<std::string, FolderItemTags> tags;
    // Files 0, 2, 4 up to 4,998 get the tag: 2,500 files of 20 hits, so the filter should leave
    // 50,000 rows.
    for (std::size_t i = 0; i < files.size(); i += 2) tags[files[i].filePath].tagIDs = {tag};
    state->tags().setFolderTags(std::move(tags));
    state->tags().setBrowserTagFilter({tag});
    state->search().setUnifiedFileResults(files);
    state->search().setUnifiedFilesLoading(false);

    // The same 100k rows, unfiltered, for the copy.
    std::vector<SearchMatch> allRows;
    // Reserved in full, so the 100,000 rows are added without the vector growing and moving them.
    allRows.reserve(kFiles * kHitsPerFile);
    for (const SearchResultFile& file : files)
        for (const SearchResultSegment& hit : file.segmentHits)
            allRows.push_back({file, hit, SearchMatch::Channel::exact, SearchMatchType::files});
    std::vector<std::string> shown;
    // Selecting the ids of all displayed rows gives selectedMatchesQuery the same rows to find as
    // a Select All would.
    for (const SearchMatch& row : state->search().displayedSearchMatches()) shown.push_back(row.id());
    state->search().selectAllSearchMatches(shown);

    // Sums over all iterations. The per-run figures divide them by the iteration count; the ratios
    // do not need to, as the count cancels out.
    double displayed = 0, query = 0, copy = 0;
    // The three measurements take turns within each iteration, so a slow spell of the machine
    // tends to touch them all. The benchmark's own time column covers the three together; the
    // counters tell them apart.
    for (auto _ : bench) {
        auto started = Clock::now();
        benchmark::DoNotOptimize(state->search().displayedSearchMatches());
        displayed += millisecondsSince(started);
        started = Clock::now();
        benchmark::DoNotOptimize(state->search().selectedMatchesQuery());
        query += millisecondsSince(started);
        started = Clock::now();
        // The copy is freed at the end of the iteration, after its time is taken, so plain_copy_ms
        // holds the allocation and the copying but not the release.
        std::vector<SearchMatch> copied(allRows);
        benchmark::DoNotOptimize(copied);
        copy += millisecondsSince(started);
    }
    const double runs = double(bench.iterations());
    // Counted before the loop from the filtered rows, which shows in the report whether the filter
    // admitted half of the 100,000.
    bench.counters["displayed_rows"] = double(shown.size());
    bench.counters["displayed_ms"] = displayed / runs;
    bench.counters["selected_query_ms"] = query / runs;
    bench.counters["plain_copy_ms"] = copy / runs;
    bench.counters["ratio_displayed"] = displayed / copy;
    bench.counters["ratio_selected_query"] = query / copy;
}
BENCHMARK(BM_DisplayedRowsOf100kAgainstAPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
