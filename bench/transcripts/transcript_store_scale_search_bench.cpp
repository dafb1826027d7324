// Full-text and file-name search through the transcript store at a library's
// size, each against the plainest query SQLite answers on the same file in
// the same run.
//
// Full text: 100k or 1M segments, 100 a file (1k or 10k files) over 50
// folders, sentences from a Zipf-distributed vocabulary, written by plain
// INSERTs in one transaction (the FTS trigger keeps the index). Twenty
// one-word queries from the rarest word to the most common, limit 50,
// interleaved with FTS5's own "MATCH ? ORDER BY rank LIMIT 50"; p50/p95
// over every sample of every query, and the worst p50 ratio of the words of
// each class: rare (rank 2000 and beyond), mid-frequency (20 to 2000) and
// common (below 20).
//
// First page: the controller's prefix queries of one and two words, the
// store's page against the index ranking every match (the page before the
// kept lists) and against FTS5's ranked query, rows checked equal.
//
// File names: 100k transcripts; searchFilePaths for a name's tail, a common
// stem and a stem within one folder, limit 50 and unlimited, against the
// same LIKE over the file-path index alone, against "SELECT *" of the same
// rows read but not decoded, and against the former search (every row
// fetched from the table and decoded); and the controller's lookup through
// the search normaliser (searchFilePathWords, "words_"). Sizes of the file,
// the table and the search's index are printed with each case.
//
// Indexing: the same generated segments inserted into two FTS5 tables on one
// connection, one with the index's tokenizer (the search normaliser, then
// the porter stem) and one with the former "porter unicode61", interleaved in
// batches of 5,000 rows; plain ASCII text, and text with an accented or
// full-width word in one of ten ("mixed"), which takes the folding path. The
// migration's rebuild of the whole index of the full-text library is timed
// as well ("rebuild_s").
//
//   tovrin_transcripts_scale_search_bench --benchmark_filter=FullText/100000
//   TOVRIN_BENCH_LARGE=1 tovrin_transcripts_scale_search_bench    # adds 1M segments

#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "Tovrin/transcripts/detail/summary_columns.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_sentences.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/scale_transcript_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSegmentsPerFile = 100;
constexpr int kFolders = 50;
constexpr int kQueries = 20;
constexpr int kSamples = 5;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

struct Library {
    std::filesystem::path folder;
    std::unique_ptr<TranscriptStore> store;
    double buildSeconds = 0;
    double listsSeconds = 0;
    ~Library() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::string fileName(std::int64_t file) { return bench::generatedFolderName(int(file % kFolders)) + "/talk" + std::to_string(file) + ".mov"; }

// files transcripts; segmentsPerFile generated segments each (none for the file-name corpus).
std::unique_ptr<Library> buildLibrary(std::int64_t files, int segmentsPerFile) {
    auto library = std::make_unique<Library>();
    library->folder = bench::makeBenchTempFolder();
    library->store = std::make_unique<TranscriptStore>(library->folder / "transcripts.sqlite");
    const auto times = bench::writeScaleTranscriptRows(*library->store, files, segmentsPerFile, [](std::int64_t file) {
        return bench::ScaleTranscriptFile{fileName(file), bench::generatedFolderName(int(file % kFolders))};
    });
    library->buildSeconds = times.rowsSeconds;
    library->listsSeconds = times.listsSeconds;
    std::fprintf(stderr, "library of %lld files x %d segments written in %.1f s, its kept lists built in %.1f s\n",
                 (long long)files, segmentsPerFile, library->buildSeconds, library->listsSeconds);
    return library;
}

Library& libraryFor(std::int64_t files, int segmentsPerFile) {
    static std::map<std::pair<std::int64_t, int>, std::unique_ptr<Library>> built;
    auto key = std::make_pair(files, segmentsPerFile);
    if (!built.count(key)) {
        built.clear();  // one at a time: the large one needs the disk
        built[key] = buildLibrary(files, segmentsPerFile);
    }
    return *built[key];
}

struct RankedWord {
    std::string word;
    int rank = 0;
    const char* wordClass() const { return rank >= 2000 ? "rare" : rank >= 20 ? "mid" : "common"; }
};

// Word ranks spread evenly on a log scale from the rarest to the most common.
std::vector<RankedWord> rareToCommon() {
    std::vector<RankedWord> words;
    for (int i = 0; i < kQueries; ++i) {
        const double rank = std::pow(double(bench::kGeneratedVocabulary), 1.0 - double(i) / (kQueries - 1));
        const int r = std::clamp(int(rank) - 1, 0, bench::kGeneratedVocabulary - 1);
        words.push_back({bench::generatedWord(r), r});
    }
    return words;
}

void BM_FullText(benchmark::State& state) {
    const std::int64_t segments = state.range(0);
    auto& library = libraryFor(segments / kSegmentsPerFile, kSegmentsPerFile);
    const auto words = rareToCommon();
    std::vector<double> storeMs, baseMs, worstRatio;
    std::map<std::string, double> worstOfClass;
    std::int64_t rows = 0, matched = 0;
    for (auto _ : state) {
        for (const auto& [word, rank] : words) {
            std::vector<double> ours, theirs;
            for (int sample = 0; sample < kSamples; ++sample) {
                auto t = Clock::now();
                rows += std::int64_t(library.store->searchSegments(word, std::nullopt, 50).size());
                ours.push_back(msSince(t));
                t = Clock::now();
                library.store->writer()->read([&](Connection& c) {
                    Statement s = c.prepare("SELECT rowid FROM segments_fts WHERE segments_fts MATCH ? ORDER BY rank LIMIT 50");
                    s.bind(1, word);
                    while (s.step()) benchmark::DoNotOptimize(s.columnInt64(0));
                });
                theirs.push_back(msSince(t));
            }
            storeMs.insert(storeMs.end(), ours.begin(), ours.end());
            baseMs.insert(baseMs.end(), theirs.begin(), theirs.end());
            worstRatio.push_back(percentile(ours, 0.5) / std::max(1e-6, percentile(theirs, 0.5)));
            double& worst = worstOfClass[RankedWord{word, rank}.wordClass()];
            worst = std::max(worst, worstRatio.back());
        }
        state.SetIterationTime(percentile(storeMs, 0.95) / 1000.0);
    }
    library.store->writer()->read([&](Connection& c) {
        Statement s = c.prepare("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH ?");
        s.bind(1, words.back().word);
        if (s.step()) matched = s.columnInt64(0);
    });
    state.counters["segments"] = double(segments);
    state.counters["files"] = double(segments / kSegmentsPerFile);
    state.counters["common_matches"] = double(matched);
    state.counters["p50_ms"] = percentile(storeMs, 0.5);
    state.counters["p95_ms"] = percentile(storeMs, 0.95);
    state.counters["base_p50_ms"] = percentile(baseMs, 0.5);
    state.counters["base_p95_ms"] = percentile(baseMs, 0.95);
    state.counters["ratio_p95"] = percentile(storeMs, 0.95) / std::max(1e-6, percentile(baseMs, 0.95));
    state.counters["worst_query_ratio_p50"] = *std::max_element(worstRatio.begin(), worstRatio.end());
    for (const auto& [wordClass, worst] : worstOfClass) state.counters[std::string("ratio_p50_") + wordClass] = worst;
    state.counters["rows"] = double(rows);
    state.counters["build_s"] = library.buildSeconds;
}

void fullTextArguments(benchmark::internal::Benchmark* b) {
    b->Arg(100'000);
    if (std::getenv("TOVRIN_BENCH_LARGE")) b->Arg(1'000'000);
    b->ArgNames({"segments"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FullText)->Apply(fullTextArguments);

// The first page as the controller asks for it: one word as a prefix
// ("w"*) and two words (("a"* AND "b"*)), rare, mid-frequency and common.
// "after" is the store's page, "before" the same expression in parentheses,
// which the index ranks in full as it did before the kept lists, and
// "ranked" FTS5's own "ORDER BY rank LIMIT 51"; every sample's rows are
// checked against the ranked query's in full order (rank, path, index).
struct PageQuery {
    std::string expression;
    const char* wordClass;
    int words;
};

std::vector<PageQuery> pageQueries() {
    std::vector<PageQuery> queries;
    const auto word = [](int rank) { return "\"" + bench::generatedWord(rank) + "\"*"; };
    const std::pair<const char*, std::vector<int>> classes[] = {
        {"rare", {5000, 9000, 15000}}, {"mid", {40, 300, 1500}}, {"common", {0, 3, 12}}};
    for (const auto& [wordClass, ranks] : classes) {
        for (int rank : ranks) queries.push_back({word(rank), wordClass, 1});
        queries.push_back({"(" + word(ranks[0]) + " AND " + word(ranks[1]) + ")", wordClass, 2});
        queries.push_back({"(" + word(ranks[1]) + " AND " + word(ranks[2]) + ")", wordClass, 2});
    }
    return queries;
}

std::vector<std::pair<std::string, std::int64_t>> rankedRows(TranscriptStore& store, const std::string& expression,
                                                             std::int64_t limit) {
    std::vector<std::pair<std::string, std::int64_t>> rows;
    store.writer()->read([&](Connection& c) {
        Statement s = c.prepare("SELECT s.file_path, s.segment_index FROM segments_fts JOIN segments s ON s.id = segments_fts.rowid "
                                "WHERE segments_fts MATCH ? ORDER BY rank, s.file_path, s.segment_index LIMIT ?");
        s.bind(1, expression).bind(2, limit);
        while (s.step()) rows.emplace_back(s.columnText(0), s.columnInt64(1));
    });
    return rows;
}

void BM_FirstPage(benchmark::State& state) {
    const std::int64_t segments = state.range(0);
    auto& library = libraryFor(segments / kSegmentsPerFile, kSegmentsPerFile);
    std::map<std::string, std::vector<double>> after, before, ranked;
    std::int64_t mismatches = 0;
    for (auto _ : state) {
        for (const auto& query : pageQueries()) {
            const std::string key = std::string(query.wordClass) + (query.words == 1 ? "_word" : "_two");
            const auto expected = rankedRows(*library.store, query.expression, 50);
            std::vector<double> ours, theirs, base;
            std::int64_t rowsRead = 0;
            for (int sample = 0; sample < kSamples; ++sample) {
                auto t = Clock::now();
                const auto page = library.store->searchSegmentPage(query.expression, std::nullopt, std::nullopt, 50, nullptr);
                ours.push_back(msSince(t));
                rowsRead = page.rowsRead;
                t = Clock::now();
                const auto former = library.store->searchSegmentPage("(" + query.expression + ")", std::nullopt, std::nullopt, 50, nullptr);
                theirs.push_back(msSince(t));
                t = Clock::now();
                library.store->writer()->read([&](Connection& c) {
                    Statement s = c.prepare("SELECT rowid FROM segments_fts WHERE segments_fts MATCH ? ORDER BY rank LIMIT 51");
                    s.bind(1, query.expression);
                    while (s.step()) benchmark::DoNotOptimize(s.columnInt64(0));
                });
                base.push_back(msSince(t));
                std::vector<std::pair<std::string, std::int64_t>> got, formerRows;
                for (const auto& row : page.rows) got.emplace_back(row.filePath, row.segmentIndex);
                for (const auto& row : former.rows) formerRows.emplace_back(row.filePath, row.segmentIndex);
                if (got != expected || formerRows != expected || page.rows != former.rows) ++mismatches;
            }
            after[key].insert(after[key].end(), ours.begin(), ours.end());
            before[key].insert(before[key].end(), theirs.begin(), theirs.end());
            ranked[key].insert(ranked[key].end(), base.begin(), base.end());
            // Each query on its own: a page the lists settle reads about the page's rows.
            std::fprintf(stderr, "%-7s %-40s after %8.2f ms  before %8.2f ms  ranked %8.2f ms  rows read %lld\n",
                         query.wordClass, query.expression.c_str(), percentile(ours, 0.5), percentile(theirs, 0.5),
                         percentile(base, 0.5), (long long)rowsRead);
        }
        double worst = 0;
        for (const auto& [key, times] : after) worst = std::max(worst, percentile(times, 0.95));
        state.SetIterationTime(worst / 1000.0);
    }
    for (const auto& [key, times] : after) {
        const double p50 = percentile(times, 0.5), p95 = percentile(times, 0.95);
        const double base50 = percentile(ranked[key], 0.5), base95 = percentile(ranked[key], 0.95);
        state.counters[key + "_p50_ms"] = p50;
        state.counters[key + "_p95_ms"] = p95;
        state.counters[key + "_before_p50_ms"] = percentile(before[key], 0.5);
        state.counters[key + "_before_p95_ms"] = percentile(before[key], 0.95);
        state.counters[key + "_ranked_p50_ms"] = base50;
        state.counters[key + "_ratio_p50"] = p50 / std::max(1e-6, base50);
        state.counters[key + "_before_ratio_p50"] = percentile(before[key], 0.5) / std::max(1e-6, base50);
        state.counters[key + "_ratio_p95"] = p95 / std::max(1e-6, base95);
    }
    state.counters["segments"] = double(segments);
    state.counters["lists_build_s"] = library.listsSeconds;
    // What the lists keep beside the index.
    library.store->writer()->read([&](Connection& c) {
        Statement terms = c.prepare("SELECT count(*) FROM segment_rank_terms");
        if (terms.step()) state.counters["kept_prefixes"] = double(terms.columnInt64(0));
        Statement leaders = c.prepare("SELECT count(*) FROM segment_rank_leaders");
        if (leaders.step()) state.counters["kept_segments"] = double(leaders.columnInt64(0));
        try {
            Statement size = c.prepare("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'segment_rank_%'");
            if (size.step()) state.counters["lists_mb"] = double(size.columnInt64(0)) / 1e6;
            Statement index = c.prepare("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'segments_fts%'");
            if (index.step()) state.counters["full_text_mb"] = double(index.columnInt64(0)) / 1e6;
        } catch (const DatabaseError&) {
            // SQLite built without dbstat.
        }
    });
    state.counters["mismatches"] = double(mismatches);
    if (mismatches) state.SkipWithError("a first page differs from the ranked query's rows");
}
BENCHMARK(BM_FirstPage)->Apply(fullTextArguments);

// A tenth of the words carry an accent or a full-width letter.
std::string mixed(std::string text, std::uint64_t seed) {
    static const char* marked[] = {"caf\u00e9", "na\u00efve", "\uff21\uff22\uff23", "stra\u00dfe", "\u00e9t\u00e9"};
    std::string out;
    std::size_t at = 0;
    for (std::uint64_t word = seed;; ++word) {
        const std::size_t end = text.find(' ', at);
        const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        out += word % 10 == 0 ? std::string(marked[(word / 10) % 5]) : piece;
        if (end == std::string::npos) break;
        out += ' ';
        at = end + 1;
    }
    return out;
}

void BM_IndexThroughput(benchmark::State& state) {
    const std::int64_t segments = state.range(0);
    const bool accented = state.range(1) != 0;
    constexpr std::int64_t kBatch = 5'000;
    bench::GeneratedSentences sentences(5);
    std::vector<std::string> texts;
    std::int64_t bytes = 0;
    for (std::int64_t i = 0; i < segments; ++i) {
        texts.push_back(accented ? mixed(sentences.next(), std::uint64_t(i)) : sentences.next());
        bytes += std::int64_t(texts.back().size());
    }
    const auto folder = bench::makeBenchTempFolder();
    double oursS = 0, porterS = 0;
    {
        TranscriptStore store(folder / "transcripts.sqlite");
        for (auto _ : state) {
            store.writer()->write([&](Connection& c) {
                c.execute(std::string("CREATE VIRTUAL TABLE bench_ours USING fts5(text, tokenize='") +
                          TranscriptFullText::kTokenizer + "');"
                          "CREATE VIRTUAL TABLE bench_porter USING fts5(text, tokenize='porter unicode61');");
                auto insert = [&](const char* table, std::int64_t from) {
                    const auto start = Clock::now();
                    c.transaction([&] {
                        Statement s = c.prepare(std::string("INSERT INTO ") + table + "(text) VALUES (?)");
                        for (std::int64_t i = from; i < std::min(segments, from + kBatch); ++i) {
                            s.reset();
                            s.bind(1, texts[std::size_t(i)]);
                            s.step();
                        }
                    });
                    return std::chrono::duration<double>(Clock::now() - start).count();
                };
                for (std::int64_t from = 0; from < segments; from += kBatch) {
                    // Alternating which goes first, so neither always meets a warm cache.
                    if ((from / kBatch) % 2) {
                        porterS += insert("bench_porter", from);
                        oursS += insert("bench_ours", from);
                    } else {
                        oursS += insert("bench_ours", from);
                        porterS += insert("bench_porter", from);
                    }
                }
                c.execute("DROP TABLE bench_ours; DROP TABLE bench_porter;");
            });
            state.SetIterationTime(oursS);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetLabel(accented ? "mixed" : "ascii");
    state.counters["segments"] = double(segments);
    state.counters["ours_segments_per_s"] = double(segments) / oursS;
    state.counters["porter_segments_per_s"] = double(segments) / porterS;
    state.counters["ours_MB_per_s"] = double(bytes) / 1e6 / oursS;
    state.counters["ratio"] = oursS / std::max(1e-9, porterS);
}
BENCHMARK(BM_IndexThroughput)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The migration's work on a library of this size: the whole index rebuilt from its segments.
void BM_MigrationRebuild(benchmark::State& state) {
    const std::int64_t segments = state.range(0);
    auto& library = libraryFor(segments / kSegmentsPerFile, kSegmentsPerFile);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        library.store->writer()->write([](Connection& c) {
            c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('rebuild')");
        });
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["segments"] = double(segments);
    state.counters["rebuild_s"] = seconds;
    state.counters["segments_per_s"] = double(segments) / seconds;
}
BENCHMARK(BM_MigrationRebuild)->Apply(fullTextArguments);

struct NameCase {
    const char* name;
    std::string text;
    bool inFolder;
    bool limited;
};

std::vector<NameCase> nameCases() {
    return {{"tail", "talk77777.mov", false, true},  {"stem", "talk1", false, true},
            {"stem unlimited", "talk1", false, false}, {"stem in folder", "talk1", true, true},
            {"stem in folder unlimited", "talk1", true, false}, {"absent", "nothing-like-this", false, true}};
}

// The plain LIKE over the file paths, its rows read: columns is what it selects.
void readLike(TranscriptStore& store, const std::string& columns, const std::string& text,
              const std::optional<std::string>& folder, const std::optional<std::int64_t>& limit) {
    store.writer()->read([&](Connection& connection) {
        std::string sql = "SELECT " + columns + " FROM transcripts WHERE file_path LIKE ? ESCAPE '\\'";
        if (folder) sql += " AND directory_path = ?";
        sql += " ORDER BY file_path";
        if (limit) sql += " LIMIT 50";
        Statement s = connection.prepare(sql);
        s.bind(1, "%" + text + "%");
        if (folder) s.bind(2, *folder);
        while (s.step()) benchmark::DoNotOptimize(s.columnText(0));
    });
}

void BM_FileNameSearch(benchmark::State& state) {
    constexpr std::int64_t kNames = 100'000;
    auto& library = libraryFor(kNames, 0);
    const auto c = nameCases()[std::size_t(state.range(0))];
    const std::optional<std::string> folder = c.inFolder ? std::optional<std::string>(bench::generatedFolderName(7)) : std::nullopt;
    const std::optional<std::int64_t> limit = c.limited ? std::optional<std::int64_t>(50) : std::nullopt;
    std::vector<double> ours, theirs, sameRows, former, words;
    std::size_t rows = 0;
    for (auto _ : state) {
        for (int sample = 0; sample < 15; ++sample) {
            auto t = Clock::now();
            rows = library.store->searchFilePaths(c.text, folder, limit).size();
            ours.push_back(msSince(t));
            t = Clock::now();
            readLike(*library.store, "file_path", c.text, folder, limit);
            theirs.push_back(msSince(t));
            t = Clock::now();
            readLike(*library.store, "*", c.text, folder, limit);
            sameRows.push_back(msSince(t));
            // The search as it read before the summary index: every row fetched from the table.
            t = Clock::now();
            std::size_t formerRows = 0;
            library.store->writer()->read([&](Connection& connection) {
                std::string sql = "SELECT * FROM transcripts WHERE file_path LIKE '%' || ? || '%' ESCAPE '\\'";
                if (folder) sql += " AND directory_path = ?";
                sql += " ORDER BY file_path";
                if (limit) sql += " LIMIT 50";
                Statement s = connection.prepare(sql);
                s.bind(1, c.text);
                if (folder) s.bind(2, *folder);
                std::optional<detail::SummaryColumns> columns;
                std::vector<TranscriptSummary> summaries;
                while (s.step()) {
                    if (!columns) columns = detail::SummaryColumns::of(s);
                    summaries.push_back(detail::decodeSummary(s, *columns));
                }
                formerRows = summaries.size();
                benchmark::DoNotOptimize(summaries.data());
            });
            former.push_back(msSince(t));
            if (formerRows != rows) std::abort();
            t = Clock::now();
            benchmark::DoNotOptimize(library.store->searchFilePathWords(c.text, folder, limit).size());
            words.push_back(msSince(t));
        }
        state.SetIterationTime(percentile(ours, 0.5) / 1000.0);
    }
    // What the names take on disk: the whole file, the table, and the file-name search's index.
    double fileMB = -1, tableMB = -1, summaryIndexMB = 0;
    library.store->writer()->read([&](Connection& connection) {
        Statement pages = connection.prepare("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
        if (pages.step()) fileMB = double(pages.columnInt64(0)) / 1e6;
        try {
            Statement s = connection.prepare("SELECT name, SUM(pgsize) FROM dbstat WHERE name IN ('transcripts', "
                                             "'transcripts_file_path_summary') GROUP BY name");
            while (s.step()) (s.columnText(0) == "transcripts" ? tableMB : summaryIndexMB) = double(s.columnInt64(1)) / 1e6;
        } catch (const DatabaseError&) {
            // SQLite built without dbstat: the file's size alone.
        }
    });
    state.SetLabel(c.name);
    state.counters["names"] = double(kNames);
    state.counters["file_mb"] = fileMB;
    state.counters["table_mb"] = tableMB;
    state.counters["summary_index_mb"] = summaryIndexMB;
    state.counters["rows"] = double(rows);
    state.counters["p50_ms"] = percentile(ours, 0.5);
    state.counters["base_p50_ms"] = percentile(theirs, 0.5);
    state.counters["ratio_p50"] = percentile(ours, 0.5) / std::max(1e-6, percentile(theirs, 0.5));
    state.counters["ratio_p95"] = percentile(ours, 0.95) / std::max(1e-6, percentile(theirs, 0.95));
    state.counters["former_p50_ms"] = percentile(former, 0.5);
    state.counters["former_ratio_p50"] = percentile(former, 0.5) / std::max(1e-6, percentile(theirs, 0.5));
    state.counters["former_ratio_p95"] = percentile(former, 0.95) / std::max(1e-6, percentile(theirs, 0.95));
    state.counters["rows_base_p50_ms"] = percentile(sameRows, 0.5);
    state.counters["words_p50_ms"] = percentile(words, 0.5);
    state.counters["words_ratio_p50"] = percentile(words, 0.5) / std::max(1e-6, percentile(theirs, 0.5));
    state.counters["ratio_vs_rows_p50"] = percentile(ours, 0.5) / std::max(1e-6, percentile(sameRows, 0.5));
}
BENCHMARK(BM_FileNameSearch)->DenseRange(0, 5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin
BENCHMARK_MAIN();
