#pragma once
// The settings' road to the agent's login item: a four-valued status and the
// register / unregister calls behind the Background Intelligence switch.
// The launch hand-off and the install-time commands use AgentLoginItem
// directly, not this.
//
//   NativeBackgroundIntelligenceService service(NativeBackgroundIntelligenceService::Installation::production());
//   if (service.status() == BackgroundIntelligenceServiceStatus::off)
//       watcher->setFuture(service.registerItem());   // the login item's error, or nothing
//
// The native service checks once, when it is made, that the installation
// carries a usable autostart template and agent (the bundle check); a failed
// check makes it unavailable for its whole life, silently. Every status read
// asks the login item again. Register and unregister run on a task and hand
// their outcome back as a future; the rest runs on the caller's (main) thread.

#include "Tovrin/intelligenceruntime/agentlifecycle/agent_login_item.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class FileManagerWorkspaceOpening;

enum class BackgroundIntelligenceServiceStatus { off = 1, on, requiresApproval, unavailable };
const char* backgroundIntelligenceServiceStatusName(BackgroundIntelligenceServiceStatus status);

// What the settings show for a login item status (its raw values 0-3; any
// other value is one this interface does not know).
BackgroundIntelligenceServiceStatus backgroundIntelligenceServiceStatus(bool bundledServiceIsUsable, int loginItemStatus);

// Nothing on success, else the login item's error unchanged.
using BackgroundIntelligenceServiceOutcome = std::optional<AgentLoginItemError>;

class BackgroundIntelligenceServiceProviding {
public:
    virtual ~BackgroundIntelligenceServiceProviding() = default;
    // Read afresh on every call, never cached.
    virtual BackgroundIntelligenceServiceStatus status() const = 0;
    // The future finishes on a later turn of the caller's event loop at the
    // earliest; watch it with a QFutureWatcher on the main thread.
    virtual QFuture<BackgroundIntelligenceServiceOutcome> registerItem() = 0;
    virtual QFuture<BackgroundIntelligenceServiceOutcome> unregisterItem() = 0;
    // Shows the user the agent's login item: its autostart entry selected in
    // the file manager, or the autostart folder while there is no entry.
    virtual void openLoginItemsSettings() = 0;
};

// The steps of the bundle check, in the order they run.
enum class BackgroundIntelligenceBundleCheckStep {
    readTemplate = 1,    // <prefix>/share/tovrin/autostart/<label>.desktop, read whole
    parseDesktopEntry,   // a key file, by the shared desktop-entry reader
    desktopEntryGroup,   // with a [Desktop Entry] group
    label,               // X-Tovrin-Label is the launch-agent label
    exec,                // Exec is exactly the agent's path, nothing resolved, no arguments
    type,                // Type=Application
    hidden,              // Hidden absent or false
    autostartEnabled,    // X-GNOME-Autostart-enabled absent or true
    agentExecutable,     // <prefix>/libexec/tovrin/tovrin-agent, a regular file this user may execute
};
const char* backgroundIntelligenceBundleCheckStepName(BackgroundIntelligenceBundleCheckStep step);

// The first step that fails for the installation at `prefix`, or nothing when
// its login item is usable. Reads only files; logs and reports nothing.
std::optional<BackgroundIntelligenceBundleCheckStep> backgroundIntelligenceBundleCheck(const std::filesystem::path& prefix);

class NativeBackgroundIntelligenceService final : public BackgroundIntelligenceServiceProviding {
public:
    // Where the service reaches the system; production() for the running
    // installation, at() for another, anything else in tests.
    struct Installation {
        std::function<AgentLoginItem()> loginItem;       // a fresh object on every call, any thread
        std::function<bool()> bundleCheck;               // true when usable; run once, at construction
        std::function<void()> openLoginItemsSettings;

        // The installation of the running executable.
        static Installation production();
        // The login item of the installation at `prefix`; the settings show
        // the user's autostart entry in the file manager (FileManager1, see
        // SystemFileManagerWorkspace, unless `workspace` is given), or without an
        // entry open the autostart folder (made first, 0700, when missing).
        static Installation at(const std::filesystem::path& prefix,
                               std::shared_ptr<FileManagerWorkspaceOpening> workspace = nullptr);
    };

    explicit NativeBackgroundIntelligenceService(Installation installation);

    bool bundledServiceIsUsable() const { return m_bundledServiceIsUsable; }

    BackgroundIntelligenceServiceStatus status() const override;
    // On a task: registers a fresh login item only when it is not enabled.
    QFuture<BackgroundIntelligenceServiceOutcome> registerItem() override;
    // On a task: unregisters only when it is neither not registered nor not found.
    QFuture<BackgroundIntelligenceServiceOutcome> unregisterItem() override;
    void openLoginItemsSettings() override;

private:
    Installation m_installation;
    AgentLoginItem m_service;
    bool m_bundledServiceIsUsable;
};

// Under UI automation: in memory, starts off, touches neither the system nor
// the installation, never fails.
class UITestBackgroundIntelligenceService final : public BackgroundIntelligenceServiceProviding {
public:
    BackgroundIntelligenceServiceStatus status() const override { return m_status; }
    QFuture<BackgroundIntelligenceServiceOutcome> registerItem() override;
    QFuture<BackgroundIntelligenceServiceOutcome> unregisterItem() override;
    void openLoginItemsSettings() override {}

private:
    BackgroundIntelligenceServiceStatus m_status = BackgroundIntelligenceServiceStatus::off;
};

}  // namespace tovrin
