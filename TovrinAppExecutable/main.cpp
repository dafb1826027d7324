// The application. An installer's commands run first, before anything else
// is built; then the launch milestones, the delegate with its quit roads, the
// composition root, and its one window: the start-up recovery view after a
// fatal start, otherwise the library window on the folder given on the
// command line (else the one restored from the last run), whose admitted
// content runs the launch task when it shows. Every quit goes through the
// delegate's termination coordinator. The probe "app.startup" reads "ready"
// or "failed:<kind>".
#include "Tovrin/appstate/appstate.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/design/design.h"
#include "Tovrin/fileops/finder_action_service.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/jobsui/system_user_notification_poster.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QApplication>
#include <QDir>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QFutureWatcher>
#include <QPromise>
#include <QProcessEnvironment>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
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
        FinderActionService(std::make_shared<SystemFinderWorkspace>(QDBusConnection::sessionBus()))
            .reveal({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    } catch (...) {
        // Nothing to show: the view stays as it is.
    }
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

// A folder named on the command line is the launch's folder, loaded as a
// restored one would be (home and the notice when it fails); it leaves the
// list, whose files take the external open's way.
void takeCommandLineFolder(AppState& state, std::vector<AppDelegate::URL>& urls) {
    const auto folder = std::find_if(urls.begin(), urls.end(), [](const AppDelegate::URL& url) {
        std::error_code error;
        return std::filesystem::is_directory(url, error);
    });
    if (folder == urls.end()) return;
    state.setCurrentFolder(*folder);
    state.setLibraryDestination(LibraryDestination::directory(*folder));
    urls.erase(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // The disable command answers first, also when both flags are given.
    if (auto code = InstalledBackgroundIntelligenceDisableCommand::runIfRequested(arguments)) return *code;
    if (auto code = InstalledAgentHandoffCommand::runIfRequested(arguments)) return *code;
    LaunchPerformance::begin();

    // The media players use FFmpeg unless the user chose another backend.
    if (std::getenv("QT_MEDIA_BACKEND") == nullptr) ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrin"));
    // The last window's close is a quit request like any other.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> applicationArguments;
    for (const QString& argument : QCoreApplication::arguments()) applicationArguments.push_back(argument.toStdString());
    const auto testHooks = TerminationTestHooks::read();
    AppDelegate::Options delegateOptions;
    delegateOptions.arguments = applicationArguments;
    delegateOptions.environment = processLaunchEnvironment();
    if (testHooks.timeout) delegateOptions.terminationTimeout = *testHooks.timeout;
    AppDelegate delegate(std::move(delegateOptions));
    QObject::connect(&delegate, &AppDelegate::terminationRequested, [](QuitRoad road, QuitAnswer answer) {
        logQuit("Quit requested (" + std::string(rawValue(road)) + "): " + std::string(rawValue(answer)));
    });
    QObject::connect(&delegate.terminationCoordinator(), &ApplicationTerminationCoordinator::replied, [&delegate] {
        logQuit(delegate.terminationCoordinator().preparationCancelled() ? "Quitting after the time-out"
                                                                        : "Quitting after the preparation");
    });
    QuitRoads quitRoads(delegate);
    quitRoads.watchSession(app);

    TovrinPortalAppearanceSource appearance(QDBusConnection::sessionBus());
    auto process = TovrinApplication::Process::current();
    process.directoryChooser = std::make_shared<NativeDirectoryChooser>();
    process.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    auto poster = std::make_shared<SystemUserNotificationPoster>(QDBusConnection::sessionBus(), [] {},
                                                                 SystemUserNotificationPoster::activateMainWindow);
    process.jobNotificationPoster = poster;
    TovrinApplication root(std::move(process), TovrinApplication::Stages::production());
    std::unique_ptr<PrimaryScene> scene;

    const QStringList qtArguments = QCoreApplication::arguments();
    const auto environment = QProcessEnvironment::systemEnvironment();
    const std::optional<bool> reduceMotion = sceneReduceMotionOverride(qtArguments, environment);
    HelpTopicSelection helpTopic;
    SceneManager scenes(helpTopic, &appearance, reduceMotion);
    PrimarySceneAdmission admission;
    auto launchURLs = AppDelegate::launchOpenURLs(applicationArguments, QDir::currentPath().toStdString());

    // Made after the root and deleted before it: its views hold the state.
    std::unique_ptr<QMainWindow> windowOwner;
    Probe* probe = nullptr;
    Probe* shown = nullptr;
    if (const auto& failure = root.startupFailure()) {
        windowOwner = std::make_unique<QMainWindow>();
        QMainWindow& window = *windowOwner;
        window.setWindowTitle(QStringLiteral("Tovrin"));
        probe = new Probe(QStringLiteral("app.startup"), &window);
        shown = new Probe(QStringLiteral("app.window"), &window);
        new TovrinDesignRootModifier(&window, &appearance);
        const auto quitApplication = [&delegate] { delegate.requestTermination(QuitRoad::quitCommand); };
        window.setCentralWidget(new AppStartupRecoveryView(*failure, relaunchApplication, revealDataFolder, quitApplication));
        window.resize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight);
        probe->setText(QStringLiteral("failed:") + QString::fromUtf8(std::string(rawValue(failure->kind)).c_str()));
        shown->setText(QString::fromUtf8(AppStartupRecoveryView::kIdentifier));
        scenes.setSettingsBuilder([failure = *failure, quitApplication] {
            return std::make_unique<AppStartupRecoveryView>(failure, relaunchApplication, revealDataFolder, quitApplication);
        });
    } else {
        AppState& state = *root.appState();
        state.setSaveLocationChooser(std::make_shared<NativeSaveLocationChooser>());
        takeCommandLineFolder(state, launchURLs);
        scenes.setSettingsBuilder([&state, qtArguments] { return std::make_unique<SettingsDashboardView>(state, qtArguments); });
        LibraryWindow::Options options;
        options.admission = &admission;
        options.usesUITestWindowGeometry = root.usesUITestWindowGeometry();
        options.preventsClosing = root.preventsStudioClosure();
        if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH")))
            options.requestedWidth = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH"));
        if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT")))
            options.requestedHeight = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT"));
        options.defaults = root.services().defaults;
        options.openSettings = [&scenes] { scenes.openSettings(); };
        auto window = std::make_unique<LibraryWindow>(state, std::move(options));
        auto context = PrimaryScene::Context::of(root, delegate, [raw = window.get()] {
            raw->raise();
            raw->activateWindow();
        });
        if (testHooks.hold) context.terminationTestHold = holdUntilStopped;
        scene = std::make_unique<PrimaryScene>(std::move(context));
        auto* launched = new Probe(QStringLiteral("app.launch"), window.get());
        scene->setStepObserver([launched](const std::string& step, const std::string&) {
            if (step == "launchTaskDone") launched->setText(QStringLiteral("done"));
        });
        // The launch task runs when the admitted content shows.
        window->setContentBuilt([&delegate, &scene](LibraryWindow& admitted) {
            delegate.setHasPrimaryWindow(true);
            runLaunchTaskOnShow(admitted.content(), *scene);
        });
        new TovrinDesignRootModifier(window.get(), &appearance, {}, reduceMotion);
        probe = new Probe(QStringLiteral("app.startup"), window.get());
        shown = new Probe(QStringLiteral("app.window"), window.get());
        probe->setText(QStringLiteral("ready"));
        shown->setText(QStringLiteral("library"));
        windowOwner = std::move(window);
    }
    QMainWindow& window = *windowOwner;
    installQuitAction(&window, delegate);
    routeLastWindowCloseThroughTermination(&window, delegate);
    endLaunchFirstFrameWhenExposed(&window);
    delegate.applicationDidFinishLaunching(std::move(launchURLs));
    window.show();
    const int code = app.exec();
    // A quit that took no road still prepares, within the same bound.
    QuitRoads::finishTermination(delegate);
    // Quitting hands the library back: the stores closed, the lease
    // released. A preparation cut off by its time-out may still be at it;
    // its work is joined here before anything it uses is destroyed, for a
    // short grace, else the process ends without destroying what is still
    // in use (the lease's lock goes with the process; the stores' journals
    // survive an exit).
    if (AppState* state = root.startupFailure() ? nullptr : root.appState()) {
        auto quiesced = state->quiesceIntelligence();
        const auto deadline = std::chrono::steady_clock::now() + kTerminationJoinGrace;
        while (!quiesced.isFinished() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!quiesced.isFinished()) {
            logQuit("The intelligence work did not stop in time; leaving without waiting");
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    scene.reset();
    windowOwner.reset();
    return code;
}
