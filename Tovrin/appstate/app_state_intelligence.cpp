// The application's share of background intelligence while it owns the
// lease: the library observation, the device and dispatch routes, playback
// yielding, reconcile-now and the quiesce before the agent takes over.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

namespace tovrin {

struct AppState::IntelligenceLifecycle {};

QFuture<void> AppState::quiesceIntelligence() {
    m_didQuiesceIntelligence = true;
    return QtFuture::makeReadyFuture();
}

void AppState::updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID) {
    const Uuid source = sourceID.value_or(m_primaryPlaybackSourceID);
    if (isPlaying) m_activePlaybackSourceIDs.insert(source);
    else m_activePlaybackSourceIDs.erase(source);
}

QFuture<void> AppState::reconcileMonitoredDirectoryNow(const URL&) { return QtFuture::makeReadyFuture(); }
void AppState::startDeviceEnvironmentMonitoring() {}
void AppState::startIntelligenceDispatch() {}
IntelligenceLibraryObservation* AppState::assetReconciliationSupervisor() { return nullptr; }
bool AppState::hasDeviceEnvironmentTask() const { return false; }
bool AppState::hasIntelligenceDispatchTask() const { return false; }
QFuture<void> AppState::handleIntelligenceEnvironmentEvent(const DeviceEnvironmentEvent&) {
    return QtFuture::makeReadyFuture();
}
QFuture<void> AppState::didReconcile(const std::string&) { return QtFuture::makeReadyFuture(); }
void AppState::didSettle() {}
void AppState::adjustIntelligenceWorkers(const WorkerAdjustment&) {}
void AppState::setThermalStateIsCritical(std::function<bool()>) {}
void AppState::setLifecycleStepObserver(LifecycleStepObserver) {}
void AppState::noteLifecycleStep(const std::string&, const std::string&) const {}

}  // namespace tovrin
