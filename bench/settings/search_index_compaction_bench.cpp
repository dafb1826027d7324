// Compaction of the derived transcript database through the maintenance
// service (VACUUM and the WAL checkpoint on the store's writer, the outcome
// back on the event loop, the job settled) against the sqlite3 shell's own
// "VACUUM" on a copy of the same file, in one run. The database is filled
// with transcripts to the target size, then every other file's transcript is
// deleted ("after large deletions"). Printed per case: the seconds of each,
// their ratio, the sizes before and after, and the peak extra disk use (the
// database, its "-wal" and "-journal" files sampled every 5 ms, above their
// size at the start).
//
//   tovrin_settings_compaction_bench                       # 100 MB
//   TOVRIN_BENCH_LARGE=1 tovrin_settings_compaction_bench  # 1 GB

#include "Tovrin/database/database.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::int64_t sizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t footprint(const fs::path& database) {
    return sizeOf(database) + sizeOf(database.string() + "-wal") + sizeOf(database.string() + "-journal");
}

// Samples the footprint until stopped; keeps the largest.
class PeakSampler {
public:
    explicit PeakSampler(fs::path database) : m_database(std::move(database)), m_start(footprint(m_database)) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::int64_t now = footprint(m_database);
                if (now > m_peak) m_peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::int64_t stop() {
        m_stop = true;
        m_thread.join();
        return std::max<std::int64_t>(0, m_peak - m_start);
    }

private:
    fs::path m_database;
    std::int64_t m_start;
    std::atomic_bool m_stop = false;
    std::atomic<std::int64_t> m_peak = 0;
    std::thread m_thread;
};

void fill(const fs::path& database, std::int64_t targetBytes) {
    TranscriptStore store(database);
    std::string words;
    for (int i = 0; i < 40; ++i) words += "harbour crane container morning shift ";
    std::int64_t file = 0;
    while (footprint(database) < targetBytes) {
        for (int batch = 0; batch < 50; ++batch, ++file) {
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            document.durationSeconds = 400;
            for (int s = 0; s < 200; ++s)
                document.segments.push_back({s, 2.0 * s, 1.5, std::nullopt, words + std::to_string(file * 200 + s)});
            store.indexTranscript("/media/f" + std::to_string(file) + ".mov", "/media", document, SystemTime{},
                                  SystemTime{}, document.effectiveCompletion());
        }
    }
    for (std::int64_t i = 0; i < file; i += 2) store.deleteTranscript("/media/f" + std::to_string(i) + ".mov");
    store.writer()->write([](Connection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

void BM_Compaction(benchmark::State& state) {
    const std::int64_t target = std::getenv("TOVRIN_BENCH_LARGE") ? 1'000'000'000 : 100'000'000;
    const fs::path root = fs::temp_directory_path() / ("tovrin-compaction-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path database = root / TranscriptStore::kDatabaseFileName;
    fill(database, target);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path copy = root / "copy.sqlite";
        fs::copy_file(database, copy, fs::copy_options::overwrite_existing);
        const std::int64_t before = sizeOf(database);
        state.ResumeTiming();

        // The sqlite3 shell on the copy: the baseline.
        PeakSampler baselinePeak(copy);
        const auto baselineStart = Clock::now();
        const std::string command = "sqlite3 '" + copy.string() + "' 'VACUUM'";
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
        const double baselineSeconds = std::chrono::duration<double>(Clock::now() - baselineStart).count();
        const std::int64_t baselineExtra = baselinePeak.stop();

        // The service on the original.
        auto center = std::make_shared<BackgroundActivityCenter>(
            std::nullopt, 50, std::chrono::system_clock::now(), [] { return std::chrono::system_clock::now(); }, 0);
        auto store = std::make_shared<TranscriptStore>(database);
        SearchIndexMaintenanceService service(center, [store] { return store; }, nullptr, {});
        PeakSampler servicePeak(database);
        const auto serviceStart = Clock::now();
        service.compactTranscriptDatabase(std::nullopt);
        while (service.isCompacting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const double serviceSeconds = std::chrono::duration<double>(Clock::now() - serviceStart).count();
        const std::int64_t serviceExtra = servicePeak.stop();

        state.counters["service_s"] = serviceSeconds;
        state.counters["sqlite3_s"] = baselineSeconds;
        state.counters["ratio"] = serviceSeconds / baselineSeconds;
        state.counters["before_MB"] = static_cast<double>(before) / 1e6;
        state.counters["after_MB"] = static_cast<double>(sizeOf(database)) / 1e6;
        state.counters["wal_after_MB"] = static_cast<double>(sizeOf(database.string() + "-wal")) / 1e6;
        state.counters["extra_service_MB"] = static_cast<double>(serviceExtra) / 1e6;
        state.counters["extra_sqlite3_MB"] = static_cast<double>(baselineExtra) / 1e6;
        state.PauseTiming();
        fs::remove(copy);
        fill(database, target);  // the next iteration compacts a bloated file again
        state.ResumeTiming();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Compaction)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
