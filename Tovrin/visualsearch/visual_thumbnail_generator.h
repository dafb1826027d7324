#pragma once
// The production video frame source: a new FFmpeg decoder for each request,
// raced against a time limit so that one slow file cannot hold up the rest.
// Frames come out display-oriented, at most 1024 pixels on a side (never
// enlarged), in standard dynamic range (PQ and HLG tone-mapped), from within
// 0.5 s of the requested time; with the fallback, a failed request is tried
// again at the start.
//
//   VisualThumbnailGenerator generator;                         // 30 s limit
//   VisualThumbnailFrame f = generator.frame(video, 10, true, stop);
//
// The calls block their caller. At the limit the caller gets timedOut at once
// and the decoder is cancelled; it ends by itself on a pool thread.
//
// FfmpegOpenedVideoFile is the same decode on a file opened once for many
// frames, each fitted within a size of the caller's:
//
//   auto file = FfmpegOpenedVideoFile::open(video, stop);       // throws
//   VisualThumbnailFrame f = file->frame(12.5, QSize(360, 240), stop);

#include "Tovrin/visualsearch/visual_thumbnail_generating.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>

namespace tovrin {

class FfmpegVisualThumbnailDecoder final : public VisualThumbnailDecoding {
public:
    static constexpr double kToleranceSeconds = 0.5;
    static constexpr int kMaximumPixelSize = 1024;
    static constexpr QSize kFullSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};

    // Frames fitted within maximumPixelSize as shown, never enlarged (each
    // side at least 1; Visual Search keeps kMaximumPixelSize square; kFullSize
    // keeps the frame's own size), from within toleranceSeconds of the
    // requested time (a tolerance that is not finite or below 0 is 0).
    explicit FfmpegVisualThumbnailDecoder(std::filesystem::path file,
                                          QSize maximumPixelSize = QSize(kMaximumPixelSize, kMaximumPixelSize),
                                          double toleranceSeconds = kToleranceSeconds);
    ~FfmpegVisualThumbnailDecoder() override;

    // Throws CancellationError once cancelled or stopped, else a
    // std::runtime_error saying why no frame came.
    VisualThumbnailFrame frame(double atSeconds, bool fallingBackToStart, std::stop_token stop) override;
    void cancel() override { m_cancelled.store(true); }

private:
    VisualThumbnailFrame attempt(double atSeconds, const std::stop_token& stop);

    std::filesystem::path m_file;
    QSize m_maximumPixelSize;
    double m_toleranceSeconds;
    std::atomic<bool> m_cancelled{false};
};

// One video file kept open between frames: each frame seeks the open
// demuxer and decoder instead of opening the file again. One frame at a
// time (callers serialise the calls); any thread.
class FfmpegOpenedVideoFile {
public:
    // Throws CancellationError when stopped, else a std::runtime_error
    // saying why the file has no video track FFmpeg can decode.
    static std::unique_ptr<FfmpegOpenedVideoFile> open(const std::filesystem::path& file, std::stop_token stop);
    ~FfmpegOpenedVideoFile();
    FfmpegOpenedVideoFile(const FfmpegOpenedVideoFile&) = delete;
    FfmpegOpenedVideoFile& operator=(const FfmpegOpenedVideoFile&) = delete;

    // The frame nearest atSeconds within the tolerance, display-oriented,
    // fitted within maximumPixelSize as shown (never enlarged), in standard
    // dynamic range. Throws like FfmpegVisualThumbnailDecoder::frame (no
    // fallback); after a failure the file may be left anywhere, so open it
    // again before retrying.
    VisualThumbnailFrame frame(double atSeconds, QSize maximumPixelSize, std::stop_token stop);
    // The exact frame on screen at max(atSeconds, 0) (the one whose interval
    // holds it; past the end the last), display-oriented, full size.
    // Throws like frame.
    VisualThumbnailFrame frameShownAt(double atSeconds, std::stop_token stop);

private:
    struct State;
    explicit FfmpegOpenedVideoFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

class VisualThumbnailGenerator final : public VisualThumbnailGenerating {
public:
    using DecoderFactory = std::function<std::shared_ptr<VisualThumbnailDecoding>(const std::filesystem::path&)>;
    static constexpr std::chrono::milliseconds kProductionTimeout{30'000};

    // The production value: makeDefaultDecoder and a 30 s limit.
    VisualThumbnailGenerator();
    VisualThumbnailGenerator(DecoderFactory makeDecoder, std::chrono::milliseconds timeout);

    static std::shared_ptr<VisualThumbnailDecoding> makeDefaultDecoder(const std::filesystem::path& file);

    VisualThumbnailFrame frame(const std::filesystem::path& file, double atSeconds, bool fallingBackToStart,
                               std::stop_token stop) override;

    // A finite time, each side 1 to 1024 pixels, and no extended-range colour space.
    static bool isValid(const VisualThumbnailFrame& frame);

    DecoderFactory makeDecoder;
    std::chrono::milliseconds timeout;
};

}  // namespace tovrin
