#pragma once
// The application's end of the conversation with the background agent, the
// Unix-socket transport under it, and the listening end the agent serves with.
//
//   auto made = IntelligenceAgentClient::create("42", team, agentBundleId, machServiceName, 2.0,
//                                               IntelligencePeerRequirement::production(agentPath, agentHash));
//   auto& client = *std::get<std::unique_ptr<IntelligenceAgentClient>>(made);
//   auto snapshot = client.status();   // variant<snapshot, IntelligenceAgentClientFailure>
//
//   // in the agent:
//   auto listener = IntelligenceAgentListener::listen(socketPath, expectedApp, handler);
//
// Wire format, one request and one reply per connection:
//   request = op byte (1 handshake, 2 status, 3 activate, 4 quiesce),
//             u32 big-endian length, that many bytes of JSON
//   reply   = status byte (0 data, 1 error), u32 big-endian length, then the
//             JSON (status 0) or a u32 big-endian error code (status 1, length 4)
// A declared request length over 65,536 is answered with error code 1 without
// reading the body; a reply declaring more fails as oversizedMessage.
//
// Both ends check the peer before any byte crosses: the same uid
// (SO_PEERCRED), /proc/<pid>/exe naming the expected path and, unless the
// check is path-only, hashing to the expected SHA-256. The peer is pinned by a
// pidfd at that check; every byte of the request (or reply) must come from it,
// and the check is made again before the request is handled (or the reply
// returned), so a peer that exited or exec'd another program since is refused.
// A refused peer gets nothing: the listener closes, the client fails with
// EACCES. docs/background-agent.md says what this can and cannot keep out.
//
// The socket lives at $XDG_RUNTIME_DIR/tovrin/<service name>.sock in a 0700
// folder; a symlinked or foreign-owned folder or socket is refused.

#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tovrin {

// The socket layer's error, as errno: ECONNREFUSED or ENOENT without an agent,
// EACCES for a refused peer or an unsafe folder, ECONNRESET when the agent
// hangs up before replying, ECONNABORTED once the transport is invalidated.
struct IntelligenceAgentConnectionError {
    int errnoValue = 0;
    friend bool operator==(const IntelligenceAgentConnectionError&, const IntelligenceAgentConnectionError&) = default;
};

struct IntelligenceAgentClientError {
    enum class Kind { remoteFailure = 1, invalidProxy, invalidResponse, incompatibleVersion, timedOut };
    Kind kind = Kind::invalidResponse;
    std::int64_t remoteCode = 0;  // the agent's code, for remoteFailure only

    static IntelligenceAgentClientError remoteFailure(std::int64_t code) { return {Kind::remoteFailure, code}; }
    static IntelligenceAgentClientError of(Kind kind) { return {kind, 0}; }
    const char* kindName() const;
    friend bool operator==(const IntelligenceAgentClientError&, const IntelligenceAgentClientError&) = default;
};

using IntelligenceAgentClientFailure = std::variant<IntelligenceAgentClientError, IntelligenceAgentProtocolError, IntelligenceAgentConnectionError>;
// One line: "timedOut", "remoteFailure (code 2)", "malformedMessage", "connection error: ... (errno 13)".
std::string describeIntelligenceAgentClientFailure(const IntelligenceAgentClientFailure& failure);

template <typename T>
using IntelligenceAgentClientResult = std::variant<T, IntelligenceAgentClientFailure>;

// The way requests reach the agent. request() blocks until the reply, an
// error or the transport's deadline; invalidate() closes it for good and ends
// requests in flight with ECONNABORTED. Both may be called from any thread.
class IntelligenceAgentTransport {
public:
    virtual ~IntelligenceAgentTransport() = default;
    virtual IntelligenceAgentClientResult<std::string> request(IntelligenceAgentOperation operation, std::string_view body) = 0;
    virtual void invalidate() = 0;
};

// Hands the first outcome of one request to its waiter; every later outcome is
// dropped. resume() may race from any number of threads; the waiter is woken
// outside the lock.
class IntelligenceAgentReplyGate {
public:
    using Outcome = IntelligenceAgentClientResult<std::string>;

    IntelligenceAgentReplyGate();
    // True when this outcome is the one delivered.
    bool resume(Outcome outcome);
    // Blocks until an outcome has been delivered.
    Outcome wait();

private:
    std::mutex m_lock;
    std::optional<std::promise<Outcome>> m_continuation;  // guarded by m_lock; empty once used
    std::future<Outcome> m_future;
};

// One stream connection per request to a socket path.
class UnixSocketIntelligenceAgentTransport final : public IntelligenceAgentTransport {
public:
    static constexpr double kMinimumRequestTimeoutSeconds = 0.1;

    // $XDG_RUNTIME_DIR/tovrin/<machServiceName>.sock; nullopt without XDG_RUNTIME_DIR.
    static std::optional<std::filesystem::path> defaultSocketPath(const std::string& machServiceName);

    struct Options {
        // While the socket is missing or refuses (an agent that is starting),
        // try again every retryInterval until the request's deadline, then
        // fail with timedOut. Off: such a request fails at once with ENOENT or ECONNREFUSED.
        bool waitsForListener = false;
        std::chrono::milliseconds retryInterval{50};
        // Called on the requesting thread, at most once per request, when it
        // first finds nothing listening (before any wait).
        std::function<void()> whenNothingListens;
        // A connection the agent refused before it took the request (closed
        // unanswered while it is busy with others, or a full backlog) is
        // tried again after refusedRetryDelay, doubling up to 0.2 s, within
        // the request's deadline and at most refusedRetryWindow after the
        // first refusal; then the refusal is the request's failure. A hang-up
        // after the agent read the whole request is never retried.
        std::chrono::milliseconds refusedRetryDelay{10};
        std::chrono::milliseconds refusedRetryWindow{2000};
    };

    // A socketPath of nullopt fails every request with ENOENT at once. Timeouts below 0.1 s become 0.1 s.
    UnixSocketIntelligenceAgentTransport(std::optional<std::filesystem::path> socketPath, double requestTimeoutSeconds,
                                         IntelligencePeerRequirement expectedAgent);
    UnixSocketIntelligenceAgentTransport(std::optional<std::filesystem::path> socketPath, double requestTimeoutSeconds,
                                         IntelligencePeerRequirement expectedAgent, Options options);
    ~UnixSocketIntelligenceAgentTransport() override;

    IntelligenceAgentClientResult<std::string> request(IntelligenceAgentOperation operation, std::string_view body) override;
    void invalidate() override;

    double requestTimeoutSeconds() const { return m_requestTimeoutSeconds; }

private:
    struct InFlight;
    struct State;
    std::unique_ptr<State> m_state;
    double m_requestTimeoutSeconds;
};

// The application's client. Shakes hands once (protocol 3, a valid agent
// identity) and caches the agent's identity until invalidate(); a failed
// handshake is retried by the next operation. Every operation blocks its
// caller; any thread may call, several at once. The client's state lives on
// its own serial executor; waits for the transport happen on the caller's thread.
class IntelligenceAgentClient {
public:
    using Creation = std::variant<std::unique_ptr<IntelligenceAgentClient>, IntelligenceCodeSigningIdentityError>;

    // The production form: the socket of machServiceName under $XDG_RUNTIME_DIR.
    static Creation create(std::string clientBuild, std::string teamIdentifier, std::string agentBundleIdentifier,
                           const std::string& machServiceName, double requestTimeoutSeconds, IntelligencePeerRequirement expectedAgent);
    // Any transport (a socket at another path, an in-process one).
    static Creation create(std::string clientBuild, std::string teamIdentifier, std::string agentBundleIdentifier,
                           std::unique_ptr<IntelligenceAgentTransport> transport);
    ~IntelligenceAgentClient();

    IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> status();
    IntelligenceAgentClientResult<std::string> agentBuild();
    IntelligenceAgentClientResult<IntelligenceAgentIdentity> agentIdentity();
    IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> activate();
    IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> quiesce();
    // Forgets the handshake and closes the transport for good; a request in
    // flight ends with the connection error. Create a new client afterwards.
    void invalidate();

    // The requirement text this client demands of the agent.
    const std::string& agentRequirement() const { return m_agentRequirement; }

private:
    IntelligenceAgentClient(std::string clientBuild, std::string agentRequirement, std::unique_ptr<IntelligenceAgentTransport> transport);
    std::optional<IntelligenceAgentClientFailure> ensureHandshake();
    IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> versionedCall(IntelligenceAgentOperation operation);
    std::optional<IntelligenceAgentIdentity> cachedIdentity();

    IntelligenceAgentProtocolCodec m_codec;
    const std::string m_clientBuild;
    const std::string m_agentRequirement;
    std::unique_ptr<IntelligenceAgentTransport> m_transport;
    // Only touched on m_executor:
    bool m_negotiated = false;
    std::optional<std::string> m_negotiatedAgentBuild;
    std::optional<std::string> m_negotiatedAgentExecutableSHA256;
    std::uint64_t m_generation = 0;  // bumped by invalidate, so a handshake in flight stores nothing
    SerialExecutor m_executor;
};

// The agent's listening end: accepts on its own thread and checks each peer
// there, before it takes a connection slot; reads one request within the
// request timeout, hands it to the handler on the connection's own thread and
// writes its one reply. The handler may run on several threads at once;
// stop() waits for handlers still running, and a handler that throws is
// answered with internalFailure. Idle connections cannot use the agent up: a
// peer that fails the check never holds a slot, one process holds at most a
// few, and a connection that has not sent its whole request within the
// request timeout is closed.
class IntelligenceAgentListener {
public:
    using Handler = std::function<IntelligenceAgentReply(IntelligenceAgentOperation operation, std::string_view request)>;
    struct Options {
        std::chrono::milliseconds requestTimeout{1000};  // for the whole request to arrive once the peer is checked
        std::size_t maximumConnections = 32;             // more at once are closed unanswered
        std::size_t maximumConnectionsPerPeer = 4;       // more from one process at once, likewise
    };
    using Listening = std::variant<std::unique_ptr<IntelligenceAgentListener>, IntelligenceAgentConnectionError>;

    // Creates the socket's folder (0700) when missing, replaces a stale socket
    // of ours, refuses a live one (EADDRINUSE) and anything symlinked, foreign-owned
    // or not a socket (EACCES).
    static Listening listen(const std::filesystem::path& socketPath, IntelligencePeerRequirement expectedClient, Handler handler,
                            Options options);
    static Listening listen(const std::filesystem::path& socketPath, IntelligencePeerRequirement expectedClient, Handler handler) {
        return listen(socketPath, std::move(expectedClient), std::move(handler), Options{});
    }
    // Routes each call to the matching method of the exported interface, which must outlive the listener.
    static Listening listen(const std::filesystem::path& socketPath, IntelligencePeerRequirement expectedClient,
                            TovrinIntelligenceAgentXPC& exported, Options options);

    // Stops accepting, ends open connections, waits for their threads and removes the socket.
    ~IntelligenceAgentListener();
    void stop();
    const std::filesystem::path& socketPath() const;

    struct State;

private:
    explicit IntelligenceAgentListener(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
