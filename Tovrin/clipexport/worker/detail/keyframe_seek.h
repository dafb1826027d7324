#pragma once
// Seeking a source to a picture keyframe shown at or before a time. Demuxers
// seek by decoding time or by their own index, so the keyframe a seek
// lands on may show after the time asked for (its reordered frames before
// it); the seek is then repeated from before that keyframe. Adapter header:
// FFmpeg types.
//
//   const std::int64_t target = keyframeSeekTarget(in, video, start, "/m/talk.mp4", stop);
//   seekBackward(in, video, target);   // the next keyframe read shows at or before start
//
// Blocks; one thread at a time per input.

#include "Tovrin/files/ffmpeg_media.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace tovrin::detail {

// Seeks to the last point at or before target (stream time base), or to the
// stream's start when the demuxer refuses.
void seekBackward(AVFormatContext* in, int stream, std::int64_t target);

// Where to seek so that the first keyframe of the stream read afterwards
// shows at or before at, or is the stream's first one. Reads packets; the
// input is left anywhere. Throws MediaReadError (naming sourcePath),
// CancellationError.
std::int64_t keyframeSeekTarget(AVFormatContext* in, int stream, std::int64_t at, const std::string& sourcePath,
                                std::stop_token stop);

}  // namespace tovrin::detail
