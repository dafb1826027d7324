#include "Tovrin/clipexport/worker/audio_chapter_writer.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/media_time.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <filesystem>
#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

constexpr AVRational kChapterTimeBase{1, static_cast<int>(MediaTime::kTimescale)};

struct OutputContext {
    AVFormatContext* context = nullptr;
    ~OutputContext() {
        if (!context) return;
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// Removes the hidden folder and what is in it, whatever happened.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

[[noreturn]] void cannotWrite(const std::string& file, const std::string& detail) {
    throw AudioChapterWriter::WriteError(AudioChapterWriter::WriteError::Case::cannotWrite,
                                         clipExportFileName(file) + ": " + detail);
}

void writeChapteredCopy(const std::vector<AudioChapterWriter::Chapter>& chapters, const std::string& source,
                        const fs::path& target, std::stop_token stop) {
    ffmpeg::MediaInput input = ffmpeg::openMediaInput(source);
    if (!input) cannotWrite(source, "the file could not be opened as media");
    AVFormatContext* in = input.get();
    bool hasAudio = false;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) hasAudio = true;
    if (!hasAudio)
        throw AudioChapterWriter::WriteError(AudioChapterWriter::WriteError::Case::noAudioTrack,
                                             clipExportFileName(source) + " has no sound track.");

    // The same container as the file: the muxer its name asks for.
    const AVOutputFormat* format = av_guess_format(nullptr, source.c_str(), nullptr);
    if (!format) cannotWrite(source, "no writer for its file type");
    OutputContext out;
    if (avformat_alloc_output_context2(&out.context, format, nullptr, target.c_str()) < 0 || !out.context)
        cannotWrite(source, "setting up the copy failed");
    std::vector<int> mapping(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* from = in->streams[i];
        if (avformat_query_codec(format, from->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) continue;
        AVStream* to = avformat_new_stream(out.context, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) cannotWrite(source, "setting up the copy failed");
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        to->disposition = from->disposition;
        av_dict_copy(&to->metadata, from->metadata, 0);
        mapping[i] = to->index;
    }
    av_dict_copy(&out.context->metadata, in->metadata, 0);
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        const auto start = MediaTime::fromSeconds(chapters[c].start);
        const auto end = MediaTime::fromSeconds(chapters[c].start + std::max(0.0, chapters[c].duration));
        if (!start || !end) cannotWrite(source, "a chapter time is not a number");
        AVChapter* chapter = nullptr;
        auto** grown = static_cast<AVChapter**>(av_realloc_array(out.context->chapters, out.context->nb_chapters + 1, sizeof(AVChapter*)));
        if (!grown) cannotWrite(source, "out of memory");
        out.context->chapters = grown;
        chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) cannotWrite(source, "out of memory");
        chapter->id = static_cast<std::int64_t>(c) + 1;
        chapter->time_base = kChapterTimeBase;
        chapter->start = start->value;
        chapter->end = end->value;
        av_dict_set(&chapter->metadata, "title", chapters[c].title.c_str(), 0);
        out.context->chapters[out.context->nb_chapters++] = chapter;
    }
    // A fresh file in our own new folder: nothing to overwrite.
    if (avio_open(&out.context->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) cannotWrite(source, "the copy could not be created");
    if (avformat_write_header(out.context, nullptr) < 0) cannotWrite(source, "writing the copy failed");
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    if (!packet) cannotWrite(source, "out of memory");
    for (;;) {
        checkCancellation(stop);
        const int rc = av_read_frame(in, packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) cannotWrite(source, "reading failed: " + ffmpeg::errorText(rc));
        const int target_index = mapping[packet->stream_index];
        if (target_index < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                             out.context->streams[target_index]->time_base);
        packet->stream_index = target_index;
        packet->pos = -1;
        if (av_interleaved_write_frame(out.context, packet.get()) < 0) cannotWrite(source, "writing the copy failed");
    }
    if (av_write_trailer(out.context) < 0) cannotWrite(source, "finishing the copy failed");
}

}  // namespace

AudioChapterWriter::WriteError::WriteError(Case kind, const std::string& detail) : std::runtime_error(detail), kind(kind) {}

void AudioChapterWriter::write(const std::vector<Chapter>& chapters, const std::string& filePath, std::stop_token stop) {
    if (chapters.empty()) return;
    checkCancellation(stop);
    const fs::path file(filePath);
    ScratchFolder scratch{file.parent_path() / (".tovrin-chapters-" + Uuid::random().string())};
    std::error_code error;
    if (!fs::create_directory(scratch.path, error) || error) cannotWrite(filePath, "the temporary folder could not be created");
    const fs::path copy = scratch.path / file.filename();
    writeChapteredCopy(chapters, filePath, copy, stop);
    checkCancellation(stop);
    fs::rename(copy, file);  // the file manager's error, as it is
}

}  // namespace tovrin
