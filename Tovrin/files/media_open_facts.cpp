#include "Tovrin/files/media_open_facts.h"

#include "Tovrin/files/ffmpeg_media.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// The size a 2x2 transform [a b; c d] gives a width and height (row-vector
// convention, as the display matrix is written).
std::optional<PixelSize> transformedSize(double width, double height, double a, double b, double c, double d) {
    const double w = std::fabs(a * width + c * height);
    const double h = std::fabs(b * width + d * height);
    if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    const auto wholeWidth = static_cast<std::int64_t>(w);
    const auto wholeHeight = static_cast<std::int64_t>(h);
    if (wholeWidth == 0 || wholeHeight == 0) return std::nullopt;
    return PixelSize{wholeWidth, wholeHeight};
}

// The time of the last sample of stream stored wholly within the first
// fileSize bytes, when its index places a sample beyond them.
std::optional<double> storedSamplesEnd(AVStream* stream, std::int64_t fileSize) {
    const int count = avformat_index_get_entries_count(stream);
    if (fileSize <= 0 || count <= 0) return std::nullopt;
    std::optional<std::int64_t> latest;
    bool cut = false;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry || entry->pos < 0) return std::nullopt;  // no place: nothing to compare
        if (entry->pos + entry->size > fileSize) {
            cut = true;
            continue;
        }
        if (!latest || entry->timestamp > *latest) latest = entry->timestamp;
    }
    if (!cut) return std::nullopt;
    if (!latest) return 0.0;
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return std::max(0.0, double(*latest - start) * av_q2d(stream->time_base));
}

// Where stream ends on the file's timeline as the container states it.
std::optional<double> statedEnd(const AVStream* stream) {
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return double(start + stream->duration) * av_q2d(stream->time_base);
    }
    // Matroska states no track lengths; its muxer writes each track's end as a tag.
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    std::int64_t microseconds = 0;
    if (!tag || av_parse_time(&microseconds, tag->value, 1) < 0 || microseconds <= 0) return std::nullopt;
    return double(microseconds) / 1e6;
}

}  // namespace

int MediaDisplayTransform::rotationDegrees() const {
    // A clockwise turn by θ on screen is [cos θ, sin θ; -sin θ, cos θ] in this convention.
    const double degrees = std::atan2(b, a) * 180.0 / M_PI;
    if (!std::isfinite(degrees)) return 0;
    const long quarter = std::lround(degrees / 90.0);
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

MediaOpenFacts readMediaOpenFacts(const std::filesystem::path& file) {
    MediaOpenFacts geometry;
    const ffmpeg::MediaInput input = ffmpeg::openMediaInput(file);
    if (!input) return geometry;
    geometry.opened = true;
    geometry.tracks = ffmpeg::mediaTracks(input.get());
    // The header alone leaves the overall duration (and, for some codecs, the
    // picture size) unset; the streams' own durations come first, probing last.
    auto streamDuration = [&]() -> std::optional<double> {
        std::optional<double> longest;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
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
    if (needsProbe && avformat_find_stream_info(input.get(), nullptr) >= 0 && !geometry.durationSeconds &&
        input->duration != AV_NOPTS_VALUE)
        geometry.durationSeconds = double(input->duration) / AV_TIME_BASE;

    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        geometry.hasVideoTrack = true;
        const auto [a, b, c, d] = ffmpeg::displayTransform(stream);
        geometry.transform = {a, b, c, d};
        geometry.naturalSize = transformedSize(stream->codecpar->width, stream->codecpar->height, 1, 0, 0, 1);
        geometry.displayedSize = transformedSize(stream->codecpar->width, stream->codecpar->height, a, b, c, d);
        for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
            if (rate.num <= 0 || rate.den <= 0) continue;
            geometry.nominalFrameRate = av_q2d(rate);
            break;
        }
        geometry.videoDataEndSeconds = storedSamplesEnd(stream, input->pb ? avio_size(input->pb) : -1);
        geometry.pictureEndSeconds = statedEnd(stream);
        break;
    }
    const AVStream* sound = nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (!sound || (stream->disposition & AV_DISPOSITION_DEFAULT && !(sound->disposition & AV_DISPOSITION_DEFAULT)))
            sound = stream;
    }
    if (sound) geometry.soundEndSeconds = statedEnd(sound);
    return geometry;
}

}  // namespace tovrin
