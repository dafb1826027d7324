#pragma once
// Every step of the application's conversation with its background agent, as
// one value of stored functions: the agent build and executable digest this
// installation expects, questions to the running agent, the login item, and
// the quiesce and activate requests. Another value with the same members
// serves wherever the production one does (tests, install-time commands).
//
//   auto lifecycle = IntelligenceAgentLifecycle::production(2.0);
//   auto build = lifecycle.currentAgentBuild();   // variant<string, failure>

#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <filesystem>
#include <functional>
#include <optional>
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

using IntelligenceAgentLifecycleFailure = std::variant<IntelligenceAgentLifecycleError, IntelligenceAgentClientFailure>;
std::string describeIntelligenceAgentLifecycleFailure(const IntelligenceAgentLifecycleFailure& failure);

template <typename T>
using IntelligenceAgentLifecycleResult = std::variant<T, IntelligenceAgentLifecycleFailure>;
// A step with no value: nullopt is success.
using IntelligenceAgentLifecycleOutcome = std::optional<IntelligenceAgentLifecycleFailure>;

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
    static IntelligenceAgentLifecycle production(double requestTimeoutSeconds);
    // The same for an installation at `prefix` (tests, tools).
    static IntelligenceAgentLifecycle production(double requestTimeoutSeconds, const std::filesystem::path& prefix);
};

}  // namespace tovrin
