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
// Main thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class BackgroundActivityCenter;
class TranscriptEmbeddingService;
class TranscriptStore;

// Makes sure the speech engine can transcribe in the current locale: the
// locale resolved and its model present. Blocks; throws the engine's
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

    std::shared_ptr<BackgroundActivityCenter> activityCenter() const { return m_activityCenter.lock(); }
    const TranscriptStoreProvider& transcriptStore() const { return m_transcriptStore; }
    const std::shared_ptr<TranscriptEmbeddingService>& transcriptEmbeddings() const { return m_transcriptEmbeddings; }
    const PrepareSpeechAssets& prepareSpeechAssets() const { return m_prepareSpeechAssets; }

private:
    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    TranscriptStoreProvider m_transcriptStore;
    std::shared_ptr<TranscriptEmbeddingService> m_transcriptEmbeddings;
    PrepareSpeechAssets m_prepareSpeechAssets;
    bool m_isCompacting = false;
    bool m_isPreparingModels = false;
};

}  // namespace tovrin
