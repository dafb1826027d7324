/*
 * Checks the arithmetic that turns observed text lines and faces into a score for each quarter
 * turn and, when the lead is clear enough, an answer. No picture is read: observations are built
 * by hand and passed to score(), so each threshold can be met exactly or missed by a hair. The two
 * functions beneath it, quarterTurnDegrees() and letterCount(), are tested directly with their
 * edge cases. A last test covers comparing two estimates.
 */
#include "Tovrin/visualsearch/upright/upright_estimator.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tovrin::UprightEstimator {
namespace {

constexpr double kPi = std::numbers::pi;

// A text line whose top edge runs from the origin towards (dx, dy); exact
// steps, so the halfway angles are exactly halfway.
TextLineObservation line(std::string text, double confidence, double dx = 1, double dy = 0) {
    // With the left corner at the origin, the line's angle is that of (dx, dy), and y grows
    // upwards: (0, 1) is text running up the picture, which needs a turn of 90 degrees clockwise.
    TextLineObservation observation;
    observation.topLeft = {0, 0};
    observation.topRight = {dx, dy};
    observation.topCandidate = TextCandidate{std::move(text), confidence};
    return observation;
}

std::string letters(int count) { return std::string(std::size_t(count), 'a'); }

// The scores are keyed by clockwise degrees. An empty answer means that no turn is chosen, which
// differs from an answer of 0, where the picture is judged upright.
struct ScoringCase {
    const char* name;
    Observations observations;
    std::map<std::int64_t, double> scores;
    std::optional<std::int64_t> answer;
};

TEST(UprightScoring, ScoresAndDecisions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A line adds letters times confidence divided by 20, so 17 letters at 0.6 give 0.51; it needs
    // three letters and a confidence of 0.5. A face adds twice its confidence from 0.8 on, and its
    // roll counts with the opposite sign to a text angle: text at +45 degrees goes to 90, a face
    // at +45 to 270. The best score must reach 1.0 and the runner-up may be at most half of it:
    // 0.6 against 1.2 still answers, 0.61 does not.
    const std::vector<ScoringCase> cases = {
        {"nothing counts", {}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"one upright face", {{}, {{0.9, 0.01}}}, {{0, 1.8}, {90, 0}, {180, 0}, {270, 0}}, 0},
        {"a face below 0.8 adds nothing", {{}, {{0.79, 0.0}}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"a face of 0.8 adds 1.6", {{}, {{0.8, 0.0}}}, {{0, 1.6}, {90, 0}, {180, 0}, {270, 0}}, 0},
        {"a face without roll adds nothing", {{}, {{1.0, std::nullopt}}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"text below 0.5 adds nothing", {{line(letters(40), 0.49)}, {}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"two letters and a digit add nothing", {{line("ab1", 1.0)}, {}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"three letters add 0.15", {{line("abc", 1.0)}, {}}, {{0, 0.15}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"digits, punctuation and spaces are no letters",
         {{line("12 ab, 3.4!", 1.0), line("a-b c", 1.0)}, {}}, {{0, 0.15}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"a line running up the picture", {{line(letters(20), 1.0, 0, 1)}, {}}, {{0, 0}, {90, 1.0}, {180, 0}, {270, 0}}, 90},
        {"runner-up at 0.5 still answers",
         {{line(letters(20), 1.0, 0, 1), line(letters(10), 1.0)}, {}}, {{0, 0.5}, {90, 1.0}, {180, 0}, {270, 0}}, 90},
        {"runner-up at 0.51 does not",
         {{line(letters(20), 1.0, 0, 1), line(letters(17), 0.6)}, {}}, {{0, 0.51}, {90, 1.0}, {180, 0}, {270, 0}}, std::nullopt},
        {"best 0.99 alone", {{line(letters(33), 0.6)}, {}}, {{0, 0.99}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"best 1.2 over 0.25", {{line(letters(24), 1.0), line(letters(5), 1.0, -1, 0)}, {}}, {{0, 1.2}, {90, 0}, {180, 0.25}, {270, 0}}, 0},
        {"best 1.2 over 0.6", {{line(letters(24), 1.0), line(letters(12), 1.0, -1, 0)}, {}}, {{0, 1.2}, {90, 0}, {180, 0.6}, {270, 0}}, 0},
        {"best 1.2 over 0.61", {{line(letters(24), 1.0), line(letters(20), 0.61, -1, 0)}, {}}, {{0, 1.2}, {90, 0}, {180, 0.61}, {270, 0}}, std::nullopt},
        {"two rotations tied at 2.0", {{}, {{1.0, 0.0}, {1.0, -kPi / 2}}}, {{0, 2.0}, {90, 2.0}, {180, 0}, {270, 0}}, std::nullopt},
        {"faces and text of one turn add up",
         {{line(letters(20), 0.5, -1, 0)}, {{0.85, kPi}}}, {{0, 0}, {90, 0}, {180, 2.2}, {270, 0}}, 180},
        {"text at +45 and -45 degrees", {{line(letters(20), 1.0, 1, 1), line(letters(4), 1.0, 1, -1)}, {}},
         {{0, 0}, {90, 1.0}, {180, 0}, {270, 0.2}}, 90},
        {"text at +135 and -135 degrees", {{line(letters(20), 1.0, -1, 1), line(letters(20), 1.0, -1, -1)}, {}},
         {{0, 0}, {90, 0}, {180, 2.0}, {270, 0}}, 180},
        {"face rolls of +45 and -45 degrees", {{}, {{1.0, kPi / 4}, {0.8, -kPi / 4}}}, {{0, 0}, {90, 1.6}, {180, 0}, {270, 2.0}}, std::nullopt},
        {"face rolls of +135 and -135 degrees", {{}, {{1.0, 3 * kPi / 4}, {1.0, -3 * kPi / 4}}}, {{0, 0}, {90, 0}, {180, 4.0}, {270, 0}}, 180},
        {"non-finite angles and rolls count for nothing",
         {{[&] { auto l = line(letters(30), 1.0); l.topRight.x = nan; return l; }()}, {{1.0, nan}, {nan, 0.0}}},
         {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
        {"a line without a candidate", {{TextLineObservation{{0, 0}, {1, 0}, std::nullopt}}, {}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Estimate estimate = score(c.observations);
        // The four turns must all be present even when they score 0; the lookups by at() below
        // rely on it.
        ASSERT_EQ(estimate.scores.size(), 4u);
        // The scores are sums of products in floating point, so they are compared with a small
        // tolerance, while the answer must match exactly.
        for (const auto& [degrees, expected] : c.scores) EXPECT_NEAR(estimate.scores.at(degrees), expected, 1e-9) << degrees;
        EXPECT_EQ(estimate.clockwiseDegrees, c.answer);
    }
}

TEST(UprightScoring, QuarterTurnsRoundHalvesAwayFromZero) {
    // The exact halves are the telling rows: π/4 is half a quarter turn and must go to 90, where
    // rounding to even would give 0. Either side of it, about 0.785, 0.7 stays at 0 and 0.8 goes
    // to 90. Results are folded into one full turn, so -π/4 becomes 270 and 5π/2 becomes 90.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0, 0},           {kPi / 4, 90},   {-kPi / 4, 270}, {kPi / 2, 90},   {-kPi / 2, 270},
        {3 * kPi / 4, 180}, {-3 * kPi / 4, 180}, {kPi, 180}, {-kPi, 180},   {0.7, 0},
        {0.8, 90},        {5 * kPi / 2, 90},
    };
    for (const auto& [radians, degrees] : cases) EXPECT_EQ(quarterTurnDegrees(radians), degrees) << radians;
}

TEST(UprightScoring, LettersAreUserPerceivedCharacters) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"abc", 3},
        {"a1b2c3", 3},
        {"e\xCC\x81t\xC3\xA9", 3},  // a decomposed and a composed e with acute count once each
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},  // three ideographs
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0},  // emoji are no letters
        {"--- ... ???", 0},
        {"\xFF\xFE", 0},  // bytes that are not UTF-8 read as replacement characters
    };
    // The row with accents holds six bytes and four code points but counts as 3, so neither bytes
    // nor code points may be counted.
    for (const auto& [text, count] : cases) EXPECT_EQ(letterCount(text), count) << text;
}

TEST(UprightScoring, EstimatesCompareBothFields) {
    Estimate a = score({});
    Estimate b = score({});
    EXPECT_EQ(a, b);
    // An answer of 0 must differ from no answer, although the scores are still equal.
    b.clockwiseDegrees = 0;
    EXPECT_NE(a, b);
    // Starting again from a leaves the score as the only difference in the next comparison.
    b = a;
    b.scores[90] = 0.1;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tovrin::UprightEstimator
