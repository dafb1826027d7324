// The service object: starting, cancelling and handing off the durable
// worker, device events, the rebuild, the availability probe, related
// segments, and the queue and registrar built on first use.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"

#include "Tovrin/library/directory_census.h"
#include "Tovrin/search/transcript_search_error.h"
#include "Tovrin/volumes/volume_facts.h"

#include <QPointer>

namespace tovrin {

namespace {

// Keeps at most one preparation running on a worker thread and marks each run with a generation
// number. Starting, cancelling, rebuilding and handing off raise that number, so a stopped run
// that ends late with an error no longer settles the job. Model unloading, the availability probe,
// vector queries and the claim's hand-back go to helper threads, and follow-ups that touch members
// are chained with thenOn. The queue and the registrar are built once and reused by later runs.
QFuture<void> finished() { return QtFuture::makeReadyFuture(); }

}  // namespace

DurableTranscriptEmbeddingService::DurableTranscriptEmbeddingService(
    std::shared_ptr<EmbeddingProviding> provider, StoreProvider storeProvider, LibraryStoreProvider libraryStoreProvider,
    std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler,
    std::weak_ptr<BackgroundActivityCenter> activityCenter, Environment environment)
    : m_provider(std::move(provider)), m_libraryStoreProvider(std::move(libraryStoreProvider)),
      m_intelligenceScheduler(std::move(intelligenceScheduler)), m_activityCenter(std::move(activityCenter)),
      m_environment(std::move(environment)) {
    // Tests the member because the parameter has already been moved from. Later calls use
    // m_provider without checking it.
    if (!m_provider) throw std::invalid_argument("the transcript embedding service needs a provider");
    setStoreProvider(std::move(storeProvider));
    setBackfillingObserver([this](bool) { emit isBackfillingChanged(); });
}

DurableTranscriptEmbeddingService::~DurableTranscriptEmbeddingService() {
    // Cleared before the cancel, so the worker's progress callback stops posting to this object.
    // The launchers are declared last and so are destroyed before the other members a run still
    // uses.
    m_alive->store(false);
    if (const auto& task = durableWorkerTask()) task->cancel();
}

void DurableTranscriptEmbeddingService::startDurableWorker(std::shared_ptr<TranscriptStore> store, bool rebuild) {
    // A stored task blocks a second start, so whoever wants a new run must first clear it, as
    // cancelDurableWorker does. Once a hand-off has begun, no run starts.
    if (durableWorkerTask() || isQuiescingForOwnershipHandoff() || !store) return;
    // Without a model there is nothing to prepare: no job, and no failure
    // for a model the user never installed.
    if (!m_provider->hasModel()) return;
    // The run keeps this number by value; settle compares it with the current one to see whether
    // the run was superseded.
    const std::int64_t generation = raiseDurableWorkerGeneration();
    setBackfilling(true);
    // QPromise can only be moved, so the shared pointer keeps the worker's lambda copyable. The
    // future is stored before the launch, so a cancel always has this run's end to wait for.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    m_runEnded = ended->future();
    setDurableWorkerTask(m_worker.launch("related-search-preparation",
                                         [this, store = std::move(store), rebuild, generation, ended](std::stop_token stop) {
                                             try {
                                                 runPreparation(store, rebuild, generation, stop);
                                             } catch (...) {
                                                 // Only the service going away ends a run here.
                                             }
                                             // Outside the try block, so the future finishes
                                             // normally whether the run returned or threw;
                                             // cancelDurableWorker chains its clean-up to it.
                                             ended->finish();
                                         }));
}

QFuture<void> DurableTranscriptEmbeddingService::cancelDurableWorker(std::string reason) {
    // Raised before the task is cancelled. The stopped run then finds its number stale in settle,
    // and the job ends with the reason given here instead of the run's own message.
    raiseDurableWorkerGeneration();
    const auto complete = [this, reason = std::move(reason)] {
        setDurableWorkerTask(std::nullopt);
        setBackfilling(false);
        // The job must end before its id is forgotten on the next line.
        if (const auto id = activeActivityID()) finishActivity(*id, BackgroundActivityState::cancelled, reason);
        setActiveActivityID(std::nullopt);
    };
    // Even without a worker a job id may still be set, so the same clean-up runs, here at once.
    if (!durableWorkerTask()) {
        complete();
        return finished();
    }
    durableWorkerTask()->cancel();
    // The stopped run settles first; its stale generation leaves the job to us.
    return thenOn(m_runEnded, this, complete);
}

QFuture<void> DurableTranscriptEmbeddingService::handleEnvironmentEvent(const DeviceEnvironmentEvent& event) {
    const auto level = event.memoryPressureLevel();
    if (event.kind() != DeviceEnvironmentEvent::Kind::memoryPressure || !level || *level == DeviceMemoryPressure::normal)
        return finished();
    // Captures the provider and not the service, so the unload needs nothing from this object once
    // it is queued.
    return inBackground<void>([provider = m_provider] { provider->unloadModel(); });
}

QFuture<void> DurableTranscriptEmbeddingService::quiesceForOwnershipHandoff() {
    // Set first, so startDurableWorker refuses new runs while the hand-back is still under way.
    setQuiescingForOwnershipHandoff(true);
    // Must come before quiesce, which drops the activity centre; after that finishActivity does
    // nothing.
    if (const auto id = activeActivityID()) finishActivity(*id, BackgroundActivityState::deferred, kHandoffMessage);
    const auto quiesce = [this] {
        raiseDurableWorkerGeneration();
        // The cancel has to precede clearing the task two lines below, since the handle is gone
        // afterwards. Nothing waits for the run here.
        if (const auto& task = durableWorkerTask()) task->cancel();
        m_activityCenter.reset();
        setDurableWorkerTask(std::nullopt);
        m_activeClaim.reset();
        setActiveActivityID(std::nullopt);
        setBackfilling(false);
    };
    if (!m_activeClaim || !m_cachedQueue) {
        quiesce();
        return finished();
    }
    // The claim is copied because a run that settles meanwhile resets m_activeClaim. The worker is
    // cancelled only after the hand-back, and a failed hand-back is swallowed so that quiesce
    // still follows.
    return thenOn(inBackground<void>([queue = m_cachedQueue, claim = *m_activeClaim] {
                      try {
                          queue->handBackForOwnershipHandoff(claim);
                      } catch (...) {
                          // The queue's own rules decide what becomes of that item.
                      }
                  }),
                  this, quiesce);
}

QFuture<void> DurableTranscriptEmbeddingService::rebuildRelatedSearch() {
    // Both refusals are decided before anything is cancelled, so a refused rebuild leaves a
    // running preparation alone. With neither store nor model, the missing store is the error
    // reported.
    auto store = provideStore();
    // A rebuild starts by discarding every stored vector: without a model
    // nothing could take their place.
    const std::exception_ptr refusal =
        !store ? std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable))
        : !m_provider->hasModel() ? std::make_exception_ptr(EmbeddingError(EmbeddingError::Kind::modelUnavailable))
                                  : nullptr;
    if (refusal) {
        QPromise<void> promise;
        promise.start();
        promise.setException(refusal);
        promise.finish();
        return promise.future();
    }
    // The start has to wait for the cancel to complete: until the old task is cleared,
    // startDurableWorker would return without doing anything.
    return thenOn(cancelDurableWorker(RelatedSearchText::kSuperseded), this, [this, store] {
        setAvailable(true);
        setSettledDeferralReason(std::nullopt);
        startDurableWorker(store, true);
    });
}

QFuture<bool> DurableTranscriptEmbeddingService::refreshAvailability() {
    return thenOn(inBackground<bool>([provider = m_provider] {
                      try {
                          provider->normalizedEmbedding("ready");
                          return true;
                      } catch (...) {
                          return false;
                      }
                  }),
                  this, [this](bool available) {
                      // A successful probe turns availability on, but a failed one leaves the flag
                      // as it was and only answers false.
                      if (available) setAvailable(true);
                      return available;
                  });
}

QFuture<DurableTranscriptEmbeddingService::Rows> DurableTranscriptEmbeddingService::relatedSegments(
    std::string text, std::optional<std::string> folderPath) {
    // The store is asked for only when the service is available and has a model; otherwise the
    // null store leads to an empty result.
    auto store = isAvailable() && m_provider->hasModel() ? provideStore() : nullptr;
    if (!store) return QtFuture::makeReadyFuture(Rows{});
    return inBackground<Rows>([provider = m_provider, store, text = std::move(text), folderPath = std::move(folderPath)] {
        try {
            return findRelatedSegments(*provider, *store, text, folderPath);
        } catch (...) {
            return Rows{};
        }
    });
}

DurableTranscriptEmbeddingService::Rows DurableTranscriptEmbeddingService::findRelatedSegments(
    EmbeddingProviding& provider, TranscriptStore& store, const std::string& text,
    const std::optional<std::string>& folderPath, std::stop_token stop) {
    // The query vector travels with the recipe identifier of its own space. A default stop token,
    // as relatedSegments leaves it, never asks for a stop.
    const NormalizedEmbedding query = provider.normalizedEmbedding(text, stop);
    return store.vectorRepository().nearestSegments(query.values, query.space.recipeIdentifier, folderPath,
                                                    kRelatedSegmentLimit, kMinimumSimilarity, stop);
}

std::shared_ptr<TranscriptEmbeddingIntelligenceQueue> DurableTranscriptEmbeddingService::intelligenceQueue(
    const std::shared_ptr<TranscriptStore>& store, const std::shared_ptr<LibraryStore>& library) {
    // Once built, the queue is returned whatever store and library are passed, so the first pair
    // stays in use. A failed build leaves the pointer null, and the next call tries again.
    if (m_cachedQueue) return m_cachedQueue;
    const auto descriptor = TranscriptEmbeddingIntelligenceCapability::makeDescriptor(m_provider->modelIdentifier());
    // Called on the preparation's thread; the report goes to the main thread, whatever comes of it.
    auto progress = [this, alive = m_alive, hook = m_environment.beforeSegment](
                        const IntelligenceCapabilityRequest& request, const TranscriptSegmentTextRow& row,
                        std::int64_t position, std::int64_t count) {
        // The queued call takes a copy of the row, since the reference may be gone by the time the
        // main thread runs it.
        if (alive->load())
            QMetaObject::invokeMethod(this, [this, row, position] { reportSegmentProgress(row, position); },
                                      Qt::QueuedConnection);
        if (hook) hook(request, row, position, count);
    };
    const auto clock = [this] { return now(); };
    try {
        auto capability = std::make_shared<TranscriptEmbeddingIntelligenceCapability>(
            descriptor, m_provider, store, m_environment.afterPublish, std::move(progress));
        auto pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({capability}), clock);
        m_cachedQueue = std::make_shared<TranscriptEmbeddingIntelligenceQueue>(library, std::move(pipeline),
                                                                               m_intelligenceScheduler,
                                                                               descriptor.resources, clock);
    } catch (...) {
        // No queue: the preparation reports the index unavailable.
    }
    return m_cachedQueue;
}

std::shared_ptr<ExplicitIntelligenceAssetRegistrar> DurableTranscriptEmbeddingService::assetRegistrar(
    const std::shared_ptr<LibraryStore>& library) {
    if (m_cachedAssetRegistrar) return m_cachedAssetRegistrar;
    // One instance serves both the census and the registrar, so both work from the same volume
    // facts.
    auto volumes = std::make_shared<MountedVolumeFacts>();
    m_cachedAssetRegistrar = std::make_shared<ExplicitIntelligenceAssetRegistrar>(
        library, std::make_shared<DirectoryCensusService>(volumes), volumes, [this] { return now(); });
    return m_cachedAssetRegistrar;
}

void DurableTranscriptEmbeddingService::reportSegmentProgress(const TranscriptSegmentTextRow& row, std::int64_t position) {
    const auto id = activeActivityID();
    // A queued report can arrive after its job has ended or the centre has gone; it is then
    // dropped.
    if (!id || !activityCenter()) return;
    const std::int64_t total = m_activeBackfillTotalSegments;
    // With 40 of 42 segments completed, position 1 gives 41, while position 3 would give 43 and is
    // capped at 42.
    const std::int64_t done = std::min(total, m_activeBackfillCompletedSegments + position);
    const auto fileName = std::filesystem::path(row.filePath).filename().string();
    // The report comes before the segment is embedded, so the text names segment 41 of 42 while
    // the progress counts only the 40 behind it. The segment index is zero-based and shown plus
    // one.
    updateActivity(*id,
                   relatedSearchSegmentPhase(fileName, relatedSearchFolderName(row.directoryPath), row.segmentIndex + 1,
                                             done, total),
                   relatedSearchProgress(done - 1, total));
}

void DurableTranscriptEmbeddingService::report(const TovrinFailure& failure) const {
    if (m_environment.report)
        m_environment.report(failure);
    else
        failure.report(TovrinErrorArea::index);
}

}  // namespace tovrin
