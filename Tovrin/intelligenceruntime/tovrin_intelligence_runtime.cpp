#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"

#include <stdexcept>

namespace tovrin {

const char* rawValue(TovrinIntelligenceRuntimeState state) {
    switch (state) {
    case TovrinIntelligenceRuntimeState::prepared: return "prepared";
    case TovrinIntelligenceRuntimeState::running: return "running";
    case TovrinIntelligenceRuntimeState::quiescing: return "quiescing";
    case TovrinIntelligenceRuntimeState::stopped: return "stopped";
    }
    return "prepared";
}

std::optional<TovrinIntelligenceRuntimeState> tovrinIntelligenceRuntimeStateFromRawValue(std::string_view raw) {
    for (auto state : {TovrinIntelligenceRuntimeState::prepared, TovrinIntelligenceRuntimeState::running,
                       TovrinIntelligenceRuntimeState::quiescing, TovrinIntelligenceRuntimeState::stopped})
        if (raw == rawValue(state)) return state;
    return std::nullopt;
}

IntelligenceOwnershipLeaseFailure::IntelligenceOwnershipLeaseFailure(IntelligenceOwnershipLeaseError error)
    : std::runtime_error(std::string("the ownership lease could not be taken: ") + error.kindName()), m_error(error) {}

struct TovrinIntelligenceRuntime::State {};

std::unique_ptr<TovrinIntelligenceRuntime> TovrinIntelligenceRuntime::makeProduction() {
    throw std::logic_error("the intelligence runtime is not built yet");
}
TovrinIntelligenceRuntime::TovrinIntelligenceRuntime(const std::filesystem::path&, IntelligenceProcessOwner, Dependencies) {
    throw std::logic_error("the intelligence runtime is not built yet");
}
TovrinIntelligenceRuntime::~TovrinIntelligenceRuntime() = default;
TovrinIntelligenceRuntimeState TovrinIntelligenceRuntime::state() const { return TovrinIntelligenceRuntimeState::prepared; }
QFuture<void> TovrinIntelligenceRuntime::start() { return {}; }
QFuture<TovrinIntelligenceRuntimeSnapshot> TovrinIntelligenceRuntime::snapshot() { return {}; }
QFuture<void> TovrinIntelligenceRuntime::quiesce() { return {}; }
bool TovrinIntelligenceRuntime::hasVisualSearch() const { return false; }
std::vector<std::string> TovrinIntelligenceRuntime::workerCapabilityIDs() const { return {}; }
bool TovrinIntelligenceRuntime::holdsLease() const { return false; }

}  // namespace tovrin
