#pragma once
// The application delegate: where requests from outside enter the shell
// and wait until the library window and the state are ready to take them.
// It holds the files opened before the launch task took its initial open
// (handed out once), the one-time transcription requests queued before a
// handler exists, the hooks the primary scene installs, the menus' tracking
// depth, the one primary library window (admitted, established, taken over
// or refused), the one deferred batch for that window (retried every 0.25 s
// while a sheet or a modal window blocks it), the command-line verbs that
// stand in for the Services entries, and every quit road: each goes through
// requestTermination, which refuses, quits now, or hands the quit to the
// termination coordinator.
//
// Its rules run without a window system: windows come through an
// AppWindowRegistry, delays through a ContinuousDelayTimer, and a new library
// window through the openLibraryWindow function.
//
//   AppDelegate delegate({.arguments = arguments, .environment = environment, .windows = &registry,
//                         .openLibraryWindow = [&] { return scenes.openLibraryWindow() != nullptr; }});
//   delegate.applicationDidFinishLaunching(AppDelegate::launchOpenURLs(arguments, std::filesystem::current_path()));
//   delegate.openURLs({"/home/me/Clips"});                 // a second `tovrin PATH`
//   delegate.requestTermination(QuitRoad::quitCommand);   // Ctrl+Q
//
// Main thread only.

#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/externalopen/quick_viewer_history.h"
#include "Tovrin/shell/app_launch_configuration.h"
#include "Tovrin/shell/app_window_registry.h"
#include "Tovrin/shell/application_termination_coordinator.h"
#include "Tovrin/shell/primary_scene_admission.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
    static constexpr const char* kDemoStudioAppearanceVariable = "TOVRIN_DEMO_STUDIO_APPEARANCE";
    static constexpr const char* kUITestDarkAppearanceVariable = "TOVRIN_UI_TEST_DARK_APPEARANCE";

    // The Services entries' refusals.
    static constexpr const char* kNoFolderToOpenMessage = "Tovrin received no folder to open.";
    static constexpr const char* kNothingToTranscribeRefusal = "Tovrin received no audio or video file to transcribe.";
    static constexpr const char* kNothingToTranscribeMessage =
        "These files already have transcripts or are unavailable. To replace a transcript, use Re-transcribe in Tovrin.";
    static constexpr const char* kTranscriptionFailedMessage = "Tovrin could not start transcription. Open Tovrin and try again.";

    // The delays of the launch and of deferred delivery.
    static constexpr std::chrono::milliseconds kNormalLaunchWindowDelay{500};
    static constexpr std::chrono::milliseconds kWindowRetryInterval{50};
    static constexpr int kWindowRetries = 20;
    static constexpr std::chrono::milliseconds kDeferredOpenInterval{250};

    enum class Appearance { light = 1, dark };

    struct Options {
        std::vector<std::string> arguments;
        LaunchEnvironment environment;
        // The coordinator's time-out sleep; a precise QTimer when null.
        std::shared_ptr<ContinuousDelayTimer> timer;
        // What a reply does; QCoreApplication::exit(0) when empty.
        std::function<void()> quit;
        std::chrono::nanoseconds terminationTimeout = ApplicationTerminationCoordinator::kTimeout;
        // The application's windows (not owned); none: there are no windows.
        AppWindowRegistry* windows = nullptr;
        // Opens a new library window (the scene manager's); true when one
        // was asked for. None: no window can be asked for.
        std::function<bool()> openLibraryWindow;
        // At launch completion, once each: the menus' tracking observers and
        // the services that take requests from outside. (The application's
        // single-instance channel serves later, once the launch task took
        // its initial open, so a request received during the start is an
        // open of its own rather than joining the command line's.)
        std::function<void()> installMenuTrackingObservers;
        std::function<void()> startServices;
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

    // The files and folders a launch's arguments open (AppCommandLine's
    // paths; none for --transcribe-once), absolute, in order, without repeats.
    static std::vector<URL> launchOpenURLs(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingDirectory);

    // The appearance the demo and automation modes ask for: in the demo
    // mode TOVRIN_DEMO_STUDIO_APPEARANCE "light" or "dark", then in the
    // automation mode TOVRIN_UI_TEST_DARK_APPEARANCE "1" makes it dark;
    // nothing otherwise (the system's).
    static std::optional<Appearance> launchAppearance(const std::vector<std::string>& arguments,
                                                      const LaunchEnvironment& environment);

    // ---- Launch completion and the initial open

    // What the first event-loop turn after the windows were made runs, once
    // (later calls do nothing): the launch's URLs routed as opened from
    // outside, "LaunchDelegateReady" ended, the initial open signalled, the
    // menu-tracking observers and the services started, then the primary
    // window brought forward: on the next turn in the automation and demo
    // modes, 0.5 s later otherwise, retried every 0.05 s up to 20 times.
    void applicationDidFinishLaunching(std::vector<URL> launchURLs = {});
    bool didFinishLaunching() const { return m_didFinishLaunching; }

    // URLs opened from outside (a second `tovrin PATH`, the desktop entry):
    // before the launch task took its URLs they are queued (repeats kept)
    // and the signal raised; afterwards the state may take them while it
    // restores, else they go to the primary window, or wait for it as the
    // one deferred batch (a newer request replaces it) while a library
    // window is asked for. An empty list is ignored.
    void openURLs(std::vector<URL> urls) { routeOpenedURLs(std::move(urls)); }
    void routeOpenedURLs(std::vector<URL> urls);

    // `tovrin --open PATH...`: the refusal text for no URLs; otherwise the
    // application comes forward and the URLs take openURLs' way.
    std::optional<std::string> openFoldersInTovrin(std::vector<URL> urls);
    // The audio and video files among urls, in order (by the lower-cased
    // extension alone; folders, images and documents dropped).
    static std::vector<URL> transcribableURLs(const std::vector<URL>& urls);
    // `tovrin --transcribe-once PATH...`: answered with no refusal once the
    // installed handler has started (or the request was queued for it), or
    // with one of the three refusal texts. `answered` runs on the main thread.
    void transcribeFilesOnceInTovrin(std::vector<URL> urls, std::function<void(std::optional<std::string>)> answered);
    // The refusal text for a failed one-time request.
    static std::string oneTimeTranscriptionFailureMessage(const std::exception_ptr& error);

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

    // ---- The primary library window

    // Each window that would show the library content asks here before the
    // content is built. True when it is, or has just become, the primary
    // window: the first asks, or a later one while the primary window is
    // neither visible nor has been key (it takes over, and the deferred
    // batch goes to it). Otherwise it is closed on a later turn: false.
    bool admitPrimarySceneWindow(QObject* window);
    // The primary window became key: it is established.
    void primarySceneWindowBecameKey(QObject* window);
    // The primary window is closing: the role is free again and
    // primaryWindowDidClose is told. Other windows change nothing.
    void primarySceneWindowWillClose(QObject* window);
    QObject* primaryWindow() const { return m_admission.primaryWindow(); }
    bool hasPrimaryWindow() const { return primaryWindow() != nullptr; }
    bool hasEstablishedPrimaryWindow() const { return m_admission.hasEstablishedPrimaryWindow(); }
    // Brings the first visible, key-capable, not minimised window that is
    // not the help window forward; with none, no primary window and none
    // asked for yet, asks for a library window (once per process); then,
    // while retries remain, tries again 0.05 s later.
    void ensurePrimaryWindowVisible(int retriesRemaining);
    // Runs `body` once the launch's bring-forward above has brought a
    // window forward or run out of retries (at once when it has): for what
    // must come up in front of the library window at launch (Getting
    // Started). Waiting bodies go with the delegate.
    void afterLaunchBroughtWindowForward(std::function<void()> body);
    bool didBringLaunchWindowForward() const { return m_didBringLaunchWindowForward; }
    bool requestedInitialWindow() const { return m_requestedInitialWindow; }
    // True while a library window asked for an external open has not answered.
    bool isRequestingExternalOpenHost() const { return m_isRequestingExternalOpenHost; }
    // What the library window's presentation answers with.
    void setIsRequestingExternalOpenHost(bool requesting) { m_isRequestingExternalOpenHost = requesting; }
    // A sheet on the primary window or a modal window holds delivery back.
    bool isPrimaryWindowBlocked() const;

    const std::vector<URL>& deferredMainWindowOpenURLs() const { return m_deferredMainWindowOpens; }
    // Delivers the deferred batch when it is not empty and the window and
    // the handler exist; while the window is blocked, starts the retry timer.
    void deliverDeferredOpenURLs();
    bool hasDeferredOpenTimer() const { return m_deferredOpenTimer.has_value(); }

    // ---- Quick viewers: the run's one router of File menu opens, the
    // history every quick viewer window shares, and the owner id the main
    // window's presentation bridge registers under. In memory only.

    ExternalOpenRouter& externalOpenRouter() { return m_externalOpenRouter; }
    const std::shared_ptr<QuickViewerHistory>& quickViewerHistory() const { return m_quickViewerHistory; }
    const QUuid& quickViewerPresenterOwner() const { return m_quickViewerPresenterOwner; }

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
    void runLaunchWindowSteps();
    void bringLaunchWindowForward(int retriesRemaining);
    // Steps 1-3 of a bring-forward: true when a window was brought forward.
    bool frontFirstWindow();
    void deliverOpenURLs(std::vector<URL> urls);
    void startDeferredOpenTimer();
    void scheduleDeferredOpenTick();
    void stopDeferredOpenTimer();
    void requestExternalOpenHost();
    void adoptVisiblePrimarySceneWindow();
    void after(std::chrono::nanoseconds delay, std::function<void()> body);

    Options m_options;
    ExternalOpenRouter m_externalOpenRouter;
    std::shared_ptr<QuickViewerHistory> m_quickViewerHistory = std::make_shared<QuickViewerHistory>();
    QUuid m_quickViewerPresenterOwner = QUuid::createUuid();
    bool m_isDemoStudio = false;
    bool m_isUITesting = false;
    bool m_demoAllowsTermination = false;
    bool m_didFinishLaunching = false;
    std::vector<URL> m_pendingOpenURLs;
    bool m_didConsumeInitialOpenURLs = false;
    bool m_hasInitialOpenSignal = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_initialOpenWaiters;
    std::vector<std::vector<URL>> m_pendingTranscriptions;
    Hooks m_hooks;
    std::int64_t m_menuTrackingDepth = 0;
    bool m_menuTrackingObserversInstalled = false;
    bool m_servicesStarted = false;
    std::shared_ptr<ContinuousDelayTimer> m_timer;
    // Stops every delay still pending when the delegate goes.
    std::stop_source m_alive;
    PrimarySceneAdmission m_admission;
    std::vector<QPointer<QObject>> m_primarySceneWindows;
    bool m_requestedInitialWindow = false;
    bool m_didBringLaunchWindowForward = false;
    std::vector<std::function<void()>> m_afterLaunchWindowForward;
    bool m_isRequestingExternalOpenHost = false;
    std::vector<URL> m_deferredMainWindowOpens;
    // The repeating timer's stop while it runs.
    std::optional<std::stop_source> m_deferredOpenTimer;
    ApplicationTerminationCoordinator* m_coordinator;  // child
};

}  // namespace tovrin
