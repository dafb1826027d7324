/*
 * Opens the lock file, checks what it opened and then flocks it. The lock lives as long as the
 * returned object, whose destructor closes the descriptor. Every failure after the open closes the
 * descriptor before returning.
 */
#include "Tovrin/agentservice/intelligence_agent_instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

std::filesystem::path IntelligenceAgentInstanceLock::lockPath(const std::filesystem::path& socketPath) {
    // Appends to the whole native string instead of replacing an extension: "a.sock" gives
    // "a.sock.lock".
    return std::filesystem::path(socketPath.native() + ".lock");
}

IntelligenceAgentInstanceLock::Attempt IntelligenceAgentInstanceLock::acquire(const std::filesystem::path& socketPath) {
    const auto path = lockPath(socketPath);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Failure{errno};
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return Failure{error};
    }
    // Checked on the open descriptor, so the file judged is the very file locked below.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Failure{EACCES};
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal interrupted the call without deciding anything, so the lock is tried again.
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return AlreadyRunning{};
        return Failure{error};
    }
    return std::unique_ptr<IntelligenceAgentInstanceLock>(new IntelligenceAgentInstanceLock(fd));
}

IntelligenceAgentInstanceLock::~IntelligenceAgentInstanceLock() { ::close(m_descriptor); }

}  // namespace tovrin
