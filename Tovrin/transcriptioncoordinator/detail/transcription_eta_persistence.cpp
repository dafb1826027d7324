#include "Tovrin/transcriptioncoordinator/detail/transcription_eta_persistence.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include <cmath>

namespace tovrin::detail {

bool storeETAEstimator(QSettings& defaults, const TranscriptionETAEstimator& estimator) {
    // JSON has no spelling for these; such an estimator is not written.
    if (!std::isfinite(estimator.realtimeMultiplier) || !std::isfinite(estimator.smoothingFactor)) return false;
    const std::string text = estimator.toJson().dump();
    defaults.setValue(TranscriptionETAEstimator::kPreferenceKey, QByteArray(text.data(), qsizetype(text.size())));
    defaults.sync();
    return true;
}

}  // namespace tovrin::detail
