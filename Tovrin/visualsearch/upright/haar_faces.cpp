#include "Tovrin/visualsearch/upright/upright_observers.h"

#include <QTransform>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrin::UprightEstimator {
namespace {

// One cascade per thread: detectMultiScale keeps scratch state in the object.
class ThreadCascade {
public:
    ThreadCascade() {
        try {
            m_ready = m_cascade.load(kFrontalFaceCascade);
        } catch (const cv::Exception&) {
            m_ready = false;
        }
    }
    cv::CascadeClassifier* cascade() { return m_ready ? &m_cascade : nullptr; }

private:
    cv::CascadeClassifier m_cascade;
    bool m_ready = false;
};

}  // namespace

std::vector<double> HaarFaceDetector::detect(const QImage& picture) const {
    std::vector<double> weights;
    thread_local ThreadCascade holder;
    cv::CascadeClassifier* cascade = holder.cascade();
    if (!cascade || picture.isNull()) return weights;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // A view of the QImage's rows; equalised into a matrix of our own.
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()), grey.bytesPerLine());
    cv::Mat equalised;
    cv::equalizeHist(view, equalised);
    std::vector<cv::Rect> faces;
    std::vector<int> levels;
    try {
        // Faces smaller than a 24th of the shorter side are too small to judge a photo by.
        const int smallest = std::max(24, std::min(grey.width(), grey.height()) / 24);
        cascade->detectMultiScale(equalised, faces, levels, weights, 1.1, 3, 0, cv::Size(smallest, smallest), cv::Size(), true);
    } catch (const cv::Exception&) {
        weights.clear();
    }
    return weights;
}

double faceConfidence(double levelWeight) {
    // The cascade's final stage weight is no probability. Measured with three
    // neighbours required: drawn faces, large and small, sharp and blurred,
    // weigh 4.5 to 6.7; the false faces the cascade finds in fractal
    // textures weigh -0.2 to 2.2; noise and checkerboards give none. A
    // logistic curve centred at 3 with scale 0.5 gives 0.8, where a face
    // starts to count, at a weight of about 3.7, above every false face seen.
    if (!std::isfinite(levelWeight)) return 0;
    return 1.0 / (1.0 + std::exp(-(levelWeight - 3.0) / 0.5));
}

std::vector<FaceObservation> observeFaces(const QImage& picture, const UprightFaceDetecting& detector,
                                          std::stop_token stop) {
    std::vector<FaceObservation> faces;
    if (picture.isNull()) return faces;
    // The whole 1024-pixel picture: a copy halved to save three quarters of
    // the cascade's time lost small faces and weakened large ones.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    for (const int clockwise : {0, 90, 180, 270}) {
        if (stop.stop_requested()) break;
        // Qt's y axis points down, so a positive rotation turns the picture clockwise.
        const QImage turned = clockwise == 0 ? grey : grey.transformed(QTransform().rotate(clockwise));
        for (const double weight : detector.detect(turned))
            faces.push_back({faceConfidence(weight), -clockwise * std::numbers::pi / 180.0, weight});
    }
    return faces;
}

Observations PlatformObservers::observe(const QImage& picture, std::stop_token stop) const {
    Observations observations;
    observations.faces = observeFaces(picture, m_faces, stop);  // faces first, as the pass has always run them
    if (stop.stop_requested()) return observations;
    observations.textLines = observeTextLines(picture, stop);
    return observations;
}

const Observing& defaultObservers() {
    static const HaarFaceDetector detector;
    static const PlatformObservers observers(detector);
    return observers;
}

}  // namespace tovrin::UprightEstimator
