#pragma once
// Which still image is on screen in every frame of a pictured merge (images
// over a soundtrack, 30 frames per second), and the canvas such a merge is
// drawn on.
//
//   auto even = PicturedMergeSchedule::evenlyDistributed(images, 10.0);          // 300 frames shared out
//   auto authored = PicturedMergeSchedule::authored(images, {2, 3}, 4.0);        // 5 s: A 0..<60, B 60..<150
//   authored.imageIndex(59);                                                      // 0
//
// Plain values compared field by field. Pure, allocation-free lookups; any thread.

#include "Tovrin/composition/media_composition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

struct PicturedImageSpan {
    std::string imageURL;
    double start = 0;  // seconds
    double end = 0;

    friend bool operator==(const PicturedImageSpan&, const PicturedImageSpan&) = default;
};

struct PicturedMergeSchedule {
    static constexpr std::int64_t kFramesPerSecond = 30;

    std::vector<std::string> images;
    // Image k shows from frameStarts[k] up to, not including, frameEnds[k].
    std::vector<std::int64_t> frameStarts;
    std::int64_t frameCount = 0;
    std::vector<std::int64_t> frameEnds;
    // Absent for an evenly distributed schedule.
    std::optional<std::vector<PicturedImageSpan>> authoredSpans;
    double durationSeconds = 0;

    // The images share a soundtrack of durationSeconds (0 when negative or
    // not finite) frame by frame; images beyond the frame count are dropped.
    static PicturedMergeSchedule evenlyDistributed(std::vector<std::string> images, double durationSeconds);
    // The images follow one another for their durations (paired in order, as
    // many as the shorter list); the output lasts the longer of the images'
    // total and the soundtrack, and frames after the last image are gaps.
    static PicturedMergeSchedule authored(std::vector<std::string> images, const std::vector<double>& imageDurations,
                                          double soundtrackSeconds);

    // One span per shown image, in order; an even schedule's last span ends at durationSeconds.
    std::vector<PicturedImageSpan> spans() const;
    // Index into images of the image shown at frame, or nullopt for a gap.
    // Where several start at one frame the last wins, so a zero-length image
    // is never shown.
    std::optional<std::size_t> imageIndex(std::int64_t frame) const;

    // ⌈t × 30 − 10⁻⁹⌉, saturated to the 64-bit range (NaN gives 0).
    static std::int64_t frames(double seconds);

    friend bool operator==(const PicturedMergeSchedule&, const PicturedMergeSchedule&) = default;
};

// 1080 × 1920 when more than half of the upright pixel sizes are portrait
// (width < height), else 1920 × 1080 (ties and no images included).
DisplaySize automaticCanvasSize(const std::vector<std::pair<std::int64_t, std::int64_t>>& pixelSizes);

// The canvas of a pictured output: the fixed sizes, or the automatic choice.
DisplaySize picturedCanvasSize(MediaComposition::Canvas canvas,
                               const std::vector<std::pair<std::int64_t, std::int64_t>>& pixelSizes);

}  // namespace tovrin
