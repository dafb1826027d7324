/*
 * Turns an image file into the picture, facts, zoom and rotation a viewer shows. load() hands the
 * task a key carrying a generation number, the decode works from that key alone, and
 * applyDecodeResult() publishes the outcome or unloads and reports a failure. The previous picture
 * stays up meanwhile, so turns asked for during a load wait in m_pendingRotation. Zoom limits
 * follow from the fit scale, and that from the viewport and the turned size, so rotation is set
 * first, then the viewport, then the zoom.
 */
#include "Tovrin/mediaviewers/image_viewer_state.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/files/image_capture_date.h"
#include "Tovrin/files/image_properties.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tovrin {
namespace {

// The colour model the reader says it decodes to; none when it does not say.
std::optional<std::string> colourModel(QImage::Format format) {
    switch (format) {
    case QImage::Format_Invalid: return std::nullopt;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8: return "Gray";
    default: return "RGB";
    }
}

// Rotations are shown in quarter turns; a stored value that is none (written
// by other means) is not shown.
bool isQuarterTurn(std::int64_t degrees) { return degrees >= 0 && degrees < 360 && degrees % 90 == 0; }

// A C++ remainder keeps the sign, so -90 stays -90 until 360 is added, giving 270; the second
// remainder brings 450 back to 90. The result is 0 to 359 for every input.
std::int64_t normalisedDegrees(std::int64_t degrees) { return ((degrees % 360) + 360) % 360; }

// Answers from the store when it has an entry; otherwise it estimates and stores the answer. A
// file without a fingerprint is estimated at each load, since nothing can be kept for it. None
// means that there is no turn to apply.
std::optional<std::int64_t> uprightGuess(const std::filesystem::path& file, ImageRotationStore& guesses,
                                         const ImageUprightEstimating& estimator, std::stop_token stop) {
    if (const auto stored = guesses.rotation(file)) {
        // 0 and -1: estimated before, no turn needed. Either way no new estimate.
        if (*stored >= 1 && isQuarterTurn(*stored)) return *stored;
        return std::nullopt;
    }
    std::optional<UprightEstimator::Estimate> estimate;
    try {
        estimate = estimator.estimate(file, stop);
    } catch (const CancellationError&) {
        // Passed on apart from other errors, so a cancelled decode ends as cancelled instead of
        // yielding a picture without a guess.
        throw;
    } catch (...) {
        // Tried again at the next load.
        return std::nullopt;
    }
    // No estimate and an estimate without an angle both become -1, which is stored as well and
    // spares the file another estimate.
    const std::int64_t degrees = estimate && estimate->clockwiseDegrees ? *estimate->clockwiseDegrees : -1;
    // A load given up stores nothing.
    checkCancellation(stop);
    guesses.setRotation(degrees, file);
    // An angle such as 45 is stored but not applied, neither now nor when it is read back.
    if (degrees >= 1 && isQuarterTurn(degrees)) return degrees;
    return std::nullopt;
}

}  // namespace

const char* ImageViewerProperty::name(Id id) {
    // Without a default label, compilers that warn about switches can point out a new property
    // that has no name here.
    switch (id) {
    case loadedURL: return "loadedURL";
    case image: return "image";
    case pixelSize: return "pixelSize";
    case colorSpaceName: return "colorSpaceName";
    case captureDate: return "captureDate";
    case typeFacts: return "typeFacts";
    case zoomScale: return "zoomScale";
    case fitScale: return "fitScale";
    case isZoomedToFit: return "isZoomedToFit";
    case rotationDegrees: return "rotationDegrees";
    case isLoading: return "isLoading";
    case errorMessage: return "errorMessage";
    case isImmersive: return "isImmersive";
    }
    return "";
}

ImageViewerState::ImageViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<ImageRotationStore> manualRotations,
                                   std::shared_ptr<ImageRotationStore> uprightGuesses, Services services,
                                   QObject* parent)
    : ObservableObject(parent),
      m_presentationMemory(std::move(presentationMemory)),
      m_manualRotations(std::move(manualRotations)),
      m_uprightGuesses(std::move(uprightGuesses)) {
    // All three are used later without a null check, so a null one is refused here.
    if (!m_presentationMemory || !m_manualRotations || !m_uprightGuesses)
        throw std::invalid_argument("the image viewer needs its presentation memory and both rotation stores");
    m_reportFailure = services.reportFailure ? std::move(services.reportFailure)
                                             : [](const TovrinFailure& failure) {
                                                   reportFailure(failure, TovrinErrorArea::media);
                                               };
    m_launcher = services.launcher ? std::move(services.launcher) : std::make_shared<TaskLauncher>(2);
    Decode decode = std::move(services.decode);
    if (!decode) {
        auto estimator = services.estimator ? std::move(services.estimator) : defaultImageUprightEstimator();
        // Holds its own reference to the estimator and none to the model, because it runs off the
        // main thread.
        decode = [estimator](const std::filesystem::path& file, std::int64_t budget,
                             const std::shared_ptr<ImageRotationStore>& guesses, std::stop_token stop) {
            return decodeImage(file, budget, guesses, *estimator, stop);
        };
    }
    // The task holds no reference to the launcher: its last one goes with the
    // model, on the main thread, so the model's end joins the decode (see the
    // destructor).
    m_loadTask = std::make_unique<LoadTask>(
        this, *m_launcher, "image decode",
        [decode = std::move(decode)](const LoadKey& key, std::stop_token stop) {
            return decode(key.url, kPixelBudget, key.guesses, stop);
        },
        [this](const LoadKey& key, std::optional<DecodedImage> decoded) { applyDecodeResult(key, std::move(decoded)); });
    // A decode that threw ends like one that found no picture; the exception itself is dropped.
    m_loadTask->setFailureHandler([this](const LoadKey& key, std::exception_ptr) { applyDecodeResult(key, std::nullopt); });
    m_loadTask->appear();
}

ImageViewerState::~ImageViewerState() {
    // A decode still running is cancelled and joined here, not left to finish
    // on its own: its upright estimate runs Tesseract, whose static caches the
    // exit handlers free, and it writes the guess store. An estimate stops at
    // its next cancellation point.
    m_loadTask.reset();
    // Goes after the task, which was built on a reference to it.
    m_launcher.reset();
}

// Works from its arguments alone and touches no member, as it runs on a worker. None sends
// applyDecodeResult() down its failure path, while an unknown fact merely leaves its field empty.
// A negative budget counts as 0.
std::optional<ImageViewerState::DecodedImage> ImageViewerState::decodeImage(
    const std::filesystem::path& file, std::int64_t pixelBudget, const std::shared_ptr<ImageRotationStore>& guesses,
    const ImageUprightEstimating& estimator, std::stop_token stop) {
    // A header without a size counts as over the budget: such a file is held
    // to the bounded size like any other too large to know.
    auto picture = decodeOrientedPicture(
        file, {.maxPixelSize = kBoundedLongSide, .fullSizePixelBudget = std::max<std::int64_t>(pixelBudget, 0)});
    if (!picture || picture->image.isNull()) return std::nullopt;

    DecodedImage decoded;
    ImageProperties header;
    if (picture->storedSize) {
        header.pixelWidth = picture->storedSize->width();
        header.pixelHeight = picture->storedSize->height();
    }
    header.orientation = picture->orientation;
    // This is the file's size, not the bitmap's, which may have been decoded smaller. The fallback
    // below takes the bitmap's sides as they are, with no orientation applied.
    decoded.pixelSize = orientedPixelSize(header);
    if (!decoded.pixelSize) decoded.pixelSize = PixelSize{picture->image.width(), picture->image.height()};
    // Three sources in turn: the stored format, the description of the bitmap's colour space, then
    // the bitmap's own format.
    decoded.colorSpaceName = colourModel(picture->storedFormat);
    if (!decoded.colorSpaceName) {
        const QString description = picture->image.colorSpace().description();
        if (!description.isEmpty()) decoded.colorSpaceName = description.toStdString();
    }
    // Readers that say neither (WebP, GIF): the bitmap's own.
    if (!decoded.colorSpaceName) decoded.colorSpaceName = colourModel(picture->image.format());
    decoded.captureDate = exifOriginalDateText(file);
    decoded.typeFacts = FileTypeFacts::forImageSource(
        picture->format.empty() ? std::nullopt : std::optional<std::string>(picture->format), file, MediaKind::image,
        std::nullopt);
    // EXIF orientations 2 to 8 turn or mirror the picture. Such a file already says how it stands,
    // so no estimate is made; 1 or a value out of range leaves the question open.
    const bool oriented = picture->orientation >= 2 && picture->orientation <= 8;
    // The bitmap is moved out here, so whatever reads picture->image has to come before this line.
    decoded.image = std::make_shared<const QImage>(std::move(picture->image));
    if (!oriented && guesses && !stop.stop_requested())
        decoded.uprightGuess = uprightGuess(file, *guesses, estimator, stop);
    return decoded;
}

// ---- Loading

void ImageViewerState::load(const std::optional<FileItem>& item) {
    if (!item || item->mediaKind != MediaKind::image) {
        // The decode is given up first, so that it cannot fill the viewer just emptied.
        cancelLoad();
        unload();
        return;
    }
    const std::filesystem::path& url = item->url;
    if (m_loadedURL.get() == url && m_image.get()) {
        // Back to the file shown before another one finished decoding: that
        // decode is given up, so it cannot replace this picture.
        if (m_loadingURL && *m_loadingURL != url) {
            cancelLoad();
            // A result of the abandoned decode that is already on its way now fails the generation
            // check in applyDecodeResult().
            ++m_loadGeneration;
            m_isLoading.set(false);
        }
        applyRememberedZoom();
        return;
    }
    // The same file asked for again during its decode: the decode and the turns collected for it
    // go on. Once the task has no key, a new load starts instead.
    if (m_loadingURL == url && m_loadTask->key()) return;

    ++m_loadGeneration;
    m_loadingURL = url;
    // Turns collected for another file must not carry over to this one.
    m_pendingRotation.reset();
    m_isLoading.set(true);
    m_errorMessage.set(std::nullopt);
    LoadKey key{url, m_loadGeneration, std::nullopt, nullptr};
    // A stored 0 counts as the user's choice, while a value such as 45 counts as none and leaves
    // room for a guess.
    if (const auto manual = m_manualRotations->rotation(url); manual && isQuarterTurn(*manual))
        key.manualRotation = manual;
    // With a manual rotation the key carries no store, which is what makes decodeImage() skip the
    // costly estimate.
    if (!key.manualRotation) key.guesses = m_uprightGuesses;
    // Replaces (and cancels) the running decode.
    m_loadTask->setKey(std::move(key));
}

// Also drops the turns waiting for the file. m_isLoading and the generation stay as they are, for
// the caller to settle.
void ImageViewerState::cancelLoad() {
    m_loadTask->clear();
    m_loadingURL.reset();
    m_pendingRotation.reset();
}

void ImageViewerState::applyDecodeResult(const LoadKey& key, std::optional<DecodedImage> decoded) {
    // With generation 5 current, a late result of 4 changes nothing, not even the turns waiting
    // for 5.
    if (key.generation != m_loadGeneration) return;
    m_loadTask->clear();
    m_loadingURL.reset();
    // Taken out before the failure branch, so a failed load drops the waiting turns too.
    const auto pending = std::exchange(m_pendingRotation, std::nullopt);
    if (!decoded || !decoded->image) {
        // Must come before the error is set, because unload() clears the message.
        unload();
        const TovrinFailure failure(TovrinErrorCode::imageDecodeFailed, TovrinOperationID::imageDecode,
                                    {kDecodeFailureTitle, kDecodeFailureMessage, std::nullopt});
        m_reportFailure(failure);
        m_errorMessage.set(failure.errorDescription());
        return;
    }
    m_image.set(std::move(decoded->image));
    m_loadedURL.set(key.url);
    m_pixelSize.set(decoded->pixelSize);
    m_colorSpaceName.set(std::move(decoded->colorSpaceName));
    m_captureDate.set(std::move(decoded->captureDate));
    m_typeFacts.set(std::move(decoded->typeFacts));
    m_zoomScale.set(1);
    m_fitScale.set(1);
    m_isZoomedToFit.set(true);
    std::int64_t degrees = key.manualRotation ? *key.manualRotation : decoded->uprightGuess.value_or(0);
    // From 270 with a waiting turn of 180, 450 becomes 90. After a waiting reset the start is 0,
    // so the same turn gives 180.
    if (pending) degrees = normalisedDegrees((pending->reset ? 0 : degrees) + pending->turn);
    m_rotationDegrees.set(degrees);
    // Reads m_loadedURL and m_rotationDegrees, so both must already belong to the new file.
    // Without a waiting turn nothing is stored, which keeps a guess from being recorded as the
    // user's choice.
    if (pending) persistManualRotation();
    m_isLoading.set(false);
    // Needs the rotation set above, which decides whether the sides are swapped, and must precede
    // the remembered zoom, whose limits come from the fit scale.
    if (m_lastViewportWidth > 0 && m_lastViewportHeight > 0) updateViewport(m_lastViewportWidth, m_lastViewportHeight);
    applyRememberedZoom();
}

// The last viewport size is kept, so the next picture can be fitted as soon as it is decoded.
void ImageViewerState::unload() {
    m_loadedURL.set(std::nullopt);
    m_image.set(nullptr);
    m_pixelSize.set(std::nullopt);
    m_colorSpaceName.set(std::nullopt);
    m_captureDate.set(std::nullopt);
    m_zoomScale.set(1);
    m_fitScale.set(1);
    m_isZoomedToFit.set(true);
    m_rotationDegrees.set(0);
    m_isLoading.set(false);
    m_errorMessage.set(std::nullopt);
    m_isImmersive.set(false);
}

// ---- Zoom

double ImageViewerState::minimumZoomScale() const { return std::max(m_fitScale.get() * 0.5, kSmallestFitScale); }

// A small picture can fit at more than 8: 100 × 100 in a 1000 × 1000 viewport fits at 10, and 10
// is then the limit.
double ImageViewerState::maximumZoomScale() const { return std::max(m_fitScale.get(), 8.0); }

// Reads the memory without writing to it. A remembered scale of 12 is shown as 8 on a picture with
// a fit scale of 1, yet 12 remains for the next one.
void ImageViewerState::applyRememberedZoom() {
    const VisualViewerZoomIntent intent = m_presentationMemory->zoomIntent();
    switch (intent.kind) {
    case VisualViewerZoomIntent::Kind::fit:
        m_isZoomedToFit.set(true);
        m_zoomScale.set(m_fitScale.get());
        break;
    case VisualViewerZoomIntent::Kind::actualSize:
        m_isZoomedToFit.set(false);
        m_zoomScale.set(1);
        break;
    case VisualViewerZoomIntent::Kind::custom:
        m_isZoomedToFit.set(false);
        m_zoomScale.set(std::min(std::max(intent.scale, minimumZoomScale()), maximumZoomScale()));
        break;
    }
}

void ImageViewerState::updateViewport(double width, double height) {
    // Written as a negation so that NaN is refused along with zero and negative sizes. The last
    // good viewport is kept.
    if (!(width > 0) || !(height > 0)) {
        m_fitScale.set(1);
        return;
    }
    // Stored even with no picture shown, for applyDecodeResult() to use later.
    m_lastViewportWidth = width;
    m_lastViewportHeight = height;
    const auto shown = displayedPixelSize();
    if (!shown || shown->width <= 0 || shown->height <= 0) {
        m_fitScale.set(1);
        return;
    }
    // A 4000 × 3000 picture in a 1000 × 600 viewport gives 0.25 and 0.2; the smaller keeps both
    // sides in view.
    m_fitScale.set(std::max(kSmallestFitScale,
                            std::min(width / double(shown->width), height / double(shown->height))));
    // A scale the user chose does not follow the window.
    if (m_isZoomedToFit.get()) m_zoomScale.set(m_fitScale.get());
}

void ImageViewerState::zoomIn() {
    m_isZoomedToFit.set(false);
    // Steps from the scale on screen, so leaving a fit of 0.4 continues from 0.4. The memory gets
    // the limited result.
    m_zoomScale.set(std::min(m_zoomScale.get() * kZoomStep, maximumZoomScale()));
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

void ImageViewerState::zoomOut() {
    m_isZoomedToFit.set(false);
    m_zoomScale.set(std::max(m_zoomScale.get() / kZoomStep, minimumZoomScale()));
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

void ImageViewerState::setZoomScale(double scale) {
    // NaN would pass through both comparisons below and be stored.
    if (!std::isfinite(scale)) return;
    m_isZoomedToFit.set(false);
    m_zoomScale.set(std::min(std::max(scale, minimumZoomScale()), maximumZoomScale()));
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

void ImageViewerState::zoomToFit() {
    m_isZoomedToFit.set(true);
    m_zoomScale.set(m_fitScale.get());
    m_presentationMemory->rememberFit();
}

void ImageViewerState::zoomToActualSize() {
    m_isZoomedToFit.set(false);
    // Not held to the limits: at a fit scale of 4 the minimum is 2, yet this still shows 1.
    m_zoomScale.set(1);
    m_presentationMemory->rememberActualSize();
}

// ---- Rotation

std::optional<PixelSize> ImageViewerState::displayedPixelSize() const {
    std::optional<PixelSize> size = m_pixelSize.get();
    // 90 and 270 give the odd quotients 1 and 3 and swap the sides; 0 and 180 do not.
    if (size && (m_rotationDegrees.get() / 90) % 2 != 0) std::swap(size->width, size->height);
    return size;
}

void ImageViewerState::rotate(std::int64_t degrees, double viewportWidth, double viewportHeight) {
    if (m_loadingURL) {
        // Meant for the file on its way, not the picture it replaces.
        auto& pending = m_pendingRotation ? *m_pendingRotation : m_pendingRotation.emplace();
        // Two turns of 90 wait as 180. After a waiting reset, a turn adds to it and leaves its
        // flag set.
        pending.turn = normalisedDegrees(pending.turn + normalisedDegrees(degrees));
        return;
    }
    const bool wasZoomedToFit = m_isZoomedToFit.get();
    // The argument is reduced before the sum, so a huge value cannot overflow it.
    m_rotationDegrees.set(normalisedDegrees(m_rotationDegrees.get() + normalisedDegrees(degrees)));
    persistManualRotation();
    followRotation(wasZoomedToFit, viewportWidth, viewportHeight);
}

void ImageViewerState::resetRotation(double viewportWidth, double viewportHeight) {
    if (m_loadingURL) {
        // Replaces the turns collected so far; later ones count from 0.
        m_pendingRotation = PendingRotation{true, 0};
        return;
    }
    if (m_rotationDegrees.get() == 0) return;
    const bool wasZoomedToFit = m_isZoomedToFit.get();
    m_rotationDegrees.set(0);
    // Stores 0 instead of removing the entry, so a guessed turn does not come back at the next
    // load.
    persistManualRotation();
    followRotation(wasZoomedToFit, viewportWidth, viewportHeight);
}

// Call it once the new rotation is set, since the viewport step measures the turned picture. Both
// branches also write the presentation memory.
void ImageViewerState::followRotation(bool wasZoomedToFit, double viewportWidth, double viewportHeight) {
    updateViewport(viewportWidth, viewportHeight);
    if (wasZoomedToFit)
        zoomToFit();
    else
        setZoomScale(m_zoomScale.get());  // within the new bounds
}

void ImageViewerState::persistManualRotation() {
    // With nothing loaded there is no file to store for, and the call does nothing.
    if (const auto& url = m_loadedURL.get()) m_manualRotations->setRotation(m_rotationDegrees.get(), *url);
}

}  // namespace tovrin
