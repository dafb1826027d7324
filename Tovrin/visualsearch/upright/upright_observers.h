#pragma once
// What the upright estimate is judged from, found on this computer:
// - text lines by Tesseract ("eng", page segmentation with orientation and
//   script detection) on the picture as given: a line's baseline runs in
//   reading order in the picture's own coordinates, so one pass serves all
//   four turns;
// - faces by OpenCV's frontal face cascade, which finds upright faces only,
//   on four copies of the picture turned 0, 90, 180 and 270 degrees
//   clockwise: a face found in the copy turned r degrees is a face with a
//   roll of -r.
// Missing language data or cascade file adds nothing, as a failed request
// would. Any thread; each thread keeps its own engines.

#include "Tovrin/ocr/tesseract_engines.h"
#include "Tovrin/visualsearch/upright/upright_estimator.h"

#include <QImage>

#include <stop_token>
#include <vector>

namespace tovrin::UprightEstimator {

// Debian's places for the data the observers read; missing files add nothing.
inline constexpr const char* kTesseractLanguage = ocr::kLanguage;
inline constexpr const char* kFrontalFaceCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// A stop requested during recognition ends it with no lines.
std::vector<TextLineObservation> observeTextLines(const QImage& picture, std::stop_token stop = {});

// Faces in an upright picture (8-bit grey), each as the final stage weight
// the cascade gave it.
class UprightFaceDetecting {
public:
    virtual ~UprightFaceDetecting() = default;
    virtual std::vector<double> detect(const QImage& grey) const = 0;
};

// The frontal face cascade; nothing when its file cannot be loaded.
class HaarFaceDetector final : public UprightFaceDetecting {
public:
    std::vector<double> detect(const QImage& grey) const override;
};

// The cascade's final stage weight as a confidence from 0 to 1.
double faceConfidence(double levelWeight);

// The four turned copies through detector, as faces with their rolls; a
// stop requested skips the copies not yet searched.
std::vector<FaceObservation> observeFaces(const QImage& picture, const UprightFaceDetecting& detector,
                                          std::stop_token stop = {});

class PlatformObservers final : public Observing {
public:
    explicit PlatformObservers(const UprightFaceDetecting& faces) : m_faces(faces) {}
    Observations observe(const QImage& picture, std::stop_token stop) const override;

private:
    const UprightFaceDetecting& m_faces;
};

}  // namespace tovrin::UprightEstimator
