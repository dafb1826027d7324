#pragma once
// The learned speed of transcription on this computer and the range of
// remaining time it predicts.
//
//   auto estimator = TranscriptionETAEstimator::defaultEstimator(engine.nominalRealtimeSpeed());
//   estimator.recordSample(600, 150, r);                       // after a successful file
//   if (auto eta = estimator.estimate(3600, 0.25, r)) eta->displayText();   // "About 11–21 min"
//
// Every speed constant is stated for an engine of nominal speed 60 (media
// seconds per wall-clock second) and scaled by r / 60 for the engine in use;
// r is the owner's to give and is never stored. Plain values; no locks.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

enum class TranscriptionETAConfidence { seeded = 1, learning, measured };

inline constexpr json::EnumNames<TranscriptionETAConfidence, 3> kTranscriptionETAConfidenceNames{{
    {TranscriptionETAConfidence::seeded, "seeded"},
    {TranscriptionETAConfidence::learning, "learning"},
    {TranscriptionETAConfidence::measured, "measured"},
}};

inline const char* rawValue(TranscriptionETAConfidence confidence) {
    return json::enumRaw(confidence, kTranscriptionETAConfidenceNames);
}
inline std::optional<TranscriptionETAConfidence> transcriptionETAConfidenceFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kTranscriptionETAConfidenceNames);
}

struct TranscriptionETAEstimate {
    double lowerBoundSeconds = 0;
    double upperBoundSeconds = 0;
    TranscriptionETAConfidence confidence = TranscriptionETAConfidence::seeded;

    friend bool operator==(const TranscriptionETAEstimate&, const TranscriptionETAEstimate&) = default;

    // "About N–M min" or "About N min"; minute counts beyond the 64-bit range are clamped to it.
    std::string displayText() const;

    Json toJson() const;
    // Throws json::DecodingError on a missing or mistyped key or an unknown confidence.
    static TranscriptionETAEstimate fromJson(const Json& object);
};

struct TranscriptionETAEstimator {
    // The engine speed the constants below are stated for.
    static constexpr double kReferenceSpeed = 60;
    static constexpr double kSeedFastSpeed = 80;
    static constexpr double kSeedSlowSpeed = 40;
    static constexpr double kSlowestSpeed = 5;
    static constexpr double kFastestSpeed = 200;
    static constexpr double kDefaultSmoothingFactor = 0.25;
    static constexpr const char* kPreferenceKey = "transcription.etaEstimator.v1";

    std::int64_t successfulSampleCount = 0;
    double realtimeMultiplier = kReferenceSpeed;
    double smoothingFactor = kDefaultSmoothingFactor;

    friend bool operator==(const TranscriptionETAEstimator&, const TranscriptionETAEstimator&) = default;

    // No samples, multiplier r, smoothing 0.25.
    static TranscriptionETAEstimator defaultEstimator(double nominalSpeed);

    // Remaining time for the undone part of mediaSeconds; nothing when there
    // is no media, or when a bound is not a finite, non-negative number
    // (a stored multiplier of 0, negative or not a number).
    std::optional<TranscriptionETAEstimate> estimate(double mediaSeconds, double completedFraction,
                                                     double nominalSpeed) const;
    // Folds in one successful file; a side that is not positive changes nothing.
    void recordSample(double mediaSeconds, double processingSeconds, double nominalSpeed);

    Json toJson() const;
    // Throws json::DecodingError on a missing or mistyped key.
    static TranscriptionETAEstimator fromJson(const Json& object);
    // The stored bytes, or the default estimator when they do not read as one.
    static TranscriptionETAEstimator fromStoredBytes(const std::optional<std::string>& bytes, double nominalSpeed);
};

}  // namespace tovrin
