/*
 * Stacks the player view and three overlays in one widget and translates input into calls on the
 * actions callbacks. State comes in through setState, which updates the player, picks the overlay
 * and works out which frame live text belongs to. Clicks, drags, wheel zoom and pinches go out
 * through actions and do not change the stored state, so their effect is seen here only when a
 * later setState brings it back. An action that is not set is skipped. Live text work runs only
 * while the surface is shown: it starts on show or when the key changes, and is cancelled on hide.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"

#include "Tovrin/uikit/automation.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>

#include <cmath>

namespace tovrin {

namespace {

// One element for the picture and everything drawn on it, spoken as the
// surface's text. A shown cloud panel stays reachable inside it: its Try
// Again and Show in File Manager buttons must not vanish with the picture.
class SurfaceAccessible final : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(VideoPlayerSurface* surface) : QAccessibleWidget(surface, QAccessible::Graphic) {}

    // Count, child and index all go through reachable, so they agree with each other whenever the
    // panel appears or goes away.
    int childCount() const override { return reachable() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QWidget* panel = reachable();
        return index == 0 && panel ? QAccessible::queryAccessibleInterface(panel) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QWidget* panel = reachable();
        return panel && child && child->object() == panel ? 0 : -1;
    }
    // A lookup by coordinates finds no child, so a point on the picture resolves to the surface
    // itself. The panel is reached through its index.
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    // Looked up on each call rather than stored, because the panel is shown and hidden during the
    // surface's life. The cast holds because the factory below creates this interface only for a
    // VideoPlayerSurface.
    QWidget* reachable() const {
        auto* surface = static_cast<VideoPlayerSurface*>(widget());
        QWidget* panel = surface->cloudPanel();
        return panel && panel->isVisible() ? panel : nullptr;
    }
};

// Returning null for any other class lets Qt go on to its other factories, so their accessibility
// is unchanged.
QAccessibleInterface* surfaceAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::VideoPlayerSurface") && object && object->isWidgetType())
        return new SurfaceAccessible(static_cast<VideoPlayerSurface*>(object));
    return nullptr;
}

}  // namespace

// A null session is replaced by a new one of the surface's own. A session passed in may be shared,
// which is why the destructor cancels its work instead of relying on it being destroyed.
VideoPlayerSurface::VideoPlayerSurface(std::shared_ptr<LiveTextSession> liveText, QWidget* parent)
    : QWidget(parent),
      m_liveText(liveText ? std::move(liveText) : std::make_shared<LiveTextSession>(tesseractLiveTextAnalyzer())),
      m_player(new ZoomableVideoPlayerView(this)),
      m_loading(new VideoLoadingIndicator(this)),
      m_unavailable(new VideoUnavailableView(this)),
      m_cloud(new ViewerCloudRetrievalOverlay(this)) {
    // A function-local static is initialised once, so the factory is installed by the first
    // surface and not again by later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(surfaceAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setAutomationIdentifier(this, InteractionID::Viewer::videoSurface);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::ClickFocus);
    // Without this, a click on a message or beside a button would pass on to the surface and
    // toggle playback.
    m_unavailable->setAttribute(Qt::WA_NoMousePropagation, true);
    m_cloud->setAttribute(Qt::WA_NoMousePropagation, true);
    m_loading->hide();
    m_unavailable->hide();
    m_cloud->hide();
    // The callbacks look into actions when they fire, not now, so the owner can fill in or replace
    // the actions after construction.
    m_cloud->onRetry = [this] {
        if (actions.retryRetrieval) actions.retryRetrieval();
    };
    m_cloud->onShowInFileManager = [this] {
        if (actions.showInFileManager) actions.showInFileManager();
    };
    m_player->onPan = [this](double dx, double dy) {
        if (actions.pan) actions.pan(dx, dy);
    };
    m_player->onStepBackward = [this] {
        if (actions.stepFrames) actions.stepFrames(-1);
    };
    m_player->onStepForward = [this] {
        if (actions.stepFrames) actions.stepFrames(1);
    };
    m_player->onWheelZoom = [this](double factor) { magnify(factor); };
    // A single click waits for the system's double click interval, so that the first half of a
    // double click does not toggle playback on its own.
    m_clickTimer.setSingleShot(true);
    m_clickTimer.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_clickTimer, &QTimer::timeout, this, &VideoPlayerSurface::singleClick);
    connect(m_liveText.get(), &ObservableObject::changed, this,
            [this] { m_player->setLiveTextAnalysis(m_liveText->shownAnalysis(m_liveTextKey)); });
    // Pinches are looked at before any widget gets them, like a local monitor.
    qApp->installEventFilter(this);
    m_filtering = true;
    // Brings the player and overlays in line with the default state. Nothing is started for live
    // text, because the surface is not visible yet.
    setState(m_state);
}

// The filter sits on the application object, which outlives the surface, so it is taken off here.
VideoPlayerSurface::~VideoPlayerSurface() {
    if (m_filtering) qApp->removeEventFilter(this);
    m_liveText->cancel();
}

QWidget* VideoPlayerSurface::cloudPanel() const { return m_cloud; }

// Stores the state first, since applyOverlay reads it from m_state. The live text key is compared
// with the old one before it replaces it. While the surface is hidden the new key is only stored,
// and showEvent starts the work with it later.
void VideoPlayerSurface::setState(const VideoPlayerSurfaceState& state) {
    m_state = state;
    m_player->setCanPan(state.canPan);
    m_player->setGeometryInputs(state.videoSize, state.zoomScale, state.contentOffset);
    applyOverlay();
    const std::string spoken =
        videoSurfaceAccessibilityText(state.errorMessage, state.isZoomedToFit, state.zoomScale);
    setAccessibleName(QString::fromStdString(spoken));
    const std::optional<LiveTextKey> key = videoLiveTextKey(state.isLiveTextEnabled, bool(state.errorMessage),
                                                            state.isPlaying, state.loadedURL, state.currentTime);
    const bool keyChanged = key != m_liveTextKey;
    m_liveTextKey = key;
    // A pause on another frame hides the old analysis before the new one runs.
    m_player->setLiveTextAnalysis(m_liveText->shownAnalysis(m_liveTextKey));
    if (keyChanged && isVisible()) refreshLiveText();
}

// Marks the work as started, so that showEvent does not start it a second time.
void VideoPlayerSurface::refreshLiveText() {
    m_liveTextStarted = true;
    m_liveText->update(m_liveTextKey, LiveTextSession::kVideoFrameDelay, actions.liveTextFrames);
}

// A single decision picks the overlay, so at most one of the three is visible. Content is set
// before the overlay is shown, so it does not appear with its previous text.
void VideoPlayerSurface::applyOverlay() {
    const std::optional<std::filesystem::path> retrievalURL =
        m_state.retrieval ? std::optional(m_state.retrieval->url) : std::nullopt;
    const std::optional<std::filesystem::path> selectedURL =
        m_state.selectedItem ? std::optional(m_state.selectedItem->url) : std::nullopt;
    m_overlay = decideVideoSurfaceOverlay(retrievalURL, selectedURL, m_state.errorMessage,
                                          m_state.isShowingLoadingIndicator);
    // Dereferences both the retrieval and the selected item, and so relies on the decision naming
    // cloudRetrieval only when both are present. The unavailable case relies on an error message
    // in the same way.
    if (m_overlay == VideoSurfaceOverlay::cloudRetrieval)
        m_cloud->setContent(*m_state.retrieval, m_state.selectedItem->displayName, m_state.cloudPreview);
    if (m_overlay == VideoSurfaceOverlay::unavailable)
        m_unavailable->setMessage(QString::fromStdString(*m_state.errorMessage));
    m_cloud->setVisible(m_overlay == VideoSurfaceOverlay::cloudRetrieval);
    m_unavailable->setVisible(m_overlay == VideoSurfaceOverlay::unavailable);
    m_loading->setVisible(m_overlay == VideoSurfaceOverlay::loading);
}

void VideoPlayerSurface::reportViewport() {
    if (actions.setViewportSize) actions.setViewportSize(width(), height());
}

// There is no layout: the player and the overlays each cover the whole surface, and this is the
// place that keeps them at its size.
void VideoPlayerSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* layer : {static_cast<QWidget*>(m_player), static_cast<QWidget*>(m_loading),
                           static_cast<QWidget*>(m_unavailable), static_cast<QWidget*>(m_cloud)})
        layer->setGeometry(rect());
    reportViewport();
}

// The size is reported again on show, because setViewportSize may not have been set at the last
// resize.
void VideoPlayerSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportViewport();
    if (!m_liveTextStarted) refreshLiveText();
}

// Clearing the flag makes the next show start live text again.
void VideoPlayerSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_liveText->cancel();
    m_liveTextStarted = false;
}

void VideoPlayerSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressPosition = event->position();
    m_dragging = false;
    m_lastDragTranslation = {};
    m_inDoubleClick = false;  // a double click whose release never came
    event->accept();
}

// Movement shorter than kDragMinimumDistance still counts as a click. Once past it, the drag stays
// a drag even if the pointer comes back. Pan gets the change since the last report, and the first
// report includes the distance covered before the threshold: if it is crossed at 6, 8 and the
// pointer goes on to 9, 8, pan gets 6, 8 and then 3, 0.
void VideoPlayerSurface::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->position() - *m_pressPosition;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) >= kDragMinimumDistance) m_dragging = true;
    if (!m_dragging) return;
    const QPointF change = translation - m_lastDragTranslation;
    if (actions.pan) actions.pan(change.x(), change.y());
    m_lastDragTranslation = translation;
    event->accept();
}

// The drag flag is copied before the reset, as the decision below needs it. A drag ends without a
// click, the release after a double click is swallowed, and any other release starts the wait for
// a possible second click.
void VideoPlayerSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool dragged = m_dragging;
    m_pressPosition.reset();
    m_dragging = false;
    m_lastDragTranslation = {};
    event->accept();
    if (dragged) return;
    if (m_inDoubleClick) {
        m_inDoubleClick = false;  // the release that ends a double click
        return;
    }
    m_clickTimer.start();
}

// Qt sends this in place of the second press, so it also does the work of a press: it records the
// position, and a drag can start from it. Stopping the timer drops the pending single click, and
// m_inDoubleClick keeps the coming release from starting another.
void VideoPlayerSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    m_clickTimer.stop();
    m_inDoubleClick = true;
    m_pressPosition = event->position();
    m_dragging = false;
    event->accept();
    doubleClick();
}

// Runs a waiting click now instead of at the timeout and tells whether there was one. The timer is
// stopped first, so the click cannot run twice.
bool VideoPlayerSurface::firePendingClick() {
    if (!m_clickTimer.isActive()) return false;
    m_clickTimer.stop();
    singleClick();
    return true;
}

void VideoPlayerSurface::singleClick() {
    if (actions.togglePlayback) actions.togglePlayback();
    if (m_state.isImmersive && actions.revealImmersiveControls) actions.revealImmersiveControls();
}

// The waiting single click was cancelled, so playback is toggled once for the whole double click,
// together with the switch between fitted and actual size.
void VideoPlayerSurface::doubleClick() {
    if (actions.togglePlayback) actions.togglePlayback();
    if (m_state.isZoomedToFit) {
        if (actions.zoomToActualSize) actions.zoomToActualSize();
    } else if (actions.zoomToFit) {
        actions.zoomToFit();
    }
}

// The factor is relative, the action takes an absolute scale: 1.25 at a scale of 2 asks for 2.5.
// No limits are applied here.
void VideoPlayerSurface::magnify(double factor) {
    if (actions.setZoomScale) actions.setZoomScale(factor * m_state.zoomScale);
}

// Builds the menu without showing it and hands it to the caller. It can be empty, when there are
// no tag range rows and the selected item is not a video.
std::unique_ptr<QMenu> VideoPlayerSurface::makeContextMenu(QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName(QStringLiteral("viewer.video.context-menu"));
    if (m_state.loadedURL && actions.tagRangeRows) {
        const std::vector<VideoSurfaceMenuRow> rows = actions.tagRangeRows();
        for (const auto& row : rows) {
            QAction* item = menu->addAction(QString::fromStdString(row.title));
            item->setEnabled(row.isEnabled);
            if (!row.identifier.empty()) item->setObjectName(QString::fromStdString(row.identifier));
            // The action is copied into the handler, because the rows are gone when this method
            // returns and the menu is used after that.
            QObject::connect(item, &QAction::triggered, menu.get(), [action = row.action] {
                if (action) action();
            });
        }
        if (!rows.empty()) menu->addSeparator();
    }
    if (m_state.selectedItem && m_state.selectedItem->mediaKind == MediaKind::video) {
        QAction* similar = menu->addAction(QString::fromUtf8(TovrinActionTitles::findVisuallySimilar));
        similar->setObjectName(QString::fromUtf8(InteractionID::Viewer::findSimilarImages));
        // Disabled, not hidden, while it cannot act.
        similar->setEnabled(m_state.isVisualSearchAvailable && m_state.loadedURL && actions.findVisuallySimilar);
        // URL and kind are captured while the menu is built, so the command acts on the item it
        // was opened for even if the selection changes meanwhile.
        QObject::connect(similar, &QAction::triggered, this,
                         [this, url = m_state.selectedItem->url, kind = m_state.selectedItem->mediaKind] {
                             if (actions.findVisuallySimilar) actions.findVisuallySimilar(url, kind);
                         });
    }
    return menu;
}

// An empty menu is not shown, but the event is accepted all the same, so no parent opens a menu of
// its own.
void VideoPlayerSurface::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = makeContextMenu(this);
    if (!menu->isEmpty()) menu->exec(event->globalPos());
    event->accept();
}

// Collects what decideMagnify needs and decides nothing itself. The caller still has to fill in
// isMagnify.
MagnifyEventFacts VideoPlayerSurface::magnifyFacts(const QWidget* eventWindow, QPointF globalPosition,
                                                   double magnification) const {
    MagnifyEventFacts facts;
    const QWidget* own = window();
    facts.surfaceInWindow = own && own->isVisible();
    facts.eventHasWindow = eventWindow != nullptr;
    facts.sameWindow = eventWindow && eventWindow == own;
    const QWidget* modal = QApplication::activeModalWidget();
    // Counts only a window-modal dialog whose parent lies in this surface's window, so a dialog
    // attached to another window does not count as a sheet here.
    facts.windowHasSheet = modal && modal != own && modal->windowModality() == Qt::WindowModal &&
                           modal->parentWidget() && modal->parentWidget()->window() == own;
    bool hidden = false;
    // Looks for an explicit hide on the surface or on an ancestor below the window. The window
    // itself is covered by surfaceInWindow.
    for (const QWidget* w = this; w && w != own; w = w->parentWidget()) hidden = hidden || w->isHidden();
    facts.surfaceOrAncestorHidden = hidden;
    const QPoint local = mapFromGlobal(globalPosition).toPoint();
    facts.insideBounds = rect().contains(local);
    // The part no ancestor clips away (visibleRegion is empty off screen).
    QRect visible = rect();
    // Intersects the surface with each ancestor's rectangle, up to and including the window, all
    // in surface coordinates. A surface 400 wide lying at x -50 in a parent 300 wide sees that
    // parent from 50 to 349, so its first 50 columns do not count as visible.
    for (const QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= QRect(mapFrom(w, QPoint(0, 0)), w->size());
    facts.insideVisibleRect = visible.contains(local);
    facts.magnification = magnification;
    return facts;
}

// Sits on the application and so sees the events of every object, which is why the type is tested
// first. Returning false lets the gesture continue to its target. Any decision other than passOn
// consumes it, and only magnify also changes the zoom.
bool VideoPlayerSurface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::NativeGesture) return QWidget::eventFilter(watched, event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    // The window-system window sees it first; the widgets below it decide.
    if (!target) return QWidget::eventFilter(watched, event);
    MagnifyEventFacts facts = magnifyFacts(target->window(), gesture->globalPosition(), gesture->value());
    facts.isMagnify = gesture->gestureType() == Qt::ZoomNativeGesture;
    const MagnifyDecision decision = decideMagnify(facts);
    if (decision.kind == MagnifyDecision::Kind::passOn) return false;
    if (decision.kind == MagnifyDecision::Kind::magnify) magnify(decision.factor);
    // Accepted too, or Qt hands the gesture on to the parents.
    event->accept();
    return true;
}

}  // namespace tovrin
