/*
 * Finds a seek target by trial: seek, read packets up to the stream's first keyframe with a
 * presentation time, and retry from just before it when it shows too late. The trial reads move
 * the input, so the caller has to call seekBackward with the returned target before reading on.
 */
#include "Tovrin/clipexport/worker/detail/keyframe_seek.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <memory>

namespace tovrin::detail {
namespace {

// A few keyframes back at most; a source whose keyframes all show late starts at its first.
constexpr int kMaxAttempts = 8;

}  // namespace

void seekBackward(AVFormatContext* in, int stream, std::int64_t target) {
    if (av_seek_frame(in, stream, target, AVSEEK_FLAG_BACKWARD) >= 0) return;
    const AVStream* s = in->streams[stream];
    av_seek_frame(in, stream, s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time, AVSEEK_FLAG_BACKWARD);
}

std::int64_t keyframeSeekTarget(AVFormatContext* in, int stream, std::int64_t at, const std::string& sourcePath,
                                std::stop_token stop) {
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    if (!packet) throw MediaReadError(clipExportFileName(sourcePath) + ": out of memory");
    std::int64_t target = at;
    std::int64_t previous = AV_NOPTS_VALUE;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        seekBackward(in, stream, target);
        std::int64_t keyPts = AV_NOPTS_VALUE, keyDts = AV_NOPTS_VALUE;
        while (keyPts == AV_NOPTS_VALUE) {
            checkCancellation(stop);
            const int rc = av_read_frame(in, packet.get());
            if (rc == AVERROR_EOF) return target;
            if (rc < 0) throw MediaReadError(clipExportFileName(sourcePath) + " could not be read: " + ffmpeg::errorText(rc), rc);
            if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE) {
                keyPts = packet->pts;
                // Without a decoding time, the presentation time serves for stepping back.
                keyDts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            }
            av_packet_unref(packet.get());
        }
        // Shown in time, or the same keyframe again: nothing earlier to find.
        if (keyPts <= at || keyDts == previous) return target;
        previous = keyDts;
        // Steps strictly backwards even when the demuxer landed after the target. With at 100 and
        // a keyframe decoded at 96 but shown at 104, the next target is min(100, 96) - 1 = 95,
        // which lies before that keyframe.
        target = std::min(target, keyDts) - 1;
    }
    return target;
}

}  // namespace tovrin::detail
