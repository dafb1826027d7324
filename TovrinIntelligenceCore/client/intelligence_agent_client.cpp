/*
 * Runs the client's side of the conversation with the agent: checks the signing identity, shakes
 * hands and turns each reply into a typed value or a failure. An operation first goes through
 * ensureHandshake, then encodes its request, sends it through the transport and decodes and
 * validates what comes back. The negotiated flag, the agent's identity and a generation counter
 * are shared by concurrent callers, so they are read and written in tasks on the serial executor,
 * while encoding and transport calls stay on the calling thread. After invalidate the transport is
 * closed, so an operation that needs a request can no longer succeed.
 */
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <cstring>

namespace tovrin {

namespace {

IntelligenceAgentClientFailure clientError(IntelligenceAgentClientError::Kind kind) { return IntelligenceAgentClientError::of(kind); }

// Null when the result holds a value. The pointer leads into the result itself, so callers keep
// that in a local and copy the failure out before returning.
template <typename T>
const IntelligenceAgentClientFailure* failureOf(const IntelligenceAgentClientResult<T>& result) {
    return std::get_if<IntelligenceAgentClientFailure>(&result);
}

}  // namespace

const char* IntelligenceAgentClientError::kindName() const {
    switch (kind) {
    case Kind::remoteFailure: return "remoteFailure";
    case Kind::invalidProxy: return "invalidProxy";
    case Kind::invalidResponse: return "invalidResponse";
    case Kind::incompatibleVersion: return "incompatibleVersion";
    case Kind::timedOut: return "timedOut";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

std::string describeIntelligenceAgentClientFailure(const IntelligenceAgentClientFailure& failure) {
    if (const auto* client = std::get_if<IntelligenceAgentClientError>(&failure)) {
        if (client->kind == IntelligenceAgentClientError::Kind::remoteFailure)
            return "remoteFailure (code " + std::to_string(client->remoteCode) + ")";
        return client->kindName();
    }
    if (const auto* protocol = std::get_if<IntelligenceAgentProtocolError>(&failure)) return intelligenceAgentProtocolErrorName(*protocol);
    // The two earlier branches have returned, so the connection error is the one alternative left
    // and std::get cannot throw. On Linux, errno 111 reads "connection error: Connection refused
    // (errno 111)".
    const int error = std::get<IntelligenceAgentConnectionError>(failure).errnoValue;
    return std::string("connection error: ") + std::strerror(error) + " (errno " + std::to_string(error) + ")";
}

IntelligenceAgentClient::Creation IntelligenceAgentClient::create(std::string clientBuild, std::string teamIdentifier,
                                                                  std::string agentBundleIdentifier, const std::string& machServiceName,
                                                                  double requestTimeoutSeconds, IntelligencePeerRequirement expectedAgent) {
    // Validate before building the transport, so a bad identity touches nothing.
    auto identity = IntelligenceCodeSigningIdentity::make(teamIdentifier, IntelligenceCodeSigningIdentity::Production::appBundleIdentifier,
                                                          agentBundleIdentifier);
    // The check worked on copies of the team and bundle identifiers, because the other create
    // needs them again to validate them itself and derive the requirement text.
    if (auto* error = std::get_if<IntelligenceCodeSigningIdentityError>(&identity)) return *error;
    // Without XDG_RUNTIME_DIR the path is nullopt and creation still succeeds; the lack of a
    // socket shows up as ENOENT on the first request.
    auto transport = std::make_unique<UnixSocketIntelligenceAgentTransport>(UnixSocketIntelligenceAgentTransport::defaultSocketPath(machServiceName),
                                                                             requestTimeoutSeconds, std::move(expectedAgent));
    return create(std::move(clientBuild), std::move(teamIdentifier), std::move(agentBundleIdentifier), std::move(transport));
}

// The transport must not be null: requests, invalidate and the destructor dereference it
// unchecked. When the identity is rejected, the transport is destroyed with the parameter that
// owns it.
IntelligenceAgentClient::Creation IntelligenceAgentClient::create(std::string clientBuild, std::string teamIdentifier,
                                                                  std::string agentBundleIdentifier,
                                                                  std::unique_ptr<IntelligenceAgentTransport> transport) {
    auto identity = IntelligenceCodeSigningIdentity::make(std::move(teamIdentifier), IntelligenceCodeSigningIdentity::Production::appBundleIdentifier,
                                                          std::move(agentBundleIdentifier));
    if (auto* error = std::get_if<IntelligenceCodeSigningIdentityError>(&identity)) return *error;
    const auto& valid = std::get<IntelligenceCodeSigningIdentity>(identity);
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<IntelligenceAgentClient>(
        new IntelligenceAgentClient(std::move(clientBuild), valid.requirement(IntelligenceCodeSigningIdentity::Peer::agent), std::move(transport)));
}

IntelligenceAgentClient::IntelligenceAgentClient(std::string clientBuild, std::string agentRequirement,
                                                 std::unique_ptr<IntelligenceAgentTransport> transport)
    : m_clientBuild(std::move(clientBuild)),
      m_agentRequirement(std::move(agentRequirement)),
      m_transport(std::move(transport)),
      m_executor("intelligence-agent-client") {}

// No other thread may still be inside an operation. Operations use the codec and the transport on
// their caller's thread between executor tasks, and draining the executor does not wait for that
// work.
IntelligenceAgentClient::~IntelligenceAgentClient() {
    m_executor.drain();
    m_transport->invalidate();
}

// Returns nullopt when the caller may go on. Nothing is held during the round trip, so several
// first callers can each see no handshake and each perform one; every success then stores its own
// result, and the last one stays.
std::optional<IntelligenceAgentClientFailure> IntelligenceAgentClient::ensureHandshake() {
    std::uint64_t generation = 0;
    // The flag and the generation are read in one task, so no invalidate can fall between them.
    // Capturing locals by reference works because get() blocks until the task has run.
    const bool negotiated = m_executor
                                .submit([&] {
                                    generation = m_generation;
                                    return m_negotiated;
                                })
                                .get();
    if (negotiated) return std::nullopt;

    auto encoded = m_codec.encode(IntelligenceAgentHandshakeRequest{IntelligenceAgentProtocol::currentVersion,
                                                                    IntelligenceAgentProtocol::currentVersion, m_clientBuild});
    if (auto* error = std::get_if<IntelligenceAgentProtocolError>(&encoded)) return *error;
    auto reply = m_transport->request(IntelligenceAgentOperation::handshake, std::get<std::string>(encoded));
    if (auto* failure = failureOf(reply)) return *failure;
    auto decoded = m_codec.decode<IntelligenceAgentHandshakeResponse>(std::get<std::string>(reply));
    if (auto* error = std::get_if<IntelligenceAgentProtocolError>(&decoded)) return *error;

    const auto& response = std::get<IntelligenceAgentHandshakeResponse>(decoded);
    const IntelligenceAgentIdentity identity{response.agentBuild, response.agentExecutableSHA256};
    // A refusal by the agent, another version and an invalid identity all end as
    // incompatibleVersion, before anything is stored.
    if (response.failure || response.acceptedVersion != IntelligenceAgentProtocol::currentVersion || !identity.isValid())
        return clientError(IntelligenceAgentClientError::Kind::incompatibleVersion);

    // For example, a handshake that started at generation 0 finds 1 after an invalidate and leaves
    // the cleared state alone.
    m_executor
        .submit([&] {
            // An invalidate while the handshake was in flight wins: nothing is stored.
            if (m_generation != generation) return;
            m_negotiated = true;
            m_negotiatedAgentBuild = identity.build;
            m_negotiatedAgentExecutableSHA256 = identity.executableSHA256;
        })
        .get();
    // Also returned when the store was skipped. The caller then goes on and fails at its next
    // step: versionedCall at the closed transport, agentIdentity at the empty cache.
    return std::nullopt;
}

IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> IntelligenceAgentClient::versionedCall(IntelligenceAgentOperation operation) {
    if (auto failure = ensureHandshake()) return *failure;
    auto encoded = m_codec.encode(IntelligenceAgentVersionedRequest{IntelligenceAgentProtocol::currentVersion});
    if (auto* error = std::get_if<IntelligenceAgentProtocolError>(&encoded)) return IntelligenceAgentClientFailure{*error};
    auto reply = m_transport->request(operation, std::get<std::string>(encoded));
    if (auto* failure = failureOf(reply)) return *failure;
    auto decoded = m_codec.decode<IntelligenceAgentStatusSnapshot>(std::get<std::string>(reply));
    if (auto* error = std::get_if<IntelligenceAgentProtocolError>(&decoded)) return IntelligenceAgentClientFailure{*error};
    const auto& snapshot = std::get<IntelligenceAgentStatusSnapshot>(decoded);
    // The handshake vouches only for the moment it ran, so each snapshot's version is checked
    // again. A mismatch fails this call but leaves the cached handshake in place.
    if (!snapshot.isValid() || snapshot.protocolVersion != IntelligenceAgentProtocol::currentVersion)
        return clientError(IntelligenceAgentClientError::Kind::invalidResponse);
    return snapshot;
}

// Both fields are copied out in one task, so the build and the hash belong to the same handshake.
std::optional<IntelligenceAgentIdentity> IntelligenceAgentClient::cachedIdentity() {
    return m_executor
        .submit([&]() -> std::optional<IntelligenceAgentIdentity> {
            if (!m_negotiatedAgentBuild || !m_negotiatedAgentExecutableSHA256) return std::nullopt;
            IntelligenceAgentIdentity identity{*m_negotiatedAgentBuild, *m_negotiatedAgentExecutableSHA256};
            if (!identity.isValid()) return std::nullopt;
            return identity;
        })
        .get();
}

IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> IntelligenceAgentClient::status() {
    return versionedCall(IntelligenceAgentOperation::status);
}

IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> IntelligenceAgentClient::activate() {
    return versionedCall(IntelligenceAgentOperation::activate);
}

IntelligenceAgentClientResult<IntelligenceAgentStatusSnapshot> IntelligenceAgentClient::quiesce() {
    return versionedCall(IntelligenceAgentOperation::quiesce);
}

IntelligenceAgentClientResult<IntelligenceAgentIdentity> IntelligenceAgentClient::agentIdentity() {
    if (auto failure = ensureHandshake()) return *failure;
    if (auto identity = cachedIdentity()) return *identity;
    // Since only valid identities are stored, this is reached when an invalidate cleared the cache
    // during or after the handshake step.
    return clientError(IntelligenceAgentClientError::Kind::invalidResponse);
}

IntelligenceAgentClientResult<std::string> IntelligenceAgentClient::agentBuild() {
    auto identity = agentIdentity();
    if (auto* failure = failureOf(identity)) return *failure;
    return std::get<IntelligenceAgentIdentity>(identity).build;
}

// The executor orders this task against a handshake's store: a store that ran earlier is wiped
// here, and a later one sees the new generation and does nothing.
void IntelligenceAgentClient::invalidate() {
    m_executor
        .submit([&] {
            ++m_generation;
            m_negotiated = false;
            m_negotiatedAgentBuild.reset();
            m_negotiatedAgentExecutableSHA256.reset();
        })
        .get();
    m_transport->invalidate();
}

}  // namespace tovrin
