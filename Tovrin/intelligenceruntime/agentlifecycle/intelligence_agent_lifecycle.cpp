/*
 * Builds the production lifecycle for one installation and implements the hand-offs at launch and
 * at quit. The expected build and digest are read once, while the stored functions share one
 * constant target and ask the login item or the agent afresh on each call. Agent requests pass
 * through one helper that turns client failures into lifecycle failures. At launch the path is
 * identify, refresh if stale, then quiesce, each on a worker with a deadline; at quit it is a
 * single activate on the calling thread.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include "Tovrin/core/launch_performance.h"

#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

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
    // Reached only by a value outside the enumeration, such as one made by a cast, since each
    // named error returns above.
    return "unknown";
}

std::string describeIntelligenceAgentLifecycleFailure(const IntelligenceAgentLifecycleFailure& failure) {
    if (const auto* error = std::get_if<IntelligenceAgentLifecycleError>(&failure)) return intelligenceAgentLifecycleErrorName(*error);
    if (const auto* item = std::get_if<AgentLoginItemError>(&failure)) return item->description();
    // The two other alternatives are ruled out by now; std::get would throw on either, so a new
    // alternative in the variant needs its own test before this line.
    return describeIntelligenceAgentClientFailure(std::get<IntelligenceAgentClientFailure>(failure));
}

void IntelligenceAgentLifecycle::launchBoundedStep(std::function<void()> work) {
    // Shared by every bounded step of the process. A step given up on keeps
    // its worker until the agent client's own timeout ends it, so there is
    // room for several; at exit the launcher waits for those still running.
    static TaskLauncher launcher(8);
    // The stop token is ignored, so a step ends only when work returns. The work must own what it
    // uses, because the caller may have timed out and moved on.
    launcher.launch("agent-lifecycle-step", [work = std::move(work)](std::stop_token) { work(); });
}

namespace {

// Held as a shared pointer to const by the stored functions, so a step that outlives its deadline,
// or the lifecycle value itself, still has a valid target that no thread changes.
struct AgentTarget {
    std::string clientBuild;
    double requestTimeoutSeconds;
    std::filesystem::path executable;
    AgentLoginItem loginItem;
};

IntelligenceAgentLifecycleOutcome loginItemOutcome(const std::optional<AgentLoginItemError>& error) {
    if (error) return IntelligenceAgentLifecycleFailure(*error);
    return std::nullopt;
}

// Either status counts as removed, both for skipping a removal that has nothing to do and for
// checking one afterwards.
bool isGone(AgentLoginItemStatus status) {
    return status == AgentLoginItemStatus::notRegistered || status == AgentLoginItemStatus::notFound;
}

// One fresh client per call; no client is shared between calls.
template <typename T, typename Call>
IntelligenceAgentLifecycleResult<T> callAgent(const std::shared_ptr<const AgentTarget>& target, bool startsAgent, Call&& call) {
    using Production = IntelligenceCodeSigningIdentity::Production;
    UnixSocketIntelligenceAgentTransport::Options options;
    // The agent may be starting (just registered, or started below): its
    // socket appears within the request timeout.
    options.waitsForListener = true;
    // Only activation passes true. The questions and the quiesce fail when no agent answers
    // instead of starting one.
    if (startsAgent) {
        // The other platform starts a registered agent when a message comes for
        // it; here the work must go on after quit even when the agent had died.
        options.whenNothingListens = [target] {
            // The status is read when the hook runs, not when the client is made, so an item
            // disabled in the meantime is not started. The start's own error is dropped; the
            // caller sees how the request ends.
            if (target->loginItem.status() == AgentLoginItemStatus::enabled) (void)target->loginItem.startAgent();
        };
    }
    auto transport = std::make_unique<UnixSocketIntelligenceAgentTransport>(
        UnixSocketIntelligenceAgentTransport::defaultSocketPath(Production::machServiceName), target->requestTimeoutSeconds,
        IntelligencePeerRequirement::installedAgent(target->executable), std::move(options));
    auto made = IntelligenceAgentClient::create(target->clientBuild, Production::teamIdentifier(), Production::agentBundleIdentifier,
                                                std::move(transport));
    if (std::holds_alternative<IntelligenceCodeSigningIdentityError>(made)) {
        // No request has been made yet. The identity error's detail is dropped, and callers see it
        // as a client failure of kind invalidProxy.
        return IntelligenceAgentLifecycleFailure(
            IntelligenceAgentClientFailure(IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::invalidProxy)));
    }
    auto& client = *std::get<std::unique_ptr<IntelligenceAgentClient>>(made);
    auto result = call(client);
    if (auto* failure = std::get_if<IntelligenceAgentClientFailure>(&result)) return IntelligenceAgentLifecycleFailure(*failure);
    return std::move(std::get<0>(result));
}

template <typename T>
const IntelligenceAgentLifecycleFailure* failureOf(const IntelligenceAgentLifecycleResult<T>& result) {
    // Null on success. The pointer refers into the result, so the result must outlive it.
    return std::get_if<IntelligenceAgentLifecycleFailure>(&result);
}

}  // namespace

IntelligenceAgentLifecycle IntelligenceAgentLifecycle::production(double requestTimeoutSeconds) {
    return production(requestTimeoutSeconds, installPrefixOfExecutable(currentExecutablePath()));
}

IntelligenceAgentLifecycle IntelligenceAgentLifecycle::production(double requestTimeoutSeconds, const std::filesystem::path& prefix) {
    const auto info = readBuildInfo(buildInfoPath(prefix));
    // Without a readable build the expectation is "development", never empty, so a production
    // lifecycle always runs the staleness check at launch, and an agent answering "42" would then
    // be refreshed.
    const std::string build = info && info->build() ? *info->build() : std::string("development");

    const auto executable = IntelligenceAgentBundleIdentity::agentExecutable(prefix);
    std::optional<std::string> digest;
    {
        auto state = LaunchPerformance::signposter().beginInterval("HelperExecutableHash");
        auto hashed = IntelligenceExecutableIdentity::sha256(executable);
        // A failed hash leaves the digest empty, and the launch check then compares builds only.
        if (auto* text = std::get_if<std::string>(&hashed)) digest = std::move(*text);
        LaunchPerformance::endInterval("HelperExecutableHash", state);
    }

    auto target = std::make_shared<const AgentTarget>(
        AgentTarget{build, requestTimeoutSeconds, executable, AgentLoginItem::forInstallation(prefix)});

    IntelligenceAgentLifecycle lifecycle;
    lifecycle.expectedAgentBuild = build;
    lifecycle.expectedAgentExecutableSHA256 = digest;
    lifecycle.isServiceEnabled = [target] { return target->loginItem.status() == AgentLoginItemStatus::enabled; };
    lifecycle.refreshServiceRegistration = [target]() -> IntelligenceAgentLifecycleOutcome {
        // Removing the entry also ends the old agents (the stale agent sweep),
        // so the agent the registration starts is the only one.
        if (auto error = target->loginItem.unregisterItem()) return IntelligenceAgentLifecycleFailure(*error);
        if (auto error = target->loginItem.registerItem()) return IntelligenceAgentLifecycleFailure(*error);
        // A registration that reports no error is still read back: any status but enabled is a
        // failure.
        if (target->loginItem.status() != AgentLoginItemStatus::enabled) return IntelligenceAgentLifecycleError::serviceDidNotRefresh;
        return std::nullopt;
    };
    lifecycle.unregisterService = [target]() -> IntelligenceAgentLifecycleOutcome {
        if (isGone(target->loginItem.status())) return std::nullopt;
        if (auto outcome = loginItemOutcome(target->loginItem.unregisterItem())) return outcome;
        if (!isGone(target->loginItem.status())) return IntelligenceAgentLifecycleError::serviceDidNotUnregister;
        return std::nullopt;
    };
    lifecycle.currentAgentBuild = [target] {
        return callAgent<std::string>(target, false, [](IntelligenceAgentClient& client) { return client.agentBuild(); });
    };
    lifecycle.currentAgentExecutableSHA256 = [target]() -> IntelligenceAgentLifecycleResult<std::string> {
        auto identity = callAgent<IntelligenceAgentIdentity>(target, false, [](IntelligenceAgentClient& client) { return client.agentIdentity(); });
        if (auto* failure = failureOf(identity)) return *failure;
        return std::get<IntelligenceAgentIdentity>(identity).executableSHA256;
    };
    lifecycle.quiesceAgent = [target] {
        return callAgent<IntelligenceAgentStatusSnapshot>(target, false, [](IntelligenceAgentClient& client) { return client.quiesce(); });
    };
    lifecycle.activateAgent = [target] {
        return callAgent<IntelligenceAgentStatusSnapshot>(target, true, [](IntelligenceAgentClient& client) { return client.activate(); });
    };
    return lifecycle;
}

// The deadline applies to each step, not to the whole: with 3 seconds, the build, digest, refresh
// and quiesce steps can together block for about 12.
IntelligenceAgentLifecycleOutcome IntelligenceAgentLifecycle::prepareForApplicationLaunch(double timeoutSeconds) const {
    if (!isServiceEnabled()) return std::nullopt;
    if (expectedAgentBuild) {
        // Any failure to answer counts as stale: the registered agent may be
        // broken, or speak another protocol version.
        bool stale = false;
        const auto build = runBlocking(timeoutSeconds, currentAgentBuild);
        std::optional<std::string> digest;
        if (failureOf(build)) {
            // A failed build question already decides the matter, so the digest is not asked for
            // and a second wait is avoided.
            stale = true;
        } else if (expectedAgentExecutableSHA256) {
            auto answered = runBlocking(timeoutSeconds, currentAgentExecutableSHA256);
            if (failureOf(answered))
                stale = true;
            else
                digest = std::get<std::string>(answered);
        }
        // The stale test comes first because std::get would throw on a failed build. With "42"
        // expected, an answer of "42" with another digest is stale, which catches a replaced
        // executable under an unchanged build number. With no digest expected, both sides are
        // empty and equal, so the build alone decides.
        if (!stale) stale = std::get<std::string>(build) != *expectedAgentBuild || digest != expectedAgentExecutableSHA256;
        if (stale) {
            if (auto failure = runBlocking(timeoutSeconds, refreshServiceRegistration)) return failure;
        }
    }
    // Needed after a refresh too, since registering starts a new agent that must also give way.
    const auto quiesced = runBlocking(timeoutSeconds, quiesceAgent);
    if (auto* failure = failureOf(quiesced)) return *failure;
    const auto& snapshot = std::get<IntelligenceAgentStatusSnapshot>(quiesced);
    // Both conditions must hold: an unavailable agent still reporting 1 piece of active work has
    // not let go.
    if (snapshot.state != IntelligenceAgentRunState::unavailable || snapshot.activeWorkCount != 0)
        return IntelligenceAgentLifecycleError::agentDidNotQuiesce;
    return std::nullopt;
}

IntelligenceAgentLifecycleOutcome IntelligenceAgentLifecycle::activateForApplicationTermination() const {
    if (!isServiceEnabled()) return std::nullopt;
    // Called directly, without runBlocking, so the wait is governed by the request timeout given
    // to production() and not by a step deadline.
    const auto activated = activateAgent();
    if (auto* failure = failureOf(activated)) return *failure;
    if (std::get<IntelligenceAgentStatusSnapshot>(activated).state == IntelligenceAgentRunState::unavailable)
        return IntelligenceAgentLifecycleError::agentDidNotActivate;
    return std::nullopt;
}

}  // namespace tovrin
