#pragma once
// The Linux sources behind the device environment hub: memory pressure,
// mount table and thermal level samplers, and the thread that drives them.
//
// Each sampler's step() reads its files once and posts what changed, so tests
// drive them over fixture files without waiting; DeviceEnvironmentSources runs
// them on one thread (memory about every 1 s, thermal about every 5 s, mounts
// when /proc/self/mountinfo signals a change).

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/volumes/volumes.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovrin {

using DeviceEventSink = std::function<void(const DeviceEnvironmentEvent&)>;

// Memory levels. PSI "some avg10" is the share of the last 10 s in which some
// task stalled on memory; MemAvailable/MemTotal is the headroom left.
struct MemoryPressureThresholds {
    double warningStallPercent = 10.0;
    double criticalStallPercent = 40.0;
    double warningAvailablePercent = 10.0;   // at or below
    double criticalAvailablePercent = 5.0;   // at or below
};

struct MemoryInfo {
    std::optional<std::int64_t> availableKb;
    std::optional<std::int64_t> totalKb;
};

std::optional<double> parsePressureSomeAvg10(std::string_view text);
MemoryInfo parseMemoryInfo(std::string_view text);
// The worse of the two readings; critical wins over warning; nothing readable is normal.
DeviceMemoryPressure memoryPressureLevel(std::optional<double> someAvg10, const MemoryInfo& info,
                                         const MemoryPressureThresholds& thresholds = {});

struct MemoryPressurePaths {
    std::string pressurePath = "/proc/pressure/memory";  // or a cgroup v2 memory.pressure
    std::string meminfoPath = "/proc/meminfo";
};

class MemoryPressureSampler {
public:
    MemoryPressureSampler(MemoryPressurePaths paths, DeviceEventSink sink, MemoryPressureThresholds thresholds = {});
    DeviceMemoryPressure sample() const;
    // Samples and posts memoryPressure when the level differs from the last one
    // (which starts normal). Returns whether it posted.
    bool step();

private:
    MemoryPressurePaths m_paths;
    DeviceEventSink m_sink;
    MemoryPressureThresholds m_thresholds;
    DeviceMemoryPressure m_last = DeviceMemoryPressure::normal;
};

class ThermalStateSampler {
public:
    ThermalStateSampler(std::string sysfsRoot, DeviceEventSink sink);
    // Posts thermalStateChanged when the level differs from the last one seen.
    bool step();

private:
    std::string m_sysfsRoot;
    DeviceEventSink m_sink;
    int m_last;
};

struct MountEntry {
    int mountId = 0;
    std::string mountPoint;  // unescaped
    std::string fileSystemType;
    std::string source;

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

// Lines of /proc/<pid>/mountinfo; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

using MountIdentityResolver = std::function<std::optional<std::string>(const MountEntry&)>;
// Unmounts (in the old table's order) then mounts (in the new table's order), matched by mount id.
std::vector<DeviceEnvironmentEvent> mountTableChanges(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after,
                                                      const MountIdentityResolver& identity);

class MountTableWatcher {
public:
    MountTableWatcher(std::string mountInfoPath, std::shared_ptr<const VolumeIdentityLookup> lookup, DeviceEventSink sink);
    // Rereads the table and posts its changes. Returns how many events it posted.
    std::size_t step();

private:
    std::optional<std::string> identityOf(const MountEntry& entry);

    std::string m_path;
    std::shared_ptr<const VolumeIdentityLookup> m_lookup;
    DeviceEventSink m_sink;
    std::vector<MountEntry> m_table;
    // Resolved at mount time, while the device still exists, for the unmount event.
    std::map<int, std::optional<std::string>> m_identities;
};

struct DeviceEnvironmentSourcePaths {
    std::string sysfsRoot = "/sys";
    std::string mountInfoPath = "/proc/self/mountinfo";
    MemoryPressurePaths memory;
};

// Runs the samplers on one thread, posting into the hub. Stops in the destructor.
class DeviceEnvironmentSources {
public:
    DeviceEnvironmentSources(std::shared_ptr<DeviceEnvironmentHub> hub, DeviceEnvironmentSourcePaths paths = {},
                             std::shared_ptr<const VolumeIdentityLookup> lookup = std::make_shared<BlkidVolumeIdentityLookup>());
    ~DeviceEnvironmentSources();
    DeviceEnvironmentSources(const DeviceEnvironmentSources&) = delete;
    DeviceEnvironmentSources& operator=(const DeviceEnvironmentSources&) = delete;

    void stop();

private:
    void run();

    std::shared_ptr<DeviceEnvironmentHub> m_hub;
    DeviceEnvironmentSourcePaths m_paths;
    std::shared_ptr<const VolumeIdentityLookup> m_lookup;
    // Built before the thread starts, so the mount baseline predates the constructor's return.
    std::unique_ptr<MemoryPressureSampler> m_memory;
    std::unique_ptr<ThermalStateSampler> m_thermal;
    std::unique_ptr<MountTableWatcher> m_mounts;
    int m_mountFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

}  // namespace tovrin
