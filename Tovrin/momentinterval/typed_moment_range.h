#pragma once
// The Moment two typed time-code fields describe, and the line shown under
// them; both decide validity the same way, so the text never disagrees with
// the range.
//
//   typedMomentRange("00:02", "01:00.0005", 60.0)  -> [2, 60]   (less than 1 ms past the end snaps to it)
//   typedMomentRange("00:02", "01:00.001", 60.0)   -> none
//   momentRangeSummary("00:02", "00:04.5", 60.0)   -> "00:02–00:04.5 · 00:02.5"
//   momentRangeSummary("00:07", "00:07", {})       -> "Moment at 00:07"
//   momentRangeSummary("x", "00:07", 60.0)         -> "Enter a start at or before the end, up to 01:00"
//
// Pure; any thread.

#include "Tovrin/momentinterval/moment_interval.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The duration when it is a media's length (finite, 0 or more), else none:
// what the two functions below and their callers' messages count as known.
std::optional<double> knownMediaDuration(std::optional<double> duration);

// Both texts read as time codes (parseTimeCode), the start at or before the
// end (equal gives a zero-length Moment) and, with a known media duration,
// the end not past it; an end less than a millisecond past the duration is
// taken as the duration. A duration knownMediaDuration refuses counts as
// unknown. None when any test fails.
std::optional<MomentInterval> typedMomentRange(std::string_view startText, std::string_view endText,
                                               std::optional<double> mediaDuration);

// For a valid pair "start–end · length" (every time a precise time code),
// or "Moment at start" when the two are equal; otherwise the prompt "Enter a
// start at or before the end", with ", up to " and the duration when it is
// known.
std::string momentRangeSummary(std::string_view startText, std::string_view endText,
                               std::optional<double> mediaDuration);

}  // namespace tovrin
