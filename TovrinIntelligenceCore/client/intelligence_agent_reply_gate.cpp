/*
 * Settles one request's outcome exactly once: racing resume() calls compete for a single promise,
 * and wait() hands the winner's outcome over.
 */
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

namespace tovrin {

IntelligenceAgentReplyGate::IntelligenceAgentReplyGate() : m_continuation(std::in_place) {
    m_future = m_continuation->get_future();
}

bool IntelligenceAgentReplyGate::resume(Outcome outcome) {
    std::optional<std::promise<Outcome>> continuation;
    {
        std::lock_guard guard(m_lock);
        // Leaves the member empty, so a later caller gets false.
        continuation.swap(m_continuation);
    }
    if (!continuation) return false;  // already answered: this outcome is dropped
    continuation->set_value(std::move(outcome));
    return true;
}

// Call once per gate: get() consumes the future.
IntelligenceAgentReplyGate::Outcome IntelligenceAgentReplyGate::wait() { return m_future.get(); }

}  // namespace tovrin
