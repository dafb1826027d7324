#pragma once
// Real processes for the lifecycle tests: children with a bounded wait for
// their end, executables staged at an installation's paths, and a bounded
// wait for any process (not only a child) to be gone.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/wait_deadline.h"

extern char** environ;

namespace tovrin::test {

// True once the process behind the pidfd has ended, within the bound.
inline bool awaitEnd(int pidfd, std::chrono::milliseconds bound = eventWait()) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, static_cast<int>(bound.count()));
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// Waits for a process that may not be ours to reap: true when it is gone.
inline bool awaitGone(pid_t pid, std::chrono::milliseconds bound = eventWait()) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return errno == ESRCH;
    const bool ended = awaitEnd(pidfd, bound);
    ::close(pidfd);
    return ended;
}

// A child that is always reaped: killed at the end of the scope if still running.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            ADD_FAILURE() << "could not start " << args.front();
            return;
        }
        m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            (void)wait();
        }
        if (m_pidfd >= 0) ::close(m_pidfd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The wait status once it has ended within the bound; nothing otherwise.
    std::optional<int> awaitExit(std::chrono::milliseconds bound = eventWait()) {
        if (m_status) return m_status;
        if (m_pidfd < 0 || !awaitEnd(m_pidfd, bound)) return std::nullopt;
        return wait();
    }
    // The signal that ended it, 0 for a normal exit, -1 when it did not end.
    int endingSignal(std::chrono::milliseconds bound = eventWait()) {
        const auto status = awaitExit(bound);
        if (!status) return -1;
        return WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    }

private:
    std::optional<int> wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0) {
            if (errno != EINTR) return std::nullopt;
        }
        m_status = status;
        return m_status;
    }

    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_status;
};

// Places an executable at target: a hard link where the file system allows
// (the stand-in agent is large), else a copy. Mode 0755 either way.
inline void stageExecutable(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::filesystem::create_directories(target.parent_path());
    std::error_code error;
    std::filesystem::remove(target, error);
    std::filesystem::create_hard_link(source, target, error);
    if (error) std::filesystem::copy_file(source, target);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
}

// A copy of its own, so its mode can change without touching the original.
inline void copyExecutable(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::remove(target);
    std::filesystem::copy_file(source, target);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
}

}  // namespace tovrin::test
