/*
 * Runs two kinds of background job, and each follows the same path: an entry method on the main
 * thread opens a job in the centre and launches the blocking work, and a continuation back on the
 * main thread closes the job through a finish method. The stored task of each kind is its guard:
 * while it is set, no second run starts, and the finish method clears it together with the
 * observed flag on success and failure alike. The two guards are independent, so a compaction and
 * a model preparation can overlap. The centre is locked anew at each use, so a job carries on
 * without it if it has gone.
 */
#include "Tovrin/settings/search_index_maintenance_service.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcription/speech_model_catalogue.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <QPointer>

#include <chrono>
#include <utility>

namespace tovrin {

// Works in the order resolve, check the installed assets, load. The engine calls don't receive the
// stop token, so a stop requested during one of them is looked at only after it returns, and one
// that arrives during the final load is not looked at here.
void prepareSpeechAssetsForLocale(const std::optional<std::string>& localePreference, std::stop_token stop) {
    SpeechAnalyzerEngine::Configuration configuration;
    // A chosen language the engine cannot speak is the failure here: preparing
    // another one in its place would report a model the user did not ask for.
    if (localePreference && *localePreference != kAutomaticLocalePreference &&
        !SpeechModelCatalogue(configuration.modelRoot).supportedLocale(*localePreference))
        throw TranscriptionEngineError::localeUnsupported(*localePreference);
    // The automatic preference is passed on like a named language, having skipped the check above;
    // with no preference the engine's default configuration stays.
    if (localePreference) configuration.localePreference = [value = *localePreference] { return value; };
    const SpeechAnalyzerEngine engine(std::move(configuration));
    const std::string locale = engine.resolveLocale();
    checkCancellation(stop);
    engine.ensureAssets(locale);
    checkCancellation(stop);
    engine.prepare();
}

void prepareSpeechAssetsForCurrentLocale(std::stop_token stop) {
    prepareSpeechAssetsForLocale(std::nullopt, std::move(stop));
}

SearchIndexMaintenanceService::SearchIndexMaintenanceService(
    std::weak_ptr<BackgroundActivityCenter> activityCenter, TranscriptStoreProvider transcriptStore,
    std::shared_ptr<DurableTranscriptEmbeddingService> transcriptEmbeddings, PrepareSpeechAssets prepareSpeechAssets,
    Environment environment, QObject* parent)
    : ObservableObject(parent),
      m_activityCenter(std::move(activityCenter)),
      m_transcriptStore(std::move(transcriptStore)),
      m_transcriptEmbeddings(std::move(transcriptEmbeddings)),
      m_prepareSpeechAssets(std::move(prepareSpeechAssets)),
      m_environment(std::move(environment)) {}

SearchIndexMaintenanceService::~SearchIndexMaintenanceService() = default;

// ---- Failures

TovrinFailure SearchIndexMaintenanceService::missingStoreFailure() {
    return TovrinFailure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                         {"Transcript Index Unavailable",
                          "The transcript index is unavailable and could not be opened for compaction.",
                          "Rebuild the derived index before compacting."});
}

// The text shown is the same for every cause; the caught error travels only in the diagnostic
// context.
TovrinFailure SearchIndexMaintenanceService::compactionFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexRebuildFailed, TovrinOperationID::indexMaintenance,
                         {"Database Compaction Failed",
                          "The derived search database could not be compacted. Transcript sidecars and media were "
                          "unchanged.",
                          "Check available disk space, then choose Retry."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
}

TovrinFailure SearchIndexMaintenanceService::modelsUnavailableFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::speechAssetsUnavailable, TovrinOperationID::transcription,
                         {"On-Device Models Unavailable", "The speech or semantic-search model could not be prepared.",
                          "Check available storage and network access, then choose Retry."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare));
}

void SearchIndexMaintenanceService::report(const TovrinFailure& failure, TovrinErrorArea area) const {
    if (m_environment.report) m_environment.report(failure, area);
    else failure.report(area);
}

SystemTime SearchIndexMaintenanceService::now() const {
    return m_environment.now ? m_environment.now() : std::chrono::system_clock::now();
}

// Closes the job with the failure's own texts. With the centre gone this does nothing, which is
// why callers also pass the failure to report().
void SearchIndexMaintenanceService::finishFailed(const Uuid& jobID, const TovrinFailure& failure) const {
    if (auto center = activityCenter())
        center->finish(jobID, BackgroundActivityState::failed, failure.presentation.message,
                       failure.presentation.recoverySuggestion, BackgroundActivityFailure::from(failure), {}, now());
}

// ---- Compaction

bool SearchIndexMaintenanceService::compactTranscriptDatabase(std::optional<std::string> magnitude) {
    // The store is asked for before the guard is looked at, so a missing store is recorded even
    // during a run; the answer is then true only if that earlier run is still going.
    std::shared_ptr<TranscriptStore> store = m_transcriptStore ? m_transcriptStore() : nullptr;
    if (!store) {
        recordFailedJob();
        return isCompacting();
    }
    if (m_compactionTask) return true;

    const Uuid jobID = Uuid::random();
    m_isCompacting.set(true);
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        // The centre may keep this handler longer than the service lives, hence the guarded
        // pointer. Retry goes through the whole entry method again: it asks for the store anew and
        // opens a new job with the same magnitude.
        handlers.retry = [self = QPointer<SearchIndexMaintenanceService>(this), magnitude] {
            if (self) self->compactTranscriptDatabase(magnitude);
        };
        center->start(jobID, BackgroundActivityKind::indexing, kCompactionTitle, magnitude,
                      std::string(kCompactionPhase), now(), std::move(handlers));
    }
    // In WAL mode the rewritten pages pass through the "-wal" file, which
    // would otherwise stay as large as the database.
    QFuture<void> write = launchFuture<void>(m_work, "transcript-database-compaction", [store](std::stop_token) {
        // The task holds its own reference to the store, so the store outlives the write even if
        // its provider lets go of it. The vacuum has to come first: a checkpoint before it would
        // leave the vacuum's own pages in the log.
        store->vacuum();
        store->writer()->write([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    }, this);
    // What is kept is the continuation and not the write itself, so waiting on compactionTask()
    // also covers the closing of the job.
    m_compactionTask = continueOn(this, write, [this, jobID](QFuture<void> done) {
        std::exception_ptr error;
        try {
            // The write is already over here, so this doesn't block; it is called to rethrow what
            // the write threw.
            done.waitForFinished();
        } catch (...) {
            // Kept as a value so that finishCompaction runs after a failure too; otherwise the
            // guard would stay set and block later compactions.
            error = std::current_exception();
        }
        finishCompaction(jobID, error);
    });
    return true;
}

void SearchIndexMaintenanceService::finishCompaction(const Uuid& jobID, const std::exception_ptr& error) {
    if (!error) {
        if (auto center = activityCenter())
            center->finish(jobID, BackgroundActivityState::succeeded, std::string(kCompactionSucceededMessage),
                           std::nullopt, std::nullopt, {}, now());
    } else {
        const TovrinFailure failure = compactionFailure(error);
        report(failure, TovrinErrorArea::index);
        finishFailed(jobID, failure);
    }
    // The guard is cleared before the flag, so code that reacts to the flag by starting another
    // compaction is not turned away.
    m_compactionTask.reset();
    m_isCompacting.set(false);
}

// Opens a job only to close it as failed, so that the refusal shows among the jobs. The guard and
// the flag are not touched, and a compaction already running is not disturbed.
void SearchIndexMaintenanceService::recordFailedJob() {
    const TovrinFailure failure = missingStoreFailure();
    const Uuid jobID = Uuid::random();
    if (auto center = activityCenter())
        center->start(jobID, BackgroundActivityKind::indexing, kCompactionTitle, std::nullopt, std::nullopt, now());
    report(failure, TovrinErrorArea::index);
    finishFailed(jobID, failure);
}

// ---- Model preparation

void SearchIndexMaintenanceService::prepareOnDeviceModels() {
    // Stays set through both stages, since only finishModelPreparation clears it.
    if (m_modelPreparationTask) return;
    const Uuid jobID = Uuid::random();
    m_isPreparingModels.set(true);
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        handlers.retry = [self = QPointer<SearchIndexMaintenanceService>(this)] {
            if (self) self->prepareOnDeviceModels();
        };
        center->start(jobID, BackgroundActivityKind::embeddings, kModelsTitle, std::string(kModelsMagnitude),
                      std::string(kSpeechModelPhase), now(), std::move(handlers));
    }
    // Only this local copy is filled in when empty, not the member, so each preparation, a Retry
    // included, reads the preference afresh.
    PrepareSpeechAssets speech = m_prepareSpeechAssets;
    if (!speech) {
        // The preference is read here, on the main thread, as the preparation starts.
        std::optional<std::string> preference =
            m_environment.localePreference ? m_environment.localePreference() : std::nullopt;
        // The worker thread gets the preference by value and doesn't go back to the environment
        // for it.
        speech = [preference = std::move(preference)](std::stop_token stop) {
            prepareSpeechAssetsForLocale(preference, std::move(stop));
        };
    }
    QFuture<void> speechDone = launchFuture<void>(m_work, "speech-model-preparation", std::move(speech), this);
    m_modelPreparationTask = continueOn(this, speechDone, [this, jobID](QFuture<void> done) -> QFuture<void> {
        try {
            done.waitForFinished();
        } catch (...) {
            // A failed speech model skips the semantic-search model.
            finishModelPreparation(jobID, std::current_exception());
            // The job is already closed at this point; the finished future merely ends the chain.
            return QtFuture::makeReadyFuture();
        }
        return prepareSemanticModel(jobID);
    });
}

// Second stage, entered only after the speech model succeeded, with the same job moved on to half
// its progress. Without an embedding service the answer is a ready false, so the job fails the
// same way as when the model is not available.
QFuture<void> SearchIndexMaintenanceService::prepareSemanticModel(const Uuid& jobID) {
    if (auto center = activityCenter())
        center->updateProgress(jobID, std::string(kSemanticModelPhase), kSemanticModelProgress);
    QFuture<bool> ready =
        m_transcriptEmbeddings ? m_transcriptEmbeddings->refreshAvailability() : QtFuture::makeReadyFuture(false);
    return continueOn(this, ready, [this, jobID](QFuture<bool> done) {
        bool isReady = false;
        try {
            // A future that finished without a result counts as not ready.
            isReady = firstResult(done).value_or(false);
        } catch (...) {
            isReady = false;
        }
        // A false answer, a missing result and a thrown error all arrive here as not ready and are
        // reported as assetsUnavailable.
        finishModelPreparation(jobID, isReady ? nullptr
                                              : std::make_exception_ptr(
                                                    EmbeddingError(EmbeddingError::Kind::assetsUnavailable)));
    });
}

// Closes a run from either stage: directly after a speech failure, or with the outcome of the
// semantic stage. A null error means that both models are ready.
void SearchIndexMaintenanceService::finishModelPreparation(const Uuid& jobID, const std::exception_ptr& error) {
    if (!error) {
        if (auto center = activityCenter())
            center->finish(jobID, BackgroundActivityState::succeeded, std::string(kModelsSucceededMessage),
                           std::nullopt, std::nullopt, {}, now());
    } else {
        const TovrinFailure failure = modelsUnavailableFailure(error);
        report(failure, TovrinErrorArea::transcription);
        finishFailed(jobID, failure);
    }
    // As in a compaction, the guard goes before the flag, so that an observer of the flag can
    // start the next preparation.
    m_modelPreparationTask.reset();
    m_isPreparingModels.set(false);
}

}  // namespace tovrin
