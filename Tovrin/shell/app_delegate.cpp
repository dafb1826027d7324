#include "Tovrin/shell/app_delegate.h"

#include "Tovrin/core/launch_performance.h"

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

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_coordinator(new ApplicationTerminationCoordinator(m_options.timer, this)) {
    m_isDemoStudio = std::find(m_options.arguments.begin(), m_options.arguments.end(), "--demo-studio") != m_options.arguments.end();
    const auto allow = m_options.environment.find(kDemoStudioAllowTerminationVariable);
    m_demoAllowsTermination = allow != m_options.environment.end() && allow->second == "1";
}

AppDelegate::~AppDelegate() {
    // Waiters left behind finish cancelled rather than hang.
    for (auto& waiter : m_initialOpenWaiters) waiter->finish();
}

std::vector<AppDelegate::URL> AppDelegate::launchOpenURLs(const std::vector<std::string>& arguments,
                                                          const std::filesystem::path& workingDirectory) {
    std::vector<URL> urls;
    bool onlyPaths = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (!onlyPaths && argument == "--") {
            onlyPaths = true;
            continue;
        }
        if (!onlyPaths && argument.front() == '-') continue;
        const URL path(argument);
        urls.push_back((path.is_absolute() ? path : workingDirectory / path).lexically_normal());
    }
    return urls;
}

// ---- Launch completion and the initial open

void AppDelegate::applicationDidFinishLaunching(std::vector<URL> launchURLs) {
    if (m_didFinishLaunching) return;
    m_didFinishLaunching = true;
    LaunchPerformance::endLaunchDelegateReady();
    openURLs(std::move(launchURLs));
    // The launch is complete once the event loop turns.
    QMetaObject::invokeMethod(this, &AppDelegate::signalInitialOpen, Qt::QueuedConnection);
}

void AppDelegate::openURLs(std::vector<URL> urls) {
    if (urls.empty()) return;
    if (m_didConsumeInitialOpenURLs && m_hooks.initialOpenDuringRestoration && m_hooks.initialOpenDuringRestoration(urls))
        return;
    if (!m_didConsumeInitialOpenURLs) {
        m_pendingOpenURLs.insert(m_pendingOpenURLs.end(), urls.begin(), urls.end());
        signalInitialOpen();
        return;
    }
    // One deferred batch at a time: a newer request replaces it.
    m_deferredMainWindowOpens = std::move(urls);
    drainDeferredMainWindowOpens();
}

void AppDelegate::signalInitialOpen() {
    m_hasInitialOpenSignal = true;
    auto waiters = std::move(m_initialOpenWaiters);
    m_initialOpenWaiters.clear();
    for (auto& waiter : waiters) waiter->finish();
}

QFuture<void> AppDelegate::waitForInitialOpenIntent() {
    auto waiter = std::make_shared<QPromise<void>>();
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
    m_didConsumeInitialOpenURLs = true;
    std::vector<URL> urls = std::move(m_pendingOpenURLs);
    m_pendingOpenURLs.clear();
    if (!urls.empty()) return urls;
    if (fallback) return {*fallback};
    return {};
}

// ---- One-time transcription requests

QFuture<void> AppDelegate::requestOneTimeTranscription(std::vector<URL> urls) {
    if (m_hooks.oneTimeTranscription) return m_hooks.oneTimeTranscription(std::move(urls));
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
    if (m_menuTrackingDepth++ == 0 && m_hooks.menuTrackingDidBegin) m_hooks.menuTrackingDidBegin();
}

void AppDelegate::menuDidEndTracking() {
    const std::int64_t depth = m_menuTrackingDepth;
    m_menuTrackingDepth = std::max<std::int64_t>(depth - 1, 0);
    if (depth <= 1 && m_hooks.menuTrackingDidEnd) m_hooks.menuTrackingDidEnd();
}

void AppDelegate::setHasPrimaryWindow(bool has) {
    m_hasPrimaryWindow = has;
    if (has) drainDeferredMainWindowOpens();
}

void AppDelegate::primaryWindowClosed() {
    m_hasPrimaryWindow = false;
    if (m_hooks.primaryWindowDidClose) m_hooks.primaryWindowDidClose();
}

void AppDelegate::drainDeferredMainWindowOpens() {
    if (m_deferredMainWindowOpens.empty() || !m_hasPrimaryWindow || !m_hooks.mainWindowOpenHandler) return;
    auto urls = std::move(m_deferredMainWindowOpens);
    m_deferredMainWindowOpens.clear();
    m_hooks.mainWindowOpenHandler(std::move(urls));
}

// ---- Quitting

QuitAnswer AppDelegate::quitAnswer(QuitRoad road) const {
    // The demo studio stays open for its recording unless allowed to quit;
    // a signal or the session's end must still end it, or logging out hangs.
    const bool refusable = road == QuitRoad::quitCommand || road == QuitRoad::lastWindowClosed;
    if (m_isDemoStudio && !m_demoAllowsTermination && refusable) return QuitAnswer::refused;
    if (m_coordinator->didBegin()) return QuitAnswer::later;
    return m_hooks.terminationPreparation ? QuitAnswer::later : QuitAnswer::now;
}

QuitAnswer AppDelegate::requestTermination(QuitRoad road) {
    const QuitAnswer answer = quitAnswer(road);
    emit terminationRequested(road, answer);
    switch (answer) {
    case QuitAnswer::refused: break;
    case QuitAnswer::now: quitNow(); break;
    case QuitAnswer::later:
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
