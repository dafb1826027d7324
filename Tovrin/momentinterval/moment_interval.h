#pragma once
// A time range of a media file in seconds, checked once when it is made and
// the same everywhere after: a tagged range, a transcript segment, a matched
// passage, a clip. Also the time-code text and the citation of transcript
// rows that Moments and transcript rows show.
//
//   MomentInterval range(12.5, 20);                       // throws MomentIntervalError
//   range.padded(2, 3, 21)                 -> [10.5, 21]
//   MomentInterval::merged({{0, 1}, {1.5, 2}}, 0.5)  -> {[0, 2]}
//   MomentCitation::timestamp(3725)        -> "01:02:05"
//   Json j = encodeMomentInterval(range);  // {"endSeconds":20.0,"startSeconds":12.5}
//
// Plain values and pure functions; any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <optional>
#include <vector>

namespace tovrin {

// what() is the message shown for the case.
struct MomentIntervalError : std::invalid_argument {
    enum class Kind {
        nonFiniteEndpoint = 1,  // "Moment interval endpoints must be finite."
        negativeStart,          // "A Moment cannot begin before the source media."
        endBeforeStart,         // "A Moment cannot end before it begins."
        invalidMediaDuration,   // "Media duration must be finite and nonnegative."
        invalidPadding,         // "Moment context must be finite and nonnegative."
        invalidTolerance,       // "Interval tolerance must be finite and nonnegative." (nothing raises it yet)
        invalidMergeGap,        // "Moment merge gap must be finite and nonnegative."
    };
    explicit MomentIntervalError(Kind kind);
    Kind kind;

    friend bool operator==(const MomentIntervalError& a, const MomentIntervalError& b) { return a.kind == b.kind; }
};

// "nonFiniteEndpoint" ... "invalidMergeGap".
const char* momentIntervalErrorKindName(MomentIntervalError::Kind kind);

class MomentInterval {
public:
    // Tests in this order, the first failing one deciding: an endpoint
    // infinite or not a number (nonFiniteEndpoint), the start below 0
    // (negativeStart; -0 is not below 0), the start after the end
    // (endBeforeStart). A zero-length interval is valid; -0 is stored as 0.
    MomentInterval(double startSeconds, double endSeconds);
    // The interval, or none where the constructor would fail.
    static std::optional<MomentInterval> ifValid(double startSeconds, double endSeconds);

    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }

    // Widened by the context seconds (the start not below 0), then clamped to
    // [0, mediaDurationSeconds]. Fails with invalidPadding for a context that
    // is not finite or below 0, nonFiniteEndpoint when the widened end
    // overflows, invalidMediaDuration for a duration that is not finite or
    // below 0, in that order. An interval at or past the media's end
    // collapses to [duration, duration].
    MomentInterval padded(double contextBeforeSeconds, double contextAfterSeconds, double mediaDurationSeconds) const;

    // Sorted by start then end; overlapping ranges and ranges at most gap
    // seconds apart (inclusive) become one. Fails with invalidMergeGap for a
    // gap that is not finite or below 0, whatever the list holds.
    static std::vector<MomentInterval> merged(std::vector<MomentInterval> intervals, double gapSeconds);

    // Equal when both endpoints are equal; ordered by start, then end.
    friend bool operator==(const MomentInterval&, const MomentInterval&) = default;
    friend auto operator<=>(const MomentInterval&, const MomentInterval&) = default;

private:
    double m_startSeconds;
    double m_endSeconds;
};

// {"startSeconds": number, "endSeconds": number}, both required, other
// members ignored. A missing or mistyped member throws json::DecodingError
// located at it; endpoints the constructor refuses throw dataCorrupted at
// "endSeconds" with the MomentIntervalError message.
Json encodeMomentInterval(const MomentInterval& interval);
MomentInterval decodeMomentInterval(const Json& value);

struct MomentCitation {
    // One selected transcript row.
    struct Row {
        std::int64_t index = 0;  // the segment's position in its transcript
        std::string text;
        double startSeconds = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The rows as quoted paragraphs, one per run of consecutive indices:
    // “text” — title @ time, joined by "\n" with none trailing. A repeated
    // index keeps its first row; row texts are trimmed and joined by a space;
    // a run whose texts are all blank gives no paragraph. The time is that of
    // the run's lowest index. Empty when nothing is quotable.
    static std::string text(std::vector<Row> rows, const std::string& sourceTitle);

    // "mm:ss" below an hour, "hh:mm:ss" from an hour up (hours take as many
    // digits as they need); "00:00" for zero, negative or non-finite seconds.
    // Fractions are dropped, so 3599.9 stays "59:59".
    static std::string timestamp(double seconds);
};

}  // namespace tovrin

// Combines start, then end; +0 and -0 hash alike.
template <>
struct std::hash<tovrin::MomentInterval> {
    std::size_t operator()(const tovrin::MomentInterval& interval) const noexcept;
};
