#pragma once
// The transcription coordinator's surface that the worker lifecycle drives:
// its start step, worker wake-up, per-folder reconciliation and the hand-off
// quiesce, and the worker fields the lifecycle hooks read and set.
//
//   auto coordinator = std::make_shared<MyCoordinator>();   // implements the operations
//   coordinator->setWorkerWakeRequested(true);
//
// Main thread only: every operation and field, and the futures' continuations.

#include "Tovrin/intelligence/intelligence_deferral_reason.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>

#include <cstddef>
#include <optional>
#include <string>

namespace tovrin {

class TranscriptionCoordinator {
public:
    // The magnitude that, with the transcription kind, marks a one-time batch job.
    static constexpr const char* kOneTimeBatchMagnitude = "One-time transcription";
    static constexpr const char* kHandoffMessage =
        "Transcription transferred to the next intelligence owner. Completed transcripts were kept, and remaining"
        " files will resume automatically.";

    virtual ~TranscriptionCoordinator() = default;

    // The start step when this process becomes the intelligence owner: resumes
    // and recovers queued transcription work. Never fails.
    virtual QFuture<void> launch() = 0;
    // Starts the worker task unless quiescing for a hand-off; while a worker
    // task exists it only records a wake request.
    virtual void wakeWorker() = 0;
    // For one of the enabled folders: reconciles its transcription queue, then
    // wakes the worker as a kick does. Any other path does nothing. Never fails.
    virtual QFuture<void> reconcileDirectory(const std::string& path) = 0;
    // Stops transcription for a hand-off, settles the running job with
    // kHandoffMessage, and finishes when idle. Never fails.
    virtual QFuture<void> quiesceForOwnershipHandoff() = 0;

    bool isQuiescingForOwnershipHandoff() const { return m_isQuiescingForOwnershipHandoff; }
    void setQuiescingForOwnershipHandoff(bool value) { m_isQuiescingForOwnershipHandoff = value; }
    const std::optional<TaskHandle>& workerTask() const { return m_workerTask; }
    void setWorkerTask(std::optional<TaskHandle> task) { m_workerTask = std::move(task); }
    bool workerWakeRequested() const { return m_workerWakeRequested; }
    void setWorkerWakeRequested(bool value) { m_workerWakeRequested = value; }
    // Only whether requests wait is read from outside.
    bool hasPendingRequestContexts() const { return m_pendingRequestContextCount > 0; }
    void setPendingRequestContextCount(std::size_t count) { m_pendingRequestContextCount = count; }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }
    const std::optional<TaskHandle>& activeExecutionTask() const { return m_activeExecutionTask; }
    void setActiveExecutionTask(std::optional<TaskHandle> task) { m_activeExecutionTask = std::move(task); }

private:
    bool m_isQuiescingForOwnershipHandoff = false;
    std::optional<TaskHandle> m_workerTask;
    bool m_workerWakeRequested = false;
    std::size_t m_pendingRequestContextCount = 0;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
    std::optional<TaskHandle> m_activeExecutionTask;
};

}  // namespace tovrin
