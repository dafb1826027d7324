#include "Tovrin/clipexport/worker/clip_stream_copy.h"

#include "Tovrin/composition/media_time.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace tovrin {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr AVRational kMediaTimeBase{1, static_cast<int>(MediaTime::kTimescale)};

// The output through our own descriptor, written and sought in place.
struct OutputFile {
    int fd = -1;
    std::int64_t position = 0;
    AVFormatContext* context = nullptr;
    AVIOContext* io = nullptr;

    ~OutputFile() {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (context) {
            context->pb = nullptr;
            avformat_free_context(context);
        }
        if (fd >= 0) ::close(fd);
    }
};

int writeAt(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<OutputFile*>(opaque);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(file->fd, buffer + written, static_cast<size_t>(size - written), file->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        written += static_cast<int>(n);
        file->position += n;
    }
    return written;
}

std::int64_t seekAt(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(opaque);
    struct stat st {};
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return ::fstat(file->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    case SEEK_SET: file->position = offset; break;
    case SEEK_CUR: file->position += offset; break;
    case SEEK_END:
        if (::fstat(file->fd, &st) != 0) return AVERROR(errno);
        file->position = st.st_size + offset;
        break;
    default: return AVERROR(EINVAL);
    }
    return file->position;
}

[[noreturn]] void writeFailure(const std::string& path, const char* what, int code) {
    throw MediaWriteError(clipExportFileName(path) + ": " + what + " failed: " + ffmpeg::errorText(code));
}

std::int64_t toStreamTime(double seconds, AVRational timeBase) {
    const auto time = MediaTime::fromSeconds(seconds);
    if (!time) return seconds < 0 ? std::numeric_limits<std::int64_t>::min() / 2 : std::numeric_limits<std::int64_t>::max() / 2;
    return av_rescale_q(time->value, kMediaTimeBase, timeBase);
}

struct Track {
    int input = -1;
    AVStream* output = nullptr;
    std::int64_t lastDts = AV_NOPTS_VALUE;
    std::int64_t offset = 0;  // added to the input's timestamps for the current range
    bool seenKeyframe = false;
    bool done = false;
};

// The metadata of a stream as the strip rule keeps it: its language only.
void copyStreamTags(const AVStream* from, AVStream* to, bool strip) {
    if (!strip) {
        av_dict_copy(&to->metadata, from->metadata, 0);
        return;
    }
    if (const AVDictionaryEntry* language = av_dict_get(from->metadata, "language", nullptr, 0))
        av_dict_set(&to->metadata, "language", language->value, 0);
}

// Stream side data; with strip only the display matrix, which players need
// to show the picture upright.
void copySideData(const AVStream* from, AVStream* to, bool strip) {
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& side = from->side_data[i];
        if (strip && side.type != AV_PKT_DATA_DISPLAYMATRIX) continue;
        std::uint8_t* data = av_stream_new_side_data(to, side.type, side.size);
        if (data) std::memcpy(data, side.data, side.size);
    }
}

}  // namespace

void copyClipRanges(const std::string& sourcePath, const std::vector<ClipRange>& ranges, MediaFileType type,
                    bool strip, const std::string& outputPath, std::stop_token stop) {
    checkCancellation(stop);
    ffmpeg::MediaInput input = ffmpeg::openMediaInput(sourcePath);
    if (!input) throw MediaReadError(clipExportFileName(sourcePath) + " could not be opened as media.");
    AVFormatContext* in = input.get();

    int firstVideo = -1, firstAudio = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* s = in->streams[i];
        if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && firstVideo < 0) firstVideo = static_cast<int>(i);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && firstAudio < 0) firstAudio = static_cast<int>(i);
    }
    if (firstVideo < 0 && firstAudio < 0)
        throw MediaReadError(clipExportFileName(sourcePath) + " has no picture or sound to copy.");

    const MediaFileTypeTraits& traits = mediaFileTypeTraits(type);
    const AVOutputFormat* format = av_guess_format(traits.muxer, nullptr, nullptr);
    if (!format) throw ClipExportFailure(ClipExportError::unsupportedContainer());
    // What the container takes as it is, asked before anything is written.
    for (int index : {firstVideo, firstAudio}) {
        if (index < 0) continue;
        const AVCodecParameters* par = in->streams[index]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !traits.takesPicture)
            throw ClipExportFailure(ClipExportError::unsupportedContainer());
        if (avformat_query_codec(format, par->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            throw ClipExportFailure(ClipExportError::unsupportedContainer());
    }

    OutputFile file;
    if (avformat_alloc_output_context2(&file.context, format, nullptr, nullptr) < 0 || !file.context)
        writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
    AVFormatContext* out = file.context;
    std::vector<Track> tracks;
    for (int index : {firstVideo, firstAudio}) {
        if (index < 0) continue;
        const AVStream* from = in->streams[index];
        AVStream* to = avformat_new_stream(out, nullptr);
        if (!to) writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
        if (const int rc = avcodec_parameters_copy(to->codecpar, from->codecpar); rc < 0) writeFailure(outputPath, "setting up", rc);
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        to->disposition = from->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
        copyStreamTags(from, to, strip);
        copySideData(from, to, strip);
        tracks.push_back({index, to});
    }
    if (strip) {
        // No muxer name, creation time or vendor written by FFmpeg either.
        out->flags |= AVFMT_FLAG_BITEXACT;
    } else {
        av_dict_copy(&out->metadata, in->metadata, 0);
    }

    checkCancellation(stop);
    file.fd = ::open(outputPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.fd < 0) throw MediaWriteError(clipExportFileName(outputPath) + " could not be created: " + std::strerror(errno));
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    file.io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, &file, nullptr, writeAt, seekAt) : nullptr;
    if (!file.io) {
        av_free(buffer);
        writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
    }
    out->pb = file.io;
    AVDictionary* options = nullptr;
    if (traits.brand) av_dict_set(&options, "brand", traits.brand, 0);
    int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) writeFailure(outputPath, "writing", rc);

    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    if (!packet) writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
    double cursorSeconds = 0;  // where the next range starts on the output timeline
    std::int64_t written = 0;  // packets shown inside the ranges
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        checkCancellation(stop);
        const ClipRange& range = ranges[r];
        const bool first = r == 0;
        // The first picture keyframe at or before the start.
        const int seekStream = firstVideo >= 0 ? firstVideo : firstAudio;
        const AVRational seekBase = in->streams[seekStream]->time_base;
        const std::int64_t startTs = toStreamTime(range.start, seekBase);
        if (av_seek_frame(in, seekStream, startTs, AVSEEK_FLAG_BACKWARD) < 0) av_seek_frame(in, seekStream, in->streams[seekStream]->start_time == AV_NOPTS_VALUE ? 0 : in->streams[seekStream]->start_time, AVSEEK_FLAG_BACKWARD);

        // Where this range begins in the source: its start for the first
        // range (the edit list hides the lead-in), the keyframe for the
        // others, found from the first picture packet read.
        std::optional<double> cutSeconds;
        if (first || firstVideo < 0) cutSeconds = range.start;
        for (auto& track : tracks) {
            track.seenKeyframe = false;
            track.done = false;
        }
        std::size_t doneCount = 0;
        // Packets read before the cut is known (sound before the first picture keyframe).
        std::vector<std::unique_ptr<AVPacket, ffmpeg::PacketDeleter>> held;

        const auto emitPacket = [&](AVPacket* p, Track& track) {
            const AVStream* from = in->streams[track.input];
            const std::int64_t cutTs = toStreamTime(*cutSeconds, from->time_base);
            const std::int64_t cursorTs = toStreamTime(cursorSeconds, from->time_base);
            const std::int64_t shift = cursorTs - cutTs;
            if (p->pts != AV_NOPTS_VALUE) p->pts += shift;
            if (p->dts != AV_NOPTS_VALUE) p->dts += shift;
            // Later ranges must not step back in time where a lead-in overlaps.
            if (track.lastDts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->dts <= track.lastDts) {
                p->dts = track.lastDts + 1;
                if (p->pts != AV_NOPTS_VALUE && p->pts < p->dts) p->pts = p->dts;
            }
            if (p->dts != AV_NOPTS_VALUE) track.lastDts = p->dts;
            // Shown, not only lead-in before the range.
            if (p->pts == AV_NOPTS_VALUE || p->pts + std::max<std::int64_t>(p->duration, 1) > cursorTs) ++written;
            p->stream_index = track.output->index;
            p->pos = -1;
            av_packet_rescale_ts(p, from->time_base, track.output->time_base);
            if (const int code = av_interleaved_write_frame(out, p); code < 0) writeFailure(outputPath, "writing", code);
        };

        while (doneCount < tracks.size()) {
            checkCancellation(stop);
            rc = av_read_frame(in, packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) throw MediaReadError(clipExportFileName(sourcePath) + " could not be read: " + ffmpeg::errorText(rc), rc);
            Track* track = nullptr;
            for (auto& t : tracks)
                if (t.input == packet->stream_index) track = &t;
            if (!track || track->done) {
                av_packet_unref(packet.get());
                continue;
            }
            const AVStream* from = in->streams[track->input];
            const std::int64_t endTs = toStreamTime(range.end, from->time_base);
            const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const bool isVideo = track->input == firstVideo;
            if (pts != AV_NOPTS_VALUE && pts >= endTs) {
                // Past the end: a picture stream may still hold earlier frames in decode order.
                if (!isVideo || packet->dts == AV_NOPTS_VALUE || packet->dts >= endTs) {
                    track->done = true;
                    ++doneCount;
                }
                av_packet_unref(packet.get());
                continue;
            }
            if (isVideo && !track->seenKeyframe) {
                if (!(packet->flags & AV_PKT_FLAG_KEY)) {
                    av_packet_unref(packet.get());
                    continue;
                }
                track->seenKeyframe = true;
                if (!cutSeconds) {
                    cutSeconds = pts == AV_NOPTS_VALUE ? range.start : static_cast<double>(pts) * av_q2d(from->time_base);
                    if (*cutSeconds > range.start) cutSeconds = range.start;
                }
            }
            if (!cutSeconds) {
                std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> copy(av_packet_clone(packet.get()));
                av_packet_unref(packet.get());
                if (copy) held.push_back(std::move(copy));
                continue;
            }
            for (auto& h : held) {
                Track* heldTrack = nullptr;
                for (auto& t : tracks)
                    if (t.input == h->stream_index) heldTrack = &t;
                const AVStream* hs = in->streams[heldTrack->input];
                const std::int64_t hp = h->pts != AV_NOPTS_VALUE ? h->pts : h->dts;
                const std::int64_t cutTs = toStreamTime(*cutSeconds, hs->time_base);
                if (hp != AV_NOPTS_VALUE && hp + h->duration <= cutTs) continue;
                emitPacket(h.get(), *heldTrack);
            }
            held.clear();
            // Sound wholly before the cut is left out: each of its packets stands alone.
            if (!isVideo && pts != AV_NOPTS_VALUE && pts + packet->duration <= toStreamTime(*cutSeconds, from->time_base)) {
                av_packet_unref(packet.get());
                continue;
            }
            emitPacket(packet.get(), *track);
            av_packet_unref(packet.get());
        }
        if (!cutSeconds) cutSeconds = range.start;
        // Chapters of the source inside the range, moved with it.
        if (!strip) {
            for (unsigned c = 0; c < in->nb_chapters; ++c) {
                const AVChapter* chapter = in->chapters[c];
                const double start = static_cast<double>(chapter->start) * av_q2d(chapter->time_base);
                const double end = static_cast<double>(chapter->end) * av_q2d(chapter->time_base);
                const double from = std::max(start, range.start), to = std::min(end, range.end);
                if (!(from < to)) continue;
                auto** grown = static_cast<AVChapter**>(av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*)));
                if (!grown) continue;
                out->chapters = grown;
                auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
                if (!copy) continue;
                copy->id = static_cast<std::int64_t>(out->nb_chapters) + 1;
                copy->time_base = kMediaTimeBase;
                const double outStart = cursorSeconds + (from - range.start);
                copy->start = MediaTime::fromSeconds(outStart).value_or(MediaTime{}).value;
                copy->end = MediaTime::fromSeconds(outStart + (to - from)).value_or(MediaTime{}).value;
                av_dict_copy(&copy->metadata, chapter->metadata, 0);
                out->chapters[out->nb_chapters++] = copy;
            }
        }
        cursorSeconds += std::max(0.0, range.end - *cutSeconds);
    }
    checkCancellation(stop);
    // A range past the end of the media, or an empty one, holds nothing to copy.
    if (written == 0) throw MediaReadError(clipExportFileName(sourcePath) + " has no media in the requested range.");
    if ((rc = av_write_trailer(out)) < 0) writeFailure(outputPath, "finishing", rc);
    if (::fsync(file.fd) != 0) throw MediaWriteError(clipExportFileName(outputPath) + " could not be written: " + std::strerror(errno));
}

}  // namespace tovrin
