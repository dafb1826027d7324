// A second process for the tests: holds a lease, probes a lock, or calls an
// agent socket, and says what happened on standard output.
//   peer lease DIR OWNER HOLD_SECONDS       "held <pid>" then holds; "failed <kind> <errno>"
//   peer lease-exec DIR                     takes the lease, execs a child that outlives it, prints "child <pid>"
//   peer probe FILE                         "busy" or "free" for a non-blocking flock
//   peer call SOCKET EXPECTED_EXE [HASH]    one handshake: "data", "error <code>" or the failure
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace tovrin;

namespace {

int lease(const char* dir, const char* ownerName, double holdSeconds) {
    auto owner = intelligenceProcessOwnerFromName(ownerName);
    if (!owner) return 2;
    auto attempt = IntelligenceOwnershipLease::acquire(dir, *owner, 0, 0.1);
    if (auto* error = std::get_if<IntelligenceOwnershipLeaseError>(&attempt)) {
        std::printf("failed %s %d\n", error->kindName(), error->errnoValue);
        return 3;
    }
    std::printf("held %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds));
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lease" && argc == 5) return lease(argv[2], argv[3], std::stod(argv[4]));
    if (mode == "lease-exec" && argc == 3) return leaseThenExec(argv[2]);
    if (mode == "probe" && argc == 3) return probe(argv[2]);
    if (mode == "call" && (argc == 4 || argc == 5)) return call(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    std::fprintf(stderr, "usage: see the source\n");
    return 2;
}
