#pragma once
// One agent per socket: an exclusive, non-blocking flock on "<socket>.lock"
// beside the socket, taken before listening. A second agent finds it held and
// leaves the socket of the first alone. The kernel frees the lock when the
// holder exits or is killed; the file itself stays.
//
//   auto lock = IntelligenceAgentInstanceLock::acquire(socketPath);
//   if (std::holds_alternative<IntelligenceAgentInstanceLock::AlreadyRunning>(lock)) ... exit 0 ...

#include <filesystem>
#include <memory>
#include <variant>

namespace tovrin {

class IntelligenceAgentInstanceLock {
public:
    struct AlreadyRunning {};
    // The errno of a lock file that cannot be opened or locked (a symlink
    // there is refused with ELOOP, a file of another user with EACCES).
    struct Failure {
        int errnoValue = 0;
    };
    using Attempt = std::variant<std::unique_ptr<IntelligenceAgentInstanceLock>, AlreadyRunning, Failure>;

    static std::filesystem::path lockPath(const std::filesystem::path& socketPath);
    // Opens (creating, mode 0600, close-on-exec) and locks the file; the
    // socket's folder must exist. Never waits.
    static Attempt acquire(const std::filesystem::path& socketPath);

    ~IntelligenceAgentInstanceLock();
    IntelligenceAgentInstanceLock(const IntelligenceAgentInstanceLock&) = delete;
    IntelligenceAgentInstanceLock& operator=(const IntelligenceAgentInstanceLock&) = delete;

private:
    explicit IntelligenceAgentInstanceLock(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};

}  // namespace tovrin
