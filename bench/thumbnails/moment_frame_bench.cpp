// Moment frames per second for two generated 1080p H.264 files (20 s, a
// keyframe every 2 s) at 24 scattered times, a 180 x 120 tile (frames of at
// most 360 x 240), in the same run:
//   - ours: one Moment-frame service, all requests at once (three decodes at
//     a time, the generators and their opened files kept);
//   - tovrin-dev frames get with the same requests, the whole process timed;
//   - ffmpeg: `ffmpeg -ss T -i FILE -frames:v 1 -vf scale=360:-2 -y out.png`
//     for each request, three at a time;
//   - fresh: the same service with a new generator (a new opened file) for
//     every request, which is what the kept generators save.
// Counters: frames per second of each and the ratios ours / ffmpeg and
// ours / fresh.
//
//   tovrin_moment_frame_bench
//
// Needs ffmpeg on PATH.
#include "bench/support/child_cost.h"
#include "bench/support/qt_benchmark_main.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/thumbnails/ffmpeg_moment_frame_generator.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "tests/support/test_paths.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;
const QSizeF kTile(180, 120);
constexpr int kRequests = 24;

std::vector<fs::path> sources() {
    static const std::vector<fs::path> files = [] {
        const auto& folder = bench::benchFolder(g_folder, "tovrin-moment-frame-bench");
        std::vector<fs::path> made;
        for (const char* pattern : {"testsrc2", "mandelbrot"}) {
            const auto file = folder / (std::string(pattern) + ".mp4");
            if (!fs::exists(file))
                bench::mustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                std::string(pattern) + "=size=1920x1080:rate=24", "-t", "20", "-c:v", "libx264",
                                "-preset", "ultrafast", "-g", "48", "-pix_fmt", "yuv420p", file.string()});
            made.push_back(file);
        }
        return made;
    }();
    return files;
}

struct Request {
    fs::path file;
    double seconds;
};

std::vector<Request> scattered() {
    const auto files = sources();
    std::vector<Request> requests;
    for (int i = 0; i < kRequests; ++i) requests.push_back({files[i % 2], std::fmod(1.1 + i * 7.3, 19.0)});
    return requests;
}

// Asks for every request at once and waits for all answers; the wall time.
double runService(MatchFrameThumbnailService& service, const std::vector<Request>& requests, int& frames) {
    frames = 0;
    int answered = 0;
    std::vector<std::unique_ptr<MatchFrameThumbnailService::Request>> pending;
    QElapsedTimer clock;
    clock.start();
    for (const Request& r : requests)
        pending.push_back(service.thumbnail(r.file, r.seconds, kTile, [&](const auto& answer) {
            ++answered;
            frames += answer.frame ? 1 : 0;
        }));
    while (answered < int(requests.size())) awaitEvents(5);
    return double(clock.nsecsElapsed()) / 1e9;
}

// A new generator, and so a new opened file, for every frame.
class FreshGenerator final : public MomentFrameGenerating {
public:
    explicit FreshGenerator(fs::path file) : m_file(std::move(file)) {}
    std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token stop) override {
        return FfmpegMomentFrameGenerator(m_file).frame(seconds, size, std::move(stop));
    }

private:
    fs::path m_file;
};

double runFfmpeg(const std::vector<Request>& requests) {
    const fs::path out = g_folder / "ffmpeg";
    fs::create_directories(out);
    QElapsedTimer clock;
    clock.start();
    for (std::size_t first = 0; first < requests.size(); first += 3) {
        std::vector<pid_t> children;
        for (std::size_t i = first; i < std::min(first + 3, requests.size()); ++i)
            children.push_back(bench::spawnChild({"ffmpeg", "-nostdin", "-v", "error", "-ss",
                                                  std::to_string(requests[i].seconds), "-i", requests[i].file.string(),
                                                  "-frames:v", "1", "-vf", "scale=360:-2", "-y",
                                                  (out / ("frame" + std::to_string(i) + ".png")).string()}));
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
        }
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

double runTovrinDev(const std::vector<Request>& requests) {
    std::vector<std::string> args{std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev", "frames", "get", "--width", "180",
                                  "--height", "120", "--parallel", std::to_string(requests.size())};
    // The command cycles media and times separately: pair them by listing every request.
    args.push_back("--count");
    args.push_back(std::to_string(requests.size()));
    for (const Request& r : requests) {
        args.push_back("--media");
        args.push_back(r.file.string());
    }
    for (const Request& r : requests) {
        args.push_back("--at");
        args.push_back(std::to_string(r.seconds));
    }
    const bench::ChildCost cost = bench::runChild(args);
    if (!WIFEXITED(cost.status) || WEXITSTATUS(cost.status) != 0) throw std::runtime_error("tovrin-dev failed");
    return cost.wallSeconds;
}

void BM_MomentFramesAtScatteredTimes(benchmark::State& state) {
    const auto requests = scattered();
    for (auto _ : state) {
        int ours = 0;
        int fresh = 0;
        MatchFrameThumbnailService kept;
        const double oursSeconds = runService(kept, requests, ours);
        MatchFrameThumbnailService unkept([](const fs::path& file) { return std::make_shared<FreshGenerator>(file); });
        const double freshSeconds = runService(unkept, requests, fresh);
        if (ours != kRequests || fresh != kRequests) {
            state.SkipWithError("a frame did not come");
            return;
        }
        const double ffmpegSeconds = runFfmpeg(requests);
        const double toolSeconds = runTovrinDev(requests);
        state.SetIterationTime(oursSeconds);
        state.counters["ours_fps"] = kRequests / oursSeconds;
        state.counters["tovrin_dev_fps"] = kRequests / toolSeconds;
        state.counters["ffmpeg_fps"] = kRequests / ffmpegSeconds;
        state.counters["fresh_fps"] = kRequests / freshSeconds;
        state.counters["ours_over_ffmpeg"] = ffmpegSeconds / oursSeconds;
        state.counters["tovrin_dev_over_ffmpeg"] = ffmpegSeconds / toolSeconds;
        state.counters["ours_over_fresh"] = freshSeconds / oursSeconds;
    }
}
BENCHMARK(BM_MomentFramesAtScatteredTimes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
