#pragma once
// What the composition root hands the application state (AppState::Inputs):
// the services it built and what it read of the platform.
//
//   AppStateInputs inputs;
//   inputs.fileCatalogService = catalog; ...
//   AppState state(std::move(inputs));

#include "Tovrin/appstate/desktop/desktop_values.h"
#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace tovrin {

class AdaptiveIntelligenceScheduler;
enum class AppRuntimeMode;
class AssetChangeSource;
class AudioPlayerOpener;
class BackgroundActivityCenter;
class ContinuousDelayTimer;
class DeviceEnvironmentMonitoring;
class DiagnosticJournal;
class DirectoryChoosing;
class EmbeddingProviding;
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
class UpdateService;
class UserNotificationPosting;
class VideoPlaybackProgressStore;
class VideoPlayer;
class VisualSearchController;
class VolumeFactsProvider;

// What the composition root hands over, in the order the state takes
// them. Required: every input without "optional"; a missing one fails
// construction with std::invalid_argument naming it.
struct AppStateInputs {
    std::shared_ptr<FileCataloging> fileCatalogService;
    std::shared_ptr<FileActioning> fileActionService;
    std::shared_ptr<FileAccessCoordinator> fileAccess;
    std::shared_ptr<MediaCompanioning> mediaCompanion;
    std::shared_ptr<DirectoryChoosing> directoryChooser;
    // Optional: the file manager's actions (FileManager1 on the session bus) are made.
    std::shared_ptr<FileManagerActioning> fileManagerActionService;
    // Optional: without one the features of the library store are off.
    std::shared_ptr<LibraryStore> libraryStore;
    std::shared_ptr<TranscriptionCoordinator> transcription;
    // Optional: one is made over the coordinator, the library and the tags.
    std::shared_ptr<MomentWatchController> momentWatches;
    // The user defaults every preference is read from and written to.
    std::shared_ptr<QSettings> defaults;
    // The first favourite is a fallback of the initial folder.
    std::vector<FavoriteLocation> favorites;
    AppRuntimeMode runtimeMode = AppRuntimeMode{1};  // production
    // Used only to make the jobs centre when none is given.
    std::optional<std::filesystem::path> jobsHistoryURL;
    // Optional: the support folder the root opened the stores in (the
    // confined root's under UI testing); what the state reads or opens of
    // its own comes from here. Absent: the user's, when it can be found.
    std::optional<std::filesystem::path> supportDirectory;
    // Optional: one is made (50 records, jobsHistoryURL).
    std::shared_ptr<BackgroundActivityCenter> backgroundActivities;
    std::shared_ptr<DiagnosticJournal> diagnosticJournal;
    std::shared_ptr<DeviceEnvironmentMonitoring> deviceEnvironmentMonitor;
    std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler;
    // Optional: the lease this process holds.
    std::shared_ptr<IntelligenceOwnershipLease> intelligenceOwnershipLease;
    // Optional: a contextual embedding provider is made ("ContextualEmbeddingConstruction").
    std::shared_ptr<EmbeddingProviding> embeddingProvider;
    // Optional, both: absent when Visual Search is unavailable.
    std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
    std::shared_ptr<VisualSearchController> visualSearch;
    // Optional: an in-memory store is made.
    std::shared_ptr<VideoPlaybackProgressStore> videoPlaybackProgressStore;
    // Optional: prepareSpeechAssetsForCurrentLocale.
    SearchIndexMaintenanceService::PrepareSpeechAssets prepareSpeechAssets;
    // Optional.
    std::shared_ptr<UpdateService> updates;
    // Optional: makes the tag database's store, off the main thread; may throw.
    UserTagController::StoreFactory makeUserTagStore;
    // Optional: the job notifier starts without a poster.
    std::shared_ptr<UserNotificationPosting> jobNotificationPoster;
    // Optional.
    std::shared_ptr<AssetChangeSource> browsedFolderChangeSource;

    // What the root reads of the platform: the system font size in
    // points (the document text size's default), whether Live Text can
    // run here (absent: it cannot) and whether the application is the
    // active one (absent: never, so finished jobs always notify).
    double systemFontSize = 13;
    std::function<bool()> isLiveTextAvailable;
    std::function<bool()> isApplicationActive;
    // The monotonic clock the state measures its work by (absent: steady_clock).
    std::function<std::chrono::steady_clock::time_point()> monotonicClock;
    // Sets up the video viewer's media stack; may throw (absent: nothing to set up).
    VideoViewerState::MediaStackSetup setUpVideoPlayback;
    // Makes the video viewer's player, after the set-up (absent: none; the
    // model keeps its state without playing).
    std::function<std::unique_ptr<VideoPlayer>()> makeVideoPlayer;
    // Opens the audio viewer's players (absent: held players that do not sound).
    std::shared_ptr<AudioPlayerOpener> audioPlayerOpener;
    // The placeholder state behind the recovery view: a video viewer that
    // cannot be made leaves one that reports itself unavailable instead
    // of failing the construction.
    bool isRecoveryPlaceholder = false;
    // The mounted volumes (absent: this machine's, through libmount).
    std::shared_ptr<const VolumeFactsProvider> volumeFacts;
    // Where the removable-media folders ("/media/<user>/<name>",
    // "/run/media/<user>/<name>", "/mnt/<name>") lie: "/" on a running
    // system, a scratch tree in tests.
    std::filesystem::path removableMediaRoot = "/";
    // The help links' addresses (WebPageAddresses::fromBuildInfo) and how
    // a page is opened (absent: xdg-open; the window passes the desktop
    // services' opener).
    WebPageAddresses webPages;
    UrlOpener webPageOpener;
    // The continuous clock the browser's delays are measured on and its
    // timer (absent: CLOCK_BOOTTIME and precise QTimers); tests and tools
    // pass a virtual clock's.
    std::function<std::chrono::nanoseconds()> continuousClock;
    std::shared_ptr<ContinuousDelayTimer> delayTimer;
    // Read only in the uiTesting mode: seconds to wait before a folder's
    // metadata is enriched (uiTestSlowFolderMetadataSeconds reads it).
    std::optional<double> uiTestSlowFolderMetadataSeconds;
};

}  // namespace tovrin
