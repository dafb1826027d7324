#include "Tovrin/clipexport/worker/clip_stream_copy.h"

#include "Tovrin/clipexport/worker/detail/keyframe_seek.h"
#include "Tovrin/clipexport/worker/detail/movie_edit_lists.h"
#include "Tovrin/clipexport/worker/detail/partial_gop_encoder.h"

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
#include <queue>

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

// What a copy cannot keep frame-exact; the worker re-encodes instead.
[[noreturn]] void notCopyable(const std::string& source, const char* why) {
    throw MediaReadError(clipExportFileName(source) + " cannot be copied frame by frame: " + why);
}

struct Frame {
    std::int64_t pts = 0, dts = 0;
    bool key = false;
};

// One range on the source's timeline, in the time base of the leading stream
// (the picture, else the sound).
struct Window {
    std::int64_t seekTarget = 0;  // a seek there reaches a picture keyframe shown at or before start
    std::int64_t start = 0;       // on the frame grid when there is a picture
    std::int64_t length = 0;
    std::int64_t cursor = 0;  // where it begins on the output's timeline
    bool first = false, last = false;
    // Whether the frames at its start and just past its end are keyframes,
    // so that the window joins its neighbours without re-encoding.
    bool startsOnKeyframe = true, endsOnKeyframe = true;
};

// The packets of a source's first picture and sound tracks, copied window
// after window into one continuous track each, presented by one edit.
//
// The picture: the first window is copied from the keyframe at or before
// its start (the edit hides the lead-in), the last one through the forward
// references of its last frame (the edit ends before them). Where windows
// meet, only whole groups of pictures are copied; the frames of a group the
// window holds only part of are decoded and encoded again to join the
// copied stream (PartialGopEncoder), so every frame shows the source frame
// at its time. Several edits per track would keep every packet as it is,
// but libavformat's mov demuxer then indexes the lead-ins and trailing
// references of later edits out of order and seeks into the wrong frames.
//
// The sound is laid end to end, each window's packets starting where the
// sound of its start falls nearest, so it never drifts by more than half a
// packet.
class ClipCopy {
public:
    ClipCopy(const std::string& sourcePath, AVFormatContext* in, int video, int audio, std::stop_token stop)
        : m_source(sourcePath), m_in(in), m_video(video), m_audio(audio), m_stop(std::move(stop)),
          m_lead(video >= 0 ? video : audio), m_leadBase(in->streams[m_lead]->time_base) {
        if (!m_packet) throw MediaReadError(clipExportFileName(sourcePath) + ": out of memory");
        if (video >= 0) {
            const AVStream* s = in->streams[video];
            const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) m_frameTicks = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), s->time_base));
            m_reorder = std::max(0, s->codecpar->video_delay);
        }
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
        if (m_video < 0 || w.length == 0) return w;
        w.seekTarget = detail::keyframeSeekTarget(m_in, m_video, w.start, m_source, m_stop);
        std::int64_t keyPts = w.start;
        const std::vector<Frame> frames = scanFrames(w.seekTarget, w.start, &keyPts);
        std::optional<Frame> before, after;
        for (const Frame& f : frames) {
            if (f.pts <= w.start && (!before || f.pts > before->pts)) before = f;
            if (f.pts > w.start && (!after || f.pts < after->pts)) after = f;
        }
        const std::optional<Frame>& nearest =
            before && after ? (w.start - before->pts <= after->pts - w.start ? before : after) : (before ? before : after);
        if (nearest) {
            w.start = nearest->pts;
            w.startsOnKeyframe = nearest->key;
        }
        w.start = std::max(w.start, keyPts);
        if (const auto mediaEnd = leadEnd()) w.length = std::max<std::int64_t>(0, std::min(w.length, *mediaEnd - w.start));
        // The first frame at or past the end.
        const std::int64_t windowEnd = w.start + w.length;
        const std::vector<Frame> tail = scanFrames(detail::keyframeSeekTarget(m_in, m_video, windowEnd, m_source, m_stop), windowEnd - 1, nullptr);
        std::optional<Frame> next;
        for (const Frame& f : tail)
            if (f.pts >= windowEnd && (!next || f.pts < next->pts)) next = f;
        w.endsOnKeyframe = !next || next->key;
        noteReordering(frames);
        noteReordering(tail);
        return w;
    }

    // Whether some window meets another inside a group of pictures.
    static bool needsReencoding(const std::vector<Window>& windows) {
        for (const Window& w : windows)
            if ((!w.first && !w.startsOnKeyframe) || (!w.last && !w.endsOnKeyframe)) return true;
        return false;
    }

    void setOutput(AVFormatContext* out, AVStream* video, AVStream* audio, const std::string& outputPath,
                   detail::PartialGopEncoder* encoder) {
        m_out = out;
        m_outVideo = video;
        m_outAudio = audio;
        m_outputPath = outputPath;
        m_encoder = encoder;
    }

    void copy(const Window& w) {
        detail::seekBackward(m_in, m_lead, w.seekTarget);
        VideoCut cut;
        cut.done = m_video < 0;
        if (m_video >= 0) {
            const AVRational base = m_in->streams[m_video]->time_base;
            cut.start = av_rescale_q(w.start, m_leadBase, base);
            cut.end = av_rescale_q(w.start + w.length, m_leadBase, base);
            cut.shift = av_rescale_q(w.cursor, m_leadBase, base) - cut.start;
        }
        SoundCut sound;
        sound.done = m_audio < 0;
        if (m_audio >= 0) {
            const AVRational base = m_in->streams[m_audio]->time_base;
            sound.start = av_rescale_q(w.start, m_leadBase, base);
            sound.cursor = av_rescale_q(w.cursor, m_leadBase, base);
            sound.end = sound.cursor + av_rescale_q(w.length, m_leadBase, base);
        }
        const std::int64_t readLimit = w.start + w.length + toStreamTime(kReadAheadSeconds, m_leadBase);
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
            if (index == m_video && !cut.done)
                takeVideo(w, cut);
            else if (index == m_audio && !sound.done)
                takeSound(w, sound);
            av_packet_unref(p);
            if (pastWindow) break;
        }
        if (!cut.done) finishVideo(w, cut);
        m_shown += cut.shown + sound.written;
    }

    bool wroteAnything() const { return m_shown > 0; }

    // The edit of each of the output's tracks, in stream order, in their
    // media time scales: the output's timeline from 0 for total; call after
    // the trailer is written.
    std::vector<std::vector<detail::MovieEdit>> edits(std::int64_t total) const {
        std::vector<std::vector<detail::MovieEdit>> tracks;
        const auto editOf = [&](const AVStream* out, std::int64_t firstPts, std::int64_t firstDts) {
            std::vector<detail::MovieEdit> edits;
            if (firstDts == AV_NOPTS_VALUE) return edits;
            // A media time is a decoding time less the first one.
            const std::int64_t duration = av_rescale_q(total, m_leadBase, out->time_base);
            if (firstPts > 0) {
                edits.push_back({detail::MovieEdit::kEmpty, firstPts});
                edits.push_back({firstPts - firstDts, duration - firstPts});
            } else {
                edits.push_back({-firstDts, duration});
            }
            return edits;
        };
        if (m_outVideo) tracks.push_back(editOf(m_outVideo, m_firstVideoPts, m_firstVideoDts));
        if (m_outAudio) tracks.push_back(editOf(m_outAudio, m_firstAudioPts, m_firstAudioDts));
        return tracks;
    }

private:
    struct VideoCut {
        bool done = false;
        bool copying = false;
        std::int64_t start = 0, end = 0;  // the window, in the picture's time base
        std::int64_t shift = 0;           // from the source's presentation times to the output's
        std::int64_t keyPts = 0;          // of the group being copied
        std::int64_t lastSourceDts = AV_NOPTS_VALUE;
        std::int64_t shown = 0;
        std::vector<PacketPtr> group;    // a group that might still reach past the window, until it is known not to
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

    // The picture's frames from the keyframe a seek to target reaches, in
    // decoding order, until none can show at or before `at` any more; in the
    // leading time base, with that keyframe's presentation time. Leading
    // pictures of that keyframe and frames the source hides are left out.
    std::vector<Frame> scanFrames(std::int64_t target, std::int64_t at, std::int64_t* keyPts) {
        detail::seekBackward(m_in, m_video, target);
        std::vector<Frame> frames;
        const AVRational base = m_in->streams[m_video]->time_base;
        const std::int64_t atVideo = av_rescale_q(at, m_leadBase, base);
        const std::int64_t limit = atVideo + toStreamTime(kReadAheadSeconds, base);
        std::optional<std::int64_t> after, key;
        while (true) {
            checkCancellation(m_stop);
            const int rc = av_read_frame(m_in, m_packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) throw MediaReadError(clipExportFileName(m_source) + " could not be read: " + ffmpeg::errorText(rc), rc);
            const AVPacket& p = *m_packet;
            const bool isVideo = p.stream_index == m_video && p.pts != AV_NOPTS_VALUE;
            const Frame f{p.pts, p.dts != AV_NOPTS_VALUE ? p.dts : p.pts, (p.flags & AV_PKT_FLAG_KEY) != 0};
            const bool hidden = p.flags & AV_PKT_FLAG_DISCARD;
            av_packet_unref(m_packet.get());
            if (!isVideo || (!key && !f.key)) continue;
            if (!key) key = f.pts;
            if (!hidden && f.pts >= *key) {
                frames.push_back(f);
                if (f.pts > atVideo && (!after || f.pts < *after)) after = f.pts;
            }
            // Nothing decoded later can show before what has already been seen.
            if ((after && f.dts >= *after) || f.dts >= limit) break;
        }
        for (Frame& f : frames) {
            f.pts = av_rescale_q(f.pts, base, m_leadBase);
            f.dts = av_rescale_q(f.dts, base, m_leadBase);
        }
        if (keyPts && key) *keyPts = av_rescale_q(*key, base, m_leadBase);
        return frames;
    }

    // How many places a frame arrives after frames it shows after: the
    // decoding times written keep that many frames behind.
    void noteReordering(const std::vector<Frame>& frames) {
        std::vector<std::int64_t> order;
        for (const Frame& f : frames) order.push_back(f.pts);
        std::vector<std::int64_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const auto rank = std::lower_bound(sorted.begin(), sorted.end(), order[i]) - sorted.begin();
            m_reorder = std::max(m_reorder, static_cast<int>(static_cast<std::ptrdiff_t>(i) - rank));
        }
    }

    void takeVideo(const Window& w, VideoCut& cut) {
        AVPacket* p = m_packet.get();
        if (p->pts == AV_NOPTS_VALUE) notCopyable(m_source, "a picture without a presentation time");
        if (p->dts == AV_NOPTS_VALUE) p->dts = p->pts;
        if (cut.lastSourceDts != AV_NOPTS_VALUE && p->dts <= cut.lastSourceDts)
            notCopyable(m_source, "decoding times that do not increase");
        cut.lastSourceDts = p->dts;
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        if (!cut.copying) {
            if (w.first ? key : key && p->pts >= cut.start) {
                // The first window starts at the keyframe before its start, the edit hiding the lead-in;
                // the others at their first keyframe, the frames before it re-encoded.
                if (p->pts >= cut.end && !w.first) {
                    reencode(cut, cut.start, cut.end);
                    return;
                }
                if (p->pts > cut.start && !w.first) reencode(cut, cut.start, p->pts);
                if (cut.done) return;
                cut.copying = true;
                cut.keyPts = p->pts;
            } else {
                if (p->dts >= cut.end) reencode(cut, cut.start, cut.end);  // no keyframe inside the window
                return;
            }
        }
        // Leading pictures of a keyframe show before it: those of the first are not needed, the others would
        // need the group before, which may not be copied whole.
        if (p->pts < cut.keyPts) {
            if (cut.group.empty() && cut.pending.empty() && cut.shown == 0) return;
            if (!w.last) notCopyable(m_source, "open groups of pictures where ranges meet");
        }
        if ((p->flags & AV_PKT_FLAG_DISCARD) && p->pts >= cut.start && p->pts < cut.end)
            notCopyable(m_source, "frames its own edit list hides inside the range");
        if (w.last) {
            if (p->dts >= cut.end) {
                // Everything after decodes later and shows later: the references held are not needed.
                cut.done = true;
                cut.pending.clear();
                return;
            }
            if (p->pts >= cut.end) {
                cut.pending.push_back(clone(p));
                return;
            }
            for (auto& held : cut.pending) writeVideo(held.get(), cut);
            cut.pending.clear();
            if (p->pts >= cut.start) ++cut.shown;
            writeVideo(p, cut);
            return;
        }
        // Whole groups only: a group is written once the next keyframe shows it ends inside the window.
        if (key && p->pts > cut.keyPts && !cut.group.empty()) {
            if (p->pts <= cut.end) {
                writeGroup(cut);
                cut.keyPts = p->pts;
                if (p->pts == cut.end) {
                    cut.done = true;
                    return;
                }
            } else {
                reencodeTail(cut);
                return;
            }
        } else if (p->dts >= cut.end) {
            reencodeTail(cut);
            return;
        }
        cut.group.push_back(clone(p));
    }

    // At the end of the source or of the reading: what is held ends inside the window.
    void finishVideo(const Window& w, VideoCut& cut) {
        if (!cut.copying) {
            if (!w.first && cut.start < cut.end) reencode(cut, cut.start, cut.end);
        } else if (!w.last) {
            writeGroup(cut);
        }
        cut.pending.clear();
        cut.done = true;
    }

    void writeGroup(VideoCut& cut) {
        for (auto& held : cut.group) {
            if (held->pts >= cut.start && held->pts < cut.end) ++cut.shown;
            writeVideo(held.get(), cut);
        }
        cut.group.clear();
    }

    // The group being read reaches past the window: its frames inside are re-encoded.
    void reencodeTail(VideoCut& cut) {
        const std::int64_t from = std::max(cut.keyPts, cut.start);
        cut.group.clear();
        reencode(cut, from, cut.end);
    }

    void reencode(VideoCut& cut, std::int64_t from, std::int64_t to) {
        if (!m_encoder) notCopyable(m_source, "a range meets another inside a group of pictures of a codec it cannot re-encode");
        cut.shown += m_encoder->encode(
            from, to,
            [&](AVPacket* p) {
                p->duration = m_frameTicks;
                writeVideo(p, cut);
            },
            m_stop);
        if (to == cut.end) cut.done = true;
    }

    PacketPtr clone(const AVPacket* p) const {
        PacketPtr copy(av_packet_clone(p));
        if (!copy) throw MediaReadError(clipExportFileName(m_source) + ": out of memory");
        return copy;
    }

    void writeVideo(AVPacket* p, const VideoCut& cut) {
        // A frame that reaches past the end is cut there.
        if (p->pts < cut.end && p->duration > 0 && p->pts + p->duration > cut.end) p->duration = cut.end - p->pts;
        p->pts += cut.shift;
        p->dts = decodingTime(p->pts);
        const AVStream* from = m_in->streams[m_video];
        if (m_firstVideoDts == AV_NOPTS_VALUE) {
            m_firstVideoDts = av_rescale_q(p->dts, from->time_base, m_outVideo->time_base);
            m_firstVideoPts = av_rescale_q(p->pts, from->time_base, m_outVideo->time_base);
        }
        write(p, from, m_outVideo);
    }

    // Decoding times for the joined stream, whose groups come from the
    // source and from the encoder with different reordering: each frame's
    // is the presentation time of the frame m_reorder places earlier in
    // presentation order, which every frame arriving at most that many places
    // late allows.
    std::int64_t decodingTime(std::int64_t pts) {
        if (m_videoWritten == 0) m_firstPts = pts;
        m_presentations.push(pts);
        std::int64_t dts;
        if (m_videoWritten < m_reorder) {
            dts = m_firstPts - (m_reorder - m_videoWritten) * m_frameTicks;
        } else {
            dts = m_presentations.top();
            m_presentations.pop();
        }
        ++m_videoWritten;
        if (dts > pts || (m_lastDts != AV_NOPTS_VALUE && dts <= m_lastDts))
            notCopyable(m_source, "frames reordered further than the source declares");
        m_lastDts = dts;
        return dts;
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
        if (const int code = av_interleaved_write_frame(m_out, p); code < 0) writeFailure(m_outputPath, "writing", code);
    }

    const std::string& m_source;
    AVFormatContext* m_in;
    int m_video, m_audio;
    std::stop_token m_stop;
    int m_lead;
    AVRational m_leadBase;
    PacketPtr m_packet{av_packet_alloc()};
    std::int64_t m_frameTicks = 1;  // one frame in the picture's time base
    int m_reorder = 0;

    AVFormatContext* m_out = nullptr;
    AVStream* m_outVideo = nullptr;
    AVStream* m_outAudio = nullptr;
    std::string m_outputPath;
    detail::PartialGopEncoder* m_encoder = nullptr;

    // The picture written so far, in the source's picture time base.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> m_presentations;
    std::int64_t m_videoWritten = 0, m_firstPts = 0, m_lastDts = AV_NOPTS_VALUE;
    std::int64_t m_firstVideoDts = AV_NOPTS_VALUE, m_firstVideoPts = 0;  // in the output's time base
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
    windows.front().first = true;
    windows.back().last = true;
    // The encoder's parameter sets go into the track's configuration before anything is written.
    std::unique_ptr<detail::PartialGopEncoder> encoder;
    if (firstVideo >= 0 && ClipCopy::needsReencoding(windows))
        encoder = detail::PartialGopEncoder::create(sourcePath, in->streams[firstVideo]);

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
        if (index == firstVideo && encoder) {
            const auto extradata = encoder->extradata();
            av_freep(&to->codecpar->extradata);
            to->codecpar->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!to->codecpar->extradata) writeFailure(outputPath, "setting up", AVERROR(ENOMEM));
            std::memcpy(to->codecpar->extradata, extradata.data(), extradata.size());
            to->codecpar->extradata_size = static_cast<int>(extradata.size());
        }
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
    // The movie's time scale is the leading track's, so that the edits end exactly where the ranges do.
    av_dict_set_int(&options, "movie_timescale",
                    movieTimescale(outVideo ? in->streams[firstVideo] : nullptr, outAudio ? in->streams[firstAudio] : nullptr), 0);
    int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) writeFailure(outputPath, "writing", rc);

    copy.setOutput(out, outVideo, outAudio, outputPath, encoder.get());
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
