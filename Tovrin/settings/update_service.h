#pragma once
// Software updates as the menus and the settings offer them: the service the
// application state always holds, its observable values, and the driver
// interface it runs. A build without an update configuration (every build
// from the distribution or from source) keeps the status
// failed(configuration), whose line sends the user to the package manager,
// and never makes a driver.
//
//   UpdateService service(UpdateConfiguration::read(id, info), [] { return makeDriver(); },
//                         [&] { return consent(); }, [](const TovrinFailure& f) { f.report(TovrinErrorArea::app); });
//   service.checkForUpdates();                 // starts the driver once, then checks
//   service.status().message();                // "Checking for updates…"
//
// The application's commands over it are in Tovrin/shell/app_info_commands.h.
// Main thread only.

#include "Tovrin/settings/update_configuration.h"
#include "Tovrin/settings/update_status.h"

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace tovrin {

// The user's stored automatic-check choice, the consent scheduled checks need.
inline constexpr const char* kAutomaticUpdateChecksPreference = "preferences.updates.automaticChecks";

// What really checks: made once by the service, started once, never stopped.
class UpdateDriving {
public:
    using StatusHandler = std::function<void(const UpdateStatus&)>;

    virtual ~UpdateDriving() = default;

    // Where the driver reports each status; set by the service.
    const StatusHandler& statusDidChange() const { return m_statusDidChange; }
    void setStatusDidChange(StatusHandler handler) { m_statusDidChange = std::move(handler); }

    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool checks) = 0;
    virtual bool canCheckNow() const = 0;
    virtual std::optional<QDateTime> lastCheck() const = 0;
    // Prepares the updater; throws UpdateError.
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

protected:
    // Synchronously to the handler when one is set.
    void report(const UpdateStatus& status) const {
        if (m_statusDidChange) m_statusDidChange(status);
    }

private:
    StatusHandler m_statusDidChange;
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    using MakeDriver = std::function<std::unique_ptr<UpdateDriving>()>;
    using ConsentCheck = std::function<bool()>;
    using FailureReporter = std::function<void(const TovrinFailure&)>;

    // Without a configuration the status is failed(configuration) from the
    // start; nothing is reported here.
    UpdateService(std::optional<UpdateConfiguration> configuration, MakeDriver makeDriver,
                  ConsentCheck hasPersistedAutomaticCheckConsent, FailureReporter reportFailure,
                  QObject* parent = nullptr);
    ~UpdateService() override;

    const std::optional<UpdateConfiguration>& configuration() const { return m_configuration; }

    // Whether a started driver is available. Without a configuration: false,
    // reporting the configuration failure only when the status was another.
    // Makes the driver on the first call and starts it until that succeeds;
    // a start error becomes the status it maps to. Virtual for test doubles.
    virtual bool start();
    // None until made (never without a configuration).
    virtual UpdateDriving* driver() const { return m_driver.get(); }

    // Starts; then, when the driver can check now, the status becomes
    // checking and the driver checks.
    void checkForUpdates();
    // Starts; then the driver's setting becomes checks. A service that
    // cannot start keeps its old value.
    void setAutomaticallyChecks(bool checks);
    // At launch once the state is ready: starts only with the user's stored
    // consent, so the driver may run its scheduled checks.
    void resumeScheduledChecks();
    // A driver's report: finished keeps a failure, installing, relaunching,
    // noUpdate and cancelled; a failure is reported once per entry into it.
    void applyStatus(const UpdateStatus& status);
    // Copies the driver's automatic-check setting and last check (false and
    // none without a driver).
    void refreshFromDriver();

    bool started() const { return m_started; }
    UpdateStatus status() const { return m_status; }
    std::optional<std::string> statusMessage() const { return m_status.message(); }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }

signals:
    void changed();

private:
    void setStatus(const UpdateStatus& status);

    std::optional<UpdateConfiguration> m_configuration;
    MakeDriver m_makeDriver;
    ConsentCheck m_hasPersistedAutomaticCheckConsent;
    FailureReporter m_reportFailure;
    std::unique_ptr<UpdateDriving> m_driver;
    bool m_started = false;
    UpdateStatus m_status = UpdateStatus::idle;
    bool m_automaticallyChecks = false;
    std::optional<QDateTime> m_lastCheck;
};

// The application's service: the configuration read for "com.tovrin.mac"
// from the build's build-info.json (an empty object without one), the stored
// choice in defaults as consent, failures reported in the app area. No
// driver is built here (this build never updates itself), so even a
// configured build stays idle.
std::shared_ptr<UpdateService> makeApplicationUpdateService(const std::optional<BuildInfo>& buildInfo,
                                                            std::shared_ptr<QSettings> defaults);

}  // namespace tovrin
