/*
 * Reads a media file's duration and the size at which its picture is displayed through
 * libavformat. readMediaGeometry starts from what opening the file reveals, probes the streams
 * only if something is still unset, and passes the first real video stream's size and display
 * matrix to transformedSize.
 */
#include "Tovrin/files/detail/media_geometry.h"

#include "Tovrin/files/ffmpeg_media.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace tovrin::detail {

std::optional<PixelSize> transformedSize(double width, double height, double a, double b, double c, double d) {
    // Rotation can make a side negative, hence the absolute values. For a quarter turn with a=0,
    // b=1, c=-1, d=0, 1920x1080 becomes 1080x1920.
    const double w = std::fabs(a * width + c * height);
    const double h = std::fabs(b * width + d * height);
    // Must precede the casts: converting NaN or infinity to an integer is undefined. The casts
    // drop fractions, so a side below 1 becomes 0 and gives no size.
    if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    const auto wholeWidth = static_cast<std::int64_t>(w);
    const auto wholeHeight = static_cast<std::int64_t>(h);
    if (wholeWidth == 0 || wholeHeight == 0) return std::nullopt;
    return PixelSize{wholeWidth, wholeHeight};
}

MediaGeometry readMediaGeometry(const std::filesystem::path& file) {
    MediaGeometry geometry;
    const ffmpeg::MediaInput input = ffmpeg::openMediaInput(file);
    if (!input) return geometry;
    geometry.opened = true;
    // The header alone leaves the overall duration (and, for some codecs, the
    // picture size) unset; the streams' own durations come first, probing last.
    auto streamDuration = [&]() -> std::optional<double> {
        std::optional<double> longest;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
            // Durations count in time base units: 450000 at 1/90000 is 5 seconds.
            const double seconds = double(stream->duration) * av_q2d(stream->time_base);
            if (!longest || seconds > *longest) longest = seconds;
        }
        return longest;
    };
    bool needsProbe = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0)) needsProbe = true;
    }
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        geometry.durationSeconds = double(input->duration) / AV_TIME_BASE;
    else if (auto seconds = streamDuration())
        geometry.durationSeconds = seconds;
    else
        needsProbe = true;
    // Probing also runs when only a picture size is missing; a duration already found is then
    // kept.
    if (needsProbe && avformat_find_stream_info(input.get(), nullptr) >= 0 && !geometry.durationSeconds &&
        input->duration != AV_NOPTS_VALUE)
        geometry.durationSeconds = double(input->duration) / AV_TIME_BASE;

    // Has to follow the probe, which may fill in the width and height read here. Cover art is
    // skipped, so a song with a picture has no video track.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        geometry.hasVideoTrack = true;
        const auto [a, b, c, d] = ffmpeg::displayTransform(stream);
        geometry.displayedSize = transformedSize(stream->codecpar->width, stream->codecpar->height, a, b, c, d);
        break;
    }
    return geometry;
}

}  // namespace tovrin::detail
