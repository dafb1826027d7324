/*
 * Runs the update driver on behalf of its callers and mirrors the driver's state as a status, an
 * automatic-check flag and a last-check time. The driver is created on the first start() that has
 * a configuration, and the user-facing calls go through start() before they use it. Its status
 * reports come back through applyStatus, which filters them, reports new failures and stores the
 * result. changed() is emitted when a stored value really differs or when the driver first starts.
 */
#include "Tovrin/settings/update_service.h"

#include "Tovrin/core/stored_preference.h"

#include <QPointer>
#include <QSettings>

namespace tovrin {

// m_status is initialised from the member, as the parameter has been moved from by then, so
// m_configuration must be declared before it.
UpdateService::UpdateService(std::optional<UpdateConfiguration> configuration, MakeDriver makeDriver,
                             ConsentCheck hasPersistedAutomaticCheckConsent, FailureReporter reportFailure,
                             QObject* parent)
    : QObject(parent),
      m_configuration(std::move(configuration)),
      m_makeDriver(std::move(makeDriver)),
      m_hasPersistedAutomaticCheckConsent(std::move(hasPersistedAutomaticCheckConsent)),
      m_reportFailure(std::move(reportFailure)),
      m_status(m_configuration ? UpdateStatus::idle : UpdateStatus::failed(UpdateFailure::configuration)) {}

UpdateService::~UpdateService() {
    // The driver may outlive nothing of ours: drop its way back first.
    if (m_driver) m_driver->setStatusDidChange({});
}

// May be called repeatedly: once the driver runs, a further call returns true without side
// effects.
bool UpdateService::start() {
    if (!m_configuration) {
        const UpdateStatus unavailable = UpdateStatus::failed(UpdateFailure::configuration);
        // A service built without a configuration already has this status, so the failure isn't
        // reported again here.
        if (m_status != unavailable && m_reportFailure) m_reportFailure(updateFailureRecord(UpdateFailure::configuration));
        setStatus(unavailable);
        refreshFromDriver();
        return false;
    }
    if (!m_driver) {
        // Without a driver the call returns false and leaves the status alone; the next call asks
        // the factory again.
        if (!m_makeDriver) return false;
        m_driver = m_makeDriver();
        if (!m_driver) return false;
        // Connected before the driver starts, so a status sent during its start isn't lost. The
        // QPointer turns null when the service is destroyed, which makes a late call do nothing.
        m_driver->setStatusDidChange([service = QPointer<UpdateService>(this)](const UpdateStatus& status) {
            if (service) service->applyStatus(status);
        });
    }
    if (!m_started) {
        // A failed start becomes a status instead of an exception for the caller. The driver is
        // kept while m_started stays false, so the next call tries the same driver again.
        try {
            m_driver->start();
        } catch (const UpdateError& error) {
            applyStatus(updateStatusForError(error));
            return false;
        } catch (const std::exception&) {
            applyStatus(UpdateStatus::failed(UpdateFailure::unexpected));
            return false;
        }
        m_started = true;
        emit changed();
    }
    return true;
}

void UpdateService::checkForUpdates() {
    if (!start()) return;
    UpdateDriving* updater = driver();
    if (!updater || !updater->canCheckNow()) return;
    // Set before the driver is called, because a status it sends during the call would otherwise
    // be overwritten by checking.
    setStatus(UpdateStatus::checking);
    refreshFromDriver();
    updater->checkForUpdates();
    refreshFromDriver();
}

void UpdateService::setAutomaticallyChecks(bool checks) {
    if (!start()) return;
    if (UpdateDriving* updater = driver()) updater->setAutomaticallyChecks(checks);
    // The flag is read back from the driver instead of being copied from the argument, so it shows
    // what the driver took over.
    refreshFromDriver();
}

// Without stored consent the driver isn't started from here.
void UpdateService::resumeScheduledChecks() {
    if (m_hasPersistedAutomaticCheckConsent && m_hasPersistedAutomaticCheckConsent()) start();
    refreshFromDriver();
}

void UpdateService::applyStatus(const UpdateStatus& status) {
    using Case = UpdateStatus::Case;
    const Case current = m_status.kind();
    const bool kept = current == Case::failed || current == Case::installing || current == Case::relaunching ||
                      current == Case::noUpdate || current == Case::cancelled;
    // The closing finished must not hide a more telling status: after noUpdate then finished, the
    // service still says noUpdate. From checking, finished is applied as usual.
    if (status == UpdateStatus::finished && kept) {
        refreshFromDriver();
        return;
    }
    // Compared with the old status, so this must run before setStatus; the same failure sent twice
    // in a row is reported once.
    if (status != m_status && status.isFailed() && m_reportFailure) m_reportFailure(updateFailureRecord(*status.failure()));
    setStatus(status);
    refreshFromDriver();
}

void UpdateService::refreshFromDriver() {
    // No driver reads as checks off and no last check.
    const UpdateDriving* updater = driver();
    const bool checks = updater && updater->automaticallyChecks();
    const std::optional<QDateTime> last = updater ? updater->lastCheck() : std::nullopt;
    if (checks == m_automaticallyChecks && last == m_lastCheck) return;
    m_automaticallyChecks = checks;
    m_lastCheck = last;
    emit changed();
}

void UpdateService::setStatus(const UpdateStatus& status) {
    if (m_status == status) return;
    m_status = status;
    emit changed();
}

// Without build information an empty object is read, which fails check 2, so the service begins
// with the configuration failure. Missing settings or an unset preference count as no consent.
std::shared_ptr<UpdateService> makeApplicationUpdateService(const std::optional<BuildInfo>& buildInfo,
                                                            std::shared_ptr<QSettings> defaults) {
    return std::make_shared<UpdateService>(
        UpdateConfiguration::read(std::string(kUpdateApplicationIdentifier),
                                  buildInfo ? buildInfo->values : Json::object()),
        [] { return std::unique_ptr<UpdateDriving>(); },
        [defaults = std::move(defaults)] {
            return defaults && storedBoolean(*defaults, kAutomaticUpdateChecksPreference).value_or(false);
        },
        [](const TovrinFailure& failure) { failure.report(TovrinErrorArea::app); });
}

}  // namespace tovrin
