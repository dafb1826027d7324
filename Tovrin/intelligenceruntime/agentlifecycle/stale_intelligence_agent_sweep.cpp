#include "Tovrin/intelligenceruntime/agentlifecycle/stale_intelligence_agent_sweep.h"

#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tovrin {

namespace {

constexpr std::string_view kReplaced = " (deleted)";

std::optional<std::string> readLink(const std::string& path) {
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(path.c_str(), target, PATH_MAX);
    if (n <= 0) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(n));
}

// The real uid: the first number of the "Uid:" line.
std::optional<uid_t> realUserID(const std::string& statusFile) {
    std::ifstream in(statusFile);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Uid:")) continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(line.c_str() + 4, &end, 10);
        if (end == line.c_str() + 4) return std::nullopt;
        return static_cast<uid_t>(value);
    }
    return std::nullopt;
}

// Open through the link: the very file the process runs, replaced or not.
bool runsAProtectedRegularFile(const std::string& exeLink) {
    const int fd = ::open(exeLink.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    const bool valid = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ::close(fd);
    return valid;
}

std::optional<pid_t> processIDOfName(const char* name) {
    if (!*name) return std::nullopt;
    long value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::vector<IntelligenceAgentProcessFacts> select(const StaleIntelligenceAgentSweep& sweep,
                                                  std::vector<IntelligenceAgentProcessFacts> listed) {
    std::erase_if(listed, [&](const IntelligenceAgentProcessFacts& p) {
        const bool stale = p.processID != sweep.currentProcessID && p.userID == sweep.userID &&
                           p.name == StaleIntelligenceAgentSweep::agentProcessName && p.hasValidSignature &&
                           p.signingIdentifier == sweep.agentBundleIdentifier &&
                           (!sweep.teamIdentifier || p.teamIdentifier == sweep.teamIdentifier);
        return !stale;
    });
    return listed;
}

}  // namespace

IntelligenceAgentProcessHandle::IntelligenceAgentProcessHandle(IntelligenceAgentProcessHandle&& other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd) {
    other.m_pidfd = -1;
}

IntelligenceAgentProcessHandle& IntelligenceAgentProcessHandle::operator=(IntelligenceAgentProcessHandle&& other) noexcept {
    if (this != &other) {
        if (m_pidfd >= 0) ::close(m_pidfd);
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        other.m_pidfd = -1;
    }
    return *this;
}

IntelligenceAgentProcessHandle::~IntelligenceAgentProcessHandle() {
    if (m_pidfd >= 0) ::close(m_pidfd);
}

std::vector<IntelligenceAgentProcessFacts> StaleIntelligenceAgentSweep::listAgentProcesses(const std::filesystem::path& installedAgent) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(installedAgent, error);
    const std::string agent = error ? installedAgent.string() : canonical.string();

    std::vector<IntelligenceAgentProcessFacts> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const auto pid = processIDOfName(entry->d_name);
        if (!pid) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        // The link, not comm, which the kernel cuts at 15 bytes.
        auto running = readLink(folder + "/exe");
        if (!running) continue;
        if (running->ends_with(kReplaced)) running->resize(running->size() - kReplaced.size());
        if (std::filesystem::path(*running).filename() != agentProcessName) continue;
        const auto uid = realUserID(folder + "/status");
        if (!uid) continue;

        IntelligenceAgentProcessFacts facts;
        facts.processID = *pid;
        facts.userID = *uid;
        facts.name = agentProcessName;
        facts.hasValidSignature = runsAProtectedRegularFile(folder + "/exe");
        if (*running == agent) {
            facts.signingIdentifier = IntelligenceCodeSigningIdentity::Production::agentBundleIdentifier;
            facts.teamIdentifier = IntelligenceCodeSigningIdentity::Production::teamIdentifier();
        }
        found.push_back(std::move(facts));
    }
    ::closedir(proc);
    return found;
}

std::optional<IntelligenceAgentProcessHandle> StaleIntelligenceAgentSweep::openSystemProcess(pid_t pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return std::nullopt;
    IntelligenceAgentProcessHandle process(pid, pidfd);
    if (signalSystemProcess(process, 0) != 0) return std::nullopt;
    return process;
}

int StaleIntelligenceAgentSweep::signalSystemProcess(const IntelligenceAgentProcessHandle& process, int signal) {
    if (process.pidfd() < 0) return EBADF;
    return ::syscall(SYS_pidfd_send_signal, process.pidfd(), signal, nullptr, 0) == 0 ? 0 : errno;
}

bool StaleIntelligenceAgentSweep::isSystemProcessRunning(const IntelligenceAgentProcessHandle& process) {
    if (process.pidfd() < 0) return false;
    for (;;) {
        pollfd p{process.pidfd(), POLLIN, 0};
        const int n = ::poll(&p, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        return n == 0;
    }
}

StaleIntelligenceAgentSweep StaleIntelligenceAgentSweep::production(const std::filesystem::path& installedAgent) {
    StaleIntelligenceAgentSweep sweep;
    sweep.agentBundleIdentifier = IntelligenceCodeSigningIdentity::Production::agentBundleIdentifier;
    sweep.teamIdentifier = IntelligenceCodeSigningIdentity::Production::teamIdentifier();
    sweep.userID = ::getuid();
    sweep.currentProcessID = ::getpid();
    sweep.listProcesses = [installedAgent] { return listAgentProcesses(installedAgent); };
    sweep.openProcess = openSystemProcess;
    sweep.signal = signalSystemProcess;
    sweep.isRunning = isSystemProcessRunning;
    sweep.now = [] { return std::chrono::steady_clock::now(); };
    sweep.sleepFor = [](std::chrono::steady_clock::duration duration) { std::this_thread::sleep_for(duration); };
    return sweep;
}

std::vector<IntelligenceAgentProcessFacts> StaleIntelligenceAgentSweep::staleProcesses() const { return select(*this, listProcesses()); }

std::vector<pid_t> StaleIntelligenceAgentSweep::staleProcessIDs() const {
    std::vector<pid_t> ids;
    for (const auto& process : staleProcesses()) ids.push_back(process.processID);
    return ids;
}

StaleIntelligenceAgentSweep::Report StaleIntelligenceAgentSweep::run() const {
    Report report;
    report.stale = staleProcesses();
    if (report.stale.empty()) return report;

    std::vector<IntelligenceAgentProcessHandle> pinned;
    for (const auto& process : report.stale)
        if (auto handle = openProcess(process.processID)) pinned.push_back(std::move(*handle));
    // A pid read from the list may have come to name another process before
    // it was pinned: list again and keep only processes that still qualify
    // and still run, so each pidfd holds a process that was seen as stale.
    if (!pinned.empty()) {
        const auto again = staleProcesses();
        std::erase_if(pinned, [&](const IntelligenceAgentProcessHandle& handle) {
            const bool listed = std::any_of(again.begin(), again.end(), [&](const auto& p) { return p.processID == handle.pid(); });
            return !listed || !isRunning(handle);
        });
    }
    if (pinned.empty()) return report;

    const auto send = [&](const IntelligenceAgentProcessHandle& handle, int number) {
        report.sent.push_back({handle.pid(), number, signal(handle, number)});
    };
    for (const auto& handle : pinned) send(handle, SIGTERM);

    const auto deadline = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, gracePeriodSeconds)));
    const auto poll = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, pollIntervalSeconds)));
    for (;;) {
        const bool anyRunning = std::any_of(pinned.begin(), pinned.end(), [&](const auto& handle) { return isRunning(handle); });
        if (!anyRunning || now() >= deadline) break;
        sleepFor(poll);
    }
    for (const auto& handle : pinned)
        if (isRunning(handle)) send(handle, SIGKILL);
    return report;
}

}  // namespace tovrin
