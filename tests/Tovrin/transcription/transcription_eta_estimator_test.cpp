/*
 * Checks the time range predicted for a transcription, the learning of its speed from finished
 * runs, the text shown for it and its stored form. An estimator holds a sample count, a speed
 * multiplier and a smoothing factor. recordSample changes the first two, and estimate divides the
 * remaining media seconds by a fast and a slow speed to get the lower and upper bound. The engine
 * speed r is passed in with each call and not stored, so the cases run both at a round reference
 * speed and at the engine's nominal one.
 */
#include "Tovrin/transcription/transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;
using Confidence = TranscriptionETAConfidence;

namespace {

// At r = 60 the speed limits are the plain numbers 5 and 200 and the unlearned speeds are 40 and
// 80, so expected values can be worked out by hand. At another r these four numbers scale by r /
// 60.
constexpr double kReference = 60;
const double kEngine = SpeechAnalyzerEngine::kNominalRealtimeSpeed;

// The default smoothing of 0.25 has to equal the one defaultEstimator sets, because several tests
// compare whole estimators built here with default ones.
TranscriptionETAEstimator estimator(std::int64_t count, double multiplier, double smoothing = 0.25) {
    return {count, multiplier, smoothing};
}

// One row of input and expected output. An expected nullopt means that the estimate is refused,
// which differs from a range of 0 to 0 for finished media.
struct EstimateCase {
    TranscriptionETAEstimator estimator;
    double mediaSeconds;
    double completedFraction;
    std::optional<TranscriptionETAEstimate> expected;
};

// The engine speed r applies to the whole table, so rows for different speeds need separate calls.
void expectEstimates(const std::vector<EstimateCase>& cases, double r) {
    for (const auto& c : cases) {
        const auto got = c.estimator.estimate(c.mediaSeconds, c.completedFraction, r);
        // ASSERT leaves the helper at the first mismatch, which keeps the lines below from reading
        // an expected value that is absent. The rows after it are then not checked.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.estimator.realtimeMultiplier << " " << c.mediaSeconds;
        if (!got) continue;
        EXPECT_NEAR(got->lowerBoundSeconds, c.expected->lowerBoundSeconds, 1e-9);
        EXPECT_NEAR(got->upperBoundSeconds, c.expected->upperBoundSeconds, 1e-9);
        EXPECT_EQ(got->confidence, c.expected->confidence);
    }
}

// The count picks the spread. At 0 the speeds are 80 and 40, so 3600 s gives 45 to 90. From 1 to 4
// they are 1.35 and 0.65 times the multiplier: 1350 / 135 = 10 and 1350 / 65. From 5 on they are
// 1.2 and 0.8 times: half of 3600 s is 1800, giving 1800 / 120 = 15 and 1800 / 80 = 22.5. A
// completed fraction is held to 0 to 1, so -1 counts as 0 and 1.5 leaves nothing to do.
TEST(TranscriptionETAEstimatorTest, EstimatesAtTheReferenceSpeed) {
    const auto seeded = TranscriptionETAEstimator::defaultEstimator(kReference);
    EXPECT_EQ(seeded, estimator(0, 60));
    expectEstimates({
                        {seeded, 3600, 0, TranscriptionETAEstimate{45, 90, Confidence::seeded}},
                        {seeded, 3600, -1, TranscriptionETAEstimate{45, 90, Confidence::seeded}},
                        {seeded, 3600, 1.5, TranscriptionETAEstimate{0, 0, Confidence::seeded}},
                        {seeded, 0, 0, std::nullopt},
                        {seeded, std::nan(""), 0, std::nullopt},
                        {estimator(4, 100), 1350, 0, TranscriptionETAEstimate{10, 1350 / 65.0, Confidence::learning}},
                        {estimator(5, 100), 3600, 0.5, TranscriptionETAEstimate{15, 22.5, Confidence::measured}},
                        // Both speeds are capped: 1.2 × 200 → 200, 0.8 × 200 = 160.
                        {estimator(5, 200), 3200, 0, TranscriptionETAEstimate{16, 20, Confidence::measured}},
                        // The slow speed never drops below 5.
                        {estimator(2, 4), 100, 0, TranscriptionETAEstimate{100 / 5.4, 20, Confidence::learning}},
                        // A negative count read from storage counts as measured.
                        {estimator(-3, 100), 960, 0, TranscriptionETAEstimate{8, 12, Confidence::measured}},
                    },
                    kReference);
}

TEST(TranscriptionETAEstimatorTest, EstimatesScaleWithTheEngineSpeed) {
    // Factor that carries the reference limits over to the engine's speed: the 80, 40, 200 and 5
    // of the first test become 80k, 40k, 200k and 5k.
    const double k = kEngine / kReference;
    const auto seeded = TranscriptionETAEstimator::defaultEstimator(kEngine);
    // The default multiplier is the engine speed itself, so a first estimate depends on r and not
    // on a fixed constant.
    EXPECT_EQ(seeded.realtimeMultiplier, kEngine);
    expectEstimates({
                        {seeded, 3600, 0, TranscriptionETAEstimate{3600 / (80 * k), 3600 / (40 * k), Confidence::seeded}},
                        {estimator(5, kEngine), 600, 0,
                         TranscriptionETAEstimate{600 / (1.2 * kEngine), 600 / (0.8 * kEngine), Confidence::measured}},
                        // The floor and the ceiling move with the engine.
                        {estimator(1, kEngine * 10), 600, 0,
                         TranscriptionETAEstimate{600 / (200 * k), 600 / (6.5 * kEngine), Confidence::learning}},
                        {estimator(1, kEngine / 100), 600, 0,
                         TranscriptionETAEstimate{600 / (1.35 * kEngine / 100), 600 / (5 * k), Confidence::learning}},
                    },
                    kEngine);
    // An hour of media on the default estimator reads as roughly the engine's hour.
    const auto text = seeded.estimate(3600, 0, kEngine)->displayText();
    EXPECT_EQ(text, TranscriptionETAEstimate({3600 / (80 * k), 3600 / (40 * k), Confidence::seeded}).displayText());
}

// A multiplier of 0 with one sample makes the fast side 3600 / 0, which is infinite, and -10 makes
// it negative. Either gives nullopt instead of a range that could not be shown.
TEST(TranscriptionETAEstimatorTest, NonFiniteOrNegativeBoundsGiveNoEstimate) {
    for (double r : {kReference, kEngine}) {
        for (double m : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
            // Counts 1 and 5 cover the learning and the measured spread, both of which use the
            // multiplier.
            for (std::int64_t count : {1, 5}) {
                EXPECT_EQ(estimator(count, m).estimate(3600, 0, r), std::nullopt) << m << " " << count;
            }
        }
        // The multiplier is not used before the first sample.
        EXPECT_TRUE(estimator(0, 0).estimate(3600, 0, r).has_value());
        // A media duration far beyond any file still gives a finite estimate and a text.
        const auto huge = estimator(5, 100).estimate(1e300, 0, r);
        // Needed before the dereference below. 1e300 seconds is absurd but finite, so it must not
        // be refused as infinity is.
        ASSERT_TRUE(huge.has_value());
        // The minutes no longer fit a 64-bit integer, so the text stops at the largest one instead
        // of overflowing in the conversion.
        EXPECT_EQ(huge->displayText(), "About 9223372036854775807 min");
        EXPECT_EQ(estimator(5, 100).estimate(std::numeric_limits<double>::infinity(), 0, r), std::nullopt);
    }
}

// A sample's speed is media / processing, held to the limits: 1000 / 2 = 500 becomes 200 and 10 /
// 5 = 2 becomes 5. The first sample replaces the multiplier. Later ones are blended in, so 100 on
// top of 60 gives 0.25 × 100 + 0.75 × 60 = 70. Zero or NaN seconds leave the estimator unchanged,
// its count included.
TEST(TranscriptionETAEstimatorTest, SamplesAtBothSpeeds) {
    struct Case {
        double r;
        TranscriptionETAEstimator before;
        double media;
        double processing;
        TranscriptionETAEstimator after;
    } cases[] = {
        {kReference, estimator(0, 60), 600, 10, estimator(1, 60)},
        {kReference, estimator(1, 60), 1000, 10, estimator(2, 70)},
        {kReference, estimator(0, 60), 1000, 2, estimator(1, 200)},
        {kReference, estimator(0, 60), 10, 5, estimator(1, 5)},
        {kReference, estimator(1, 60, 0), 1000, 10, estimator(2, 0.05 * 100 + 0.95 * 60, 0)},
        {kReference, estimator(1, 60, 3), 1000, 10, estimator(2, 100, 3)},
        {kReference, estimator(3, 60), 0, 10, estimator(3, 60)},
        {kReference, estimator(3, 60), 600, 0, estimator(3, 60)},
        {kReference, estimator(3, 60), 600, std::nan(""), estimator(3, 60)},
        // At the engine's speed the clamp is [5, 200] × r / 60.
        {kEngine, estimator(0, kEngine), 1000, 2, estimator(1, 200 * kEngine / 60)},
        {kEngine, estimator(0, kEngine), 10, 100, estimator(1, 5 * kEngine / 60)},
        {kEngine, estimator(1, kEngine), 300, 100, estimator(2, 0.25 * 3 + 0.75 * kEngine)},
        // The count stops at its top.
        {kReference, estimator(std::numeric_limits<std::int64_t>::max(), 60), 600, 10,
         estimator(std::numeric_limits<std::int64_t>::max(), 60)},
    };
    for (const auto& c : cases) {
        // recordSample changes the estimator in place, so it works on a copy and the table row
        // stays as written.
        auto e = c.before;
        e.recordSample(c.media, c.processing, c.r);
        EXPECT_EQ(e.successfulSampleCount, c.after.successfulSampleCount) << c.media << "/" << c.processing;
        EXPECT_NEAR(e.realtimeMultiplier, c.after.realtimeMultiplier, 1e-9) << c.media << "/" << c.processing;
        // A factor out of range is limited during blending but stored as it was. With 0 the weight
        // is 0.05, so 100 on top of 60 gives 62, and with 3 the weight is 1, so the new speed wins
        // outright.
        EXPECT_EQ(e.smoothingFactor, c.after.smoothingFactor);
    }
    auto first = TranscriptionETAEstimator::defaultEstimator(kReference);
    first.recordSample(600, 10, kReference);
    // A single recorded sample is enough to leave the seeded confidence.
    EXPECT_EQ(first.estimate(600, 0, kReference)->confidence, Confidence::learning);
}

// Each bound is rounded to whole minutes with halves going up, and is at least 1. 45 and 90 s are
// 0.75 and 1.5 min, shown as 1–2, while 89 and 91 s fall on either side of 1.5. Bounds that round
// to the same minute are shown as one number, so 7.5 and 15 s read as 1. Infinity gives the
// largest 64-bit integer and NaN gives 1.
TEST(TranscriptionETAEstimateTest, DisplayTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double low, high;
        const char* text;
    } cases[] = {
        {45, 90, "About 1\u20132 min"},        {7.5, 15, "About 1 min"},       {150, 150, "About 3 min"},
        {600, 1260, "About 10\u201321 min"},   {0, 0, "About 1 min"},          {89, 91, "About 1\u20132 min"},
        {inf, inf, "About 9223372036854775807 min"}, {std::nan(""), 60, "About 1 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((TranscriptionETAEstimate{c.low, c.high, Confidence::measured}.displayText()), c.text) << c.low;
    }
}

TEST(TranscriptionETAEstimatorTest, JsonFormsAndStoredBytes) {
    const auto e = estimator(3, 72.5, 0.4);
    EXPECT_EQ(e.toJson(), Json::parse(R"({"successfulSampleCount":3,"realtimeMultiplier":72.5,"smoothingFactor":0.4})"));
    EXPECT_EQ(TranscriptionETAEstimator::fromJson(e.toJson()), e);
    const TranscriptionETAEstimate estimate{1.5, 3, Confidence::learning};
    EXPECT_EQ(estimate.toJson(), Json::parse(R"({"lowerBoundSeconds":1.5,"upperBoundSeconds":3,"confidence":"learning"})"));
    EXPECT_EQ(TranscriptionETAEstimate::fromJson(estimate.toJson()), estimate);

    // One fault per entry: a missing field, a fractional count, a multiplier of the wrong type,
    // and an array in place of the object.
    for (const char* bad : {R"({"successfulSampleCount":3,"realtimeMultiplier":72.5})",
                            R"({"successfulSampleCount":1.5,"realtimeMultiplier":72.5,"smoothingFactor":0.4})",
                            R"({"successfulSampleCount":3,"realtimeMultiplier":"fast","smoothingFactor":0.4})", "[]"}) {
        // The same text is read in two ways. fromJson is strict and throws, while fromStoredBytes
        // falls back to the default for the given speed, so a damaged stored value costs the
        // learned speed but does not stop the caller.
        EXPECT_THROW(TranscriptionETAEstimator::fromJson(Json::parse(bad)), json::DecodingError) << bad;
        EXPECT_EQ(TranscriptionETAEstimator::fromStoredBytes(std::string(bad), kEngine),
                  TranscriptionETAEstimator::defaultEstimator(kEngine));
    }
    // An unknown confidence name is an error and is not mapped to some default level.
    EXPECT_THROW(TranscriptionETAEstimate::fromJson(Json::parse(R"({"lowerBoundSeconds":1,"upperBoundSeconds":2,"confidence":"guess"})")),
                 json::DecodingError);
    EXPECT_EQ(TranscriptionETAEstimator::fromStoredBytes(std::nullopt, kEngine), TranscriptionETAEstimator::defaultEstimator(kEngine));
    EXPECT_EQ(TranscriptionETAEstimator::fromStoredBytes(std::string("not json"), 60), estimator(0, 60));
    // A stored multiplier of 0 is kept as it is; only its estimates are refused.
    const std::string zero = R"({"successfulSampleCount":2,"realtimeMultiplier":0,"smoothingFactor":0.25})";
    EXPECT_EQ(TranscriptionETAEstimator::fromStoredBytes(zero, 60), estimator(2, 0));
}

}  // namespace
