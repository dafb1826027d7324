// The application. The launch milestones open first; an installer's
// commands run next, before anything else is built, then the outside
// actions' verbs (`--action`, `--list-actions`), the commands that only print
// (--version-info, --print-desktop-file) and the refusals of the
// command-line verbs; then the single-instance channel is claimed, before
// anything that takes time: when a running Tovrin holds it, the request is
// handed over (this process exits 0 once it acknowledged it, 2 with its
// refusal on standard error). Otherwise this process is the instance and
// receives later requests from now on: the delegate with its quit roads,
// the composition root, and its one window: the start-up recovery view
// after a fatal start (which refuses what waits and gives the channel up),
// otherwise the library window, whose admitted content runs the launch
// task when it shows; the channel serves once the launch task has taken
// its initial open, so a request kept meanwhile is a later open of its own
// rather than joining the command line's (whose folders after the first
// would not open). The files and folders given on the command line reach it through
// the delegate as files opened from outside (else the folder restored from
// the last run). On the first normal launch the library window's first
// show opens Getting Started. Every quit goes through the delegate's
// termination coordinator. The probe "app.startup" reads "ready" or
// "failed:<kind>"; "app.focus" names the control that has the keyboard.
#include "intent_verbs.h"
#include "web_page_module.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/crash_reports.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/design/design.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "Tovrin/diagnosticreport/diagnostic_report.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"
#include "Tovrin/documentviewer/web_engine_preparation.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/menucommands/menucommands_ui/open_item_dialog.h"
#include "Tovrin/mergerender/muxed_output_file.h"
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_app_windows.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/plain_text_labels.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QApplication>
#include <QDir>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLibrary>
#include <QMainWindow>
#include <QProcess>
#include <QFutureWatcher>
#include <QPromise>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tovrin;

// Try Again: a new instance with the same arguments; this one quits once it
// has started. This process never served the single-instance channel, so the
// new one starts as the running one; it finds the lease free, since the
// failed start released it.
void relaunchApplication() {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // exit, not quit: this is no quit request (quit would ask the window to close).
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments)) QCoreApplication::exit(0);
}

void revealDataFolder(const std::filesystem::path& folder) {
    try {
        FileManagerActionService(std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()))
            .reveal({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    } catch (...) {
        // Nothing to show: the view stays as it is.
    }
}

// The web previews' HTML page from its module, loaded the first time an
// HTML document shows and kept for the life of the process (Chromium cannot
// be unloaded). A module that does not load makes no page: the document
// shows the preview's failure.
IsolatedWebPageMaker webPageFromModule() {
    return [](QWidget* parent) -> std::unique_ptr<IsolatedWebPage> {
        static const MakeIsolatedWebPageEntry make = [] {
            QString failure;
            const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
            for (const QString& path : {folder + QLatin1String(kWebPageModule),
                                        folder + QLatin1String(TOVRIN_INSTALLED_MODULE_DIR "/") +
                                            QLatin1String(kWebPageModule)}) {
                QLibrary module(path);
                if (auto entry = reinterpret_cast<MakeIsolatedWebPageEntry>(module.resolve(kWebPageModuleEntry)))
                    return entry;
                failure = module.errorString();
            }
            LogSink::write(kAppLogSubsystem, "App", LogLevel::error,
                           "the web page module did not load: " + failure.toStdString());
            return MakeIsolatedWebPageEntry{};
        }();
        return std::unique_ptr<IsolatedWebPage>(make ? make(parent) : nullptr);
    };
}

// The library window's document viewer; only an HTML document loads the web page's module.
ViewerHostView::MadeViewer makeDocumentViewer(AppStateAreas& state, FocusedValues& focused) {
    StateDocumentViewerView::Options options;
    options.focused = &focused;
    options.makeWebPage = webPageFromModule();
    auto* viewer = new StateDocumentViewerView(documentViewerModels(state), std::move(options));
    ViewerHostView::MadeViewer made;
    made.widget = viewer;
    made.setContentOcclusion = [viewer](const AppPaneContentOcclusion& occlusion) {
        viewer->setContentOcclusion(occlusion);
    };
    return made;
}

// The quick viewer's find bar and web preview.
QuickViewerDocumentParts quickViewerDocumentParts() {
    QuickViewerDocumentParts parts;
    parts.makeFindBar = [](DocumentFindSession& find) -> QWidget* { return new DocumentFindBar(find); };
    parts.makeWebPreview = [](const std::filesystem::path& url, WebDocumentFindController& find,
                              std::function<void(const QUrl&)> onActivateLink,
                              std::function<void(const std::string&)> onFailure) -> QWidget* {
        auto* preview = new IsolatedWebDocumentPreview(&find, webPageFromModule());
        preview->onActivateLink = std::move(onActivateLink);
        preview->onFailure = [onFailure = std::move(onFailure)](const DocumentPreviewError& error) {
            if (onFailure) onFailure(error.errorDescription());
        };
        preview->update(url, std::nullopt);
        return preview;
    };
    return parts;
}

// Automation only (with the window-system probes): a preparation held until
// its stop, and a shorter time-out, so a test can quit while it runs.
struct TerminationTestHooks {
    bool hold = false;
    std::optional<std::chrono::milliseconds> timeout;

    static TerminationTestHooks read() {
        TerminationTestHooks hooks;
        if (qEnvironmentVariable("TOVRIN_UI_TEST_PROBES") != QLatin1String("1")) return hooks;
        hooks.hold = qEnvironmentVariable("TOVRIN_UI_TEST_HOLD_TERMINATION") == QLatin1String("1");
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("TOVRIN_UI_TEST_TERMINATION_TIMEOUT_MS", &ok);
        if (ok && ms > 0) hooks.timeout = std::chrono::milliseconds(ms);
        return hooks;
    }
};

QFuture<void> holdUntilStopped(std::stop_token stop) {
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    auto release = std::make_shared<std::stop_callback<std::function<void()>>>(stop, [held] { held->finish(); });
    QFuture<void> future = held->future();
    // The callback lives as long as the wait.
    auto* keeper = new QFutureWatcher<void>(QCoreApplication::instance());
    QObject::connect(keeper, &QFutureWatcherBase::finished, keeper, [keeper, release] { keeper->deleteLater(); });
    keeper->setFuture(future);
    return future;
}

// How long the quiesce of a preparation cut off by its time-out may still
// take once the loop has ended.
constexpr std::chrono::seconds kTerminationJoinGrace{2};

void logQuit(const std::string& line) { LogSink::write(kAppLogSubsystem, "App", LogLevel::notice, line); }

// The verbs' refusals are decided here too, before anything starts.
std::optional<int> refuseEmptyRequest(const AppCommandLine& line) {
    const char* refusal = nullptr;
    if (line.action == AppCommandLine::Action::open && line.paths.empty()) refusal = AppDelegate::kNoFolderToOpenMessage;
    if (line.action == AppCommandLine::Action::transcribeOnce && AppDelegate::transcribableURLs(line.paths).empty())
        refusal = AppDelegate::kNothingToTranscribeRefusal;
    if (!refusal) return std::nullopt;
    std::fprintf(stderr, "%s\n", refusal);
    return 2;
}

SingleInstanceRequest channelRequest(const AppCommandLine& line) {
    switch (line.action) {
    case AppCommandLine::Action::open: return {SingleInstanceRequest::Verb::openFolders, line.paths};
    case AppCommandLine::Action::transcribeOnce:
        return {SingleInstanceRequest::Verb::transcribeOnce, AppDelegate::transcribableURLs(line.paths)};
    default: return {SingleInstanceRequest::Verb::open, line.paths};
    }
}

// The channel claimed, or the request handed to the Tovrin holding it.
struct ChannelStart {
    std::optional<int> exitCode;  // another took (or refused) the request
    SingleInstanceClaim claim;    // this process is the instance
};

// A holder binds right after it locks, and one that ends releases both:
// finding the lock held with nothing listening settles within a few rounds.
constexpr int kChannelClaimRounds = 200;
constexpr std::chrono::milliseconds kChannelClaimPause{10};

ChannelStart claimOrHandOver(const std::filesystem::path& folder, const AppCommandLine& line) {
    for (int round = 0; round < kChannelClaimRounds; ++round) {
        SingleInstanceClaim claim = SingleInstanceClaim::take(folder);
        switch (claim.outcome()) {
        case SingleInstanceClaim::Outcome::claimed: return {std::nullopt, std::move(claim)};
        case SingleInstanceClaim::Outcome::failed:
            std::fprintf(stderr, "tovrin: no single-instance channel: %s\n", claim.problem().c_str());
            return {};
        case SingleInstanceClaim::Outcome::anotherInstance: break;
        }
        const SingleInstanceReply reply = sendSingleInstanceRequest(folder, channelRequest(line));
        switch (reply.outcome) {
        case SingleInstanceReply::Outcome::answered: return {0, {}};
        case SingleInstanceReply::Outcome::refused: std::fprintf(stderr, "%s\n", reply.refusal.c_str()); return {2, {}};
        case SingleInstanceReply::Outcome::failed: {
            // A holder that ended unanswered leaves the channel to this process.
            SingleInstanceClaim again = SingleInstanceClaim::take(folder);
            if (again.outcome() == SingleInstanceClaim::Outcome::claimed) return {std::nullopt, std::move(again)};
            std::fprintf(stderr, "tovrin: the running Tovrin did not take the request: %s\n", reply.refusal.c_str());
            return {1, {}};
        }
        case SingleInstanceReply::Outcome::noInstance: std::this_thread::sleep_for(kChannelClaimPause); break;
        }
    }
    std::fprintf(stderr, "tovrin: the running Tovrin holds the single-instance channel but does not listen on it\n");
    return {1, {}};
}

// A request from a later process, in the running one.
void serveChannelRequest(AppDelegate& delegate, SingleInstanceRequest request, SingleInstanceServer::Answer answer) {
    switch (request.verb) {
    case SingleInstanceRequest::Verb::open:
        // A bare `tovrin` brings the window forward.
        if (request.paths.empty()) delegate.ensurePrimaryWindowVisible(0);
        delegate.openURLs(std::move(request.paths));
        answer(std::nullopt);
        return;
    case SingleInstanceRequest::Verb::openFolders: answer(delegate.openFoldersInTovrin(std::move(request.paths))); return;
    case SingleInstanceRequest::Verb::transcribeOnce:
        delegate.transcribeFilesOnceInTovrin(std::move(request.paths), std::move(answer));
        return;
    case SingleInstanceRequest::Verb::transcribeOnceAction:
    case SingleInstanceRequest::Verb::openAction: break;  // served by serveIntentRequest
    }
    answer(std::string(AppDelegate::kTranscriptionFailedMessage));
}

// What the library window's menus need of the application around the state.
MenuPerformer::Hooks libraryMenuHooks(AppState& state, AppDelegate& delegate, SceneManager& scenes) {
    MenuPerformer::Hooks hooks;
    hooks.chooseFileOrFolder = [&state] {
        return chooseItemToOpen(QApplication::activeWindow(), state.locationsDestination().currentFolder());
    };
    // Files from Open… and Open Recent go to the quick viewer through the router.
    hooks.openExternal = [&delegate](const std::filesystem::path& url, ExternalOpenSource source) {
        delegate.externalOpenRouter().submit({QUrl::fromLocalFile(QString::fromStdString(url.string()))}, source);
    };
    hooks.quit = [&delegate] { delegate.requestTermination(QuitRoad::quitCommand); };
    hooks.newWindow = [&delegate, &scenes] {
        if (!delegate.hasPrimaryWindow()) scenes.openLibraryWindow();
        else delegate.ensurePrimaryWindowVisible(0);
    };
    hooks.openSettings = [&scenes] { scenes.openSettings(); };
    hooks.openHelpOnGettingStarted = [&scenes] { scenes.openHelpOnGettingStarted(); };
    hooks.showAbout = [] { showAboutPanel(currentBuildInfo(), QApplication::activeWindow()); };
    // A build that cannot update itself says so in the settings window's footer.
    hooks.checkForUpdates = [&state, &scenes] {
        checkForUpdatesFromMenu(state.updates().get(), [&scenes] { scenes.openSettings(); });
    };
    return hooks;
}

// The commands that end the process before anything of Qt exists: the
// disable command answers first, also when both flags are given; then the
// installer's handoff and the outside actions' verbs. An Open with no
// running Tovrin becomes a plain `tovrin PATH`: `arguments` is replaced and
// argc and argv then point into launchArgv.
std::optional<int> runCommandsBeforeQt(std::vector<std::string>& arguments, std::vector<char*>& launchArgv, int& argc,
                                       char**& argv) {
    if (auto code = InstalledBackgroundIntelligenceDisableCommand::runIfRequested(arguments)) return *code;
    if (auto code = InstalledAgentHandoffCommand::runIfRequested(arguments)) return *code;
    if (auto verb = runIntentVerbIfRequested(arguments); verb.exitCode) {
        return *verb.exitCode;
    } else if (verb.launchArguments) {
        arguments = std::move(*verb.launchArguments);
        for (auto& argument : arguments) launchArgv.push_back(argument.data());
        argc = static_cast<int>(launchArgv.size());
        launchArgv.push_back(nullptr);
        argv = launchArgv.data();
    }
    return std::nullopt;
}

// The commands that only print, and the verbs' refusals.
std::optional<int> runPrintingCommands(const AppCommandLine& commandLine) {
    if (commandLine.action == AppCommandLine::Action::versionInfo) {
        std::printf("%s\n", json::encodePretty(BuildInformation::versionInfo(currentBuildInfo())).c_str());
        return 0;
    }
    if (commandLine.action == AppCommandLine::Action::printDesktopFile) {
        std::fputs(tovrinDesktopFile().c_str(), stdout);
        return 0;
    }
    return refuseEmptyRequest(commandLine);
}

// A crash leaves a short report the Support panel opens.
void installCrashReports() {
    const auto summary = SupportSystemSummary::current(currentBuildInfo());
    installCrashReportHandler(crashReportsFolder(),
                              crashReportHeader(summary.appVersion, summary.build, summary.sourceCommit.value_or("")));
}

// The single-instance channel's folder in the runtime folder.
std::optional<std::filesystem::path> channelFolderOfRuntime() {
    try {
        return singleInstanceFolder(std::getenv("XDG_RUNTIME_DIR"));
    } catch (const std::exception& error) {
        // An unsafe runtime folder: no channel; this process runs alone.
        std::fprintf(stderr, "tovrin: no single-instance channel: %s\n", error.what());
        return std::nullopt;
    }
}

// The demo and automation modes may fix the appearance; otherwise the desktop's.
std::unique_ptr<TovrinAppearanceSettingsSource> appearanceSourceFor(std::optional<AppDelegate::Appearance> forced) {
    if (forced) {
        TovrinAppearanceSettings fixed;
        fixed.colorScheme = *forced == AppDelegate::Appearance::dark ? TovrinColorScheme::dark : TovrinColorScheme::light;
        return std::make_unique<TovrinFixedAppearanceSource>(fixed);
    }
    return std::make_unique<TovrinPortalAppearanceSource>(QDBusConnection::sessionBus());
}

// The composition's stages; the automation mode may ask for room to spare
// and give merged outputs a disk that fills up.
TovrinApplication::Stages applicationStages() {
    auto stages = TovrinApplication::Stages::production();
    if (Probe::publishesToWindowSystem() &&
        qEnvironmentVariable(TovrinApplication::kUITestRoomToSpareVariable) == QLatin1String("1"))
        stages.scheduleOn([](const std::string& location) {
            return DeviceEnvironmentSource::process().captureWithRoomToSpare(location);
        });
    if (Probe::publishesToWindowSystem())
        if (const QByteArray space = qgetenv(MuxedOutputFile::kUITestSpaceVariable); !space.isEmpty())
            MuxedOutputFile::limitSpace(space.toLongLong());
    return stages;
}

// What the one window of the process is built from; main owns all of it.
struct WindowParts {
    TovrinApplication& root;
    AppDelegate& delegate;
    AppDelegateAdaptor& windows;
    SceneManager& scenes;
    HelpTopicSelection& helpTopic;
    TovrinAppearanceSettingsSource& appearance;
    std::optional<bool> reduceMotion;
    const QStringList& qtArguments;
    const QProcessEnvironment& environment;
    const std::shared_ptr<FileDialogFolders>& dialogFolders;
    const TerminationTestHooks& testHooks;
    const AppCommandLine& commandLine;
    // Set here: how the delegate opens a later library window, the scene,
    // the Drag Probe it may start, and the channel a failed start gives up.
    std::function<bool()>& openLibraryWindow;
    std::unique_ptr<PrimaryScene>& scene;
    std::unique_ptr<UITestDragProbeController>& dragProbe;
    std::unique_ptr<SingleInstanceServer>& channel;
};

// After a fatal start: the recovery view, which refuses what waits on the channel.
std::unique_ptr<QMainWindow> makeRecoveryWindow(const AppStartupFailure& failure, WindowParts& parts) {
    AppDelegate& delegate = parts.delegate;
    auto windowOwner = std::make_unique<QMainWindow>();
    QMainWindow& window = *windowOwner;
    window.setWindowTitle(QStringLiteral("Tovrin"));
    Probe* probe = new Probe(QStringLiteral("app.startup"), &window);
    Probe* shown = new Probe(QStringLiteral("app.window"), &window);
    new TovrinDesignRootModifier(&window, &parts.appearance);
    const auto quitApplication = [&delegate] { delegate.requestTermination(QuitRoad::quitCommand); };
    window.setCentralWidget(new AppStartupRecoveryView(failure, relaunchApplication, revealDataFolder, quitApplication));
    window.resize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight);
    // A failed start serves nothing: what waits is refused, and Try Again's process may claim the channel.
    if (parts.channel) {
        for (const auto& unserved : parts.channel->withdraw(failure.title + ": " + failure.message))
            for (const auto& path : unserved.paths)
                logQuit("Not opened, since Tovrin did not start: " + path.string());
        parts.channel.reset();
    }
    probe->setText(QStringLiteral("failed:") + QString::fromUtf8(std::string(rawValue(failure.kind)).c_str()));
    shown->setText(QString::fromUtf8(AppStartupRecoveryView::kIdentifier));
    parts.scenes.setSettingsBuilder([failure, quitApplication] {
        return std::make_unique<AppStartupRecoveryView>(failure, relaunchApplication, revealDataFolder, quitApplication);
    });
    return windowOwner;
}

// The library window over the state, with the scenes it opens, the launch
// task run when its admitted content shows, and Getting Started in front.
std::unique_ptr<QMainWindow> makeLibraryWindow(AppState& state, WindowParts& parts) {
    TovrinApplication& root = parts.root;
    AppDelegate& delegate = parts.delegate;
    AppDelegateAdaptor& windows = parts.windows;
    SceneManager& scenes = parts.scenes;
    std::unique_ptr<PrimaryScene>& scene = parts.scene;
    std::unique_ptr<UITestDragProbeController>& dragProbe = parts.dragProbe;
    std::unique_ptr<SingleInstanceServer>& channel = parts.channel;
    const QProcessEnvironment& environment = parts.environment;
    installWindowChoosers(state, parts.dialogFolders);
    scenes.setSettingsBuilder([&state, qtArguments = parts.qtArguments] {
        return std::make_unique<SettingsDashboardView>(state, qtArguments, [](AppStateAreas& shown) -> QWidget* {
            return new OutputSettingsPanel(shown.services().outputDestinations(), shown.services().directoryChooser());
        });
    });
    scenes.bindSettingsState(&state.window());
    LibraryWindow::Options options;
    options.delegate = &delegate;
    options.usesUITestWindowGeometry = root.usesUITestWindowGeometry();
    options.preventsClosing = root.preventsStudioClosure();
    if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH")))
        options.requestedWidth = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH"));
    if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT")))
        options.requestedHeight = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT"));
    options.defaults = root.services().defaults;
    options.openSettings = [&scenes] { scenes.openSettings(); };
    options.menuHooks = libraryMenuHooks(state, delegate, scenes);
    options.makeDocumentViewer = makeDocumentViewer;
    // Quick viewer windows, one per File menu request, opened by the
    // router's presenter once the primary window has shown.
    scenes.setQuickViewerBuilder([&state, &delegate](const QUuid& requestID) -> std::unique_ptr<QWidget> {
        return std::make_unique<QuickViewerWindow>(
            quickViewerWindowOptions(state, delegate.externalOpenRouter(), delegate.quickViewerHistory(),
                                     quickViewerDocumentParts()),
            requestID);
    });
    const auto installBridge = [&delegate, &scenes] {
        static bool installed = false;
        if (std::exchange(installed, true)) return;
        installExternalOpenPresentationBridge(delegate.externalOpenRouter(), delegate.quickViewerPresenterOwner(),
                                              [&scenes](const QUuid& requestID) { scenes.openQuickViewer(requestID); });
    };
    // A later library window (after the first closed, in the modes that
    // keep running) runs the launch task's later form: only its URLs.
    scenes.setLibraryWindowBuilder([&state, &scene, &delegate, options, installBridge]() -> std::unique_ptr<QWidget> {
        auto later = std::make_unique<LibraryWindow>(state, options);
        later->setContentBuilt([&scene, &delegate, installBridge](LibraryWindow& admitted) {
            delegate.setIsRequestingExternalOpenHost(false);
            installBridge();
            if (scene) runLaunchTaskOnShow(admitted.content(), *scene);
        });
        return later;
    });
    parts.openLibraryWindow = [&scenes] { return scenes.openLibraryWindow() != nullptr; };
    auto window = std::make_unique<LibraryWindow>(state, std::move(options));
    auto context = PrimaryScene::Context::of(root, delegate, [&delegate, &windows] {
        windows.activateApplication();
        if (QObject* primary = delegate.primaryWindow()) windows.makeKeyAndOrderFront(primary);
    });
    if (parts.testHooks.hold) context.terminationTestHold = holdUntilStopped;
    context.startDragProbe = [&dragProbe, &root] {
        if (!dragProbe)
            dragProbe = UITestDragProbeController::installIfRequested(root.process().arguments, root.process().environment);
    };
    scene = std::make_unique<PrimaryScene>(std::move(context));
    auto* launched = new Probe(QStringLiteral("app.launch"), window.get());
    scene->setStepObserver([launched, &channel](const std::string& step, const std::string&) {
        // After the command line's URLs were taken: a request kept meanwhile is an open of its own.
        if (step == "initialOpen" && channel) channel->serve();
        if (step == "launchTaskDone") launched->setText(QStringLiteral("done"));
    });
    // The launch task runs when the admitted content shows.
    window->setContentBuilt([&delegate, &scene, installBridge](LibraryWindow& admitted) {
        delegate.setIsRequestingExternalOpenHost(false);
        installBridge();
        runLaunchTaskOnShow(admitted.content(), *scene);
    });
    if (channel)
        channel->setActionHandler([&state, &delegate](SingleInstanceRequest request, SingleInstanceServer::ResultAnswer answer) {
            serveIntentRequest({state.intelligence(), state.services().transcription(), state.browserOpening()},
                               [&delegate] { delegate.ensurePrimaryWindowVisible(0); }, std::move(request),
                               std::move(answer));
        });
    if (parts.commandLine.action == AppCommandLine::Action::transcribeOnce)
        delegate.transcribeFilesOnceInTovrin(AppDelegate::transcribableURLs(parts.commandLine.paths), [](auto) {});
    new TovrinDesignRootModifier(window.get(), &parts.appearance, {}, parts.reduceMotion);
    // In front of the library window: after it first drew and after the launch brought it forward.
    if (const auto& defaults = root.services().defaults)
        presentGettingStartedOnShow(window.get(), std::make_unique<AutomaticGettingStartedPresenter>(
                                                      *defaults, parts.helpTopic, root.automaticallyPresentsGettingStarted(),
                                                      [&delegate, &scenes] {
                                                          delegate.afterLaunchBroughtWindowForward(
                                                              [&scenes] { scenes.openHelp(); });
                                                      }));
    Probe* probe = new Probe(QStringLiteral("app.startup"), window.get());
    Probe* shown = new Probe(QStringLiteral("app.window"), window.get());
    probe->setText(QStringLiteral("ready"));
    shown->setText(QStringLiteral("library"));
    return window;
}

// Quitting hands the library back: the stores closed, the lease released.
// A preparation cut off by its time-out may still be at it; its work is
// joined here before anything it uses is destroyed, for a short grace, else
// the process ends without destroying what is still in use (the lease's
// lock goes with the process; the stores' journals survive an exit).
void joinIntelligenceOrExit(TovrinApplication& root, int code) {
    AppState* state = root.startupFailure() ? nullptr : root.appState();
    if (!state) return;
    auto quiesced = state->intelligence().quiesceIntelligence();
    const auto deadline = std::chrono::steady_clock::now() + kTerminationJoinGrace;
    while (!quiesced.isFinished() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!quiesced.isFinished()) {
        logQuit("The intelligence work did not stop in time; leaving without waiting");
        std::fflush(nullptr);
        std::_Exit(code);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, so the launch intervals start with the process, also when a command then ends it.
    LaunchPerformance::begin();
    std::vector<std::string> arguments(argv, argv + argc);
    // Nothing of Qt exists yet: the commands run without a display.
    std::vector<char*> launchArgv;
    if (auto code = runCommandsBeforeQt(arguments, launchArgv, argc, argv)) return *code;
    std::error_code workingFolderError;
    const AppCommandLine commandLine = AppCommandLine::parse(arguments, std::filesystem::current_path(workingFolderError));
    if (auto code = runPrintingCommands(commandLine)) return *code;
    installCrashReports();
    // What Qt WebEngine needs before the application, should an HTML document
    // show; its environment is set while this is the process's only thread.
    prepareIsolatedWebEngine();
    const std::optional<std::filesystem::path> channelFolder = channelFolderOfRuntime();
    // Before the lease and the library, so a later launch never waits on them.
    SingleInstanceClaim channelClaim;
    if (channelFolder) {
        ChannelStart started = claimOrHandOver(*channelFolder, commandLine);
        if (started.exitCode) return *started.exitCode;
        channelClaim = std::move(started.claim);
    }

    // The media players use FFmpeg unless the user chose another backend.
    if (std::getenv("QT_MEDIA_BACKEND") == nullptr) ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrin"));
    // Names from disk and tags go into labels, message boxes and tooltips: shown as typed.
    showLabelsAsPlainText(app);
    // The last window's close is a quit request like any other.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> applicationArguments;
    for (const QString& argument : QCoreApplication::arguments()) applicationArguments.push_back(argument.toStdString());
    const auto testHooks = TerminationTestHooks::read();
    AppDelegateAdaptor windows;
    // Set once the scenes and the channel exist.
    std::function<bool()> openLibraryWindow;
    AppDelegate* delegateAddress = nullptr;
    // Receiving from now on, while the start goes on; served once the library is ready.
    std::unique_ptr<SingleInstanceServer> channel;
    if (channelClaim.outcome() == SingleInstanceClaim::Outcome::claimed) {
        channel = std::make_unique<SingleInstanceServer>(
            *channelFolder, [&delegateAddress](SingleInstanceRequest request, SingleInstanceServer::Answer answer) {
                serveChannelRequest(*delegateAddress, std::move(request), std::move(answer));
            });
        if (!channel->receive(std::move(channelClaim))) channel.reset();
    }
    AppDelegate::Options delegateOptions;
    delegateOptions.arguments = applicationArguments;
    delegateOptions.environment = processLaunchEnvironment();
    if (testHooks.timeout) delegateOptions.terminationTimeout = *testHooks.timeout;
    delegateOptions.windows = &windows;
    delegateOptions.openLibraryWindow = [&openLibraryWindow] { return openLibraryWindow && openLibraryWindow(); };
    delegateOptions.installMenuTrackingObservers = [&windows, &delegateAddress] { windows.installMenuTracking(*delegateAddress); };
    const auto forcedAppearance = AppDelegate::launchAppearance(applicationArguments, delegateOptions.environment);
    AppDelegate delegate(std::move(delegateOptions));
    delegateAddress = &delegate;
    QObject::connect(&delegate, &AppDelegate::terminationRequested, [](QuitRoad road, QuitAnswer answer) {
        logQuit("Quit requested (" + std::string(rawValue(road)) + "): " + std::string(rawValue(answer)));
    });
    QObject::connect(&delegate.terminationCoordinator(), &ApplicationTerminationCoordinator::replied, [&delegate] {
        logQuit(delegate.terminationCoordinator().preparationCancelled() ? "Quitting after the time-out"
                                                                        : "Quitting after the preparation");
    });
    QuitRoads quitRoads(delegate);
    quitRoads.watchSession(app);

    const std::unique_ptr<TovrinAppearanceSettingsSource> appearanceSource = appearanceSourceFor(forcedAppearance);
    TovrinAppearanceSettingsSource& appearance = *appearanceSource;
    auto process = TovrinApplication::Process::current();
    // Where every file dialog opens, kept in the state's preferences once it exists.
    const auto dialogFolders = std::make_shared<FileDialogFolders>();
    giveWindowServices(process, dialogFolders, QDBusConnection::sessionBus());
    TovrinApplication root(std::move(process), applicationStages());
    std::unique_ptr<PrimaryScene> scene;

    const QStringList qtArguments = QCoreApplication::arguments();
    const auto environment = QProcessEnvironment::systemEnvironment();
    const std::optional<bool> reduceMotion = sceneReduceMotionOverride(qtArguments, environment);
    HelpTopicSelection helpTopic;
    SceneManager scenes(helpTopic, &appearance, reduceMotion);
    auto launchURLs = AppDelegate::launchOpenURLs(applicationArguments, QDir::currentPath().toStdString());

    // Made after the root and deleted before it: its views hold the state.
    std::unique_ptr<QMainWindow> windowOwner;
    // The automation mode's Drag Probe, when the launch task asks for it.
    std::unique_ptr<UITestDragProbeController> dragProbe;
    WindowParts parts{root, delegate, windows, scenes, helpTopic, appearance, reduceMotion, qtArguments, environment,
                      dialogFolders, testHooks, commandLine, openLibraryWindow, scene, dragProbe, channel};
    if (const auto& failure = root.startupFailure())
        windowOwner = makeRecoveryWindow(*failure, parts);
    else
        windowOwner = makeLibraryWindow(*root.appState(), parts);
    QMainWindow& window = *windowOwner;
    // Which control of which window has the keyboard: a flow types into a
    // sheet or another window only once its control holds it.
    addKeyboardFocusProbe(QStringLiteral("app.focus"), &window);
    // The library window's File menu carries Quit (Ctrl+Q); the recovery view has no menu bar.
    if (root.startupFailure()) installQuitAction(&window, delegate);
    routeLastWindowCloseThroughTermination(&window, delegate);
    endLaunchFirstFrameWhenExposed(&window);
    window.show();
    // Launch completion is the first turn after the window was made.
    QTimer::singleShot(0, &delegate, [&delegate, &launchURLs] { delegate.applicationDidFinishLaunching(std::move(launchURLs)); });
    const int code = app.exec();
    // A quit that took no road still prepares, within the same bound.
    QuitRoads::finishTermination(delegate);
    joinIntelligenceOrExit(root, code);
    channel.reset();
    scene.reset();
    windowOwner.reset();
    return code;
}
