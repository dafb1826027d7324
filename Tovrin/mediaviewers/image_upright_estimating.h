#pragma once
// What the image viewer asks of the upright estimate, so a model can be
// given another one (tests hand in fixed answers). The production one is
// the landed estimate from text lines (Tesseract) and faces (OpenCV).
//
//   auto estimator = defaultImageUprightEstimator();
//   auto estimate = estimator->estimate("/photos/a.jpg", stop);   // may throw
//
// Implementations are called off the main thread, several at once.

#include "Tovrin/visualsearch/upright/upright_estimator.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

class ImageUprightEstimating {
public:
    virtual ~ImageUprightEstimating() = default;
    // None when the file yields no picture. Throws when the estimate
    // fails, CancellationError when stop was requested.
    virtual std::optional<UprightEstimator::Estimate> estimate(const std::filesystem::path& file,
                                                               std::stop_token stop) const = 0;
};

// UprightEstimator::estimate with the production observers; made once.
std::shared_ptr<const ImageUprightEstimating> defaultImageUprightEstimator();

}  // namespace tovrin
