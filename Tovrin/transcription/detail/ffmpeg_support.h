#pragma once
// The FFmpeg helpers of the files component, under the names the reader, the
// exporter and the repair writer use.

#include "Tovrin/files/ffmpeg_media.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <stop_token>
#include <string>

namespace tovrin::detail {

// Sends av_log output into the one FFmpeg log route, once per process.
inline void routeFFmpegLogging() { ffmpeg::routeLogToSink(); }

inline std::string ffmpegErrorText(int code) { return ffmpeg::errorText(code); }

// An interrupt callback for FFmpeg's blocking I/O; opaque is the std::stop_token to watch.
inline int interruptWhenStopped(void* opaque) {
    return static_cast<const std::stop_token*>(opaque)->stop_requested() ? 1 : 0;
}

using ffmpeg::CodecContextDeleter;
using ffmpeg::FormatInputDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;
using ffmpeg::ResamplerDeleter;

}  // namespace tovrin::detail
