#pragma once
// Runs a piece of work in a forked child and waits for it with a bound, for
// tests of code that must not block (a FIFO, /dev/zero): a hang fails the
// case instead of the whole binary.
//
//   EXPECT_EQ(exitCodeWithin([&] { return readFile(fifo, bytes) ? 0 : 1; }), 0);
//
// The child runs only the given work and leaves with _exit, so it touches
// none of the parent's state. Absent when the child did not finish within
// the bound (it is killed) or did not exit normally.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

#include "tests/support/wait_deadline.h"

namespace tovrin::test {

inline std::optional<int> exitCodeWithin(const std::function<int()>& work,
                                         std::chrono::milliseconds bound = eventWait()) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) ::_exit(work());
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    bool finished = true;
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        int n;
        do n = ::poll(&ready, 1, int(bound.count()));
        while (n < 0 && errno == EINTR);
        finished = n > 0;
        ::close(pidfd);
    }
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace tovrin::test
