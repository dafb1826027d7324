// The launch reconciliation over a large library against the same reads as
// plain SQL back to back, and the cost one claimed item adds to the bare
// write of its vector. Each reports "ratio" (its time over the yardstick's,
// both measured in the same run) and the process's peak resident size.
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/visualsearch/indexing/indexing.h"
#include "Tovrin/visualsearch/visualsearch.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

// One identity shared by the provider and by every vector made here; the static is built on first
// use and the returned reference stays valid until exit. The vectors below have three components
// to go with the 3 given here, so change them together.
const EmbeddingSpaceIdentity& space() {
    static const auto s = EmbeddingSpaceIdentity::make("bench-space|v1", 3);
    return s;
}

// Answers with constant vectors and looks at neither path, image nor stop token, so the timed runs
// hold no model work. The path overload gives {0, 0, 1}, the same vector BM_ItemOverhead uses for
// its bare write.
class FixedProvider final : public ImageEmbeddingProviding {
public:
    const EmbeddingSpaceIdentity& embeddingSpace() const override { return space(); }
    NormalizedEmbedding embedImage(const std::filesystem::path&, std::stop_token) override {
        return NormalizedEmbedding::make({0, 0, 1}, space(), 1e-3);
    }
    NormalizedEmbedding embedImage(const QImage&, std::stop_token) override {
        return NormalizedEmbedding::make({0, 1, 0}, space(), 1e-3);
    }
    void releaseModels() override {}
};

// Throws on every request. The rows made in this file are all still images, so no frame has to be
// extracted for them.
class NoFrames final : public VisualThumbnailGenerating {
public:
    VisualThumbnailFrame frame(const std::filesystem::path&, double, bool, std::stop_token) override {
        throw VisualThumbnailGeneratorError::frameUnavailable();
    }
};

// A temporary library with one monitored directory, d1. The destructor's body runs before the
// members are destroyed, so the folder is removed while the stores may still hold their files
// open. The benchmarks declare their service after the Bench, so their own reference to it goes
// first.
struct Bench {
    Bench() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tovrin-visual-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        media = folder / "media";
        std::filesystem::create_directories(media);
        library = std::make_shared<LibraryStore>(LibraryStore::open(folder / "library.sqlite"));
        images = std::make_shared<ImageVectorRepository>(folder / "image-embeddings.sqlite");
        AdaptiveIntelligenceScheduler::Configuration c;
        c.resourceProfiles = {{LibraryStore::kVisualSearchCapability, visualSearchResourceProfile()}};
        c.snapshotProvider = [](const std::string&) {
            auto s = AdaptiveIntelligenceScheduler::uiTestingSnapshot();
            s.volumeAvailable = true;
            return s;
        };
        // Answers without touching the disk. The paths seed() stores have no files behind them.
        c.isPlaceholder = [](const std::filesystem::path&) { return false; };
        scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(c));
        // Both rows are needed before anything else counts as a target: the queries in rawReads
        // join through the directory and its visual-search capability, and their stricter pass
        // also wants enabled = 1 and an available directory.
        library->write([&](Connection& db) {
            db.execute("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
                       " schema_version) VALUES ('d1', '" + media.string() + "', '2026-01-01 00:00:00.000', 'available', 1)");
            db.execute("INSERT INTO directory_capabilities (directory_id, capability_id, enabled, configuration_version,"
                       " updated_at) VALUES ('d1', 'visual-search', 1, 1, '2026-01-01 00:00:00.000')");
        });
    }
    ~Bench() { std::filesystem::remove_all(folder); }

    // count assets in d1, each with a current revision and a location; their
    // subjects stored (the vector table is left empty: the reconciliation reads subjects only).
    void seed(std::int64_t count) {
        library->write([&](Connection& db) {
            // The recursion yields 1 to count, and the three inserts share it so that asset-i,
            // rev-i and loc-i line up. Its first row is unconditional, so a count of 0 would still
            // insert one asset.
            const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                  std::to_string(count) + ")";
            db.execute(n + " INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id,"
                           " created_at) SELECT 'asset-' || i, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000',"
                           " 'rev-' || i, '2026-01-01 00:00:00.000' FROM n");
            db.execute(n + " INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe,"
                           " revision_value) SELECT 'rev-' || i, 'asset-' || i, '2026-01-01 00:00:00.000', 'size', X'01'"
                           " FROM n");
            // The zero padding makes text order follow number order: 00000002.jpg sorts before
            // 00000010.jpg, whereas 10.jpg would sort before 2.jpg. This matters to queries that
            // order by canonical_path.
            db.execute(n + " INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path,"
                           " first_seen_at, last_seen_at, availability) SELECT 'loc-' || i, 'asset-' || i, 'd1', '" +
                       media.string() + "/' || printf('%08d', i) || '.jpg', '2026-01-01 00:00:00.000',"
                                        " '2026-01-01 00:00:00.000', 'available' FROM n");
        });
        // The first asset goes through the repository's own publish with a real vector; the bulk
        // insert that follows writes subject rows only.
        images->publish({"asset-1", "rev-1", "d1", "d1", "asset-1#still-image-v1", VisualEmbeddingCandidateKind::stillImage,
                         std::nullopt},
                        NormalizedEmbedding::make({1, 0, 0}, space(), 1e-3), std::chrono::system_clock::now());
        images->writer()->write([&](Connection& db) {
            // Starts at 2 because asset-1 has just been published. The ids must keep the shapes
            // used above, or the subjects would no longer belong to the seeded revisions. Count
            // must be at least 2, since the first row here is unconditional too.
            db.execute("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
                       ") INSERT INTO image_vector_subjects (asset_id, revision_id, directory_id, scope_id, candidate_id,"
                       " candidate_kind, timestamp_seconds, published_at) SELECT 'asset-' || i, 'rev-' || i, 'd1', 'd1',"
                       " 'asset-' || i || '#still-image-v1', 'still-image', NULL, '2026-01-01 00:00:00.000' FROM n");
        });
    }

    // Every call builds a new service over the same stores and scheduler. The empty weak_ptr locks
    // to null, so no activity center is attached.
    std::shared_ptr<ImageEmbeddingService> service() {
        return std::make_shared<ImageEmbeddingService>(std::make_shared<FixedProvider>(), images, library, scheduler,
                                                       std::make_shared<NoFrames>(), std::weak_ptr<BackgroundActivityCenter>{});
    }

    std::filesystem::path folder;
    std::filesystem::path media;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<ImageVectorRepository> images;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
};

// Starts the worker and returns once its future has finished. The calling thread keeps processing
// events meanwhile, so work posted to it can still run; a plain blocking wait would hold that work
// up.
void runToEnd(ImageEmbeddingService& service) {
    service.startWorker(std::nullopt);
    auto ended = service.workerEnded();
    while (!ended.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One more pass delivers what was posted to this thread as the worker ended, so it falls
    // inside this run and not the next measurement.
    QCoreApplication::processEvents();
}

// Linux reports ru_maxrss in kilobytes, so 204,800 becomes 200. It is a high-water mark for the
// whole process and never falls: a benchmark run second also carries the peak of the first.
double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The reads of one reconciliation as plain SQL on connections of our own.
void rawReads(const Bench& b) {
    // The filter put in place of %s brings its own trailing AND, so an empty one still leaves a
    // valid WHERE clause.
    const char* targets =
        "SELECT a.asset_id, a.current_revision_id, l.directory_id, l.canonical_path FROM assets a"
        " JOIN asset_locations l ON l.asset_id = a.asset_id JOIN monitored_directories d ON d.directory_id = l.directory_id"
        " JOIN directory_capabilities c ON c.directory_id = d.directory_id WHERE c.capability_id = 'visual-search' AND %s"
        " l.availability = 'available' AND a.current_revision_id IS NOT NULL ORDER BY l.canonical_path, a.asset_id";
    Connection library = Connection::open(b.folder / "library.sqlite");
    // The one write among the reads, so this connection needs write access to the library.
    library.execute("UPDATE intelligence_state SET state = 'deferred' WHERE capability_id = 'visual-search' AND state = 'running'");
    // The first pass takes enabled, available directories, the second drops both conditions. With
    // d1 as the only directory and meeting both, the two passes return the same rows.
    for (const char* filter : {"c.enabled = 1 AND d.availability = 'available' AND", ""}) {
        char sql[1024];
        std::snprintf(sql, sizeof sql, targets, filter);
        Statement s = library.prepare(sql);
        while (s.step()) benchmark::DoNotOptimize(s.columnText(3));
    }
    Statement queued = library.prepare("SELECT asset_id FROM intelligence_state WHERE capability_id = 'visual-search'"
                                       " AND state = 'queued' ORDER BY queued_at, asset_id LIMIT 32");
    while (queued.step()) benchmark::DoNotOptimize(queued.columnText(0));
    Connection images = Connection::open(b.folder / "image-embeddings.sqlite");
    Statement subjects = images.prepare("SELECT asset_id, revision_id, directory_id, scope_id, candidate_id, candidate_kind"
                                        " FROM image_vector_subjects");
    while (subjects.step()) benchmark::DoNotOptimize(subjects.columnText(4));
}

// Seeding and building the service stay outside the timing. The same service and library serve all
// iterations, and rawReads starts only after the worker has ended, so the two do not compete.
void BM_LaunchReconciliation(benchmark::State& state) {
    Bench b;
    b.seed(state.range(0));
    auto service = b.service();
    double serviceSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        runToEnd(*service);
        const auto middle = Clock::now();
        rawReads(b);
        const auto end = Clock::now();
        serviceSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    // A ratio of sums, so the number of iterations cancels out: 900 ms against 300 ms over three
    // runs gives 3.
    state.counters["ratio"] = serviceSeconds / rawSeconds;
    state.counters["peakRSSMB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LaunchReconciliation)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One still image from queued to succeeded through claim, pipeline and
// publish, over one bare write of its vector.
void BM_ItemOverhead(benchmark::State& state) {
    Bench b;
    auto service = b.service();
    const LibraryIntelligenceWorkStore work(*b.library);
    const auto recipe = service->descriptor().recipeIdentifier;
    std::int64_t i = 0;
    double itemSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        // A fresh number per iteration keeps the ids and the file name from repeating, as all
        // iterations write to the same library.
        ++i;
        const std::string asset = "item-" + std::to_string(i);
        const std::string path = (b.media / (asset + ".jpg")).string();
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the item is queued.
        std::ofstream(path) << "x";
        // Asset and revision refer to each other, so the asset goes in without a current revision,
        // the revision follows, and the update then links them.
        b.library->write([&](Connection& db) {
            db.execute("INSERT INTO assets (asset_id, first_observed_at, last_observed_at, created_at) VALUES ('" + asset +
                       "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')");
            db.execute("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
                       " VALUES ('" + asset + "-r', '" + asset + "', '2026-01-01 00:00:00.000', 'size', X'01')");
            db.execute("UPDATE assets SET current_revision_id = '" + asset + "-r' WHERE asset_id = '" + asset + "'");
            db.execute("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
                       " last_seen_at, availability) VALUES ('" + asset + "', '" + asset + "', 'd1', '" + path +
                       "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'available')");
        });
        service->pipeline()->enqueue("visual-search", asset, asset + "-r", IntelligenceMediaType::image,
                                     LibraryIntelligencePriority::nearline, LibraryIntelligenceWorkScale::sustained, false);
        // The clock starts after the file, rows and enqueue are done: the item's time covers the
        // claim and its processing only.
        const auto start = Clock::now();
        auto answer = service->queue()->claimNext();
        // Without a claim there is nothing to dereference below. Returning here also leaves the
        // counters unset.
        if (answer.kind() != ImageEmbeddingClaimResult::Kind::claimed) {
            state.SkipWithError("no claim");
            return;
        }
        service->queue()->process(*answer.claim());
        const auto middle = Clock::now();
        // The bare- prefix keeps this write apart from the subject of the item just processed. It
        // goes through publish as well, so the yardstick includes the repository's own work and
        // not just an SQL insert.
        b.images->publish({"bare-" + asset, "r", "d1", "d1", "bare-" + asset + "#still-image-v1",
                           VisualEmbeddingCandidateKind::stillImage, std::nullopt},
                          NormalizedEmbedding::make({0, 0, 1}, space(), 1e-3), std::chrono::system_clock::now());
        const auto end = Clock::now();
        itemSeconds += std::chrono::duration<double>(middle - start).count();
        bareSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["ratio"] = itemSeconds / bareSeconds;
    state.counters["peakRSSMB"] = peakResidentMegabytes();
}
// Manual time reports just the claim and processing; the setup and the bare write are left out of
// the printed time.
BENCHMARK(BM_ItemOverhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
