#pragma once
// What the application and the background agent agree on: the protocol
// version and size bound, the messages with their JSON keys, the codec, the
// agent's side of the handshake and the request handler that turns one
// request into one reply.
//
//   IntelligenceAgentRequestHandler handler("42", sha256, [] { return currentSnapshot(); });
//   IntelligenceAgentReply reply = handler.handshake(requestBytes);
//   if (reply.isError()) ... reply.errorCode() ...   // 1, 2 or 3
//
//   IntelligenceAgentProtocolCodec codec;
//   auto bytes = codec.encode(IntelligenceAgentStatusRequest{3});   // variant<string, error>
//   auto snapshot = codec.decode<IntelligenceAgentStatusSnapshot>(replyBytes);
//
// Every type here is an immutable value, safe to share between threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tovrin {

namespace IntelligenceAgentProtocol {
inline constexpr std::int64_t currentVersion = 3;
// Largest encoded message written or read; exactly this many bytes passes.
inline constexpr std::size_t maximumMessageBytes = 65536;
}  // namespace IntelligenceAgentProtocol

// The four calls of the remote interface; the values are the request's op byte on the wire.
enum class IntelligenceAgentOperation : std::uint8_t { handshake = 1, status = 2, activate = 3, quiesce = 4 };
const char* intelligenceAgentOperationName(IntelligenceAgentOperation operation);
std::optional<IntelligenceAgentOperation> intelligenceAgentOperationFromName(std::string_view name);
std::optional<IntelligenceAgentOperation> intelligenceAgentOperationFromByte(std::uint8_t byte);

enum class IntelligenceAgentProtocolError { oversizedMessage = 1, malformedMessage };
const char* intelligenceAgentProtocolErrorName(IntelligenceAgentProtocolError error);

// Codes the agent sends back in place of a reply.
enum class IntelligenceAgentXPCErrorCode : std::int32_t { malformedMessage = 1, incompatibleVersion = 2, internalFailure = 3 };

// Domain of the agent's error codes, and the agent's service name.
inline constexpr const char* kIntelligenceAgentErrorDomain = "com.tovrin.mac.intelligence-agent";

// An error as the platform carries it: a domain and an integer code.
struct IntelligenceAgentErrorValue {
    std::string domain;
    std::int64_t code = 0;
    friend bool operator==(const IntelligenceAgentErrorValue&, const IntelligenceAgentErrorValue&) = default;
};

// 1, 2 and 3 map to the cases; anything else is none.
std::optional<IntelligenceAgentXPCErrorCode> intelligenceAgentXPCErrorCodeFromRaw(std::int64_t raw);
// The error the agent replies with: the agent's domain, the raw value as code.
IntelligenceAgentErrorValue intelligenceAgentXPCError(IntelligenceAgentXPCErrorCode code);

// ---- messages --------------------------------------------------------------

enum class IntelligenceAgentHandshakeFailure { incompatibleVersion = 1, invalidRequest };
enum class IntelligenceAgentRunState { idle = 1, running, deferred, paused, unavailable };
const char* intelligenceAgentHandshakeFailureName(IntelligenceAgentHandshakeFailure failure);
const char* intelligenceAgentRunStateName(IntelligenceAgentRunState state);
std::optional<IntelligenceAgentRunState> intelligenceAgentRunStateFromName(std::string_view name);

struct IntelligenceAgentHandshakeRequest {
    std::int64_t minimumVersion = 0;
    std::int64_t maximumVersion = 0;
    std::string clientBuild;
    friend bool operator==(const IntelligenceAgentHandshakeRequest&, const IntelligenceAgentHandshakeRequest&) = default;
};

struct IntelligenceAgentHandshakeResponse {
    std::optional<std::int64_t> acceptedVersion;             // only on success
    std::optional<IntelligenceAgentHandshakeFailure> failure;  // only on failure
    std::string agentBuild;
    std::string agentExecutableSHA256;
    friend bool operator==(const IntelligenceAgentHandshakeResponse&, const IntelligenceAgentHandshakeResponse&) = default;
};

// The status and control requests carry only the negotiated version.
struct IntelligenceAgentVersionedRequest {
    std::int64_t protocolVersion = 0;
    friend bool operator==(const IntelligenceAgentVersionedRequest&, const IntelligenceAgentVersionedRequest&) = default;
};
struct IntelligenceAgentStatusRequest : IntelligenceAgentVersionedRequest {};
struct IntelligenceAgentControlRequest : IntelligenceAgentVersionedRequest {};

struct IntelligenceAgentStatusSnapshot {
    std::int64_t protocolVersion = 0;
    IntelligenceAgentRunState state = IntelligenceAgentRunState::idle;
    std::int64_t activeWorkCount = 0;
    std::int64_t queuedWorkCount = 0;

    // Version above 0 and both counts 0 or more; the version is not compared
    // with the current one (every user does that separately).
    bool isValid() const;
    friend bool operator==(const IntelligenceAgentStatusSnapshot&, const IntelligenceAgentStatusSnapshot&) = default;
};

// One agent build as the client learns it from a handshake.
struct IntelligenceAgentIdentity {
    std::string build;
    std::string executableSHA256;

    // Build of 1 to 128 UTF-8 bytes; hash of exactly 64 lower-case hexadecimal digits.
    bool isValid() const;
    friend bool operator==(const IntelligenceAgentIdentity&, const IntelligenceAgentIdentity&) = default;
};

// ---- codec -----------------------------------------------------------------

// Compact JSON. Decoding rejects input over the bound before parsing, and any
// missing, null or mistyped required member, integer outside int64 or unknown
// enumeration string as malformedMessage. Unknown members are ignored.
// Encoding never fails for a reason other than size: text that is not UTF-8
// is written with U+FFFD in its place.
class IntelligenceAgentProtocolCodec {
public:
    template <typename Message>
    using Decoded = std::variant<Message, IntelligenceAgentProtocolError>;
    using Encoded = std::variant<std::string, IntelligenceAgentProtocolError>;

    Encoded encode(const IntelligenceAgentHandshakeRequest& message) const;
    Encoded encode(const IntelligenceAgentHandshakeResponse& message) const;
    Encoded encode(const IntelligenceAgentVersionedRequest& message) const;
    Encoded encode(const IntelligenceAgentStatusSnapshot& message) const;
    Encoded encode(const IntelligenceAgentIdentity& message) const;

    template <typename Message>
    Decoded<Message> decode(std::string_view bytes) const;
};

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentHandshakeRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentHandshakeRequest>(std::string_view) const;
template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentHandshakeResponse>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentHandshakeResponse>(std::string_view) const;
template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentStatusRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentStatusRequest>(std::string_view) const;
template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentControlRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentControlRequest>(std::string_view) const;
template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentStatusSnapshot>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentStatusSnapshot>(std::string_view) const;
template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentIdentity>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentIdentity>(std::string_view) const;

// ---- agent side --------------------------------------------------------------

// The agent's side of the handshake: it speaks exactly one version.
class IntelligenceAgentProtocolNegotiator {
public:
    IntelligenceAgentProtocolNegotiator(std::int64_t supportedVersion, std::string agentBuild, std::string agentExecutableSHA256);

    // Never fails: an invalid request (minimum below 1, maximum below minimum,
    // build not 1 to 128 UTF-8 bytes) or a range without the supported version
    // is answered inside the response. Build and hash are passed on unchecked.
    IntelligenceAgentHandshakeResponse respond(const IntelligenceAgentHandshakeRequest& request) const;

private:
    std::int64_t m_supportedVersion;
    std::string m_agentBuild;
    std::string m_agentExecutableSHA256;
};

// The outcome of one call: reply bytes, or an error code for the caller.
class IntelligenceAgentReply {
public:
    static IntelligenceAgentReply data(std::string bytes) { return IntelligenceAgentReply(std::move(bytes), 0, false); }
    static IntelligenceAgentReply error(std::uint32_t code) { return IntelligenceAgentReply({}, code, true); }
    static IntelligenceAgentReply error(IntelligenceAgentXPCErrorCode code) { return error(static_cast<std::uint32_t>(code)); }

    bool isError() const { return m_isError; }
    const std::string& bytes() const { return m_bytes; }  // empty for an error
    std::uint32_t errorCode() const { return m_errorCode; }  // 0 for data
    friend bool operator==(const IntelligenceAgentReply&, const IntelligenceAgentReply&) = default;

private:
    IntelligenceAgentReply(std::string bytes, std::uint32_t code, bool isError)
        : m_bytes(std::move(bytes)), m_errorCode(code), m_isError(isError) {}
    std::string m_bytes;
    std::uint32_t m_errorCode = 0;
    bool m_isError = false;
};

// The remote interface the agent exports: each call takes the request bytes
// and gives exactly one reply.
class TovrinIntelligenceAgentXPC {
public:
    virtual ~TovrinIntelligenceAgentXPC() = default;
    virtual IntelligenceAgentReply handshake(std::string_view request) = 0;
    virtual IntelligenceAgentReply status(std::string_view request) = 0;
    virtual IntelligenceAgentReply activate(std::string_view request) = 0;
    virtual IntelligenceAgentReply quiesce(std::string_view request) = 0;
};

// Routes one call to the matching method of an exported interface.
IntelligenceAgentReply dispatchIntelligenceAgentCall(TovrinIntelligenceAgentXPC& exported, IntelligenceAgentOperation operation,
                                                     std::string_view request);

// Turns the bytes of one request into the bytes of its reply or an error
// code. Holds no mutable state; may serve several calls at once.
class IntelligenceAgentRequestHandler {
public:
    using StatusProvider = std::function<IntelligenceAgentStatusSnapshot()>;  // callable from any thread

    IntelligenceAgentRequestHandler(std::string agentBuild, std::string agentExecutableSHA256, StatusProvider statusProvider);

    // Undecodable request or unencodable reply: malformedMessage. Version
    // mismatches are reported inside the response.
    IntelligenceAgentReply handshake(std::string_view request) const;
    // Checks in order: decodable (1), version 3 (2), snapshot valid and of version 3 (3), encodable (1).
    IntelligenceAgentReply status(std::string_view request) const;  // asks the status provider
    IntelligenceAgentReply status(std::string_view request, const IntelligenceAgentStatusSnapshot& snapshot) const;
    // The agent performs the action first and passes the snapshot taken afterwards.
    IntelligenceAgentReply control(std::string_view request, const IntelligenceAgentStatusSnapshot& resultingSnapshot) const;

private:
    IntelligenceAgentProtocolCodec m_codec;
    IntelligenceAgentProtocolNegotiator m_negotiator;
    StatusProvider m_statusProvider;
};

namespace detail {
// Byte length of text in UTF-8 is its size; this is the 1-to-128 rule of builds.
bool isValidBuildText(std::string_view build);
}  // namespace detail

}  // namespace tovrin
