#pragma once
// The learned transcription speed kept in the preferences file between
// launches: one data value (the estimator's JSON) under
// "transcription.etaEstimator.v1".
//
//   QSettings defaults(file, QSettings::IniFormat);
//   detail::storeETAEstimator(defaults, estimator);   // read back by TranscriptionCoordinator::loadETAEstimator
//
// The caller's thread; QSettings is not shared across threads here.

#include "Tovrin/transcription/transcription_eta_estimator.h"

class QSettings;

namespace tovrin::detail {

// Stores the estimator as data and writes the file out; an estimator that
// does not encode (a value that is not a finite number) stores nothing.
// Returns whether a value was stored.
bool storeETAEstimator(QSettings& defaults, const TranscriptionETAEstimator& estimator);

}  // namespace tovrin::detail
