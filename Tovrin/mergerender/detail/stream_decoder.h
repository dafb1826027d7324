#pragma once
// Decoding one stream of a source asset from a seek point to its end, the
// loop both window readers share.

#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/mergerender/media_source_asset.h"

#include <memory>

namespace tovrin::detail {

class StreamDecoder {
public:
    // Borrows an input of the asset, ignores its other streams and opens a
    // decoder for streamIndex. Throws MediaReadError.
    StreamDecoder(std::shared_ptr<MediaSourceAsset> asset, int streamIndex);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Moves to the keyframe at or before seconds (the first one when none is).
    // Call it before the first next(): a lent input stands wherever its
    // last reader left it.
    void seek(double seconds);
    // The next decoded frame in presentation order, the decoder drained at
    // the end of the file; nullptr at the end. The frame stays valid until
    // the next call. Throws MediaReadError on a read or decode failure.
    AVFrame* next();
    const AVStream* stream() const { return m_input->streams[m_streamIndex]; }
    const AVCodecContext* codec() const { return m_codec.get(); }
    // The frame's presentation time in the stream's time base, or
    // AV_NOPTS_VALUE.
    static std::int64_t presentationTime(const AVFrame* frame);
    // Gives the input back to the asset; the decoder is unusable afterwards.
    void close();

private:
    [[noreturn]] void fail(const char* what, int code) const;

    std::shared_ptr<MediaSourceAsset> m_asset;
    ffmpeg::MediaInput m_input;
    int m_streamIndex = -1;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> m_codec;
    std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> m_packet;
    std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> m_frame;
    bool m_draining = false;
};

}  // namespace tovrin::detail
