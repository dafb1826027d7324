#include "Tovrin/shell/app_info_commands.h"

#include "Tovrin/settings/update_service.h"

namespace tovrin {

void checkForUpdatesNow(UpdateService* service) {
    if (!service || !service->start()) return;
    UpdateDriving* driver = service->driver();
    if (!driver || !driver->canCheckForUpdates()) return;
    service->setStatus(UpdateStatus::checking);
    service->refreshFromDriver();
    driver->checkForUpdates();
    service->refreshFromDriver();
}

void setAutomaticChecks(UpdateService* service, bool checks) {
    if (!service || !service->start()) return;
    UpdateDriving* driver = service->driver();
    if (!driver) return;
    driver->setAutomaticallyChecks(checks);
    service->refreshFromDriver();
}

AppInfoCommands::AppInfoCommands(std::shared_ptr<UpdateService> updates, std::function<void()> showAbout)
    : m_updates(std::move(updates)), m_showAbout(std::move(showAbout)) {}

std::vector<AppInfoCommands::Item> AppInfoCommands::items() const {
    std::vector<Item> items;
    items.push_back({kAboutTitle, true, [show = m_showAbout] {
                         if (show) show();
                     }});
    items.push_back({kCheckForUpdatesTitle, m_updates != nullptr, [updates = m_updates] { checkForUpdatesNow(updates.get()); }});
    return items;
}

}  // namespace tovrin
