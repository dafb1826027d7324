#pragma once
// What the image viewer decides, as plain functions: its geometry from the
// size it is given, which content shows, the Live Text key of the shown
// picture and the toolbar's readouts, slider range, enabled states and help
// texts.
//
//   imageViewerGeometry({800, 600}, {120, 0}, PixelSize{400, 300}, 2, false);
//   // available 680 × 553, viewport 648 × 521, displayed 800 × 600, content 832 × 632
//   imageZoomReadout(1.239);   // "123%"
//
// Pure; any thread.

#include "Tovrin/files/file_item.h"
#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/shell/command_shortcut_policy.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

inline constexpr double kImageToolbarRowHeight = 46;  // followed by a 1-point divider
inline constexpr double kImageSurfaceInset = 16;
inline constexpr double kImageCheckerSquare = 18;
inline constexpr double kImageMinimumFrameWidth = 320;
inline constexpr double kImageMinimumFrameHeight = 240;

struct ImageViewerGeometry {
    QSizeF available;  // W × H
    QSizeF viewport;   // w × h, what the model fits into
    QSizeF displayed;  // Dw × Dh, the rotated and zoomed size
    QSizeF imageFrame;  // the unrotated picture's frame inside the rotated stack
    QSizeF content;     // the scroll content: the frame plus the insets on every side
};

// Occlusion counts only when it is 0 or more; play mode ignores it and the toolbar row.
ImageViewerGeometry imageViewerGeometry(QSizeF size, const AppPaneContentOcclusion& occlusion,
                                        const std::optional<PixelSize>& displayedPixelSize,
                                        const std::optional<PixelSize>& pixelSize, double zoomScale, bool immersive);

// The first that applies: the cloud panel while the retrieval names the
// selected file, loading (even over a picture still held), the picture, the
// failure, nothing chosen.
enum class ImageViewerContent { cloudRetrieval = 1, loading, image, unavailable, empty };
const char* rawValue(ImageViewerContent content);
ImageViewerContent decideImageViewerContent(const std::optional<std::filesystem::path>& retrievalURL,
                                            const std::optional<std::filesystem::path>& selectedURL, bool isLoading,
                                            bool hasImage, const std::optional<std::string>& errorMessage);

// None unless Live Text is on, a picture is shown and not loading, it is not
// rotated and a file is loaded: a rotated picture is never analysed.
std::optional<LiveTextKey> imageLiveTextKey(bool isLiveTextEnabled, bool hasImage, bool isLoading,
                                            std::int64_t rotationDegrees,
                                            const std::optional<std::filesystem::path>& loadedURL);

// "123%" for 1.239: truncated toward zero.
QString imageZoomReadout(double zoomScale);
// "90°"; none at 0.
std::optional<QString> imageRotationReadout(std::int64_t degrees);
// "Rotation 90 degrees".
QString imageRotationAccessibleName(std::int64_t degrees);

struct ImageZoomSliderRange {
    double minimum = 0;
    double maximum = 0;
    friend bool operator==(const ImageZoomSliderRange&, const ImageZoomSliderRange&) = default;
};
// From max(fit × 0.5, 0.05) to max(fit, 8); the lower end never above the upper.
ImageZoomSliderRange imageZoomSliderRange(double fitScale);

struct ImageNavigationHelp {
    QString previous;
    QString next;
};
// Moments first, then search matches, else images.
ImageNavigationHelp imageNavigationHelp(bool hasMomentPlaylist, bool hasSearchNavigation);

// A help text naming a shortcut row, with the row's key as this desktop shows it.
struct ImageShortcutHelp {
    QString title;
    const CommandShortcutPolicy::Shortcut* row = nullptr;  // none: the title alone
    QString extraAlternative;                              // " or …" after the row's keys ("Esc")
};

// Everything the toolbar and the play-mode controls show that depends on the model.
struct ImageToolbarFacts {
    bool hasImage = false;
    double zoomScale = 1;
    double fitScale = 1;
    bool isZoomedToFit = true;
    std::int64_t rotationDegrees = 0;
    bool hasMomentPlaylist = false;
    bool hasSearchNavigation = false;
    bool canMoveToTrash = false;
};

struct ImageToolbarState {
    bool rotateEnabled = false;
    bool resetRotationEnabled = false;
    bool playModeEnabled = false;
    bool trashEnabled = false;
    double zoomScale = 1;
    QString zoomReadout;
    std::optional<QString> rotationReadout;
    QString rotationAccessibleName;
    ImageZoomSliderRange sliderRange;
    ImageNavigationHelp navigation;
    // The play-mode bar's fit toggle: Actual Size while fitted, else Fit.
    bool fitToggleShowsActualSize = true;
};
ImageToolbarState imageToolbarState(const ImageToolbarFacts& facts);

namespace ImageViewerTexts {
inline constexpr char noImageTitle[] = "No Image";
inline constexpr char noImageSymbol[] = "photo";
inline constexpr char noImageDescription[] = "Choose an image from the browser.";
inline constexpr char unavailableTitle[] = "Image Unavailable";
inline constexpr char unavailableSymbol[] = "photo.badge.exclamationmark";
inline constexpr char loading[] = "Loading image…";
inline constexpr char rotateLeft[] = "Rotate Left";
inline constexpr char rotateLeftSymbol[] = "rotate.left";
inline constexpr char rotateRight[] = "Rotate Right";
inline constexpr char rotateRightSymbol[] = "rotate.right";
inline constexpr char resetRotation[] = "Reset Rotation";
inline constexpr char rotation[] = "Rotation";
inline constexpr char zoomIn[] = "Zoom In";
inline constexpr char zoomInSymbol[] = "plus.magnifyingglass";
inline constexpr char zoomOut[] = "Zoom Out";
inline constexpr char zoomOutSymbol[] = "minus.magnifyingglass";
inline constexpr char playMode[] = "Play Mode";
inline constexpr char playModeSymbol[] = "arrow.up.left.and.arrow.down.right";
inline constexpr char enterPlayMode[] = "Enter Play Mode";
inline constexpr char exitPlayMode[] = "Exit Play Mode";
inline constexpr char exitPlayModeSymbol[] = "arrow.down.right.and.arrow.up.left";
inline constexpr char moreActions[] = "More Actions";
inline constexpr char moreActionsHelp[] = "More actions";
inline constexpr char moreActionsSymbol[] = "ellipsis.circle";
inline constexpr char fit[] = "Fit";
inline constexpr char actualSize[] = "Actual Size";
}  // namespace ImageViewerTexts

// The shortcut help texts of the controls.
ImageShortcutHelp imagePlayModeHelp();      // Enter Play Mode (F)
ImageShortcutHelp imageExitPlayModeHelp();  // Exit Play Mode (F or Esc)
ImageShortcutHelp imageZoomInHelp();        // Zoom In (Ctrl+= or =)
ImageShortcutHelp imageZoomOutHelp();       // Zoom Out (Ctrl+- or -)
ImageShortcutHelp imageFitHelp();           // Fit (Ctrl+0 or 0)
ImageShortcutHelp imageActualSizeHelp();    // Actual Size (Ctrl+1 or 1)

}  // namespace tovrin
