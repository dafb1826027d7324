/*
 * Keeps one image viewer model in step with the application state. Changes in four state areas
 * reach appStateChanged, which follows a replaced model or loads a new selection; the model's own
 * changes reach modelChanged. Both end in requestLiveText, which drops a request whose key was
 * already asked for. Loads and requests happen only between appear and disappear, guarded by
 * m_shown.
 */
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_controller.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <chrono>

namespace tovrin {

ImageViewerController::ImageViewerController(AppStateAreas& appState, LiveTextSession& liveText,
                                             ImmersiveOverlayController* overlay, QObject* parent)
    : QObject(parent), m_appState(appState), m_liveText(liveText), m_overlay(overlay) {
    connect(&m_appState.browser(), &ObservableObject::changed, this, &ImageViewerController::appStateChanged);
    connect(&m_appState.desktop(), &ObservableObject::changed, this, &ImageViewerController::appStateChanged);
    connect(&m_appState.viewers(), &ObservableObject::changed, this, &ImageViewerController::appStateChanged);
    connect(&m_appState.search(), &ObservableObject::changed, this, &ImageViewerController::appStateChanged);
    watchModel();
}

ImageViewerController::~ImageViewerController() {
    // The Live Text session is held by reference and used here, so it must outlive a controller
    // that is still shown; the overlay is a QPointer and may already be gone.
    if (m_shown) disappear();
}

std::shared_ptr<ImageViewerState> ImageViewerController::model() const {
    return m_appState.viewers().imageViewerState();
}

void ImageViewerController::watchModel() {
    // Dropped first, or a replaced model that something else still owns would go on calling
    // modelChanged.
    disconnect(m_modelConnection);
    m_model = m_appState.viewers().imageViewerState();
    if (m_model)
        m_modelConnection = connect(m_model.get(), &ObservableObject::changed, this, &ImageViewerController::modelChanged);
}

void ImageViewerController::appear() {
    if (m_shown) return;
    m_shown = true;
    // Lets the next request go out even when its key equals the one from an earlier showing, or
    // when both are none.
    m_hasRequested = false;
    load();
    requestLiveText();
}

void ImageViewerController::disappear() {
    if (!m_shown) return;
    // Cleared before the cancel and the reset, so a change they set off cannot start a new
    // request.
    m_shown = false;
    m_liveText.cancel();
    m_hasRequested = false;
    if (m_overlay) m_overlay->reset();
}

ImageViewerController::SelectionIdentity ImageViewerController::selectionIdentity() const {
    const auto item = m_appState.browserSelection().selectedItem();
    return {m_appState.browserSelection().selectedItemID(), item ? std::optional(item->url) : std::nullopt};
}

void ImageViewerController::load() {
    // Recorded before the model loads, so a state change arriving during the load finds this
    // selection already current and does not load it again.
    m_selected = selectionIdentity();
    if (!m_model) return;
    // The size as it is now: a resize during the load reaches the model through the watch.
    const QSizeF viewport = m_viewport;
    m_model->load(m_appState.browserSelection().selectedItem());
    m_model->updateViewport(viewport.width(), viewport.height());
}

void ImageViewerController::setViewport(QSizeF viewport) {
    if (viewport.width() > 0 && viewport.height() > 0) m_lastUsable = viewport;
    if (viewport == m_viewport) return;
    m_viewport = viewport;
    if (m_shown && m_model) m_model->updateViewport(viewport.width(), viewport.height());
}

std::optional<LiveTextKey> ImageViewerController::liveTextKey() const {
    if (!m_model) return std::nullopt;
    return imageLiveTextKey(m_appState.desktop().isLiveTextEnabled(), m_model->image() != nullptr, m_model->isLoading(),
                            m_model->rotationDegrees(), m_model->loadedURL());
}

LiveTextSession::Analysis ImageViewerController::shownAnalysis() const { return m_liveText.shownAnalysis(liveTextKey()); }

void ImageViewerController::requestLiveText() {
    if (!m_shown) return;
    const auto key = liveTextKey();
    // A zoom change also signals but leaves the key alone, so it stops here. A key of none is
    // passed on once too, with a null picture.
    if (m_hasRequested && key == m_requestedKey) return;
    m_hasRequested = true;
    m_requestedKey = key;
    QImage picture;
    if (key && m_model && m_model->image()) picture = *m_model->image();
    m_liveText.update(key, std::chrono::milliseconds(0), std::move(picture));
}

void ImageViewerController::appStateChanged() {
    if (m_appState.viewers().imageViewerState() != m_model) {
        watchModel();
        // A new model knows nothing of the selection, so it loads even an unchanged one, and does
        // so before modelReplaced is emitted.
        if (m_shown) load();
        emit modelReplaced();
    } else if (m_shown && selectionIdentity() != m_selected) {
        load();
    }
    // Needed on every path: switching Live Text on or off changes the key without touching the
    // model or the selection.
    requestLiveText();
}

void ImageViewerController::modelChanged() { requestLiveText(); }

}  // namespace tovrin
