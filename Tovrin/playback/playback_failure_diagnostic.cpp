#include "Tovrin/playback/playback_failure_diagnostic.h"

#include <array>
#include <utility>

namespace tovrin {
namespace {

using Context = PlaybackFailureDiagnostic::Context;

constexpr std::array<std::pair<Context, const char*>, 5> kContextRawValues{{
    {Context::mergeReview, "merge-review"},
    {Context::videoViewer, "video-viewer"},
    {Context::finderGallery, "finder-gallery"},
    {Context::transcriptSearchGallery, "transcript-search-gallery"},
    {Context::momentWatchGallery, "moment-watch-gallery"},
}};

}  // namespace

const char* rawValue(Context context) {
    for (const auto& [candidate, raw] : kContextRawValues)
        if (candidate == context) return raw;
    return "";
}

std::optional<Context> playbackFailureContext(std::string_view raw) {
    for (const auto& [context, text] : kContextRawValues)
        if (raw == text) return context;
    return std::nullopt;
}

TovrinFailure PlaybackFailureDiagnostic::failure() const {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = errorDomain;
    values.nativeErrorCode = errorCode;
    values.stage = TovrinDiagnosticStage::prepare;
    return TovrinFailure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback,
                         {"Video Unavailable", "This video could not be played.",
                          "Confirm the file is available and try again."},
                         TovrinDiagnosticContext(values));
}

}  // namespace tovrin
