#pragma once
// The transcript embedding service's surface that the worker lifecycle
// drives: starting the durable worker, device events and the hand-off
// quiesce, and the worker fields the lifecycle hooks read and set.
//
//   service->setStoreProvider([store] { return store; });
//   if (auto store = service->provideStore()) service->startDurableWorker(store, false);
//
// Main thread only: every operation and field, and the futures' continuations.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class TranscriptStore;

class TranscriptEmbeddingService {
public:
    using StoreProvider = std::function<std::shared_ptr<TranscriptStore>()>;

    static constexpr const char* kHandoffMessage =
        "Related Search preparation transferred to Tovrin’s background process. Completed work was kept, and"
        " remaining segments will resume automatically.";

    virtual ~TranscriptEmbeddingService() = default;

    // Unless a durable worker task exists or the service is quiescing: a new
    // worker generation, backfilling, and the durable worker task started at
    // utility priority. Never fails.
    virtual void startDurableWorker(std::shared_ptr<TranscriptStore> store, bool flag) = 0;
    // The service's reaction to a device event. Never fails.
    virtual QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) = 0;
    // Stops embedding work for a hand-off (job text kHandoffMessage); finishes when idle. Never fails.
    virtual QFuture<void> quiesceForOwnershipHandoff() = 0;

    bool isQuiescingForOwnershipHandoff() const { return m_isQuiescingForOwnershipHandoff; }
    void setQuiescingForOwnershipHandoff(bool value) { m_isQuiescingForOwnershipHandoff = value; }
    // A deferral that stands until cleared.
    std::optional<IntelligenceDeferralReason> settledDeferralReason() const { return m_settledDeferralReason; }
    void setSettledDeferralReason(std::optional<IntelligenceDeferralReason> reason) { m_settledDeferralReason = reason; }
    // Whether embeddings can be produced; observers hear every change.
    bool isAvailable() const { return m_isAvailable; }
    void setAvailable(bool value) {
        if (value == m_isAvailable) return;
        m_isAvailable = value;
        if (m_availabilityObserver) m_availabilityObserver(value);
    }
    void setAvailabilityObserver(std::function<void(bool)> observer) { m_availabilityObserver = std::move(observer); }
    const std::optional<TaskHandle>& durableWorkerTask() const { return m_durableWorkerTask; }
    void setDurableWorkerTask(std::optional<TaskHandle> task) { m_durableWorkerTask = std::move(task); }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }
    // The store to embed from, or none; an empty provider gives none.
    std::shared_ptr<TranscriptStore> provideStore() const { return m_storeProvider ? m_storeProvider() : nullptr; }
    void setStoreProvider(StoreProvider provider) { m_storeProvider = std::move(provider); }

private:
    bool m_isQuiescingForOwnershipHandoff = false;
    std::optional<IntelligenceDeferralReason> m_settledDeferralReason;
    bool m_isAvailable = false;
    std::function<void(bool)> m_availabilityObserver;
    std::optional<TaskHandle> m_durableWorkerTask;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
    StoreProvider m_storeProvider;
};

}  // namespace tovrin
