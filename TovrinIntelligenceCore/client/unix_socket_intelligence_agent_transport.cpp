#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <sys/socket.h>
#include <unistd.h>

namespace tovrin {

using detail::IoResult;
using detail::IoStatus;
using detail::UniqueFd;

struct UnixSocketIntelligenceAgentTransport::InFlight {
    std::shared_ptr<IntelligenceAgentReplyGate> gate;
    int fd = -1;
};

struct UnixSocketIntelligenceAgentTransport::State {
    State(std::optional<std::filesystem::path> path, IntelligencePeerRequirement requirement, Options options)
        : socketPath(std::move(path)), verifier(std::move(requirement)), options(std::move(options)) {}

    const std::optional<std::filesystem::path> socketPath;
    detail::PeerVerifier verifier;
    const Options options;
    std::mutex lock;
    std::condition_variable invalidatedChanged;  // wakes connects waiting for a listener
    bool invalidated = false;        // guarded by lock
    std::list<InFlight> inFlight;    // guarded by lock; fds stay open while listed
};

namespace {

IntelligenceAgentClientFailure connectionError(int errnoValue) { return IntelligenceAgentConnectionError{errnoValue}; }
IntelligenceAgentClientFailure timedOut() { return IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::timedOut); }

// A timeout, an early hang-up or a socket error, as the caller sees it.
IntelligenceAgentClientFailure ioFailure(const IoResult& result) {
    switch (result.status) {
    case IoStatus::timedOut: return timedOut();
    case IoStatus::endOfFile: return connectionError(ECONNRESET);
    default:
        // A peer that closed before reading our request is the same hang-up as an early EOF.
        if (result.errnoValue == EPIPE) return connectionError(ECONNRESET);
        return connectionError(result.errnoValue ? result.errnoValue : EIO);
    }
}

// A connected socket, or the errno of the checks or the connect.
std::variant<UniqueFd, int> connectOnce(const std::filesystem::path& path, const sockaddr_un& address, socklen_t addressLength) {
    if (int error = detail::checkSocketFolder(path.parent_path(), false)) return error == ENOTDIR ? EACCES : error;
    if (int error = detail::checkSocketFile(path)) return error == ENOTSOCK ? EACCES : error;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) return errno;
    // A Unix-domain connect completes at once or fails (EAGAIN: the backlog is full).
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) return errno;
    return socket;
}

// Nothing is listening yet: no socket, or one left by an agent that is gone.
bool nothingListens(int error) { return error == ENOENT || error == ECONNREFUSED; }

constexpr std::chrono::milliseconds kLongestRefusedRetryDelay{200};

}  // namespace

std::optional<std::filesystem::path> UnixSocketIntelligenceAgentTransport::defaultSocketPath(const std::string& machServiceName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    return std::filesystem::path(runtime) / "tovrin" / (machServiceName + ".sock");
}

UnixSocketIntelligenceAgentTransport::UnixSocketIntelligenceAgentTransport(std::optional<std::filesystem::path> socketPath,
                                                                           double requestTimeoutSeconds,
                                                                           IntelligencePeerRequirement expectedAgent)
    : UnixSocketIntelligenceAgentTransport(std::move(socketPath), requestTimeoutSeconds, std::move(expectedAgent), Options{}) {}

UnixSocketIntelligenceAgentTransport::UnixSocketIntelligenceAgentTransport(std::optional<std::filesystem::path> socketPath,
                                                                           double requestTimeoutSeconds,
                                                                           IntelligencePeerRequirement expectedAgent, Options options)
    : m_state(std::make_unique<State>(std::move(socketPath), std::move(expectedAgent), std::move(options))),
      m_requestTimeoutSeconds(std::isfinite(requestTimeoutSeconds) ? std::max(requestTimeoutSeconds, kMinimumRequestTimeoutSeconds)
                                                                   : kMinimumRequestTimeoutSeconds) {}

UnixSocketIntelligenceAgentTransport::~UnixSocketIntelligenceAgentTransport() { invalidate(); }

IntelligenceAgentClientResult<std::string> UnixSocketIntelligenceAgentTransport::request(IntelligenceAgentOperation operation,
                                                                                          std::string_view body) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(m_requestTimeoutSeconds));
    if (!m_state->socketPath) return connectionError(ENOENT);
    const std::filesystem::path& path = *m_state->socketPath;

    sockaddr_un address{};
    socklen_t addressLength = 0;
    if (int error = detail::socketAddress(path, address, addressLength)) return connectionError(error);

    const Options& options = m_state->options;
    bool told = false;
    // Waits until the deadline, the given moment or an invalidation; false once invalidated.
    const auto pause = [&](std::chrono::steady_clock::time_point until) {
        std::unique_lock guard(m_state->lock);
        return !m_state->invalidatedChanged.wait_until(guard, std::min(deadline, until), [&] { return m_state->invalidated; });
    };

    // One connection and its one request. refused: the agent closed it (or
    // had no room for it) before it took the request, so trying again
    // cannot make it act twice.
    struct Attempt {
        IntelligenceAgentClientResult<std::string> outcome;
        bool refused = false;
    };
    const auto attempt = [&]() -> Attempt {
        UniqueFd socket;
        for (;;) {
            {
                std::lock_guard guard(m_state->lock);
                if (m_state->invalidated) return {connectionError(ECONNABORTED)};
            }
            auto connected = connectOnce(path, address, addressLength);
            if (auto* fd = std::get_if<UniqueFd>(&connected)) {
                socket = std::move(*fd);
                break;
            }
            const int error = std::get<int>(connected);
            if (error == EAGAIN) return {connectionError(error), true};  // the backlog is full
            if (!nothingListens(error)) return {connectionError(error)};
            if (!told && options.whenNothingListens) {
                told = true;
                options.whenNothingListens();
            }
            if (!options.waitsForListener) return {connectionError(error)};
            // An agent that is starting: try again shortly, within this request's time.
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return {timedOut()};
            pause(now + options.retryInterval);
        }

        auto gate = std::make_shared<IntelligenceAgentReplyGate>();
        std::list<InFlight>::iterator entry;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->invalidated) return {connectionError(ECONNABORTED)};
            entry = m_state->inFlight.insert(m_state->inFlight.end(), InFlight{gate, socket.get()});
        }

        bool refused = false;
        gate->resume([&]() -> IntelligenceAgentClientResult<std::string> {
            // After the connect: set before, it would bind the socket to an abstract name.
            // The reply is written after our request, so it still carries its writer.
            if (int error = detail::passCredentials(socket.get())) return connectionError(error);
            detail::PinnedPeer agent;
            if (int error = m_state->verifier.pin(socket.get(), agent)) return connectionError(error);
            // Only the pinned agent may write the reply.
            const auto readReply = [&](void* data, std::size_t size) {
                return detail::readExactFrom(socket.get(), data, size, deadline, agent.pid);
            };
            if (std::chrono::steady_clock::now() >= deadline) return timedOut();

            const std::string frame = detail::requestFrame(static_cast<std::uint8_t>(operation), body);
            if (IoResult written = detail::writeAll(socket.get(), frame.data(), frame.size(), deadline); written.status != IoStatus::ok) {
                refused = written.status == IoStatus::failed && (written.errnoValue == EPIPE || written.errnoValue == ECONNRESET);
                return ioFailure(written);
            }

            unsigned char header[detail::kFrameHeaderBytes];
            if (IoResult read = readReply(header, sizeof header); read.status != IoStatus::ok) {
                // A reset, unlike an end of file, says the agent closed with
                // some of our request unread: it never handled it.
                refused = read.status == IoStatus::failed && read.errnoValue == ECONNRESET;
                return ioFailure(read);
            }
            const std::uint32_t length = detail::readBigEndian32(header + 1);
            if (header[0] == detail::kReplyError) {
                if (length != 4) return IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::invalidResponse);
                unsigned char code[4];
                if (IoResult read = readReply(code, sizeof code); read.status != IoStatus::ok)
                    return ioFailure(read);
                if (int error = m_state->verifier.recheck(agent)) return connectionError(error);
                return IntelligenceAgentClientError::remoteFailure(detail::readBigEndian32(code));
            }
            if (header[0] != detail::kReplyData) return IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::invalidResponse);
            // The body is never read when it is over the bound.
            if (length > IntelligenceAgentProtocol::maximumMessageBytes) return IntelligenceAgentProtocolError::oversizedMessage;
            std::string reply(length, '\0');
            if (IoResult read = readReply(reply.data(), reply.size()); read.status != IoStatus::ok)
                return ioFailure(read);
            // An agent that exec'd another program since the connect is not believed.
            if (int error = m_state->verifier.recheck(agent)) return connectionError(error);
            return reply;
        }());

        {
            std::lock_guard guard(m_state->lock);
            m_state->inFlight.erase(entry);
        }
        auto outcome = gate->wait();
        // An invalidation that won the gate is no refusal.
        const bool aborted = std::holds_alternative<IntelligenceAgentClientFailure>(outcome) &&
                             std::get<IntelligenceAgentClientFailure>(outcome) == connectionError(ECONNABORTED);
        return {std::move(outcome), refused && !aborted};
    };

    // An agent busy with other connections closes ours unanswered: try again
    // with a short back-off, within this request's time and the retry window,
    // then report the refusal as it came.
    std::optional<std::chrono::steady_clock::time_point> firstRefusal;
    auto backoff = options.refusedRetryDelay;
    for (;;) {
        Attempt made = attempt();
        if (!made.refused) return std::move(made.outcome);
        const auto now = std::chrono::steady_clock::now();
        if (!firstRefusal) firstRefusal = now;
        if (now + backoff >= deadline || now + backoff - *firstRefusal > options.refusedRetryWindow) return std::move(made.outcome);
        if (!pause(now + backoff)) return connectionError(ECONNABORTED);
        backoff = std::min(backoff * 2, kLongestRefusedRetryDelay);
    }
}

void UnixSocketIntelligenceAgentTransport::invalidate() {
    {
        std::lock_guard guard(m_state->lock);
        m_state->invalidated = true;
        for (auto& request : m_state->inFlight) {
            // The invalidation wins the gate; the shutdown wakes the waiting poll.
            request.gate->resume(connectionError(ECONNABORTED));
            ::shutdown(request.fd, SHUT_RDWR);
        }
    }
    m_state->invalidatedChanged.notify_all();
}

}  // namespace tovrin
