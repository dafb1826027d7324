// Nearest transcript segments at a library's size: nearestSegments with and
// without a folder filter, against plain in-RAM cosine scans (partial sort of
// the limit) of every row and of the folder's rows alone, in the same run.
//
// 384-dimensional vectors, 100 segments a file, 10 folders; a file's folder
// is file % 10, so consecutive files lie in different folders. Vectors are
// stored in batches of 10k either in the producer's order (folder by folder,
// file by file, as the embedding producer's candidates come) or in the order
// the segments were written (folders interleaved file by file), the worst
// case for a folder's share of the lists.
//
//   tovrin_transcripts_vector_bench --benchmark_filter=Nearest/100000
//   TOVRIN_BENCH_LARGE=1 tovrin_transcripts_vector_bench     # adds 1M rows

#include "Tovrin/transcripts/transcripts.h"

#include "Tovrin/vec1/vec1.h"
#include "bench/support/segment_vector_corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tovrin {
namespace {

constexpr int kFolders = 10;
constexpr int kSegmentsPerFile = 100;
constexpr int kDimension = 384;
constexpr int kQueries = 40;
constexpr std::int64_t kLimit = 50;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Resident and peak resident set of the process, in MiB.
std::pair<double, double> residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0, hwm = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6)) / 1024;
    }
    return {rss, hwm};
}

struct Corpus : bench::SegmentVectorCorpus {
    std::vector<std::vector<std::size_t>> rowsOfFolder;
    double buildSeconds = 0;
    double fileMiB = 0;
};

std::unique_ptr<Corpus> buildCorpus(std::int64_t count, bool producerOrder) {
    const auto start = Clock::now();
    auto corpus = std::make_unique<Corpus>();
    corpus->flat = bench::randomVectors(static_cast<std::size_t>(count), kDimension, 7);
    corpus->rowsOfFolder.resize(kFolders);
    bench::insertSegments(*corpus, count, kFolders, kSegmentsPerFile, [&](std::int64_t row, int folder) {
        corpus->rowsOfFolder[std::size_t(folder)].push_back(std::size_t(row));
    });
    std::vector<std::size_t> order;
    if (producerOrder)
        for (const auto& rows : corpus->rowsOfFolder) order.insert(order.end(), rows.begin(), rows.end());
    bench::storeSegmentVectors(*corpus, kDimension, producerOrder ? &order : nullptr);
    corpus->buildSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus->folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    corpus->fileMiB = double(bytes) / (1024.0 * 1024.0);
    return corpus;
}

// The yardstick: cosine distance over the given rows, partial sort of the limit.
std::size_t scan(const Corpus& corpus, const std::vector<float>& query, const std::vector<std::size_t>* rows) {
    double queryNorm = 0;
    for (float x : query) queryNorm += double(x) * x;
    std::vector<std::pair<double, std::int64_t>> scored;
    auto score = [&](std::size_t i) {
        const float* v = corpus.flat.data() + i * kDimension;
        float dot = 0, norm = 0;
        for (int k = 0; k < kDimension; ++k) {
            dot += v[k] * query[std::size_t(k)];
            norm += v[k] * v[k];
        }
        scored.emplace_back(1.0 - dot / std::sqrt(double(norm) * queryNorm), corpus.ids[i]);
    };
    if (rows) {
        scored.reserve(rows->size());
        for (std::size_t i : *rows) score(i);
    } else {
        scored.reserve(corpus.ids.size());
        for (std::size_t i = 0; i < corpus.ids.size(); ++i) score(i);
    }
    const std::size_t keep = std::min<std::size_t>(kLimit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end());
    scored.resize(keep);
    benchmark::DoNotOptimize(scored.data());
    return scored.size();
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

Corpus& corpusFor(std::int64_t count, bool producerOrder) {
    static std::map<std::pair<std::int64_t, bool>, std::unique_ptr<Corpus>> built;
    // One corpus at a time: the large one needs the memory.
    auto key = std::make_pair(count, producerOrder);
    if (!built.count(key)) {
        built.clear();
        built[key] = buildCorpus(count, producerOrder);
    }
    return *built[key];
}

void BM_Nearest(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const bool producerOrder = state.range(1) != 0;
    auto& corpus = corpusFor(count, producerOrder);
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    std::vector<double> all, folder, scanAll, scanFolder;
    std::size_t rowsAll = 0, rowsFolder = 0;
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            std::vector<float> query(kDimension);
            for (auto& x : query) x = normal(random);
            const int f = q % kFolders;
            auto t = Clock::now();
            rowsAll = corpus.store->vectorRepository().nearestSegments(query, "bench", std::nullopt, kLimit, -1).size();
            all.push_back(msSince(t));
            t = Clock::now();
            rowsFolder = corpus.store->vectorRepository().nearestSegments(query, "bench", bench::generatedFolderName(f), kLimit, -1).size();
            folder.push_back(msSince(t));
            t = Clock::now();
            scan(corpus, query, nullptr);
            scanAll.push_back(msSince(t));
            t = Clock::now();
            scan(corpus, query, &corpus.rowsOfFolder[std::size_t(f)]);
            scanFolder.push_back(msSince(t));
        }
        state.SetIterationTime(percentile(folder, 0.5) / 1000.0);
    }
    const auto [rss, hwm] = residentMiB();
    state.SetLabel(producerOrder ? "stored folder by folder" : "stored folders interleaved");
    state.counters["rows"] = double(count);
    state.counters["dim"] = kDimension;
    state.counters["folder_rows"] = double(corpus.rowsOfFolder[0].size());
    state.counters["results"] = double(std::min(rowsAll, rowsFolder));
    state.counters["all_p50_ms"] = percentile(all, 0.5);
    state.counters["folder_p50_ms"] = percentile(folder, 0.5);
    state.counters["scan_all_p50_ms"] = percentile(scanAll, 0.5);
    state.counters["scan_folder_p50_ms"] = percentile(scanFolder, 0.5);
    state.counters["folder_vs_all"] = percentile(folder, 0.5) / std::max(1e-9, percentile(all, 0.5));
    state.counters["all_vs_scan"] = percentile(all, 0.5) / std::max(1e-9, percentile(scanAll, 0.5));
    state.counters["folder_vs_folder_scan"] = percentile(folder, 0.5) / std::max(1e-9, percentile(scanFolder, 0.5));
    state.counters["build_s"] = corpus.buildSeconds;
    state.counters["file_MiB"] = corpus.fileMiB;
    state.counters["rss_MiB"] = rss;
    state.counters["peak_rss_MiB"] = hwm;
    state.counters["ram_vectors_MiB"] = double(corpus.flat.size() * sizeof(float)) / (1024.0 * 1024.0);
}

void nearestArguments(benchmark::internal::Benchmark* b) {
    std::vector<std::int64_t> sizes{100'000};
    if (std::getenv("TOVRIN_BENCH_LARGE")) sizes.push_back(1'000'000);
    for (auto size : sizes)
        for (int producer : {1, 0}) b->Args({size, producer});
    b->ArgNames({"rows", "producer_order"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Nearest)->Apply(nearestArguments);

}  // namespace
}  // namespace tovrin
BENCHMARK_MAIN();
