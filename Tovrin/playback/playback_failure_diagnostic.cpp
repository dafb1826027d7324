#include "Tovrin/playback/playback_failure_diagnostic.h"

namespace tovrin {

TovrinFailure PlaybackFailureDiagnostic::failure() const {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = errorDomain;
    values.nativeErrorCode = errorCode;
    return TovrinFailure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback,
                         {"Video Unavailable", "This video could not be played.",
                          "Confirm the file is available and try again."},
                         TovrinDiagnosticContext(values));
}

}  // namespace tovrin
