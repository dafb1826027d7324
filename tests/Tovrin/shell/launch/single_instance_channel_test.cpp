// The single-instance channel: its framing both ways, a later process's
// request answered or refused by the running one, a connection from another
// user dropped unanswered (through the forged peer check), a stale socket
// replaced, and a second server refused while the first listens.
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

    test::TempFolder m_runtime;
};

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
