#pragma once
// Measuring a render in a child process of its own, so wall time, CPU time
// and peak RSS are the child's alone, and counting the video frames of what
// it wrote. Shared by the renderer benchmarks that race the ffmpeg command line.
#include "Tovrin/files/ffmpeg_media.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tovrin::bench {

struct ChildCost {
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakRssMb = 0;
};

// The folder the generated media go in: made under the temporary directory
// on first use unless already set (a child is told its parent's).
inline const std::filesystem::path& benchFolder(std::filesystem::path& folder, const char* prefix) {
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    return folder;
}

// Starts argv (searched on PATH) with standard output and error sent to
// /dev/null unless quiet is false; the caller waits for it.
inline pid_t spawnChild(const std::vector<std::string>& args, bool quiet = true) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Runs argv as spawnChild does and measures it alone.
inline ChildCost runChild(const std::vector<std::string>& args, bool quiet = true) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawnChild(args, quiet);
    ChildCost cost;
    struct rusage usage {};
    if (::wait4(pid, &cost.status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    cost.peakRssMb = usage.ru_maxrss / 1024.0;
    return cost;
}

inline void mustRun(const std::vector<std::string>& args) {
    const auto cost = runChild(args);
    if (!WIFEXITED(cost.status) || WEXITSTATUS(cost.status) != 0) throw std::runtime_error(args[0] + " failed");
}

// The packets of the file's best video stream; 0 when it has none.
inline std::int64_t videoFrames(const std::filesystem::path& path) {
    auto input = ffmpeg::openMediaInput(path);
    if (!input) return 0;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return 0;
    AVPacket* packet = av_packet_alloc();
    std::int64_t frames = 0;
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == stream) ++frames;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return frames;
}

// Our render (a child run with ourArgs, writing ours) raced against ffmpeg's
// of the same movie (ffmpegArgs(), writing theirs), each file written afresh
// every iteration, the iteration timed as ours. Then the counters: frames,
// each side's wall, CPU and peak RSS with the ratios ours / ffmpeg, and
// frames per second. False, with the run skipped, when a render failed or
// the two files hold different frame counts.
template <typename FfmpegArgs>
bool raceAgainstFfmpeg(benchmark::State& state, const std::vector<std::string>& ourArgs, const FfmpegArgs& ffmpegArgs,
                       const std::filesystem::path& ours, const std::filesystem::path& theirs) {
    ChildCost oursCost, ffmpegCost;
    for (auto _ : state) {
        std::filesystem::remove(ours);
        std::filesystem::remove(theirs);
        oursCost = runChild(ourArgs);
        ffmpegCost = runChild(ffmpegArgs());
        state.SetIterationTime(oursCost.wallSeconds);
    }
    if (oursCost.status != 0 || ffmpegCost.status != 0) {
        state.SkipWithError("a render failed");
        return false;
    }
    const auto oursFrames = videoFrames(ours);
    const auto ffmpegFrames = videoFrames(theirs);
    if (oursFrames != ffmpegFrames) {
        state.SkipWithError(
            ("frame counts differ: ours " + std::to_string(oursFrames) + ", ffmpeg " + std::to_string(ffmpegFrames)).c_str());
        return false;
    }
    state.counters["frames"] = static_cast<double>(oursFrames);
    state.counters["oursWallS"] = oursCost.wallSeconds;
    state.counters["ffmpegWallS"] = ffmpegCost.wallSeconds;
    state.counters["wallRatio"] = oursCost.wallSeconds / ffmpegCost.wallSeconds;
    state.counters["oursFps"] = oursFrames / oursCost.wallSeconds;
    state.counters["ffmpegFps"] = ffmpegFrames / ffmpegCost.wallSeconds;
    state.counters["oursCpuS"] = oursCost.cpuSeconds;
    state.counters["ffmpegCpuS"] = ffmpegCost.cpuSeconds;
    state.counters["cpuRatio"] = oursCost.cpuSeconds / ffmpegCost.cpuSeconds;
    state.counters["oursRssMb"] = oursCost.peakRssMb;
    state.counters["ffmpegRssMb"] = ffmpegCost.peakRssMb;
    state.counters["rssRatio"] = oursCost.peakRssMb / ffmpegCost.peakRssMb;
    return true;
}

}  // namespace tovrin::bench
