// Recording one failure into a journal that holds 0, 100 or 1,000 events,
// against writing the same document bytes with a plain write and rename, and
// with the same atomic replacement alone (temporary, fsync, rename, fsync).
#include "Tovrin/core/core.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using ScratchFolder = test::TempFolder;

TovrinFailure sampleFailure() {
    return TovrinFailure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
                         {"Rename Failed", "The item could not be renamed.", std::nullopt},
                         TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 13,
                                                  .stage = TovrinDiagnosticStage::persist, .itemCount = 1}));
}

// A journal that holds `events` events before each record and keeps that many
// (an empty one is bounded at one, so it writes a single event every time).
// The baselines write the bytes of the document such a record writes.
std::unique_ptr<DiagnosticJournal> makeJournal(const fs::path& file, int events) {
    DiagnosticJournalLimits limits;
    limits.maximumEventCount = std::max(events, 1);
    const auto now = std::chrono::system_clock::now();
    std::vector<DiagnosticEvent> seeded;
    for (int i = 0; i < events; ++i) {
        const auto failure = sampleFailure();
        seeded.push_back({Uuid::random(), now - std::chrono::seconds(events - i), failure.code, failure.operation,
                          failure.severity, failure.settlement, failure.recovery, failure.diagnosticContext,
                          failure.correlationID});
    }
    return std::make_unique<DiagnosticJournal>(file, limits, FileOperations::system(), std::move(seeded));
}

std::string recordedBytes(const fs::path& file, int events) {
    auto journal = makeJournal(file, events);
    journal->record(sampleFailure(), std::chrono::system_clock::now());
    return journal->encodedDocument();
}

void BM_JournalRecord(benchmark::State& state) {
    ScratchFolder scratch;
    const auto journal = makeJournal(DiagnosticJournal::fileIn(scratch.path()), static_cast<int>(state.range(0)));
    const auto failure = sampleFailure();
    for (auto _ : state) {
        auto result = journal->record(failure, std::chrono::system_clock::now());
        benchmark::DoNotOptimize(result);
    }
    state.counters["bytes"] = static_cast<double>(journal->encodedDocument().size());
}

void BM_AtomicReplaceSameBytes(benchmark::State& state) {
    ScratchFolder scratch;
    const auto file = DiagnosticJournal::fileIn(scratch.path());
    const auto bytes = recordedBytes(file, static_cast<int>(state.range(0)));
    AtomicWriteOptions options;
    options.mode = 0600;
    for (auto _ : state) {
        if (writeFileAtomically(file, bytes, options)) state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_PlainWriteAndRenameSameBytes(benchmark::State& state) {
    ScratchFolder scratch;
    const auto file = DiagnosticJournal::fileIn(scratch.path());
    const auto bytes = recordedBytes(file, static_cast<int>(state.range(0)));
    const auto temporary = file.parent_path() / "recent-issues.json.tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0 ||
            ::rename(temporary.c_str(), file.c_str()) != 0)
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_JournalRecord)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomicReplaceSameBytes)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteAndRenameSameBytes)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
