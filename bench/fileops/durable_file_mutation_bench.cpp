// A durable copy batch of mixed files (1 MiB chunks, a progress call per
// chunk, fsync per file, a recovery record written and removed) against a
// plain read/write loop with one fsync per file over the same data; and
// recovery over 0, 10 and 1,000 preserved records against listing and reading
// the same files. TOVRIN_BENCH_COPY_MB sets the copy size (default 1024).
#include "Tovrin/fileops/fileops.h"

#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// The source files for both copy benchmarks, with bytes as the sum of their sizes, from which the
// throughput is worked out.
struct CopyData {
    test::TempFolder folder;
    std::vector<fs::path> files;
    std::int64_t bytes = 0;
};

// Mixed sizes: many small files, some of a few MiB, a few large ones.
CopyData& copyData() {
    // Made on the first call and reused, so the batch and the plain loop copy the same files. The
    // pointer is const but its target is not, hence the plain reference returned.
    static const std::unique_ptr<CopyData> data = [] {
        auto owned = std::make_unique<CopyData>();
        CopyData& made = *owned;
        const char* env = std::getenv("TOVRIN_BENCH_COPY_MB");
        // The cast comes first so that the product is formed in 64 bits: 256 gives 268,435,456
        // bytes. Text that is not a number counts as 0 and makes no files.
        const std::int64_t target = std::int64_t(env ? std::atoll(env) : 1024) * 1024 * 1024;
        std::mt19937_64 random(7);
        const std::int64_t sizes[] = {4'096, 200'000, 3'000'000, 40'000'000};
        std::string block(1 << 20, '\0');
        for (auto& c : block) c = char(random());
        fs::create_directories(made.folder / "src");
        for (int i = 0; made.bytes < target; ++i) {
            // One round of four sizes is 43,204,096 bytes, and the last file is cut so that the
            // total hits the target exactly. For 1024 MiB that is 24 full rounds, three more files
            // and a last one of 33,639,424 bytes, 100 files in all.
            const std::int64_t size = std::min(sizes[i % 4], target - made.bytes);
            const fs::path path = made.folder / "src" / ("f" + std::to_string(i));
            std::ofstream out(path, std::ios::binary);
            // Writes the same block repeatedly: 3,000,000 bytes are two full blocks and 902,848
            // bytes. The counter drops below zero on a partial block, so it has to be signed.
            for (std::int64_t left = size; left > 0; left -= std::int64_t(block.size()))
                out.write(block.data(), std::streamsize(std::min<std::int64_t>(left, std::int64_t(block.size()))));
            made.files.push_back(path);
            made.bytes += size;
        }
        return owned;
    }();
    return *data;
}

void BM_DurableCopyBatch(benchmark::State& state) {
    auto& data = copyData();
    DurableFileMutationExecutor executor;
    executor.journalDirectory = data.folder / "journal";
    std::int64_t progressCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The target folder is emptied outside the timing, so each iteration copies into a folder
        // without earlier copies.
        fs::remove_all(data.folder / "dst");
        fs::create_directory(data.folder / "dst");
        std::vector<FileMutationMove> items;
        for (const auto& file : data.files)
            items.push_back(FileMutationMove::make(file.string(), (data.folder / "dst" / file.filename()).string()));
        state.ResumeTiming();
        executor.copyItems(items, [&](const FileMutationMove&, std::int64_t) { ++progressCalls; }, [] { return false; });
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
    // The counter runs over all iterations, so it is divided to give the calls of one batch.
    state.counters["progressCalls"] = double(progressCalls) / double(state.iterations());
}
// Wall time, because much of a copy with fsync is spent waiting for the disk, which CPU time
// leaves out. The baseline is registered the same way so that the rows compare.
BENCHMARK(BM_DurableCopyBatch)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PlainCopyLoopBaseline(benchmark::State& state) {
    auto& data = copyData();
    std::vector<char> chunk(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data.folder / "plain");
        fs::create_directory(data.folder / "plain");
        state.ResumeTiming();
        for (const auto& file : data.files) {
            const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            // O_EXCL refuses an existing file, so the loop relies on the folder having been
            // emptied above.
            const int out = ::open((data.folder / "plain" / file.filename()).c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            for (ssize_t got; (got = ::read(in, chunk.data(), chunk.size())) > 0;)
                if (::write(out, chunk.data(), std::size_t(got)) != got) state.SkipWithError("short write");
            ::fsync(out);
            ::close(out);
            ::close(in);
        }
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_PlainCopyLoopBaseline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Records whose items both exist: each run reads, validates and examines
// them, and preserves them all, so every iteration sees the same folder.
struct RecoveryData {
    test::TempFolder folder;
    fs::path journal;
};

RecoveryData& recoveryData(int records) {
    // One folder per record count, shared by the recovery benchmark and its baseline, so both read
    // the same files.
    static std::map<int, std::unique_ptr<RecoveryData>> made;
    auto& slot = made[records];
    if (!slot) {
        slot = std::make_unique<RecoveryData>();
        slot->journal = slot->folder / "journal";
        fs::create_directories(slot->journal);
        // All records name this one pair of files, which have the same content; the records differ
        // in their id, and so in their file name. With 0 records the journal folder exists but
        // stays empty.
        std::ofstream(slot->folder / "s") << "s";
        std::ofstream(slot->folder / "d") << "s";
        for (int i = 0; i < records; ++i) {
            FileMutationIntent intent;
            intent.id = Uuid::random();
            intent.moves = {FileMutationMove::make((slot->folder / "s").string(), (slot->folder / "d").string())};
            std::ofstream(slot->journal / fileMutationRecordName(intent.id)) << encodeFileMutationIntent(intent);
        }
    }
    return *slot;
}

void BM_Recovery(benchmark::State& state) {
    auto& data = recoveryData(int(state.range(0)));
    DurableFileMutationExecutor executor;
    executor.journalDirectory = data.journal;
    for (auto _ : state) {
        const auto result = executor.recoverInterruptedMutations();
        // A preserved record gives one issue, so 1,000 records must give 1,000. Had an earlier
        // iteration removed some, the count would fall short and the run be marked as failed.
        if (result.issues.size() != std::size_t(state.range(0))) state.SkipWithError("unexpected issues");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Recovery)->Arg(0)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ListAndReadBaseline(benchmark::State& state) {
    auto& data = recoveryData(int(state.range(0)));
    const auto ops = FileMutationOperations::system();
    for (auto _ : state) {
        std::size_t total = 0;
        // Adding up the sizes gives the reads a result that is used, so they cannot be dropped as
        // dead code.
        for (const auto& entry : ops.directoryContents(data.journal)) total += ops.readData(entry).size();
        benchmark::DoNotOptimize(total);
    }
}
// The same counts as BM_Recovery, so each of its rows has a baseline row.
BENCHMARK(BM_ListAndReadBaseline)->Arg(0)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
