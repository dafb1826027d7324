#pragma once
// What a failed playback reports: where it played, and the media library's
// error domain and code. Its failure is the one every player shows for a
// file that would not play.
//
//   PlaybackFailureDiagnostic d{PlaybackFailureDiagnostic::Context::mergeReview, "FFmpeg", -5};
//   d.failure().presentation.message;   // "This video could not be played."
//
// Plain values; any thread.

#include "Tovrin/core/tovrin_failure.h"

#include <cstdint>
#include <string>

namespace tovrin {

struct PlaybackFailureDiagnostic {
    enum class Context { mergeReview = 1, videoViewer, finderGallery, transcriptSearchGallery, momentWatchGallery };

    Context context = Context::videoViewer;
    std::string errorDomain;
    std::int64_t errorCode = 0;

    // playbackFailed in mediaPlayback, with the domain (sanitised like
    // every context string) and code as its native error, and a new
    // correlation id.
    TovrinFailure failure() const;

    friend bool operator==(const PlaybackFailureDiagnostic&, const PlaybackFailureDiagnostic&) = default;
};

}  // namespace tovrin
