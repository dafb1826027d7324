#pragma once
// Keeps the Visual Search index of the monitored folders up to date: one
// background worker reconciles the library, the work queue and the stored
// vectors, then claims "visual-search" items one at a time, and reports the
// run as the job "Update Visual Search" with its pause, resume and retry.
//
//   auto service = std::make_shared<ImageEmbeddingService>(provider, repository, library, scheduler, generator, centre);
//   service->startWorker(std::nullopt);           // reports under visualSearchJobID()
//   service->workerEnded().then(...);             // the running worker's end
//
// Main thread only: every field, control and hook, and every continuation of
// the futures. The worker and the blocking store, model and frame calls run
// on the service's own task launcher and come back to the main thread for
// each step that reads or changes a field. Controls held by the jobs centre
// keep the service weakly; make it with std::make_shared.

#include "Tovrin/core/thread_call.h"
#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_pipeline.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/visualsearch/indexing/image_embedding_capability.h"
#include "Tovrin/visualsearch/indexing/image_embedding_queue.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class ImageEmbeddingService : public std::enable_shared_from_this<ImageEmbeddingService> {
public:
    using Clock = std::function<SystemTime()>;

    static constexpr const char* kLaunchSource = "visual-search-launch";
    static constexpr const char* kMissingArtifactSource = "visual-search-missing-artifact";
    static constexpr const char* kRecoverySource = "visual-search-published-artifact-recovery";
    static constexpr const char* kUserPauseSource = "visual-search-user-pause";
    static constexpr const char* kHandoffSource = "visual-search-owner-handoff";
    static constexpr const char* kUserPausedCode = "user-paused";
    static constexpr const char* kHandoffCode = "ownership-handoff";
    static constexpr std::int64_t kQueuedSampleSize = 32;

    // The one job every run started without an identifier reports under.
    static const Uuid& visualSearchJobID();

    // Throws the capability factory's refusal of the descriptor; nothing remains then.
    ImageEmbeddingService(std::shared_ptr<ImageEmbeddingProviding> provider, std::shared_ptr<ImageVectorRepository> repository,
                          std::shared_ptr<const LibraryStore> library, std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                          std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator,
                          std::weak_ptr<BackgroundActivityCenter> activities, Clock now = {});
    // Stops the worker and waits for it; its pending main-thread steps are dropped.
    virtual ~ImageEmbeddingService();
    ImageEmbeddingService(const ImageEmbeddingService&) = delete;
    ImageEmbeddingService& operator=(const ImageEmbeddingService&) = delete;

    // Starts the worker unless one runs or the service is quiescing,
    // rebuilding or paused. Without an identifier the run reports under
    // visualSearchJobID(); only the job's own controls pass one.
    virtual void startWorker(std::optional<Uuid> jobID);
    // With a settled deferral and nothing at path: nothing. Otherwise
    // something at path clears the settled deferral, then restart-or-request.
    virtual void reconcileDirectory(const std::string& path);
    // Memory pressure warning or critical releases the models; nothing else acts.
    virtual QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event);
    // For a hand-off: gives the held item back deferred ("ownership-handoff"),
    // stops the worker, releases the models, checkpoints and closes the image
    // database. Quiescing is for good; the future fails with the store's error.
    virtual QFuture<void> quiesceForOwnershipHandoff();

    // The start and kick hooks: nothing while a deferral is settled, else restart-or-request.
    void kick();
    // Records the reason and cancels the worker; its job ends yielded.
    void yield(IntelligenceDeferralReason reason);
    // The worker's end; called by the worker itself.
    void finishWorker(bool restart);
    void reportStage(VisualEmbeddingStage stage);

    // The job's controls.
    void requestPause(const Uuid& jobID);
    void resume(const Uuid& jobID);
    void retry();

    // Requests of the application; the futures fail with the store's error.
    QFuture<std::int64_t> deleteVectors(const std::string& directoryID);
    QFuture<void> rebuildIndex();
    QFuture<std::map<std::string, std::int64_t>> vectorCountsByDirectory();

    // Finished when the worker running now has ended (at once without one).
    QFuture<void> workerEnded() const;
    // Finished when the last pause or resume control has done its work.
    QFuture<void> controlSettled() const;

    // The worker fields the lifecycle hooks read and set.
    std::optional<IntelligenceDeferralReason> settledDeferralReason() const { return m_settledDeferralReason; }
    void setSettledDeferralReason(std::optional<IntelligenceDeferralReason> reason) { m_settledDeferralReason = reason; }
    const std::optional<TaskHandle>& workerTask() const { return m_workerTask; }
    void setWorkerTask(std::optional<TaskHandle> task) { m_workerTask = std::move(task); }
    bool restartRequested() const { return m_restartRequested; }
    void setRestartRequested(bool value) { m_restartRequested = value; }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }

    bool isIndexing() const { return m_isIndexing; }
    bool isRebuilding() const { return m_isRebuilding; }
    bool isQuiescing() const { return m_isQuiescing; }
    bool isPaused() const { return m_isPaused; }
    bool pauseRequested() const { return m_pauseRequested; }
    const std::optional<ClaimedImageEmbeddingWork>& activeClaim() const { return m_activeClaim; }
    const std::string& phaseDetail() const { return m_phaseDetail; }
    const IntelligenceCapabilityDescriptor& descriptor() const { return m_descriptor; }
    const std::shared_ptr<ImageEmbeddingIntelligenceQueue>& queue() const { return m_queue; }
    const std::shared_ptr<IntelligencePipeline>& pipeline() const { return m_pipeline; }

    // The subject of a visual target's primary candidate; nothing for another extension.
    static std::optional<ImageVectorSubject> visualSubject(const LibraryCapabilityTarget& target);

    struct Recovery {
        std::int64_t count = 0;
        std::vector<std::string> folders;  // sorted
    };
    // Completes interrupted items whose vector is stored under the current
    // recipe (or, for stills, the legacy one). Throws the first store error.
    Recovery recoverPublishedArtifacts(const ImageVectorSubjectSet& published,
                                       const std::vector<LibraryCapabilityTarget>& retained) const;

protected:
    // For doubles of the lifecycle hooks: no stores, no worker.
    ImageEmbeddingService();

private:
    struct Opening {
        std::int64_t count = 0;
        std::vector<std::string> folders;
    };
    struct Run;

    void restartOrRequest();
    // The worker body, on the launcher.
    void runWorker(std::optional<Uuid> jobID, std::stop_token stop);
    std::optional<Opening> reconcileLaunch(const Uuid& jobID, std::stop_token stop);
    void continueRun(const Uuid& jobID, const Opening& opening, std::stop_token stop);

    // Main-thread job steps.
    void registerJob(const Uuid& jobID, const std::string& magnitude, const std::string& phase);
    void writeDeferredRecord(const Uuid& jobID, IntelligenceDeferralReason reason, const Opening& opening);
    void announceRecovery(const Uuid& jobID, const Recovery& recovery);
    void finishCancelled(const Uuid& jobID);
    BackgroundActivityHandlers controls(const Uuid& jobID);

    // Runs f on the main thread and waits; throws CancellationError once the service is going.
    template <typename F>
    auto onMain(F&& f) -> std::invoke_result_t<F>;
    // Runs work on the launcher; the future never fails (the error is in the result).
    template <typename T>
    QFuture<std::pair<std::optional<T>, std::exception_ptr>> background(std::string name, std::function<T()> work);
    // After the current worker has ended (at once without one), then on the main thread.
    void afterWorker(std::function<void()> next);
    SystemTime now() const { return m_now(); }

    // The fields of the service, in their documented order.
    bool m_isIndexing = false;
    bool m_isRebuilding = false;
    std::shared_ptr<ImageEmbeddingProviding> m_provider;
    std::shared_ptr<ImageVectorRepository> m_repository;
    std::shared_ptr<const LibraryStore> m_library;
    std::shared_ptr<ImageEmbeddingIntelligenceQueue> m_queue;
    std::weak_ptr<BackgroundActivityCenter> m_activities;
    std::optional<TaskHandle> m_workerTask;
    std::optional<ClaimedImageEmbeddingWork> m_activeClaim;
    std::shared_ptr<VisualEmbeddingProgress> m_stageProgress = std::make_shared<VisualEmbeddingProgress>();
    std::string m_phaseDetail;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
    bool m_restartRequested = false;
    std::optional<IntelligenceDeferralReason> m_settledDeferralReason;
    bool m_isQuiescing = false;
    bool m_isPaused = false;
    bool m_pauseRequested = false;

    IntelligenceCapabilityDescriptor m_descriptor;
    std::shared_ptr<IntelligencePipeline> m_pipeline;
    Clock m_now;
    QFuture<void> m_workerEnded;
    QFuture<void> m_controlSettled;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    // Last: destroyed first, so no worker runs on a half-destroyed service.
    std::unique_ptr<TaskLauncher> m_launcher = std::make_unique<TaskLauncher>(3);
};

template <typename F>
auto ImageEmbeddingService::onMain(F&& f) -> std::invoke_result_t<F> {
    return callOnThreadOf(m_context.get(), *m_alive, std::forward<F>(f));
}

template <typename T>
QFuture<std::pair<std::optional<T>, std::exception_ptr>> ImageEmbeddingService::background(std::string name,
                                                                                           std::function<T()> work) {
    using Result = std::pair<std::optional<T>, std::exception_ptr>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    auto future = promise->future();
    m_launcher->launch(std::move(name), [promise, work = std::move(work)](std::stop_token) {
        Result result;
        try {
            result.first = work();
        } catch (...) {
            result.second = std::current_exception();
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

}  // namespace tovrin
