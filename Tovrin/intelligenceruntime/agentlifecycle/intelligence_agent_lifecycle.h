#pragma once
// Every step of the application's conversation with its background agent, as
// one value of stored functions: the agent build and executable digest this
// installation expects, questions to the running agent, the login item, and
// the quiesce and activate requests. Another value with the same members
// serves wherever the production one does (tests, install-time commands).
// On top of the members: the bounded wait that turns a step into a blocking
// step with a deadline, the hand-off at launch and the activation at quit.
//
//   auto lifecycle = IntelligenceAgentLifecycle::production(2.0);
//   auto build = lifecycle.currentAgentBuild();   // variant<string, failure>
//   if (auto failure = lifecycle.prepareForApplicationLaunch(3.0)) ...   // then take the lease
//   auto snapshot = IntelligenceAgentLifecycle::runBlocking(3.0, lifecycle.quiesceAgent);
//
// The value holds no state that changes: each question goes to the login
// item or to the agent again, each agent call on a client of its own.

#include "Tovrin/intelligenceruntime/agentlifecycle/agent_login_item.h"

#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <variant>

namespace tovrin {

enum class IntelligenceAgentLifecycleError {
    timedOut = 1,
    agentDidNotQuiesce,
    agentDidNotActivate,
    serviceDidNotRefresh,
    serviceDidNotUnregister,
};
const char* intelligenceAgentLifecycleErrorName(IntelligenceAgentLifecycleError error);

// A step's failure: the lifecycle's own, the agent client's, or the login item's.
using IntelligenceAgentLifecycleFailure =
    std::variant<IntelligenceAgentLifecycleError, IntelligenceAgentClientFailure, AgentLoginItemError>;
// The lifecycle's case name ("timedOut"), the client's text, or the login item's description.
std::string describeIntelligenceAgentLifecycleFailure(const IntelligenceAgentLifecycleFailure& failure);

template <typename T>
using IntelligenceAgentLifecycleResult = std::variant<T, IntelligenceAgentLifecycleFailure>;
// A step with no value: nullopt is success.
using IntelligenceAgentLifecycleOutcome = std::optional<IntelligenceAgentLifecycleFailure>;

// The one slot a bounded step stores its outcome in, shared by the waiting
// thread and the task that runs the step; empty until the step is done.
template <typename R>
struct IntelligenceHandoffResultBox {
    std::mutex lock;
    std::optional<R> result;  // guarded by lock
};

struct IntelligenceAgentLifecycle {
    std::function<bool()> isServiceEnabled;
    std::optional<std::string> expectedAgentBuild;
    std::optional<std::string> expectedAgentExecutableSHA256;
    std::function<IntelligenceAgentLifecycleResult<std::string>()> currentAgentBuild;
    std::function<IntelligenceAgentLifecycleResult<std::string>()> currentAgentExecutableSHA256;
    std::function<IntelligenceAgentLifecycleOutcome()> refreshServiceRegistration;
    std::function<IntelligenceAgentLifecycleOutcome()> unregisterService;
    std::function<IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot>()> quiesceAgent;
    std::function<IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot>()> activateAgent;

    // The agent of the running installation (<prefix>/libexec/tovrin/tovrin-agent),
    // with requests bounded by `requestTimeoutSeconds`. Cannot fail: an
    // unreadable agent gives no digest. The digest is taken inside the launch
    // interval "HelperExecutableHash".
    //
    // The login item is the installation's autostart entry (AgentLoginItem):
    // enabled exactly when its status is enabled; the refresh removes the
    // entry, ends the old agents and registers it again (which starts the
    // agent); the removal ends the agents too. Each agent call makes a new
    // client whose connect waits, within the request timeout, for an agent
    // that is starting; activateAgent, with the item enabled and nothing
    // listening, first starts the agent once. The agent is accepted by uid
    // and by running the installed agent's path, also from before an update
    // replaced the file; its digest is compared, not pinned.
    static IntelligenceAgentLifecycle production(double requestTimeoutSeconds);
    // The same for an installation at `prefix` (tests, tools).
    static IntelligenceAgentLifecycle production(double requestTimeoutSeconds, const std::filesystem::path& prefix);

    // The hand-off before the application takes the ownership lease, each
    // step bounded by timeoutSeconds: nothing when the login item is not
    // enabled; a refresh of the registration when the agent does not answer
    // or answers with another build or digest; then a quiesce that must leave
    // the agent unavailable with no active work (agentDidNotQuiesce). Fails
    // with the first error that ends it. Blocks the calling thread, never on
    // the main thread's events: every step runs on a task of its own.
    IntelligenceAgentLifecycleOutcome prepareForApplicationLaunch(double timeoutSeconds) const;
    // Asks the agent to take the work over when the login item is enabled,
    // within the agent client's own timeout. An unavailable agent fails with
    // agentDidNotActivate. Blocks the calling thread.
    IntelligenceAgentLifecycleOutcome activateForApplicationTermination() const;

    // Runs the step on a task and waits for it up to timeoutSeconds (0 or
    // less: not at all) on the monotonic clock. A step that has not stored
    // its outcome by then fails with timedOut; it is not cancelled, and what
    // it stores later is dropped. Any thread.
    template <typename R>
    static R runBlocking(double timeoutSeconds, std::function<R()> step);

private:
    static void launchBoundedStep(std::function<void()> work);
};

template <typename R>
R IntelligenceAgentLifecycle::runBlocking(double timeoutSeconds, std::function<R()> step) {
    struct Shared {
        IntelligenceHandoffResultBox<R> box;
        std::binary_semaphore stored{0};
    };
    auto shared = std::make_shared<Shared>();
    launchBoundedStep([shared, step = std::move(step)] {
        R outcome = step();
        {
            std::lock_guard guard(shared->box.lock);
            shared->box.result = std::move(outcome);
        }
        // Only after the result is in the box, so the waiter never reads half of it.
        shared->stored.release();
    });
    const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0.0));
    const R timedOut{IntelligenceAgentLifecycleFailure(IntelligenceAgentLifecycleError::timedOut)};
    if (!shared->stored.try_acquire_for(bound)) return timedOut;
    std::lock_guard guard(shared->box.lock);
    return shared->box.result ? std::move(*shared->box.result) : timedOut;
}

}  // namespace tovrin
