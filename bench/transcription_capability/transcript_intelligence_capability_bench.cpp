// Checkpoint cost on long media: a synthetic 10-hour transcription saved
// after each of 120 windows, the transcript growing to about 7,000 segments,
// through one run's checkpoint journal (a journal line and the new segment
// rows per window, a new sidecar when the journal outgrows it). The baseline, in
// the same run, is what writing the final transcript once costs: one
// transaction inserting the final segment rows through a prepared statement
// and one sidecar write.
//
// Counters: checkpoint_total_ms, checkpoint_cpu_ms (the process's CPU time
// over them, every thread), checkpoint_bytes (bytes handed to write(2)
// by the 120 checkpoints: sidecar, journal, index and bookmark),
// last_checkpoint_ms, baseline_ms, baseline_bytes, time_ratio, bytes_ratio,
// final_sidecar_bytes (the last checkpoint as a sidecar), bytes_to_final_sidecar,
// sidecar_and_journal_bytes (their share of checkpoint_bytes) and
// index_bytes_to_final_sidecar (the rest). bare_rows_per_window_ms and
// bare_rows_per_window_bytes_to_final_sidecar: the baseline's rows committed
// one window per transaction, a floor for any index kept current at every
// window (ours adds full-text data and a path index to the same rows).

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcription/transcription.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

using namespace tovrin;

namespace {

constexpr int kWindows = 120;
constexpr double kWindowSeconds = 300;  // 120 × 5 min = 10 h
constexpr int kSegmentsPerWindow = 58;  // ≈ 7,000 in all

double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::int64_t writtenBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

class NullEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 1; }
    TranscriptDocument transcribePlain(const std::filesystem::path&, std::stop_token) override { return {}; }
};

// The baseline's table: the segment rows alone, no full-text index, in WAL mode as the store is.
class BareSegmentTable {
public:
    explicit BareSegmentTable(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &m_db);
        execute("PRAGMA journal_mode=WAL; CREATE TABLE segments (segment_id INTEGER PRIMARY KEY, file_path TEXT,"
                " segment_index INTEGER, start_seconds REAL, duration_seconds REAL, text TEXT);");
        sqlite3_prepare_v2(m_db, "INSERT INTO segments (file_path, segment_index, start_seconds, duration_seconds, text)"
                                 " VALUES (?, ?, ?, ?, ?)", -1, &m_insert, nullptr);
    }
    ~BareSegmentTable() {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    BareSegmentTable(const BareSegmentTable&) = delete;
    BareSegmentTable& operator=(const BareSegmentTable&) = delete;

    void execute(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    void insert(const std::filesystem::path& media, const TranscriptSegment& s) {
        sqlite3_bind_text(m_insert, 1, media.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(m_insert, 2, s.index);
        sqlite3_bind_double(m_insert, 3, s.startSeconds);
        sqlite3_bind_double(m_insert, 4, s.durationSeconds);
        sqlite3_bind_text(m_insert, 5, s.text.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

TranscriptDocument documentThrough(const std::filesystem::path& media, int windows, const TranscriptSourceRevision& revision) {
    TranscriptDocument d;
    d.engine = kSpeechEngineIdentifier;
    d.sourceURL = media.string();
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'780'000'000));
    d.durationSeconds = kWindows * kWindowSeconds;
    const double step = kWindowSeconds / kSegmentsPerWindow;
    for (int i = 0; i < windows * kSegmentsPerWindow; ++i) {
        d.segments.push_back({i, i * step, step * 0.9, std::nullopt,
                              "segment " + std::to_string(i) + " of the long recording with a few more words"});
        d.fullText += (i ? " " : "") + d.segments.back().text;
    }
    const double through = windows * kWindowSeconds;
    if (windows < kWindows)
        d.completion = TranscriptCompletion{TranscriptCompletion::State::partial, through,
                                            std::string(SpeechAnalyzerEngine::kPartialFailureCode), revision, std::nullopt};
    return d;
}

void BM_CheckpointsOfATenHourRun(benchmark::State& state) {
    for (auto _ : state) {
        char pattern[] = "/tmp/tovrin-checkpoint-bench-XXXXXX";
        const std::filesystem::path folder = ::mkdtemp(pattern);
        const auto media = folder / "long.wav";
        std::ofstream(media) << "media";
        const auto revision = TranscriptSourceRevision::forFile(media).value();
        auto store = std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
        TranscriptIntelligenceCapability capability(TranscriptIntelligenceCapability::makeDescriptor("bench"),
                                                    std::make_shared<NullEngine>(), store);
        const IntelligenceCapabilityRequest request{"asset", "rev", 1, IntelligenceMediaType::audio, media};
        const auto fingerprint = TranscriptMediaFingerprint::capture(media);

        std::vector<TranscriptDocument> partials;
        for (int w = 1; w <= kWindows; ++w) partials.push_back(documentThrough(media, w, revision));

        // The sidecar and journal's share of the bytes, from the files' sizes at each step.
        std::int64_t documentBytes = 0, journalBefore = 0;
        const auto journal = TranscriptCheckpointJournal::journalPath(media, TranscriptCheckpointJournal::Target::sidecar);
        capability.observeCheckpointSteps([&](std::string_view step) {
            if (step == "base-written") documentBytes += static_cast<std::int64_t>(std::filesystem::file_size(TranscriptSidecar::url(media)));
            if (step == "journal-reset") journalBefore = 0;
            if (step == "journal-appended") {
                const auto size = static_cast<std::int64_t>(std::filesystem::file_size(journal));
                documentBytes += size - journalBefore;
                journalBefore = size;
            }
        });

        using Clock = std::chrono::steady_clock;
        double totalMs = 0, lastMs = 0;
        const std::int64_t bytesBefore = writtenBytes();
        const double cpuBefore = processCpuMs();
        auto run = capability.checkpointRun(request, TranscriptCheckpointJournal::Target::sidecar, std::nullopt);
        for (const auto& partial : partials) {
            const auto start = Clock::now();
            capability.checkpoint(partial, request, fingerprint, run);
            lastMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            totalMs += lastMs;
        }
        const std::int64_t checkpointBytes = writtenBytes() - bytesBefore;
        const double checkpointCpuMs = processCpuMs() - cpuBefore;
        const auto finalSidecarBytes = static_cast<double>(encodeTranscriptJson(TranscriptIntelligenceCapability::stamped(partials.back(), request)).size());

        // Baseline: the final rows in one transaction and one sidecar write.
        const auto& last = partials.back();
        const auto baselineStart = Clock::now();
        const std::int64_t baselineBytesBefore = writtenBytes();
        {
            BareSegmentTable baseline(folder / "baseline.sqlite");
            baseline.execute("BEGIN;");
            for (const auto& s : last.segments) baseline.insert(media, s);
            baseline.execute("COMMIT;");
        }
        (void)writeFileAtomically(folder / "baseline.transcript.json", encodeTranscriptJson(last));
        const double baselineMs = std::chrono::duration<double, std::milli>(Clock::now() - baselineStart).count();
        const std::int64_t baselineBytes = writtenBytes() - baselineBytesBefore;

        // What keeping even the baseline's bare table current at every window
        // costs: the same rows, one transaction per window.
        const auto perWindowStart = Clock::now();
        const std::int64_t perWindowBytesBefore = writtenBytes();
        {
            BareSegmentTable perWindow(folder / "per-window.sqlite");
            std::size_t written = 0;
            for (const auto& partial : partials) {
                perWindow.execute("BEGIN;");
                for (; written < partial.segments.size(); ++written) perWindow.insert(media, partial.segments[written]);
                perWindow.execute("COMMIT;");
            }
        }
        const double perWindowMs = std::chrono::duration<double, std::milli>(Clock::now() - perWindowStart).count();
        const std::int64_t perWindowBytes = writtenBytes() - perWindowBytesBefore;

        state.counters["segments"] = static_cast<double>(last.segments.size());
        state.counters["checkpoint_total_ms"] = totalMs;
        state.counters["checkpoint_bytes"] = static_cast<double>(checkpointBytes);
        state.counters["checkpoint_cpu_ms"] = checkpointCpuMs;
        state.counters["last_checkpoint_ms"] = lastMs;
        state.counters["baseline_ms"] = baselineMs;
        state.counters["baseline_bytes"] = static_cast<double>(baselineBytes);
        state.counters["time_ratio"] = totalMs / baselineMs;
        state.counters["bytes_ratio"] = static_cast<double>(checkpointBytes) / static_cast<double>(baselineBytes);
        state.counters["final_sidecar_bytes"] = finalSidecarBytes;
        state.counters["sidecar_and_journal_bytes"] = static_cast<double>(documentBytes);
        state.counters["bytes_to_final_sidecar"] = static_cast<double>(checkpointBytes) / finalSidecarBytes;
        state.counters["index_bytes_to_final_sidecar"] = static_cast<double>(checkpointBytes - documentBytes) / finalSidecarBytes;
        state.counters["bare_rows_per_window_ms"] = perWindowMs;
        state.counters["bare_rows_per_window_bytes_to_final_sidecar"] = static_cast<double>(perWindowBytes) / finalSidecarBytes;

        store.reset();
        std::filesystem::remove_all(folder);
    }
}
BENCHMARK(BM_CheckpointsOfATenHourRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
