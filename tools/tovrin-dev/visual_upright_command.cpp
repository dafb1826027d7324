// tovrin-dev visual upright IMAGE [--observations]: the four scores and the
// decision of the upright estimate, and with --observations the text lines
// and faces they were judged from.

#include "command_registry.h"

#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/upright/upright.h"

#include <stop_token>

namespace tovrin::dev {
namespace {

// Runs the upright estimate on one image and prints the result as JSON. The command hands a
// RecordingObservers to UprightEstimator::estimate; when asked to observe, it forwards to the
// default observers and keeps a copy of their answer. The printed lines and faces therefore come
// from the same pass as the scores, and seen() has to be read after estimate returns. The JSON
// helpers are used just for the optional observations part.
Json pointJson(const UprightEstimator::NormalisedPoint& point) { return {{"x", point.x}, {"y", point.y}}; }

Json observationsJson(const UprightEstimator::Observations& observations) {
    Json lines = Json::array();
    for (const auto& line : observations.textLines) {
        Json entry = {{"topLeft", pointJson(line.topLeft)}, {"topRight", pointJson(line.topRight)}};
        // A line without a candidate keeps its corners but gets neither "string" nor "confidence",
        // whereas a face's absent roll or weight is written as null.
        if (line.topCandidate) {
            entry["string"] = line.topCandidate->string;
            entry["confidence"] = line.topCandidate->confidence;
        }
        lines.push_back(std::move(entry));
    }
    Json faces = Json::array();
    for (const auto& face : observations.faces)
        faces.push_back({{"confidence", face.confidence},
                         {"roll", face.roll ? Json(*face.roll) : Json(nullptr)},
                         {"detectorWeight", face.detectorWeight ? Json(*face.detectorWeight) : Json(nullptr)}});
    return {{"textLines", std::move(lines)}, {"faces", std::move(faces)}};
}

// Keeps what the production observers found, for printing.
class RecordingObservers final : public UprightEstimator::Observing {
public:
    UprightEstimator::Observations observe(const QImage& picture, std::stop_token stop) const override {
        // observe is const, so the copy goes into a mutable member; a further call replaces it.
        m_seen = UprightEstimator::defaultObservers().observe(picture, stop);
        return m_seen;
    }
    const UprightEstimator::Observations& seen() const { return m_seen; }

private:
    mutable UprightEstimator::Observations m_seen;
};

TOVRIN_DEV_COMMAND("visual upright",
                   "The quarter turn that sets a picture upright: visual upright IMAGE [--observations]",
                   {"observations"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual upright takes one IMAGE");
                       RecordingObservers observers;
                       const auto estimate = UprightEstimator::estimate(a.positional().front(), std::stop_token(), observers);
                       // No estimate is a valid outcome: the output is a bare null and the exit
                       // code stays 0.
                       if (!estimate) {
                           printJson(nullptr);
                           return 0;
                       }
                       Json scores = Json::object();
                       // JSON object keys are text, so a score for 90 degrees is stored under
                       // "90".
                       for (const auto& [degrees, score] : estimate->scores) scores[std::to_string(degrees)] = score;
                       Json out = {{"scores", std::move(scores)},
                                   {"clockwiseDegrees",
                                    estimate->clockwiseDegrees ? Json(*estimate->clockwiseDegrees) : Json(nullptr)}};
                       if (a.has("observations")) out["observations"] = observationsJson(observers.seen());
                       printJson(out);
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
