#pragma once
// The one object through which the rest of the system asks for transcription
// and learns how it went: durable enqueue, the worker that claims and runs
// queued work, the folder and one-time jobs it keeps in the jobs centre, and
// the observable state views read (statuses, enabled folders, the active file).
//
//   auto coordinator = std::make_shared<TranscriptionCoordinator>(engine, catalog, actions, scheduler,
//       [&] { return transcripts; }, [&] { return library; }, settings, TranscriptionCoordinator::defaultBookmarkResolver);
//   coordinator->setActivityCenter(center);
//   QObject::connect(coordinator.get(), &TranscriptionCoordinator::statusByPathChanged, view, &View::refresh);
//   coordinator->enqueue(path, folder, TranscriptionRequestOrigin::continuousDirectory(),
//                        LibraryIntelligencePriority::nearline, false).then(...);
//
// Main thread only: every field, every operation and every signal. Blocking
// work (stores, the durable queue, the engine) runs on the coordinator's own
// task launcher; those flows touch state only through onMain, and re-read it
// (and compare work generations) after every wait.

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/thread_call.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcription/transcription_eta_estimator.h"
#include "Tovrin/transcription/transcription_intelligence_queue.h"
#include "Tovrin/transcription/transcription_item_outcome.h"
#include "Tovrin/transcription/transcription_progress_event.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/transcripts/transcript_deletion.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_retry_rules.h"
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

namespace tovrin {

class FileActioning;  // trash and move operations that carry sidecars along
class ExplicitIntelligenceAssetRegistrar;
class MonitoredDirectoryRegistry;

class TranscriptionCoordinator : public QObject {
    Q_OBJECT

public:
    // The magnitude that, with the transcription kind, marks a one-time batch job.
    static constexpr const char* kOneTimeBatchMagnitude = "One-time transcription";
    static constexpr const char* kContinuousFolderMagnitude = "Continuous folder transcription";
    static constexpr const char* kHandoffMessage =
        "Transcription transferred to the next intelligence owner. Completed transcripts were kept, and remaining"
        " files will resume automatically.";
    static constexpr const char* kETAEstimatorKey = TranscriptionETAEstimator::kPreferenceKey;

    // ---- Value types kept inside the coordinator

    struct PendingRequestContext {
        Uuid id;
        LibraryIntelligenceWork work;
        std::string path;
        std::string directoryPath;
        TranscriptionRequestOrigin origin = TranscriptionRequestOrigin::continuousDirectory();

        friend bool operator==(const PendingRequestContext&, const PendingRequestContext&) = default;
    };

    struct ExplicitActivity {
        Uuid id;
        std::int64_t totalCount = 0;
        std::int64_t completedCount = 0;
        std::int64_t failedCount = 0;
        std::int64_t skippedCount = 0;
        std::optional<TranscriptionProgressEvent> currentProgress;
        bool isCancelling = false;
        std::vector<TranscriptionItemOutcome> outcomes;
        std::vector<std::string> workPaths;
        std::map<std::string, double> estimatedWorkByPath;
        std::map<std::string, double> completionByPath;

        friend bool operator==(const ExplicitActivity&, const ExplicitActivity&) = default;
    };

    enum class DirectoryControlState { running = 1, pausing, paused, stopping };

    struct DirectoryActivity {
        Uuid id;
        std::int64_t totalCount = 0;
        std::int64_t completedCount = 0;
        std::int64_t failedCount = 0;
        DirectoryControlState controlState = DirectoryControlState::running;
        std::optional<TranscriptionProgressEvent> currentProgress;
        std::vector<TranscriptionItemOutcome> outcomes;
        std::vector<std::string> workPaths;
        std::map<std::string, double> estimatedWorkByPath;
        std::map<std::string, double> completionByPath;

        friend bool operator==(const DirectoryActivity&, const DirectoryActivity&) = default;
    };

    // What relinkVanishedTranscripts answers: the folder's rows (read again
    // after a relink), the vanished paths whose sidecar must stay, and what
    // was relinked.
    struct VanishedRelinking {
        std::map<std::string, TranscriptSummary> rows;
        std::set<std::string> keptPaths;
        std::map<std::string, std::string> relinkedPaths;  // vanished path -> the media's resolved path
    };

    // What one enqueue did. Never thrown: every failure is one of these.
    struct EnqueueResult {
        enum class Kind {
            registered = 1,        // a new pending request; status queued
            joinedPendingRequest,  // the asset already had a pending request, which stays
            skippedActive,         // the asset is being transcribed right now
            notWaiting,            // the queue handed back work that is not waiting to run
            failed,                // reported; the file's status is failed with message
            storesUnavailable,     // a store, the queue or the registrar could not be opened
            alreadyEnrolling,      // another enqueue of the path is in progress
        };
        Kind kind = Kind::registered;
        // The returned work's state for notWaiting (and the work of registered and joined).
        std::optional<LibraryIntelligenceState> workState;
        // The status text of failed.
        std::optional<std::string> message;

        friend bool operator==(const EnqueueResult&, const EnqueueResult&) = default;
    };

    using StoreFactory = std::function<std::shared_ptr<TranscriptStore>()>;         // may throw
    using LibraryStoreFactory = std::function<std::shared_ptr<LibraryStore>()>;     // may throw
    using BookmarkResolver = std::function<std::optional<QUrl>(const QByteArray&)>;
    using StatusCallback = std::function<void(const std::string& path, const TranscriptStatus& status)>;
    using CorpusCallback = std::function<void(const TranscriptCorpusChange& change)>;

    // Cannot fail, opens no store, starts no task; reads only the estimator
    // value of etaDefaults (nullptr: neither read nor saved).
    TranscriptionCoordinator(std::shared_ptr<Transcribing> engine, std::shared_ptr<FileCataloging> fileCatalog,
                             std::shared_ptr<FileActioning> fileActions,
                             std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler, StoreFactory makeStore,
                             LibraryStoreFactory makeLibraryStore, std::shared_ptr<QSettings> etaDefaults,
                             BookmarkResolver resolveBookmark);
    ~TranscriptionCoordinator() override;

    // The stored estimator, or the default one for an engine of nominalSpeed
    // when there is no store, no value, or a value that is not its JSON.
    static TranscriptionETAEstimator loadETAEstimator(QSettings* defaults,
                                                      double nominalSpeed = TranscriptionETAEstimator::kReferenceSpeed);
    // Completion weighted by expected work; nothing for no work paths.
    static std::optional<double> activityFraction(const std::vector<std::string>& workPaths,
                                                  const std::map<std::string, double>& estimatedWorkByPath,
                                                  const std::map<std::string, double>& completionByPath);
    // The folder's pending requests of continuous origin, under their keys.
    std::map<std::string, PendingRequestContext> pendingContinuousRequests(const std::string& directoryPath) const;

    // ---- Observable properties: an equal write notifies nobody

    const std::set<std::string>& enabledDirectories() const { return m_enabledDirectories; }
    void setEnabledDirectories(std::set<std::string> value);
    const std::map<std::string, TranscriptStatus>& statusByPath() const { return m_statusByPath; }
    void setStatusByPath(std::map<std::string, TranscriptStatus> value);
    const std::optional<std::string>& activePath() const { return m_activePath; }
    void setActivePath(std::optional<std::string> value);
    const std::set<std::string>& automaticExclusionPaths() const { return m_automaticExclusionPaths; }
    void setAutomaticExclusionPaths(std::set<std::string> value);
    const std::optional<std::string>& storeErrorMessage() const { return m_storeErrorMessage; }
    void setStoreErrorMessage(std::optional<std::string> value);
    bool isManualRescanRunning() const { return m_isManualRescanRunning; }
    void setManualRescanRunning(bool value);
    const std::optional<TranscriptCorpusChange>& latestCorpusChange() const { return m_latestCorpusChange; }
    void setLatestCorpusChange(std::optional<TranscriptCorpusChange> value);

    // ---- Callbacks, called right after the change they report

    void setStatusDidChange(StatusCallback callback) { m_statusDidChange = std::move(callback); }
    void setEnabledDirectoriesDidChange(std::function<void()> callback) { m_enabledDirectoriesDidChange = std::move(callback); }
    void setCorpusDidChange(CorpusCallback callback) { m_corpusDidChange = std::move(callback); }
    // After the vanished-media step of each status pass (tools and diagnostics).
    using RelinkingCallback = std::function<void(const std::string& folder, const VanishedRelinking& relinking)>;
    void setFolderRelinkingDidFinish(RelinkingCallback callback) { m_folderRelinkingDidFinish = std::move(callback); }

    // The jobs centre, held weakly; none (or gone) means no jobs.
    void setActivityCenter(std::weak_ptr<BackgroundActivityCenter> center) { m_activityCenter = std::move(center); }
    std::shared_ptr<BackgroundActivityCenter> activityCenter() const { return m_activityCenter.lock(); }

    // ---- Readers of the rest of the state (tests, tools, the other halves)

    const std::shared_ptr<Transcribing>& engine() const { return m_engine; }
    const std::shared_ptr<FileCataloging>& fileCatalog() const { return m_fileCatalog; }
    const std::shared_ptr<FileActioning>& fileActions() const { return m_fileActions; }
    const std::shared_ptr<AdaptiveIntelligenceScheduler>& intelligenceScheduler() const { return m_intelligenceScheduler; }
    bool storeCreationFailed() const { return m_storeCreationFailed; }
    const std::optional<std::string>& deferredQueuePath() const { return m_deferredQueuePath; }
    const std::optional<IntelligenceDeferralReason>& deferredQueueReason() const { return m_deferredQueueReason; }
    const std::optional<ClaimedTranscriptionIntelligenceWork>& activeClaim() const { return m_activeClaim; }
    const std::map<std::string, PendingRequestContext>& pendingRequestContexts() const { return m_pendingRequestContexts; }
    const std::set<std::string>& enrollingRequestPaths() const { return m_enrollingRequestPaths; }
    const std::map<std::string, std::int64_t>& directoryEnqueueBatchCounts() const { return m_directoryEnqueueBatchCounts; }
    const std::optional<std::string>& activeDirectoryPath() const { return m_activeDirectoryPath; }
    const std::optional<TranscriptionRequestOrigin>& activeOrigin() const { return m_activeOrigin; }
    const std::optional<std::string>& activeAssetID() const { return m_activeAssetID; }
    const std::optional<std::int64_t>& activeWorkGeneration() const { return m_activeWorkGeneration; }
    const std::set<std::string>& deletionBarriers() const { return m_deletionBarriers; }
    const std::map<std::string, std::int64_t>& companionMutationBarrierCounts() const { return m_companionMutationBarrierCounts; }
    const std::map<std::string, SystemTime>& settledMediaMtimeByPath() const { return m_settledMediaMtimeByPath; }
    const std::set<std::string>& sessionSkippedPaths() const { return m_sessionSkippedPaths; }
    std::uint64_t corpusRevision() const { return m_corpusRevision; }
    bool isRebuildingIndex() const { return m_isRebuildingIndex; }
    const std::map<std::string, DirectoryActivity>& directoryActivities() const { return m_directoryActivities; }
    const std::map<Uuid, ExplicitActivity>& explicitActivities() const { return m_explicitActivities; }
    const std::map<std::string, std::int64_t>& workGenerationByDirectory() const { return m_workGenerationByDirectory; }
    // A folder without an entry counts as generation 0.
    std::int64_t workGeneration(const std::string& directoryPath) const;
    const TranscriptionETAEstimator& etaEstimator() const { return m_etaEstimator; }
    const std::shared_ptr<QSettings>& etaDefaults() const { return m_etaDefaults; }
    const BookmarkResolver& resolveBookmark() const { return m_resolveBookmark; }

    // Worker fields the lifecycle hooks read and set.
    bool isQuiescingForOwnershipHandoff() const { return m_isQuiescingForOwnershipHandoff; }
    void setQuiescingForOwnershipHandoff(bool value) { m_isQuiescingForOwnershipHandoff = value; }
    const std::optional<TaskHandle>& workerTask() const { return m_workerTask; }
    void setWorkerTask(std::optional<TaskHandle> task) { m_workerTask = std::move(task); }
    bool workerWakeRequested() const { return m_workerWakeRequested; }
    void setWorkerWakeRequested(bool value) { m_workerWakeRequested = value; }
    bool hasPendingRequestContexts() const { return !m_pendingRequestContexts.empty(); }
    std::optional<IntelligenceDeferralReason> automaticYieldReason() const { return m_automaticYieldReason; }
    void setAutomaticYieldReason(std::optional<IntelligenceDeferralReason> reason) { m_automaticYieldReason = reason; }
    const std::optional<TaskHandle>& activeExecutionTask() const { return m_activeExecutionTask; }
    void setActiveExecutionTask(std::optional<TaskHandle> task) { m_activeExecutionTask = std::move(task); }
    void setActiveClaim(std::optional<ClaimedTranscriptionIntelligenceWork> claim) { m_activeClaim = std::move(claim); }

    // Writers of plain state for the other halves' set-up and for tests.
    void setPendingRequestContexts(std::map<std::string, PendingRequestContext> value) {
        m_pendingRequestContexts = std::move(value);
        emit pendingRequestContextsChanged();
    }
    void setDirectoryActivities(std::map<std::string, DirectoryActivity> value) { m_directoryActivities = std::move(value); }
    void setExplicitActivities(std::map<Uuid, ExplicitActivity> value) { m_explicitActivities = std::move(value); }
    void setSessionSkippedPaths(std::set<std::string> value) { m_sessionSkippedPaths = std::move(value); }
    void setSettledMediaMtimeByPath(std::map<std::string, SystemTime> value) { m_settledMediaMtimeByPath = std::move(value); }
    void setWorkGenerationByDirectory(std::map<std::string, std::int64_t> value) { m_workGenerationByDirectory = std::move(value); }
    void setEtaEstimator(TranscriptionETAEstimator value) { m_etaEstimator = value; }

    // ---- Stores, queue and registrar (opened on first need; failures reported, then nothing)

    std::shared_ptr<TranscriptStore> openStore();
    std::shared_ptr<LibraryStore> openLibraryStore();
    std::shared_ptr<TranscriptionIntelligenceQueue> openIntelligenceQueue();
    std::shared_ptr<MonitoredDirectoryRegistry> openMonitoredDirectoryRegistry();
    std::shared_ptr<ExplicitIntelligenceAssetRegistrar> openExplicitAssetRegistrar();
    // The explicit second chance after a failed transcript store opening (the
    // index rebuild, a user's Try Again): forgets the failure and calls the
    // factory once more, reporting again when it fails. Every automatic caller
    // keeps using openStore, which never retries.
    std::shared_ptr<TranscriptStore> retryStoreOpening();
    // Used by openIntelligenceQueue; the recipe of the capability it builds. Empty: from the standard preferences.
    void setRecipeIdentifier(std::optional<std::string> recipe) { m_recipeIdentifier = std::move(recipe); }
    // Builds the durable queue over the opened stores instead of the standard
    // capability and pipeline (tools and tests); may throw, reported as the standard one.
    using QueueFactory = std::function<std::shared_ptr<TranscriptionIntelligenceQueue>(
        std::shared_ptr<LibraryStore>, std::shared_ptr<TranscriptStore>,
        TranscriptIntelligenceCapability::ProgressHandler progress)>;
    void setIntelligenceQueueFactory(QueueFactory factory) { m_queueFactory = std::move(factory); }

    // ---- Statuses and corpus changes

    // Sets (or with nothing removes) the path's status; always notifies.
    void setStatus(const std::optional<TranscriptStatus>& status, const std::string& path);
    void publishCorpusChange(TranscriptCorpusChangeReason reason, const TranscriptCorpusAffectedScope& scope,
                             TranscriptCorpusChangePhase phase);
    // The content modification date, or now when it cannot be read.
    static SystemTime mediaModificationDate(const std::string& path);
    // Without user interaction or mounting; a stale bookmark still resolves; nothing on failure.
    static std::optional<QUrl> defaultBookmarkResolver(const QByteArray& bookmark);

    // ---- Durable enqueue and continuous folder activity

    QFuture<EnqueueResult> enqueue(const std::string& path, const std::string& directoryPath,
                                   TranscriptionRequestOrigin origin, LibraryIntelligencePriority priority,
                                   bool replaceExisting);
    QFuture<void> withdrawPendingRequest(const std::string& path);
    bool isEligibleForNewRequest(const std::string& path) const;
    static bool isPendingContinuousRequest(const std::pair<const std::string, PendingRequestContext>& entry,
                                           const std::string& directoryPath);
    // Continuous folder work when the folder is enabled and the path is not
    // excluded, skipped, queued or active; otherwise nothing.
    QFuture<void> enqueueAutomaticTranscription(const std::string& path, const std::string& directoryPath);

    // ---- Folder settings and per-folder status passes

    // Saves the folder's transcription setting in the library (off the main
    // thread, with the folder's identity evidence and a bookmark), then on:
    // a paused folder job runs again ("Resuming…") and the folder is
    // reconciled with the given items, or its listing (empty when it cannot
    // be listed); off: its queued continuous work is withdrawn and its job
    // paused (pauseOnly) or stopped. The corpus change comes last. False, with
    // nothing changed in memory, when the registry cannot be opened or the
    // setting cannot be saved (reported and shown through storeErrorMessage).
    QFuture<bool> setTranscriptionEnabled(const std::string& folder, bool enabled,
                                          std::optional<std::vector<FileItem>> items = std::nullopt,
                                          bool publishesCorpusChange = true, bool pauseOnly = false);
    // The folder's queued continuous requests leave the durable queue and the
    // bookkeeping one after another (a queued status becomes none), then the
    // folder job's progress is published again. One-time requests stay.
    QFuture<void> dropPendingDirectoryRequests(const std::string& directoryPath);
    // Lists an enabled folder and reconciles its statuses; false when it is not
    // enabled, cannot be listed, or the pass failed.
    QFuture<bool> refreshFolderStatuses(const std::string& directoryPath,
                                        std::function<void(std::int64_t fileCount)> progress = {});
    // One status pass over the folder's listing: the statuses of its audio and
    // video files from their sidecars, index rows and settled outcomes, with
    // sidecar adoption, relinking of vanished media, orphan clean-up and the
    // automatic enqueue of an enabled folder. False when there is no transcript
    // store, a deletion or companion move holds the folder, its rows cannot
    // be read (reported; no status changed), or the hand-off's quiesce has
    // begun (a pass under way stops at its next step).
    QFuture<bool> reconcileFolderStatuses(const std::string& directoryPath, std::vector<FileItem> items);
    // The same over a listing shared with the caller, which leaves it as it is until the pass ends.
    QFuture<bool> reconcileFolderStatuses(const std::string& directoryPath,
                                          std::shared_ptr<const std::vector<FileItem>> items);
    void beginDirectoryEnqueueBatch(const std::string& directoryPath);
    // Finished once no folder status pass is under way (at once when none is).
    QFuture<void> statusPassesEnded();

    // ---- Worker and claimed work

    // Starts the worker unless quiescing; while one runs only records a wake request.
    virtual void wakeWorker();
    // Progress of the capability's run; only the active asset's events are applied.
    void receiveCapabilityProgress(const IntelligenceCapabilityRequest& request, const TranscriptionProgressEvent& event);
    QFuture<void> cancelExplicitBatch(const Uuid& batchID);
    void skipActiveItem();
    // No worker, no execution and no enqueue in progress (tools and tests wait for it).
    bool isIdle() const;

    // ---- Helpers shared by every half of the coordinator

    // Runs f on the main thread and returns its result: directly when called
    // there, else posted and awaited. Throws CancellationError when stop was
    // requested before posting, or when the coordinator goes away before f ran.
    template <typename F>
    auto onMain(F&& f, std::stop_token stop = {}) -> std::invoke_result_t<F>;
    // Off the main thread: waits until the future finishes and rethrows its
    // exception; CancellationError when the coordinator goes away first.
    template <typename T>
    void awaitFinished(QFuture<T> future) const;
    // Runs blocking work on the coordinator's launcher; its future finishes
    // with the result or the work's exception.
    template <typename T>
    QFuture<T> runInBackground(std::string name, std::function<T(std::stop_token)> work);

    // Operations of the settlement half this core calls; implemented with failure settlement.
    QFuture<void> settleFailedItem(std::exception_ptr error, const std::string& path, const std::string& directoryPath,
                                   std::int64_t generation);
    QFuture<void> publishSucceededStatus(const std::string& path, const std::string& directoryPath,
                                         std::int64_t generation, const TranscriptionRequestOrigin& origin);
    QFuture<void> reconcilePendingRequests();
    TranscriptionItemOutcome makeItemOutcome(const std::string& path, SystemTime startedAt, bool skippedByUser);
    void recordItemOutcome(const TranscriptionItemOutcome& outcome, const std::string& path,
                           const std::string& directoryPath, const TranscriptionRequestOrigin& origin);
    void recordETASample(const TranscriptionItemOutcome& outcome);
    void applyProgressEvent(const TranscriptionProgressEvent& event, const std::string& path,
                            const std::string& directoryPath, const TranscriptionRequestOrigin& origin,
                            std::int64_t generation);
    std::int64_t continuousWorkCount(const std::string& directoryPath) const;
    std::int64_t explicitWorkCount(const Uuid& batchID) const;
    std::string directoryWaitingPhase(const std::string& directoryPath, std::int64_t queuedCount) const;
    void noteQueueDeferral(IntelligenceDeferralReason reason);
    void publishDirectoryProgress(const std::string& directoryPath);
    void publishExplicitProgress(const Uuid& batchID);
    void settleDirectoryActivityIfFinished(const std::string& directoryPath);
    void settleExplicitActivityIfFinished(const Uuid& batchID);
    void endDirectoryEnqueueBatch(const std::string& directoryPath);

    // Operations of the controls half this core calls (lifecycle hooks, job handlers, folder
    // settings); implemented with the controls.

    // The start step when this process becomes the intelligence owner. Never fails.
    virtual QFuture<void> launch();
    // For one of the enabled folders: reconciles its queue, then wakes the worker. Never fails.
    virtual QFuture<void> reconcileDirectory(const std::string& path);
    // Stops transcription for a hand-off and finishes when idle: the folder
    // status passes under way have ended and later ones read nothing, so the
    // stores may close once it has finished. Never fails.
    virtual QFuture<void> quiesceForOwnershipHandoff();

    QFuture<void> stopDirectoryTranscription(const std::string& directoryPath);
    QFuture<void> pauseDirectoryTranscription(const std::string& directoryPath);
    QFuture<void> resumeDirectoryTranscription(const std::string& directoryPath);
    QFuture<void> runDirectoryTranscriptionNow(const std::string& directoryPath);
    void markDirectoryPausing(const std::string& directoryPath);
    void markDirectoryStopping(const std::string& directoryPath);

    // ---- Failure settlement, ETA and progress, completion summaries (settlement engineer)

    // The pending request next in queue order (earliest queued, ties by path), among all of them.
    std::optional<PendingRequestContext> nextPendingRequest() const;
    // The waiting phase of a one-time job, from its next request.
    std::string explicitWaitingPhase(const Uuid& batchID, std::int64_t queuedCount) const;
    // "N queued" without a next request; else "Waiting to start · <name> · N queued", with
    // the deferral's phrase while next is the deferred request.
    std::string waitingPhaseText(const std::optional<PendingRequestContext>& next, std::int64_t queuedCount) const;
    // Settles a finished job from its outcomes: succeeded, cancelled, or failed with a
    // reported "Transcription Incomplete" failure (reported even without a jobs centre).
    void settleActivity(const Uuid& id, const std::vector<TranscriptionItemOutcome>& outcomes, std::int64_t totalCount,
                        std::int64_t failedCount, const std::string& recoverySuggestion);
    // Writers of the active item and the request bookkeeping, for set-up by tools and tests.
    void setActiveWork(std::optional<std::string> path, std::optional<std::string> directoryPath,
                       std::optional<TranscriptionRequestOrigin> origin, std::optional<std::int64_t> generation);
    void setDeferredQueue(std::optional<std::string> path, std::optional<IntelligenceDeferralReason> reason);
    void setEnrollingRequestPaths(std::set<std::string> value) { m_enrollingRequestPaths = std::move(value); }

    // ---- One-time transcription, controls, launch and hand-off, retry (controls engineer)
    static constexpr const char* kLaunchSource = "transcription-launch";
    static constexpr const char* kInterruptedRecoverySource = "transcription-interrupted-recovery";
    static constexpr const char* kRunNowSource = "jobs-run-now";

    // The pre-check of a selection (links resolved; durations by resolved path).
    TranscriptionSelectionPreflight preflightSelection(const std::vector<QUrl>& urls,
                                                       const KnownMediaDurations& knownDurations) const;
    // One batch, one job and one durable request per file of the confirmed
    // pre-check; finishes when every file has passed the enqueue. A file the
    // enqueue did not register for the batch settles at once (failed, stores
    // unavailable, not waiting) or leaves the batch (in flight for another request).
    QFuture<void> transcribeOnce(const TranscriptionSelectionPreflight& preflight, bool replaceExisting);

    // What happens to a batch file by what its enqueue did.
    enum class UnregisteredBatchFileFate { registered = 1, leavesBatch, settlesNow };
    static UnregisteredBatchFileFate unregisteredBatchFileFate(EnqueueResult::Kind kind);

    // Lifecycle hooks beside launch, reconcileDirectory and quiesceForOwnershipHandoff.
    void kick();
    void yieldAutomaticWork(IntelligenceDeferralReason reason);
    // Reads the enabled folders again; lists nothing and wakes no worker.
    QFuture<void> reloadEnabledDirectories();

    // Voids the folder's running continuous item (generation raised, execution cancelled).
    void cancelActiveDirectoryWork(const std::string& directoryPath);
    // The setting's resume path: a paused activity runs again, counting only new files.
    void returnPausedDirectoryToRunning(const std::string& directoryPath);

    // The control state machine of a folder job.
    enum class DirectoryControlEvent {
        pauseWhileWorkActive = 1,
        pauseWithNothingActive,
        nothingLeft,          // the settlement check finds nothing active, pending or being enqueued
        allPlannedCompleted,  // the settlement check finds every planned file completed
        resumeSaved,
        stopSaved,
        stopOrPauseNotSaved,
        resumeNotSaved,
    };
    enum class DirectoryJobEffect {
        pausing = 1, pausedWithRemaining, resuming, cancelling, cancelledStopped, summarised,
        backToRunningWithFailure, pausedWithFailure,
    };
    struct DirectoryControlStep {
        std::optional<DirectoryControlState> next;  // nothing: the activity is removed
        DirectoryJobEffect job;
        friend bool operator==(const DirectoryControlStep&, const DirectoryControlStep&) = default;
    };
    // Nothing when the event does not apply in that state (nothing changes).
    static std::optional<DirectoryControlStep> directoryControlStep(DirectoryControlState from,
                                                                    DirectoryControlEvent event);
    // "Paused · n remaining", n = planned less completed, at least 0.
    static std::string pausedRemainingPhase(const DirectoryActivity& activity);

    // Queues failed and partial files of enabled folders again; forgets the statuses of vanished ones.
    QFuture<void> retryAllFailed();
    // Publishes the stored exclusions whose file can be found (bookmark first,
    // else the stored path; links resolved) and rewrites the row of a file
    // found elsewhere. A failed read keeps the published set. Never fails.
    QFuture<void> refreshAutomaticExclusions(std::shared_ptr<TranscriptStore> store);

    // The folders with transcription enabled in the library. Throws the store's errors.
    static std::set<std::string> enabledTranscriptionDirectories(const LibraryStore& library);

    // ---- Trash clean-up, relink, exclusions, rescan, relink candidates (maintenance-edges engineer)

    // After the media went to the Trash from mediaPath (where it was): forgets its
    // status, withdraws its queued work, moves its sidecar to the Trash and removes
    // its index rows, then announces the removal. The failure to show, or nothing.
    QFuture<std::optional<TovrinFailure>> cleanUpAfterTrash(const std::string& mediaPath);
    // After media and sidecar moved from oldPath to newPath: carries the status,
    // settled date, skip mark and exclusion over and relinks the index rows.
    // Failures are reported and shown through storeErrorMessage.
    QFuture<void> relinkMovedTranscript(const std::string& oldPath, const std::string& newPath);
    // Counts a move of media with its sidecar in both folders (once for one
    // folder); false, counting nothing, while a transcript deletion holds either.
    bool tryBeginCompanionMutation(const std::string& sourceFolder, const std::string& destinationFolder);
    // Takes back what tryBeginCompanionMutation counted.
    void endCompanionMutationBarrier(const std::string& sourceFolder, const std::string& destinationFolder);
    // Excludes the file from automatic transcription (skipping it when it runs,
    // withdrawing it when queued) or includes it again. Failures are reported.
    QFuture<void> setAutomaticTranscriptionExcluded(const std::string& path, bool excluded);
    // The recorded status of the resolved path, none without one.
    TranscriptStatus transcriptStatus(const std::string& path) const;
    // Indexes the sidecars an export wrote beside its output media.
    QFuture<void> indexExportedSidecars(std::vector<std::string> paths);
    // Adopts the item's sidecar into the index: read, decoded and validated; a
    // partial one only while the media is the revision it was made from. Writes
    // the row and segments, stores a bookmark, announces the change and answers
    // the new row; nothing for a sidecar it does not adopt. Sets no status;
    // reports "Transcript Not Indexed" only when the index write fails.
    QFuture<std::optional<TranscriptSummary>> indexSidecar(FileItem item, std::string directoryPath,
                                                           SystemTime sidecarModifiedAt, SystemTime mediaModifiedAt,
                                                           std::shared_ptr<TranscriptStore> store);
    // The folder's regular sidecar files in byte order, read on a thread of
    // its own that touches no coordinator state; the future holds the
    // std::filesystem::filesystem_error of an unreadable folder.
    static QFuture<std::vector<std::string>> listSidecarFiles(const std::string& folder);
    // Moves the media's sidecar to the Trash through the file actions: false
    // when nothing is there; TranscriptDeletionError invalidSidecarPath when the
    // path is no sidecar, lies outside directoryPath or is not a regular file;
    // the file actions' error when the Trash refuses.
    QFuture<bool> trashSidecar(const std::string& sidecarPath, const std::string& directoryPath);
    // Moves the sidecar beside the media path (the media already gone) to the
    // Trash; fails as trashSidecar does.
    QFuture<void> trashSidecarOfMedia(const std::string& mediaPath);
    // For each row whose media is neither listed, kept nor on disk: its sidecar
    // to the Trash, then the row out of the index and the path's state
    // forgotten. A sidecar that cannot go is reported and keeps its row. Never fails.
    // `resolvedPaths`, when given, holds each item's resolved path in the items' order.
    QFuture<void> cleanUpOrphanSidecars(std::map<std::string, TranscriptSummary> rows, const std::vector<FileItem>& items,
                                        std::set<std::string> keptPaths, const std::vector<std::string>& resolvedPaths = {});
    // Rows whose media vanished, reunited with it by stored bookmark, else by
    // a single matching unindexed file: the sidecar moves beside the media
    // (never over another) and the row is relinked. Answers the rows (read
    // again after a relink) and the vanished paths whose sidecar must stay
    // (ambiguous match, failed move). Never fails.
    // `resolvedPaths` as for cleanUpOrphanSidecars.
    QFuture<VanishedRelinking> relinkVanishedTranscripts(std::map<std::string, TranscriptSummary> rows,
                                                        const std::vector<FileItem>& items, std::string directoryPath,
                                                        std::shared_ptr<TranscriptStore> store,
                                                        const std::vector<std::string>& resolvedPaths = {});    // Rebuilds the index from the sidecars of the enabled folders as the job
    // "Rebuild Transcript Search"; reports its own failure and rethrows it.
    // Throws TranscriptSearchError maintenanceInProgress while a rebuild or a
    // user rescan runs (nothing started), indexUnavailable when the store
    // cannot be opened even on a second try, or the store's error when the
    // derived data cannot be deleted; those two are reported and fail the job.
    QFuture<void> rebuildTranscriptIndex();
    // The rebuild job's Retry: a rebuild on the main thread while the coordinator lives.
    void retryIndexRebuild();
    // Rescans every enabled folder as one job; nothing without enabled folders.
    QFuture<void> rescanAllFolders();
    // Rescans one enabled folder as the job "Rescan <name>", the name as given
    // (a link's own name); nothing for a folder that is not enabled.
    QFuture<void> rescanFolder(const std::string& folder);
    // Reconciles the folders one after the other as one rescan job with a Retry;
    // nothing while a rescan or an index rebuild runs, or for no folders.
    QFuture<void> runRescanJob(std::vector<std::string> folders, std::string title, std::string magnitude);
    // Listed files that may be the vanished media of the summary (see transcription_maintenance.h).
    static std::vector<FileItem> relinkCandidates(const TranscriptSummary& summary, const std::string& vanishedMedia,
                                                  const std::map<std::string, FileItem>& listing,
                                                  const std::map<std::string, TranscriptSummary>& folderSummaries,
                                                  const std::set<std::string>& leaveOut);
    static bool isOnSameVolume(const std::string& a, const std::string& b);
    // Stores bookmarks for the listed, indexed files that have none; never fails.
    QFuture<void> backfillMediaBookmarks(std::map<std::string, TranscriptSummary> summaries, std::vector<FileItem> items,
                                         std::string directoryPath, std::shared_ptr<TranscriptStore> store);
    QFuture<void> backfillMediaBookmarks(std::map<std::string, TranscriptSummary> summaries,
                                         std::shared_ptr<const std::vector<FileItem>> items, std::string directoryPath,
                                         std::shared_ptr<TranscriptStore> store);
    // The folders a transcript deletion works on; set by that pass (and tests).
    void setDeletionBarriers(std::set<std::string> value) { m_deletionBarriers = std::move(value); }

    // ---- Turning a folder off and deleting its transcripts; the transcript panel's segments

    // What a cleanup of the folder would touch: its sidecars keyed by media
    // path (links resolved), its index rows, its queued continuous requests and
    // whether its transcription runs now. Throws TranscriptDeletionError
    // databaseUnavailable without a store, else the read's or listing's error.
    QFuture<TranscriptDeletionInventory> deletionInventory(const std::string& folder);
    // Turns the folder's transcription off, waits while its work runs, moves
    // every sidecar to the Trash and removes its index rows, then verifies;
    // never fails: the result counts what was done and lists one failure per
    // item that was not. A stop request ends the wait or the remaining items.
    QFuture<TranscriptDirectoryDeletionResult> turnOffAndDeleteTranscripts(const std::string& folder,
                                                                           std::stop_token stop = {});
    // Removes the folder's transcription capability row when the folder is not
    // enabled; transcripts and files stay. Never fails.
    QFuture<void> forgetTranscriptionCapability(const std::string& folder);
    // The file's segments from the index (by resolved path), else from the
    // sidecar beside the media as given; empty for neither. Never fails.
    QFuture<std::vector<TranscriptSegment>> transcriptSegments(const std::string& media);

signals:
    void enabledDirectoriesChanged();
    void statusByPathChanged();
    void activePathChanged();
    // Explicit requests still enrolling were added or settled.
    void pendingRequestContextsChanged();
    void automaticExclusionPathsChanged();
    void storeErrorMessageChanged();
    void isManualRescanRunningChanged();
    void latestCorpusChangeChanged();

private:
    // The core's own steps.
    void trackDirectoryWork(const std::string& directoryPath, const std::string& path);
    EnqueueResult enqueueFlow(const std::string& path, const std::string& directoryPath,
                              const TranscriptionRequestOrigin& origin, LibraryIntelligencePriority priority,
                              bool replaceExisting, std::stop_token stop);
    void runWorker(std::stop_token stop);
    // The worker's steps for one item, in the order it takes them.
    struct WorkerItem;
    std::optional<ClaimedTranscriptionIntelligenceWork> claimNextWork(
        const std::shared_ptr<TranscriptionIntelligenceQueue>& queue);
    WorkerItem takeInHand(const ClaimedTranscriptionIntelligenceWork& claim);
    void releaseUnrunItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                          const ClaimedTranscriptionIntelligenceWork& claim, const PendingRequestContext& context);
    void executeItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                     const ClaimedTranscriptionIntelligenceWork& claim, WorkerItem& item);
    void settleReturnedItem(const WorkerItem& item);
    bool settleThrownItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                          const ClaimedTranscriptionIntelligenceWork& claim, const WorkerItem& item);
    void recordItemEnd(const WorkerItem& item);
    void settleQuietly(const std::function<QFuture<void>()>& start);
    // The two ways relinkVanishedTranscripts finds a vanished file again.
    struct Relinking;
    QFuture<void> relinkByBookmark(const std::shared_ptr<Relinking>& r, const std::shared_ptr<TranscriptStore>& store,
                                   std::size_t index);
    QFuture<void> relinkByMatching(const std::shared_ptr<Relinking>& r, std::size_t index);
    void workerEnded();
    void reportClaimFailure(const std::exception_ptr& error);
    PendingRequestContext recoveryContext(const ClaimedTranscriptionIntelligenceWork& claim);
    void clearActiveItem(const PendingRequestContext& context);
    void republish(const PendingRequestContext& context);
    void settleActivityOf(const PendingRequestContext& context);
    void bumpWorkGeneration(const std::string& directoryPath);

    // 1-6: observable properties and callbacks
    std::set<std::string> m_enabledDirectories;
    std::map<std::string, TranscriptStatus> m_statusByPath;
    std::optional<std::string> m_activePath;
    std::set<std::string> m_automaticExclusionPaths;
    std::optional<std::string> m_storeErrorMessage;
    bool m_isManualRescanRunning = false;
    StatusCallback m_statusDidChange;
    std::function<void()> m_enabledDirectoriesDidChange;
    CorpusCallback m_corpusDidChange;
    RelinkingCallback m_folderRelinkingDidFinish;
    // 10-15: given by the builder
    std::shared_ptr<Transcribing> m_engine;
    std::shared_ptr<FileCataloging> m_fileCatalog;
    std::shared_ptr<FileActioning> m_fileActions;
    StoreFactory m_makeStore;
    LibraryStoreFactory m_makeLibraryStore;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_intelligenceScheduler;
    // 16-19: opened stores
    std::shared_ptr<TranscriptStore> m_cachedStore;
    std::shared_ptr<LibraryStore> m_cachedLibraryStore;
    std::shared_ptr<MonitoredDirectoryRegistry> m_monitoredDirectoryRegistry;
    bool m_storeCreationFailed = false;
    // 20-27: the worker and the active item
    std::optional<TaskHandle> m_workerTask;
    bool m_workerWakeRequested = false;
    std::optional<std::string> m_deferredQueuePath;
    std::optional<IntelligenceDeferralReason> m_deferredQueueReason;
    std::optional<TaskHandle> m_activeExecutionTask;
    std::optional<ClaimedTranscriptionIntelligenceWork> m_activeClaim;
    std::optional<IntelligenceDeferralReason> m_automaticYieldReason;
    bool m_isQuiescingForOwnershipHandoff = false;
    // Set by the hand-off's quiesce, never cleared: no folder status pass
    // starts, and one under way stops at its next step. Not the flag above,
    // which tools and tests also set alone to hold the worker while passes run.
    bool m_statusPassesStopped = false;
    std::int64_t m_statusPassesUnderWay = 0;
    std::vector<std::shared_ptr<QPromise<void>>> m_statusPassWaiters;  // finished when none is under way
    // 28-36: queue, registrar and requests
    std::shared_ptr<TranscriptionIntelligenceQueue> m_cachedIntelligenceQueue;
    std::shared_ptr<ExplicitIntelligenceAssetRegistrar> m_explicitAssetRegistrar;
    std::map<std::string, PendingRequestContext> m_pendingRequestContexts;
    std::set<std::string> m_enrollingRequestPaths;
    std::map<std::string, std::int64_t> m_directoryEnqueueBatchCounts;
    std::optional<std::string> m_activeDirectoryPath;
    std::optional<TranscriptionRequestOrigin> m_activeOrigin;
    std::optional<std::string> m_activeAssetID;
    std::optional<std::int64_t> m_activeWorkGeneration;
    // 37-40: barriers and per-path memory of maintenance
    std::set<std::string> m_deletionBarriers;
    std::map<std::string, std::int64_t> m_companionMutationBarrierCounts;
    std::map<std::string, SystemTime> m_settledMediaMtimeByPath;
    std::set<std::string> m_sessionSkippedPaths;
    // 41-43: corpus changes
    std::optional<TranscriptCorpusChange> m_latestCorpusChange;
    std::uint64_t m_corpusRevision = 0;
    bool m_isRebuildingIndex = false;
    // 44-47: jobs
    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    std::map<std::string, DirectoryActivity> m_directoryActivities;
    std::map<Uuid, ExplicitActivity> m_explicitActivities;
    std::map<std::string, std::int64_t> m_workGenerationByDirectory;
    // 48-50: estimator and bookmarks
    TranscriptionETAEstimator m_etaEstimator;
    std::shared_ptr<QSettings> m_etaDefaults;
    BookmarkResolver m_resolveBookmark;

    // Core bookkeeping beyond the stored properties.
    std::optional<std::string> m_recipeIdentifier;
    QueueFactory m_queueFactory;
    // The batch that takes in interactive work claimed without a context (one per process run).
    std::optional<Uuid> m_recoveryBatchID;
    // Held by every flow so that one that outlives the coordinator sees it gone.
    const std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);

    // ---- Failure settlement, ETA and progress, completion summaries (settlement engineer)

    // Runs a settlement flow: in place when called off the main thread (the worker), else on the launcher.
    QFuture<void> runSettlementFlow(std::string name, std::function<void(std::stop_token)> flow);
    void settleFailedFlow(const std::exception_ptr& error, const std::string& path, const std::string& directoryPath,
                          std::int64_t generation);
    void publishSucceededFlow(const std::string& path, const std::string& directoryPath, std::int64_t generation,
                              const TranscriptionRequestOrigin& origin);
    void reconcilePendingFlow(std::stop_token stop);
    // Whether the worker task was asked to stop.
    bool isWorkerCancelled() const;
    double nominalEngineSpeed() const;
    std::optional<PendingRequestContext> nextPendingRequestWhere(
        const std::function<bool(const PendingRequestContext&)>& belongs) const;
    void republishProgress(const std::string& directoryPath, const TranscriptionRequestOrigin& origin);
    // Settlement flows run apart from the enqueue flows, so a burst of enqueues never holds up the
    // worker waiting for a file's settlement. Its flows give up (onMain) once the coordinator goes.
    TaskLauncher m_settlementLauncher{2};
    // The jobs centre publishes a job's progress at most once per its interval and shows a call in
    // between only when a later call comes; such calls are not computed (the phase and fraction
    // walk every file of the job). Only with an interval above zero.
    bool takesProgressPublication(const Uuid& jobID, const BackgroundActivityCenter& center);
    // Publishes a job's phase and fraction (when the centre's interval allows): the running
    // phase while the job's own file runs, else the waiting phase.
    // Both counts and phases are computed only when the publication is taken.
    template <typename Activity, typename Remaining, typename WaitingPhase>
    void publishActivityProgress(const Uuid& jobID, const Activity& activity, bool ownActive, Remaining remaining,
                                 WaitingPhase waitingPhase, BackgroundActivityCenter& center);
    std::map<Uuid, SystemTime> m_lastProgressPublication;

    // ---- One-time transcription, controls, launch and hand-off, retry (controls engineer)
    QFuture<void> enqueueBatchFile(const Uuid& batchID, std::shared_ptr<const std::vector<std::string>> paths,
                                   std::size_t index, bool replaceExisting);
    void settleUnregisteredBatchFile(const Uuid& batchID, const std::string& path, const std::string& directoryPath,
                                     const EnqueueResult& result);
    void leaveBatch(const Uuid& batchID, const std::string& path);
    void finishBatchEnqueue(const Uuid& batchID);
    void launchFlow(std::stop_token stop);
    static void recoverInterruptedWork(const LibraryStore& library, SystemTime now);
    void reportSettingsLoadFailure(const std::exception_ptr& error, bool reload);
    QFuture<void> retryFailedFrom(std::shared_ptr<const std::vector<std::pair<std::string, TranscriptStatus>>> snapshot,
                                  std::size_t index);

    // ---- Trash clean-up, relink, exclusions, rescan, relink candidates (maintenance-edges engineer)

    // Reports the failure in its code's area and shows it through storeErrorMessage.
    void reportAndShow(const TovrinFailure& failure);
    // Runs step(0) .. step(count - 1) one after another on the main thread,
    // each once the future of the one before has finished (however it ended).
    QFuture<void> inTurn(std::size_t count, std::function<QFuture<void>(std::size_t)> step);
    // One listed item of a status pass, at its resolved path: the
    // settled-outcome check, then reconcileItemTranscript.
    QFuture<void> reconcileItem(const FileItem& item, const std::string& path, const std::string& folder, bool enabled,
                                const std::map<std::string, TranscriptSummary>& rows,
                                std::map<std::string, TranscriptionSettledOutcome>& outcomes,
                                const std::shared_ptr<TranscriptStore>& store);
    // The current-status check, then the sidecar and row rules of one item.
    QFuture<void> reconcileItemTranscript(const FileItem& item, const std::string& path, SystemTime mediaDate,
                                          const std::string& folder, bool enabled,
                                          const std::map<std::string, TranscriptSummary>& rows,
                                          const std::shared_ptr<TranscriptStore>& store);
    // The rescan from folder index on; the job settles after the last one.
    QFuture<void> rescanFolders(const Uuid& jobID, std::shared_ptr<const std::vector<std::string>> folders,
                                const std::string& magnitude, std::size_t index, std::int64_t unreconciled);
    void finishRescanJob(const Uuid& jobID, std::int64_t count, std::int64_t unreconciled, const std::string& magnitude);

    // ---- Folder setting, index rebuild and transcript cleanup

    // The folder's items through the file catalogue, nothing when it cannot be listed.
    QFuture<std::optional<std::vector<FileItem>>> listFolderItems(const std::string& folder);
    QFuture<void> enableFolder(const std::string& folder, const std::string& published,
                               std::optional<std::vector<FileItem>> items);
    QFuture<void> disableFolder(const std::string& published, bool pauseOnly);
    struct RebuildRun;
    QFuture<void> rebuildFolder(std::shared_ptr<RebuildRun> run, std::size_t index);
    QFuture<void> failRebuild(std::shared_ptr<RebuildRun> run, std::exception_ptr error);
    struct CleanupRun;
    // True when the stop request ended the wait.
    QFuture<bool> waitWhileFolderWorkRuns(std::string folderPath, std::stop_token stop);
    QFuture<TranscriptDirectoryDeletionResult> deleteInventoriedTranscripts(std::shared_ptr<CleanupRun> run);
    QFuture<void> deleteTranscriptOf(std::shared_ptr<CleanupRun> run, const std::string& path);
    TranscriptDirectoryDeletionResult endCleanup(std::shared_ptr<CleanupRun> run, bool publishes);

    // Last: destroyed first, so that no flow runs on a half-destroyed coordinator.
    TaskLauncher m_launcher{4};
    // The worker and its execution task, apart so that a burst of enqueues never holds them up.
    TaskLauncher m_workerLauncher{2};
};

template <typename F>
auto TranscriptionCoordinator::onMain(F&& f, std::stop_token stop) -> std::invoke_result_t<F> {
    return callOnThreadOf(this, *m_alive, std::forward<F>(f), stop);
}

template <typename T>
void TranscriptionCoordinator::awaitFinished(QFuture<T> future) const {
    while (!future.isFinished()) {
        if (!m_alive->load()) throw CancellationError();
        QThread::msleep(2);
    }
    future.waitForFinished();
}

template <typename T>
QFuture<T> TranscriptionCoordinator::runInBackground(std::string name, std::function<T(std::stop_token)> work) {
    // Callers continue the future here: it finishes on this thread (finishOnThreadOf).
    return launchFuture<T>(m_launcher, std::move(name), std::move(work), this);
}

}  // namespace tovrin
