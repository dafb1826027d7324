/*
 * Runs the main library window in two stages: a bare window first, its content once it is
 * admitted. The first show, or an activation, schedules evaluateAdmission for the next turn of the
 * event loop; that either builds the content or closes and deletes the window. A set m_content
 * means admitted and built, m_refused means turned away, and either one ends further asking. The
 * ready probe follows along, from "waiting" to "refused" or, once the first folder is listed, to
 * "ready". Geometry is restored on show and saved on close and destruction, provided there was
 * content.
 */
#include "Tovrin/mainwindow/library_window.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/mainwindow/app_window_toolbar.h"
#include "Tovrin/mainwindow/content_view.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"
#include "Tovrin/shell/app_delegate.h"
#include "Tovrin/shell/app_scenes.h"
#include "Tovrin/shell/primary_scene_admission.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/immersive_overlay_window_system.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <QLayout>

#include <cmath>

namespace tovrin {

// Sets up the bare window without content. Focused values handed in through the options are used
// as they are; otherwise the window makes its own and owns them as their parent.
LibraryWindow::LibraryWindow(AppStateAreas& state, Options options, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_options(std::move(options)),
      m_focused(m_options.focused ? m_options.focused : new FocusedValues(this)),
      m_ready(new Probe(QString::fromUtf8(kReadyProbe), this)) {
    setAutomationIdentifier(this, sceneIdentifier());
    setWindowTitle(QStringLiteral("Tovrin"));
    setMinimumSize(AppScenes::kContentMinimum.width, AppScenes::kContentMinimum.height);
    // The window's own minimum and the pane layout decide its size, not the
    // sum of its content's minimums.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Takes away the button alone; closeEvent turns down the other ways of closing.
    if (m_options.preventsClosing) setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_ready->setText(QStringLiteral("waiting"));
    addFocusProbe(QString::fromUtf8(kFocusProbe), this);
}

// After an ordinary close this reports the closing a second time, so the delegate or admission can
// hear of the same window twice.
LibraryWindow::~LibraryWindow() {
    // Quitting closes no window: the geometry is kept here too.
    saveWindowGeometry();
    windowDidClose();
}

QString LibraryWindow::sceneIdentifier() const {
    const AppScene scene =
        AppScenes::scene(AppSceneKind::library, {.usesUITestWindowGeometry = m_options.usesUITestWindowGeometry});
    return QString::fromStdString(scene.identifier);
}

// An empty key means the geometry is neither saved nor restored.
QString LibraryWindow::geometryKey() const {
    const AppScene scene =
        AppScenes::scene(AppSceneKind::library, {.usesUITestWindowGeometry = m_options.usesUITestWindowGeometry});
    return QString::fromStdString(scene.restorationKey());
}

// Without content the window was refused or not yet admitted, and its size must not overwrite the
// geometry kept from a real session.
void LibraryWindow::saveWindowGeometry() {
    const QString key = geometryKey();
    if (m_content && m_options.defaults && !key.isEmpty()) m_options.defaults->setValue(key, saveGeometry());
}

// Reached from showEvent when the window is already exposed, otherwise from the event filter. The
// flag keeps it to one time, so a window uncovered later does not pull the keyboard to itself.
void LibraryWindow::reportFirstFrame() {
    if (m_firstFrameSeen) return;
    m_firstFrameSeen = true;
    // The first window takes the keyboard, also where no window manager gives it.
    raise();
    activateWindow();
}

void LibraryWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Expose events go to the native QWindow, not to this widget, so the window filters its own
    // handle. The filter is removed first so that showing again does not stack it.
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
        if (handle->isExposed()) reportFirstFrame();
    }
    if (!m_geometryApplied) applyGeometry();
    if (m_admissionScheduled || m_content || m_refused) return;
    // Asked on the next turn, once the window is on screen.
    m_admissionScheduled = true;
    // Both this and an activation can schedule the question; m_admissionScheduled keeps it to one
    // pending call. With this as the timer's context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_admissionScheduled = false;
        evaluateAdmission();
    });
}

// Activation is reported even before admission, and it is a second way to get the question asked.
// A refused window reports nothing more.
bool LibraryWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !m_refused) {
        windowBecameActive();
        if (!m_content && !m_admissionScheduled) {
            m_admissionScheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_admissionScheduled = false;
                evaluateAdmission();
            });
        }
    }
    return QMainWindow::event(event);
}

bool LibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) reportFirstFrame();
    return QMainWindow::eventFilter(watched, event);
}

// Settles admission once. The delegate decides if there is one, then the admission object; with
// neither, the window is admitted. The test passed to admit counts a window as present when it is
// a visible widget, so null or another kind of object gives false.
void LibraryWindow::evaluateAdmission() {
    if (m_content || m_refused) return;
    const bool admitted = m_options.delegate  ? m_options.delegate->admitPrimarySceneWindow(this)
                          : !m_options.admission ? true
                                                 : m_options.admission->admit(this, [](QObject* window) {
                                                       auto* widget = qobject_cast<QWidget*>(window);
                                                       return widget && widget->isVisible();
                                                   });
    if (!admitted) {
        // Must be set before close(): with preventsClosing on, closeEvent ignores the close of any
        // window that is not refused, and this one would stay open.
        m_refused = true;
        m_ready->setText(QStringLiteral("refused"));
        close();
        deleteLater();
        return;
    }
    // An activation that came before admission is reported again now that the window has been let
    // in.
    if (isActiveWindow()) windowBecameActive();
    buildContent();
}

void LibraryWindow::buildContent() {
    // Stays empty when the options bring no viewer factory. Otherwise the wrapper adds the focused
    // values, as ContentView's factory is called with the state alone.
    ViewerHostView::ViewerFactory makeDocumentViewer;
    if (m_options.makeDocumentViewer)
        makeDocumentViewer = [make = m_options.makeDocumentViewer, focused = m_focused](AppStateAreas& state) {
            return make(state, *focused);
        };
    m_content = new ContentView(m_state, {.openSettings = m_options.openSettings,
                                         .makeDocumentViewer = std::move(makeDocumentViewer),
                                         .focusedValues = m_focused});
    setCentralWidget(m_content);
    addToolBar(Qt::TopToolBarArea, m_content->toolbar());
    setUnifiedTitleAndToolBarOnMac(false);
    // The title is taken once by hand, then followed through the signal, which tells of later
    // changes.
    setWindowTitle(m_content->titleText());
    connect(m_content, &ContentView::titleChanged, this, &QWidget::setWindowTitle);
    // Without hooks no menu bar is made. Defaults fill just the hooks left unset; the default
    // closeWindow goes through close(), so preventsClosing holds for the menu too.
    if (auto hooks = m_options.menuHooks) {
        if (!hooks->closeWindow) hooks->closeWindow = [this] { close(); };
        if (!hooks->toggleFullScreen) hooks->toggleFullScreen = [this] { toggleWindowFullScreen(this); };
        m_menus = new LibraryMenuBar(m_state, *menuBar(), *m_focused, std::move(*hooks), this);
    }
    m_dialogs = new MainWindowDialogs(m_state, this);
    m_dialogs->registerSheet(DialogKind::mergeReview, [focused = m_focused](AppStateAreas& state, QWidget* window) -> QDialog* {
        return MergeReviewSheet::forPendingReview(
                {state.merge(), state.listing(), state.browserItems(), state.services().outputDestinations()},
                {&state.services().matchThumbnails(), &state.services().thumbnailService()}, focused, window);
    });
    m_dialogs->registerSheet(DialogKind::momentWatchBuilder, [](AppStateAreas& state, QWidget* window) -> QDialog* {
        return MomentWatchBuilderSheet::forPendingRequest({state.watches(), state.destination(), state.window(),
                                                           state.services().transcription(),
                                                           state.services().momentWatches()},
                                                          window);
    });
    // The tag sheet of this window's own commands (no host); a quick viewer
    // window shows its own for the presentations it asked for.
    m_dialogs->registerSheet(DialogKind::tagSheet, [](AppStateAreas& state, QWidget* window) -> QDialog* {
        if (!state.services().userTags().isPresenting(std::nullopt)) return nullptr;
        return new UserTagSheet(state.services().userTags(), window);
    });
    // A folder load that ends is the first listing once the launch has passed its restoration.
    m_binder.bind(m_ready, m_state.browser(), {BrowserProperty::isLoadingFolder, BrowserProperty::folderSnapshot},
                  [this] { refreshReady(); });
    // Called when the toolbar, menus and sheets are in place. The refreshReady after it catches a
    // folder load that ended before the binding above was made.
    if (m_options.contentBuilt) m_options.contentBuilt(*this);
    refreshReady();
}

void LibraryWindow::noteFirstFolderListed() {
    m_firstFolderListed = true;
    refreshReady();
}

// Latches m_firstFolderListed when the initial presentation is no longer pending and no folder is
// loading. While either holds at launch, the probe keeps "waiting". Once it reads "ready" it stays
// so, also during later folder loads.
void LibraryWindow::refreshReady() {
    if (!m_content) return;
    if (!m_firstFolderListed && !m_state.locationsDestination().isInitialPresentationPending() &&
        !m_state.browserListing().isLoadingFolder())
        m_firstFolderListed = true;
    if (m_firstFolderListed && !m_state.browserListing().isLoadingFolder()) m_ready->setText(QStringLiteral("ready"));
}

// Works out the room inside the window frame on the first screen: 1440 by 900 available with a 28
// pixel title bar and no other margins gives 1440 by 872.
WindowContentSize LibraryWindow::uiTestContentSize() const {
    QScreen* screen = QGuiApplication::screens().value(0, this->screen());
    if (!screen) return {0, 0};
    const QRect visible = screen->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const WindowContentSize fitting{static_cast<double>(visible.width() - frame.left() - frame.right()),
                                    static_cast<double>(visible.height() - frame.top() - frame.bottom())};
    // Held in named variables because constData() points into them during the call below. A null
    // string is passed on as nullptr and an empty one as "", which keeps "not given" apart from
    // "given but empty".
    const QByteArray width = m_options.requestedWidth.toUtf8();
    const QByteArray height = m_options.requestedHeight.toUtf8();
    return uiTestWindowContentSize(m_options.requestedWidth.isNull() ? nullptr : width.constData(),
                                   m_options.requestedHeight.isNull() ? nullptr : height.constData(), fitting);
}

// Runs until it has once found a screen; later shows then leave the window where the user put it.
// The test size comes first, then the saved geometry, then a centred default.
void LibraryWindow::applyGeometry() {
    QScreen* screen = QGuiApplication::screens().value(0, this->screen());
    if (!screen) return;  // tried again on the next show
    m_geometryApplied = true;
    const QRect visible = screen->availableGeometry();
    if (m_options.usesUITestWindowGeometry) {
        const WindowContentSize size = uiTestContentSize();
        // The fixed size wins over the content's minimum.
        setMinimumSize(0, 0);
        const WindowFrame frame = centredWindowFrame({visible.x(), visible.y(), visible.width(), visible.height()},
                                                     size.width, size.height);
        setGeometry(frame.x, frame.y, frame.width, frame.height);
        if (m_options.preventsClosing) {
            raise();
            activateWindow();
        }
        return;
    }
    if (const QString key = geometryKey(); m_options.defaults && !key.isEmpty()) {
        const QByteArray saved = m_options.defaults->value(key).toByteArray();
        // restoreGeometry returns false for data it cannot use, and the window then falls through
        // to the centred default, as on a first launch.
        if (!saved.isEmpty() && restoreGeometry(saved)) return;
    }
    // Capped by the available area: on a screen 1024 wide, a larger library width becomes 1024.
    const int width = std::min(AppScenes::kLibrarySize.width, visible.width());
    const int height = std::min(AppScenes::kLibrarySize.height, visible.height());
    const WindowFrame frame = centredWindowFrame({visible.x(), visible.y(), visible.width(), visible.height()}, width, height);
    setGeometry(frame.x, frame.y, frame.width, frame.height);
}

// A refused window may close even when closing is prevented, since evaluateAdmission closes it
// itself. An ignored close saves and reports nothing.
void LibraryWindow::closeEvent(QCloseEvent* event) {
    if (m_options.preventsClosing && !m_refused) {
        event->ignore();
        return;
    }
    saveWindowGeometry();
    windowDidClose();
    QMainWindow::closeEvent(event);
}

// Prefers the delegate over the admission object, in the same order as evaluateAdmission and
// windowDidClose. The three have to agree, so that the object that admitted a window also hears of
// its activation and its closing.
void LibraryWindow::windowBecameActive() {
    if (m_options.delegate)
        m_options.delegate->primarySceneWindowBecameKey(this);
    else if (m_options.admission)
        m_options.admission->windowBecameActive(this);
}

void LibraryWindow::windowDidClose() {
    if (m_options.delegate)
        m_options.delegate->primarySceneWindowWillClose(this);
    else if (m_options.admission)
        m_options.admission->windowDidClose(this);
}

}  // namespace tovrin
