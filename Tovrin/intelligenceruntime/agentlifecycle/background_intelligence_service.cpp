/*
 * Connects the settings switch to the agent's login item and decides whether this installation can
 * offer it at all. The bundle check runs once, when the native service is built, and its answer is
 * kept; a status read combines that answer with a new reading of the item. Changes take another
 * path: a worker builds its own item from the installation's factory, applies the change and
 * passes the result back through a future. The UI-test service only flips a member and answers at
 * once.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_service.h"

#include "Tovrin/desktopentry/desktop_entry.h"
#include "Tovrin/fileops/file_manager_action_service.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <QDBusConnection>
#include <QPromise>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <variant>

namespace tovrin {

namespace {

using Step = BackgroundIntelligenceBundleCheckStep;
using Status = BackgroundIntelligenceServiceStatus;

// Writing the entry and ending agents block on the disk and on other
// processes; one worker keeps two changes of the same item in order.
TaskLauncher& loginItemLauncher() {
    static TaskLauncher launcher(1);
    return launcher;
}

// The future is already finished when it is returned; a QFutureWatcher still announces it through
// the event loop, so callers see the same order as with a real task.
QFuture<BackgroundIntelligenceServiceOutcome> finished(BackgroundIntelligenceServiceOutcome outcome) {
    QPromise<BackgroundIntelligenceServiceOutcome> promise;
    promise.start();
    promise.addResult(std::move(outcome));
    promise.finish();
    return promise.future();
}

// The change on the login item's task. A fresh item reads the user's entry
// now, not when the service was made.
QFuture<BackgroundIntelligenceServiceOutcome> changeOnTask(
    const char* name, std::function<AgentLoginItem()> makeItem,
    std::function<BackgroundIntelligenceServiceOutcome(const AgentLoginItem&)> change) {
    // QPromise can only be moved, so a shared pointer keeps the closure copyable. If the closure
    // is destroyed without running, the last reference goes and the promise's destructor cancels
    // the future, which then ends without a result.
    auto promise = std::make_shared<QPromise<BackgroundIntelligenceServiceOutcome>>();
    promise->start();
    auto future = promise->future();
    loginItemLauncher().launch(name, [promise, makeItem = std::move(makeItem), change = std::move(change)](std::stop_token) {
        promise->addResult(change(makeItem()));
        promise->finish();
    });
    return future;
}

// An absent key passes, because only a written value can make the desktop skip the entry: no
// Hidden line is fine, Hidden=true with wanted false is not.
bool isAbsentOr(const DesktopEntry& entry, const char* key, bool wanted) {
    return !entry.string(key) || entry.boolean(key) == wanted;
}

// access() alone would accept a directory with search permission, hence the regular-file test.
// stat() follows links, so a link to an executable file passes.
bool isExecutableFile(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

const char* backgroundIntelligenceServiceStatusName(BackgroundIntelligenceServiceStatus status) {
    switch (status) {
    case Status::off: return "off";
    case Status::on: return "on";
    case Status::requiresApproval: return "requiresApproval";
    case Status::unavailable: return "unavailable";
    }
    return "unknown";
}

// The bundle answer comes first: an enabled item still reads as unavailable when the template or
// the agent is unusable. A notFound item counts as off, so the switch can still turn it on, while
// a value outside the four cases, such as 7, becomes unavailable.
BackgroundIntelligenceServiceStatus backgroundIntelligenceServiceStatus(bool bundledServiceIsUsable, int loginItemStatus) {
    if (!bundledServiceIsUsable) return Status::unavailable;
    switch (loginItemStatus) {
    case static_cast<int>(AgentLoginItemStatus::notRegistered): return Status::off;
    case static_cast<int>(AgentLoginItemStatus::enabled): return Status::on;
    case static_cast<int>(AgentLoginItemStatus::requiresApproval): return Status::requiresApproval;
    case static_cast<int>(AgentLoginItemStatus::notFound): return Status::off;
    default: return Status::unavailable;
    }
}

const char* backgroundIntelligenceBundleCheckStepName(BackgroundIntelligenceBundleCheckStep step) {
    switch (step) {
    case Step::readTemplate: return "readTemplate";
    case Step::parseDesktopEntry: return "parseDesktopEntry";
    case Step::desktopEntryGroup: return "desktopEntryGroup";
    case Step::label: return "label";
    case Step::exec: return "exec";
    case Step::type: return "type";
    case Step::hidden: return "hidden";
    case Step::autostartEnabled: return "autostartEnabled";
    case Step::agentExecutable: return "agentExecutable";
    }
    return "unknown";
}

std::optional<BackgroundIntelligenceBundleCheckStep> backgroundIntelligenceBundleCheck(const std::filesystem::path& prefix) {
    const auto locations = AgentLoginItem::installedLocations(prefix);
    std::string bytes;
    if (readFile(locations.templateFile, bytes)) return Step::readTemplate;
    auto read = DesktopEntry::read(bytes);
    if (const auto* failure = std::get_if<DesktopEntry::ParseFailure>(&read))
        return *failure == DesktopEntry::ParseFailure::notKeyFile ? Step::parseDesktopEntry : Step::desktopEntryGroup;
    const auto& entry = std::get<DesktopEntry>(read);
    if (entry.string("X-Tovrin-Label") != IntelligenceCodeSigningIdentity::Production::launchAgentLabel) return Step::label;
    // The very path, as written: another spelling of it (a "..", a doubled
    // slash, a link) is another program as far as this check goes.
    const auto agent = locations.agentExecutable.string();
    if (entry.commandLine() != std::vector<std::string>{agent}) return Step::exec;
    if (entry.string("Type") != "Application") return Step::type;
    // What the desktop would skip at login.
    if (!isAbsentOr(entry, "Hidden", false)) return Step::hidden;
    if (!isAbsentOr(entry, "X-GNOME-Autostart-enabled", true)) return Step::autostartEnabled;
    if (!isExecutableFile(locations.agentExecutable)) return Step::agentExecutable;
    return std::nullopt;
}

NativeBackgroundIntelligenceService::Installation NativeBackgroundIntelligenceService::Installation::production() {
    return at(installPrefixOfExecutable(currentExecutablePath()));
}

NativeBackgroundIntelligenceService::Installation NativeBackgroundIntelligenceService::Installation::at(
    const std::filesystem::path& prefix, std::shared_ptr<FileManagerWorkspaceOpening> workspace) {
    Installation installation;
    // The prefix is captured by value: these functions are kept in the service, and loginItem is
    // also called on the worker, long after this call has returned.
    installation.loginItem = [prefix] { return AgentLoginItem::forInstallation(prefix); };
    installation.bundleCheck = [prefix] { return !backgroundIntelligenceBundleCheck(prefix); };
    // No desktop has a common pane for autostart entries; the entry itself,
    // in the folder every desktop reads at login, is what there is to show.
    installation.openLoginItemsSettings = [prefix, workspace] {
        const auto entry = AgentLoginItem::installedLocations(prefix).userEntry;
        if (!entry) return;
        const auto shownBy = workspace ? workspace : std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus());
        // Passing an error code selects the overloads that do not throw; an entry that cannot be
        // examined counts as missing and leads to the folder.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(*entry, ignored)) {
            shownBy->activateFileViewer({QUrl::fromLocalFile(QString::fromStdString(entry->string()))});
            return;
        }
        // Turned off: the folder the entry goes into when it is turned on.
        const auto folder = entry->parent_path();
        if (!std::filesystem::exists(folder, ignored)) {
            // create_directories leaves the mode to the umask, so it is narrowed afterwards; a
            // folder that already exists keeps the mode it has.
            std::filesystem::create_directories(folder, ignored);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        }
        shownBy->open(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    return installation;
}

// Members are initialised in declaration order, so m_installation must stay declared before the
// two that call its functions. loginItem and bundleCheck must be set, since calling an empty
// std::function throws; openLoginItemsSettings may be empty.
NativeBackgroundIntelligenceService::NativeBackgroundIntelligenceService(Installation installation)
    : m_installation(std::move(installation)),
      m_service(m_installation.loginItem()),
      m_bundledServiceIsUsable(m_installation.bundleCheck()) {}

BackgroundIntelligenceServiceStatus NativeBackgroundIntelligenceService::status() const {
    return backgroundIntelligenceServiceStatus(m_bundledServiceIsUsable, static_cast<int>(m_service.status()));
}

QFuture<BackgroundIntelligenceServiceOutcome> NativeBackgroundIntelligenceService::registerItem() {
    // The task gets a copy of the factory and captures nothing of this service, so the service may
    // be destroyed while a change is still running. The bundle answer is not consulted here; the
    // settings model holds requests back while the status is unavailable.
    return changeOnTask("background-intelligence-register", m_installation.loginItem, [](const AgentLoginItem& item) {
        return item.status() == AgentLoginItemStatus::enabled ? std::nullopt : item.registerItem();
    });
}

QFuture<BackgroundIntelligenceServiceOutcome> NativeBackgroundIntelligenceService::unregisterItem() {
    return changeOnTask("background-intelligence-unregister", m_installation.loginItem, [](const AgentLoginItem& item) {
        const auto status = item.status();
        // Having nothing to remove counts as success. An item that still requires approval passes
        // this test and is unregistered.
        if (status == AgentLoginItemStatus::notRegistered || status == AgentLoginItemStatus::notFound) return BackgroundIntelligenceServiceOutcome();
        return item.unregisterItem();
    });
}

void NativeBackgroundIntelligenceService::openLoginItemsSettings() {
    if (m_installation.openLoginItemsSettings) m_installation.openLoginItemsSettings();
}

QFuture<BackgroundIntelligenceServiceOutcome> UITestBackgroundIntelligenceService::registerItem() {
    m_status = Status::on;
    return finished(std::nullopt);
}

QFuture<BackgroundIntelligenceServiceOutcome> UITestBackgroundIntelligenceService::unregisterItem() {
    m_status = Status::off;
    return finished(std::nullopt);
}

}  // namespace tovrin
