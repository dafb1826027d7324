// Opening the stores and the durable queue, statuses and corpus changes,
// the durable enqueue of one path with the folder job it keeps, and the
// folder setting with the listing for its per-folder status pass.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/library/monitored_directory_registry.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/volumes/volumes.h"

#include <filesystem>
#include <sys/stat.h>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

// Turns a request to transcribe a file, or a whole folder, into durable queue items matched by
// in-memory request contexts, statuses and folder jobs. The openers build each store or service on
// first use and cache it; enqueue relies on that, opening what it needs before its background flow
// starts. Slow work such as library access and folder listing runs in the background, while
// coordinator state is changed back on the main thread. Switching a folder on or off saves the
// setting first, then changes memory, and then either runs the status pass or withdraws what is
// pending.
constexpr const char* kSupportFolderSuggestion = "Try again or restore access to Tovrin\u2019s Application Support folder.";

// Gives the folder name for a job title even when the path ends in a slash: "/a/b/" has an empty
// filename, so the loop steps to "/a/b" and the result is "b". The root check is what ends the
// loop for "/", whose parent is itself; the result is then empty.
std::string lastComponent(const std::string& path) {
    std::filesystem::path p(path);
    while (!p.empty() && p.filename().empty() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p.filename().string();
}

}  // namespace

// ---- Stores, queue and registrar

std::shared_ptr<TranscriptStore> TranscriptionCoordinator::openStore() {
    if (m_cachedStore) return m_cachedStore;
    // A failed opening is remembered, so later calls return null at once and the failure is not
    // reported again until retryStoreOpening clears the flag.
    if (m_storeCreationFailed) return nullptr;
    std::exception_ptr error;
    try {
        // A missing factory, or one that returns null, leaves both the store and the error empty,
        // and still ends in the failure below.
        if (m_makeStore) m_cachedStore = m_makeStore();
    } catch (...) {
        error = std::current_exception();
    }
    if (m_cachedStore) return m_cachedStore;
    m_storeCreationFailed = true;
    TovrinFailure failure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                          {"Transcript Index Unavailable", "The transcript index could not be opened.",
                           "Rebuild the derived index from transcript sidecars."},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare));
    // The index area's open code is the store's "TVR-IDX-0001".
    failure.report(TovrinErrorArea::index);
    setStoreErrorMessage(failure.errorDescription());
    return nullptr;
}

// Unlike openStore, this remembers no failure: each call after a failed one runs the factory again
// and reports again if that fails too.
std::shared_ptr<LibraryStore> TranscriptionCoordinator::openLibraryStore() {
    if (m_cachedLibraryStore) return m_cachedLibraryStore;
    std::exception_ptr error;
    try {
        if (m_makeLibraryStore) m_cachedLibraryStore = m_makeLibraryStore();
    } catch (...) {
        error = std::current_exception();
    }
    if (m_cachedLibraryStore) return m_cachedLibraryStore;
    TovrinFailure failure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                          {"Intelligence Library Unavailable", "Monitored folder settings could not be opened.",
                           kSupportFolderSuggestion},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare));
    failure.report(TovrinErrorArea::index);
    setStoreErrorMessage(failure.errorDescription());
    return nullptr;
}

// Needs both stores and opens the library first; if either is unavailable it returns null without
// a failure of its own, since the store's opener has dealt with that. A failure to build the queue
// is reported here and not remembered, so the next call tries again.
std::shared_ptr<TranscriptionIntelligenceQueue> TranscriptionCoordinator::openIntelligenceQueue() {
    if (m_cachedIntelligenceQueue) return m_cachedIntelligenceQueue;
    auto library = openLibraryStore();
    if (!library) return nullptr;
    auto store = openStore();
    if (!store) return nullptr;
    std::exception_ptr error;
    try {
        const std::string recipe = m_recipeIdentifier ? *m_recipeIdentifier
                                                      : TranscriptIntelligenceCapability::recipeIdentifier();
        // Progress comes from the engine's thread: hop to the main thread, holding the coordinator weakly.
        QPointer<TranscriptionCoordinator> self(this);
        // Request and event are captured by value because the posted call runs later, after the
        // engine's callback may have returned.
        auto progress = [self](const IntelligenceCapabilityRequest& request, const TranscriptionProgressEvent& event) {
            postWhileAlive(self, [request, event](TranscriptionCoordinator& coordinator) {
                coordinator.receiveCapabilityProgress(request, event);
            });
        };
        // An injected factory replaces the whole capability and pipeline assembly below, but gets
        // the same stores and progress callback.
        if (m_queueFactory) {
            m_cachedIntelligenceQueue = m_queueFactory(library, store, progress);
            // Thrown so that a null result takes the same reporting path as a factory that throws.
            if (!m_cachedIntelligenceQueue) throw std::runtime_error("no durable queue was built");
            return m_cachedIntelligenceQueue;
        }
        auto capability = std::make_shared<TranscriptIntelligenceCapability>(
            TranscriptIntelligenceCapability::makeDescriptor(recipe), m_engine, store, progress,
            TranscriptIntelligenceCapability::AfterPublish{},
            [](const TovrinFailure& failure) { failure.report(TovrinErrorArea::transcription); });
        auto pipeline = std::make_shared<IntelligencePipeline>(
            *library, IntelligenceCapabilityFactory({capability}), [] { return std::chrono::system_clock::now(); });
        m_cachedIntelligenceQueue = std::make_shared<TranscriptionIntelligenceQueue>(
            library, pipeline, m_intelligenceScheduler, TranscriptIntelligenceCapability::resourceProfile());
        return m_cachedIntelligenceQueue;
    } catch (...) {
        error = std::current_exception();
    }
    TovrinFailure failure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                          {"Intelligence Queue Unavailable", "The durable transcription queue could not be opened.",
                           kSupportFolderSuggestion},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare));
    failure.report(TovrinErrorArea::index);
    setStoreErrorMessage(failure.errorDescription());
    return nullptr;
}

// Clearing the flag is what makes a new attempt possible; without it openStore would return null
// straight away. A store that is already open is simply returned.
std::shared_ptr<TranscriptStore> TranscriptionCoordinator::retryStoreOpening() {
    m_storeCreationFailed = false;
    return openStore();
}

std::shared_ptr<MonitoredDirectoryRegistry> TranscriptionCoordinator::openMonitoredDirectoryRegistry() {
    if (m_monitoredDirectoryRegistry) return m_monitoredDirectoryRegistry;
    // The transcript store first: while it is unavailable the library store is left alone.
    auto store = openStore();
    if (!store) return nullptr;
    auto library = openLibraryStore();
    if (!library) return nullptr;
    // The registry refers to both stores; its deleter keeps them alive with it.
    auto* registry = new MonitoredDirectoryRegistry(*library, *store, std::make_shared<MountedVolumeFacts>());
    // The deleter's body destroys the registry first, and the captured stores are released after
    // that, so the references inside the registry stay valid through its destructor.
    m_monitoredDirectoryRegistry = std::shared_ptr<MonitoredDirectoryRegistry>(
        registry, [library, store](MonitoredDirectoryRegistry* r) { delete r; });
    return m_monitoredDirectoryRegistry;
}

std::shared_ptr<ExplicitIntelligenceAssetRegistrar> TranscriptionCoordinator::openExplicitAssetRegistrar() {
    if (m_explicitAssetRegistrar) return m_explicitAssetRegistrar;
    auto library = openLibraryStore();
    if (!library) return nullptr;
    // The census service and the registrar share one volume facts object.
    auto volumes = std::make_shared<MountedVolumeFacts>();
    m_explicitAssetRegistrar = std::make_shared<ExplicitIntelligenceAssetRegistrar>(
        library, std::make_shared<DirectoryCensusService>(volumes), volumes);
    return m_explicitAssetRegistrar;
}

// ---- Statuses and corpus changes

void TranscriptionCoordinator::setStatus(const std::optional<TranscriptStatus>& status, const std::string& path) {
    if (status) m_statusByPath.insert_or_assign(path, *status);
    else m_statusByPath.erase(path);
    emit statusByPathChanged();
    if (m_statusDidChange) m_statusDidChange(path, status.value_or(TranscriptStatus::none()));
}

// Numbers and announces a change to the transcripts. A settled change gets a new revision, while
// any other phase carries the current one: at revision 7 a settled change goes out as 8, and an
// unsettled one after it is also 8.
void TranscriptionCoordinator::publishCorpusChange(TranscriptCorpusChangeReason reason,
                                                   const TranscriptCorpusAffectedScope& scope,
                                                   TranscriptCorpusChangePhase phase) {
    if (phase == TranscriptCorpusChangePhase::settled) {
        // While the index is being rebuilt, settled changes with another reason are dropped whole,
        // without using up a revision; unsettled phases still go out.
        if (m_isRebuildingIndex && reason != TranscriptCorpusChangeReason::indexRebuild) return;
        ++m_corpusRevision;
    }
    TranscriptCorpusChange change{static_cast<std::int64_t>(m_corpusRevision), reason, scope, phase};
    setLatestCorpusChange(change);
    if (m_corpusDidChange) m_corpusDidChange(change);
}

SystemTime TranscriptionCoordinator::mediaModificationDate(const std::string& path) {
    struct stat info {};
    // A file that cannot be examined, for instance because it is gone, counts as modified now, so
    // the caller gets a usable date and no error.
    if (::stat(path.c_str(), &info) != 0) return std::chrono::system_clock::now();
    // Seconds and nanoseconds are added before the cast, so the fraction is kept as far as the
    // system clock's own resolution allows.
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// ---- Durable enqueue

QFuture<TranscriptionCoordinator::EnqueueResult> TranscriptionCoordinator::enqueue(const std::string& path,
                                                                                 const std::string& directoryPath,
                                                                                 TranscriptionRequestOrigin origin,
                                                                                 LibraryIntelligencePriority priority,
                                                                                 bool replaceExisting) {
    // Claims the path while it is being enrolled, so a second call for the same path returns at
    // once and does not start a parallel flow. Every way out after this must release the claim, or
    // the path could not be enqueued again: the branch below does so itself, and enqueueFlow does
    // so in its last main-thread step.
    if (!m_enrollingRequestPaths.insert(path).second)
        return QtFuture::makeReadyFuture(EnqueueResult{EnqueueResult::Kind::alreadyEnrolling, std::nullopt, std::nullopt});
    // All three are opened here so that the flow can take them from the caches. The first one that
    // fails ends the check, and the later ones are not tried.
    if (!openLibraryStore() || !openIntelligenceQueue() || !openExplicitAssetRegistrar()) {
        m_enrollingRequestPaths.erase(path);
        return QtFuture::makeReadyFuture(EnqueueResult{EnqueueResult::Kind::storesUnavailable, std::nullopt, std::nullopt});
    }
    return runInBackground<EnqueueResult>("transcription-enqueue", [=, this](std::stop_token stop) {
        return enqueueFlow(path, directoryPath, origin, priority, replaceExisting, stop);
    });
}

// Runs on a background thread in three parts: it fetches the cached services from the main thread,
// writes the durable item here, and returns to the main thread to record the outcome. An exception
// in the middle part is kept as a value, so the last part still runs and releases the path.
TranscriptionCoordinator::EnqueueResult TranscriptionCoordinator::enqueueFlow(const std::string& path,
                                                                             const std::string& directoryPath,
                                                                             const TranscriptionRequestOrigin& origin,
                                                                             LibraryIntelligencePriority priority,
                                                                             bool replaceExisting, std::stop_token stop) {
    // The caches were filled on the main thread before this flow started and are never cleared.
    auto [library, queue, registrar] = onMain(
        [this] { return std::tuple{m_cachedLibraryStore, m_cachedIntelligenceQueue, m_explicitAssetRegistrar}; }, stop);
    std::optional<LibraryIntelligenceWork> work;
    std::exception_ptr error;
    try {
        std::optional<LibraryIntelligenceTarget> target = library->intelligenceTarget(path);
        // A file the library does not know yet is registered first, because the queue takes a
        // target and not a path.
        if (!target) target = registrar->registerFile(path);
        IntelligenceMediaType mediaType;
        switch (classifyMediaKind(path, std::nullopt, false).kind) {
        case MediaKind::video: mediaType = IntelligenceMediaType::video; break;
        case MediaKind::audio: mediaType = IntelligenceMediaType::audio; break;
        default:
            // Thrown into the catch below, so an unsupported file ends as a failed enqueue with a
            // failed status.
            throw IntelligenceCapabilityFactoryError(IntelligenceCapabilityFactoryError::Kind::unsupportedMedia,
                                                     TranscriptionIntelligenceQueue::kCapabilityID);
        }
        work = queue->enqueue(*target, mediaType, priority, replaceExisting);
    } catch (...) {
        error = std::current_exception();
    }

    // The active and pending checks and the new registration share one main-thread step, so no
    // other main-thread work can come between them. The captures by reference hold because the
    // flow waits here for the returned result.
    return onMain(
        [&, this]() -> EnqueueResult {
            // Released before any outcome is decided, so each return below leaves the path free
            // for a new request.
            m_enrollingRequestPaths.erase(path);
            if (!work) {
                // The jobs-history code stands in until the failure catalogue has one for the queue.
                TovrinFailure failure(TovrinErrorCode::historyWriteFailed, TovrinOperationID::jobsHistory,
                                      {"Transcription Could Not Be Queued",
                                       "This file could not be added to the durable transcription queue.",
                                       "Verify the file is available, then try again."},
                                      TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
                failure.report(TovrinErrorArea::transcription);
                const std::string text = failure.errorDescription();
                setStatus(TranscriptStatus::failed(text), path);
                return {EnqueueResult::Kind::failed, std::nullopt, text};
            }
            const auto state = work->state;
            // The queue may hand back an item in some other state, for example one already
            // finished; it gets no request context, and the caller is given the state.
            if (state != LibraryIntelligenceState::queued && state != LibraryIntelligenceState::running)
                return {EnqueueResult::Kind::notWaiting, state, std::nullopt};
            if (m_activeAssetID == work->assetID) return {EnqueueResult::Kind::skippedActive, state, std::nullopt};
            // The pending request keeps its own id, path and origin, and the new call adds nothing
            // to it. The worker is still woken, in case it is idle while the item waits.
            if (m_pendingRequestContexts.count(work->assetID)) {
                wakeWorker();
                return {EnqueueResult::Kind::joinedPendingRequest, state, std::nullopt};
            }
            m_pendingRequestContexts.insert_or_assign(
                work->assetID, PendingRequestContext{Uuid::random(), *work, path, directoryPath, origin});
            emit pendingRequestContextsChanged();
            setStatus(TranscriptStatus::queued(), path);
            // One-time requests stay out of the folder's job, even when their file lies in that
            // folder.
            if (origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory)
                trackDirectoryWork(directoryPath, path);
            wakeWorker();
            return {EnqueueResult::Kind::registered, state, std::nullopt};
        },
        stop);
}

// Counts one continuous file towards its folder's job, creating the job and its entry in the jobs
// centre with the first file. The activity is recorded even when there is no jobs centre, since
// the folder's control state lives in it.
void TranscriptionCoordinator::trackDirectoryWork(const std::string& directoryPath, const std::string& path) {
    if (auto it = m_directoryActivities.find(directoryPath); it != m_directoryActivities.end()) {
        DirectoryActivity activity = it->second;
        if (std::find(activity.workPaths.begin(), activity.workPaths.end(), path) != activity.workPaths.end()) {
            // A path the job already lists is not added twice, but may be work again. With a total
            // of 3, all 3 completed and 1 file of continuous work, the total becomes 4; the
            // maximum keeps it from shrinking.
            activity.totalCount =
                std::max(activity.totalCount, activity.completedCount + continuousWorkCount(directoryPath));
        } else {
            activity.workPaths.push_back(path);
            activity.totalCount = static_cast<std::int64_t>(activity.workPaths.size());
        }
        m_directoryActivities.insert_or_assign(directoryPath, activity);
        publishDirectoryProgress(directoryPath);
        return;
    }
    DirectoryActivity activity;
    activity.id = Uuid::random();
    activity.totalCount = 1;
    activity.workPaths = {path};
    m_directoryActivities.insert_or_assign(directoryPath, activity);

    auto center = activityCenter();
    if (!center) return;
    // The jobs centre keeps these handlers, so they hold the coordinator weakly and do nothing
    // once it is gone.
    QPointer<TranscriptionCoordinator> self(this);
    BackgroundActivityHandlers handlers;
    handlers.cancel = [self, directoryPath] {
        if (self) self->stopDirectoryTranscription(directoryPath);
    };
    handlers.pause = [self, directoryPath] {
        if (self) self->pauseDirectoryTranscription(directoryPath);
    };
    handlers.resume = [self, directoryPath] {
        if (self) self->resumeDirectoryTranscription(directoryPath);
    };
    handlers.runNow = [self, directoryPath] {
        if (self) self->runDirectoryTranscriptionNow(directoryPath);
    };
    // Carries no folder path: it skips the coordinator's active item.
    handlers.skipCurrent = [self] {
        if (self) self->skipActiveItem();
    };
    center->start(activity.id, BackgroundActivityKind::transcription, "Transcribe " + lastComponent(directoryPath),
                  kContinuousFolderMagnitude, directoryWaitingPhase(directoryPath, 1), std::chrono::system_clock::now(),
                  std::move(handlers));
}

// Takes a waiting request back by path. Contexts are keyed by asset id, hence the search; a path
// with no pending request is a finished no-op. The durable item is cancelled first and the context
// dropped afterwards, so the request still counts as pending while the cancel runs.
QFuture<void> TranscriptionCoordinator::withdrawPendingRequest(const std::string& path) {
    auto found = std::find_if(m_pendingRequestContexts.begin(), m_pendingRequestContexts.end(),
                              [&](const auto& entry) { return entry.second.path == path; });
    if (found == m_pendingRequestContexts.end()) return QtFuture::makeReadyFuture();
    // Key and work are copied because the map may change before the background task uses them.
    const std::string key = found->first;
    const LibraryIntelligenceWork work = found->second.work;
    auto queue = openIntelligenceQueue();
    // With no queue the durable item cannot be cancelled, but the request is still dropped from
    // memory.
    if (!queue) {
        m_pendingRequestContexts.erase(key);
        emit pendingRequestContextsChanged();
        return QtFuture::makeReadyFuture();
    }
    return runInBackground<void>("transcription-withdraw", [=, this](std::stop_token stop) {
        try {
            queue->cancelQueued(work);
        } catch (...) {
            // The durable item stays queued; the reconciliation after an empty claim settles it.
        }
        onMain(
            [&, this] {
                // The entry may have been removed in the meantime; the signal goes out only if
                // this call removed it.
                if (m_pendingRequestContexts.erase(key) > 0) emit pendingRequestContextsChanged();
            },
            stop);
    });
}

// Refuses a path that is queued or being worked on. Any other status, a failed one included,
// leaves it open to a new request.
bool TranscriptionCoordinator::isEligibleForNewRequest(const std::string& path) const {
    const auto it = m_statusByPath.find(path);
    if (it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued) return false;
    return m_activePath != path;
}

// The gate for files picked up without a direct request. The folder must be enabled, and the file
// must not be excluded, skipped in this session, active or already queued; otherwise nothing
// happens and the future is ready at once. What passes is enqueued at nearline priority without
// replacing an existing transcript, and the result is discarded.
QFuture<void> TranscriptionCoordinator::enqueueAutomaticTranscription(const std::string& path,
                                                                         const std::string& directoryPath) {
    if (!m_enabledDirectories.count(directoryPath) || m_automaticExclusionPaths.count(path) ||
        m_sessionSkippedPaths.count(path) || m_activePath == path)
        return QtFuture::makeReadyFuture();
    if (auto it = m_statusByPath.find(path); it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued)
        return QtFuture::makeReadyFuture();
    return enqueue(path, directoryPath, TranscriptionRequestOrigin::continuousDirectory(),
                   LibraryIntelligencePriority::nearline, false)
        .then([](EnqueueResult) {});
}

// ---- Folder settings and the per-folder status pass

void TranscriptionCoordinator::beginDirectoryEnqueueBatch(const std::string& directoryPath) {
    // A count and not a flag, so overlapping passes over one folder each hold their own batch; the
    // first use starts from zero. Each call needs its matching endDirectoryEnqueueBatch.
    ++m_directoryEnqueueBatchCounts[directoryPath];
}

// Saves the folder's setting and applies it in memory only after the save succeeded, so a failed
// save leaves the enabled folders as they were. The future gives false when the registry cannot be
// opened or the save fails, and true once the enabling pass or the withdrawals are done. pauseOnly
// matters just when switching off, where it chooses a pause over a stop.
QFuture<bool> TranscriptionCoordinator::setTranscriptionEnabled(const std::string& folder, bool enabled,
                                                                std::optional<std::vector<FileItem>> items,
                                                                bool publishesCorpusChange, bool pauseOnly) {
    // Opening the registry reports its own failure.
    if (!openMonitoredDirectoryRegistry()) return QtFuture::makeReadyFuture(false);
    // In memory the folder goes by its links resolved; the library keys it by
    // its standardised path with links resolved.
    const std::string published = tm::resolvedPath(folder);
    const std::string persisted = tm::resolvedPath(standardizedPath(folder));
    auto library = m_cachedLibraryStore;
    return thenOn(runInBackground<std::exception_ptr>(
                      "transcription-folder-setting",
                      [library, persisted, enabled](std::stop_token) -> std::exception_ptr {
                          try {
                              library->setCapability(
                                  MonitoredDirectoryRegistry::kCapabilityID, enabled, persisted,
                                  MonitoredDirectoryRegistry::registration(persisted, MountedVolumeFacts()),
                                  std::chrono::system_clock::now());
                              return nullptr;
                          } catch (...) {
                              return std::current_exception();
                          }
                      }),
                  this,
                  [this, folder, published, enabled, items = std::move(items), publishesCorpusChange,
                   pauseOnly](std::exception_ptr error) mutable -> QFuture<bool> {
                      if (error) {
                          reportAndShow(tm::settingNotSavedFailure(error));
                          return QtFuture::makeReadyFuture(false);
                      }
                      // Items are moved out of the capture here, which is why the lambda is
                      // mutable.
                      QFuture<void> applied = enabled ? enableFolder(folder, published, std::move(items))
                                                      : disableFolder(published, pauseOnly);
                      // The corpus change waits for the applied future, so listeners hear of it
                      // after the folder's statuses and requests have been dealt with.
                      return thenOn(applied, this, [this, published, publishesCorpusChange] {
                          if (publishesCorpusChange)
                              publishCorpusChange(TranscriptCorpusChangeReason::directoryEligibilityChanged,
                                                  TranscriptCorpusAffectedScope::directories({published}),
                                                  TranscriptCorpusChangePhase::settled);
                          return true;
                      });
                  })
        .unwrap();
}

// Switches a folder on in memory and runs its status pass. The order matters: the batch opens
// first, a paused job returns to running with its total reset, and the folder joins the enabled
// set before the pass, because enqueueAutomaticTranscription turns away folders outside that set.
QFuture<void> TranscriptionCoordinator::enableFolder(const std::string& folder, const std::string& published,
                                                     std::optional<std::vector<FileItem>> items) {
    // The batch keeps the folder's job from settling until the pass has enqueued what it will.
    beginDirectoryEnqueueBatch(published);
    returnPausedDirectoryToRunning(published);
    // Observers hear of it even when the folder was on already.
    m_enabledDirectories.insert(published);
    emit enabledDirectoriesChanged();
    if (m_enabledDirectoriesDidChange) m_enabledDirectoriesDidChange();
    // Items given by the caller spare the listing. If there are none and the listing fails, the
    // pass runs on an empty list, so the batch is still ended afterwards.
    QFuture<std::optional<std::vector<FileItem>>> listed =
        items ? QtFuture::makeReadyFuture(std::move(items)) : listFolderItems(folder);
    return thenOn(thenOn(listed, this,
                         [this, folder](std::optional<std::vector<FileItem>> listing) {
                             return reconcileFolderStatuses(folder,
                                                            listing ? std::move(*listing) : std::vector<FileItem>{});
                         })
                      .unwrap(),
                  this, [this, published](bool) { endDirectoryEnqueueBatch(published); });
}

// The folder leaves the enabled set first, so no automatic request is accepted while the pending
// ones are withdrawn. The pause or stop is marked after the last withdrawal, when the requests
// collected at the start no longer count as pending.
QFuture<void> TranscriptionCoordinator::disableFolder(const std::string& published, bool pauseOnly) {
    m_enabledDirectories.erase(published);
    emit enabledDirectoriesChanged();
    if (m_enabledDirectoriesDidChange) m_enabledDirectoriesDidChange();
    return thenOn(dropPendingDirectoryRequests(published), this, [this, published, pauseOnly] {
        // These carry the controls' rules: a pause never undoes a stop.
        if (pauseOnly)
            markDirectoryPausing(published);
        else
            markDirectoryStopping(published);
    });
}

QFuture<void> TranscriptionCoordinator::dropPendingDirectoryRequests(const std::string& directoryPath) {
    // A copy of the paths, because each withdrawal erases from the map they come from; it is
    // shared because the turns outlive this call.
    auto paths = std::make_shared<std::vector<std::string>>();
    for (const auto& [key, context] : pendingContinuousRequests(directoryPath)) paths->push_back(context.path);
    // Withdraws one request at a time and publishes the folder's progress once after the last,
    // also when there was nothing to withdraw.
    return thenOn(inTurn(paths->size(),
                         [this, paths](std::size_t index) {
                             const std::string path = (*paths)[index];
                             return thenOn(withdrawPendingRequest(path), this, [this, path] {
                                 // A status is cleared only while it still says queued; one that
                                 // changed during the withdrawal is kept.
                                 if (const auto it = m_statusByPath.find(path);
                                     it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued)
                                     setStatus(std::nullopt, path);
                             });
                         }),
                  this, [this, directoryPath] { publishDirectoryProgress(directoryPath); });
}

// An empty optional means the folder could not be listed, either for want of a catalogue or
// because the listing threw; an empty vector means a folder with nothing in it. Callers treat the
// two differently.
QFuture<std::optional<std::vector<FileItem>>> TranscriptionCoordinator::listFolderItems(const std::string& folder) {
    using Listing = std::optional<std::vector<FileItem>>;
    if (!m_fileCatalog) return QtFuture::makeReadyFuture(Listing());
    auto catalog = m_fileCatalog;
    return runInBackground<Listing>("transcription-folder-listing", [catalog, folder](std::stop_token) -> Listing {
        try {
            // The wait blocks this background thread, and a failed listing is rethrown here and
            // caught below.
            return catalog->listFolder(folder).get().items;
        } catch (...) {
            return std::nullopt;
        }
    });
}

// Repeats the status pass for a folder that is already on. Unlike enableFolder, it gives up with
// false when the listing fails, so an unreadable folder is not taken for an empty one.
QFuture<bool> TranscriptionCoordinator::refreshFolderStatuses(const std::string& directoryPath,
                                                              std::function<void(std::int64_t)> progress) {
    if (!m_enabledDirectories.count(directoryPath) || !m_fileCatalog) return QtFuture::makeReadyFuture(false);
    QPointer<TranscriptionCoordinator> self(this);
    return thenOn(listFolderItems(directoryPath), this,
                  [self, directoryPath, progress](std::optional<std::vector<FileItem>> items) -> QFuture<bool> {
                      if (!self || !items) return QtFuture::makeReadyFuture(false);
                      std::int64_t files = 0;
                      // Directories are left out of the reported number but stay in the list
                      // handed on: five entries with two directories are reported as 3. The number
                      // is given before the pass starts.
                      for (const auto& item : *items)
                          if (!item.isDirectory) ++files;
                      if (progress) progress(files);
                      return self->reconcileFolderStatuses(directoryPath, std::move(*items));
                  })
        .unwrap();
}

}  // namespace tovrin
