// The peer check itself, against real processes over a real socket: pinned
// at the connection, checked again later, and the writer of every byte.
#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include "driven_peer.h"
#include "fake_agent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <poll.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testing::hashOf;

class PinnedPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(elsewhere.parent_path());
        fs::copy_file(TOVRIN_TEST_PEER, genuine);
        fs::permissions(genuine, fs::perms::owner_all);
        fs::create_hard_link(genuine, elsewhere);
        sockaddr_un address{};
        socklen_t length = 0;
        ASSERT_EQ(detail::socketAddress(socketPath, address, length), 0);
        listening = detail::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(detail::passCredentials(listening.get()), 0);
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::listen(listening.get(), 4), 0);
    }

    // The next connection, non-blocking as the listener keeps it.
    detail::UniqueFd accept() {
        detail::UniqueFd fd(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        EXPECT_TRUE(fd.valid()) << errno;
        return fd;
    }

    testing::TempDir temp;
    fs::path genuine = temp.path() / "peer";
    fs::path elsewhere = temp.path() / "other" / "peer";
    fs::path socketPath = temp.path() / "s.sock";
    detail::UniqueFd listening;
    detail::PeerVerifier verifier{IntelligencePeerRequirement::production(genuine, hashOf(TOVRIN_TEST_PEER))};
};

TEST_F(PinnedPeerTest, RecheckRefusesAPeerThatExitedOrExecdAndKeepsAGenuineOne) {
    struct Case {
        const char* name;
        const char* action;  // what the peer does after the pin; "exit" closes its input
        bool execElsewhere;
        int expected;
    };
    const Case cases[] = {
        {"stays the genuine executable", "send", false, 0},
        {"execs the same file at another path", "exec", true, EACCES},
        {"exits (and is reaped)", "exit", false, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"connect-then", socketPath.string(), std::string(c.action) == "exit" ? "send" : c.action};
        if (c.execElsewhere) args.push_back(elsewhere.string());
        testing::DrivenPeer peer(genuine, args);
        ASSERT_EQ(peer.readLine(), "connected");
        auto fd = accept();
        detail::PinnedPeer pinned;
        ASSERT_EQ(verifier.pin(fd.get(), pinned), 0);
        EXPECT_EQ(pinned.pid, peer.pid());
        if (std::string(c.action) == "exit") {
            peer.closeInput();
            peer.waitForExit();
        } else {
            // The request's first bytes come from whatever the peer runs by then.
            peer.say("go\n");
            unsigned char header[detail::kFrameHeaderBytes];
            ASSERT_EQ(detail::readExact(fd.get(), header, sizeof header, Clock::now() + std::chrono::seconds(10)).status,
                      detail::IoStatus::ok);
        }
        EXPECT_EQ(verifier.recheck(pinned), c.expected);
        EXPECT_EQ(verifier.recheck(pinned), c.expected);  // and again, from the cache
    }

    // A peer gone before it could be pinned.
    testing::DrivenPeer gone(genuine, {"connect-then", socketPath.string(), "send"});
    ASSERT_EQ(gone.readLine(), "connected");
    gone.closeInput();
    gone.waitForExit();
    auto fd = accept();
    detail::PinnedPeer pinned;
    EXPECT_EQ(verifier.pin(fd.get(), pinned), EACCES);
    EXPECT_EQ(verifier.recheck(pinned), EACCES);
}

TEST_F(PinnedPeerTest, EveryByteMustComeFromThePinnedProcess) {
    struct Case {
        const char* action;
        detail::IoStatus expected;
        int errnoValue;
    };
    const Case cases[] = {
        {"send", detail::IoStatus::ok, 0},
        {"fork", detail::IoStatus::failed, EACCES},       // a forked child writes it all
        {"fork-exit", detail::IoStatus::failed, EACCES},  // the peer writes all but the last byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        testing::DrivenPeer peer(genuine, {"connect-then", socketPath.string(), c.action});
        ASSERT_EQ(peer.readLine(), "connected");
        auto fd = accept();
        detail::PinnedPeer pinned;
        ASSERT_EQ(verifier.pin(fd.get(), pinned), 0);
        peer.say("go\n");
        if (std::string(c.action) == "fork-exit") {
            peer.waitForExit();
            peer.say("go\n");
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        unsigned char header[detail::kFrameHeaderBytes];
        detail::IoResult read = detail::readExactFrom(fd.get(), header, sizeof header, deadline, pinned.pid);
        if (read.status == detail::IoStatus::ok) {
            std::string body(detail::readBigEndian32(header + 1), '\0');
            read = detail::readExactFrom(fd.get(), body.data(), body.size(), deadline, pinned.pid);
            if (read.status == detail::IoStatus::ok) {
                EXPECT_NE(body.find("clientBuild"), std::string::npos);
            }
        }
        EXPECT_EQ(read.status, c.expected);
        EXPECT_EQ(read.errnoValue, c.errnoValue);
    }
}

// The installed application as the agent checks it: the file at the path at
// the moment of the check, so an update installed while the agent runs is
// accepted and the file it replaced is not.
TEST_F(PinnedPeerTest, InstalledFileNowFollowsTheFileAtThePath) {
    detail::PeerVerifier installed{IntelligencePeerRequirement::installedFileNow(genuine)};
    const auto pinPeer = [&](const fs::path& executable, std::unique_ptr<testing::DrivenPeer>& peer, detail::PinnedPeer& pinned) {
        peer = std::make_unique<testing::DrivenPeer>(executable, std::vector<std::string>{"connect-then", socketPath.string(), "send"});
        EXPECT_EQ(peer->readLine(), "connected");
        auto fd = accept();
        return installed.pin(fd.get(), pinned);
    };

    std::unique_ptr<testing::DrivenPeer> before;
    detail::PinnedPeer beforePin;
    EXPECT_EQ(pinPeer(genuine, before, beforePin), 0) << "the file at the path";
    std::unique_ptr<testing::DrivenPeer> linked;
    detail::PinnedPeer linkedPin;
    EXPECT_EQ(pinPeer(elsewhere, linked, linkedPin), EACCES) << "the same file under another path";

    // An update: a new file renamed over the installed one.
    const fs::path update = temp.path() / "peer.new";
    fs::copy_file(TOVRIN_TEST_PEER, update);
    fs::permissions(update, fs::perms::owner_all);
    fs::rename(update, genuine);
    EXPECT_EQ(installed.recheck(beforePin), EACCES) << "the process still running the replaced file";
    std::unique_ptr<testing::DrivenPeer> after;
    detail::PinnedPeer afterPin;
    EXPECT_EQ(pinPeer(genuine, after, afterPin), 0) << "a process started from the update";
    EXPECT_EQ(installed.recheck(afterPin), 0);
}

}  // namespace
}  // namespace tovrin
