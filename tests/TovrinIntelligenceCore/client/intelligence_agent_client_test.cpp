/*
 * Drives the client and its Unix socket transport against a FakeAgent in the same process, so
 * requests, replies and hang-ups cross a real socket. A typical test queues steps, makes a call,
 * then compares both the result and what the agent recorded. A client shakes hands on its first
 * operation and keeps the answer, so on a new client the first queued step meets the handshake and
 * the next one the operation. A second fixture starts without an agent, to test how the transport
 * waits for a listener.
 */
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include "fake_agent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <thread>

namespace tovrin {
namespace {

using testing::FakeAgent;
using testing::TempDir;
using testing::dataFrame;
using testing::errorFrame;
using testing::kAgentHash;
using Kind = IntelligenceAgentClientError::Kind;
using Clock = std::chrono::steady_clock;
using Op = IntelligenceAgentOperation;
using ClientPtr = std::unique_ptr<IntelligenceAgentClient>;

// Ten upper-case letters and digits. InvalidIdentityOpensNoSocket shows that lower case or nine
// characters are refused.
constexpr const char* kTeam = "AB12CD34EF";
constexpr const char* kAgentId = "com.tovrin.mac.intelligence-agent";

// Takes the members that vary between cases and adds a valid build and hash. An empty argument
// drops the comma too, which gives a well-formed reply that neither accepts a version nor reports
// a failure.
std::string handshakeJson(const std::string& fields) {
    return "{" + fields + (fields.empty() ? "" : ",") + R"("agentBuild":"agent-1","agentExecutableSHA256":")" + kAgentHash + "\"}";
}
const std::string kAccepted = handshakeJson(R"("acceptedVersion":3)");

// Wraps the kind in the failure variant, so both sides of an EXPECT_EQ have the same type.
IntelligenceAgentClientFailure clientFailure(Kind kind) { return IntelligenceAgentClientError::of(kind); }

template <typename T>
IntelligenceAgentClientFailure failureOf(const IntelligenceAgentClientResult<T>& result) {
    // A result that succeeded becomes an errno no system call reports, so a comparison with an
    // expected failure fails with a message instead of std::get throwing.
    if (!std::holds_alternative<IntelligenceAgentClientFailure>(result)) return IntelligenceAgentConnectionError{-12345};
    return std::get<IntelligenceAgentClientFailure>(result);
}

class IntelligenceAgentClientTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path socketPath = temp.path() / "agent.sock";
    // Declared after temp and socketPath because it binds inside that folder. It is also destroyed
    // before them, so its threads are joined before the folder goes.
    FakeAgent agent{socketPath};

    // Path-only, so short timeouts are not spent hashing the test binary. A
    // request that should be answered has the shared deadline.
    ClientPtr makeClient(double timeoutSeconds = test::eventWaitMs() / 1000.0) {
        auto transport = std::make_unique<UnixSocketIntelligenceAgentTransport>(
            socketPath, timeoutSeconds, IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable()));
        auto made = IntelligenceAgentClient::create("client-7", kTeam, kAgentId, std::move(transport));
        // std::get throws if create refused the identity, so a broken fixture ends the test here
        // rather than at a later null pointer.
        return std::move(std::get<ClientPtr>(made));
    }
};

TEST_F(IntelligenceAgentClientTest, ShakesHandsOnceThenCallsEachOperation) {
    auto client = makeClient();
    // Differs from the agent's default in state and both counts, so a match below shows that the
    // values came over the socket.
    agent.snapshot = {3, IntelligenceAgentRunState::deferred, 4, 9};
    auto status = client->status();
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(status)) << describeIntelligenceAgentClientFailure(failureOf(status));
    EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(status), agent.snapshot);
    EXPECT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->activate()));
    EXPECT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->quiesce()));
    // Both of these are answered from the handshake that status() made. The count of four requests
    // below would be higher if either asked the agent again.
    EXPECT_EQ(std::get<std::string>(client->agentBuild()), "agent-1");
    EXPECT_EQ(std::get<IntelligenceAgentIdentity>(client->agentIdentity()), (IntelligenceAgentIdentity{"agent-1", kAgentHash}));

    auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 4u);  // one connection per request, one handshake in all
    EXPECT_EQ(agent.connections(), 4);
    // Literal numbers rather than the enum, so renumbering an operation on both sides at once
    // would still be noticed here.
    EXPECT_EQ(requests[0].op, 1);
    // Compared as parsed JSON, so the order of the members does not matter.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"minimumVersion", 3}, {"maximumVersion", 3}, {"clientBuild", "client-7"}}));
    EXPECT_EQ(requests[1].op, 2);
    EXPECT_EQ(requests[2].op, 3);
    EXPECT_EQ(requests[3].op, 4);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(nlohmann::json::parse(requests[i].body), (nlohmann::json{{"protocolVersion", 3}}));
}

TEST_F(IntelligenceAgentClientTest, ConcurrentCallersAllGetTheirReply) {
    auto client = makeClient(10);
    std::vector<std::thread> callers;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            if (std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->status())) ++succeeded;
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(succeeded.load(), 8);
    EXPECT_EQ(agent.count(Op::status), 8);
    // Callers that started before any handshake finished may each have shaken hands; later ones do not.
    const int handshakes = agent.count(Op::handshake);
    EXPECT_GE(handshakes, 1);
    EXPECT_LE(handshakes, 8);
    // The callers are joined, so a handshake is stored by now. The equal count on the next line
    // shows that this call used it.
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->status()));
    EXPECT_EQ(agent.count(Op::handshake), handshakes);
}

TEST_F(IntelligenceAgentClientTest, TimeoutHasAFloorOfOneTenth) {
    struct Case {
        double given, used;
    };
    // NAN compares false with any number, so a simple less-than test would let it through. It has
    // to end up at 0.1 like the values below the floor.
    const Case cases[] = {{0, 0.1}, {-1, 0.1}, {0.05, 0.1}, {NAN, 0.1}, {0.1, 0.1}, {2, 2}};
    for (const auto& c : cases) {
        // Only the stored timeout is read and no request is made, so the peer path need not exist.
        UnixSocketIntelligenceAgentTransport transport(socketPath, c.given, IntelligencePeerRequirement::adHocDevelopment("/x"));
        EXPECT_DOUBLE_EQ(transport.requestTimeoutSeconds(), c.used) << c.given;
    }
    // And the floor holds on the wire: a zero timeout still waits about 0.1 s.
    agent.script({{.silent = true}});
    // The first call of a new client is its handshake, so the silent step holds that request and
    // the status request is not sent.
    auto client = makeClient(0);
    auto start = Clock::now();
    EXPECT_EQ(failureOf(client->status()), clientFailure(Kind::timedOut));
    auto waited = Clock::now() - start;
    // The lower bound is the floor itself. The upper one only has to tell a short wait from a long
    // one on a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

TEST_F(IntelligenceAgentClientTest, SilentStatusTimesOutButKeepsTheHandshake) {
    // One step for the handshake and one for the status request. The script is then empty, so the
    // second status() below is answered by the real handler.
    agent.script({{.frame = dataFrame(kAccepted)}, {.silent = true}});
    auto client = makeClient(0.5);
    auto start = Clock::now();
    EXPECT_EQ(failureOf(client->status()), clientFailure(Kind::timedOut));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    // The next call does not shake hands again.
    EXPECT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->status()));
    // Two handshakes here would mean that the timeout threw away what the first one learned. The
    // unanswered status request is in the count below, since the agent records a request before it
    // holds.
    EXPECT_EQ(agent.count(Op::handshake), 1);
    EXPECT_EQ(agent.count(Op::status), 2);
}

TEST_F(IntelligenceAgentClientTest, LateReplyIsIgnored) {
    // The late frame is valid and says 99 queued, while the agent's own snapshot says 2, so the
    // two replies cannot be mistaken for each other. It is written only after the client has
    // closed that connection, and the next request opens a new one.
    agent.script({{.frame = dataFrame(kAccepted)},
                  {.frame = dataFrame(R"({"protocolVersion":3,"state":"paused","activeWorkCount":0,"queuedWorkCount":99})"), .late = true}});
    auto client = makeClient(0.5);
    EXPECT_EQ(failureOf(client->status()), clientFailure(Kind::timedOut));
    auto next = client->status();
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(next));
    EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(next), agent.snapshot);  // not the late one
}

TEST_F(IntelligenceAgentClientTest, FailedHandshakesAreRetriedByTheNextOperation) {
    std::string upperHash = kAgentHash;
    // Still 64 hex digits, so the letter case is the only thing wrong with its form.
    upperHash[0] = 'A';
    struct Case {
        const char* name;
        std::string frame;
        IntelligenceAgentClientFailure failure;
    };
    // The client offers exactly version 3, so accepting 2 is as much a mismatch as accepting
    // nothing. A reply that both accepts and fails counts as a failure, whatever reason it names.
    const Case cases[] = {
        {"failure reported", dataFrame(handshakeJson(R"("failure":"incompatibleVersion")")), clientFailure(Kind::incompatibleVersion)},
        {"accepts version 2", dataFrame(handshakeJson(R"("acceptedVersion":2)")), clientFailure(Kind::incompatibleVersion)},
        {"accepts nothing", dataFrame(handshakeJson("")), clientFailure(Kind::incompatibleVersion)},
        {"both accepted and failure", dataFrame(handshakeJson(R"("acceptedVersion":3,"failure":"invalidRequest")")),
         clientFailure(Kind::incompatibleVersion)},
        {"upper-case hash", dataFrame(R"({"acceptedVersion":3,"agentBuild":"agent-1","agentExecutableSHA256":")" + upperHash + "\"}"),
         clientFailure(Kind::incompatibleVersion)},
        {"empty build", dataFrame(R"({"acceptedVersion":3,"agentBuild":"","agentExecutableSHA256":")" + std::string(kAgentHash) + "\"}"),
         clientFailure(Kind::incompatibleVersion)},
        {"undecodable", dataFrame(R"({"acceptedVersion":3})"), IntelligenceAgentProtocolError::malformedMessage},
        {"agent error code", errorFrame(1), IntelligenceAgentClientError::remoteFailure(1)},
        {"hang-up", "", IntelligenceAgentConnectionError{ECONNRESET}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty frame in the table stands for a hang-up after the request was read.
        FakeAgent::Step step{.frame = c.frame, .hangUp = c.frame.empty()};
        agent.script({step});
        // A new client each round, because a handshake stored by an earlier round would keep this
        // one from being sent.
        auto client = makeClient();
        // The agent is shared by the rounds and its records add up, so only the difference counts:
        // the failed handshake and the one that succeeded.
        const int before = agent.count(Op::handshake);
        EXPECT_EQ(failureOf(client->agentBuild()), c.failure);
        // Nothing was stored: the next operation shakes hands again and succeeds.
        auto retried = client->agentIdentity();
        ASSERT_TRUE(std::holds_alternative<IntelligenceAgentIdentity>(retried));
        EXPECT_EQ(agent.count(Op::handshake), before + 2);
    }
}

TEST_F(IntelligenceAgentClientTest, RepliesThatFailTheirChecks) {
    struct Case {
        const char* name;
        std::string frame;
        IntelligenceAgentClientFailure failure;
    };
    // version and queued go in as bare numbers and state as a string: "3", "idle" and "-1" give a
    // snapshot that parses but has a queued count of -1.
    auto snapshotJson = [](const char* version, const char* state, const char* queued) {
        return std::string(R"({"protocolVersion":)") + version + R"(,"state":")" + state + R"(","activeWorkCount":0,"queuedWorkCount":)" +
               queued + "}";
    };
    // Only a header: status byte 0 and a length of 65537 with no body behind it. The refusal has
    // to come from the declared length, as a client that tried to read the body would see the
    // connection end instead.
    std::string oversized;
    oversized.push_back(0);
    detail::appendBigEndian32(oversized, 65537);
    // Two bytes are declared and two are sent, so the frame itself is complete and only the size
    // of an error's body is wrong.
    std::string wrongErrorLength;
    wrongErrorLength.push_back(1);
    detail::appendBigEndian32(wrongErrorLength, 2);
    wrongErrorLength += "xx";
    // The literals with zero bytes need an explicit length, or the string would stop at the first
    // zero. The truncated reply declares 0x10, that is 16 bytes, sends two and closes, so it is a
    // connection error and not a bad message.
    const Case cases[] = {
        {"agent code 2 is not a version failure", errorFrame(2), IntelligenceAgentClientError::remoteFailure(2)},
        {"agent code 3", errorFrame(3), IntelligenceAgentClientError::remoteFailure(3)},
        {"unknown agent code", errorFrame(77), IntelligenceAgentClientError::remoteFailure(77)},
        {"snapshot of version 2", dataFrame(snapshotJson("2", "idle", "0")), clientFailure(Kind::invalidResponse)},
        {"negative queued count", dataFrame(snapshotJson("3", "idle", "-1")), clientFailure(Kind::invalidResponse)},
        {"unknown run state", dataFrame(snapshotJson("3", "asleep", "0")), IntelligenceAgentProtocolError::malformedMessage},
        {"declares more than the bound", oversized, IntelligenceAgentProtocolError::oversizedMessage},
        {"unknown status byte", std::string("\x07\0\0\0\0", 5), clientFailure(Kind::invalidResponse)},
        {"error of the wrong length", wrongErrorLength, clientFailure(Kind::invalidResponse)},
        {"truncated reply", std::string("\0\0\0\0\x10{}", 7), IntelligenceAgentConnectionError{ECONNRESET}},
    };
    auto client = makeClient();
    // Shakes hands before a step is queued, so each frame below answers a status request.
    ASSERT_TRUE(std::holds_alternative<std::string>(client->agentBuild()));
    for (const auto& c : cases) {
        agent.script({{.frame = c.frame}});
        EXPECT_EQ(failureOf(client->status()), c.failure) << c.name;
    }
    // None of the bad replies made the client drop its handshake.
    EXPECT_EQ(agent.count(Op::handshake), 1);
}

TEST_F(IntelligenceAgentClientTest, AConnectionRefusedBeforeItsRequestIsTriedAgainButAHangUpAfterItIsNot) {
    // An agent with no room closes the connection unread: nothing was asked,
    // so the client asks again and is answered.
    agent.script({{.refuse = true}, {.refuse = true}, {.frame = dataFrame(kAccepted)}, {.refuse = true}});
    auto client = makeClient();
    // Two connections are refused and the third carries the handshake. The fourth, for status, is
    // refused, and the fifth finds the script empty and gets the real handler.
    auto status = client->status();
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(status)) << describeIntelligenceAgentClientFailure(failureOf(status));
    EXPECT_EQ(agent.refused(), 3);
    // A refused connection leaves no record, so one of each shows that a retry did not make the
    // agent see a request twice.
    EXPECT_EQ(agent.count(Op::handshake), 1);
    EXPECT_EQ(agent.count(Op::status), 1);

    // An agent that read the request and hung up may have acted on it: never sent twice.
    agent.script({{.hangUp = true}});
    // The handshake is already stored, so the hang-up meets the activate request itself.
    EXPECT_EQ(failureOf(client->activate()), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNRESET}));
    EXPECT_EQ(agent.count(Op::activate), 1);

    // A refusal that outlasts the retry window is the request's failure.
    std::vector<FakeAgent::Step> refusals(100, FakeAgent::Step{.refuse = true});
    agent.script(refusals);
    UnixSocketIntelligenceAgentTransport::Options options;
    options.refusedRetryWindow = std::chrono::milliseconds(100);
    UnixSocketIntelligenceAgentTransport transport(socketPath, test::eventWaitMs() / 1000.0,
                                                   IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable()), options);
    const int before = agent.refused();
    // Asked of the transport directly, so no handshake uses up refusals.
    EXPECT_EQ(failureOf(transport.request(Op::status, R"({"protocolVersion":3})")),
              IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNRESET}));
    // At least two shows that it retried. Fewer than 100 shows that the window ended the retries,
    // since once the steps ran out the handler would have answered and the request succeeded.
    EXPECT_GE(agent.refused() - before, 2);
    EXPECT_LT(agent.refused() - before, 100);
}

TEST_F(IntelligenceAgentClientTest, InvalidateDuringARequestEndsItWithTheConnectionError) {
    // The handshake is answered, so the request being held when invalidate() comes is the status
    // request.
    agent.script({{.frame = dataFrame(kAccepted)}, {.silent = true}});
    auto client = makeClient(10);
    std::thread invalidator([&] {
        // The status request has reached the agent, so it is in flight.
        EXPECT_TRUE(agent.waitForSilentHolds(1));
        client->invalidate();
    });
    auto start = Clock::now();
    auto result = client->status();
    // Joined before anything is checked, because leaving the test with a joinable thread would end
    // the process.
    invalidator.join();
    EXPECT_EQ(failureOf(result), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNABORTED}));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // well before the 10 s deadline
}

TEST_F(IntelligenceAgentClientTest, AfterInvalidateTheCachedBuildIsGone) {
    auto client = makeClient();
    ASSERT_EQ(std::get<std::string>(client->agentBuild()), "agent-1");
    client->invalidate();
    const int connections = agent.connections();
    // The build was known a moment ago, yet the call fails: invalidation clears the stored
    // handshake as well as closing the transport.
    EXPECT_EQ(failureOf(client->agentBuild()), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNABORTED}));
    EXPECT_EQ(failureOf(client->status()), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNABORTED}));
    EXPECT_EQ(agent.connections(), connections);  // the closed transport opens nothing
}

TEST_F(IntelligenceAgentClientTest, InvalidIdentityOpensNoSocket) {
    using E = IntelligenceCodeSigningIdentityError;
    struct Case {
        const char *team, *agentId;
        E error;
    };
    // Each row breaks one rule: lower-case letters in the team, nine characters instead of ten,
    // and an empty part between two dots.
    const Case cases[] = {{"ab12cd34ef", kAgentId, E::invalidTeamIdentifier},
                          {"AB12CD34E", kAgentId, E::invalidTeamIdentifier},
                          {kTeam, "com..tovrin", E::invalidBundleIdentifier}};
    for (const auto& c : cases) {
        auto transport = std::make_unique<UnixSocketIntelligenceAgentTransport>(socketPath, 1.0,
                                                                                IntelligencePeerRequirement::adHocDevelopment("/x"));
        // Both forms of create have to refuse: the one handed a transport, and the one that makes
        // its own. Other arguments stay valid, so the error can only come from the team or the
        // agent identifier.
        EXPECT_EQ(std::get<E>(IntelligenceAgentClient::create("c", c.team, c.agentId, std::move(transport))), c.error);
        EXPECT_EQ(std::get<E>(IntelligenceAgentClient::create("c", c.team, c.agentId, kAgentId, 1.0,
                                                              IntelligencePeerRequirement::adHocDevelopment("/x"))),
                  c.error);
    }
    EXPECT_EQ(agent.connections(), 0);
}

TEST_F(IntelligenceAgentClientTest, RequirementNamesTheAgent) {
    auto client = makeClient();
    EXPECT_EQ(client->agentRequirement(),
              "anchor apple generic and identifier \"com.tovrin.mac.intelligence-agent\" and certificate leaf[subject.OU] = \"AB12CD34EF\"");
}

TEST(IntelligenceAgentClientSocketPathTest, ProductionPathAndItsAbsence) {
    TempDir temp;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned. From here on saved
    // only tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
    EXPECT_EQ(UnixSocketIntelligenceAgentTransport::defaultSocketPath(kAgentId),
              temp.path() / "tovrin" / "com.tovrin.mac.intelligence-agent.sock");
    // No agent there yet: a connection error, not a hang.
    auto present = IntelligenceAgentClient::create("c", kTeam, kAgentId, kAgentId, 1.0, IntelligencePeerRequirement::adHocDevelopment("/x"));
    EXPECT_EQ(failureOf(std::get<ClientPtr>(present)->status()), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ENOENT}));

    ::unsetenv("XDG_RUNTIME_DIR");
    // With no runtime folder there is no path at all. The client is still created, and its first
    // request fails with the same ENOENT as a missing socket.
    EXPECT_EQ(UnixSocketIntelligenceAgentTransport::defaultSocketPath(kAgentId), std::nullopt);
    auto absent = IntelligenceAgentClient::create("c", kTeam, kAgentId, kAgentId, 1.0, IntelligencePeerRequirement::adHocDevelopment("/x"));
    EXPECT_EQ(failureOf(std::get<ClientPtr>(absent)->status()), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ENOENT}));
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

// The connect that waits for an agent that is starting.
class WaitingTransportTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path socketPath = temp.path() / "starting.sock";
    // Null until a test starts it, so at first there is no socket file. It is declared after temp
    // so that it is destroyed first.
    std::unique_ptr<FakeAgent> agent;
    // Counts how often the transport reported that nothing listens. Tests read it once the request
    // has returned.
    int told = 0;

    // Goes straight to the transport, so connecting is tested without the client's own handling of
    // the handshake.
    IntelligenceAgentClientResult<std::string> handshake(UnixSocketIntelligenceAgentTransport& transport) {
        return transport.request(Op::handshake, R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"c"})");
    }
    UnixSocketIntelligenceAgentTransport::Options options(bool waits, std::function<void()> whenNothingListens = {}) {
        UnixSocketIntelligenceAgentTransport::Options o;
        o.waitsForListener = waits;
        // The count goes up before start runs, and start may be empty. The callback captures the
        // fixture, which outlives the transports made in a test.
        o.whenNothingListens = [this, start = std::move(whenNothingListens)] {
            ++told;
            if (start) start();
        };
        return o;
    }
    std::unique_ptr<UnixSocketIntelligenceAgentTransport> transport(double timeoutSeconds, UnixSocketIntelligenceAgentTransport::Options o) {
        return std::make_unique<UnixSocketIntelligenceAgentTransport>(
            socketPath, timeoutSeconds, IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable()), std::move(o));
    }
};

TEST_F(WaitingTransportTest, WithoutWaitingNothingListeningFailsAtOnce) {
    auto t = transport(30.0, options(false));
    const auto started = Clock::now();
    EXPECT_EQ(failureOf(handshake(*t)), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ENOENT}));
    // Far below the 30 s timeout, so the failure cannot be a wait that ran out.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(told, 1);
}

TEST_F(WaitingTransportTest, AStartingAgentIsReachedWithinTheRequestTime) {
    // No socket yet: the agent is "started" on being told nothing listens.
    auto t = transport(test::eventWaitMs() / 1000.0, options(true, [this] { agent = std::make_unique<FakeAgent>(socketPath); }));
    // The callback returns with the agent already listening, because its constructor binds and
    // listens before it returns, so a later try gets through.
    auto reply = handshake(*t);
    EXPECT_TRUE(std::holds_alternative<std::string>(reply)) << describeIntelligenceAgentClientFailure(failureOf(reply));
    EXPECT_EQ(told, 1);

    // A socket left by an agent that is gone refuses; a new agent takes its place.
    agent.reset();
    {
        // Bound but never put to listen, then closed at the end of the block. The file stays on
        // disk, so connecting is refused (ECONNREFUSED) instead of finding nothing (ENOENT), and
        // the transport has to wait in this case too.
        detail::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        socklen_t length = 0;
        ASSERT_EQ(detail::socketAddress(socketPath, address, length), 0);
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    told = 0;
    auto again = transport(test::eventWaitMs() / 1000.0, options(true, [this] {
        // bind fails with EADDRINUSE while the old file exists, so it has to go before the new
        // agent can take the path.
        std::filesystem::remove(socketPath);
        agent = std::make_unique<FakeAgent>(socketPath);
    }));
    reply = handshake(*again);
    EXPECT_TRUE(std::holds_alternative<std::string>(reply)) << describeIntelligenceAgentClientFailure(failureOf(reply));
    EXPECT_EQ(told, 1);
}

TEST_F(WaitingTransportTest, TheWaitEndsWithTheRequestTimeOrTheInvalidation) {
    auto t = transport(0.3, options(true));
    // Nothing ever starts here. Because the transport was waiting, the result is a timeout and not
    // the ENOENT of the test without waiting.
    EXPECT_EQ(failureOf(handshake(*t)), clientFailure(Kind::timedOut));
    EXPECT_EQ(told, 1);  // once per request, however many tries

    std::thread invalidating;
    std::unique_ptr<UnixSocketIntelligenceAgentTransport> cancelled;
    // The callback runs inside the request, so the invalidation comes from a thread of its own
    // while the request is still waiting. cancelled is declared beforehand because the callback
    // refers to it.
    cancelled = transport(60.0, options(true, [&] { invalidating = std::thread([&] { cancelled->invalidate(); }); }));
    const auto started = Clock::now();
    EXPECT_EQ(failureOf(handshake(*cancelled)), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ECONNABORTED}));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    // The callback ran before the request returned, so the thread exists by now and has to be
    // joined before the transport it uses is destroyed.
    invalidating.join();

    // What no agent start can mend fails at once: no XDG_RUNTIME_DIR, a folder in place of the socket.
    UnixSocketIntelligenceAgentTransport nowhere(std::nullopt, 60.0, IntelligencePeerRequirement::adHocDevelopment("/x"), options(true));
    EXPECT_EQ(failureOf(handshake(nowhere)), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{ENOENT}));
    // A leftover socket is worth waiting for and a folder is not, so the transport must tell them
    // apart. It reports EACCES at once rather than using up the 60 s.
    std::filesystem::create_directory(socketPath);
    auto folder = transport(60.0, options(true));
    EXPECT_EQ(failureOf(handshake(*folder)), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES}));
}

TEST(IntelligenceAgentClientFailureTest, Descriptions) {
    // A remote failure carries its code in the text, while the other kinds are described by their
    // name alone.
    EXPECT_EQ(describeIntelligenceAgentClientFailure(IntelligenceAgentClientError::remoteFailure(2)), "remoteFailure (code 2)");
    EXPECT_EQ(describeIntelligenceAgentClientFailure(clientFailure(Kind::timedOut)), "timedOut");
    EXPECT_EQ(describeIntelligenceAgentClientFailure(IntelligenceAgentProtocolError::oversizedMessage), "oversizedMessage");
    // Only the number is checked, EACCES being 13 on Linux, so the rest of the wording is free to
    // change.
    EXPECT_NE(describeIntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES}).find("(errno 13)"), std::string::npos);
}

}  // namespace
}  // namespace tovrin
