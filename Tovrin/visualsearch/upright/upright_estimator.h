#pragma once
// Which clockwise quarter turn would set a picture upright, judged from the
// lines of text and the faces found in a copy of it at most 1024 pixels on
// its longer side, with the file's orientation applied. An answer is given
// only when the evidence is decisive; the four scores are always reported.
//
//   std::optional<UprightEstimator::Estimate> e = UprightEstimator::estimate(path, stop);
//   if (e && e->clockwiseDegrees) viewer.rotate(*e->clockwiseDegrees);
//
// The scoring is a pure function of plain observations, so it is tested on
// its own; the observers that find text and faces are a layer below it
// (upright_observers.h). Holds no state; any thread, several calls at once.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin::UprightEstimator {

struct Estimate {
    // 0, 90, 180 or 270; absent when the evidence does not decide. 0 is an
    // answer: the picture is already upright.
    std::optional<std::int64_t> clockwiseDegrees;
    // Always exactly the keys 0, 90, 180 and 270.
    std::map<std::int64_t, double> scores;

    bool operator==(const Estimate&) const = default;
};

// A point in normalised picture coordinates: 0 to 1, origin at the lower
// left, y growing upward.
struct NormalisedPoint {
    double x = 0;
    double y = 0;
};

struct TextCandidate {
    std::string string;  // UTF-8
    double confidence = 0;  // 0 to 1
};

struct TextLineObservation {
    NormalisedPoint topLeft;   // corners of the line's top edge, in reading order
    NormalisedPoint topRight;
    std::optional<TextCandidate> topCandidate;
};

struct FaceObservation {
    double confidence = 0;     // 0 to 1
    std::optional<double> roll;  // radians
    std::optional<double> detectorWeight;  // what the detector's own measure was, for calibration
};

struct Observations {
    std::vector<TextLineObservation> textLines;
    std::vector<FaceObservation> faces;
};

// The clockwise rotation (0, 90, 180 or 270) of the quarter turn nearest an
// angle in radians, halves going away from zero. Not defined for a
// non-finite angle.
std::int64_t quarterTurnDegrees(double radians);

// User-perceived characters of text whose first scalar is alphabetic.
std::size_t letterCount(const std::string& utf8);

// The scores and the decision. Observations with a non-finite angle or roll
// count for nothing.
Estimate score(const Observations& observations);

// What the platform found in one picture; never fails (a failed request
// gives nothing). A stop requested meanwhile may cut the work short with
// what was found so far (the estimate then drops it). Implementations must
// be safe to call from several threads at once.
class Observing {
public:
    virtual ~Observing() = default;
    virtual Observations observe(const QImage& picture, std::stop_token stop) const = 0;
};

// The production observers: Tesseract for text lines, OpenCV's frontal face
// cascade for faces. Made once, on first use.
const Observing& defaultObservers();

// nullopt when the file yields no picture (missing, not a regular file, no
// image). The observers run on the "vision" gate, two passes at a time in
// the process. Throws only CancellationError: at once when stop is requested
// before the pass starts, after it (cut short) when requested during it.
std::optional<Estimate> estimate(const std::filesystem::path& file, std::stop_token stop,
                                 const Observing& observers = defaultObservers());

// The same over a picture already decoded (the caller owns its size and
// orientation).
Estimate estimatePicture(const QImage& picture, std::stop_token stop, const Observing& observers = defaultObservers());

}  // namespace tovrin::UprightEstimator
