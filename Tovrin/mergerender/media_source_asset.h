#pragma once
// A media file opened for reading windows of it: its header is read once,
// and the opened inputs are lent to one reader at a time and taken back, so
// that many windows of one file open it only once or twice. Adapter header:
// FFmpeg types; include it only from FFmpeg adapter files.
//
//   auto asset = MediaSourceAsset::open("/m/a.mov");        // throws MediaReadError
//   if (asset->videoStream() >= 0) { ffmpeg::MediaInput input = asset->takeInput(); ...; asset->returnInput(std::move(input)); }
//
// Any thread; lending and returning are guarded.

#include "Tovrin/files/ffmpeg_media.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin {

class MediaSourceAsset {
public:
    // Opens the file through the restricted media open. Throws
    // MediaReadError naming the file when it is not media FFmpeg can open.
    static std::shared_ptr<MediaSourceAsset> open(const std::string& path);

    const std::string& path() const { return m_path; }
    // The first video track (a cover picture is none) and the first sound
    // track, as stream indices; -1 when the file has none.
    int videoStream() const { return m_videoStream; }
    int audioStream() const { return m_audioStream; }
    ffmpeg::DisplayTransform videoTransform() const { return m_videoTransform; }

    // An input no one else reads: a returned one, else a new open. Throws
    // MediaReadError.
    ffmpeg::MediaInput takeInput();
    // Keeps an input for the next reader (at most two are kept).
    void returnInput(ffmpeg::MediaInput input);

    MediaSourceAsset(std::string path, ffmpeg::MediaInput input);

private:
    std::string m_path;
    int m_videoStream = -1;
    int m_audioStream = -1;
    ffmpeg::DisplayTransform m_videoTransform;
    std::mutex m_mutex;
    std::vector<ffmpeg::MediaInput> m_idle;  // guarded by m_mutex
};

}  // namespace tovrin
