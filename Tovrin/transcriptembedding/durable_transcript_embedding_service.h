#pragma once
// Related Search: the transcript embedding service with its durable worker.
// One preparation at a time finds the segments that still lack a vector in
// the provider's space, queues one "transcript-embedding" work item per file,
// and claims and runs them through the durable queue under scheduler leases,
// reporting to one job ("Prepare Related Search", or "Rebuild Related Search"
// for a full rebuild) with cancel, Retry and Run Now. Ordinary runs first
// finish work a stopped process had already published. It also answers
// related-segment queries from the stored vectors.
//
//   auto service = std::make_shared<DurableTranscriptEmbeddingService>(
//       provider, [coordinator] { return coordinator->openStore(); }, [library] { return library; }, scheduler, center);
//   service->wakeWorker(false);                                    // a file became transcribed
//   service->relatedSegments("budget review", "/media/Talks").then(view, [](auto rows) { ... });
//   service->rebuildRelatedSearch();                               // Settings' rebuild
//
// Main thread only: every operation, handler and callback, and the futures'
// continuations. The preparation runs on the service's own thread and blocks
// there on the stores, queue and provider; it touches the service's state only
// through calls posted to the main thread, and a run whose generation is no
// longer current leaves the state and the jobs to whoever replaced it.

#include "Tovrin/core/thread_call.h"
#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library.h"
#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/transcriptembedding/related_search_texts.h"
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_capability.h"
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_queue.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QPromise>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

namespace tovrin {

// Seams of the service; the production one leaves every function empty.
struct DurableTranscriptEmbeddingServiceEnvironment {
    // The date of store writes; the system clock when empty.
    std::function<SystemTime()> now;
    // Where failures go; TovrinFailure::report under the index area when empty.
    std::function<void(const TovrinFailure&)> report;
    // Called on the preparation's thread after each publish, before its item
    // settles (tools stop the process there, as a crash would).
    TranscriptEmbeddingIntelligenceCapability::AfterPublish afterPublish;
    // Called on the preparation's thread before each segment is embedded,
    // after the run's own progress report (tools edit the transcript there).
    TranscriptEmbeddingIntelligenceCapability::Progress beforeSegment;
};

class DurableTranscriptEmbeddingService final : public QObject, public TranscriptEmbeddingService {
    Q_OBJECT

public:
    using LibraryStoreProvider = std::function<std::shared_ptr<LibraryStore>()>;
    using Environment = DurableTranscriptEmbeddingServiceEnvironment;
    using Rows = std::vector<TranscriptSegmentSearchRow>;

    static constexpr const char* kLaunchSource = "embedding-launch";
    static constexpr const char* kRecoverySource = "embedding-published-artifact-recovery";
    static constexpr const char* kRunNowSource = "jobs-run-now";
    static constexpr std::int64_t kRelatedSegmentLimit = 50;
    static constexpr double kMinimumSimilarity = 0.5;

    // What the recovery of published work restored.
    struct Recovery {
        std::int64_t itemCount = 0;
        std::int64_t segmentCount = 0;
        std::vector<std::string> folderPaths;  // ascending
        friend bool operator==(const Recovery&, const Recovery&) = default;
    };

    // Opens nothing and starts nothing; the service is available until a run fails.
    DurableTranscriptEmbeddingService(std::shared_ptr<EmbeddingProviding> provider, StoreProvider storeProvider,
                                      LibraryStoreProvider libraryStoreProvider,
                                      std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler,
                                      std::weak_ptr<BackgroundActivityCenter> activityCenter, Environment environment = {});
    // Stops a running preparation and waits for its thread; its job is left as it was.
    ~DurableTranscriptEmbeddingService() override;

    // ---- The worker

    void startDurableWorker(std::shared_ptr<TranscriptStore> store, bool rebuild) override;
    // A new generation; a running preparation is cancelled and awaited, then
    // its job (if any) ends cancelled with reason. Never fails.
    QFuture<void> cancelDurableWorker(std::string reason);
    // Memory pressure at warning or above unloads the provider's model; every other event does nothing.
    QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) override;
    // For good: the job ends deferred (kHandoffMessage), the claim is handed
    // back, the preparation is cancelled without waiting and the jobs centre
    // is forgotten; finishes once the claim is handed back. Never fails.
    QFuture<void> quiesceForOwnershipHandoff() override;
    // Supersedes any preparation and starts a rebuild run, which discards every
    // stored vector first. Fails with TranscriptSearchError indexUnavailable
    // without a store, and with EmbeddingError modelUnavailable (nothing
    // discarded) when the provider has no model.
    QFuture<void> rebuildRelatedSearch();
    // Embeds "ready": true (and available again) when that works, false otherwise. Never fails.
    QFuture<bool> refreshAvailability();

    // ---- Related segments

    // The nearest stored segments to the text: at most 50, similarity at least
    // 0.5, nearest first, in folderPath only when given. Empty while
    // unavailable, without a model or a store, or on any error. Never fails.
    QFuture<Rows> relatedSegments(std::string text, std::optional<std::string> folderPath);
    // The same query, blocking its caller: the text embedded by provider, then
    // the store's nearest segments. Throws the provider's and the store's errors.
    static Rows findRelatedSegments(EmbeddingProviding& provider, TranscriptStore& store, const std::string& text,
                                    const std::optional<std::string>& folderPath, std::stop_token stop = {});

    // ---- Job controls (the handlers a job registers call these)

    // Cancels the preparation when id is its job.
    void cancelActivity(const Uuid& id);
    // When no preparation runs: available again, the settled deferral
    // forgotten, and a run of the given kind starts.
    void retryPreparation(std::shared_ptr<TranscriptStore> store, bool rebuild);
    // When no preparation runs: the queued work is raised to interactive, then
    // a run starts; a failed raise settles job id failed with Retry.
    void requestRunNow(const Uuid& id, std::shared_ptr<TranscriptStore> store, bool rebuild);
    QFuture<void> runNow(Uuid id, std::shared_ptr<TranscriptStore> store, bool rebuild);

    // ---- Readers (tools and tests)

    const std::shared_ptr<EmbeddingProviding>& provider() const { return m_provider; }
    std::shared_ptr<BackgroundActivityCenter> activityCenter() const { return m_activityCenter.lock(); }
    const std::optional<ClaimedTranscriptEmbeddingWork>& activeClaim() const { return m_activeClaim; }
    const std::shared_ptr<TranscriptEmbeddingIntelligenceQueue>& cachedQueue() const { return m_cachedQueue; }
    std::int64_t activeBackfillCompletedSegments() const { return m_activeBackfillCompletedSegments; }
    std::int64_t activeBackfillTotalSegments() const { return m_activeBackfillTotalSegments; }
    // No preparation and no Run Now in flight.
    bool isIdle() const { return !durableWorkerTask() && m_runNowInFlight == 0; }

signals:
    // Each time isBackfilling() turns.
    void isBackfillingChanged();

private:
    // How a job's Retry and Run Now start again: the store and kind of the run
    // that registered it. A rebuild whose reset went through restarts as an
    // ordinary run, so the vectors written since are kept.
    struct Restart {
        std::shared_ptr<TranscriptStore> store;
        bool rebuild = false;
        std::shared_ptr<bool> resetDone = std::make_shared<bool>(false);  // main thread only
        bool rebuildsAgain() const { return rebuild && !*resetDone; }
    };
    // One preparation as its thread sees it.
    struct Run {
        std::shared_ptr<TranscriptStore> store;
        bool rebuild = false;
        std::int64_t generation = 0;
        Uuid jobID;
        bool hasJob = false;  // past the point where the run registered its job
        Restart restart;
    };
    // What the claim loop embedded.
    struct Embedded {
        std::int64_t segments = 0;
        std::set<std::string> files;
        std::set<std::string> folders;
    };

    // ---- Preparation (its thread)
    void runPreparation(const std::shared_ptr<TranscriptStore>& store, bool rebuild, std::int64_t generation,
                        std::stop_token stop);
    void prepare(Run& run, std::stop_token stop);
    Recovery recoverPublishedArtifacts(const TranscriptStore& store);
    Embedded embedCandidates(Run& run, std::int64_t total, const std::vector<TranscriptEmbeddingFileCandidate>& candidates,
                             std::stop_token stop);
    // ---- Main thread
    std::shared_ptr<TranscriptEmbeddingIntelligenceQueue> intelligenceQueue(const std::shared_ptr<TranscriptStore>& store,
                                                                            const std::shared_ptr<LibraryStore>& library);
    std::shared_ptr<ExplicitIntelligenceAssetRegistrar> assetRegistrar(const std::shared_ptr<LibraryStore>& library);
    void reportSegmentProgress(const TranscriptSegmentTextRow& row, std::int64_t position);
    void registerActivity(const Uuid& id, const std::string& title, const std::string& detail, const std::string& phase,
                          const Restart& restart);
    void updateActivity(const Uuid& id, const std::string& phase, double progress);
    void finishActivity(const Uuid& id, BackgroundActivityState state, const std::string& message,
                        std::optional<std::string> recoverySuggestion = std::nullopt,
                        std::optional<BackgroundActivityFailure> failure = std::nullopt);
    void settle(const Run& run, const std::exception_ptr& error);
    void restart(const Restart& restart);
    void requestRunNow(const Uuid& id, const Restart& plan);
    QFuture<void> runNow(const Uuid& id, const Restart& plan);
    void report(const TovrinFailure& failure) const;
    SystemTime now() const { return m_environment.now ? m_environment.now() : std::chrono::system_clock::now(); }

    // Runs f on the main thread and answers its result: directly there, else
    // posted and awaited. CancellationError when the service goes away first.
    template <typename F>
    auto onMain(F&& f) -> std::invoke_result_t<F>;
    // Runs blocking work on the service's helper threads; the future holds its result or exception.
    template <typename T>
    QFuture<T> inBackground(std::function<T()> work);

    // Given
    std::shared_ptr<EmbeddingProviding> m_provider;
    LibraryStoreProvider m_libraryStoreProvider;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_intelligenceScheduler;
    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    Environment m_environment;
    // The current preparation
    std::optional<ClaimedTranscriptEmbeddingWork> m_activeClaim;
    std::int64_t m_activeBackfillCompletedSegments = 0;
    std::int64_t m_activeBackfillTotalSegments = 0;
    QFuture<void> m_runEnded;  // finishes after the current preparation settled
    int m_runNowInFlight = 0;
    // Built on first use, kept for the service's life
    std::shared_ptr<TranscriptEmbeddingIntelligenceQueue> m_cachedQueue;
    std::shared_ptr<ExplicitIntelligenceAssetRegistrar> m_cachedAssetRegistrar;

    const std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    // Last: destroyed first, so no thread outlives the state it reaches.
    TaskLauncher m_helpers{2};
    TaskLauncher m_worker{1};
};

template <typename F>
auto DurableTranscriptEmbeddingService::onMain(F&& f) -> std::invoke_result_t<F> {
    return callOnThreadOf(this, *m_alive, std::forward<F>(f));
}

template <typename T>
QFuture<T> DurableTranscriptEmbeddingService::inBackground(std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    m_helpers.launch("related-search", [promise, work = std::move(work)](std::stop_token) {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace tovrin
