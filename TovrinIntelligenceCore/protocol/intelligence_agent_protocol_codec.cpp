/*
 * Turns the protocol's messages into compact JSON and back, and maps its enumerations to and from
 * their wire names. The encode overloads build a JSON object and pass it to finish, which
 * serialises it and applies the size bound. The decode specialisations hand a reader to
 * decodeWith, which checks size and syntax first and turns a throw from the reader into
 * malformedMessage, so no Malformed leaves this code. The name tables serve both directions, which
 * keeps written and accepted strings in step. Ranges of versions, counts and hashes are not
 * checked while decoding; isValid and the negotiator apply those rules.
 */
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <utility>

namespace tovrin {

namespace {

using Json = nlohmann::json;

// Thrown by the member readers to abandon a message from any depth; decodeWith catches it, so
// readers must run inside that call.
struct Malformed {};

// These strings are the wire form of the state member: changing one makes peers that use the old
// spelling reject the snapshot as malformed.
constexpr std::array<std::pair<IntelligenceAgentRunState, const char*>, 5> kRunStates{{
    {IntelligenceAgentRunState::idle, "idle"},
    {IntelligenceAgentRunState::running, "running"},
    {IntelligenceAgentRunState::deferred, "deferred"},
    {IntelligenceAgentRunState::paused, "paused"},
    {IntelligenceAgentRunState::unavailable, "unavailable"},
}};

// Used for encoding and decoding the failure member, so a new failure case needs a row here before
// it can make the round trip.
constexpr std::array<std::pair<IntelligenceAgentHandshakeFailure, const char*>, 2> kFailures{{
    {IntelligenceAgentHandshakeFailure::incompatibleVersion, "incompatibleVersion"},
    {IntelligenceAgentHandshakeFailure::invalidRequest, "invalidRequest"},
}};

// Serves the name lookups only; the op byte is converted separately by
// intelligenceAgentOperationFromByte.
constexpr std::array<std::pair<IntelligenceAgentOperation, const char*>, 4> kOperations{{
    {IntelligenceAgentOperation::handshake, "handshake"},
    {IntelligenceAgentOperation::status, "status"},
    {IntelligenceAgentOperation::activate, "activate"},
    {IntelligenceAgentOperation::quiesce, "quiesce"},
}};

// Linear search by value. The result points to a string literal, so callers may keep it without
// owning it.
template <typename E, std::size_t N>
const char* nameOf(E value, const std::array<std::pair<E, const char*>, N>& names) {
    for (const auto& [v, raw] : names)
        if (v == value) return raw;
    // Reached for a value without a row. No table holds this text, so fromName gives none for it.
    return "unknown";
}

// The match is exact and case-sensitive: "paused" gives the paused state, "Paused" gives none.
template <typename E, std::size_t N>
std::optional<E> fromName(std::string_view raw, const std::array<std::pair<E, const char*>, N>& names) {
    for (const auto& [v, r] : names)
        if (raw == r) return v;
    return std::nullopt;
}

// A member that is missing or null counts as absent.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    // Treating null like a missing key lets a peer write either form for an optional member; the
    // required readers reject both.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Absent gives none, but a present value of the wrong type throws. Floating-point numbers count as
// wrong, so 3 is read and 3.0 is malformed.
std::optional<std::int64_t> optionalInt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    // The unsigned case must come first, because the library also reports unsigned values as
    // integers. Without the bound, 9223372036854775808, one above the int64 maximum, would turn
    // negative in the conversion.
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Malformed{};
        return static_cast<std::int64_t>(u);
    }
    // Non-negative literals were handled above, so what arrives here from parsed text is a
    // negative integer that fits int64.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    throw Malformed{};
}

std::int64_t requiredInt(const Json& object, const char* key) {
    if (auto v = optionalInt(object, key)) return *v;
    throw Malformed{};
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Malformed{};
    return value->get<std::string>();
}

std::string requiredString(const Json& object, const char* key) {
    if (auto v = optionalString(object, key)) return *v;
    throw Malformed{};
}

IntelligenceAgentProtocolCodec::Encoded finish(const Json& object) {
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
    // throw. Indent -1 keeps the output on one line, and valid non-ASCII text is written as it is
    // rather than escaped.
    std::string bytes = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Measured on the finished bytes, since quoting, escapes and replacements change the length:
    // 65536 bytes pass, 65537 do not.
    if (bytes.size() > IntelligenceAgentProtocol::maximumMessageBytes) return IntelligenceAgentProtocolError::oversizedMessage;
    return bytes;
}

// Parses one JSON object within the bound and hands it to the member reader.
template <typename Message, typename Reader>
IntelligenceAgentProtocolCodec::Decoded<Message> decodeWith(std::string_view bytes, Reader read) {
    // Comes before parsing so that an oversized input costs no parsing work and is reported as
    // oversized even if its JSON is also broken.
    if (bytes.size() > IntelligenceAgentProtocol::maximumMessageBytes) return IntelligenceAgentProtocolError::oversizedMessage;
    // With exceptions off, a syntax error or empty input yields a discarded value. That value is
    // not an object, so the next check covers it together with arrays and bare scalars such as 3.
    Json object = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return IntelligenceAgentProtocolError::malformedMessage;
    try {
        return read(object);
    } catch (const Malformed&) {
        return IntelligenceAgentProtocolError::malformedMessage;
    } catch (const nlohmann::json::exception&) {
        // The readers test types before converting, so this is a backstop that keeps library
        // exceptions from reaching callers.
        return IntelligenceAgentProtocolError::malformedMessage;
    }
}

IntelligenceAgentVersionedRequest readVersioned(const Json& object) {
    return IntelligenceAgentVersionedRequest{requiredInt(object, "protocolVersion")};
}

}  // namespace

const char* intelligenceAgentOperationName(IntelligenceAgentOperation operation) { return nameOf(operation, kOperations); }

std::optional<IntelligenceAgentOperation> intelligenceAgentOperationFromName(std::string_view name) {
    return fromName(name, kOperations);
}

// Bytes 0 and 5 give none. The range test relies on the enumerators being contiguous from 1 to 4.
std::optional<IntelligenceAgentOperation> intelligenceAgentOperationFromByte(std::uint8_t byte) {
    if (byte >= 1 && byte <= 4) return static_cast<IntelligenceAgentOperation>(byte);
    return std::nullopt;
}

const char* intelligenceAgentProtocolErrorName(IntelligenceAgentProtocolError error) {
    switch (error) {
    case IntelligenceAgentProtocolError::oversizedMessage: return "oversizedMessage";
    case IntelligenceAgentProtocolError::malformedMessage: return "malformedMessage";
    }
    return "unknown";
}

std::optional<IntelligenceAgentXPCErrorCode> intelligenceAgentXPCErrorCodeFromRaw(std::int64_t raw) {
    // The range is tested on the full 64-bit value before narrowing; otherwise 4294967297 would be
    // cut down to 1 and pass as malformedMessage.
    if (raw >= 1 && raw <= 3) return static_cast<IntelligenceAgentXPCErrorCode>(raw);
    return std::nullopt;
}

IntelligenceAgentErrorValue intelligenceAgentXPCError(IntelligenceAgentXPCErrorCode code) {
    return {kIntelligenceAgentErrorDomain, static_cast<std::int64_t>(code)};
}

const char* intelligenceAgentHandshakeFailureName(IntelligenceAgentHandshakeFailure failure) { return nameOf(failure, kFailures); }
const char* intelligenceAgentRunStateName(IntelligenceAgentRunState state) { return nameOf(state, kRunStates); }
std::optional<IntelligenceAgentRunState> intelligenceAgentRunStateFromName(std::string_view name) { return fromName(name, kRunStates); }

bool IntelligenceAgentStatusSnapshot::isValid() const {
    return protocolVersion > 0 && activeWorkCount >= 0 && queuedWorkCount >= 0;
}

bool IntelligenceAgentIdentity::isValid() const {
    if (!detail::isValidBuildText(build) || executableSHA256.size() != 64) return false;
    // Upper-case digits fail, so two valid hashes can be compared as plain text.
    for (char c : executableSHA256)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The limit counts bytes, not characters: 64 two-byte letters fit exactly, 65 do not.
bool detail::isValidBuildText(std::string_view build) { return !build.empty() && build.size() <= 128; }

// ---- encoding ------------------------------------------------------------------

IntelligenceAgentProtocolCodec::Encoded IntelligenceAgentProtocolCodec::encode(const IntelligenceAgentHandshakeRequest& m) const {
    return finish(Json{{"minimumVersion", m.minimumVersion}, {"maximumVersion", m.maximumVersion}, {"clientBuild", m.clientBuild}});
}

IntelligenceAgentProtocolCodec::Encoded IntelligenceAgentProtocolCodec::encode(const IntelligenceAgentHandshakeResponse& m) const {
    Json object{{"agentBuild", m.agentBuild}, {"agentExecutableSHA256", m.agentExecutableSHA256}};
    // An unset optional is left out rather than written as null; the decoder reads both as absent.
    if (m.acceptedVersion) object["acceptedVersion"] = *m.acceptedVersion;
    if (m.failure) object["failure"] = intelligenceAgentHandshakeFailureName(*m.failure);
    return finish(object);
}

// Status and control requests both bind to this overload through their base type, so they encode
// to identical bytes, such as {"protocolVersion":3}. The operation has to travel outside the body.
IntelligenceAgentProtocolCodec::Encoded IntelligenceAgentProtocolCodec::encode(const IntelligenceAgentVersionedRequest& m) const {
    return finish(Json{{"protocolVersion", m.protocolVersion}});
}

// Writes the snapshot as given. The request handler tests isValid before it calls this.
IntelligenceAgentProtocolCodec::Encoded IntelligenceAgentProtocolCodec::encode(const IntelligenceAgentStatusSnapshot& m) const {
    return finish(Json{{"protocolVersion", m.protocolVersion},
                       {"state", intelligenceAgentRunStateName(m.state)},
                       {"activeWorkCount", m.activeWorkCount},
                       {"queuedWorkCount", m.queuedWorkCount}});
}

IntelligenceAgentProtocolCodec::Encoded IntelligenceAgentProtocolCodec::encode(const IntelligenceAgentIdentity& m) const {
    return finish(Json{{"build", m.build}, {"executableSHA256", m.executableSHA256}});
}

// ---- decoding ------------------------------------------------------------------

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentHandshakeRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentHandshakeRequest>(std::string_view bytes) const {
    // Only presence and type are settled here; a minimum above the maximum still decodes and is
    // answered by the negotiator as invalidRequest.
    return decodeWith<IntelligenceAgentHandshakeRequest>(bytes, [](const Json& o) {
        return IntelligenceAgentHandshakeRequest{requiredInt(o, "minimumVersion"), requiredInt(o, "maximumVersion"),
                                                 requiredString(o, "clientBuild")};
    });
}

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentHandshakeResponse>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentHandshakeResponse>(std::string_view bytes) const {
    return decodeWith<IntelligenceAgentHandshakeResponse>(bytes, [](const Json& o) {
        IntelligenceAgentHandshakeResponse r;
        r.acceptedVersion = optionalInt(o, "acceptedVersion");
        if (auto failure = optionalString(o, "failure")) {
            r.failure = fromName(*failure, kFailures);
            // An absent failure is fine, but a name outside the table rejects the whole message
            // instead of being dropped, which would make a failure look like none.
            if (!r.failure) throw Malformed{};
        }
        r.agentBuild = requiredString(o, "agentBuild");
        r.agentExecutableSHA256 = requiredString(o, "agentExecutableSHA256");
        return r;
    });
}

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentStatusRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentStatusRequest>(std::string_view bytes) const {
    return decodeWith<IntelligenceAgentStatusRequest>(bytes, [](const Json& o) { return IntelligenceAgentStatusRequest{readVersioned(o)}; });
}

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentControlRequest>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentControlRequest>(std::string_view bytes) const {
    return decodeWith<IntelligenceAgentControlRequest>(bytes, [](const Json& o) { return IntelligenceAgentControlRequest{readVersioned(o)}; });
}

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentStatusSnapshot>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentStatusSnapshot>(std::string_view bytes) const {
    // A count of -1 decodes successfully, so the receiver has to call isValid and compare the
    // version itself.
    return decodeWith<IntelligenceAgentStatusSnapshot>(bytes, [](const Json& o) {
        IntelligenceAgentStatusSnapshot s;
        s.protocolVersion = requiredInt(o, "protocolVersion");
        auto state = fromName(requiredString(o, "state"), kRunStates);
        if (!state) throw Malformed{};
        s.state = *state;
        s.activeWorkCount = requiredInt(o, "activeWorkCount");
        s.queuedWorkCount = requiredInt(o, "queuedWorkCount");
        return s;
    });
}

template <>
IntelligenceAgentProtocolCodec::Decoded<IntelligenceAgentIdentity>
IntelligenceAgentProtocolCodec::decode<IntelligenceAgentIdentity>(std::string_view bytes) const {
    return decodeWith<IntelligenceAgentIdentity>(bytes, [](const Json& o) {
        return IntelligenceAgentIdentity{requiredString(o, "build"), requiredString(o, "executableSHA256")};
    });
}

}  // namespace tovrin
