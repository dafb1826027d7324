#pragma once
// The observable application state: the one model the library window, its
// menus and the settings read and call. It holds what the window shows (the
// destination, the listing and its caches, the selection, the viewer and the
// way back from it, search, panes, confirmations and messages), the
// interface preferences it keeps in the user defaults, and the services that
// do the work.
//
//   AppState::Inputs inputs;                    // the services the composition root built
//   inputs.fileCatalogService = catalog; ...    // see Inputs for which are required
//   AppState state(std::move(inputs));          // throws when a required input is missing or the video viewer fails
//   binder.bind(view, state, {AppStateProperty::browserSort}, [&] { view->show(state.browserSort()); });
//   state.setBrowserSort(BrowserSort::fileSize);        // one change, then the caches drop and the key is written
//   bindChoice(picker, state.bindableBrowserSort(), ...);  // a view's two-way binding runs the same setter
//
// Every observed property follows one setter rule (Property): an equal value
// is stored quietly, a different one inside one change announced by
// changed(AppStateProperty::...); its follow-up (a preference write, a cache
// invalidation) runs after every assignment, changed or not, and is told the
// value held before. A property with a setter below is observed; one with a
// getter alone is plain (never announced) or fixed (set once while the state
// is built). Callbacks the state installs on services hold it weakly.
//
// Main thread only: the state is made, read and written there; work it
// starts elsewhere comes back to the main thread before it touches the state.

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/app_state_area_forwarders.h"
#include "Tovrin/appstate/area/state_preferences.h"
#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/momentwatches/moment_playback_seek.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/app_state_values.h"
#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/appstate/folder_intelligence_wake_calls.h"
#include "Tovrin/appstate/image_file_chooser.h"
#include "Tovrin/appstate/search_controller_calls.h"
#include "Tovrin/appstate/measured_service_construction.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewer_tag_range.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/save_location_choosing.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/search/folder_search_index.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/mediaviewers/mediaviewers.h"
#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_playlist.h"
#include "Tovrin/momentwatch/moment_watch_source_group.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/search/background_folder_search.h"
#include "Tovrin/search/folder_search_measurement.h"
#include "Tovrin/search/search_match_type.h"
#include "Tovrin/searchevidence/search_evidence.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_panel.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_combination.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/thumbnails/thumbnail_services.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "Tovrin/volumes/volume_facts.h"
#include "Tovrin/browser/live_folder_merge.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/files/folder_path_chain.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/browser_sort.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinInteractionTypes/search_scope.h"
#include "TovrinInteractionTypes/transcript_export_format.h"

#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovrin {

class AdaptiveIntelligenceScheduler;
class AssetChangeSource;
class LiveEnrichmentRun;
class AssetReconciliationSupervisor;
class BackgroundActivityCenter;
class ClipExportService;
class DeviceEnvironmentMonitoring;
class DiagnosticJournal;
class DurableTranscriptEmbeddingService;
class EmbeddingProviding;
class FileAccessCoordinator;
class FileAccessRequest;
class FileCataloging;
class FileCatalogService;
class ImageEmbeddingService;
class IntelligenceLibraryObservation;
class IntelligenceOwnershipLease;
class IntelligenceWorkerLifecycleCollection;
struct IntelligenceWorkerLifecycle;
class JobCompletionNotifier;
class LibraryDataRetentionService;
class LibraryStore;
class MomentWatchController;
class OutputDestinationService;
class TranscriptionCoordinator;
class UserNotificationPosting;
class UserTagStore;
class VisualSearchController;

// The ids changed() carries: one per observed property, in declaration order.
struct AppStateProperty {
    enum Id : PropertyId {
        folderSnapshot,
        selectedItemID,
        selectedItemIDs,
        browserMode,
        browserItemsRevision,
        browserSort,
        sortReversed,
        visualSearchResultSort,
        visualSearchSortReversed,
        mediaFilters,
        viewerMode,
        browserReturnToken,
        searchText,
        searchScope,
        browserSearchFocusRequest,
        acknowledgedBrowserSearchFocusRequest,
        searchNavigation,
        tagMatchTranscriptPath,
        tagMatchTranscriptRows,
        selectedSearchMatchID,
        selectedSearchMatchIDs,
        isLoadingFolder,
        pendingFolderURL,
        isEnrichingMetadata,
        isDeletingItem,
        pendingTrashRequest,
        pendingBatchTrashRequest,
        pendingFolderTrashHandoff,
        isMediaRenamePresented,
        renamingMediaItem,
        mediaRenameDraft,
        pendingMediaRenameCollision,
        renameErrorMessage,
        moveErrorMessage,
        browserDropFeedback,
        pendingMediaMoveCollision,
        fileTransferPresentation,
        folderLoadFailure,
        unifiedFilesLoading,
        unifiedFileResults,
        visualDropImagesOnly,
        unifiedTagStatus,
        unifiedSearchFilter,
        collapsedUnifiedSearchGroups,
        visualSearchEnabledDirectories,
        pendingVisualSearchEnableDirectory,
        pendingVisualSearchRequest,
        inspectedTypeFactsByPath,
    };
};

class AppState final : public ObservableObject, public AppStateAreaForwarders {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using MonotonicInstant = std::chrono::steady_clock::time_point;
    // Visual Search's candidates with the (links resolved) paths of their files.
    using VisualTagCandidates = std::unordered_map<ImageVectorSubject, std::string>;

    // What the composition root hands over, in the order the state takes
    // them. Required: every input without "optional"; a missing one fails
    // construction with std::invalid_argument naming it.
    struct Inputs {
        std::shared_ptr<FileCataloging> fileCatalogService;
        std::shared_ptr<FileActioning> fileActionService;
        std::shared_ptr<FileAccessCoordinator> fileAccess;
        std::shared_ptr<MediaCompanioning> mediaCompanion;
        std::shared_ptr<DirectoryChoosing> directoryChooser;
        // Optional: the file manager's actions (FileManager1 on the session bus) are made.
        std::shared_ptr<FinderActioning> finderActionService;
        // Optional: without one the features of the library store are off.
        std::shared_ptr<LibraryStore> libraryStore;
        std::shared_ptr<TranscriptionCoordinator> transcription;
        // Optional: one is made over the coordinator, the library and the tags.
        std::shared_ptr<MomentWatchController> momentWatches;
        // The user defaults every preference is read from and written to.
        std::shared_ptr<QSettings> defaults;
        // The first favourite is a fallback of the initial folder.
        std::vector<FavoriteLocation> favorites;
        AppRuntimeMode runtimeMode = AppRuntimeMode::production;
        // Used only to make the jobs centre when none is given.
        std::optional<std::filesystem::path> jobsHistoryURL;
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
        std::function<MonotonicInstant()> monotonicClock;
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

    // Which rule chose the initial folder.
    enum class InitialFolderRule { unavailableRestoration = 1, currentFolderPath, firstFavorite, home };
    struct InitialFolder {
        URL url;
        InitialFolderRule rule = InitialFolderRule::home;
        friend bool operator==(const InitialFolder&, const InitialFolder&) = default;
    };

    static constexpr std::int64_t kViewportCacheLimit = 32;
    static constexpr std::int64_t kBackgroundFolderSearchThreshold = 5000;

    // Builds the state over the inputs, restores the initial folder and the
    // interface preferences, and installs its callbacks on the services.
    // Throws std::invalid_argument for a missing required input and what the
    // video viewer's set-up throws (unless isRecoveryPlaceholder); nothing is
    // left behind then. Writes no preference that was not stored.
    explicit AppState(Inputs inputs, QObject* parent = nullptr);
    // Releases the services; cancels the tag navigation, lets the transcript
    // status passes of its loads finish, stops nothing else and writes nothing.
    ~AppState() override;

    // The initial folder the defaults and favourites give: the unavailable
    // restoration path, else the current folder path, else the first
    // favourite, else the home folder; each as a folder, unchecked. Pure read.
    static InitialFolder initialFolder(const QSettings& defaults, const std::vector<FavoriteLocation>& favorites);
    // Every key the state reads or writes, with the property it keeps.
    static const std::vector<AppStatePreferenceEntry>& preferenceCatalogue();
    // The state and its areas, bottom first: every object whose changes views
    // and tools observe (their ids are distinct).
    std::vector<const ObservableObject*> observableParts() const;

    // ---- Software updates

    const std::shared_ptr<UpdateService>& updates() const { return m_updates; }  // none when absent

    // ---- Folder listing and tags

    const FolderSnapshot& folderSnapshot() const { return m_folderSnapshot.get(); }
    void setFolderSnapshot(FolderSnapshot value) { m_folderSnapshot.set(std::move(value)); }

    // ---- Browser selection and presentation

    const std::optional<URL>& selectedItemID() const { return m_selectedItemID.get(); }
    void setSelectedItemID(std::optional<URL> value) { m_selectedItemID.set(std::move(value)); }
    const std::set<URL>& selectedItemIDs() const { return m_selectedItemIDs.get(); }
    void setSelectedItemIDs(std::set<URL> value) { m_selectedItemIDs.set(std::move(value)); }
    const std::optional<URL>& browserSelectionAnchorID() const { return m_browserSelectionAnchorID; }
    bool isApplyingBrowserSelectionState() const { return m_isApplyingBrowserSelectionState; }
    BrowserMode browserMode() const { return m_browserMode.get(); }
    void setBrowserMode(BrowserMode value) { m_browserMode.set(value); }
    std::uint64_t browserItemsRevision() const { return m_browserItemsRevision.get(); }
    void setBrowserItemsRevision(std::uint64_t value) { m_browserItemsRevision.set(value); }
    BrowserSort browserSort() const { return m_browserSort.get(); }
    void setBrowserSort(BrowserSort value) { m_browserSort.set(value); }
    bool sortReversed() const { return m_sortReversed.get(); }
    void setSortReversed(bool value) { m_sortReversed.set(value); }
    VisualSearchResultSort visualSearchResultSort() const { return m_visualSearchResultSort.get(); }
    void setVisualSearchResultSort(VisualSearchResultSort value) { m_visualSearchResultSort.set(value); }
    bool visualSearchSortReversed() const { return m_visualSearchSortReversed.get(); }
    void setVisualSearchSortReversed(bool value) { m_visualSearchSortReversed.set(value); }
    const std::set<MediaFilter>& mediaFilters() const { return m_mediaFilters.get(); }
    void setMediaFilters(std::set<MediaFilter> value) { m_mediaFilters.set(std::move(value)); }
    ViewerMode viewerMode() const { return m_viewerMode.get(); }
    void setViewerMode(ViewerMode value) { m_viewerMode.set(value); }
    std::int64_t browserReturnToken() const { return m_browserReturnToken.get(); }
    void setBrowserReturnToken(std::int64_t value) { m_browserReturnToken.set(value); }

    // ---- Search, tag matches and search selection

    const std::string& searchText() const { return m_searchText.get(); }
    void setSearchText(std::string value) { m_searchText.set(std::move(value)); }
    SearchScope searchScope() const { return m_searchScope.get(); }
    void setSearchScope(SearchScope value) { m_searchScope.set(value); }
    std::int64_t browserSearchFocusRequest() const { return m_browserSearchFocusRequest.get(); }
    void setBrowserSearchFocusRequest(std::int64_t value) { m_browserSearchFocusRequest.set(value); }
    std::int64_t acknowledgedBrowserSearchFocusRequest() const { return m_acknowledgedBrowserSearchFocusRequest.get(); }
    void setAcknowledgedBrowserSearchFocusRequest(std::int64_t value)
        { m_acknowledgedBrowserSearchFocusRequest.set(value); }
    const std::optional<SearchNavigationContext>& searchNavigation() const { return m_searchNavigation.get(); }
    void setSearchNavigation(std::optional<SearchNavigationContext> value) { m_searchNavigation.set(std::move(value)); }
    const std::optional<std::string>& tagMatchTranscriptPath() const { return m_tagMatchTranscriptPath.get(); }
    void setTagMatchTranscriptPath(std::optional<std::string> value) { m_tagMatchTranscriptPath.set(std::move(value)); }
    const std::vector<UserTagTranscriptDecoration>& tagMatchTranscriptRows() const
        { return m_tagMatchTranscriptRows.get(); }
    void setTagMatchTranscriptRows(std::vector<UserTagTranscriptDecoration> value)
        { m_tagMatchTranscriptRows.set(std::move(value)); }
    const std::optional<std::string>& selectedSearchMatchID() const { return m_selectedSearchMatchID.get(); }
    void setSelectedSearchMatchID(std::optional<std::string> value) { m_selectedSearchMatchID.set(std::move(value)); }
    const std::set<std::string>& selectedSearchMatchIDs() const { return m_selectedSearchMatchIDs.get(); }
    void setSelectedSearchMatchIDs(std::set<std::string> value) { m_selectedSearchMatchIDs.set(std::move(value)); }
    const std::optional<std::string>& searchSelectionAnchorID() const { return m_searchSelectionAnchorID; }
    const std::optional<URL>& searchReturnFolder() const { return m_searchReturnFolder; }
    const std::optional<URL>& openReturnFolder() const { return m_openReturnFolder; }
    const std::optional<URL>& systemOpenReturnItemURL() const { return m_systemOpenReturnItemURL; }

    // ---- Launch (app_state_launch.cpp); the intelligence's lifecycle is intelligence()'s

    bool hasStartedLaunch() const { return m_hasStartedLaunch; }
    bool isInitialPresentationPending() const { return m_isInitialPresentationPending; }
    const std::vector<URL>& pendingInitialOpenURLs() const { return m_pendingInitialOpenURLs; }

    // The state's share of start-up, once: interrupted forgetting resumed,
    // the URLs handed in (those received meanwhile first) opened or else the
    // last folder restored, then the run mode's steps (production and demo:
    // folder intelligence, locations, device events, dispatch, the workers,
    // the observed roots, Moment Watches, monitored folders; UI testing:
    // dispatch but no worker, monitor or reconciliation, the coordinator's
    // launch step directly), all inside "AppLaunch". A later call only opens its
    // URLs. Never fails. Main thread.
    QFuture<void> launch(std::vector<URL> urls);
    // URLs handed in from outside while the first presentation is pending:
    // true when the state took them (opened at once once the launch is past
    // its data removal, else kept, in arrival order without repeats, for the
    // launch to open); false after the first presentation or for none.
    bool receiveInitialOpenURLs(std::vector<URL> urls);

    // Steps owned by the library, media and search extensions; each does
    // nothing and finishes at once until its extension completes it.
    QFuture<void> dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint);
    QFuture<void> reloadVisualSearchEnabledDirectories();

    // ---- The demo thumbnail warm-up (app_state_thumbnail_warm_up.cpp)

    // Waits for the running folder load (at most timeout on the continuous
    // clock), then asks the grid thumbnails of the listing's first limit
    // files (folders skipped) all at once; finishes when each has answered.
    QFuture<void> warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout);
    // A seam of tests and tools: the thumbnail service replaced before any
    // view asks for a picture.
    void replaceThumbnailService(std::unique_ptr<ThumbnailService> service);

    // ---- Folder loading and pending confirmations

    bool isLoadingFolder() const { return m_isLoadingFolder.get(); }
    void setLoadingFolder(bool value) { m_isLoadingFolder.set(value); }
    const std::optional<URL>& pendingFolderURL() const { return m_pendingFolderURL.get(); }
    void setPendingFolderURL(std::optional<URL> value) { m_pendingFolderURL.set(std::move(value)); }
    bool isEnrichingMetadata() const { return m_isEnrichingMetadata.get(); }
    void setEnrichingMetadata(bool value) { m_isEnrichingMetadata.set(value); }
    bool isDeletingItem() const { return m_isDeletingItem.get(); }
    void setDeletingItem(bool value) { m_isDeletingItem.set(value); }
    const std::optional<PendingTrashRequest>& pendingTrashRequest() const { return m_pendingTrashRequest.get(); }
    void setPendingTrashRequest(std::optional<PendingTrashRequest> value)
        { m_pendingTrashRequest.set(std::move(value)); }
    const std::optional<PendingBatchTrashRequest>& pendingBatchTrashRequest() const
        { return m_pendingBatchTrashRequest.get(); }
    void setPendingBatchTrashRequest(std::optional<PendingBatchTrashRequest> value)
        { m_pendingBatchTrashRequest.set(std::move(value)); }
    const std::optional<PendingFolderTrashHandoff>& pendingFolderTrashHandoff() const
        { return m_pendingFolderTrashHandoff.get(); }
    void setPendingFolderTrashHandoff(std::optional<PendingFolderTrashHandoff> value)
        { m_pendingFolderTrashHandoff.set(std::move(value)); }
    const std::set<URL>& prioritizedEnrichmentIDs() const { return m_prioritizedEnrichmentIDs; }

    // ---- Tag controller

    UserTagController& userTags() const { return *m_userTags; }

    // ---- Rename, move, transfer and messages

    bool isMediaRenamePresented() const { return m_isMediaRenamePresented.get(); }
    void setMediaRenamePresented(bool value) { m_isMediaRenamePresented.set(value); }
    const std::optional<FileItem>& renamingMediaItem() const { return m_renamingMediaItem.get(); }
    void setRenamingMediaItem(std::optional<FileItem> value) { m_renamingMediaItem.set(std::move(value)); }
    const std::string& mediaRenameDraft() const { return m_mediaRenameDraft.get(); }
    void setMediaRenameDraft(std::string value) { m_mediaRenameDraft.set(std::move(value)); }
    const std::optional<PendingMediaRenameCollision>& pendingMediaRenameCollision() const
        { return m_pendingMediaRenameCollision.get(); }
    void setPendingMediaRenameCollision(std::optional<PendingMediaRenameCollision> value)
        { m_pendingMediaRenameCollision.set(std::move(value)); }
    const std::optional<std::string>& renameErrorMessage() const { return m_renameErrorMessage.get(); }
    void setRenameErrorMessage(std::optional<std::string> value) { m_renameErrorMessage.set(std::move(value)); }
    const std::optional<std::string>& moveErrorMessage() const { return m_moveErrorMessage.get(); }
    void setMoveErrorMessage(std::optional<std::string> value) { m_moveErrorMessage.set(std::move(value)); }
    const std::optional<std::string>& browserDropFeedback() const { return m_browserDropFeedback.get(); }
    void setBrowserDropFeedback(std::optional<std::string> value) { m_browserDropFeedback.set(std::move(value)); }
    // The browser takes drops: the browser is in front, the destination is a
    // folder, and the search is of the folder (or of all, with no text).
    // (app_state_transfer.cpp)
    bool canAcceptBrowserDrops() const;
    const std::optional<PendingMediaMoveCollision>& pendingMediaMoveCollision() const
        { return m_pendingMediaMoveCollision.get(); }
    void setPendingMediaMoveCollision(std::optional<PendingMediaMoveCollision> value)
        { m_pendingMediaMoveCollision.set(std::move(value)); }

    // ---- Job notifications and the folder load's failure

    JobCompletionNotifier& jobNotifications() const { return *m_jobNotifications; }
    const std::optional<FolderLoadFailure>& folderLoadFailure() const { return m_folderLoadFailure.get(); }
    void setFolderLoadFailure(std::optional<FolderLoadFailure> value) { m_folderLoadFailure.set(std::move(value)); }

    // ---- Services and unified search

    ThumbnailService& thumbnailService() const { return *m_thumbnailService; }
    TranscriptionCoordinator& transcription() const { return *m_transcription; }
    TranscriptSearchController& tagSearch() const { return *m_tagSearch; }
    bool unifiedFilesLoading() const { return m_unifiedFilesLoading.get(); }
    void setUnifiedFilesLoading(bool value) { m_unifiedFilesLoading.set(value); }
    const std::vector<SearchResultFile>& unifiedFileResults() const { return m_unifiedFileResults.get(); }
    void setUnifiedFileResults(std::vector<SearchResultFile> value) { m_unifiedFileResults.set(std::move(value)); }
    bool visualDropImagesOnly() const { return m_visualDropImagesOnly.get(); }
    void setVisualDropImagesOnly(bool value) { m_visualDropImagesOnly.set(value); }
    const std::optional<std::string>& unifiedTagStatus() const { return m_unifiedTagStatus.get(); }
    void setUnifiedTagStatus(std::optional<std::string> value) { m_unifiedTagStatus.set(std::move(value)); }
    const std::optional<SearchMatchType>& unifiedSearchFilter() const { return m_unifiedSearchFilter.get(); }
    void setUnifiedSearchFilter(std::optional<SearchMatchType> value) { m_unifiedSearchFilter.set(std::move(value)); }
    const std::set<SearchMatchType>& collapsedUnifiedSearchGroups() const
        { return m_collapsedUnifiedSearchGroups.get(); }
    void setCollapsedUnifiedSearchGroups(std::set<SearchMatchType> value)
        { m_collapsedUnifiedSearchGroups.set(std::move(value)); }
    std::int64_t unifiedTagGeneration() const { return m_unifiedTagGeneration; }
    TranscriptSearchController& transcriptSearch() const { return *m_transcriptSearch; }
    DurableTranscriptEmbeddingService& transcriptEmbeddings() const { return *m_transcriptEmbeddings; }
    const std::shared_ptr<ImageEmbeddingService>& imageEmbeddings() const
        { return m_imageEmbeddings; }  // none when absent
    const std::shared_ptr<VisualSearchController>& visualSearch() const { return m_visualSearch; }  // none when absent
    const std::set<std::string>& visualSearchEnabledDirectories() const
        { return m_visualSearchEnabledDirectories.get(); }
    void setVisualSearchEnabledDirectories(std::set<std::string> value)
        { m_visualSearchEnabledDirectories.set(std::move(value)); }
    const std::optional<URL>& pendingVisualSearchEnableDirectory() const
        { return m_pendingVisualSearchEnableDirectory.get(); }
    void setPendingVisualSearchEnableDirectory(std::optional<URL> value)
        { m_pendingVisualSearchEnableDirectory.set(std::move(value)); }
    const std::optional<PendingVisualSearchRequest>& pendingVisualSearchRequest() const
        { return m_pendingVisualSearchRequest.get(); }
    void setPendingVisualSearchRequest(std::optional<PendingVisualSearchRequest> value)
        { m_pendingVisualSearchRequest.set(std::move(value)); }
    SearchIndexMaintenanceService& searchIndexMaintenance() const { return *m_searchIndexMaintenance; }
    MomentWatchController& momentWatches() const { return *m_momentWatches; }
    // The sidebar's new order of every supported watch: stored, then
    // published as orderedIDs. A list that misses, repeats or names an
    // unknown watch, or a failed write, keeps the order, is reported
    // (TVR-WAT-0002) and sets lastErrorMessage. (app_state_library_sidebar.cpp)
    QFuture<void> reorderMomentWatches(std::vector<Uuid> ids);
    MatchFrameThumbnailService& matchThumbnails() const { return *m_matchThumbnails; }
    TimelineThumbnailService& timelineThumbnails() const { return *m_timelineThumbnails; }
    DiagnosticJournal& diagnosticJournal() const { return *m_diagnosticJournal; }
    OutputDestinationService& outputDestinations() const { return *m_outputDestinations; }
    BackgroundActivityCenter& backgroundActivities() const { return *m_backgroundActivities; }
    ClipExportService& clipExports() const { return *m_clipExports; }

    // ---- File services and inspection

    FileCataloging& fileCatalogService() const { return *m_fileCatalogService; }
    FileActioning& fileActionService() const { return *m_fileActionService; }
    FileAccessCoordinator& fileAccess() const { return *m_fileAccess; }
    const std::map<std::string, FileTypeFacts>& inspectedTypeFactsByPath() const
        { return m_inspectedTypeFactsByPath.get(); }
    void setInspectedTypeFactsByPath(std::map<std::string, FileTypeFacts> value)
        { m_inspectedTypeFactsByPath.set(std::move(value)); }
    std::uint64_t viewerAccessGeneration() const { return m_viewerAccessGeneration; }
    FinderActioning& finderActionService() const { return *m_finderActionService; }
    DirectoryChoosing& directoryChooser() const { return *m_directoryChooser; }

    // ---- Library and background intelligence

    const std::shared_ptr<LibraryStore>& libraryStore() const { return m_libraryStore; }  // none when absent
    DeviceEnvironmentMonitoring& deviceEnvironmentMonitor() const { return *m_deviceEnvironmentMonitor; }
    AdaptiveIntelligenceScheduler& intelligenceScheduler() const { return *m_intelligenceScheduler; }
    const std::shared_ptr<IntelligenceOwnershipLease>& intelligenceOwnershipLease() const
        { return m_intelligenceOwnershipLease; }  // none when absent
    MediaCompanioning& mediaCompanion() const { return *m_mediaCompanion; }

    // ---- Browser caches and viewport

    std::int64_t loadGeneration() const { return m_loadGeneration; }
    const std::map<URL, BrowserViewportState>& viewportByFolder() const { return m_viewportByFolder; }
    const std::vector<URL>& viewportLRU() const { return m_viewportLRU; }
    std::int64_t viewportCacheLimit() const { return m_viewportCacheLimit; }
    const std::optional<BrowserViewportState>& pendingBrowserRestore() const { return m_pendingBrowserRestore; }
    std::int64_t externalOpenGeneration() const { return m_externalOpenGeneration; }
    const std::optional<std::vector<FileItem>>& cachedSortedItems() const { return m_cachedSortedItems; }
    const std::optional<std::vector<FileItem>>& cachedFilteredItems() const { return m_cachedFilteredItems; }
    const FolderSearchMeasurement& folderSearchMeasurement() const { return m_folderSearchMeasurement; }
    const FolderSearchIndex& folderSearchIndex() const { return m_folderSearchIndex; }
    BackgroundFolderSearch& backgroundFolderSearch() const { return *m_backgroundFolderSearch; }
    std::uint64_t sortedItemsGeneration() const { return m_sortedItemsGeneration; }
    const std::optional<SortedSearchDocuments>& cachedSortedSearchDocuments() const
        { return m_cachedSortedSearchDocuments; }
    const std::unordered_map<URL, std::int64_t>& itemIndexByID() const { return m_itemIndexByID; }
    const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath() const { return m_itemIndexByCanonicalPath; }
    bool isPatchingSnapshot() const { return m_isPatchingSnapshot; }

    // ---- Live updates

    const std::shared_ptr<AssetChangeSource>& browsedFolderChangeSource() const
        { return m_browsedFolderChangeSource; }  // none when absent
    const std::optional<BrowsedFolderWatch>& browsedFolderWatch() const { return m_browsedFolderWatch; }
    const LiveUpdateTiming& liveUpdateTiming() const { return m_liveUpdateTiming; }
    // Instants of the continuous clock.
    const std::optional<std::chrono::nanoseconds>& liveUpdateRequestedAt() const { return m_liveUpdateRequestedAt; }
    const std::optional<std::chrono::nanoseconds>& liveUpdateBurstStartedAt() const { return m_liveUpdateBurstStartedAt; }
    const std::optional<std::chrono::nanoseconds>& lastLiveUpdateAt() const { return m_lastLiveUpdateAt; }
    bool hasDeferredLiveUpdate() const { return m_hasDeferredLiveUpdate; }

    // ---- Environment

    QSettings& defaults() const { return *m_defaults; }
    AppRuntimeMode runtimeMode() const { return m_runtimeMode; }
    DocumentFindSession& documentFind() const { return *m_documentFind; }

    std::int64_t backgroundFolderSearchThreshold() const { return m_backgroundFolderSearchThreshold; }

    // ---- Beyond the table of the state

    // What the initialiser chose and why.
    InitialFolderRule initialFolderRule() const { return m_initialFolderRule; }
    double systemFontSize() const { return m_systemFontSize; }
    // The file transfer's cancellation token while one runs.
    const std::shared_ptr<FileTransferCancellation>& fileTransferCancellation() const {
        return m_fileTransferPresentation.get().token();
    }
    template <typename Edit>
    void editFolderSnapshot(Edit&& edit) {
        m_folderSnapshot.edit(std::forward<Edit>(edit));
    }

    // ---- Two-way bindings of the views: these properties of the state (the
    // areas hand out their own), each through its setter (follow-up included).

    Property<BrowserMode>& bindableBrowserMode() { return m_browserMode; }
    Property<BrowserSort>& bindableBrowserSort() { return m_browserSort; }
    Property<bool>& bindableSortReversed() { return m_sortReversed; }
    Property<VisualSearchResultSort>& bindableVisualSearchResultSort() { return m_visualSearchResultSort; }
    Property<bool>& bindableVisualSearchSortReversed() { return m_visualSearchSortReversed; }
    Property<std::string>& bindableSearchText() { return m_searchText; }
    Property<SearchScope>& bindableSearchScope() { return m_searchScope; }
    Property<bool>& bindableIsMediaRenamePresented() { return m_isMediaRenamePresented; }
    Property<std::string>& bindableMediaRenameDraft() { return m_mediaRenameDraft; }

    // ---- Construction's last steps and the persisted preferences

    // Reads every interface preference the defaults hold and assigns it
    // through its setter (so each restored key is written back once, limited);
    // an absent or unusable key leaves its property as it is. Migrates the
    // old single filter key once. Then the favourites stored as paths replace
    // the given ones. Called once by the initialiser; never fails.
    void restorePersistedPreferences();
    // Production, right after construction: Live Text availability, then the
    // desktop's notification poster, made by makePoster around the show-jobs
    // action (which raises jobsPresentationRequest while the state lives).
    using NotificationPosterFactory =
        std::function<std::shared_ptr<UserNotificationPosting>(std::function<void()> showJobs)>;
    void activateSystemIntegrations(const NotificationPosterFactory& makePoster);

    // ---- Caches and searches the setters and callbacks refresh

    // The filtered items are recomputed on their next read, and
    // browserItemsRevision grows by one.
    void invalidateFilteredItems();
    // The sorted and filtered items and the search documents are recomputed
    // on their next read, sortedItemsGeneration grows, the background folder
    // search starts over, and browserItemsRevision grows by one.
    void invalidateBrowserItems();

    // ---- The browser's items (app_state_browser_items.cpp)
    //
    // folderSnapshot -> tag filter and sort (sortedItems) -> media filters ->
    // folder search text (filteredItems); in the images scope after a visual
    // search, its results instead. Each list is made on its first read after
    // an invalidation and kept until the next.

    // The listing's items that pass the tag filter, in browser order: folders
    // first and items without the key (size, date, tag) last in both
    // directions, the key reversed by sortReversed. A cached read records no
    // observation; views learn of changes through browserItemsRevision.
    const std::vector<FileItem>& sortedItems();
    // lhs belongs before rhs under the sort: folders first, then items with
    // the key before those without, then sortKeyPrecedes (its arguments
    // swapped when reversed). Compares names as it goes (the sorted list
    // makes its keys once instead).
    bool itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const;
    // One key in its natural direction (names A to Z, newest and largest
    // first) with its tie-breaks: names, and for dateAdded the path after
    // names the collation finds the same.
    bool sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const;
    // While file details are read: "Preparing Size sort", "Preparing
    // Modified sort" or "Reading file details" by the sort key; else none.
    std::optional<std::string> sortPreparationStatus() const;

    // What the browser shows. Every read observes the list's inputs. Below
    // the background threshold the folder search runs here, inside the
    // "FolderSearchFilter" interval; at or above it the search goes to the
    // background and the list is, until its result is published, the
    // previous matches of the same sorted list and filters or else the
    // media-filtered list. A text that is no usable folder query gives none.
    const std::vector<FileItem>& filteredItems();
    // mediaFilters is empty or one of them admits the kind (no filter admits other).
    bool matchesMediaFilters(MediaKind kind) const;
    // The same test for a file known by its path: the listed item's kind, else
    // the kind its name gives.
    bool pathMatchesMediaFilters(const std::string& path) const;
    // The active filters' titles in declared order, joined for display in
    // the current locale ("Images and Audio"); "" without filters.
    std::string activeMediaFilterList() const;
    // The media filter control's title: "All", one title, "Images + Videos",
    // or the count and " Types".
    std::string mediaFilterTitle() const;
    // The folder search matches an item that only the media filters hide
    // (the browser's empty state); false for large lists, as their search
    // never runs here.
    bool hasMatchesHiddenByMediaFilters();
    // One prepared document per item of the sorted list (name tokens, path
    // tokens too with includesPaths), kept with the sorted list and reused
    // per item from folderSearchIndex.
    const std::vector<CanonicalSearchPreparedFields>& sortedSearchDocuments(const std::vector<FileItem>& sorted,
                                                                            bool includesPaths);
    // The folderSnapshot setter's follow-up, after every store: nothing while
    // a patch writes; otherwise everything derived from the listing starts
    // over, the item indexes are rebuilt, another folder than previousFolder
    // clears the tag filter, and the folder's tags are loaded again.
    void folderSnapshotDidChange(const URL& previousFolder);
    // Marks the listed folders as transcription-enabled and Visual
    // Search-enabled as the coordinator and visualSearchEnabledDirectories
    // now say (links resolved), in the snapshot and the cached lists, without
    // re-sorting; browserItemsRevision grows once when anything changed.
    void patchFolderIntelligenceFlags();
    // The listed item at that resolved path takes the status's transcript
    // flags in place; nothing for an unlisted path or unchanged flags.
    void patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status);
    // Outside a viewer and while no background search is pending, the
    // selection keeps only filtered items: the set, the anchor and the
    // focused item (a vanished focus passes to the first selected item left,
    // in filtered order).
    void reconcileBrowserSelection();
    // itemIndexByID and itemIndexByCanonicalPath from the snapshot's items
    // (a resolved path shared by a link and its target maps to the first in
    // listing order), then pruneSelectionToListing.
    void rebuildItemIndexes();
    // The selection keeps only listed items: the set, the anchor, and the
    // focus (a vanished focus passes to the first selected item left, in
    // listing order, else none), through the selection's setters.
    void pruneSelectionToListing();
    // The sorted list size from which the folder search runs in the
    // background (5000; tests and tools lower it).
    void setBackgroundFolderSearchThreshold(std::int64_t threshold) { m_backgroundFolderSearchThreshold = threshold; }

    // ---- Browser selection (app_state_browser_items.cpp)

    // The filtered items whose id is selected, in their order; none for a
    // Moment Watch destination.
    std::vector<FileItem> selectedItems();
    // The viewer's detached item while a viewer shows one; else the listed
    // item in focus (also when the filters hide it); none for a Moment Watch.
    std::optional<FileItem> selectedItem() const;
    // selectedItems without directories, and how many directories it holds.
    std::vector<FileItem> selectedFileItems();
    std::int64_t selectedFolderCount();
    // The sizes of selectedItems added up; none when it is empty or any
    // member (a directory too) has no size.
    std::optional<std::int64_t> selectedItemsTotalSize();
    // More than one thing selected in the current mode: Moments, transcript
    // matches after a completed transcript query, else browser items.
    bool hasMultipleSelection() const;
    // One item, or nothing, becomes the whole selection, focus and anchor.
    void selectSingleItem(const std::optional<FileItem>& item);
    // The saved viewport of the current folder follows the selection (see
    // the viewport memory below).
    void refreshSavedBrowserViewport();

    // ---- Visual Search tag eligibility (app_state_visual_tag_eligibility.cpp)

    // The candidates whose files carry the tags as the combination asks:
    // made off the main thread on work (the store from makeStore, the scope's
    // verified sources, their files located now); a whole-file tag admits
    // every candidate of its file, a range those whose finite time t has
    // lower <= t < upper. Chosen tags follow their redirects; no tags admit
    // every located candidate. Fails through the future with UserTagError
    // invalidSource without makeStore, else with what the store throws.
    static QFuture<ImageVectorSubjectSet> visualSearchTagEligibility(
        TaskLauncher& work, UserTagController::StoreFactory makeStore, VisualTagCandidates candidates,
        std::string scopePath, std::set<Uuid> tagIDs, UserTagCombination combination);
    // The same on the calling thread over an open store (tools, tests). Throws
    // what the store throws, CancellationError when stopped.
    static ImageVectorSubjectSet eligibleVisualCandidates(const UserTagStore& store,
                                                          const VisualTagCandidates& candidates,
                                                          const std::string& scopePath, const std::set<Uuid>& tagIDs,
                                                          UserTagCombination combination,
                                                          const std::stop_token& stop = {});
    // The search scope is all or tags.
    bool isUnifiedSearchScope() const;
    // Images alone when a dropped reference searches images only; otherwise
    // images and videos as the media filters allow (both when unfiltered).
    std::set<MediaKind> visualSearchCandidateKinds() const;
    // In the images scope with a visual search controller: the current visual
    // query again for the current folder and candidate kinds. Otherwise nothing.
    void submitVisualSearch(bool preservesPresentation);

    // ---- Search text, scope and submission (app_state_search_routing.cpp)
    //
    // The searchText and searchScope follow-ups route each change: the all
    // and tags scopes to the unified search, the transcripts scope and any
    // tag query to the transcript search, the images scope to the visual
    // text search; the folder scope only refilters the listing. Each does
    // nothing when the value did not change.

    // The text parses and has a tag clause; in the images scope it must
    // also be tag-only. Pure.
    static bool isTagQueryText(const std::string& text, SearchScope scope);
    // compileTranscriptQuery accepts it, it has a tag clause and every
    // clause is on a name, a path or a tag. Pure.
    static bool isTagOnlyQueryText(const std::string& text);
    // In the folder scope a tag query's bare words become name clauses
    // (canonical text); otherwise the text unchanged. Pure.
    static std::string transcriptQueryText(const std::string& text, SearchScope scope);
    bool isTagQuerySearch() const { return isTagQueryText(m_searchText.get(), m_searchScope.get()); }
    std::string transcriptQueryText() const { return transcriptQueryText(m_searchText.get(), m_searchScope.get()); }
    // The browser shows the folder's own listing: in the browser, at a folder,
    // in the folder scope or the all scope with no text (untrimmed).
    bool isShowingFolderListing() const;
    // In the browser at a folder or a Moment Watch, browserSearchFocusRequest
    // grows by one; otherwise (a viewer open) nothing.
    void requestBrowserSearchFocus();
    // The search field took focus for that request: remembered when it is the
    // newest request and not yet acknowledged; a stale one changes nothing.
    void acknowledgeBrowserSearchFocusRequest(std::int64_t request);
    // What the services' callbacks run while the state lives (tools and tests
    // call them too): a corpus change (every phase to the Moment Watches, a
    // settled one re-runs the search), a settled embedding back-fill, a tag
    // change and new visual results.
    void transcriptCorpusDidChange(const TranscriptCorpusChange& change);
    void embeddingBackfillDidSettle();
    void tagsDidChange();
    void visualResultsDidChange();
    // Where the routing's calls go; none puts the state's own controllers back.
    void setSearchControllerCalls(std::shared_ptr<SearchControllerCalls> calls) { m_searchCalls = std::move(calls); }

    // Operations of the state whose work comes with later parts of it: each
    // records its call (the newest kRecordedCallLimit) and does nothing more.
    struct RecordedCall {
        std::string operation;
        std::string argument;  // the folder, file or flag, as text
        friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
    };
    static constexpr std::size_t kRecordedCallLimit = 64;
    const std::vector<RecordedCall>& recordedCalls() const { return m_recordedCalls; }

    // ---- Monitored folders (app_state_navigation.cpp)

    // A folder that is not available opens the Transcription settings and
    // loads nothing; an available one is loaded. Finishes when done.
    QFuture<void> openMonitoredDirectory(const MonitoredDirectoryLocation& location);

    // ---- The library window's title (app_state_window_titles.cpp)


    // ---- Browsing destinations and folder navigation (app_state_navigation.cpp)
    //
    // Every operation here ends in loadFolder or in nothing; each returned
    // future finishes when it has. Flags: navigation, the enclosing folder,
    // a favourite, a chosen folder and a package's parent load (off, off,
    // off); refresh, retry and volume reloads (on, off, off).

    // A folder is loaded and, loaded, noted as recent; a file goes to
    // navigateToFile; a package is refused; anything else (nothing there, a
    // URL that names no local file) reports the item unavailable.
    QFuture<void> navigateToLocation(const QUrl& url);
    // The browser stops at a file package: cancels the external open, the
    // viewer returns go (unless preserved), loading ends, lastErrorMessage
    // clears, folderLoadFailure says unsupportedPackage ("File packages are
    // not browsable folders.") and the browser is shown. Reports nothing.
    void rejectFilePackageFolder(const URL& url);
    // The current folder's parent; nothing for a Moment Watch or the root.
    QFuture<void> goToEnclosingFolder();
    // Tag-dependent watches re-evaluate; for a folder the volumes and the
    // favourites' availability are refreshed, then the folder is loaded again.
    QFuture<void> refreshCurrentDestination();
    // A missing favourite joins unavailableFavoritePaths and nothing loads;
    // any other leaves it and is loaded (the load refuses files and packages).
    QFuture<void> openFavorite(const FavoriteLocation& favorite);
    // The directory chooser (its access-restoration choice) starting in the
    // parent of the failed folder, else of the current one; a chosen folder
    // is loaded and, loaded, noted as recent.
    QFuture<void> chooseFolder();
    // From a refused package to its parent; nothing for another failure.
    QFuture<void> openPackageEnclosingFolder();
    // The unavailable-restoration folder again, once it is a folder.
    QFuture<void> retryUnavailableRestoration();
    // ---- The browser column's recoveries (app_state_browser_column.cpp)
    // "Restore Access…": chooseFolder's road (the chooser in the failed
    // folder's parent, a pick loaded); a cancelled chooser changes nothing.
    QFuture<void> restoreFolderAccess();
    // Select All: every filtered item selected as one unit, the first one
    // focused and the anchor; none selected while nothing is listed.
    void selectAllFilteredItems();
    // The launch's folder: `generation` is externalOpenGeneration when the
    // launch began. Unless an external open took over, currentFolder is
    // loaded (on, off, on). Loaded, superseded, taken over, or a refused
    // package on screen: done. A folder on a removable drive that is gone
    // (removableVolumeIsAbsent) is recorded and the favourites, then the
    // home folder, are tried in turn (on, on, off) while no external open
    // arrives: the first that loads becomes the fallback; one showing a
    // failure is passed over; a superseded one ends the walk. Any other
    // failure (deleted, unreadable) keeps no record: the home folder is
    // loaded (on, off, off) and then the folder's failure is the notice,
    // reported once and its text in lastErrorMessage. On every path
    // isInitialPresentationPending becomes false.
    QFuture<void> restoreCurrentFolderAtLaunch(std::int64_t generation);
    // While the browser shows the current folder: an unmount reloads it
    // when it is no longer a folder (so its failure shows); a mount brings
    // the unavailable-restoration folder back while the fallback is shown,
    // or else reloads a current folder whose failure is shown. A result that
    // comes after another load started is dropped. Other events: nothing.
    QFuture<void> handleVolumeChange(const DeviceEnvironmentEvent& event);
    // The libraryDestination setter's follow-up: a watch of another folder
    // than the destination's (standardized; none for a Moment Watch) stops.
    // The next folder load starts the new one.
    void syncBrowsedFolderWatch();

    // ---- Folder loading (app_state_folder_loading.cpp)

    // Shows a folder: the tag-match rows clear, the external open is
    // cancelled (externalOpenGeneration + 1), the viewer returns go (unless
    // preserved) with the return targets, the folder left saves its viewport
    // (a Moment Watch left keeps its selected Moment), the follow-up tasks
    // stop, loadGeneration grows, the loading flags rise and the last failure
    // and message clear. The location is probed ("FolderDriveAccess"; a
    // package is refused before any listing, reported nowhere: failed),
    // listed through the folder catalogue off the main thread
    // ("FolderEnumeration"), and externalItems matched against the listing
    // off it too; a newer load or a cancel after any of these waits gives
    // superseded and changes nothing more. A listing is published whole:
    // currentFolder, libraryDestination, "preferences.currentFolderPath",
    // the restoration record cleared (that folder, or any other unless
    // keepsUnavailableRestoration), folderSnapshot ("FolderFirstItems"), the
    // selection written once (the matches focused on the first requested,
    // else the restorable selection), the pending viewport restore, the
    // browser shown, the follow-ups started (first-observation dates,
    // enrichment, folder flags, transcript statuses), "LaunchFirstContent"
    // ended; loaded. A listing error is a FolderLoadFailure reported
    // (TVR-FIL-0002 for permissionDenied, else TVR-FIL-0001, file area) with
    // its text in lastErrorMessage: failed; with defersUnavailable an
    // unavailable folder ends quietly: unavailable. "FolderLoad" ends on
    // every way out. Main thread; the future finishes there.
    QFuture<FolderLoadOutcome> loadFolder(const URL& folder, FolderLoadOptions options = {},
                                          std::vector<URL> externalItems = {});
    // locationKind off the main thread; never fails.
    QFuture<LocationKind> classifyLocation(const URL& url);
    // The loading overlay's Cancel: while a load runs, loadGeneration grows,
    // the follow-up tasks stop and the loading flags fall; the load then ends
    // superseded at its next check. Nothing while no load runs.
    void cancelFolderLoad();
    // externalOpenGeneration grows by one and the running external open's
    // task is cancelled and forgotten.
    void cancelExternalOpen();
    // "Item Unavailable" (TVR-APP-0003, app area) reported and its text in lastErrorMessage.
    void reportItemUnavailable();
    // The browsed folder's watch and the pending live update stop, with
    // their timing and the deferred flag.
    void stopWatchingBrowsedFolder();

    // ---- Viewport memory per folder (app_state_browser_viewport.cpp)
    //
    // How the user left each of the last 32 folders stored (mode, focused
    // item, leading item, offset), keyed by the URL the caller passes, as
    // given. Storing moves a key to the end of viewportLRU; the oldest goes
    // past 32. Reads do not reorder. Not persisted.

    void storeBrowserViewport(BrowserViewportState state);
    // The current folder's mode and focus, keeping the leading item and
    // offset it has; nothing while the listing is empty.
    void saveBrowserViewport();
    // A host's settled visible range for the current folder.
    void recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset);
    // The folder's state; in another mode, the same without its offset.
    std::optional<BrowserViewportState> savedBrowserViewport(const URL& folder, BrowserMode mode) const;
    void preparePendingBrowserRestore(const URL& folder);
    // Always clears the pending restore; answers it for that folder and mode only.
    std::optional<BrowserViewportState> takePendingBrowserRestore(const URL& folder, BrowserMode mode);
    // The remembered focus when the listing still holds it; otherwise the
    // memory loses it (order untouched) and none.
    std::optional<URL> restorableSelection(const URL& folder, const FolderSnapshot& snapshot);
    // The folder's remembered focus goes (order untouched).
    void forgetSavedSelection(const URL& folder);
    // Every remembered folder at or below the canonical path goes (a
    // forgotten folder's presentation).
    void forgetFolderViewports(const std::string& canonicalPath);

    // ---- Patching the shown folder (app_state_folder_patching.cpp)
    //
    // Each ends without effect when the generation is no longer loadGeneration.

    // Metadata merged into the listed items of those ids, in place, with the
    // cached lists mapped and one revision bump (the images scope in another
    // order than similarity drops the filtered list). Absent ids, positions
    // outside the listing and an empty list change nothing; a repeated id
    // merges each time, the last kept in the cached lists.
    void applyEnrichedItems(const std::vector<FileItem>& items, std::int64_t generation);
    // The library store's first-observation dates of the files (standardized
    // paths) read off the main thread, then applyFirstObservedDates. Nothing
    // without a store or without files.
    void startFirstObservationLookup(const std::vector<FileItem>& items, std::int64_t generation);
    // Items whose standardized path has another date take it in place; any
    // change invalidates the browser items once.
    void applyFirstObservedDates(const std::map<std::string, SystemTime>& dates, std::int64_t generation);
    // The background enrichment of the listed items (a bulk run, see the
    // selection and enrichment section); nothing for an empty list.
    void startMetadataEnrichment(const std::vector<FileItem>& items, std::int64_t generation);

    // ---- Viewers: opening, closing and the way back (app_state_viewers.cpp)
    //
    // The window shows the browser or one viewer (viewerMode). A file gets
    // there from the browser (openBrowserItem, activation, stepping), by
    // navigating to it, or directly (openDirectViewer, a detached item).
    // Closing goes back to the browser and to the folder the user came from;
    // going back first walks viewerReturnStack, which links and sources push.

    // One file in its viewer without the browser, inside "DirectViewerOpen":
    // seconds become the video's or audio's pending seek (other kinds ignore
    // them), the item is built from the URL (size and date read off the main
    // thread and applied while the open is current), detachedViewerItem and
    // the mode follow. The selection, the stack and the return folders stay.
    void openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript);
    // The item becomes the selection and is shown: a video's open begins
    // first ("browser"); the stack empties unless returns are preserved; a
    // folder or none shows the browser, a file its viewer.
    void openBrowserItem(const std::optional<FileItem>& item);
    // Where a file opened by navigation returns to: the destination folder
    // when it differs (standardized) from the parent; none for a Moment
    // Watch, an equal folder, or while returns are preserved.
    std::optional<URL> returnFolderForOpening(const URL& parent) const;
    // The listed item of that file: same name, same resolved path; none without.
    std::optional<FileItem> snapshotItemMatching(const URL& file) const;
    // Back to the browser, restoring where the user came from (the search's
    // folder, else the open-return folder with its item), the viewers torn down.
    void closeViewer();
    // The newest return entry reopened in a task, else closeViewer.
    void goBackFromViewer();
    // A link from the shown document to another file: a return entry for the
    // document, then the target navigated to; shown, the fragment becomes an
    // anchor request; not shown, the entry goes again.
    QFuture<void> openLinkedFile(const URL& target, const URL& source, std::optional<std::string> fragment);
    // The provenance card's source at a time: the source's position is kept
    // on the stack when it plays in front; then the match opens. Each call is
    // kept in lastSourceMediaRequest and announced by sourceMediaRequested.
    QFuture<void> openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                             const std::string& sourcePath);
    const std::optional<SourceMediaRequest>& lastSourceMediaRequest() const { return m_lastSourceMediaRequest; }
    // A viewer is in front and the focused item is that file (links resolved).
    bool isViewerShowingPath(const std::string& path) const;
    // viewerMode's follow-up: outside the document and file viewers find
    // lets go of its document; a real close runs a deferred live update.
    void viewerModeDidChange(const ViewerMode& previous);
    // The return tasks; nothing cancels them.
    QFuture<void> reopenViewerReturnEntry(ViewerReturnEntry entry);
    QFuture<void> returnToSearchFolder(const URL& folder);
    QFuture<void> returnToOpenFolder(const URL& folder, std::optional<URL> item);
    // The return targets the search and the external open set.
    void setSearchReturnFolder(std::optional<URL> folder) { m_searchReturnFolder = std::move(folder); }
    void setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item = std::nullopt) {
        m_openReturnFolder = std::move(folder);
        m_systemOpenReturnItemURL = std::move(item);
    }
    // What the direct open reads of a file off the main thread (tests hold it).
    using FileFactsRead = std::function<std::pair<std::optional<std::int64_t>, std::optional<FileItem::Time>>(const URL&)>;
    void setFileFactsRead(FileFactsRead read) { m_fileFactsRead = std::move(read); }

    // ---- Viewer activation and stepping (app_state_viewers.cpp)

    void activateSelectedItem();
    void showPreviousViewerItem() { stepViewerItem(-1); }
    void showNextViewerItem() { stepViewerItem(1); }
    void stepViewerItem(int offset);
    void stepVisualItem(int offset);
    void stepItemOfKind(int offset, MediaKind kind);

    // ---- What the viewers use of later parts of the state: each records its
    // call (recordedCalls) until its part completes it.

    void requestLiveUpdate();
    // A result's file (app_state_search_navigation.cpp): missing shows "Item
    // Unavailable" and drops the viewers' pending seeks; a folder is browsed
    // without the search's navigation and way back; a file opens directly at
    // the stop's start, its tag rows decorated and the transcript panel
    // shown when the stop has a start and transcript text.
    QFuture<void> openSearchMatch(const SearchNavigationEntry& entry);

    // ---- The file manager, web pages and notices (app_state_finder_actions.cpp)


    // The one copy or move the status panel shows, with its phase; edited in
    // place, each edit one change of fileTransferPresentation.
    const std::optional<FileTransferPresentation>& fileTransferPresentation() const {
        return m_fileTransferPresentation.get().presentation();
    }
    bool isFileTransferInProgress() const;
    // The status panel's Cancel: the running transfer stops at its next check.
    void cancelFileTransfer();
    // The status panel's dismissal of an ended transfer.
    void dismissFileTransfer();

    // Copies or moves files dropped on a library folder into it through the
    // file actions. With the drag event recorder installed, first logs
    // "app-state operation=<op> urls=<count>", refusals included. Refuses
    // (false) an empty drop and a drop while a transfer runs; refusals answer
    // before the call returns. A cancelled transfer answers false quietly; a
    // failed one is reported ("Couldn’t Copy This Item", TVR-FIL-0004, in the
    // file area) and its text stored in moveErrorMessage. `done` may be empty.
    void transferDroppedItems(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& destination,
                              LibraryDropOperation operation, std::function<void(bool)> done = {});
    // What a failed drop reports: "Couldn’t Move These Items", "The dropped
    // files or folders could not be moved safely." and so on. Pure.
    static TovrinFailure droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount,
                                             TovrinDiagnosticContext context);

signals:
    // After each openSourceWithViewerReturn call starts.
    void sourceMediaRequested();
    // Each preference write and removal, right after it (tools and tests).
    void preferenceWritten(const QString& key);
    void preferenceRemoved(const QString& key);
    // Each call an operation whose work comes later records (recordedCalls).
    void callRecorded(const QString& operation, const QString& argument);
    // A tag navigation ended: applied tells whether it set the filter (a
    // superseded one sends nothing).
    void tagNavigationFinished(bool applied);
    // A refresh of the current folder's tags ended (applied, failed or stale).
    void folderTagsRefreshEnded();

private:
    // ---- Follow-ups of the setters (app_state_preferences.cpp)

    template <typename T>
    typename Property<T>::FollowUp followUp(void (AppState::*step)(const T& previous)) {
        return [this, step](const T& previous) { (this->*step)(previous); };
    }

    void browserModeDidSet(const BrowserMode& previous);
    void browserSortDidSet(const BrowserSort& previous);
    void sortReversedDidSet(const bool& previous);
    void visualSearchResultSortDidSet(const VisualSearchResultSort& previous);
    void visualSearchSortReversedDidSet(const bool& previous);
    void mediaFiltersDidSet(const std::set<MediaFilter>& previous);

    void writePreference(const char* key, const QVariant& value);
    void removePreference(const char* key);

    // ---- Follow-ups and steps of the browser's items (app_state_browser_items.cpp)

    void folderSnapshotDidSet(const FolderSnapshot& previous);
    // After every store: with a tag filter or the tags sort, the sorted list starts over.
    void folderTagsDidChange();
    // Another tag filter: the sorted list starts over and the selection is reconciled.
    void storeBrowserTagFilter();
    // The tags' badge patches in one quiet change of the snapshot, the caches patched in place.
    void applyTagBadgePatches(TagsState::Links::BadgePatches patches);
    // After every store: a focus outside the selection replaces it, no focus
    // empties it (both only while no operation writes the selection whole);
    // the saved viewport follows in every case.
    void selectedItemIDDidChange(const std::optional<URL>& previous);
    void searchTextDidSet(const std::string& previous);
    void searchScopeDidSet(const SearchScope& previous);
    void visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous);
    // The folder search text: in the all scope a valid query's bare terms
    // widened to name or path; trimmed.
    std::string folderSearchText() const;
    const std::vector<FileItem>& storeFilteredItems(std::vector<FileItem> items);
    // The items whose kind the media filters admit, in their order.
    std::vector<FileItem> mediaFilteredItems(const std::vector<FileItem>& items) const;
    // The large-folder path of filteredItems: a published result of the key,
    // else the request and the interim list.
    std::vector<FileItem> requestBackgroundFolderSearch(const std::vector<FileItem>& sorted,
                                                        const CanonicalSearchQuery& query, const std::string& text);
    // What the background search prepares: the sorted list's names (and
    // paths), made once per sorted list and shared with its task.
    BackgroundFolderSearch::SnapshotProvider folderSearchTexts(bool includesPaths);
    void backgroundFolderSearchDidPublish(const BackgroundFolderSearch::Result& result);
    std::vector<FileItem> visualResultItems();
    bool passesTagFilter(const FileItem& item) const;
    // The items in browser order, keys made once per item.
    std::vector<FileItem> orderedItems(const std::vector<const FileItem*>& items, BrowserSort sort,
                                       bool reversed) const;
    MonotonicInstant monotonicNow() const {
        return m_monotonicClock ? m_monotonicClock() : std::chrono::steady_clock::now();
    }

    // ---- Construction (app_state_construction.cpp)

    void buildSearchAndEmbeddings(const Inputs& inputs);
    void installCallbacks();
    // What the Moment Watches ask of the browser and the viewers.
    MomentWatchesState::Links watchesLinks();
    std::function<std::shared_ptr<TranscriptStore>()> transcriptStoreProvider() const;
    // What the services' callbacks do while the state lives.
    void transcriptStatusDidChange(const std::string& path, const TranscriptStatus& status);
    void folderIntelligenceDidChange();
    // The searched folder: the current folder with its links resolved.
    std::string searchFolderPath() const;

    // ---- Search routing (app_state_search_routing.cpp)

    // The installed calls, else the state's controllers.
    SearchControllerCalls& searchCalls();
    // The text or scope change's route: true when the unified or the
    // transcript search took it, false when the folder or images branch did.
    bool routeSearch();
    void startTranscriptSearch(bool refresh);
    void startVisualTextSearch();
    bool isTagOnlySearch() const { return isTagOnlyQueryText(m_searchText.get()); }
    void recordCall(const char* operation, std::string argument);
    std::set<VisualEmbeddingCandidateKind> visualCandidateKinds() const;

    // ---- Drops and reveals (app_state.cpp)

    bool acceptsTransferReport(const Uuid& id) const;
    void reportTransferFailure(LibraryDropOperation operation, std::size_t itemCount, TovrinDiagnosticContext context);

    // The id, or nothing, becomes the whole selection, focus and anchor,
    // without the per-change selection follow-ups.
    void selectOnly(const std::optional<URL>& id);

    // ---- Navigation (app_state_navigation.cpp)

    // The file branch of navigateToLocation: the folder to return to is
    // computed, the file's folder loaded and, loaded, the listed file opened
    // in its viewer (openBrowserItem) with that folder as openReturnFolder
    // while a viewer shows; the file is noted as recent.
    QFuture<void> navigateToFile(const URL& file);

    // ---- Viewers (app_state_viewers.cpp)

    // The step of stepVisualItem and stepItemOfKind among the filtered
    // items the predicate admits.
    void stepAmong(int offset, const std::function<bool(MediaKind)>& isCandidate);
    // The launch restoration's steps after its first load.
    struct LaunchRestoration;
    QFuture<void> continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome);
    QFuture<void> restoreAtHome(std::shared_ptr<LaunchRestoration> run);
    // Tries the fallback candidates from `index`; the future ends with the walk.
    QFuture<void> walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index);

    // ---- Folder loading (app_state_folder_loading.cpp)

    // classifyLocation inside the "FolderDriveAccess" interval.
    QFuture<LocationKind> classifyFolderLocation(const URL& url);
    // The catalogue's listing off the main thread, inside "FolderEnumeration";
    // its error passes through.
    QFuture<FolderSnapshot> enumerateFolder(const URL& folder);
    // Steps of a listing that still owns the browser, without a wait: the
    // folder shown and recorded, the listing published, the selection (the
    // matches, else the restorable one), the follow-ups started.
    FolderLoadOutcome publishFolderListing(const URL& folder, FolderLoadOptions options, FolderSnapshot snapshot,
                                           std::optional<ExternalItemMatches> matches);
    FolderLoadOutcome failFolderLoad(const URL& folder, FolderLoadOptions options, const std::exception_ptr& error);
    // Reports the failure (file area) and answers the text the user reads.
    static std::string reportFolderLoadFailure(const FolderLoadFailure& failure, const TovrinDiagnosticContext& context);
    // Runs the event loop until the transcript status passes of the loads
    // have finished (at most 10 s): the coordinator ends them on the main
    // thread, and one still running when the coordinator goes after the
    // state would continue on a destroyed object. Called by the destructor.
    void settleFolderStatusReconciliations();
    // The load after its listing: the external items matched, then published.
    QFuture<FolderLoadOutcome> continueFolderLoad(const URL& folder, FolderLoadOptions options,
                                                  std::vector<URL> externalItems, std::int64_t generation,
                                                  FolderSnapshot listing);
    // The listed items the external open asked for, matched off the main
    // thread; none when the load was overtaken meanwhile.
    QFuture<std::optional<ExternalItemMatches>> matchExternalItems(std::vector<FileItem> items,
                                                                   std::vector<URL> requested,
                                                                   std::int64_t generation);
    // The live watch of the loaded folder; comes with the live updates
    // (until then no watch starts).
    void watchBrowsedFolder(const URL& folder);
    // The set, focus and anchor assigned once, without the per-change follow-ups.
    void applyBrowserSelection(std::set<URL> ids, std::optional<URL> focus);
    // The selection's set, anchor and focus narrowed to these items (a
    // vanished focus passes to the first kept item in their order).
    void keepSelectionWithin(const std::vector<FileItem>& items);

    // ---- The file manager (app_state_finder_actions.cpp)


    // Signed counters wrap instead of overflowing.
    static std::int64_t wrappingIncrement(std::int64_t value) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1U);
    }

    // ---- Work the state runs off the main thread, made before what uses it
    // and released after it.

    TaskLauncher m_tagWork{2};        // the tag controller and tag navigation
    TaskLauncher m_tagSearchWork{2};  // tag queries of the transcript searches
    TaskLauncher m_outputWork{2};     // the output destinations' folder checks
    TaskLauncher m_exportWork{3};     // clip exports, with a thread beside a hung one
    TaskLauncher m_locationWork{2};   // location probes, listings, volume and library reads

    // The areas, bottom first, released top first (each before the work above).
    FileNameCollator m_nameCollator;  // the one order of names, in the locale at construction
    std::unique_ptr<StatePreferences> m_preferences;
    std::unique_ptr<WindowState> m_windowArea;
    std::unique_ptr<LocationsState> m_locationsArea;
    std::unique_ptr<MergeState> m_mergeArea;
    std::unique_ptr<MomentWatchesState> m_watchesArea;
    // The tags' and Moments' area, released after the members whose teardown may still read it.
    std::unique_ptr<TagsState> m_tagsArea;
    TagsState::Links tagsLinks();

    // Software updates
    std::shared_ptr<UpdateService> m_updates;

    // Where the removable-media folders lie (the launch restoration).
    URL m_removableMediaRoot{"/"};


    // Folder listing and tags
    Property<FolderSnapshot> m_folderSnapshot{*this, AppStateProperty::folderSnapshot, FolderSnapshot::empty(),
                                           followUp(&AppState::folderSnapshotDidSet)};

    // Browser selection and presentation
    Property<std::optional<URL>> m_selectedItemID{*this, AppStateProperty::selectedItemID, std::nullopt,
                                                 followUp(&AppState::selectedItemIDDidChange)};
    Property<std::set<URL>> m_selectedItemIDs{*this, AppStateProperty::selectedItemIDs};
    std::optional<URL> m_browserSelectionAnchorID;
    bool m_isApplyingBrowserSelectionState{false};
    Property<BrowserMode> m_browserMode{
        *this, AppStateProperty::browserMode, BrowserMode::table, followUp(&AppState::browserModeDidSet)};
    Property<std::uint64_t> m_browserItemsRevision{*this, AppStateProperty::browserItemsRevision, 0};
    Property<BrowserSort> m_browserSort{
        *this, AppStateProperty::browserSort, BrowserSort::name, followUp(&AppState::browserSortDidSet)};
    Property<bool> m_sortReversed{
        *this, AppStateProperty::sortReversed, false, followUp(&AppState::sortReversedDidSet)};
    Property<VisualSearchResultSort> m_visualSearchResultSort{
        *this, AppStateProperty::visualSearchResultSort, VisualSearchResultSort::similarity,
        followUp(&AppState::visualSearchResultSortDidSet)};
    Property<bool> m_visualSearchSortReversed{
        *this, AppStateProperty::visualSearchSortReversed, false, followUp(&AppState::visualSearchSortReversedDidSet)};
    Property<std::set<MediaFilter>> m_mediaFilters{
        *this, AppStateProperty::mediaFilters, {}, followUp(&AppState::mediaFiltersDidSet)};
    Property<ViewerMode> m_viewerMode{*this, AppStateProperty::viewerMode, ViewerMode::browser,
                                      followUp(&AppState::viewerModeDidChange)};
    Property<std::int64_t> m_browserReturnToken{*this, AppStateProperty::browserReturnToken, 0};

    // Search, tag matches and search selection
    Property<std::string> m_searchText{*this, AppStateProperty::searchText, {}, followUp(&AppState::searchTextDidSet)};
    Property<SearchScope> m_searchScope{*this, AppStateProperty::searchScope, SearchScope::all,
                                       followUp(&AppState::searchScopeDidSet)};
    Property<std::int64_t> m_browserSearchFocusRequest{*this, AppStateProperty::browserSearchFocusRequest, 0};
    Property<std::int64_t> m_acknowledgedBrowserSearchFocusRequest{
        *this, AppStateProperty::acknowledgedBrowserSearchFocusRequest, 0};
    Property<std::optional<SearchNavigationContext>> m_searchNavigation{*this, AppStateProperty::searchNavigation};
    Property<std::optional<std::string>> m_tagMatchTranscriptPath{*this, AppStateProperty::tagMatchTranscriptPath};
    Property<std::vector<UserTagTranscriptDecoration>> m_tagMatchTranscriptRows{
        *this, AppStateProperty::tagMatchTranscriptRows};
    Property<std::optional<std::string>> m_selectedSearchMatchID{*this, AppStateProperty::selectedSearchMatchID};
    Property<std::set<std::string>> m_selectedSearchMatchIDs{*this, AppStateProperty::selectedSearchMatchIDs};
    std::optional<std::string> m_searchSelectionAnchorID;
    std::optional<URL> m_searchReturnFolder;
    std::optional<URL> m_openReturnFolder;
    std::optional<URL> m_systemOpenReturnItemURL;

    // Launch and the intelligence lifecycle
    bool m_hasStartedLaunch{false};
    bool m_isInitialPresentationPending{true};
    std::vector<URL> m_pendingInitialOpenURLs;
    bool m_isInitialForgetRunning{false};  // the launch's data removal is under way
    // Here, so the lifecycle goes when the state's own intelligence members did.
    std::unique_ptr<IntelligenceState> m_intelligenceArea;
    IntelligenceState::Links intelligenceLinks();
    QFuture<void> runLaunch(std::vector<URL> urls);
    QFuture<void> runLaunchModeSteps();

    // Folder loading and pending confirmations
    Property<bool> m_isLoadingFolder{*this, AppStateProperty::isLoadingFolder, false};
    Property<std::optional<URL>> m_pendingFolderURL{*this, AppStateProperty::pendingFolderURL};
    Property<bool> m_isEnrichingMetadata{*this, AppStateProperty::isEnrichingMetadata, false};
    Property<bool> m_isDeletingItem{*this, AppStateProperty::isDeletingItem, false};
    Property<std::optional<PendingTrashRequest>> m_pendingTrashRequest{*this, AppStateProperty::pendingTrashRequest};
    Property<std::optional<PendingBatchTrashRequest>> m_pendingBatchTrashRequest{
        *this, AppStateProperty::pendingBatchTrashRequest};
    Property<std::optional<PendingFolderTrashHandoff>> m_pendingFolderTrashHandoff{
        *this, AppStateProperty::pendingFolderTrashHandoff};
    std::set<URL> m_prioritizedEnrichmentIDs;

    // Tag controller
    std::unique_ptr<UserTagController> m_userTags;

    // Rename, move, transfer and messages
    Property<bool> m_isMediaRenamePresented{*this, AppStateProperty::isMediaRenamePresented, false};
    Property<std::optional<FileItem>> m_renamingMediaItem{*this, AppStateProperty::renamingMediaItem};
    Property<std::string> m_mediaRenameDraft{*this, AppStateProperty::mediaRenameDraft};
    Property<std::optional<PendingMediaRenameCollision>> m_pendingMediaRenameCollision{
        *this, AppStateProperty::pendingMediaRenameCollision};
    Property<std::optional<std::string>> m_renameErrorMessage{*this, AppStateProperty::renameErrorMessage};
    Property<std::optional<std::string>> m_moveErrorMessage{*this, AppStateProperty::moveErrorMessage};
    Property<std::optional<std::string>> m_browserDropFeedback{*this, AppStateProperty::browserDropFeedback};
    Property<std::optional<PendingMediaMoveCollision>> m_pendingMediaMoveCollision{
        *this, AppStateProperty::pendingMediaMoveCollision};
    // The presentation (observed) and its cancellation token (plain) in one.
    Property<FileTransferStatus> m_fileTransferPresentation{*this, AppStateProperty::fileTransferPresentation};

    // Job notifications, Live Text, restoration and recents
    std::unique_ptr<JobCompletionNotifier> m_jobNotifications;
    Property<std::optional<FolderLoadFailure>> m_folderLoadFailure{*this, AppStateProperty::folderLoadFailure};

    // The viewers' area.
    std::unique_ptr<ViewersState> m_viewersArea;
    ViewersState::Links viewersLinks();

    // Services and unified search
    std::unique_ptr<ThumbnailService> m_thumbnailService{std::make_unique<ThumbnailService>()};
    std::shared_ptr<TranscriptionCoordinator> m_transcription;
    std::unique_ptr<TranscriptSearchController> m_tagSearch;
    Property<bool> m_unifiedFilesLoading{*this, AppStateProperty::unifiedFilesLoading, false};
    Property<std::vector<SearchResultFile>> m_unifiedFileResults{*this, AppStateProperty::unifiedFileResults};
    Property<bool> m_visualDropImagesOnly{*this, AppStateProperty::visualDropImagesOnly, false};
    Property<std::optional<std::string>> m_unifiedTagStatus{*this, AppStateProperty::unifiedTagStatus};
    Property<std::optional<SearchMatchType>> m_unifiedSearchFilter{*this, AppStateProperty::unifiedSearchFilter};
    Property<std::set<SearchMatchType>> m_collapsedUnifiedSearchGroups{
        *this, AppStateProperty::collapsedUnifiedSearchGroups};
    TaskHandle m_unifiedTagTask;
    std::int64_t m_unifiedTagGeneration{0};
    std::unique_ptr<TranscriptSearchController> m_transcriptSearch;
    std::shared_ptr<DurableTranscriptEmbeddingService> m_transcriptEmbeddings;
    std::shared_ptr<ImageEmbeddingService> m_imageEmbeddings;
    std::shared_ptr<VisualSearchController> m_visualSearch;
    Property<std::set<std::string>> m_visualSearchEnabledDirectories{
        *this, AppStateProperty::visualSearchEnabledDirectories, {},
        followUp(&AppState::visualSearchEnabledDirectoriesDidSet)};
    Property<std::optional<URL>> m_pendingVisualSearchEnableDirectory{
        *this, AppStateProperty::pendingVisualSearchEnableDirectory};
    Property<std::optional<PendingVisualSearchRequest>> m_pendingVisualSearchRequest{
        *this, AppStateProperty::pendingVisualSearchRequest};
    std::unique_ptr<SearchIndexMaintenanceService> m_searchIndexMaintenance;
    std::shared_ptr<MomentWatchController> m_momentWatches;
    std::unique_ptr<MatchFrameThumbnailService> m_matchThumbnails;
    std::unique_ptr<TimelineThumbnailService> m_timelineThumbnails{std::make_unique<TimelineThumbnailService>()};
    std::shared_ptr<DiagnosticJournal> m_diagnosticJournal;
    std::unique_ptr<OutputDestinationService> m_outputDestinations;
    std::shared_ptr<BackgroundActivityCenter> m_backgroundActivities;
    std::unique_ptr<ClipExportService> m_clipExports;

    // File services and inspection
    std::shared_ptr<FileCataloging> m_fileCatalogService;
    std::shared_ptr<FileActioning> m_fileActionService;
    std::shared_ptr<FileAccessCoordinator> m_fileAccess;
    Property<std::map<std::string, FileTypeFacts>> m_inspectedTypeFactsByPath{
        *this, AppStateProperty::inspectedTypeFactsByPath};
    TaskHandle m_viewerAccessTask;
    std::uint64_t m_viewerAccessGeneration{0};
    TaskHandle m_selectedTypeInspectionTask;
    std::shared_ptr<FinderActioning> m_finderActionService;
    std::shared_ptr<DirectoryChoosing> m_directoryChooser;

    // Library and background intelligence
    std::shared_ptr<LibraryStore> m_libraryStore;
    std::shared_ptr<DeviceEnvironmentMonitoring> m_deviceEnvironmentMonitor;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_intelligenceScheduler;
    std::shared_ptr<IntelligenceOwnershipLease> m_intelligenceOwnershipLease;
    std::shared_ptr<MediaCompanioning> m_mediaCompanion;
    TaskHandle m_enrichmentTask;
    TaskHandle m_firstObservationTask;

    // Browser caches and viewport
    std::int64_t m_loadGeneration{0};
    // The transcript status passes loads started that have not finished
    // (kept only so the state's end can let them finish).
    std::vector<QFuture<bool>> m_folderStatusReconciliations;
    std::map<URL, BrowserViewportState> m_viewportByFolder;
    std::vector<URL> m_viewportLRU;
    std::int64_t m_viewportCacheLimit{kViewportCacheLimit};
    std::optional<BrowserViewportState> m_pendingBrowserRestore;
    TaskHandle m_externalOpenContextTask;
    std::int64_t m_externalOpenGeneration{0};
    std::optional<std::vector<FileItem>> m_cachedSortedItems;
    std::optional<std::vector<FileItem>> m_cachedFilteredItems;
    FolderSearchMeasurement m_folderSearchMeasurement;
    FolderSearchIndex m_folderSearchIndex;
    std::unique_ptr<BackgroundFolderSearch> m_backgroundFolderSearch{std::make_unique<BackgroundFolderSearch>()};
    std::uint64_t m_sortedItemsGeneration{0};
    std::optional<SortedSearchDocuments> m_cachedSortedSearchDocuments;
    // Hashed: rebuilt for every listing, a sorted map of paths costs twice the time.
    std::unordered_map<URL, std::int64_t> m_itemIndexByID;
    std::unordered_map<std::string, std::int64_t> m_itemIndexByCanonicalPath;
    bool m_isPatchingSnapshot{false};
    // The sorted list's names and paths as the background search reads them.
    struct SortedSearchTexts {
        std::shared_ptr<const std::vector<std::string>> names;
        std::shared_ptr<const std::vector<std::string>> paths;  // null until a query needs them
    };
    std::optional<SortedSearchTexts> m_sortedSearchTexts;
    Signposter m_browserSignposter{"com.tovrin.mac", "BrowserPerformance"};
    std::function<MonotonicInstant()> m_monotonicClock;

    // Live updates
    std::shared_ptr<AssetChangeSource> m_browsedFolderChangeSource;
    std::optional<BrowsedFolderWatch> m_browsedFolderWatch;
    LiveUpdateTiming m_liveUpdateTiming;
    std::optional<std::chrono::nanoseconds> m_liveUpdateRequestedAt;
    std::optional<std::chrono::nanoseconds> m_liveUpdateBurstStartedAt;
    std::optional<std::chrono::nanoseconds> m_lastLiveUpdateAt;
    std::shared_ptr<std::stop_source> m_liveUpdateLoop;  // the running scheduling loop; stopping it cancels it
    bool m_hasDeferredLiveUpdate{false};

    // Environment
    std::shared_ptr<QSettings> m_defaults;
    AppRuntimeMode m_runtimeMode{AppRuntimeMode::production};
    std::unique_ptr<DocumentFindSession> m_documentFind{std::make_unique<DocumentFindSession>()};

    std::int64_t m_backgroundFolderSearchThreshold{kBackgroundFolderSearchThreshold};

    // Beyond the table: the hand-offs that stand in for views still to come
    // and the choices construction made.
    InitialFolderRule m_initialFolderRule = InitialFolderRule::home;
    double m_systemFontSize = 13;
    // What the last load that deferred an unavailable folder kept quiet; the
    // launch restoration shows it when it gives the folder up.
    struct QuietFolderLoadFailure {
        FolderLoadFailure failure;
        TovrinDiagnosticContext context;
    };
    std::optional<QuietFolderLoadFailure> m_quietFolderLoadFailure;
    std::optional<SourceMediaRequest> m_lastSourceMediaRequest;
    FileFactsRead m_fileFactsRead;
    std::uint64_t m_directOpenGeneration{0};

    // Search routing
    std::shared_ptr<SearchControllerCalls> m_searchCalls;  // none: the state's own controllers
    std::vector<RecordedCall> m_recordedCalls;

    // ---- The items a transcription or an action takes (app_state_browser_selection.cpp)
public:
    // selectedItems when any, else the focused item alone, else nothing.
    std::vector<FileItem> selectedOrFocusedItems();
    // Those of selectedOrFocusedItems that are video or audio files, in order.
    std::vector<FileItem> selectedTranscribableItems();

    // ---- Browser selection, enclosing folders and metadata enrichment
    //      (app_state_browser_selection.cpp, app_state_metadata_enrichment.cpp)
public:
    // The modifiers of a click (the areas' value).
    using SelectionModifiers = tovrin::SelectionModifiers;

    // Loads the folder unless a Moment Watch is shown or it is the current
    // folder (standardized paths); the outcome is not used.
    QFuture<void> openFolder(const URL& url);
    // A click: Ctrl toggles (with Shift too), Shift extends, else plain;
    // the sticky reducer's result restricted to ordered, written as one unit.
    void updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                SelectionModifiers modifiers);
    // A native view's selection, restricted to the filtered items; the focus
    // is the focused item when visible, else the first selected id in the
    // filtered order; the anchor follows the focus.
    void applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused);
    // An arrow-key move: a multi-selection stays (restricted to the visible
    // items), else the item alone; focus and anchor on it. Nothing for an
    // item that is not visible.
    void focusBrowserItem(const FileItem& item);

    // The bulk run's constants.
    static constexpr std::size_t kSmallListingLimit = 96;
    static constexpr std::chrono::milliseconds kLargeListingDelay{350};
    static constexpr std::size_t kEnrichmentsInFlight = 4;
    static constexpr std::size_t kSmallListingBatch = 24;
    static constexpr std::chrono::milliseconds kSmallListingFlushInterval{250};
    static constexpr std::size_t kLargeListingMinimumBatch = 96;
    static constexpr std::size_t kLargeListingBatchDivisor = 12;
    // The batch size of a bulk run over count items.
    static std::size_t enrichmentBatchSize(std::size_t count);
    // The UI-testing metadata delay: the environment's
    // "TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS" (finite, not negative)
    // in the uiTesting mode, none otherwise.
    static std::optional<double> uiTestSlowFolderMetadataSeconds(AppRuntimeMode mode,
                                                                 const std::optional<std::string>& environmentValue);

    // The first limit selected files (display order) that are neither
    // enriched nor being prioritised, enriched at once ahead of the bulk run
    // and applied together under the current generation.
    void prioritizeSelectedEnrichment(std::size_t limit);
    // The finish of a bulk run for the shown listing: leaves the enriching
    // mode, re-sorts under modifiedDate or fileSize, and returns the listing;
    // none (and no change) for another generation.
    std::optional<FolderSnapshot> finishMetadataEnrichment(std::int64_t generation);
    // Whether the last finish re-sorted (tools).
    bool lastEnrichmentFinishResorted() const { return m_lastEnrichmentFinishResorted; }
    // Catalogue calls of any run handed out, and bulk runs started, that
    // have not reached the main thread again yet (tools wait on it).
    std::size_t enrichmentWorkOutstanding() const { return m_enrichmentWorkOutstanding; }

Q_SIGNALS:
    // Each batch a bulk run hands to applyEnrichedItems (applied: its
    // generation was the shown listing's), and each finish of a bulk run
    // for the shown listing; for tools and tests.
    void enrichmentBatchFlushed(qsizetype size, qint64 generation, bool applied);
    void enrichmentFinished(qint64 generation, bool resorted);
    // Each catalogue call a run hands out, in hand-out order.
    void enrichmentCallHandedOut(const QString& id);

private:
    friend class BulkEnrichmentRun;
    friend class SelectionEnrichmentRun;
    friend struct EnrichmentRuns;
    void writeBrowserSelection(std::set<URL> ids, std::optional<URL> focus, std::optional<URL> anchor);

    std::function<std::chrono::nanoseconds()> m_continuousClock;
    std::shared_ptr<ContinuousDelayTimer> m_delayTimer;
    std::optional<double> m_uiTestSlowFolderMetadataSeconds;
    // The children's threads, shared with the runs so a run may outlive the state.
    std::shared_ptr<TaskLauncher> m_bulkEnrichmentWork;
    std::shared_ptr<TaskLauncher> m_selectionEnrichmentWork;
    // The runs under way, kept by the state: a run still waiting on its
    // children when the state goes is dropped with it.
    std::vector<std::shared_ptr<void>> m_enrichmentRuns;
    bool m_lastEnrichmentFinishResorted = false;
    std::size_t m_enrichmentWorkOutstanding = 0;

    // ---- Live updates of the browsed folder (app_state_live_updates.cpp)
public:
    // When the next pass may start: the later of the minimum interval after
    // the last pass (now when there was none) and the earlier of the quiet
    // deadline and the burst deadline (the burst starts at requested when
    // absent). Pure; instants of the continuous clock.
    static std::chrono::nanoseconds liveUpdateDeadline(const LiveUpdateTiming& timing, std::chrono::nanoseconds requested,
                                                       std::optional<std::chrono::nanoseconds> burstStartedAt,
                                                       std::optional<std::chrono::nanoseconds> lastPassAt,
                                                       std::chrono::nanoseconds now);
    // After items left the listing: the shown item now at index (the last
    // one past the end; the first when the removed item was not shown)
    // becomes selectedItemID through its setter; an empty list clears it.
    void selectItemAfterRemoval(std::size_t index, bool notShown);
    // The identity after a merge: the new id of a renamed item, else itself.
    static URL liveUpdatedItemID(const URL& id, const LiveFolderMerge::Result& result);
    // One live pass over the watched folder: a fresh listing merged into the
    // shown one (the focused item protected while a viewer is open), or a
    // reload when the last load failed or the folder vanished.
    QFuture<void> performLiveUpdate();
    // The merged listing stored, the selection carried over renames and
    // removals and written once.
    void applyLiveFolderMerge(const LiveFolderMerge::Result& result);
    // A failed live listing: nothing while something exists at the folder;
    // else a reload in the browser, or a pass owed for the return to it.
    QFuture<void> handleLiveListingFailure(const URL& folder);
    // The changed items completed in the background, 4 at a time, patched in
    // batches of 24, after the previous live enrichment has finished.
    void startLiveEnrichment(std::vector<FileItem> items, std::int64_t generation);
    // The scheduling loop is inside a pass (tools wait on it).
    bool isRunningLivePass() const { return m_isRunningLivePass; }

Q_SIGNALS:
    // Each live pass that stored a merge, and each patch of a live
    // enrichment; for tools and tests.
    void liveFolderMergeApplied(const tovrin::LiveFolderMerge::Result& result);
    void liveEnrichmentPatched(qsizetype size, qint64 generation);

private:
    friend class LiveEnrichmentRun;
    // The 0.25 s a pass waits for a running load before asking again.
    static constexpr std::chrono::milliseconds kLiveUpdateLoadingRetry{250};
    static constexpr std::size_t kLiveEnrichmentBatch = 24;
    void runLiveUpdates(std::shared_ptr<std::stop_source> loop);
    bool isCurrentLiveWatch(std::uint64_t watch) const;
    // The current watch's stream ended or failed: the watch is forgotten.
    void liveWatchEnded(const std::string& reason);
    std::uint64_t m_liveWatchGeneration = 0;
    bool m_isRunningLivePass = false;
    TaskLauncher m_liveWatchWork{2};  // the change stream's blocking reads; a stopped watch's may still end
    // The newest live enrichment; the next one waits for it.
    std::weak_ptr<LiveEnrichmentRun> m_lastLiveEnrichment;

    // ---- Rename and move of media with their transcripts, and the end of a
    //      dropped transfer (app_state_rename.cpp, app_state_move.cpp,
    //      app_state_transfer.cpp)
    //
    // The media file and its ".transcript.json" sidecar change together
    // through the companion service (one journalled mutation, undone on
    // failure); then the Moment Watches, the transcript index, the listing,
    // the selection and the viewer follow without waiting for a live pass.
    // Both hold the coordinator's companion-mutation barrier for their
    // folders while the files change, so a transcript deletion of the same
    // folder cannot run in between; it is released on every way out.
    // Refusals set the error text only; failures are reported first.
public:
    static constexpr const char* kCurrentFolderMoveMessage = "The destination is the current folder.";
    static constexpr const char* kCompanionCleanupSettlingMessage =
        "Transcript cleanup is still settling in this folder. Try again when it finishes.";
    // The delay before the rename sheet or the move chooser comes back after
    // a collision alert, so the alert has gone first.
    static constexpr std::chrono::milliseconds kCollisionReturnDelay{100};

    // At a folder destination, with a focused item that is not a folder.
    bool canRenameSelectedItem() const;
    // The rename command: beginMediaRename with the focused item under the same conditions.
    void renameSelectedItem();
    void beginRenameSelectedItem() { renameSelectedItem(); }
    // The sheet for a file (a folder is ignored): the item, its file name as the draft, shown.
    void beginMediaRename(const FileItem& item);
    // The sheet's confirm: closed and cleared, then renameMediaItem with the
    // draft as it was. Nothing without an item.
    QFuture<void> confirmMediaRename();
    QFuture<void> commitMediaRename() { return confirmMediaRename(); }
    // Renames the file and its sidecar (a name without an extension keeps
    // the file's). False for a folder, an unusable or unchanged name (quiet),
    // the barrier refused (kCompanionCleanupSettlingMessage), a taken name
    // (pendingMediaRenameCollision when a free one is found) and a failure
    // ("Couldn’t Rename This Item", TVR-FIL-0003 or TVR-FIL-0006, reported,
    // its text in renameErrorMessage). On success the tag-dependent watches
    // refresh, the transcript is relinked, the listing follows
    // (applyRenamedItem) and a viewer showing the file stays on it.
    QFuture<bool> renameMediaItem(const FileItem& item, const std::string& name);
    QFuture<bool> renameMedia(const FileItem& item, const std::string& name) { return renameMediaItem(item, name); }
    // The listed entry of the old item: replaced in place under the new name
    // (the metadata kept, availability unknown, the facts of the old name
    // dropped) and focused; a new name of another kind reloads the folder
    // and then focuses the new name. Nothing when the entry is not listed.
    QFuture<void> applyRenamedItem(const FileItem& oldItem, const MediaCompanionResult& result);
    // The collision alert's buttons: the suggested name through the whole
    // rename again; or, after kCollisionReturnDelay, the sheet again with
    // the name exactly as typed (while that item is still the one renamed).
    QFuture<void> renameUsingSuggestedName();
    QFuture<void> renameMediaWithSuggestedName() { return renameUsingSuggestedName(); }
    void editRenameAfterCollision();
    void editCollidingMediaRename() { editRenameAfterCollision(); }
    // What a failed rename or move reports, by the error it ended with
    // (a MediaCompanionError or anything else). Pure but for the correlation id.
    static TovrinFailure renameFailure(const std::exception_ptr& error);
    static TovrinFailure renameSuggestionFailure();
    static TovrinFailure moveFailure(const std::exception_ptr& error, bool batch);
    static TovrinFailure moveSuggestionFailure();

    // The destination chooser for the items (none, or any folder among them:
    // nothing), then moveItems in a task of its own; the future ends with it.
    QFuture<void> chooseDestinationAndMove(const std::vector<FileItem>& items);
    QFuture<void> moveItemsToChosenFolder(const std::vector<FileItem>& items) { return chooseDestinationAndMove(items); }
    // The context menu's move: the whole selection when the item is in it
    // (and it holds no folder), else the item alone; only in the browser at
    // a folder destination.
    QFuture<void> moveClickedItem(const FileItem& item);
    // One item: moveMediaItem under its own name; more: moveMediaItems.
    QFuture<bool> moveItems(const std::vector<FileItem>& items, const URL& destination);
    // Moves the file and its sidecar into the folder (as name, else its own).
    // False for a folder (quiet), the item's own folder or an unusable name
    // (kCurrentFolderMoveMessage), the barrier refused
    // (kCompanionCleanupSettlingMessage), a taken name
    // (pendingMediaMoveCollision when a free one is found) and a failure
    // ("Couldn’t Move This Item", TVR-FIL-0004 or TVR-FIL-0006). On success
    // the watches refresh, the transcript is relinked and the item leaves
    // the listing (removeMovedItem).
    QFuture<bool> moveMediaItem(const FileItem& item, const URL& destination,
                                const std::optional<std::string>& name = std::nullopt);
    // All or nothing: every plan made first (one in the destination refuses
    // the batch), then one journalled mutation; any failure ("Couldn’t Move
    // These Items") moves nothing and offers no suggestion.
    QFuture<bool> moveMediaItems(const std::vector<FileItem>& items, const URL& destination);
    // The listing after a single move: the entry gone, the focus passed to
    // the first remaining selected item (filtered order), else by
    // selectItemAfterRemoval; the viewer back to the browser.
    void removeMovedItem(const URL& url);
    // After a batch: the entries gone, the focus to the first remaining
    // selected item (filtered order) or none; the viewer back to the browser.
    void removeMovedItems(const std::vector<FileItem>& items);
    // The move collision alert's buttons: the whole single move again under
    // the suggested name; or, after kCollisionReturnDelay, the chooser again
    // for the item alone (in the browser at a folder destination).
    QFuture<void> moveUsingSuggestedName();
    QFuture<void> chooseAnotherFolderAfterCollision();
    QFuture<void> chooseAnotherMoveDestination() { return chooseAnotherFolderAfterCollision(); }

    // The URL names the current folder (both standardized, links resolved).
    bool isCurrentFolder(const URL& url) const;
    // After a completed drop, in the browser: the parent of a dropped URL or
    // the destination is the current folder (links resolved). Pure but for
    // the disk's links.
    bool dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const;

private:
    // The follow-up of a completed drop: the watches after a move, the
    // folder reloaded when the drop touched it; ends when both have.
    QFuture<void> settleCompletedTransfer(const std::vector<URL>& urls, const URL& destination,
                                          LibraryDropOperation operation);
    // The viewer on the renamed file, when it showed the old one.
    void keepViewerOnRenamedItem(const URL& renamed);
    // Reports the failure (file area) and sets the rename or move error text.
    void reportRenameFailure(const TovrinFailure& failure);
    void reportMoveFailure(const TovrinFailure& failure);
    // The focus after removals: the first filtered item still selected.
    std::optional<URL> firstRemainingSelection();
    // ---- Move to Trash (app_state_trash_requests.cpp, app_state_trash.cpp)
    //
    // Files go to the Trash only after the user confirmed a pending request,
    // and never folders: those are shown in the file manager instead. A
    // command names where it came from (its source); the confirmation checks
    // the item is still the file asked for (as listed, then on disk) before
    // it moves, and afterwards the listing, the selection, the search
    // navigation and a viewer move on without waiting for a live pass.
    // Nothing is kept for undo: the file manager restores from the Trash.
public:
    static constexpr const char* kTrashFailureTitle = "Couldn\u2019t Move to Trash";
    enum class TrashFailure { batchChanged = 1, batchMoveFailed, singleChanged, singleMoveFailed };
    // The failure of the case (trashFailed, "filesystem.trash", the
    // catalogue's defaults, a new correlation) with the context given. Pure
    // but for the id.
    static TovrinFailure moveToTrashFailure(TrashFailure failure, TovrinDiagnosticContext context);
    // The source of the File menu's command in a viewer mode: browser,
    // imageViewer, videoViewer, audioViewer, else fileViewer.
    static CullingSource trashSource(ViewerMode mode);
    // The one item a command from the source means: the image, video or
    // audio viewer's loaded file, else (browser, fileViewer) selectedItem.
    std::optional<FileItem> trashTarget(CullingSource source) const;
    // The item of that kind a viewer shows at loadedURL (links resolved,
    // paths compared exactly): the detached item, else the first listed one.
    std::optional<FileItem> viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const;
    // Whether the command is offered: no move running, nothing pending, a
    // target, and (outside the browser) no folder; several selected in the
    // browser asks canRequestBatchMoveToTrash.
    bool canMoveToTrash(CullingSource source);
    // In the browser, nothing running or pending, more than one selected.
    bool canRequestBatchMoveToTrash();
    // Records the request the confirmation shows: a batch for several
    // selected in the browser, a single file (replacing one pending), a
    // folder hand-off from the browser; nothing while a move runs, without
    // a target, or for a folder from a viewer.
    void requestMoveToTrash(CullingSource source);
    // The browser's context menu: a batch when the item is one of several
    // selected; else the item becomes the selection (even when the request
    // is then refused) and is requested from the browser.
    void requestMoveToTrashForItem(const FileItem& item);
    void requestBatchMoveToTrash();
    // The items' folders and files (each in the given order) to hand over.
    void requestFolderTrashHandoff(const std::vector<FileItem>& items);
    // The batch's requests, else the single one, else none.
    std::optional<std::vector<PendingTrashRequest>> pendingTrashRequests() const;
    // The hand-off sheet's "Show in File Manager": the hand-off goes, its
    // folders are revealed (the files are dropped).
    void showFolderTrashHandoffInFinder();
    // The hand-off sheet's other way: its files (one or more) become a
    // pending batch to confirm; nothing without files.
    void moveHandoffFilesOnly();
    // Either sheet's Cancel: all three pending values go.
    void cancelTrash();
    // The confirm of a single request: the item resolved again from its
    // source and checked, then moved; a changed item clears the request, a
    // failed move keeps it for a retry. Ignored while a move runs.
    QFuture<void> confirmMoveToTrash();
    // The confirm of a batch: every item checked before any moves, then
    // moved one at a time, stopping at the first failure (what moved stays
    // moved and leaves the listing). Ignored while a move runs.
    QFuture<void> confirmBatchMoveToTrash();
    // After a single move: its saved position and transcript dealt with,
    // the item out of the listing, then the selection or viewer moves on.
    QFuture<void> applyTrashedItem(const FileItem& item);
    // After a batch: the same for each, one listing change, the selection
    // kept where it can be, the browser shown.
    QFuture<void> applyTrashedItems(std::vector<FileItem> items);
    // A viewer that showed the moved file moves to the next file of its kind
    // (or closes when none is left).
    void advanceViewerAfterTrash(const FileItem& moved, std::size_t index, bool notShown,
                                 const std::vector<FileItem>& shownBefore, bool wasImmersive);
    // The file of the moved one's kind that took its place in the shown
    // list (the last when it was last), the first when it was not shown,
    // none when none of its kind is left. Pure.
    static std::optional<FileItem> nextViewerItemAfterTrash(const FileItem& moved,
                                                            const std::vector<FileItem>& sameKindNow,
                                                            const std::vector<FileItem>& shownBefore);
    // The file at the request's path still has the size and modification
    // date asked about (each where the request knows it); false when it is
    // gone. Reads the disk; any thread.
    static bool fileOnDiskMatches(const PendingTrashRequest& request);

private:
    // Reported in the file area; lastErrorMessage takes its text.
    void reportTrashFailure(TrashFailure failure, TovrinDiagnosticContext context);
    // A video's saved position forgotten and the transcript cleaned up
    // after it (a failure reported and shown).
    QFuture<void> cleanUpTrashedItem(const FileItem& item);
    // The moved ids leave the listing in one change; the previous shown
    // list, the index of the first moved one in it and the not-shown flag.
    struct TrashRemoval {
        std::vector<FileItem> shownBefore;
        std::size_t index = 0;
        bool notShown = true;
    };
    TrashRemoval removeTrashedFromListing(const std::set<URL>& ids);
    // The disk checks before moves, off the main thread.
    TaskLauncher m_trashWork{1};
    // ---- Opening from outside, viewer retrieval and type facts
    //      (app_state_external_open.cpp, app_state_external_matching.cpp,
    //      app_state_viewer_retrieval.cpp, app_state_type_facts.cpp)
public:
    // Files or folders the system hands in while the window runs (a second
    // `tovrin FILE...`, the desktop entry, the command-line verbs): the
    // playing video records its position and pauses, the audio pauses, then
    // dispatchExternalOpen with origin, else the current folder, as the
    // folder the user was browsing. Nothing for no URLs.
    QFuture<void> openExternalURLs(std::vector<URL> urls, std::optional<URL> origin = std::nullopt);
    // dispatchExternalOpen (declared with the launch's steps) takes the URLs
    // inside "ExternalOpenDispatch": several whose parents (standardized)
    // agree load that folder with them selected; otherwise the first alone
    // (the others ignored, their count said in lastErrorMessage) is classified
    // off the main thread and, while no newer open or cancel came, a folder is
    // loaded and noted as recent, a file opens (openExternalFile), a package
    // is refused and a missing path reported (reportItemUnavailable).
    //
    // Several files of one folder: that folder loaded with them as its
    // external items (matched, selected, the first requested focused); noted
    // as recent when loaded.
    QFuture<void> openExternalItemsInFolder(std::vector<URL> urls);
    // One file: its item prepared from the disk; a kind that opens no viewer
    // is selected in its loaded folder (and noted as recent). Otherwise the viewport saved, the
    // enrichment stopped, a new load generation, the return stack emptied
    // (unless preserved), the search's way back dropped, the return folder
    // set (the origin when it is another folder, else the file's folder with
    // the file to re-select), the detached item and the viewer mode set, the
    // item retrieved or shown, the file noted as recent, and the folder
    // behind it reconciled in the background.
    QFuture<void> openExternalFile(const URL& url, std::optional<URL> origin);
    // The browser behind an externally opened viewer moves to the file's
    // folder without a full load: listed and matched off the main thread
    // (inside "ExternalParentReconciliation" and "ExternalParentMatching"),
    // applied only while no newer open, load, close or viewer move came. A
    // failed listing changes nothing and says nothing.
    void startExternalParentReconciliation(const URL& folder, const FileItem& item);
    // The matcher the wrapper and the reconciliation run (ExternalItemMatches::match).
    static ExternalItemMatches findExternalItemMatches(const std::vector<FileItem>& items,
                                                       const std::vector<URL>& urls, bool stopAtFirstMatch,
                                                       const std::stop_token& stop = {});

    // Every path that shows a file in a viewer calls this first. In the
    // browser or for a folder: no retrieval state. Otherwise the
    // coordinator's availability goes into the listing; a local, unknown or
    // unavailable file is presented at once; a cloud file quiets the viewers,
    // shows retrieving (with its provider) and is fetched: once readable and
    // still in focus it is completed, patched into the listing and presented;
    // a failure shows failed with its reason and marks it unavailable. Each
    // request overtakes the one before.
    void retrieveViewerItemIfNeeded(const FileItem& item);
    // The available file to the viewer of the current mode (image, video or
    // audio; the others are quieted).
    void presentViewerItem(const FileItem& item);
    // The retrieval overlay's Retry: the focused item's observation dropped
    // and requested again; nothing without one or in the browser.
    void retryViewerRetrieval();
    // Closing the viewer: the running retrieval stops (its request
    // cancelled, the generation grows) and no retrieval state remains.
    void cancelViewerRetrieval();
    // The file's availability (standardized paths) written into the first
    // listed item of it and the detached viewer item when they differ.
    void updateItemAvailability(const FileAvailabilityState& state, const URL& url);
    // A retrieval is under way (its download or its metadata completion).
    bool hasViewerAccessTask() const;

    // A file's type facts from the best source at hand: an inspection's
    // record, else the listed item's, else the detached item's, else the name.
    FileTypeFacts fileTypeFacts(const URL& url) const;
    // The inspector shows the item: a content inspection starts unless a
    // current one is recorded for its revision or the file is cloud-only
    // (then its observed availability goes into the listing).
    void inspectSelectedItemType(const std::optional<FileItem>& item);
    // The facts recorded for later lookups, and written into the listed item
    // (unless it holds fresher facts of the same revision) and the detached item.
    void recordInspectedTypeFacts(const FileTypeFacts& facts, const URL& url);
    // What the inspection reads (tests hold it); absent: FileTypeFacts::inspect.
    using TypeInspection =
        std::function<FileTypeFacts(const URL&, MediaKind, std::optional<FileRevision>, std::stop_token)>;
    void setTypeInspection(TypeInspection inspection) { m_typeInspection = std::move(inspection); }

private:
    // The first listed item of the file (standardized paths), by the id
    // index when it holds the URL, else by a walk of the listing.
    std::optional<std::size_t> listedPositionOf(const URL& url) const;
    // One listed item changed in place, without the full refresh (what it
    // changes neither sorts nor filters), the cached lists following.
    void patchListedItem(std::size_t position, const std::function<void(FileItem&)>& edit);
    void markSystemOpenViewerShown();
    // The viewers go quiet while a cloud file is fetched or another is shown.
    void quietVideoViewer();
    void finishViewerRetrieval(const URL& url, std::uint64_t generation, const FileItem& item, bool succeeded,
                               std::optional<FileAvailabilityFailureReason> reason);

    std::shared_ptr<FileAccessRequest> m_viewerAccessRequest;
    bool m_isCompletingRetrievedItem = false;  // a downloaded file's metadata is on its way
    TypeInspection m_typeInspection;
    // Inspections probe media files; kept off the location work so probes
    // and listings never wait behind them. Destroyed before the members
    // above, joining them.
    TaskLauncher m_typeInspectionWork{1};

public:
    // ---- Search results: rows and their selection (app_state_search_results.cpp),
    //      navigation (app_state_search_navigation.cpp), clips and merge
    //      (app_state_search_merge.cpp), the evidence log (app_state_search_evidence.cpp)
    //
    // Every row has a stable identity (SearchMatch::id()) under which the
    // selection is kept while the results refresh; the rows are derived anew
    // on every call, never cached.

    static constexpr const char* kUnmergeableSearchMatchesMessage =
        "Select videos, audio files, or images; documents and other files cannot be merged.";
    static constexpr const char* kNoPlayableSearchRangeMessage =
        "One or more selected Moments has no playable range. Refresh the results and try again.";
    static constexpr const char* kSearchEvidenceBaseName = "Search Evidence";
    static constexpr const char* kNoAvailableEvidenceNameMessage = "Evidence export failed: no available filename.";

    // The rows on display: in unified search the sections of
    // unifiedSearchSections (only the chosen one when unifiedSearchFilter is
    // set) as exact rows of their type; otherwise the transcript search's
    // exact results, then its related ones, without a type. Both narrowed
    // by the media filters and the browser tag filter.
    std::vector<SearchMatch> displayedSearchMatches() const;
    // The rows of the files that pass the media and tag filters: one per
    // hit (related when a transcripts row's path and segment are among the
    // transcript search's related hits), one whole-file row for a file
    // without hits.
    std::vector<SearchMatch> searchMatchEntries(const std::vector<SearchResultFile>& results,
                                                SearchMatch::Channel channel, std::optional<SearchMatchType> type) const;
    // The same over given related keys ("path#segment") and file test. Pure.
    static std::vector<SearchMatch> searchMatchRows(const std::vector<SearchResultFile>& results,
                                                    SearchMatch::Channel channel, std::optional<SearchMatchType> type,
                                                    const std::unordered_set<std::string>& relatedKeys,
                                                    const std::function<bool(const SearchResultFile&)>& passes);
    // Whether a result file passes the media filters (its listed kind, else
    // its path's) and the browser tag filter (any of the tags, by folderTags).
    bool searchResultPassesFilters(const SearchResultFile& file) const;
    // The displayed rows whose id is selected, in display order.
    std::vector<SearchMatch> selectedSearchMatches() const;
    // A row click: the gesture of the modifiers applied by the sticky
    // selection reducer over ordered (the displayed ids), written back as
    // selection, anchor, focus. Shift with an arrow key passes Shift alone.
    void updateSearchMatchSelection(const std::string& clicked, const std::vector<std::string>& ordered,
                                    Qt::KeyboardModifiers modifiers);
    // An arrow key without Shift: focus and anchor move to the row, which
    // becomes the selection unless two or more rows are selected.
    void focusSearchMatch(const std::string& id);
    // Select All over the displayed ids, inside "SelectAllMatches": the first
    // becomes anchor and focus; none clears the anchor and keeps the focus.
    void selectAllSearchMatches(const std::vector<std::string>& ids);
    // The displayed ids changed: the selection keeps only those (announced
    // even when nothing went) and a vanished anchor is cleared.
    void retainSearchMatchSelection(const std::vector<std::string>& ids);
    // The query behind the selection: the tag search's last completed query
    // when every selected row is a tag row, else the search text in unified
    // search, else the transcript search's last completed query; trimmed,
    // none when empty.
    std::optional<std::string> selectedMatchesQuery() const;
    // The same rule over given rows (the selection, in display order).
    std::optional<std::string> searchMatchesQuery(const std::vector<SearchMatch>& rows) const;

    // Opens a transcript result with its navigation list (the exact and
    // related results) positioned at the entry; the focus is the opened
    // row's own id (rowID; the entry's occurrence key when not given).
    QFuture<void> openTranscriptSearchResult(const SearchNavigationEntry& entry,
                                             std::optional<std::string> rowID = std::nullopt);
    // (openSearchMatch is declared with the viewers' hand-offs.)
    // The viewer's Next (+1) and Previous (-1): not handled in the browser or
    // without a navigation list; handled without moving at either end (no
    // wrap); else the position moves, the focus follows the row and the
    // result opens in a task. Asked after the Moment playlist and the Moment
    // Watch results, before the folder.
    bool stepSearchNavigation(int offset);
    // A file left the folder: its stops go, the position keeps to the stop it
    // was on (or the nearest), no stop left clears the list.
    void removeSearchNavigationEntries(const std::string& path);
    // The list without the path's stops; none when nothing remains. Pure.
    static std::optional<SearchNavigationContext> searchNavigationWithout(const SearchNavigationContext& context,
                                                                          const std::string& path);

    // The clip ranges the selection stands for, inside "MergePreparation":
    // each video or audio row with a hit, padded unless it keeps exact
    // bounds (a tag row, or any row when the query selects by tag),
    // clamped to its file and joined per file.
    std::vector<SourceClipRanges> mergeWindowsForSelectedMatches(double paddingSeconds);
    // The same over given rows (the selection, in display order).
    std::vector<SourceClipRanges> searchMatchClipRanges(const std::vector<SearchMatch>& rows, double paddingSeconds);
    // The ranges of rows, in order, with whether an untyped row keeps exact bounds. Pure.
    static std::vector<SelectedSearchMatch> selectedSearchMatchRanges(const std::vector<SearchMatch>& rows,
                                                                      bool querySelectsByTag);
    // Whether the query compiles as a transcript query with a tag clause. Pure.
    static bool querySelectsByTag(const std::string& query);
    // The selected rows' images, each once, in order.
    std::vector<URL> selectedSearchMatchImageURLs() const;
    static std::vector<URL> searchMatchImageURLs(const std::vector<SearchMatch>& rows);
    // A whole-file merge item for a video or audio row without a hit (or with
    // a whole-file tag hit), once per URL (used collects them); none else. Pure.
    static std::optional<FileItem> wholeFileItemForSearchMatch(const SearchMatch& row, std::set<URL>& used);
    // An image row, a whole-file row, or a hit row whose file kept a range.
    static bool searchMatchHasPlayableRange(const SearchMatch& row, const std::set<std::string>& wholeFilePaths,
                                            const std::set<std::string>& rangedPaths);
    // The Merge action on the selection: a document, other file or folder
    // refuses it, a row without a playable range too (lastErrorMessage);
    // else its whole files are prepared and the merge review presented. The
    // options carry the mode, the two flags and the padding.
    void mergeSelectedSearchMatches(const ClipExportOptions& options, bool forceAsk);
    // The same over given rows (the selection, in display order).
    void mergeSearchMatches(const std::vector<SearchMatch>& rows, const ClipExportOptions& options, bool forceAsk);
    // The merge's preparation: dropped while one runs, else the whole-file
    // items prepared (fetched, measured) and finishSearchMatchMerge called.
    void prepareSearchMatchMerge(std::vector<FileItem> wholeFileItems, std::vector<SourceClipRanges> clipRanges,
                                 std::vector<URL> imageURLs, std::vector<URL> selectedURLs,
                                 const ClipExportOptions& options, bool forceAsk, std::optional<std::string> query);
    // Prepared items, ranges, images and the selection's order to inputs,
    // then the review; an item that cannot be an input shows its refusal.
    void finishSearchMatchMerge(const std::vector<FileItem>& items, const std::vector<SourceClipRanges>& clipRanges,
                                const std::vector<URL>& imageURLs, const std::vector<URL>& selectedURLs,
                                const ClipExportOptions& options, bool forceAsk, const std::optional<std::string>& query);

    // The evidence log of the entries to the transcript-export destination
    // of "Search Evidence" in the current folder: under its first free name
    // (written to a partial file and moved, never replacing one), or where
    // the save chooser answers. Revealed once written. Failures: TVR-EXP-0001
    // (destination) and TVR-EXP-0004 (write) reported, their texts and no
    // free name in lastErrorMessage. The result: the written file, none when
    // nothing was written.
    QFuture<std::optional<std::filesystem::path>> exportSearchEvidence(std::vector<SearchEvidenceEntry> entries,
                                                                       SearchEvidenceLogFormat format);
    enum class SearchEvidenceFailureRow { destination = 1, written };
    static TovrinFailure searchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error);
    // Runs on the writer between the free name's choice and the move (tests).
    void setSearchEvidenceBeforeCommit(std::function<void(const std::filesystem::path& planned)> hook)
        { m_searchEvidenceBeforeCommit = std::move(hook); }

private:
    void reportSearchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error);

    Signposter m_searchSelectionSignposter{"com.tovrin.mac", "SearchSelectionPerformance"};
    // What the opened row's id holds before the stop's occurrence key (a
    // unified section's "transcripts:"), so a step focuses the shown row.
    std::string m_searchNavigationRowPrefix;
    std::function<void(const std::filesystem::path&)> m_searchEvidenceBeforeCommit;

public:
    // ---- Query submission and unified search (app_state_search.cpp)
    //
    // In the all and tags scopes one list in sections by match type: the
    // folder's files by name, tags, transcripts and visual matches. The tag
    // section's lookup of matching tag names and the files' ranking run as
    // tasks whose late answers compare against unifiedTagGeneration.

    using UnifiedSearchPlan = UnifiedSearchSection::MatchTypes;
    // Status texts of the sections.
    static constexpr const char* kSearchingStatus = "Searching\u2026";
    static constexpr const char* kIncompleteExpressionStatus = "Complete the search expression";
    static constexpr const char* kTagsUnavailableStatus = "Tags are unavailable";
    static constexpr const char* kPlainDescriptionStatus = "Use a plain description for Visual search";
    static constexpr const char* kVisualSearchNotEnabledStatus = "Visual Search is not enabled for this folder";
    static constexpr const char* kVisualSearchUnavailableStatus = "Visual Search is unavailable";
    // The items the ranking checks for cancellation between.
    static constexpr std::size_t kRankingCancellationStride = 1024;

    // The scope is all or tags and the text, trimmed, is not empty.
    bool isUnifiedSearchActive() const;
    // The match selection reset, then the current scope's search started
    // afresh for the current folder (also after a folder load).
    void submitSearch();
    // The sections a text asks for in a scope, and the visual text: tags
    // alone in the tags scope, else the text's match types. Pure.
    static UnifiedSearchPlan unifiedSearchPlan(const std::string& text, SearchScope scope);
    UnifiedSearchPlan unifiedSearchPlan() const { return unifiedSearchPlan(m_searchText.get(), m_searchScope.get()); }
    // The unified searches (re)started; tagsChanged re-runs only the tag
    // part after a change of the tag data, keeping the generation.
    void refreshUnifiedSearch(bool tagsChanged);
    // The files section from the browser's visible items, ranked off the
    // main thread (cancellation checked every 1,024 items); a result whose
    // generation or folder changed meanwhile, or whose caller stopped, is
    // dropped. Finishes once applied or dropped.
    QFuture<void> loadUnifiedFileResults(std::stop_token stop = {});
    // What the ranking needs of a visible item, copied on the main thread.
    struct UnifiedFileCandidate {
        std::string path;
        std::string displayName;
    };
    // The ranking itself: one SearchResultFile per item (folder path as given),
    // names equal to the text (case ignored) first; empty when stopped.
    static std::vector<SearchResultFile> rankUnifiedFileResults(std::vector<UnifiedFileCandidate> items,
                                                                const std::string& folderPath,
                                                                const std::string& text, const std::stop_token& stop);
    // The plan's sections in type order, with results and status.
    std::vector<UnifiedSearchSection> unifiedSearchSections() const;
    UnifiedSearchSection makeUnifiedSearchSection(SearchMatchType type, const UnifiedSearchPlan& plan) const;
    // The sections narrowed by the media filters and the browser tag filter.
    std::vector<UnifiedSearchSection> unifiedSearchEntries() const;
    void toggleUnifiedSearchGroup(SearchMatchType type);
    void selectUnifiedSearchFilter(std::optional<SearchMatchType> type);
    // In the transcripts scope, not at a Moment Watch, a text that compiles as a watch rule.
    bool canSaveSearchAsMomentWatch() const;

    // ---- Visual Search per folder (app_state_visual_search.cpp)

    static constexpr const char* kVisualSearchChangeFailure = "Visual Search could not be changed for this folder.";

    // At a folder whose canonical path has Visual Search on.
    bool isCurrentFolderVisualSearchEnabled() const;
    bool canFindVisuallySimilar(MediaKind kind) const;
    // Find Visually Similar for an image or video: runs now in a folder with
    // Visual Search, else waits for the confirmation. Finishes once run or deferred.
    QFuture<void> findVisuallySimilar(const URL& source, MediaKind kind, bool returnsFromViewer);
    bool canFindVisuallySimilarToSelection() const;
    QFuture<void> findVisuallySimilarToSelection();
    // The installed chooser's dialog; a chosen file searches by image, a
    // cancel focuses the search field. Nothing without a chooser.
    void chooseImageForVisualSearch();
    void setImageFileChooser(std::shared_ptr<ImageFileChooser> chooser) { m_imageFileChooser = std::move(chooser); }
    // An image file chosen or dropped on the search field (still images
    // only in the all scope).
    QFuture<void> searchVisuallyByImage(const URL& image);
    void runVisualSearchRequest(const PendingVisualSearchRequest& request);
    void performVisualSearchRequest(const PendingVisualSearchRequest& request);
    // Asks to turn Visual Search on for the folder, or turns it off at once.
    QFuture<void> toggleFolderVisualSearch(const URL& folder);
    // The confirmation's texts.
    std::string visualSearchEnableTitle() const;
    std::string visualSearchEnableButtonTitle() const;
    std::string visualSearchEnableMessage() const;
    // The user confirmed: the folder turned on, then the pending request run once.
    QFuture<void> confirmVisualSearchEnable();
    // Records the capability for the folder (links resolved, its locator and
    // identity), reloads the enabled folders and wakes the observation and
    // the indexing (or, turning on with scanImmediately, reconciles the
    // folder now). False with kVisualSearchChangeFailure in lastErrorMessage.
    QFuture<bool> setVisualSearchEnabled(const URL& folder, bool enabled, bool scanImmediately);
    // Fresh visual results of the current folder: nothing selected, scrolled to the top.
    void resetBrowserForVisualResults();
    // Where the wake-ups go; none puts the state's own back.
    void setFolderIntelligenceWakeCalls(std::shared_ptr<FolderIntelligenceWakeCalls> calls)
        { m_folderIntelligenceWakeCalls = std::move(calls); }

    // ---- Monitored folder reconnection (app_state_reconnection.cpp)

    static constexpr const char* kReconnectionEvidenceMissing =
        "Linux did not provide enough identity evidence for that folder.";
    static constexpr const char* kReconnectionMismatch =
        "That folder does not match the saved volume. Tovrin kept the original library data unchanged.";
    static constexpr const char* kReconnectionFailure = "Tovrin could not reconnect this folder.";

    // Moves the saved folder's record to the chosen folder once the chosen
    // one proves to be the same folder; then the wake-ups. False (the record
    // unchanged) with the case's message in lastErrorMessage.
    QFuture<bool> reconnectMonitoredDirectory(const std::string& savedCanonicalPath, const URL& chosenFolder);

private:
    FolderIntelligenceWakeCalls& folderIntelligenceWakeCalls();
    // The wake-ups after a capability change or a reconnection: roots, then embeddings.
    QFuture<void> wakeFolderIntelligence();
    void runUnifiedTagNameSearch(URL folder, std::int64_t generation, std::string text, bool tagsChanged,
                                 std::uint64_t request);
    void applyUnifiedTagNames(std::vector<std::string> names, std::int64_t generation, const std::string& text,
                              const std::string& folderPath, bool tagsChanged, std::uint64_t request);
    QFuture<void> requestVisualSearchByReference(const URL& source, MediaKind kind, bool returnsFromViewer,
                                                 bool imagesOnly, std::optional<double> videoTime);

    std::shared_ptr<ImageFileChooser> m_imageFileChooser;
    std::shared_ptr<FolderIntelligenceWakeCalls> m_folderIntelligenceWakeCalls;
    // The latest tag-name lookup; a newer refresh makes the older one stale.
    std::uint64_t m_unifiedTagRequest{0};
    // Last: joined first, while what its tasks continue on still lives.
    TaskLauncher m_searchWork{2};
};

}  // namespace tovrin
