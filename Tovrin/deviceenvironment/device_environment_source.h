#pragma once
// The one place a process samples the device. The scheduler's default
// snapshot provider, tovrin-dev env snapshot and the scheduler script all
// capture through it, so they all see the same power-profile flag.
//
//   auto snapshot = DeviceEnvironmentSource::process().capture("/media/a/clip.mov");
//
// The flag comes from one DeviceBusWatcher on the system bus, started by the
// first capture made while an application object exists (its event loop needs
// one) and stopped when that object is destroyed; the last value it read stays
// the answer after that. Without an application object, a bus or the profile
// daemon the flag is false.

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace tovrin {

class DeviceBusWatcher;

class DeviceEnvironmentSource {
public:
    // The process's source; never destroyed.
    static DeviceEnvironmentSource& process();

    // Real /sys and the watcher's low-power flag. Any thread; the first call
    // with an application object waits for the watcher's first profile read
    // (bounded by its one-second bus timeout).
    DeviceEnvironmentReaders readers();
    DeviceEnvironmentSnapshot capture(const std::string& location);
    // capture with the most free space a snapshot states: for the schedulers
    // of tests and automation, whose work a nearly full shared disk must not defer.
    DeviceEnvironmentSnapshot captureWithRoomToSpare(const std::string& location);

    // Where the watcher posts sleep and power-profile changes.
    std::shared_ptr<DeviceEnvironmentHub> hub() const { return m_hub; }

private:
    DeviceEnvironmentSource();
    static void stopWatcher();

    const std::shared_ptr<DeviceEnvironmentHub> m_hub;
    std::mutex m_mutex;
    std::unique_ptr<DeviceBusWatcher> m_watcher;           // guarded by m_mutex
    bool m_stopped = false;                                 // guarded by m_mutex; the application object is going
    std::shared_ptr<const std::atomic<bool>> m_lowPowerMode;  // guarded by m_mutex; the watcher's, kept after it stops
};

}  // namespace tovrin
