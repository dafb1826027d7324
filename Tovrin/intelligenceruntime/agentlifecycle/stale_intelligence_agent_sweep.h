#pragma once
// Ends agent processes left from an older registration of this installation:
// after the login item is removed or replaced, an old agent would otherwise
// keep the ownership lease or answer on the agent's socket. The sweep picks
// this user's processes of the installed agent, pins each with a pidfd, asks
// them to terminate, waits a short grace period and kills the ones still there.
//
//   auto sweep = StaleIntelligenceAgentSweep::production(agentExecutable(prefix));
//   auto report = sweep.run();   // the processes it found and the signals it sent
//
// Every operation is a field, so tests stand in for the process list, the
// signals and the clock. Signals and probes go only through the pidfd opened
// when a process was picked, so a pid that has since come to name another
// process is never signalled. A sweep never fails: listing errors give no
// processes, unreadable processes are skipped, failed signals are ignored.
// run() blocks its thread for at most the grace period plus one poll; any
// thread may call it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovrin {

// What the sweep knows of one process. The code-signing facts of the other
// platform are read from the executable: the signature is valid when the
// file the process runs is a regular file writable by no one but its owner;
// the signing identifier is the agent's bundle identifier and the team the
// build's team identifier when that file is (or, replaced by an update, was)
// the installed agent.
struct IntelligenceAgentProcessFacts {
    pid_t processID = 0;
    uid_t userID = 0;                          // the real user id
    std::string name;                          // the executable's file name
    std::optional<std::string> signingIdentifier;
    std::optional<std::string> teamIdentifier;
    bool hasValidSignature = false;

    friend bool operator==(const IntelligenceAgentProcessFacts&, const IntelligenceAgentProcessFacts&) = default;
};

// A process held by a pidfd (or, for a stand-in, by its pid alone with fd -1).
// Move-only; closes its descriptor.
class IntelligenceAgentProcessHandle {
public:
    IntelligenceAgentProcessHandle(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    IntelligenceAgentProcessHandle(IntelligenceAgentProcessHandle&& other) noexcept;
    IntelligenceAgentProcessHandle& operator=(IntelligenceAgentProcessHandle&& other) noexcept;
    IntelligenceAgentProcessHandle(const IntelligenceAgentProcessHandle&) = delete;
    IntelligenceAgentProcessHandle& operator=(const IntelligenceAgentProcessHandle&) = delete;
    ~IntelligenceAgentProcessHandle();

    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd; }

private:
    pid_t m_pid;
    int m_pidfd;
};

struct StaleIntelligenceAgentSweep {
    // The file name every agent process runs under.
    static constexpr const char* agentProcessName = "tovrin-agent";

    std::string agentBundleIdentifier;
    std::optional<std::string> teamIdentifier;  // absent: any team
    uid_t userID = 0;
    pid_t currentProcessID = 0;
    std::function<std::vector<IntelligenceAgentProcessFacts>()> listProcesses;
    // Pins a listed process; nothing when it is gone (ESRCH) or not ours to
    // signal (EPERM), which the sweep then leaves alone.
    std::function<std::optional<IntelligenceAgentProcessHandle>(pid_t)> openProcess;
    // 0 or the errno.
    std::function<int(const IntelligenceAgentProcessHandle&, int signal)> signal;
    std::function<bool(const IntelligenceAgentProcessHandle&)> isRunning;
    double gracePeriodSeconds = 2.0;
    double pollIntervalSeconds = 0.05;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleepFor;

    // This user's agents of the installation whose agent is installedAgent;
    // the system's processes, pidfds and monotonic clock.
    static StaleIntelligenceAgentSweep production(const std::filesystem::path& installedAgent);
    // The agent processes in /proc: those whose executable's file name is
    // agentProcessName, with the facts above for installedAgent.
    static std::vector<IntelligenceAgentProcessFacts> listAgentProcesses(const std::filesystem::path& installedAgent);
    // pidfd_open, then a signal 0 through it, so EPERM is known before anything is sent.
    static std::optional<IntelligenceAgentProcessHandle> openSystemProcess(pid_t pid);
    static int signalSystemProcess(const IntelligenceAgentProcessHandle& process, int signal);
    // Until the pidfd polls readable, which it does once the process has exited.
    static bool isSystemProcessRunning(const IntelligenceAgentProcessHandle& process);

    // The processes that count as stale, in the order listProcesses gave
    // them: not this process, this user's, named agentProcessName, a valid
    // signature, the agent's signing identifier and, when a team is set, that team.
    std::vector<IntelligenceAgentProcessFacts> staleProcesses() const;
    std::vector<pid_t> staleProcessIDs() const;

    struct SentSignal {
        pid_t processID = 0;
        int signal = 0;
        int result = 0;  // 0 or the errno
        friend bool operator==(const SentSignal&, const SentSignal&) = default;
    };
    struct Report {
        std::vector<IntelligenceAgentProcessFacts> stale;
        std::vector<SentSignal> sent;  // not "signals", which Qt takes for a keyword
    };
    // SIGTERM to every stale process, a wait of up to the grace period (polled
    // every poll interval) for all to exit, then SIGKILL to those still
    // running. Nothing to do returns at once, with no signal and no wait.
    Report run() const;
};

}  // namespace tovrin
