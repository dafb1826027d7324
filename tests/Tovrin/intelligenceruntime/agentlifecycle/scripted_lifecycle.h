#pragma once
// A lifecycle whose members answer from a script and log each call, for the
// hand-off and install-time command cases. Each answer list is used in turn;
// its last answer repeats.

#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin::test {

inline const std::string kExpectedDigest(64, 'd');
inline const std::string kOtherDigest(64, 'e');

inline IntelligenceAgentLifecycleFailure clientTimedOut() {
    return IntelligenceAgentClientFailure(IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::timedOut));
}
inline IntelligenceAgentLifecycleFailure incompatibleAgent() {
    return IntelligenceAgentClientFailure(IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::incompatibleVersion));
}
inline IntelligenceAgentStatusSnapshot snapshot(IntelligenceAgentRunState state, std::int64_t active = 0, std::int64_t queued = 0) {
    return {3, state, active, queued};
}

struct ScriptedLifecycle {
    template <typename T>
    using Answers = std::deque<IntelligenceAgentLifecycleResult<T>>;

    std::deque<bool> enabled{true};
    std::optional<std::string> expectedBuild = "42";
    std::optional<std::string> expectedDigest = kExpectedDigest;
    Answers<std::string> builds{std::string("42")};
    Answers<std::string> digests{kExpectedDigest};
    std::deque<IntelligenceAgentLifecycleOutcome> refreshes{std::nullopt};
    std::deque<IntelligenceAgentLifecycleOutcome> removals{std::nullopt};
    Answers<IntelligenceAgentStatusSnapshot> quiesces{snapshot(IntelligenceAgentRunState::unavailable)};
    Answers<IntelligenceAgentStatusSnapshot> activations{snapshot(IntelligenceAgentRunState::running)};

    // "build", "digest", "refresh", "unregister", "quiesce", "activate", in order.
    std::vector<std::string> calls() {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

    IntelligenceAgentLifecycle lifecycle() {
        IntelligenceAgentLifecycle l;
        l.expectedAgentBuild = expectedBuild;
        l.expectedAgentExecutableSHA256 = expectedDigest;
        l.isServiceEnabled = [this] { return next("", enabled); };
        l.currentAgentBuild = [this] { return next("build", builds); };
        l.currentAgentExecutableSHA256 = [this] { return next("digest", digests); };
        l.refreshServiceRegistration = [this] { return next("refresh", refreshes); };
        l.unregisterService = [this] { return next("unregister", removals); };
        l.quiesceAgent = [this] { return next("quiesce", quiesces); };
        l.activateAgent = [this] { return next("activate", activations); };
        return l;
    }

private:
    template <typename T>
    T next(const char* call, std::deque<T>& answers) {
        std::lock_guard guard(m_lock);
        if (*call) m_calls.push_back(call);
        T answer = answers.front();
        if (answers.size() > 1) answers.pop_front();
        return answer;
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;  // guarded by m_lock
};

}  // namespace tovrin::test
