#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include <algorithm>
#include <cerrno>
#include <list>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

using detail::IoStatus;
using detail::UniqueFd;

struct IntelligenceAgentListener::State {
    State(std::filesystem::path path, IntelligencePeerRequirement requirement, Handler h, Options o)
        : socketPath(std::move(path)), verifier(std::move(requirement)), handler(std::move(h)), options(o) {}

    struct Connection {
        int fd = -1;
        pid_t peer = 0;  // the checked process at the other end
        std::thread thread;
        bool finished = false;  // guarded by lock
    };

    const std::filesystem::path socketPath;
    detail::PeerVerifier verifier;
    const Handler handler;
    const Options options;
    UniqueFd listening;
    UniqueFd wake;  // eventfd that stops the accept loop
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::thread acceptThread;

    std::mutex lock;
    bool stopping = false;              // guarded by lock
    std::list<Connection> connections;  // guarded by lock

    void acceptLoop();
    void serve(int fd, const detail::PinnedPeer& peer);
    void reapFinished();
};

namespace {

IntelligenceAgentConnectionError failed(int errnoValue) { return {errnoValue}; }

void sendReply(int fd, const IntelligenceAgentReply& reply, detail::Deadline deadline) {
    const std::string frame = detail::replyFrame(reply);
    detail::writeAll(fd, frame.data(), frame.size(), deadline);
}

// Makes way for our socket: a stale socket of ours is removed, a live one or
// anything else is left alone.
int clearStaleSocket(const std::filesystem::path& path, const sockaddr_un& address, socklen_t length) {
    int state = detail::checkSocketFile(path);
    if (state == ENOENT) return 0;
    if (state != 0) return EACCES;
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe.valid()) return errno;
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return EADDRINUSE;
    if (errno != ECONNREFUSED) return errno;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

}  // namespace

IntelligenceAgentListener::Listening IntelligenceAgentListener::listen(const std::filesystem::path& socketPath,
                                                                       IntelligencePeerRequirement expectedClient, Handler handler,
                                                                       Options options) {
    sockaddr_un address{};
    socklen_t addressLength = 0;
    if (int error = detail::socketAddress(socketPath, address, addressLength)) return failed(error);
    if (int error = detail::checkSocketFolder(socketPath.parent_path(), true)) return failed(error == ENOTDIR ? EACCES : error);
    if (int error = clearStaleSocket(socketPath, address, addressLength)) return failed(error);

    auto state = std::make_shared<State>(socketPath, std::move(expectedClient), std::move(handler), options);
    state->listening = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!state->listening.valid()) return failed(errno);
    // Before any client can connect, so that every request byte names its writer.
    if (int error = detail::passCredentials(state->listening.get())) return failed(error);
    if (::bind(state->listening.get(), reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) return failed(errno);
    struct stat st{};
    if (::lstat(socketPath.c_str(), &st) != 0 || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(state->listening.get(), 16) != 0) {
        int error = errno;
        ::unlink(socketPath.c_str());
        return failed(error);
    }
    state->socketDevice = st.st_dev;
    state->socketInode = st.st_ino;
    state->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->wake.valid()) {
        int error = errno;
        ::unlink(socketPath.c_str());
        return failed(error);
    }
    state->acceptThread = std::thread([raw = state.get()] { raw->acceptLoop(); });
    return std::unique_ptr<IntelligenceAgentListener>(new IntelligenceAgentListener(std::move(state)));
}

IntelligenceAgentListener::Listening IntelligenceAgentListener::listen(const std::filesystem::path& socketPath,
                                                                       IntelligencePeerRequirement expectedClient,
                                                                       TovrinIntelligenceAgentXPC& exported, Options options) {
    return listen(socketPath, std::move(expectedClient),
                  [&exported](IntelligenceAgentOperation operation, std::string_view request) {
                      return dispatchIntelligenceAgentCall(exported, operation, request);
                  },
                  options);
}

IntelligenceAgentListener::IntelligenceAgentListener(std::shared_ptr<State> state) : m_state(std::move(state)) {}

IntelligenceAgentListener::~IntelligenceAgentListener() { stop(); }

const std::filesystem::path& IntelligenceAgentListener::socketPath() const { return m_state->socketPath; }

void IntelligenceAgentListener::stop() {
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->stopping) return;
        m_state->stopping = true;
        for (auto& connection : m_state->connections) ::shutdown(connection.fd, SHUT_RDWR);
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(m_state->wake.get(), &one, sizeof one);
    if (m_state->acceptThread.joinable()) m_state->acceptThread.join();

    std::list<State::Connection> connections;
    {
        std::lock_guard guard(m_state->lock);
        connections.swap(m_state->connections);
    }
    for (auto& connection : connections)
        if (connection.thread.joinable()) connection.thread.join();

    // Remove the socket only while it is still the one we bound.
    struct stat st{};
    if (::lstat(m_state->socketPath.c_str(), &st) == 0 && st.st_dev == m_state->socketDevice && st.st_ino == m_state->socketInode)
        ::unlink(m_state->socketPath.c_str());
    m_state->listening.reset();
}

void IntelligenceAgentListener::State::reapFinished() {
    std::list<Connection> done;
    {
        std::lock_guard guard(lock);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (it->finished) done.splice(done.end(), connections, it);
            it = next;
        }
    }
    for (auto& connection : done) connection.thread.join();
}

void IntelligenceAgentListener::State::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) return;
        reapFinished();
        int fd = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;  // EAGAIN, ECONNABORTED, EMFILE: try again on the next wake-up
        // The check comes before a slot: a peer that fails it gets nothing,
        // not even an error code, and never holds a place a real client needs.
        auto peer = std::make_shared<detail::PinnedPeer>();
        if (verifier.pin(fd, *peer) != 0) {
            ::close(fd);
            continue;
        }
        std::lock_guard guard(lock);
        const auto held = static_cast<std::size_t>(std::count_if(
            connections.begin(), connections.end(), [&](const Connection& c) { return !c.finished && c.peer == peer->pid; }));
        // Closed unanswered; the clients try again shortly.
        if (stopping || connections.size() >= options.maximumConnections || held >= options.maximumConnectionsPerPeer) {
            ::close(fd);
            continue;
        }
        auto& connection = connections.emplace_back();
        connection.fd = fd;
        connection.peer = peer->pid;
        auto* entry = &connection;
        connection.thread = std::thread([this, fd, entry, peer] {
            serve(fd, *peer);
            std::lock_guard done(lock);
            // Closed under the lock so stop() never shuts down a reused descriptor.
            ::close(fd);
            entry->finished = true;
        });
    }
}

void IntelligenceAgentListener::State::serve(int fd, const detail::PinnedPeer& peer) {
    // The whole request within the time-out, counted from the slot: a
    // connection that stays idle gives its slot back.
    const auto deadline = std::chrono::steady_clock::now() + options.requestTimeout;
    // Only the pinned process may write the request: not a process it handed
    // the descriptor to, nor one that inherited it.
    const auto readRequest = [&](void* data, std::size_t size) {
        return detail::readExactFrom(fd, data, size, deadline, peer.pid);
    };
    // The peer may have exec'd another program, or exited, since the pin.
    const auto stillThePeer = [&] { return verifier.recheck(peer) == 0; };

    unsigned char header[detail::kFrameHeaderBytes];
    if (readRequest(header, sizeof header).status != IoStatus::ok) return;
    const std::uint32_t length = detail::readBigEndian32(header + 1);
    const auto malformed = IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
    if (length > IntelligenceAgentProtocol::maximumMessageBytes) {
        if (stillThePeer()) sendReply(fd, malformed, deadline);
        return;
    }
    std::string body(length, '\0');
    if (readRequest(body.data(), body.size()).status != IoStatus::ok) return;
    if (!stillThePeer()) return;
    auto operation = intelligenceAgentOperationFromByte(header[0]);
    if (!operation) {
        sendReply(fd, malformed, deadline);
        return;
    }
    // A handler that throws (a failing status provider) must not take the agent down.
    IntelligenceAgentReply reply = IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::internalFailure);
    try {
        reply = handler(*operation, body);
    } catch (const std::exception&) {
    }
    sendReply(fd, reply, std::chrono::steady_clock::now() + options.requestTimeout);
}

}  // namespace tovrin
