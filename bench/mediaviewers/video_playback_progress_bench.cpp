// The playback progress store against plain baselines in the same run:
// writing a file of 500 records through the store (one position changed,
// then flush: encode and atomic replacement) beside writeFileAtomically of
// the same bytes; and one resumePosition that finds nothing among 500
// records with locators beside a scan of 500 plain structs for the path.
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/volumes/folder_locator.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>


#include <algorithm>

using namespace tovrin;
using Store = VideoPlaybackProgressStore;

namespace {

constexpr int kRecords = 500;

// The debounced wait is never used here: every write is a flush.
class NoWriteTimer final : public Store::WriteTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
};

std::string videoPath(int i) { return "/home/me/Videos/Talks " + std::to_string(i / 50) + "/Session " + std::to_string(i) + ".mov"; }

Store::FileIdentity identityOf(int i) {
    const std::string path = videoPath(i);
    // A locator as the store keeps it, of a file that is not on this disk.
    const FolderLocator locator{path, 2049, 1'000'000 + static_cast<std::uint64_t>(i), 1'700'000'000'123'456'789};
    return {path, locator.encode(), 734'003'200 + i, json::fromSecondsSince2001(700'000'000.25 + i),
            json::fromSecondsSince2001(690'000'000.5 + i)};
}

std::unique_ptr<Store> filledStore(std::optional<std::filesystem::path> file) {
    Store::Services services;
    services.timer = std::make_unique<NoWriteTimer>();
    auto store = std::make_unique<Store>(std::move(file), Store::Configuration{}, std::move(services));
    for (int i = 0; i < kRecords; ++i)
        store->recordPosition(identityOf(i), json::fromSecondsSince2001(726'000'000 + i), 60.5 + i, 3600.25);
    return store;
}

void BM_StoreWrite500Records(benchmark::State& state) {
    test::TempFolder folder;
    auto store = filledStore(folder.path() / Store::kFileName);
    const auto changed = identityOf(kRecords - 1);
    double position = 100;
    for (auto _ : state) {
        position = position == 100 ? 101 : 100;
        store->recordPosition(changed, json::fromSecondsSince2001(726'001'000), position, 3600.25);
        store->flush();
    }
    if (store->isDirty()) state.SkipWithError("write failed");
    state.counters["records"] = static_cast<double>(store->records().size());
}

void BM_AtomicWriteSameBytes(benchmark::State& state) {
    test::TempFolder folder;
    const auto file = folder.path() / Store::kFileName;
    const std::string bytes = Store::encodeArchive(filledStore(std::nullopt)->records());
    AtomicWriteOptions options;
    options.mode = 0600;
    for (auto _ : state)
        if (writeFileAtomically(file, bytes, options)) state.SkipWithError("write failed");
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_ResumeMissOver500Records(benchmark::State& state) {
    auto store = filledStore(std::nullopt);
    const auto missing = identityOf(kRecords + 1);
    for (auto _ : state) benchmark::DoNotOptimize(store->resumePosition(missing));
    if (store->records().size() != kRecords) state.SkipWithError("the miss changed the records");
}

void BM_PlainScanOf500Structs(benchmark::State& state) {
    struct Plain {
        std::string path;
        double positionSeconds;
        double durationSeconds;
        std::int64_t fileSize;
    };
    std::vector<Plain> records;
    for (int i = 0; i < kRecords; ++i) records.push_back({videoPath(i), 60.5 + i, 3600.25, 734'003'200 + i});
    const std::string missing = videoPath(kRecords + 1);
    for (auto _ : state) {
        auto found = std::find_if(records.begin(), records.end(), [&](const Plain& r) { return r.path == missing; });
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

BENCHMARK(BM_StoreWrite500Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomicWriteSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResumeMissOver500Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainScanOf500Structs)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
