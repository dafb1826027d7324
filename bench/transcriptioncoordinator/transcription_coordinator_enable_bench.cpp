// Turning transcription on for a folder of many small generated audio files,
// recognition scripted and instant, with real stores, queue, pipeline,
// scheduler and jobs centre in a fresh support folder:
//   queue_all_ms      until every file has been queued (its first queued status)
//   per_file_us       queue_all_ms per file
//   max_stall_ms      the longest gap of a 1 ms timer on the main thread meanwhile
//   tx_per_s, tx_us   baseline in the same run on the same disk: SQLite write
//                     transactions (WAL, synchronous=NORMAL, one INSERT each)
//   enqueue_vs_tx     per-file queueing cost divided by one such transaction
//   max_events_file   progress events one file's recognition reported (bound: 186 between start and end)
//   publications      phase or progress publications of the folder job seen by the jobs centre's observers
//   min_gap_s         the shortest time between two of them (the centre's interval is 2 s)
//   transcribed       files settled by the worker before the run ended
// The run ends once every file is queued (or after 10 minutes).
// TOVRIN_ENABLE_BENCH_FILES=N runs it with N files instead.

#include "Tovrin/database/database.h"
#include "Tovrin/transcription/transcription.h"
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "bench/support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

using namespace tovrin;

namespace {

using Clock = std::chrono::steady_clock;

// 0.1 s of 16 kHz mono silence as a PCM WAV file.
void writeSilentWav(const std::filesystem::path& path) {
    constexpr std::uint32_t kRate = 16000;
    constexpr std::uint32_t kSamples = kRate / 10;
    constexpr std::uint32_t kDataBytes = kSamples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + kDataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(kDataBytes);
    const std::string silence(kDataBytes, '\0');
    out.write(silence.data(), std::streamsize(silence.size()));
}

// Counts the progress events each file's recognition reports.
class CountingEngine final : public Transcribing {
public:
    explicit CountingEngine(std::shared_ptr<Transcribing> inner) : m_inner(std::move(inner)) {}
    double nominalRealtimeSpeed() const override { return m_inner->nominalRealtimeSpeed(); }
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token stop) override {
        return m_inner->transcribePlain(media, stop);
    }
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previous,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override {
        int events = 0;
        auto counted = [&](const TranscriptionProgressEvent& event) {
            ++events;
            if (progress) progress(event);
        };
        auto document = m_inner->transcribe(media, previous, counted, checkpoint, stop);
        std::lock_guard lock(m_lock);
        m_maxEvents = std::max(m_maxEvents, events);
        return document;
    }
    int maxEvents() const {
        std::lock_guard lock(m_lock);
        return m_maxEvents;
    }

private:
    std::shared_ptr<Transcribing> m_inner;
    mutable std::mutex m_lock;
    int m_maxEvents = 0;
};

double baselineTransactionsPerSecond(const std::filesystem::path& folder, int count) {
    DatabaseOptions options;
    options.walJournal = true;
    Connection db = Connection::open(folder / "baseline.sqlite", options);
    db.execute("PRAGMA synchronous=NORMAL; CREATE TABLE t (id INTEGER PRIMARY KEY, value TEXT NOT NULL)");
    Statement insert = db.prepare("INSERT INTO t (value) VALUES (?)");
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        db.transaction([&] {
            insert.reset();
            insert.bind(1, std::string("/media/file-") + std::to_string(i) + ".wav");
            insert.step();
        });
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_EnableFolderOfSmallFiles(benchmark::State& state) {
    // TOVRIN_ENABLE_BENCH_FILES overrides the count for a quick look.
    const char* override = std::getenv("TOVRIN_ENABLE_BENCH_FILES");
    const int fileCount = override ? std::max(1, std::atoi(override)) : int(state.range(0));
    for (auto _ : state) {
        char pattern[] = "/tmp/tovrin-enable-bench-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(pattern);
        const auto support = root / "support";
        const auto folder = root / "media";
        std::filesystem::create_directories(support);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < fileCount; ++i) writeSilentWav(folder / ("clip-" + std::to_string(i) + ".wav"));

        auto library = std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
        auto transcripts = std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
        SpeechAnalyzerEngine::Configuration config;
        ScriptedSpeechRecognizer::Script script;
        script.results = {RecognizedResult{true, {{"quiet", 0.0, 0.05}}}};
        config.recognizer = std::make_shared<ScriptedSpeechRecognizer>(script);
        auto engine = std::make_shared<CountingEngine>(std::make_shared<SpeechAnalyzerEngine>(config));
        AdaptiveIntelligenceScheduler::Configuration scheduling;
        scheduling.resourceProfiles = {{TranscriptIntelligenceCapability::kCapabilityID,
                                        TranscriptIntelligenceCapability::resourceProfile()}};
        scheduling.applicationSupportURL = support.string();
        auto scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(scheduling));
        auto center = std::make_shared<BackgroundActivityCenter>(
            support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
            [] { return std::chrono::system_clock::now(); }, 2.0);
        auto coordinator = std::make_shared<TranscriptionCoordinator>(
            engine, std::make_shared<FileCatalogService>(), nullptr, scheduler, [transcripts] { return transcripts; },
            [library] { return library; }, nullptr, TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setActivityCenter(center);

        // Jobs-centre publications of the folder job's phase or progress.
        std::map<Uuid, std::pair<std::optional<std::string>, std::optional<double>>> published;
        int publications = 0;
        double minGapSeconds = 1e9;
        std::optional<Clock::time_point> lastPublication;
        center->addObserver([&] {
            for (const auto& record : center->records()) {
                if (record.kind != BackgroundActivityKind::transcription || !record.isActive()) continue;
                const auto seen = published.find(record.id);
                // The phase a job starts with is not a publication.
                if (seen == published.end()) {
                    published[record.id] = {record.phase, record.progress};
                    continue;
                }
                if (seen->second.first == record.phase && seen->second.second == record.progress) continue;
                seen->second = {record.phase, record.progress};
                const auto now = Clock::now();
                if (lastPublication) {
                    minGapSeconds = std::min(minGapSeconds, std::chrono::duration<double>(now - *lastPublication).count());
                }
                lastPublication = now;
                ++publications;
            }
        });
        std::set<std::string> queued;
        std::int64_t transcribed = 0;
        coordinator->setStatusDidChange([&](const std::string& path, const TranscriptStatus& status) {
            if (status.kind() == TranscriptStatus::Kind::queued) queued.insert(path);
            if (status.kind() == TranscriptStatus::Kind::transcribed) ++transcribed;
        });

        // The event-loop latency probe.
        double maxStallMs = 0;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (sinceTick.isValid()) maxStallMs = std::max(maxStallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.start();
        });
        probe.start();

        const auto start = Clock::now();
        auto enabled = coordinator->setTranscriptionEnabled(folder.string(), true);
        const auto deadline = start + std::chrono::minutes(10);
        while (std::int64_t(queued.size()) < fileCount && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double queueAllMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        probe.stop();
        while (!enabled.isFinished() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        const double txPerSecond = baselineTransactionsPerSecond(root, 2000);
        const double perFileUs = queueAllMs * 1000 / fileCount;
        state.counters["files"] = fileCount;
        state.counters["queued"] = double(queued.size());
        state.counters["queue_all_ms"] = queueAllMs;
        state.counters["per_file_us"] = perFileUs;
        state.counters["max_stall_ms"] = maxStallMs;
        state.counters["tx_per_s"] = txPerSecond;
        state.counters["tx_us"] = 1e6 / txPerSecond;
        state.counters["enqueue_vs_tx"] = perFileUs / (1e6 / txPerSecond);
        state.counters["max_events_file"] = engine->maxEvents();
        state.counters["publications"] = publications;
        state.counters["min_gap_s"] = publications > 1 ? minGapSeconds : 0;
        state.counters["transcribed"] = double(transcribed);

        coordinator->setStatusDidChange({});
        coordinator.reset();
        center.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

BENCHMARK(BM_EnableFolderOfSmallFiles)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
