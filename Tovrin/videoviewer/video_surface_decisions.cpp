/*
 * Turns the surface's current facts into small result values; nothing is stored, so the same input
 * gives the same answer. The decisions run as chains of early returns, which makes the order of
 * the tests their priority. Numbers that are not finite are caught before they could reach a zoom
 * factor from a pinch or wheel, or an integer conversion. The rawValue overloads give the enums
 * stable names.
 */
#include "Tovrin/videoviewer/video_surface_decisions.h"

#include "Tovrin/files/standardized_path.h"
#include "TovrinInteractionTypes/viewer_zoom_accessibility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovrin {

VideoFramePlacement placeVideoFrame(const QRectF& bounds, const std::optional<PixelSize>& videoSize, double zoomScale,
                                    QPointF contentOffset) {
    // The offset and zoom are ignored here, and hasVideoSize false tells the caller that the
    // rectangle is not yet the picture's own.
    if (!videoSize) return {bounds, false};
    const double width = zoomScale * double(videoSize->width);
    const double height = zoomScale * double(videoSize->height);
    // Bounds of 960 × 540 with a 1920 × 1080 video at zoom 0.25 and offset (10, 20) give a size of
    // 480 × 270 at x = 480 - 240 + 10 = 250, y = 270 - 135 + 20 = 155.
    const double x = bounds.center().x() - width * 0.5 + contentOffset.x();
    const double y = bounds.center().y() - height * 0.5 + contentOffset.y();
    return {QRectF(x, y, width, height), true};
}

QRectF aspectFitRect(const QRectF& rect, double pictureWidth, double pictureHeight) {
    // The negated test also catches NaN sizes, and together the checks keep the divisions below
    // away from 0.
    if (!(pictureWidth > 0 && pictureHeight > 0) || rect.isEmpty()) return rect;
    // The tighter side sets the scale: 1920 × 1080 in 800 × 600 takes min(0.417, 0.556), so the
    // picture is 800 × 450 with 75 free above and below.
    const double scale = std::min(rect.width() / pictureWidth, rect.height() / pictureHeight);
    const QSizeF size(pictureWidth * scale, pictureHeight * scale);
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                  size.height());
}

const char* rawValue(VideoScrollDecision decision) {
    switch (decision) {
    case VideoScrollDecision::pan: return "pan";
    case VideoScrollDecision::stepBackward: return "stepBackward";
    case VideoScrollDecision::stepForward: return "stepForward";
    case VideoScrollDecision::passOn: return "passOn";
    }
    // Reached only by a value outside the enumerators, such as 0, since they start at 1.
    return "passOn";
}

VideoScrollDecision decideVideoScroll(bool canPan, double dx, double dy) {
    if (canPan) return VideoScrollDecision::pan;
    // The sign is kept for the direction: dx 2 and dy -2 tie, so -2 is taken and steps backward. A
    // NaN dx loses the comparison and leaves dy to decide.
    const double dominant = std::abs(dx) > std::abs(dy) ? dx : dy;
    // NaN fails this comparison too and passes on.
    if (!(std::abs(dominant) > kVideoStepScrollThreshold)) return VideoScrollDecision::passOn;
    return dominant > 0 ? VideoScrollDecision::stepForward : VideoScrollDecision::stepBackward;
}

QPointF videoScrollDeltas(QPointF pixelDelta, QPointF angleDelta) {
    // isNull is true only when both deltas are 0, so a single non-zero pixel delta is enough to
    // ignore the angle. A wheel notch of 120 becomes 15.
    if (!pixelDelta.isNull()) return pixelDelta;
    return angleDelta / 8.0;
}

const char* rawValue(MagnifyDecision::Kind kind) {
    switch (kind) {
    case MagnifyDecision::Kind::passOn: return "passOn";
    case MagnifyDecision::Kind::swallow: return "swallow";
    case MagnifyDecision::Kind::magnify: return "magnify";
    }
    return "passOn";
}

// Every gate must pass before the step is looked at, so even a step of 0 goes on unchanged when it
// falls outside the surface or a sheet is open.
MagnifyDecision decideMagnify(const MagnifyEventFacts& facts) {
    const MagnifyDecision passOn;
    if (!facts.isMagnify) return passOn;
    if (!facts.surfaceInWindow || !facts.eventHasWindow || !facts.sameWindow) return passOn;
    if (facts.windowHasSheet) return passOn;
    if (facts.surfaceOrAncestorHidden) return passOn;
    if (!facts.insideBounds || !facts.insideVisibleRect) return passOn;
    // A step of -1 or less would make the factor 0 or negative; above it the factor stays
    // positive, as with -0.5 giving 0.5.
    if (!std::isfinite(facts.magnification) || !(facts.magnification > -1)) return passOn;
    if (facts.magnification == 0) return {MagnifyDecision::Kind::swallow, 1};
    return {MagnifyDecision::Kind::magnify, 1 + facts.magnification};
}

double wheelZoomFactor(double angleDeltaY) {
    if (!std::isfinite(angleDeltaY) || angleDeltaY == 0) return 1;
    // The power makes turns combine by multiplication: 240 gives 1.21, and -120 gives 1/1.1, which
    // undoes one notch in. Part notches from fine wheels scale smoothly.
    return std::pow(1.1, angleDeltaY / 120.0);
}

CloudRetrievalPanel cloudRetrievalPanel(const ViewerRetrievalState& status, const std::string& fileName) {
    CloudRetrievalPanel panel;
    if (status.status == ViewerRetrievalState::Status::retrieving) {
        panel.identifier = "viewer.cloudRetrieving";
        panel.title = status.provider ? "Loading from " + status.provider->displayName() + "…"
                                      : std::string("Loading from cloud storage…");
        panel.previewOpacity = kRetrievingPreviewOpacity;
        panel.accessibilityText = fileName.empty() ? panel.title : panel.title + ", " + fileName;
        return panel;
    }
    const FileAvailabilityFailureReason reason = status.reason.value_or(FileAvailabilityFailureReason::providerError({}));
    panel.identifier = "viewer.cloudFailed";
    panel.title = reason.title();
    panel.message = reason.message();
    panel.symbol = reason.kind == FileAvailabilityFailureReason::Kind::offline ? "wifi.slash"
                                                                                       : "exclamationmark.icloud";
    panel.previewOpacity = kFailedPreviewOpacity;
    panel.accessibilityText = panel.title + ". " + panel.message;
    return panel;
}

const char* rawValue(VideoSurfaceOverlay overlay) {
    switch (overlay) {
    case VideoSurfaceOverlay::none: return "none";
    case VideoSurfaceOverlay::cloudRetrieval: return "cloudRetrieval";
    case VideoSurfaceOverlay::unavailable: return "unavailable";
    case VideoSurfaceOverlay::loading: return "loading";
    }
    return "none";
}

bool isSameStandardizedFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    return standardizedPath(a.string()) == standardizedPath(b.string());
}

VideoSurfaceOverlay decideVideoSurfaceOverlay(const std::optional<std::filesystem::path>& retrievalURL,
                                              const std::optional<std::filesystem::path>& selectedURL,
                                              const std::optional<std::string>& errorMessage,
                                              bool isShowingLoadingIndicator) {
    // A retrieval for another file must not cover the selected one, so it falls through to the
    // error and loading tests. When it does match, it hides an error that is also set.
    if (retrievalURL && selectedURL && isSameStandardizedFile(*retrievalURL, *selectedURL))
        return VideoSurfaceOverlay::cloudRetrieval;
    // Presence alone counts, so an empty message still shows the unavailable view.
    if (errorMessage) return VideoSurfaceOverlay::unavailable;
    if (isShowingLoadingIndicator) return VideoSurfaceOverlay::loading;
    return VideoSurfaceOverlay::none;
}

std::optional<LiveTextKey> videoLiveTextKey(bool isLiveTextEnabled, bool hasError, bool isPlaying,
                                            const std::optional<std::filesystem::path>& loadedURL, double currentTime) {
    // The finite test has to come before the arithmetic below, whose result is cast to an integer.
    if (!isLiveTextEnabled || hasError || isPlaying || !loadedURL || !std::isfinite(currentTime)) return std::nullopt;
    // std::round rounds halves away from zero; the clamp keeps absurd times representable.
    const double milliseconds = std::min(std::round(std::max(currentTime, 0.0) * 1000.0), 9.0e15);
    // Times that round to the same millisecond in the same file give equal key parts: 1.0001 and
    // 1.0004 both become 1000.
    return LiveTextKey{*loadedURL, std::int64_t(milliseconds)};
}

std::string videoSurfaceAccessibilityText(const std::optional<std::string>& errorMessage, bool isZoomedToFit,
                                          double zoomScale) {
    if (errorMessage) return std::string("Video Unavailable. ") + *errorMessage;
    // Truncation never rounds up to a zoom not yet reached: 0.999 reads as 99. The clamp below
    // keeps the cast in range, even if the product overflows to infinity.
    const double percent = std::isfinite(zoomScale) ? std::trunc(zoomScale * 100) : 0;
    return ViewerZoomAccessibility::description(ViewerZoomAccessibility::Media::video, isZoomedToFit,
                                                std::int64_t(std::clamp(percent, -1.0e15, 1.0e15)));
}

}  // namespace tovrin
