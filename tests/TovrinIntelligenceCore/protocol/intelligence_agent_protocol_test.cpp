/*
 * Checks the JSON messages exchanged with the intelligence agent from the bottom up: first the
 * codec, then the negotiator that picks a version, then the request handler that turns raw request
 * bytes into a reply. Codec calls return a variant holding either the result or an
 * IntelligenceAgentProtocolError, so a std::get for the wrong alternative throws and fails the
 * test. The handler tests decode reply bytes with the same codec, so a codec change can surface
 * there too. Expectations are built on protocol version 3 and a size bound of 65536 bytes, and
 * changing either means updating the tables below.
 */
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace tovrin {
namespace {

using Json = nlohmann::json;
// 64 lowercase hex digits, the shape that IntelligenceAgentIdentity::isValid accepts.
// ValidityRules derives its bad hashes from this one.
constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A JSON object padded with an ignored member to exactly `size` bytes.
std::string paddedStatusRequest(std::size_t size) {
    std::string prefix = R"({"protocolVersion":3,"pad":")";
    std::string suffix = R"("})";
    // The prefix is 28 bytes and the suffix 2, so a size of 65536 gets 65506 padding characters. A
    // size below 30 would wrap the unsigned subtraction and make the string constructor throw.
    return prefix + std::string(size - prefix.size() - suffix.size(), 'x') + suffix;
}

// With no arguments this gives a snapshot the handler accepts, so a test case can spoil one number
// and leave the others valid. The state stays at running because no case here depends on it.
IntelligenceAgentStatusSnapshot snapshot(std::int64_t version = 3, std::int64_t active = 1, std::int64_t queued = 2) {
    return {version, IntelligenceAgentRunState::running, active, queued};
}

TEST(IntelligenceAgentProtocolCodecTest, DecodeBoundIsCheckedBeforeParsing) {
    IntelligenceAgentProtocolCodec codec;
    // The bound is inclusive: 65536 bytes still decode, and the unknown "pad" member is skipped
    // rather than rejected.
    auto exact = codec.decode<IntelligenceAgentStatusRequest>(paddedStatusRequest(65536));
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusRequest>(exact));
    EXPECT_EQ(std::get<IntelligenceAgentStatusRequest>(exact).protocolVersion, 3);

    // One byte more fails, although the text is otherwise the same well-formed request.
    auto over = codec.decode<IntelligenceAgentStatusRequest>(paddedStatusRequest(65537));
    EXPECT_EQ(std::get<IntelligenceAgentProtocolError>(over), IntelligenceAgentProtocolError::oversizedMessage);
    // Not even JSON: still oversize, since nothing is parsed.
    auto garbage = codec.decode<IntelligenceAgentStatusRequest>(std::string(65537, '{'));
    EXPECT_EQ(std::get<IntelligenceAgentProtocolError>(garbage), IntelligenceAgentProtocolError::oversizedMessage);
}

TEST(IntelligenceAgentProtocolCodecTest, EncodeBoundOnTheWrittenBytes) {
    IntelligenceAgentProtocolCodec codec;
    // Encoding an empty build measures the fixed cost of braces, keys, numbers and quotes, so the
    // test needs no hard-coded length. It also shows that the codec accepts an empty build;
    // refusing one is left to the negotiator.
    const std::string overhead = std::get<std::string>(codec.encode(IntelligenceAgentHandshakeRequest{3, 3, ""}));
    const std::size_t room = 65536 - overhead.size();
    // The letter 'b' needs no JSON escaping, so each one adds exactly one byte and the output
    // lands on the bound. A character that is escaped would take more room than its length in the
    // string.
    auto exact = codec.encode(IntelligenceAgentHandshakeRequest{3, 3, std::string(room, 'b')});
    ASSERT_TRUE(std::holds_alternative<std::string>(exact));
    EXPECT_EQ(std::get<std::string>(exact).size(), 65536u);
    auto over = codec.encode(IntelligenceAgentHandshakeRequest{3, 3, std::string(room + 1, 'b')});
    EXPECT_EQ(std::get<IntelligenceAgentProtocolError>(over), IntelligenceAgentProtocolError::oversizedMessage);
}

TEST(IntelligenceAgentProtocolCodecTest, MessagesRoundTrip) {
    IntelligenceAgentProtocolCodec codec;
    // The accented letter checks that text outside ASCII survives both directions unchanged.
    IntelligenceAgentHandshakeRequest request{1, 5, "build é"};
    EXPECT_EQ(std::get<IntelligenceAgentHandshakeRequest>(
                  codec.decode<IntelligenceAgentHandshakeRequest>(std::get<std::string>(codec.encode(request)))),
              request);
    // One response carries only a version and the other only a failure, so the round trip also
    // proves that an unset optional comes back unset and not as some default.
    IntelligenceAgentHandshakeResponse accepted{3, std::nullopt, "7", kHash};
    IntelligenceAgentHandshakeResponse refused{std::nullopt, IntelligenceAgentHandshakeFailure::invalidRequest, "7", kHash};
    for (const auto& response : {accepted, refused})
        EXPECT_EQ(std::get<IntelligenceAgentHandshakeResponse>(
                      codec.decode<IntelligenceAgentHandshakeResponse>(std::get<std::string>(codec.encode(response)))),
                  response);
    // The states are listed by hand, so a new enumerator is not covered until it is added here.
    for (auto state : {IntelligenceAgentRunState::idle, IntelligenceAgentRunState::running, IntelligenceAgentRunState::deferred,
                       IntelligenceAgentRunState::paused, IntelligenceAgentRunState::unavailable}) {
        IntelligenceAgentStatusSnapshot s{3, state, 4, 5};
        EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(codec.decode<IntelligenceAgentStatusSnapshot>(std::get<std::string>(codec.encode(s)))),
                  s);
    }
    IntelligenceAgentIdentity identity{"9", kHash};
    const std::string identityJson = std::get<std::string>(codec.encode(identity));
    // Comparing parsed objects ignores member order and spacing but still fails on a missing,
    // renamed or additional member. The hash key here is "executableSHA256", while the handshake
    // response uses "agentExecutableSHA256". The extra parentheses keep the commas inside the
    // braces from splitting the macro arguments.
    EXPECT_EQ(Json::parse(identityJson), (Json{{"build", "9"}, {"executableSHA256", kHash}}));
    EXPECT_EQ(std::get<IntelligenceAgentIdentity>(codec.decode<IntelligenceAgentIdentity>(identityJson)), identity);
}

TEST(IntelligenceAgentProtocolCodecTest, OptionalMembersAreLeftOutAndNullMeansAbsent) {
    IntelligenceAgentProtocolCodec codec;
    // The output is inspected as plain JSON because decoding it would hide the difference between
    // a missing member and an explicit null.
    Json refused = Json::parse(std::get<std::string>(
        codec.encode(IntelligenceAgentHandshakeResponse{std::nullopt, IntelligenceAgentHandshakeFailure::incompatibleVersion, "7", kHash})));
    EXPECT_FALSE(refused.contains("acceptedVersion"));
    EXPECT_EQ(refused["failure"], "incompatibleVersion");
    EXPECT_EQ(refused["agentBuild"], "7");
    EXPECT_EQ(refused["agentExecutableSHA256"], kHash);

    // The hash "x" is accepted here: decoding checks that members are present and of the right
    // type, not that their contents make sense. The unknown "extra" member is ignored.
    auto nulls = codec.decode<IntelligenceAgentHandshakeResponse>(
        R"({"acceptedVersion":null,"failure":null,"agentBuild":"7","agentExecutableSHA256":"x","extra":[1]})");
    // This reference points into the variant, so nulls has to stay alive while response is used.
    const auto& response = std::get<IntelligenceAgentHandshakeResponse>(nulls);
    EXPECT_FALSE(response.acceptedVersion.has_value());
    EXPECT_FALSE(response.failure.has_value());
}

TEST(IntelligenceAgentProtocolCodecTest, MalformedInputs) {
    IntelligenceAgentProtocolCodec codec;
    struct Case {
        const char* name;
        std::string json;
    };
    // Broken syntax, a wrong shape, a wrong type and an unknown state all end in the same error.
    // The value 9223372036854775808 is one above the int64 maximum; the JSON library can hold it
    // as unsigned, and a plain conversion to int64 would turn it negative instead of failing. The
    // byte 0xff cannot occur in valid UTF-8.
    const Case snapshots[] = {
        {"unknown state", R"({"protocolVersion":3,"state":"sleeping","activeWorkCount":0,"queuedWorkCount":0})"},
        {"state in another case", R"({"protocolVersion":3,"state":"Idle","activeWorkCount":0,"queuedWorkCount":0})"},
        {"missing count", R"({"protocolVersion":3,"state":"idle","activeWorkCount":0})"},
        {"null count", R"({"protocolVersion":3,"state":"idle","activeWorkCount":0,"queuedWorkCount":null})"},
        {"count as text", R"({"protocolVersion":3,"state":"idle","activeWorkCount":"0","queuedWorkCount":0})"},
        {"count as fraction", R"({"protocolVersion":3,"state":"idle","activeWorkCount":0.5,"queuedWorkCount":0})"},
        {"count as bool", R"({"protocolVersion":3,"state":"idle","activeWorkCount":true,"queuedWorkCount":0})"},
        {"count beyond int64", R"({"protocolVersion":3,"state":"idle","activeWorkCount":9223372036854775808,"queuedWorkCount":0})"},
        {"array", R"([3,"idle",0,0])"},
        {"truncated", R"({"protocolVersion":3,"state":"idle")"},
        {"empty", ""},
        {"invalid UTF-8", "{\"protocolVersion\":3,\"state\":\"id\xff\",\"activeWorkCount\":0,\"queuedWorkCount\":0}"},
    };
    for (const auto& c : snapshots) {
        auto decoded = codec.decode<IntelligenceAgentStatusSnapshot>(c.json);
        // The assertion comes before std::get so that a row that wrongly decodes is reported by
        // name instead of through a bad_variant_access exception. It also ends the test, so later
        // rows do not run.
        ASSERT_TRUE(std::holds_alternative<IntelligenceAgentProtocolError>(decoded)) << c.name;
        EXPECT_EQ(std::get<IntelligenceAgentProtocolError>(decoded), IntelligenceAgentProtocolError::malformedMessage) << c.name;
    }
    // The version and the failure may be absent, but a version that is present must be a number, a
    // failure must be a known name, and the hash is required.
    const Case responses[] = {
        {"unknown failure", R"({"failure":"busy","agentBuild":"7","agentExecutableSHA256":"x"})"},
        {"missing hash", R"({"acceptedVersion":3,"agentBuild":"7"})"},
        {"version as text", R"({"acceptedVersion":"3","agentBuild":"7","agentExecutableSHA256":"x"})"},
    };
    for (const auto& c : responses)
        EXPECT_EQ(std::get<IntelligenceAgentProtocolError>(codec.decode<IntelligenceAgentHandshakeResponse>(c.json)),
                  IntelligenceAgentProtocolError::malformedMessage)
            << c.name;
    // Counterpart of the row beyond int64: the largest value that fits is still accepted, so the
    // range check must not be off by one.
    auto largest = codec.decode<IntelligenceAgentStatusRequest>(R"({"protocolVersion":9223372036854775807})");
    EXPECT_EQ(std::get<IntelligenceAgentStatusRequest>(largest).protocolVersion, INT64_MAX);
}

TEST(IntelligenceAgentProtocolNegotiatorTest, NegotiationTable) {
    // The negotiator speaks exactly one version, 3, and the table varies only what the client
    // sends.
    IntelligenceAgentProtocolNegotiator negotiator(3, "agent-build", kHash);
    // 43 characters of three bytes make 129 bytes, one over the limit of 128. A check that counted
    // characters would see 43 and wrongly accept the build.
    const std::string threeByteChars43 = [] {
        std::string s;
        for (int i = 0; i < 43; ++i) s += "\xe2\x82\xac";  // U+20AC, three bytes each
        return s;
    }();
    // Dropping three bytes removes one whole character, leaving 42 characters in 126 bytes, which
    // is within the limit.
    const std::string threeByteChars42 = threeByteChars43.substr(3);
    struct Case {
        std::int64_t minimum, maximum;
        std::string build;
        std::optional<std::int64_t> accepted;
        std::optional<IntelligenceAgentHandshakeFailure> failure;
    };
    using F = IntelligenceAgentHandshakeFailure;
    // A request is valid when the minimum is at least 1, the maximum is not below the minimum and
    // the build has 1 to 128 bytes. Only then is 3 looked up in the range: 1..5 contains it, while
    // 4..5 is a valid range that misses it and gives incompatibleVersion.
    const Case cases[] = {
        {1, 5, "b", 3, std::nullopt},
        {3, 3, "b", 3, std::nullopt},
        {4, 5, "b", std::nullopt, F::incompatibleVersion},
        {1, 2, "b", std::nullopt, F::incompatibleVersion},
        {0, 3, "b", std::nullopt, F::invalidRequest},
        {-1, 3, "b", std::nullopt, F::invalidRequest},
        {3, 2, "b", std::nullopt, F::invalidRequest},
        {3, 3, std::string(128, 'b'), 3, std::nullopt},
        {3, 3, std::string(129, 'b'), std::nullopt, F::invalidRequest},
        {3, 3, "", std::nullopt, F::invalidRequest},
        {3, 3, threeByteChars42, 3, std::nullopt},
        {3, 3, threeByteChars43, std::nullopt, F::invalidRequest},
        // An invalid request is reported as such even when its range also excludes 3.
        {5, 4, "b", std::nullopt, F::invalidRequest},
    };
    for (const auto& c : cases) {
        auto response = negotiator.respond({c.minimum, c.maximum, c.build});
        // The rows have no names, so the range and the build length identify a failing one.
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " build bytes " + std::to_string(c.build.size()));
        EXPECT_EQ(response.acceptedVersion, c.accepted);
        EXPECT_EQ(response.failure, c.failure);
        // The agent's identity is filled in for refusals too, so a client that is turned away
        // still learns which build answered.
        EXPECT_EQ(response.agentBuild, "agent-build");
        EXPECT_EQ(response.agentExecutableSHA256, kHash);
    }
}

// Only the client's build is checked. An empty agent build and a malformed hash are copied into
// the response as they are, and version 3 is still accepted, so whoever constructs the negotiator
// is responsible for a valid identity.
TEST(IntelligenceAgentProtocolNegotiatorTest, PassesItsOwnIdentityOnUnchecked) {
    IntelligenceAgentProtocolNegotiator negotiator(3, "", "NOT-A-HASH");
    auto response = negotiator.respond({3, 3, "b"});
    EXPECT_EQ(response.acceptedVersion, 3);
    EXPECT_EQ(response.agentBuild, "");
    EXPECT_EQ(response.agentExecutableSHA256, "NOT-A-HASH");
}

// Supplies a handler whose snapshot provider is under the test's control. The lambda captures this
// and uses providerCalls and provided, which are declared before handler so that they are built
// first and destroyed last. GoogleTest creates a new fixture for each test, so the count starts at
// zero.
class IntelligenceAgentRequestHandlerTest : public ::testing::Test {
protected:
    std::atomic<int> providerCalls{0};
    IntelligenceAgentStatusSnapshot provided = snapshot();
    IntelligenceAgentRequestHandler handler{"agent-build", kHash, [this] {
                                                ++providerCalls;
                                                // Returns a copy of the member as it is at the time
                                                // of the call, so a test can change provided between
                                                // two requests.
                                                return provided;
                                            }};
    IntelligenceAgentProtocolCodec codec;
};

TEST_F(IntelligenceAgentRequestHandlerTest, HandshakeRepliesInsideTheResponse) {
    auto accepted = handler.handshake(R"({"minimumVersion":1,"maximumVersion":5,"clientBuild":"c"})");
    ASSERT_FALSE(accepted.isError());
    auto response = std::get<IntelligenceAgentHandshakeResponse>(codec.decode<IntelligenceAgentHandshakeResponse>(accepted.bytes()));
    EXPECT_EQ(response.acceptedVersion, 3);

    // A refused handshake is still an ordinary data reply with the reason in its JSON. Error
    // replies are kept for requests that could not be decoded.
    auto refused = handler.handshake(R"({"minimumVersion":4,"maximumVersion":5,"clientBuild":"c"})");
    ASSERT_FALSE(refused.isError());
    Json json = Json::parse(refused.bytes());
    EXPECT_EQ(json["failure"], "incompatibleVersion");
    EXPECT_FALSE(json.contains("acceptedVersion"));
    EXPECT_EQ(json["agentExecutableSHA256"], kHash);

    const IntelligenceAgentReply malformed = IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::malformedMessage);
    // The missing clientBuild makes this undecodable, unlike an empty one, which would decode and
    // be refused by the negotiator.
    EXPECT_EQ(handler.handshake(R"({"minimumVersion":1,"maximumVersion":5})"), malformed);
    EXPECT_EQ(handler.handshake("not json"), malformed);
    std::string big = R"({"minimumVersion":1,"maximumVersion":5,"clientBuild":"c","pad":")" + std::string(65536, 'x') + "\"}";
    EXPECT_EQ(handler.handshake(big), malformed);  // oversize has no code of its own
}

TEST_F(IntelligenceAgentRequestHandlerTest, OrderOfChecksAndCodes) {
    struct Case {
        const char* name;
        std::string request;
        IntelligenceAgentStatusSnapshot snapshot;
        // The numbers are the raw values checked in ErrorCodesFromRaw: 1 malformedMessage, 2
        // incompatibleVersion, 3 internalFailure.
        std::optional<std::uint32_t> code;  // nullopt: data
    };
    const std::string v3 = R"({"protocolVersion":3})";
    const std::string v2 = R"({"protocolVersion":2})";
    // The checks run in the order decode, request version, snapshot, and the first failure decides
    // the code. The request "{}" with snapshot (0, -1, -1) breaks more than one rule but yields 1.
    // Snapshot version 4 passes isValid on its own, yet yields 3 because it differs from the
    // handler's version.
    const Case cases[] = {
        {"fine", v3, snapshot(), std::nullopt},
        {"zero counts", v3, snapshot(3, 0, 0), std::nullopt},
        {"undecodable beats everything", "{}", snapshot(0, -1, -1), 1},
        {"oversized request", paddedStatusRequest(65537), snapshot(), 1},
        {"request of exactly the bound", paddedStatusRequest(65536), snapshot(), std::nullopt},
        {"request version 2, fine snapshot", v2, snapshot(), 2},
        {"request version 2 beats a bad snapshot", v2, snapshot(0, -1, 0), 2},
        {"negative active count", v3, snapshot(3, -1, 0), 3},
        {"negative queued count", v3, snapshot(3, 0, -1), 3},
        {"snapshot version 0", v3, snapshot(0), 3},
        {"snapshot version 4", v3, snapshot(4), 3},
    };
    for (const auto& c : cases) {
        // Both entry points run through the same table, so a rule changed in only one of them
        // fails here.
        for (bool control : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (control ? " (control)" : " (status)"));
            auto reply = control ? handler.control(c.request, c.snapshot) : handler.status(c.request, c.snapshot);
            // This tests whether a code is present, not whether it is nonzero.
            if (c.code) {
                EXPECT_TRUE(reply.isError());
                EXPECT_EQ(reply.errorCode(), *c.code);
                EXPECT_TRUE(reply.bytes().empty());
            } else {
                ASSERT_FALSE(reply.isError());
                EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(codec.decode<IntelligenceAgentStatusSnapshot>(reply.bytes())), c.snapshot);
            }
        }
    }
}

TEST_F(IntelligenceAgentRequestHandlerTest, StatusWithoutSnapshotAsksTheProvider) {
    auto reply = handler.status(R"({"protocolVersion":3})");
    ASSERT_FALSE(reply.isError());
    EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(codec.decode<IntelligenceAgentStatusSnapshot>(reply.bytes())), provided);
    // One request asks the provider exactly once.
    EXPECT_EQ(providerCalls.load(), 1);
    // A snapshot from the provider goes through the same check as one passed in, so the negative
    // count becomes code 3 instead of being sent.
    provided = snapshot(3, -5, 0);
    EXPECT_EQ(handler.status(R"({"protocolVersion":3})").errorCode(), 3u);
}

TEST(IntelligenceAgentProtocolTest, ValidityRules) {
    struct Case {
        std::string build, hash;
        bool valid;
    };
    const std::string lower(kHash);
    std::string upper = lower;
    // Index 10 holds 'a', so only the letter's case changes and the test shows that uppercase hex
    // is refused.
    upper[10] = 'A';
    std::string beyondF = lower;
    // The letter 'g' is the first one past the hex digits, which catches a range check that is too
    // wide by one.
    beyondF[0] = 'g';
    // A build needs 1 to 128 bytes and a hash exactly 64 lowercase hex digits. The rows try 63 and
    // 65 digits, and then 64 spaces, where the length alone would pass.
    const Case identities[] = {
        {"1", lower, true},
        {std::string(128, 'b'), lower, true},
        {std::string(129, 'b'), lower, false},
        {"", lower, false},
        {"1", lower.substr(1), false},
        {"1", lower + "0", false},
        {"1", upper, false},
        {"1", beyondF, false},
        {"1", std::string(64, ' '), false},
    };
    for (const auto& c : identities) EXPECT_EQ((IntelligenceAgentIdentity{c.build, c.hash}.isValid()), c.valid) << c.build.size() << " " << c.hash;

    // On its own a snapshot needs a version of at least 1 and counts that are not negative; zero
    // counts are fine.
    EXPECT_TRUE(snapshot(1, 0, 0).isValid());
    EXPECT_TRUE(snapshot(99, 0, 0).isValid());  // the version is compared elsewhere
    EXPECT_FALSE(snapshot(0, 0, 0).isValid());
    EXPECT_FALSE(snapshot(3, -1, 0).isValid());
    EXPECT_FALSE(snapshot(3, 0, -1).isValid());
}

TEST(IntelligenceAgentProtocolTest, ErrorCodesFromRaw) {
    // Raw values outside 1 to 3 give an empty optional, so an unknown number is not mistaken for a
    // known code.
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(0), std::nullopt);
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(4), std::nullopt);
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(-1), std::nullopt);
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(1), IntelligenceAgentXPCErrorCode::malformedMessage);
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(2), IntelligenceAgentXPCErrorCode::incompatibleVersion);
    EXPECT_EQ(intelligenceAgentXPCErrorCodeFromRaw(3), IntelligenceAgentXPCErrorCode::internalFailure);
    // The numeric code in the error equals the enumerator's raw value.
    auto error = intelligenceAgentXPCError(IntelligenceAgentXPCErrorCode::internalFailure);
    EXPECT_EQ(error.domain, "com.tovrin.mac.intelligence-agent");
    EXPECT_EQ(error.code, 3);
}

}  // namespace
}  // namespace tovrin
