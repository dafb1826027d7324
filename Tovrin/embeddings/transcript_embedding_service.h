#pragma once
// The transcript embedding service's state and the rules that need nothing
// but that state: when the durable worker may start (wake, start if ready),
// the automatic yield, the end of a preparation under its generation, and the
// observable backfilling and availability flags. The preparation itself, its
// jobs, the queue and the query live in DurableTranscriptEmbeddingService
// (Tovrin/transcriptembedding/), which fills in the three operations below;
// the worker lifecycle and the application state drive the service through
// this class.
//
//   service->setStoreProvider([store] { return store; });
//   service->wakeWorker(false);                 // a file became transcribed
//   service->startIfReady();                    // the lifecycle's start, kick and reconcile
//   service->yieldAutomatically(IntelligenceDeferralReason::playbackActive);
//
// Main thread only: every operation and field, and the futures' continuations.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <cstdint>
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

    // Unless a durable worker task exists, the service is quiescing or its
    // provider has no model: a new worker generation, backfilling, and the
    // durable worker task started at utility priority. Never fails.
    virtual void startDurableWorker(std::shared_ptr<TranscriptStore> store, bool rebuild) = 0;
    // The service's reaction to a device event. Never fails.
    virtual QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) = 0;
    // Stops embedding work for a hand-off (job text kHandoffMessage); finishes when idle. Never fails.
    virtual QFuture<void> quiesceForOwnershipHandoff() = 0;

    // Nothing while a settled deferral stands and clearSettledDeferral is
    // false. Otherwise the deferral is forgotten and, when the service is
    // available and no task runs, an ordinary preparation starts over the
    // provider's store (none: nothing starts).
    void wakeWorker(bool clearSettledDeferral);
    // The worker lifecycle's start, kick and reconcile: a wake that keeps a
    // settled deferral, so only an idle service starts.
    void startIfReady() { wakeWorker(false); }
    // With a task: remembers why and cancels it without waiting (its run
    // settles the job as paused). Without one nothing happens.
    void yieldAutomatically(IntelligenceDeferralReason reason);
    // The end of the preparation of generation G reporting to activityID:
    // while G is current, the task, the job (when it is this one) and
    // backfilling are cleared and backfillDidSettle runs. A stale G changes nothing.
    void finishPreparation(std::int64_t generation, const std::optional<Uuid>& activityID);

    // Observable: observers hear only real changes.
    bool isBackfilling() const { return m_isBackfilling; }
    void setBackfilling(bool value);
    void setBackfillingObserver(std::function<void(bool)> observer) { m_backfillingObserver = std::move(observer); }
    bool isAvailable() const { return m_isAvailable; }
    void setAvailable(bool value);
    void setAvailabilityObserver(std::function<void(bool)> observer) { m_availabilityObserver = std::move(observer); }

    bool isQuiescingForOwnershipHandoff() const { return m_isQuiescingForOwnershipHandoff; }
    void setQuiescingForOwnershipHandoff(bool value) { m_isQuiescingForOwnershipHandoff = value; }
    // A device or source condition that ended the last preparation; it blocks automatic restarts.
    std::optional<IntelligenceDeferralReason> settledDeferralReason() const { return m_settledDeferralReason; }
    void setSettledDeferralReason(std::optional<IntelligenceDeferralReason> reason) { m_settledDeferralReason = reason; }
    const std::optional<TaskHandle>& durableWorkerTask() const { return m_durableWorkerTask; }
    void setDurableWorkerTask(std::optional<TaskHandle> task) { m_durableWorkerTask = std::move(task); }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }
    // Raised at every start, cancellation and hand-off; a run cleans up only while its own is current.
    std::int64_t durableWorkerGeneration() const { return m_durableWorkerGeneration; }
    std::int64_t raiseDurableWorkerGeneration() { return ++m_durableWorkerGeneration; }
    // The job the current preparation reports to.
    const std::optional<Uuid>& activeActivityID() const { return m_activeActivityID; }
    void setActiveActivityID(std::optional<Uuid> id) { m_activeActivityID = std::move(id); }
    // Run after each preparation of the current generation settles.
    void setBackfillDidSettle(std::function<void()> callback) { m_backfillDidSettle = std::move(callback); }

    // The store to embed from, or none; an empty provider gives none.
    std::shared_ptr<TranscriptStore> provideStore() const { return m_storeProvider ? m_storeProvider() : nullptr; }
    void setStoreProvider(StoreProvider provider) { m_storeProvider = std::move(provider); }

private:
    bool m_isBackfilling = false;
    bool m_isAvailable = true;
    std::function<void(bool)> m_backfillingObserver;
    std::function<void(bool)> m_availabilityObserver;
    StoreProvider m_storeProvider;
    std::optional<TaskHandle> m_durableWorkerTask;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
    std::optional<IntelligenceDeferralReason> m_settledDeferralReason;
    std::int64_t m_durableWorkerGeneration = 0;
    std::optional<Uuid> m_activeActivityID;
    bool m_isQuiescingForOwnershipHandoff = false;
    std::function<void()> m_backfillDidSettle;
};

}  // namespace tovrin
