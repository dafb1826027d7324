// The agent's lifecycle on the application's side, against a real agent
// process on a staged installation (this executable, linked in as the
// installation's agent and started with --serve-agent, answers the protocol):
//   - the launch hand-off with a current agent (login item read, build and
//     digest asked, quiesce), as a ratio to one bare status round trip over
//     the same socket;
//   - the production construction, which hashes the agent, as a ratio to
//     sha256sum of the same file, with the agent as built (this executable,
//     under 1 MiB) and padded to 64 and 256 MiB, the size of a real agent
//     with its libraries linked in;
//   - quit to agent running: the activation at termination with the agent
//     listening, and with the agent gone so that the activation starts it.
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kServeFlag = "--serve-agent";

// The stand-in agent: the real request handler; quiesce leaves it
// unavailable, activate running. Serves until SIGTERM.
int serveAgent() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const auto exe = fs::read_symlink("/proc/self/exe");
    const auto build = IntelligenceAgentBundleIdentity::installedAppBuild(exe);
    const auto digest = IntelligenceExecutableIdentity::sha256("/proc/self/exe");
    if (!std::holds_alternative<std::string>(build) || !std::holds_alternative<std::string>(digest)) return 1;
    std::mutex lock;
    IntelligenceAgentStatusSnapshot snapshot{3, IntelligenceAgentRunState::idle, 0, 0};
    IntelligenceAgentRequestHandler handler(std::get<std::string>(build), std::get<std::string>(digest), [&] {
        std::lock_guard guard(lock);
        return snapshot;
    });
    const auto set = [&](IntelligenceAgentRunState state) {
        std::lock_guard guard(lock);
        snapshot.state = state;
        return snapshot;
    };
    const char* clientExe = std::getenv("TOVRIN_BENCH_CLIENT");
    auto listening = IntelligenceAgentListener::listen(
        *UnixSocketIntelligenceAgentTransport::defaultSocketPath(IntelligenceCodeSigningIdentity::Production::machServiceName),
        IntelligencePeerRequirement::adHocDevelopment(clientExe ? clientExe : ""), [&](IntelligenceAgentOperation op, std::string_view request) {
            switch (op) {
            case IntelligenceAgentOperation::handshake: return handler.handshake(request);
            case IntelligenceAgentOperation::status: return handler.status(request);
            case IntelligenceAgentOperation::activate: return handler.control(request, set(IntelligenceAgentRunState::running));
            case IntelligenceAgentOperation::quiesce: return handler.control(request, set(IntelligenceAgentRunState::unavailable));
            }
            return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::internalFailure);
        });
    if (!std::holds_alternative<std::unique_ptr<IntelligenceAgentListener>>(listening)) return 1;
    int received = 0;
    sigwait(&stop, &received);
    return 0;
}

// A staged installation with its login item registered and its agent
// running; with paddedToMiB the agent is a copy of this executable with zero
// bytes after its end (which the loader ignores) up to that size.
struct Installation {
    fs::path root;
    fs::path prefix;
    fs::path agent;

    explicit Installation(std::int64_t paddedToMiB = 0) {
        char pattern[] = "/tmp/tovrin-agentlifecycle-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        prefix = root / "prefix";
        agent = IntelligenceAgentBundleIdentity::agentExecutable(prefix);
        fs::create_directories(agent.parent_path());
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        const auto self = fs::read_symlink("/proc/self/exe");
        std::error_code error;
        if (paddedToMiB > 0) {
            fs::copy_file(self, agent);
            fs::resize_file(agent, std::max<std::uintmax_t>(fs::file_size(agent), static_cast<std::uintmax_t>(paddedToMiB) << 20));
        } else {
            fs::create_hard_link(self, agent, error);
            if (error) fs::copy_file(self, agent);
        }
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("TOVRIN_BENCH_CLIENT", self.c_str(), 1);
        (void)writeFileAtomically(buildInfoPath(prefix), R"({"build":"42","version":"1.0"})", AtomicWriteOptions{0644, 0755});
        (void)writeFileAtomically(AgentLoginItem::installedLocations(prefix).templateFile,
                                  "[Desktop Entry]\nType=Application\nName=Agent\nExec=\"" + agent.string() + "\" " + kServeFlag + "\n",
                                  AtomicWriteOptions{0644, 0755});
        (void)AgentLoginItem::forInstallation(prefix).registerItem();
    }
    ~Installation() {
        StaleIntelligenceAgentSweep::production(agent).run();
        fs::remove_all(root);
    }
    void endAgents() const {
        for (const auto& facts : StaleIntelligenceAgentSweep::production(agent).run().stale) {
            const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, facts.processID, 0));
            if (pidfd < 0) continue;
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 10'000);
            ::close(pidfd);
        }
    }
};

void BM_LaunchHandOffWithACurrentAgent(benchmark::State& state) {
    Installation installation;
    const auto lifecycle = IntelligenceAgentLifecycle::production(10.0, installation.prefix);
    // The first answer also waits for the agent to start.
    if (!std::holds_alternative<std::string>(lifecycle.currentAgentBuild())) {
        state.SkipWithError("the agent does not answer");
        return;
    }
    std::int64_t iterations = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        auto outcome = lifecycle.prepareForApplicationLaunch(3.0);
        if (outcome) state.SkipWithError(describeIntelligenceAgentLifecycleFailure(*outcome).c_str());
        ++iterations;
    }
    const double handoffSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    UnixSocketIntelligenceAgentTransport transport(
        UnixSocketIntelligenceAgentTransport::defaultSocketPath(IntelligenceCodeSigningIdentity::Production::machServiceName), 10.0,
        IntelligencePeerRequirement::installedAgent(installation.agent));
    start = Clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) benchmark::DoNotOptimize(transport.request(IntelligenceAgentOperation::status, R"({"protocolVersion":3})"));
    const double statusSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["ratio_to_status_round_trip"] = handoffSeconds / statusSeconds;
}
BENCHMARK(BM_LaunchHandOffWithACurrentAgent)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ConstructionHashesTheAgent(benchmark::State& state) {
    Installation installation(state.range(0));
    std::int64_t iterations = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        auto lifecycle = IntelligenceAgentLifecycle::production(2.0, installation.prefix);
        benchmark::DoNotOptimize(lifecycle.expectedAgentExecutableSHA256);
        ++iterations;
    }
    const double constructionSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string command = "sha256sum '" + installation.agent.string() + "' >/dev/null";
    start = Clock::now();
    for (std::int64_t i = 0; i < iterations; ++i)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
    const double toolSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["ratio_to_sha256sum"] = constructionSeconds / toolSeconds;
    state.counters["agent_MiB"] = static_cast<double>(fs::file_size(installation.agent)) / (1 << 20);
}
BENCHMARK(BM_ConstructionHashesTheAgent)->ArgName("MiB")->Arg(0)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the activation sent to the agent reporting running; with range 1 the
// agent has died and the activation starts it.
void BM_QuitToAgentRunning(benchmark::State& state) {
    Installation installation;
    const bool agentGone = state.range(0) == 1;
    const auto lifecycle = IntelligenceAgentLifecycle::production(10.0, installation.prefix);
    if (!std::holds_alternative<std::string>(lifecycle.currentAgentBuild())) {
        state.SkipWithError("the agent does not answer");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (agentGone)
            installation.endAgents();
        else if (auto failure = lifecycle.prepareForApplicationLaunch(3.0))
            state.SkipWithError(describeIntelligenceAgentLifecycleFailure(*failure).c_str());
        state.ResumeTiming();
        if (auto failure = lifecycle.activateForApplicationTermination())
            state.SkipWithError(describeIntelligenceAgentLifecycleFailure(*failure).c_str());
    }
}
BENCHMARK(BM_QuitToAgentRunning)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tovrin

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == tovrin::kServeFlag) return tovrin::serveAgent();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
