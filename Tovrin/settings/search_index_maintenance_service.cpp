#include "Tovrin/settings/search_index_maintenance_service.h"

#include "Tovrin/core/thread_call.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPointer>

#include <chrono>

namespace tovrin {

void prepareSpeechAssetsForCurrentLocale(std::stop_token stop) {
    SpeechAnalyzerEngine::Configuration configuration;
    configuration.localePreference = [] { return TranscriptIntelligenceCapability::storedLocalePreference(); };
    const SpeechAnalyzerEngine engine(std::move(configuration));
    const std::string locale = engine.resolveLocale();
    checkCancellation(stop);
    engine.ensureAssets(locale);
    checkCancellation(stop);
    engine.prepare();
}

SearchIndexMaintenanceService::SearchIndexMaintenanceService(std::weak_ptr<BackgroundActivityCenter> activityCenter,
                                                             TranscriptStoreProvider transcriptStore,
                                                             std::shared_ptr<TranscriptEmbeddingService> transcriptEmbeddings,
                                                             PrepareSpeechAssets prepareSpeechAssets, QObject* parent)
    : QObject(parent),
      m_activityCenter(std::move(activityCenter)),
      m_transcriptStore(std::move(transcriptStore)),
      m_transcriptEmbeddings(std::move(transcriptEmbeddings)),
      m_prepareSpeechAssets(prepareSpeechAssets ? std::move(prepareSpeechAssets)
                                                : PrepareSpeechAssets(prepareSpeechAssetsForCurrentLocale)),
      m_tasks(std::make_unique<TaskLauncher>(1)) {}

// The launcher joins its worker; a preparation in flight is asked to stop first.
SearchIndexMaintenanceService::~SearchIndexMaintenanceService() = default;

void SearchIndexMaintenanceService::prepareModels() {
    if (m_isPreparingModels) return;
    setPreparingModels(true);
    const Uuid jobID = Uuid::random();
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        handlers.retry = [self = QPointer(this)] {
            if (self) self->prepareModels();
        };
        center->start(jobID, BackgroundActivityKind::embeddings, kPrepareModelsTitle, std::string(kPrepareModelsSubtitle),
                      std::string(kPreparingSpeechPhase), std::chrono::system_clock::now(), std::move(handlers));
    }
    std::shared_ptr<EmbeddingProviding> provider;
    if (const auto* durable = dynamic_cast<const DurableTranscriptEmbeddingService*>(m_transcriptEmbeddings.get()))
        provider = durable->provider();
    m_tasks->launch("prepare-on-device-models",
                    [self = QPointer(this), jobID, speech = m_prepareSpeechAssets, provider](std::stop_token stop) {
                        std::exception_ptr error;
                        try {
                            speech(stop);
                            postWhileAlive(self, [jobID](SearchIndexMaintenanceService& service) {
                                if (auto center = service.activityCenter())
                                    center->updateProgress(jobID, std::string(kPreparingEmbeddingPhase), 0.5);
                            });
                            // Loading is embedding once; a provider without a model has nothing to load.
                            if (!provider || !provider->assetsAreAvailable())
                                throw std::runtime_error("no semantic-search model is installed");
                            provider->embed("Tovrin", stop);
                        } catch (...) {
                            error = std::current_exception();
                        }
                        postWhileAlive(self, [jobID, error](SearchIndexMaintenanceService& service) {
                            service.settlePreparation(jobID, error);
                        });
                    });
}

void SearchIndexMaintenanceService::settlePreparation(const Uuid& jobID, std::exception_ptr error) {
    if (auto center = activityCenter()) {
        const auto now = std::chrono::system_clock::now();
        if (!error) {
            center->updateProgress(jobID, std::nullopt, 1.0);
            center->finish(jobID, BackgroundActivityState::succeeded, std::string(kModelsReadyMessage), std::nullopt,
                           std::nullopt, {}, now);
        } else {
            const TovrinFailure failure(TovrinErrorCode::speechAssetsUnavailable, TovrinOperationID::transcription,
                                        {kModelsUnavailableTitle, kModelsUnavailableMessage, kModelsUnavailableSuggestion},
                                        TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare));
            failure.report(TovrinErrorArea::transcription);
            center->finish(jobID, BackgroundActivityState::failed, std::string(kModelsUnavailableMessage),
                           std::string(kModelsUnavailableSuggestion), BackgroundActivityFailure::from(failure), {}, now);
        }
    }
    setPreparingModels(false);
}

void SearchIndexMaintenanceService::setPreparingModels(bool value) {
    if (m_isPreparingModels == value) return;
    m_isPreparingModels = value;
    emit isPreparingModelsChanged();
}

}  // namespace tovrin
