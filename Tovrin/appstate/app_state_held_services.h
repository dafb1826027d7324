#pragma once
// The services the application state owns, as one member of it, so the
// state's header names none of their types. Private to the state's sources.
// The members are made in this order, with the state's member, and released
// in the reverse one; services() hands out each from here.

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/thumbnails/thumbnail_services.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <chrono>
#include <functional>
#include <memory>

class QSettings;

namespace tovrin {

class AdaptiveIntelligenceScheduler;
class BackgroundActivityCenter;
class DeviceEnvironmentMonitoring;
class DiagnosticJournal;
class DirectoryChoosing;
class DurableTranscriptEmbeddingService;
class FileAccessCoordinator;
class FileActioning;
class FileCataloging;
class FileManagerActioning;
class ImageEmbeddingService;
class IntelligenceOwnershipLease;
class LibraryStore;
class MediaCompanioning;
class MomentWatchController;
class TranscriptionCoordinator;
class VisualSearchController;

struct AppStateHeldServices {
    // Services and unified search
    std::unique_ptr<ThumbnailService> thumbnailService{std::make_unique<ThumbnailService>()};
    std::shared_ptr<TranscriptionCoordinator> transcription;
    std::unique_ptr<TranscriptSearchController> tagSearch;
    std::unique_ptr<TranscriptSearchController> transcriptSearch;
    std::shared_ptr<DurableTranscriptEmbeddingService> transcriptEmbeddings;
    std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
    std::shared_ptr<VisualSearchController> visualSearch;
    std::unique_ptr<SearchIndexMaintenanceService> searchIndexMaintenance;
    std::shared_ptr<MomentWatchController> momentWatches;
    std::unique_ptr<MatchFrameThumbnailService> matchThumbnails{std::make_unique<MatchFrameThumbnailService>()};
    std::unique_ptr<TimelineThumbnailService> timelineThumbnails{std::make_unique<TimelineThumbnailService>()};
    std::shared_ptr<DiagnosticJournal> diagnosticJournal;
    std::unique_ptr<OutputDestinationService> outputDestinations;
    std::shared_ptr<BackgroundActivityCenter> backgroundActivities;
    std::unique_ptr<ClipExportService> clipExports;

    // File services and inspection
    std::shared_ptr<FileCataloging> fileCatalogService;
    std::shared_ptr<FileActioning> fileActionService;
    std::shared_ptr<FileAccessCoordinator> fileAccess;
    std::shared_ptr<FileManagerActioning> fileManagerActionService;
    std::shared_ptr<DirectoryChoosing> directoryChooser;

    // Library and background intelligence
    std::shared_ptr<LibraryStore> libraryStore;
    std::shared_ptr<DeviceEnvironmentMonitoring> deviceEnvironmentMonitor;
    std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler;
    std::shared_ptr<IntelligenceOwnershipLease> intelligenceOwnershipLease;
    std::shared_ptr<MediaCompanioning> mediaCompanion;

    // The monotonic clock the state measures its work by (absent: steady_clock).
    std::function<std::chrono::steady_clock::time_point()> monotonicClock;

    // Environment
    std::optional<std::filesystem::path> supportDirectory;
    std::shared_ptr<QSettings> defaults;
    AppRuntimeMode runtimeMode{AppRuntimeMode::production};
    std::unique_ptr<DocumentFindSession> documentFind{std::make_unique<DocumentFindSession>()};
};

}  // namespace tovrin
