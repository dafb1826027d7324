#pragma once
// Sleep and power-profile changes from D-Bus, posted into the device hub.
//
//   DeviceBusWatcher bus(hub);                       // system bus
//   DeviceEnvironmentReaders readers{"/sys", bus.lowPowerModeFlag()};
//
// logind's PrepareForSleep(true/false) becomes willSleep/didWake;
// power-profiles-daemon's ActiveProfile == "power-saver" is cached as the
// low-power flag, and every change of it raises powerStateChanged. The
// watcher runs its own thread with an event loop; capture only reads the flag.

#include "Tovrin/deviceenvironment/device_environment_monitor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace tovrin {

namespace detail {
class DeviceBusReceiver;
}

class DeviceBusWatcher {
public:
    // busAddress: a private bus for tests; nothing means the system bus. Without
    // a bus, logind or the profile daemon the watcher stays quiet and the flag
    // false; likewise without a QCoreApplication, which its event loop needs.
    explicit DeviceBusWatcher(std::shared_ptr<DeviceEnvironmentHub> hub, std::optional<std::string> busAddress = std::nullopt);
    ~DeviceBusWatcher();
    DeviceBusWatcher(const DeviceBusWatcher&) = delete;
    DeviceBusWatcher& operator=(const DeviceBusWatcher&) = delete;

    std::shared_ptr<const std::atomic<bool>> lowPowerModeFlag() const { return m_lowPowerMode; }
    // Whether the bus connection was made.
    bool isConnected() const { return m_connected; }

private:
    std::shared_ptr<std::atomic<bool>> m_lowPowerMode;
    QThread* m_thread = nullptr;
    detail::DeviceBusReceiver* m_receiver = nullptr;  // lives on m_thread
    bool m_connected = false;
};

}  // namespace tovrin
