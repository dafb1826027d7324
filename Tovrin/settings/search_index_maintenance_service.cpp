#include "Tovrin/settings/search_index_maintenance_service.h"

#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

namespace tovrin {

void prepareSpeechAssetsForCurrentLocale(std::stop_token stop) {
    const SpeechAnalyzerEngine engine;
    const std::string locale = engine.resolveLocale();
    checkCancellation(stop);
    engine.ensureAssets(locale);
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
                                                : PrepareSpeechAssets(prepareSpeechAssetsForCurrentLocale)) {}

}  // namespace tovrin
