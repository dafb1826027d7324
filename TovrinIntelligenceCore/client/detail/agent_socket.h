#pragma once
// Socket plumbing shared by the transport, the listener and their tests:
// descriptors, deadline-bounded reads and writes, the frame layout, the
// socket folder checks and the peer check.

#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <tuple>
#include <vector>

namespace tovrin::detail {

using Deadline = std::chrono::steady_clock::time_point;

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

enum class IoStatus { ok = 1, endOfFile, timedOut, failed };
struct IoResult {
    IoStatus status = IoStatus::failed;
    int errnoValue = 0;
};

// Both work on non-blocking descriptors, polling until the deadline.
IoResult readExact(int fd, void* data, std::size_t size, Deadline deadline);
IoResult writeAll(int fd, const void* data, std::size_t size, Deadline deadline);

// Asks the kernel to say, with every read, which process wrote the bytes
// (SO_PASSCRED). Set on a listening socket, its accepted sockets inherit it,
// and bytes sent before the accept carry their writer too. 0 or the errno.
int passCredentials(int fd);
// readExact on a socket with SO_PASSCRED that also fails, with EACCES, when
// any of the bytes was written by a process other than writer (a descriptor
// handed on or inherited). Descriptors passed along with the bytes are closed.
IoResult readExactFrom(int fd, void* data, std::size_t size, Deadline deadline, pid_t writer);

inline constexpr std::size_t kFrameHeaderBytes = 5;  // kind byte + u32 length
inline constexpr std::uint8_t kReplyData = 0;
inline constexpr std::uint8_t kReplyError = 1;

void appendBigEndian32(std::string& out, std::uint32_t value);
std::uint32_t readBigEndian32(const unsigned char* bytes);
std::string requestFrame(std::uint8_t operation, std::string_view body);
std::string replyFrame(const IntelligenceAgentReply& reply);

// 0, or ENAMETOOLONG / EINVAL for a path that cannot be a filesystem socket address.
int socketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length);

// 0 when the folder is a real directory (not a symlink) owned by us, else
// ENOENT, ELOOP (symlink), ENOTDIR or EACCES (foreign owner). With create, a
// missing last component is made with mode 0700.
int checkSocketFolder(const std::filesystem::path& folder, bool create);
// 0 when the path is a socket (not a symlink) owned by us, else the errno as above (ENOTSOCK for another kind).
int checkSocketFile(const std::filesystem::path& path);

// The process at the other end of a connection, pinned when it was first
// checked: while the pidfd says it runs, pid names that process and no other.
struct PinnedPeer {
    pid_t pid = 0;
    UniqueFd pidfd;
};

// Checks the process at the other end of a connected socket, at connection
// time and again before each request or reply is trusted. Hashes are cached by
// the file's device, inode, size, modification and change times, so a re-check
// of an unchanged executable reads no bytes, and a file written since is hashed again.
class PeerVerifier {
public:
    explicit PeerVerifier(IntelligencePeerRequirement requirement);
    // Pins the peer (SO_PEERPIDFD; before Linux 6.5, pidfd_open of SO_PEERCRED's
    // pid) and checks it. 0 when it passes; EACCES when it does not or has
    // exited; another errno when it cannot be examined.
    int pin(int connectedFd, PinnedPeer& peer);
    // Checks the pinned peer again: still running, still the expected
    // executable by path and hash (an exec since the pin fails here).
    int recheck(const PinnedPeer& peer);
    const IntelligencePeerRequirement& requirement() const { return m_requirement; }

private:
    // One accepted executable: its resolved path and what else it must meet.
    struct Accepted {
        std::string path;
        std::optional<std::string> sha256;
        bool acceptsReplaced = false;
        bool installedFileNow = false;
    };

    int check(pid_t pid, int pidfd);
    int executableHash(const std::string& exe, std::string& hash);

    IntelligencePeerRequirement m_requirement;
    std::vector<Accepted> m_accepted;
    using FileKey = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;
    std::mutex m_lock;
    std::map<FileKey, std::string> m_hashes;  // guarded by m_lock
};

}  // namespace tovrin::detail
