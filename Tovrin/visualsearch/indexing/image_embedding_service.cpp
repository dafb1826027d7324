/*
 * Drives the indexing service from the main thread: it starts, stops and restarts one worker task
 * and fits pause, resume, retry, delete, rebuild and hand-off around it. Blocking store and model
 * calls go to the launcher, mostly through background(), and thenOn brings the outcome back to
 * m_context, so the flags need no lock. Delete and rebuild raise a flag that startWorker refuses,
 * cancel the worker, wait in afterWorker, do their work, then lower the flag and restart. Requests
 * that arrive during a run are remembered and honoured in finishWorker.
 */
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include "Tovrin/visualsearch/indexing/visual_search_job_texts.h"

#include <sys/stat.h>

namespace tovrin {

namespace {

using ActivityState = BackgroundActivityState;

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

}  // namespace

const Uuid& ImageEmbeddingService::visualSearchJobID() {
    // Parsed on the first call and kept from then on. The parse result is dereferenced directly,
    // so the literal has to remain a well-formed UUID.
    static const Uuid id = *Uuid::parse("4c8f7d3d-684f-5c4b-8b8c-46784ec8db58");
    return id;
}

// Leaves the provider, stores, queue and pipeline null. The null tests in startWorker,
// requestPause, resume, deleteVectors and the other requests turn those calls into no-ops for such
// an object.
ImageEmbeddingService::ImageEmbeddingService() : m_now([] { return std::chrono::system_clock::now(); }) {}

ImageEmbeddingService::ImageEmbeddingService(std::shared_ptr<ImageEmbeddingProviding> provider,
                                             std::shared_ptr<ImageVectorRepository> repository,
                                             std::shared_ptr<const LibraryStore> library,
                                             std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                             std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator,
                                             std::weak_ptr<BackgroundActivityCenter> activities, Clock now)
    : m_provider(std::move(provider)), m_repository(std::move(repository)), m_library(std::move(library)),
      m_activities(std::move(activities)), m_now(std::move(now)) {
    // The clock parameter defaults to an empty function, and calling an empty std::function
    // throws, so it is replaced before anything copies m_now.
    if (!m_now) m_now = [] { return std::chrono::system_clock::now(); };
    // Tests the members for the arguments already moved into them and the parameters for the two
    // still unmoved. The jobs centre is left out on purpose of the rule: it may be absent, and
    // each use locks the weak pointer first.
    if (!m_provider || !m_repository || !m_library || !scheduler || !thumbnailGenerator)
        throw std::invalid_argument("the image embedding service needs a provider, stores, a scheduler and a frame source");
    m_descriptor = visualSearchDescriptor(m_provider->embeddingSpace());
    // Stages come from the pipeline's thread; the report action runs on the main thread.
    auto* context = m_context.get();
    // The capability gets only a weak hold on the progress object, so a stage delivered after the
    // service has gone finds nothing to report to.
    std::weak_ptr<VisualEmbeddingProgress> progress = m_stageProgress;
    auto capability = std::make_shared<ImageEmbeddingIntelligenceCapability>(
        m_descriptor, m_provider, m_repository, m_library, std::move(thumbnailGenerator),
        [](const IntelligenceCapabilityRequest&) {},
        [context, progress](VisualEmbeddingStage stage) {
            // Queued, so the pipeline's thread posts the stage and goes on without waiting for the
            // main thread.
            QMetaObject::invokeMethod(
                context,
                [progress, stage] {
                    if (auto p = progress.lock()) p->report(stage);
                },
                Qt::QueuedConnection);
        },
        m_now);
    m_queue = std::make_shared<ImageEmbeddingIntelligenceQueue>(m_library, std::move(scheduler), m_descriptor.resources, m_now);
    m_pipeline = std::make_shared<IntelligencePipeline>(*m_library, IntelligenceCapabilityFactory({capability}), m_now);
    // The queue is constructed without its pipeline and receives it here, before a worker can be
    // started.
    m_queue->setPipeline(m_pipeline);
    // Captures the service by plain pointer, which is why the destructor swaps this function for
    // an empty one.
    m_stageProgress->report = [this](VisualEmbeddingStage stage) { reportStage(stage); };
}

ImageEmbeddingService::~ImageEmbeddingService() {
    // Must come before the join. The join blocks the main thread, so a worker waiting in onMain
    // would never get its answer; the cleared flag makes that wait end with CancellationError
    // instead.
    m_alive->store(false);
    m_stageProgress->report = [](VisualEmbeddingStage) {};
    if (m_workerTask) m_workerTask->cancel();
    m_launcher.reset();  // joins the worker and the background steps
}

// Worker control.

void ImageEmbeddingService::startWorker(std::optional<Uuid> jobID) {
    // One worker at a time. Callers that lift a pause or a rebuild must clear the flag before
    // calling, or the start is silently refused.
    if (m_workerTask || m_isQuiescing || m_isRebuilding || m_isPaused || !m_queue) return;
    m_isIndexing = true;
    // Each run owns its promise. When finishWorker restarts, m_workerEnded is replaced while the
    // old body is still returning, and the old body then finishes its own future rather than the
    // new one.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    m_workerEnded = ended->future();
    m_workerTask = m_launcher->launch("visual-search-worker", [this, jobID, ended](std::stop_token stop) {
        // Finishes the promise on every way out of the body, exceptions included; otherwise
        // afterWorker would wait forever.
        struct End {
            std::shared_ptr<QPromise<void>> promise;
            ~End() { promise->finish(); }
        } end{ended};
        runWorker(jobID, stop);
    });
}

// Runs on the main thread as the worker's last step. The handle is dropped before the restart
// because startWorker refuses while one is held.
void ImageEmbeddingService::finishWorker(bool restart) {
    m_isIndexing = false;
    m_workerTask.reset();
    m_activeClaim.reset();
    m_automaticYieldReason.reset();
    // The request is consumed even when restart is false. A kick during a run therefore starts a
    // new run after success, but is dropped when the run ends deferred.
    const bool requested = std::exchange(m_restartRequested, false);
    if (restart && requested && !m_isQuiescing && !m_isRebuilding && !m_isPaused) startWorker(std::nullopt);
}

// Any number of requests during one run collapse into a single restart, since only a flag is kept.
void ImageEmbeddingService::restartOrRequest() {
    if (m_workerTask)
        m_restartRequested = true;
    else
        startWorker(std::nullopt);
}

void ImageEmbeddingService::kick() {
    // A settled deferral keeps hooks from starting runs that would be deferred again. Retry,
    // resume, an existing directory, or a successful delete or rebuild clears it.
    if (m_settledDeferralReason) return;
    restartOrRequest();
}

void ImageEmbeddingService::reconcileDirectory(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link counts as existing, while a failure
    // of any kind, such as a denied path, counts as absent. The answer matters only while a
    // deferral is settled.
    const bool exists = ::lstat(path.c_str(), &status) == 0;
    if (m_settledDeferralReason) {
        if (!exists) return;
        m_settledDeferralReason.reset();
    }
    restartOrRequest();
}

QFuture<void> ImageEmbeddingService::handleEnvironmentEvent(const DeviceEnvironmentEvent& event) {
    const auto level = event.memoryPressureLevel();
    if (event.kind() != DeviceEnvironmentEvent::Kind::memoryPressure || !level || *level == DeviceMemoryPressure::normal ||
        !m_provider)
        return QtFuture::makeReadyFuture();
    // The task holds its own reference, so the provider outlives the call whatever happens to the
    // member.
    auto provider = m_provider;
    // No then() on the worker's answer: Qt 6.4 runs a continuation twice when
    // it is attached while the worker finishes. A release that fails leaves
    // nothing for the caller to do.
    return launchFuture<void>(*m_launcher, "visual-search-release-models", [provider](std::stop_token) {
        try {
            provider->releaseModels();
        } catch (...) {
        }
    });
}

void ImageEmbeddingService::yield(IntelligenceDeferralReason reason) {
    // Stored before the cancel because finishCancelled reads it to tell a yielded run from a
    // stopped one.
    m_automaticYieldReason = reason;
    if (m_workerTask) m_workerTask->cancel();
}

void ImageEmbeddingService::reportStage(VisualEmbeddingStage stage) {
    // Stages arrive through the event queue and can come after the item has ended or a pause was
    // pressed; dropping them keeps a late stage from overwriting the newer job text.
    if (!m_activeClaim || m_pauseRequested || m_isQuiescing) return;
    auto centre = m_activities.lock();
    if (!centre) return;
    centre->updateProgress(visualSearchJobID(), std::string(rawValue(stage)) + " " + m_phaseDetail, std::nullopt);
}

QFuture<void> ImageEmbeddingService::workerEnded() const {
    // Decided by the task handle, not by the future, which stays behind from the previous run
    // after finishWorker has dropped the handle.
    return m_workerTask ? m_workerEnded : QtFuture::makeReadyFuture();
}

QFuture<void> ImageEmbeddingService::controlSettled() const {
    return m_controlSettled.isValid() ? m_controlSettled : QtFuture::makeReadyFuture();
}

// Without a worker, next runs inside this call, so callers set up their promise and flags first.
// They also need a flag up that blocks startWorker, or a new run could begin before next does.
void ImageEmbeddingService::afterWorker(std::function<void()> next) {
    if (!m_workerTask) {
        next();
        return;
    }
    thenOn(m_workerEnded, m_context.get(), [next = std::move(next)] { next(); });
}

// The job's controls.

BackgroundActivityHandlers ImageEmbeddingService::controls(const Uuid& jobID) {
    // Pause and resume are bound to the job's own identifier, so a resumed run continues under the
    // same record. Retry carries none and reports under the shared one.
    std::weak_ptr<ImageEmbeddingService> weak = weak_from_this();
    BackgroundActivityHandlers handlers;
    handlers.pause = [weak, jobID] {
        if (auto service = weak.lock()) service->requestPause(jobID);
    };
    handlers.resume = [weak, jobID] {
        if (auto service = weak.lock()) service->resume(jobID);
    };
    handlers.retry = [weak] {
        if (auto service = weak.lock()) service->retry();
    };
    return handlers;
}

void ImageEmbeddingService::requestPause(const Uuid& jobID) {
    if (!m_library) return;
    // Both flags go up before the store is asked. m_pauseRequested stops the claim loop at its
    // next check and keeps finishCancelled from ending the job; m_isPaused blocks any restart.
    m_pauseRequested = true;
    m_isPaused = true;
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    m_controlSettled = settled->future();
    auto library = m_library;
    const SystemTime at = now();
    // The held item goes back deferred before the worker's stop reaches the
    // pipeline, which would otherwise settle it cancelled and drop its vector.
    thenOn(
        background<bool>("visual-search-pause",
                         [library, at] {
                             library->setProcessingPaused(LibraryStore::kVisualSearchCapability, true, at);
                             return true;
                         }),
        m_context.get(), [this, jobID, settled](const std::pair<std::optional<bool>, std::exception_ptr>& persisted) {
            // The pause could not be stored, so it is undone. If the loop has already ended
            // because of the flag, startWorker opens a new run under the same job; if it still
            // runs, the call does nothing.
            if (persisted.second) {
                m_isPaused = false;
                m_pauseRequested = false;
                if (auto centre = m_activities.lock()) centre->returnToRunning(jobID, kVisualPauseFailedPhase);
                startWorker(jobID);
                settled->finish();
                return;
            }
            // Read only now, after the store call, so it is the item held at this moment and not
            // the one held when pause was pressed.
            const auto claim = m_activeClaim;
            auto queue = m_queue;
            thenOn(background<bool>("visual-search-pause-release",
                                    [queue, claim] {
                                        if (claim) queue->release(*claim, kUserPauseSource, kUserPausedCode);
                                        return true;
                                    }),
                   m_context.get(), [this, jobID, settled](const std::pair<std::optional<bool>, std::exception_ptr>&) {
                       if (m_workerTask) m_workerTask->cancel();
                       // The job is shown as paused only after the worker body has ended, when no
                       // item is in progress any more.
                       afterWorker([this, jobID, settled] {
                           if (auto centre = m_activities.lock())
                               centre->confirmPause(jobID, kVisualPausedConfirmation);
                           settled->finish();
                       });
                   });
        });
}

void ImageEmbeddingService::resume(const Uuid& jobID) {
    // m_isPaused stays up until the store has accepted the change, so no worker starts against a
    // library still marked paused.
    if (!m_library) return;
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    m_controlSettled = settled->future();
    auto library = m_library;
    const SystemTime at = now();
    thenOn(background<bool>("visual-search-resume",
                            [library, at] {
                                library->setProcessingPaused(LibraryStore::kVisualSearchCapability, false, at);
                                return true;
                            }),
           m_context.get(),
           [this, jobID, settled](const std::pair<std::optional<bool>, std::exception_ptr>& persisted) {
               if (persisted.second) {
                   m_isPaused = true;
                   if (auto centre = m_activities.lock()) centre->markPaused(jobID, kVisualResumeFailedPhase);
               } else {
                   // Cleared before startWorker, which refuses while m_isPaused is set.
                   m_isPaused = false;
                   m_pauseRequested = false;
                   m_settledDeferralReason.reset();
                   startWorker(jobID);
               }
               settled->finish();
           });
}

void ImageEmbeddingService::retry() {
    m_settledDeferralReason.reset();
    restartOrRequest();
}

// Requests of the application.

QFuture<std::int64_t> ImageEmbeddingService::deleteVectors(const std::string& directoryID) {
    // A refused request answers 0, the same value as a directory without vectors.
    if (m_isQuiescing || m_isRebuilding || !m_repository) return QtFuture::makeReadyFuture<std::int64_t>(0);
    m_isRebuilding = true;
    if (m_workerTask) m_workerTask->cancel();
    auto result = std::make_shared<QPromise<std::int64_t>>();
    result->start();
    auto future = result->future();
    // Waits for the worker's end so that it cannot store vectors while the directory's are being
    // removed.
    afterWorker([this, directoryID, result] {
        auto repository = m_repository;
        thenOn(background<std::int64_t>("visual-search-delete",
                                        [repository, directoryID] { return repository->removeDirectory(directoryID); }),
               m_context.get(),
               [this, result](const std::pair<std::optional<std::int64_t>, std::exception_ptr>& removed) {
                   // Lowered on failure too, or no worker could start again. It precedes
                   // restartOrRequest, which would otherwise be refused.
                   m_isRebuilding = false;
                   if (removed.second) {
                       result->setException(removed.second);
                   } else {
                       // The restarted run finds eligible files of this directory without vectors
                       // and queues them again, so the deletion lasts only for files that are no
                       // longer eligible.
                       m_settledDeferralReason.reset();
                       restartOrRequest();
                       result->addResult(*removed.first);
                   }
                   result->finish();
               });
    });
    return future;
}

QFuture<void> ImageEmbeddingService::rebuildIndex() {
    if (m_isQuiescing || m_isRebuilding || !m_repository) return QtFuture::makeReadyFuture();
    m_isRebuilding = true;
    if (m_workerTask) m_workerTask->cancel();
    auto result = std::make_shared<QPromise<void>>();
    result->start();
    auto future = result->future();
    afterWorker([this, result] {
        auto repository = m_repository;
        auto provider = m_provider;
        thenOn(background<bool>("visual-search-rebuild",
                                [repository, provider] {
                                    // A failed removal skips the model release and goes to the
                                    // caller's future. The worker has ended by now, so no item is
                                    // using the models.
                                    repository->removeAll();
                                    provider->releaseModels();
                                    return true;
                                }),
               m_context.get(), [this, result](const std::pair<std::optional<bool>, std::exception_ptr>& done) {
                   m_isRebuilding = false;
                   if (done.second) {
                       result->setException(done.second);
                   } else {
                       m_settledDeferralReason.reset();
                       restartOrRequest();
                   }
                   result->finish();
               });
    });
    return future;
}

QFuture<void> ImageEmbeddingService::quiesceForOwnershipHandoff() {
    // Raised first and not lowered here again, so from this point startWorker, deleteVectors and
    // rebuildIndex refuse.
    m_isQuiescing = true;
    if (!m_repository) return QtFuture::makeReadyFuture();
    auto result = std::make_shared<QPromise<void>>();
    result->start();
    auto future = result->future();
    const auto claim = m_activeClaim;
    auto queue = m_queue;
    // As for a pause: the item is deferred before the worker's stop reaches the pipeline.
    thenOn(background<bool>("visual-search-handoff-release",
                            [queue, claim] {
                                if (claim) queue->release(*claim, kHandoffSource, kHandoffCode);
                                return true;
                            }),
           m_context.get(), [this, result](const std::pair<std::optional<bool>, std::exception_ptr>&) {
               if (m_workerTask) m_workerTask->cancel();
               afterWorker([this, result] {
                   // finishWorker normally clears both; this covers a worker body that left by an
                   // exception without reaching it.
                   m_workerTask.reset();
                   m_activeClaim.reset();
                   auto repository = m_repository;
                   auto provider = m_provider;
                   thenOn(background<bool>("visual-search-close",
                                           [repository, provider] {
                                               // The checkpoint needs the database open, so it
                                               // comes before the close. An exception in one step
                                               // skips those after it and fails the future.
                                               provider->releaseModels();
                                               repository->checkpoint();
                                               repository->close();
                                               return true;
                                           }),
                          m_context.get(), [result](const std::pair<std::optional<bool>, std::exception_ptr>& done) {
                              if (done.second) result->setException(done.second);
                              result->finish();
                          });
               });
           });
    return future;
}

QFuture<std::map<std::string, std::int64_t>> ImageEmbeddingService::vectorCountsByDirectory() {
    using Counts = std::map<std::string, std::int64_t>;
    // Changes no field and does not wait for the worker, so counts taken during a run are a
    // snapshot of that moment.
    if (!m_repository) return QtFuture::makeReadyFuture(Counts{});
    auto repository = m_repository;
    return launchFuture<Counts>(*m_launcher, "visual-search-counts",
                                [repository](std::stop_token) { return repository->vectorCountsByDirectory(); });
}

// Job records.

void ImageEmbeddingService::registerJob(const Uuid& jobID, const std::string& magnitude, const std::string& phase) {
    auto centre = m_activities.lock();
    if (!centre) return;
    auto handlers = controls(jobID);
    // If the centre takes the controls for a record it already has, as after a resume, that record
    // is kept and nothing new is started.
    if (centre->attachPauseControls(jobID, phase, handlers.pause, handlers.resume, handlers.retry)) return;
    // start leaves an active record alone, and drops a settled one with its
    // controls and progress, and the deferred records of this job's title.
    centre->start(jobID, BackgroundActivityKind::intelligence, kVisualSearchJobTitle, magnitude, phase, now(),
                  std::move(handlers));
}

void ImageEmbeddingService::writeDeferredRecord(const Uuid& jobID, IntelligenceDeferralReason reason, const Opening& opening) {
    auto centre = m_activities.lock();
    if (!centre) return;
    SystemTime startedAt = now();
    // Keeps the first start time over repeated deferrals: one deferred at 10:00 and again at 10:20
    // still shows 10:00 as its start. The first match in the centre's order wins.
    for (const auto& record : centre->records()) {
        if (record.id == jobID || (record.state == ActivityState::deferred && record.kind == BackgroundActivityKind::intelligence &&
                                   record.title == kVisualSearchJobTitle)) {
            startedAt = record.startedAt;
            break;
        }
    }
    centre->recordDeferred(jobID, BackgroundActivityKind::intelligence, kVisualSearchJobTitle,
                           visualAssetSummary(opening.count, opening.folders), startedAt, now(),
                           deferralMessage(reason, opening.folders));
}

void ImageEmbeddingService::announceRecovery(const Uuid& jobID, const Recovery& recovery) {
    auto centre = m_activities.lock();
    if (!centre) return;
    // Started and finished in one go, so that work completed without a claim still leaves a
    // finished record; the 0 is the failure count.
    centre->start(jobID, BackgroundActivityKind::intelligence, kVisualSearchJobTitle,
                  visualAssetSummary(recovery.count, recovery.folders), std::string(kVisualRecoveryPhase), now());
    centre->finish(jobID, ActivityState::succeeded, visualReadyMessage(recovery.count, 0, recovery.folders), std::nullopt,
                   std::nullopt, {}, now());
}

void ImageEmbeddingService::finishCancelled(const Uuid& jobID) {
    // After a pause the record is left alone, because requestPause confirms it once the worker has
    // ended.
    if (!m_pauseRequested) {
        if (auto centre = m_activities.lock()) {
            // Hand-off outranks a yield, and a cancel with neither counts as stopped, which is
            // also how a delete or rebuild ends the running job.
            if (m_isQuiescing)
                centre->finish(jobID, ActivityState::deferred, kVisualHandedOverMessage, std::nullopt, std::nullopt, {}, now());
            else if (!m_automaticYieldReason)
                centre->finish(jobID, ActivityState::cancelled, kVisualStoppedMessage, std::nullopt, std::nullopt, {}, now());
            else
                centre->finish(jobID, ActivityState::deferred, visualYieldedMessage(*m_automaticYieldReason), std::nullopt,
                               std::nullopt, {}, now());
        }
    }
    m_activeClaim.reset();
    // Comes last because it clears the yield reason that the message above is built from.
    finishWorker(true);
}

}  // namespace tovrin
