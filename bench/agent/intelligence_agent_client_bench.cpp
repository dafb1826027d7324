// Handshake plus status over the real socket (both peer checks included; the
// hash of the peer's file is cached after the first connection), against a
// socketpair echo of the same bytes measured in the same run; and the
// re-check of a pinned peer alone.
#include "TovrinIntelligenceCore/client/detail/agent_socket.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kHandshake = R"({"clientBuild":"bench","maximumVersion":3,"minimumVersion":3})";
const std::string kStatus = R"({"protocolVersion":3})";

// One echo round trip per frame: write the request frame, read back a reply of the agent's reply size.
double echoSeconds(std::int64_t iterations, const std::vector<std::pair<std::string, std::string>>& exchanges) {
    // fds[0] is the timed side and fds[1] belongs to the echo thread; both stay open until the
    // thread has been joined.
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // The thread holds exchanges by reference, so it must be joined before this function returns.
    // Both sides walk the same list in the same order, which lets each one know the size of the
    // next frame without parsing a length.
    std::thread echo([fd = fds[1], &exchanges, iterations] {
        std::string buffer;
        for (std::int64_t i = 0; i < iterations; ++i)
            for (const auto& [request, reply] : exchanges) {
                // The whole request is read before the reply is written, so an exchange costs one
                // full trip each way.
                buffer.resize(request.size());
                detail::readExact(fd, buffer.data(), buffer.size(), Clock::now() + std::chrono::seconds(10));
                detail::writeAll(fd, reply.data(), reply.size(), Clock::now() + std::chrono::seconds(10));
            }
    });
    std::string buffer;
    auto start = Clock::now();
    for (std::int64_t i = 0; i < iterations; ++i)
        for (const auto& [request, reply] : exchanges) {
            detail::writeAll(fds[0], request.data(), request.size(), Clock::now() + std::chrono::seconds(10));
            buffer.resize(reply.size());
            detail::readExact(fds[0], buffer.data(), buffer.size(), Clock::now() + std::chrono::seconds(10));
        }
    // Read before the join, so the end of the thread is not counted.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return seconds;
}

// Both ends live in this process: the listener answers through handler, and the transport calls it
// over a socket in a temporary folder. The loop is timed by hand as well, so that the echo can run
// for the same number of iterations and be compared on the same clock.
void BM_HandshakeAndStatusRoundTrip(benchmark::State& state) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/tovrin-agent-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // One requirement serves both ends, since each side's peer is this same executable. std::get
    // throws if hashing returned an error.
    const auto requirement = IntelligencePeerRequirement::production(self, std::get<std::string>(IntelligenceExecutableIdentity::sha256(self)));
    IntelligenceAgentRequestHandler handler("bench-agent", kHash, [] {
        return IntelligenceAgentStatusSnapshot{3, IntelligenceAgentRunState::running, 1, 2};
    });
    // The callback refers to handler, which is declared earlier and so is destroyed after the
    // listener.
    auto listening = IntelligenceAgentListener::listen(dir / "agent.sock", requirement, [&](IntelligenceAgentOperation op, std::string_view body) {
        return op == IntelligenceAgentOperation::handshake ? handler.handshake(body) : handler.status(body);
    });
    // A reference into the variant: listening still owns the listener and must outlive its use.
    auto& listener = std::get<std::unique_ptr<IntelligenceAgentListener>>(listening);
    UnixSocketIntelligenceAgentTransport transport(dir / "agent.sock", 10.0, requirement);
    IntelligenceAgentProtocolCodec codec;

    std::int64_t iterations = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        auto hello = transport.request(IntelligenceAgentOperation::handshake, kHandshake);
        // std::get throws if the request failed, so a failed exchange is never counted as a fast
        // one.
        auto response = codec.decode<IntelligenceAgentHandshakeResponse>(std::get<std::string>(hello));
        auto status = transport.request(IntelligenceAgentOperation::status, kStatus);
        auto snapshot = codec.decode<IntelligenceAgentStatusSnapshot>(std::get<std::string>(status));
        benchmark::DoNotOptimize(response);
        benchmark::DoNotOptimize(snapshot);
        ++iterations;
    }
    const double socketSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The replies come from calling the handler directly, so the echo carries frames built from
    // the same request bodies and handler, with no peer check.
    const std::vector<std::pair<std::string, std::string>> exchanges = {
        {detail::requestFrame(1, kHandshake), detail::replyFrame(handler.handshake(kHandshake))},
        {detail::requestFrame(2, kStatus), detail::replyFrame(handler.status(kStatus))},
    };
    const double echo = echoSeconds(iterations, exchanges);
    // One iteration is two exchanges, handshake and status: 200 iterations in 0.05 s give 250
    // microseconds for the pair.
    state.counters["round_trip_us"] = socketSeconds / static_cast<double>(iterations) * 1e6;
    state.counters["socketpair_echo_us"] = echo / static_cast<double>(iterations) * 1e6;
    state.counters["ratio_to_echo"] = socketSeconds / echo;
    // Stopped before the folder that holds its socket is removed.
    listener->stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HandshakeAndStatusRoundTrip)->Unit(benchmark::kMicrosecond);

// The check made again before each request: the hash of this (large) binary
// comes from the cache, so the cost is a few system calls, not a read of the file.
void BM_PinnedPeerRecheck(benchmark::State& state) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    detail::PeerVerifier verifier(
        IntelligencePeerRequirement::production(self, std::get<std::string>(IntelligenceExecutableIdentity::sha256(self))));
    // This process made both ends, so the peer seen through fds[0] is this executable, the one the
    // requirement describes.
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    detail::PinnedPeer peer;
    // Pinning happens once, outside the loop, so only the repeated check is timed.
    if (verifier.pin(fds[0], peer) != 0) state.SkipWithError("pin failed");
    for (auto _ : state) benchmark::DoNotOptimize(verifier.recheck(peer));
    // Shown so the time can be set against the size of the file that a full hash would have to
    // read.
    state.counters["executable_bytes"] = static_cast<double>(std::filesystem::file_size(self));
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_PinnedPeerRecheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovrin
