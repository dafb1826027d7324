#pragma once
// What a failed playback reports: where it played, and the media library's
// error domain and code. Its failure is the one every player shows for a
// file that would not play.
//
//   PlaybackFailureDiagnostic d{PlaybackFailureDiagnostic::Context::mergeReview, "FFmpeg", -5};
//   d.failure().presentation.message;   // "This video could not be played."
//   playbackFailureContext("video-viewer");   // Context::videoViewer; unknown text: none
//
// Plain values; any thread.

#include "Tovrin/core/tovrin_failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct PlaybackFailureDiagnostic {
    enum class Context { mergeReview = 1, videoViewer, browserGallery, transcriptSearchGallery, momentWatchGallery, audioViewer };

    Context context = Context::videoViewer;
    std::string errorDomain;
    std::int64_t errorCode = 0;

    // playbackFailed in mediaPlayback at the prepare stage, with the domain
    // (left out unless it is 1 to 128 letters, digits, '.', '_' or '-') and
    // code as its native error, and a new correlation id. The context is not
    // part of it, except that the audio viewer's failure speaks of an audio
    // file and has no stage (its player is made whole or not at all).
    TovrinFailure failure() const;

    friend bool operator==(const PlaybackFailureDiagnostic&, const PlaybackFailureDiagnostic&) = default;
};

// "merge-review", "video-viewer", "finder-gallery",
// "transcript-search-gallery", "moment-watch-gallery", "audio-viewer".
const char* rawValue(PlaybackFailureDiagnostic::Context context);
// The context of a raw value; none for any other text.
std::optional<PlaybackFailureDiagnostic::Context> playbackFailureContext(std::string_view raw);

}  // namespace tovrin
