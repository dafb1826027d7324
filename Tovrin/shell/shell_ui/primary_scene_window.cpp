/*
 * Hangs small event filters on a window, so that launching and quitting follow its own show, hide,
 * expose and close events. Each filter is a child of the widget it watches and ends with it; the
 * scene and the delegate are held through QPointer, so a filter that outlives them finds nothing
 * to act on. The launch filters let their events through, while the close filter may swallow one.
 * The quit action and the close filter meet in AppDelegate::requestTermination, told apart by the
 * QuitRoad they pass.
 */
#include "Tovrin/shell/shell_ui/primary_scene_window.h"

#include "Tovrin/core/launch_performance.h"
#include "Tovrin/shell/app_delegate.h"
#include "Tovrin/shell/primary_scene.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <stop_token>

namespace tovrin {

namespace {

// Runs the launch task on each show; a hide or the content's end stops it.
class LaunchTaskOnShow final : public QObject {
public:
    LaunchTaskOnShow(QWidget* content, PrimaryScene& scene) : QObject(content), m_scene(&scene) {
        content->installEventFilter(this);
        // Content that is already visible has had its Show event, so its task starts here.
        if (content->isVisible()) start();
    }
    // Destroying a stop_source requests no stop, so a running task has to be told here.
    ~LaunchTaskOnShow() override { m_stop.request_stop(); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) start();
        if (event->type() == QEvent::Hide) m_stop.request_stop();
        return false;
    }

private:
    void start() {
        if (!m_scene) return;
        // The earlier run is stopped first, so a second show without a hide in between leaves no
        // older run unstopped. The new source is needed because a stop request can't be taken
        // back: a token from the used one would arrive already stopped.
        m_stop.request_stop();
        m_stop = std::stop_source();
        m_scene->runLaunchTask(m_stop.get_token());
    }

    QPointer<PrimaryScene> m_scene;
    std::stop_source m_stop;
};

// "LaunchFirstFrame" at the window's first expose (the milestone ends once
// per process, whichever library window is first).
class FirstFrameOnExpose final : public QObject {
public:
    explicit FirstFrameOnExpose(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        watchHandle();
    }

    // Expose goes to the QWindow, not to its widget, so the filter sits on both: the widget's Show
    // is the time to pick up a handle that did not exist at construction. Expose is also sent when
    // a window stops being exposed, hence the isExposed() test.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) watchHandle();
        if (watched != m_window && event->type() == QEvent::Expose) {
            if (auto* handle = qobject_cast<QWindow*>(watched); handle && handle->isExposed()) {
                LaunchPerformance::endLaunchFirstFrame();
                handle->removeEventFilter(this);
                m_window->removeEventFilter(this);
            }
        }
        return false;
    }

private:
    void watchHandle() {
        QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
        if (!handle || handle == m_handle) return;
        m_handle = handle;
        if (handle->isExposed()) {
            LaunchPerformance::endLaunchFirstFrame();
            return;
        }
        handle->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
};

// The last library window's close is a quit request.
class CloseAsQuit final : public QObject {
public:
    CloseAsQuit(QWidget* window, AppDelegate& delegate, std::function<bool()> isLast)
        : QObject(window), m_delegate(&delegate), m_isLast(std::move(isLast)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !m_delegate) return false;
        // Quitting is decided already: the window may go.
        if (m_delegate->terminationCoordinator().didReply()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (m_isLast && !m_isLast()) {
            m_delegate->primarySceneWindowWillClose(window);
            return false;
        }
        // Both halves are needed: ignore() keeps the window open, and returning true keeps the
        // event from the widget's own closeEvent, which accepts by default.
        event->ignore();
        const QuitAnswer answer = m_delegate->requestTermination(QuitRoad::lastWindowClosed);
        // Gone from the screen while the coordinator prepares the quit.
        if (answer != QuitAnswer::refused) window->hide();
        return true;
    }

private:
    QPointer<AppDelegate> m_delegate;
    std::function<bool()> m_isLast;
};

}  // namespace

QObject* runLaunchTaskOnShow(QWidget* content, PrimaryScene& scene) { return new LaunchTaskOnShow(content, scene); }

QObject* endLaunchFirstFrameWhenExposed(QWidget* window) { return new FirstFrameOnExpose(window); }

QAction* installQuitAction(QWidget* window, AppDelegate& delegate) {
    auto* quit = new QAction(QString::fromUtf8(kQuitActionTitle), window);
    quit->setObjectName(QStringLiteral("app.quit"));
    // Ctrl+Q itself: not every platform theme binds the standard Quit key.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QPointer<AppDelegate> target(&delegate);
    QObject::connect(quit, &QAction::triggered, window, [target] {
        if (target) target->requestTermination(QuitRoad::quitCommand);
    });
    window->addAction(quit);
    return quit;
}

QObject* routeLastWindowCloseThroughTermination(QWidget* window, AppDelegate& delegate, std::function<bool()> isLast) {
    return new CloseAsQuit(window, delegate, std::move(isLast));
}

}  // namespace tovrin
