/*
 * Adapts the static UprightEstimator::estimate to the interface the viewer calls; one stateless
 * instance is made on first use, which C++ guards against concurrent callers, and is shared from
 * then on.
 */
#include "Tovrin/mediaviewers/image_upright_estimating.h"

namespace tovrin {
namespace {

class TextAndFaceUprightEstimator final : public ImageUprightEstimating {
public:
    std::optional<UprightEstimator::Estimate> estimate(const std::filesystem::path& file,
                                                       std::stop_token stop) const override {
        return UprightEstimator::estimate(file, stop);
    }
};

}  // namespace

std::shared_ptr<const ImageUprightEstimating> defaultImageUprightEstimator() {
    static const auto estimator = std::make_shared<const TextAndFaceUprightEstimator>();
    return estimator;
}

}  // namespace tovrin
