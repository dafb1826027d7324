#include "Tovrin/clipexport/worker/clip_stream_copy.h"

#include "Tovrin/clipexport/worker/detail/movie_edit_lists.h"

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
#include <optional>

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


using PacketPtr = std::unique_ptr<AVPacket, ffmpeg::PacketDeleter>;

// How far past a range's end the reading goes before it gives up on a track
// that has nothing more there (a shorter sound track, say).
constexpr double kReadAheadSeconds = 2;
constexpr int kMaxSeekAttempts = 8;

// What a copy cannot keep frame-exact; the worker re-encodes instead.
[[noreturn]] void notCopyable(const std::string& source, const char* why) {
    throw MediaReadError(clipExportFileName(source) + " cannot be copied frame by frame: " + why);
}

// One range on the source's timeline, in the time base of the leading stream
// (the picture, else the sound).
struct Window {
    std::int64_t seekTarget = 0;  // a seek there reaches a picture keyframe shown at or before start
    std::int64_t start = 0;       // on the frame grid when there is a picture
    std::int64_t length = 0;
    std::int64_t cursor = 0;  // where it begins on the output's timeline
    // How far the start lies after the decoding time of the first packet
    // the window shows (decoding order), and how much earlier than the
    // source this window's packets are decoded so that every window has the
    // same lead (see ClipCopy).
    std::int64_t decodeLead = 0;
    std::int64_t decodeAdvance = 0;
    bool last = false;
};

// The packets of a source's first picture and sound tracks, copied window
// after window. The picture of each window is copied from the keyframe at
// or before its start through the forward references of its last frame
// and presented by an edit of its own; the sound is laid end to end, each
// window's packets starting where the sound of its start falls nearest.
//
// libavformat's mov demuxer presents an edit from the decoding time of its
// first packet inside the edit (in decoding order), then takes the smallest
// presentation time of all edits as zero. Each edit is therefore shown on
// time only when the start of every edit lies the same distance after that
// packet's decoding time; windows with a shorter lead have their packets'
// decoding times moved earlier by the difference (their presentation times
// and their order are kept), which no reader presents differently.
class ClipCopy {
public:
    ClipCopy(const std::string& sourcePath, AVFormatContext* in, int video, int audio, std::stop_token stop)
        : m_source(sourcePath), m_in(in), m_video(video), m_audio(audio), m_stop(std::move(stop)),
          m_lead(video >= 0 ? video : audio), m_leadBase(in->streams[m_lead]->time_base) {
        if (!m_packet) throw MediaReadError(clipExportFileName(sourcePath) + ": out of memory");
    }

    AVRational leadBase() const { return m_leadBase; }

    // The window of a range: its start moved to the nearest frame (a cut
    // starts on a frame, or its first frame would not show), its length kept,
    // and a seek that reaches a keyframe at or before it. Ends past the media
    // are cut to its end.
    Window locate(const ClipRange& range) {
        Window w;
        w.start = toStreamTime(range.start, m_leadBase);
        std::int64_t end = toStreamTime(range.end, m_leadBase);
        if (const auto mediaEnd = leadEnd()) end = std::min(end, *mediaEnd);
        w.seekTarget = w.start;
        w.length = std::max<std::int64_t>(0, end - w.start);
        if (m_video < 0) return w;
        std::int64_t target = w.start;
        std::int64_t previousKey = AV_NOPTS_VALUE;
        for (int attempt = 0;; ++attempt) {
            const Scan scan = scanKeyframe(target, w.start);
            if (!scan.keyFound) break;
            const std::int64_t keyDecode = scan.keyDts != AV_NOPTS_VALUE ? scan.keyDts : scan.keyPts;
            if (scan.keyPts <= w.start || attempt == kMaxSeekAttempts || keyDecode == previousKey) {
                std::int64_t start = w.start;
                if (scan.before && scan.after)
                    start = w.start - *scan.before <= *scan.after - w.start ? *scan.before : *scan.after;
                else if (scan.before)
                    start = *scan.before;
                else if (scan.after)
                    start = *scan.after;
                w.start = std::max(start, scan.keyPts);
                for (const auto& [pts, dts] : scan.frames) {
                    if (pts < w.start || pts >= w.start + w.length) continue;
                    w.decodeLead = std::max<std::int64_t>(0, w.start - (dts != AV_NOPTS_VALUE ? dts : pts));
                    break;
                }
                break;
            }
            previousKey = keyDecode;
            target = std::min(target, keyDecode) - 1;
        }
        w.seekTarget = target;
        if (const auto mediaEnd = leadEnd()) w.length = std::max<std::int64_t>(0, std::min(w.length, *mediaEnd - w.start));
        return w;
    }

    void setOutput(AVFormatContext* out, AVStream* video, AVStream* audio, const std::string& outputPath) {
        m_out = out;
        m_outVideo = video;
        m_outAudio = audio;
        m_outputPath = outputPath;
    }

    void copy(const Window& w) {
        seek(w.seekTarget);
        const AVRational videoBase = m_video >= 0 ? m_in->streams[m_video]->time_base : AVRational{1, 1};
        const AVRational audioBase = m_audio >= 0 ? m_in->streams[m_audio]->time_base : AVRational{1, 1};
        const std::int64_t videoEnd = m_video >= 0 ? av_rescale_q(w.start + w.length, m_leadBase, videoBase) : 0;
        const std::int64_t readLimit = w.start + w.length + toStreamTime(kReadAheadSeconds, m_leadBase);
        VideoCut cut;
        cut.done = m_video < 0;
        SoundCut sound;
        sound.done = m_audio < 0;
        if (m_audio >= 0) {
            sound.start = av_rescale_q(w.start, m_leadBase, audioBase);
            sound.cursor = av_rescale_q(w.cursor, m_leadBase, audioBase);
            sound.end = sound.cursor + av_rescale_q(w.length, m_leadBase, audioBase);
        }
        while (!cut.done || !sound.done) {
            checkCancellation(m_stop);
            const int rc = av_read_frame(m_in, m_packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) throw MediaReadError(clipExportFileName(m_source) + " could not be read: " + ffmpeg::errorText(rc), rc);
            AVPacket* p = m_packet.get();
            const int index = p->stream_index;
            const std::int64_t time = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            const bool pastWindow =
                time != AV_NOPTS_VALUE && av_rescale_q(time, m_in->streams[index]->time_base, m_leadBase) >= readLimit;
            if (index == m_video && !cut.done) takeVideo(w, videoEnd, cut);
            else if (index == m_audio && !sound.done) takeSound(w, sound);
            av_packet_unref(p);
            if (pastWindow) break;
        }
        if (cut.shown > 0) m_videoEdits.push_back({cut.mediaStart, av_rescale_q(w.length, m_leadBase, videoBase)});
        m_shown += cut.shown + sound.written;
    }

    bool wroteAnything() const { return m_shown > 0; }

    // The edits of the output's tracks, in stream order, in their media time
    // scales; call after the trailer is written.
    std::vector<std::vector<detail::MovieEdit>> edits(std::int64_t total) const {
        std::vector<std::vector<detail::MovieEdit>> tracks;
        if (m_outVideo) {
            const AVRational videoBase = m_in->streams[m_video]->time_base;
            std::vector<detail::MovieEdit> edits;
            for (const auto& edit : m_videoEdits) {
                const detail::MovieEdit next{av_rescale_q(edit.mediaStart, videoBase, m_outVideo->time_base) - m_firstVideoDts,
                                             av_rescale_q(edit.length, videoBase, m_outVideo->time_base)};
                // Windows whose media follow one another play as one edit.
                if (!edits.empty() && edits.back().mediaTime + edits.back().duration == next.mediaTime)
                    edits.back().duration += next.duration;
                else
                    edits.push_back(next);
            }
            tracks.push_back(std::move(edits));
        }
        if (m_outAudio) {
            const std::int64_t duration = av_rescale_q(total, m_leadBase, m_outAudio->time_base);
            std::vector<detail::MovieEdit> edits;
            if (m_firstAudioDts != AV_NOPTS_VALUE) {
                if (m_firstAudioPts > 0) {
                    edits.push_back({detail::MovieEdit::kEmpty, m_firstAudioPts});
                    edits.push_back({m_firstAudioPts - m_firstAudioDts, duration - m_firstAudioPts});
                } else {
                    edits.push_back({-m_firstAudioDts, duration});
                }
            }
            tracks.push_back(std::move(edits));
        }
        return tracks;
    }

private:
    struct Scan {
        bool keyFound = false;
        std::int64_t keyPts = 0, keyDts = AV_NOPTS_VALUE;
        std::optional<std::int64_t> before, after;  // the frames shown last at or before, and first after, the time
        std::vector<std::pair<std::int64_t, std::int64_t>> frames;  // presentation and decoding times, in decoding order
    };

    struct VideoCut {
        bool sawKey = false;
        bool done = false;
        std::int64_t keyPts = 0;
        std::int64_t shift = 0;  // added to the source's timestamps to place them in the output's media
        std::int64_t advance = 0;  // taken from the decoding times besides
        std::int64_t mediaStart = 0;
        std::int64_t lastSourceDts = AV_NOPTS_VALUE;
        std::int64_t shown = 0;
        std::vector<PacketPtr> pending;  // past the end, until a frame before it shows they are its references
    };

    struct SoundCut {
        bool started = false;
        bool done = false;
        std::int64_t start = 0, cursor = 0, end = 0;  // the window's start on the source and its place in the output
        std::int64_t shift = 0;
        std::int64_t written = 0;
    };

    std::optional<std::int64_t> leadEnd() const {
        const AVStream* s = m_in->streams[m_lead];
        if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) return std::nullopt;
        return (s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time) + s->duration;
    }

    void seek(std::int64_t target) {
        if (av_seek_frame(m_in, m_lead, target, AVSEEK_FLAG_BACKWARD) >= 0) return;
        const AVStream* s = m_in->streams[m_lead];
        av_seek_frame(m_in, m_lead, s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time, AVSEEK_FLAG_BACKWARD);
    }

    // The first picture keyframe after a seek to target, and the frames
    // around at among those it leads to.
    Scan scanKeyframe(std::int64_t target, std::int64_t at) {
        seek(target);
        Scan scan;
        const AVRational base = m_in->streams[m_video]->time_base;
        const std::int64_t atVideo = av_rescale_q(at, m_leadBase, base);
        const std::int64_t limit = atVideo + toStreamTime(kReadAheadSeconds, base);
        while (true) {
            checkCancellation(m_stop);
            const int rc = av_read_frame(m_in, m_packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) throw MediaReadError(clipExportFileName(m_source) + " could not be read: " + ffmpeg::errorText(rc), rc);
            const AVPacket& p = *m_packet;
            const bool isVideo = p.stream_index == m_video && p.pts != AV_NOPTS_VALUE;
            const std::int64_t pts = p.pts, dts = p.dts;
            const bool key = p.flags & AV_PKT_FLAG_KEY, hidden = p.flags & AV_PKT_FLAG_DISCARD;
            av_packet_unref(m_packet.get());
            if (!isVideo || (!scan.keyFound && !key)) continue;
            if (!scan.keyFound) {
                scan.keyFound = true;
                scan.keyPts = pts;
                scan.keyDts = dts;
                if (pts > atVideo) break;  // too late: the caller seeks further back
            }
            if (!hidden && pts >= scan.keyPts) {
                scan.frames.emplace_back(pts, dts);
                if (pts <= atVideo && (!scan.before || pts > *scan.before)) scan.before = pts;
                if (pts > atVideo && (!scan.after || pts < *scan.after)) scan.after = pts;
            }
            // Nothing decoded later can show before what has already been seen.
            if (scan.after && dts != AV_NOPTS_VALUE && dts >= *scan.after) break;
            if (dts != AV_NOPTS_VALUE && dts >= limit) break;
        }
        if (scan.keyFound) {
            scan.keyPts = av_rescale_q(scan.keyPts, base, m_leadBase);
            if (scan.keyDts != AV_NOPTS_VALUE) scan.keyDts = av_rescale_q(scan.keyDts, base, m_leadBase);
            if (scan.before) scan.before = av_rescale_q(*scan.before, base, m_leadBase);
            if (scan.after) scan.after = av_rescale_q(*scan.after, base, m_leadBase);
            for (auto& [pts, dts] : scan.frames) {
                pts = av_rescale_q(pts, base, m_leadBase);
                if (dts != AV_NOPTS_VALUE) dts = av_rescale_q(dts, base, m_leadBase);
            }
        }
        return scan;
    }

    void takeVideo(const Window& w, std::int64_t end, VideoCut& cut) {
        AVPacket* p = m_packet.get();
        if (p->pts == AV_NOPTS_VALUE) notCopyable(m_source, "a picture without a presentation time");
        if (p->dts == AV_NOPTS_VALUE) p->dts = p->pts;
        if (!cut.sawKey) {
            if (!(p->flags & AV_PKT_FLAG_KEY)) return;
            cut.sawKey = true;
            cut.keyPts = p->pts;
            cut.advance = av_rescale_q(w.decodeAdvance, m_leadBase, m_in->streams[m_video]->time_base);
            // After everything already written, both in presentation and in decoding.
            cut.shift = std::max(m_nextFreePts - p->pts, m_lastDts + 1 - (p->dts - cut.advance));
            cut.mediaStart = av_rescale_q(w.start, m_leadBase, m_in->streams[m_video]->time_base) + cut.shift;
        }
        // Leading pictures of the first keyframe show before it and refer to what was not copied.
        if (p->pts < cut.keyPts) return;
        if (cut.lastSourceDts != AV_NOPTS_VALUE && p->dts <= cut.lastSourceDts)
            notCopyable(m_source, "decoding times that do not increase");
        cut.lastSourceDts = p->dts;
        if (p->dts >= end) {
            // Everything after decodes later and shows later: the references held are not needed.
            cut.done = true;
            cut.pending.clear();
            return;
        }
        if (p->pts >= end) {
            PacketPtr held(av_packet_clone(p));
            if (!held) throw MediaReadError(clipExportFileName(m_source) + ": out of memory");
            cut.pending.push_back(std::move(held));
            return;
        }
        const std::int64_t start = av_rescale_q(w.start, m_leadBase, m_in->streams[m_video]->time_base);
        if ((p->flags & AV_PKT_FLAG_DISCARD) && p->pts >= start)
            notCopyable(m_source, "frames its own edit list hides inside the range");
        for (auto& held : cut.pending) writeVideo(held.get(), cut, end);
        cut.pending.clear();
        if (p->pts >= start) ++cut.shown;
        writeVideo(p, cut, end);
    }

    void writeVideo(AVPacket* p, const VideoCut& cut, std::int64_t end) {
        // A frame that reaches past the end is cut there, so windows that
        // follow one another in the media need no edit of their own.
        if (p->pts < end && p->duration > 0 && p->pts + p->duration > end) p->duration = end - p->pts;
        p->pts += cut.shift;
        p->dts += cut.shift - cut.advance;
        m_lastDts = p->dts;
        m_nextFreePts = std::max(m_nextFreePts, p->pts + std::max<std::int64_t>(p->duration, 1));
        write(p, m_in->streams[m_video], m_outVideo);
        if (m_firstVideoDts == AV_NOPTS_VALUE) m_firstVideoDts = p->dts;
    }

    void takeSound(const Window& w, SoundCut& sound) {
        AVPacket* p = m_packet.get();
        if (p->pts == AV_NOPTS_VALUE || (p->flags & AV_PKT_FLAG_DISCARD)) return;
        if (p->dts == AV_NOPTS_VALUE) p->dts = p->pts;
        const AVStream* from = m_in->streams[m_audio];
        std::int64_t duration = p->duration;
        if (duration <= 0 && from->codecpar->frame_size > 0 && from->codecpar->sample_rate > 0)
            duration = av_rescale_q(from->codecpar->frame_size, {1, from->codecpar->sample_rate}, from->time_base);
        duration = std::max<std::int64_t>(duration, 1);
        if (!sound.started) {
            if (m_soundEnd == AV_NOPTS_VALUE) {
                // The first sound of the output starts exactly at its start: the edit list hides the lead-in.
                if (p->pts + duration <= sound.start) return;
                sound.shift = sound.cursor - sound.start;
            } else {
                // Later windows continue the sound from the packet nearest where their start falls.
                const std::int64_t ideal = sound.start + (m_soundEnd - sound.cursor);
                if (p->pts + duration / 2 <= ideal) return;
                sound.shift = p->pts <= ideal + duration / 2 ? m_soundEnd - p->pts : sound.cursor - sound.start;
            }
            sound.started = true;
        }
        const std::int64_t at = p->pts + sound.shift;
        // The last window keeps the packet that reaches past the end (the edit
        // list ends it there); the others keep a packet whose middle is inside.
        if (w.last ? at >= sound.end : at + duration / 2 >= sound.end) {
            sound.done = true;
            return;
        }
        if (m_soundEnd != AV_NOPTS_VALUE && at < m_soundEnd) return;
        p->dts += sound.shift;
        p->pts = at;
        p->duration = duration;
        m_soundEnd = at + duration;
        if (m_firstAudioDts == AV_NOPTS_VALUE) {
            m_firstAudioDts = av_rescale_q(p->dts, from->time_base, m_outAudio->time_base);
            m_firstAudioPts = av_rescale_q(p->pts, from->time_base, m_outAudio->time_base);
        }
        ++sound.written;
        write(p, from, m_outAudio);
    }

    void write(AVPacket* p, const AVStream* from, AVStream* to) {
        p->stream_index = to->index;
        p->pos = -1;
        p->flags &= ~AV_PKT_FLAG_DISCARD;
        av_packet_rescale_ts(p, from->time_base, to->time_base);
        // In reading order: the picture's media runs ahead of the sound by the lead-ins, so interleaving would only hold packets back.
        if (const int code = av_write_frame(m_out, p); code < 0) writeFailure(m_outputPath, "writing", code);
    }

    struct VideoEdit {
        std::int64_t mediaStart = 0;  // in the source's picture time base, shifted into the output's media
        std::int64_t length = 0;
    };

    const std::string& m_source;
    AVFormatContext* m_in;
    int m_video, m_audio;
    std::stop_token m_stop;
    int m_lead;
    AVRational m_leadBase;
    PacketPtr m_packet{av_packet_alloc()};

    AVFormatContext* m_out = nullptr;
    AVStream* m_outVideo = nullptr;
    AVStream* m_outAudio = nullptr;
    std::string m_outputPath;

    // The picture's media so far, in the source's picture time base.
    std::int64_t m_nextFreePts = 0;
    std::int64_t m_lastDts = -1;
    std::int64_t m_firstVideoDts = AV_NOPTS_VALUE;  // in the output's time base
    std::vector<VideoEdit> m_videoEdits;
    // The sound so far: where its last packet ends, in the source's sound time base.
    std::int64_t m_soundEnd = AV_NOPTS_VALUE;
    std::int64_t m_firstAudioDts = AV_NOPTS_VALUE, m_firstAudioPts = 0;  // in the output's time base
    std::int64_t m_shown = 0;
};

// The movie time scale that presents every picture time exactly: the one
// libavformat's mov muxer gives the picture track.
int movieTimescale(const AVStream* video, const AVStream* audio) {
    if (!video) return audio->codecpar->sample_rate > 0 ? audio->codecpar->sample_rate : 1000;
    std::int64_t scale = video->time_base.den;
    while (scale < 10000) scale *= 2;
    return static_cast<int>(std::min<std::int64_t>(scale, std::numeric_limits<int>::max()));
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

    // Where each range lies, before anything is written.
    ClipCopy copy(sourcePath, in, firstVideo, firstAudio, stop);
    std::vector<Window> windows;
    std::int64_t total = 0;
    for (const auto& range : ranges) {
        checkCancellation(stop);
        Window w = copy.locate(range);
        if (w.length <= 0) continue;
        w.cursor = total;
        total += w.length;
        windows.push_back(w);
    }
    if (windows.empty()) throw MediaReadError(clipExportFileName(sourcePath) + " has no media in the requested range.");
    windows.back().last = true;
    std::int64_t lead = 0;
    for (const Window& w : windows) lead = std::max(lead, w.decodeLead);
    for (Window& w : windows) w.decodeAdvance = lead - w.decodeLead;

    OutputFile file;
    if (avformat_alloc_output_context2(&file.context, format, nullptr, nullptr) < 0 || !file.context)
        writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
    AVFormatContext* out = file.context;
    AVStream* outVideo = nullptr;
    AVStream* outAudio = nullptr;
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
        (index == firstVideo ? outVideo : outAudio) = to;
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
    av_dict_set_int(&options, "movie_timescale",
                    movieTimescale(outVideo ? in->streams[firstVideo] : nullptr, outAudio ? in->streams[firstAudio] : nullptr), 0);
    int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) writeFailure(outputPath, "writing", rc);

    copy.setOutput(out, outVideo, outAudio, outputPath);
    const AVRational leadBase = copy.leadBase();
    for (const Window& w : windows) {
        checkCancellation(stop);
        copy.copy(w);
        // Chapters of the source inside the window, moved with it.
        if (strip) continue;
        const double windowStart = static_cast<double>(w.start) * av_q2d(leadBase);
        const double windowEnd = static_cast<double>(w.start + w.length) * av_q2d(leadBase);
        const double cursor = static_cast<double>(w.cursor) * av_q2d(leadBase);
        for (unsigned c = 0; c < in->nb_chapters; ++c) {
            const AVChapter* chapter = in->chapters[c];
            const double start = static_cast<double>(chapter->start) * av_q2d(chapter->time_base);
            const double end = static_cast<double>(chapter->end) * av_q2d(chapter->time_base);
            const double from = std::max(start, windowStart), to = std::min(end, windowEnd);
            if (!(from < to)) continue;
            auto** grown = static_cast<AVChapter**>(av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*)));
            if (!grown) continue;
            out->chapters = grown;
            auto* moved = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!moved) continue;
            moved->id = static_cast<std::int64_t>(out->nb_chapters) + 1;
            moved->time_base = kMediaTimeBase;
            const double outStart = cursor + (from - windowStart);
            moved->start = MediaTime::fromSeconds(outStart).value_or(MediaTime{}).value;
            moved->end = MediaTime::fromSeconds(outStart + (to - from)).value_or(MediaTime{}).value;
            av_dict_copy(&moved->metadata, chapter->metadata, 0);
            out->chapters[out->nb_chapters++] = moved;
        }
    }
    checkCancellation(stop);
    // A range past the end of the media, or an empty one, holds nothing to copy.
    if (!copy.wroteAnything()) throw MediaReadError(clipExportFileName(sourcePath) + " has no media in the requested range.");
    if ((rc = av_write_trailer(out)) < 0) writeFailure(outputPath, "finishing", rc);
    detail::rewriteMovieEditLists(file.fd, clipExportFileName(outputPath), copy.edits(total));
    if (::fsync(file.fd) != 0) throw MediaWriteError(clipExportFileName(outputPath) + " could not be written: " + std::strerror(errno));
}

}  // namespace tovrin
