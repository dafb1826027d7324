// The application. An installer's commands run first, before anything else
// is built; then the composition root, and its one window: the start-up
// recovery view after a fatal start, otherwise the library window on the
// folders given on the command line (else the folder restored from the last
// run). The probe "app.startup" reads "ready" or "failed:<kind>".
#include "Tovrin/appstate/appstate.h"
#include "Tovrin/browserui/native_directory_chooser.h"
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

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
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
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments)) QCoreApplication::quit();
}

void revealDataFolder(const std::filesystem::path& folder) {
    try {
        FinderActionService(std::make_shared<SystemFinderWorkspace>(QDBusConnection::sessionBus()))
            .reveal({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    } catch (...) {
        // Nothing to show: the view stays as it is.
    }
}

void quitApplication() { QCoreApplication::quit(); }

// The folders and files named on the command line, made absolute; options
// are not paths.
std::vector<AppState::URL> commandLineLocations(const QStringList& arguments) {
    std::vector<AppState::URL> urls;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        urls.emplace_back(QFileInfo(argument).absoluteFilePath().toStdString());
    }
    return urls;
}

// The launch and quit roads of the library window, in one place: the
// state's launch once the content is built, the first frame, and Quit
// Tovrin (Ctrl+Q).
struct LibraryLaunch {
    static void contentBuilt(LibraryWindow& window, AppState& state, std::vector<AppState::URL> urls) {
        // A folder named on the command line is the launch's folder: loaded
        // as a restored one would be (home and the notice when it fails).
        // Files go the external open's way.
        const auto folder = std::find_if(urls.begin(), urls.end(), [](const AppState::URL& url) {
            std::error_code error;
            return std::filesystem::is_directory(url, error);
        });
        if (folder != urls.end()) {
            state.setCurrentFolder(*folder);
            state.setLibraryDestination(LibraryDestination::directory(*folder));
            urls.erase(folder);
        }
        auto* watcher = new QFutureWatcher<void>(&window);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, &window, [&window] { window.noteFirstFolderListed(); });
        watcher->setFuture(state.launch(std::move(urls)));
    }
    static void firstFrame() {}
    static void installQuit(QWidget& window) {
        auto* quit = new QAction(QObject::tr("Quit Tovrin"), &window);
        quit->setShortcut(QKeySequence::Quit);
        quit->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
        window.addAction(quit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // Ended by the first folder shown.
    LaunchPerformance::beginFirstContent();
    // The disable command answers first, also when both flags are given.
    if (auto code = InstalledBackgroundIntelligenceDisableCommand::runIfRequested(arguments)) return *code;
    if (auto code = InstalledAgentHandoffCommand::runIfRequested(arguments)) return *code;

    // The media players use FFmpeg unless the user chose another backend.
    if (std::getenv("QT_MEDIA_BACKEND") == nullptr) ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrin"));
    QApplication::setQuitOnLastWindowClosed(true);

    TovrinPortalAppearanceSource appearance(QDBusConnection::sessionBus());
    auto process = TovrinApplication::Process::current();
    process.directoryChooser = std::make_shared<NativeDirectoryChooser>();
    process.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    auto poster = std::make_shared<SystemUserNotificationPoster>(QDBusConnection::sessionBus(), [] {},
                                                                 SystemUserNotificationPoster::activateMainWindow);
    process.jobNotificationPoster = poster;
    TovrinApplication root(std::move(process), TovrinApplication::Stages::production());

    const QStringList qtArguments = QCoreApplication::arguments();
    const auto environment = QProcessEnvironment::systemEnvironment();
    const std::optional<bool> reduceMotion = sceneReduceMotionOverride(qtArguments, environment);
    HelpTopicSelection helpTopic;
    SceneManager scenes(helpTopic, &appearance, reduceMotion);
    PrimarySceneAdmission admission;

    // Made after the root and deleted before it: its views hold the state.
    std::unique_ptr<QMainWindow> windowOwner;
    if (const auto& failure = root.startupFailure()) {
        windowOwner = std::make_unique<QMainWindow>();
        QMainWindow& window = *windowOwner;
        window.setWindowTitle(QStringLiteral("Tovrin"));
        auto* probe = new Probe(QStringLiteral("app.startup"), &window);
        auto* shown = new Probe(QStringLiteral("app.window"), &window);
        new TovrinDesignRootModifier(&window, &appearance);
        window.setCentralWidget(new AppStartupRecoveryView(*failure, relaunchApplication, revealDataFolder, quitApplication));
        window.resize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight);
        probe->setText(QStringLiteral("failed:") + QString::fromUtf8(std::string(rawValue(failure->kind)).c_str()));
        shown->setText(QString::fromUtf8(AppStartupRecoveryView::kIdentifier));
        LibraryLaunch::installQuit(window);
        scenes.setSettingsBuilder([failure = *failure] {
            return std::make_unique<AppStartupRecoveryView>(failure, relaunchApplication, revealDataFolder, quitApplication);
        });
    } else {
        AppState& state = *root.appState();
        const bool confined = qtArguments.contains(QStringLiteral("--ui-testing")) ||
                              qtArguments.contains(QStringLiteral("--demo-studio"));
        scenes.setSettingsBuilder([&state, qtArguments] { return std::make_unique<SettingsDashboardView>(state, qtArguments); });
        LibraryWindow::Options options;
        options.admission = &admission;
        options.usesUITestWindowGeometry = confined;
        options.preventsClosing = qtArguments.contains(QStringLiteral("--demo-studio"));
        if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH")))
            options.requestedWidth = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_WIDTH"));
        if (environment.contains(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT")))
            options.requestedHeight = environment.value(QStringLiteral("TOVRIN_UI_TEST_WINDOW_HEIGHT"));
        options.defaults = root.services().defaults;
        options.openSettings = [&scenes] { scenes.openSettings(); };
        options.firstFrame = &LibraryLaunch::firstFrame;
        options.contentBuilt = [&state, urls = commandLineLocations(qtArguments)](LibraryWindow& window) {
            LibraryLaunch::contentBuilt(window, state, urls);
        };
        auto window = std::make_unique<LibraryWindow>(state, std::move(options));
        new TovrinDesignRootModifier(window.get(), &appearance, {}, reduceMotion);
        auto* probe = new Probe(QStringLiteral("app.startup"), window.get());
        auto* shown = new Probe(QStringLiteral("app.window"), window.get());
        probe->setText(QStringLiteral("ready"));
        shown->setText(QStringLiteral("library"));
        LibraryLaunch::installQuit(*window);
        windowOwner = std::move(window);
    }
    windowOwner->show();
    const int code = app.exec();
    windowOwner.reset();
    // Quitting hands the library back: the stores closed, the lease released.
    if (AppState* state = root.startupFailure() ? nullptr : root.appState()) {
        auto quiesced = state->quiesceIntelligence();
        while (!quiesced.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return code;
}
