// The single-instance channel: its framing both ways, a later process's
// request answered or refused by the running one, a connection from another
// user dropped unanswered (through the forged peer check), a stale socket
// replaced, a second server refused while the first listens, the claim held
// by one holder at a time, requests received while the instance's main
// thread is busy starting (open acknowledged at once, the rest answered
// once it serves, in arrival order), and a start that fails refusing what
// waits and freeing the claim.
#include "Tovrin/shell/single_instance_channel.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QLocalServer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

namespace tovrin {
namespace {

using Verb = SingleInstanceRequest::Verb;
using Outcome = SingleInstanceReply::Outcome;

TEST(SingleInstanceChannel, RequestsRoundTripAndMalformedOnesAreRefused) {
    const std::vector<SingleInstanceRequest> requests{
        {Verb::open, {}},
        {Verb::openFolders, {"/home/u/My Clips", "/m/a.mov"}},
        {Verb::transcribeOnce, {std::filesystem::path("/m/\xFF\n%.wav")}},
        {Verb::transcribeOnceAction, {"/m/a.wav", "/m/b.m4a"}, true},
        {Verb::transcribeOnceAction, {"/m/a.wav"}, false},
        {Verb::openAction, {"/m/Folder"}},
    };
    for (const auto& request : requests) {
        const std::string line = encodeSingleInstanceRequest(request);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line, whatever the names hold";
        EXPECT_EQ(decodeSingleInstanceRequest(line), request);
    }
    for (const char* line : {
             "", "[]", "{\"version\":2,\"verb\":\"open\",\"paths\":[]}", "{\"verb\":\"open\",\"paths\":[]}",
             "{\"version\":1,\"verb\":\"run\",\"paths\":[]}", "{\"version\":1,\"verb\":\"open\",\"paths\":\"/a\"}",
             "{\"version\":1,\"verb\":\"open\",\"paths\":[\"relative\"]}", "{\"version\":1,\"verb\":\"open\",\"paths\":[7]}",
             // Decoded, "%00" is a NUL byte, which would cut the path to "/m/a".
             "{\"version\":1,\"verb\":\"open\",\"paths\":[\"/m/a%00/etc\"]}",
             "{\"version\":1,\"verb\":\"open\"}", "{not json",
             "{\"version\":1,\"verb\":\"open\",\"paths\":[],\"replaceExisting\":true}",
             "{\"version\":1,\"verb\":\"transcribeOnceAction\",\"paths\":[],\"replaceExisting\":\"yes\"}",
         }) {
        SCOPED_TRACE(line);
        EXPECT_THROW(decodeSingleInstanceRequest(line), json::DecodingError);
    }
    const auto cleaned = decodeSingleInstanceRequest(R"({"version":1,"verb":"open","paths":["/a/./b","/a/b"]})");
    EXPECT_EQ(cleaned.paths, std::vector<std::filesystem::path>{"/a/b"}) << "normalised again on arrival";
}

TEST(SingleInstanceChannel, NoRuntimeFolderMeansNoChannel) {
    EXPECT_FALSE(singleInstanceFolder(nullptr));
    EXPECT_FALSE(singleInstanceFolder("relative/run"));
    test::TempFolder runtime;
    const auto folder = singleInstanceFolder(runtime.path().c_str());
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, runtime.path() / "tovrin");
    struct stat status{};
    ASSERT_EQ(::stat(folder->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

class ChannelTest : public ::testing::Test {
protected:
    // The client blocks, so it runs on a thread while this one serves.
    SingleInstanceReply send(const SingleInstanceRequest& request) {
        auto reply = std::async(std::launch::async, [&] {
            return sendSingleInstanceRequest(m_runtime.path(), request, std::chrono::seconds(10));
        });
        EXPECT_TRUE(test::runEventsUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return reply.get();
    }

    // Sent on a thread; the future is ready once the reply came.
    std::future<SingleInstanceReply> sendLater(const SingleInstanceRequest& request) {
        return std::async(std::launch::async,
                          [this, request] { return sendSingleInstanceRequest(m_runtime.path(), request, std::chrono::seconds(60)); });
    }

    test::TempFolder m_runtime;
};

bool isReady(const std::future<SingleInstanceReply>& reply) {
    return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A socket bound at `path`; listening when asked, else closed at once (what
// a crashed instance leaves).
int bindSocket(const std::string& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    if (listening) {
        ::listen(fd, 4);
        return fd;
    }
    ::close(fd);
    return 0;
}

TEST_F(ChannelTest, TheClaimIsHeldByOneHolderAtATime) {
    using Claim = SingleInstanceClaim;
    const std::string socket = (m_runtime.path() / kSingleInstanceSocketName).string();
    {
        Claim first = Claim::take(m_runtime.path());
        ASSERT_EQ(first.outcome(), Claim::Outcome::claimed) << first.problem();
        struct stat status{};
        ASSERT_EQ(::stat(socket.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0077, 0u) << "only the user may connect";
        // Its own lock, not its socket, keeps a later holder out: also while it is not accepting yet.
        EXPECT_EQ(Claim::take(m_runtime.path()).outcome(), Claim::Outcome::anotherInstance);
        EXPECT_EQ(::stat(socket.c_str(), &status), 0) << "the holder's socket stays";
        Claim moved = std::move(first);
        EXPECT_EQ(first.descriptor(), -1);
        EXPECT_EQ(Claim::take(m_runtime.path()).outcome(), Claim::Outcome::anotherInstance) << "moving keeps the hold";
    }
    EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "letting go removes the socket";

    // A crashed holder's socket is replaced; a live server of a build without the lock is left alone.
    ASSERT_EQ(bindSocket(socket, false), 0);
    EXPECT_EQ(Claim::take(m_runtime.path()).outcome(), Claim::Outcome::claimed);
    const int unlocked = bindSocket(socket, true);
    ASSERT_GE(unlocked, 0);
    EXPECT_EQ(Claim::take(m_runtime.path()).outcome(), Claim::Outcome::anotherInstance);
    EXPECT_EQ(::access(socket.c_str(), F_OK), 0);
    ::close(unlocked);
    ::unlink(socket.c_str());

    test::TempFolder unusable;
    ASSERT_EQ(::chmod(unusable.path().c_str(), 0500), 0);
    if (::access(unusable.path().c_str(), W_OK) != 0) {  // root writes anyway
        const Claim refused = Claim::take(unusable.path());
        EXPECT_EQ(refused.outcome(), Claim::Outcome::failed);
        EXPECT_FALSE(refused.problem().empty());
    }
    ::chmod(unusable.path().c_str(), 0700);
}

TEST_F(ChannelTest, RequestsArrivingWhileTheInstanceStartsAreKeptThenServedInOrder) {
    std::vector<SingleInstanceRequest> handled;
    SingleInstanceServer server(m_runtime.path(), [&](SingleInstanceRequest request, SingleInstanceServer::Answer answer) {
        handled.push_back(request);
        if (request.verb == Verb::openFolders && request.paths.empty()) answer(std::string("Tovrin received no folder to open."));
        else if (request.verb == Verb::transcribeOnce) answer(std::string("nothing to transcribe"));
        else answer(std::nullopt);
    });
    int received = 0;
    QObject::connect(&server, &SingleInstanceServer::requestReceived, [&] { ++received; });
    ASSERT_TRUE(server.receive(SingleInstanceClaim::take(m_runtime.path())));
    EXPECT_TRUE(server.isListening());
    EXPECT_FALSE(server.isServing());

    auto transcription = sendLater({Verb::transcribeOnce, {"/m/a.wav"}});
    ASSERT_TRUE(test::runEventsUntil([&] { return received == 1; }));
    // This thread runs no events now, as a start that opens the library: the open is acknowledged all the same.
    const auto opened = sendSingleInstanceRequest(m_runtime.path(), {Verb::open, {"/m/b"}}, std::chrono::seconds(60));
    EXPECT_EQ(opened.outcome, Outcome::answered);
    const auto folders = sendSingleInstanceRequest(m_runtime.path(), {Verb::openFolders, {"/m/c", "/m/d"}},
                                                   std::chrono::seconds(60));
    EXPECT_EQ(folders.outcome, Outcome::answered);
    auto emptyFolders = sendLater({Verb::openFolders, {}});
    auto action = sendLater({Verb::openAction, {"/m/e"}});
    ASSERT_TRUE(test::runEventsUntil([&] { return received == 5; }));
    EXPECT_TRUE(handled.empty()) << "nothing is handled before the instance serves";
    EXPECT_FALSE(isReady(transcription)) << "a request that may be refused waits for its answer";
    EXPECT_FALSE(isReady(emptyFolders));
    EXPECT_FALSE(isReady(action));

    server.setActionHandler([&](SingleInstanceRequest request, SingleInstanceServer::ResultAnswer answer) {
        handled.push_back(request);
        answer(Json{{"action", "open"}, {"ok", true}});
    });
    server.serve();
    EXPECT_TRUE(server.isServing());
    ASSERT_EQ(handled.size(), 5u);
    // The first two arrived in this order; the last two raced each other.
    EXPECT_EQ(handled[0], (SingleInstanceRequest{Verb::transcribeOnce, {"/m/a.wav"}}));
    EXPECT_EQ(handled[1], (SingleInstanceRequest{Verb::open, {"/m/b"}}));
    EXPECT_EQ(handled[2], (SingleInstanceRequest{Verb::openFolders, {"/m/c", "/m/d"}}));
    ASSERT_TRUE(test::runEventsUntil([&] { return isReady(transcription) && isReady(emptyFolders) && isReady(action); }));
    const auto transcribed = transcription.get();
    EXPECT_EQ(transcribed.outcome, Outcome::refused);
    EXPECT_EQ(transcribed.refusal, "nothing to transcribe");
    EXPECT_EQ(emptyFolders.get().refusal, "Tovrin received no folder to open.");
    EXPECT_EQ(action.get().result, (Json{{"action", "open"}, {"ok", true}}));

    // Once serving, each goes straight to the handler; an open is answered by it.
    EXPECT_EQ(send({Verb::openFolders, {}}).outcome, Outcome::refused);
    EXPECT_EQ(handled.size(), 6u);
    server.serve();
    EXPECT_EQ(handled.size(), 6u) << "serving again hands nothing over twice";
}

TEST_F(ChannelTest, AStartThatFailsRefusesWhatWaitsAndFreesTheClaim) {
    int handled = 0;
    auto server = std::make_unique<SingleInstanceServer>(
        m_runtime.path(), [&](SingleInstanceRequest, SingleInstanceServer::Answer answer) {
            ++handled;
            answer(std::nullopt);
        });
    int received = 0;
    QObject::connect(server.get(), &SingleInstanceServer::requestReceived, [&] { ++received; });
    ASSERT_TRUE(server->receive(SingleInstanceClaim::take(m_runtime.path())));
    EXPECT_FALSE(server->receive(SingleInstanceClaim::take(m_runtime.path()))) << "one claim per server";
    auto transcription = sendLater({Verb::transcribeOnce, {"/m/a.wav"}});
    ASSERT_TRUE(test::runEventsUntil([&] { return received == 1; }));
    EXPECT_EQ(sendSingleInstanceRequest(m_runtime.path(), {Verb::open, {"/m/b"}}, std::chrono::seconds(60)).outcome,
              Outcome::answered);

    // The open's arrival may still be on its way to this thread: it is counted all the same.
    const auto unserved = server->withdraw("Tovrin could not start.");
    EXPECT_EQ(unserved, (std::vector<SingleInstanceRequest>{{Verb::open, {"/m/b"}}}));
    ASSERT_TRUE(test::runEventsUntil([&] { return isReady(transcription); }));
    const auto refused = transcription.get();
    EXPECT_EQ(refused.outcome, Outcome::refused);
    EXPECT_EQ(refused.refusal, "Tovrin could not start.");
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(send({Verb::open, {"/m/c"}}).outcome, Outcome::noInstance) << "the socket is gone";
    EXPECT_EQ(SingleInstanceClaim::take(m_runtime.path()).outcome(), SingleInstanceClaim::Outcome::claimed)
        << "a new process may claim the channel while this one still runs";
    server->serve();
    EXPECT_EQ(handled, 0);
    server.reset();
}

TEST_F(ChannelTest, TheRunningInstanceAnswersOrRefuses) {
    std::vector<SingleInstanceRequest> received;
    SingleInstanceServer server(m_runtime.path(), [&](SingleInstanceRequest request, SingleInstanceServer::Answer answer) {
        received.push_back(request);
        if (request.verb == Verb::openFolders && request.paths.empty())
            answer(std::string("Tovrin received no folder to open."));
        else
            answer(std::nullopt);
    });
    EXPECT_EQ(send({Verb::open, {"/a.mov"}}).outcome, Outcome::noInstance) << "nothing listens yet";
    ASSERT_EQ(server.listen(), SingleInstanceServer::ListenResult::listening);
    struct stat status{};
    ASSERT_EQ(::stat(server.socketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "only the user may connect";

    EXPECT_EQ(send({Verb::open, {"/a.mov", "/b"}}).outcome, Outcome::answered);
    const auto refused = send({Verb::openFolders, {}});
    EXPECT_EQ(refused.outcome, Outcome::refused);
    EXPECT_EQ(refused.refusal, "Tovrin received no folder to open.");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (SingleInstanceRequest{Verb::open, {"/a.mov", "/b"}}));

    // A second server finds the first alive and leaves its socket alone.
    SingleInstanceServer second(m_runtime.path(), [](SingleInstanceRequest, SingleInstanceServer::Answer answer) {
        answer(std::nullopt);
    });
    EXPECT_EQ(second.listen(), SingleInstanceServer::ListenResult::anotherInstance);
    EXPECT_EQ(send({Verb::open, {"/c"}}).outcome, Outcome::answered);
    EXPECT_EQ(received.size(), 3u);
}

TEST_F(ChannelTest, AnotherUsersConnectionIsDroppedUnanswered) {
    int handled = 0;
    std::vector<QString> refusals;
    SingleInstanceServer server(m_runtime.path(), [&](SingleInstanceRequest, SingleInstanceServer::Answer answer) {
        ++handled;
        answer(std::nullopt);
    });
    QObject::connect(&server, &SingleInstanceServer::connectionRefused, [&](const QString& why) { refusals.push_back(why); });
    // The real check first: our own uid passes.
    ASSERT_EQ(server.listen(), SingleInstanceServer::ListenResult::listening);
    EXPECT_EQ(send({Verb::open, {"/a"}}).outcome, Outcome::answered);
    for (const std::optional<uid_t> forged : {std::optional<uid_t>(::getuid() + 1), std::optional<uid_t>()}) {
        server.setPeerUid([forged](int) { return forged; });
        const auto reply = send({Verb::transcribeOnce, {"/a.wav"}});
        EXPECT_EQ(reply.outcome, Outcome::failed);
    }
    EXPECT_EQ(handled, 1) << "no request of another user reaches the handler";
    EXPECT_EQ(refusals.size(), 2u);
}

TEST_F(ChannelTest, ActionsAreAnsweredWithTheirResultOnlyForThisUser) {
    std::vector<SingleInstanceRequest> actions;
    SingleInstanceServer server(m_runtime.path(), [](SingleInstanceRequest, SingleInstanceServer::Answer answer) {
        answer(std::string("not an action"));
    });
    ASSERT_EQ(server.listen(), SingleInstanceServer::ListenResult::listening);
    const auto unserved = send({Verb::openAction, {"/m"}});
    EXPECT_EQ(unserved.outcome, Outcome::refused) << "without an action handler";
    EXPECT_TRUE(unserved.result.is_null());

    server.setActionHandler([&](SingleInstanceRequest request, SingleInstanceServer::ResultAnswer answer) {
        actions.push_back(request);
        answer(Json{{"action", "transcribe-once"}, {"ok", true}, {"value", 2}});
    });
    const auto answered = send({Verb::transcribeOnceAction, {"/m/a.wav", "/m/b.wav"}, true});
    EXPECT_EQ(answered.outcome, Outcome::answered);
    EXPECT_EQ(answered.result, (Json{{"action", "transcribe-once"}, {"ok", true}, {"value", 2}}));
    ASSERT_EQ(actions.size(), 1U);
    EXPECT_EQ(actions[0], (SingleInstanceRequest{Verb::transcribeOnceAction, {"/m/a.wav", "/m/b.wav"}, true}));
    EXPECT_EQ(send({Verb::open, {"/m"}}).refusal, "not an action") << "the other verbs keep their handler";

    server.setPeerUid([](int) { return std::optional<uid_t>(::getuid() + 1); });
    const auto forged = send({Verb::openAction, {"/m"}});
    EXPECT_EQ(forged.outcome, Outcome::failed);
    EXPECT_TRUE(forged.result.is_null());
    EXPECT_EQ(actions.size(), 1U) << "another user's action never runs";
}

TEST_F(ChannelTest, AStaleSocketIsReplacedAndGarbageIsDropped) {
    // A socket file with nobody listening, as a crashed instance leaves it.
    const std::string path = (m_runtime.path() / kSingleInstanceSocketName).string();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    EXPECT_EQ(send({Verb::open, {"/a"}}).outcome, Outcome::noInstance) << "a stale socket is no instance";
    int handled = 0;
    std::vector<QString> refusals;
    SingleInstanceServer server(m_runtime.path(), [&](SingleInstanceRequest, SingleInstanceServer::Answer answer) {
        ++handled;
        answer(std::nullopt);
    });
    QObject::connect(&server, &SingleInstanceServer::connectionRefused, [&](const QString& why) { refusals.push_back(why); });
    ASSERT_EQ(server.listen(), SingleInstanceServer::ListenResult::listening);

    // A peer writing something else gets no answer and the server goes on.
    auto garbage = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -2;
        const char line[] = "{\"version\":1,\"verb\":\"exec\",\"paths\":[\"/bin/sh\"]}\n";
        (void)::send(fd, line, sizeof(line) - 1, MSG_NOSIGNAL);
        char buffer[64];
        const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
        ::close(fd);
        return static_cast<int>(n);
    });
    EXPECT_TRUE(test::runEventsUntil([&] { return garbage.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_LE(garbage.get(), 0) << "closed without an answer";
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("a malformed request")));
    EXPECT_EQ(send({Verb::open, {"/a"}}).outcome, Outcome::answered);
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace tovrin
