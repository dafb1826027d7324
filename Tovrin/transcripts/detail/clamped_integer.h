#pragma once
// Double-to-integer conversions that are defined for every input: converting
// an out-of-range double to an integer is undefined behaviour, and the times
// reaching labels and exports are not always validated.

#include <cmath>
#include <cstdint>
#include <limits>

namespace tovrin::detail {

// The largest double below 2^63; anything at or above 2^63 clamps to INT64_MAX.
inline constexpr double kTwoTo63 = 9223372036854775808.0;

// NaN and values below zero give 0; values at or beyond 2^63 give INT64_MAX.
inline std::int64_t clampedNonNegativeInt64(double value) {
    if (!(value > 0)) return 0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

// Rounded down, then clamped as above.
inline std::int64_t clampedFloorToInt64(double value) { return clampedNonNegativeInt64(std::floor(value)); }

// Rounded to the nearest integer, halves away from zero, then clamped as above.
inline std::int64_t clampedRoundToInt64(double value) { return clampedNonNegativeInt64(std::round(value)); }

}  // namespace tovrin::detail
