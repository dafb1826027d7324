// tovrin-dev agent|lease|identity: drive the agent protocol, the ownership
// lease and the executable identity from outside.
//
//   tovrin-dev agent serve [--socket PATH] (--build B --sha256 HEX | --installed) [--state S --active N --queued N]
//                          [--peer-exe PATH ... --peer-sha256 HEX | --ad-hoc] [--never-reply] [--error-code N]
//                          [--quiesce-state S] [--activate-state S] [--lease-dir D]
//   tovrin-dev agent call [--socket PATH] --op handshake|status|activate|quiesce [--wait-for-listener]
//                         [--timeout S --client-build B --team T] [--peer-exe PATH --peer-sha256 HEX | --ad-hoc]
//                         [--take-lease D]
//   tovrin-dev lease acquire --dir D --owner gui|agent|test [--wait S --poll S --hold]
//   tovrin-dev identity sha256 --file F
//   tovrin-dev identity requirement --team T --peer app|agent [--ad-hoc]
//   tovrin-dev identity app-build --executable PATH
//
// --wait-for-listener retries the connect while nothing listens (an agent
// that is starting), within the timeout. --take-lease D does what the
// application does after a quiesce: right after the reply it tries once to
// take the ownership lease in D as "gui" and adds "leaseTakenAfterReply" and,
// while holding it, the agent's "statusWhileLeaseHeld".
//
// Without --peer-exe the peer is expected to be this same tovrin-dev binary;
// several --peer-exe accept any of them (each hashed unless --ad-hoc).
//
// agent serve stands in for the background agent: --installed reports the
// build of the installation it runs from and its own digest, as the agent
// does; a quiesce leaves it --quiesce-state (unavailable) and an activate
// --activate-state (running); with --lease-dir an activate takes the
// ownership lease there as "agent" (unavailable when that fails) and a
// quiesce releases it. A second server on a live socket exits 1.
#include "command_registry.h"

#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tovrin::dev {
namespace {

std::string hashOrFail(const std::filesystem::path& file) {
    auto hash = IntelligenceExecutableIdentity::sha256(file);
    if (auto* text = std::get_if<std::string>(&hash)) return *text;
    throw CommandError("unreadableExecutable: " + file.string());
}

// The process expected at the other end: --peer-exe (default: this binary),
// its hash from --peer-sha256 or from the file itself, or path-only with --ad-hoc.
IntelligencePeerRequirement peerRequirement(const Arguments& args) {
    auto exes = args.values("peer-exe");
    if (exes.empty()) exes.push_back(currentExecutablePath().string());
    const auto one = [&](const std::filesystem::path& exe) {
        if (args.has("ad-hoc")) return IntelligencePeerRequirement::adHocDevelopment(exe);
        if (auto hash = args.value("peer-sha256"); hash && exes.size() == 1) return IntelligencePeerRequirement::production(exe, *hash);
        return IntelligencePeerRequirement::production(exe, hashOrFail(exe));
    };
    auto requirement = one(exes.front());
    for (std::size_t i = 1; i < exes.size(); ++i) requirement.alternatives.push_back(one(exes[i]));
    return requirement;
}

IntelligenceAgentRunState runStateOption(const Arguments& args, const char* name, IntelligenceAgentRunState fallback) {
    auto text = args.value(name);
    if (!text) return fallback;
    auto parsed = intelligenceAgentRunStateFromName(*text);
    if (!parsed) throw CommandError("unknown run state \"" + *text + "\"");
    return *parsed;
}

std::filesystem::path socketPathOrDefault(const Arguments& args) {
    if (auto path = args.value("socket")) return *path;
    auto path = UnixSocketIntelligenceAgentTransport::defaultSocketPath(IntelligenceCodeSigningIdentity::Production::machServiceName);
    if (!path) throw CommandError("no --socket given and XDG_RUNTIME_DIR is not set");
    return *path;
}

Json snapshotJson(const IntelligenceAgentStatusSnapshot& s) {
    return Json{{"protocolVersion", s.protocolVersion},
                {"state", intelligenceAgentRunStateName(s.state)},
                {"activeWorkCount", s.activeWorkCount},
                {"queuedWorkCount", s.queuedWorkCount}};
}

// The agent's side for a test run: the real request handler over an in-memory state.
class ServedAgent final : public TovrinIntelligenceAgentXPC {
public:
    ServedAgent(std::string build, std::string sha256, IntelligenceAgentStatusSnapshot initial)
        : m_snapshot(initial), m_handler(std::move(build), std::move(sha256), [this] { return current(); }) {}

    std::optional<std::uint32_t> errorCode;
    bool neverReply = false;
    IntelligenceAgentRunState quiescedState = IntelligenceAgentRunState::unavailable;
    IntelligenceAgentRunState activatedState = IntelligenceAgentRunState::running;
    std::optional<std::filesystem::path> leaseDirectory;

    IntelligenceAgentReply handshake(std::string_view request) override {
        if (auto early = misbehave()) return *early;
        return m_handler.handshake(request);
    }
    IntelligenceAgentReply status(std::string_view request) override {
        if (auto early = misbehave()) return *early;
        return m_handler.status(request);
    }
    IntelligenceAgentReply activate(std::string_view request) override {
        if (auto early = misbehave()) return *early;
        return m_handler.control(request, activateNow());
    }
    IntelligenceAgentReply quiesce(std::string_view request) override {
        if (auto early = misbehave()) return *early;
        return m_handler.control(request, quiesceNow());
    }

    void stop() {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_wake.notify_all();
    }

private:
    IntelligenceAgentStatusSnapshot current() {
        std::lock_guard guard(m_lock);
        return m_snapshot;
    }
    IntelligenceAgentStatusSnapshot activateNow() {
        std::lock_guard guard(m_lock);
        m_snapshot.state = activatedState;
        if (leaseDirectory && !m_lease) {
            auto attempt = IntelligenceOwnershipLease::acquire(*leaseDirectory, IntelligenceProcessOwner::agent, 0, 0.1);
            if (auto* held = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&attempt))
                m_lease = std::move(*held);
            else
                m_snapshot.state = IntelligenceAgentRunState::unavailable;  // the application holds the work
        }
        return m_snapshot;
    }
    IntelligenceAgentStatusSnapshot quiesceNow() {
        std::lock_guard guard(m_lock);
        m_lease.reset();
        m_snapshot.state = quiescedState;
        return m_snapshot;
    }
    std::optional<IntelligenceAgentReply> misbehave() {
        if (neverReply) {
            // Hold the connection until the server stops; the caller's deadline decides.
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping; });
            return IntelligenceAgentReply::error(IntelligenceAgentXPCErrorCode::internalFailure);
        }
        if (errorCode) return IntelligenceAgentReply::error(*errorCode);
        return std::nullopt;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;                    // guarded by m_lock
    IntelligenceAgentStatusSnapshot m_snapshot;  // guarded by m_lock
    std::unique_ptr<IntelligenceOwnershipLease> m_lease;  // guarded by m_lock
    IntelligenceAgentRequestHandler m_handler;
};

int agentServe(Arguments& args) {
    IntelligenceAgentStatusSnapshot initial{IntelligenceAgentProtocol::currentVersion, IntelligenceAgentRunState::idle, 0, 0};
    initial.state = runStateOption(args, "state", IntelligenceAgentRunState::idle);
    initial.activeWorkCount = args.optionalInt("active").value_or(0);
    initial.queuedWorkCount = args.optionalInt("queued").value_or(0);
    std::string build;
    std::string sha256;
    if (args.has("installed")) {
        // As the agent does at start-up: the build it was installed with, and the
        // digest of the very file it runs (which an update may replace later).
        auto installed = IntelligenceAgentBundleIdentity::installedAppBuild(currentExecutablePath());
        if (auto* error = std::get_if<IntelligenceAgentBundleIdentityError>(&installed))
            throw CommandError(intelligenceAgentBundleIdentityErrorName(*error));
        build = std::get<std::string>(installed);
        sha256 = hashOrFail("/proc/self/exe");
    } else {
        build = args.required("build");
        sha256 = args.required("sha256");
    }
    ServedAgent agent(build, sha256, initial);
    agent.quiescedState = runStateOption(args, "quiesce-state", IntelligenceAgentRunState::unavailable);
    agent.activatedState = runStateOption(args, "activate-state", IntelligenceAgentRunState::running);
    if (auto dir = args.value("lease-dir")) agent.leaseDirectory = *dir;
    if (auto code = args.optionalInt("error-code")) {
        if (*code < 0 || *code > UINT32_MAX) throw CommandError("--error-code must fit 32 bits");
        agent.errorCode = static_cast<std::uint32_t>(*code);
    }
    agent.neverReply = args.has("never-reply");
    const auto requirement = peerRequirement(args);
    const auto socketPath = socketPathOrDefault(args);

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto listening = IntelligenceAgentListener::listen(socketPath, requirement, agent, IntelligenceAgentListener::Options{});
    if (auto* error = std::get_if<IntelligenceAgentConnectionError>(&listening))
        throw CommandError("cannot listen on " + socketPath.string() + ": " + std::strerror(error->errnoValue) + " (errno " +
                           std::to_string(error->errnoValue) + ")");
    auto& listener = std::get<std::unique_ptr<IntelligenceAgentListener>>(listening);
    printJson(Json{{"socket", socketPath.string()}, {"processID", static_cast<int>(::getpid())}});

    int received = 0;
    sigwait(&stopSignals, &received);
    agent.stop();
    listener->stop();
    return 0;
}

int agentCall(Arguments& args) {
    auto operation = intelligenceAgentOperationFromName(args.required("op"));
    if (!operation) throw CommandError("--op must be handshake, status, activate or quiesce");
    std::string clientBuild = args.value("client-build").value_or("");
    if (clientBuild.empty()) {
        auto info = currentBuildInfo();
        clientBuild = info && info->build() ? *info->build() : "0";
    }
    UnixSocketIntelligenceAgentTransport::Options options;
    options.waitsForListener = args.has("wait-for-listener");
    auto transport = std::make_unique<UnixSocketIntelligenceAgentTransport>(
        socketPathOrDefault(args), args.optionalDouble("timeout").value_or(2.0), peerRequirement(args), std::move(options));
    auto made = IntelligenceAgentClient::create(clientBuild, args.value("team").value_or(IntelligenceCodeSigningIdentity::Production::teamIdentifier()),
                                                IntelligenceCodeSigningIdentity::Production::agentBundleIdentifier, std::move(transport));
    if (auto* error = std::get_if<IntelligenceCodeSigningIdentityError>(&made)) throw CommandError(intelligenceCodeSigningIdentityErrorName(*error));
    auto& client = *std::get<std::unique_ptr<IntelligenceAgentClient>>(made);

    if (*operation == IntelligenceAgentOperation::handshake) {
        auto identity = client.agentIdentity();
        if (auto* failure = std::get_if<IntelligenceAgentClientFailure>(&identity))
            throw CommandError(describeIntelligenceAgentClientFailure(*failure));
        const auto& agent = std::get<IntelligenceAgentIdentity>(identity);
        printJson(Json{{"acceptedVersion", IntelligenceAgentProtocol::currentVersion},
                       {"agentBuild", agent.build},
                       {"agentExecutableSHA256", agent.executableSHA256}});
        return 0;
    }
    auto snapshot = *operation == IntelligenceAgentOperation::status     ? client.status()
                    : *operation == IntelligenceAgentOperation::activate ? client.activate()
                                                                         : client.quiesce();
    if (auto* failure = std::get_if<IntelligenceAgentClientFailure>(&snapshot)) throw CommandError(describeIntelligenceAgentClientFailure(*failure));
    Json out = snapshotJson(std::get<IntelligenceAgentStatusSnapshot>(snapshot));
    if (auto dir = args.value("take-lease")) {
        auto lease = IntelligenceOwnershipLease::take(*dir, IntelligenceProcessOwner::gui, static_cast<std::int32_t>(::getpid()),
                                                      std::chrono::system_clock::now());
        auto* held = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&lease);
        out["leaseTakenAfterReply"] = held != nullptr;
        if (held) {
            auto status = client.status();
            if (auto* failure = std::get_if<IntelligenceAgentClientFailure>(&status))
                throw CommandError(describeIntelligenceAgentClientFailure(*failure));
            out["statusWhileLeaseHeld"] = snapshotJson(std::get<IntelligenceAgentStatusSnapshot>(status));
            (*held)->release();
        }
    }
    printJson(out);
    return 0;
}

int leaseAcquire(Arguments& args) {
    const std::string ownerName = args.required("owner");
    auto owner = intelligenceProcessOwnerFromName(ownerName);
    if (!owner) throw CommandError("--owner must be gui, agent or test");
    auto attempt = IntelligenceOwnershipLease::acquire(args.required("dir"), *owner, args.optionalDouble("wait").value_or(0),
                                                       args.optionalDouble("poll").value_or(0.1));
    if (auto* error = std::get_if<IntelligenceOwnershipLeaseError>(&attempt)) {
        std::string message = error->kindName();
        if (error->errnoValue) message += " (errno " + std::to_string(error->errnoValue) + ": " + std::strerror(error->errnoValue) + ")";
        throw CommandError(message);
    }
    auto& lease = *std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt);
    printJson(Json::parse(lease.record().encoded()));
    if (args.has("hold")) {
        // Held until whoever started us says so (a line) or goes away (end of input).
        std::string line;
        std::getline(std::cin, line);
    }
    lease.release();
    return 0;
}

int identitySha256(Arguments& args) {
    printJson(Json{{"sha256", hashOrFail(args.required("file"))}});
    return 0;
}

int identityRequirement(Arguments& args) {
    using Peer = IntelligenceCodeSigningIdentity::Peer;
    const std::string peerName = args.required("peer");
    if (peerName != "app" && peerName != "agent") throw CommandError("--peer must be app or agent");
    auto made = IntelligenceCodeSigningIdentity::make(args.required("team"), IntelligenceCodeSigningIdentity::Production::appBundleIdentifier,
                                                      IntelligenceCodeSigningIdentity::Production::agentBundleIdentifier);
    if (auto* error = std::get_if<IntelligenceCodeSigningIdentityError>(&made)) throw CommandError(intelligenceCodeSigningIdentityErrorName(*error));
    const auto& identity = std::get<IntelligenceCodeSigningIdentity>(made);
    const Peer peer = peerName == "app" ? Peer::app : Peer::agent;
    printJson(Json{{"requirement", args.has("ad-hoc") ? identity.adHocDevelopmentRequirement(peer) : identity.requirement(peer)}});
    return 0;
}

int identityAppBuild(Arguments& args) {
    const std::filesystem::path executable = args.required("executable");
    auto bundle = IntelligenceAgentBundleIdentity::installedApplicationBundle(executable);
    if (auto* error = std::get_if<IntelligenceAgentBundleIdentityError>(&bundle)) throw CommandError(intelligenceAgentBundleIdentityErrorName(*error));
    auto build = IntelligenceAgentBundleIdentity::installedAppBuild(executable);
    if (auto* error = std::get_if<IntelligenceAgentBundleIdentityError>(&build)) throw CommandError(intelligenceAgentBundleIdentityErrorName(*error));
    printJson(Json{{"build", std::get<std::string>(build)}, {"prefix", std::get<IntelligenceApplicationBundle>(bundle).prefix.string()}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("agent serve", "Serve the agent protocol on a socket until SIGTERM",
                   (std::vector<std::string>{"ad-hoc", "never-reply", "installed"}),
                   agentServe);
TOVRIN_DEV_COMMAND("agent call", "Make one agent call (after the handshake) and print the reply",
                   (std::vector<std::string>{"ad-hoc", "wait-for-listener"}), agentCall);
TOVRIN_DEV_COMMAND("lease acquire",
                   "Take the ownership lease, print the record, release; with --hold it keeps the lease until a line "
                   "arrives on standard input",
                   (std::vector<std::string>{"hold"}), leaseAcquire);
TOVRIN_DEV_COMMAND("identity sha256", "SHA-256 of a file as the agent's fingerprint", {}, identitySha256);
TOVRIN_DEV_COMMAND("identity requirement", "The requirement text one peer demands of the other", (std::vector<std::string>{"ad-hoc"}),
                   identityRequirement);
TOVRIN_DEV_COMMAND("identity app-build", "The build of the installation an agent executable belongs to", {}, identityAppBuild);

}  // namespace tovrin::dev
