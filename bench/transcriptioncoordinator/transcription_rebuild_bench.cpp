// Rebuilding the transcript index from saved transcripts: 1,000 generated
// sidecars of 500 segments each, three of them near 10 MB instead, beside
// stand-in media in 5 enabled folders, with real stores in a fresh support
// folder, the index first built once so the rebuild has rows to delete:
//   rebuild_ms         rebuildTranscriptIndex, from the call until its future finished
//   rebuild_peak_mib   the process's peak resident memory meanwhile, above its resident size at the start
//   indexed, segments  transcripts and segment rows the index holds afterwards
//   base_ms, base_peak_mib
//                      baseline in the same run over the same files: read and nlohmann::json::parse
//                      each sidecar, and insert its segment rows into a plain table, all in one
//                      SQLite transaction
//   rebuild_vs_base, peak_vs_base
//                      the rebuild's time and peak divided by the baseline's
//   sidecar_mib        the sidecars' total size
// TOVRIN_REBUILD_BENCH_FILES=N runs it with N sidecars instead.

#include "Tovrin/database/database.h"
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "bench/support/generated_transcript.h"
#include "bench/support/peak_resident.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 5;
constexpr int kLargeSidecars = 3;
constexpr std::size_t kLargeBytes = 10'000'000;

using bench::resetPeak;
using bench::statusMiB;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_RebuildFromSidecars(benchmark::State& state) {
    const char* override = std::getenv("TOVRIN_REBUILD_BENCH_FILES");
    const int fileCount = override ? std::max(kFolders, std::atoi(override)) : int(state.range(0));
    for (auto _ : state) {
        char pattern[] = "/tmp/tovrin-rebuild-bench-XXXXXX";
        const fs::path root = ::mkdtemp(pattern);
        const auto support = root / "support";
        fs::create_directories(support);
        std::set<std::string> folders;
        std::vector<std::pair<std::string, fs::path>> sidecars;  // media, sidecar
        std::int64_t sidecarBytes = 0;
        for (int f = 0; f < kFolders; ++f) folders.insert((root / ("folder-" + std::to_string(f))).string());
        for (const auto& folder : folders) fs::create_directories(folder);
        for (int i = 0; i < fileCount; ++i) {
            const fs::path media = fs::path(*std::next(folders.begin(), i % kFolders)) / ("clip-" + std::to_string(i) + ".mov");
            std::ofstream(media, std::ios::binary) << "RIFF-stand-in";
            const bool large = i < kLargeSidecars;
            const auto written = TranscriptSidecar::write(bench::generatedTranscript(large ? 0 : 500, large ? kLargeBytes : 0, i), media);
            if (!written) std::abort();
            sidecars.emplace_back(media.string(), written.value());
            sidecarBytes += std::int64_t(fs::file_size(written.value()));
        }

        auto transcripts = std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
        auto library = std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
        auto coordinator = std::make_unique<TranscriptionCoordinator>(
            nullptr, std::make_shared<FileCatalogService>(), nullptr, std::make_shared<AdaptiveIntelligenceScheduler>(),
            [transcripts] { return transcripts; }, [library] { return library; }, nullptr,
            TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setQuiescingForOwnershipHandoff(true);
        coordinator->setEnabledDirectories(folders);
        const auto rebuild = [&] {
            auto future = coordinator->rebuildTranscriptIndex();
            // Waits in the event loop, without spinning, for the future.
            QEventLoop loop;
            QFutureWatcher<void> watcher;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(future);
            if (!future.isFinished()) loop.exec();
            try {
                future.waitForFinished();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        const bool firstOk = rebuild();  // the index the timed rebuild deletes

        const double rebuildStartMiB = resetPeak();
        const auto start = Clock::now();
        const bool rebuildOk = rebuild();
        const double rebuildMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double rebuildPeakMiB = statusMiB("VmHWM") - rebuildStartMiB;

        std::int64_t indexed = 0, segments = 0;
        transcripts->writer()->read([&](Connection& c) {
            Statement s = c.prepare("SELECT (SELECT COUNT(*) FROM transcripts), (SELECT COUNT(*) FROM segments)");
            if (s.step()) {
                indexed = s.columnInt64(0);
                segments = s.columnInt64(1);
            }
        });
        coordinator.reset();
        transcripts.reset();
        library.reset();

        Connection db = Connection::open(root / "baseline.sqlite", DatabaseOptions{});
        db.execute("PRAGMA synchronous=NORMAL; CREATE TABLE segments (id INTEGER PRIMARY KEY, file_path TEXT NOT NULL,"
                   " segment_index INTEGER NOT NULL, start_seconds REAL NOT NULL, duration_seconds REAL NOT NULL,"
                   " text TEXT NOT NULL)");
        Statement insert = db.prepare("INSERT INTO segments (file_path, segment_index, start_seconds, duration_seconds, text)"
                                      " VALUES (?, ?, ?, ?, ?)");
        const double baseStartMiB = resetPeak();
        const auto baseStart = Clock::now();
        std::int64_t baseRows = 0;
        db.transaction([&] {
            for (const auto& [media, sidecar] : sidecars) {
                const auto json = nlohmann::json::parse(contents(sidecar));
                for (const auto& segment : json.at("segments")) {
                    insert.reset();
                    insert.bind(1, media);
                    insert.bind(2, segment.at("index").get<std::int64_t>());
                    insert.bind(3, segment.at("startSeconds").get<double>());
                    insert.bind(4, segment.at("durationSeconds").get<double>());
                    insert.bind(5, segment.at("text").get<std::string>());
                    insert.step();
                    ++baseRows;
                }
            }
        });
        const double baseMs = std::chrono::duration<double, std::milli>(Clock::now() - baseStart).count();
        const double basePeakMiB = statusMiB("VmHWM") - baseStartMiB;

        state.counters["files"] = fileCount;
        state.counters["sidecar_mib"] = double(sidecarBytes) / (1024.0 * 1024.0);
        state.counters["rebuild_ok"] = firstOk && rebuildOk ? 1 : 0;
        state.counters["indexed"] = double(indexed);
        state.counters["segments"] = double(segments);
        state.counters["base_rows"] = double(baseRows);
        state.counters["rebuild_ms"] = rebuildMs;
        state.counters["rebuild_peak_mib"] = rebuildPeakMiB;
        state.counters["base_ms"] = baseMs;
        state.counters["base_peak_mib"] = basePeakMiB;
        state.counters["rebuild_vs_base"] = rebuildMs / baseMs;
        state.counters["peak_vs_base"] = basePeakMiB > 0 ? rebuildPeakMiB / basePeakMiB : 0;

        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

BENCHMARK(BM_RebuildFromSidecars)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
