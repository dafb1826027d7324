// Related Search throughput with a zero-cost table provider, so the figures
// are the service's own: one preparation of 1,000 files × 50 segments end to
// end (stores, durable queue, scheduler leases, jobs centre) against storing
// the same vectors with storeEmbeddings, one batch per file; and one
// relatedSegments query at 100,000 vectors (embedding the text, the hop to
// the helper thread and back) against nearestSegments alone.
#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcriptembedding/transcriptembedding.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
// Vectors are counted and looked up by recipe, so the provider, the resource profile, the
// embedding space and the repository queries all have to be given this same string.
constexpr char kRecipe[] = "bench-table-v1";

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "related-search-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        // Resolves symbolic links in the temporary directory's path, so that paths built from it
        // are real ones.
        path = std::filesystem::canonical(pattern);
    }
    // The error_code overload keeps a failed removal from throwing a filesystem error out of the
    // destructor.
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Draws a normal value per dimension, which favours no direction, then divides by the length. The
// squares are summed in double to limit rounding over many dimensions. For (3, 4) the sum is 25
// and the result (0.6, 0.8).
std::vector<float> unitVector(std::mt19937& random, int dimension) {
    std::normal_distribution<float> normal;
    std::vector<float> v(static_cast<std::size_t>(dimension));
    double norm = 0;
    for (auto& x : v) {
        x = normal(random);
        norm += double(x) * x;
    }
    for (auto& x : v) x = static_cast<float>(x / std::sqrt(norm));
    return v;
}

// files × segments media files (empty: only names are read) in 20 folders, their transcripts indexed.
std::vector<std::string> indexCorpus(const std::filesystem::path& root, TranscriptStore& store, int files, int segments) {
    std::vector<std::string> paths;
    const auto now = std::chrono::system_clock::now();
    for (int f = 0; f < files; ++f) {
        // File 0 and file 20 share "Folder 0"; the number in the clip's name keeps their paths
        // apart.
        const auto folder = root / "media" / ("Folder " + std::to_string(f % 20));
        std::filesystem::create_directories(folder);
        const auto path = (folder / ("clip " + std::to_string(f) + ".m4a")).string();
        std::ofstream(path) << "x";
        TranscriptDocument document;
        document.engine = "bench";
        document.languageCode = "en-US";
        // Segments last 2 seconds and follow each other without gaps, so 50 of them make a
        // 100-second document.
        document.durationSeconds = segments * 2.0;
        for (int s = 0; s < segments; ++s)
            document.segments.push_back({s, s * 2.0, 2.0, std::nullopt, "words " + std::to_string(s)});
        store.indexTranscript(path, folder.string(), document, now, now, document.effectiveCompletion());
        paths.push_back(path);
    }
    return paths;
}

// Runs the calling thread's Qt events until done() is true, since work handed back to this thread
// advances only while its events are processed. The call returns at once when nothing is pending,
// so the condition is polled without sleeping. Nothing else ends the loop: done() has to come
// true.
template <typename Done>
void processEventsUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Times the whole service run and then a plain store of the same vectors, with its own clock for
// both. Stores, scheduler and service are new in each iteration, so the service finds no segment
// already embedded.
void preparation(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int segments = static_cast<int>(state.range(1));
    // The table is empty, which leaves the one vector beside it for all texts. Its length is 1
    // (0.36 + 0.64), and four dimensions keep the vector work small next to the service's own.
    const auto provider = std::make_shared<TableEmbeddingProvider>(
        kRecipe, std::map<std::string, std::vector<float>>{}, std::vector<float>{0.6f, 0.8f, 0, 0});
    double serviceSeconds = 0, baselineSeconds = 0;
    std::int64_t embedded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the stores so that it is destroyed after them; the databases live inside
        // this folder.
        Folder root;
        auto library = std::make_shared<LibraryStore>(LibraryStore::open(root.path / "library.sqlite"));
        auto transcripts = std::make_shared<TranscriptStore>(root.path / "transcripts.sqlite");
        indexCorpus(root.path, *transcripts, files, segments);
        AdaptiveIntelligenceScheduler::Configuration config;
        config.resourceProfiles = {
            {"transcript-embedding", TranscriptEmbeddingIntelligenceCapability::makeDescriptor(kRecipe).resources}};
        config.applicationSupportURL = root.path.string();
        // A fixed answer of external power, a present volume and 8 processors, so that scheduling
        // does not depend on the state of the machine running the benchmark.
        config.snapshotProvider = [](const std::string&) {
            DeviceEnvironmentSnapshot s;
            s.powerSource = DevicePowerSource::external;
            s.volumeAvailable = true;
            s.activeProcessorCount = 8;
            return s;
        };
        auto scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(config));
        auto center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                                 [] { return std::chrono::system_clock::now(); }, 0.5);
        // The lambdas hold shared pointers by value, so the stores live at least as long as the
        // lambdas do.
        auto service = std::make_shared<DurableTranscriptEmbeddingService>(
            provider, [transcripts] { return transcripts; }, [library] { return library; }, scheduler, center);
        state.ResumeTiming();

        const auto start = Clock::now();
        service->startIfReady();
        // startIfReady() does not wait for the work. Both conditions have to hold before the clock
        // is read, and the event processing in between counts as service time.
        processEventsUntil([&] { return service->isIdle() && !service->isBackfilling(); });
        serviceSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        state.PauseTiming();
        const auto stored = transcripts->vectorRepository().storedVectorCount(kRecipe);
        // For 1,000 files of 50 segments this expects 50,000 vectors. Without the check, a run
        // that stopped early would look fast. The cast comes before the multiplication, so the
        // product is formed in 64 bits.
        if (stored != std::int64_t(files) * segments) state.SkipWithError("the preparation did not embed every segment");
        embedded += stored;
        // The baseline: the same vectors, one storeEmbeddings batch per file, into fresh tables.
        transcripts->vectorRepository().resetVectors();
        // Filled before the baseline clock starts, so finding the segments and making their
        // vectors is not charged to the store. The reset just above is what makes the segments
        // pending again.
        std::vector<std::vector<TranscriptStore::SegmentEmbedding>> batches;
        for (const auto& candidate : transcripts->vectorRepository().embeddingFileCandidates(kRecipe)) {
            std::vector<TranscriptStore::SegmentEmbedding> batch;
            for (const auto& row : transcripts->vectorRepository().pendingSegments(kRecipe, segments, candidate.filePath))
                batch.push_back({row.segmentID, provider->normalizedEmbedding(row.text)});
            batches.push_back(std::move(batch));
        }
        const auto baselineStart = Clock::now();
        for (const auto& batch : batches) transcripts->storeEmbeddings(batch);
        baselineSeconds += std::chrono::duration<double>(Clock::now() - baselineStart).count();
        // Lets go of the service while timing is still paused and the stores still exist.
        service.reset();
        state.ResumeTiming();
    }
    state.counters["segments_per_s"] = double(embedded) / std::max(1e-9, serviceSeconds);
    state.counters["baseline_segments_per_s"] = double(embedded) / std::max(1e-9, baselineSeconds);
    // Both rates share the same segment count, so seconds over seconds is enough: 12 s against 3 s
    // gives 4. The tiny lower bound avoids a division by zero.
    state.counters["ratio_vs_store_only"] = serviceSeconds / std::max(1e-9, baselineSeconds);
}

// For an even count this is the upper of the two middle samples: of 64, index 32. No samples give
// 0.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Fills the store directly, without the service, because only the query is measured. Each
// iteration then times the service's query and the bare search with the same vector, one after the
// other.
void relatedSegments(benchmark::State& state) {
    const int vectors = static_cast<int>(state.range(0));
    const int dimension = static_cast<int>(state.range(1));
    // 100,000 vectors become 1,000 files. The division drops a remainder, so the vectors argument
    // should be a multiple of 100.
    constexpr int kSegments = 100;
    Folder root;
    auto transcripts = std::make_shared<TranscriptStore>(root.path / "transcripts.sqlite");
    indexCorpus(root.path, *transcripts, vectors / kSegments, kSegments);
    std::mt19937 random(7);
    std::map<std::string, std::vector<float>> queries;
    for (int q = 0; q < 32; ++q) queries["query " + std::to_string(q)] = unitVector(random, dimension);
    // The table is passed without being moved from, as the baseline below looks up its query
    // vectors in the same map.
    const auto provider = std::make_shared<TableEmbeddingProvider>(kRecipe, queries, unitVector(random, dimension));
    const auto space = EmbeddingSpaceIdentity::make(kRecipe, dimension);
    for (const auto& candidate : transcripts->vectorRepository().embeddingFileCandidates(kRecipe)) {
        std::vector<TranscriptStore::SegmentEmbedding> batch;
        for (const auto& row : transcripts->vectorRepository().pendingSegments(kRecipe, kSegments, candidate.filePath)) {
            const auto values = unitVector(random, dimension);
            batch.push_back({row.segmentID, NormalizedEmbedding::make(values, space, 0.001)});
        }
        transcripts->storeEmbeddings(batch);
    }
    // The library is a null pointer and the activity centre an empty weak pointer: startIfReady()
    // is not called here, so no preparation is started.
    auto service = std::make_shared<DurableTranscriptEmbeddingService>(
        provider, [transcripts] { return transcripts; }, [] { return std::shared_ptr<LibraryStore>(); },
        std::make_shared<AdaptiveIntelligenceScheduler>(), std::weak_ptr<BackgroundActivityCenter>());

    std::vector<double> ours, nearest;
    int q = 0;
    for (auto _ : state) {
        const std::string text = "query " + std::to_string(q++ % 32);
        const auto start = Clock::now();
        auto rows = service->relatedSegments(text, std::nullopt);
        // The future is finished through this thread's events, so blocking on it here instead of
        // processing them could wait forever.
        processEventsUntil([&] { return rows.isFinished(); });
        // One reading ends the service's time and starts the baseline's. The rows are taken out of
        // the future after the last reading, so neither figure includes that.
        const auto middle = Clock::now();
        const auto& query = queries.at(text);
        auto alone = transcripts->vectorRepository().nearestSegments(query, kRecipe, std::nullopt, 50, 0.5);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(rows.result());
        benchmark::DoNotOptimize(alone);
        ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        nearest.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    }
    state.counters["p50_ms"] = median(ours);
    state.counters["nearest_p50_ms"] = median(nearest);
    state.counters["ratio_vs_nearest"] = median(ours) / std::max(1e-9, median(nearest));
}

// One iteration is already a full preparation of 50,000 segments.
BENCHMARK(preparation)->Args({1000, 50})->ArgNames({"files", "segments"})->Iterations(1)->Unit(benchmark::kSecond);
// 64 iterations go through the 32 query texts exactly twice.
BENCHMARK(relatedSegments)->Args({100000, 384})->ArgNames({"vectors", "dim"})->Iterations(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

// BENCHMARK_MAIN would create no QCoreApplication, and processEventsUntil() depends on one.
TOVRIN_QT_BENCHMARK_MAIN()
