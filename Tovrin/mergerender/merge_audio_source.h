#pragma once
// The sound of one window of a file: its first sound track decoded and
// converted to signed 16-bit stereo at 48 kHz, interleaved, starting at the
// window's first sample (what the decoder gives before it is dropped) and
// read in pieces as the output needs them. Adapter header: FFmpeg types.
//
//   MergeAudioSource source(asset, {12.5, 15});      // 2.5 s from 12.5 s
//   auto samples = source.read(4096);                 // 8192 values; fewer once the track ends
//   source.close();
//
// read() and close() may come from different threads: a lock keeps them
// apart, and a closed source reads nothing more.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/media_source_asset.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin {

namespace detail {
class StreamDecoder;
}

class MergeAudioSource {
public:
    static constexpr int kChannels = 2;
    static constexpr int kSampleRate = 48000;

    // The asset must have a sound track. window is lower and upper bound in
    // source seconds, kept at a timescale of 600,000. Throws MediaReadError.
    MergeAudioSource(std::shared_ptr<MediaSourceAsset> asset, ClipRange window);
    ~MergeAudioSource();
    MergeAudioSource(const MergeAudioSource&) = delete;
    MergeAudioSource& operator=(const MergeAudioSource&) = delete;

    // The window's start in 48 kHz sample frames, rounded half away from zero.
    std::int64_t startSample() const { return m_startSample; }

    // Up to frames sample frames (frames × 2 values); fewer, or none, once
    // the track or the window ends. Throws MediaReadError.
    std::vector<std::int16_t> read(int frames);

    // Stops reading; later reads return what is still buffered, then nothing.
    void close();

private:
    struct Chunk {
        std::vector<std::int16_t> samples;
        std::int64_t position = 0;  // first sample frame, 48 kHz
        bool timed = false;
    };
    // One converted buffer of the window, or none at its end.
    bool nextChunk(Chunk& chunk);
    void configureResampler(const AVFrame& frame);

    const std::string m_fileName;
    std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::unique_ptr<detail::StreamDecoder> m_decoder;
    std::unique_ptr<SwrContext, ffmpeg::ResamplerDeleter> m_resampler;
    int m_inRate = 0;
    int m_inFormat = -1;
    AVChannelLayout m_inLayout{};
    std::int64_t m_startSample = 0;
    std::int64_t m_endSample = 0;
    std::int64_t m_nextPosition = 0;
    bool m_flushed = false;
    bool m_finished = false;
    std::vector<std::int16_t> m_buffered;
};

}  // namespace tovrin
