/*
 * Builds the image viewer's widgets, wires their callbacks to the application state and the image
 * model, and draws all of it from that state in one place, refresh(). Input travels outward
 * through the callbacks and key commands, which change state and leave the drawing to the change
 * signals. Those signals come back through scheduleRefresh(), which folds a burst of them into one
 * refresh() on a later turn of the event loop; showing, resizing and a new occlusion call
 * refresh() directly. Showing the widget also starts the controller, and hiding or destroying it
 * stops the controller.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_controller.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_key_map.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_surface.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_toolbar.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tovrin {

namespace {

using Pin = ImmersiveOverlayController::PinReason;

}  // namespace

// Members initialise in the header's order, so m_liveText exists before the controller that takes
// a reference to it, and it outlives the controller at destruction. An empty analyser selects
// tesseractLiveTextAnalyzer(). The overlay may be null, so each use of it in this class is guarded
// or hands the pointer on.
ImageViewerView::ImageViewerView(AppStateAreas& appState, ImmersiveOverlayController* overlay,
                                 LiveTextSession::Analyzer liveTextAnalyzer, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_overlay(overlay),
      m_liveText(std::make_unique<LiveTextSession>(liveTextAnalyzer ? std::move(liveTextAnalyzer)
                                                                     : tesseractLiveTextAnalyzer())),
      m_controller(std::make_unique<ImageViewerController>(appState, *m_liveText, overlay)) {
    setAutomationIdentifier(this, kImageViewerID);
    // Somewhere for the window's focus to rest, so a press always has a receiver here.
    setFocusPolicy(Qt::StrongFocus);

    // Wraps an action so that the model is looked up at each call, not captured. A button
    // therefore acts on the current model after a replacement, and does nothing while there is
    // none.
    const auto withModel = [this](auto act) {
        return [this, act] {
            if (auto model = m_controller->model()) act(*model);
        };
    };
    // Read when a command runs, so rotation gets the viewport of that moment and not the one at
    // construction. The key commands below share it.
    const auto viewport = [this] { return m_controller->lastUsableViewport(); };
    ImageViewerControlActions actions;
    actions.back = [this] { m_appState.viewers().goBackFromViewer(); };
    actions.previous = [this] { m_appState.browserViewing().showPreviousViewerItem(); };
    actions.next = [this] { m_appState.browserViewing().showNextViewerItem(); };
    actions.fit = withModel([](ImageViewerState& m) { m.zoomToFit(); });
    actions.actualSize = withModel([](ImageViewerState& m) { m.zoomToActualSize(); });
    actions.zoomIn = withModel([](ImageViewerState& m) { m.zoomIn(); });
    actions.zoomOut = withModel([](ImageViewerState& m) { m.zoomOut(); });
    actions.setZoomScale = [this](double scale) {
        if (auto model = m_controller->model()) model->setZoomScale(scale);
    };
    actions.rotateLeft = withModel([viewport](ImageViewerState& m) { m.rotate(-90, viewport().width(), viewport().height()); });
    actions.rotateRight = withModel([viewport](ImageViewerState& m) { m.rotate(90, viewport().width(), viewport().height()); });
    actions.resetRotation =
        withModel([viewport](ImageViewerState& m) { m.resetRotation(viewport().width(), viewport().height()); });
    actions.togglePlayMode = [this] { m_appState.viewers().toggleImageImmersive(); };
    actions.exitPlayMode = [this] { m_appState.viewers().exitImageImmersive(); };
    actions.moveToTrash = [this] { m_appState.fileActions().requestMoveToTrash(CullingSource::imageViewer); };
    // Keeps the overlay pinned while the pointer is over the play-mode controls. The back button
    // below sets the same pin reason.
    actions.hover = [this](bool hovering) {
        if (m_overlay) m_overlay->setPinned(Pin::pointer, hovering);
    };

    // Toolbar and play-mode controls each receive a copy of these actions, so a button does the
    // same in either place. The toolbar has no parent here; adding it to the root layout gives it
    // one.
    m_toolbar = new ImageViewerToolbar(actions);
    m_divider = new QFrame;
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(1);  // the geometry counts the row and one point of divider

    // The holder lets refresh() inset the surface by layout margins without moving the toolbar;
    // its background fills the strips left at the sides.
    m_surfaceHolder = new QWidget;
    tovrinBackground(m_surfaceHolder, TovrinColorRole::content);
    auto* holder = new QVBoxLayout(m_surfaceHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_surface = new ImageViewerSurface;
    holder->addWidget(m_surface);

    auto& s = m_surface->actions;
    // The factor is relative to the present zoom: a factor of 1.5 at scale 0.5 asks for 0.75.
    s.magnify = [this](double factor) {
        if (auto model = m_controller->model()) model->setZoomScale(factor * model->zoomScale());
    };
    s.makeContextMenu = [this] { return makeContextMenu(); };
    // The area passed along is the one worked out by the latest refresh(), so m_geometry has to be
    // current for the overlay to judge the location.
    s.pointerMoved = [this](QPointF location) {
        if (m_overlay) m_overlay->pointerMoved(location, m_geometry.available);
    };
    s.pointerExited = [this] {
        if (m_overlay) m_overlay->pointerExited();
    };
    s.tapped = [this] {
        if (!m_overlay) return;
        // A click ends keyboard focus on the controls; they show, then hide after the idle delay.
        m_overlay->setPinned(Pin::focus, false);
        m_overlay->reveal();
    };
    s.retryRetrieval = [this] { m_appState.viewers().retryViewerRetrieval(); };
    // The selection is read at the click; with nothing selected the click does nothing.
    s.showInFileManager = [this] {
        if (const auto item = m_appState.browserSelection().selectedItem())
            m_appState.desktop().revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(item->url.string()))});
    };

    m_immersiveBack = new ImmersiveBackButton(
        [this](bool hovering) {
            if (m_overlay) m_overlay->setPinned(Pin::pointer, hovering);
        },
        [this] { m_appState.viewers().goBackFromViewer(); }, m_surface);
    m_playMode = new ImagePlayModeControls(m_surface, actions);
    m_playMode->addFloating(m_immersiveBack);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_toolbar);
    root->addWidget(m_divider);
    root->addWidget(m_surfaceHolder, 1);

    // Outside the UI-testing mode both probes stay null, which is why refresh() tests them before
    // writing.
    if (appState.services().runtimeMode() == AppRuntimeMode::uiTesting) {
        m_rotationProbe = new Probe(QString::fromUtf8(kImageRotationProbe), this);
        m_liveTextProbe = new Probe(QString::fromUtf8(kLiveTextWordsProbe), this);
    }

    // Made before the key handler, whose callback dereferences m_commands. A key the map does not
    // handle is passed on, so other receivers in the window still get it.
    m_commands = std::make_unique<AppImageKeyCommands>(appState, overlay, viewport);
    m_keys = new ViewerKeyHandling(this, [this](const QKeyEvent& event) {
        return handleImageViewerKey(videoKeyPress(event), *m_commands) ? KeyDisposition::consume
                                                                        : KeyDisposition::passOn;
    });
    connect(&appState.browser(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh);
    connect(&appState.viewers(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh);
    connect(&appState.search(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh);
    connect(m_liveText.get(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh);
    // A replaced model needs its own connection, and the unique flag keeps a model that is
    // announced twice from being connected twice. scheduleRefresh() leads to a fresh look at the
    // current model, so a late signal from an earlier one costs only a redundant refresh.
    connect(m_controller.get(), &ImageViewerController::modelReplaced, this, [this] {
        if (auto model = m_controller->model())
            connect(model.get(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh,
                    Qt::UniqueConnection);
        refresh();
    });
    // The handler above covers later replacements; a model that is already present is connected
    // here.
    if (auto model = m_controller->model())
        connect(model.get(), &ObservableObject::changed, this, &ImageViewerView::scheduleRefresh);
    if (overlay) connect(overlay, &ImmersiveOverlayController::changed, this, &ImageViewerView::scheduleRefresh);
    refresh();
}

// The body runs before any member is destroyed, so the controller still has its Live Text session
// to work with. A viewer that was hidden first gets a second disappear() here.
ImageViewerView::~ImageViewerView() {
    // Leaving through destruction undoes what leaving the screen does.
    m_controller->disappear();
}

void ImageViewerView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    if (occlusion == m_occlusion) return;
    m_occlusion = occlusion;
    refresh();
}

// Spontaneous events come from the window system, such as restoring a minimised window, and do not
// count as entering the screen. The first refresh() gives the controller a viewport before
// appear() runs; the second draws whatever appear() changed.
void ImageViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    refresh();
    m_controller->appear();
    refresh();
}

// Minimising the window arrives as a spontaneous event and leaves the controller running, matching
// showEvent().
void ImageViewerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    m_controller->disappear();
}

// Done at once, not scheduled, so the geometry follows the new size within the same event.
void ImageViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// Three changes in one turn of the event loop give one refresh(). The flag is cleared before
// refresh() runs, so a change raised during the refresh schedules another pass and is not lost.
// With the view as the timer's context, a pending call is dropped if the view is destroyed.
void ImageViewerView::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

// Reads everything anew, whichever signal led here, so it can be called at any time and
// repeatedly. The order matters: the geometry comes first because the surface state carries it,
// and the facts then feed the toolbar and the play-mode controls alike. Without a model the view
// counts as not immersive, at zoom scale 1.
void ImageViewerView::refresh() {
    const auto model = m_controller->model();
    const bool immersive = model && model->isImmersive();
    m_toolbar->setVisible(!immersive);
    m_divider->setVisible(!immersive);
    // In play mode the surface takes the full width, whatever covers the sides. Otherwise negative
    // insets count as 0 and any fraction is dropped, as layout margins are whole numbers.
    const AppPaneContentOcclusion insets = immersive ? AppPaneContentOcclusion{} : m_occlusion;
    m_surfaceHolder->layout()->setContentsMargins(insets.leading > 0 ? int(insets.leading) : 0, 0,
                                                  insets.trailing > 0 ? int(insets.trailing) : 0, 0);

    const std::optional<PixelSize> displayed = model ? model->displayedPixelSize() : std::nullopt;
    const std::optional<PixelSize> pixels = model ? model->pixelSize() : std::nullopt;
    m_geometry = imageViewerGeometry(QSizeF(size()), m_occlusion, displayed, pixels, model ? model->zoomScale() : 1,
                                     immersive);
    // Before it is on screen the view has no size of its own to give.
    if (testAttribute(Qt::WA_WState_Visible) || isVisible()) m_controller->setViewport(m_geometry.viewport);

    // Built from scratch on each pass, so an image, error or retrieval from the previous item
    // cannot linger in a field that is not set this time.
    ImageViewerSurfaceState surface;
    surface.geometry = m_geometry;
    surface.isImmersive = immersive;
    surface.reduceMotion = tovrinDesign(this).reduceMotion;
    const auto item = m_appState.browserSelection().selectedItem();
    const auto& retrieval = m_appState.viewers().viewerRetrievalState();
    surface.content = decideImageViewerContent(retrieval ? std::optional(retrieval->url) : std::nullopt,
                                               item ? std::optional(item->url) : std::nullopt,
                                               model && model->isLoading(), model && model->image(),
                                               model ? model->errorMessage() : std::nullopt);
    if (model) {
        surface.image = model->image();
        surface.rotationDegrees = model->rotationDegrees();
        surface.errorMessage = model->errorMessage().value_or(std::string());
    }
    // The cached preview is looked up only while a cloud retrieval is shown, which spares the
    // thumbnail service on ordinary refreshes. Without a selected item there is no name or preview
    // to give, and the retrieval is left out too.
    if (surface.content == ImageViewerContent::cloudRetrieval && item) {
        surface.retrieval = retrieval;
        surface.fileName = item->displayName;
        surface.cloudPreview = m_appState.services().thumbnailService().cachedPreview(*item);
    }
    surface.liveText = m_controller->shownAnalysis();
    m_surface->setState(surface);

    // Without a model the zoom and rotation facts keep their defaults, and hasImage is false.
    ImageToolbarFacts facts;
    facts.hasImage = model && model->image();
    if (model) {
        facts.zoomScale = model->zoomScale();
        facts.fitScale = model->fitScale();
        facts.isZoomedToFit = model->isZoomedToFit();
        facts.rotationDegrees = model->rotationDegrees();
    }
    facts.hasMomentPlaylist = m_appState.watches().momentPlaylist().has_value();
    facts.hasSearchNavigation = m_appState.search().searchNavigation().has_value();
    facts.canMoveToTrash = m_appState.fileActions().canMoveToTrash(CullingSource::imageViewer);
    const auto toolbar = imageToolbarState(facts);
    m_toolbar->setState(toolbar);
    m_playMode->setState(toolbar);
    if (m_rotationProbe) m_rotationProbe->setText(QString::number(facts.rotationDegrees));
    if (m_liveTextProbe)
        m_liveTextProbe->setText(QString::number(surface.liveText ? surface.liveText->words.size() : 0));
    // Without an overlay controller the floating controls stay hidden, even in play mode.
    const bool controlsShown = immersive && m_overlay && m_overlay->isVisible();
    // A change of the overlay's visibility fades; entering or leaving play mode does not.
    const bool fades = immersive == m_wasImmersive && !surface.reduceMotion;
    // Updated only after the comparison above. On entering play mode the old value is false and
    // the new one true, so the controls appear at once; when the overlay hides later both are
    // true, and they fade unless motion is reduced.
    m_wasImmersive = immersive;
    m_playMode->setShown(controlsShown, fades);
    if (controlsShown) m_immersiveBack->place();
}

// Builds a new menu for each request, or returns null when neither entry applies, so callers must
// check. The tag entry acts on the file the model has loaded, while the similarity search acts on
// the selected item.
QMenu* ImageViewerView::makeContextMenu() {
    auto* menu = new QMenu(this);
    const auto model = m_controller->model();
    const auto loaded = model ? model->loadedURL() : std::nullopt;
    if (loaded && m_appState.services().userTags().makeStore()) {
        auto* tags = menu->addAction(QString::fromUtf8(TovrinActionTitles::tags));
        tags->setShortcut(linuxShortcutSequence(CommandShortcutPolicy::tags));
        // Copied so that the entry acts on the file the menu was opened for, even if another is
        // loaded before it is chosen.
        const auto url = *loaded;
        connect(tags, &QAction::triggered, this, [this, url] {
            m_appState.services().userTags().presentSheet({UserTagSelection{url, UserTagExtent::wholeFile()}}, std::nullopt);
        });
        menu->addSeparator();
    }
    const auto item = m_appState.browserSelection().selectedItem();
    if (item && item->mediaKind == MediaKind::image) {
        auto* similar = menu->addAction(QString::fromUtf8(TovrinActionTitles::findVisuallySimilar));
        similar->setObjectName(QString::fromUtf8(InteractionID::Viewer::findSimilarImages));
        // The entry appears for any selected image but stays disabled until the model has a
        // picture and the search area allows it.
        similar->setEnabled(m_appState.search().canFindVisuallySimilar(MediaKind::image) && model && model->image());
        const auto url = item->url;
        connect(similar, &QAction::triggered, this,
                [this, url] { m_appState.search().findVisuallySimilar(url, MediaKind::image, true); });
    }
    // The separator is added only after the tag entry, so it never stands alone in an otherwise
    // empty menu.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

}  // namespace tovrin
