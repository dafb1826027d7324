// Full-text search through the transcript store against a plain FTS5
// "ORDER BY rank LIMIT 50" on the same file; indexing throughput against plain
// INSERTs into a table without triggers; how long another connection's write
// waits while VACUUM runs. Corpora of 100k and 1M segments are made with
// indexTranscript: 200 segments per transcript over 50 folders, sentences
// drawn from a Zipf-distributed vocabulary.
//
//   tovrin_transcripts_search_bench --benchmark_filter=Search/100000
//   TOVRIN_BENCH_LARGE=1 tovrin_transcripts_search_bench        # adds the 1M corpus

#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_transcript_corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

// Measures the transcript store from three sides: search latency, indexing rate and how long a
// foreign write is held up by VACUUM. The search and VACUUM benchmarks work on a generated corpus
// chosen by segment count, while the indexing benchmark fills a store of its own in a temporary
// folder. Each one takes its own clock readings and hands the store's share to the library as
// manual time, so set-up and baseline work stay out of the reported time and appear only in
// counters.
constexpr int kSegmentsPerFile = bench::kGeneratedSegmentsPerFile;
constexpr int kFolders = 50;
constexpr int kVocabulary = bench::kGeneratedVocabulary;
// Store and baseline timings taken per search case. The percentiles are picked from this many
// values, so p95 rests on the second slowest one.
constexpr int kSamples = 25;

using Clock = std::chrono::steady_clock;

std::string word(int rank) { return bench::generatedWord(rank); }
using Sentences = bench::GeneratedSentences;

std::filesystem::path makeTempFolder() { return bench::makeBenchTempFolder(); }
std::string folderName(int f) { return bench::generatedFolderName(f); }
// Both this and corpus() pass the same kFolders, so file names and generated corpora agree on the
// number of folders.
std::string fileName(int file) { return bench::generatedFileName(file, kFolders); }
TranscriptDocument documentFor(Sentences& sentences) { return bench::generatedTranscript(sentences); }
bench::GeneratedTranscriptCorpus& corpus(std::int64_t segments) { return bench::generatedTranscriptCorpus(segments, kFolders); }

struct SearchCase {
    const char* name;
    std::string expression;
};

// BM_SearchSegments picks an entry by position, so the count here must match the loop bound in
// searchArguments. Low ranks are the frequent words of the Zipf vocabulary: word(0) matches the
// most rows to rank, and a rank near the end matches few. The inner quotes of the last case make
// FTS5 require the two words side by side and in order.
std::vector<SearchCase> searchCases() {
    return {{"common", word(0)},
            {"rare", word(kVocabulary - 7)},
            {"and", word(3) + " AND " + word(40)},
            {"phrase", "\"" + word(1) + " " + word(2) + "\""}};
}

// Takes a copy because it sorts, which leaves the caller's samples in measuring order. The index
// is p times the count, cut down and capped at the last element: with 25 values, 0.5 gives 12 (the
// 13th smallest) and 0.95 gives 23 (the 24th). The values must not be empty.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void printPlanOnce(TranscriptStore& store, const std::string& expression, bool folder) {
    // One flag per query shape, indexed by the bool. Only the first expression run with a folder
    // and the first without one are explained; later cases print nothing.
    static bool printed[2] = {false, false};
    if (printed[folder]) return;
    printed[folder] = true;
    store.writer()->read([&](Connection& c) {
        // The statement is spelled out here, so a change to the query inside searchSegments does
        // not reach this plan until it is repeated in this string.
        std::string sql =
            "EXPLAIN QUERY PLAN SELECT s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text AS full_text, "
            "snippet(segments_fts, 0, ?, ?, '…', 12) AS snip, bm25(segments_fts) AS rank, t.directory_path, t.language, "
            "t.duration_seconds FROM segments_fts JOIN segments s ON s.id = segments_fts.rowid "
            "JOIN transcripts t ON t.file_path = s.file_path WHERE segments_fts MATCH ?";
        if (folder) sql += " AND t.directory_path = ?";
        sql += " ORDER BY rank, s.file_path, s.segment_index LIMIT ?";
        // Parameters are numbered in the order of the question marks. The optional folder
        // condition sits before LIMIT, so the limit is parameter 4 without a folder and 5 with
        // one.
        Statement s = c.prepare(sql);
        s.bind(1, "\x01").bind(2, "\x02").bind(3, expression);
        if (folder) s.bind(4, folderName(7)).bind(5, 50); else s.bind(4, 50);
        std::fprintf(stderr, "EXPLAIN QUERY PLAN (%s folder):\n", folder ? "with" : "without");
        while (s.step()) std::fprintf(stderr, "  %s\n", s.columnText(3).c_str());
    });
}

// p50/p95 of searchSegments at limit 50 and of the plain FTS5 baseline, interleaved on the same file.
void BM_SearchSegments(benchmark::State& state) {
    const auto segments = state.range(0);
    const auto search = searchCases()[std::size_t(state.range(1))];
    const bool withFolder = state.range(2) != 0;
    auto& c = corpus(segments);
    // Runs before the loop, so neither building the corpus nor explaining the query enters a
    // sample.
    printPlanOnce(*c.store, search.expression, withFolder);
    const std::optional<std::string> folder = withFolder ? std::optional<std::string>(folderName(7)) : std::nullopt;
    std::vector<double> storeMs, baseMs;
    std::size_t rows = 0;
    for (auto _ : state) {
        // Cleared per iteration but declared outside, because the counters after the loop read the
        // samples of the last iteration.
        storeMs.clear();
        baseMs.clear();
        for (int i = 0; i < kSamples; ++i) {
            auto t0 = Clock::now();
            rows = c.store->searchSegments(search.expression, folder, 50).size();
            auto t1 = Clock::now();
            // The baseline fetches row ids only, without joins, snippets or a folder condition,
            // even when the store's search is limited to a folder. Preparing the statement is part
            // of its time.
            c.store->writer()->read([&](Connection& connection) {
                Statement s = connection.prepare(
                    "SELECT rowid FROM segments_fts WHERE segments_fts MATCH ? ORDER BY rank LIMIT 50");
                s.bind(1, search.expression);
                while (s.step()) benchmark::DoNotOptimize(s.columnInt64(0));
            });
            auto t2 = Clock::now();
            storeMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            baseMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        // Samples are in milliseconds while the library expects seconds. Only the store's median
        // becomes the benchmark time.
        state.SetIterationTime(percentile(storeMs, 0.5) / 1000.0);
    }
    state.SetLabel(std::string(search.name) + (withFolder ? " in folder" : " everywhere"));
    state.counters["p50_ms"] = percentile(storeMs, 0.5);
    state.counters["p95_ms"] = percentile(storeMs, 0.95);
    state.counters["base_p50_ms"] = percentile(baseMs, 0.5);
    state.counters["base_p95_ms"] = percentile(baseMs, 0.95);
    // Above 1 the store is slower than bare FTS5: 6 ms against 4 ms gives 1.5. The lower bound on
    // the divisor prevents a division by zero.
    state.counters["ratio_p50"] = percentile(storeMs, 0.5) / std::max(1e-6, percentile(baseMs, 0.5));
    state.counters["ratio_p95"] = percentile(storeMs, 0.95) / std::max(1e-6, percentile(baseMs, 0.95));
    state.counters["rows"] = double(rows);
}

void searchArguments(benchmark::internal::Benchmark* b) {
    std::vector<std::int64_t> sizes{100'000};
    // Only the variable's presence counts, so setting it to 0 also adds the large corpus.
    if (std::getenv("TOVRIN_BENCH_LARGE")) sizes.push_back(1'000'000);
    for (auto size : sizes)
        for (int c = 0; c < 4; ++c)
            for (int folder = 0; folder < 2; ++folder) b->Args({size, c, folder});
    // One iteration is enough because it already holds kSamples measurements. Without
    // UseManualTime the value given to SetIterationTime would not be used.
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SearchSegments)->Apply(searchArguments);

// indexTranscript of 100 transcripts (20k segments) into a fresh file, then
// again over the same files, against plain INSERTs of the same rows.
void BM_IndexThroughput(benchmark::State& state) {
    constexpr int kFiles = 100;
    Sentences sentences(5);
    std::vector<TranscriptDocument> documents;
    for (int i = 0; i < kFiles; ++i) documents.push_back(documentFor(sentences));
    // Assumes that each generated transcript has exactly kSegmentsPerFile segments; the rates
    // below are wrong if that stops being true.
    const double segments = double(kFiles) * kSegmentsPerFile;
    double indexS = 0, reindexS = 0, plainS = 0;
    for (auto _ : state) {
        const auto folder = makeTempFolder();
        {
            TranscriptStore store(folder / "transcripts.sqlite");
            auto t0 = Clock::now();
            for (int i = 0; i < kFiles; ++i)
                store.indexTranscript(fileName(i), folderName(i % kFolders), documents[i], SystemTime{}, SystemTime{},
                                      documents[i].effectiveCompletion());
            auto t1 = Clock::now();
            // Same names and folders as the first pass, but each file gets its neighbour's
            // document, with file 99 wrapping round to document 0. The text therefore differs from
            // what is stored, and the pass measures replacing rows, not meeting identical ones.
            for (int i = 0; i < kFiles; ++i)
                store.indexTranscript(fileName(i), folderName(i % kFolders), documents[(i + 1) % kFiles], SystemTime{},
                                      SystemTime{}, documents[i].effectiveCompletion());
            auto t2 = Clock::now();
            // Created between t2 and t3, so the table's creation counts for neither side.
            store.writer()->write([&](Connection& c) {
                c.execute("CREATE TABLE plain (file_path TEXT NOT NULL, segment_index INTEGER NOT NULL, "
                          "start_seconds DOUBLE NOT NULL, end_seconds DOUBLE NOT NULL, text TEXT NOT NULL)");
            });
            auto t3 = Clock::now();
            for (int i = 0; i < kFiles; ++i) {
                store.writer()->write([&](Connection& c) {
                    // One transaction per transcript, so the plain side commits 100 times instead
                    // of once for all rows.
                    c.transaction([&] {
                        Statement s = c.prepare("INSERT INTO plain VALUES (?, ?, ?, ?, ?)");
                        for (const auto& seg : documents[i].segments) {
                            // SQLite refuses new bindings on a statement that has been stepped and
                            // not reset.
                            s.reset();
                            s.bind(1, fileName(i)).bind(2, seg.index).bind(3, seg.startSeconds).bind(4, seg.endSeconds()).bind(5, seg.text);
                            s.step();
                        }
                    });
                });
            }
            auto t4 = Clock::now();
            indexS = std::chrono::duration<double>(t1 - t0).count();
            reindexS = std::chrono::duration<double>(t2 - t1).count();
            plainS = std::chrono::duration<double>(t4 - t3).count();
        }
        std::filesystem::remove_all(folder);
        state.SetIterationTime(indexS);
    }
    state.counters["index_segments_per_s"] = segments / indexS;
    state.counters["reindex_segments_per_s"] = segments / reindexS;
    state.counters["plain_segments_per_s"] = segments / plainS;
    // A ratio of times, not of rates: 2 s of indexing against 0.5 s of plain inserts gives 4, so
    // higher means costlier indexing.
    state.counters["index_vs_plain"] = indexS / plainS;
    state.counters["reindex_vs_plain"] = reindexS / plainS;
}
BENCHMARK(BM_IndexThroughput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// How long a write from another connection (as another process) waits while VACUUM runs.
void BM_WriteWaitDuringVacuum(benchmark::State& state) {
    auto& c = corpus(state.range(0));
    double vacuumS = 0, waitS = 0;
    bool waitedOut = false;
    for (auto _ : state) {
        std::atomic<bool> started{false};
        std::thread vacuum([&] {
            auto t0 = Clock::now();
            // Set before vacuum() is called, so it proves only that the thread is running. The
            // sleep below covers the gap until the lock is taken.
            started = true;
            c.store->vacuum();
            vacuumS = std::chrono::duration<double>(Clock::now() - t0).count();
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let VACUUM take its lock first
        DatabaseOptions options = TranscriptStore::connectionOptions();
        // Opened before t0, so the cost of connecting is not counted as waiting.
        auto other = Connection::open(c.folder / "transcripts.sqlite", options);  // the store's 5 s busy timeout
        auto t0 = Clock::now();
        try {
            // The pair leaves no row behind for the next run, and the measured wait spans both
            // statements.
            other.execute("INSERT INTO output_rules VALUES ('/bench', 'clip', 'nextToSource', NULL)");
            other.execute("DELETE FROM output_rules WHERE directory_path = '/bench'");
        } catch (const DatabaseError&) {
            // The time up to the failure is still recorded, so with this counter at 1 the wait is
            // how long the attempt lasted, not how long a write took to succeed.
            waitedOut = true;
        }
        waitS = std::chrono::duration<double>(Clock::now() - t0).count();
        // Joining also makes vacuumS, a plain double written by the other thread, fit to read
        // here.
        vacuum.join();
        state.SetIterationTime(waitS);
    }
    // Read the two together: the write starts at least 20 ms late, so a 300 ms VACUUM can hold it
    // for about 280 ms. If VACUUM ends within the sleep, the wait shows an unhindered write.
    state.counters["vacuum_s"] = vacuumS;
    state.counters["write_wait_s"] = waitS;
    state.counters["busy_after_timeout"] = waitedOut ? 1 : 0;
}
void vacuumArguments(benchmark::internal::Benchmark* b) {
    b->Arg(100'000);
    if (std::getenv("TOVRIN_BENCH_LARGE")) b->Arg(1'000'000);
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_WriteWaitDuringVacuum)->Apply(vacuumArguments);

}  // namespace
}  // namespace tovrin
// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
