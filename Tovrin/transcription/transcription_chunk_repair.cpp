/*
 * Finds where decoding fails near the end of an audio file, and copies the frames before that
 * point into a new PCM file. unreadableTail only reads: it seeks to a little before the tail and
 * steps forward in blocks until a read throws. The readableFrameCount it reports is what a caller
 * passes to repair, which decodes from frame 0 and hands each block to PcmCafWriter. The writer
 * must be constructed, fed and finished in that order. Its own failures are AudioFileError, while
 * a source that stops too early is RepairError.
 */
#include "Tovrin/transcription/transcription_chunk_repair.h"

#include "Tovrin/transcription/detail/ffmpeg_support.h"
#include "Tovrin/transcription/transcription_temporary_folder.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovrin::TranscriptionChunkRepair {

RepairError RepairError::unreadableBeforeTail(std::int64_t framePosition) {
    return {Kind::unreadableBeforeTail, framePosition, "the audio cannot be read before its tail"};
}

RepairError RepairError::emptyAudio() {
    return {Kind::emptyAudio, 0, "there is no audio to copy"};
}

std::filesystem::path makeRepairedFileURL(const std::filesystem::path& folder) {
    return TranscriptionTemporaryFolder::makeFileName(folder, kRepairedFilePrefix, kRepairedFileExtension);
}

std::unique_ptr<AudioFileReader> openForReading(const std::filesystem::path& file) {
    return AudioFileReader::open(file);
}

std::optional<UnreadableTail> unreadableTail(const std::filesystem::path& file, double tailSeconds) {
    auto reader = openForReading(file);
    const std::int64_t length = reader->lengthFrames();
    const double rate = reader->sampleRate();
    if (length < 1 || rate <= 0) return std::nullopt;
    // At 16000 Hz with 160000 frames and a 1.0 s tail, tailFrames is 16000 and the probe starts at
    // 160000 - 16000 - 8192 = 135808. The lead-in lets a failure just ahead of the tail show up
    // and be rejected. A file shorter than tail and lead-in is probed from frame 0.
    const auto tailFrames = static_cast<std::int64_t>(tailSeconds * rate);
    AudioBuffer buffer;
    try {
        reader->seek(std::max<std::int64_t>(0, length - tailFrames - kProbeLeadInFrames));
    } catch (const AudioFileError&) {
        // Damage before the probe's start is not a short tail.
        return std::nullopt;
    }
    while (reader->framePosition() < length) {
        const std::int64_t position = reader->framePosition();
        try {
            // A read of no frames before the stated length ends the probe without a result; going
            // on would repeat the same position.
            if (reader->read(buffer, std::min(length - position, kProbeBlockFrames)) == 0) return std::nullopt;
        } catch (const AudioFileError&) {
            // The position is the start of the failing block, so good frames inside that block are
            // given up too. With the numbers above, a failure at 148096 leaves 11904 frames and is
            // accepted, while one at 139904 leaves 20096 and is not. Position 0 is refused because
            // nothing would remain to copy.
            if (position >= 1 && length - position <= tailFrames) return UnreadableTail{length, position, rate};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

// A CAF file of interleaved 16-bit PCM, written packet by packet.
class PcmCafWriter {
public:
    PcmCafWriter(const std::filesystem::path& path, int sampleRate, int channels) : m_channels(channels) {
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "caf", path.c_str()) < 0 || !raw) {
            throw AudioFileError(path.string() + ": the repaired file cannot be made");
        }
        // The member takes the context at once, so a throw further down still frees it.
        m_format.reset(raw);
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream) throw AudioFileError(path.string() + ": the repaired file cannot be made");
        stream->time_base = AVRational{1, sampleRate};
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_PCM_S16LE;
        par->sample_rate = sampleRate;
        av_channel_layout_default(&par->ch_layout, channels);
        par->bits_per_coded_sample = 16;
        par->block_align = 2 * channels;
        par->format = AV_SAMPLE_FMT_S16;
        // The header goes out through pb, so the output has to be open, and the stream's
        // parameters complete, before avformat_write_header.
        if (const int rc = avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) {
            throw AudioFileError(path.string() + ": " + detail::ffmpegErrorText(rc));
        }
        if (const int rc = avformat_write_header(raw, nullptr); rc < 0) {
            throw AudioFileError(path.string() + ": " + detail::ffmpegErrorText(rc));
        }
        m_path = path;
    }

    ~PcmCafWriter() {
        // avformat_free_context does not close pb, so it is closed here, before m_format is
        // destroyed.
        if (m_format && m_format->pb) avio_closep(&m_format->pb);
    }

    void write(const AudioBuffer& buffer) {
        const std::int64_t frames = buffer.frameCount();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * m_channels));
        for (std::int64_t i = 0; i < frames; ++i) {
            for (int c = 0; c < m_channels; ++c) {
                // Without the clamp, a decoded peak above 1.0 would not fit in 16 bits. 1.0
                // becomes 32767 and -1.0 becomes -32767; frame i of channel c lands at i *
                // m_channels + c.
                const float value = std::clamp(buffer.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)], -1.0f, 1.0f);
                samples[static_cast<std::size_t>(i * m_channels + c)] = static_cast<std::int16_t>(std::lrint(value * 32767.0f));
            }
        }
        AVPacket* packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, static_cast<int>(samples.size() * 2)) < 0) {
            av_packet_free(&packet);
            throw AudioFileError(m_path.string() + ": out of memory");
        }
        std::memcpy(packet->data, samples.data(), samples.size() * 2);
        // Stamps count frames, in step with the stream's time base of 1/sampleRate. PCM has no
        // reordering, so both are equal.
        packet->pts = packet->dts = m_written;
        packet->duration = frames;
        packet->stream_index = 0;
        // av_write_frame leaves the packet with its caller, so it is freed before the result is
        // checked and a failure does not leak it.
        const int rc = av_write_frame(m_format.get(), packet);
        av_packet_free(&packet);
        if (rc < 0) throw AudioFileError(m_path.string() + ": " + detail::ffmpegErrorText(rc));
        m_written += frames;
    }

    // Call once, after the last write. The destructor closes the file without a trailer, so a copy
    // abandoned by an exception does not have one.
    void finish() {
        if (const int rc = av_write_trailer(m_format.get()); rc < 0) {
            throw AudioFileError(m_path.string() + ": " + detail::ffmpegErrorText(rc));
        }
    }

private:
    struct OutputDeleter {
        void operator()(AVFormatContext* c) const { avformat_free_context(c); }
    };
    std::unique_ptr<AVFormatContext, OutputDeleter> m_format;
    std::filesystem::path m_path;
    int m_channels;
    std::int64_t m_written = 0;
};

}  // namespace

void repair(const std::filesystem::path& source, std::int64_t frameCount, const std::filesystem::path& destination,
            std::stop_token stop) {
    auto reader = openForReading(source);
    // Checked before the writer exists, so an empty request creates no destination file.
    if (frameCount < 1) throw RepairError::emptyAudio();
    PcmCafWriter writer(destination, static_cast<int>(reader->sampleRate()), reader->channelCount());
    AudioBuffer buffer;
    while (reader->framePosition() < frameCount) {
        // Cancellation is noticed between blocks, at most 32768 frames apart, or about 0.74 s of
        // audio at 44100 Hz.
        checkCancellation(stop);
        const std::int64_t position = reader->framePosition();
        std::int64_t got = 0;
        try {
            // The last block is cut to what is left: 70000 frames are read as 32768, 32768 and
            // 4464.
            got = reader->read(buffer, std::min(frameCount - position, kCopyBlockFrames));
        } catch (const AudioFileError&) {
            throw RepairError::unreadableBeforeTail(position);
        }
        // The source ended before frameCount. Without this throw the position would stay put and
        // the loop would not end.
        if (got == 0) throw RepairError::unreadableBeforeTail(position);
        writer.write(buffer);
    }
    writer.finish();
}

}  // namespace tovrin::TranscriptionChunkRepair
