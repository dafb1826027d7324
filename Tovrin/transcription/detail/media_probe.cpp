/*
 * Opens a media file with libavformat and finds its first audio stream and its length without
 * decoding anything. probeMedia tries three sources of duration in order of cost, and a duration
 * of 0 means that the next one is still to be tried. Blocking I/O is interrupted through the stop
 * token, and each failure path checks that token first, so a cancelled probe throws instead of
 * reporting a file without audio.
 */
#include "Tovrin/transcription/detail/media_probe.h"

#include "Tovrin/transcription/detail/ffmpeg_support.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovrin::detail {
namespace {

// The finite check keeps infinity out, and NaN fails both tests, so callers can treat 0 as the one
// "unknown" value.
double positiveOrZero(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Demux only (no decoding): the furthest packet end of the stream.
double durationFromPackets(AVFormatContext* input, int streamIndex, const std::stop_token& stop) {
    const AVStream* stream = input->streams[streamIndex];
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) return 0;
    std::int64_t firstTimestamp = AV_NOPTS_VALUE;
    std::int64_t endTimestamp = AV_NOPTS_VALUE;
    std::int64_t summed = 0;
    int count = 0;
    while (av_read_frame(input, packet.get()) >= 0) {
        // The mask is zero at every 256th packet, which keeps the check cheap on long files.
        if ((++count & 255) == 0) checkCancellation(stop);
        if (packet->stream_index == streamIndex && packet->duration > 0) {
            summed += packet->duration;
            // Packets may arrive in decoding order, so the loop keeps the smallest start and the
            // largest end, not the first and last seen.
            const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE) {
                if (firstTimestamp == AV_NOPTS_VALUE || ts < firstTimestamp) firstTimestamp = ts;
                endTimestamp = std::max(endTimestamp == AV_NOPTS_VALUE ? ts + packet->duration : endTimestamp,
                                        ts + packet->duration);
            }
        }
        av_packet_unref(packet.get());
    }
    checkCancellation(stop);
    // The span the packets cover from the stream's start, else their summed lengths.
    const std::int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : std::min<std::int64_t>(firstTimestamp, 0);
    // For example, with no start time, a first timestamp of -1024 and an end of 47104 give 48128
    // ticks; a first timestamp above 0 leaves the origin at 0. Without any timestamps the summed
    // lengths are used and the origin is ignored.
    const std::int64_t ticks = endTimestamp != AV_NOPTS_VALUE ? endTimestamp - origin : summed;
    return positiveOrZero(static_cast<double>(ticks) * av_q2d(stream->time_base));
}

}  // namespace

MediaProbe probeMedia(const std::filesystem::path& media, std::stop_token stop) {
    checkCancellation(stop);
    routeFFmpegLogging();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return {};
    // Set before opening so that the open itself can be interrupted. The callback keeps the
    // address of the stop parameter, which outlives the context here.
    raw->interrupt_callback = {interruptWhenStopped, &stop};
    if (avformat_open_input(&raw, media.c_str(), nullptr, nullptr) < 0) {
        checkCancellation(stop);
        return {};  // avformat_open_input frees the context on failure
    }
    std::unique_ptr<AVFormatContext, FormatInputDeleter> input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        checkCancellation(stop);
        return {};
    }
    int audioIndex = -1;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioIndex = static_cast<int>(i);
            break;
        }
    }
    if (audioIndex < 0) return {};

    MediaProbe probe{true, 0};
    if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        // The container duration is in units of AV_TIME_BASE, so 90500000 becomes 90.5 seconds.
        probe.durationSeconds = positiveOrZero(static_cast<double>(raw->duration) / AV_TIME_BASE);
    }
    const AVStream* stream = raw->streams[audioIndex];
    if (probe.durationSeconds == 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        probe.durationSeconds = positiveOrZero(static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
    if (probe.durationSeconds == 0) probe.durationSeconds = durationFromPackets(raw, audioIndex, stop);
    return probe;
}

}  // namespace tovrin::detail
