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

// Checks the process at the other end of a connected socket. Hashes are cached
// by the file's identity and change times, so a file written since is hashed again.
class PeerVerifier {
public:
    explicit PeerVerifier(IntelligencePeerRequirement requirement);
    // 0 when the peer passes; EACCES when it does not; another errno when it cannot be examined.
    int verify(int connectedFd);
    const IntelligencePeerRequirement& requirement() const { return m_requirement; }

private:
    IntelligencePeerRequirement m_requirement;
    std::string m_expectedPath;
    using FileKey = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;
    std::mutex m_lock;
    std::map<FileKey, std::string> m_hashes;  // guarded by m_lock
};

}  // namespace tovrin::detail
