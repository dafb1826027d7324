// Transcript search and the background folder search at a real library's size.
//
// Exact phase: TranscriptSearchController::search (no debounce) until the
// exact publication, over one folder of 10k, 100k or 1M generated segments
// (200 per transcript, Zipf-distributed words), for a rare, a mid-frequency
// and a common word and a one-letter prefix, against the baselines in the
// same run: the ranked FTS5 query of one page ("MATCH ? ORDER BY rank LIMIT
// 50", "first_page_ratio") and the raw match expression, rows only
// ("ratio"). "first_page_ratio" is the median of eleven ratios, each search to
// the baseline run beside it; "_best" the best search to the best baseline. Peak memory is the
// high-water mark of C++ allocations plus SQLite's own until the first page
// ("peak_MB"; the ranked query alone takes "base_page_peak_MB", SQLite's
// ranking of every match), and then while the matches are counted ("count_peak_MB");
// "count_ms" is when the count arrives, "page2_ms" how long the next page
// takes; "store_ms" is the store's ranked, snippeted rows alone, unlimited.
//
// Folder search: BackgroundFolderSearch from search to publication over 10k,
// 100k or 1M generated names, the first query (its preparation included) and
// a following keystroke, against a plain in-RAM case-insensitive substring
// loop over the same names, and against a 16 ms frame.
//
//   tovrin_transcript_search_bench --benchmark_filter=BM_ExactPhase/100000
//   TOVRIN_BENCH_LARGE=1 tovrin_transcript_search_bench      # adds the 1M sizes
#include "Tovrin/search/search.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/transcriptsearch/transcriptsearch.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The heap's high-water mark, for the peak memory of one search.
namespace {
std::atomic<std::int64_t> g_heapNow{0};
std::atomic<std::int64_t> g_heapPeak{0};

void track(std::int64_t bytes) {
    const std::int64_t now = g_heapNow.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void* allocate(std::size_t size, std::size_t alignment = 0) {
    void* p = alignment ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                        : std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    track(std::int64_t(malloc_usable_size(p)));
    return p;
}
void release(void* p) {
    if (!p) return;
    track(-std::int64_t(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 16.0;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Sleeps until an event comes, then handles it. (processEvents with a time
// limit returns at once when nothing is queued: waiting with it spins a core
// the lookups then lack.)
void waitForEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

std::vector<std::int64_t> sizes() {
    std::vector<std::int64_t> out{10'000, 100'000};
    if (std::getenv("TOVRIN_BENCH_LARGE")) out.push_back(1'000'000);
    return out;
}

// --- exact phase ---

// Every transcript in the one searched folder: the query reads the whole corpus.
bench::GeneratedTranscriptCorpus& corpus(std::int64_t segments) { return bench::generatedTranscriptCorpus(segments, 1); }
const std::string kFolder = bench::generatedFolderName(0);

struct QueryCase {
    const char* name;
    std::string query;
};

// Word ranks of the Zipf vocabulary: the most common word is in about two
// segments of three, rank 100 in about one in a hundred, the rare one in a
// handful of the 100k.
std::vector<QueryCase> queryCases() {
    return {{"common", bench::generatedWord(0)},
            {"mid-frequency", bench::generatedWord(100)},
            {"rare", bench::generatedWord(bench::kGeneratedVocabulary - 7)},
            {"one-letter", "k"}};
}
constexpr int kQueryCases = 4;
const int kSamples = std::getenv("TOVRIN_BENCH_SAMPLES") ? std::atoi(std::getenv("TOVRIN_BENCH_SAMPLES")) : 11;
constexpr int kPage = 50;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExactPhase(benchmark::State& state) {
    const auto segments = state.range(0);
    const auto c = queryCases()[std::size_t(state.range(1))];
    auto& data = corpus(segments);
    const std::string expression = *CompiledCorpusQuery::compile(c.query).ftsMatch;

    TranscriptSearchController::Timing immediate;
    immediate.after = [](std::chrono::milliseconds, QObject*, std::function<void()> fire) { fire(); };
    std::shared_ptr<TranscriptSearching> store = data.store;
    TranscriptSearchController controller([store] { return store; }, immediate);
    bool published = false;
    QObject::connect(&controller, &TranscriptSearchController::published, &controller,
                     [&](TranscriptSearchController::Publication, std::int64_t) { published = true; });

    std::vector<double> searchMs, basePageMs, baseMs, storeMs, storePageMs, countMs, pageMs;
    const auto compiled = std::make_shared<CompiledCorpusQuery>(CompiledCorpusQuery::compile(c.query));
    double measuredMs = 0;
    std::int64_t peakBytes = 0, countPeakBytes = 0, baseRows = 0, kept = 0, read = 0, shown = 0, counted = 0;
    // The ranked FTS5 query of one page: what the first page should cost.
    std::int64_t basePeakBytes = 0;
    auto basePage = [&] {
        sqlite3_memory_highwater(1);
        const std::int64_t heapBefore = g_heapNow.load();
        g_heapPeak.store(heapBefore);
        const auto baseStart = Clock::now();
        data.store->writer()->read([&](Connection& connection) {
            Statement s = connection.prepare(
                "SELECT rowid, rank FROM segments_fts WHERE segments_fts MATCH ? ORDER BY rank LIMIT " + std::to_string(kPage));
            s.bind(1, expression);
            while (s.step()) benchmark::DoNotOptimize(s.columnInt64(0));
        });
        basePageMs.push_back(msSince(baseStart));
        basePeakBytes = std::max(basePeakBytes, (g_heapPeak.load() - heapBefore) + std::int64_t(sqlite3_memory_highwater(0)));
    };
    std::vector<double> pairedRatios;
    for (auto _ : state) {
        for (int sample = 0; sample < kSamples; ++sample) {
            // Each search beside its baseline, in turns, so that both meet the machine's load alike.
            if (sample % 2 == 0) basePage();
            published = false;
            sqlite3_memory_highwater(1);
            const std::int64_t heapBefore = g_heapNow.load();
            g_heapPeak.store(heapBefore);
            const auto start = Clock::now();
            controller.search(c.query, kFolder, true);
            while (!published) waitForEvents();
            searchMs.push_back(msSince(start));
            peakBytes = std::max(peakBytes, (g_heapPeak.load() - heapBefore) + std::int64_t(sqlite3_memory_highwater(0)));
            measuredMs = controller.lastMeasurement()->exactReadyMilliseconds;
            kept = controller.lastMeasurement()->exactSegments;
            read = controller.lastMeasurement()->keywordRowsRead;
            shown = 0;
            for (const auto& file : controller.results()) shown += std::int64_t(file.segmentHits.size());

            // The count follows; it must be done before the baselines share the store's connection.
            sqlite3_memory_highwater(1);
            const std::int64_t countBefore = g_heapNow.load();
            g_heapPeak.store(countBefore);
            while (controller.isCountingMatches())
                waitForEvents();
            countMs.push_back(msSince(start));
            countPeakBytes = std::max(countPeakBytes, (g_heapPeak.load() - countBefore) +
                                                          std::int64_t(sqlite3_memory_highwater(0)));
            counted = controller.exactMatchCount() ? controller.exactMatchCount()->segments : -1;
            if (sample % 2 == 1) basePage();
            pairedRatios.push_back(searchMs.back() / std::max(1e-6, basePageMs.back()));

            if (controller.hasMoreResults()) {
                published = false;
                const auto pageStart = Clock::now();
                controller.loadMoreResults();
                while (!published) waitForEvents();
                pageMs.push_back(msSince(pageStart));
            }

            // The store's share of the first page, filtered as the controller filters it.
            const auto pageStart = Clock::now();
            benchmark::DoNotOptimize(data.store
                                         ->searchSegmentPage(expression, kFolder, std::nullopt, kPage,
                                                             [&](const TranscriptSegmentSearchRow& row) {
                                                                 return compiled->acceptsRow(row);
                                                             })
                                         .rows.size());
            storePageMs.push_back(msSince(pageStart));
        }
        state.SetIterationTime(median(searchMs) / 1000);
    }

    // Once: every match, unranked rows only, and the store's ranked, snippeted rows, unlimited.
    auto baseStart = Clock::now();
    data.store->writer()->read([&](Connection& connection) {
        Statement s = connection.prepare("SELECT rowid FROM segments_fts WHERE segments_fts MATCH ?");
        s.bind(1, expression);
        while (s.step()) {
            benchmark::DoNotOptimize(s.columnInt64(0));
            ++baseRows;
        }
    });
    baseMs.push_back(msSince(baseStart));
    const auto storeStart = Clock::now();
    benchmark::DoNotOptimize(data.store->searchSegments(expression, kFolder, std::nullopt).size());
    storeMs.push_back(msSince(storeStart));

    state.SetLabel(c.name);
    state.counters["search_ms"] = median(searchMs);
    state.counters["exactReady_ms"] = measuredMs;
    state.counters["base_page_ms"] = median(basePageMs);
    state.counters["first_page_ratio"] = median(pairedRatios);
    state.counters["first_page_ratio_best"] =
        *std::min_element(searchMs.begin(), searchMs.end()) / std::max(1e-6, *std::min_element(basePageMs.begin(), basePageMs.end()));
    state.counters["base_ms"] = median(baseMs);
    state.counters["store_ms"] = median(storeMs);
    state.counters["store_page_ms"] = median(storePageMs);
    state.counters["ratio"] = median(searchMs) / std::max(1e-6, median(baseMs));
    state.counters["peak_MB"] = double(peakBytes) / 1e6;
    state.counters["base_page_peak_MB"] = double(basePeakBytes) / 1e6;
    state.counters["count_ms"] = median(countMs);
    state.counters["count_peak_MB"] = double(countPeakBytes) / 1e6;
    state.counters["page2_ms"] = median(pageMs);
    state.counters["matches_counted"] = double(counted);
    state.counters["rows_read"] = double(read);
    state.counters["rows_kept"] = double(kept);
    state.counters["rows_shown"] = double(shown);
    state.counters["base_rows"] = double(baseRows);
}

void exactArguments(benchmark::internal::Benchmark* b) {
    for (auto size : sizes())
        for (int c = 0; c < kQueryCases; ++c) b->Args({size, c});
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ExactPhase)->Apply(exactArguments);

// --- folder search ---

const std::vector<std::string>& names(std::int64_t count) {
    static std::map<std::int64_t, std::vector<std::string>> made;
    auto& list = made[count];
    if (!list.empty()) return list;
    bench::GeneratedSentences words(3);
    static const char* extensions[] = {".mov", ".mp4", ".m4a", ".pdf", ".jpg"};
    for (std::int64_t i = 0; i < count; ++i) {
        std::string name = words.next(1, 4);
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        list.push_back(name + " " + std::to_string(i) + extensions[i % 5]);
    }
    return list;
}

// The result of one request on the main thread, waited for with the event loop.
double timeToPublish(BackgroundFolderSearch& search, const std::string& text, std::int64_t generation,
                     const std::vector<std::string>& list, std::size_t* matches, double* callMs) {
    bool done = false;
    const auto query = *CanonicalSearchQueryParser::parse(text).query;
    const auto start = Clock::now();
    search.search(query, {text, generation, {}}, false, std::nullopt,
                  [&list, generation](bool) { return BackgroundFolderSearch::Snapshot{generation, list, std::nullopt}; },
                  [&](const BackgroundFolderSearch::Result& result) {
                      *matches = result.indices.size();
                      done = true;
                  });
    *callMs = msSince(start);
    while (!done) waitForEvents();
    return msSince(start);
}

std::size_t substringBaseline(const std::vector<std::string>& list, const std::string& needle) {
    std::size_t found = 0;
    const auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const auto& name : list)
        found += std::search(name.begin(), name.end(), needle.begin(), needle.end(), equal) != name.end();
    return found;
}

void BM_FolderSearch(benchmark::State& state) {
    const auto count = state.range(0);
    const bool keystroke = state.range(1) != 0;
    const auto& list = names(count);
    const std::string first = bench::generatedWord(3).substr(0, 3);
    const std::string next = bench::generatedWord(3).substr(0, 4);
    const std::string& measured = keystroke ? next : first;
    double ms = 0, baseMs = 0, callMs = 0;
    std::size_t matches = 0, baseMatches = 0;
    std::int64_t generation = 0;
    for (auto _ : state) {
        BackgroundFolderSearch search;
        ++generation;
        std::size_t ignored = 0;
        double ignoredCall = 0;
        if (keystroke) timeToPublish(search, first, generation, list, &ignored, &ignoredCall);
        ms = timeToPublish(search, measured, generation, list, &matches, &callMs);
        const auto baseStart = Clock::now();
        baseMatches = substringBaseline(list, measured);
        baseMs = msSince(baseStart);
        state.SetIterationTime(ms / 1000);
    }
    state.SetLabel(keystroke ? "following keystroke" : "first query, preparation included");
    state.counters["publish_ms"] = ms;
    state.counters["main_thread_call_ms"] = callMs;
    state.counters["base_ms"] = baseMs;
    state.counters["ratio"] = ms / std::max(1e-6, baseMs);
    state.counters["frames"] = ms / kFrameMs;
    state.counters["matches"] = double(matches);
    state.counters["base_matches"] = double(baseMatches);
}

void folderArguments(benchmark::internal::Benchmark* b) {
    for (auto size : sizes())
        for (int keystroke = 0; keystroke < 2; ++keystroke) b->Args({size, keystroke});
    b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FolderSearch)->Apply(folderArguments);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
