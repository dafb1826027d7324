/*
 * Carries the application from launch to quit: it brings a first window forward, routes files to
 * open, queues transcriptions and answers quit requests. Files that arrive before
 * consumeInitialOpenURLs has run gather in a pending list; later ones go to the main window's
 * handler, or wait as one deferred batch until a primary window exists and nothing blocks it.
 * Transcriptions queue the same way until their hook is set. Delayed work runs on one shared timer
 * and checks that the delegate is still alive. Hooks and options may be unset, so they are tested
 * before use.
 */
#include "Tovrin/shell/app_delegate.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/shell/app_command_line.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tovrin {

std::string_view rawValue(QuitRoad road) {
    switch (road) {
    case QuitRoad::quitCommand: return "quitCommand";
    case QuitRoad::lastWindowClosed: return "lastWindowClosed";
    case QuitRoad::signal: return "signal";
    case QuitRoad::sessionEnd: return "sessionEnd";
    }
    return "quitCommand";
}

std::string_view rawValue(QuitAnswer answer) {
    switch (answer) {
    case QuitAnswer::refused: return "refused";
    case QuitAnswer::now: return "now";
    case QuitAnswer::later: return "later";
    }
    return "refused";
}

namespace {

bool hasArgument(const std::vector<std::string>& arguments, std::string_view argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

// An absent variable gives none, which compares unequal to any text, so callers can test the value
// directly.
std::optional<std::string> environmentValue(const LaunchEnvironment& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

}  // namespace

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_timer(m_options.timer ? m_options.timer : makePreciseContinuousDelayTimer()),
      m_coordinator(new ApplicationTerminationCoordinator(m_options.timer, this)) {
    // The modes are read once here; launch steps and quit answers rely on them later.
    m_isDemoStudio = hasArgument(m_options.arguments, "--demo-studio");
    m_isUITesting = hasArgument(m_options.arguments, "--ui-testing");
    m_demoAllowsTermination = environmentValue(m_options.environment, kDemoStudioAllowTerminationVariable) == "1";
}

AppDelegate::~AppDelegate() {
    // Asks the sleeps started by after to stop; they hold tokens from this source.
    m_alive.request_stop();
    // Waiters left behind finish cancelled rather than hang.
    for (auto& waiter : m_initialOpenWaiters) waiter->finish();
}

std::optional<AppDelegate::Appearance> AppDelegate::launchAppearance(const std::vector<std::string>& arguments,
                                                                     const LaunchEnvironment& environment) {
    // The UI test setting is applied last and wins: with both flags, a demo value of light and a
    // test value of 1, the result is dark.
    std::optional<Appearance> appearance;
    if (hasArgument(arguments, "--demo-studio")) {
        const auto asked = environmentValue(environment, kDemoStudioAppearanceVariable);
        if (asked == "light") appearance = Appearance::light;
        if (asked == "dark") appearance = Appearance::dark;
    }
    if (hasArgument(arguments, "--ui-testing") && environmentValue(environment, kUITestDarkAppearanceVariable) == "1")
        appearance = Appearance::dark;
    return appearance;
}

void AppDelegate::after(std::chrono::nanoseconds delay, std::function<void()> body) {
    // The body usually captures this, so it may run only while the guarded pointer still holds the
    // delegate.
    QPointer<AppDelegate> self(this);
    m_timer->sleep(delay, m_alive.get_token(), [self, body = std::move(body)] {
        if (self) body();
    });
}

std::vector<AppDelegate::URL> AppDelegate::launchOpenURLs(const std::vector<std::string>& arguments,
                                                          const std::filesystem::path& workingDirectory) {
    AppCommandLine line = AppCommandLine::parse(arguments, workingDirectory);
    // A transcription request opens nothing; its files go to the handler.
    if (line.action == AppCommandLine::Action::transcribeOnce) return {};
    return std::move(line.paths);
}

// ---- Launch completion and the initial open

void AppDelegate::applicationDidFinishLaunching(std::vector<URL> launchURLs) {
    if (m_didFinishLaunching) return;
    m_didFinishLaunching = true;
    // The command line's files arrive as the system hands a launch's files
    // in: before the launch completes.
    routeOpenedURLs(std::move(launchURLs));
    LaunchPerformance::endLaunchDelegateReady();
    // Sent even when no files came, so those waiting for the initial open go on with an empty
    // list. If files were routed above, the signal was already given and repeating it changes
    // nothing.
    signalInitialOpen();
    if (!m_menuTrackingObserversInstalled) {
        m_menuTrackingObserversInstalled = true;
        if (m_options.installMenuTrackingObservers) m_options.installMenuTrackingObservers();
    }
    if (!m_servicesStarted) {
        m_servicesStarted = true;
        if (m_options.startServices) m_options.startServices();
    }
    runLaunchWindowSteps();
}

void AppDelegate::runLaunchWindowSteps() {
    // Test and demo runs skip the normal delay and activate the application even before a window
    // is found.
    if (m_isUITesting || m_isDemoStudio) {
        after(std::chrono::nanoseconds(0), [this] {
            if (m_options.windows) m_options.windows->activateApplication();
            bringLaunchWindowForward(kWindowRetries);
        });
        return;
    }
    after(kNormalLaunchWindowDelay, [this] { bringLaunchWindowForward(kWindowRetries); });
}

void AppDelegate::bringLaunchWindowForward(int retriesRemaining) {
    // The count is of retries, not attempts: starting with 2 tries at 2, 1 and 0, three in all.
    // Running out ends the launch step just as success does, so waiting callbacks are not held
    // forever.
    if (frontFirstWindow() || retriesRemaining < 1) {
        m_didBringLaunchWindowForward = true;
        // The flag is set and the list emptied before the callbacks run, so one that calls
        // afterLaunchBroughtWindowForward runs its body at once instead of changing the list being
        // walked.
        for (auto& waiting : std::exchange(m_afterLaunchWindowForward, {})) waiting();
        return;
    }
    after(kWindowRetryInterval, [this, retriesRemaining] { bringLaunchWindowForward(retriesRemaining - 1); });
}

void AppDelegate::afterLaunchBroughtWindowForward(std::function<void()> body) {
    if (!body) return;
    // True also when the retries ran out, so a body must not assume that a window is in front.
    if (m_didBringLaunchWindowForward) body();
    else m_afterLaunchWindowForward.push_back(std::move(body));
}

void AppDelegate::ensurePrimaryWindowVisible(int retriesRemaining) {
    // Retries like the launch step, but leaves the launch flag and its callbacks alone.
    if (frontFirstWindow()) return;
    if (retriesRemaining >= 1)
        after(kWindowRetryInterval, [this, retriesRemaining] { ensurePrimaryWindowVisible(retriesRemaining - 1); });
}

bool AppDelegate::frontFirstWindow() {
    if (AppWindowRegistry* windows = m_options.windows) {
        for (QObject* window : windows->windows()) {
            if (!windows->isVisible(window) || !windows->canBecomeKey(window) || windows->isMinimised(window)) continue;
            // The help window does not count; fronting it would end the retries without a working
            // window.
            if (windows->identifier(window) == QLatin1String("tovrin-help")) continue;
            windows->makeKeyAndOrderFront(window);
            windows->activateApplication();
            return true;
        }
    }
    // Asks for a library window at most once across all retries, and still returns false: a later
    // retry fronts the window once it is visible.
    if (!hasPrimaryWindow() && !m_requestedInitialWindow && m_options.openLibraryWindow) {
        m_requestedInitialWindow = true;
        m_options.openLibraryWindow();
    }
    return false;
}

void AppDelegate::routeOpenedURLs(std::vector<URL> urls) {
    if (urls.empty()) return;
    // Once the initial open is consumed, the hook may take the files itself by returning true;
    // nothing below then sees them.
    if (m_didConsumeInitialOpenURLs && m_hooks.initialOpenDuringRestoration && m_hooks.initialOpenDuringRestoration(urls))
        return;
    adoptVisiblePrimarySceneWindow();
    if (!m_didConsumeInitialOpenURLs) {
        // Before consumption, requests add up: a followed by b leaves both for
        // consumeInitialOpenURLs.
        m_pendingOpenURLs.insert(m_pendingOpenURLs.end(), urls.begin(), urls.end());
        signalInitialOpen();
        return;
    }
    // One deferred batch at a time: a newer request replaces it.
    if (hasPrimaryWindow() && m_hooks.mainWindowOpenHandler) {
        if (isPrimaryWindowBlocked()) {
            m_deferredMainWindowOpens = std::move(urls);
            startDeferredOpenTimer();
        } else {
            deliverOpenURLs(std::move(urls));
        }
        return;
    }
    // Kept until admitPrimarySceneWindow gives the main window a new owner, which triggers the
    // delivery.
    m_deferredMainWindowOpens = std::move(urls);
    requestExternalOpenHost();
}

void AppDelegate::adoptVisiblePrimarySceneWindow() {
    if (hasPrimaryWindow() || !m_options.windows) return;
    // Looks for a scene window that is alive and visible to become the primary, so files need not
    // wait for a new window.
    for (const QPointer<QObject>& window : m_primarySceneWindows) {
        if (!window || !m_options.windows->isVisible(window)) continue;
        admitPrimarySceneWindow(window);
        // Leave at once: admitting a window may erase from or add to the list this loop walks,
        // which invalidates its iterators.
        return;
    }
}

bool AppDelegate::isPrimaryWindowBlocked() const {
    AppWindowRegistry* windows = m_options.windows;
    if (!windows) return false;
    QObject* primary = primaryWindow();
    // A sheet counts only on the primary window, a modal window wherever it is.
    return (primary && windows->hasSheet(primary)) || windows->hasModalWindow();
}

void AppDelegate::deliverOpenURLs(std::vector<URL> urls) {
    if (AppWindowRegistry* windows = m_options.windows) {
        windows->activateApplication();
        if (QObject* primary = primaryWindow()) windows->makeKeyAndOrderFront(primary);
    }
    if (m_hooks.mainWindowOpenHandler) m_hooks.mainWindowOpenHandler(std::move(urls));
}

void AppDelegate::requestExternalOpenHost() {
    // The flag keeps several requests from opening several windows while the first is on its way.
    if (hasPrimaryWindow() || m_isRequestingExternalOpenHost || !m_options.openLibraryWindow) return;
    m_isRequestingExternalOpenHost = true;
    m_options.openLibraryWindow();
}

void AppDelegate::deliverDeferredOpenURLs() {
    // Safe to call at any time: it needs files, a window and a handler, and otherwise leaves the
    // batch in place.
    if (m_deferredMainWindowOpens.empty() || !hasPrimaryWindow() || !m_hooks.mainWindowOpenHandler) return;
    if (isPrimaryWindowBlocked()) {
        startDeferredOpenTimer();
        return;
    }
    // The batch is taken out and the timer stopped before delivery, so files deferred while the
    // handler runs form a new batch with its own timer.
    auto urls = std::move(m_deferredMainWindowOpens);
    m_deferredMainWindowOpens.clear();
    stopDeferredOpenTimer();
    deliverOpenURLs(std::move(urls));
}

void AppDelegate::startDeferredOpenTimer() {
    // The optional doubles as the running mark; a second start must not add a second chain of
    // ticks.
    if (m_deferredOpenTimer) return;
    m_deferredOpenTimer.emplace();
    scheduleDeferredOpenTick();
}

void AppDelegate::scheduleDeferredOpenTick() {
    // A repeating timer: each tick schedules the next until it is stopped.
    QPointer<AppDelegate> self(this);
    const std::stop_token stop = m_deferredOpenTimer->get_token();
    m_timer->sleep(kDeferredOpenInterval, stop, [self, stop] {
        // The token is a copy, so it still answers after the timer has been reset, and a tick from
        // a stopped chain ends here.
        if (!self || stop.stop_requested()) return;
        if (self->m_deferredMainWindowOpens.empty()) {
            self->stopDeferredOpenTimer();
        } else if (!self->isPrimaryWindowBlocked()) {
            // Stopped first, because deliverDeferredOpenURLs may find the window blocked again and
            // could not start a timer while this one is still marked as running.
            self->stopDeferredOpenTimer();
            self->deliverDeferredOpenURLs();
        } else {
            self->scheduleDeferredOpenTick();
        }
    });
}

void AppDelegate::stopDeferredOpenTimer() {
    if (!m_deferredOpenTimer) return;
    // Resetting alone would not do: destroying a stop source does not request a stop, and the
    // pending tick would go on.
    m_deferredOpenTimer->request_stop();
    m_deferredOpenTimer.reset();
}

// ---- The command-line verbs of the Services entries

std::optional<std::string> AppDelegate::openFoldersInTovrin(std::vector<URL> urls) {
    // A returned text is the refusal to show; none means the folders were passed on.
    if (urls.empty()) return std::string(kNoFolderToOpenMessage);
    if (m_options.windows) m_options.windows->activateApplication();
    routeOpenedURLs(std::move(urls));
    return std::nullopt;
}

std::vector<AppDelegate::URL> AppDelegate::transcribableURLs(const std::vector<URL>& urls) {
    std::vector<URL> kept;
    for (const URL& url : urls) {
        // Judged from the file name alone; whatever is neither video nor audio is dropped, and the
        // order of the rest is kept.
        const MediaKind kind = classifyMediaKind(url.filename().string(), std::nullopt, false).kind;
        if (kind == MediaKind::video || kind == MediaKind::audio) kept.push_back(url);
    }
    return kept;
}

std::string AppDelegate::oneTimeTranscriptionFailureMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the type behind the pointer is found. A null pointer, another intent
        // error or a foreign exception ends in the general message.
        if (error) std::rethrow_exception(error);
    } catch (const TovrinIntentError& intent) {
        if (intent.kind() == TovrinIntentError::Case::nothingToTranscribe) return kNothingToTranscribeMessage;
    } catch (...) {
    }
    return kTranscriptionFailedMessage;
}

void AppDelegate::transcribeFilesOnceInTovrin(std::vector<URL> urls,
                                              std::function<void(std::optional<std::string>)> answered) {
    std::vector<URL> media = transcribableURLs(urls);
    if (media.empty()) {
        answered(std::string(kNothingToTranscribeRefusal));
        return;
    }
    // Queued (finished at once) until the primary scene installs its handler.
    QFuture<void> started;
    try {
        // The hook can fail in two ways: by throwing here, or later through its future. Both are
        // turned into a message.
        started = requestOneTimeTranscription(std::move(media));
    } catch (...) {
        answered(oneTimeTranscriptionFailureMessage(std::current_exception()));
        return;
    }
    continueOn(this, started, [answered](QFuture<void> done) {
        try {
            // Already finished at this point, so this does not block; it is called because it
            // rethrows an exception stored in the future.
            done.waitForFinished();
        } catch (...) {
            answered(oneTimeTranscriptionFailureMessage(std::current_exception()));
            return;
        }
        answered(std::nullopt);
    });
}

void AppDelegate::signalInitialOpen() {
    // The signal stays set, so a wait that begins later finishes at once.
    m_hasInitialOpenSignal = true;
    // Taken out of the member first, since finishing a waiter can run code that comes back to this
    // object.
    auto waiters = std::move(m_initialOpenWaiters);
    m_initialOpenWaiters.clear();
    for (auto& waiter : waiters) waiter->finish();
}

QFuture<void> AppDelegate::waitForInitialOpenIntent() {
    auto waiter = std::make_shared<QPromise<void>>();
    // Fetched before the waiter may be moved into the list, after which the local pointer is
    // empty.
    QFuture<void> future = waiter->future();
    waiter->start();
    if (m_hasInitialOpenSignal || m_didConsumeInitialOpenURLs)
        waiter->finish();
    else
        m_initialOpenWaiters.push_back(std::move(waiter));
    return future;
}

std::vector<AppDelegate::URL> AppDelegate::consumeInitialOpenURLs(const std::optional<URL>& fallback) {
    if (m_didConsumeInitialOpenURLs) return {};
    // Works once: later calls return nothing, and routeOpenedURLs stops filling the pending list
    // from here on.
    m_didConsumeInitialOpenURLs = true;
    std::vector<URL> urls = std::move(m_pendingOpenURLs);
    m_pendingOpenURLs.clear();
    if (!urls.empty()) return urls;
    // Used only when nothing was pending: files a and b with fallback c give a and b, no files
    // give c.
    if (fallback) return {*fallback};
    return {};
}

// ---- One-time transcription requests

QFuture<void> AppDelegate::requestOneTimeTranscription(std::vector<URL> urls) {
    if (m_hooks.oneTimeTranscription) return m_hooks.oneTimeTranscription(std::move(urls));
    // Each request stays a batch of its own. The ready future means accepted, not transcribed.
    m_pendingTranscriptions.push_back(std::move(urls));
    return QtFuture::makeReadyFuture();
}

std::vector<std::vector<AppDelegate::URL>> AppDelegate::takePendingOneTimeTranscriptionURLs() {
    auto taken = std::move(m_pendingTranscriptions);
    m_pendingTranscriptions.clear();
    return taken;
}

// ---- Hooks, menu tracking and the main window

void AppDelegate::menuDidBeginTracking() {
    // Menus can nest, so only the step from 0 to 1 reports a beginning.
    if (m_menuTrackingDepth++ == 0 && m_hooks.menuTrackingDidBegin) m_hooks.menuTrackingDidBegin();
}

void AppDelegate::menuDidEndTracking() {
    const std::int64_t depth = m_menuTrackingDepth;
    // From 2 the depth falls to 1 without a report; from 1 it falls to 0 and the end is reported.
    // It never goes below 0, so an extra end cannot upset the next beginning.
    m_menuTrackingDepth = std::max<std::int64_t>(depth - 1, 0);
    if (depth <= 1 && m_hooks.menuTrackingDidEnd) m_hooks.menuTrackingDidEnd();
}

bool AppDelegate::admitPrimarySceneWindow(QObject* window) {
    if (!window) return false;
    // Windows destroyed since the last call leave null pointers behind; they go before the search
    // so the list does not grow with them.
    std::erase_if(m_primarySceneWindows, [](const QPointer<QObject>& known) { return known.isNull(); });
    if (std::find(m_primarySceneWindows.begin(), m_primarySceneWindows.end(), window) == m_primarySceneWindows.end())
        m_primarySceneWindows.emplace_back(window);
    AppWindowRegistry* windows = m_options.windows;
    const auto visible = [windows](QObject* w) { return windows && windows->isVisible(w); };
    const auto key = [windows](QObject* w) { return windows && windows->isKey(w); };
    // Read before admission, which can change the primary window; afterwards the comparison would
    // say nothing.
    const bool tookOver = primaryWindow() != window;
    if (!m_admission.admit(window, visible, key)) {
        if (windows) windows->closeLater(window);
        return false;
    }
    // Only a change of primary window releases deferred files; admitting the current one again
    // does not.
    if (tookOver) deliverDeferredOpenURLs();
    return true;
}

void AppDelegate::primarySceneWindowBecameKey(QObject* window) { m_admission.windowBecameActive(window); }

void AppDelegate::primarySceneWindowWillClose(QObject* window) {
    // Closing a secondary or unknown window must not report the main window as gone.
    if (!window || primaryWindow() != window) return;
    m_admission.windowDidClose(window);
    if (m_hooks.primaryWindowDidClose) m_hooks.primaryWindowDidClose();
}

// ---- Quitting

QuitAnswer AppDelegate::quitAnswer(QuitRoad road) const {
    // The demo studio stays open for its recording unless allowed to quit;
    // a signal or the session's end must still end it, or logging out hangs.
    const bool refusable = road == QuitRoad::quitCommand || road == QuitRoad::lastWindowClosed;
    if (m_isDemoStudio && !m_demoAllowsTermination && refusable) return QuitAnswer::refused;
    // Once preparation has begun the answer stays later, even if the hook has since been removed,
    // so a second request cannot cut the preparation short.
    if (m_coordinator->didBegin()) return QuitAnswer::later;
    return m_hooks.terminationPreparation ? QuitAnswer::later : QuitAnswer::now;
}

QuitAnswer AppDelegate::requestTermination(QuitRoad road) {
    const QuitAnswer answer = quitAnswer(road);
    // Emitted before acting, so listeners learn the road and the answer before the quit itself
    // starts.
    emit terminationRequested(road, answer);
    switch (answer) {
    case QuitAnswer::refused: break;
    case QuitAnswer::now: quitNow(); break;
    case QuitAnswer::later:
        // The coordinator gets the preparation, its time limit and the final step; quitNow is not
        // called directly on this path.
        m_coordinator->begin(m_options.terminationTimeout, m_hooks.terminationPreparation, [this] { quitNow(); });
        break;
    }
    return answer;
}

void AppDelegate::quitNow() {
    // exit, not quit: QGuiApplication's quit asks every window to close
    // first, and the last library window's close is itself a quit request.
    if (m_options.quit)
        m_options.quit();
    else
        QCoreApplication::exit(0);
}

}  // namespace tovrin
