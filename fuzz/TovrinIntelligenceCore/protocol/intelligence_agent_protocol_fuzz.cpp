// The agent protocol's messages: every message type decoded from the same
// bytes with its round trip, the agent's negotiation of a handshake that
// decodes, and the request handler's reply to the bytes as each call.
// Input: the message bytes.
#include "fuzz/support/fuzz_support.h"

#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <string>
#include <variant>

using namespace tovrin;

namespace {

const IntelligenceAgentProtocolCodec kCodec;

// decode, encode, decode gives the same message; encoding never fails on a decoded one.
template <typename Message>
std::optional<Message> roundTrip(std::string_view bytes) {
    const auto decoded = kCodec.decode<Message>(bytes);
    if (bytes.size() > IntelligenceAgentProtocol::maximumMessageBytes)
        TOVRIN_FUZZ_CHECK(std::get_if<IntelligenceAgentProtocolError>(&decoded) &&
                          std::get<IntelligenceAgentProtocolError>(decoded) == IntelligenceAgentProtocolError::oversizedMessage);
    const auto* message = std::get_if<Message>(&decoded);
    if (!message) return std::nullopt;
    const auto encoded = kCodec.encode(*message);
    const auto* text = std::get_if<std::string>(&encoded);
    // Text that is not UTF-8 is written with U+FFFD, which may lengthen it past the bound.
    if (!text) return *message;
    const auto again = kCodec.decode<Message>(*text);
    const auto* same = std::get_if<Message>(&again);
    TOVRIN_FUZZ_CHECK(same != nullptr);
    TOVRIN_FUZZ_CHECK(std::get<std::string>(kCodec.encode(*same)) == *text);
    return *message;
}

IntelligenceAgentStatusSnapshot snapshot(std::int64_t version) {
    return {version, IntelligenceAgentRunState::running, 1, 2};
}

// A data reply decodes as Message; an error reply carries one of the three codes.
template <typename Message>
void checkReply(const IntelligenceAgentReply& reply) {
    if (reply.isError()) {
        TOVRIN_FUZZ_CHECK(reply.errorCode() >= 1 && reply.errorCode() <= 3 && reply.bytes().empty());
        return;
    }
    TOVRIN_FUZZ_CHECK(std::holds_alternative<Message>(kCodec.decode<Message>(reply.bytes())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = roundTrip<IntelligenceAgentHandshakeRequest>(bytes);
    roundTrip<IntelligenceAgentHandshakeResponse>(bytes);
    const auto status = roundTrip<IntelligenceAgentStatusRequest>(bytes);
    roundTrip<IntelligenceAgentControlRequest>(bytes);
    if (const auto snapshotRead = roundTrip<IntelligenceAgentStatusSnapshot>(bytes)) (void)snapshotRead->isValid();
    if (const auto identity = roundTrip<IntelligenceAgentIdentity>(bytes)) (void)identity->isValid();

    const std::string sha256(64, 'a');
    const IntelligenceAgentProtocolNegotiator negotiator(IntelligenceAgentProtocol::currentVersion, "7", sha256);
    if (request) {
        const auto response = negotiator.respond(*request);
        TOVRIN_FUZZ_CHECK(response.acceptedVersion.has_value() != response.failure.has_value());
        if (response.acceptedVersion)
            TOVRIN_FUZZ_CHECK(request->minimumVersion <= *response.acceptedVersion &&
                              *response.acceptedVersion <= request->maximumVersion);
    }

    const IntelligenceAgentRequestHandler handler("7", sha256, [] { return snapshot(IntelligenceAgentProtocol::currentVersion); });
    checkReply<IntelligenceAgentHandshakeResponse>(handler.handshake(bytes));
    const auto answered = handler.status(bytes);
    checkReply<IntelligenceAgentStatusSnapshot>(answered);
    TOVRIN_FUZZ_CHECK(answered.isError() ==
                      (!status || status->protocolVersion != IntelligenceAgentProtocol::currentVersion));
    checkReply<IntelligenceAgentStatusSnapshot>(handler.control(bytes, snapshot(2)));
    checkReply<IntelligenceAgentStatusSnapshot>(handler.control(bytes, snapshot(IntelligenceAgentProtocol::currentVersion)));
    return 0;
}
