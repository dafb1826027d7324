/*
 * Decides which clockwise quarter turn would set a picture upright. estimate decodes a file and
 * hands it to estimatePicture, which runs the observers and passes their text lines and faces to
 * score. There each accepted observation adds weight to one of four rotations, and a rotation is
 * chosen only when it clearly leads.
 */
#include "Tovrin/visualsearch/upright/upright_estimator.h"

#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace tovrin::UprightEstimator {
namespace {

constexpr double kMinimumTextConfidence = 0.5;
constexpr std::size_t kMinimumLetters = 3;
constexpr double kLettersPerUnit = 20;
constexpr double kMinimumFaceConfidence = 0.8;
constexpr double kFaceWeight = 2;
constexpr double kDecisiveScore = 1.0;
constexpr double kNegligibleRunnerUp = 0.25;
constexpr double kDominance = 2;

}  // namespace

// Nearest quarter turn as 0, 90, 180 or 270: -100 degrees rounds to -1 quarter and gives 270. fmod
// comes before the cast so that a huge angle can't overflow the integer. The angle must be finite;
// score checks that first.
std::int64_t quarterTurnDegrees(double radians) {
    const double quarters = std::round(radians * 180 / std::numbers::pi / 90);  // halves away from zero
    const auto q = static_cast<std::int64_t>(std::fmod(quarters, 4.0));
    return ((q % 4) + 4) % 4 * 90;
}

// Counts whole characters by their first code point, so a letter with a combining accent counts
// once and digits don't count. Returns 0 if ICU gives no iterator, which makes score skip the
// line.
std::size_t letterCount(const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return 0;
    characters->setText(text);
    std::size_t letters = 0;
    for (std::int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        if (u_hasBinaryProperty(text.char32At(start), UCHAR_ALPHABETIC)) ++letters;
    }
    return letters;
}

Estimate score(const Observations& observations) {
    Estimate estimate;
    // All four rotations get an entry, so the ranking below always has a runner-up to read.
    for (const std::int64_t degrees : {0, 90, 180, 270}) estimate.scores[degrees] = 0.0;

    for (const auto& line : observations.textLines) {
        // Written as a negated >= so that a NaN confidence is refused as well.
        if (!line.topCandidate || !(line.topCandidate->confidence >= kMinimumTextConfidence)) continue;
        const std::size_t letters = letterCount(line.topCandidate->string);
        if (letters < kMinimumLetters) continue;
        // With y pointing up, a baseline that climbs at 90 degrees needs a 90 degree clockwise
        // turn to lie level, so the angle serves directly as the correction.
        const double angle = std::atan2(line.topRight.y - line.topLeft.y, line.topRight.x - line.topLeft.x);
        if (!std::isfinite(angle) || !std::isfinite(line.topCandidate->confidence)) continue;
        // Twelve letters at confidence 0.9 add 12 * 0.9 / 20 = 0.54.
        estimate.scores[quarterTurnDegrees(angle)] += double(letters) * line.topCandidate->confidence / kLettersPerUnit;
    }
    for (const auto& face : observations.faces) {
        if (!(face.confidence >= kMinimumFaceConfidence) || !face.roll || !std::isfinite(*face.roll)) continue;
        // observeFaces stores the turn at which a face was found as a negative roll, so the sign
        // is flipped back: -90 degrees votes for 90. One face adds at least 2 * 0.8 = 1.6, enough
        // to decide alone.
        estimate.scores[quarterTurnDegrees(-*face.roll)] += kFaceWeight * face.confidence;
    }

    std::vector<std::pair<std::int64_t, double>> ranked(estimate.scores.begin(), estimate.scores.end());
    // Stable over the map's ascending degrees: equal scores keep the smaller rotation first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto& [bestDegrees, best] = ranked[0];
    const double runnerUp = ranked[1].second;
    // A best of 1.6 against 0.9 decides nothing, since 0.9 exceeds 0.25 and 1.6 is below 1.8;
    // against 0.7 it wins.
    if (best >= kDecisiveScore && (runnerUp <= kNegligibleRunnerUp || best >= kDominance * runnerUp))
        estimate.clockwiseDegrees = bestDegrees;
    return estimate;
}

Estimate estimatePicture(const QImage& picture, std::stop_token stop, const Observing& observers) {
    // The pass sees the stop too, so a cancelled one ends soon instead of
    // holding its caller (a viewer being released, the application quitting).
    return BlockingFrameworkWork::vision().run(stop, [&] { return score(observers.observe(picture, stop)); });
}

// No value means the file gave no picture; an undecided picture still returns its scores.
std::optional<Estimate> estimate(const std::filesystem::path& file, std::stop_token stop, const Observing& observers) {
    std::optional<QImage> picture = decodeOrientedImage(file, kOrientedImageMaxPixelSize);
    if (!picture || picture->isNull()) return std::nullopt;
    return estimatePicture(*picture, std::move(stop), observers);
}

}  // namespace tovrin::UprightEstimator
