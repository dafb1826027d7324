#pragma once
// What opening a media file needs to know of it, read from the container
// header through the restricted media open: whether it opens at all, its
// playing time, its tracks, and the stored size and display matrix of its
// first video track with the size they give on screen.
//
//   const MediaOpenFacts facts = readMediaOpenFacts("/media/Talk.mov");
//   if (facts.opened && facts.displayedSize) ...
//
// Opens the file; any thread.

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_asset.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin {

// The rotation and mirroring part of a video track's display matrix, its
// upper-left 2×2 in the row-vector convention it is written in.
struct MediaDisplayTransform {
    double a = 1, b = 0, c = 0, d = 1;
    // The turn it makes, 0, 90, 180 or 270 degrees clockwise on screen
    // (the nearest quarter turn of a matrix that is none).
    int rotationDegrees() const;
    friend bool operator==(const MediaDisplayTransform&, const MediaDisplayTransform&) = default;
};

struct MediaOpenFacts {
    bool opened = false;
    std::optional<double> durationSeconds;
    // In the container's order; empty when the file did not open.
    std::vector<MediaTrack> tracks;
    bool hasVideoTrack = false;
    // The first video track (a cover picture is none): its size as stored,
    // its display matrix, and the size that matrix gives, absolute and
    // truncated; a size is none when a dimension is not finite or comes out 0.
    std::optional<PixelSize> naturalSize;
    MediaDisplayTransform transform;
    std::optional<PixelSize> displayedSize;
    // Frames a second of that track as the container states it (its average
    // rate, else its base rate); none when it states neither.
    std::optional<double> nominalFrameRate;
    // Where that track's pictures end when the file holds less of it than
    // its sample index lists (a file cut short): the time of the last picture
    // stored wholly inside the file, from the track's start. None while the
    // file holds them all, or when the container lists no sample places.
    std::optional<double> videoDataEndSeconds;
    // Where that track's pictures and the sound a player plays (the first
    // audio track marked default, else the first) end on the file's
    // timeline, as the container states them: a track's start plus its
    // length, or the end Matroska writes in its "DURATION" tag. None without
    // such a track or when the container states neither.
    std::optional<double> pictureEndSeconds;
    std::optional<double> soundEndSeconds;
};

MediaOpenFacts readMediaOpenFacts(const std::filesystem::path& file);

}  // namespace tovrin
