/*
 * Builds the two Help menu entries as titled triggers and forwards update requests to the update
 * service, doing nothing when there is no service. Each trigger copies the callback it needs, and
 * the update entry also shares ownership of the service, so both stay callable after the
 * AppInfoCommands that made them is gone.
 */
#include "Tovrin/shell/app_info_commands.h"

#include "Tovrin/settings/update_service.h"

namespace tovrin {

void checkForUpdatesNow(UpdateService* service) {
    if (service) service->checkForUpdates();
}

void checkForUpdatesFromMenu(UpdateService* service, const std::function<void()>& openSettings) {
    if (!service) return;
    // start() is asked on each trigger, so its answer decides every time between a check and the
    // settings window.
    if (!service->start()) {
        if (openSettings) openSettings();
        return;
    }
    service->checkForUpdates();
}

void setAutomaticChecks(UpdateService* service, bool checks) {
    if (service) service->setAutomaticallyChecks(checks);
}

AppInfoCommands::AppInfoCommands(std::shared_ptr<UpdateService> updates, std::function<void()> showAbout,
                                 std::function<void()> openSettings)
    : m_updates(std::move(updates)), m_showAbout(std::move(showAbout)), m_openSettings(std::move(openSettings)) {}

std::vector<AppInfoCommands::Item> AppInfoCommands::items() const {
    std::vector<Item> items;
    items.push_back({kAboutTitle, true, [show = m_showAbout] {
                         if (show) show();
                     }});
    items.push_back({kCheckForUpdatesTitle, m_updates != nullptr, [updates = m_updates, open = m_openSettings] {
                         checkForUpdatesFromMenu(updates.get(), open);
                     }});
    return items;
}

}  // namespace tovrin
