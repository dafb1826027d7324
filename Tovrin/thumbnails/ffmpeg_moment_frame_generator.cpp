/*
 * Answers frame requests from a single kept opening of the file, which a call takes out, uses
 * without the lock and puts back. Calls that find it taken open the file for themselves. The mutex
 * covers only the handover and the counter, so slow opening and decoding never block another call.
 */
#include "Tovrin/thumbnails/ffmpeg_moment_frame_generator.h"

#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

FfmpegMomentFrameGenerator::FfmpegMomentFrameGenerator(std::filesystem::path file) : m_file(std::move(file)) {}

FfmpegMomentFrameGenerator::~FfmpegMomentFrameGenerator() = default;

// A side of 90.7 gives 181 pixels; a side of 0.3 gives 1, as does one that is not finite.
QSize FfmpegMomentFrameGenerator::maximumPixelSize(QSizeF size) {
    const auto side = [](double points) {
        const double pixels = std::floor(2 * points);
        // Bounded by the frame itself (never enlarged); this only keeps the int sane.
        return std::isfinite(pixels) ? int(std::clamp(pixels, 1.0, 16384.0)) : 1;
    };
    return {side(size.width()), side(size.height())};
}

int FfmpegMomentFrameGenerator::openings() const {
    std::lock_guard lock(m_lock);
    return m_openings;
}

std::unique_ptr<FfmpegOpenedVideoFile> FfmpegMomentFrameGenerator::take(std::stop_token stop, bool& reused) {
    {
        std::lock_guard lock(m_lock);
        if (m_idle) {
            reused = true;
            return std::move(m_idle);
        }
        // Counted before the attempt, so an opening that throws is included.
        ++m_openings;
    }
    reused = false;
    return FfmpegOpenedVideoFile::open(m_file, std::move(stop));
}

void FfmpegMomentFrameGenerator::keep(std::unique_ptr<FfmpegOpenedVideoFile> opened) {
    std::lock_guard lock(m_lock);
    // If another call has already put one back, this opening is closed when the parameter is
    // destroyed.
    if (!m_idle) m_idle = std::move(opened);
}

std::optional<MomentFrameImage> FfmpegMomentFrameGenerator::frame(double seconds, QSizeF size, std::stop_token stop) {
    // NaN fails the comparison too and becomes 0.
    const double at = seconds > 0 ? seconds : 0;
    const QSize maximum = maximumPixelSize(size);
    // A kept opening that fails may only have lost its place: one fresh try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stop.stop_requested()) return std::nullopt;
        bool reused = false;
        try {
            std::unique_ptr<FfmpegOpenedVideoFile> opened = take(stop, reused);
            VisualThumbnailFrame frame = opened->frame(at, maximum, stop);
            // Reached only when decoding did not throw; otherwise unwinding closes the opening and
            // it is not reused.
            keep(std::move(opened));
            if (frame.image.isNull()) return std::nullopt;
            return MomentFrameImage::fromPixels(std::move(frame.image));
        } catch (...) {
            if (!reused) return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace tovrin
