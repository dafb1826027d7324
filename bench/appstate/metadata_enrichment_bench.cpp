// The background enrichment of a shown folder, each cost against a baseline
// in the same run ("ratio_*" = the state's over the baseline's):
//
// - a bulk run over 1,000 small media files generated with ffmpeg (4 calls in
//   flight, the real catalogue and its probe), from loadFolder to the run's
//   finish, in items per second, against one thread opening each file with
//   avformat_open_input + avformat_find_stream_info;
// - the main thread's time applying a 10,000-item folder's enriched items in
//   the run's batches (⌈n/12⌉ each), against one plain copy of the item vector.
//
//   build/bin/tovrin_appstate_metadata_enrichment_bench
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// Members are built in the order they are declared and destroyed in reverse, so the state goes
// first, then the services, then the temp folder whose paths they were given.
struct BenchState {
    test::TempFolder temp;
    test::AppStateServices services{temp / "support", temp / "config",
                                    {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state = services.makeState();
};

// 1,000 copies of two short clips, a video and a sound.
std::filesystem::path makeMediaFolder(const test::TempFolder& temp) {
    const std::filesystem::path folder = temp / "Media";
    const std::filesystem::path proto = temp / "proto";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(proto);
    // Both clips ask for 0.4 s; at 5 frames per second the video comes to 2 frames of 32x32.
    const std::pair<const char*, const char*> media[] = {
        {"v.mp4", "-f lavfi -i testsrc=size=32x32:rate=5 -t 0.4 -c:v mpeg4"},
        {"a.m4a", "-f lavfi -i sine=sample_rate=8000 -t 0.4 -c:a aac"},
    };
    for (const auto& [name, args] : media) {
        // The -nostdin option keeps ffmpeg off the bench's own input, -y overwrites without
        // asking, and the single quotes let the output path contain spaces.
        const std::string command = std::string("ffmpeg -nostdin -v error -y ") + args + " '" + (proto / name).string() + "'";
        // A missing or failing ffmpeg gives a nonzero status; going on would only fail later, when
        // the copies find no prototype.
        if (std::system(command.c_str()) != 0) std::abort();
    }
    for (int i = 0; i < 1000; ++i) {
        // Even numbers take the video and odd ones the sound, 500 of each: "0-v.mp4", "1-a.m4a",
        // "2-v.mp4" and so on. The number keeps the names unique.
        const char* name = media[i % 2].first;
        std::filesystem::copy_file(proto / name, folder / (std::to_string(i) + "-" + name));
    }
    std::filesystem::remove_all(proto);
    return folder;
}

// The baseline: one file at a time on the calling thread, with no state or catalogue involved. A
// file that does not open is passed over.
void probeLoop(const std::vector<FileItem>& items) {
    for (const FileItem& item : items) {
        AVFormatContext* context = nullptr;
        // On failure avformat_open_input leaves no context behind, so there is nothing to close
        // before going on.
        if (avformat_open_input(&context, item.url.c_str(), nullptr, nullptr) != 0) continue;
        avformat_find_stream_info(context, nullptr);
        avformat_close_input(&context);
    }
}

void BM_BulkEnrichmentAgainstAProbeLoop(benchmark::State& bench) {
    // The level holds for the whole process, so it also covers libav calls made on other threads.
    // The ffmpeg command runs as its own process and has its own -v error.
    av_log_set_level(AV_LOG_QUIET);
    BenchState made;
    const std::filesystem::path folder = makeMediaFolder(made.temp);
    for (auto _ : bench) {
        bool finished = false;
        // Declared after the flag, so it is destroyed first: each iteration's connection ends
        // before the flag its lambda writes to goes away.
        QObject context;
        // Connected before loadFolder so that the finish cannot be missed. With a context object
        // the lambda runs on the thread that made it, here the one waiting below, so a plain bool
        // is enough.
        QObject::connect(&made.state->browser(), &BrowserState::enrichmentFinished, &context,
                         [&](qint64, bool) { finished = true; });
        const auto start = Clock::now();
        // The returned future is not waited on: it is the finish signal that ends the wait, so the
        // time covers listing and enrichment together.
        made.state->browserListing().loadFolder(folder);
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double runSeconds = secondsBetween(start, Clock::now());
        // Taken after the run's time is read, so this copy costs the run nothing, and the probe
        // loop opens the same files the run listed.
        const std::vector<FileItem> items = made.state->browserListing().folderSnapshot().items;
        const auto probeStart = Clock::now();
        probeLoop(items);
        const double probeSeconds = secondsBetween(probeStart, Clock::now());
        std::size_t enriched = 0;
        // The comparison adds 1 for an enriched item and 0 otherwise. A run that left items out
        // would look faster than it is, hence the check after it.
        for (const FileItem& item : items) enriched += item.metadataState == MetadataLoadState::enriched;
        if (enriched != items.size()) bench.SkipWithError("not every item was enriched");
        bench.SetIterationTime(runSeconds);
        bench.counters["run_items_per_s"] = double(items.size()) / runSeconds;
        bench.counters["probe_items_per_s"] = double(items.size()) / probeSeconds;
        // Time over time, so below 1 the run beats the single thread: 0.5 s against 2 s gives
        // 0.25. Counters are assigned, not summed, so the report shows the last iteration's
        // values.
        bench.counters["ratio_probe"] = runSeconds / probeSeconds;
        made.state->browserListing().loadFolder(made.temp.path());  // the next iteration loads the folder anew
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BulkEnrichmentAgainstAProbeLoop)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PatchingA10kFolderAgainstOneCopy(benchmark::State& bench) {
    BenchState made;
    const std::filesystem::path folder = made.temp / "Clips";
    std::filesystem::create_directories(folder);
    char name[64];
    for (int i = 0; i < 10'000; ++i) {
        std::snprintf(name, sizeof name, "clip %05d.mov", i);
        // The files are empty: this benchmark needs 10,000 listed names, not media that can be
        // read.
        const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    auto loaded = made.state->browserListing().loadFolder(folder);
    while (!loaded.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    made.state->browser().cancelFolderLoad();  // no run patches meanwhile
    // A copy, so the changes below do not touch the state's own listing before the clock runs.
    std::vector<FileItem> enrichedItems = made.state->browserListing().folderSnapshot().items;
    for (FileItem& item : enrichedItems) {
        item.metadataState = MetadataLoadState::enriched;
        item.fileSize = 1;
    }
    // For 10,000 items the batch is 834 (10,000 / 12 rounded up), which makes eleven full batches
    // and a last one of 826.
    const std::size_t batch = BrowserState::enrichmentBatchSize(enrichedItems.size());
    for (auto _ : bench) {
        // Read anew in each iteration and before the clock starts, then passed along with each
        // batch.
        const std::int64_t generation = made.state->browserListing().loadGeneration();
        const auto start = Clock::now();
        for (std::size_t at = 0; at < enrichedItems.size(); at += batch) {
            // The end is clamped to the vector: the last batch starts at 9,174, and 9,174 + 834 =
            // 10,008 would run past the 10,000 items.
            const auto end = enrichedItems.begin() + std::ptrdiff_t(std::min(at + batch, enrichedItems.size()));
            // Building each batch's vector is inside the timed stretch, so patch_ms includes one
            // copy of every item besides the application itself.
            made.state->browser().applyEnrichedItems(
                std::vector<FileItem>(enrichedItems.begin() + std::ptrdiff_t(at), end), generation);
        }
        const double patchSeconds = secondsBetween(start, Clock::now());
        const auto copyStart = Clock::now();
        std::vector<FileItem> copy = made.state->browserListing().folderSnapshot().items;
        benchmark::DoNotOptimize(copy.data());
        const double copySeconds = secondsBetween(copyStart, Clock::now());
        bench.SetIterationTime(patchSeconds);
        bench.counters["patch_ms"] = 1000 * patchSeconds;
        bench.counters["copy_ms"] = 1000 * copySeconds;
        bench.counters["ratio_copy"] = patchSeconds / copySeconds;
    }
}
BENCHMARK(BM_PatchingA10kFolderAgainstOneCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
