#pragma once
// What the transcription settings show and do: one refresh gathers the
// transcript index figures, one row per intelligence folder of the library,
// the most recently indexed transcripts and two storage sizes; the folder
// operations guard themselves, keep their progress and errors, and end with
// a refresh. The search-index settings read the same model.
//
//   TranscriptionAdminModel model(state);            // the state is not owned
//   continueOn(view, model.refresh(), [&](QFuture<void>) { show(model.statistics()); });
//   model.scheduleRefresh();                          // at most one coalesced refresh at a time
//
// Reads run off the main thread on the stores' readers (the storage measure
// too); results are applied on the main thread only, and only those of the
// newest refresh. Fields notify through ObservableObject::changed only when
// their value changes. Main thread only.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcripts/transcript_deletion.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

class TranscriptionAdminModel final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        statisticsKey = 1,
        directoriesKey,
        recentTranscriptsKey,
        databaseSizeBytesKey,
        intelligenceStorageBytesKey,
        hasLoadedKey,
        loadErrorMessageKey,
        isPreparingDeletionKey,
        isDeletingTranscriptsKey,
        forgettingDirectoryIDKey,
        deletionErrorMessageKey,
        reauthorizationErrorMessageKey,
        lastDeletionResultKey,
    };

    static constexpr const char* kIndexUnavailableMessage = "The transcript index is unavailable.";
    static constexpr const char* kRefreshFailurePrefix = "Could not refresh transcript information: ";
    static constexpr const char* kNoAudioMessage = "No audio track";
    static constexpr const char* kForgetFailedMessage = "Tovrin could not finish forgetting this library.";
    static constexpr const char* kReconnectFailedMessage = "Tovrin could not reconnect this folder.";
    static constexpr const char* kNoVolumeIdentityMessage =
        "Linux did not provide stable volume identity for this folder.";

    // The reads of one refresh, named for the test seam.
    enum class Read { statistics = 1, directoryCounts, librarySummaries, visualVectorCounts, storage, recentTranscripts };

    // What the model asks of the machine; tests and tools replace it.
    struct Environment {
        // The support folder, not created; nothing when it cannot be found.
        // Empty: the state's (AppStateServices::supportDirectory).
        std::function<std::optional<std::filesystem::path>()> supportDirectory;
        // Volume facts for the identity evidence of a chosen folder.
        std::shared_ptr<const VolumeFactsProvider> volumes;
        // This machine's volumes and the state's support folder.
        static Environment system();
    };

    explicit TranscriptionAdminModel(AppStateAreas* appState, QObject* parent = nullptr);
    TranscriptionAdminModel(AppStateAreas* appState, Environment environment, QObject* parent = nullptr);
    ~TranscriptionAdminModel() override;

    const std::optional<TranscriptStore::TranscriptionStatistics>& statistics() const { return m_statistics.get(); }
    const std::vector<IntelligenceDirectoryAdminRow>& directories() const { return m_directories.get(); }
    const std::vector<TranscriptStore::RecentTranscriptRow>& recentTranscripts() const {
        return m_recentTranscripts.get();
    }
    const std::optional<std::int64_t>& databaseSizeBytes() const { return m_databaseSizeBytes.get(); }
    const std::optional<std::int64_t>& intelligenceStorageBytes() const { return m_intelligenceStorageBytes.get(); }
    bool hasLoaded() const { return m_hasLoaded.get(); }
    const std::optional<std::string>& loadErrorMessage() const { return m_loadErrorMessage.get(); }
    bool isPreparingDeletion() const { return m_isPreparingDeletion.get(); }
    bool isDeletingTranscripts() const { return m_isDeletingTranscripts.get(); }
    const std::optional<std::string>& forgettingDirectoryID() const { return m_forgettingDirectoryID.get(); }
    const std::optional<std::string>& deletionErrorMessage() const { return m_deletionErrorMessage.get(); }
    const std::optional<std::string>& reauthorizationErrorMessage() const {
        return m_reauthorizationErrorMessage.get();
    }
    const std::optional<TranscriptDirectoryDeletionResult>& lastDeletionResult() const {
        return m_lastDeletionResult.get();
    }
    // The panel dismisses what these show.
    void setDeletionErrorMessage(std::optional<std::string> value) { m_deletionErrorMessage.set(std::move(value)); }
    void setLastDeletionResult(std::optional<TranscriptDirectoryDeletionResult> value) {
        m_lastDeletionResult.set(std::move(value));
    }
    void setReauthorizationErrorMessage(std::optional<std::string> value) {
        m_reauthorizationErrorMessage.set(std::move(value));
    }

    // Folders whose last transcript deletion ended with failures; they stay listed.
    const std::set<std::string>& incompleteDeletionPaths() const { return m_incompleteDeletionPaths; }
    std::int64_t refreshGeneration() const { return m_refreshGeneration; }
    bool isRefreshScheduled() const { return m_refreshTask.has_value(); }

    // Whether the state's embedding provider has a text embedding model
    // (fixed for the process); without one Related Search coverage does not apply.
    bool hasSemanticModel() const;

    // Reloads everything; never fails (a failure is loadErrorMessage's).
    QFuture<void> refresh();
    // A refresh unless one started here still runs.
    void scheduleRefresh();

    // Files whose transcription failed or stopped part way, from the
    // coordinator's statuses; files without audio are not counted.
    int retryableFailureCount() const;
    // (path, message) of every partial, failed or no-audio file, by path in code-point order.
    std::vector<std::pair<std::string, std::string>> skippedOrFailedItems() const;
    static int retryableFailureCount(const std::map<std::string, TranscriptStatus>& statuses);
    static std::vector<std::pair<std::string, std::string>> skippedOrFailedItems(
        const std::map<std::string, TranscriptStatus>& statuses);
    // Hours and minutes from an hour up, minutes and seconds below; "0s" when
    // the formatter has nothing.
    static std::string durationText(double seconds);

    // ---- Folder operations (transcription_admin_folder_actions.cpp); none fails to its caller.
    QFuture<void> setTranscriptionEnabled(const std::string& path, bool enabled);
    QFuture<void> enableIntelligence(const std::filesystem::path& folder, bool transcription, bool visualSearch);
    // Nothing while an inventory or a deletion runs, or on failure (deletionErrorMessage).
    QFuture<std::optional<TranscriptDeletionInventory>> prepareTranscriptDeletion(const std::string& path);
    QFuture<void> deleteTranscripts(const std::string& path);
    QFuture<void> forgetLibraryData(const std::string& directoryID);
    QFuture<void> reauthorizeIntelligenceFolder(const std::string& savedPath, const std::filesystem::path& chosenFolder);
    QFuture<void> removeFromList(const std::string& path);

    // Seam of tests and tools: called with the refresh's generation as each
    // of its reads begins, on the read's thread (the main thread for the
    // vector counts); what it throws is that read's failure.
    using ReadHook = std::function<void(Read read, std::int64_t generation)>;
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    struct RefreshRun;
    void finishRefresh(const std::shared_ptr<RefreshRun>& run);
    void applyFailure(const RefreshRun& run, std::exception_ptr failure);
    void requestNotificationPermission();

    AppStateAreasPointer m_appState;
    Environment m_environment;
    ReadHook m_readHook;

    Property<std::optional<TranscriptStore::TranscriptionStatistics>> m_statistics{*this, statisticsKey};
    Property<std::vector<IntelligenceDirectoryAdminRow>> m_directories{*this, directoriesKey};
    Property<std::vector<TranscriptStore::RecentTranscriptRow>> m_recentTranscripts{*this, recentTranscriptsKey};
    Property<std::optional<std::int64_t>> m_databaseSizeBytes{*this, databaseSizeBytesKey};
    Property<std::optional<std::int64_t>> m_intelligenceStorageBytes{*this, intelligenceStorageBytesKey};
    Property<bool> m_hasLoaded{*this, hasLoadedKey, false};
    Property<std::optional<std::string>> m_loadErrorMessage{*this, loadErrorMessageKey};
    Property<bool> m_isPreparingDeletion{*this, isPreparingDeletionKey, false};
    Property<bool> m_isDeletingTranscripts{*this, isDeletingTranscriptsKey, false};
    Property<std::optional<std::string>> m_forgettingDirectoryID{*this, forgettingDirectoryIDKey};
    Property<std::optional<std::string>> m_deletionErrorMessage{*this, deletionErrorMessageKey};
    Property<std::optional<std::string>> m_reauthorizationErrorMessage{*this, reauthorizationErrorMessageKey};
    Property<std::optional<TranscriptDirectoryDeletionResult>> m_lastDeletionResult{*this, lastDeletionResultKey};

    std::set<std::string> m_incompleteDeletionPaths;
    std::optional<QFuture<void>> m_refreshTask;
    std::int64_t m_refreshGeneration = 0;
    // Last member: joins the reads before the fields they report to go.
    TaskLauncher m_reads{5};
};

}  // namespace tovrin
