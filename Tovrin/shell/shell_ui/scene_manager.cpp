/*
 * Opens, raises and closes the top-level windows, and delays the Getting Started presentation
 * until the library window is drawn. Help and settings have one slot each and quick viewers a
 * table by request id, while library windows are shown and not recorded. Windows delete themselves
 * on close, so the QPointers are the record of what exists, and a null one means the next open
 * call builds anew. The settings window's visibility is passed on to the bound WindowModel, whose
 * dismissal requests come back as closeWindow calls.
 */
#include "Tovrin/shell/shell_ui/scene_manager.h"

#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/shell/shell_ui/tovrin_help_view.h"
#include "Tovrin/uikit/automation.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace tovrin {

SceneManager::SceneManager(HelpTopicSelection& topic, TovrinAppearanceSettingsSource* appearance,
                           std::optional<bool> reduceMotionOverride, QObject* parent)
    : QObject(parent), m_topic(topic), m_appearance(appearance), m_reduceMotionOverride(reduceMotionOverride) {}

SceneManager::~SceneManager() {
    delete m_help.data();
    delete m_settings.data();
    // The table is emptied before its windows are deleted, because each viewer's destroyed handler
    // looks into m_quickViewers and would otherwise remove entries during the walk. Windows that
    // closed earlier have left null pointers, which delete ignores.
    const auto quickViewers = std::exchange(m_quickViewers, {});
    for (const QPointer<QWidget>& window : quickViewers) delete window.data();
}

TovrinHelpView* SceneManager::openHelp() {
    if (!m_help) {
        // The view's close button and cancel key come back here and close the window by
        // identifier, the same road an outside closeWindow call takes.
        m_help = new TovrinHelpView(m_topic, [this] { closeWindow(QString::fromLatin1(kHelpWindow)); });
        m_help->setAttribute(Qt::WA_DeleteOnClose);
        setAutomationIdentifier(m_help, kHelpWindow);
        new TovrinDesignRootModifier(m_help, m_appearance, {}, m_reduceMotionOverride);
        m_help->resize(TovrinHelpView::kDefaultWidth, TovrinHelpView::kDefaultHeight);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
    emit windowOpened(QString::fromLatin1(kHelpWindow));
    return m_help;
}

QWidget* SceneManager::openLibraryWindow() {
    if (!m_libraryBuilder) return nullptr;
    std::unique_ptr<QWidget> built = m_libraryBuilder();
    if (!built) return nullptr;
    // Ownership passes from the unique_ptr to the window itself, which deletes itself on close. No
    // pointer is kept, so each call builds another window and the destructor leaves library
    // windows alone.
    QWidget* window = built.release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    emit windowOpened(automationIdentifier(window));
    return window;
}

QWidget* SceneManager::openSettings() {
    if (!m_settings) {
        if (!m_settingsBuilder) return nullptr;
        std::unique_ptr<QWidget> built = m_settingsBuilder();
        if (!built) return nullptr;
        m_settings = built.release();
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        m_settings->setWindowFlag(Qt::Window);
        setAutomationIdentifier(m_settings, kSettingsWindow);
        new TovrinDesignRootModifier(m_settings, m_appearance, {}, m_reduceMotionOverride);
        m_settings->installEventFilter(this);
        // Queued, so the report runs from the event loop after the window's destructor has
        // finished, when m_settings no longer points to it.
        connect(m_settings, &QObject::destroyed, this, &SceneManager::reportSettingsPresented, Qt::QueuedConnection);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    emit windowOpened(QString::fromLatin1(kSettingsWindow));
    return m_settings;
}

void SceneManager::bindSettingsState(WindowModel* window) {
    // The former model is let go first; otherwise its dismissal requests would still close the
    // window after a rebind. The report at the end gives a newly bound model the present state,
    // for example true when settings are already on screen.
    disconnect(m_settingsDismissal);
    m_settingsState = window;
    if (!window) return;
    m_settingsDismissal = connect(window, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == WindowProperty::settingsDismissRequest) closeWindow(QString::fromLatin1(kSettingsWindow));
    });
    reportSettingsPresented();
}

void SceneManager::reportSettingsPresented() {
    if (m_settingsState) m_settingsState->setSettingsPresented(m_settings && m_settings->isVisible());
}

bool SceneManager::eventFilter(QObject* watched, QEvent* event) {
    // Qt updates isVisible() before it delivers Show or Hide, so the report reads the new state.
    // The event itself is only observed and goes on to the window.
    if (watched == m_settings && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        reportSettingsPresented();
    return QObject::eventFilter(watched, event);
}

QWidget* SceneManager::openQuickViewer(const QUuid& requestID) {
    // An id that has a window gets it back without windowOpened, unlike openHelp and openSettings,
    // which emit it on each successful call.
    if (QWidget* open = quickViewer(requestID)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    if (!m_quickViewerBuilder) return nullptr;
    std::unique_ptr<QWidget> built = m_quickViewerBuilder(requestID);
    if (!built) return nullptr;
    QWidget* window = built.release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::Window);
    setAutomationIdentifier(window, kQuickViewerWindow);
    new TovrinDesignRootModifier(window, m_appearance, {}, m_reduceMotionOverride);
    m_quickViewers.insert(requestID, window);
    // The entry goes only if its pointer is null or still this window, so another window stored
    // under the same id keeps its place. The captured raw pointer is compared and never
    // dereferenced, as the window is being destroyed by then.
    connect(window, &QObject::destroyed, this, [this, requestID, window] {
        const auto found = m_quickViewers.constFind(requestID);
        if (found != m_quickViewers.cend() && (found->isNull() || found->data() == window)) m_quickViewers.remove(requestID);
    });
    window->show();
    window->raise();
    window->activateWindow();
    emit windowOpened(QString::fromLatin1(kQuickViewerWindow));
    return window;
}

QWidget* SceneManager::quickViewer(const QUuid& requestID) const {
    const auto found = m_quickViewers.constFind(requestID);
    return found == m_quickViewers.cend() ? nullptr : found->data();
}

bool SceneManager::dismissQuickViewer(const QUuid& requestID) {
    QWidget* open = quickViewer(requestID);
    if (!open) return false;
    // close() is a request the window may ignore, so true means that a window was found and asked,
    // not that it is gone.
    open->close();
    return true;
}

// Counts the entries whose window still exists, hidden or not: three entries with one null pointer
// give 2.
int SceneManager::quickViewerCount() const {
    int count = 0;
    for (const QPointer<QWidget>& window : m_quickViewers)
        if (window) ++count;
    return count;
}

TovrinHelpView* SceneManager::openHelpOnGettingStarted() {
    // The topic is set before the window opens, so a new window builds this page at once; an open
    // one follows through the selection's changed signal.
    m_topic.setSelectedTopic(TovrinHelpTopic::gettingStarted);
    return openHelp();
}

bool SceneManager::closeWindow(const QString& identifier) {
    QWidget* open = window(identifier);
    if (!open) return false;
    open->close();
    return true;
}

// A hidden window counts as not open. Quick viewers are not looked up here, so closeWindow with
// their shared identifier returns false; they are closed by request id.
QWidget* SceneManager::window(const QString& identifier) const {
    if (identifier == QLatin1String(kHelpWindow) && m_help && m_help->isVisible()) return m_help;
    if (identifier == QLatin1String(kSettingsWindow) && m_settings && m_settings->isVisible()) return m_settings;
    return nullptr;
}

namespace {

// Presents once the window is on screen: the first expose after a show,
// not the show itself, since a window that takes the keyboard when it first
// draws (the library window does) would otherwise come up over the help.
class PresentOnShow final : public QObject {
public:
    PresentOnShow(QWidget* window, std::unique_ptr<AutomaticGettingStartedPresenter> presenter)
        : QObject(window), m_window(window), m_presenter(std::move(presenter)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_presenter->didAttemptPresentation()) return false;
        if (watched == m_window && event->type() == QEvent::Show) {
            QWindow* handle = m_window->windowHandle();
            // Without a handle, or with one already exposed, there is no expose to wait for.
            // Otherwise the handle is watched, and comparing it with m_handle avoids installing
            // the filter again on a repeated show.
            if (!handle || handle->isExposed()) {
                present();
            } else if (handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            present();
        }
        return false;
    }

private:
    void present() {
        // The handle needs no more watching once the call is queued. With this object as the
        // call's context, a window destroyed before the event loop gets there drops the call, so
        // the presenter is not used after its end.
        if (m_handle) m_handle->removeEventFilter(this);
        // Queued, after what the window itself does when it draws.
        QMetaObject::invokeMethod(this, [this] { m_presenter->windowAppeared(); }, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::unique_ptr<AutomaticGettingStartedPresenter> m_presenter;
};

}  // namespace

QObject* presentGettingStartedOnShow(QWidget* libraryWindow,
                                     std::unique_ptr<AutomaticGettingStartedPresenter> presenter) {
    return new PresentOnShow(libraryWindow, std::move(presenter));
}

}  // namespace tovrin
