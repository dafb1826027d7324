// The ranked visual search over one folder scope at the model's 512
// components, 10,000 and 100,000 subjects, with every stored subject or a
// tenth of them requested; beside it, in the same run, a plain in-memory
// dot-product top-100 over the same vectors and the bare vec1 query with the
// same K stepped through sqlite3_step. Then pruning 100,000 stale subjects in
// batches of 500 against one DELETE per identifier.

#include "Tovrin/visualsearch/visualsearch.h"

#include "Tovrin/vec1/vec1.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Times the image vector store's ranked search and its pruning on synthetic libraries of random
// unit vectors. The three search benchmarks share one cached, fully built library per size, so
// they rank the same rows with the same query and must leave the store unchanged. Pruning empties
// its store, so each prune iteration builds a fresh library while the clock is stopped. The fixed
// seeds, the subject names and the embedding space have to agree between the rows written and the
// requests made, or the search would look for subjects that were not stored.
constexpr std::int64_t kDimension = 512;
constexpr std::int64_t kLimit = 100;
constexpr const char* kScope = "folder-1";

// mkdtemp replaces the six X characters inside the string itself, so the returned pattern is the
// real folder name. A failure aborts, since there is nowhere to put a store.
std::filesystem::path makeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "imagevec-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Draws independent normal components and divides them by their length, which gives directions
// spread evenly over the sphere. The squares are summed in double to keep rounding small over 512
// terms. With components 3 and 4 the sum is 25, the scale 0.2 and the result 0.6 and 0.8.
std::vector<float> unitVector(std::mt19937& random, std::int64_t dimension) {
    std::normal_distribution<float> normal;
    std::vector<float> v(static_cast<std::size_t>(dimension));
    double sum = 0;
    for (auto& x : v) {
        x = normal(random);
        sum += double(x) * x;
    }
    const auto scale = static_cast<float>(1 / std::sqrt(sum));
    for (auto& x : v) x *= scale;
    return v;
}

// Must describe the same row that Library inserts for i, including the 'rev-1' and 'still-image'
// literals in its SQL. For i = 7 the asset is "asset-7" and the candidate
// "asset-7#still-image-v1". Change one side and the other has to follow.
ImageVectorSubject subjectOf(std::int64_t i) {
    const std::string asset = "asset-" + std::to_string(i);
    return {asset, "rev-1", kScope, kScope, asset + "#still-image-v1", VisualEmbeddingCandidateKind::stillImage, std::nullopt};
}

EmbeddingSpaceIdentity space(std::int64_t dimension) { return EmbeddingSpaceIdentity::make("bench-recipe", dimension); }

// Subjects and vectors written straight into a fresh store in one transaction.
struct Library {
    std::filesystem::path folder = makeTempFolder();
    std::unique_ptr<ImageVectorRepository> store;
    // Filled only when keepVectors is true. At 100,000 subjects of 512 floats it holds about 205
    // MB, which the prune benchmarks avoid because they never read it.
    std::vector<float> flat;  // row-major, row i = subject i
    std::int64_t count = 0;

    Library(std::int64_t subjects, std::int64_t dimension, bool keepVectors) : count(subjects) {
        store = std::make_unique<ImageVectorRepository>(folder / ImageVectorRepository::kDatabaseFileName);
        std::mt19937 random(42);
        store->writer()->write([&](Connection& c) {
            c.transaction([&] {
                // Records the embedding space before any vector goes in. The queries and the prune
                // call build theirs with the same space() helper, so recipe and dimension match
                // the stored state.
                ImageVectorRepository::replaceState(c, space(dimension));
                Statement subject = c.prepare(
                    "INSERT INTO image_vector_subjects(asset_id, revision_id, directory_id, scope_id, candidate_id, "
                    "candidate_kind, published_at) VALUES (?, 'rev-1', ?, ?, ?, 'still-image', '2026-01-01 00:00:00.000')");
                Statement vector = c.prepare("INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (?, ?, ?, 'still-image')");
                for (std::int64_t i = 0; i < subjects; ++i) {
                    const auto s = subjectOf(i);
                    const auto v = unitVector(random, dimension);
                    subject.reset();
                    subject.bind(1, s.assetID).bind(2, kScope).bind(3, kScope).bind(4, s.candidateID);
                    subject.step();
                    vector.reset();
                    // The vector row takes the rowid of the subject just inserted, which ties the
                    // two tables together. lastInsertRowId() therefore has to be read after
                    // subject.step() and before vector.step() inserts another row.
                    vector.bind(1, c.lastInsertRowId()).bind(2, Vec1VectorEncoding::encode(v)).bind(3, kScope);
                    vector.step();
                    if (keepVectors) flat.insert(flat.end(), v.begin(), v.end());
                }
            });
        });
    }
    ~Library() {
        // Closes the database before its folder is removed. Removal errors are swallowed, because
        // a destructor should not throw over a leftover temporary folder.
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Builds a library on the first request for a size and keeps it until the process ends. Callers
// fetch it before their timing loop, so the costly build stays out of the figures, and later
// benchmarks of the same size reuse it.
Library& searchLibrary(std::int64_t subjects) {
    static std::map<std::int64_t, std::unique_ptr<Library>> libraries;
    auto& library = libraries[subjects];
    if (!library) library = std::make_unique<Library>(subjects, kDimension, true);
    return *library;
}

// Every subject, or every tenth.
ImageVectorSubjectSet requested(std::int64_t subjects, std::int64_t percent) {
    ImageVectorSubjectSet set;
    // The percentage becomes a stride: 100 gives 1, and 10 gives 10, so 10,000 subjects yield
    // asset-0, asset-10 and so on, 1,000 in all. The percentage must lie between 1 and 100 and
    // should divide 100; 30 would give a stride of 3 and select a third.
    const std::int64_t step = 100 / percent;
    for (std::int64_t i = 0; i < subjects; i += step) set.insert(subjectOf(i));
    return set;
}

NormalizedEmbedding queryVector() {
    // The seed differs from the library's 42 on purpose of the data: with 42 the first vector
    // drawn would equal subject 0, and the query would have an exact match.
    std::mt19937 random(7);
    return NormalizedEmbedding::make(unitVector(random, kDimension), space(kDimension), 0.001);
}

void search(benchmark::State& state) {
    const std::int64_t subjects = state.range(0);
    const std::int64_t percent = state.range(1);
    Library& library = searchLibrary(subjects);
    const auto candidates = requested(subjects, percent);
    const auto query = queryVector();
    ImageVectorSearchOutcome outcome;
    for (auto _ : state) {
        // Independent directions in 512 dimensions have cosines near 0, with a spread of about
        // 1/sqrt(512) = 0.044, so two stored vectors practically never come close to a similarity
        // of 0.995.
        outcome = library.store->search(query, candidates, std::nullopt, kLimit, 0.995, false);
        benchmark::DoNotOptimize(outcome.matches.data());
    }
    // Even the smallest case requests 1,000 subjects, so a full 100 matches is expected. Fewer
    // would mean the timing covers less work than the other benchmarks do, and the run is marked
    // as failed.
    if (static_cast<std::int64_t>(outcome.matches.size()) != kLimit) state.SkipWithError("short result");
    state.counters["rankingRounds"] = double(outcome.metrics.rankingRounds);
    state.counters["rankedCandidatesFetched"] = double(outcome.metrics.rankedCandidatesFetched);
    state.counters["vectorsDecoded"] = double(outcome.metrics.vectorsDecoded);
    state.counters["finalK"] = double(outcome.metrics.finalRequestedCount);
}

// The same top-100 by a plain scan of the requested rows in memory.
void bruteForceInMemory(benchmark::State& state) {
    const std::int64_t subjects = state.range(0);
    // The same stride as in requested(), so the scan covers exactly the subjects the store is
    // asked for.
    const std::int64_t step = 100 / state.range(1);
    Library& library = searchLibrary(subjects);
    const auto query = queryVector();
    std::vector<std::pair<float, std::int64_t>> scored;
    for (auto _ : state) {
        scored.clear();
        for (std::int64_t i = 0; i < subjects; i += step) {
            const float* row = library.flat.data() + i * kDimension;
            float dot = 0;
            for (std::int64_t d = 0; d < kDimension; ++d) dot += row[d] * query.values[static_cast<std::size_t>(d)];
            // The dot product is negated so that ascending order puts the most similar row first:
            // 0.9 and 0.2 are stored as -0.9 and -0.2. Equal scores fall back to the lower index.
            scored.emplace_back(-dot, i);
        }
        // partial_sort needs a middle position within the range, so the limit is clamped in case
        // fewer rows than kLimit were scored.
        const auto top = std::min<std::size_t>(kLimit, scored.size());
        std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(top), scored.end());
        benchmark::DoNotOptimize(scored.data());
    }
}

// The vec1 query alone with the K the search's last pass asked for, with or
// without the stored vector column the search reads.
void bareVec1Query(benchmark::State& state) {
    const std::int64_t subjects = state.range(0);
    const std::int64_t percent = state.range(1);
    const bool withVector = state.range(2) != 0;
    Library& library = searchLibrary(subjects);
    const auto candidates = requested(subjects, percent);
    const auto query = queryVector();
    // One untimed search finds the K its last pass ended with, so the bare query asks vec1 for the
    // same number of neighbours.
    const auto k = library.store->search(query, candidates, std::nullopt, kLimit, 0.995, false).metrics.finalRequestedCount;
    const auto blob = Vec1VectorEncoding::encode(query.values);
    std::int64_t rows = 0;
    library.store->writer()->read([&](Connection& c) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT rowid, distance") + (withVector ? ", vector" : "") +
                                " FROM image_vectors(?, ?) WHERE scope_id = ? "
                                "AND candidate_kind IN (SELECT value FROM json_each('[\"still-image\"]'))";
        sqlite3_prepare_v2(c.nativeHandle(), sql.c_str(), -1, &statement, nullptr);
        for (auto _ : state) {
            // A statement must be reset before it can be bound and stepped again. SQLITE_STATIC
            // makes SQLite keep the pointers without copying, which holds here because blob and
            // kScope outlive the statement.
            sqlite3_reset(statement);
            sqlite3_bind_blob(statement, 1, blob.data(), int(blob.size()), SQLITE_STATIC);
            sqlite3_bind_int64(statement, 2, k);
            sqlite3_bind_text(statement, 3, kScope, -1, SQLITE_STATIC);
            rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                if (withVector) benchmark::DoNotOptimize(sqlite3_column_blob(statement, 2));
                ++rows;
            }
        }
        sqlite3_finalize(statement);
    });
    state.counters["K"] = double(k);
    state.counters["rows"] = double(rows);
}

constexpr std::int64_t kPruneSubjects = 100000;
constexpr std::int64_t kPruneDimension = 8;

// Everything stale: the keep set is empty.
void pruneInBatches(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<Library>(kPruneSubjects, kPruneDimension, false);
        state.ResumeTiming();
        const auto removed = library->store->prune({}, space(kPruneDimension));
        state.PauseTiming();
        if (removed != kPruneSubjects) state.SkipWithError("prune removed the wrong count");
        // Closing the store and deleting its folder happen while the clock is stopped, so only
        // prune() itself is timed.
        library.reset();
        state.ResumeTiming();
    }
}

// The same deletions with one subject DELETE per identifier.
void prunePerIdentifier(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<Library>(kPruneSubjects, kPruneDimension, false);
        state.ResumeTiming();
        library->store->writer()->write([&](Connection& c) {
            c.transaction([&] {
                std::vector<std::int64_t> ids;
                Statement select = c.prepare("SELECT row_id FROM image_vector_subjects ORDER BY row_id");
                while (select.step()) ids.push_back(select.columnInt64(0));
                Statement vector = c.prepare("DELETE FROM image_vectors WHERE rowid = ?");
                Statement subject = c.prepare("DELETE FROM image_vector_subjects WHERE row_id = ?");
                for (auto id : ids) {
                    vector.reset();
                    vector.bind(1, id);
                    vector.step();
                    subject.reset();
                    subject.bind(1, id);
                    subject.step();
                }
            });
        });
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

void searchSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"subjects", "requested%"});
    for (std::int64_t subjects : {10000, 100000})
        for (std::int64_t percent : {100, 10}) b->Args({subjects, percent});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(search)->Apply(searchSizes);
BENCHMARK(bruteForceInMemory)->Apply(searchSizes);
BENCHMARK(bareVec1Query)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"subjects", "requested%", "withVector"});
    for (std::int64_t subjects : {10000, 100000})
        for (std::int64_t percent : {100, 10})
            for (std::int64_t withVector : {0, 1}) b->Args({subjects, percent, withVector});
    b->Unit(benchmark::kMillisecond);
});
// The count is fixed at two because every iteration builds 100,000 subjects off the clock; letting
// the library choose could repeat that build many times.
BENCHMARK(pruneInBatches)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(prunePerIdentifier)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
