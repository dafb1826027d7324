// One refresh of the transcription settings' administration model over a
// library of 100,000 assets in 50 monitored folders and 1,000,000 transcript
// segments (5,000 transcripts of 200), against the slowest of its reads run
// alone on the same files in the same run. Each iteration runs the refresh,
// then every read by itself (statistics, per-folder transcript counts,
// library summaries, image vector counts, storage measure, recent
// transcripts); the counters are the p50 of each and ratio = refresh p50 /
// slowest read's p50. The query plans of the two per-folder counts are
// printed once (both must search by index, not scan per folder).
//
//   tovrin_transcriptionsettings_bench                        # 100,000 segments
//   TOVRIN_BENCH_LARGE=1 tovrin_transcriptionsettings_bench   # adds 1,000,000
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/database/database.h"
#include "Tovrin/library/library.h"
#include "Tovrin/shell/app_owned_storage_snapshot.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_sentences.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Model = TranscriptionAdminModel;
// Assets are dealt out by number modulo the folder count, so each folder holds 100,000 / 50 =
// 2,000 of them.
constexpr int kFolders = 50;
constexpr int kAssets = 100'000;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// Takes a copy, so sorting leaves the caller's samples in order. Five samples give the one at
// index 2, the true middle; an even count gives the upper of the two middle ones, and none gives
// 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A generated library with the services, state and model built on it, in that order. The model
// holds a plain pointer to the state, so the state must outlive it.
struct Library {
    fs::path root = bench::makeBenchTempFolder();
    fs::path support = root / "support";
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Model> model;
    // Members would otherwise be destroyed only after this body, when the folder is already gone.
    // Resetting them by hand, newest first, ends their use of the files before the removal.
    ~Library() {
        model.reset();
        state.reset();
        services.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Fills both databases. The folders come first, because the location rows need the identifiers
// that setCapability returns.
void fill(Library& library, std::int64_t segments) {
    auto& services = *library.services;
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> directoryIDs;
    for (int f = 0; f < kFolders; ++f)
        directoryIDs.push_back(services.library->setCapability(LibraryStore::kTranscriptionCapability, true,
                                                               bench::generatedFolderName(f), {}, now));
    services.library->write([&](Connection& db) {
        Statement asset = db.prepare(
            "INSERT INTO assets VALUES (?1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
            " '2025-01-01 00:00:00.000')");
        // ?1 serves as both location and asset identifier, so each asset has exactly one location.
        Statement location = db.prepare(
            "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES (?1, ?1, ?2, ?3, '2025-01-01 00:00:00.000',"
            " '2025-01-01 00:00:00.000', 'available')");
        // Both statements are prepared once and reset before each reuse. Asset 53 goes to
        // directoryIDs[3], since 53 % 50 = 3.
        for (int i = 0; i < kAssets; ++i) {
            const std::string id = "asset-" + std::to_string(i);
            asset.reset();
            asset.bind(1, id).step();
            location.reset();
            location.bind(1, id)
                .bind(2, directoryIDs[std::size_t(i % kFolders)])
                .bind(3, bench::generatedFileName(i, kFolders))
                .step();
        }
    });
    const auto store = services.transcription->openStore();
    bench::GeneratedSentences sentences(11);
    // Whole files only, any remainder is dropped: at 200 segments a file, 100,000 segments make
    // 500 transcripts, or 10 per folder.
    const int files = int(segments / bench::kGeneratedSegmentsPerFile);
    for (int file = 0; file < files; ++file) {
        const auto document = bench::generatedTranscript(sentences);
        // File names come from the same call as the asset paths, so transcript n belongs to the
        // file of asset n. The dates are left at their defaults, as no media or sidecar is written
        // for these transcripts.
        store->indexTranscript(bench::generatedFileName(file, kFolders), bench::generatedFolderName(file % kFolders),
                               document, SystemTime{}, SystemTime{}, document.effectiveCompletion());
    }
}

void printPlans(Library& library) {
    // EXPLAIN QUERY PLAN describes the query without running it; column 3 of each row is the
    // readable detail.
    const auto plan = [](Connection& c, const char* what, const std::string& sql) {
        std::fprintf(stderr, "EXPLAIN QUERY PLAN (%s):\n", what);
        Statement s = c.prepare("EXPLAIN QUERY PLAN " + sql);
        while (s.step()) std::fprintf(stderr, "  %s\n", s.columnText(3).c_str());
    };
    library.services->transcription->openStore()->writer()->read([&](Connection& c) {
        // The plan is for the SQL spelled out here, so it speaks for the store's own query only
        // while the two agree. Each transcript joins to its segments, giving 200 rows for one
        // file, and DISTINCT brings that back to a count of one. The left joins keep transcripts
        // without segments or vectors.
        plan(c, "transcripts per folder",
             "SELECT t.directory_path, COUNT(DISTINCT t.file_path), COUNT(DISTINCT s.id), COUNT(DISTINCT e.segment_id) "
             "FROM transcripts t LEFT JOIN segments s ON s.file_path = t.file_path "
             "LEFT JOIN transcript_vector_rows e ON e.segment_id = s.id "
             "GROUP BY t.directory_path ORDER BY t.directory_path");
    });
    library.services->library->read([&](Connection& c) {
        // Each count is grouped per folder before it is joined, so assets and work items cannot
        // multiply each other, and coalesce turns a folder without either into 0. The char(0)
        // between the two identifiers keeps pairs such as "a" + "bc" and "ab" + "c" apart.
        plan(c, "library assets and work per folder",
             "SELECT d.directory_id, coalesce(assets.asset_count, 0), coalesce(work.work_item_count, 0)"
             " FROM monitored_directories AS d"
             " LEFT JOIN (SELECT directory_id, count(DISTINCT asset_id) AS asset_count"
             "   FROM asset_locations GROUP BY directory_id) AS assets ON assets.directory_id = d.directory_id"
             " LEFT JOIN (SELECT l.directory_id, count(DISTINCT s.asset_id || char(0) || s.capability_id) AS"
             "   work_item_count FROM asset_locations AS l JOIN intelligence_state AS s ON s.asset_id = l.asset_id"
             "   GROUP BY l.directory_id) AS work ON work.directory_id = d.directory_id ORDER BY d.canonical_path");
    });
}

// Builds the library for a segment count on first request and hands back the same one afterwards,
// so a repeated call does not fill it again. Each size has its own folder, which stays until the
// map is destroyed at program exit.
Library& library(std::int64_t segments) {
    static std::map<std::int64_t, std::unique_ptr<Library>> built;
    auto& slot = built[segments];
    if (slot) return *slot;
    slot = std::make_unique<Library>();
    Library& made = *slot;
    fs::create_directories(made.support);
    made.services = std::make_unique<test::AppStateServices>(
        made.support, made.root / "config",
        test::AppStateServices::Options{.withVisualSearch = false, .takesLease = false});
    const auto start = Clock::now();
    fill(made, segments);
    std::fprintf(stderr, "library of %d assets and %lld segments in %d folders made in %.1f s\n", kAssets,
                 (long long)segments, kFolders, msSince(start) / 1000);
    // The state is made once the tables are full, and the model after the state it points to.
    made.state = made.services->makeState();
    Model::Environment environment = Model::Environment::system();
    // Points the model at the generated folder in place of the system one, so its storage figures
    // cover the same files as the storage read timed alone. The path is captured by value and does
    // not depend on this function's locals.
    environment.supportDirectory = [support = made.support] { return std::optional<fs::path>(support); };
    made.model = std::make_unique<Model>(made.state.get(), environment);
    printPlans(made);
    return made;
}

// Keeps this thread's event loop turning until the future ends, so work posted to the thread can
// run; simply blocking on the future would hold that work up.
void await(const QFuture<void>& future) {
    while (!future.isFinished()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_RefreshAgainstSlowestRead(benchmark::State& state) {
    // Built before the timed loop, so filling the library is not part of any sample.
    Library& l = library(state.range(0));
    Model& model = *l.model;
    const auto store = l.services->transcription->openStore();
    std::map<std::string, std::vector<double>> alone;
    std::vector<double> refreshMs;
    // Refresh and single reads take turns within each iteration, so a slow spell on the machine or
    // a warming cache affects both sides and not just one.
    for (auto _ : state) {
        auto t = Clock::now();
        await(model.refresh());
        refreshMs.push_back(msSince(t));
        if (model.loadErrorMessage()) state.SkipWithError(model.loadErrorMessage()->c_str());
        t = Clock::now();
        benchmark::DoNotOptimize(store->statistics(""));
        alone["statistics"].push_back(msSince(t));
        t = Clock::now();
        benchmark::DoNotOptimize(store->retainedDirectoryCounts());
        alone["directoryCounts"].push_back(msSince(t));
        t = Clock::now();
        l.services->library->read([](Connection& c) { benchmark::DoNotOptimize(LibraryStore::retainedDirectorySummaries(c)); });
        alone["librarySummaries"].push_back(msSince(t));
        t = Clock::now();
        // This read returns a future, so its sample also includes the event loop turns spent
        // waiting for it.
        auto vectors = l.state->intelligence().retainedVisualVectorCounts();
        while (!vectors.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        alone["visualVectorCounts"].push_back(msSince(t));
        t = Clock::now();
        benchmark::DoNotOptimize(AppOwnedStorageSnapshot::measure(l.support, std::chrono::system_clock::now()));
        alone["storage"].push_back(msSince(t));
        t = Clock::now();
        benchmark::DoNotOptimize(store->recentTranscripts());
        alone["recentTranscripts"].push_back(msSince(t));
    }
    // The slowest read is the one with the highest median, not the one with the worst single
    // sample, so one outlier does not choose it.
    double slowest = 0;
    for (const auto& [name, samples] : alone) {
        state.counters[name + "_ms"] = median(samples);
        slowest = std::max(slowest, median(samples));
    }
    state.counters["refresh_ms"] = median(refreshMs);
    state.counters["slowest_read_ms"] = slowest;
    // A refresh of 60 ms against a slowest read of 50 ms gives 1.2. A value near 1 means the
    // refresh costs little more than its longest read; reads run one after another would push it
    // towards their sum.
    state.counters["ratio"] = slowest > 0 ? median(refreshMs) / slowest : 0;
    // Shows beside the times how many folder rows the model ended up with, so a fast but empty
    // refresh stands out.
    state.counters["rows"] = double(model.directories().size());
}

// Only the variable's presence counts, so even an empty value or 0 adds the large size. It is read
// when the benchmark is registered, before main runs.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000);
    if (std::getenv("TOVRIN_BENCH_LARGE")) b->Arg(1'000'000);
}
// Five iterations give five samples per median, and a fixed count keeps the library from choosing
// more.
BENCHMARK(BM_RefreshAgainstSlowestRead)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
