#pragma once
// Exact media time: an integer count of 1/600 s, the timescale source ranges
// are snapped to. Clip export and both renderers convert seconds through
// this one helper, so a range snaps to the same frames everywhere.
//
//   MediaTime::fromSeconds(0.5001)->value;       // 300
//   snappedDurationSeconds(0.5, 0.5001);          // 0.0: both ends snap to 300/600
//
// Pure; any thread.

#include <cstdint>
#include <optional>

namespace tovrin {

struct MediaTime {
    static constexpr std::int64_t kTimescale = 600;

    std::int64_t value = 0;

    // round(seconds × 600), halves away from zero; nullopt when seconds is
    // not finite or the count does not fit a signed 64-bit integer.
    static std::optional<MediaTime> fromSeconds(double seconds);
    double seconds() const { return static_cast<double>(value) / kTimescale; }

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
    friend auto operator<=>(const MediaTime&, const MediaTime&) = default;
};

// The length of start..end after both ends are snapped: (end − start) in
// 1/600 s, read back in seconds. A range whose ends snap to one value is 0
// long. nullopt when an end cannot be snapped or the difference overflows.
std::optional<double> snappedDurationSeconds(double startSeconds, double endSeconds);

}  // namespace tovrin
