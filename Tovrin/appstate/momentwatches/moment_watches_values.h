#pragma once
// The values of the Moment Watches' area: the request with which the
// application state opens a media file directly at a time (the file, its
// kind, where to start and whether to play).
//
//   MomentPlaybackSeek seek{"/media/Talk.mov", MediaKind::video, 12.5, true};
//   if (seek.mediaKind == MediaKind::video) video.setPendingSeek({seek.url, seek.seconds, seek.autoplay});
//
// Plain values; any thread.

#include "Tovrin/files/media_kind.h"

#include <filesystem>

namespace tovrin {

struct MomentPlaybackSeek {
    std::filesystem::path url;
    MediaKind mediaKind = MediaKind::video;
    double seconds = 0;
    bool autoplay = false;

    // Every field, the seconds exactly (no tolerance).
    friend bool operator==(const MomentPlaybackSeek&, const MomentPlaybackSeek&) = default;
};

}  // namespace tovrin
