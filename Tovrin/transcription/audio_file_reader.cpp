/*
 * Decodes one audio stream with FFmpeg into planar float samples and serves them by frame number.
 * Decoded frames collect in State's pending buffer: read and seek call decodeMore until it reaches
 * far enough, and appendFrame converts each decoded frame onto its end. Positions come from
 * counting decoded samples from the start of the stream, not from timestamps, so going back means
 * rewinding and decoding again from frame 0. What has been read or skipped is dropped from
 * pending, which keeps memory small in a forward pass.
 */
#include "Tovrin/transcription/audio_file_reader.h"

#include "Tovrin/transcription/detail/ffmpeg_support.h"

#include <algorithm>

namespace tovrin {

struct AudioFileReader::State {
    std::filesystem::path path;
    std::unique_ptr<AVFormatContext, detail::FormatInputDeleter> format;
    std::unique_ptr<AVCodecContext, detail::CodecContextDeleter> codec;
    std::unique_ptr<SwrContext, detail::ResamplerDeleter> resampler;
    // Format and rate of the first decoded frame, for which the resampler was built; -1 and 0
    // until then.
    int resamplerFormat = -1;
    int resamplerRate = 0;
    std::unique_ptr<AVPacket, detail::PacketDeleter> packet;
    std::unique_ptr<AVFrame, detail::FrameDeleter> frame;
    int streamIndex = -1;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t length = 0;

    // Decoded frames not yet handed out; pending.channels[c][0] is frame pendingStart.
    AudioBuffer pending;
    std::int64_t pendingStart = 0;
    std::int64_t position = 0;
    // flushSent means the decoder has been told that no more packets follow; it may still hold
    // delayed frames. decoderDone means those are used up too. Only rewind clears the two.
    bool flushSent = false;
    bool decoderDone = false;

    std::int64_t pendingEnd() const { return pendingStart + pending.frameCount(); }

    // Puts the path in front of the message, so open sets the path before anything that can fail.
    [[noreturn]] void fail(const std::string& what) const {
        throw AudioFileError(path.string() + ": " + what);
    }

    // The layout the resampler is built for: the decoder's own, or the
    // default one of its channel count when the container names none (PCM
    // WAV without a channel mask), so both sides are a complete layout.
    static AVChannelLayout resamplerLayout(const AVChannelLayout& decoded) {
        AVChannelLayout layout{};
        if (decoded.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&layout, &decoded) < 0)
            av_channel_layout_default(&layout, decoded.nb_channels);
        return layout;
    }

    // Converts one decoded frame to planar float and adds it to the end of pending. The resampler
    // is built on the first frame, because the real sample format is taken from decoded data.
    void appendFrame(const AVFrame* decoded) {
        if (decoded->ch_layout.nb_channels != channels) fail("the channel count changes inside the stream");
        if (!resampler) {
            AVChannelLayout layout = resamplerLayout(decoded->ch_layout);
            SwrContext* raw = nullptr;
            // Layout and rate are the same on both sides, so only the sample format changes and
            // frame counts stay exact, which the position counting depends on.
            const int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, decoded->sample_rate, &layout,
                                               static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0,
                                               nullptr);
            av_channel_layout_uninit(&layout);
            if (rc < 0 || !raw || swr_init(raw) < 0) {
                // raw has no owner yet at this point, so it must be freed by hand before fail
                // throws.
                swr_free(&raw);
                fail("the sample format cannot be converted");
            }
            resampler.reset(raw);
            resamplerFormat = decoded->format;
            resamplerRate = decoded->sample_rate;
        }
        // The resampler reads the samples as the first frame laid them out.
        if (decoded->format != resamplerFormat || decoded->sample_rate != resamplerRate)
            fail("the sample format or rate changes inside the stream");
        // This is an upper bound, not the exact count. The channels grow by it first and are cut
        // back to the converted count below, since frameCount() would otherwise include samples
        // that were never written.
        const int capacity = swr_get_out_samples(resampler.get(), decoded->nb_samples);
        if (capacity < 0) fail("the samples cannot be converted: " + detail::ffmpegErrorText(capacity));
        std::vector<float*> planes(static_cast<std::size_t>(channels));
        const std::size_t before = static_cast<std::size_t>(pending.frameCount());
        for (int c = 0; c < channels; ++c) {
            pending.channels[static_cast<std::size_t>(c)].resize(before + static_cast<std::size_t>(capacity));
            // The pointer is taken after the resize, which may move the channel's storage.
            planes[static_cast<std::size_t>(c)] = pending.channels[static_cast<std::size_t>(c)].data() + before;
        }
        const int converted = swr_convert(resampler.get(), reinterpret_cast<std::uint8_t**>(planes.data()), capacity,
                                          const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
        if (converted < 0) fail("the samples cannot be converted");
        for (auto& channel : pending.channels) channel.resize(before + static_cast<std::size_t>(converted));
    }

    // Adds decoded frames to pending; false at the end of the data.
    bool decodeMore() {
        // The usual FFmpeg order: take a finished frame if there is one, and feed another packet
        // only when the decoder asks for input with EAGAIN. One call appends at most one decoded
        // frame.
        while (true) {
            if (decoderDone) return false;
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received >= 0) {
                // Releases the frame also when appendFrame throws.
                struct Unref {
                    AVFrame* frame;
                    ~Unref() { av_frame_unref(frame); }
                } unref{frame.get()};
                appendFrame(frame.get());
                return true;
            }
            if (received == AVERROR_EOF) {
                decoderDone = true;
                return false;
            }
            if (received != AVERROR(EAGAIN)) fail("decoding failed: " + detail::ffmpegErrorText(received));
            if (flushSent) {
                decoderDone = true;
                return false;
            }
            const int readResult = av_read_frame(format.get(), packet.get());
            if (readResult == AVERROR_EOF) {
                // A null packet starts draining, so that the frames the decoder has held back come
                // out before the end is reported.
                avcodec_send_packet(codec.get(), nullptr);
                flushSent = true;
                continue;
            }
            if (readResult < 0) fail("reading failed: " + detail::ffmpegErrorText(readResult));
            // Packets of video, subtitles or other audio streams are dropped.
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) fail("decoding failed: " + detail::ffmpegErrorText(sent));
        }
    }

    // Drops pending frames before frameIndex, but no more than there are. With pendingStart 1000
    // and 1024 frames pending, index 1500 drops 500, index 900 drops none, and index 3000 drops
    // all 1024 and leaves pendingStart at 2024.
    void dropPendingBefore(std::int64_t frameIndex) {
        const auto drop = static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(frameIndex - pendingStart, 0, pending.frameCount()));
        for (auto& channel : pending.channels) channel.erase(channel.begin(), channel.begin() + drop);
        pendingStart += drop;
    }

    // Goes back to the start of the stream, the one place where the frame number is known without
    // decoding.
    void rewind() {
        const int rc = av_seek_frame(format.get(), streamIndex, format->streams[streamIndex]->start_time == AV_NOPTS_VALUE
                                                                     ? 0
                                                                     : format->streams[streamIndex]->start_time,
                                     AVSEEK_FLAG_BACKWARD);
        if (rc < 0) fail("seeking failed: " + detail::ffmpegErrorText(rc));
        // Clears the frames buffered from the old place and ends draining; after end of data the
        // decoder would otherwise accept no more packets. The counters below must be reset along
        // with it.
        avcodec_flush_buffers(codec.get());
        for (auto& channel : pending.channels) channel.clear();
        pendingStart = 0;
        position = 0;
        flushSent = false;
        decoderDone = false;
    }
};

AudioFileReader::AudioFileReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here because the header only declares State, and unique_ptr needs the complete type to
// delete it.
AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& path) {
    detail::routeFFmpegLogging();
    auto state = std::make_unique<State>();
    state->path = path;
    AVFormatContext* rawFormat = nullptr;
    if (const int rc = avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr); rc < 0) {
        state->fail("cannot be opened: " + detail::ffmpegErrorText(rc));
    }
    // Owned from here on, so each later failure closes the input. A failed avformat_open_input has
    // already freed its context.
    state->format.reset(rawFormat);
    if (const int rc = avformat_find_stream_info(rawFormat, nullptr); rc < 0) {
        state->fail("cannot be read: " + detail::ffmpegErrorText(rc));
    }
    const AVCodec* decoder = nullptr;
    state->streamIndex = av_find_best_stream(rawFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->streamIndex < 0 || !decoder) state->fail("has no decodable audio stream");
    const AVStream* stream = rawFormat->streams[state->streamIndex];
    state->codec.reset(avcodec_alloc_context3(decoder));
    if (!state->codec || avcodec_parameters_to_context(state->codec.get(), stream->codecpar) < 0)
        state->fail("the audio decoder cannot be opened");
    // Tells the decoder the unit of the packet timestamps.
    state->codec->pkt_timebase = stream->time_base;
    if (const int rc = avcodec_open2(state->codec.get(), decoder, nullptr); rc < 0)
        state->fail("the audio decoder cannot be opened: " + detail::ffmpegErrorText(rc));
    state->sampleRate = stream->codecpar->sample_rate;
    state->channels = stream->codecpar->ch_layout.nb_channels;
    if (state->sampleRate <= 0 || state->channels <= 0) state->fail("the audio stream has no sample rate or channels");
    // The stream's own duration is preferred, then the container's, which is in microseconds. 2500
    // ticks of 1/1000 s at 44100 Hz give 110250 frames. With neither, length stays 0 and read
    // returns 0 at once.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        state->length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, state->sampleRate});
    } else if (rawFormat->duration != AV_NOPTS_VALUE && rawFormat->duration > 0) {
        state->length = av_rescale_q(rawFormat->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, state->sampleRate});
    }
    // One empty vector per channel must exist before decoding, since appendFrame indexes them and
    // frameCount() looks at the first.
    state->pending.channels.resize(static_cast<std::size_t>(state->channels));
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame) state->fail("out of memory");
    return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(state)));
}

std::int64_t AudioFileReader::lengthFrames() const { return m_state->length; }
double AudioFileReader::sampleRate() const { return m_state->sampleRate; }
int AudioFileReader::channelCount() const { return m_state->channels; }
std::int64_t AudioFileReader::framePosition() const { return m_state->position; }

// Negative frames count as 0. Going forward decodes and throws away what lies between; going back
// before pendingStart starts again from frame 0, so its cost grows with the target's distance from
// the start.
void AudioFileReader::seek(std::int64_t frame) {
    State& s = *m_state;
    frame = std::max<std::int64_t>(frame, 0);
    if (frame < s.pendingStart) s.rewind();
    while (s.pendingEnd() < frame) {
        // All that is pending lies before the target here, so it is dropped before more is decoded
        // and a long seek does not pile up samples.
        s.dropPendingBefore(s.pendingEnd());
        if (!s.decodeMore()) break;
    }
    // Past the decodable data the position still moves; the next read fails there.
    s.dropPendingBefore(frame);
    // The data ended before the target. pending is empty then, and moving its start keeps it in
    // line with position.
    if (s.pendingStart < frame) s.pendingStart = frame;
    s.position = frame;
}

std::int64_t AudioFileReader::read(AudioBuffer& buffer, std::int64_t maxFrames) {
    State& s = *m_state;
    // At length 10000 and position 8192, a request for 4096 gives 1808. A negative maxFrames, or a
    // position at or past the length, gives 0.
    const std::int64_t wanted = std::clamp<std::int64_t>(s.length - s.position, 0, std::max<std::int64_t>(maxFrames, 0));
    buffer.channels.assign(static_cast<std::size_t>(s.channels), {});
    if (wanted == 0) return 0;
    while (s.pendingEnd() < s.position + wanted) {
        // position has not moved yet, so a failed read does not skip anything, and frames already
        // decoded stay pending. The buffer's channels are left empty.
        if (!s.decodeMore()) s.fail("the audio data ends at frame " + std::to_string(s.pendingEnd()));
    }
    // A completed seek or read leaves pendingStart equal to position, which makes this offset 0.
    const auto offset = static_cast<std::ptrdiff_t>(s.position - s.pendingStart);
    for (int c = 0; c < s.channels; ++c) {
        const auto& source = s.pending.channels[static_cast<std::size_t>(c)];
        buffer.channels[static_cast<std::size_t>(c)].assign(source.begin() + offset, source.begin() + offset + wanted);
    }
    s.position += wanted;
    s.dropPendingBefore(s.position);
    return wanted;
}

}  // namespace tovrin
