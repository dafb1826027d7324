#include "Tovrin/momentinterval/moment_interval.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tovrin {
namespace {

const char* describe(MomentIntervalError::Kind kind) {
    switch (kind) {
    case MomentIntervalError::Kind::nonFiniteEndpoint: return "a Moment's start and end must be finite";
    case MomentIntervalError::Kind::negativeStart: return "a Moment cannot start before 0 seconds";
    case MomentIntervalError::Kind::endBeforeStart: return "a Moment cannot end before it starts";
    }
    return "invalid Moment interval";
}

}  // namespace

MomentIntervalError::MomentIntervalError(Kind kind) : std::invalid_argument(describe(kind)), kind(kind) {}

MomentInterval::MomentInterval(double startSeconds, double endSeconds) {
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds))
        throw MomentIntervalError(MomentIntervalError::Kind::nonFiniteEndpoint);
    if (startSeconds < 0) throw MomentIntervalError(MomentIntervalError::Kind::negativeStart);
    if (endSeconds < startSeconds) throw MomentIntervalError(MomentIntervalError::Kind::endBeforeStart);
    m_startSeconds = startSeconds == 0 ? 0.0 : startSeconds;
    m_endSeconds = endSeconds == 0 ? 0.0 : endSeconds;
}

Json encodeMomentInterval(const MomentInterval& interval) {
    return Json{{"startSeconds", interval.startSeconds()}, {"endSeconds", interval.endSeconds()}};
}

MomentInterval decodeMomentInterval(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a Moment interval is not an object");
    const double start = json::requireNumber(value, "startSeconds");
    const double end = json::requireNumber(value, "endSeconds");
    try {
        return MomentInterval(start, end);
    } catch (const MomentIntervalError& error) {
        throw json::DecodingError(error.what());
    }
}

std::string MomentCitation::timestamp(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "00:00";
    const auto total = static_cast<std::int64_t>(seconds);
    const std::int64_t hours = total / 3600, minutes = (total % 3600) / 60, secs = total % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (long long)hours, (long long)minutes, (long long)secs);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", (long long)minutes, (long long)secs);
    return text;
}

}  // namespace tovrin
