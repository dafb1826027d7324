#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"

#include <stdexcept>

namespace tovrin {

IntelligenceAgentStatusSnapshot unavailableIntelligenceAgentStatusSnapshot() {
    return {IntelligenceAgentProtocol::currentVersion, IntelligenceAgentRunState::unavailable, 0, 0};
}

struct IntelligenceAgentRuntimeController::State {};

IntelligenceAgentRuntimeController::IntelligenceAgentRuntimeController() : IntelligenceAgentRuntimeController(Hooks{}) {}
IntelligenceAgentRuntimeController::IntelligenceAgentRuntimeController(Hooks) : m_state(std::make_shared<State>()) {}
IntelligenceAgentRuntimeController::~IntelligenceAgentRuntimeController() = default;
void IntelligenceAgentRuntimeController::scheduleRecoveryAfterProcessLaunch(Duration, Duration) {}
QFuture<bool> IntelligenceAgentRuntimeController::recoverAfterProcessLaunch() { return {}; }
QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::activate() { return {}; }
QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::snapshot() { return {}; }
QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::quiesce(Duration, Duration) { return {}; }
bool IntelligenceAgentRuntimeController::isRecovering() const { return false; }
bool IntelligenceAgentRuntimeController::hasRuntime() const { return false; }
bool IntelligenceAgentRuntimeController::isStartingRuntime() const { return false; }
const TovrinIntelligenceRuntime* IntelligenceAgentRuntimeController::runtime() const { return nullptr; }
int IntelligenceAgentRuntimeController::recoveryAttemptCount() const { return 0; }

}  // namespace tovrin
