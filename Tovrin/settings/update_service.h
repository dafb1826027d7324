#pragma once
// Software updates as the menus and the settings offer them: the service the
// application state holds (none in builds without updates, which Debian's
// packaged builds are: the package manager updates them), its observable
// values, and the driver that checks.
//
//   if (service->start() && service->driver() && service->driver()->canCheckForUpdates()) {
//       service->setStatus(UpdateStatus::checking);
//       service->driver()->checkForUpdates();
//   }
//
// The application's commands over it are in Tovrin/shell/app_info_commands.h.
// Main thread only.

#include <QDateTime>
#include <QObject>

#include <optional>
#include <string>

namespace tovrin {

enum class UpdateStatus {
    idle = 1,
    checking,
};
// The text shown for a status; none for idle.
std::optional<std::string> updateStatusMessage(UpdateStatus status);

// What checks for updates: an updater's driver.
class UpdateDriving {
public:
    virtual ~UpdateDriving() = default;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool checks) = 0;
    virtual std::optional<QDateTime> lastCheckDate() const = 0;
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the service runs: a service without its configuration cannot
    // start (and says so once); otherwise its driver is made and started once.
    virtual bool start() = 0;
    // None until started, or when there is no updater.
    virtual UpdateDriving* driver() const = 0;

    bool automaticallyChecks() const { return m_automaticallyChecks; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    UpdateStatus status() const { return m_status; }
    std::optional<std::string> statusMessage() const { return updateStatusMessage(m_status); }
    // Stored quietly when equal.
    void setStatus(UpdateStatus status);
    // Copies the driver's automatic-check setting and last check (false and
    // none without a driver).
    void refreshFromDriver();

signals:
    void changed();

private:
    bool m_automaticallyChecks = false;
    std::optional<QDateTime> m_lastCheck;
    UpdateStatus m_status = UpdateStatus::idle;
};

}  // namespace tovrin
