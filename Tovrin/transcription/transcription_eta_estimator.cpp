/*
 * Learns how many media seconds are transcribed per second of processing, and predicts the
 * remaining time as a range. recordSample blends each finished file into realtimeMultiplier;
 * estimate divides the remaining media by a fast and a slow speed around it, or by seed speeds
 * until a first sample exists. Both scale the fixed limits by nominalSpeed, so callers should give
 * both the speed of the same engine. The JSON functions carry the three fields between sessions.
 */
#include "Tovrin/transcription/transcription_eta_estimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

namespace {

// Whole numbers of minutes as 64-bit integers; NaN counts as 0.
std::int64_t clampedMinutes(double minutes) {
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    if (std::isnan(minutes)) return 0;
    // Converting an out-of-range double to an integer is undefined, so the limits are tested
    // first. 2^63 itself is one too large, hence >=, while -2^63 still fits. Infinities are caught
    // here as well.
    if (minutes >= kTwoToThe63) return std::numeric_limits<std::int64_t>::max();
    if (minutes < -kTwoToThe63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(minutes);
}

double scaled(double referenceValue, double nominalSpeed) {
    // For an engine of nominal speed 30, the limits 5 and 200 become 2.5 and 100.
    return referenceValue * nominalSpeed / TranscriptionETAEstimator::kReferenceSpeed;
}

}  // namespace

std::string TranscriptionETAEstimate::displayText() const {
    // The lower bound rounds to the nearest minute and the upper one rounds up: 630 s and 1210 s
    // give "About 11–21 min". The lower count is at least 1, so 20 s and 50 s give "About 1 min".
    const std::int64_t low = clampedMinutes(std::round(lowerBoundSeconds / 60));
    const std::int64_t n = low > 1 ? low : 1;
    const std::int64_t m = clampedMinutes(std::ceil(upperBoundSeconds / 60));
    if (n < m) return "About " + std::to_string(n) + "\u2013" + std::to_string(m) + " min";
    return "About " + std::to_string(n) + " min";
}

Json TranscriptionETAEstimate::toJson() const {
    return {{"lowerBoundSeconds", lowerBoundSeconds},
            {"upperBoundSeconds", upperBoundSeconds},
            {"confidence", rawValue(confidence)}};
}

TranscriptionETAEstimate TranscriptionETAEstimate::fromJson(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("an estimate is not an object");
    return {json::requireNumber(object, "lowerBoundSeconds"), json::requireNumber(object, "upperBoundSeconds"),
            json::decodeEnum(json::require(object, "confidence"), kTranscriptionETAConfidenceNames)};
}

TranscriptionETAEstimator TranscriptionETAEstimator::defaultEstimator(double nominalSpeed) {
    return {0, nominalSpeed, kDefaultSmoothingFactor};
}

std::optional<TranscriptionETAEstimate> TranscriptionETAEstimator::estimate(double mediaSeconds, double completedFraction,
                                                                            double nominalSpeed) const {
    // Written as a negation so that NaN is rejected too.
    if (!(mediaSeconds > 0)) return std::nullopt;
    // A fraction of 0 or less leaves all the media to do, and one above 1 leaves none.
    const double factor = completedFraction <= 0 ? 1 : 1 - std::min(completedFraction, 1.0);
    const double remaining = mediaSeconds * factor;
    const double ceiling = scaled(kFastestSpeed, nominalSpeed);
    const double floor = scaled(kSlowestSpeed, nominalSpeed);
    const double m = realtimeMultiplier;
    double fast = 0;
    double slow = 0;
    TranscriptionETAConfidence confidence;
    if (successfulSampleCount == 0) {
        // At nominal speed 60, an hour of media is first estimated at 3600 / 80 = 45 s to 3600 /
        // 40 = 90 s.
        fast = scaled(kSeedFastSpeed, nominalSpeed);
        slow = scaled(kSeedSlowSpeed, nominalSpeed);
        confidence = TranscriptionETAConfidence::seeded;
    } else {
        const bool learning = successfulSampleCount >= 1 && successfulSampleCount <= 4;
        // The band narrows from the fifth sample on. With a multiplier of 30 after two samples the
        // speeds are 40.5 and 19.5, so 2700 s of media gives about 67 s to 138 s.
        fast = (learning ? 1.35 : 1.2) * m;
        slow = (learning ? 0.65 : 0.8) * m;
        if (fast > ceiling) fast = ceiling;
        if (slow <= floor) slow = floor;
        confidence = learning ? TranscriptionETAConfidence::learning : TranscriptionETAConfidence::measured;
    }
    // The fast speed yields the lower bound of time, the slow one the upper.
    const TranscriptionETAEstimate result{remaining / fast, remaining / slow, confidence};
    // A negative speed gives -0 for nothing remaining: the sign counts.
    auto usable = [](double seconds) { return std::isfinite(seconds) && !std::signbit(seconds); };
    if (!usable(result.lowerBoundSeconds) || !usable(result.upperBoundSeconds)) return std::nullopt;
    return result;
}

void TranscriptionETAEstimator::recordSample(double mediaSeconds, double processingSeconds, double nominalSpeed) {
    if (!(mediaSeconds > 0) || !(processingSeconds > 0)) return;
    double ratio = mediaSeconds / processingSeconds;
    const double floor = scaled(kSlowestSpeed, nominalSpeed);
    const double ceiling = scaled(kFastestSpeed, nominalSpeed);
    // One extreme timing is held to the engine's limits before it can move the average.
    if (ratio <= floor) ratio = floor;
    else if (ratio > ceiling) ratio = ceiling;
    if (successfulSampleCount == 0) {
        // The first measurement replaces the starting multiplier outright instead of being blended
        // with it.
        realtimeMultiplier = ratio;
    } else {
        // The weight is limited to 0.05 through 1 in a local copy, and the stored factor stays as
        // it was. NaN fails the negated test and becomes 0.05.
        double a = smoothingFactor;
        if (a > 1) a = 1;
        else if (!(a > 0.05)) a = 0.05;
        // With weight 0.25, a ratio of 80 moves a multiplier of 40 to 80 * 0.25 + 40 * 0.75 = 50.
        realtimeMultiplier = ratio * a + realtimeMultiplier * (1 - a);
    }
    // The count stops at its top rather than wrapping to a negative, "measured" anyway.
    if (successfulSampleCount < std::numeric_limits<std::int64_t>::max()) ++successfulSampleCount;
}

Json TranscriptionETAEstimator::toJson() const {
    return {{"successfulSampleCount", successfulSampleCount},
            {"realtimeMultiplier", realtimeMultiplier},
            {"smoothingFactor", smoothingFactor}};
}

TranscriptionETAEstimator TranscriptionETAEstimator::fromJson(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("an estimator is not an object");
    return {json::requireInt64(object, "successfulSampleCount"), json::requireNumber(object, "realtimeMultiplier"),
            json::requireNumber(object, "smoothingFactor")};
}

TranscriptionETAEstimator TranscriptionETAEstimator::fromStoredBytes(const std::optional<std::string>& bytes,
                                                                     double nominalSpeed) {
    if (!bytes) return defaultEstimator(nominalSpeed);
    try {
        // Parsing and decoding share one fallback, so a value with one bad field is replaced
        // whole, not partly kept.
        return fromJson(json::parse(*bytes));
    } catch (const std::exception&) {
        return defaultEstimator(nominalSpeed);
    }
}

}  // namespace tovrin
