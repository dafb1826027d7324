#include "Tovrin/transcriptioncoordinator/detail/transcription_eta_persistence.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include <cmath>

namespace tovrin::detail {

TranscriptionETAEstimator loadStoredETAEstimator(QSettings* defaults, double nominalSpeed) {
    if (!defaults) return TranscriptionETAEstimator::defaultEstimator(nominalSpeed);
    const QVariant value = defaults->value(TranscriptionETAEstimator::kPreferenceKey);
    if (value.typeId() != QMetaType::QByteArray) return TranscriptionETAEstimator::defaultEstimator(nominalSpeed);
    const QByteArray bytes = value.toByteArray();
    return TranscriptionETAEstimator::fromStoredBytes(std::string(bytes.constData(), std::size_t(bytes.size())),
                                                      nominalSpeed);
}

bool storeETAEstimator(QSettings& defaults, const TranscriptionETAEstimator& estimator) {
    // JSON has no spelling for these; such an estimator is not written.
    if (!std::isfinite(estimator.realtimeMultiplier) || !std::isfinite(estimator.smoothingFactor)) return false;
    const std::string text = estimator.toJson().dump();
    defaults.setValue(TranscriptionETAEstimator::kPreferenceKey, QByteArray(text.data(), qsizetype(text.size())));
    defaults.sync();
    return true;
}

}  // namespace tovrin::detail
