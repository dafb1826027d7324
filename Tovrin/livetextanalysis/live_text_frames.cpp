/*
 * Decodes one frame at a given time from a video file, keeping the last file open between calls.
 * The open file and its path change together under one lock, which is held through the decode, so
 * a second caller waits.
 */
#include "Tovrin/livetextanalysis/live_text_frames.h"

#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include <exception>

namespace tovrin {

LiveTextFrameGrabber::LiveTextFrameGrabber() = default;
// Defined here because the unique_ptr needs the complete file type to delete it.
LiveTextFrameGrabber::~LiveTextFrameGrabber() = default;

std::optional<QImage> LiveTextFrameGrabber::frameImage(const std::filesystem::path& url, double seconds,
                                                       std::stop_token stop) {
    const std::filesystem::path standard = url.lexically_normal();
    std::lock_guard lock(m_lock);
    try {
        if (!m_open || m_openPath != standard) {
            m_open.reset();
            m_open = FfmpegOpenedVideoFile::open(standard, stop);
            // Recorded only after a successful open; if open throws, m_open stays empty and the
            // next call tries again.
            m_openPath = standard;
        }
        QImage image = m_open->frameShownAt(seconds, stop).image;
        if (image.isNull()) return std::nullopt;
        return image.convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception&) {
        m_open.reset();  // a failed read may leave the file anywhere
        return std::nullopt;
    }
}

}  // namespace tovrin
