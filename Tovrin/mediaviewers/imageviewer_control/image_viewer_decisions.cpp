/*
 * Works out what the image viewer shows from plain values passed in: layout sizes, the kind of
 * content, the Live Text key, and the toolbar's readouts, slider range and help texts. The
 * functions keep no state between calls. imageToolbarState gathers the readout, slider and
 * navigation helpers into one value.
 */
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"

#include "Tovrin/videoviewer/video_surface_decisions.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// NaN fails the comparison too and comes back as 0.
double atLeastZero(double value) { return value > 0 ? value : 0; }

}  // namespace

ImageViewerGeometry imageViewerGeometry(QSizeF size, const AppPaneContentOcclusion& occlusion,
                                        const std::optional<PixelSize>& displayedPixelSize,
                                        const std::optional<PixelSize>& pixelSize, double zoomScale, bool immersive) {
    double width = size.width();
    double height = size.height();
    if (!immersive) {
        // A negative or NaN occlusion takes nothing off.
        if (occlusion.leading >= 0) width -= occlusion.leading;
        if (occlusion.trailing >= 0) width -= occlusion.trailing;
        height -= kImageToolbarRowHeight + 1;
    }
    ImageViewerGeometry g;
    g.available = QSizeF(atLeastZero(width), atLeastZero(height));
    // These can fall below 0 in a small window, which is why the viewport clamps them.
    const double innerWidth = g.available.width() - 2 * kImageSurfaceInset;
    const double innerHeight = g.available.height() - 2 * kImageSurfaceInset;
    g.viewport = QSizeF(atLeastZero(innerWidth), atLeastZero(innerHeight));
    // With a known size, 4000 by 3000 pixels at 0.25 give 1000 by 750. Without one, the frame
    // fills the inner area but never goes below the minimum frame.
    const auto framed = [&](const std::optional<PixelSize>& pixels) {
        if (pixels)
            return QSizeF(zoomScale * double(pixels->width), zoomScale * double(pixels->height));
        return QSizeF(std::max(innerWidth, kImageMinimumFrameWidth), std::max(innerHeight, kImageMinimumFrameHeight));
    };
    g.displayed = framed(displayedPixelSize);
    // Takes the unturned size: for that picture at 90 degrees, with displayedPixelSize swapped to
    // 3000 by 4000, displayed is 750 by 1000 while this stays 1000 by 750.
    g.imageFrame = framed(pixelSize);
    // The inset taken off above is added back, so a picture smaller than the inner area gives
    // content as large as available, and a larger one makes it grow past that.
    g.content = QSizeF(std::max(innerWidth, g.displayed.width()) + 2 * kImageSurfaceInset,
                       std::max(innerHeight, g.displayed.height()) + 2 * kImageSurfaceInset);
    return g;
}

const char* rawValue(ImageViewerContent content) {
    switch (content) {
    case ImageViewerContent::cloudRetrieval: return "cloudRetrieval";
    case ImageViewerContent::loading: return "loading";
    case ImageViewerContent::image: return "image";
    case ImageViewerContent::unavailable: return "unavailable";
    case ImageViewerContent::empty: return "empty";
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn about an unhandled one.
    return "empty";
}

ImageViewerContent decideImageViewerContent(const std::optional<std::filesystem::path>& retrievalURL,
                                            const std::optional<std::filesystem::path>& selectedURL, bool isLoading,
                                            bool hasImage, const std::optional<std::string>& errorMessage) {
    // The first match wins. A retrieval counts only when it is for the selected file; loading
    // hides a picture that is still held, and an error shows only when there is no picture.
    if (retrievalURL && selectedURL && isSameStandardizedFile(*retrievalURL, *selectedURL))
        return ImageViewerContent::cloudRetrieval;
    if (isLoading) return ImageViewerContent::loading;
    if (hasImage) return ImageViewerContent::image;
    if (errorMessage) return ImageViewerContent::unavailable;
    return ImageViewerContent::empty;
}

std::optional<LiveTextKey> imageLiveTextKey(bool isLiveTextEnabled, bool hasImage, bool isLoading,
                                            std::int64_t rotationDegrees,
                                            const std::optional<std::filesystem::path>& loadedURL) {
    // A turn to 90 degrees withdraws the key, and a return to 0 gives the same key again.
    if (!isLiveTextEnabled || !hasImage || isLoading || rotationDegrees != 0 || !loadedURL) return std::nullopt;
    return LiveTextKey{*loadedURL, std::nullopt};
}

// Cuts the fraction off rather than rounding: 0.666 reads as 66%.
QString imageZoomReadout(double zoomScale) {
    const double percent = zoomScale * 100;
    // A scale that is not finite reads as 0% rather than an undefined conversion.
    const long long whole = std::isfinite(percent) && std::abs(percent) < 1e15 ? static_cast<long long>(percent) : 0;
    return QString::number(whole) + QLatin1Char('%');
}

std::optional<QString> imageRotationReadout(std::int64_t degrees) {
    if (degrees == 0) return std::nullopt;
    return QString::number(degrees) + QChar(0x00B0);
}

QString imageRotationAccessibleName(std::int64_t degrees) {
    return QStringLiteral("Rotation %1 degrees").arg(degrees);
}

ImageZoomSliderRange imageZoomSliderRange(double fitScale) {
    // A fit scale that is 0, negative or not finite counts as 1, which gives 0.5 to 8. A fit of
    // 0.04 gives 0.05 to 8, and a fit of 20 gives 10 to 20.
    const double fit = std::isfinite(fitScale) && fitScale > 0 ? fitScale : 1;
    const double upper = std::max(fit, 8.0);
    return {std::min(std::max(fit * 0.5, 0.05), upper), upper};
}

ImageNavigationHelp imageNavigationHelp(bool hasMomentPlaylist, bool hasSearchNavigation) {
    // The moment playlist wins when both are present.
    if (hasMomentPlaylist) return {QStringLiteral("Previous Moment"), QStringLiteral("Next Moment")};
    if (hasSearchNavigation) return {QStringLiteral("Previous search match"), QStringLiteral("Next search match")};
    return {QStringLiteral("Previous image"), QStringLiteral("Next image")};
}

ImageToolbarState imageToolbarState(const ImageToolbarFacts& facts) {
    ImageToolbarState state;
    state.rotateEnabled = facts.hasImage;
    // Follows the rotation alone, whether or not there is an image.
    state.resetRotationEnabled = facts.rotationDegrees != 0;
    state.playModeEnabled = facts.hasImage;
    state.trashEnabled = facts.canMoveToTrash;
    state.zoomScale = facts.zoomScale;
    state.zoomReadout = imageZoomReadout(facts.zoomScale);
    state.rotationReadout = imageRotationReadout(facts.rotationDegrees);
    state.rotationAccessibleName = imageRotationAccessibleName(facts.rotationDegrees);
    state.sliderRange = imageZoomSliderRange(facts.fitScale);
    state.navigation = imageNavigationHelp(facts.hasMomentPlaylist, facts.hasSearchNavigation);
    state.fitToggleShowsActualSize = facts.isZoomedToFit;
    return state;
}

// In these helpers the text is read as Latin-1, so other characters would come out wrong, and the
// shortcut is passed as the address of a policy member. The last field stays empty except for
// leaving play mode, which adds Esc.
ImageShortcutHelp imagePlayModeHelp() {
    return {QString::fromLatin1(ImageViewerTexts::enterPlayMode), &CommandShortcutPolicy::playMode, {}};
}
ImageShortcutHelp imageExitPlayModeHelp() {
    return {QString::fromLatin1(ImageViewerTexts::exitPlayMode), &CommandShortcutPolicy::playMode, QStringLiteral("Esc")};
}
ImageShortcutHelp imageZoomInHelp() {
    return {QString::fromLatin1(ImageViewerTexts::zoomIn), &CommandShortcutPolicy::zoomIn, {}};
}
ImageShortcutHelp imageZoomOutHelp() {
    return {QString::fromLatin1(ImageViewerTexts::zoomOut), &CommandShortcutPolicy::zoomOut, {}};
}
ImageShortcutHelp imageFitHelp() { return {QString::fromLatin1(ImageViewerTexts::fit), &CommandShortcutPolicy::fit, {}}; }
ImageShortcutHelp imageActualSizeHelp() {
    return {QString::fromLatin1(ImageViewerTexts::actualSize), &CommandShortcutPolicy::actualSize, {}};
}

}  // namespace tovrin
