// A second process for the tests: holds a lease, probes a lock, or calls an
// agent socket, and says what happened on standard output.
//   peer lease DIR OWNER [hold]             "held <pid>" (with hold, then holds until the end of standard
//                                           input); "failed <kind> <errno>"
//   peer lease-exec DIR                     takes the lease, execs a child that outlives it, prints "child <pid>"
//   peer probe FILE                         "busy" or "free" for a non-blocking flock
//   peer call SOCKET EXPECTED_EXE [HASH]    one handshake: "data", "error <code>" or the failure
//   peer connect-then SOCKET ACTION [EXE]   connects, prints "connected", waits for a line on standard
//                                           input, then: "send" sends a handshake itself; "exec" execs EXE
//                                           to send it on the inherited socket; "fork" has a forked child
//                                           send it; "fork-exit" sends all but the last byte, forks and
//                                           exits, and the child sends that byte after the next line.
//                                           Whoever sends prints "data", "error <code>" or "closed".
//   peer send FD                            sends a handshake on the descriptor, prints as above
//   peer serve SOCKET CLIENT_EXE            answers handshakes of CLIENT_EXE (path only) on SOCKET,
//                                           prints "listening", stops at the end of standard input
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"
#include "TovrinIntelligenceCore/client/detail/agent_socket.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovrin;

namespace {

int lease(const char* dir, const char* ownerName, bool hold) {
    auto owner = intelligenceProcessOwnerFromName(ownerName);
    if (!owner) return 2;
    auto attempt = IntelligenceOwnershipLease::acquire(dir, *owner, 0, 0.1);
    if (auto* error = std::get_if<IntelligenceOwnershipLeaseError>(&attempt)) {
        std::printf("failed %s %d\n", error->kindName(), error->errnoValue);
        return 3;
    }
    std::printf("held %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    if (hold) {
        for (char c; ::read(STDIN_FILENO, &c, 1) > 0 || errno == EINTR;) {
        }
    }
    return 0;
}

int leaseThenExec(const char* dir) {
    auto attempt = IntelligenceOwnershipLease::acquire(dir, IntelligenceProcessOwner::test, 0, 0.1);
    if (!std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(attempt)) return 3;
    // Until it execs, the child shares our lock through the forked descriptor;
    // a close-on-exec pipe reaches end of file exactly when the exec happened.
    int execed[2];
    if (::pipe2(execed, O_CLOEXEC) != 0) return 4;
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execed[1]);
    char byte;
    while (::read(execed[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::printf("child %d\n", static_cast<int>(child));
    std::fflush(stdout);
    // Die without releasing, as a crash would: only the kernel closing our
    // descriptor frees the lock, and only if the exec'd child did not inherit it.
    ::_exit(0);
}

int probe(const char* file) {
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    std::printf(busy ? "busy\n" : "free\n");
    return 0;
}

int call(const char* socketPath, const char* expectedExe, const char* hash) {
    IntelligencePeerRequirement requirement = hash ? IntelligencePeerRequirement::production(expectedExe, hash)
                                                   : IntelligencePeerRequirement::adHocDevelopment(expectedExe);
    UnixSocketIntelligenceAgentTransport transport(std::filesystem::path(socketPath), 5.0, requirement);
    auto reply = transport.request(IntelligenceAgentOperation::handshake, R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"peer"})");
    if (std::holds_alternative<std::string>(reply)) {
        std::printf("data\n");
        return 0;
    }
    const auto& failure = std::get<IntelligenceAgentClientFailure>(reply);
    std::printf("%s\n", describeIntelligenceAgentClientFailure(failure).c_str());
    return 1;
}

const std::string& handshakeFrame() {
    static const std::string frame = detail::requestFrame(
        static_cast<std::uint8_t>(IntelligenceAgentOperation::handshake), R"({"minimumVersion":3,"maximumVersion":3,"clientBuild":"peer"})");
    return frame;
}

bool sendBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool receiveBytes(int fd, unsigned char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends what is left of the handshake and prints how the agent answered.
// Flushes, since a forked sender leaves with _exit.
int finishRequest(int fd, std::string_view unsent) {
    const auto say = [](const std::string& text, int result) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return result;
    };
    unsigned char header[detail::kFrameHeaderBytes];
    if (!sendBytes(fd, unsent) || !receiveBytes(fd, header, sizeof header)) return say("closed", 1);
    if (header[0] != detail::kReplyError) return say("data", 0);
    unsigned char code[4];
    if (!receiveBytes(fd, code, sizeof code)) return say("closed", 1);
    return say("error " + std::to_string(detail::readBigEndian32(code)), 1);
}

// One line of standard input, read unbuffered so that a forked child reads the next.
bool awaitLine() {
    for (char c;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
    }
}

int connectThen(const char* socketPath, const std::string& action, const char* exe) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (detail::socketAddress(socketPath, address, length) != 0) return 2;
    // Inherited across exec on purpose.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return 3;
    std::printf("connected\n");
    std::fflush(stdout);
    if (!awaitLine()) return 4;
    const std::string& frame = handshakeFrame();
    if (action == "send") return finishRequest(fd, frame);
    if (action == "exec" && exe) {
        const std::string fdText = std::to_string(fd);
        ::execl(exe, exe, "send", fdText.c_str(), static_cast<char*>(nullptr));
        return 5;
    }
    if (action == "fork") {
        pid_t child = ::fork();
        if (child == 0) ::_exit(finishRequest(fd, frame));
        int status = 0;
        ::waitpid(child, &status, 0);
        return 0;
    }
    if (action == "fork-exit") {
        if (!sendBytes(fd, std::string_view(frame).substr(0, frame.size() - 1))) return 6;
        if (::fork() == 0) {
            if (!awaitLine()) ::_exit(4);
            ::_exit(finishRequest(fd, std::string_view(frame).substr(frame.size() - 1)));
        }
        ::_exit(0);
    }
    return 2;
}

int serve(const char* socketPath, const char* clientExe) {
    IntelligenceAgentRequestHandler handler("peer-agent", std::string(64, 'a'),
                                            [] { return IntelligenceAgentStatusSnapshot{3, IntelligenceAgentRunState::idle, 0, 0}; });
    auto listening = IntelligenceAgentListener::listen(
        socketPath, IntelligencePeerRequirement::adHocDevelopment(clientExe),
        [&](IntelligenceAgentOperation op, std::string_view request) {
            return op == IntelligenceAgentOperation::handshake ? handler.handshake(request) : handler.status(request);
        });
    if (!std::holds_alternative<std::unique_ptr<IntelligenceAgentListener>>(listening)) return 3;
    std::printf("listening\n");
    std::fflush(stdout);
    for (char c; ::read(STDIN_FILENO, &c, 1) > 0;) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lease" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "hold")))
        return lease(argv[2], argv[3], argc == 5);
    if (mode == "lease-exec" && argc == 3) return leaseThenExec(argv[2]);
    if (mode == "probe" && argc == 3) return probe(argv[2]);
    if (mode == "call" && (argc == 4 || argc == 5)) return call(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (mode == "connect-then" && (argc == 4 || argc == 5)) return connectThen(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (mode == "send" && argc == 3) return finishRequest(std::stoi(argv[2]), handshakeFrame());
    if (mode == "serve" && argc == 4) return serve(argv[2], argv[3]);
    std::fprintf(stderr, "usage: see the source\n");
    return 2;
}
