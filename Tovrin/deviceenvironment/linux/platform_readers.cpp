/*
 * Answers questions about the machine from Linux's sysfs, statvfs and the scheduler, keeping
 * nothing between calls. The power and thermal readers build their paths from the given root, list
 * devices with entriesWithPrefix and read values through readLine and readInteger, which rest on
 * readSmallFile. A file that is missing or does not parse becomes an empty optional, so one bad
 * device does not stop the scan.
 */
#include "Tovrin/deviceenvironment/detail/platform_readers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tovrin::detail {
namespace {

// A directory that cannot be opened looks the same as one without matches. Names come in readdir's
// order, which is unsorted.
std::vector<std::string> entriesWithPrefix(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

std::optional<std::string> readLine(const std::string& path) {
    auto text = readSmallFile(path);
    if (!text) return std::nullopt;
    return trimmed(std::move(*text));
}

std::optional<long long> readInteger(const std::string& path) {
    auto text = readLine(path);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so a stale error
    // would reject a good number.
    errno = 0;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked after the append: a larger file comes back cut at just over 1 MiB, not as an
        // error.
        if (text.size() > (1u << 20)) break;  // sysfs and proc files are small
    }
    ::close(fd);
    return text;
}

std::optional<std::string> providingPowerSourceType(const std::string& sysfsRoot) {
    const std::string dir = sysfsRoot + "/class/power_supply";
    bool mainsOnline = false, upsOnline = false, batteryDischarging = false;
    for (const auto& name : entriesWithPrefix(dir, "")) {
        const std::string base = dir + "/" + name + "/";
        auto type = readLine(base + "type");
        if (!type) continue;
        const bool online = readInteger(base + "online").value_or(0) == 1;
        if ((*type == "Mains" || *type == "USB") && online) mainsOnline = true;
        else if (*type == "UPS" && online) upsOnline = true;
        else if (*type == "Battery" && readLine(base + "status").value_or("") == "Discharging") batteryDischarging = true;
    }
    // Precedence is settled after the loop, so directory order does not matter: a discharging
    // battery beside an online USB supply still gives "AC Power".
    if (mainsOnline) return std::string("AC Power");
    if (upsOnline) return std::string("UPS Power");
    if (batteryDischarging) return std::string("Battery Power");
    return std::nullopt;
}

// Returns the worst level of the zones: 3 at a critical trip, 2 at a passive or hot one, 1 just
// below a passive one, else 0, also when no zone is readable.
int thermalRawState(const std::string& sysfsRoot) {
    // Within this many millidegrees below a passive trip counts as fair.
    constexpr long long kFairMarginMilliC = 5000;
    const std::string dir = sysfsRoot + "/class/thermal";
    int worst = 0;
    for (const auto& zone : entriesWithPrefix(dir, "thermal_zone")) {
        const std::string base = dir + "/" + zone + "/";
        auto temp = readInteger(base + "temp");
        if (!temp) continue;
        int level = 0;
        for (const auto& entry : entriesWithPrefix(base, "trip_point_")) {
            constexpr std::string_view suffix = "_type";
            // trip_point_0_type yields the stem trip_point_0, whose threshold is in
            // trip_point_0_temp.
            if (entry.size() <= suffix.size() || entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
            const std::string stem = entry.substr(0, entry.size() - suffix.size());
            auto type = readLine(base + entry);
            auto trip = readInteger(base + stem + "_temp");
            // A threshold of zero or less would count as reached at ordinary temperatures.
            if (!type || !trip || *trip <= 0) continue;
            // With a passive trip at 80000, a reading of 76000 gives 1 (at least 75000) and 80000
            // gives 2.
            if (*type == "critical" && *temp >= *trip) level = std::max(level, 3);
            else if ((*type == "passive" || *type == "hot") && *temp >= *trip) level = std::max(level, 2);
            else if (*type == "passive" && *temp >= *trip - kFairMarginMilliC) level = std::max(level, 1);
        }
        worst = std::max(worst, level);
    }
    return worst;
}

std::optional<std::int64_t> statvfsAvailableBytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    unsigned long long bytes = 0;
    // f_bavail counts blocks of f_frsize bytes. A product beyond the signed range is capped
    // instead of wrapping.
    if (__builtin_mul_overflow(static_cast<unsigned long long>(info.f_bavail), static_cast<unsigned long long>(info.f_frsize), &bytes)
        || bytes > static_cast<unsigned long long>(INT64_MAX))
        return INT64_MAX;
    return static_cast<std::int64_t>(bytes);
}

int activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The mask holds the CPUs this thread may run on, possibly fewer than are online. The call
    // fails if the kernel's mask does not fit cpu_set_t; the online count then stands in.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tovrin::detail
