#include "Tovrin/settings/update_service.h"

namespace tovrin {

std::optional<std::string> updateStatusMessage(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::idle: return std::nullopt;
    case UpdateStatus::checking: return "Checking for updates…";
    }
    return std::nullopt;
}

void UpdateService::setStatus(UpdateStatus status) {
    if (m_status == status) return;
    m_status = status;
    emit changed();
}

void UpdateService::refreshFromDriver() {
    const UpdateDriving* updater = driver();
    const bool checks = updater && updater->automaticallyChecks();
    const std::optional<QDateTime> last = updater ? updater->lastCheckDate() : std::nullopt;
    if (checks == m_automaticallyChecks && last == m_lastCheck) return;
    m_automaticallyChecks = checks;
    m_lastCheck = last;
    emit changed();
}

}  // namespace tovrin
