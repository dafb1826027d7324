/*
 * Produces the agent's reply to each request: bytes in, and either encoded bytes or an error code
 * out. A handshake is decoded, answered by the negotiator and encoded, so a version mismatch
 * travels inside a normal reply. Status and control requests share answerVersioned, which reports
 * a mismatch as an error code instead. The handler keeps no record of an earlier handshake; each
 * versioned request is judged by the version it carries.
 */
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

namespace tovrin {

namespace {

// The codec's only encoding error is oversize, and it reaches the caller as code 1, the same code
// as an undecodable request.
IntelligenceAgentReply replyFrom(const IntelligenceAgentProtocolCodec::Encoded& encoded) {
    if (const auto* bytes = std::get_if<std::string>(&encoded)) return IntelligenceAgentReply::data(*bytes);
    return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
}

// The order of checks decides which code wins: a version 2 request with an invalid snapshot gets
// 2, not 3, because the caller's mistakes are reported before the agent's own.
template <typename Request>
IntelligenceAgentReply answerVersioned(const IntelligenceAgentProtocolCodec& codec, std::string_view request,
                                       const IntelligenceAgentStatusSnapshot& snapshot) {
    auto decoded = codec.decode<Request>(request);
    // Points into decoded, which therefore has to stay alive while message is used.
    const auto* message = std::get_if<Request>(&decoded);
    if (!message) return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
    // Exact equality, not a range: versions 2 and 4 are both refused.
    if (message->protocolVersion != IntelligenceAgentProtocol::currentVersion)
        return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::incompatibleVersion);
    // A bad snapshot comes from the agent's side, hence internalFailure. isValid accepts any
    // positive version, so the comparison is needed as well.
    if (!snapshot.isValid() || snapshot.protocolVersion != IntelligenceAgentProtocol::currentVersion)
        return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::internalFailure);
    return replyFrom(codec.encode(snapshot));
}

}  // namespace

IntelligenceAgentProtocolNegotiator::IntelligenceAgentProtocolNegotiator(std::int64_t supportedVersion, std::string agentBuild,
                                                                         std::string agentExecutableSHA256)
    : m_supportedVersion(supportedVersion), m_agentBuild(std::move(agentBuild)), m_agentExecutableSHA256(std::move(agentExecutableSHA256)) {}

IntelligenceAgentHandshakeResponse IntelligenceAgentProtocolNegotiator::respond(const IntelligenceAgentHandshakeRequest& request) const {
    IntelligenceAgentHandshakeResponse response;
    // Filled in before the outcome is known, so a refused client also learns which build it is
    // talking to.
    response.agentBuild = m_agentBuild;
    response.agentExecutableSHA256 = m_agentExecutableSHA256;
    // With supported version 3, the range 1 to 3 is accepted as 3, 1 to 2 is incompatibleVersion,
    // and 4 to 3 or 0 to 3 is invalidRequest. Validity is tested first, and exactly one of failure
    // and acceptedVersion gets set.
    const bool valid = request.minimumVersion >= 1 && request.maximumVersion >= request.minimumVersion &&
                       detail::isValidBuildText(request.clientBuild);
    if (!valid)
        response.failure = IntelligenceAgentHandshakeFailure::invalidRequest;
    else if (request.minimumVersion <= m_supportedVersion && m_supportedVersion <= request.maximumVersion)
        response.acceptedVersion = m_supportedVersion;
    else
        response.failure = IntelligenceAgentHandshakeFailure::incompatibleVersion;
    return response;
}

IntelligenceAgentReply dispatchIntelligenceAgentCall(TovrinIntelligenceAgentXPC& exported, IntelligenceAgentOperation operation,
                                                     std::string_view request) {
    switch (operation) {
    case IntelligenceAgentOperation::handshake: return exported.handshake(request);
    case IntelligenceAgentOperation::status: return exported.status(request);
    case IntelligenceAgentOperation::activate: return exported.activate(request);
    case IntelligenceAgentOperation::quiesce: return exported.quiesce(request);
    }
    // Reached only when operation holds a value that is none of the enumerators, for example after
    // an unchecked cast.
    return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
}

// The provider is stored without a check; an empty one makes the one-argument status throw
// std::bad_function_call.
IntelligenceAgentRequestHandler::IntelligenceAgentRequestHandler(std::string agentBuild, std::string agentExecutableSHA256,
                                                                 StatusProvider statusProvider)
    : m_negotiator(IntelligenceAgentProtocol::currentVersion, std::move(agentBuild), std::move(agentExecutableSHA256)),
      m_statusProvider(std::move(statusProvider)) {}

IntelligenceAgentReply IntelligenceAgentRequestHandler::handshake(std::string_view request) const {
    auto decoded = m_codec.decode<IntelligenceAgentHandshakeRequest>(request);
    const auto* message = std::get_if<IntelligenceAgentHandshakeRequest>(&decoded);
    if (!message) return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
    return replyFrom(m_codec.encode(m_negotiator.respond(*message)));
}

IntelligenceAgentReply IntelligenceAgentRequestHandler::status(std::string_view request) const {
    // The provider runs before the request is decoded, so it is called even when the reply turns
    // out to be an error.
    return status(request, m_statusProvider());
}

IntelligenceAgentReply IntelligenceAgentRequestHandler::status(std::string_view request, const IntelligenceAgentStatusSnapshot& snapshot) const {
    return answerVersioned<IntelligenceAgentStatusRequest>(m_codec, request, snapshot);
}

IntelligenceAgentReply IntelligenceAgentRequestHandler::control(std::string_view request,
                                                                const IntelligenceAgentStatusSnapshot& resultingSnapshot) const {
    return answerVersioned<IntelligenceAgentControlRequest>(m_codec, request, resultingSnapshot);
}

}  // namespace tovrin
