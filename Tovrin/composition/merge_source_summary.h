#pragma once
// What probing a merge source found: its tracks and its upright picture
// size. A composition source keeps one as its capabilities; the summaries
// service that probes files (and caches these) lives with the renderers.

namespace tovrin {

// Width and height in pixels.
struct DisplaySize {
    double width = 0;
    double height = 0;

    friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

struct MergeSourceSummary {
    bool hasVideo = false;
    bool hasAudio = false;
    // The first video track's oriented size; 0 × 0 without a video track.
    DisplaySize displaySize;

    friend bool operator==(const MergeSourceSummary&, const MergeSourceSummary&) = default;
};

}  // namespace tovrin
