#pragma once
// The search index's maintenance jobs: compacting the derived transcript
// database ("transcripts.sqlite") and preparing the on-device models (the
// speech model of the transcription locale, then the semantic-search model).
// Each runs as one job of the jobs centre with Retry on failure; outcomes go
// to the jobs centre and the failure reporter, never to the caller.
//
//   SearchIndexMaintenanceService maintenance(center, [coordinator] { return coordinator->openStore(); },
//                                             embeddings, {});
//   maintenance.compactTranscriptDatabase("12.3 MB");   // true: a compaction runs now
//   maintenance.prepareOnDeviceModels();
//
// Main thread only. The VACUUM and the speech check run on the service's own
// threads; their outcomes come back to the main thread and are dropped when
// the service has gone by then (its destructor waits for a running write).

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

class BackgroundActivityCenter;
class DurableTranscriptEmbeddingService;
class TranscriptStore;

// Makes sure the speech engine can transcribe in the locale the preference
// names ("auto" or none: the system's): the locale resolved, its installed
// model checked and loaded. Blocks; throws the engine's localeUnsupported or
// speechAssetsUnavailable error. Nothing is downloaded.
void prepareSpeechAssetsForLocale(const std::optional<std::string>& localePreference, std::stop_token stop);
// The same for the system's locale.
void prepareSpeechAssetsForCurrentLocale(std::stop_token stop);

struct SearchIndexMaintenanceEnvironment {
    // Read on the main thread as a preparation starts: the stored
    // "preferences.transcriptionLocaleIdentifier". None when empty.
    std::function<std::optional<std::string>()> localePreference;
    // Where failures go; TovrinFailure::report(area) when empty.
    std::function<void(const TovrinFailure&, TovrinErrorArea)> report;
    // The jobs' start and end times; the system clock when empty.
    std::function<SystemTime()> now;
};

class SearchIndexMaintenanceService final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { isCompactingKey = 1, isPreparingModelsKey };

    using TranscriptStoreProvider = std::function<std::shared_ptr<TranscriptStore>()>;  // none: unavailable
    // Blocking; runs off the main thread; may throw.
    using PrepareSpeechAssets = std::function<void(std::stop_token stop)>;
    using Environment = SearchIndexMaintenanceEnvironment;

    static constexpr const char* kCompactionTitle = "Compact Transcript Database";
    static constexpr const char* kCompactionPhase = "Rewriting the derived search database…";
    static constexpr const char* kCompactionSucceededMessage =
        "Database compaction completed. Transcript sidecars and media were unchanged.";
    static constexpr const char* kModelsTitle = "Prepare On-Device Models";
    static constexpr const char* kModelsMagnitude = "Speech and semantic-search models";
    static constexpr const char* kSpeechModelPhase = "Preparing the speech model…";
    static constexpr const char* kSemanticModelPhase = "Preparing the semantic-search model…";
    static constexpr double kSemanticModelProgress = 0.5;
    static constexpr const char* kModelsSucceededMessage = "On-device speech and semantic-search models are ready.";

    // The centre is held weakly. An empty prepareSpeechAssets prepares the
    // locale environment.localePreference names. Starts nothing.
    SearchIndexMaintenanceService(std::weak_ptr<BackgroundActivityCenter> activityCenter,
                                  TranscriptStoreProvider transcriptStore,
                                  std::shared_ptr<DurableTranscriptEmbeddingService> transcriptEmbeddings,
                                  PrepareSpeechAssets prepareSpeechAssets, Environment environment = {},
                                  QObject* parent = nullptr);
    ~SearchIndexMaintenanceService() override;

    // Observed through ObservableObject::changed.
    bool isCompacting() const { return m_isCompacting.get(); }
    bool isPreparingModels() const { return m_isPreparingModels.get(); }

    // Starts a compaction unless one runs; magnitude is only the job's size.
    // Without a store a failed job is recorded instead (also while one runs).
    // Answers whether a compaction is running after the call.
    bool compactTranscriptDatabase(std::optional<std::string> magnitude);
    // Starts a model preparation unless one runs.
    void prepareOnDeviceModels();

    // The failures of the three outcomes, each with a new correlation identifier.
    static TovrinFailure missingStoreFailure();
    static TovrinFailure compactionFailure(const std::exception_ptr& error);
    static TovrinFailure modelsUnavailableFailure(const std::exception_ptr& error);

    std::shared_ptr<BackgroundActivityCenter> activityCenter() const { return m_activityCenter.lock(); }
    const TranscriptStoreProvider& transcriptStore() const { return m_transcriptStore; }
    const std::shared_ptr<DurableTranscriptEmbeddingService>& transcriptEmbeddings() const {
        return m_transcriptEmbeddings;
    }
    const PrepareSpeechAssets& prepareSpeechAssets() const { return m_prepareSpeechAssets; }
    // The operations in flight (tools and tests wait on them); none when idle.
    const std::optional<QFuture<void>>& compactionTask() const { return m_compactionTask; }
    const std::optional<QFuture<void>>& modelPreparationTask() const { return m_modelPreparationTask; }

private:
    void recordFailedJob();
    void finishCompaction(const Uuid& jobID, const std::exception_ptr& error);
    QFuture<void> prepareSemanticModel(const Uuid& jobID);
    void finishModelPreparation(const Uuid& jobID, const std::exception_ptr& error);
    void report(const TovrinFailure& failure, TovrinErrorArea area) const;
    void finishFailed(const Uuid& jobID, const TovrinFailure& failure) const;
    SystemTime now() const;

    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    TranscriptStoreProvider m_transcriptStore;
    std::shared_ptr<DurableTranscriptEmbeddingService> m_transcriptEmbeddings;
    PrepareSpeechAssets m_prepareSpeechAssets;
    Environment m_environment;
    Property<bool> m_isCompacting{*this, isCompactingKey, false};
    Property<bool> m_isPreparingModels{*this, isPreparingModelsKey, false};
    std::optional<QFuture<void>> m_compactionTask;
    std::optional<QFuture<void>> m_modelPreparationTask;
    // Last member: joins a running write before the fields its outcome would touch go.
    TaskLauncher m_work{2};
};

}  // namespace tovrin
