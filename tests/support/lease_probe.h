#pragma once
// Whether another process could take the ownership lease of a support
// folder now, asked of a child process that does nothing but open, lock and
// exit (a flock held by this process would not stop this process itself).

#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace tovrin::test {

// Whether another process can take the lock file now (flock in a child, which
// does nothing but open, lock and exit).
inline bool anotherProcessCanLock(const std::filesystem::path& supportFolder) {
    const auto file = (supportFolder / IntelligenceOwnershipLease::filename).string();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) ::_exit(2);
        ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tovrin::test
