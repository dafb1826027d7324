#include "Tovrin/deviceenvironment/device_environment_source.h"

#include "Tovrin/deviceenvironment/device_bus_watcher.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace tovrin {

DeviceEnvironmentSource& DeviceEnvironmentSource::process() {
    // Leaked: captures may still run on other threads while statics are destroyed.
    static DeviceEnvironmentSource* const source = new DeviceEnvironmentSource;
    return *source;
}

DeviceEnvironmentSource::DeviceEnvironmentSource() : m_hub(std::make_shared<DeviceEnvironmentHub>()) {}

DeviceEnvironmentReaders DeviceEnvironmentSource::readers() {
    std::lock_guard lock(m_mutex);
    if (!m_watcher && !m_stopped && QCoreApplication::instance()) {
        m_watcher = std::make_unique<DeviceBusWatcher>(m_hub);
        m_lowPowerMode = m_watcher->lowPowerModeFlag();
        // The watcher's thread and bus connection must end before the application
        // object does, and before Qt's bus manager, made just now, is destroyed at exit.
        qAddPostRoutine(&DeviceEnvironmentSource::stopWatcher);
        std::atexit(&DeviceEnvironmentSource::stopWatcher);
    }
    DeviceEnvironmentReaders readers;
    readers.lowPowerMode = m_lowPowerMode;
    return readers;
}

DeviceEnvironmentSnapshot DeviceEnvironmentSource::capture(const std::string& location) {
    return DeviceEnvironmentSnapshot::capture(location, readers());
}

DeviceEnvironmentSnapshot DeviceEnvironmentSource::captureWithRoomToSpare(const std::string& location) {
    DeviceEnvironmentSnapshot snapshot = capture(location);
    snapshot.availableDiskBytes = INT64_MAX;
    return snapshot;
}

void DeviceEnvironmentSource::stopWatcher() {
    DeviceEnvironmentSource& source = process();
    std::unique_ptr<DeviceBusWatcher> watcher;
    {
        std::lock_guard lock(source.m_mutex);
        watcher = std::move(source.m_watcher);
        // The application object is still there while its post routines run.
        source.m_stopped = true;
    }
}

}  // namespace tovrin
