// Nearest segments through the vec1 table against a plain C++ cosine scan of
// the same float32 array, and batch stores against plain INSERTs of the same
// blobs into an ordinary table.

#include "Tovrin/transcripts/transcripts.h"

#include "Tovrin/vec1/vec1.h"
#include "bench/support/segment_vector_corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Compares the vector repository with hand-written yardsticks on the same generated vectors. Both
// benchmarks first build a corpus whose store and in-memory arrays describe the same segments,
// then time the repository and the yardstick back to back in each iteration. The library's own
// time covers both halves, so the separate results are found only in the counters.
constexpr int kFolders = 10;
constexpr int kSegmentsPerFile = 100;

// Parallel arrays: entry i of ids, entry i of folderOfRow and the floats from i * dimension in
// flat belong to one segment. At dimension 384, row 3 starts at float 1152.
struct Corpus : bench::SegmentVectorCorpus {
    std::vector<int> folderOfRow;
    int dimension = 0;
};

std::unique_ptr<Corpus> buildCorpus(std::int64_t count, int dimension) {
    auto corpus = std::make_unique<Corpus>();
    corpus->dimension = dimension;
    corpus->flat = bench::randomVectors(static_cast<std::size_t>(count), dimension, 7);
    // The callback adds one folder number per inserted segment, which keeps folderOfRow in step
    // with ids. Vectors are stored last, when the corpus already holds both segments and floats.
    bench::insertSegments(*corpus, count, kFolders, kSegmentsPerFile,
                          [&](std::int64_t, int folder) { corpus->folderOfRow.push_back(folder); });
    bench::storeSegmentVectors(*corpus, dimension);
    return corpus;
}

// The yardstick: cosine distance over the whole array, partial sort of the limit.
std::vector<std::pair<double, std::int64_t>> bruteForce(const Corpus& corpus, const std::vector<float>& query,
                                                        int folder, std::size_t limit) {
    const int d = corpus.dimension;
    double queryNorm = 0;
    for (float x : query) queryNorm += double(x) * x;
    std::vector<std::pair<double, std::int64_t>> scored;
    scored.reserve(corpus.ids.size());
    for (std::size_t i = 0; i < corpus.ids.size(); ++i) {
        // A negative folder means no restriction.
        if (folder >= 0 && corpus.folderOfRow[i] != folder) continue;
        const float* v = corpus.flat.data() + i * static_cast<std::size_t>(d);
        float dot = 0, norm = 0;
        for (int k = 0; k < d; ++k) {
            dot += v[k] * query[static_cast<std::size_t>(k)];
            norm += v[k] * v[k];
        }
        // One minus the cosine, with both squared lengths under a single root. For query (1, 0)
        // and row (3, 4) the dot product is 3 and the root of 25 is 5, giving 0.4. Neither vector
        // may be all zeros, as 0/0 yields NaN, which cannot be ordered. Equal distances are sorted
        // by id, the second half of the pair.
        scored.emplace_back(1.0 - dot / std::sqrt(double(norm) * queryNorm), corpus.ids[i]);
    }
    // A folder can hold fewer rows than the limit; without the cap, partial_sort would be given a
    // position past the end.
    const std::size_t keep = std::min(limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end());
    scored.resize(keep);
    return scored;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Scales by the last index, so no cap is needed: for 64 samples, 0.5 gives index 31 and 0.95
    // gives 59.
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

void nearestSegments(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const int dimension = static_cast<int>(state.range(1));
    const bool scoped = state.range(2) != 0;
    auto corpus = buildCorpus(count, dimension);
    auto queries = bench::randomVectors(64, dimension, 11);
    std::vector<double> ours, theirs;
    std::size_t q = 0;
    for (auto _ : state) {
        // Cuts one query out of the flat array, wrapping after 64. At dimension 384, q = 65 takes
        // floats 384 up to 768. The copy is made before the clock starts.
        std::vector<float> query(queries.begin() + static_cast<std::ptrdiff_t>((q % 64) * dimension),
                                 queries.begin() + static_cast<std::ptrdiff_t>((q % 64 + 1) * dimension));
        const std::optional<std::string> folder = scoped ? std::optional<std::string>(bench::generatedFolderName(int(q % kFolders))) : std::nullopt;
        auto start = std::chrono::steady_clock::now();
        auto rows = corpus->store->vectorRepository().nearestSegments(query, "bench", folder, 50, -1);
        auto middle = std::chrono::steady_clock::now();
        // The scan must look at the same folder as the repository call, here by number and there
        // by the name generated from that number.
        auto scan = bruteForce(*corpus, query, scoped ? int(q % kFolders) : -1, 50);
        auto end = std::chrono::steady_clock::now();
        // Keeps the optimiser from dropping results that nothing else reads.
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(scan);
        ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        theirs.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        ++q;
    }
    state.counters["p50_ms"] = percentile(ours, 0.5);
    state.counters["p95_ms"] = percentile(ours, 0.95);
    state.counters["scan_p50_ms"] = percentile(theirs, 0.5);
    // Below 1 the repository is faster: 5 ms against a 20 ms scan gives 0.25.
    state.counters["ratio_vs_scan"] = percentile(ours, 0.5) / std::max(1e-9, percentile(theirs, 0.5));
}

void storeEmbeddings(benchmark::State& state) {
    const int dimension = static_cast<int>(state.range(0));
    constexpr int kBatch = 256;
    constexpr int kBatches = 40;
    // 256 * 40 gives 10,240 segments. buildCorpus has already stored vectors for this corpus, so
    // the timed calls do not start from a bare one.
    auto corpus = buildCorpus(kBatch * kBatches, dimension);
    auto fresh = bench::randomVectors(kBatch * kBatches, dimension, 3);
    double oursSeconds = 0, plainSeconds = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBatches; ++b) {
            // Filling the batch is inside the timed part, as encoding the blobs is on the plain
            // side.
            std::vector<TranscriptVectorRepository::StoredEmbedding> batch;
            for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
                const float* v = fresh.data() + std::size_t(i) * std::size_t(dimension);
                batch.push_back({corpus->ids[std::size_t(i)], std::vector<float>(v, v + dimension)});
            }
            corpus->store->vectorRepository().storeEmbeddings(batch, "bench");
        }
        auto middle = std::chrono::steady_clock::now();
        corpus->store->writer()->write([&](Connection& c) {
            // The table outlives the iteration, hence IF NOT EXISTS here and OR REPLACE below: the
            // second iteration writes the same ids again and would otherwise break the primary
            // key.
            c.execute("CREATE TABLE IF NOT EXISTS plain_vectors(id INTEGER PRIMARY KEY, vector BLOB, directory_path TEXT)");
            for (int b = 0; b < kBatches; ++b) {
                // One transaction per 256 rows, the same grouping as the batches given to the
                // repository.
                c.transaction([&] {
                    Statement s = c.prepare("INSERT OR REPLACE INTO plain_vectors VALUES (?, ?, ?)");
                    for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
                        const float* v = fresh.data() + std::size_t(i) * std::size_t(dimension);
                        s.reset();
                        s.bind(1, corpus->ids[std::size_t(i)])
                            .bind(2, Vec1VectorEncoding::encode(std::span<const float>(v, std::size_t(dimension))))
                            .bind(3, bench::generatedFolderName(corpus->folderOfRow[std::size_t(i)]));
                        s.step();
                    }
                });
            }
        });
        auto end = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        // Rows and seconds both add up over the iterations, so the rates are averages over the
        // whole run: three iterations make 30,720 vectors.
        stored += kBatch * kBatches;
    }
    state.counters["vectors_per_s"] = double(stored) / std::max(1e-9, oursSeconds);
    state.counters["plain_vectors_per_s"] = double(stored) / std::max(1e-9, plainSeconds);
    // Plain time is on top here, the reverse of ratio_vs_scan: 2 s plain against 4 s in the
    // repository gives 0.5, so higher is better.
    state.counters["ratio_vs_plain"] = plainSeconds / std::max(1e-9, oursSeconds);
}

// Iterations match the 64 generated queries, so each query is used once per combination of size,
// dimension and folder setting.
BENCHMARK(nearestSegments)
    ->ArgsProduct({{100000, 1000000}, {384, 768}, {0, 1}})
    ->ArgNames({"vectors", "dim", "folder"})
    ->Iterations(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(storeEmbeddings)->Arg(384)->Arg(768)->ArgNames({"dim"})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin
