#pragma once
// The learned transcription speed kept in the preferences file between
// launches: one data value (the estimator's JSON) under
// "transcription.etaEstimator.v1".
//
//   QSettings defaults(file, QSettings::IniFormat);
//   auto estimator = detail::loadStoredETAEstimator(&defaults, engine.nominalRealtimeSpeed());
//   detail::storeETAEstimator(defaults, estimator);
//
// The caller's thread; QSettings is not shared across threads here.

#include "Tovrin/transcription/transcription_eta_estimator.h"

class QSettings;

namespace tovrin::detail {

// No store, no value, a value that is not data, or data that does not decode
// give the default estimator of the engine's speed; a decoded one is used
// unchanged.
TranscriptionETAEstimator loadStoredETAEstimator(QSettings* defaults, double nominalSpeed);

// Stores the estimator as data and writes the file out; an estimator that
// does not encode (a value that is not a finite number) stores nothing.
// Returns whether a value was stored.
bool storeETAEstimator(QSettings& defaults, const TranscriptionETAEstimator& estimator);

}  // namespace tovrin::detail
