#pragma once
// The Moment-frame generator of one video file, on the FFmpeg frame decoder
// of Visual Search: a frame within 0.5 s of the time, upright, tone-mapped
// to standard range, fitted within twice the tile's size. The file is
// opened on the first frame and kept open for the next (one opening is
// kept; frames asked for at the same time open it again for themselves).
//
//   FfmpegMomentFrameGenerator generator("/media/Interview.mov");   // opens nothing yet
//   auto frame = generator.frame(12.5, QSizeF(180, 120), stop);        // at most 360 × 240 pixels
//
// Any thread; several frames may be asked for at once.

#include "Tovrin/thumbnails/moment_frame_generating.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace tovrin {

class FfmpegOpenedVideoFile;

class FfmpegMomentFrameGenerator final : public MomentFrameGenerating {
public:
    explicit FfmpegMomentFrameGenerator(std::filesystem::path file);
    ~FfmpegMomentFrameGenerator() override;

    std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token stop) override;

    // Twice the tile in pixels, rounded down, at least 1 on a side.
    static QSize maximumPixelSize(QSizeF size);

    // Files opened so far (tests and benchmarks see the kept opening reused).
    int openings() const;

private:
    std::unique_ptr<FfmpegOpenedVideoFile> take(std::stop_token stop, bool& reused);
    void keep(std::unique_ptr<FfmpegOpenedVideoFile> opened);

    std::filesystem::path m_file;
    mutable std::mutex m_lock;
    std::unique_ptr<FfmpegOpenedVideoFile> m_idle;  // guarded by m_lock
    int m_openings = 0;                             // guarded by m_lock
};

}  // namespace tovrin
