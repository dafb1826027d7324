#pragma once
// The one way media files are opened with FFmpeg, and the helpers every
// FFmpeg adapter shares (owners of FFmpeg objects, error texts, the log
// route). Only regular files are handed over, through our own descriptor, and
// the demuxer may not follow references: local files only, no playlists,
// concatenation lists or external data references. Include this only from
// adapter files: FFmpeg types stop there.
//
//   ffmpeg::MediaInput input = ffmpeg::openMediaInput(path);
//   if (!input) return;  // not a regular file, or not media FFmpeg can open

#include "Tovrin/files/media_asset.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace tovrin::ffmpeg {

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

// The rotation and mirroring part of a stream's display matrix: its
// upper-left 2×2 (a, b, c, d) from the 16.16 fixed-point entries [0], [1],
// [3] and [4], in the row-vector convention the matrix is written in.
// Identity when the stream has none.
struct DisplayTransform {
    double a = 1, b = 0, c = 0, d = 1;
};
DisplayTransform displayTransform(const AVStream* stream);

// Sends av_log output to the log sink (category "FFmpeg"), once per process.
// av_log has one callback per process, so this is the only route.
void routeLogToSink();

// av_strerror's text for an FFmpeg error code.
std::string errorText(int code);

struct FormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

}  // namespace tovrin::ffmpeg
