// The video viewer's real player and frame snapshot against baselines in
// the same run: one snapshot of a 4K test clip past its middle (capture on
// our own FFmpeg decode, JPEG encoding, publication under a free name)
// beside `ffmpeg -ss T -i f -frames:v 1 out.jpg` on the same file and time;
// and the time from setSource to ready on the Qt Multimedia player, with a
// new asset each time (the media check reads the file) beside one reused
// asset (its facts already known).
//
//   tovrin_video_snapshot_bench
//
// Needs the ffmpeg tool on PATH; makes its clips in a temporary folder.
#include "bench/support/qt_benchmark_main.h"

#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_frame_snapshot.h"
#include "Tovrin/core/event_loop_wait.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

constexpr double kSnapshotSeconds = 2.6;  // past the middle of 4 s

test::TempFolder& folder() {
    static test::TempFolder temp;
    return temp;
}

// Made once a run.
fs::path clip(const char* name, const char* size) {
    const fs::path path = folder().path() / name;
    if (fs::exists(path)) return path;
    const std::string command = std::string("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=") +
                                size + ":rate=30:duration=4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 " +
                                test::shellQuote(path.string());
    if (std::system(command.c_str()) != 0) std::abort();
    return path;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_SnapshotBesideFfmpegTool(benchmark::State& state) {
    const fs::path video = clip("clip-4k.mp4", "3840x2160");
    const fs::path shots = folder().path() / "shots";
    fs::create_directories(shots);
    const std::string tool = "ffmpeg -hide_banner -loglevel error -nostdin -y -ss " + std::to_string(kSnapshotSeconds) +
                             " -i " + test::shellQuote(video.string()) + " -frames:v 1 " +
                             test::shellQuote((shots / "tool.jpg").string());
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const fs::path saved = writeSnapshot(video, shots / "clip.jpg", kSnapshotSeconds, SnapshotDestination::freeName);
        ours += seconds(t0);
        t0 = std::chrono::steady_clock::now();
        if (std::system(tool.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        theirs += seconds(t0);
        fs::remove(saved);
    }
    const double runs = double(state.iterations());
    state.counters["oursMs"] = ours / runs * 1e3;
    state.counters["ffmpegToolMs"] = theirs / runs * 1e3;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_SnapshotBesideFfmpegTool)->Unit(benchmark::kMillisecond)->Iterations(5);

// Seconds from setSource until the item is ready.
double timeToReady(QtMultimediaVideoPlayer& player, std::shared_ptr<VideoSourceAsset> asset) {
    QElapsedTimer clock;
    clock.start();
    PlayerItem* item = player.setSource(std::move(asset));
    while (item->status() == PlayerItem::Status::unknown && clock.elapsed() < 10000) awaitEvents(1);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    player.setSource(nullptr);
    return elapsed;
}

void BM_SetSourceToReadyColdBesideReused(benchmark::State& state) {
    const fs::path video = clip("clip-hd.mp4", "1920x1080");
    QtMultimediaVideoPlayer player;
    const auto reused = std::make_shared<VideoSourceAsset>(video);
    timeToReady(player, reused);  // the back end's first start is neither
    double cold = 0;
    double warm = 0;
    for (auto _ : state) {
        cold += timeToReady(player, std::make_shared<VideoSourceAsset>(video));
        warm += timeToReady(player, reused);
    }
    const double runs = double(state.iterations());
    state.counters["coldMs"] = cold / runs * 1e3;
    state.counters["reusedMs"] = warm / runs * 1e3;
    state.counters["ratio"] = warm > 0 ? cold / warm : 0;
}
BENCHMARK(BM_SetSourceToReadyColdBesideReused)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

TOVRIN_QT_GUI_BENCHMARK_MAIN()
