// The jobs history at its largest: 50 settled jobs plus a few active ones, each
// with 100 per-file outcomes. Saving it (encode + atomic replacement with fsync)
// is measured against encoding the same records to memory and against a raw
// write + fsync of the same bytes, and on the writer thread of the
// application's centre (the caller's share against the whole save). A second benchmark drives 10 s of 1 kHz
// progress through an injected clock and counts saves and notifications.
#include "Tovrin/jobs/jobs.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace tovrin;

namespace {

// Benchmarks write into a scratch folder under TMPDIR (default /tmp), so the
// fsync cost is that of the file system the user would have there.
std::filesystem::path scratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-jobs-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

std::vector<TranscriptionItemOutcome> outcomes(int job) {
    std::vector<TranscriptionItemOutcome> list;
    for (int i = 0; i < 100; ++i) {
        TranscriptionItemOutcome o;
        o.id = Uuid::random();
        o.displayName = "Interview " + std::to_string(job) + "-" + std::to_string(i) + ".mov";
        o.mediaURL = QUrl::fromLocalFile(QString::fromStdString("/home/user/Media/Interviews/" + o.displayName));
        o.mediaDurationSeconds = 1800.0 + i;
        o.processingSeconds = 240.5 + i;
        o.state = i % 10 == 0 ? TranscriptionItemOutcomeState::failed : TranscriptionItemOutcomeState::succeeded;
        if (i % 10 == 0) o.message = "The audio track could not be decoded.";
        list.push_back(std::move(o));
    }
    return list;
}

struct MaximalHistory {
    std::filesystem::path folder = scratchFolder();
    SystemTime now = std::chrono::system_clock::now();
    BackgroundActivityCenter center;
    std::vector<Uuid> active;  // the jobs still running

    explicit MaximalHistory(bool offMainThread = false)
        : center(folder / BackgroundActivityCenter::kHistoryFileName, 50, now, [this] { return now; }, 2.0,
                 {.wallClock = {}, .report = {}, .didSave = {}, .saveOffMainThread = offMainThread}) {
        for (int job = 0; job < 53; ++job) {
            const Uuid id = Uuid::random();
            center.start(id, BackgroundActivityKind::transcription, "Transcribe 100 Files", "100 files",
                         "Recognizing speech", now - std::chrono::hours(53 - job));
            center.setTranscriptionOutcomes(id, outcomes(job), 100);
            if (job < 50)
                center.finish(id, BackgroundActivityState::succeeded, "Transcribed 90 of 100 files", std::nullopt,
                              std::nullopt, {BackgroundActivityOutput::fromPath("/home/user/Media/Interviews")},
                              now - std::chrono::hours(52 - job));
            else
                active.push_back(id);
        }
    }
    ~MaximalHistory() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SaveMaximalHistory(benchmark::State& state) {
    MaximalHistory history;
    for (auto _ : state) history.center.saveHistory();
    state.counters["records"] = static_cast<double>(history.center.records().size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(history.folder / "jobs-history.json"));
}

// The application's centre saves on its writer thread: the caller's share is
// handing the records over. mainThreadMs is that share in wall time (which on
// a loaded machine includes time the thread was not running) and
// mainThreadCpuMs in the thread's own CPU time, flushedMs the whole save (all
// per save), syncSaveMs the save on the caller's thread in the same run.
void BM_SaveMaximalHistoryOffMainThread(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    MaximalHistory sync;
    MaximalHistory history(true);
    double mainSeconds = 0, mainCpuSeconds = 0, flushedSeconds = 0, syncSeconds = 0, worstMainSeconds = 0;
    double worstMainCpuSeconds = 0;
    std::int64_t saves = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        history.center.saveHistory();
        const auto returned = Clock::now();
        const double cpu = threadCpuSeconds() - cpuStart;
        mainCpuSeconds += cpu;
        worstMainCpuSeconds = std::max(worstMainCpuSeconds, cpu);
        history.center.flushHistory();
        const auto flushed = Clock::now();
        sync.center.saveHistory();
        const auto synced = Clock::now();
        const double main = std::chrono::duration<double>(returned - start).count();
        mainSeconds += main;
        worstMainSeconds = std::max(worstMainSeconds, main);
        flushedSeconds += std::chrono::duration<double>(flushed - start).count();
        syncSeconds += std::chrono::duration<double>(synced - flushed).count();
        ++saves;
    }
    state.counters["records"] = static_cast<double>(history.center.records().size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(history.folder / "jobs-history.json"));
    state.counters["mainThreadMs"] = mainSeconds / static_cast<double>(saves) * 1e3;
    state.counters["worstMainThreadMs"] = worstMainSeconds * 1e3;
    state.counters["mainThreadCpuMs"] = mainCpuSeconds / static_cast<double>(saves) * 1e3;
    state.counters["worstMainThreadCpuMs"] = worstMainCpuSeconds * 1e3;
    state.counters["flushedMs"] = flushedSeconds / static_cast<double>(saves) * 1e3;
    state.counters["syncSaveMs"] = syncSeconds / static_cast<double>(saves) * 1e3;
    state.counters["mainShareOfSync"] = mainSeconds / syncSeconds;
}

// What the main thread pays as a transcription job reports its outcomes:
// one record of the full history changes (its outcomes) and the history is
// saved, as the next saving change of the job does. mainThreadMs / mainThreadCpuMs per change (and
// their worst), against syncChangeMs, the same change saved on the caller's
// thread in the same run.
void BM_ChangeOneJobOfAFullHistory(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    MaximalHistory sync;
    MaximalHistory history(true);
    double mainSeconds = 0, mainCpuSeconds = 0, worstMainSeconds = 0, worstMainCpuSeconds = 0, syncSeconds = 0;
    std::int64_t changes = 0;
    for (auto _ : state) {
        auto list = outcomes(static_cast<int>(changes));
        list.resize(static_cast<std::size_t>(changes % 100) + 1);
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        history.center.setTranscriptionOutcomes(history.active.front(), list, 100);
        history.center.saveHistory();
        const double main = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = threadCpuSeconds() - cpuStart;
        state.PauseTiming();
        history.center.flushHistory();
        const auto synced = Clock::now();
        sync.center.setTranscriptionOutcomes(sync.active.front(), list, 100);
        sync.center.saveHistory();
        syncSeconds += std::chrono::duration<double>(Clock::now() - synced).count();
        state.ResumeTiming();
        mainSeconds += main;
        mainCpuSeconds += cpu;
        worstMainSeconds = std::max(worstMainSeconds, main);
        worstMainCpuSeconds = std::max(worstMainCpuSeconds, cpu);
        ++changes;
    }
    const double n = static_cast<double>(changes);
    state.counters["records"] = static_cast<double>(history.center.records().size());
    state.counters["mainThreadMs"] = mainSeconds / n * 1e3;
    state.counters["mainThreadCpuMs"] = mainCpuSeconds / n * 1e3;
    state.counters["worstMainThreadMs"] = worstMainSeconds * 1e3;
    state.counters["worstMainThreadCpuMs"] = worstMainCpuSeconds * 1e3;
    state.counters["syncChangeMs"] = syncSeconds / n * 1e3;
    state.counters["mainShareOfSync"] = mainSeconds / syncSeconds;
}

void BM_EncodeSameRecordsToMemory(benchmark::State& state) {
    MaximalHistory history;
    for (auto _ : state) {
        std::string bytes = json::encodeCompact(encodeBackgroundActivityRecords(history.center.records()));
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_RawWriteAndFsyncOfSameBytes(benchmark::State& state) {
    MaximalHistory history;
    history.center.saveHistory();
    std::string bytes;
    if (readFile(history.folder / "jobs-history.json", bytes)) std::abort();
    const auto target = history.folder / "raw.json";
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }
}

// Not a timing: the counters are the result (saves must be 0, notifications
// at most one per 2 s interval, so at most 6 over 10 s).
void BM_ThousandHertzProgressForTenSeconds(benchmark::State& state) {
    const auto folder = scratchFolder();
    SystemTime now = std::chrono::system_clock::now();
    int saves = 0;
    int notifications = 0;
    for (auto _ : state) {
        BackgroundActivityCenter center(folder / "jobs-history.json", 50, now, [&] { return now; }, 2.0,
                                        {.wallClock = {}, .report = {}, .didSave = [&](bool) { ++saves; }});
        const Uuid id = Uuid::random();
        center.start(id, BackgroundActivityKind::transcription, "Transcribe", std::nullopt, "Recognizing speech", now);
        saves = 0;
        notifications = 0;
        const int token = center.addObserver([&] { ++notifications; });
        for (int tick = 1; tick <= 10'000; ++tick) {
            now += std::chrono::milliseconds(1);
            center.updateProgress(id, "Recognizing speech", tick / 10'000.0);
        }
        center.removeObserver(token);
    }
    state.counters["saves"] = saves;
    state.counters["notifications"] = notifications;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_SaveMaximalHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMaximalHistoryOffMainThread)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ChangeOneJobOfAFullHistory)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_EncodeSameRecordsToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteAndFsyncOfSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandHertzProgressForTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
