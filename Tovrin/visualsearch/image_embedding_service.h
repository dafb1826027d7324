#pragma once
// The image embedding service's surface that the worker lifecycle drives:
// starting the indexing worker, folder reconciliation, device events and the
// hand-off quiesce, and the worker fields the lifecycle hooks read and set.
//
//   if (service->workerTask()) service->setRestartRequested(true);
//   else service->startWorker(Uuid::random());
//
// Main thread only: every operation and field, and the futures' continuations.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <optional>
#include <string>

namespace tovrin {

class ImageEmbeddingService {
public:
    virtual ~ImageEmbeddingService() = default;

    // Starts the indexing worker task unless one runs (then restartRequested is
    // set) or the service is quiescing, rebuilding or paused. Never fails.
    virtual void startWorker(const Uuid& runIdentifier) = 0;
    // With a settled deferral and no file at path: nothing. Otherwise a file at
    // path clears the settled deferral, then the worker restarts or starts with
    // a new run identifier. Never fails.
    virtual void reconcileDirectory(const std::string& path) = 0;
    // The service's reaction to a device event. Never fails.
    virtual QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) = 0;
    // Stops indexing for a hand-off and finishes when idle; the future may fail.
    virtual QFuture<void> quiesceForOwnershipHandoff() = 0;

    std::optional<IntelligenceDeferralReason> settledDeferralReason() const { return m_settledDeferralReason; }
    void setSettledDeferralReason(std::optional<IntelligenceDeferralReason> reason) { m_settledDeferralReason = reason; }
    const std::optional<TaskHandle>& workerTask() const { return m_workerTask; }
    void setWorkerTask(std::optional<TaskHandle> task) { m_workerTask = std::move(task); }
    bool restartRequested() const { return m_restartRequested; }
    void setRestartRequested(bool value) { m_restartRequested = value; }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }

private:
    std::optional<IntelligenceDeferralReason> m_settledDeferralReason;
    std::optional<TaskHandle> m_workerTask;
    bool m_restartRequested = false;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
};

}  // namespace tovrin
