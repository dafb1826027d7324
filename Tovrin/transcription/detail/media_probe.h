#pragma once
// What the chunked transcription needs to know of a media file before it
// plans windows: whether it has any audio stream, and how long it is.

#include <filesystem>
#include <stop_token>

namespace tovrin::detail {

struct MediaProbe {
    bool hasAudioTrack = false;
    // Seconds, never negative; 0 when no duration can be found.
    double durationSeconds = 0;
};

// A file that cannot be opened or read counts as having no audio track.
// The duration comes from the container header, else from the audio
// stream's header, else from a demux-only pass over the audio packets, so a
// file without a header duration is not taken for an empty one. Throws
// CancellationError once stop is requested.
MediaProbe probeMedia(const std::filesystem::path& media, std::stop_token stop);

}  // namespace tovrin::detail
