#pragma once
// The Help menu's "About Tovrin" and "Check for Updates…" (Linux has no
// application menu; the menu bar places them), and the two update commands
// the menu item and the settings' update section share.
//
//   AppInfoCommands commands(state.updates(), [&] { showAboutPanel(currentBuildInfo(), window); });
//   for (const auto& item : commands.items()) menu->addAction(...item.title...)->setEnabled(item.enabled);
//   checkForUpdatesNow(state.updates().get());
//   checkForUpdatesFromMenu(state.updates().get(), [&] { scenes.openSettings(); });
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

class UpdateService;

// Nothing without a service, or when it cannot start, has no driver or its
// driver cannot check now (the status untouched); otherwise the status
// becomes checking, then the service reads the driver, the driver checks,
// and the service reads it again.
void checkForUpdatesNow(UpdateService* service);
// The Help menu's command: a service that cannot start (a build without an
// update configuration) opens the settings window instead, whose footer says
// why and where new versions come from.
void checkForUpdatesFromMenu(UpdateService* service, const std::function<void()>& openSettings);
// Nothing without a service or when it cannot start (the toggle keeps the
// service's value); with a driver its setting becomes `checks`, then the
// service reads it back.
void setAutomaticChecks(UpdateService* service, bool checks);

class AppInfoCommands {
public:
    static constexpr const char* kAboutTitle = "About Tovrin";
    static constexpr const char* kCheckForUpdatesTitle = "Check for Updates…";

    struct Item {
        std::string title;
        bool enabled = true;
        std::function<void()> trigger;
    };

    AppInfoCommands(std::shared_ptr<UpdateService> updates, std::function<void()> showAbout,
                    std::function<void()> openSettings = {});

    // About, then Check for Updates (disabled without an update service).
    std::vector<Item> items() const;

private:
    std::shared_ptr<UpdateService> m_updates;
    std::function<void()> m_showAbout;
    std::function<void()> m_openSettings;
};

}  // namespace tovrin
