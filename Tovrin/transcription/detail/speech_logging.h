#pragma once
// The engine's log and trace intervals, one of each per process.

#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

namespace tovrin::detail {

const Logger& speechLogger();          // category "Transcription"
const Signposter& speechSignposter();  // category "TranscriptionPerformance"

}  // namespace tovrin::detail
