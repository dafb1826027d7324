/*
 * Gives an audio file chapters by remuxing it into a temporary copy that then replaces it, and
 * reads a finished file back for inspection. addChapters makes the folder, has writeChapteredCopy
 * fill it, copies the permission bits and renames last, so an error or a cancellation before that
 * leaves the original alone. Inside the copy, makeChapterSample checks and clips each chapter in
 * 1/44,100 s ticks and addChapter hangs it on the muxer's context; this must be finished before
 * the header is written. Packets then pass through undecoded, followed by the trailer and a sync.
 * readBack shares no state with the writing side.
 */
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/media_file_type.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/muxed_output_file.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <unicode/utf8.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Writer = AudioChapterWriter;

constexpr AVRational kChapterTimeBase{1, static_cast<int>(Writer::kTimescale)};
// Far inside what the muxer's 64-bit times can hold at any of its time bases.
constexpr double kLargestTicks = 4.0e15;
// The muxer counts the chapter track in milliseconds and writes a sample
// shorter than that with no length, which readers drop: 45 ticks of 1/44,100 s
// always round to at least one millisecond.
constexpr std::int64_t kShortestWrittenChapter = 45;
// Written as a brace list, not a string literal, so sizeof is exactly 12 with no closing NUL. It
// holds zero bytes, so it must be appended with an explicit length.
constexpr char kEncodingBox[] = {0x00, 0x00, 0x00, 0x0C, 'e', 'n', 'c', 'd', 0x00, 0x00, 0x01, 0x00};

[[noreturn]] void cannotWrite(const std::string& message) { throw Writer::WriteError::cannotWrite(message); }

// The error code is fixed because an empty input from openMediaInput carries no reason of its own.
MediaReadError notMedia(const fs::path& file) {
    return MediaReadError(clipExportFileName(file.string()) + " could not be opened as media", AVERROR_INVALIDDATA);
}

// Reads errno, so it must be called straight after the system call that failed, before anything
// else can overwrite it.
fs::filesystem_error fileSystemError(const char* what, const fs::path& path) {
    return fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// The number is FFmpeg's negative code, so AVERROR(EINVAL) after "Chapter sample " reads "Chapter
// sample -22".
[[noreturn]] void chapterFailure(const char* prefix, int status) { cannotWrite(prefix + std::to_string(status)); }

// FFmpeg's reason, else the given sentence.
std::string reasonOr(int status, const char* otherwise) {
    const std::string text = status < 0 ? ffmpeg::errorText(status) : std::string();
    return text.empty() ? otherwise : text;
}

// Seconds to ticks: 12.5 s gives 551,250. NaN, infinities and times beyond kLargestTicks in either
// direction give nullopt; negative times pass, and the caller decides about them.
std::optional<std::int64_t> ticksOf(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Halves away from zero, as the platform's seconds-to-time conversion does.
    const double ticks = std::round(seconds * static_cast<double>(Writer::kTimescale));
    // Must come before the cast, since converting a double that does not fit the integer is
    // undefined. It also catches a finite input whose product overflowed to infinity.
    if (std::fabs(ticks) > kLargestTicks) return std::nullopt;
    return static_cast<std::int64_t>(ticks);
}

int firstAudioStream(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

// FFmpeg keeps a tag's first character in the lowest byte, so the shifts run upwards from 0. A
// zero tag gives an empty string, not four NULs.
std::string fourCharacters(std::uint32_t tag) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) text.push_back(static_cast<char>((tag >> shift) & 0xFF));
    return tag ? text : std::string();
}

// Everything is allocated with FFmpeg's allocator because the format context owns its chapters and
// frees them along with itself.
void addChapter(AVFormatContext* out, const Writer::ChapterSample& sample) {
    auto** grown = static_cast<AVChapter**>(av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*)));
    if (!grown) chapterFailure("Chapter text format ", AVERROR(ENOMEM));
    // Stored at once: the reallocation may have released the old array, and a throw below must not
    // leave the context pointing at it.
    out->chapters = grown;
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) chapterFailure("Chapter block ", AVERROR(ENOMEM));
    chapter->id = static_cast<std::int64_t>(out->nb_chapters) + 1;
    chapter->time_base = kChapterTimeBase;
    chapter->start = sample.start;
    // Only the end given to the muxer is stretched; the sample keeps its own duration. A 1-tick
    // sample at 1,000 ends at 1,045 here.
    chapter->end = sample.start + std::max(sample.duration, kShortestWrittenChapter);
    // The muxer makes the sample from the title: its length, bytes and 'encd' box.
    if (const int rc = av_dict_set(&chapter->metadata, "title", sample.title.c_str(), 0); rc < 0) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        chapterFailure("Chapter bytes ", rc);
    }
    // The count rises only once the chapter is complete, so after a failure above the context
    // never counts a half-built entry.
    out->chapters[out->nb_chapters++] = chapter;
}

// Writes the complete chaptered copy to target and only reads source. On a throw a partial target
// may remain; the caller's TemporaryFolder removes it.
void writeChapteredCopy(const std::vector<Writer::Chapter>& chapters, const fs::path& source, const fs::path& target,
                        std::stop_token stop) {
    ffmpeg::MediaInput input = ffmpeg::openMediaInput(source);
    if (!input) throw notMedia(source);
    AVFormatContext* in = input.get();
    const int audio = firstAudioStream(in);
    if (audio < 0) throw Writer::WriteError::noAudioTrack();
    std::optional<std::int64_t> assetDuration;
    // FFmpeg gives the duration in microseconds, so 20,000,000 becomes 882,000 ticks. When it is
    // unknown the value stays empty and no chapter is cut at the file's end.
    if (in->duration != AV_NOPTS_VALUE && in->duration >= 0)
        assetDuration = av_rescale(in->duration, Writer::kTimescale, AV_TIME_BASE);
    // Only the first audio stream is read at all.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        in->streams[i]->discard = static_cast<int>(i) == audio ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    MuxedOutputFile out;
    const char* muxer = mediaFileTypeTraits(MediaFileType::m4a).muxer;
    if (const int rc = avformat_alloc_output_context2(&out.context, nullptr, muxer, nullptr); rc < 0 || !out.context)
        throw MediaWriteError(clipExportFileName(target.string()) +
                              ": setting up failed: " + ffmpeg::errorText(rc < 0 ? rc : AVERROR(ENOMEM)));
    // No muxer name or vendor is added: the file carries only what it had.
    out.context->flags |= AVFMT_FLAG_BITEXACT;
    const AVStream* from = in->streams[audio];
    // The query answers 1 for yes, 0 for no and a negative value when the muxer cannot tell.
    // Anything but a clear yes is refused before a file is created.
    if (avformat_query_codec(out.context->oformat, from->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
        cannotWrite(Writer::kCannotAddTrackMessage);
    AVStream* to = avformat_new_stream(out.context, nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) cannotWrite(Writer::kCannotAddTrackMessage);
    // A tag from the source's container may be wrong in an M4A; zero lets the muxer pick its own.
    to->codecpar->codec_tag = 0;
    // Only a request: writing the header may change the stream's time base, which is why each
    // packet is rescaled below.
    to->time_base = from->time_base;
    to->disposition = from->disposition | AV_DISPOSITION_DEFAULT;
    av_dict_copy(&to->metadata, from->metadata, 0);
    av_dict_copy(&out.context->metadata, in->metadata, 0);

    // Every chapter is checked and placed before anything is written.
    std::optional<std::int64_t> previousStart;
    for (const auto& chapter : chapters) {
        const auto sample = Writer::makeChapterSample(chapter.title, assetDuration, chapter.start, chapter.duration);
        // The track's samples follow one another; an earlier start cannot be written.
        if (previousStart && sample.start < *previousStart)
            chapterFailure("Chapter sample ", AVERROR(EINVAL));
        // The order is checked in ticks, not seconds, and equal starts pass: 0, 12.5, 12.5 is
        // accepted, while 0, 12.5, 10 throws.
        previousStart = sample.start;
        addChapter(out.context, sample);
    }

    try {
        out.create(target);
    } catch (const MediaWriteError& error) {
        // Keeps the reason but changes the type, so callers see a failure to create the output as
        // WriteError.
        cannotWrite(error.what());
    }
    AVDictionary* options = nullptr;
    // The movie header at the front; the chapters only in the chapter track
    // (the Nero list would cut titles at 255 bytes, inside a character).
    av_dict_set(&options, "movflags", "+faststart+disable_chpl", 0);
    const int started = avformat_write_header(out.context, &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed before
    // the result is looked at, on success and failure alike.
    av_dict_free(&options);
    if (started < 0) cannotWrite(reasonOr(started, Writer::kUnknownMessage));

    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    if (!packet) cannotWrite(reasonOr(AVERROR(ENOMEM), Writer::kCannotWriteMessage));
    for (;;) {
        checkCancellation(stop);
        const int rc = av_read_frame(in, packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) cannotWrite(reasonOr(rc, Writer::kCannotReadMessage));
        // Discarding is a hint to the demuxer, so packets of other streams can still arrive and
        // must be dropped here.
        if (packet->stream_index != audio) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
        packet->stream_index = to->index;
        // The byte position belonged to the source file and means nothing in the copy.
        packet->pos = -1;
        // This call takes over the packet's data and leaves the packet blank, even on error, so
        // the loop needs no unref on this path.
        if (const int written = av_interleaved_write_frame(out.context, packet.get()); written < 0)
            cannotWrite(reasonOr(written, Writer::kCannotWriteMessage));
    }
    if (const int rc = av_write_trailer(out.context); rc < 0) cannotWrite(reasonOr(rc, Writer::kCannotWriteMessage));
    try {
        // Has to follow the trailer, which still writes the movie header; the rename in
        // addChapters comes later still.
        out.sync();
    } catch (const MediaWriteError& error) {
        cannotWrite(error.what());
    }
}

// Removes the temporary folder, whatever happened.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder() { removeTemporaryFile(path); }
};

}  // namespace

std::string AudioChapterWriter::chapterTitle(std::string_view title) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    // ICU's macros index with 32-bit signed offsets, so a longer title is looked at only up to
    // that limit.
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(title.size(), std::numeric_limits<std::int32_t>::max()));
    std::string out;
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c == 0) break;  // the muxer reads the title as a C string
        // U8_NEXT gives a negative value for an ill-formed sequence. The replacement takes three
        // bytes, so the result can be longer than the input.
        if (c < 0) c = 0xFFFD;
        std::uint8_t encoded[U8_MAX_LENGTH];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(encoded, n, c);
        // Stops at the first character that does not fit, even if a later one would: with 65,534
        // bytes written, a three-byte character ends the title there.
        if (out.size() + static_cast<std::size_t>(n) > kMaximumTitleBytes) break;
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    }
    return out;
}

// Worked case: start 12.5 s and duration 8 s give ticks 551,250 and 352,800, ending at 904,050.
// With an asset of 882,000 ticks the end is cut there and the duration becomes 330,750.
AudioChapterWriter::ChapterSample AudioChapterWriter::makeChapterSample(const std::string& title,
                                                                        std::optional<std::int64_t> assetDuration,
                                                                        double start, double duration) {
    const auto first = ticksOf(start);
    const auto length = ticksOf(duration);
    if (!first || !length || *first < 0) chapterFailure("Chapter sample ", AVERROR(EINVAL));
    ChapterSample sample;
    sample.title = chapterTitle(title);
    const auto n = sample.title.size();
    sample.bytes.reserve(n + 14);
    // High byte first: 300 bytes are stored as 1, 44. Two bytes suffice because chapterTitle stops
    // at 65,535.
    sample.bytes.push_back(static_cast<char>((n >> 8) & 0xFF));
    sample.bytes.push_back(static_cast<char>(n & 0xFF));
    sample.bytes += sample.title;
    sample.bytes.append(kEncodingBox, sizeof kEncodingBox);

    // Cannot overflow, since ticksOf keeps both terms within 4.0e15.
    const std::int64_t candidateEnd = *first + *length;
    const std::int64_t end = assetDuration && *assetDuration < candidateEnd ? *assetDuration : candidateEnd;
    sample.start = *first;
    // A chapter that starts at or after the asset's end, or has a zero or negative duration, still
    // gets one tick instead of being refused.
    sample.duration = std::max<std::int64_t>(end - *first, 1);
    return sample;
}

bool AudioChapterWriter::isTemporaryFolderName(std::string_view name) {
    const std::string_view prefix(kTemporaryFolderPrefix);
    if (!name.starts_with(prefix)) return false;
    const auto rest = name.substr(prefix.size());
    const auto uuid = Uuid::parse(rest);
    // Comparing the parsed value's own text with the input accepts only the spelling that
    // addChapters produces, whatever other forms the parser takes.
    return uuid && uuid->string() == rest;
}

void AudioChapterWriter::addChapters(const std::vector<Chapter>& chapters, const fs::path& file, std::stop_token stop,
                                     const TemporaryFolderObserver& beforeCreatingFolder) {
    if (chapters.empty()) return;
    checkCancellation(stop);
    // Beside the file, so that the final rename stays within one directory tree and does not have
    // to move data from a general temporary location.
    const fs::path folder = file.parent_path() / (std::string(kTemporaryFolderPrefix) + Uuid::random().string());
    if (beforeCreatingFolder) beforeCreatingFolder(folder);
    // Open to the owner only. mkdir also fails when the name already exists, so a folder made by
    // someone else is never taken over and later removed.
    if (::mkdir(folder.c_str(), 0700) != 0) throw fileSystemError("the temporary folder cannot be created", folder);
    // Declared only after mkdir succeeded, so its destructor removes nothing this call did not
    // make. After a successful rename just the empty folder is left to remove.
    TemporaryFolder made{folder};
    const fs::path copy = folder / kTemporaryFileName;
    writeChapteredCopy(chapters, file, copy, stop);
    struct stat original {};
    // The mask drops the file type from st_mode and keeps the permission, set-ID and sticky bits.
    // Done before the rename, so the new file never appears under its final name with other
    // permissions.
    if (::stat(file.c_str(), &original) != 0 || ::chmod(copy.c_str(), original.st_mode & 07777) != 0)
        throw fileSystemError("the file's permissions cannot be kept", file);
    // The last point at which cancelling keeps the original; nothing after the rename checks
    // again.
    checkCancellation(stop);
    fs::rename(copy, file);  // the file system's error, as it is
}

AudioChapterWriter::ReadBack AudioChapterWriter::readBack(const fs::path& file) {
    ffmpeg::MediaInput input = ffmpeg::openMediaInput(file);
    if (!input) throw notMedia(file);
    AVFormatContext* in = input.get();
    ReadBack result;
    if (in->duration != AV_NOPTS_VALUE) result.duration = static_cast<double>(in->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* stream = in->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        const char* type = av_get_media_type_string(par->codec_type);
        ReadBack::Stream entry{static_cast<int>(i), type ? type : "unknown", avcodec_get_name(par->codec_id),
                               fourCharacters(par->codec_tag), (stream->disposition & AV_DISPOSITION_DEFAULT) != 0};
        const bool textTrack = entry.tag == "text" || entry.tag == "tx3g";
        // Only the first matching track is taken. The subtitle check keeps ordinary timed-text
        // subtitles, which can bear the same tags, from passing as chapters.
        if (!result.chapterTrack && textTrack && par->codec_type != AVMEDIA_TYPE_SUBTITLE)
            result.chapterTrack = entry.index;
        result.streams.push_back(std::move(entry));
    }
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* chapter = in->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        const double base = av_q2d(chapter->time_base);
        result.chapters.push_back({title ? title->value : "", static_cast<double>(chapter->start) * base,
                                   static_cast<double>(chapter->end) * base});
    }
    if (!result.chapterTrack) return result;
    // Set before the first packet is read, so the demuxer can skip the audio and only the small
    // text samples need loading.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        in->streams[i]->discard = static_cast<int>(i) == *result.chapterTrack ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVRational base = in->streams[*result.chapterTrack]->time_base;
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    if (!packet) throw MediaReadError(clipExportFileName(file.string()) + ": out of memory", AVERROR(ENOMEM));
    for (;;) {
        const int rc = av_read_frame(in, packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) throw MediaReadError(clipExportFileName(file.string()) + ": " + ffmpeg::errorText(rc), rc);
        if (packet->stream_index == *result.chapterTrack)
            result.chapterSamples.push_back({std::string(reinterpret_cast<const char*>(packet->data), packet->size),
                                             static_cast<double>(packet->pts) * av_q2d(base),
                                             static_cast<double>(packet->duration) * av_q2d(base)});
        // Unlike in the copy loop, nothing takes the packet over here, so it is released on each
        // pass, after its bytes were copied into the string.
        av_packet_unref(packet.get());
    }
    return result;
}

}  // namespace tovrin
