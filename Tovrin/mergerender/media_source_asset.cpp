/*
 * Keeps a small pool of opened inputs for one media file. The first input is opened up front to
 * read the track indices and display transform, which stay fixed afterwards, so only the pool
 * needs the mutex. A lent input keeps its read position when it comes back, so each borrower must
 * seek before reading.
 */
#include "Tovrin/mergerender/media_source_asset.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/merge_render_errors.h"

namespace tovrin {
namespace {

constexpr std::size_t kKeptInputs = 2;

ffmpeg::MediaInput openInput(const std::string& path) {
    ffmpeg::MediaInput input = ffmpeg::openMediaInput(path);
    if (!input) {
        // Throws the more exact SourceMissingError when the path is gone; the general error below
        // is for a file that is there but unreadable.
        requireSourceFile(path);
        throw MediaReadError(clipExportFileName(path) + " could not be opened as media.");
    }
    return input;
}

}  // namespace

std::shared_ptr<MediaSourceAsset> MediaSourceAsset::open(const std::string& path) {
    return std::make_shared<MediaSourceAsset>(path, openInput(path));
}

MediaSourceAsset::MediaSourceAsset(std::string path, ffmpeg::MediaInput input) : m_path(std::move(path)) {
    const auto tracks = ffmpeg::mediaTracks(input.get());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].type == MediaTrack::Type::video && m_videoStream < 0) m_videoStream = static_cast<int>(i);
        if (tracks[i].type == MediaTrack::Type::audio && m_audioStream < 0) m_audioStream = static_cast<int>(i);
    }
    if (m_videoStream >= 0) m_videoTransform = ffmpeg::displayTransform(input->streams[m_videoStream]);
    m_idle.push_back(std::move(input));
}

ffmpeg::MediaInput MediaSourceAsset::takeInput() {
    {
        // The lock covers only the pool, so a slow open below does not hold up other readers.
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            ffmpeg::MediaInput input = std::move(m_idle.back());
            m_idle.pop_back();
            return input;
        }
    }
    return openInput(m_path);
}

void MediaSourceAsset::returnInput(ffmpeg::MediaInput input) {
    if (!input) return;
    std::lock_guard lock(m_mutex);
    // With two already idle, the input is released with the parameter.
    if (m_idle.size() < kKeptInputs) m_idle.push_back(std::move(input));
}

}  // namespace tovrin
