#pragma once
// The FFmpeg helpers of the files component, under the names the reader, the
// exporter and the repair writer use.

#include "Tovrin/files/ffmpeg_media.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <string>

namespace tovrin::detail {

// Sends av_log output into the one FFmpeg log route, once per process.
inline void routeFFmpegLogging() { ffmpeg::routeLogToSink(); }

inline std::string ffmpegErrorText(int code) { return ffmpeg::errorText(code); }

using ffmpeg::CodecContextDeleter;
using ffmpeg::FormatInputDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;
using ffmpeg::ResamplerDeleter;

}  // namespace tovrin::detail
