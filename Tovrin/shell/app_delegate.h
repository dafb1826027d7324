#pragma once
// The application delegate: where requests from outside enter the shell
// before the library window and the state are ready to take them. It holds
// the files given on this launch's command line until the launch task takes
// them (once), the one-time transcription requests queued before a handler
// exists, the hooks the primary scene installs, the menus' tracking depth,
// the open requests deferred for the main window, and every quit road: each
// goes through requestTermination, which refuses, quits now, or hands the
// quit to the termination coordinator.
//
//   AppDelegate delegate({.arguments = arguments, .environment = environment});
//   delegate.applicationDidFinishLaunching(AppDelegate::launchOpenURLs(arguments, std::filesystem::current_path()));
//   delegate.requestTermination(QuitRoad::quitCommand);   // Ctrl+Q
//
// Main thread only.

#include "Tovrin/shell/app_launch_configuration.h"
#include "Tovrin/shell/application_termination_coordinator.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// The roads by which a quit arrives.
enum class QuitRoad {
    quitCommand,       // "Quit Tovrin" (Ctrl+Q), the recovery view's Quit
    lastWindowClosed,  // the last library window closed
    signal,            // SIGTERM, SIGINT or SIGHUP
    sessionEnd,        // logging out of the desktop
};
std::string_view rawValue(QuitRoad road);

// How a quit request was answered.
enum class QuitAnswer {
    refused,  // nothing happens (the demo mode without its permission)
    now,      // quit at once: no preparation installed
    later,    // the coordinator quits after the preparation or its time-out
};
std::string_view rawValue(QuitAnswer answer);

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    static constexpr const char* kDemoStudioAllowTerminationVariable = "TOVRIN_DEMO_STUDIO_ALLOW_TERMINATION";

    struct Options {
        std::vector<std::string> arguments;
        LaunchEnvironment environment;
        // The coordinator's time-out sleep; a precise QTimer when null.
        std::shared_ptr<ContinuousDelayTimer> timer;
        // What a reply does; QCoreApplication::exit(0) when empty.
        std::function<void()> quit;
        std::chrono::nanoseconds terminationTimeout = ApplicationTerminationCoordinator::kTimeout;
    };

    // The slots the primary scene fills; each is empty until it does.
    struct Hooks {
        std::function<void()> menuTrackingDidBegin;
        std::function<void()> menuTrackingDidEnd;
        // Plans and starts one request; its future fails with the planning's error.
        std::function<QFuture<void>(std::vector<URL> urls)> oneTimeTranscription;
        ApplicationTerminationCoordinator::Preparation terminationPreparation;
        // True when the state took the URLs as its first presentation.
        std::function<bool(std::vector<URL> urls)> initialOpenDuringRestoration;
        std::function<void()> primaryWindowDidClose;
        std::function<void(std::vector<URL> urls)> mainWindowOpenHandler;
    };

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The paths among a launch's arguments (after the program, skipping
    // options: anything starting with "-", and everything after "--" taken
    // as a path), made absolute against workingDirectory, in order.
    static std::vector<URL> launchOpenURLs(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingDirectory);

    // ---- Launch completion and the initial open

    // Ends "LaunchDelegateReady", queues the launch's URLs as opened from
    // outside, and signals the initial open on the first event-loop turn
    // (the launch is complete once the loop runs). Once; later calls do nothing.
    void applicationDidFinishLaunching(std::vector<URL> launchURLs);
    bool didFinishLaunching() const { return m_didFinishLaunching; }

    // URLs opened from outside: before the launch task took its URLs they
    // are queued (repeats kept) and the signal raised; afterwards the state
    // may take them as its first presentation, else they go to the main
    // window, or wait for it. An empty list is ignored.
    void openURLs(std::vector<URL> urls);

    const std::vector<URL>& pendingOpenURLs() const { return m_pendingOpenURLs; }
    bool didConsumeInitialOpenURLs() const { return m_didConsumeInitialOpenURLs; }
    bool hasInitialOpenSignal() const { return m_hasInitialOpenSignal; }
    // Raises the signal and resumes every waiter in arrival order.
    void signalInitialOpen();
    // Finished at once when the signal is up or the URLs were taken;
    // otherwise when the signal rises.
    QFuture<void> waitForInitialOpenIntent();
    // The first call takes the pending URLs (or the fallback alone, or
    // nothing) and marks them consumed; every later call returns nothing.
    std::vector<URL> consumeInitialOpenURLs(const std::optional<URL>& fallback);

    // ---- One-time transcription requests

    // Hands one request to the installed handler, or queues it when there is none.
    QFuture<void> requestOneTimeTranscription(std::vector<URL> urls);
    const std::vector<std::vector<URL>>& pendingOneTimeTranscriptionURLs() const { return m_pendingTranscriptions; }
    // The queued requests in arrival order, leaving none.
    std::vector<std::vector<URL>> takePendingOneTimeTranscriptionURLs();

    // ---- Hooks, menu tracking and the main window

    Hooks& hooks() { return m_hooks; }
    const Hooks& hooks() const { return m_hooks; }

    std::int64_t menuTrackingDepth() const { return m_menuTrackingDepth; }
    // The first begin calls menuTrackingDidBegin; an end at depth 1 or
    // below calls menuTrackingDidEnd (an unmatched end too); never below 0.
    void menuDidBeginTracking();
    void menuDidEndTracking();

    // The library window the open requests go to: set when it is shown,
    // cleared when it closes (which calls primaryWindowDidClose).
    void setHasPrimaryWindow(bool has);
    bool hasPrimaryWindow() const { return m_hasPrimaryWindow; }
    void primaryWindowClosed();
    const std::vector<URL>& deferredMainWindowOpenURLs() const { return m_deferredMainWindowOpens; }
    // Delivers the deferred batch when the window and the handler exist.
    void drainDeferredMainWindowOpens();

    // ---- Quitting

    ApplicationTerminationCoordinator& terminationCoordinator() { return *m_coordinator; }
    // Every quit road calls this. The demo mode refuses the quit command and
    // the last window's close unless TOVRIN_DEMO_STUDIO_ALLOW_TERMINATION is
    // "1"; signals and the session's end are never refused. Without an
    // installed preparation the process quits now; otherwise the coordinator
    // runs it (a second request during a run changes nothing) and quits.
    QuitAnswer requestTermination(QuitRoad road);
    // The answer requestTermination would give, without acting.
    QuitAnswer quitAnswer(QuitRoad road) const;

signals:
    // Each request and its answer, as it is made.
    void terminationRequested(tovrin::QuitRoad road, tovrin::QuitAnswer answer);

private:
    void quitNow();

    Options m_options;
    bool m_isDemoStudio = false;
    bool m_demoAllowsTermination = false;
    bool m_didFinishLaunching = false;
    std::vector<URL> m_pendingOpenURLs;
    bool m_didConsumeInitialOpenURLs = false;
    bool m_hasInitialOpenSignal = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_initialOpenWaiters;
    std::vector<std::vector<URL>> m_pendingTranscriptions;
    Hooks m_hooks;
    std::int64_t m_menuTrackingDepth = 0;
    bool m_hasPrimaryWindow = false;
    std::vector<URL> m_deferredMainWindowOpens;
    ApplicationTerminationCoordinator* m_coordinator;  // child
};

}  // namespace tovrin
