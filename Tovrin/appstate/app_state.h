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
//   binder.bind(view, state.browser(), {BrowserProperty::browserSort}, [&] { show(state.browser().browserSort()); });
//   state.browser().setBrowserSort(BrowserSort::fileSize);  // one change, then the caches drop and the key is written
//   bindChoice(picker, state.browser().bindableBrowserSort(), ...);  // a two-way binding runs the same setter
//
// Every observed property follows one setter rule (Property): an equal value
// is stored quietly, a different one inside one change announced by
// its area's changed(...); its follow-up (a preference write, a cache
// invalidation) runs after every assignment, changed or not, and is told the
// value held before. A property with a setter below is observed; one with a
// getter alone is plain (never announced) or fixed (set once while the state
// is built). Callbacks the state installs on services hold it weakly.
//
// Main thread only: the state is made, read and written there; work it
// starts elsewhere comes back to the main thread before it touches the state.

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/area/state_preferences.h"
#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/appstate/momentwatches/moment_playback_seek.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/app_state_values.h"
#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/appstate/measured_service_construction.h"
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

class AppState final : public ObservableObject, public AppStateAreas, public AppStateServices {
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

    // Builds the state over the inputs, restores the initial folder and the
    // interface preferences, and installs its callbacks on the services.
    // Throws std::invalid_argument for a missing required input and what the
    // video viewer's set-up throws (unless isRecoveryPlaceholder); nothing is
    // left behind then. Writes no preference that was not stored.
    explicit AppState(Inputs inputs, QObject* parent = nullptr);
    // Releases the services; cancels the tag navigation, lets the transcript
    // status passes of its loads finish, stops nothing else and writes nothing.
    ~AppState() override;

    // Every key the state reads or writes, with the property it keeps.
    static const std::vector<AppStatePreferenceEntry>& preferenceCatalogue();
    // The state and its areas, bottom first: every object whose changes views
    // and tools observe (their ids are distinct).
    std::vector<const ObservableObject*> observableParts() const;


    // ---- Launch (app_state_launch.cpp); the intelligence's lifecycle is intelligence()'s

    bool hasStartedLaunch() const { return m_hasStartedLaunch; }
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

    // ---- The thumbnail service (app_state.cpp; the warm-up is the browser's)

    // A seam of tests and tools: the thumbnail service replaced before any
    // view asks for a picture.
    void replaceThumbnailService(std::unique_ptr<ThumbnailService> service);

    // ---- Folder loading and pending confirmations




    // ---- Two-way bindings of the views: these properties of the state (the
    // areas hand out their own), each through its setter (follow-up included).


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


    // Operations of the state whose work comes with later parts of it: each
    // records its call (the newest kRecordedCallLimit) and does nothing more.
    struct RecordedCall {
        std::string operation;
        std::string argument;  // the folder, file or flag, as text
        friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
    };
    static constexpr std::size_t kRecordedCallLimit = 64;
    const std::vector<RecordedCall>& recordedCalls() const { return m_recordedCalls; }

    // ---- The library window's title (app_state_window_titles.cpp)


    // ---- The launch's folder (app_state_launch.cpp); the load flags are
    // (restoresSelection, keepsUnavailableRestoration, defersUnavailable).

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
    // locations().isInitialPresentationPending() becomes false.
    QFuture<void> restoreCurrentFolderAtLaunch(std::int64_t generation);





signals:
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


    void writePreference(const char* key, const QVariant& value);
    void removePreference(const char* key);

    // ---- Follow-ups and steps of the browser's items (app_state_browser_items.cpp)

    void visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous);
    MonotonicInstant monotonicNow() const {
        return m_monotonicClock ? m_monotonicClock() : std::chrono::steady_clock::now();
    }

    // ---- Construction (app_state_construction.cpp)
    //
    // Each area's links are a template so this header needs none of the
    // areas' own; each is specialised where it is wired.

    void buildSearchAndEmbeddings(const Inputs& inputs);
    void installCallbacks();
    // What the Moment Watches ask of the browser and the viewers.
    template <class Area = MomentWatchesState> typename Area::Links watchesLinks();
    // What the browser asks of the search, the tags and the viewers.
    template <class Area = BrowserState> typename Area::Links browserLinks();
    std::function<std::shared_ptr<TranscriptStore>()> transcriptStoreProvider() const;
    // What the services' callbacks do while the state lives.
    void transcriptStatusDidChange(const std::string& path, const TranscriptStatus& status);
    void folderIntelligenceDidChange();
    // The searched folder: the current folder with its links resolved.
    std::string searchFolderPath() const;

    // Records an operation whose work comes later (app_state.cpp).
    void recordCall(const char* operation, std::string argument);

    // ---- Drops and reveals (app_state.cpp)


    // ---- Viewers (app_state_viewers.cpp)

    // The launch restoration's steps after its first load.
    struct LaunchRestoration;
    QFuture<void> continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome);
    QFuture<void> restoreAtHome(std::shared_ptr<LaunchRestoration> run);
    // Tries the fallback candidates from `index`; the future ends with the walk.
    QFuture<void> walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index);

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
    // What navigation asks of the browser, the viewers and the search.
    template <class Area = LocationsState> typename Area::Links locationsLinks();
    std::unique_ptr<MergeState> m_mergeArea;
    std::unique_ptr<MomentWatchesState> m_watchesArea;
    // The tags' and Moments' area, released after the members whose teardown may still read it.
    std::unique_ptr<TagsState> m_tagsArea;
    template <class Area = TagsState> typename Area::Links tagsLinks();
    std::unique_ptr<BrowserState> m_browserArea;

    // Software updates
    std::shared_ptr<UpdateService> m_updates;

    // Where the removable-media folders lie (the launch restoration).
    URL m_removableMediaRoot{"/"};

    // Launch and the intelligence lifecycle
    bool m_hasStartedLaunch{false};
    std::vector<URL> m_pendingInitialOpenURLs;
    bool m_isInitialForgetRunning{false};  // the launch's data removal is under way
    // Here, so the lifecycle goes when the state's own intelligence members did.
    std::unique_ptr<IntelligenceState> m_intelligenceArea;
    template <class Area = IntelligenceState> typename Area::Links intelligenceLinks();
    // The file actions, after what their links read, so they go first.
    std::unique_ptr<FileActionsState> m_fileActionsArea;
    template <class Area = FileActionsState> typename Area::Links fileActionsLinks();
    QFuture<void> runLaunch(std::vector<URL> urls);
    QFuture<void> runLaunchModeSteps();

    // Folder loading and pending confirmations

    // Tag controller
    std::unique_ptr<UserTagController> m_userTags;

    // Job notifications, Live Text, restoration and recents
    std::unique_ptr<JobCompletionNotifier> m_jobNotifications;

    // The viewers' area.
    std::unique_ptr<ViewersState> m_viewersArea;
    template <class Area = ViewersState> typename Area::Links viewersLinks();

    // Services and unified search
    std::unique_ptr<ThumbnailService> m_thumbnailService{std::make_unique<ThumbnailService>()};
    std::shared_ptr<TranscriptionCoordinator> m_transcription;
    std::unique_ptr<TranscriptSearchController> m_tagSearch;
    std::unique_ptr<TranscriptSearchController> m_transcriptSearch;
    std::shared_ptr<DurableTranscriptEmbeddingService> m_transcriptEmbeddings;
    std::shared_ptr<ImageEmbeddingService> m_imageEmbeddings;
    std::shared_ptr<VisualSearchController> m_visualSearch;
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
    std::shared_ptr<FinderActioning> m_finderActionService;
    std::shared_ptr<DirectoryChoosing> m_directoryChooser;

    // Library and background intelligence
    std::shared_ptr<LibraryStore> m_libraryStore;
    std::shared_ptr<DeviceEnvironmentMonitoring> m_deviceEnvironmentMonitor;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_intelligenceScheduler;
    std::shared_ptr<IntelligenceOwnershipLease> m_intelligenceOwnershipLease;
    std::shared_ptr<MediaCompanioning> m_mediaCompanion;

    std::function<MonotonicInstant()> m_monotonicClock;

    // Environment
    std::shared_ptr<QSettings> m_defaults;
    AppRuntimeMode m_runtimeMode{AppRuntimeMode::production};
    std::unique_ptr<DocumentFindSession> m_documentFind{std::make_unique<DocumentFindSession>()};

    // Beyond the table: the hand-offs that stand in for views still to come
    // and the choices construction made.
    double m_systemFontSize = 13;

    std::vector<RecordedCall> m_recordedCalls;


private:
    // The timer the browser and the collision alerts wait on.
    std::shared_ptr<ContinuousDelayTimer> m_delayTimer;

    // The search area; after the services it searches with, so it goes first.
    std::unique_ptr<SearchState> m_searchArea;
    template <class Area = SearchState> typename Area::Links searchLinks();
    // Last: joined first, while what its tasks continue on still lives.
    TaskLauncher m_searchWork{2};
};

}  // namespace tovrin
