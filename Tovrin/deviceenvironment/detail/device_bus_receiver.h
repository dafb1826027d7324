/*
 * Names the logind and power-profile bus endpoints and declares the object whose slots take their
 * signals. It shares the event hub and the low-power flag with its creator, so both stay alive as
 * long as the receiver does.
 */
#pragma once
// The QObject that receives the bus signals on the watcher's thread.

#include "Tovrin/deviceenvironment/device_environment_monitor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace tovrin::detail {

inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kProfilesService = "net.hadess.PowerProfiles";
inline constexpr const char* kProfilesPath = "/net/hadess/PowerProfiles";
inline constexpr const char* kProfilesInterface = "net.hadess.PowerProfiles";
inline constexpr const char* kPowerSaverProfile = "power-saver";

class DeviceBusReceiver : public QObject {
    Q_OBJECT
public:
    DeviceBusReceiver(std::shared_ptr<DeviceEnvironmentHub> hub, std::shared_ptr<std::atomic<bool>> lowPowerMode,
                      std::optional<std::string> busAddress, QString connectionName);

public slots:
    // Runs on the watcher's thread; returns whether the bus was reached.
    bool start();
    void finish();
    // logind sends true just before the system sleeps and false after it has woken.
    void onPrepareForSleep(bool start);
    // Follows the standard D-Bus PropertiesChanged signal: changed carries new values, while
    // invalidated lists properties whose new value was not sent.
    void onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    void applyProfile(const QString& profile, bool announce);

    std::shared_ptr<DeviceEnvironmentHub> m_hub;
    // Atomic because it is read from threads other than the watcher's.
    std::shared_ptr<std::atomic<bool>> m_lowPowerMode;
    std::optional<std::string> m_busAddress;
    QString m_connectionName;
};

}  // namespace tovrin::detail
