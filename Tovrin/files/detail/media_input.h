#pragma once
// The one way media files are opened with FFmpeg. Only regular files are
// handed over, through our own descriptor, and the demuxer may not follow
// references: local files only, no playlists, concatenation lists or
// external data references. FFmpeg types stop at this adapter.

#include "Tovrin/files/media_asset.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;

namespace tovrin::detail {

struct MediaInputCloser {
    void operator()(AVFormatContext* context) const;
};
using MediaInput = std::unique_ptr<AVFormatContext, MediaInputCloser>;

// The container header read (no decoding); nullptr when the path is not a
// regular file or FFmpeg cannot open it. Routes FFmpeg's log to our sink.
MediaInput openMediaInput(const std::filesystem::path& path);

// The tracks of an opened input, attached cover pictures counted as other.
std::vector<MediaTrack> mediaTracks(AVFormatContext* input);

struct MediaChapter {
    double startSeconds = 0;          // NaN or infinite when the start is not valid
    std::vector<std::string> titles;  // every "title" entry, in order
};
std::vector<MediaChapter> mediaChapters(AVFormatContext* input);

// Sends av_log output to the log sink (category "FFmpeg"), once per process.
void routeFfmpegLogToSink();

}  // namespace tovrin::detail
