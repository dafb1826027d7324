#pragma once
// What the video player surface decides, as plain functions: the picture's
// rectangle for a zoom and pan, what a scroll or a pinch does, which state
// shows over the player, the cloud panel's texts, the Live Text key of the
// frame on screen and the surface's spoken text.
//
//   placeVideoFrame({0, 0, 960, 540}, PixelSize{1920, 1080}, 1, {0, 0});   // (-480, -270, 1920, 1080)
//   decideVideoScroll(false, -3, 1);                                       // stepBackward
//   videoLiveTextKey(true, false, false, "/m/a.mov", 12.3456);             // {"/m/a.mov", 12346}
//
// Qt's coordinates grow downwards, so a positive vertical offset adds to y.
// Pure; any thread.

#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/livetext/live_text_session.h"

#include <QPointF>
#include <QRectF>

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// The picture's rectangle: the bounds themselves while the size is unknown
// (the picture is then fitted inside them), else the zoomed size centred in
// the bounds and moved by the offset (positive x right, positive y down).
struct VideoFramePlacement {
    QRectF rect;
    bool hasVideoSize = false;
};
VideoFramePlacement placeVideoFrame(const QRectF& bounds, const std::optional<PixelSize>& videoSize, double zoomScale,
                                    QPointF contentOffset);
// The largest rectangle of the picture's aspect ratio inside rect, centred
// (rect itself for an empty picture size).
QRectF aspectFitRect(const QRectF& rect, double pictureWidth, double pictureHeight);

// What one scroll event does: pan by both deltas while the picture can pan,
// else step one frame by the sign of the larger delta (a tie takes the
// vertical one) when it is above 0.5, else nothing here.
enum class VideoScrollDecision { pan = 1, stepBackward, stepForward, passOn };
const char* rawValue(VideoScrollDecision decision);
VideoScrollDecision decideVideoScroll(bool canPan, double dx, double dy);
inline constexpr double kVideoStepScrollThreshold = 0.5;

// A wheel event's deltas in points: the pixel deltas of a touchpad when it
// sends them, else the wheel's eighths of a degree over 8.
QPointF videoScrollDeltas(QPointF pixelDelta, QPointF angleDelta);

// One pinch step seen by the surface, with what it needs to decide.
struct MagnifyEventFacts {
    bool isMagnify = true;
    bool surfaceInWindow = true;
    bool eventHasWindow = true;
    bool sameWindow = true;
    bool windowHasSheet = false;
    bool surfaceOrAncestorHidden = false;
    bool insideBounds = true;
    bool insideVisibleRect = true;
    double magnification = 0;
};
// passOn: the event goes on unchanged; swallow: it is used up without a
// zoom (a step of exactly 0); magnify: used up, zoom by factor (1 + step).
struct MagnifyDecision {
    enum class Kind { passOn = 1, swallow, magnify };
    Kind kind = Kind::passOn;
    double factor = 1;
    friend bool operator==(const MagnifyDecision&, const MagnifyDecision&) = default;
};
const char* rawValue(MagnifyDecision::Kind kind);
MagnifyDecision decideMagnify(const MagnifyEventFacts& facts);
// Ctrl + wheel: 1.1 per notch of 120 eighths of a degree, in or out.
double wheelZoomFactor(double angleDeltaY);

// What the cloud panel shows for a status.
struct CloudRetrievalPanel {
    std::string identifier;   // "viewer.cloudRetrieving" or "viewer.cloudFailed"
    std::string title;        // "Loading from …" or the reason's title
    std::string message;      // failed only: the reason's message
    std::string symbol;       // failed only: "wifi.slash" or "exclamationmark.icloud"
    double previewOpacity = 0.55;
    std::string accessibilityText;
};
// A failure without a reason reads as the provider's error without a text.
CloudRetrievalPanel cloudRetrievalPanel(const ViewerRetrievalState& retrieval, const std::string& fileName);
inline constexpr double kRetrievingPreviewOpacity = 0.55;
inline constexpr double kFailedPreviewOpacity = 0.25;

// Which state shows over the player: the cloud panel while the retrieval
// names the selected file (paths compared standardised), else the
// unavailable view while there is an error, else the loading indicator
// while it is due, else nothing.
enum class VideoSurfaceOverlay { none = 1, cloudRetrieval, unavailable, loading };
const char* rawValue(VideoSurfaceOverlay overlay);
VideoSurfaceOverlay decideVideoSurfaceOverlay(const std::optional<std::filesystem::path>& retrievalURL,
                                              const std::optional<std::filesystem::path>& selectedURL,
                                              const std::optional<std::string>& errorMessage,
                                              bool isShowingLoadingIndicator);
bool isSameStandardizedFile(const std::filesystem::path& a, const std::filesystem::path& b);

inline constexpr const char* kVideoUnavailableTitle = "Video Unavailable";
inline constexpr const char* kVideoUnavailableSymbol = "film.badge.exclamationmark";
inline constexpr const char* kVideoLoadingTitle = "Loading video…";

// The paused frame's Live Text key: none unless Live Text is on, there is
// no error, the video is paused, a file is loaded and the time is finite;
// then the file and the time in whole milliseconds (half away from zero,
// negative times as 0).
std::optional<LiveTextKey> videoLiveTextKey(bool isLiveTextEnabled, bool hasError, bool isPlaying,
                                            const std::optional<std::filesystem::path>& loadedURL, double currentTime);

// "Video Unavailable. " and the message while there is one, else the zoom
// description of a video ("Video zoom, Fit, 100%").
std::string videoSurfaceAccessibilityText(const std::optional<std::string>& errorMessage, bool isZoomedToFit,
                                          double zoomScale);

}  // namespace tovrin
