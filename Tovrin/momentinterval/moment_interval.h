#pragma once
// A time range of a media file in seconds, and the time-code text that
// Moments and transcript rows show.
//
//   MomentInterval range(12.5, 20);          // throws MomentIntervalError
//   MomentCitation::timestamp(3725)  -> "01:02:05"
//   Json j = encodeMomentInterval(range);   // {"endSeconds":20,"startSeconds":12.5}

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <stdexcept>
#include <string>

namespace tovrin {

struct MomentIntervalError : std::invalid_argument {
    enum class Kind { nonFiniteEndpoint = 1, negativeStart, endBeforeStart };
    explicit MomentIntervalError(Kind kind);
    Kind kind;
};

class MomentInterval {
public:
    // Both ends finite, start at least 0, end not before start; -0 is stored as 0.
    MomentInterval(double startSeconds, double endSeconds);

    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }

    friend bool operator==(const MomentInterval&, const MomentInterval&) = default;

private:
    double m_startSeconds;
    double m_endSeconds;
};

// {"startSeconds": number, "endSeconds": number}, both required. Decoding runs
// the constructor's checks; a missing or mistyped member, or an interval they
// refuse, throws json::DecodingError (the latter with the check's message).
Json encodeMomentInterval(const MomentInterval& interval);
MomentInterval decodeMomentInterval(const Json& value);

struct MomentCitation {
    // "mm:ss" below an hour, "hh:mm:ss" from an hour up; "00:00" for zero,
    // negative or non-finite seconds. Fractions are dropped.
    static std::string timestamp(double seconds);
};

}  // namespace tovrin
