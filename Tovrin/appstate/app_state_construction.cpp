// The initialiser: the state's own services built over the composition
// root's, the initial folder, the restored preferences and the callbacks
// that let the services report back.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "Tovrin/appstate/app_state_held_services.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/measured_service_construction.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/library.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/engine/moment_search.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/transcript_semantic_ranker.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/thumbnails/thumbnail_services.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFuture>
#include <QPromise>
#include <QSettings>

#include <stdexcept>

namespace tovrin {

namespace {

// The first required input that is missing, by its name; none when all are there.
const char* missingInput(const AppState::Inputs& inputs) {
    // Everything listed here is dereferenced or handed on further down without another test, so an
    // entry may be dropped only when the code below copes with its absence. Inputs left out of the
    // list may be empty: some get a default in the build steps, and the visual search is tested
    // for null where it is used.
    const std::pair<const char*, bool> required[] = {
        {"fileCatalogService", bool(inputs.fileCatalogService)},
        {"fileActionService", bool(inputs.fileActionService)},
        {"fileAccess", bool(inputs.fileAccess)},
        {"mediaCompanion", bool(inputs.mediaCompanion)},
        {"directoryChooser", bool(inputs.directoryChooser)},
        {"transcription", bool(inputs.transcription)},
        {"defaults", bool(inputs.defaults)},
        {"diagnosticJournal", bool(inputs.diagnosticJournal)},
        {"deviceEnvironmentMonitor", bool(inputs.deviceEnvironmentMonitor)},
        {"intelligenceScheduler", bool(inputs.intelligenceScheduler)},
    };
    // The list's order decides which name is reported. With both fileAccess and defaults absent
    // the answer is "fileAccess", and the second gap shows up on the next attempt.
    for (const auto& [name, present] : required)
        if (!present) return name;
    // The names are string literals, so a returned pointer stays valid after the local array is
    // gone. Null means that nothing is missing.
    return nullptr;
}

}  // namespace

// The areas' links, defined below the constructor that calls them.
template <>
LocationsState::Links AppState::locationsLinks<LocationsState>();
// A specialisation has to be declared before the first code that would instantiate the template.
// The build steps below call these, while the definitions follow after them, so a new area's links
// need a declaration here too.
template <>
MomentWatchesState::Links AppState::watchesLinks<MomentWatchesState>();
template <>
BrowserState::Links AppState::browserLinks<BrowserState>();
template <>
IntelligenceState::Links AppState::intelligenceLinks<IntelligenceState>();
template <>
ViewersState::Links AppState::viewersLinks<ViewersState>();
template <>
TagsState::Links AppState::tagsLinks<TagsState>();
template <>
FileActionsState::Links AppState::fileActionsLinks<FileActionsState>();
template <>
SearchState::Links AppState::searchLinks<SearchState>();

// Throws std::invalid_argument when a required input is missing, before any input is taken or any
// area is built. The inputs come by value because the build steps move some of their members out,
// so a step must not read a member that an earlier step has moved.
AppState::AppState(Inputs inputs, QObject* parent)
    : ObservableObject(parent), m_owned(std::make_unique<AppStateHeldServices>()) {
    // What is passed are the addresses of the holders, most of which are still empty here. The
    // build steps fill them later, so a holder must stay where it is and be assigned in place. The
    // designated initialisers have to follow the order in which Held declares its fields.
    hold(Held{.updates = &m_updates, .userTags = &m_userTags, .jobNotifications = &m_jobNotifications,
              .thumbnailService = &m_owned->thumbnailService, .transcription = &m_owned->transcription,
              .tagSearch = &m_owned->tagSearch, .transcriptSearch = &m_owned->transcriptSearch,
              .transcriptEmbeddings = &m_owned->transcriptEmbeddings, .imageEmbeddings = &m_owned->imageEmbeddings,
              .visualSearch = &m_owned->visualSearch, .searchIndexMaintenance = &m_owned->searchIndexMaintenance,
              .momentWatches = &m_owned->momentWatches, .matchThumbnails = &m_owned->matchThumbnails,
              .timelineThumbnails = &m_owned->timelineThumbnails, .diagnosticJournal = &m_owned->diagnosticJournal,
              .outputDestinations = &m_owned->outputDestinations,
              .backgroundActivities = &m_owned->backgroundActivities, .clipExports = &m_owned->clipExports,
              .fileCatalogService = &m_owned->fileCatalogService, .fileActionService = &m_owned->fileActionService,
              .fileAccess = &m_owned->fileAccess, .fileManagerActionService = &m_owned->fileManagerActionService,
              .directoryChooser = &m_owned->directoryChooser, .libraryStore = &m_owned->libraryStore,
              .deviceEnvironmentMonitor = &m_owned->deviceEnvironmentMonitor,
              .intelligenceScheduler = &m_owned->intelligenceScheduler,
              .intelligenceOwnershipLease = &m_owned->intelligenceOwnershipLease,
              .mediaCompanion = &m_owned->mediaCompanion, .defaults = &m_owned->defaults,
              .supportDirectory = &m_owned->supportDirectory, .runtimeMode = &m_owned->runtimeMode, .documentFind = &m_owned->documentFind,
              .systemFontSize = &m_systemFontSize});
    // services() dereferences this pointer, so it is set before any area exists that could ask for
    // it.
    m_services = this;
    // AppStateAreasPointer takes its guard from stateObject(). Were this still null when such a
    // pointer is made, the pointer would read as null for good, although the state is alive.
    m_stateObject = this;
    // Every initial value above is in place, the audio viewer, thumbnail,
    // find and folder search services among them; now the steps, in order.
    if (const char* missing = missingInput(inputs))
        throw std::invalid_argument(std::string("the application state needs its input ") + missing);
    // The order of these six steps is a dependency chain. An accessor such as desktop() or
    // browser() dereferences a pointer that stays null until its area is built, and areas take
    // earlier ones by reference in their constructors. Moving a step up, or building an area ahead
    // of one it takes, would bind a reference through a null pointer.
    takeInputs(inputs);
    buildLowerAreas(inputs);
    buildServices(inputs);
    buildMiddleAreas(inputs);
    buildUpperAreas(inputs);
    startUp();
}

// The preferences, the clocks and the services the inputs hand in.
void AppState::takeInputs(Inputs& inputs) {
    m_systemFontSize = inputs.systemFontSize;
    m_owned->supportDirectory = inputs.supportDirectory;
    // A directory handed in wins. Otherwise the default is looked up, and an error or an empty
    // path leaves the optional empty instead of stopping construction. The watch store then opens
    // at its own default place, and the intelligence area receives the empty optional as it is.
    if (!m_owned->supportDirectory) {
        std::error_code error;
        auto folder = appSupportDirectory(false, error);
        if (!error && !folder.empty()) m_owned->supportDirectory = std::move(folder);
    }
    // The window, viewers, merge, locations and browser areas take this object by reference, so it
    // is built before them and has to outlive them. The two signals are connected at once, so that
    // writes made while the areas are being built are passed on as well.
    m_preferences = std::make_unique<StatePreferences>(inputs.defaults);
    connect(m_preferences.get(), &StatePreferences::written, this, &AppState::preferenceWritten);
    connect(m_preferences.get(), &StatePreferences::removed, this, &AppState::preferenceRemoved);

    // Copied, not moved: buildMiddleAreas still needs the input's clock for the browser and moves
    // it out there.
    m_owned->monotonicClock = inputs.monotonicClock;
    // The browser and the file actions both receive this timer, so a timer handed in governs the
    // delays of both. An empty input gets the precise continuous one.
    m_delayTimer = inputs.delayTimer ? std::move(inputs.delayTimer) : makePreciseContinuousDelayTimer();
    // The same store factory is also passed to the default Moment Watch controller and to the tag
    // query, and each calls for a store on its own. The controller's callbacks are not set until
    // installCallbacks runs.
    m_userTags = std::make_unique<UserTagController>(m_tagWork, nullptr, inputs.makeUserTagStore);
    m_updates = std::move(inputs.updates);

    m_owned->fileCatalogService = inputs.fileCatalogService;
    m_owned->fileActionService = inputs.fileActionService;
    m_owned->fileAccess = inputs.fileAccess;
    m_owned->mediaCompanion = inputs.mediaCompanion;
    m_owned->directoryChooser = inputs.directoryChooser;
    m_owned->libraryStore = inputs.libraryStore;
    m_owned->deviceEnvironmentMonitor = inputs.deviceEnvironmentMonitor;
    m_owned->intelligenceScheduler = inputs.intelligenceScheduler;
    m_owned->intelligenceOwnershipLease = inputs.intelligenceOwnershipLease;
    // The default is made only when no service was handed in, so with an injected one this step
    // does not touch the session bus.
    m_owned->fileManagerActionService = inputs.fileManagerActionService
                                ? inputs.fileManagerActionService
                                : std::make_shared<FileManagerActionService>(
                                      std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()));
}

// The areas below the services the state makes: desktop, window, the query and folder tags, the viewers.
void AppState::buildLowerAreas(Inputs& inputs) {
    // The desktop area comes first because it takes no other area, while the viewers and most
    // later areas take it by reference. It reads the run mode from the inputs, since the state's
    // own copy is not set until buildMiddleAreas.
    m_desktopArea = std::make_unique<DesktopState>(
        DesktopState::Services{m_owned->fileManagerActionService, inputs.runtimeMode, inputs.webPages, inputs.webPageOpener,
                               std::move(inputs.isLiveTextAvailable)});
    // The plain pointer is what desktop() dereferences, so it is set straight after its owner,
    // before the next area asks for it. The same pairing of owner and pointer holds for the areas
    // below.
    m_desktop = m_desktopArea.get();
    m_windowArea = std::make_unique<WindowState>(*m_preferences);
    m_window = m_windowArea.get();
    // The query and the folder tags stand apart from the areas because several of them share one
    // instance: the browser takes both, the tags area takes the folder tags and search takes the
    // query. Their signals are connected in buildUpperAreas, so an assignment made before then
    // gets no reaction from those areas.
    m_queryModel = std::make_unique<SearchQuery>();
    m_query = m_queryModel.get();
    m_folderTagsModel = std::make_unique<FolderTagsModel>();
    m_folderTags = m_folderTagsModel.get();
    // The viewers are built before the browser, search and locations that their links reach. That
    // works because a link looks its area up when it is called, not when it is made. The viewers'
    // constructor therefore must not call one of these links, or it would go through a null
    // pointer.
    m_viewersArea = std::make_unique<ViewersState>(
        *m_preferences, desktop(),
        ViewersState::Services{inputs.defaults, makeMeasuredAudioViewerState(), inputs.videoPlaybackProgressStore,
                               inputs.audioPlayerOpener, inputs.setUpVideoPlayback, inputs.makeVideoPlayer,
                               inputs.isRecoveryPlaceholder, inputs.systemFontSize, &m_locationWork, m_owned->fileAccess,
                               m_owned->fileCatalogService, &m_locationWork, m_owned->documentFind.get()},
        viewersLinks());
    m_viewers = m_viewersArea.get();
}

// The services the state makes or takes: transcription, Moment Watches, jobs, search, clip exports.
void AppState::buildServices(Inputs& inputs) {
    // Set before the watches, because the default controller below dereferences it. A handed-in
    // watch controller is used as it is, and then the opener below is never made.
    m_owned->transcription = inputs.transcription;
    m_owned->momentWatches = inputs.momentWatches ? inputs.momentWatches
                                           : std::make_shared<MomentWatchController>(
                                                 *m_owned->transcription, m_owned->libraryStore, inputs.makeUserTagStore,
                                                 [folder = m_owned->supportDirectory] {
                                                     // The opener holds its own copy of the folder, so it
                                                     // does not depend on the state when it is called.
                                                     // Without a support directory the store chooses its
                                                     // default location.
                                                     if (!folder) return MomentWatchStore::openDefault();
                                                     // The folder has to exist before a database file can
                                                     // be opened in it. The call does nothing when the
                                                     // folder is already there and throws when it cannot
                                                     // be made, so such a failure leaves through the
                                                     // opener.
                                                     std::filesystem::create_directories(*folder);
                                                     return MomentWatchStore::open(*folder / MomentWatchStore::kDatabaseFileName);
                                                 });
    // The last argument of the default centre depends on whether there is a history file: 2.0 with
    // one and 0.0 without. The centre gets one fixed start time and, beside it, a clock it can
    // read again later.
    const bool hasHistory = inputs.jobsHistoryURL.has_value();
    m_owned->backgroundActivities = inputs.backgroundActivities
                                 ? inputs.backgroundActivities
                                 : std::make_shared<BackgroundActivityCenter>(
                                       inputs.jobsHistoryURL, 50, std::chrono::system_clock::now(),
                                       [] { return std::chrono::system_clock::now(); }, hasHistory ? 2.0 : 0.0);
    // Without a way to ask, the application counts as not active. The poster given here may still
    // be replaced, as activateSystemIntegrations sets one after construction.
    m_jobNotifications = std::make_unique<JobCompletionNotifier>(
        inputs.jobNotificationPoster, *inputs.defaults,
        inputs.isApplicationActive ? inputs.isApplicationActive : std::function<bool()>([] { return false; }));
    // These three have no fallback. The visual search may be null, so later code tests it before
    // use.
    m_owned->imageEmbeddings = inputs.imageEmbeddings;
    m_owned->visualSearch = inputs.visualSearch;
    m_owned->diagnosticJournal = inputs.diagnosticJournal;

    // This call has to sit between the two halves of the step. It reads the transcription, the
    // activity centre and the visual search's neighbours set above, and it makes the output
    // destinations that the clip exports dereference just below.
    buildSearchAndEmbeddings(inputs);

    m_owned->transcription->setActivityCenter(m_owned->backgroundActivities);
    m_owned->clipExports = std::make_unique<ClipExportService>(
        *m_owned->outputDestinations, ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript),
        ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar), m_owned->backgroundActivities, m_exportWork,
        m_owned->fileManagerActionService);
    // The weak pointer keeps the export service from prolonging the coordinator's life. If the
    // coordinator is gone when outputs are published, the indexing of their sidecars is skipped
    // and the export itself is not affected.
    m_owned->clipExports->onOutputsPublished = [coordinator = std::weak_ptr<TranscriptionCoordinator>(m_owned->transcription)](
                                            const std::vector<std::string>& outputs) {
        if (auto alive = coordinator.lock()) alive->indexExportedSidecars(outputs);
    };
}

// Merge, locations, the Moment Watches and the browser, in that order.
void AppState::buildMiddleAreas(Inputs& inputs) {
    // Merge comes before the browser although its links reach the browser, since the watches built
    // in between take merge() by reference. As with the viewers, the links look the browser up
    // when called and must not be used during construction. The load generation travels with the
    // enriched items so that the browser can tell which load they belong to.
    m_mergeArea = std::make_unique<MergeState>(
        *m_preferences, desktop(), MergeState::Services{m_owned->fileCatalogService, m_owned->fileAccess, m_owned->clipExports.get()},
        MergeState::Links{[this]() -> const FolderSnapshot& { return browser().folderSnapshot(); },
                          [this] { return browser().loadGeneration(); },
                          [this](const FileAvailabilityState& availability, const URL& url) {
                              browser().updateItemAvailability(availability, url);
                          },
                          [this](const std::vector<FileItem>& items, std::int64_t generation) {
                              browser().applyEnrichedItems(items, generation);
                          }});
    m_merge = m_mergeArea.get();

    // The browser's services below read the run mode from here, and startUp reads both values, so
    // these assignments must stay ahead of them.
    m_owned->defaults = inputs.defaults;
    m_owned->runtimeMode = inputs.runtimeMode;
    // The state owns its areas: their links to it never outlive it.
    m_locationsArea = std::make_unique<LocationsState>(
        *m_preferences, window(), desktop(), m_locationWork, m_nameCollator,
        LocationsState::Services{inputs.favorites,
                                 inputs.volumeFacts ? inputs.volumeFacts : std::make_shared<MountedVolumeFacts>(),
                                 m_owned->libraryStore, m_owned->momentWatches, m_owned->directoryChooser, &m_searchWork},
        locationsLinks());
    m_locations = m_locationsArea.get();
    // The first three are interfaces the area hands out. The two after them are the area itself
    // seen as one of its base classes. None of them owns anything, so they last exactly as long as
    // the locations area does.
    m_locationsDestination = &m_locationsArea->destination();
    m_locationsPlaces = &m_locationsArea->places();
    m_locationsNavigation = &m_locationsArea->navigation();
    m_destination = m_locationsArea.get();
    m_places = m_locationsArea.get();
    // Takes locations and merge by reference, hence its place after both. Its links into the
    // browser and search again wait for areas that are not built yet.
    m_watchesArea = std::make_unique<MomentWatchesState>(
        desktop(), locations(), merge(),
        MomentWatchesState::Services{m_owned->momentWatches, m_userTags.get(), m_owned->clipExports.get()}, watchesLinks());
    m_watches = m_watchesArea.get();
    BrowserState::Services browserServices;
    browserServices.fileCatalogService = m_owned->fileCatalogService;
    browserServices.fileAccess = m_owned->fileAccess;
    browserServices.transcription = m_owned->transcription;
    browserServices.libraryStore = m_owned->libraryStore;
    browserServices.visualSearch = m_owned->visualSearch;
    browserServices.browsedFolderChangeSource = std::move(inputs.browsedFolderChangeSource);
    browserServices.runtimeMode = m_owned->runtimeMode;
    browserServices.monotonicClock = std::move(inputs.monotonicClock);
    // An empty input falls back to continuousNow. This clock is separate from the monotonic one
    // above, and each can be replaced without the other.
    browserServices.continuousClock = inputs.continuousClock ? std::move(inputs.continuousClock)
                                                             : std::function<std::chrono::nanoseconds()>(&continuousNow);
    browserServices.delayTimer = m_delayTimer;
    browserServices.uiTestSlowFolderMetadataSeconds = inputs.uiTestSlowFolderMetadataSeconds;
    browserServices.removableMediaRoot = inputs.removableMediaRoot;
    browserServices.momentWatches = m_owned->momentWatches;
    // The browser takes six areas and models by reference besides the preferences, so it closes
    // this step. The links given here reach up to tags and search, which follow in the next step,
    // so the constructor must not call them.
    m_browserArea = std::make_unique<BrowserState>(*m_preferences, desktop(), query(), folderTags(), locations(), watches(), viewers(),
                                                   m_locationWork, m_nameCollator, std::move(browserServices),
                                                   browserLinks());
    m_browser = m_browserArea.get();
    // ---- browser
    connect(m_viewersArea.get(), &ViewersModel::viewerModeAssigned, m_browserArea.get(),
            &BrowserState::viewerModeAssigned);
    m_browserListing = &m_browserArea->listing();
    m_browserSelection = &m_browserArea->selection();
    m_browserPresentation = &m_browserArea->presentation();
    m_browserViewing = &m_browserArea->viewing();
    // Six views of the one browser object. A change made through one is seen through the others,
    // and there is nothing separate to build or destroy. Because these are conversions to
    // different base classes, their addresses may differ although the object is the same.
    m_listing = m_browserArea.get();
    m_selection = m_browserArea.get();
    m_browserItems = m_browserArea.get();
    m_folderLoading = m_browserArea.get();
    m_folderPatching = m_browserArea.get();
    m_browserOpening = m_browserArea.get();
}

// The areas over the browser: tags, intelligence, file actions, search.
void AppState::buildUpperAreas(Inputs& inputs) {
    // Takes watches and viewers as well as the areas below them, but not the browser, which it
    // reaches through its links. Those links are usable from the start as far as the browser goes,
    // while the ones into search have to wait until that area is built at the end of this step.
    m_tagsArea = std::make_unique<TagsState>(
        desktop(), folderTags(), locations(), merge(), watches(), viewers(),
        TagsState::Services{m_userTags.get(), &m_tagWork, m_owned->clipExports.get(), inputs.defaults}, tagsLinks());
    m_tags = m_tagsArea.get();
    // ---- tags
    // The folder tags' follow-ups, the browser's reaction before the tags' own.
    connect(m_folderTagsModel.get(), &FolderTagsModel::folderTagsAssigned, m_browserArea.get(),
            [browser = m_browserArea.get()] { browser->folderTagsDidChange(); });
    // Qt calls the receivers of a signal in the order in which they were connected, so swapping
    // this connection with the next would let the tags react to a filter the browser has not taken
    // in yet. The receiver given as context ends the connection when it is destroyed, so the
    // captured pointer is not used after that.
    connect(m_folderTagsModel.get(), &FolderTagsModel::browserTagFilterChanged, m_browserArea.get(),
            [browser = m_browserArea.get()] { browser->browserTagFilterDidChange(); });
    connect(m_folderTagsModel.get(), &FolderTagsModel::browserTagFilterChanged, m_tagsArea.get(),
            [tags = m_tagsArea.get()](const std::vector<Uuid>& previous) { tags->browserTagFilterDidChange(previous); });
    connect(m_tagsArea.get(), &TagsState::tagNavigationFinished, this, &AppState::tagNavigationFinished);
    connect(m_tagsArea.get(), &TagsState::folderTagsRefreshEnded, this, &AppState::folderTagsRefreshEnded);
    std::optional<IntelligenceCapabilityManifest::Table> declarations;
    // The manifest may throw. That is caught here so that the application still starts: the
    // optional is emptied and the collection below is built without declarations.
    try {
        declarations = IntelligenceCapabilityManifest::declarations();
    } catch (...) {
        declarations.reset();  // the workers are registered against no declarations
    }
    IntelligenceState::Services intelligenceServices;
    intelligenceServices.transcription = m_owned->transcription;
    intelligenceServices.deviceEnvironmentMonitor = m_owned->deviceEnvironmentMonitor;
    intelligenceServices.intelligenceScheduler = m_owned->intelligenceScheduler;
    // The workers share the transcript embedding service made in buildSearchAndEmbeddings, so that
    // step must have run. The unique_ptr also makes the services struct impossible to copy, which
    // is why it is moved into the area below.
    intelligenceServices.intelligenceWorkers = std::make_unique<IntelligenceWorkerLifecycleCollection>(
        IntelligenceWorkerLifecycleCollection::standard(declarations, m_owned->transcription, m_owned->transcriptEmbeddings,
                                                        m_owned->imageEmbeddings));
    intelligenceServices.momentWatches = m_owned->momentWatches;
    intelligenceServices.fileAccess = m_owned->fileAccess;
    intelligenceServices.jobNotifications = m_jobNotifications.get();
    intelligenceServices.outputDestinations = m_owned->outputDestinations.get();
    intelligenceServices.timelineThumbnails = m_owned->timelineThumbnails.get();
    intelligenceServices.nameCollator = &m_nameCollator;
    intelligenceServices.runtimeMode = m_owned->runtimeMode;
    intelligenceServices.libraryStore = m_owned->libraryStore;
    intelligenceServices.intelligenceOwnershipLease = m_owned->intelligenceOwnershipLease;
    intelligenceServices.imageEmbeddings = m_owned->imageEmbeddings;
    intelligenceServices.backgroundActivities = m_owned->backgroundActivities;
    // Reads of the library go through the same launcher as the viewers' and the locations' work,
    // not through one of their own.
    intelligenceServices.libraryReads = &m_locationWork;
    intelligenceServices.supportDirectory = m_owned->supportDirectory;
    m_intelligenceArea = std::make_unique<IntelligenceState>(window(), desktop(), locations(),
                                                             std::move(intelligenceServices), intelligenceLinks());
    m_intelligence = m_intelligenceArea.get();
    // File actions take two areas by reference and reach the rest through links. The delay timer
    // is the same one the browser was given.
    m_fileActionsArea = std::make_unique<FileActionsState>(
        desktop(), locations(),
        FileActionsState::Services{m_owned->fileActionService, m_owned->mediaCompanion, m_owned->directoryChooser, m_owned->transcription,
                                   m_delayTimer, [](const std::string& line) { UITestDragEventRecorder::record(line); }},
        fileActionsLinks());
    m_fileActions = m_fileActionsArea.get();
    // Search comes last because it takes the intelligence and browser areas by reference beside
    // six lower ones. From here on the links into search that earlier areas were given have
    // something to reach.
    m_searchArea = std::make_unique<SearchState>(
        window(), desktop(), query(), locations(), viewers(), intelligence(), browser(), merge(),
        SearchState::Services{m_owned->transcriptSearch.get(), m_owned->tagSearch.get(), m_owned->visualSearch, m_owned->imageEmbeddings,
                              m_owned->momentWatches, m_owned->libraryStore, m_owned->outputDestinations.get(), &m_searchWork,
                              &m_nameCollator},
        searchLinks());
    m_search = m_searchArea.get();
    // ---- search
    // The routing runs inside the assignment, before the query's change reaches the views.
    connect(m_queryModel.get(), &SearchQuery::textAssigned, m_searchArea.get(),
            [search = m_searchArea.get()](const std::string& previous) { search->searchTextDidSet(previous); });
    // Like the text, the scope hands over its previous value, because by the time the routing runs
    // the query already holds the new one and the two could not be compared otherwise.
    connect(m_queryModel.get(), &SearchQuery::scopeAssigned, m_searchArea.get(),
            [search = m_searchArea.get()](SearchScope previous) { search->searchScopeDidSet(previous); });
    m_removableMediaRoot = inputs.removableMediaRoot;
}

// The initial folder, the stored preferences and recents, then the services' callbacks.
void AppState::startUp() {
    // Start-up runs once all areas stand, since the locations call into the browser and the
    // viewers through their links. The folder comes first, then the preferences, then the recent
    // locations, which are read again at the end of this function.
    locations().startAtInitialFolder(*m_owned->defaults);
    restorePersistedPreferences();
    locations().restoreRecentLocations();

    // In other run modes the two viewers get no coordinator here. In production both get the same
    // shared one.
    if (m_owned->runtimeMode == AppRuntimeMode::production) {
        viewers().videoViewerState()->setNowPlaying(NowPlayingCoordinator::shared());
        viewers().audioViewerState()->setNowPlaying(NowPlayingCoordinator::shared());
    }
    // The activity centre may have been handed in and so can outlive the state. The weak pointer
    // then turns a late settled record into a step without a notification.
    m_owned->backgroundActivities->setRecordDidSettle(
        [notifier = QPointer<JobCompletionNotifier>(m_jobNotifications.get())](const BackgroundActivityRecord& record) {
            if (notifier) notifier->handleSettledRecord(record);
        });
    // Reads back the list restored above, so it has to follow restoreRecentLocations. Before that
    // call it would pass on the list without the stored entries.
    locations().setCommandRecentLocations(locations().recentLocations());
    // Installed last, so that a report from a service finds the areas built, the folder set and
    // the preferences restored. What changes in the services before this point is not reported to
    // the state.
    installCallbacks();
}

template <>
LocationsState::Links AppState::locationsLinks<LocationsState>() {
    // Each link captures the state and asks for the area when it is called, so the locations can
    // be built before the browser and search that they use. Links that return a reference hand out
    // the other area's own value, which a caller should not keep across a change.
    LocationsState::Links links;
    links.destinationDidSet = [this] { browser().syncBrowsedFolderWatch(); };
    links.folderPresentationRemoved = [this](const std::string& canonicalPath) {
        browser().forgetFolderViewports(canonicalPath);
    };
    links.loadFolder = [this](const URL& folder, FolderLoadOptions options) {
        return browser().loadFolder(folder, options);
    };
    links.classifyLocation = [this](const URL& url) { return browser().classifyLocation(url); };
    links.folderLoadFailure = [this]() -> const std::optional<FolderLoadFailure>& {
        return browser().folderLoadFailure();
    };
    links.loadGeneration = [this] { return browser().loadGeneration(); };
    links.viewerMode = [this] { return viewers().viewerMode(); };
    links.reportItemUnavailable = [this] { browser().reportItemUnavailable(); };
    links.rejectFilePackageFolder = [this](const URL& url) { browser().rejectFilePackageFolder(url); };
    // The path and the rows describe one thing and are cleared together. With the path alone gone,
    // rows of the earlier file would remain in the search area.
    links.clearTagMatchRows = [this] {
        search().setTagMatchTranscriptPath(std::nullopt);
        search().setTagMatchTranscriptRows({});
    };
    links.returnFolderForOpening = [this](const URL& parent) { return browser().returnFolderForOpening(parent); };
    links.openListedFile = [this](const URL& file) {
        // A file that is not in the current listing is left alone: the viewer keeps its own item
        // and nothing is opened. The listing's item is used, not one built from the URL.
        if (const std::optional<FileItem> listed = browser().snapshotItemMatching(file)) {
            // The file now shows from the listing, not as a viewer's own item.
            viewers().setDetachedViewerItem(std::nullopt);
            browser().openBrowserItem(listed);
        }
    };
    links.selectListedFile = [this](const URL& file) {
        // Selects without opening. As above, a file the listing lacks changes nothing, so the
        // present selection stays.
        if (const auto listed = browser().snapshotItemMatching(file)) browser().selectSingleItem(*listed);
    };
    links.reloadVisualSearchEnabledDirectories = [this] { return search().reloadVisualSearchEnabledDirectories(); };
    links.wakeFolderIntelligence = [this] { return search().wakeFolderIntelligence(); };
    return links;
}

template <>
MomentWatchesState::Links AppState::watchesLinks<MomentWatchesState>() {
    MomentWatchesState::Links links;
    // The scroll position is saved first, while the folder is still shown, and only when the user
    // really comes from a folder. The stack of viewer returns is emptied unless the viewers are
    // told to preserve it. The search navigation goes in either case, so that stepping through old
    // matches does not carry on behind the watch.
    links.leaveBrowserForWatch = [this](bool fromFolder) {
        if (fromFolder) browser().saveBrowserViewport();
        if (!viewers().preservesViewerReturns()) viewers().setViewerReturnStack({});
        search().setSearchNavigation(std::nullopt);
        viewers().leaveViewersForMomentWatch();
    };
    // The order matters here. The detached item goes first, then the selection is put back if one
    // can be restored for this folder, and otherwise left as it is. The pending restore is
    // prepared before the token is raised, so whatever reacts to the token finds it ready. The
    // mode changes last, when the browser already has its selection and position.
    links.returnToFolder = [this](const URL& folder) {
        viewers().setDetachedViewerItem(std::nullopt);
        if (const std::optional<URL> restored = browser().restorableSelection(folder, browser().folderSnapshot()))
            browser().setSelectedItemID(*restored);
        browser().preparePendingBrowserRestore(folder);
        browser().incrementBrowserReturnToken();
        browser().setViewerMode(ViewerMode::browser);
    };
    links.showBrowser = [this] { browser().setViewerMode(ViewerMode::browser); };
    links.viewerMode = [this] { return viewers().viewerMode(); };
    // A match without a tag presentation still sets its path, with an empty list of rows. That
    // replaces rows left by the match shown before, which would otherwise be read as belonging to
    // this file.
    links.showMatchTranscript = [this](const MomentMatch& match) {
        search().setTagMatchTranscriptPath(match.mediaPath);
        search().setTagMatchTranscriptRows(match.tagPresentation ? match.tagPresentation->transcriptRows
                                                                 : std::vector<UserTagTranscriptDecoration>{});
    };
    links.openDirectViewer = [this](const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) {
        viewers().openDirectViewer(url, seconds, autoplay, hasTranscript);
    };
    links.loadedMedia = [this](MediaKind kind) -> std::optional<MomentWatchesState::LoadedMedia> {
        if (kind == MediaKind::audio) {
            if (const auto& audio = viewers().audioViewerState(); audio && audio->loadedURL())
                return MomentWatchesState::LoadedMedia{audio->loadedURL()->toLocalFile().toStdString(),
                                                       audio->currentTime()};
        } else if (kind == MediaKind::video) {
            if (const auto& video = viewers().videoViewerState(); video && video->loadedURL())
                return MomentWatchesState::LoadedMedia{video->loadedURL()->native(), video->currentTime()};
        }
        return std::nullopt;
    };
    // The clearing goes through viewerCalls(), and either viewer may be absent. Both are cleared
    // whichever one is showing.
    links.clearRangePreviews = [this] {
        ViewerStateCalls& calls = viewers().viewerCalls();
        if (const auto& video = viewers().videoViewerState()) calls.clearVideoRangePreview(*video);
        if (const auto& audio = viewers().audioViewerState()) calls.clearAudioRangePreview(*audio);
    };
    // The video's progress is recorded before it is paused, and its playing flag is cleared
    // afterwards. The playback report comes after both viewers have been dealt with, so that it
    // describes the state in which neither plays. Reported earlier, it could still count the audio
    // as running.
    links.pauseViewers = [this] {
        ViewerStateCalls& calls = viewers().viewerCalls();
        if (const auto& video = viewers().videoViewerState()) {
            calls.recordVideoProgress(*video, true);
            calls.pauseVideo(*video);
            calls.setVideoPlaying(*video, false);
        }
        if (const auto& audio = viewers().audioViewerState()) calls.pauseAudio(*audio);
        viewers().reportViewerPlayback();
    };
    return links;
}

template <>
BrowserState::Links AppState::browserLinks<BrowserState>() {
    BrowserState::Links links;
    links.refreshFolderTags = [this] { tags().refreshFolderTags(); };
    // No value and zero mean different things. Outside the transcript scope, or before a query has
    // completed, there is no count at all. After a completed query with nothing selected the count
    // is 0.
    links.selectedTranscriptMatchCount = [this]() -> std::optional<std::size_t> {
        if (search().searchScope() != SearchScope::transcripts || m_owned->transcriptSearch->lastCompletedQuery().empty())
            return std::nullopt;
        return search().selectedSearchMatchIDs().size();
    };
    links.visualSearchEnabledDirectories = [this]() -> const std::set<std::string>& {
        return search().visualSearchEnabledDirectories();
    };
    links.submitSearch = [this] { search().submitSearch(); };
    // A change of the media filters repeats an image search that has completed or is still
    // running. Without the second test, changing a filter with just some text typed in would start
    // a search that was not submitted.
    links.mediaFiltersDidChange = [this] {
        if (search().searchScope() == SearchScope::images && m_owned->visualSearch &&
            (m_owned->visualSearch->hasCompletedQuery() || m_owned->visualSearch->isSearching()))
            search().submitVisualSearch(false);
    };
    links.clearTagMatchRows = [this] {
        search().setTagMatchTranscriptPath(std::nullopt);
        search().setTagMatchTranscriptRows({});
    };
    links.clearViewerReturns = [this] {
        if (!viewers().preservesViewerReturns()) viewers().setViewerReturnStack({});
    };
    links.clearOpenReturn = [this] { locations().setOpenReturnFolder(std::nullopt); };
    links.chooseFolder = [this] { return locations().chooseFolder(); };
    links.thumbnails = [this]() -> ThumbnailService& { return *m_owned->thumbnailService; };
    links.stepSearchNavigation = [this](int offset) { return search().stepSearchNavigation(offset); };
    // The folder is given only while a search navigation exists. A return folder still stored
    // after the navigation was cleared is thus not offered.
    links.searchReturnFolderOfNavigation = [this]() -> std::optional<URL> {
        if (!search().searchNavigation()) return std::nullopt;
        return search().searchReturnFolder();
    };
    links.clearSearchReturnFolder = [this] { search().setSearchReturnFolder(std::nullopt); };
    links.clearSearchNavigation = [this] { search().setSearchNavigation(std::nullopt); };
    // Folder and item are read as a pair here and written as a pair by setOpenReturn, so a caller
    // can save both and put them back together. clearOpenReturn passes just the empty folder.
    links.openReturn = [this] {
        return std::pair(locations().openReturnFolder(), locations().systemOpenReturnItemURL());
    };
    links.setOpenReturn = [this](std::optional<URL> folder, std::optional<URL> item) {
        locations().setOpenReturnFolder(std::move(folder), std::move(item));
    };
    links.returnToSearchFolder = [this](const URL& folder) { return locations().returnToSearchFolder(folder); };
    links.returnToOpenFolder = [this](const URL& folder, std::optional<URL> item) {
        return locations().returnToOpenFolder(folder, std::move(item));
    };
    return links;
}

template <>
IntelligenceState::Links AppState::intelligenceLinks<IntelligenceState>() {
    IntelligenceState::Links links;
    // Acts only when the reconciled root is the very folder shown. With /media/a on screen, a
    // report for /media/b or for the parent /media does nothing. The shown folder is resolved
    // first because the comparison is one of plain strings, and a path through a symbolic link
    // would not match otherwise.
    links.didReconcile = [this](const std::string& rootPath) {
        if (rootPath == resolvedPath(locations().currentFolder()))
            browser().startFirstObservationLookup(browser().folderSnapshot().items, browser().loadGeneration());
    };
    links.handleVolumeChange = [this](const DeviceEnvironmentEvent& event) {
        return locations().handleVolumeChange(event);
    };
    links.updateItemAvailability = [this](const FileAvailabilityState& availability, const URL& url) {
        browser().updateItemAvailability(availability, url);
    };
    links.toggleFolderVisualSearch = [this](const URL& folder) { search().toggleFolderVisualSearch(folder); };
    links.refreshMonitoredFolders = [this] { recordCall("refreshMonitoredDirectories", {}); };
    links.reloadVisualSearchEnabledDirectories = [this] { return search().reloadVisualSearchEnabledDirectories(); };
    links.reloadShownFolder = [this]() -> QFuture<void> {
        // Whichever folder went: the presentation step may have moved the browser already.
        const URL* shown = locations().libraryDestination().directoryURL();
        // A destination that is not a directory yields a null pointer, and a directory other than
        // the current folder means the two are not in step. Either way there is nothing to reload,
        // and a finished future lets the caller carry on at once.
        if (!shown || *shown != locations().currentFolder()) return QtFuture::makeReadyFuture();
        // The continuation turns the load's future into one without a value. It takes the outcome
        // without reading it, so a caller learns that the load has ended but not how.
        return continueOn(
            this, browser().loadFolder(locations().currentFolder(), FolderLoadOptions{.restoresSelection = true}),
            [](QFuture<FolderLoadOutcome>) {});
    };
    return links;
}

template <>
ViewersState::Links AppState::viewersLinks<ViewersState>() {
    ViewersState::Links links;
    links.selectedItem = [this] { return browser().selectedItem(); };
    links.closeViewer = [this] { browser().closeViewer(); };
    links.reportPlayback = [this](bool isPlaying) { intelligence().updatePlaybackActivity(isPlaying); };
    links.signposter = [this]() -> Signposter& { return browser().browserSignposter(); };
    links.updateItemAvailability = [this](const FileAvailabilityState& availability, const URL& url) {
        browser().updateItemAvailability(availability, url);
    };
    // The single item is stamped with the load generation at the moment it arrives, not with one
    // noted when the retrieval began. It is therefore offered to the listing that is current now.
    links.applyRetrievedItem = [this](const FileItem& item) {
        browser().applyEnrichedItems({item}, browser().loadGeneration());
    };
    links.navigateToLocation = [this](const QUrl& url) { return locations().navigateToLocation(url); };
    links.isViewerShowingPath = [this](const std::string& path) { return browser().isViewerShowingPath(path); };
    links.openSearchMatch = [this](const SearchNavigationEntry& match) { return search().openSearchMatch(match); };
    return links;
}

template <>
TagsState::Links AppState::tagsLinks<TagsState>() {
    TagsState::Links links;
    // Returns the listing's own vector, without a copy. The reference is good until the listing
    // changes, so it should not be held across a patch or a load.
    links.listedItems = [this]() -> const std::vector<FileItem>& { return browser().folderSnapshot().items; };
    // The edit is passed in as a function, so the browser applies it to the snapshot it owns and
    // the tags never hold a snapshot they could change on their own.
    links.patchListing = [this](const std::function<void(FolderSnapshot&)>& edit,
                                const std::function<const FileItem*(const FileItem&)>& copyOf) {
        browser().patchListing(edit, copyOf);
    };
    links.bumpBrowserItemsRevision = [this] { browser().bumpBrowserItemsRevision(); };
    links.hasMediaFilters = [this] { return !browser().mediaFilters().empty(); };
    links.matchesMediaFilters = [this](MediaKind kind) { return browser().matchesMediaFilters(kind); };
    links.loadGeneration = [this] { return browser().loadGeneration(); };
    links.viewerMode = [this] { return viewers().viewerMode(); };
    links.selectedItems = [this] { return browser().selectedItems(); };
    links.selectedItem = [this] { return browser().selectedItem(); };
    links.searchText = [this]() -> const std::string& { return search().searchText(); };
    links.searchScope = [this] { return search().searchScope(); };
    links.setSearchText = [this](std::string text) { search().setSearchText(std::move(text)); };
    links.setSearchScope = [this](SearchScope scope) { search().setSearchScope(scope); };
    links.navigateToLocation = [this](const QUrl& url) { return locations().navigateToLocation(url); };
    links.closeViewer = [this] { browser().closeViewer(); };
    links.openDirectViewer = [this](const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) {
        viewers().openDirectViewer(url, seconds, autoplay, hasTranscript);
    };
    // Clears only when the rows belong to this file. With rows for /m/a.mp4 a call for /m/b.mp4
    // returns at once, and so does a call when no path is set, because an empty optional never
    // equals a string.
    links.clearTagMatchRowsOf = [this](const URL& media) {
        if (search().tagMatchTranscriptPath() != media.string()) return;
        search().setTagMatchTranscriptRows({});
        search().setTagMatchTranscriptPath(std::nullopt);
    };
    return links;
}

template <>
FileActionsState::Links AppState::fileActionsLinks<FileActionsState>() {
    // The file actions work on the browser's listing and selection, but through calls, so the
    // browser's own setters and edit functions do the changing. Values are moved into the setters,
    // whereas the getters with a reference type show the live value and change along with it.
    FileActionsState::Links links;
    links.folderSnapshot = [this]() -> const FolderSnapshot& { return browser().folderSnapshot(); };
    links.editFolderSnapshot = [this](const std::function<void(FolderSnapshot&)>& edit) {
        browser().editFolderSnapshot(edit);
    };
    links.editFolderSnapshotInPlace = [this](const std::function<void(FolderSnapshot&)>& edit) {
        browser().editFolderSnapshotInPlace(edit);
    };
    links.filteredItems = [this]() -> const std::vector<FileItem>& { return browser().filteredItems(); };
    links.itemIndexByCanonicalPath = [this]() -> const std::unordered_map<std::string, std::int64_t>& {
        return browser().itemIndexByCanonicalPath();
    };
    links.refreshCurrentDestination = [this] { return locations().refreshCurrentDestination(); };
    links.selectedItem = [this] { return browser().selectedItem(); };
    links.selectedItems = [this] { return browser().selectedItems(); };
    links.selectedFolderCount = [this] { return browser().selectedFolderCount(); };
    links.selectedItemID = [this]() -> const std::optional<URL>& { return browser().selectedItemID(); };
    links.setSelectedItemID = [this](std::optional<URL> id) { browser().setSelectedItemID(std::move(id)); };
    links.selectedItemIDs = [this]() -> const std::set<URL>& { return browser().selectedItemIDs(); };
    links.setSelectedItemIDs = [this](std::set<URL> ids) { browser().setSelectedItemIDs(std::move(ids)); };
    links.editSelectedItemIDs = [this](const std::function<void(std::set<URL>&)>& edit) {
        browser().editSelectedItemIDs(edit);
    };
    links.forgetSelectionAnchorAmong = [this](const std::set<URL>& ids) { browser().dropSelectionAnchor(ids); };
    links.selectItemAfterRemoval = [this](std::size_t index, bool notShown) {
        browser().selectItemAfterRemoval(index, notShown);
    };
    links.selectSingleItem = [this](const std::optional<FileItem>& item) { browser().selectSingleItem(item); };
    links.viewerMode = [this] { return viewers().viewerMode(); };
    // Goes straight to the viewers, whereas the watches' links set the mode through the browser.
    links.setViewerMode = [this](ViewerMode mode) { viewers().setViewerMode(mode); };
    // The mode is assigned before the item is retrieved, so the retrieval starts with the viewer
    // for this kind of file already chosen.
    links.showInViewer = [this](const FileItem& item) {
        // The setter's follow-up runs also when the mode stays, so the viewer takes the file.
        viewers().setViewerMode(ViewersState::viewerModeForKind(item.mediaKind));
        viewers().retrieveViewerItemIfNeeded(item);
    };
    links.closeViewer = [this] { browser().closeViewer(); };
    links.detachedViewerItem = [this]() -> const std::optional<FileItem>& { return viewers().detachedViewerItem(); };
    links.setDetachedViewerItem = [this](std::optional<FileItem> item) {
        viewers().setDetachedViewerItem(std::move(item));
    };
    links.loadedViewerURL = [this](MediaKind kind) -> std::optional<URL> {
        switch (kind) {
        case MediaKind::image:
            if (const auto& image = viewers().imageViewerState()) return image->loadedURL();
            return std::nullopt;
        case MediaKind::video:
            if (const auto& video = viewers().videoViewerState()) return video->loadedURL();
            return std::nullopt;
        case MediaKind::audio:
            if (const auto& audio = viewers().audioViewerState();
                audio && audio->loadedURL() && audio->loadedURL()->isLocalFile())
                return URL(audio->loadedURL()->toLocalFile().toStdString());
            return std::nullopt;
        default: return std::nullopt;
        }
    };
    // Without a video viewer the answer is false, not an error, so a caller can note it before an
    // action and use it to decide on restoreVideoImmersion afterwards.
    links.isVideoImmersive = [this] {
        const auto& video = viewers().videoViewerState();
        return video && video->isImmersive();
    };
    // The call is made only when the video is not immersive already, so restoring twice has no
    // second effect.
    links.restoreVideoImmersion = [this] {
        if (const auto& video = viewers().videoViewerState(); video && !video->isImmersive())
            viewers().viewerCalls().setVideoImmersive(*video, true);
    };
    links.forgetPlaybackPosition = [this](const URL& url) { viewers().videoPlaybackProgressStore().forget(url); };
    links.searchScope = [this] { return search().searchScope(); };
    links.searchText = [this]() -> const std::string& { return search().searchText(); };
    links.refreshTagDependentWatches = [this] { search().searchCalls().refreshTagDependentWatches(); };
    links.removeSearchNavigationEntries = [this](const std::string& path) {
        search().removeSearchNavigationEntries(path);
    };
    // The index is checked at both ends before it is used. With three entries, 0 to 2 are valid,
    // while -1 and 3 give no value. The entry is returned as a copy, so it stays usable after
    // removeSearchNavigationEntries has taken the original out of the list.
    links.currentSearchNavigationEntry = [this]() -> std::optional<SearchNavigationEntry> {
        const auto& navigation = search().searchNavigation();
        if (!navigation || navigation->index < 0 || std::size_t(navigation->index) >= navigation->entries.size())
            return std::nullopt;
        return navigation->entries[std::size_t(navigation->index)];
    };
    links.openSearchMatch = [this](const SearchNavigationEntry& entry) {
        // The match is selected at once, but it opens on a later turn of the event loop, after the
        // file action that asked for it has returned. The entry is copied into the queued call
        // because the reference does not last that long. With the state as context, Qt drops the
        // call if the state is destroyed first.
        search().setSelectedSearchMatchID(entry.occurrenceKey());
        QMetaObject::invokeMethod(this, [this, entry] { search().openSearchMatch(entry); }, Qt::QueuedConnection);
    };
    return links;
}

template <>
SearchState::Links AppState::searchLinks<SearchState>() {
    SearchState::Links links;
    links.viewerMode = [this] { return viewers().viewerMode(); };
    links.mediaFilters = [this]() -> const std::set<MediaFilter>& { return browser().mediaFilters(); };
    links.selectedItem = [this] { return browser().selectedItem(); };
    links.invalidateFilteredItems = [this] { browser().invalidateFilteredItems(); };
    links.reconcileBrowserSelection = [this] { browser().reconcileBrowserSelection(); };
    links.invalidateFolderSearchResults = [this] { browser().backgroundFolderSearch().invalidateResults(); };
    links.searchFolderPath = [this] { return searchFolderPath(); };
    // The viewer's ranges are loaded again for the file they already belong to, then the tags of
    // the folder are refreshed. Both are needed, since the viewer and the listing show the same
    // tags from separate data.
    links.reloadTags = [this] {
        tags().loadViewerTagRanges(tags().viewerTagRangesURL(), true);
        tags().refreshFolderTags();
    };
    links.userTags = [this]() -> const UserTagArchive& { return m_userTags->state(); };
    // The result is moved on to the controller, so the search area must not use it after this
    // call.
    links.resolvedTagStore = [this](UserTagController::StoreResult done) {
        m_userTags->resolvedStore(std::move(done));
    };
    links.folderTags = [this]() -> const std::map<std::string, FolderItemTags>& { return folderTags().folderTags(); };
    links.browserTagFilter = [this]() -> const std::vector<Uuid>& { return folderTags().browserTagFilter(); };
    links.navigateToLocation = [this](const QUrl& url) { return locations().navigateToLocation(url); };
    links.openDirectViewer = [this](const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) {
        viewers().openDirectViewer(url, seconds, autoplay, hasTranscript);
    };
    // Both parts are reset together. With the sort alone set back to similarity, a reversal left
    // from earlier would put the least similar results at the top.
    links.resetVisualResultSort = [this] {
        browser().setVisualSearchResultSort(VisualSearchResultSort::similarity);
        browser().setVisualSearchSortReversed(false);
    };
    // Drops the selection and leaves a pending restore for the current folder and mode with
    // nothing in it to go back to: two empty optionals and 0.0. The token is raised last, so that
    // whatever reacts to it finds this restore and not an older one.
    links.resetBrowserToTop = [this] {
        browser().selectSingleItem(std::nullopt);
        browser().setPendingBrowserRestore(BrowserViewportState{locations().currentFolder(), browser().browserMode(),
                                                                std::nullopt, std::nullopt, 0.0});
        browser().incrementBrowserReturnToken();
    };
    links.goBackFromViewer = [this] { viewers().goBackFromViewer(); };
    links.visualSearchEnabledDirectoriesChanged = [this](const std::set<std::string>& previous) {
        visualSearchEnabledDirectoriesDidSet(previous);
    };
    return links;
}

// The returned function can be copied freely and does not keep the coordinator alive. It asks for
// the store at each call and gives null once the coordinator is gone, so its users have to cope
// with a null store.
std::function<std::shared_ptr<TranscriptStore>()> AppState::transcriptStoreProvider() const {
    return [coordinator = std::weak_ptr<TranscriptionCoordinator>(m_owned->transcription)]() -> std::shared_ptr<TranscriptStore> {
        auto alive = coordinator.lock();
        return alive ? alive->openStore() : nullptr;
    };
}

void AppState::buildSearchAndEmbeddings(const Inputs& inputs) {
    const auto transcripts = transcriptStoreProvider();
    // Passes the same store on under the interface the search controllers expect, including a null
    // one.
    const TranscriptSearchController::StoreProvider searchStore = [transcripts]() -> std::shared_ptr<TranscriptSearching> {
        return transcripts();
    };
    // One tag query serves both controllers: the transcript store and the
    // enabled folders are read on the main thread, then the tag store is made
    // and the Moments searched off it.
    const std::weak_ptr<TranscriptionCoordinator> coordinator = m_owned->transcription;
    TaskLauncher* work = &m_tagSearchWork;
    const TranscriptSearchController::TagSearch tagQuery =
        [coordinator, transcripts, work, makeTags = inputs.makeUserTagStore](const std::string& query,
                                                                               const std::string& folder) {
            // A QPromise cannot be copied, so it is shared between this function and the task. It
            // is started before any result is added, and the future is taken before the launch, so
            // the caller holds it however quickly the task ends.
            auto promise = std::make_shared<QPromise<std::vector<MomentMatch>>>();
            promise->start();
            QFuture<std::vector<MomentMatch>> future = promise->future();
            // With the coordinator gone the set of enabled folders is empty and the store below is
            // null. The query is still launched with these, so the caller gets a future in that
            // case too.
            const auto alive = coordinator.lock();
            std::set<std::string> enabled = alive ? alive->enabledDirectories() : std::set<std::string>();
            // The captures are evaluated here, on the calling thread, so transcripts() runs before
            // the task starts. Moving that call into the body would open the store on the worker.
            // The factory for the tag store is merely copied, and is called inside the task.
            work->launch("appstate.tag-search", [promise, query, folder, store = transcripts(), enabled = std::move(enabled),
                                                  makeTags](std::stop_token stop) {
                // An exception must not leave the task. It is put into the future, where the
                // reader meets it when asking for the result. A missing tag factory is not an
                // error here and passes a null store on.
                try {
                    std::shared_ptr<UserTagStore> tags = makeTags ? makeTags() : nullptr;
                    promise->addResult(
                        UserTagQueryEvaluator::searchMoments(query, folder, store, std::move(tags), enabled, false, stop));
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                // Reached after success and after failure alike. Without it the future would not
                // finish, and whoever waits for it would wait for good.
                promise->finish();
            });
            return future;
        };
    m_owned->transcriptSearch = std::make_unique<TranscriptSearchController>(searchStore);
    m_owned->transcriptSearch->setTagSearch(tagQuery);
    m_owned->tagSearch = std::make_unique<TranscriptSearchController>(searchStore);
    // The second controller takes its tag query from the first, so the first must have been given
    // its own beforehand. Two controllers exist so that the tag search and the transcript search
    // each keep their own query and results.
    m_owned->tagSearch->setTagSearch(m_owned->transcriptSearch->tagSearch());

    // Shared, because the maintenance service below and the intelligence workers hold it as well.
    // It also needs the activity centre, which buildServices sets before calling this function.
    m_owned->transcriptEmbeddings = std::make_shared<DurableTranscriptEmbeddingService>(
        makeMeasuredEmbeddingProvider(inputs.embeddingProvider), transcripts,
        [library = m_owned->libraryStore] { return library; }, m_owned->intelligenceScheduler, m_owned->backgroundActivities);

    SearchIndexMaintenanceService::Environment maintenance;
    // The preference is read at each call, so a change takes effect without rebuilding the
    // service. An absent key gives no value, whereas a key stored with empty text gives an empty
    // string, and the two stay distinct.
    maintenance.localePreference = [defaults = inputs.defaults]() -> std::optional<std::string> {
        const QVariant stored = defaults->value(QString::fromUtf8(kTranscriptionLocalePreferenceKey));
        if (!stored.isValid()) return std::nullopt;
        return stored.toString().toStdString();
    };
    m_owned->searchIndexMaintenance = std::make_unique<SearchIndexMaintenanceService>(
        m_owned->backgroundActivities, transcripts, m_owned->transcriptEmbeddings, inputs.prepareSpeechAssets, std::move(maintenance));
    // The clip exports made right after this function dereference this service, and the
    // intelligence and search areas take it later, so it cannot move further down.
    m_owned->outputDestinations = std::make_unique<OutputDestinationService>(
        m_outputWork, inputs.defaults, [transcripts]() -> std::shared_ptr<OutputRuleStoring> { return transcripts(); });
}

// ---- Callbacks, each holding the state weakly

void AppState::installCallbacks() {
    // The callbacks below are stored in services that may be shared with others and so live longer
    // than the state. Each tests this pointer when it runs, and after the state is gone it does
    // nothing or returns a neutral answer.
    const QPointer<AppState> self(this);
    m_owned->transcription->setStatusDidChange([self](const std::string& path, const TranscriptStatus& status) {
        if (self) self->transcriptStatusDidChange(path, status);
    });
    m_owned->transcription->setEnabledDirectoriesDidChange([self] {
        if (self) self->folderIntelligenceDidChange();
    });
    m_owned->transcription->setCorpusDidChange([self](const TranscriptCorpusChange& change) {
        if (self) self->search().transcriptCorpusDidChange(change);
    });
    // The setting is read for each query, so switching it off takes effect on the next one. The
    // answer is then a finished future without rows, which lets the search complete on its text
    // matches alone. The same answer is given when the state is gone.
    m_owned->transcriptSearch->setSemanticRanker([self](const std::string& words, const std::string& folder) {
        if (!self || !self->window().semanticSearchEnabled())
            return QtFuture::makeReadyFuture(TranscriptSemanticRows{});
        return self->m_owned->transcriptEmbeddings->relatedSegments(words, folder);
    });
    m_owned->transcriptEmbeddings->setBackfillDidSettle([self] {
        if (self) self->search().embeddingBackfillDidSettle();
    });

    m_userTags->onRangeAction = [self](const TaggedRangeAction& action, const URL& media,
                                       const std::vector<MomentInterval>& ranges, std::optional<double>) {
        if (!self) return;
        // The panel is closed before the action runs, so it does not stay over what the action
        // opens or seeks to.
        self->m_userTags->setPresented(false);
        switch (action.kind) {
        case TaggedRangeAction::Kind::showMoments:
            // An action without a tag does nothing beyond closing the panel. Otherwise the tag and
            // the file are copied, as the arguments end with this callback, and the search for
            // moments runs on a later turn of the event loop. The state is tested again there,
            // because it may have gone in between.
            if (action.tagID) {
                const Uuid tag = *action.tagID;
                const URL file = media;
                QMetaObject::invokeMethod(self, [self, tag, file] {
                    if (self) self->tags().showMomentsForTag(tag, file);
                }, Qt::QueuedConnection);
            }
            break;
        case TaggedRangeAction::Kind::play:
            // Playback starts at the first range only. For ranges starting at 12 and 40 seconds it
            // seeks to 12, and with no ranges it leaves the player alone.
            if (!ranges.empty()) self->tags().seekMedia(media, ranges.front().startSeconds());
            break;
        case TaggedRangeAction::Kind::export_: self->tags().exportTagRanges(media, ranges); break;
        case TaggedRangeAction::Kind::merge: self->tags().mergeTagRanges(media, ranges); break;
        }
    };
    m_userTags->onOpenRange = [self](const URL& media, const MomentInterval& range) {
        if (!self) return;
        self->m_userTags->setPresented(false);
        self->tags().seekMedia(media, range.startSeconds());
    };
    m_userTags->onBrowse = [self](const std::optional<Uuid>& tagID) {
        if (!self) return;
        self->m_userTags->setPresented(false);
        // Without a tag this opens the tag management at once. With one, the filter is applied on
        // a later turn of the event loop, so the early return keeps the two cases apart.
        if (!tagID) {
            self->tags().setManageTagsPresented(true);
            return;
        }
        const Uuid tag = *tagID;
        QMetaObject::invokeMethod(self, [self, tag] {
            if (self) self->tags().filterBrowserByTag(tag);
        }, Qt::QueuedConnection);
    };
    m_userTags->onChange = [self] {
        if (self) self->search().tagsDidChange();
    };
    if (m_owned->visualSearch) {
        // This connection may use the state directly, because Qt removes it when the state, given
        // as its context, is destroyed. The hook set below is a plain function without such a tie
        // and therefore needs the weak pointer.
        connect(m_owned->visualSearch.get(), &VisualSearchController::resultsDidChange, this,
                [this] { search().visualResultsDidChange(); });
        // The controller may outlive the state; its hook then answers nothing.
        m_owned->visualSearch->setTagEligibility([self](const VisualTagCandidates& candidates, const std::string& folder,
                                                 const std::set<Uuid>& tags, UserTagCombination combination) {
            // The answer is a cancellation, not an empty set. An empty set would tell the search
            // that no image carries the tags, which is a result, whereas here no question was
            // asked of the store.
            if (!self)
                return QtFuture::makeExceptionalFuture<ImageVectorSubjectSet>(
                    std::make_exception_ptr(CancellationError()));
            // The tag store is made here, by the caller of the hook, and passed in with the
            // launcher, so the evaluation itself needs nothing further from the state.
            return SearchState::visualSearchTagEligibility(self->m_tagWork, self->m_userTags->makeStore(), candidates,
                                                           folder, tags, combination);
        });
    }
}

// Resolves the folder in the same way as the intelligence link didReconcile does, so that paths
// from both can be compared as strings.
std::string AppState::searchFolderPath() const { return resolvedPath(locations().currentFolder()); }

void AppState::transcriptStatusDidChange(const std::string& path, const TranscriptStatus& status) {
    // The listing is patched for each status, whatever its kind. The wake-up below is limited to
    // the two kinds that bring text, since the others leave nothing to embed.
    browser().patchTranscriptStatus(path, status);
    // A new transcript wants its embeddings now.
    if (status.kind() == TranscriptStatus::Kind::transcribed || status.kind() == TranscriptStatus::Kind::partial)
        m_owned->transcriptEmbeddings->wakeWorker(false);
}

void AppState::folderIntelligenceDidChange() {
    browser().patchFolderIntelligenceFlags();
    // Then, each only while the state lives: the sidebar's monitored
    // folders, the inspector's rows and the observed roots.
    const QPointer<AppState> self(this);
    // The steps are built as functions, so each starts its work when its turn comes and not when
    // the list is made. When the state has gone, a step returns a finished future, and the
    // sequence can still run to its end. The flags in the listing are patched before all of them,
    // without waiting.
    auto steps = std::make_shared<std::vector<FutureStep>>(std::vector<FutureStep>{
        [self] { return self ? self->locations().refreshMonitoredDirectories() : QtFuture::makeReadyFuture(); },
        [self] { return self ? self->intelligence().refreshInspectorCapabilities() : QtFuture::makeReadyFuture(); },
        [self]() -> QFuture<void> {
            // Only an observation the launch made: UI testing starts none.
            auto* observation = self ? self->intelligence().existingLibraryObservation() : nullptr;
            // Covers two cases in one test: the state is gone, or no observation exists. Past this
            // line the state is known to be alive, so self can serve as the context below.
            if (!observation) return QtFuture::makeReadyFuture();
            return continueOn(self.data(), observation->reloadRoots(), [self](QFuture<void> done) {
                try {
                    // The future has already finished here, so this does not block. It is called
                    // because it throws again what the reload threw, which would otherwise pass
                    // unnoticed. The handler reports it to the desktop area and lets the step end
                    // normally.
                    done.waitForFinished();
                } catch (...) {
                    if (self) self->desktop().reportLibraryObservationFailure(std::current_exception());
                }
            });
        }});
    runStepsInTurn(this, std::move(steps));
}

// ---- Right after construction

void AppState::activateSystemIntegrations(const NotificationPosterFactory& makePoster) {
    // Done whether or not a poster can be made, so it stays ahead of the return below. With an
    // empty factory the notifier keeps the poster it was built with.
    desktop().refreshLiveTextAvailability();
    if (!makePoster) return;
    const QPointer<AppState> self(this);
    // The function given to the factory asks the window to present the jobs. A notification may be
    // acted on after the state is gone, and the weak pointer then makes it do nothing.
    m_jobNotifications->setPoster(makePoster([self] {
        if (self) self->window().requestJobsPresentation();
    }));
}

}  // namespace tovrin
