#pragma once
// Re-encoding the frames of a partial group of pictures so that they join
// a copied H.264 stream: decoded from the source, then encoded by libx264
// with the source's picture size, pixel format, profile, level, colour and
// aspect tags and time base, without reordering, each run starting with an
// IDR picture, under a parameter set identifier the source does not use.
// The output track's decoder configuration holds the source's parameter
// sets and these, so one sample description serves copied and re-encoded
// frames alike. Adapter header: FFmpeg types.
//
//   auto encoder = PartialGopEncoder::create("/m/talk.mp4", in->streams[video]);
//   if (encoder) encoder->encode(from, to, [&](AVPacket* p) { ... }, stop);   // frames shown in [from, to)
//
// One thread at a time.

#include "Tovrin/clipexport/worker/detail/avc_parameter_sets.h"
#include "Tovrin/files/ffmpeg_media.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

namespace tovrin::detail {

class PartialGopEncoder {
public:
    // nullptr when the source's picture cannot be matched: not H.264 with an
    // avcC record, interlaced, a profile or pixel format libx264 does not
    // write, no free parameter set identifier, or no libx264. Throws
    // MediaReadError when the source cannot be opened again.
    static std::unique_ptr<PartialGopEncoder> create(const std::string& sourcePath, const AVStream* stream);
    ~PartialGopEncoder();
    PartialGopEncoder(const PartialGopEncoder&) = delete;
    PartialGopEncoder& operator=(const PartialGopEncoder&) = delete;

    // The output track's decoder configuration record.
    std::span<const std::uint8_t> extradata() const { return m_extradata; }

    // Decodes the source's frames shown in [from, to) (the stream's time
    // base) and encodes them; write receives each packet in decoding order,
    // its NAL units length-prefixed as the source's are, its presentation
    // time the source frame's and its decoding time equal to it. Returns
    // the number of frames. Throws MediaReadError (reading, decoding or
    // encoding failed), CancellationError.
    std::int64_t encode(std::int64_t from, std::int64_t to, const std::function<void(AVPacket*)>& write, std::stop_token stop);

private:
    PartialGopEncoder() = default;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> openEncoder() const;

    std::string m_source;
    int m_stream = -1;
    const AVCodecParameters* m_parameters = nullptr;  // of m_input's stream, probed
    AVRational m_timeBase{1, 1};
    AVRational m_frameRate{0, 1};
    const char* m_profile = nullptr;
    unsigned m_identifier = 0;
    int m_lengthSize = 4;
    std::vector<std::uint8_t> m_ownHeaders;  // the encoder's parameter sets as it gives them
    std::vector<std::uint8_t> m_extradata;
    ffmpeg::MediaInput m_input;
};

}  // namespace tovrin::detail
