/*
 * Turns a record of failed playback into the failure shown to the user, and maps its contexts to
 * and from text. Both directions use one table, so what rawValue() writes playbackFailureContext()
 * reads back. failure() carries the domain and code over as the native error and chooses its
 * wording by whether the context is the audio viewer.
 */
#include "Tovrin/playback/playback_failure_diagnostic.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {
namespace {

using Context = PlaybackFailureDiagnostic::Context;

// A new Context needs a row here and a larger count. The text cannot be derived from the
// enumerator: browserGallery is written "finder-gallery".
constexpr json::EnumNames<Context, 6> kContextRawValues{{
    {Context::mergeReview, "merge-review"},
    {Context::videoViewer, "video-viewer"},
    {Context::browserGallery, "finder-gallery"},
    {Context::transcriptSearchGallery, "transcript-search-gallery"},
    {Context::momentWatchGallery, "moment-watch-gallery"},
    {Context::audioViewer, "audio-viewer"},
}};

}  // namespace

const char* rawValue(Context context) { return json::enumRaw(context, kContextRawValues); }

std::optional<Context> playbackFailureContext(std::string_view raw) { return json::enumFromRaw(raw, kContextRawValues); }

TovrinFailure PlaybackFailureDiagnostic::failure() const {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = errorDomain;
    values.nativeErrorCode = errorCode;
    if (context == Context::audioViewer)
        return TovrinFailure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback,
                             {"Audio Unavailable", "This audio file could not be played.",
                              "Confirm the file is available and try again."},
                             TovrinDiagnosticContext(values));
    // Set after the audio branch has returned, so only the video failure carries a stage.
    values.stage = TovrinDiagnosticStage::prepare;
    return TovrinFailure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback,
                         {"Video Unavailable", "This video could not be played.",
                          "Confirm the file is available and try again."},
                         TovrinDiagnosticContext(values));
}

}  // namespace tovrin
