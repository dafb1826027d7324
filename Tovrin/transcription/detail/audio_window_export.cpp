/*
 * Cuts a time window out of a media file's audio and writes it as AAC into an MP4-family file.
 * Frames pass from the decoder through takeFrame, which trims them to the window and converts
 * them, into a FIFO that drainFifo cuts into encoder-sized pieces for encode to compress and
 * write. run fixes the order: both files open, seek, decode, flush the encoder, write the trailer.
 * The stop token is checked between steps and also interrupts blocking file calls. The counters
 * are not reset, so an object serves one run.
 */
#include "Tovrin/transcription/detail/audio_window_export.h"

#include "Tovrin/transcription/audio_file_reader.h"
#include "Tovrin/transcription/detail/ffmpeg_support.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace tovrin::detail {
namespace {

constexpr int kTimeScale = 600;

// Freeing the context does not close its file handle, so the handle is closed first.
struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

class WindowExport {
public:
    WindowExport(const std::filesystem::path& media, const std::filesystem::path& output, std::stop_token stop)
        : m_media(media), m_output(output), m_stop(std::move(stop)) {}

    void run(double startSeconds, double endSeconds) {
        openInput();
        openOutput();
        // Both ends snap to a grid of 1/600 s before becoming frame numbers. 1.001 s is 600.6
        // steps, rounds to 601, and at 48000 Hz becomes frame 48080.
        const double start = std::round(startSeconds * kTimeScale) / kTimeScale;
        const double end = std::round(endSeconds * kTimeScale) / kTimeScale;
        m_firstFrame = static_cast<std::int64_t>(std::llround(start * m_rate));
        m_endFrame = static_cast<std::int64_t>(std::llround(end * m_rate));
        if (m_firstFrame > 0) {
            const AVStream* stream = m_input->streams[m_streamIndex];
            const std::int64_t ts = av_rescale_q(m_firstFrame, AVRational{1, m_rate}, stream->time_base);
            // A backward seek lands at or before the wanted packet, and takeFrame cuts off the
            // surplus. If it is refused, the start of the stream is tried, which costs more
            // decoding.
            if (av_seek_frame(m_input.get(), m_streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
                av_seek_frame(m_input.get(), m_streamIndex, 0, AVSEEK_FLAG_BACKWARD);
            }
            avcodec_flush_buffers(m_decoder.get());
        }
        decodeAll();
        // Must follow decodeAll, which has emptied the FIFO: once flushed, the encoder takes no
        // more frames.
        flushEncoder();
        checkCancellation(m_stop);
        // The trailer writes the file's index; when a run throws before this, the output cannot be
        // played.
        if (const int rc = av_write_trailer(m_out.get()); rc < 0) fail("writing", rc);
    }

private:
    [[noreturn]] void fail(const char* what, int rc) {
        checkCancellation(m_stop);  // an interrupted call reports cancellation, not an I/O error
        throw AudioFileError(m_media.string() + ": " + what + " failed: " + ffmpegErrorText(rc));
    }

    void openInput() {
        // Allocated beforehand so that the interrupt callback already works while the file is
        // being opened. On failure avformat_open_input frees the context itself, so m_input takes
        // it only after success.
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) throw AudioFileError("out of memory");
        raw->interrupt_callback = {interruptWhenStopped, &m_stop};
        if (const int rc = avformat_open_input(&raw, m_media.c_str(), nullptr, nullptr); rc < 0) fail("opening", rc);
        m_input.reset(raw);
        if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0) fail("reading", rc);
        const AVCodec* decoder = nullptr;
        m_streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        // A file without usable audio gives audioExtractionUnavailable, while I/O and decoding
        // errors give AudioFileError.
        if (m_streamIndex < 0 || !decoder) throw TranscriptionEngineError::audioExtractionUnavailable();
        m_decoder.reset(avcodec_alloc_context3(decoder));
        if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), raw->streams[m_streamIndex]->codecpar) < 0 ||
            avcodec_open2(m_decoder.get(), decoder, nullptr) < 0) {
            throw TranscriptionEngineError::audioExtractionUnavailable();
        }
        m_rate = m_decoder->sample_rate;
        if (m_rate <= 0 || m_decoder->ch_layout.nb_channels <= 0) throw TranscriptionEngineError::audioExtractionUnavailable();
    }

    void openOutput() {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder) throw TranscriptionEngineError::audioExtractionUnavailable();
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "ipod", m_output.c_str()) < 0 || !raw) {
            throw TranscriptionEngineError::audioExtractionUnavailable();
        }
        m_out.reset(raw);
        AVStream* stream = avformat_new_stream(raw, nullptr);
        m_encoder.reset(avcodec_alloc_context3(encoder));
        if (!stream || !m_encoder) throw AudioFileError("out of memory");
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = m_rate;
        AVChannelLayout layout{};
        // At most 8 channels are encoded, in the default layout for their number. A 12-channel
        // source is mixed to 8 by the resampler; stereo stays stereo.
        av_channel_layout_default(&layout, std::min(m_decoder->ch_layout.nb_channels, 8));
        av_channel_layout_copy(&m_encoder->ch_layout, &layout);
        av_channel_layout_uninit(&layout);
        // The rate grows with the channels: mono gets 64000 bit/s, stereo 128000.
        m_encoder->bit_rate = 64000LL * m_encoder->ch_layout.nb_channels;
        m_encoder->time_base = AVRational{1, m_rate};
        // Must be set before the encoder opens, so that it puts its configuration into the stream
        // header, where this container wants it.
        if (raw->oformat->flags & AVFMT_GLOBALHEADER) m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_encoder.get(), encoder, nullptr) < 0 ||
            avcodec_parameters_from_context(stream->codecpar, m_encoder.get()) < 0) {
            throw TranscriptionEngineError::audioExtractionUnavailable();
        }
        stream->time_base = m_encoder->time_base;
        SwrContext* swr = nullptr;
        // The rate is equal on both sides, so only format and channel layout change. takeFrame
        // relies on this when it uses source frame offsets on converted samples.
        if (swr_alloc_set_opts2(&swr, &m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_rate, &m_decoder->ch_layout,
                                m_decoder->sample_fmt, m_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            throw TranscriptionEngineError::audioExtractionUnavailable();
        }
        m_resampler.reset(swr);
        // 4096 is just the starting capacity; the FIFO grows when more is written.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_encoder->ch_layout.nb_channels, 4096));
        if (!m_fifo) throw AudioFileError("out of memory");
        AVIOInterruptCB interrupt{interruptWhenStopped, &m_stop};
        if (const int rc = avio_open2(&raw->pb, m_output.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr); rc < 0) {
            fail("opening the output", rc);
        }
        AVDictionary* options = nullptr;
        // Has the muxer move the index to the front of the file when the trailer is written.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(raw, &options);
        // The muxer leaves options it did not use in the dictionary, so it is freed before the
        // result is checked.
        av_dict_free(&options);
        if (rc < 0) fail("writing", rc);
    }

    void decodeAll() {
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        bool flushed = false;
        // Ends when takeFrame has reached the end of the window or the decoder has nothing left,
        // whichever comes first. In the first case frames still inside the decoder are not needed
        // and are left there.
        while (!m_done) {
            checkCancellation(m_stop);
            int rc = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (rc >= 0) {
                takeFrame(frame.get());
                av_frame_unref(frame.get());
                continue;
            }
            if (rc == AVERROR_EOF) break;
            if (rc != AVERROR(EAGAIN)) fail("decoding", rc);
            if (flushed) break;
            rc = av_read_frame(m_input.get(), packet.get());
            if (rc == AVERROR_EOF) {
                // Starts draining, so that a window reaching the end of the file also gets the
                // decoder's delayed frames.
                avcodec_send_packet(m_decoder.get(), nullptr);
                flushed = true;
                continue;
            }
            if (rc < 0) fail("reading", rc);
            if (packet->stream_index == m_streamIndex) {
                rc = avcodec_send_packet(m_decoder.get(), packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN)) fail("decoding", rc);
            }
            av_packet_unref(packet.get());
        }
        // Encodes the remainder too short for a full encoder frame.
        drainFifo(true);
    }

    void takeFrame(const AVFrame* frame) {
        // Without a timestamp, a frame is taken to follow directly on the one before.
        std::int64_t first = m_nextFrame;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const AVStream* stream = m_input->streams[m_streamIndex];
            std::int64_t ts = frame->best_effort_timestamp;
            // Frame 0 is the stream's first sample, also when its timestamps start later. With a
            // start time of 1024 and a time base of 1/48000, timestamp 3072 is frame 2048 at 48000
            // Hz.
            if (stream->start_time != AV_NOPTS_VALUE) ts -= stream->start_time;
            first = av_rescale_q(ts, stream->time_base, AVRational{1, m_rate});
        }
        m_nextFrame = first + frame->nb_samples;
        // The part of this frame inside the window, as offsets into it. For a window of 48000 to
        // 96000, a 1024-sample frame at 47104 keeps 896 to 1024, and one at 95232 keeps 0 to 768.
        const std::int64_t keepFrom = std::max<std::int64_t>(m_firstFrame - first, 0);
        const std::int64_t keepTo = std::min<std::int64_t>(m_endFrame - first, frame->nb_samples);
        if (first >= m_endFrame) {
            m_done = true;
            return;
        }
        // The frame lies wholly before the window, as happens after a seek that landed early.
        if (keepTo <= keepFrom) return;
        std::vector<float> scratch;
        const int channels = m_encoder->ch_layout.nb_channels;
        const int count = frame->nb_samples;
        // The extra 64 samples are headroom, and the same bound is passed to swr_convert.
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(count) + 64));
        std::vector<std::uint8_t*> out;
        for (auto& p : planes) out.push_back(reinterpret_cast<std::uint8_t*>(p.data()));
        const int converted = swr_convert(m_resampler.get(), out.data(), count + 64,
                                          const_cast<const std::uint8_t**>(frame->extended_data), count);
        if (converted < 0) fail("converting", converted);
        // The offsets are capped at what was really converted, so samples that were not written
        // never reach the FIFO.
        const auto from = static_cast<int>(std::min<std::int64_t>(keepFrom, converted));
        const auto to = static_cast<int>(std::min<std::int64_t>(keepTo, converted));
        if (to <= from) return;
        std::vector<void*> slice;
        for (auto& p : planes) slice.push_back(p.data() + from);
        if (av_audio_fifo_write(m_fifo.get(), slice.data(), to - from) < 0) throw AudioFileError("out of memory");
        // The end of the window lies in this frame, so no further one is decoded.
        if (first + keepTo >= m_endFrame) m_done = true;
        drainFifo(false);
    }

    void drainFifo(bool all) {
        // A frame_size of 0 means the encoder accepts any length; 1024 is used then.
        const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        // With 2500 samples queued and a frame size of 1024, two frames go out and 452 samples
        // wait for more. With all set they go out as a short frame, which the encoder accepts only
        // as the last one.
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = m_rate;
            av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
            // The buffer is sized from nb_samples, format and layout, so those are set before it.
            if (av_frame_get_buffer(frame.get(), 0) < 0) throw AudioFileError("out of memory");
            av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count);
            // Timestamps count encoded samples, so the output starts at 0 wherever the window
            // began.
            frame->pts = m_encodedFrames;
            m_encodedFrames += count;
            encode(frame.get());
        }
    }

    // Sends one frame and writes every packet that is ready. A null frame flushes the encoder, and
    // the loop then runs until AVERROR_EOF instead of EAGAIN.
    void encode(const AVFrame* frame) {
        if (const int rc = avcodec_send_frame(m_encoder.get(), frame); rc < 0) fail("encoding", rc);
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        while (true) {
            const int rc = avcodec_receive_packet(m_encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail("encoding", rc);
            checkCancellation(m_stop);
            packet->stream_index = 0;
            // Writing the header may have changed the stream's time base, so packets are converted
            // from the encoder's.
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_out->streams[0]->time_base);
            if (const int w = av_interleaved_write_frame(m_out.get(), packet.get()); w < 0) fail("writing", w);
        }
    }

    void flushEncoder() { encode(nullptr); }

    std::filesystem::path m_media;
    std::filesystem::path m_output;
    // Both open files hold a pointer to this token for their interrupt callbacks. It is declared
    // before them and so destroyed after them, and the object must not move while they are open.
    std::stop_token m_stop;
    std::unique_ptr<AVFormatContext, FormatInputDeleter> m_input;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_decoder;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_out;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_encoder;
    std::unique_ptr<SwrContext, ResamplerDeleter> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    int m_streamIndex = -1;
    int m_rate = 0;
    // The window in source frames; the end frame is not part of it.
    std::int64_t m_firstFrame = 0;
    std::int64_t m_endFrame = 0;
    std::int64_t m_nextFrame = 0;
    std::int64_t m_encodedFrames = 0;
    bool m_done = false;
};

}  // namespace

void exportAudioWindow(const std::filesystem::path& media, double startSeconds, double endSeconds,
                       const std::filesystem::path& output, std::stop_token stop) {
    routeFFmpegLogging();
    // The exporter is a temporary, so both files are closed before this function returns or
    // throws.
    WindowExport(media, output, std::move(stop)).run(startSeconds, endSeconds);
}

}  // namespace tovrin::detail
