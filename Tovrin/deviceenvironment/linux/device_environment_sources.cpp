/*
 * Turns procfs and sysfs readings into device events. Pure parsers and comparisons take text or
 * tables, the samplers add the files and the last state seen, and DeviceEnvironmentSources drives
 * the samplers from one thread. That thread sleeps in poll until a sampler is due, the mount table
 * changes or stop wakes it. The samplers hold their state without locks, so each must be stepped
 * by one thread at a time. Their events reach the hub, and so its handlers, on the sampling
 * thread.
 */
#include "Tovrin/deviceenvironment/device_environment_sources.h"

#include "Tovrin/deviceenvironment/detail/platform_readers.h"

#include <QDir>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace tovrin {
namespace {

// The words are views into line, so they are valid only while the underlying text lives. Runs of
// blanks yield no empty words.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string unescapeOctal(std::string_view text) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // For example, \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three
        // octal digits after it is kept as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A last line without a newline is still passed on, and a final newline adds no empty line. Empty
// lines in between reach f as empty views.
template <typename F>
void forEachLine(std::string_view text, F f) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

// cleanPath works on the text alone, so it also serves a mount point that is already gone.
std::string cleanMountPath(const std::string& path) {
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

DeviceVolumeTransition transitionOf(const MountEntry& entry, const MountIdentityResolver& identity) {
    return {cleanMountPath(entry.mountPoint), identity(entry)};
}

}  // namespace

std::optional<double> parsePressureSomeAvg10(std::string_view text) {
    std::optional<double> found;
    forEachLine(text, [&](std::string_view line) {
        auto words = splitWords(line);
        if (words.empty() || words[0] != "some") return;
        for (auto word : words) {
            if (word.substr(0, 6) != "avg10=") continue;
            // strtod needs a terminated string, which a view does not promise, so the word is
            // copied. The whole of it must parse: "avg10=1.53" gives 1.53, while "avg10=" and
            // "avg10=1x" are ignored.
            const std::string number(word.substr(6));
            char* end = nullptr;
            double value = std::strtod(number.c_str(), &end);
            if (end != number.c_str() && *end == '\0' && value >= 0) found = value;
        }
    });
    return found;
}

MemoryInfo parseMemoryInfo(std::string_view text) {
    MemoryInfo info;
    forEachLine(text, [&](std::string_view line) {
        auto words = splitWords(line);
        if (words.size() < 2) return;
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), value);
        // The number must fill its word; the unit stands in a third word and is not looked at. A
        // bad line leaves its field empty.
        if (ec != std::errc() || ptr != words[1].data() + words[1].size() || value < 0) return;
        if (words[0] == "MemAvailable:") info.availableKb = value;
        else if (words[0] == "MemTotal:") info.totalKb = value;
    });
    return info;
}

DeviceMemoryPressure memoryPressureLevel(std::optional<double> someAvg10, const MemoryInfo& info, const MemoryPressureThresholds& t) {
    bool critical = false, warning = false;
    if (someAvg10) {
        critical = critical || *someAvg10 >= t.criticalStallPercent;
        warning = warning || *someAvg10 >= t.warningStallPercent;
    }
    // Both figures and a non-zero total are needed for the division. 800000 of 16000000 kB is 5
    // percent, which meets the default critical limit exactly.
    if (info.availableKb && info.totalKb && *info.totalKb > 0) {
        const double percent = 100.0 * static_cast<double>(*info.availableKb) / static_cast<double>(*info.totalKb);
        critical = critical || percent <= t.criticalAvailablePercent;
        warning = warning || percent <= t.warningAvailablePercent;
    }
    if (critical) return DeviceMemoryPressure::critical;
    if (warning) return DeviceMemoryPressure::warning;
    return DeviceMemoryPressure::normal;
}

MemoryPressureSampler::MemoryPressureSampler(MemoryPressurePaths paths, DeviceEventSink sink, MemoryPressureThresholds thresholds)
    : m_paths(std::move(paths)), m_sink(std::move(sink)), m_thresholds(thresholds) {}

DeviceMemoryPressure MemoryPressureSampler::sample() const {
    // Either file may be unreadable; the other then decides alone, for example on a kernel without
    // pressure information.
    const auto pressure = detail::readSmallFile(m_paths.pressurePath);
    const auto meminfo = detail::readSmallFile(m_paths.meminfoPath);
    return memoryPressureLevel(pressure ? parsePressureSomeAvg10(*pressure) : std::nullopt,
                               meminfo ? parseMemoryInfo(*meminfo) : MemoryInfo{}, m_thresholds);
}

bool MemoryPressureSampler::step() {
    const auto level = sample();
    if (level == m_last) return false;
    // Stored before posting, so the level counts as reported from here on and the next equal
    // sample stays silent.
    m_last = level;
    m_sink(DeviceEnvironmentEvent::memoryPressure(level));
    return true;
}

// The first level is only a baseline and is not posted. It is read through m_sysfsRoot, since the
// parameter has been moved from; that member must stay declared before m_last.
ThermalStateSampler::ThermalStateSampler(std::string sysfsRoot, DeviceEventSink sink)
    : m_sysfsRoot(std::move(sysfsRoot)), m_sink(std::move(sink)), m_last(detail::thermalRawState(m_sysfsRoot)) {}

bool ThermalStateSampler::step() {
    const int level = detail::thermalRawState(m_sysfsRoot);
    if (level == m_last) return false;
    m_last = level;
    m_sink(DeviceEnvironmentEvent::thermalStateChanged());
    return true;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    forEachLine(text, [&](std::string_view line) {
        auto words = splitWords(line);
        // id parent major:minor root mountpoint options [optional…] - fstype source superoptions
        if (words.size() < 10) return;
        // The number of optional fields varies, so the dash is searched for from index 6, the
        // first place it can stand. In "36 35 98:0 / /mnt/a rw - ext4 /dev/sda1 rw" it is at 6,
        // with type at 7 and source at 8.
        size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") ++dash;
        if (dash + 2 >= words.size()) return;
        MountEntry entry;
        auto [ptr, ec] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), entry.mountId);
        if (ec != std::errc() || ptr != words[0].data() + words[0].size()) return;
        entry.mountPoint = unescapeOctal(words[4]);
        entry.fileSystemType = unescapeOctal(words[dash + 1]);
        entry.source = unescapeOctal(words[dash + 2]);
        entries.push_back(std::move(entry));
    });
    return entries;
}

// With ids 1 and 2 before and 2 and 3 after, the result is an unmount of 1, then a mount of 3. A
// path remounted under a new id therefore gives both events.
std::vector<DeviceEnvironmentEvent> mountTableChanges(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after,
                                                      const MountIdentityResolver& identity) {
    std::set<int> beforeIds, afterIds;
    for (const auto& e : before) beforeIds.insert(e.mountId);
    for (const auto& e : after) afterIds.insert(e.mountId);
    std::vector<DeviceEnvironmentEvent> events;
    for (const auto& e : before)
        if (!afterIds.count(e.mountId)) events.push_back(DeviceEnvironmentEvent::volumeUnmounted(transitionOf(e, identity)));
    for (const auto& e : after)
        if (!beforeIds.count(e.mountId)) events.push_back(DeviceEnvironmentEvent::volumeMounted(transitionOf(e, identity)));
    return events;
}

MountTableWatcher::MountTableWatcher(std::string mountInfoPath, std::shared_ptr<const VolumeIdentityLookup> lookup, DeviceEventSink sink)
    : m_path(std::move(mountInfoPath)), m_lookup(std::move(lookup)), m_sink(std::move(sink)) {
    // Mounts found here are the baseline and give no events. If the read fails, the table stays
    // empty and the first successful step reports every entry as mounted.
    if (auto text = detail::readSmallFile(m_path)) m_table = parseMountInfo(*text);
}

std::optional<std::string> MountTableWatcher::identityOf(const MountEntry& entry) {
    if (auto it = m_identities.find(entry.mountId); it != m_identities.end()) return it->second;
    std::optional<std::string> uuid;
    if (m_lookup && !isVirtualOrNetworkFilesystem(entry.fileSystemType)) uuid = m_lookup->uuidForSource(entry.source);
    // An empty result is cached too, so a source without an identity is looked up once per mount.
    m_identities[entry.mountId] = uuid;
    return uuid;
}

std::size_t MountTableWatcher::step() {
    auto text = detail::readSmallFile(m_path);
    // A failed read keeps the old table; treating it as empty would report every volume as
    // unmounted.
    if (!text) return 0;
    auto table = parseMountInfo(*text);
    // The comparison must come before the pruning below, because unmount events take their
    // identity from the cache. Pruning then makes a reused mount id resolve afresh.
    const auto events = mountTableChanges(m_table, table, [this](const MountEntry& e) { return identityOf(e); });
    std::set<int> live;
    for (const auto& e : table) live.insert(e.mountId);
    for (auto it = m_identities.begin(); it != m_identities.end();)
        it = live.count(it->first) ? std::next(it) : m_identities.erase(it);
    m_table = std::move(table);
    for (const auto& event : events) m_sink(event);
    return events.size();
}

DeviceEnvironmentSources::DeviceEnvironmentSources(std::shared_ptr<DeviceEnvironmentHub> hub, DeviceEnvironmentSourcePaths paths,
                                                   std::shared_ptr<const VolumeIdentityLookup> lookup)
    : m_hub(std::move(hub)), m_paths(std::move(paths)), m_lookup(std::move(lookup)) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) throw std::runtime_error("device environment: eventfd failed");
    // Each copy of the sink shares ownership of the hub, so the hub outlives the samplers that
    // post into it.
    auto sink = [hub = m_hub](const DeviceEnvironmentEvent& event) { hub->post(event); };
    m_memory = std::make_unique<MemoryPressureSampler>(m_paths.memory, sink);
    m_thermal = std::make_unique<ThermalStateSampler>(m_paths.sysfsRoot, sink);
    // Opened before the baseline is read, so no change falls between the two.
    m_mountFd = ::open(m_paths.mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    m_mounts = std::make_unique<MountTableWatcher>(m_paths.mountInfoPath, m_lookup, sink);
    // Started last, because run uses the samplers and descriptors without a lock.
    m_thread = std::thread([this] { run(); });
}

DeviceEnvironmentSources::~DeviceEnvironmentSources() {
    // The thread polls both descriptors, so it must have ended before they are closed.
    stop();
    ::close(m_wakeFd);
    if (m_mountFd >= 0) ::close(m_mountFd);
}

// A second call finds nothing to join and returns. Do not call it from a hub handler running on
// the sampling thread, which cannot join itself.
void DeviceEnvironmentSources::stop() {
    if (!m_thread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
}

void DeviceEnvironmentSources::run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kMemoryInterval = std::chrono::seconds(1);
    constexpr auto kThermalInterval = std::chrono::seconds(5);
    const int mountFd = m_mountFd;
    // Memory is sampled at once, since its last level is only assumed to be normal; thermal waits
    // a full interval because its constructor has just read the level.
    auto nextMemory = Clock::now();
    auto nextThermal = Clock::now() + kThermalInterval;
    for (;;) {
        const auto now = Clock::now();
        if (now >= nextMemory) {
            m_memory->step();
            nextMemory = now + kMemoryInterval;
        }
        if (now >= nextThermal) {
            m_thermal->step();
            nextThermal = now + kThermalInterval;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(nextMemory, nextThermal) - Clock::now());
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {mountFd, POLLPRI, 0}};
        // A negative timeout would make poll wait without limit, so an overdue sampler gives 0.
        // With memory due in 700 ms and thermal in 3200 ms, the wait is 700 ms. Without a mount
        // descriptor only the first entry is passed.
        const int ready = ::poll(fds, mountFd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(0, wait.count())));
        // After an interrupting signal the revents are still zero, so the loop just works out its
        // wait again.
        if (ready < 0 && errno != EINTR) break;
        // Tested before the mounts, so a stop takes precedence over a pending table change.
        if (fds[0].revents & POLLIN) break;
        if (mountFd >= 0 && (fds[1].revents & (POLLPRI | POLLERR))) m_mounts->step();
    }
}

}  // namespace tovrin
