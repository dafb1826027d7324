/*
 * Parses two typed time codes into a range and builds the line of text for it. The summary asks
 * the range function instead of testing the texts itself, and both use one filter for the
 * duration, so a refused duration limits neither the range nor the prompt.
 */
#include "Tovrin/momentinterval/typed_moment_range.h"

#include "Tovrin/timecode/time_code.h"

#include <cmath>

namespace tovrin {

std::optional<double> knownMediaDuration(std::optional<double> duration) {
    if (duration && std::isfinite(*duration) && *duration >= 0) return duration;
    return std::nullopt;
}

std::optional<MomentInterval> typedMomentRange(std::string_view startText, std::string_view endText,
                                               std::optional<double> mediaDuration) {
    const std::optional<double> start = parseTimeCode(startText);
    if (!start) return std::nullopt;
    std::optional<double> end = parseTimeCode(endText);
    if (!end) return std::nullopt;
    if (const std::optional<double> duration = knownMediaDuration(mediaDuration)) {
        // Whole microseconds, so one millisecond past reads the same at 60 s and at 3600 s.
        if (*duration < *end && microsecondsBetween(*end, *duration) < 1000) end = duration;
        // An end still beyond the duration here is at least one whole millisecond past it.
        if (*end > *duration) return std::nullopt;
    }
    // Must follow the snap, which can pull the end below the start: "01:00.0005" typed in both
    // fields with a duration of 60 gives end 60 and start 60.0005, hence none.
    if (*end < *start) return std::nullopt;
    return MomentInterval::ifValid(*start, *end);
}

std::string momentRangeSummary(std::string_view startText, std::string_view endText,
                               std::optional<double> mediaDuration) {
    const std::optional<MomentInterval> range = typedMomentRange(startText, endText, mediaDuration);
    if (!range) {
        std::string prompt = "Enter a start at or before the end";
        if (const std::optional<double> duration = knownMediaDuration(mediaDuration))
            prompt += ", up to " + preciseTimeCode(*duration);
        return prompt;
    }
    const double start = range->startSeconds(), end = range->endSeconds();
    if (start == end) return "Moment at " + preciseTimeCode(start);
    return preciseTimeCode(start) + "\u2013" + preciseTimeCode(end) + " \u00b7 " + preciseTimeCode(end - start);
}

}  // namespace tovrin
