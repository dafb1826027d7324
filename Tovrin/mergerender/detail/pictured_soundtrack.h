#pragma once
// The sound of a pictured merge: its windows laid on one output timeline,
// each from its own sample frame on, read in chunks as the writer needs
// them. Windows follow one another, so nothing is mixed: a window plays
// until its range ends or the next window starts, whichever comes first;
// a window whose file ends early, and any space before a window, is
// silence. The sound ends where the last window ends, or at the end given,
// if that comes first.
//
//   PicturedSoundtrack track({{"/m/a.m4a", asset, {2, 5}, 0, 144000}}, 480000);
//   auto chunk = track.next(4096);   // 8192 values from sample frame 0; empty once done
//
// One thread at a time, except close(), which may come from any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/merge_audio_source.h"
#include "Tovrin/mergerender/media_source_asset.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin::detail {

class PicturedSoundtrack {
public:
    struct Window {
        std::string path;
        // The opened file, when the caller kept it; else opened on arrival.
        // Dropped once the window has played.
        std::shared_ptr<MediaSourceAsset> asset;
        ClipRange range;                          // source seconds, already on the 1/600 s grid
        std::int64_t startSample = 0;             // output sample frame of the range's start
        std::int64_t sampleCount = 0;             // the range's length in sample frames
    };

    // Windows in output order.
    PicturedSoundtrack(std::vector<Window> windows, std::int64_t endSample);
    ~PicturedSoundtrack();
    PicturedSoundtrack(const PicturedSoundtrack&) = delete;
    PicturedSoundtrack& operator=(const PicturedSoundtrack&) = delete;

    // Output sample frame of the next chunk.
    std::int64_t position() const { return m_position; }
    // Sample frame at which the sound ends.
    std::int64_t endSample() const { return m_end; }

    // Up to maxFrames interleaved stereo sample frames from position() on;
    // empty once the sound has ended or after close(). Throws MediaReadError.
    std::vector<std::int16_t> next(int maxFrames);

    // Closes the open source; nothing more is read.
    void close();
    bool closed() const;

private:
    // Where window k stops: its range's end, or the next window's start.
    std::int64_t windowEnd(std::size_t k) const;

    std::vector<Window> m_windows;
    std::int64_t m_end = 0;
    std::int64_t m_position = 0;
    std::size_t m_current = 0;
    bool m_exhausted = false;  // the current window's file has no more sound
    mutable std::mutex m_mutex;
    std::unique_ptr<MergeAudioSource> m_source;  // guarded by m_mutex
    bool m_closed = false;                       // guarded by m_mutex
};

}  // namespace tovrin::detail
