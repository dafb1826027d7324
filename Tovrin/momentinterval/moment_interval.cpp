/*
 * Builds, widens, merges, encodes and hashes time ranges in seconds. The throwing constructor
 * holds the range rules, and padding, merging and decoding all build their results through it, so
 * an interval that exists has finite endpoints with 0 <= start <= end. Failures carry a kind, from
 * which the message text is looked up.
 */
#include "Tovrin/momentinterval/moment_interval.h"

#include "Tovrin/files/detail/hash_combine.h"

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

using Kind = MomentIntervalError::Kind;

const char* describe(Kind kind) {
    switch (kind) {
    case Kind::nonFiniteEndpoint: return "Moment interval endpoints must be finite.";
    case Kind::negativeStart: return "A Moment cannot begin before the source media.";
    case Kind::endBeforeStart: return "A Moment cannot end before it begins.";
    case Kind::invalidMediaDuration: return "Media duration must be finite and nonnegative.";
    case Kind::invalidPadding: return "Moment context must be finite and nonnegative.";
    case Kind::invalidTolerance: return "Interval tolerance must be finite and nonnegative.";
    case Kind::invalidMergeGap: return "Moment merge gap must be finite and nonnegative.";
    }
    // Reached only by a value outside the enumerators, so the caller still gets a valid string.
    return "Moment interval endpoints must be finite.";
}

// Finite and not below 0; -0 passes.
bool isNonnegativeLength(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

}  // namespace

MomentIntervalError::MomentIntervalError(Kind kind) : std::invalid_argument(describe(kind)), kind(kind) {}

const char* momentIntervalErrorKindName(Kind kind) {
    switch (kind) {
    case Kind::nonFiniteEndpoint: return "nonFiniteEndpoint";
    case Kind::negativeStart: return "negativeStart";
    case Kind::endBeforeStart: return "endBeforeStart";
    case Kind::invalidMediaDuration: return "invalidMediaDuration";
    case Kind::invalidPadding: return "invalidPadding";
    case Kind::invalidTolerance: return "invalidTolerance";
    case Kind::invalidMergeGap: return "invalidMergeGap";
    }
    return "nonFiniteEndpoint";
}

// Catches only the range error, so the rules stay in the constructor alone.
std::optional<MomentInterval> MomentInterval::ifValid(double startSeconds, double endSeconds) {
    try {
        return MomentInterval(startSeconds, endSeconds);
    } catch (const MomentIntervalError&) {
        return std::nullopt;
    }
}

MomentInterval::MomentInterval(double startSeconds, double endSeconds) {
    // Must come first: every comparison with NaN is false, so NaN would pass the two tests below.
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds)) throw MomentIntervalError(Kind::nonFiniteEndpoint);
    if (startSeconds < 0) throw MomentIntervalError(Kind::negativeStart);
    if (startSeconds > endSeconds) throw MomentIntervalError(Kind::endBeforeStart);
    // Adding 0.0 turns -0 into +0 and leaves every other value alone.
    m_startSeconds = startSeconds + 0.0;
    m_endSeconds = endSeconds + 0.0;
}

MomentInterval MomentInterval::padded(double contextBeforeSeconds, double contextAfterSeconds,
                                      double mediaDurationSeconds) const {
    if (!isNonnegativeLength(contextBeforeSeconds) || !isNonnegativeLength(contextAfterSeconds))
        throw MomentIntervalError(Kind::invalidPadding);
    // For [12.5, 20] padded by 2 and 3 in media of 21 seconds, the start becomes 10.5 and the end
    // 23, which the last line cuts to 21.
    const double before = m_startSeconds - contextBeforeSeconds;
    const double start = before <= 0 ? 0.0 : before;
    const double end = m_endSeconds + contextAfterSeconds;
    if (!std::isfinite(start) || !std::isfinite(end)) throw MomentIntervalError(Kind::nonFiniteEndpoint);
    if (start > end) throw MomentIntervalError(Kind::endBeforeStart);
    if (!isNonnegativeLength(mediaDurationSeconds)) throw MomentIntervalError(Kind::invalidMediaDuration);
    // Both endpoints are clamped, not just the end; otherwise a range past the media's end would
    // have its start after its end and the constructor would throw.
    return MomentInterval(std::min(start, mediaDurationSeconds), std::min(end, mediaDurationSeconds));
}

std::vector<MomentInterval> MomentInterval::merged(std::vector<MomentInterval> intervals, double gapSeconds) {
    if (!isNonnegativeLength(gapSeconds)) throw MomentIntervalError(Kind::invalidMergeGap);
    std::vector<MomentInterval> out;
    if (intervals.empty()) return out;
    // Sorting by start means each interval need only be compared with the current run, since no
    // later one can begin before it.
    std::stable_sort(intervals.begin(), intervals.end());
    MomentInterval run = intervals.front();
    for (auto it = intervals.begin() + 1; it != intervals.end(); ++it) {
        // The gap is measured from the run's end so far, so ranges can chain: with a gap of 0.5,
        // [0, 1], [1.5, 2] and [2.5, 3] become [0, 3].
        if (it->m_startSeconds <= run.m_endSeconds || it->m_startSeconds - run.m_endSeconds <= gapSeconds) {
            // The maximum matters when the run contains the next interval: [0, 10] followed by [2,
            // 3] must still end at 10.
            run = MomentInterval(run.m_startSeconds, std::max(run.m_endSeconds, it->m_endSeconds));
        } else {
            out.push_back(run);
            run = *it;
        }
    }
    // The last run has no successor to push it; the early return for an empty list guarantees
    // there is one.
    out.push_back(run);
    return out;
}

Json encodeMomentInterval(const MomentInterval& interval) {
    return Json{{"startSeconds", interval.startSeconds()}, {"endSeconds", interval.endSeconds()}};
}

MomentInterval decodeMomentInterval(const Json& value) {
    if (!value.is_object())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "a Moment interval is not an object");
    // Read outside the try block, so errors about a missing or mistyped member keep their own
    // location.
    const double start = json::requireNumber(value, "startSeconds");
    const double end = json::requireNumber(value, "endSeconds");
    try {
        return MomentInterval(start, end);
    } catch (const MomentIntervalError& error) {
        throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {std::string("endSeconds")}, error.what());
    }
}

}  // namespace tovrin

// Hashes the same two fields that equality compares, so equal intervals get equal hashes.
std::size_t std::hash<tovrin::MomentInterval>::operator()(const tovrin::MomentInterval& interval) const noexcept {
    // Both endpoints are stored without -0, so the plain double hash keeps +0 and -0 alike.
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, interval.startSeconds());
    tovrin::detail::hashCombine(seed, interval.endSeconds());
    return seed;
}
