/*
 * Assembles the library window's content and rearranges it as the state or the width changes.
 * State changes arrive through the binder, overlay changes through a signal, and both lead to
 * small refresh methods that compare with the last stored value and return early when nothing
 * differs. Pane changes all meet in updatePaneLayout, which resolves one layout and then moves the
 * panes between the row (inline) and the centre widget (drawer). Drawers and the resize handle
 * belong to no layout, so event filters and resizeEvent place them by hand whenever the geometry
 * around them moves.
 */
#include "Tovrin/mainwindow/content_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/app_window_toolbar.h"
#include "Tovrin/mainwindow/inspector_resize_handle.h"
#include "Tovrin/mainwindow/inspector_view.h"
#include "Tovrin/mainwindow/pane_chrome.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewerhost_ui.h"
#include "Tovrin/panelayout/library_window_rules.h"
#include "Tovrin/shell/toolbar_diagnostics.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

namespace {

// Negative widths become 0 and the rest round to the nearest pixel: -3 gives 0, 239.5 gives 240.
int pixels(double points) { return static_cast<int>(std::lround(std::max(0.0, points))); }

TovrinColorSurface* divider(QWidget* parent) {
    auto* line = new TovrinColorSurface(TovrinColorRole::separator, parent);
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return line;
}

// Walks up the parent chain from the target, which itself counts as inside.
bool isInside(const QWidget* target, const QWidget* ancestor) {
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

// Members are built in the order the header declares them, so the overlay controller exists before
// the viewer host and the chrome bridge that take it. The toolbar gets no parent here; the window
// that adds it becomes its owner. The handle's callbacks read m_layout, which is declared after
// the handle, so they may run only once construction is over.
ContentView::ContentView(AppStateAreas& state, Options options, QWidget* parent)
    : QWidget(parent), m_state(state), m_options(std::move(options)), m_overlay(new ImmersiveOverlayController(this)),
      m_toolbar(new AppWindowToolbar({state.services().backgroundActivities(), state.desktop(), state.window(),
                                        state.locationsNavigation()})), m_row(new QHBoxLayout),
      m_sidebar(new BrowserSidebarView(state, TovrinColorRole::content)),
      m_libraryPane(new ResponsivePaneChrome(m_sidebar, Qt::RightEdge, this)), m_libraryDivider(divider(this)),
      m_centre(new QWidget(this)), m_host(new ViewerHostView(state, *m_overlay, m_centre)),
      m_inspectorDivider(divider(this)),
      m_handle(new InspectorResizeHandle([this] { return m_layout.inspectorWidth; },
                                         [this](double width) { m_state.window().setInspectorPreferredWidth(width); },
                                         this)),
      m_inspector(new InspectorView(state, TovrinColorRole::content)),
      m_inspectorPane(new ResponsivePaneChrome(m_inspector, Qt::LeftEdge, this)),
      m_escape(new WindowEscapeMonitor(state, this)), m_bridge(new VisualPlayModeWindowChromeBridge(*m_overlay, this)),
      m_immersiveKey(new QObject(this)), m_titleKey(new QObject(this)) {
    setMinimumSize(0, 0);
    setAutoFillBackground(false);
    tovrinBackground(this, TovrinColorRole::content);
    if (m_options.makeDocumentViewer) m_host->setDocumentViewerFactory(m_options.makeDocumentViewer);
    m_host->setFocusedValues(m_options.focusedValues);
    setAutomationIdentifier(m_libraryPane, InteractionID::Pane::library);
    setAutomationIdentifier(m_inspectorPane, InteractionID::Pane::inspector);
    m_centre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_centre->setMinimumSize(0, 0);
    auto* centreLayout = new QVBoxLayout(m_centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(m_host);
    // The centre and the divider can move or resize without this widget doing so, for example when
    // the inline inspector gets wider; eventFilter then puts the drawers and the handle back in
    // place.
    m_centre->installEventFilter(this);
    m_inspectorDivider->installEventFilter(this);

    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_libraryPane);
    m_row->addWidget(m_libraryDivider);
    m_row->addWidget(m_centre, 1);
    m_row->addWidget(m_inspectorDivider);
    m_row->addWidget(m_inspectorPane);
    setLayout(m_row);
    // The handle overlaps its neighbours in the row and must lie above them to get the mouse.
    m_handle->raise();
    // Clicks on the panes are watched, never taken.
    qApp->installEventFilter(this);

    m_binder.track(m_immersiveKey, [this] { refreshImmersive(); });
    m_binder.track(m_titleKey, [this] { refreshTitle(); });
    connect(m_overlay, &ImmersiveOverlayController::changed, this, [this] { refreshImmersive(); });
    m_binder.bind(m_row, state.window(),
                  {WindowProperty::sidebarVisibility, WindowProperty::inspectorVisibility,
                   WindowProperty::inspectorPreferredWidth},
                  [this] { updatePaneLayout(); });
    // A change of viewer mode resets the overlay in every case, while a new selection does so only
    // during immersive viewing.
    m_binder.bind(m_overlay, state.viewers(), {ViewersProperty::viewerMode}, [this] { m_overlay->reset(); });
    m_binder.bind(m_host, state.browser(), {BrowserProperty::selectedItemID}, [this] {
        if (m_immersiveViewer) m_overlay->reset();
    });
    m_binder.bind(m_centre, state.window(), {WindowProperty::settingsPresentationRequest}, [this] {
        if (m_options.openSettings) m_options.openSettings();
    });
    m_binder.bind(m_bridge.data(), state.desktop(), {DesktopProperty::isDemoStudioPreparationComplete},
                  [this] { refreshDemoMarker(); });
    if (state.services().runtimeMode() == AppRuntimeMode::uiTesting) {
        // The newest toolbar diagnostics entry, for the whole-application flows.
        auto* probe = new Probe(QString::fromUtf8(kToolbarDiagnosticsProbe), this);
        ToolbarDiagnostics& diagnostics = ToolbarDiagnostics::shared();
        const auto publish = [probe, &diagnostics] { probe->setText(QString::fromStdString(diagnostics.newest())); };
        connect(&diagnostics, &ToolbarDiagnostics::changed, probe, publish);
        publish();
    }
    refreshDemoMarker();
    // The first pass always goes through, because m_hasLayout is still false.
    updatePaneLayout();
}

// m_toolbar is a QPointer, so a toolbar already deleted along with its window reads as null here
// and is not deleted twice.
ContentView::~ContentView() {
    qApp->removeEventFilter(this);
    // A toolbar no window took is ours.
    if (m_toolbar && !m_toolbar->parent()) delete m_toolbar.data();
}

// The overlay can hold the immersive layout during native full screen even when no viewer is
// immersive, so this may differ from m_immersiveViewer.
bool ContentView::isInImmersiveLayout() const {
    return m_immersiveViewer || m_overlay->preservesImmersiveLayoutDuringNativeFullScreen();
}

// Follows two separate facts: whether a viewer is immersive, which resets the overlay and feeds
// the bridge, and whether the layout is immersive, which moves the panes.
void ContentView::refreshImmersive() {
    const auto& video = m_state.viewers().videoViewerState();
    const auto& image = m_state.viewers().imageViewerState();
    const bool viewer = tovrin::isImmersiveViewerActive(m_state.browserPresentation().viewerMode(),
                                                        video && video->isImmersive(), image && image->isImmersive());
    if (viewer != m_immersiveViewer) {
        // Stored before the reset: should that emit changed, this method runs again and must find
        // the flag up to date, or it would reset once more.
        m_immersiveViewer = viewer;
        m_overlay->reset();
    }
    // Comes before the early return below, because the overlay's visibility can change while the
    // layout stays the same.
    if (m_bridge) m_bridge->update(m_immersiveViewer, m_overlay->isVisible());
    const bool layout = isInImmersiveLayout();
    if (layout == m_immersiveLayout) return;
    m_immersiveLayout = layout;
    m_toolbar->setImmersive(layout);
    updatePaneLayout();
    // Emitted last, so that listeners find the toolbar and the panes already rearranged.
    emit immersiveLayoutChanged(layout);
}

void ContentView::refreshTitle() {
    const std::optional<std::string> subtitle = m_state.locationsDestination().windowSubtitle();
    const QString title =
        QString::fromStdString(libraryWindowTitleText(m_state.locationsDestination().windowTitle(), subtitle));
    if (title == m_title) return;
    m_title = title;
    // Without a surrounding window, window() returns this widget itself; the title is then only
    // stored and signalled.
    if (QWidget* top = window(); top && top != this) top->setWindowTitle(title);
    emit titleChanged(title);
}

void ContentView::refreshDemoMarker() {
    const bool complete = m_state.desktop().isDemoStudioPreparationComplete();
    // The marker's existence is the record of the last state, so nothing happens when it already
    // agrees with the flag.
    if (complete == !m_demoMarker.isNull()) return;
    if (!complete) {
        // The QPointer turns null by itself, which lets a later completion create the marker
        // again.
        delete m_demoMarker.data();
        return;
    }
    // Found by automation, never seen.
    m_demoMarker = new QLabel(tr("Demo Studio preparation complete"), this);
    setAutomationIdentifier(m_demoMarker, InteractionID::DemoStudio::preparationComplete);
    m_demoMarker->setAccessibleName(m_demoMarker->text());
    m_demoMarker->setGeometry(0, 0, 1, 1);
    auto* faint = new QGraphicsOpacityEffect(m_demoMarker);
    // Nearly transparent rather than hidden, so the label still counts as a shown widget.
    faint->setOpacity(0.01);
    m_demoMarker->setGraphicsEffect(faint);
    m_demoMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_demoMarker->show();
}

// Resolves the wanted panes and the current width into one layout, then applies it in a fixed
// order: parents and widths, backgrounds, occlusion, drawer positions, slides, handle. The window
// state is told of the result last.
void ContentView::updatePaneLayout() {
    const bool immersive = isInImmersiveLayout();
    const bool library = isSidePaneWanted(immersive, m_state.window().sidebarVisibility() == SidebarVisibility::shown);
    const bool inspector =
        isSidePaneWanted(immersive, m_state.window().inspectorVisibility() == InspectorVisibility::shown);
    const AppPaneLayout layout =
        AppPaneLayout::resolve(library, inspector, width(), m_state.window().inspectorPreferredWidth());
    // An equal layout is skipped even if the height changed; resizeEvent and eventFilter cover the
    // placing that depends on height.
    if (m_hasLayout && layout == m_layout) return;
    m_layout = layout;
    m_hasLayout = true;
    // Has to be asked before placePane changes the parent and the visibility. A pane slides in if
    // it was hidden or inline until now; a drawer already floating does not slide again.
    const auto appears = [this](ResponsivePaneChrome* pane, AppPanePlacement placement) {
        return placement == AppPanePlacement::overlay && (pane->isHidden() || pane->parentWidget() != m_centre);
    };
    const bool libraryAppears = appears(m_libraryPane, layout.libraryPlacement);
    const bool inspectorAppears = appears(m_inspectorPane, layout.inspectorPlacement);
    placePane(m_libraryPane, m_libraryDivider, layout.libraryPlacement, layout.libraryWidth, true);
    placePane(m_inspectorPane, m_inspectorDivider, layout.inspectorPlacement, layout.inspectorWidth, false);
    m_sidebar->setBackgroundColorRole(layout.libraryPlacement == AppPanePlacement::overlay
                                          ? std::nullopt
                                          : std::optional(TovrinColorRole::content));
    m_inspector->setBackgroundColorRole(layout.inspectorPlacement == AppPanePlacement::overlay
                                            ? std::nullopt
                                            : std::optional(TovrinColorRole::content));
    m_host->setContentOcclusion(layout.contentOcclusion());
    // Must precede slideIn, which takes the pane's current position as the end of its slide.
    placeOverlays();
    if (libraryAppears) slideIn(m_libraryPane, true);
    if (inspectorAppears) slideIn(m_inspectorPane, false);
    placeHandle();
    m_state.window().updatePaneLayoutTier(layout);
}

// Moves a pane to its new parent only when that differs. A hidden pane keeps its last parent, so
// either visible case may have to move it later.
void ContentView::placePane(ResponsivePaneChrome* pane, TovrinColorSurface* line, AppPanePlacement placement,
                            double width, bool leading) {
    pane->setFixedWidth(pixels(width));
    switch (placement) {
    case AppPanePlacement::hidden:
        pane->hide();
        line->hide();
        return;
    case AppPanePlacement::inline_:
        if (pane->parentWidget() != this) {
            pane->setParent(this);
            // Taking the pane back changes its parent, which hides it in Qt, hence the show()
            // below. Index 0 puts the library before its divider; the end of the row puts the
            // inspector after its own.
            m_row->insertWidget(leading ? 0 : m_row->count(), pane);
        }
        pane->setOverlay(false);
        pane->show();
        line->show();
        return;
    case AppPanePlacement::overlay:
        if (pane->parentWidget() != m_centre) {
            // The pane leaves the row but is not added to the centre's layout, so from here
            // placeOverlays decides its geometry.
            m_row->removeWidget(pane);
            pane->setParent(m_centre);
        }
        pane->setOverlay(true);
        pane->show();
        // Keeps the drawer above the viewer host, which fills the same centre.
        pane->raise();
        line->hide();
        return;
    }
}

void ContentView::slideIn(ResponsivePaneChrome* pane, bool leading) {
    // Reduced motion: the drawer is simply there.
    if (tovrinDesign(this).reduceMotion || !isVisible()) return;
    auto* slide = new QPropertyAnimation(pane, "pos", pane);
    const QPoint end = pane->pos();
    // Starts one pane width beyond the resting place: a library 240 wide resting at x = 0 starts
    // at -240, an inspector of that width resting at 760 starts at 1000.
    slide->setStartValue(QPoint(leading ? end.x() - pane->width() : end.x() + pane->width(), end.y()));
    slide->setEndValue(end);
    slide->setDuration(kOverlaySlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slides.push_back(slide);
    // The animation deletes itself when it stops, leaving a null entry in m_slides that the next
    // placeOverlays removes.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ContentView::placeOverlays() {
    // Finished slides have to go first, since the loop below dereferences each entry.
    std::erase_if(m_slides, [](const QPointer<QPropertyAnimation>& slide) { return slide.isNull(); });
    // A centre 700 high leaves 654 for a drawer; one lower than the inset leaves 0 instead of a
    // negative height.
    const int height = std::max(0, m_centre->height() - kOverlayTopInset);
    const auto place = [this](ResponsivePaneChrome* pane, const QRect& target) {
        // A drawer sliding in keeps sliding, towards where it now belongs.
        for (const QPointer<QPropertyAnimation>& slide : m_slides)
            if (slide->targetObject() == pane) {
                // Only the size is set directly. The running animation owns the position, so the
                // new corner becomes its end value; setting the geometry would make the drawer
                // jump.
                pane->resize(target.size());
                slide->setEndValue(target.topLeft());
                return;
            }
        pane->setGeometry(target);
    };
    if (m_libraryPane->parentWidget() == m_centre)
        place(m_libraryPane, QRect(0, kOverlayTopInset, m_libraryPane->width(), height));
    if (m_inspectorPane->parentWidget() == m_centre)
        place(m_inspectorPane,
              QRect(m_centre->width() - m_inspectorPane->width(), kOverlayTopInset, m_inspectorPane->width(), height));
}

// Only an inline inspector has a divider to drag, so the handle is hidden in the other placements.
void ContentView::placeHandle() {
    const bool shown = m_layout.inspectorPlacement == AppPanePlacement::inline_;
    m_handle->setVisible(shown);
    if (!shown) return;
    const QRect line = m_inspectorDivider->geometry();
    // The handle starts left of the one-pixel divider to give a wider grip: with the divider at x
    // = 700 and a kWidth of 10, it starts at 700 - 4 - 1 = 695.
    m_handle->setGeometry(line.x() - (InspectorResizeHandle::kWidth - 1) / 2 - 1, 0, InspectorResizeHandle::kWidth, height());
    // Needed on each pass, because a pane given back to this widget lands on top of its siblings.
    m_handle->raise();
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePaneLayout();
    // Called again because updatePaneLayout may return early, for example when only the height
    // changed, and the handle spans the full height.
    placeHandle();
}

// Gets events from the whole application as well as from the two widgets watched directly, hence
// the checks on the window and on the watched object. The event is passed on in each case, so no
// click is swallowed.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (auto* target = qobject_cast<QWidget*>(watched); target && target->window() == window()) notePaneClick(target);
        break;
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == m_centre) placeOverlays();
        if (watched == m_inspectorDivider) placeHandle();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// A click outside both panes, such as in the centre, leaves the last focused pane as it was. A
// drawer is a child of the centre, but the walk up from the target still meets the pane.
void ContentView::notePaneClick(QWidget* target) {
    std::optional<AppPane> pane;
    if (isInside(target, m_libraryPane)) pane = AppPane::library;
    else if (isInside(target, m_inspectorPane)) pane = AppPane::inspector;
    // Written only on a real change, so repeated clicks in one pane do not touch the window state.
    if (pane && m_state.window().mostRecentlyFocusedPane() != *pane) m_state.window().setMostRecentlyFocusedPane(*pane);
}

}  // namespace tovrin
