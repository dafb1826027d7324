#pragma once
// The search index settings' maintenance: compacting the transcript index,
// preparing the models search needs (the speech assets of the current locale
// among them) and rebuilding Related Search, each as a job. For now the
// service holds what it works with and runs nothing: it is neither
// compacting nor preparing models.
//
//   SearchIndexMaintenanceService maintenance(center, [coordinator] { return coordinator->openStore(); },
//                                             embeddings, prepareSpeechAssetsForCurrentLocale);
//
//   maintenance.prepareModels();   // the job "Prepare On-Device Models"
//
// Main thread only.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class BackgroundActivityCenter;
class TaskLauncher;
class TranscriptEmbeddingService;
class TranscriptStore;

// Makes sure the speech engine can transcribe in the chosen locale (the
// stored transcription language, else the system's): the locale resolved,
// its model present and its decoder built. Blocks; throws the engine's
// localeUnsupported or speechAssetsUnavailable error.
void prepareSpeechAssetsForCurrentLocale(std::stop_token stop);

class SearchIndexMaintenanceService final : public QObject {
    Q_OBJECT
public:
    using TranscriptStoreProvider = std::function<std::shared_ptr<TranscriptStore>()>;  // none: unavailable
    // Blocking; runs off the main thread; may throw.
    using PrepareSpeechAssets = std::function<void(std::stop_token stop)>;

    // The centre is held weakly. An empty prepareSpeechAssets is
    // prepareSpeechAssetsForCurrentLocale. Starts nothing.
    SearchIndexMaintenanceService(std::weak_ptr<BackgroundActivityCenter> activityCenter,
                                  TranscriptStoreProvider transcriptStore,
                                  std::shared_ptr<TranscriptEmbeddingService> transcriptEmbeddings,
                                  PrepareSpeechAssets prepareSpeechAssets, QObject* parent = nullptr);

    bool isCompacting() const { return m_isCompacting; }
    bool isPreparingModels() const { return m_isPreparingModels; }

    static constexpr const char* kPrepareModelsTitle = "Prepare On-Device Models";
    static constexpr const char* kPrepareModelsSubtitle = "Speech and semantic-search models";
    static constexpr const char* kPreparingSpeechPhase = "Preparing the speech model\u2026";
    static constexpr const char* kPreparingEmbeddingPhase = "Preparing the semantic-search model\u2026";
    static constexpr const char* kModelsReadyMessage = "On-device speech and semantic-search models are ready.";
    static constexpr const char* kModelsUnavailableTitle = "On-Device Models Unavailable";
    static constexpr const char* kModelsUnavailableMessage = "The speech or semantic-search model could not be prepared.";
    static constexpr const char* kModelsUnavailableSuggestion =
        "Check available storage and network access, then choose Retry.";

    // Prepares the speech and the embedding model as one job; nothing while
    // a preparation runs. isPreparingModels is true until the job settles.
    void prepareModels();
    ~SearchIndexMaintenanceService() override;

    std::shared_ptr<BackgroundActivityCenter> activityCenter() const { return m_activityCenter.lock(); }
    const TranscriptStoreProvider& transcriptStore() const { return m_transcriptStore; }
    const std::shared_ptr<TranscriptEmbeddingService>& transcriptEmbeddings() const { return m_transcriptEmbeddings; }
    const PrepareSpeechAssets& prepareSpeechAssets() const { return m_prepareSpeechAssets; }

signals:
    void isPreparingModelsChanged();

private:
    void settlePreparation(const Uuid& jobID, std::exception_ptr error);
    void setPreparingModels(bool value);

    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    TranscriptStoreProvider m_transcriptStore;
    std::shared_ptr<TranscriptEmbeddingService> m_transcriptEmbeddings;
    PrepareSpeechAssets m_prepareSpeechAssets;
    bool m_isCompacting = false;
    bool m_isPreparingModels = false;
    std::unique_ptr<TaskLauncher> m_tasks;
};

}  // namespace tovrin
