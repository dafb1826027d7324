#pragma once
// The decoding side of preview playback. Preparing reads, per segment file,
// only its tracks, picture size and display matrix (no decoding). The
// decoder then plays a plan from any position: pictures at 30 per second
// (frame n at n/30 s) fitted to the canvas or black, and 16-bit stereo
// sound at 48 kHz (silence in gaps and for files without sound), decoded on
// a worker of its own at most half a second ahead of what was taken, every
// read through the shared "media" blocking work. Adapter header: FFmpeg types.
//
//   auto prepared = preparePreviewSource("/m/a.mov");          // throws MediaReadError
//   PreviewDecoder decoder(plan);
//   decoder.seek(0);
//   auto picture = decoder.picture(12);   // nullopt until decoded
//   auto got = decoder.readSound(out, 1024);
//
// picture(), readSound() and seek() may come from any one thread; a read
// or decode failure stops the worker and shows in failure().

#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/preview/preview_timeline.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tovrin {

// Opens the file with the restricted media open and reads its header only.
// Throws MediaReadError.
PreparedPreviewSource preparePreviewSource(const std::string& url);

class PreviewDecoder {
public:
    static constexpr std::int64_t kFramesPerSecond = 30;
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr std::int64_t kSamplesPerTick = kSampleRate / PreviewTime::kTimescale;
    static constexpr std::int64_t kTicksPerFrame = PreviewTime::kTimescale / kFramesPerSecond;

    struct Picture {
        std::int64_t frame = 0;
        SharedFrame image;                  // 4:2:0 at the canvas's size
        std::optional<std::size_t> segment;  // none for black
    };

    // run defaults to the shared "media" blocking work.
    explicit PreviewDecoder(PreviewPlaybackPlan plan, SequentialMergeRenderer::BlockingRun run = {});
    ~PreviewDecoder();
    PreviewDecoder(const PreviewDecoder&) = delete;
    PreviewDecoder& operator=(const PreviewDecoder&) = delete;

    const PreviewPlaybackPlan& plan() const { return m_plan; }
    // Frames in [0, duration) and sample frames of the whole preview.
    std::int64_t frameCount() const { return m_frameCount; }
    std::int64_t sampleCount() const { return m_sampleCount; }

    // Starts decoding from the frame and the sample at seconds.
    void seek(double seconds);
    // The picture of frame n when it has been decoded: the latest decoded
    // one at or before n; earlier ones are dropped. nullopt while the worker
    // is behind.
    std::optional<Picture> picture(std::int64_t frame);
    // Up to frames sample frames of sound into out (2 values each); fewer
    // while the worker is behind, none after the end.
    std::size_t readSound(std::int16_t* out, std::size_t frames);
    // Exactly frames sample frames: what has been decoded, then silence for
    // the rest, whose sound is dropped when it arrives so that the sound
    // stays in time with the clock.
    void readSoundOrSilence(std::int16_t* out, std::size_t frames);
    // Whether all the sound up to the end has been taken.
    bool soundFinished();
    // The read or decode failure that stopped the worker, if any.
    std::exception_ptr failure();
    // Waits, at most bound, until the picture of frame (or, for sound, the
    // sample frames before sample) has been decoded or decoding failed;
    // true when it has been decoded.
    bool waitForPicture(std::int64_t frame, std::chrono::milliseconds bound);
    bool waitForSound(std::int64_t sample, std::chrono::milliseconds bound);

private:
    struct Sources;
    void work(std::stop_token stop);
    void stopWorker();
    bool decodeOnePicture(std::stop_token stop, std::int64_t frame);
    bool decodeOneChunk(std::stop_token stop, std::int64_t sample);

    const PreviewPlaybackPlan m_plan;
    SequentialMergeRenderer::BlockingRun m_run;
    std::int64_t m_frameCount = 0;
    std::int64_t m_sampleCount = 0;
    SharedFrame m_black;
    std::unique_ptr<Sources> m_sources;  // worker only

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_decoded;
    // Guarded by m_mutex.
    std::deque<Picture> m_pictures;
    std::deque<std::int16_t> m_sound;
    std::int64_t m_nextFrame = 0;   // next to decode
    std::int64_t m_nextSample = 0;  // next to decode
    std::int64_t m_takenFrame = 0;
    std::int64_t m_takenSample = 0;
    std::int64_t m_silencedSamples = 0;  // played as silence, dropped on arrival
    std::exception_ptr m_failure;
    std::jthread m_worker;
};

}  // namespace tovrin
