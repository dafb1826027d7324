// The confined assembly of the composition root: UI testing and Demo Studio
// built inside one root folder, with isolated preferences, confined file
// actions, fixtures for the engines unless production intelligence is asked
// for, and nothing of the user's support folder, preferences or agent
// touched. Every failure here ends start-up at stage launchConfiguration.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/shell/tovrin_application.h"

#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/browser/system_file_access_backend.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/fileops/confined_file_action_service.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligenceruntime/intelligence_services.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/shell/launch_service_factories.h"
#include "Tovrin/shell/live_text_availability.h"
#include "Tovrin/shell/moment_watch_fixture.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "Tovrin/shell/ui_test_transcription_engines.h"
#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <cstdlib>
#include <chrono>

namespace tovrin {

namespace fs = std::filesystem;

namespace {

constexpr DiagnosticJournalLimits kConfinedJournalLimits{1000, 1'209'600, 4'194'304};
// Joined to the support folder in confinedMomentWatches, and used just when no fixture watch is
// built.
constexpr const char* kMomentWatchesFileName = "moment-watches.sqlite";

// Looks HOME up in the launch environment it is given, not with getenv, so a test that supplies
// its own Process decides the home. A missing variable gives an empty path, which goes on to
// ConfinedLaunchPlan::make as it is.
fs::path homeOf(const LaunchEnvironment& environment) {
    const auto it = environment.find("HOME");
    return it == environment.end() ? fs::path() : fs::path(it->second);
}

using Fixtures = std::map<std::string, std::string>;

// Chooses the speech engine named by the plan and writes the choice into fixtures. The result is
// built before the scheduler and coordinator and handed to the coordinator in step 19.
std::shared_ptr<Transcribing> confinedEngine(const ConfinedLaunchPlan& plan, const TovrinApplication::Stages& stages,
                                             const fs::path& R, Fixtures& fixtures) {
    std::shared_ptr<Transcribing> engine;
    switch (plan.transcriptionEngine) {
    // The production engine still comes through the stage, so a test can replace it. Stages with
    // no makeSpeechEngine give a null engine here instead of throwing.
    case ConfinedTranscriptionEngine::production: engine = stages.makeSpeechEngine ? stages.makeSpeechEngine() : nullptr; break;
    case ConfinedTranscriptionEngine::partial: engine = std::make_shared<UITestPartialTranscriptionEngine>(); break;
    case ConfinedTranscriptionEngine::controlled: engine = std::make_shared<UITestControlledTranscriptionEngine>(R); break;
    case ConfinedTranscriptionEngine::disabled: engine = std::make_shared<UITestDisabledTranscriptionEngine>(); break;
    }
    fixtures["engine"] = rawValue(plan.transcriptionEngine);
    return engine;
}

// A damaged repository or model is fatal here; no model folder at all only
// leaves Visual Search out, as in production.
void composeConfinedVisualSearch(const ConfinedLaunchPlan& plan, const TovrinApplication::Stages& stages, const fs::path& S,
                                 TovrinApplicationServices& services, Fixtures& fixtures) {
    // Made before the choice below, so an exception from it ends start-up even in a run that would
    // then leave Visual Search out.
    auto repository = std::make_shared<ImageVectorRepository>(S / IntelligenceServices::kImageEmbeddingsFileName);
    // Stays empty unless the plan sets a fixture delay. With an installed model it is passed to
    // makeVisualSearchStack still empty.
    std::function<std::shared_ptr<ImageEmbeddingProviding>()> makeProvider;
    bool buildsVisualSearch = true;
    if (plan.visualSearchFixtureDelay) {
        // The delay is copied into the closure, which therefore needs nothing from the plan when
        // it is called.
        makeProvider = [delay = *plan.visualSearchFixtureDelay] {
            return std::make_shared<UITestVisualSearchEmbeddingProvider>(delay);
        };
        fixtures["imageEmbedding"] = "UITestVisualSearchEmbeddingProvider";
    } else {
        // Asked just when no fixture delay is set, so a fixture run builds Visual Search whether
        // or not a model is installed. Stages without this check count as having no model.
        buildsVisualSearch = stages.visualSearchModelIsInstalled ? stages.visualSearchModelIsInstalled() : false;
        fixtures["imageEmbedding"] = buildsVisualSearch ? "production" : "absent";
    }
    // Leaves services.imageEmbeddings and services.visualSearch null. confinedStateInputs passes
    // both on unchanged, so the application state is built without them.
    if (!buildsVisualSearch) return;
    // The last argument ignores the opener it is offered and returns the repository made above, so
    // the stack works on that same object and no second one is opened. Library, scheduler and jobs
    // are read from services here, so steps 15, 18 and 20 must have run.
    auto stack = IntelligenceServices::makeVisualSearchStack(
        S, services.library, services.scheduler, services.jobs, makeProvider,
        [repository](const std::function<std::shared_ptr<ImageVectorRepository>()>&) { return repository; });
    // The controller needs a provider that embeds text as well as images, which the cast tests at
    // run time. The throw comes before either service is assigned, so Visual Search is never half
    // set, and composeConfined's catch turns it into a start-up failure.
    auto provider = std::dynamic_pointer_cast<VisualSearchEmbeddingProviding>(stack.provider);
    if (!provider) throw std::runtime_error("the image model embeds no text");
    services.imageEmbeddings = stack.imageEmbeddings;
    services.visualSearch = std::make_shared<VisualSearchController>(provider, stack.repository, services.library,
                                                                     stack.thumbnails, VisualSearchController::defaultVideoFrame);
}

// The fixture watch over the library folder when one is asked for, else the store in the root.
std::shared_ptr<MomentWatchController> confinedMomentWatches(const ConfinedLaunchPlan& plan,
                                                             const TovrinApplicationServices& services, const fs::path& R,
                                                             std::optional<Uuid>& fixtureWatchID, Fixtures& fixtures) {
    // Two cases lead to the store below: no fixture was asked for, or momentWatchFixtureKind gives
    // no kind for the name that was. A name it does not know is therefore not an error here;
    // fixtures then shows "store" for "momentWatch".
    if (const auto kind = plan.momentWatchFixture ? momentWatchFixtureKind(*plan.momentWatchFixture) : std::nullopt) {
        auto momentWatches =
            makeMomentWatchFixtureController(plan.libraryURL, kind->momentsPerFile, kind->failsSaves, kind->momentLength);
        // Written on this path alone, so uiTestMomentWatchID() is empty in a run that uses the
        // store.
        fixtureWatchID = momentWatchFixtureID();
        fixtures["momentWatch"] = kind->name;
        return momentWatches;
    }
    // Dereferences services.transcription, so the coordinator must be built before this is called.
    // The two closures hold copies of their paths and open the tag store and the watch file when
    // the controller calls them.
    auto momentWatches = std::make_shared<MomentWatchController>(
        *services.transcription, services.library, [R] { return openIsolatedUserTagStore(R); },
        [file = services.supportDirectory / kMomentWatchesFileName] { return MomentWatchStore::open(file); });
    fixtures["momentWatch"] = "store";
    return momentWatches;
}

// The state's inputs over the isolated services, but for Live Text's reader.
AppState::Inputs confinedStateInputs(const ConfinedLaunchPlan& plan, const TovrinApplicationServices& services,
                                     const TovrinApplication::Process& process,
                                     const std::shared_ptr<ConfinedFileActionService>& fileActions,
                                     const std::shared_ptr<MomentWatchController>& momentWatches, Fixtures& fixtures) {
    // R and payload are references into the plan. Closures that outlive this call must copy what
    // they need from them.
    const UITestLaunchConfiguration& payload = plan.payload;
    const fs::path& R = payload.rootURL;
    const fs::path& S = services.supportDirectory;
    AppState::Inputs inputs;
    inputs.fileCatalogService = std::make_shared<FileCatalogService>();
    // The same object the transcription coordinator received, so both work through one confined
    // service with one root and one journal folder.
    inputs.fileActionService = fileActions;
    inputs.fileAccess = makeLaunchFileAccessCoordinator();
    inputs.mediaCompanion = std::make_shared<MediaCompanionService>(services.executor);
    // The chooser the window supplied in Process is not used. This one is built on the destination
    // library instead.
    inputs.directoryChooser = std::make_shared<ConfinedDirectoryChooser>(payload.destinationLibraryURL());
    inputs.libraryStore = services.library;
    inputs.transcription = services.transcription;
    inputs.momentWatches = momentWatches;
    inputs.defaults = services.defaults;
    inputs.favorites = {FavoriteLocation::fromURL(plan.libraryURL), FavoriteLocation::fromURL(payload.destinationLibraryURL())};
    inputs.runtimeMode = plan.mode;
    inputs.jobsHistoryURL = S / BackgroundActivityCenter::kHistoryFileName;
    inputs.supportDirectory = S;
    inputs.backgroundActivities = services.jobs;
    inputs.diagnosticJournal = services.journal;
    inputs.deviceEnvironmentMonitor = std::make_shared<SilentDeviceEnvironmentMonitor>();
    fixtures["deviceMonitor"] = "SilentDeviceEnvironmentMonitor";
    inputs.intelligenceScheduler = services.scheduler;
    inputs.intelligenceOwnershipLease = services.lease;
    // Governs text embedding and speech asset preparation together. The speech engine and the
    // image provider follow their own plan fields, so a run can mix fixtures with production
    // parts; fixtures tells which were taken.
    if (!plan.productionIntelligence) {
        inputs.embeddingProvider = std::make_shared<UITestEmbeddingProvider>(kUITestEmbeddingModelIdentifier);
        inputs.prepareSpeechAssets = pauseBriefly;
        fixtures["textEmbedding"] = "UITestEmbeddingProvider";
    } else {
        fixtures["textEmbedding"] = "production";
    }
    // Both are null when composeConfinedVisualSearch returned early.
    inputs.imageEmbeddings = services.imageEmbeddings;
    inputs.visualSearch = services.visualSearch;
    inputs.videoPlaybackProgressStore = services.playbackPositions;
    inputs.makeVideoPlayer = [] { return std::make_unique<QtMultimediaVideoPlayer>(); };
    inputs.audioPlayerOpener = std::make_shared<QtMultimediaAudioPlayerOpener>();
    // Capturing R by value copies the path although R is a reference, so the factory stays valid
    // after the plan is gone.
    inputs.makeUserTagStore = [R] { return openIsolatedUserTagStore(R); };
    // The poster and the activity check are passed on from the window as given, and may be empty
    // in a run without windows.
    inputs.jobNotificationPoster = process.jobNotificationPoster;
    inputs.isApplicationActive = process.isApplicationActive;
    inputs.browsedFolderChangeSource = makeLaunchBrowserChangeSource();
    inputs.uiTestSlowFolderMetadataSeconds = plan.slowFolderMetadataSeconds;
    // Automation replays update outcomes; Demo Studio is a build like any other.
    if (plan.mode == AppRuntimeMode::uiTesting) {
        inputs.updates = makeFixtureUpdateService(plan.updateScenario);
        fixtures["updates"] = "FixtureUpdateDriver";
    } else {
        // Given the isolated preferences, so what the update service stores through them stays out
        // of the user's own.
        inputs.updates = makeApplicationUpdateService(currentBuildInfo(), services.defaults);
    }
    return inputs;
}

}  // namespace

// Builds the confined application in two guarded parts: the plan and what the scenes read from it,
// then folders, stores, services and state. The body follows dependencies, not the step numbers,
// so check what a step reads before moving it. m_configuration must already be set, since it is
// dereferenced without a test.
void TovrinApplication::composeConfined() {
    // Steps 1-2: the plan of the variables, then the scenes' properties.
    m_automaticallyPresentsGettingStarted = false;
    // Set before the plan is read, so it holds even when reading the plan fails.
    m_usesUITestWindowGeometry = true;
    try {
        m_confinedPlan = ConfinedLaunchPlan::make(*m_configuration, m_process.arguments, m_process.environment,
                                                  homeOf(m_process.environment), defaultSupportDirectoryURL());
    } catch (...) {
        // The assignment did not happen, so m_confinedPlan stays empty and confinedPlan() shows
        // that the launch failed before it had a plan.
        return enterFatalPath(AppStartupStage::launchConfiguration, std::current_exception());
    }
    // Refers to the member, not a copy, so m_confinedPlan must not be reassigned while this
    // function runs.
    const ConfinedLaunchPlan& plan = *m_confinedPlan;
    const UITestLaunchConfiguration& payload = plan.payload;
    const fs::path& R = payload.rootURL;
    // These copies are made outside the second try, so the scenes keep the plan's properties when
    // a later step fails and the recovery view is shown.
    m_preventsStudioClosure = plan.preventsStudioClosure;
    m_preparesIntelligenceForTermination = plan.preparesIntelligenceForTermination;
    m_demoStudioInitialURL = plan.demoStudioInitialURL;
    m_uiTestSystemOpenURL = plan.systemOpenURL;
    m_uiTestVisualSearchEnabledURL = plan.visualSearchEnabledURL;
    m_uiTestInspectorFutureCapabilityURL = plan.inspectorFutureCapabilityURL;
    m_usesUITestDiagnosticFixture = plan.usesDiagnosticFixture;

    try {
        // 3-4: the root's folders and the drag log inside it.
        payload.prepareConfinedDirectories();
        // Shared by the whole process, and set after the root's folders have been prepared because
        // it is given the root.
        UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(R));
        // The run's caches (the timeline thumbnails' among them) go to the
        // root's Caches: the whole process is the confined run's.
        ::setenv("XDG_CACHE_HOME", payload.cachesURL().c_str(), 1);
        // 7: the monitored fixture folders.
        for (int i = 0; i < plan.monitoredFolderCount; ++i)
            m_uiTestMonitoredURLs.push_back(makeMonitoredFixtureFolder(i, R / kMonitoredFixtureFoldersFolder));
        // 9-10: empty preferences, the one output folder, no reveal.
        m_services.defaults = payload.makeIsolatedDefaults();
        // The placeholder behind a later failure keeps to them too.
        m_process.defaults = m_services.defaults;
        // The folder is created before it is recorded as the chosen output. The choice is written
        // to the isolated preferences, so those must exist by now.
        fs::create_directories(plan.outputFolder);
        presetFixedOutputFolder(*m_services.defaults, plan.outputFolder);

        // 11-12: the support folder and the move journal inside it.
        m_services.supportDirectory = plan.supportURL;
        // A failure in steps 3 to 10 reaches enterFatalPath with this flag still false, and a
        // later one with it true.
        m_supportEstablished = true;
        const fs::path& S = m_services.supportDirectory;
        // The executor needs both paths before recovery runs. ConfinedFileActionService below is
        // given the same journal folder, so change the two together; otherwise recovery would look
        // in a folder the file actions do not use.
        m_services.executor.journalDirectory = S / "file-mutation-journal";
        m_services.executor.userTagDatabase = S / UserTagStore::kFileName;
        // Interrupted moves are settled before the lease is taken and the library opened. A
        // replaced stage gets m_services and so the prepared executor; without one the executor is
        // run directly. Issues left over do not stop the launch, but an exception does.
        const auto issues = withLaunchInterval("FileMutationRecovery", [&] {
            return m_stages.recoverFileMutations
                       ? m_stages.recoverFileMutations(m_services)
                       : [&] {
                             std::vector<std::string> messages;
                             for (const auto& issue : m_services.executor.recoverInterruptedMutations().issues)
                                 messages.push_back(issue.message);
                             return messages;
                         }();
        });
        // Any number of issues becomes one fixed message: three issues or one give the same text,
        // and none leaves the optional empty.
        if (!issues.empty()) m_fileMutationRecoveryMessage = kFileMutationRecoveryMessage;

        // 13: file actions that never leave the root (or the stand-in volume).
        auto fileActions = std::make_shared<ConfinedFileActionService>(R, payload.trashURL(), plan.externalVolumeURL,
                                                                       S / "file-mutation-journal", plan.copyProgressDelay);

        // 14-15: the lease taken directly, no agent asked; the library.
        std::exception_ptr noHandoff;
        // The lease comes before the library, so a launch that cannot get it fails with the
        // library unopened. takeOwnership, openLibraryStore and declarations are called without a
        // test for emptiness, so custom stages must fill them: an empty std::function throws
        // std::bad_function_call, which ends here as a start-up failure.
        m_services.lease = m_stages.takeOwnership(nullptr, S, m_process, noHandoff);
        m_services.library = withLaunchInterval("LibraryStoreOpen", [&] { return m_stages.openLibraryStore(S); });

        // 16: the engine.
        const std::shared_ptr<Transcribing> engine = confinedEngine(plan, m_stages, R, m_fixtures);

        // 17-18: the declarations and a scheduler on the fixed snapshot.
        m_services.declarations = m_stages.declarations();
        // Reads the declarations through the optional just filled above. The last argument is null
        // unless the plan asks for a memory pressure warning.
        auto configuration = AdaptiveIntelligenceScheduler::forUITesting(
            S.string(), *m_services.declarations, plan.memoryPressureWarning ? "warning" : nullptr);
        // The disk minimum and the snapshot source are replaced after forUITesting returns and
        // before the configuration is moved into the scheduler, because changes made after the
        // move would not reach it.
        configuration.policy.minimumFreeDiskBytes = IntelligenceServices::kMinimumFreeDiskBytes;
        configuration.snapshotProvider = uiTestEnvironmentSnapshot;
        m_services.scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(configuration));

        // 20 (before 19, which reports to it): the jobs centre and the positions.
        m_services.jobs = IntelligenceServices::makeJobsCenter(S);
        m_services.playbackPositions = std::make_shared<VideoPlaybackProgressStore>(VideoPlaybackProgressStore::InFolder{S});

        // 19: the coordinator over the confined file actions and the root's stores.
        m_services.transcription = withLaunchInterval("TranscriptionConstruction", [&] {
            // The transcript store is supplied as an opener, so its file path is fixed here while
            // the opening is left to the coordinator. The library is already open and its opener
            // just returns the shared pointer.
            auto coordinator = std::make_shared<TranscriptionCoordinator>(
                engine, std::make_shared<FileCatalogService>(), fileActions, m_services.scheduler,
                [file = S / TranscriptStore::kDatabaseFileName] { return std::make_shared<TranscriptStore>(file); },
                [library = m_services.library] { return library; }, m_services.defaults,
                TranscriptionCoordinator::defaultBookmarkResolver);
            // Attached inside the interval, before the coordinator is stored in m_services, so
            // later steps never find it without its jobs centre.
            coordinator->setActivityCenter(m_services.jobs);
            return coordinator;
        });

        // 21: Visual Search.
        composeConfinedVisualSearch(plan, m_stages, S, m_services, m_fixtures);

        // 22: the Moment Watches.
        const auto momentWatches = confinedMomentWatches(plan, m_services, R, m_uiTestMomentWatchID, m_fixtures);

        // 24: the journal in S, with the fixture issue when asked for.
        std::vector<DiagnosticEvent> initialEvents;
        // Passed to the journal's constructor, so the fixture issue is there before the router is
        // attached.
        if (plan.usesDiagnosticFixture) initialEvents.push_back(makeUITestDiagnosticEvent());
        m_services.journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(S), kConfinedJournalLimits,
                                                                 FileOperations::system(), std::move(initialEvents));
        // Attached late in the build: a failure in an earlier step reaches enterFatalPath with
        // m_services.journal still null.
        TovrinDiagnosticRouter::shared().attach(m_services.journal);

        // 23, 25-27: the state over the isolated services.
        AppState::Inputs inputs = confinedStateInputs(plan, m_services, m_process, fileActions, momentWatches, m_fixtures);
        // Solves a circular need: the state's inputs want a reader before the state exists, while
        // the check wants the desktop state that comes with it. The reader is therefore taken
        // first and the desktop connected afterwards.
        LiveTextAvailabilityCheck liveText;
        inputs.isLiveTextAvailable = liveText.reader();
        // Both branches move from inputs, so everything the state needs must be set above. The
        // interval is ended even if construction throws.
        m_appState = withLaunchInterval("AppStateConstruction", [&] {
            return m_stages.makeIsolatedApplicationState ? m_stages.makeIsolatedApplicationState(std::move(inputs))
                                                         : std::make_unique<AppState>(std::move(inputs));
        });
        // Comes before the Demo Studio refresh below, so that the check already has its desktop
        // when the refresh is asked for.
        liveText.deliverTo(m_appState->desktop());

        // 28-29.
        if (plan.mode == AppRuntimeMode::demoStudio) m_appState->desktop().refreshLiveTextAvailability();
        if (plan.progressiveSearch) {
            auto& search = m_appState->transcriptSearch();
            // The delay wraps the ranker that the state already has. Without one there is nothing
            // to wrap, and the search is left unchanged.
            if (search.semanticRanker())
                search.setSemanticRanker(delayedSemanticRanker(search.semanticRanker(), makePreciseContinuousDelayTimer()));
        }
        // An unset scope keeps whatever the search state started with.
        if (plan.searchScope) m_appState->search().setSearchScope(*plan.searchScope);
    } catch (...) {
        // Steps 28 and 29 can throw after the state has been built, so a finished but partly
        // configured state is dropped before the fatal path runs. m_process.defaults already
        // points to the isolated preferences if the failure came after step 9.
        m_appState.reset();
        return enterFatalPath(AppStartupStage::launchConfiguration, std::current_exception());
    }
}

}  // namespace tovrin
