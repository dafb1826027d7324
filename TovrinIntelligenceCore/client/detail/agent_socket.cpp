#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovrin::detail {

namespace {

int remainingMs(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    // Round up so a poll never wakes just before the deadline and spins.
    return static_cast<int>(std::min<long long>(left + 1, INT_MAX));
}

// Waits for the events; ok, timedOut or failed.
IoResult waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) return {IoStatus::timedOut, 0};
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {IoStatus::failed, errno};
        if (n == 0) continue;  // the loop head decides whether the deadline has passed
        return {IoStatus::ok, 0};
    }
}

// Linux 6.5 and later; older kernels refuse it with ENOPROTOOPT.
#ifdef SO_PEERPIDFD
constexpr int kPeerPidfdOption = SO_PEERPIDFD;
#else
constexpr int kPeerPidfdOption = 77;
#endif

constexpr std::size_t kMaximumCachedHashes = 8;

// A pidfd polls readable once its process has exited.
bool hasExited(int pidfd) {
    for (;;) {
        pollfd p{pidfd, POLLIN, 0};
        int n = ::poll(&p, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        return n != 0;  // an error counts as gone
    }
}

// Whether the process's executable (its /proc/<pid>/exe) is the file at path
// now: a fresh stat of both, compared by device and inode.
bool runsFileAt(const std::string& exe, const std::string& path) {
    struct stat running{};
    struct stat installed{};
    if (::stat(exe.c_str(), &running) != 0 || ::stat(path.c_str(), &installed) != 0) return false;
    return running.st_dev == installed.st_dev && running.st_ino == installed.st_ino;
}

int checkOwnedNode(const std::filesystem::path& path, mode_t kind, int wrongKindErrno) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if ((st.st_mode & S_IFMT) != kind) return wrongKindErrno;
    if (st.st_uid != ::geteuid()) return EACCES;
    return 0;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// What a read that moved no bytes means, from its result and errno: the end,
// a failure or a time-out; nothing when the caller should read again.
static std::optional<IoResult> afterEmptyRead(ssize_t n, int fd, Deadline deadline) {
    if (n == 0) return IoResult{IoStatus::endOfFile, 0};
    if (errno == EINTR) return std::nullopt;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult{IoStatus::failed, errno};
    IoResult waited = waitFor(fd, POLLIN, deadline);
    if (waited.status != IoStatus::ok) return waited;
    return std::nullopt;
}

IoResult readExact(int fd, void* data, std::size_t size, Deadline deadline) {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (auto end = afterEmptyRead(n, fd, deadline)) return *end;
    }
    return {IoStatus::ok, 0};
}

int passCredentials(int fd) {
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 ? 0 : errno;
}

IoResult readExactFrom(int fd, void* data, std::size_t size, Deadline deadline, pid_t writer) {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Room for the credentials and a few descriptors, which are closed unread.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
        iovec chunk{out + done, size - done};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (n > 0) {
            // The kernel never joins bytes of two writers in one read.
            pid_t sender = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_SOCKET) continue;
                if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                    ucred credentials{};
                    std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                    sender = credentials.pid;
                } else if (c->cmsg_type == SCM_RIGHTS) {
                    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                    for (std::size_t i = 0; i < count; ++i) {
                        int passed = -1;
                        std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                        ::close(passed);
                    }
                }
            }
            if (sender != writer) return {IoStatus::failed, EACCES};
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (auto end = afterEmptyRead(n, fd, deadline)) return *end;
    }
    return {IoStatus::ok, 0};
}

IoResult writeAll(int fd, const void* data, std::size_t size, Deadline deadline) {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(fd, in + done, size - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {IoStatus::failed, errno};
        IoResult waited = waitFor(fd, POLLOUT, deadline);
        if (waited.status != IoStatus::ok) return waited;
    }
    return {IoStatus::ok, 0};
}

void appendBigEndian32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xff));
    out.push_back(static_cast<char>((value >> 16) & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

std::uint32_t readBigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::string requestFrame(std::uint8_t operation, std::string_view body) {
    std::string frame;
    frame.reserve(kFrameHeaderBytes + body.size());
    frame.push_back(static_cast<char>(operation));
    appendBigEndian32(frame, static_cast<std::uint32_t>(body.size()));
    frame.append(body);
    return frame;
}

std::string replyFrame(const IntelligenceAgentReply& reply) {
    std::string frame;
    if (reply.isError()) {
        frame.push_back(static_cast<char>(kReplyError));
        appendBigEndian32(frame, 4);
        appendBigEndian32(frame, reply.errorCode());
    } else {
        frame.push_back(static_cast<char>(kReplyData));
        appendBigEndian32(frame, static_cast<std::uint32_t>(reply.bytes().size()));
        frame.append(reply.bytes());
    }
    return frame;
}

int socketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
    const std::string& text = path.native();
    // An empty path or a leading NUL would name the abstract namespace.
    if (text.empty() || text.find('\0') != std::string::npos) return EINVAL;
    if (text.size() >= sizeof(address.sun_path)) return ENAMETOOLONG;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return 0;
}

int checkSocketFolder(const std::filesystem::path& folder, bool create) {
    const std::filesystem::path target = folder.empty() ? std::filesystem::path(".") : folder;
    if (create && ::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return checkOwnedNode(target, S_IFDIR, ENOTDIR);
}

int checkSocketFile(const std::filesystem::path& path) { return checkOwnedNode(path, S_IFSOCK, ENOTSOCK); }

PeerVerifier::PeerVerifier(IntelligencePeerRequirement requirement) : m_requirement(std::move(requirement)) {
    const auto add = [this](const IntelligencePeerRequirement& one, const auto& self) -> void {
        // /proc/<pid>/exe is always the resolved path, so compare against the resolved form.
        std::error_code error;
        auto canonical = std::filesystem::weakly_canonical(one.executable, error);
        m_accepted.push_back({error ? one.executable.string() : canonical.string(), one.executableSHA256,
                              one.acceptsReplacedExecutable && !one.requiresInstalledFileNow, one.requiresInstalledFileNow});
        for (const auto& alternative : one.alternatives) self(alternative, self);
    };
    add(m_requirement, add);
}

int PeerVerifier::pin(int connectedFd, PinnedPeer& peer) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connectedFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return errno;
    if (credentials.uid != ::geteuid() || credentials.pid <= 0) return EACCES;

    // The kernel's own reference to the connecting process, where it has one;
    // otherwise the process that has the pid now, which a re-check keeps honest.
    int pidfd = -1;
    length = sizeof(pidfd);
    if (::getsockopt(connectedFd, SOL_SOCKET, kPeerPidfdOption, &pidfd, &length) != 0) {
        if (errno != ENOPROTOOPT && errno != EINVAL) return errno == ESRCH ? EACCES : errno;
        pidfd = static_cast<int>(::syscall(SYS_pidfd_open, credentials.pid, 0));
        if (pidfd < 0) return errno == ESRCH ? EACCES : errno;
    }
    peer.pid = credentials.pid;
    peer.pidfd = UniqueFd(pidfd);
    return check(peer.pid, peer.pidfd.get());
}

int PeerVerifier::recheck(const PinnedPeer& peer) {
    if (peer.pid <= 0 || !peer.pidfd.valid()) return EACCES;
    return check(peer.pid, peer.pidfd.get());
}

int PeerVerifier::check(pid_t pid, int pidfd) {
    // Before: /proc/<pid> is the pinned process only while it runs. After: it
    // did not exit (and free its pid) while we looked.
    if (hasExited(pidfd)) return EACCES;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    char target[PATH_MAX + 1];
    ssize_t n = ::readlink(exe.c_str(), target, PATH_MAX);
    if (n < 0) return EACCES;
    const std::string_view running(target, static_cast<std::size_t>(n));
    constexpr std::string_view kReplaced = " (deleted)";
    std::optional<std::string> hash;
    bool passed = false;
    for (const auto& accepted : m_accepted) {
        const bool samePath = running == accepted.path ||
                              (accepted.acceptsReplaced && running.size() == accepted.path.size() + kReplaced.size() &&
                               running.starts_with(accepted.path) && running.ends_with(kReplaced));
        if (!samePath) continue;
        if (accepted.installedFileNow && !runsFileAt(exe, accepted.path)) continue;
        if (accepted.sha256) {
            // The link opens the very file the process runs, replaced or not.
            if (!hash && executableHash(exe, hash.emplace()) != 0) hash = std::string();
            if (*hash != *accepted.sha256) continue;
        }
        passed = true;
        break;
    }
    if (!passed) return EACCES;
    return hasExited(pidfd) ? EACCES : 0;
}

int PeerVerifier::executableHash(const std::string& exe, std::string& hash) {
    const auto keyOf = [](const struct stat& st) {
        return FileKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    };
    // stat follows the link to the very file the process runs, without opening it.
    struct stat st{};
    if (::stat(exe.c_str(), &st) != 0) return EACCES;
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_hashes.find(keyOf(st)); it != m_hashes.end()) {
            hash = it->second;
            return 0;
        }
    }
    UniqueFd file(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &st) != 0) return EACCES;
    auto digest = IntelligenceExecutableIdentity::sha256(file.get());
    if (!std::holds_alternative<std::string>(digest)) return EACCES;
    hash = std::get<std::string>(digest);
    std::lock_guard guard(m_lock);
    // Each rebuild or update adds a key; the newest few are all that matter.
    if (m_hashes.size() >= kMaximumCachedHashes) m_hashes.clear();
    m_hashes[keyOf(st)] = hash;
    return 0;
}

}  // namespace tovrin::detail
