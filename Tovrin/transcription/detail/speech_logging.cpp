/*
 * Builds the logger and the signposter on first use as local statics, so concurrent first callers
 * share one instance.
 */
#include "Tovrin/transcription/detail/speech_logging.h"

namespace tovrin::detail {

const Logger& speechLogger() {
    static const Logger logger(kAppLogSubsystem, "Transcription");
    return logger;
}

const Signposter& speechSignposter() {
    static const Signposter signposter(kAppLogSubsystem, "TranscriptionPerformance");
    return signposter;
}

}  // namespace tovrin::detail
