/*
 * Builds four floating widgets on a host and keeps them in step with the application state. Change
 * signals from the overlay controller and the state objects all end in refresh, which decides what
 * is shown, updates the controls and, in play mode, calls place to position everything. An event
 * filter on the host and its descendants feeds pointer moves and pins to the overlay controller,
 * whose own change signal leads back to refresh. Drag offsets are kept apart from positions and
 * clamped against the current surface, so a resize or a full screen switch cannot push the bar or
 * the panel out.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_play_mode_layer.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/videoviewer/video_play_mode_layout.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

using PlayModePin = ImmersiveOverlayController::PinReason;

// Falls back to "Esc" alone when the play mode command has no shortcut text, so the help never
// starts with a dangling "or".
QString exitHelp() {
    // "Exit Play Mode (F or Esc)": the Play Mode row, then Esc.
    const QString keys = linuxShortcutText(CommandShortcutPolicy::playMode);
    return viewerHelpText(QStringLiteral("Exit Play Mode"), keys.isEmpty() ? QStringLiteral("Esc") : keys + " or Esc");
}

}  // namespace

// The widgets are built first, then watched, then given opacity effects and hidden, and only then
// connected to the state. This order matters: watching covers only widgets that exist by then, and
// refresh needs the effects and every control in place.
VideoPlayModeLayer::VideoPlayModeLayer(AppStateAreas& appState, ImmersiveOverlayController* overlay,
                                       VideoViewerViewState& viewState, TranscriptPanelInteraction& interaction,
                                       QWidget* host)
    : QObject(host), m_appState(appState), m_overlay(overlay), m_host(host) {
    auto video = appState.viewers().videoViewerState();

    // The back button reports hovering through its own callback, so eventFilter pins only for the
    // cluster and the bar.
    m_back = new ImmersiveBackButton([this](bool hovering) { pin(hovering); },
                                     [&appState] { appState.viewers().goBackFromViewer(); }, host);

    m_cluster = new QWidget(host);
    m_cluster->setObjectName(QStringLiteral("viewer.video.play-mode.cluster"));
    tovrinMaterialBackground(m_cluster, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));
    auto* cluster = new QHBoxLayout(m_cluster);
    cluster->setContentsMargins(10, 8, 10, 8);
    cluster->setSpacing(4);
    m_exit = new ViewerSymbolButton(QStringLiteral("Exit Play Mode"), "arrow.down.right.and.arrow.up.left",
                                    [&appState] { appState.viewers().exitVideoImmersive(); });
    m_exit->setToolTip(exitHelp());
    m_fullScreen = new ViewerSymbolButton(QStringLiteral("Toggle Fullscreen"), "macwindow", [this] {
        if (m_overlay) m_overlay->toggleNativeFullScreen();
    });
    m_fullScreen->setToolTip(QStringLiteral("Toggle window fullscreen"));
    auto* transcript = new ViewerTranscriptToggleButton(appState.window(), true);
    m_trash = new ViewerTrashButton(
        false, [&appState] { appState.fileActions().requestMoveToTrash(CullingSource::videoViewer); });
    // The cast gives the braced list a single element type. The trash button is not a
    // ViewerSymbolButton pointer, so it is added on its own below.
    for (ViewerSymbolButton* button : {m_exit, m_fullScreen, static_cast<ViewerSymbolButton*>(transcript)}) {
        button->setShowsTitle(false);
        cluster->addWidget(button);
    }
    cluster->addWidget(m_trash);

    m_bar = new QWidget(host);
    setAutomationIdentifier(m_bar, InteractionID::Viewer::transport);
    m_bar->setAccessibleName(QStringLiteral("Playback Controls"));
    tovrinMaterialBackground(m_bar, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));
    auto* bar = new QVBoxLayout(m_bar);
    bar->setContentsMargins(12, 6, 12, 9);
    bar->setSpacing(6);
    new FloatingOverlaySizeReader(m_bar, m_barDrag);
    // Dragging pins the overlay for its own reason, separate from the pointer pin. When the
    // pointer slips off the bar during a drag, the Leave event clears only the pointer pin and the
    // bar stays up until the drag pin is released. The clamp asks for topInset at each call, so it
    // follows the current full screen state.
    m_barHandle = new FloatingOverlayGrabHandle(
        m_barDrag,
        {[this](QSizeF proposed, QSizeF surface, QSizeF panel) {
             return clampPlayModeControlBarOffset(proposed, surface, panel, topInset());
         },
         [this] {
             if (m_overlay) m_overlay->setPinned(PlayModePin::drag, true);
             place();
         },
         [this] {
             if (m_overlay) m_overlay->setPinned(PlayModePin::drag, false);
         },
         QStringLiteral("Drag to move the controls"), QStringLiteral("Move Playback Controls"),
         QString::fromUtf8(InteractionID::Viewer::transportMoveHandle)});
    bar->addWidget(m_barHandle, 0, Qt::AlignHCenter);
    m_transport = new VideoTransportCard(viewState, VideoTransportCard::Form::playModeBar);
    m_transport->setActions(videoTransportActions(*video));
    m_transport->setOverlayController(overlay);
    m_transport->showTagRanges(appState.tags(), appState.services().userTags());
    bar->addWidget(m_transport);
    auto* zoomGroup = new QWidget;
    auto* zoom = new QHBoxLayout(zoomGroup);
    zoom->setContentsMargins(0, 0, 0, 0);
    zoom->setSpacing(8);
    m_zoomOut = new ViewerSymbolButton(QStringLiteral("Zoom Out"), "minus.magnifyingglass", [video] { video->zoomOut(); });
    m_zoomOut->setToolTip(shortcutHelpText(QStringLiteral("Zoom Out"), CommandShortcutPolicy::zoomOut));
    m_zoomIn = new ViewerSymbolButton(QStringLiteral("Zoom In"), "plus.magnifyingglass", [video] { video->zoomIn(); });
    m_zoomIn->setToolTip(shortcutHelpText(QStringLiteral("Zoom In"), CommandShortcutPolicy::zoomIn));
    // The choice is made at the click from the viewer's current state, not from the button's text,
    // which refresh sets from the same test.
    m_zoomToggle = new ViewerSymbolButton(QStringLiteral("Actual Size"), "1.magnifyingglass", [video] {
        if (video->isZoomedToFit())
            video->zoomToActualSize();
        else
            video->zoomToFit();
    });
    for (ViewerSymbolButton* button : {m_zoomOut, m_zoomIn, m_zoomToggle}) {
        button->setShowsTitle(false);
        zoom->addWidget(button);
    }
    m_transport->addControlsAccessory(zoomGroup);

    m_panelSurface = new QWidget(host);
    setAutomationIdentifier(m_panelSurface, InteractionID::TranscriptPanel::floatingSurface);
    tovrinTranscriptOverlay(m_panelSurface);
    tovrinShadow(m_panelSurface, TovrinShadowRole::transcriptOverlay, 1);
    auto* panel = new QVBoxLayout(m_panelSurface);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    new FloatingOverlaySizeReader(m_panelSurface, m_panelDrag);
    // No drag pin is set here, since the panel's visibility comes from the transcript sidebar
    // setting and not from the overlay controller.
    m_panelHandle = new FloatingOverlayGrabHandle(
        m_panelDrag,
        {[](QSizeF proposed, QSizeF surface, QSizeF size) { return clampPlayModeTranscriptPanelOffset(proposed, surface, size); },
         [this] { place(); }, {}, QStringLiteral("Drag to move the transcript"), QStringLiteral("Move Transcript Panel"),
         QString::fromUtf8(InteractionID::TranscriptPanel::moveHandle)});
    panel->addSpacing(3);
    panel->addWidget(m_panelHandle, 0, Qt::AlignHCenter);
    panel->addSpacing(3);
    m_panel = new ViewerTranscriptPanel(appState, interaction);
    m_panel->setFloating(true);
    panel->addWidget(m_panel, 1);

    // The controls pin the overlay while the pointer is over them.
    m_cluster->installEventFilter(this);
    m_bar->installEventFilter(this);
    m_panelSurface->installEventFilter(this);
    // Runs after all the controls are built, because findChildren sees only the children present
    // at that moment. Widgets that already have this filter are not served twice: Qt moves an
    // existing filter instead of adding it again.
    watchPointer(host);

    // Each widget needs an effect of its own, as Qt ties a graphics effect to one widget. setShown
    // casts the effect without a check, so a widget passed to it must have been through this loop.
    for (QWidget* w : {static_cast<QWidget*>(m_back), m_cluster, m_bar, m_panelSurface}) {
        w->setGraphicsEffect(new QGraphicsOpacityEffect(w));
        w->hide();
    }
    if (overlay) {
        // Taking the current value as the starting point keeps the first refresh from treating it
        // as a full screen change.
        m_lastFullScreen = overlay->isNativeFullScreen();
        connect(overlay, &ImmersiveOverlayController::changed, this, &VideoPlayModeLayer::refresh);
    }
    connect(video.get(), &ObservableObject::changed, this, &VideoPlayModeLayer::refresh);
    connect(&appState.browser(), &ObservableObject::changed, this, &VideoPlayModeLayer::refresh);
    connect(&appState.viewers(), &ObservableObject::changed, this, &VideoPlayModeLayer::refresh);
    connect(&appState.search(), &ObservableObject::changed, this, &VideoPlayModeLayer::refresh);
    connect(&appState.window(), &ObservableObject::changed, this, &VideoPlayModeLayer::refresh);
}

// The grab handles work with the drag states held in this object. Deleting the widgets in the body
// ends them while those members still exist.
VideoPlayModeLayer::~VideoPlayModeLayer() {
    // The controls refer to the viewer's view state: they go with the layer, not later with the host.
    delete m_panelSurface;
    delete m_bar;
    delete m_cluster;
    delete m_back;
}

QSizeF VideoPlayModeLayer::surfaceSize() const { return QSizeF(m_host->size()); }

// With no controller, or after it has been destroyed, the window counts as not full screen.
double VideoPlayModeLayer::topInset() const { return playModeTopInset(m_overlay && m_overlay->isNativeFullScreen()); }

void VideoPlayModeLayer::watchPointer(QWidget* widget) {
    // Hover reaches whichever widget is under the pointer: watch the host and everything in it.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

// Sets only the pointer reason, so a drag in progress keeps its own pin.
void VideoPlayModeLayer::pin(bool pinned) {
    if (m_overlay) m_overlay->setPinned(PlayModePin::pointer, pinned);
}

void VideoPlayModeLayer::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    refresh();
}

// Shows or hides one widget, with a fade if asked. A widget that is fading out still counts as
// visible to Qt, so the fadingOut property marks it as on its way out, and a request to show it
// again gets past the early return. Visibility is asked relative to the host, which gives the
// right answer even while the host itself is hidden.
void VideoPlayModeLayer::setShown(QWidget* widget, bool shown, bool animated) {
    auto* effect = static_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (shown == widget->isVisibleTo(m_host) && !widget->property("fadingOut").toBool()) return;
    auto* running = widget->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    // Stopping an animation early does not emit finished, so the old fade-out can no longer hide a
    // widget that is now to be shown.
    if (running) running->stop(), running->deleteLater();
    widget->setProperty("fadingOut", false);
    if (!animated) {
        // A finished fade-out leaves the effect at opacity 0. Without this reset, a widget shown
        // at once would be visible to Qt but not on screen.
        effect->setOpacity(1);
        widget->setVisible(shown);
        if (shown) widget->raise();
        return;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(kFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The fade starts from the present opacity, so a reversal does not jump: a fade-out caught at
    // 0.4 goes from 0.4 back to 1, again over the full kFadeMs.
    fade->setStartValue(effect->opacity());
    fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        // A widget that was hidden starts at 0, set before show so that it does not flash at its
        // former opacity for a frame.
        if (!widget->isVisibleTo(m_host)) effect->setOpacity(0), fade->setStartValue(0.0);
        widget->show();
        widget->raise();
    } else {
        widget->setProperty("fadingOut", true);
        connect(fade, &QPropertyAnimation::finished, widget, [widget] {
            widget->setProperty("fadingOut", false);
            widget->hide();
        });
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Safe to call at any moment, as it derives everything from the state and remembers only the last
// full screen value. Without an overlay controller the back button, cluster and bar stay hidden,
// while the transcript panel can still show.
void VideoPlayModeLayer::refresh() {
    const auto& video = *m_appState.viewers().videoViewerState();
    const bool visible = m_active && m_overlay && m_overlay->isVisible();
    const bool transcript =
        m_active && m_appState.window().transcriptSidebarVisibility() == TranscriptSidebarVisibility::shown;
    // Pictures drawn offscreen (never on a screen) show the end state at once.
    const bool animated = !tovrinDesign(m_host).reduceMotion && !m_host->window()->testAttribute(Qt::WA_DontShowOnScreen);
    // The fade also requires m_active, so leaving play mode removes the controls at once. Only
    // changes within play mode fade.
    setShown(m_back, visible, animated && m_active);
    setShown(m_cluster, visible, animated && m_active);
    setShown(m_bar, visible, animated && m_active);
    setShown(m_panelSurface, transcript, animated && m_active);

    const auto values = videoTransportValues(video);
    // Values are handed on only when they differ, since this method runs for every change of
    // several state objects.
    if (values != m_transport->values()) m_transport->setValues(values);
    m_trash->setActionEnabled(m_appState.fileActions().canMoveToTrash(CullingSource::videoViewer));
    // The button names what a click will do, not the present state: a fitted picture offers
    // "Actual Size", any other offers "Fit". The automation identifier changes with the text.
    const bool fitted = video.isZoomedToFit();
    if (fitted) {
        m_zoomToggle->setText(QStringLiteral("Actual Size"));
        setAutomationIdentifier(m_zoomToggle, InteractionID::Viewer::actualSize);
        m_zoomToggle->setToolTip(viewerActualSizeShortcutHelp());
    } else {
        m_zoomToggle->setText(QStringLiteral("Fit"));
        setAutomationIdentifier(m_zoomToggle, InteractionID::Viewer::fit);
        m_zoomToggle->setToolTip(viewerFitShortcutHelp());
    }
    // The top inset depends on full screen, so the stored bar offset is clamped again when that
    // changes. This comes before place, which reads m_lastFullScreen for the cluster's top
    // padding.
    const bool fullScreen = m_overlay && m_overlay->isNativeFullScreen();
    if (fullScreen != m_lastFullScreen) {
        m_lastFullScreen = fullScreen;
        reclampBar();
    }
    if (m_active) place();
}

// Writes the clamped offset back into the drag state, unlike place, which clamps into a local
// value and leaves the stored offset as it was.
void VideoPlayModeLayer::reclampBar() {
    m_barDrag.offset = clampPlayModeControlBarOffset(m_barDrag.offset, surfaceSize(), m_barDrag.size, topInset());
}

void VideoPlayModeLayer::place() {
    const QSizeF surface = surfaceSize();
    const double W = surface.width(), H = surface.height();
    m_barHandle->setSurfaceSize(surface);
    m_panelHandle->setSurfaceSize(surface);

    // The width is fixed before the height is asked for, because the height may depend on it.
    // heightForWidth gives -1 when it does not, and the size hint is used then.
    const int barWidth = int(playModeControlBarWidth(W));
    m_bar->setFixedWidth(barWidth);
    const int barHeight = m_bar->heightForWidth(barWidth) > 0 ? m_bar->heightForWidth(barWidth) : m_bar->sizeHint().height();
    m_bar->resize(barWidth, barHeight);
    const QSizeF barOffset = clampPlayModeControlBarOffset(m_barDrag.offset, surface, m_barDrag.size, topInset());
    // Centred, with 24 left below, then shifted by the drag. On a 1200 by 800 surface, a 600 by
    // 100 bar with no offset lands at 300, 676.
    m_bar->move(int((W - barWidth) / 2 + barOffset.width()), int(H - 24 - barHeight + barOffset.height()));

    const int panelWidth = int(playModeTranscriptPanelWidth(W));
    // The panel is at least 240 high, but the surface's limit wins. With a limit of 500, a hint of
    // 180 gives 240 and a hint of 700 gives 500; with a limit of 200 the result is 200.
    const int panelHeight = std::min(int(playModeTranscriptPanelMaxHeight(H)), std::max(m_panelSurface->sizeHint().height(), 240));
    m_panelSurface->resize(panelWidth, panelHeight);
    const QSizeF panelOffset = clampPlayModeTranscriptPanelOffset(m_panelDrag.offset, surface, m_panelDrag.size);
    // Sits 16 from the trailing edge and is centred vertically before the drag offset. A 320 by
    // 400 panel on a 1200 by 800 surface starts at 864, 200.
    m_panelSurface->move(int(W - 16 - panelWidth + panelOffset.width()), int((H - panelHeight) / 2 + panelOffset.height()));

    // The cluster is placed by its right edge, so it must have its final width before the move.
    m_cluster->adjustSize();
    m_cluster->move(int(W - 16 - m_cluster->width()), int(playModeClusterTopPadding(m_lastFullScreen)));
    m_back->place();
}

// Observes and never consumes: each path ends in the base class, so the watched widgets still get
// their events. Pins and resizes are handled before the check for an overlay, as placing the
// controls does not need one.
bool VideoPlayModeLayer::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == m_cluster || watched == m_bar) {
        if (type == QEvent::Enter) pin(true);
        if (type == QEvent::Leave) pin(false);
        if (watched == m_bar && type == QEvent::Resize && m_active) {
            // The size reader has stored the new size; keep the bar inside with it.
            reclampBar();
        }
    }
    if (watched == m_host && type == QEvent::Resize && m_active) {
        reclampBar();
        place();
    }
    if (!m_active || !m_overlay) return QObject::eventFilter(watched, event);
    if (type == QEvent::MouseMove) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* move = static_cast<QMouseEvent*>(event);
        // The event carries the position in the coordinates of the widget that got it, so it is
        // mapped to the host. A move at 10, 5 in a child lying at 100, 50 is reported as 110, 55.
        // mapTo needs the host to be an ancestor, hence the test.
        if (widget && (widget == m_host || m_host->isAncestorOf(widget)))
            m_overlay->pointerMoved(widget->mapTo(m_host, move->position()), surfaceSize());
    } else if (type == QEvent::Leave && watched == m_host) {
        // Forgets the pointer and hides after the short delay.
        m_overlay->pointerExited();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tovrin
