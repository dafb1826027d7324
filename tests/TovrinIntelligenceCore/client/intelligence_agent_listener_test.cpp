/*
 * Drives a real agent listener on a Unix socket in a temporary folder and checks whom it answers,
 * whom the client accepts, how requests are framed and which socket paths are refused. Requests
 * come from three directions: the client or transport inside this process, raw sockets opened
 * here, and a separate peer executable whose path or contents can be made to differ. Both ends are
 * described by requirements naming an executable path and, in some cases, its hash. The fixture's
 * counter goes up when the request callback runs, so a test can tell a request that was refused
 * before handling from one that was handled and answered with an error.
 */
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include "driven_peer.h"
#include "fake_agent.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::kAgentHash;
using ListenerPtr = std::unique_ptr<IntelligenceAgentListener>;
using Clock = std::chrono::steady_clock;

using testing::hashOf;

// Runs the test peer to completion and returns its first output line.
std::string runPeer(const fs::path& executable, std::vector<std::string> args) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the peer. The copy made on its standard output by
    // the dup2 action does not carry the flag, so that one survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The program name has to go in before the pointers are collected, because inserting moves the
    // strings and would leave earlier pointers dangling. The vector is taken by value, so
    // posix_spawn gets writable storage that lives until this function returns.
    args.insert(args.begin(), executable.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno. Any non-zero result skips both
    // the read and the wait below, and the caller gets an empty string.
    int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed before reading. While it stayed open, a peer that exited
    // without printing a newline would never produce end of file and the loop would block.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char c;
    while (spawned == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') out.push_back(c);
    ::close(fds[0]);
    // By now the read end is closed, so a peer that prints more than one line cannot block on a
    // full pipe and hold up this wait. The exit status is dropped; callers judge by the line
    // alone.
    if (spawned == 0) ::waitpid(pid, nullptr, 0);
    return out;
}

// Says when a file has been read through and closed by anyone; our peer checks
// are the only readers of the executables below while their processes run.
class CloseWatch {
public:
    // The watch follows the inode, not the name, and exists from construction on: a close that
    // happened earlier is not reported. Non-blocking mode keeps the read from hanging; the waiting
    // is done by poll.
    explicit CloseWatch(const fs::path& file) : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (::inotify_add_watch(m_fd.get(), file.c_str(), IN_CLOSE_NOWRITE) < 0) ADD_FAILURE() << "inotify " << errno;
    }
    // True once a close came, within 10 s.
    bool awaitClose() {
        pollfd p{m_fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 10'000) <= 0) return false;
        // The events themselves are not looked at, since the watch asks for one kind. The buffer
        // has room for several, and its alignment is what inotify records need.
        alignas(inotify_event) char events[4096];
        return ::read(m_fd.get(), events, sizeof events) > 0;
    }

private:
    detail::UniqueFd m_fd;
};

// The socket path is built from the temporary folder, so that member must stay declared first.
// Listener callbacks capture the fixture, and the tests keep their listeners in local variables,
// which are gone before the fixture's members are destroyed.
class IntelligenceAgentListenerTest : public ::testing::Test {
protected:
    TempDir temp;
    fs::path socketPath = temp.path() / "agent.sock";
    // Atomic because a test thread blocked in a request is answered by a callback running on
    // another thread of the same process.
    std::atomic<int> handled{0};
    // The fixed snapshot gives the status reply a recognisable value: the 2 is what the first test
    // reads back as activeWorkCount.
    IntelligenceAgentRequestHandler handler{"agent-1", kAgentHash, [] {
                                                return IntelligenceAgentStatusSnapshot{3, IntelligenceAgentRunState::running, 2, 0};
                                            }};

    // Starts a listener whose callback counts and then answers both operations. On failure it
    // records the errno and returns null without ending the test, so callers must assert the
    // pointer before using it.
    ListenerPtr listen(IntelligencePeerRequirement expectedClient, std::chrono::milliseconds requestTimeout = test::eventWait()) {
        auto made = IntelligenceAgentListener::listen(
            socketPath, std::move(expectedClient),
            [this](IntelligenceAgentOperation op, std::string_view request) {
                // Counted before the body is decoded, so a well-framed request with an undecodable
                // body still counts as handled.
                ++handled;
                if (op == IntelligenceAgentOperation::handshake) return handler.handshake(request);
                return handler.status(request);
            },
            IntelligenceAgentListener::Options{requestTimeout, 32});
        if (auto* error = std::get_if<IntelligenceAgentConnectionError>(&made)) ADD_FAILURE() << "listen: errno " << error->errnoValue;
        return made.index() == 0 ? std::move(std::get<ListenerPtr>(made)) : nullptr;
    }

    // A raw connection for framing cases.
    detail::UniqueFd connectRaw() {
        // Connects without any of the client's checks or framing. The descriptor is close-on-exec,
        // so a peer spawned while such connections are held does not inherit them and keep them
        // open.
        sockaddr_un address{};
        socklen_t length = 0;
        detail::socketAddress(socketPath, address, length);
        detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "connect " << errno;
        return fd;
    }

    // The whole reply (until the listener closes), read within 3 s.
    static std::string readToEnd(int fd) {
        // End of stream and a receive error both finish the reply. A wait that runs out appends a
        // marker, so a listener that stays silent cannot be mistaken for one that closed without
        // replying. The 3 s start afresh for each chunk.
        std::string out;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) return out + "<timeout>";
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

// This process is client and agent at once, so a single requirement, its own path and hash, serves
// for the checks in both directions.
TEST_F(IntelligenceAgentListenerTest, ClientAndListenerCheckEachOtherByPathAndHash) {
    const fs::path self = testing::selfExecutable();
    const auto requirement = IntelligencePeerRequirement::production(self, hashOf(self));
    auto listener = listen(requirement);
    ASSERT_TRUE(listener);
    struct stat st{};
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    auto made = IntelligenceAgentClient::create("client-1", "AB12CD34EF", "com.tovrin.mac.intelligence-agent",
                                                std::make_unique<UnixSocketIntelligenceAgentTransport>(socketPath, 10.0, requirement));
    auto& client = std::get<std::unique_ptr<IntelligenceAgentClient>>(made);
    auto status = client->status();
    // The text after the assertion is evaluated only if it fails, so std::get there is not reached
    // while the variant holds a snapshot.
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentStatusSnapshot>(status))
        << describeIntelligenceAgentClientFailure(std::get<IntelligenceAgentClientFailure>(status));
    EXPECT_EQ(std::get<IntelligenceAgentStatusSnapshot>(status).activeWorkCount, 2);
    // One status() call reaches the callback twice: the client's handshake comes before the status
    // request.
    EXPECT_EQ(handled.load(), 2);

    listener->stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));  // the socket goes with the listener
}

TEST_F(IntelligenceAgentListenerTest, ClientRefusesAnAgentAtAnotherPathOrWithAnotherHash) {
    const fs::path self = testing::selfExecutable();
    // The listener accepts this process, so the refusals below come from the client's side of the
    // check.
    auto listener = listen(IntelligencePeerRequirement::adHocDevelopment(self));
    ASSERT_TRUE(listener);
    std::string otherHash = hashOf(self);
    // Changes one digit and keeps the rest, so the result surely differs yet still looks like a
    // hash: a leading 0 becomes 1, and anything else becomes 0.
    otherHash[0] = otherHash[0] == '0' ? '1' : '0';
    // Wrong path without a hash, wrong path with the hash that belongs to it, and right path with
    // a wrong hash. Path and hash must both match, and all three mismatches give the same error.
    const IntelligencePeerRequirement refused[] = {
        IntelligencePeerRequirement::adHocDevelopment(TOVRIN_TEST_PEER),
        IntelligencePeerRequirement::production(TOVRIN_TEST_PEER, hashOf(TOVRIN_TEST_PEER)),
        IntelligencePeerRequirement::production(self, otherHash),
    };
    for (const auto& requirement : refused) {
        UnixSocketIntelligenceAgentTransport transport(socketPath, 10.0, requirement);
        auto reply = transport.request(IntelligenceAgentOperation::handshake, R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"c"})");
        // If the transport had returned data, std::get would throw and the test would fail, so no
        // separate check of the alternative is needed.
        EXPECT_EQ(std::get<IntelligenceAgentClientFailure>(reply), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES}))
            << requirement.executable;
    }
    EXPECT_EQ(handled.load(), 0);  // the agent never saw a request
}

TEST_F(IntelligenceAgentListenerTest, ListenerRefusesACopyOfThePeerAndAnotherHash) {
    const fs::path peer = TOVRIN_TEST_PEER;
    const fs::path self = testing::selfExecutable();
    // The copy has the same bytes and file name, hence the same hash. Its folder is the sole
    // difference the listener can go by.
    const fs::path copy = temp.path() / "copy" / peer.filename();
    fs::create_directories(copy.parent_path());
    fs::copy_file(peer, copy);
    fs::permissions(copy, fs::perms::owner_all);

    {
        // The scope ends this listener before the next block listens on the same path; a socket
        // still being served would be refused with EADDRINUSE.
        auto listener = listen(IntelligencePeerRequirement::production(peer, hashOf(peer)));
        ASSERT_TRUE(listener);
        EXPECT_EQ(runPeer(peer, {"call", socketPath.string(), self.string()}), "data");
        // Position 0 means the output starts with this text. The count below stays at 1, from the
        // genuine peer's call, so the copy's request never reached the callback.
        EXPECT_EQ(runPeer(copy, {"call", socketPath.string(), self.string()}).find("connection error"), 0u);
        EXPECT_EQ(handled.load(), 1);
    }
    {
        std::string otherHash = hashOf(peer);
        otherHash[5] = otherHash[5] == 'a' ? 'b' : 'a';
        auto listener = listen(IntelligencePeerRequirement::production(peer, otherHash));
        ASSERT_TRUE(listener);
        // The peer is the genuine one and the listener's expected hash is wrong. The refusal shows
        // up as a reset connection, not as an error reply, and the count is still the 1 from the
        // first block.
        const std::string refused = runPeer(peer, {"call", socketPath.string(), self.string()});
        EXPECT_NE(refused.find("errno " + std::to_string(ECONNRESET)), std::string::npos) << refused;
        EXPECT_EQ(handled.load(), 1);
    }
}

TEST_F(IntelligenceAgentListenerTest, ListenerChecksThePinnedPeerAgainBeforeAnswering) {
    // Each case: a genuine peer connects and passes the check at accept; what
    // it does next decides whether its request is answered.
    struct Case {
        const char* name;
        const char* action;
        bool execElsewhere;  // exec: the same file at another path
        bool tamperInPlace;      // exec: the genuine path, now another file
        // First line the peer prints after being told to go on. "data" also means the callback ran
        // exactly once for this case.
        const char* expected;
    };
    const Case cases[] = {
        {"a genuine peer is answered", "send", false, false, "data"},
        {"it execs the same file at another path", "exec", true, false, "closed"},
        {"a child it forked writes the request", "fork", false, false, "closed"},
        {"it exits and a child it forked finishes the request", "fork-exit", false, false, "closed"},
        {"it execs a changed file at the genuine path", "exec", false, true, "closed"},  // last: replaces the file
    };
    const fs::path genuine = temp.path() / "peer";
    const fs::path elsewhere = temp.path() / "other" / "peer";
    const fs::path changed = temp.path() / "changed";
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(TOVRIN_TEST_PEER, genuine);
    fs::create_hard_link(genuine, elsewhere);  // the very same file, reached by another path
    fs::copy_file(TOVRIN_TEST_PEER, changed);
    // Bytes after the end of an executable image change its hash but do not stop it from running.
    // The temporary stream is closed at the end of this statement, which matters because a file
    // still open for writing cannot be executed.
    std::ofstream(changed, std::ios::app | std::ios::binary) << "not the build";
    for (const auto& file : {genuine, changed}) fs::permissions(file, fs::perms::owner_all);
    // The hash is taken once, while the genuine file is untouched, and stays the yardstick after
    // the last case has replaced that file.
    const auto requirement = IntelligencePeerRequirement::production(genuine, hashOf(genuine));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on through all cases, so each one compares against its own starting
        // value.
        const int before = handled.load();
        // A new listener each time, so that its first check reads the file.
        auto listener = listen(requirement);
        ASSERT_TRUE(listener);
        // Placed after the requirement was hashed and before the peer starts, so the close it
        // reports is not the one from hashOf above.
        CloseWatch checked(genuine);

        std::vector<std::string> args{"connect-then", socketPath.string(), c.action};
        // No case sets both flags, so an exec case gets exactly one target path as its last
        // argument and the fork cases get none.
        if (c.execElsewhere) args.push_back(elsewhere.string());
        if (c.tamperInPlace) args.push_back(genuine.string());
        testing::DrivenPeer peer(genuine, args);
        ASSERT_EQ(peer.readLine(), "connected");
        // Without this wait the peer could exec or fork before the first check had run. The
        // refusal might then come from that check, and the second one, just before answering,
        // would go untested.
        ASSERT_TRUE(checked.awaitClose());  // the check at accept has hashed the genuine file
        // Renaming swaps the file behind the path while the running peer keeps its old image.
        // Writing into the file instead would fail, as Linux does not allow writing to a program
        // that is being executed.
        if (c.tamperInPlace) fs::rename(changed, genuine);
        peer.say("go\n");
        // This case needs two signals: the first lets the peer fork and leave, the second lets the
        // remaining child finish the request. Waiting in between makes sure the original process
        // no longer exists when the listener checks again.
        if (std::string(c.action) == "fork-exit") {
            peer.waitForExit();  // reaped: the pinned process is gone
            peer.say("go\n");
        }
        EXPECT_EQ(peer.readLine(), c.expected);
        EXPECT_EQ(handled.load() - before, std::string(c.expected) == "data" ? 1 : 0);
    }
}

// The roles are turned round here: the spawned peer serves as the agent and this process is the
// client that decides whether to accept it.
TEST_F(IntelligenceAgentListenerTest, AnAgentRunningFromAReplacedFileIsReachedOnlyWhenThatIsAccepted) {
    // An agent started before an update: its executable has since been
    // replaced, so /proc/<pid>/exe reads "<path> (deleted)".
    const fs::path installed = temp.path() / "libexec" / "agent";
    fs::create_directories(installed.parent_path());
    fs::copy_file(TOVRIN_TEST_PEER, installed);
    fs::permissions(installed, fs::perms::owner_all);
    const std::string oldHash = hashOf(installed);
    testing::DrivenPeer agent(installed, {"serve", socketPath.string(), testing::selfExecutable().string()});
    // Waiting for this line keeps the first handshake from arriving before the socket exists.
    ASSERT_EQ(agent.readLine(), "listening");

    // Reduces an outcome to "data" or the failure's text, so the table below can compare plain
    // strings. A new transport for each call means a new connection to the same running agent.
    const auto handshake = [&](const IntelligencePeerRequirement& requirement) -> std::string {
        UnixSocketIntelligenceAgentTransport transport(socketPath, 10.0, requirement);
        auto reply = transport.request(IntelligenceAgentOperation::handshake, R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"c"})");
        if (std::holds_alternative<std::string>(reply)) return "data";
        return describeIntelligenceAgentClientFailure(std::get<IntelligenceAgentClientFailure>(reply));
    };
    const std::string refused = describeIntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES});
    EXPECT_EQ(handshake(IntelligencePeerRequirement::installedAgent(installed)), "data");  // not yet replaced

    // Removing first and then copying gives the path a new file, while the running agent keeps the
    // unlinked one. The appended text makes the new file's hash differ from oldHash.
    fs::remove(installed);
    fs::copy_file(TOVRIN_TEST_PEER, installed);
    std::ofstream(installed, std::ios::app | std::ios::binary) << "the next build";
    fs::permissions(installed, fs::perms::owner_all);
    // The main requirement names a path where no agent runs, so a success can come only from the
    // alternative.
    auto replacedOrOther = IntelligencePeerRequirement::adHocDevelopment(temp.path() / "elsewhere");
    replacedOrOther.alternatives.push_back(IntelligencePeerRequirement::installedAgent(installed));
    struct Case {
        const char* name;
        IntelligencePeerRequirement requirement;
        std::string expected;
    };
    // The digest case is refused although the running image is the one oldHash was taken from: a
    // production requirement does not accept a replaced file. The last path, ending in "agen", is
    // a prefix of the real one, so it would pass if paths were compared by their beginnings.
    const Case cases[] = {
        {"the installed agent, replaced", IntelligencePeerRequirement::installedAgent(installed), "data"},
        {"path only refuses a replaced file", IntelligencePeerRequirement::adHocDevelopment(installed), refused},
        {"the old digest at the path refuses it too", IntelligencePeerRequirement::production(installed, oldHash), refused},
        {"an alternative that accepts it", replacedOrOther, "data"},
        {"another path, replaced or not", IntelligencePeerRequirement::installedAgent(temp.path() / "libexec" / "agen"), refused},
    };
    for (const auto& c : cases) EXPECT_EQ(handshake(c.requirement), c.expected) << c.name;
    agent.closeInput();
}

TEST_F(IntelligenceAgentListenerTest, IdleConnectionsNeitherUseTheAgentUpNorStayOpen) {
    // 64 connections that never send a request, from a process the agent
    // does not accept (checked before it gives a slot) and from the accepted
    // client itself (a few slots, each given back after the request time-out);
    // meanwhile a real client calls, and every idle connection is closed.
    const fs::path self = testing::selfExecutable();
    const fs::path peer = TOVRIN_TEST_PEER;
    struct Case {
        const char* name;
        IntelligencePeerRequirement expectedClient;
        bool callFromPeer;  // else from this process, the one holding the idle connections
    };
    // In the first case the 64 connections belong to a process that is not accepted, and the peer
    // makes the real call. In the second, idle connections and real call share one accepted
    // process and compete for its slots.
    const Case cases[] = {
        {"idle connections from a process the agent refuses", IntelligencePeerRequirement::adHocDevelopment(peer), true},
        {"idle connections from the accepted client", IntelligencePeerRequirement::adHocDevelopment(self), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = handled.load();
        // Called directly instead of through the fixture's helper, because this test needs the
        // default options for time-out and limits.
        auto made = IntelligenceAgentListener::listen(
            socketPath, c.expectedClient,
            [this](IntelligenceAgentOperation op, std::string_view request) {
                ++handled;
                return op == IntelligenceAgentOperation::handshake ? handler.handshake(request) : handler.status(request);
            },
            IntelligenceAgentListener::Options{});
        ASSERT_TRUE(std::holds_alternative<ListenerPtr>(made));

        // Holding the descriptors here keeps this side open, so any end of connection seen later
        // was caused by the listener.
        std::vector<detail::UniqueFd> idle;
        for (int i = 0; i < 64; ++i) idle.push_back(connectRaw());

        if (c.callFromPeer) {
            EXPECT_EQ(runPeer(peer, {"call", socketPath.string(), self.string()}), "data");
        } else {
            // The client tries again while the idle ones hold the slots it may have.
            UnixSocketIntelligenceAgentTransport::Options options;
            // The real call may be turned away while idle connections fill the slots. The retry
            // window has to outlast their time-out, or the transport would give up before a slot
            // comes free.
            options.refusedRetryWindow = test::eventWait();
            // The transport takes seconds as a floating-point number; dividing by 1000.0 keeps the
            // fraction, so 1500 ms would become 1.5.
            UnixSocketIntelligenceAgentTransport transport(socketPath, test::eventWaitMs() / 1000.0, c.expectedClient, options);
            auto reply = transport.request(IntelligenceAgentOperation::status, R"({"protocolVersion":3})");
            EXPECT_TRUE(std::holds_alternative<std::string>(reply))
                << describeIntelligenceAgentClientFailure(std::get<IntelligenceAgentClientFailure>(reply));
        }
        // Attempts that were turned away and retried must not have reached the callback, hence
        // exactly one. The status request goes straight through the transport, so no handshake
        // adds to it.
        EXPECT_EQ(handled.load() - before, 1);

        // Each idle connection ends: at once, or when its request time is up.
        const auto deadline = Clock::now() + test::eventWait();
        int closed = 0;
        for (const auto& fd : idle) {
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                pollfd p{fd.get(), POLLIN, 0};
                if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
                char byte;
                const ssize_t n = ::recv(fd.get(), &byte, 1, MSG_DONTWAIT);
                if (n > 0) break;  // a reply to nothing would be a fault
                // A return of 0 is an orderly close, and an error such as a reset also counts as
                // closed. EAGAIN and EINTR say nothing about the connection, so the loop polls
                // again with the time left.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    ++closed;
                    break;
                }
            }
        }
        EXPECT_EQ(closed, 64);
        std::get<ListenerPtr>(made)->stop();
    }
}

TEST_F(IntelligenceAgentListenerTest, FramingBoundsAndUnknownOperations) {
    // A short request time-out lets the incomplete request end quickly, well inside the 3 s that
    // readToEnd waits.
    auto listener = listen(IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable()), std::chrono::milliseconds(300));
    ASSERT_TRUE(listener);
    const std::string malformed = testing::errorFrame(1);
    std::string exactBody = R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"c","pad":")";
    // The opening text is 64 characters and the closing quote and brace are 2, so 65470 fillers
    // bring the body to exactly 65536.
    exactBody += std::string(65536 - exactBody.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exactBody.size(), 65536u);

    struct Case {
        const char* name;
        std::string sent;
        // Whether the callback should run, which is separate from the reply: an undecodable status
        // gets the malformed reply from the callback, an unknown operation gets it without the
        // callback.
        bool expectHandled;
        std::string expectedReply;  // empty: match only "data"
    };
    // One operation byte and a four-byte length, 65537 being 00 01 00 01, one over the bound. With
    // no body following, a prompt error reply shows that the length alone is enough to refuse.
    std::string overHeader;
    overHeader.push_back(1);
    detail::appendBigEndian32(overHeader, 65537);
    // The incomplete request declares 0x10, that is 16 bytes, and sends one. Its explicit size of
    // 6 is needed because the text contains zero bytes, at which a plain C string would end.
    const Case cases[] = {
        {"declared length over the bound, no body sent", overHeader, false, malformed},
        {"body of exactly the bound", detail::requestFrame(1, exactBody), true, ""},
        {"unknown operation", detail::requestFrame(9, "{}"), false, malformed},
        {"operation zero", detail::requestFrame(0, "{}"), false, malformed},
        {"undecodable status", detail::requestFrame(2, "[]"), true, malformed},
        {"incomplete request is dropped", std::string("\x02\0\0\0\x10{", 6), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = handled.load();
        auto fd = connectRaw();
        // If the listener has already closed, MSG_NOSIGNAL turns the broken pipe into a failed
        // assertion instead of a signal that kills the whole test program.
        ASSERT_EQ(::send(fd.get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
        auto start = Clock::now();
        const std::string reply = readToEnd(fd.get());
        EXPECT_EQ(handled.load() - before, c.expectHandled ? 1 : 0);
        // Picked by name because its expected reply is empty, and an empty reply in the table
        // otherwise means that any data will do.
        if (std::string(c.name) == "incomplete request is dropped") {
            EXPECT_EQ(reply, "");  // closed without a reply after the request timeout
            // The clock starts after the send, when part of the 300 ms may already have passed, so
            // the lower limit is set at 250.
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
        } else if (c.expectedReply.empty()) {
            // The length is asserted first so that reading the leading byte is valid. A zero there
            // marks a data reply.
            ASSERT_GE(reply.size(), 5u);
            EXPECT_EQ(reply[0], 0);
        } else {
            EXPECT_EQ(reply, c.expectedReply);
        }
    }
}

// An exception from the callback must reach the client as remote failure 3 and must not end the
// listener. The second round, over a new transport, shows that it still serves.
TEST_F(IntelligenceAgentListenerTest, ThrowingHandlerAnswersInternalFailure) {
    const auto requirement = IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable());
    auto made = IntelligenceAgentListener::listen(socketPath, requirement, [](IntelligenceAgentOperation, std::string_view) -> IntelligenceAgentReply {
        throw std::runtime_error("status provider failed");
    });
    ASSERT_TRUE(std::holds_alternative<ListenerPtr>(made));
    for (int i = 0; i < 2; ++i) {  // and keeps serving
        UnixSocketIntelligenceAgentTransport transport(socketPath, 5.0, requirement);
        EXPECT_EQ(std::get<IntelligenceAgentClientFailure>(transport.request(IntelligenceAgentOperation::status, R"({"protocolVersion":3})")),
                  IntelligenceAgentClientFailure(IntelligenceAgentClientError::remoteFailure(3)));
    }
}

TEST_F(IntelligenceAgentListenerTest, SocketFolderAndFileChecks) {
    const auto requirement = IntelligencePeerRequirement::adHocDevelopment(testing::selfExecutable());
    // Returns 0 for success or the errno of the refusal. A listener that did start is destroyed on
    // return, so a successful attempt leaves nothing serving at the path.
    auto attempt = [&](const fs::path& path) {
        auto made = IntelligenceAgentListener::listen(path, requirement, [](IntelligenceAgentOperation, std::string_view) {
            return IntelligenceAgentReply::error(3);
        });
        if (auto* error = std::get_if<IntelligenceAgentConnectionError>(&made)) return error->errnoValue;
        return 0;
    };

    // A missing folder is created 0700.
    const fs::path fresh = temp.path() / "tovrin" / "agent.sock";
    {
        // Not done through attempt, since this listener has to stay alive for the EADDRINUSE check
        // below.
        auto made = IntelligenceAgentListener::listen(fresh, requirement, [](IntelligenceAgentOperation, std::string_view) {
            return IntelligenceAgentReply::error(3);
        });
        ASSERT_TRUE(std::holds_alternative<ListenerPtr>(made));
        struct stat st{};
        ASSERT_EQ(::stat(fresh.parent_path().c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A live socket is not taken over.
        EXPECT_EQ(attempt(fresh), EADDRINUSE);
    }

    // A stale socket of ours is replaced.
    {
        sockaddr_un address{};
        socklen_t length = 0;
        detail::socketAddress(socketPath, address, length);
        // Bound but never listening, and closed at the end of the scope. Closing a Unix socket
        // does not remove its file, so a socket nobody serves is left at the path.
        detail::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    EXPECT_EQ(attempt(socketPath), 0);

    // Symlinked folder or socket, or a plain file in the way: refused by both ends.
    fs::create_directory(temp.path() / "real");
    // The link leads to a proper folder, so ELOOP can only be about the link itself.
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "linked");
    EXPECT_EQ(attempt(temp.path() / "linked" / "agent.sock"), ELOOP);
    std::ofstream(temp.path() / "plain.sock") << "x";
    EXPECT_EQ(attempt(temp.path() / "plain.sock"), EACCES);

    // A live agent stands behind the alias created next, so the client's refusal is due to the
    // link and not to a missing server.
    auto listener = listen(requirement);
    ASSERT_TRUE(listener);
    fs::create_symlink(socketPath, temp.path() / "alias.sock");
    struct Case {
        fs::path path;
        int errnoValue;
    };
    // The last name alone has 120 characters, more than the 108 bytes Linux has for a socket path,
    // so it fails with ENAMETOOLONG and not with ENOENT like the other missing file.
    const Case clientCases[] = {
        {temp.path() / "alias.sock", ELOOP},
        {temp.path() / "linked" / "agent.sock", ELOOP},
        {temp.path() / "plain.sock", EACCES},
        {temp.path() / "missing.sock", ENOENT},
        {temp.path() / std::string(120, 'n'), ENAMETOOLONG},
    };
    for (const auto& c : clientCases) {
        UnixSocketIntelligenceAgentTransport transport(c.path, 1.0, requirement);
        EXPECT_EQ(std::get<IntelligenceAgentClientFailure>(transport.request(IntelligenceAgentOperation::status, "{}")),
                  IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{c.errnoValue}))
            << c.path;
    }

    // Another owner's folder, where we can arrange one.
    if (::geteuid() == 0) {
        // Giving a folder to another owner takes root, so this part is skipped for ordinary users.
        // Root is not held back by permission bits, which means that EACCES here comes from the
        // ownership check and not from the file system.
        const fs::path foreign = temp.path() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(attempt(foreign / "agent.sock"), EACCES);
        UnixSocketIntelligenceAgentTransport transport(foreign / "agent.sock", 1.0, requirement);
        EXPECT_EQ(std::get<IntelligenceAgentClientFailure>(transport.request(IntelligenceAgentOperation::status, "{}")),
                  IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES}));
    }
}

}  // namespace
}  // namespace tovrin
