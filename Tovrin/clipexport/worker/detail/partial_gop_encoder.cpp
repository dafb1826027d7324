/*
 * Builds H.264 packets for part of a stream so that they can stand beside packets copied from the
 * same source. The static factory opens the source a second time, rejects what libx264 cannot
 * match, and opens the encoder once just to learn its parameter sets, which it merges into the
 * source's decoder record. Each later run seeks that same input, opens a new decoder and encoder,
 * and pumps packets through both until the end time is reached. Runs share the input's read
 * position and the saved parameter sets, so they must not overlap.
 */
#include "Tovrin/clipexport/worker/detail/partial_gop_encoder.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/clipexport/worker/detail/keyframe_seek.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>
#include <set>

namespace tovrin::detail {
namespace {

// Near-transparent quality: the re-encoded frames stand beside copied ones.
constexpr const char* kQuality = "14";
constexpr const char* kPreset = "fast";
// The same for every run, so every run's parameter sets are the same.
constexpr int kKeyframeInterval = 1000;

// Baseline and constrained baseline share one name. A profile not listed gives null, on which
// create gives up.
const char* x264Profile(int profile) {
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE: return "baseline";
    case FF_PROFILE_H264_MAIN: return "main";
    case FF_PROFILE_H264_HIGH: return "high";
    case FF_PROFILE_H264_HIGH_10: return "high10";
    case FF_PROFILE_H264_HIGH_422: return "high422";
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE: return "high444";
    default: return nullptr;
    }
}

// The codec's format list ends with AV_PIX_FMT_NONE. A codec without a list counts as taking
// nothing.
bool encoderTakes(const AVCodec* codec, int format) {
    if (!codec->pix_fmts) return false;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// A code of 0 means there is no FFmpeg error to quote, so the message ends after what.
[[noreturn]] void failReencode(const std::string& source, const std::string& what, int code = 0) {
    throw MediaReadError(clipExportFileName(source) + ": re-encoding a partial group of pictures failed: " + what +
                             (code ? ": " + ffmpeg::errorText(code) : std::string()),
                         code);
}

}  // namespace

PartialGopEncoder::~PartialGopEncoder() = default;

std::unique_ptr<PartialGopEncoder> PartialGopEncoder::create(const std::string& sourcePath, const AVStream* stream) {
    if (stream->codecpar->codec_id != AV_CODEC_ID_H264 || !stream->codecpar->extradata) return nullptr;
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) return nullptr;
    std::unique_ptr<PartialGopEncoder> encoder(new PartialGopEncoder);
    // Its own input for decoding, probed so that the pixel format, profile and field order are known.
    encoder->m_input = ffmpeg::openMediaInput(sourcePath);
    AVFormatContext* in = encoder->m_input.get();
    if (!in || in->nb_streams <= static_cast<unsigned>(stream->index) || avformat_find_stream_info(in, nullptr) < 0)
        throw MediaReadError(clipExportFileName(sourcePath) + " could not be opened as media.");
    // Discarding the other streams keeps the demuxer from handing over packets that encode would
    // only drop.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != stream->index) in->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* probed = in->streams[stream->index];
    const AVCodecParameters* par = probed->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264 || !par->extradata) return nullptr;
    // An unknown field order is let through; only a stream tagged as interlaced is turned down
    // here.
    if (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE) return nullptr;
    const char* profile = x264Profile(par->profile);
    if (!profile || !encoderTakes(x264, par->format) || par->width <= 0 || par->height <= 0) return nullptr;
    auto config = parseAvcConfig({par->extradata, static_cast<std::size_t>(par->extradata_size)});
    if (!config) return nullptr;
    // x264 numbers its picture parameter set as its sequence parameter set.
    std::set<unsigned> used;
    // An identifier that cannot be read ends the attempt, since the choice below could then
    // collide with it.
    for (const auto& sps : config->sps) {
        const auto id = spsIdentifier(sps);
        if (!id) return nullptr;
        used.insert(*id);
    }
    for (const auto& pps : config->pps) {
        const auto ids = ppsIdentifiers(pps);
        if (!ids) return nullptr;
        used.insert(ids->pps);
    }
    // Sequence parameter set identifiers end at 31 in H.264, and the one number has to be free in
    // both kinds of set. If the source uses 0 and 1, the result is 2; 0 is passed over even when
    // free.
    unsigned identifier = 1;
    while (identifier <= 31 && used.count(identifier)) ++identifier;
    if (identifier > 31) return nullptr;

    encoder->m_source = sourcePath;
    encoder->m_stream = stream->index;
    // Borrowed from m_input, so it stays valid only while that input is open.
    encoder->m_parameters = par;
    encoder->m_timeBase = probed->time_base;
    // The average rate may be unset, in which case the stream's base rate stands in; if neither is
    // positive, create gives up below.
    encoder->m_frameRate = probed->avg_frame_rate.num > 0 ? probed->avg_frame_rate : probed->r_frame_rate;
    encoder->m_profile = profile;
    encoder->m_identifier = identifier;
    encoder->m_lengthSize = config->lengthSize;
    if (encoder->m_frameRate.num <= 0 || encoder->m_frameRate.den <= 0) return nullptr;
    // openEncoder reads the members set above, so it can't be called earlier. This instance
    // encodes nothing and goes away on return; only its parameter sets are kept.
    const auto probe = encoder->openEncoder();
    if (!probe || !probe->extradata) return nullptr;
    encoder->m_ownHeaders.assign(probe->extradata, probe->extradata + probe->extradata_size);
    // The encoder's sets go after the source's, which stay as they are. The identifiers are
    // checked because a set numbered otherwise could replace one that copied frames refer to.
    // Units of other kinds stay out of the record.
    for (const auto unit : annexBUnits(encoder->m_ownHeaders)) {
        const NalUnit nal(unit.begin(), unit.end());
        if (const auto id = spsIdentifier(nal)) {
            if (*id != identifier) return nullptr;
            config->sps.push_back(nal);
        } else if (const auto ids = ppsIdentifiers(nal)) {
            if (ids->pps != identifier || ids->sps != identifier) return nullptr;
            config->pps.push_back(nal);
        }
    }
    auto merged = writeAvcConfig(*config);
    if (!merged) return nullptr;
    encoder->m_extradata = std::move(*merged);
    return encoder;
}

// Called once by create and once by each encode. It works only from members fixed in create, so
// that each run can arrive at the same parameter sets.
std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> PartialGopEncoder::openEncoder() const {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> c(x264 ? avcodec_alloc_context3(x264) : nullptr);
    if (!c) return nullptr;
    const AVCodecParameters* par = m_parameters;
    c->width = par->width;
    c->height = par->height;
    c->pix_fmt = static_cast<AVPixelFormat>(par->format);
    // Sharing the stream's time base lets timestamps pass from decoder to encoder to output
    // without rescaling.
    c->time_base = m_timeBase;
    c->framerate = m_frameRate;
    c->sample_aspect_ratio = par->sample_aspect_ratio;
    c->color_range = par->color_range;
    c->color_primaries = par->color_primaries;
    c->color_trc = par->color_trc;
    c->colorspace = par->color_space;
    c->chroma_sample_location = par->chroma_location;
    if (par->level > 0) c->level = par->level;
    // Without B-frames, packets leave in presentation order; encode relies on this when it uses
    // the presentation time as the decoding time.
    c->max_b_frames = 0;
    c->gop_size = kKeyframeInterval;
    // Puts the parameter sets in extradata, where create and encode look for them, instead of in
    // the packets.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", kPreset, 0);
    av_dict_set(&options, "crf", kQuality, 0);
    av_dict_set(&options, "profile", m_profile, 0);
    av_dict_set(&options, "x264-params", ("sps-id=" + std::to_string(m_identifier)).c_str(), 0);
    const int rc = avcodec_open2(c.get(), x264, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether
    // opening worked or not.
    av_dict_free(&options);
    if (rc < 0) return nullptr;
    return c;
}

std::int64_t PartialGopEncoder::encode(std::int64_t from, std::int64_t to, const std::function<void(AVPacket*)>& write,
                                       std::stop_token stop) {
    AVFormatContext* in = m_input.get();
    // The previous run left the input wherever it stopped, so each run seeks for itself and ranges
    // may come in any order.
    seekBackward(in, m_stream, keyframeSeekTarget(in, m_stream, from, m_source, stop));

    const AVCodec* decoderCodec = avcodec_find_decoder(m_parameters->codec_id);
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> decoder(decoderCodec ? avcodec_alloc_context3(decoderCodec) : nullptr);
    if (!decoder) failReencode(m_source, "no decoder");
    if (const int rc = avcodec_parameters_to_context(decoder.get(), m_parameters); rc < 0) failReencode(m_source, "setting up the decoder", rc);
    decoder->pkt_timebase = m_timeBase;
    if (const int rc = avcodec_open2(decoder.get(), decoderCodec, nullptr); rc < 0) failReencode(m_source, "opening the decoder", rc);
    // A new encoder makes the run's first frame an IDR picture. Its parameter sets must equal,
    // byte for byte, those already in the output's record, or players would decode these packets
    // with the wrong ones.
    const auto encoder = openEncoder();
    if (!encoder || !encoder->extradata ||
        std::vector<std::uint8_t>(encoder->extradata, encoder->extradata + encoder->extradata_size) != m_ownHeaders)
        failReencode(m_source, "the encoder's parameter sets changed");

    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc()), encoded(av_packet_alloc()), prefixed(av_packet_alloc());
    std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> frame(av_frame_alloc());
    if (!packet || !encoded || !prefixed || !frame) failReencode(m_source, "out of memory");
    std::int64_t frames = 0, lastPts = AV_NOPTS_VALUE;

    const auto drainEncoder = [&] {
        while (true) {
            const int rc = avcodec_receive_packet(encoder.get(), encoded.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) failReencode(m_source, "encoding", rc);
            // libx264 separates units with start codes, while the source's packets carry length
            // fields. With 2-byte fields, a unit of more than 65535 bytes cannot be expressed.
            const auto bytes = lengthPrefixed(annexBUnits({encoded->data, static_cast<std::size_t>(encoded->size)}), m_lengthSize);
            if (!bytes) failReencode(m_source, "a NAL unit too long for the source's length fields");
            // The packet is reused and av_new_packet does not free an old buffer, so it is
            // released first. What write receives is therefore valid only during the call unless
            // it takes its own reference.
            av_packet_unref(prefixed.get());
            if (av_new_packet(prefixed.get(), static_cast<int>(bytes->size())) < 0) failReencode(m_source, "out of memory");
            std::memcpy(prefixed->data, bytes->data(), bytes->size());
            prefixed->pts = encoded->pts;
            prefixed->dts = encoded->pts;
            prefixed->duration = encoded->duration;
            prefixed->flags = encoded->flags & AV_PKT_FLAG_KEY;
            av_packet_unref(encoded.get());
            write(prefixed.get());
        }
    };
    const auto drainDecoder = [&] {
        while (true) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) failReencode(m_source, "decoding", rc);
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // The range is half open and times must rise. With from 1000 and to 3000, frames at
            // 500, 1000, 2000, 2000 and 3000 yield two encoded frames, at 1000 and 2000.
            if (pts != AV_NOPTS_VALUE && pts >= from && pts < to && (lastPts == AV_NOPTS_VALUE || pts > lastPts)) {
                if (frame->width != m_parameters->width || frame->height != m_parameters->height || frame->format != m_parameters->format)
                    failReencode(m_source, "the picture changes size or format");
                frame->pts = pts;
                // The decoded frame still carries its source picture type, which libx264 would
                // take as a demand; clearing it leaves the choice to the encoder.
                frame->pict_type = AV_PICTURE_TYPE_NONE;
                lastPts = pts;
                ++frames;
                if (const int sent = avcodec_send_frame(encoder.get(), frame.get()); sent < 0) failReencode(m_source, "encoding", sent);
                drainEncoder();
            }
            av_frame_unref(frame.get());
        }
    };

    bool sawKey = false;
    while (true) {
        checkCancellation(stop);
        const int rc = av_read_frame(in, packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) failReencode(m_source, "reading", rc);
        // Decoding can't start in the middle of a group, so packets before the first key packet
        // are dropped.
        if (packet->stream_index != m_stream || (!sawKey && !(packet->flags & AV_PKT_FLAG_KEY))) {
            av_packet_unref(packet.get());
            continue;
        }
        sawKey = true;
        // Read before the packet is released below. The decoding time decides when to stop because
        // pictures are stored out of display order: with to at 3000, a packet decoded at 2000 but
        // shown at 4000 does not end the loop, as one shown at 2500 may follow.
        const std::int64_t decodeTime = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        int sent = avcodec_send_packet(decoder.get(), packet.get());
        // The decoder takes no more input until its frames are collected, so the same packet is
        // offered again after draining.
        if (sent == AVERROR(EAGAIN)) {
            drainDecoder();
            sent = avcodec_send_packet(decoder.get(), packet.get());
        }
        av_packet_unref(packet.get());
        // A damaged packet is skipped and reading goes on; other errors end the run.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) failReencode(m_source, "decoding", sent);
        drainDecoder();
        // Everything decoded later shows later.
        if (decodeTime != AV_NOPTS_VALUE && decodeTime >= to) break;
    }
    // A null packet releases the frames the decoder held back for reordering. They still go into
    // the encoder, so the encoder is flushed only afterwards.
    avcodec_send_packet(decoder.get(), nullptr);
    drainDecoder();
    avcodec_send_frame(encoder.get(), nullptr);
    drainEncoder();
    return frames;
}

}  // namespace tovrin::detail
