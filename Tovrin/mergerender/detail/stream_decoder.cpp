/*
 * Decodes one stream of an input lent by a source asset. The constructor takes the input and opens
 * the codec, seek() moves demuxer and decoder together, and next() alternates between collecting
 * frames and feeding packets until the decoder is drained. close(), which the destructor also
 * calls, hands the input back; an empty m_input marks the closed state.
 */
#include "Tovrin/mergerender/detail/stream_decoder.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/merge_render_errors.h"

namespace tovrin::detail {

StreamDecoder::StreamDecoder(std::shared_ptr<MediaSourceAsset> asset, int streamIndex)
    : m_asset(std::move(asset)), m_input(m_asset->takeInput()), m_streamIndex(streamIndex) {
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= m_input->nb_streams) fail("opening", AVERROR_STREAM_NOT_FOUND);
    // Set on each stream in both directions, since a lent input may still carry the choice of its
    // last reader.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* s = stream();
    const AVCodec* decoder = avcodec_find_decoder(s->codecpar->codec_id);
    if (!decoder) fail("decoding", AVERROR_DECODER_NOT_FOUND);
    m_codec.reset(avcodec_alloc_context3(decoder));
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_codec || !m_packet || !m_frame) fail("decoding", AVERROR(ENOMEM));
    if (const int rc = avcodec_parameters_to_context(m_codec.get(), s->codecpar); rc < 0) fail("decoding", rc);
    m_codec->pkt_timebase = s->time_base;
    m_codec->thread_count = 0;  // as many as the machine has
    if (const int rc = avcodec_open2(m_codec.get(), decoder, nullptr); rc < 0) fail("decoding", rc);
}

StreamDecoder::~StreamDecoder() {
    close();
}

void StreamDecoder::fail(const char* what, int code) const {
    throw MediaReadError(clipExportFileName(m_asset->path()) + ": " + what + " failed: " + ffmpeg::errorText(code), code);
}

// Seconds go through microseconds into the stream's time base: 1.5 s becomes 1,500,000, then
// 135,000 at 1/90000.
void StreamDecoder::seek(double seconds) {
    const std::int64_t target = av_rescale_q(static_cast<std::int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q,
                                             stream()->time_base);
    // Nothing at or before the target (a time before the first packet, or a
    // picture that starts late): the first keyframe after it, which for a
    // time before the start is the very first packet, priming included.
    if (av_seek_frame(m_input.get(), m_streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_input.get(), m_streamIndex, target, 0);
    // The decoder may still hold frames from the old position. Flushing drops them and also ends a
    // drain, so next() works again after the end of the file was reached.
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
}

AVFrame* StreamDecoder::next() {
    if (!m_input) return nullptr;
    av_frame_unref(m_frame.get());
    for (;;) {
        // Asks for a frame before reading on, because one packet can yield several frames or none.
        int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (rc >= 0) return m_frame.get();
        if (rc == AVERROR_EOF) return nullptr;
        if (rc != AVERROR(EAGAIN)) fail("decoding", rc);
        if (m_draining) return nullptr;
        rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc == AVERROR_EOF) {
            m_draining = true;
            // A null packet starts the drain: the decoder now releases the frames it held back for
            // reordering.
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (rc < 0) fail("reading", rc);
        // Packets of other streams may arrive despite the discard setting, so the index is checked
        // too.
        if (m_packet->stream_index == m_streamIndex) {
            rc = avcodec_send_packet(m_codec.get(), m_packet.get());
            // A damaged packet is skipped, as players do; the next keyframe recovers.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(m_packet.get());
                fail("decoding", rc);
            }
        }
        av_packet_unref(m_packet.get());
    }
}

std::int64_t StreamDecoder::presentationTime(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// The codec is freed before its input leaves. A repeated call finds m_input empty and returns.
void StreamDecoder::close() {
    if (!m_input) return;
    m_codec.reset();
    m_asset->returnInput(std::move(m_input));
}

}  // namespace tovrin::detail
