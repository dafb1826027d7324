// The saved Moment Watches and the query engine at a large user's size.
//
// Load: 1,000 watches of 5 scopes each, loaded as the sidebar loads them (two
// queries, decoding and validation), against one plain SELECT of the same
// watch rows in the same run.
// Moments: 100,000 matching segments over 1,000 files turned into Moments,
// against one std::sort of the same segments by file and start.
// Candidates: one transcript clause over 10,000 indexed files (one page of
// every matching file), against the bare FTS5 MATCH of the same expression.
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/transcripts/transcripts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Makes a new, uniquely named temp directory on each call, so the watch store and the transcript
// store get separate files and neither opens a database from an earlier run.
fs::path scratch(const char* name) {
    std::string pattern = (fs::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    // mkdtemp replaces the trailing X's in the string's own buffer, so pattern must be writable
    // and may only be used as a path after this call.
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern) / name;
}

// Built on the first call and shared by both watch row benchmarks. Each takes it before its timing
// loop, so the 1,000 inserts are not measured.
MomentWatchStore& watches() {
    static const std::unique_ptr<MomentWatchStore> store = [] {
        auto s = MomentWatchStore::open(scratch("moment-watches.sqlite"));
        const auto now = std::chrono::system_clock::now();
        for (int i = 0; i < 1000; ++i) {
            std::vector<MomentWatchScope> scopes;
            // No folder belongs to two watches: watch 3 gets folder15 to folder19, watch 4 starts
            // at folder20.
            for (int k = 0; k < 5; ++k) scopes.emplace_back("/media/library/folder" + std::to_string(i * 5 + k));
            s->create(MomentWatchDefinition(Uuid::random(), "Watch " + std::to_string(i), std::move(scopes),
                                            TranscriptMomentRule(2, 1, "budget AND review"), MomentResultPolicy(2, 3, 1),
                                            now, now));
        }
        return s;
    }();
    return *store;
}

void BM_PlainSelectOfWatchRows(benchmark::State& state) {
    auto& store = watches();
    for (auto _ : state) {
        std::int64_t bytes = 0;
        store.writer()->read([&](Connection& db) {
            // Adding up the sizes of the id and the rule makes the loop touch column data in each
            // row instead of only stepping.
            Statement rows = db.prepare(
                "SELECT id, schema_version, name, rule_json, result_policy_json, created_at, updated_at, sidebar_order "
                "FROM moment_watches ORDER BY sidebar_order, id");
            while (rows.step()) bytes += static_cast<std::int64_t>(rows.columnText(0).size() + rows.columnBlob(3).size());
        });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainSelectOfWatchRows)->Unit(benchmark::kMillisecond);

void BM_LoadRecords(benchmark::State& state) {
    auto& store = watches();
    for (auto _ : state) {
        std::vector<MomentWatchStoredRecord> records;
        store.writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
        // The row count alone would accept a definition that failed to decode, so the first
        // record's validity is tested too.
        if (records.size() != 1000 || !records.front().definition.isValid()) state.SkipWithError("wrong records");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

// One list of 1,000 files with 100 segments each, shared by the sort and the Moment building so
// both work on the same input. The fixed seed keeps it the same from run to run.
const std::vector<MomentWatchRawSegment>& segments() {
    static const std::vector<MomentWatchRawSegment> list = [] {
        std::vector<MomentWatchRawSegment> out;
        std::mt19937 random(7);
        for (int file = 0; file < 1000; ++file)
            for (int i = 0; i < 100; ++i) {
                MomentWatchRawSegment s;
                s.directoryPath = "/media/folder" + std::to_string(file % 37);
                s.filePath = s.directoryPath + "/clip" + std::to_string(file) + ".mov";
                s.fileDurationSeconds = 1000;
                s.segmentIndex = i;
                // The jitter of 0 to 2 s leaves 3 to 7 s between neighbours and no overlap: a
                // segment starting at 2 ends at 6, and the next starts at 9, 10 or 11. The last
                // one ends by 897 s, inside the file's 1,000.
                s.startSeconds = i * 9.0 + double(random() % 3);
                s.endSeconds = s.startSeconds + 4;
                s.text = "a matching segment of ordinary length that says budget review";
                s.rank = -1;
                out.push_back(std::move(s));
            }
        // Mixes the files and times, since the loops above produce each file's segments already in
        // time order, which would make the sort's work unusually easy.
        std::shuffle(out.begin(), out.end(), random);
        return out;
    }();
    return list;
}

void BM_SortSegments(benchmark::State& state) {
    for (auto _ : state) {
        // Sorting works in place, so each iteration needs a new unsorted copy; the copying is part
        // of the measured time.
        auto copy = segments();
        std::sort(copy.begin(), copy.end(), [](const MomentWatchRawSegment& a, const MomentWatchRawSegment& b) {
            // std::tie compares references, so no path is copied per comparison. The start time
            // decides only within one file.
            return std::tie(a.directoryPath, a.filePath, a.startSeconds) < std::tie(b.directoryPath, b.filePath, b.startSeconds);
        });
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SortSegments)->Unit(benchmark::kMillisecond);

void BM_BuildMoments(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MomentWatchQueryEngine::buildMoments(segments(), 2, 3, 1));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BuildMoments)->Unit(benchmark::kMillisecond);

// Indexes one document under 10,000 paths, 1,000 in each of ten folders. Both candidate benchmarks
// fetch the store before their loops, which keeps the indexing out of their times.
const std::shared_ptr<TranscriptStore>& index() {
    static const std::shared_ptr<TranscriptStore> store = [] {
        auto s = std::make_shared<TranscriptStore>(scratch("transcripts.sqlite"));
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.durationSeconds = 20;
        // Segments 0, 3, 6 and 9 hold the searched word, so every file matches four times and the
        // index has 40,000 matching segments.
        for (int i = 0; i < 10; ++i)
            document.segments.push_back({i, i * 2.0, 2.0, std::nullopt, i % 3 ? "ordinary words here" : "the budget review"});
        for (int file = 0; file < 10000; ++file) {
            const std::string folder = "/media/folder" + std::to_string(file % 10);
            s->indexTranscript(folder + "/clip" + std::to_string(file) + ".mov", folder, document, SystemTime{},
                               SystemTime{}, document.effectiveCompletion());
        }
        return s;
    }();
    return store;
}

void BM_BareMatch(benchmark::State& state) {
    auto& store = index();
    for (auto _ : state) {
        std::int64_t rows = 0;
        store->writer()->read([&](Connection& db) {
            // Counts matching segments, not files, and does no grouping by path.
            Statement match = db.prepare("SELECT rowid FROM segments_fts WHERE segments_fts MATCH ?");
            // The star after the quoted word makes it an FTS5 prefix query. Bind positions start
            // at 1, while the column positions read above start at 0.
            match.bind(1, "\"budget\"*");
            while (match.step()) ++rows;
        });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BareMatch)->Unit(benchmark::kMillisecond);

void BM_TranscriptClauseCandidates(benchmark::State& state) {
    const MomentWatchQueryEngine engine(index(), nullptr, nullptr, nullptr);
    // The clause and the folder set are prepared once, so the loop times the candidate lookup
    // without the parsing.
    const auto clause = parseSearchExpression("budget").clause;
    std::set<std::string> folders;
    // Must name every folder that index() fills, because the check below expects files from all
    // ten.
    for (int i = 0; i < 10; ++i) folders.insert("/media/folder" + std::to_string(i));
    for (auto _ : state) {
        const auto paths = engine.candidateFilePaths(clause, {}, {}, {}, folders, folders);
        // Each path has to come back once despite its four matching segments: 10,000 paths, not
        // 40,000. A result without a value also counts as an error.
        if (!paths || paths->size() != 10000) state.SkipWithError("wrong files");
        benchmark::DoNotOptimize(paths);
    }
}
BENCHMARK(BM_TranscriptClauseCandidates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
