// The application. An installer's commands run first, before anything else
// is built; then the composition root, and its one window: the start-up
// recovery view after a fatal start, otherwise the library window (until it
// is built, a plain window with the Jobs button). The probe "app.startup"
// reads "ready" or "failed:<kind>".
#include "Tovrin/appstate/appstate.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/design/design.h"
#include "Tovrin/fileops/finder_action_service.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"
#include "Tovrin/jobsui/background_activity_button.h"
#include "Tovrin/jobsui/system_user_notification_poster.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/automation.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QProcess>
#include <QShortcut>
#include <QToolBar>
#include <QUrl>

#include <cstdio>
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

    // Made after the root and deleted before it: its views hold the state.
    auto windowOwner = std::make_unique<QMainWindow>();
    QMainWindow& window = *windowOwner;
    window.setWindowTitle(QStringLiteral("Tovrin"));
    auto* probe = new Probe(QStringLiteral("app.startup"), &window);
    auto* shown = new Probe(QStringLiteral("app.window"), &window);
    auto* quit = new QShortcut(QKeySequence::Quit, &window);
    QObject::connect(quit, &QShortcut::activated, &app, &QCoreApplication::quit);
    TovrinPortalAppearanceSource appearance(QDBusConnection::sessionBus());
    new TovrinDesignRootModifier(&window, &appearance);

    auto process = TovrinApplication::Process::current();
    process.directoryChooser = std::make_shared<NativeDirectoryChooser>();
    process.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    auto poster = std::make_shared<SystemUserNotificationPoster>(QDBusConnection::sessionBus(), [] {},
                                                                 SystemUserNotificationPoster::activateMainWindow);
    process.jobNotificationPoster = poster;
    TovrinApplication root(std::move(process), TovrinApplication::Stages::production());

    if (const auto& failure = root.startupFailure()) {
        window.setCentralWidget(new AppStartupRecoveryView(*failure, relaunchApplication, revealDataFolder, quitApplication));
        window.resize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight);
        probe->setText(QStringLiteral("failed:") + QString::fromUtf8(std::string(rawValue(failure->kind)).c_str()));
        shown->setText(QString::fromUtf8(AppStartupRecoveryView::kIdentifier));
    } else {
        AppState& state = *root.appState();
        state.setSaveLocationChooser(std::make_shared<NativeSaveLocationChooser>());
        auto* toolbar = window.addToolBar(QStringLiteral("Library"));
        toolbar->setMovable(false);
        toolbar->addWidget(new BackgroundActivityButton(state, toolbar));
        window.setCentralWidget(new QWidget);
        window.resize(1440, 900);
        state.launch({});
        probe->setText(QStringLiteral("ready"));
        shown->setText(QStringLiteral("library"));
    }
    window.show();
    const int code = app.exec();
    windowOwner.reset();
    // Quitting hands the library back: the stores closed, the lease released.
    if (AppState* state = root.startupFailure() ? nullptr : root.appState()) {
        auto quiesced = state->quiesceIntelligence();
        while (!quiesced.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return code;
}
