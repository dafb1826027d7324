#pragma once
// The observable model behind the image viewer. Given the item to show, it
// decodes the picture off the main thread (upright by its EXIF orientation,
// whole up to 80,000,000 pixels, else at most 5120 pixels on its longer
// side), publishes it with the file's real pixel size, colour model,
// capture date and type facts, and keeps the zoom (fit, actual size or a
// custom scale within fixed bounds) and the clockwise rotation in quarter
// turns. A rotation the user chooses is remembered per file in the manual
// store; a file without one and without an EXIF orientation is turned by
// its upright guess, estimated once and remembered in the guess store. The
// zoom choice is read from and written to the presentation memory it
// shares with the video viewer.
//
//   ImageViewerState image(memory, manualRotations, uprightGuesses);
//   image.load(item);                 // decodes; isLoading until it is shown
//   image.updateViewport(800, 600);   // the one viewport call: fit follows
//   image.rotate(90, 800, 600);       // remembered for the file
//
// A file that cannot be decoded is reported once (TVR-MED-0002) and shows
// "The image could not be decoded." with its code. Results of an older load
// are dropped by the load's generation. Main thread only; one change signal
// (ObservableObject::changed) with an ImageViewerProperty id.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/mediaviewers/image_rotation_store.h"
#include "Tovrin/mediaviewers/image_upright_estimating.h"
#include "Tovrin/mediaviewers/viewer_zooming.h"
#include "Tovrin/mediaviewers/visual_viewer_presentation_memory.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

struct ImageViewerProperty {
    enum Id : PropertyId {
        loadedURL = 1,
        image,
        pixelSize,
        colorSpaceName,
        captureDate,
        typeFacts,
        zoomScale,
        fitScale,
        isZoomedToFit,
        rotationDegrees,
        isLoading,
        errorMessage,
        isImmersive,
    };
    // "loadedURL", "image", ...: the property's own name.
    static const char* name(Id id);
};

class ImageViewerState final : public ObservableObject, public ViewerZooming {
    Q_OBJECT
public:
    static constexpr std::int64_t kPixelBudget = 80'000'000;
    static constexpr int kBoundedLongSide = 5120;
    static constexpr double kZoomStep = 1.25;
    static constexpr double kSmallestFitScale = 0.05;
    static constexpr const char* kDecodeFailureTitle = "Image Unavailable";
    static constexpr const char* kDecodeFailureMessage = "The image could not be decoded.";

    // What one decode gives.
    struct DecodedImage {
        std::shared_ptr<const QImage> image;  // upright; never null
        // The file's oriented size from its header, else the bitmap's; the
        // file's even when the bitmap was held to 5120 pixels.
        std::optional<PixelSize> pixelSize;
        // "RGB" or "Gray" as the reader says, else the colour space's
        // description, else the bitmap's model.
        std::optional<std::string> colorSpaceName;
        std::optional<std::string> captureDate;      // EXIF DateTimeOriginal as stored
        FileTypeFacts typeFacts;
        std::optional<std::int64_t> uprightGuess;  // clockwise degrees; none when none applies or it is 0
    };

    // Off the main thread: the file, the pixel budget, the guess store to
    // consult (none: no guess), the stop request. None when nothing could be
    // decoded; may throw CancellationError.
    using Decode = std::function<std::optional<DecodedImage>(
        const std::filesystem::path&, std::int64_t pixelBudget, const std::shared_ptr<ImageRotationStore>& guesses,
        std::stop_token)>;

    // Everything optional: the model makes what is missing.
    struct Services {
        std::shared_ptr<TaskLauncher> launcher;                    // its own, two threads; see ~ImageViewerState
        std::shared_ptr<const ImageUprightEstimating> estimator;  // defaultImageUprightEstimator()
        Decode decode;                                            // decodeImage with the estimator
        std::function<void(const TovrinFailure&)> reportFailure;  // reportFailure(failure, media)
    };

    // The memory and both stores are required (std::invalid_argument otherwise).
    ImageViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<ImageRotationStore> manualRotations,
                     std::shared_ptr<ImageRotationStore> uprightGuesses, Services services = {},
                     QObject* parent = nullptr);
    // Cancels the running decode; with the model's own launcher (or the last
    // reference to the one handed in) it waits for it to end.
    ~ImageViewerState() override;

    // The decode of one file, any thread but the main one: the picture
    // (whole within the budget, else at most 5120 pixels long; a header
    // without a size counts as over the budget) and its facts; with a guess
    // store and an upright file, the stored guess or, without one, a new
    // estimate, stored unless stop was requested (a failing estimate stores
    // nothing).
    static std::optional<DecodedImage> decodeImage(const std::filesystem::path& file, std::int64_t pixelBudget,
                                                   const std::shared_ptr<ImageRotationStore>& guesses,
                                                   const ImageUprightEstimating& estimator, std::stop_token stop);

    const std::shared_ptr<VisualViewerPresentationMemory>& presentationMemory() const { return m_presentationMemory; }
    const std::shared_ptr<ImageRotationStore>& manualRotations() const { return m_manualRotations; }
    const std::shared_ptr<ImageRotationStore>& uprightGuesses() const { return m_uprightGuesses; }

    const std::optional<std::filesystem::path>& loadedURL() const { return m_loadedURL.get(); }
    const std::shared_ptr<const QImage>& image() const { return m_image.get(); }
    const std::optional<PixelSize>& pixelSize() const { return m_pixelSize.get(); }
    const std::optional<std::string>& colorSpaceName() const { return m_colorSpaceName.get(); }
    const std::optional<std::string>& captureDate() const { return m_captureDate.get(); }
    const std::optional<FileTypeFacts>& typeFacts() const { return m_typeFacts.get(); }
    double zoomScale() const { return m_zoomScale.get(); }
    double fitScale() const { return m_fitScale.get(); }
    bool isZoomedToFit() const { return m_isZoomedToFit.get(); }
    std::int64_t rotationDegrees() const { return m_rotationDegrees.get(); }
    bool isLoading() const { return m_isLoading.get(); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    bool isImmersive() const { return m_isImmersive.get(); }
    // Set by the application state and the view.
    void setImmersive(bool immersive) { m_isImmersive.set(immersive); }

    std::int64_t loadGeneration() const { return m_loadGeneration; }
    const std::optional<std::filesystem::path>& loadingURL() const { return m_loadingURL; }

    // Shows the item: none or another kind than image clears the viewer;
    // the file already shown keeps its picture and rotation and takes the
    // remembered zoom again; the file already loading goes on; any other
    // starts a decode that supersedes the running one.
    void load(const std::optional<FileItem>& item);
    // Cancels the running decode; its result is never shown.
    void cancelLoad();
    // Clears the picture, its facts, zoom, rotation, error and immersion.
    void unload();

    // Records the viewport (a side of 0 or less only resets fitScale to 1),
    // recomputes fitScale and follows it in fit mode.
    void updateViewport(double width, double height);
    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomToActualSize() override;
    // A non-finite scale changes nothing.
    void setZoomScale(double scale);
    // A quarter turn clockwise (90) or back (-90), remembered for the file.
    // While a file decodes, both wait for it and apply to its picture.
    void rotate(std::int64_t degrees, double viewportWidth, double viewportHeight);
    // Back to 0, remembered as the file's rotation (overriding any guess).
    void resetRotation(double viewportWidth, double viewportHeight);

    // pixelSize, width and height swapped at 90 and 270 degrees.
    std::optional<PixelSize> displayedPixelSize() const;
    double minimumZoomScale() const;
    double maximumZoomScale() const;

private:
    struct LoadKey {
        std::filesystem::path url;
        std::int64_t generation = 0;
        std::optional<std::int64_t> manualRotation;
        std::shared_ptr<ImageRotationStore> guesses;  // none when a manual rotation was found
        friend bool operator==(const LoadKey& a, const LoadKey& b) {
            return a.generation == b.generation && a.url == b.url;
        }
    };
    using LoadTask = KeyedTask<LoadKey, std::optional<DecodedImage>>;

    void applyDecodeResult(const LoadKey& key, std::optional<DecodedImage> decoded);
    void applyRememberedZoom();
    void persistManualRotation();
    void followRotation(bool wasZoomedToFit, double viewportWidth, double viewportHeight);

    std::shared_ptr<VisualViewerPresentationMemory> m_presentationMemory;
    std::shared_ptr<ImageRotationStore> m_manualRotations;
    std::shared_ptr<ImageRotationStore> m_uprightGuesses;
    std::function<void(const TovrinFailure&)> m_reportFailure;

    Property<std::optional<std::filesystem::path>> m_loadedURL{*this, ImageViewerProperty::loadedURL};
    Property<std::shared_ptr<const QImage>> m_image{*this, ImageViewerProperty::image};
    Property<std::optional<PixelSize>> m_pixelSize{*this, ImageViewerProperty::pixelSize};
    Property<std::optional<std::string>> m_colorSpaceName{*this, ImageViewerProperty::colorSpaceName};
    Property<std::optional<std::string>> m_captureDate{*this, ImageViewerProperty::captureDate};
    Property<std::optional<FileTypeFacts>> m_typeFacts{*this, ImageViewerProperty::typeFacts};
    Property<double> m_zoomScale{*this, ImageViewerProperty::zoomScale, 1.0};
    Property<double> m_fitScale{*this, ImageViewerProperty::fitScale, 1.0};
    Property<bool> m_isZoomedToFit{*this, ImageViewerProperty::isZoomedToFit, true};
    Property<std::int64_t> m_rotationDegrees{*this, ImageViewerProperty::rotationDegrees, 0};
    Property<bool> m_isLoading{*this, ImageViewerProperty::isLoading, false};
    Property<std::optional<std::string>> m_errorMessage{*this, ImageViewerProperty::errorMessage};
    Property<bool> m_isImmersive{*this, ImageViewerProperty::isImmersive, false};

    std::optional<std::filesystem::path> m_loadingURL;
    // Turns asked for while a file decodes, applied to the rotation it lands
    // with (its stored or guessed one) and remembered for it then.
    struct PendingRotation {
        bool reset = false;  // from 0 rather than the landed rotation
        std::int64_t turn = 0;
    };
    std::optional<PendingRotation> m_pendingRotation;
    std::int64_t m_loadGeneration = 0;
    double m_lastViewportWidth = 0;  // the last viewport with both sides above 0
    double m_lastViewportHeight = 0;

    // Declared before the task, which holds it by reference.
    std::shared_ptr<TaskLauncher> m_launcher;
    std::unique_ptr<LoadTask> m_loadTask;
};

}  // namespace tovrin
