/*
 * Encodes raw frames and 16-bit sound and interleaves the packets into one output file. The
 * constructor opens the encoders, adds their streams and writes the header; the append calls then
 * push data through drain, which moves each finished packet to the muxer. Sound first passes
 * through a fifo, because the encoder wants frames of a fixed size while callers bring pieces of
 * any length. m_fifoStart ties the fifo to the timeline, and m_done turns later calls into no-ops
 * once finish has succeeded or cancel has run.
 */
#include "Tovrin/mergerender/media_writer.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/muxed_output_file.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <vector>

namespace tovrin {
namespace {

constexpr int kSampleRate = 48000;
}  // namespace

struct MediaWriter::Output : MuxedOutputFile {};

// The packet and frame are reused for every call. The stream belongs to the output's format
// context, so it must not be used once m_output is reset.
struct MediaWriter::Encoder {
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> codec;
    AVStream* stream = nullptr;
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> frame{av_frame_alloc()};
};

// Asks both the traits table and FFmpeg's muxer. The query can also answer with a negative
// "unknown", so only exactly 1 counts as yes, and a muxer that is not found takes nothing.
void MediaWriter::check(MediaFileType type, bool video, bool audio) {
    const MediaFileTypeTraits& traits = mediaFileTypeTraits(type);
    const AVOutputFormat* format = av_guess_format(traits.muxer, nullptr, nullptr);
    const auto takes = [&](AVCodecID codec) { return format && avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1; };
    if (video && (!traits.takesPicture || !takes(AV_CODEC_ID_H264)))
        throw ClipExportFailure(ClipExportError::unsupportedContainer());
    if (audio && !takes(AV_CODEC_ID_AAC)) throw ClipExportFailure(ClipExportError::unsupportedContainer());
}

void MediaWriter::fail(const char* what, int code) {
    throw MediaWriteError(clipExportFileName(m_path) + ": " + what + " failed: " + ffmpeg::errorText(code), m_path,
                          systemErrorOf(code));
}

MediaWriter::MediaWriter(const std::string& path, MediaFileType type, const Settings& settings)
    : m_path(path), m_output(std::make_unique<Output>()), m_fifo(nullptr, av_audio_fifo_free) {
    check(type, settings.video.has_value(), settings.audio);
    ffmpeg::routeLogToSink();
    const MediaFileTypeTraits& traits = mediaFileTypeTraits(type);
    if (const int rc = avformat_alloc_output_context2(&m_output->context, nullptr, traits.muxer, nullptr); rc < 0) fail("setting up", rc);
    AVFormatContext* out = m_output->context;
    // No muxer name, vendor or creation time: a rendered output carries
    // nothing about the tool or the moment it was made (what clip export's
    // metadata stripping asks of every output).
    out->flags |= AVFMT_FLAG_BITEXACT;
    // Such containers keep the codec setup in the file header instead of in the packets. The
    // encoders must know this before they are opened, as they produce that setup while opening.
    const bool globalHeader = out->oformat->flags & AVFMT_GLOBALHEADER;

    if (settings.video) {
        const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
        if (!x264) fail("finding the H.264 encoder", AVERROR_ENCODER_NOT_FOUND);
        m_video = std::make_unique<Encoder>();
        m_video->codec.reset(avcodec_alloc_context3(x264));
        AVCodecContext* c = m_video->codec.get();
        if (!c || !m_video->packet || !m_video->frame) fail("setting up", AVERROR(ENOMEM));
        c->width = settings.video->width;
        c->height = settings.video->height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so a frame number serves directly as a timestamp.
        c->time_base = {1, 30};
        c->framerate = {30, 1};
        c->bit_rate = settings.video->bitRate;
        c->gop_size = 60;
        c->sample_aspect_ratio = {1, 1};
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", kX264Preset, 0);
        av_dict_set(&options, "profile", "high", 0);
        const int rc = avcodec_open2(c, x264, &options);
        // Freed before the check, since fail throws and would leave the dictionary behind.
        av_dict_free(&options);
        if (rc < 0) fail("opening the H.264 encoder", rc);
    }
    if (settings.audio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) fail("finding the AAC encoder", AVERROR_ENCODER_NOT_FOUND);
        m_audio = std::make_unique<Encoder>();
        m_audio->codec.reset(avcodec_alloc_context3(aac));
        AVCodecContext* c = m_audio->codec.get();
        if (!c || !m_audio->packet || !m_audio->frame) fail("setting up", AVERROR(ENOMEM));
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kSampleRate;
        av_channel_layout_default(&c->ch_layout, 2);
        c->bit_rate = kAudioBitRate;
        c->time_base = {1, kSampleRate};
        if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int rc = avcodec_open2(c, aac, nullptr); rc < 0) fail("opening the AAC encoder", rc);
        // 8192 is only the starting size; the fifo grows when a write needs more room.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 8192));
        if (!m_fifo) fail("setting up", AVERROR(ENOMEM));
    }
    // Video comes first, so it is stream 0 when present and sound takes the next index. Parameters
    // are copied only now because the codec setup data exists only after avcodec_open2.
    for (Encoder* encoder : {m_video.get(), m_audio.get()}) {
        if (!encoder) continue;
        encoder->stream = avformat_new_stream(out, nullptr);
        if (!encoder->stream) fail("setting up", AVERROR(ENOMEM));
        if (const int rc = avcodec_parameters_from_context(encoder->stream->codecpar, encoder->codec.get()); rc < 0)
            fail("setting up", rc);
        // Only a wish: writing the header may replace it, which is why drain rescales every
        // packet.
        encoder->stream->time_base = encoder->codec->time_base;
    }

    // Everything that can refuse the settings has run: only now the file.
    m_output->create(path);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    // Edit lists count in the movie's timescale; at 48,000 both the sound's
    // last sample and every 1/30 s frame end fall exactly on a tick.
    av_dict_set(&options, "movie_timescale", "48000", 0);
    if (traits.brand) av_dict_set(&options, "brand", traits.brand, 0);
    const int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) fail("writing", rc);
}

// Also covers a finish that threw: m_done is still false then, and the file is abandoned.
MediaWriter::~MediaWriter() {
    if (!m_done) cancel();
}

// Sends one frame, or null to flush, then takes every packet that is ready. EAGAIN means the
// encoder wants more input and EOF that a flush is complete. Emptying the encoder each time leaves
// it ready to accept the next frame.
void MediaWriter::drain(Encoder& encoder, const AVFrame* frame) {
    int rc = avcodec_send_frame(encoder.codec.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) fail("encoding", rc);
    for (;;) {
        rc = avcodec_receive_packet(encoder.codec.get(), encoder.packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        if (rc < 0) fail("encoding", rc);
        AVPacket* packet = encoder.packet.get();
        // One tick of 1/30 s, set before rescaling; without it the last frame could end up with no
        // length.
        if (&encoder == m_video.get() && packet->duration <= 0) packet->duration = 1;
        // The last sound packet ends with the last sample given, not with its padding.
        if (&encoder == m_audio.get() && packet->pts != AV_NOPTS_VALUE && packet->pts + packet->duration > m_fifoStart)
            packet->duration = std::max<std::int64_t>(0, m_fifoStart - packet->pts);
        // If the muxer chose 1/15360, frame 3 goes from timestamp 3 to 1536.
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // receive.
        if ((rc = av_interleaved_write_frame(m_output->context, packet)) < 0) fail("writing", rc);
    }
}

void MediaWriter::appendVideo(const AVFrame& frame, std::int64_t frameNumber) {
    if (m_done || !m_video) return;
    AVFrame* f = m_video->frame.get();
    // av_frame_ref needs an empty target, and a call that threw may have left a reference here.
    av_frame_unref(f);
    if (const int rc = av_frame_ref(f, &frame); rc < 0) fail("encoding", rc);
    f->pts = frameNumber;
    // A decoded frame can carry its old picture type, which the encoder would take as an order;
    // clearing it leaves the choice of keyframes to the encoder.
    f->pict_type = AV_PICTURE_TYPE_NONE;
    drain(*m_video, f);
    av_frame_unref(f);
}

void MediaWriter::appendAudio(const std::int16_t* samples, int frames, std::int64_t firstSample) {
    if (m_done || !m_audio || frames <= 0) return;
    // firstSample counts only when the fifo is empty. After 1500 samples from 0 and a frame size
    // of 1024, 476 remain and m_fifoStart is 1024; the next call must begin at 1500, as its
    // samples are simply joined on.
    if (av_audio_fifo_size(m_fifo.get()) == 0) m_fifoStart = firstSample;
    // Interleaved 16-bit to the encoder's planar floats: a plain rescale.
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Maps -32768 to -1.0 and 16384 to 0.5.
        left[static_cast<size_t>(i)] = static_cast<float>(samples[2 * i]) / 32768.0f;
        right[static_cast<size_t>(i)] = static_cast<float>(samples[2 * i + 1]) / 32768.0f;
    }
    void* data[2] = {left.data(), right.data()};
    if (av_audio_fifo_write(m_fifo.get(), data, frames) < frames) fail("buffering the sound", AVERROR(ENOMEM));
    encodeAudioFrames(false);
}

// Encodes whole frames and leaves the remainder for the next append; with all set, the remainder
// goes out too as a last, shorter frame.
void MediaWriter::encodeAudioFrames(bool all) {
    AVCodecContext* c = m_audio->codec.get();
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    const bool shortLast = c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        AVFrame* f = m_audio->frame.get();
        av_frame_unref(f);
        // An encoder that cannot take a short last frame gets a full one: 476 real samples are
        // followed by 548 of silence.
        f->nb_samples = n < frameSize && !shortLast ? frameSize : n;
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = kSampleRate;
        if (int rc = av_channel_layout_copy(&f->ch_layout, &c->ch_layout); rc < 0) fail("encoding", rc);
        // Allocates from the sample count, format and layout, so those three must be set first.
        if (int rc = av_frame_get_buffer(f, 0); rc < 0) fail("encoding", rc);
        if (f->nb_samples > n)
            av_samples_set_silence(f->data, n, f->nb_samples - n, 2, AV_SAMPLE_FMT_FLTP);
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(f->data), n) < n) fail("encoding", AVERROR_BUG);
        f->pts = m_fifoStart;
        // Counts only real samples, not the silence, and moves before drain, which reads
        // m_fifoStart as the end of the sound given so far.
        m_fifoStart += n;
        drain(*m_audio, f);
        av_frame_unref(f);
    }
}

// The order matters: leftover sound goes in before the null frame that ends the encoder, and both
// encoders must be empty before the trailer, after which no packet can be added. m_done is set
// only when the trailer succeeded.
void MediaWriter::finish() {
    if (m_done) return;
    if (m_audio) {
        encodeAudioFrames(true);
        drain(*m_audio, nullptr);
    }
    if (m_video) drain(*m_video, nullptr);
    if (const int rc = av_write_trailer(m_output->context); rc < 0) fail("finishing", rc);
    m_done = true;
    m_output.reset();
}

void MediaWriter::cancel() {
    m_done = true;
    m_output.reset();  // no trailer: the file has no index
    m_video.reset();
    m_audio.reset();
}

}  // namespace tovrin
