/*
 * Opens regular files with FFmpeg through a descriptor held here, and turns the opened context
 * into plain track, chapter and rotation values. openMediaInput puts the descriptor and the I/O
 * context in a CustomIo, and FFmpeg reads and seeks through readPacket and seekTo. Once the open
 * has succeeded, MediaInputCloser releases everything together; before that, each failure branch
 * releases by hand what exists so far. Log lines take a separate path through logCallback, which
 * shares one prefix state under a mutex.
 */
#include "Tovrin/files/ffmpeg_media.h"

#include "Tovrin/files/detail/regular_file.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin::ffmpeg {
using detail::RegularFile;
namespace {

// Demuxers for single, self-contained media files. Playlist and list formats
// (hls, concat, ffmetadata, image sequences, ...) are left out on purpose:
// they open further files or addresses named inside the file.
constexpr const char* kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,wav,w64,aiff,mp3,flac,ogg,aac,ac3,eac3,mpegts,"
    "mpeg,asf,flv,caf,amr,au,dv,m4v,h264,hevc,mjpeg,truehd,dts,wv,ape,tta,mpc,mpc8,opus,loas,latm";

constexpr int kIoBufferBytes = 32 * 1024;

// FFmpeg keeps this object's address for its callbacks, so it must not move while the I/O context
// lives; that is why it sits inside the heap-allocated CustomIo.
struct FdSource {
    int fd = -1;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* source = static_cast<FdSource*>(opaque);
    for (;;) {
        const ssize_t n = ::read(source->fd, buffer, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // End of file has to be reported as AVERROR_EOF, because FFmpeg does not accept 0 from a
        // read callback as the end.
        if (n == 0) return AVERROR_EOF;
        return static_cast<int>(n);
    }
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<FdSource*>(opaque);
    // AVSEEK_SIZE is a question, not a seek: it wants the file size and must leave the read
    // position alone.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(source->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand, so it is masked off to
    // leave a plain SEEK_ value.
    const off_t at = ::lseek(source->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Owned with the context: the custom I/O context, its buffer and the source.
struct CustomIo {
    FdSource source;
    AVIOContext* io = nullptr;
};

// FFmpeg stores a tag with its first character in the lowest byte, while code() puts it in the
// highest. "avc1" arrives as 0x31637661 and leaves as 0x61766331, so the two can be compared.
std::uint32_t bigEndianTag(std::uint32_t littleEndian) {
    return ((littleEndian & 0xFFu) << 24) | ((littleEndian & 0xFF00u) << 8) | ((littleEndian >> 8) & 0xFF00u) |
           (littleEndian >> 24);
}

// The array of 5 accepts exactly four characters and the terminator. Going through uint8_t keeps a
// negative char from spreading its sign bits over the other bytes.
constexpr std::uint32_t code(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

// The order decides the result: fixed codes by codec first, so that different container tags for
// one codec give the same code, then PCM, then the container's tag, and a name only when there is
// no tag.
MediaFormatDescription describe(const AVCodecParameters* par) {
    const std::uint32_t tag = par->codec_tag ? bigEndianTag(par->codec_tag) : 0;
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC: return {code("aac "), {}};
    case AV_CODEC_ID_MP3: return {code(".mp3"), {}};
    case AV_CODEC_ID_AC3: return {code("ac-3"), {}};
    case AV_CODEC_ID_EAC3: return {code("ec-3"), {}};
    case AV_CODEC_ID_ALAC: return {code("alac"), {}};
    case AV_CODEC_ID_FLAC: return {code("flac"), {}};
    case AV_CODEC_ID_OPUS: return {code("opus"), {}};
    case AV_CODEC_ID_H264: return {code("avc1"), {}};
    // HEVC keeps "hev1" only when the container says so; another tag, or none, becomes "hvc1".
    case AV_CODEC_ID_HEVC: return {tag == code("hev1") ? code("hev1") : code("hvc1"), {}};
    case AV_CODEC_ID_AV1: return {code("av01"), {}};
    case AV_CODEC_ID_VP9: return {code("vp09"), {}};
    case AV_CODEC_ID_MPEG4: return {code("mp4v"), {}};
    case AV_CODEC_ID_MJPEG: return {code("jpeg"), {}};
    default: break;
    }
    // The PCM codec ids lie together in FFmpeg's enum, so one range test covers the sample formats
    // without listing them.
    if (par->codec_id >= AV_CODEC_ID_PCM_S16LE && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT) return {code("lpcm"), {}};
    // ProRes and everything else: the container's own sample entry code.
    if (tag) return {tag, {}};
    // The codecs of WebM and Ogg that have no code, by their usual names.
    switch (par->codec_id) {
    case AV_CODEC_ID_VORBIS: return {std::nullopt, "Vorbis"};
    case AV_CODEC_ID_VP8: return {std::nullopt, "VP8"};
    case AV_CODEC_ID_THEORA: return {std::nullopt, "Theora"};
    default: break;
    }
    return {std::nullopt, avcodec_get_name(par->codec_id)};
}

// FFmpeg's levels grow as messages matter less, so the first bound that fits wins: 20 lies between
// AV_LOG_ERROR (16) and AV_LOG_WARNING (24) and becomes notice.
LogLevel levelFor(int avLevel) {
    if (avLevel <= AV_LOG_FATAL) return LogLevel::fault;
    if (avLevel <= AV_LOG_ERROR) return LogLevel::error;
    if (avLevel <= AV_LOG_WARNING) return LogLevel::notice;
    if (avLevel <= AV_LOG_INFO) return LogLevel::info;
    return LogLevel::debug;
}

std::mutex g_logMutex;  // guards g_logPrefix: FFmpeg logs from any thread
// av_log_format_line2 reads and updates this to know whether the next text starts a new line and
// needs a prefix, so it has to outlive the single call.
int g_logPrefix = 1;

void logCallback(void* avcl, int level, const char* format, va_list args) {
    // av_log_set_level is applied by FFmpeg's default callback only, so a custom one has to filter
    // by itself. Doing it first spares dropped messages the formatting and the lock.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    {
        // The lock covers only the formatting. The line is local to this call, so the sink is
        // written to without holding up other logging threads.
        std::lock_guard lock(g_logMutex);
        av_log_format_line2(avcl, level, format, args, line, sizeof line, &g_logPrefix);
    }
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    LogSink::write(kAppLogSubsystem, "FFmpeg", levelFor(level), text);
}

}  // namespace

void routeLogToSink() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logCallback); });
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // The result can be ignored: for a code it does not know, av_strerror still writes a generic
    // text.
    av_strerror(code, text, sizeof text);
    return text;
}

void MediaInputCloser::operator()(AVFormatContext* context) const {
    if (!context) return;
    // Must be read before avformat_close_input, which frees the context and sets the pointer to
    // null. The I/O goes after the context, since a demuxer may still use it while closing.
    auto* custom = static_cast<CustomIo*>(context->opaque);
    avformat_close_input(&context);
    if (custom) {
        if (custom->io) {
            // Freed through the I/O context and not through the pointer first allocated, because
            // FFmpeg may have replaced the buffer meanwhile. avio_context_free does not free it.
            av_freep(&custom->io->buffer);
            avio_context_free(&custom->io);
        }
        if (custom->source.fd >= 0) ::close(custom->source.fd);
        delete custom;
    }
}

MediaInput openMediaInput(const std::filesystem::path& path) {
    routeLogToSink();
    RegularFile file(path);
    if (!file.isOpen()) return nullptr;

    auto* custom = new CustomIo;
    // The descriptor now belongs to custom, so every exit from here on has to close it.
    custom->source.fd = file.release();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    // Each allocation is tried only if the one before it succeeded, so the single check of context
    // below catches a failure of any of them. The 0 and the null write callback make the I/O
    // read-only.
    if (buffer) custom->io = avio_alloc_context(buffer, kIoBufferBytes, 0, &custom->source, readPacket, nullptr, seekTo);
    AVFormatContext* context = custom->io ? avformat_alloc_context() : nullptr;
    if (!context) {
        if (custom->io) avio_context_free(&custom->io);
        // FFmpeg has not used the buffer yet, so the original pointer is still right; av_free
        // accepts null.
        av_free(buffer);
        ::close(custom->source.fd);
        delete custom;
        return nullptr;
    }
    context->pb = custom->io;
    // Tells FFmpeg that pb is the caller's, so closing the context leaves it for MediaInputCloser,
    // which finds it through opaque.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->opaque = custom;

    AVDictionary* options = nullptr;
    // These options must be set before the open, as the demuxer is chosen and the header read
    // inside it. enable_drefs off keeps the MOV demuxer from following data references to other
    // files.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const std::string url = "file:" + path.string();  // a name only; the bytes come from our descriptor
    const int rc = avformat_open_input(&context, url.c_str(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input freed the context but not our I/O.
        av_freep(&custom->io->buffer);
        avio_context_free(&custom->io);
        ::close(custom->source.fd);
        delete custom;
        return nullptr;
    }
    // From here input owns the context and, through opaque, the I/O and the descriptor; no manual
    // release may follow.
    MediaInput input(context);
    bool unknown = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        if ((par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO) &&
            par->codec_id == AV_CODEC_ID_NONE)
            unknown = true;
    }
    // Probing decodes, so only when the header left a codec unnamed.
    if (unknown) avformat_find_stream_info(context, nullptr);
    // A probe that fails does not fail the open: a codec still unnamed shows up in mediaTracks as
    // a track without format descriptions.
    return input;
}

std::vector<MediaTrack> mediaTracks(AVFormatContext* input) {
    std::vector<MediaTrack> tracks;
    // Every stream gives one track, even one that is neither video nor audio, so a track's index
    // equals its stream's index.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        MediaTrack track;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            track.type = MediaTrack::Type::video;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            track.type = MediaTrack::Type::audio;
        if (par->codec_id == AV_CODEC_ID_NONE)
            track.formatDescriptions = std::nullopt;
        else
            track.formatDescriptions = std::vector<MediaFormatDescription>{describe(par)};
        tracks.push_back(std::move(track));
    }
    return tracks;
}

DisplayTransform displayTransform(const AVStream* stream) {
    DisplayTransform transform;
    size_t size = 0;
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // The matrix has nine 32-bit entries in rows of three; shorter data is treated as absent,
    // which keeps the reads below in bounds.
    if (!matrix || size < 9 * sizeof(std::int32_t)) return transform;
    // Dividing by 65536 turns 16.16 fixed point into a plain number. Entries 0, 65536, -65536, 0
    // give a = 0, b = 1, c = -1, d = 0, a quarter turn.
    transform.a = matrix[0] / 65536.0;
    transform.b = matrix[1] / 65536.0;
    transform.c = matrix[3] / 65536.0;
    transform.d = matrix[4] / 65536.0;
    return transform;
}

std::vector<MediaChapter> mediaChapters(AVFormatContext* input) {
    std::vector<MediaChapter> chapters;
    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* chapter = input->chapters[i];
        MediaChapter out;
        // An unset start or a zero denominator gives NaN, so the chapter keeps its place in the
        // list. Otherwise a start of 12500 in units of 1/1000 gives 12.5 seconds.
        if (chapter->start == AV_NOPTS_VALUE || chapter->time_base.den == 0)
            out.startSeconds = std::numeric_limits<double>::quiet_NaN();
        else
            out.startSeconds = double(chapter->start) * av_q2d(chapter->time_base);
        // Passing the previous entry back makes av_dict_get go on after it; with null each time
        // the loop would find the first title forever.
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(chapter->metadata, "title", entry, 0))) out.titles.emplace_back(entry->value);
        chapters.push_back(std::move(out));
    }
    return chapters;
}

}  // namespace tovrin::ffmpeg
