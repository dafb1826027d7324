/*
 * Converts seconds to 1/600 s counts and measures ranges between snapped ends.
 */
#include "Tovrin/composition/media_time.h"

#include <cmath>

namespace tovrin {

std::optional<MediaTime> MediaTime::fromSeconds(double seconds) {
    const double scaled = std::round(seconds * kTimescale);
    // 2^63 is exact in a double; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!std::isfinite(scaled) || scaled < -kLimit || scaled >= kLimit) return std::nullopt;
    return MediaTime{static_cast<std::int64_t>(scaled)};
}

std::optional<double> snappedDurationSeconds(double startSeconds, double endSeconds) {
    const auto start = MediaTime::fromSeconds(startSeconds);
    const auto end = MediaTime::fromSeconds(endSeconds);
    if (!start || !end) return std::nullopt;
    std::int64_t difference = 0;
    // Ends of opposite sign can each fit yet differ by more than 64 bits hold.
    if (__builtin_sub_overflow(end->value, start->value, &difference)) return std::nullopt;
    return MediaTime{difference}.seconds();
}

}  // namespace tovrin
