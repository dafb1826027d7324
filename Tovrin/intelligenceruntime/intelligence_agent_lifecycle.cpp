#include "intelligence_agent_lifecycle.h"

#include "Tovrin/core/launch_performance.h"

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <memory>

namespace tovrin {

const char* intelligenceAgentLifecycleErrorName(IntelligenceAgentLifecycleError error) {
    switch (error) {
    case IntelligenceAgentLifecycleError::timedOut: return "timedOut";
    case IntelligenceAgentLifecycleError::agentDidNotQuiesce: return "agentDidNotQuiesce";
    case IntelligenceAgentLifecycleError::agentDidNotActivate: return "agentDidNotActivate";
    case IntelligenceAgentLifecycleError::serviceDidNotRefresh: return "serviceDidNotRefresh";
    case IntelligenceAgentLifecycleError::serviceDidNotUnregister: return "serviceDidNotUnregister";
    }
    return "unknown";
}

std::string describeIntelligenceAgentLifecycleFailure(const IntelligenceAgentLifecycleFailure& failure) {
    if (const auto* error = std::get_if<IntelligenceAgentLifecycleError>(&failure)) return intelligenceAgentLifecycleErrorName(*error);
    return describeIntelligenceAgentClientFailure(std::get<IntelligenceAgentClientFailure>(failure));
}

namespace {

struct AgentTarget {
    std::string clientBuild;
    double requestTimeoutSeconds;
    std::filesystem::path executable;
    std::optional<std::string> sha256;
};

// One fresh client per call; no client is shared between calls.
template <typename T, typename Call>
IntelligenceAgentLifecycleResult<T> callAgent(const AgentTarget& target, Call&& call) {
    using Production = IntelligenceCodeSigningIdentity::Production;
    auto requirement = target.sha256 ? IntelligencePeerRequirement::production(target.executable, *target.sha256)
                                     : IntelligencePeerRequirement::adHocDevelopment(target.executable);
    auto made = IntelligenceAgentClient::create(target.clientBuild, Production::teamIdentifier(), Production::agentBundleIdentifier,
                                                Production::machServiceName, target.requestTimeoutSeconds, std::move(requirement));
    if (auto* error = std::get_if<IntelligenceCodeSigningIdentityError>(&made)) {
        (void)error;
        return IntelligenceAgentLifecycleFailure(
            IntelligenceAgentClientFailure(IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::invalidProxy)));
    }
    auto& client = *std::get<std::unique_ptr<IntelligenceAgentClient>>(made);
    auto result = call(client);
    if (auto* failure = std::get_if<IntelligenceAgentClientFailure>(&result)) return IntelligenceAgentLifecycleFailure(*failure);
    return std::move(std::get<0>(result));
}

}  // namespace

IntelligenceAgentLifecycle IntelligenceAgentLifecycle::production(double requestTimeoutSeconds) {
    return production(requestTimeoutSeconds, installPrefixOfExecutable(currentExecutablePath()));
}

IntelligenceAgentLifecycle IntelligenceAgentLifecycle::production(double requestTimeoutSeconds, const std::filesystem::path& prefix) {
    const auto info = readBuildInfo(buildInfoPath(prefix));
    const std::string build = info && info->build() ? *info->build() : std::string("development");

    const auto executable = IntelligenceAgentBundleIdentity::agentExecutable(prefix);
    std::optional<std::string> digest;
    {
        auto state = LaunchPerformance::signposter().beginInterval("HelperExecutableHash");
        auto hashed = IntelligenceExecutableIdentity::sha256(executable);
        if (auto* text = std::get_if<std::string>(&hashed)) digest = std::move(*text);
        LaunchPerformance::endInterval("HelperExecutableHash", state);
    }

    auto target = std::make_shared<const AgentTarget>(AgentTarget{build, requestTimeoutSeconds, executable, digest});

    IntelligenceAgentLifecycle lifecycle;
    lifecycle.expectedAgentBuild = build;
    lifecycle.expectedAgentExecutableSHA256 = digest;
    // The login item (XDG autostart) is managed by the runtime's registration
    // code; until it exists there is no login item to find or change.
    lifecycle.isServiceEnabled = [] { return false; };
    lifecycle.refreshServiceRegistration = []() -> IntelligenceAgentLifecycleOutcome {
        return IntelligenceAgentLifecycleError::serviceDidNotRefresh;
    };
    lifecycle.unregisterService = []() -> IntelligenceAgentLifecycleOutcome { return std::nullopt; };
    lifecycle.currentAgentBuild = [target] {
        return callAgent<std::string>(*target, [](IntelligenceAgentClient& client) { return client.agentBuild(); });
    };
    lifecycle.currentAgentExecutableSHA256 = [target]() -> IntelligenceAgentLifecycleResult<std::string> {
        auto identity = callAgent<IntelligenceAgentIdentity>(*target, [](IntelligenceAgentClient& client) { return client.agentIdentity(); });
        if (auto* failure = std::get_if<IntelligenceAgentLifecycleFailure>(&identity)) return *failure;
        return std::get<IntelligenceAgentIdentity>(identity).executableSHA256;
    };
    lifecycle.quiesceAgent = [target] {
        return callAgent<IntelligenceAgentStatusSnapshot>(*target, [](IntelligenceAgentClient& client) { return client.quiesce(); });
    };
    lifecycle.activateAgent = [target] {
        return callAgent<IntelligenceAgentStatusSnapshot>(*target, [](IntelligenceAgentClient& client) { return client.activate(); });
    };
    return lifecycle;
}

}  // namespace tovrin
