#pragma once
// The services the application state works with and the values fixed when it
// was built, for the views and tools that need a service and not the state:
//
//   void Strip::bind(AppStateAreas& state) { m_thumbnails = &state.services().thumbnailService(); }
//
// The state owns every one of them; this reads the state's own members at
// each call, so a service the state replaces is the one handed out and the
// order the state builds and releases them in is the state's.

#include <filesystem>
#include <memory>
#include <optional>

class QSettings;

namespace tovrin {

class AdaptiveIntelligenceScheduler;
enum class AppRuntimeMode;
class BackgroundActivityCenter;
class ClipExportService;
class DeviceEnvironmentMonitoring;
class DiagnosticJournal;
class DirectoryChoosing;
class DocumentFindSession;
class DurableTranscriptEmbeddingService;
class FileAccessCoordinator;
class FileActioning;
class FileCataloging;
class FileManagerActioning;
class ImageEmbeddingService;
class IntelligenceOwnershipLease;
class JobCompletionNotifier;
class LibraryStore;
class MatchFrameThumbnailService;
class MediaCompanioning;
class MomentWatchController;
class OutputDestinationService;
class SearchIndexMaintenanceService;
class ThumbnailService;
class TimelineThumbnailService;
class TranscriptionCoordinator;
class TranscriptSearchController;
class UpdateService;
class UserTagController;
class VisualSearchController;

class AppStateServices {
public:
    AppStateServices(const AppStateServices&) = delete;
    AppStateServices& operator=(const AppStateServices&) = delete;

    // ---- Software updates

    const std::shared_ptr<UpdateService>& updates() const { return *m_held.updates; }  // none when absent

    // ---- Tags and job notifications

    UserTagController& userTags() const { return **m_held.userTags; }
    JobCompletionNotifier& jobNotifications() const { return **m_held.jobNotifications; }

    // ---- Services and unified search

    ThumbnailService& thumbnailService() const { return **m_held.thumbnailService; }
    TranscriptionCoordinator& transcription() const { return **m_held.transcription; }
    TranscriptSearchController& tagSearch() const { return **m_held.tagSearch; }
    TranscriptSearchController& transcriptSearch() const { return **m_held.transcriptSearch; }
    DurableTranscriptEmbeddingService& transcriptEmbeddings() const { return **m_held.transcriptEmbeddings; }
    const std::shared_ptr<ImageEmbeddingService>& imageEmbeddings() const
        { return *m_held.imageEmbeddings; }  // none when absent
    const std::shared_ptr<VisualSearchController>& visualSearch() const
        { return *m_held.visualSearch; }  // none when absent
    SearchIndexMaintenanceService& searchIndexMaintenance() const { return **m_held.searchIndexMaintenance; }
    MomentWatchController& momentWatches() const { return **m_held.momentWatches; }
    MatchFrameThumbnailService& matchThumbnails() const { return **m_held.matchThumbnails; }
    TimelineThumbnailService& timelineThumbnails() const { return **m_held.timelineThumbnails; }
    DiagnosticJournal& diagnosticJournal() const { return **m_held.diagnosticJournal; }
    OutputDestinationService& outputDestinations() const { return **m_held.outputDestinations; }
    BackgroundActivityCenter& backgroundActivities() const { return **m_held.backgroundActivities; }
    ClipExportService& clipExports() const { return **m_held.clipExports; }

    // ---- File services

    FileCataloging& fileCatalogService() const { return **m_held.fileCatalogService; }
    FileActioning& fileActionService() const { return **m_held.fileActionService; }
    FileAccessCoordinator& fileAccess() const { return **m_held.fileAccess; }
    FileManagerActioning& fileManagerActionService() const { return **m_held.fileManagerActionService; }
    DirectoryChoosing& directoryChooser() const { return **m_held.directoryChooser; }

    // ---- Library and background intelligence

    const std::shared_ptr<LibraryStore>& libraryStore() const { return *m_held.libraryStore; }  // none when absent
    DeviceEnvironmentMonitoring& deviceEnvironmentMonitor() const { return **m_held.deviceEnvironmentMonitor; }
    AdaptiveIntelligenceScheduler& intelligenceScheduler() const { return **m_held.intelligenceScheduler; }
    const std::shared_ptr<IntelligenceOwnershipLease>& intelligenceOwnershipLease() const
        { return *m_held.intelligenceOwnershipLease; }  // none when absent
    MediaCompanioning& mediaCompanion() const { return **m_held.mediaCompanion; }

    // ---- Environment

    QSettings& defaults() const { return **m_held.defaults; }
    // The support folder of the state's stores, not created (the confined
    // root's under UI testing); none when it cannot be found. Whatever the
    // state's views read or open beside the stores they were handed is here.
    const std::optional<std::filesystem::path>& supportDirectory() const { return *m_held.supportDirectory; }
    AppRuntimeMode runtimeMode() const { return *m_held.runtimeMode; }
    DocumentFindSession& documentFind() const { return **m_held.documentFind; }
    double systemFontSize() const { return *m_held.systemFontSize; }

protected:
    // Where the state keeps each one.
    struct Held {
        const std::shared_ptr<UpdateService>* updates;
        const std::unique_ptr<UserTagController>* userTags;
        const std::unique_ptr<JobCompletionNotifier>* jobNotifications;
        const std::unique_ptr<ThumbnailService>* thumbnailService;
        const std::shared_ptr<TranscriptionCoordinator>* transcription;
        const std::unique_ptr<TranscriptSearchController>* tagSearch;
        const std::unique_ptr<TranscriptSearchController>* transcriptSearch;
        const std::shared_ptr<DurableTranscriptEmbeddingService>* transcriptEmbeddings;
        const std::shared_ptr<ImageEmbeddingService>* imageEmbeddings;
        const std::shared_ptr<VisualSearchController>* visualSearch;
        const std::unique_ptr<SearchIndexMaintenanceService>* searchIndexMaintenance;
        const std::shared_ptr<MomentWatchController>* momentWatches;
        const std::unique_ptr<MatchFrameThumbnailService>* matchThumbnails;
        const std::unique_ptr<TimelineThumbnailService>* timelineThumbnails;
        const std::shared_ptr<DiagnosticJournal>* diagnosticJournal;
        const std::unique_ptr<OutputDestinationService>* outputDestinations;
        const std::shared_ptr<BackgroundActivityCenter>* backgroundActivities;
        const std::unique_ptr<ClipExportService>* clipExports;
        const std::shared_ptr<FileCataloging>* fileCatalogService;
        const std::shared_ptr<FileActioning>* fileActionService;
        const std::shared_ptr<FileAccessCoordinator>* fileAccess;
        const std::shared_ptr<FileManagerActioning>* fileManagerActionService;
        const std::shared_ptr<DirectoryChoosing>* directoryChooser;
        const std::shared_ptr<LibraryStore>* libraryStore;
        const std::shared_ptr<DeviceEnvironmentMonitoring>* deviceEnvironmentMonitor;
        const std::shared_ptr<AdaptiveIntelligenceScheduler>* intelligenceScheduler;
        const std::shared_ptr<IntelligenceOwnershipLease>* intelligenceOwnershipLease;
        const std::shared_ptr<MediaCompanioning>* mediaCompanion;
        const std::shared_ptr<QSettings>* defaults;
        const std::optional<std::filesystem::path>* supportDirectory;
        const AppRuntimeMode* runtimeMode;
        const std::unique_ptr<DocumentFindSession>* documentFind;
        const double* systemFontSize;
    };
    AppStateServices() = default;
    ~AppStateServices() = default;
    // Called once by the state's constructor, before anything reads a service.
    void hold(const Held& held) { m_held = held; }

private:
    Held m_held{};
};

}  // namespace tovrin
