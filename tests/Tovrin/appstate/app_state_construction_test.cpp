// The application state's initialiser over the landed services: required
// and absent inputs, the video viewer's failure and the recovery
// placeholder, the services it makes, the initial folder, the launch
// intervals, the callbacks it installs and what follows construction; and
// the setter rule on the kinds of value the state holds.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_values.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// The launch intervals that end while it lives, by name.
class LaunchIntervals final {
public:
    // Members are built in declaration order, so m_sink already exists when its address goes into
    // the process-wide slot. The sink that was there before is kept for the destructor. Instances
    // have to end in the reverse order of their creation, or an older sink would be put back over
    // a newer one.
    LaunchIntervals() : m_previous(detail::g_processTraceSink.exchange(&m_sink)) {}
    ~LaunchIntervals() { detail::g_processTraceSink.store(m_previous); }
    // Reads the events gathered so far, so it can be called while the intervals are still being
    // recorded. The names come in the order the sink holds its events, and a name that ended twice
    // appears twice. The tests therefore check order and count as well as presence.
    std::vector<std::string> ended() const {
        std::vector<std::string> names;
        for (const auto& event : m_sink.events())
            if (event.category == "LaunchPerformance" && event.phase == 'e') names.push_back(event.name);
        return names;
    }

private:
    // The destructor's body runs before the members are destroyed, so the process-wide slot no
    // longer points at this sink by the time the sink goes.
    MemoryTraceSink m_sink;
    TraceSink* m_previous;
};

// GoogleTest makes a new fixture object for each test, so every test starts in its own temporary
// folder and shares no stored files with the others.
class AppStateConstructionTest : public ::testing::Test {
protected:
    // The folders are the same for every call within one test, so a loop that calls this again
    // gets new services over the same support and config folders. A test that needs separate
    // stored settings has to bring its own folder. Options not named in the braces keep the
    // defaults of the options type.
    test::AppStateServices services(test::AppStateServices::Options options = {.withVisualSearch = false}) {
        return test::AppStateServices(m_folder / "support", m_folder / "config", options);
    }
    test::TempFolder m_folder;
};

// Tries the required inputs one at a time. The rest stay as the helper filled them, so a failure
// can be put down to the one that was cleared.
TEST_F(AppStateConstructionTest, AMissingRequiredInputFailsNamingIt) {
    using Clear = std::function<void(AppState::Inputs&)>;
    // The text is used twice: to name the case, and as the end of the expected message. It has to
    // match the name the state reports, letter for letter.
    const std::pair<const char*, Clear> cases[] = {
        {"fileCatalogService", [](AppState::Inputs& i) { i.fileCatalogService = nullptr; }},
        {"transcription", [](AppState::Inputs& i) { i.transcription = nullptr; }},
        {"defaults", [](AppState::Inputs& i) { i.defaults = nullptr; }},
        {"intelligenceScheduler", [](AppState::Inputs& i) { i.intelligenceScheduler = nullptr; }},
    };
    for (const auto& [name, clear] : cases) {
        // Made anew in each round because the clearing writes into the inputs. With one shared
        // set, the second round would still lack the first round's input and could fail with the
        // wrong name.
        auto made = services();
        clear(made.inputs);
        try {
            AppState state(made.inputs);
            ADD_FAILURE() << name << " was not required";
        } catch (const std::invalid_argument& error) {
            // The whole message is compared. For the third case it is "the application state needs
            // its input defaults".
            EXPECT_EQ(std::string(error.what()), std::string("the application state needs its input ") + name);
        }
    }
}

// Runs the same failing playback hook twice: first against an ordinary state, whose construction
// must fail, then against a recovery placeholder, which must come up with its video viewer marked
// unavailable.
TEST_F(AppStateConstructionTest, AFailingVideoViewerFailsTheStateButNotTheRecoveryPlaceholder) {
    auto made = services();
    made.inputs.setUpVideoPlayback = [] { throw VideoViewerUnavailable("No media back end could be loaded."); };
    LaunchIntervals intervals;
    // EXPECT_THROW looks at the type alone, so the inner handler checks the text first. The bare
    // throw then passes the same exception on; without it the outer check would see nothing
    // thrown.
    EXPECT_THROW(
        {
            try {
                AppState state(made.inputs);
            } catch (const VideoViewerUnavailable& error) {
                EXPECT_STREQ(error.what(), "No media back end could be loaded.");
                throw;
            }
        },
        VideoViewerUnavailable);
    // The video interval is in the list although its construction threw, so the interval has to be
    // closed while the exception unwinds. "ContextualEmbeddingConstruction", which a complete
    // construction adds when no provider is given, is missing.
    EXPECT_EQ(intervals.ended(), (std::vector<std::string>{"AudioPlayerConstruction", "VideoPlayerConstruction"}))
        << "the failed construction's interval ends, nothing after it is built";

    // The throwing hook is still in the inputs, so this flag is the one difference from the
    // construction that failed above.
    made.inputs.isRecoveryPlaceholder = true;
    AppState placeholder(made.inputs);
    EXPECT_FALSE(placeholder.viewers().videoViewerState()->isAvailable());
    // The text of the exception is carried over unchanged as the reason the viewer gives.
    EXPECT_EQ(placeholder.viewers().videoViewerState()->unavailableReason(), "No media back end could be loaded.");
    EXPECT_TRUE(placeholder.viewers().audioViewerState() != nullptr);
    // The unavailable video viewer still gets the presentation memory that the image viewer has,
    // so the two stay joined even in the placeholder.
    EXPECT_EQ(placeholder.viewers().videoViewerState()->presentationMemory(),
              placeholder.viewers().imageViewerState()->presentationMemory());
}

// Leaves the jobs centre out of the services so that the state has to make one, then compares the
// centre with and without a history file.
TEST_F(AppStateConstructionTest, AJobsCentreMadeHereThrottlesProgressOnlyWithAHistoryFile) {
    for (const bool history : {true, false}) {
        auto made = services({.withVisualSearch = false, .givesJobsCenter = false, .takesLease = false});
        // An absent URL is also what the next check expects back from the centre, since it
        // compares against the same input.
        if (!history) made.inputs.jobsHistoryURL.reset();
        AppState state(made.inputs);
        EXPECT_EQ(state.backgroundActivities().historyFile(), made.inputs.jobsHistoryURL);
        EXPECT_EQ(state.backgroundActivities().historyLimit(), 50);
        // With a history file, progress updates are held to one in 2 seconds; without one the
        // interval is 0, so nothing is held back.
        EXPECT_EQ(state.backgroundActivities().minimumProgressUpdateIntervalSeconds(), history ? 2 : 0);
        // The transcription service came in from outside, yet it must point at the centre the
        // state made. Comparing addresses shows that it is that very object and not a second
        // centre.
        EXPECT_EQ(state.transcription().activityCenter().get(), &state.backgroundActivities());
    }
}

// The smallest set of services the state accepts. The optional ones must read as null, and the
// parts the state makes for itself must be usable with their default settings.
TEST_F(AppStateConstructionTest, WithoutLibraryOrImageServicesTheStateIsCompleteAndMakesItsDefaults) {
    auto made = services({.withLibrary = false, .withVisualSearch = false, .givesJobsCenter = false, .takesLease = false});
    LaunchIntervals intervals;
    AppState state(made.inputs);
    EXPECT_EQ(state.libraryStore(), nullptr);
    EXPECT_EQ(state.imageEmbeddings(), nullptr);
    EXPECT_EQ(state.visualSearch(), nullptr);
    EXPECT_EQ(state.intelligenceOwnershipLease(), nullptr);
    EXPECT_EQ(state.updates(), nullptr);
    EXPECT_EQ(state.jobNotifications().poster(), nullptr);
    // The progress store counts as loaded even though it has no records, so "loaded and empty" can
    // be told apart from "not loaded yet".
    EXPECT_TRUE(state.viewers().videoPlaybackProgressStore().isLoaded());
    EXPECT_TRUE(state.viewers().videoPlaybackProgressStore().records().empty());
    EXPECT_EQ(state.viewers().videoPlaybackProgressStore().configuration(),
              VideoPlaybackProgressStore::Configuration{});
    EXPECT_EQ(state.thumbnailService().configuration().orphanGracePeriod, std::chrono::milliseconds(500));
    EXPECT_EQ(state.thumbnailService().configuration().maxConcurrentCloudThumbnails, 4);
    EXPECT_FALSE(state.searchIndexMaintenance().isCompacting());
    EXPECT_FALSE(state.searchIndexMaintenance().isPreparingModels());
    // The cast turns the service's address into the base type that the maintenance hands back, so
    // both sides name one object. It shows that the maintenance works on the state's own embedding
    // service.
    EXPECT_EQ(state.searchIndexMaintenance().transcriptEmbeddings().get(),
              static_cast<TranscriptEmbeddingService*>(&state.transcriptEmbeddings()));
    // Without image embeddings the workers are transcription and Related Search.
    std::vector<std::string> workers;
    // The names are collected in list order and compared as a vector, so a worker that moves to
    // another place fails the test just as a missing one does.
    for (const auto& worker : state.intelligence().intelligenceWorkers().workers())
        workers.push_back(worker.capabilityID);
    EXPECT_EQ(workers, (std::vector<std::string>{"transcription", "transcript-embedding"}));
    // The third interval appears because no embedding provider was given and the state had to
    // build one. The next test gives one and expects two intervals.
    EXPECT_EQ(intervals.ended(), (std::vector<std::string>{"AudioPlayerConstruction", "VideoPlayerConstruction",
                                                           "ContextualEmbeddingConstruction"}));
    // The timeline thumbnails start on the next turn.
    EXPECT_FALSE(state.timelineThumbnails().hasStarted());
    // The wait runs the event loop, which the constructor did not. It returns as soon as the start
    // has happened and fails if the time limit passes first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.timelineThumbnails().hasStarted(); }, test::eventWaitMs()));
}

TEST_F(AppStateConstructionTest, TheCompositionRootsServicesAreKeptAndAGivenProviderIsNotMeasured) {
    auto made = services({.withVisualSearch = true});
    // Built over a null pointer, which is enough here: the test looks at which object the state
    // keeps and at the interval that is left out, and asks it for no embeddings.
    made.inputs.embeddingProvider = std::make_shared<ContextualEmbeddingProvider>(nullptr);
    LaunchIntervals intervals;
    AppState state(made.inputs);
    // The checks from here compare addresses or pointers, so a state that copied or remade a
    // service with equal settings would fail.
    EXPECT_EQ(&state.backgroundActivities(), made.jobs.get());
    EXPECT_EQ(state.backgroundActivities().minimumProgressUpdateIntervalSeconds(), 2);
    EXPECT_EQ(state.libraryStore(), made.library);
    EXPECT_EQ(state.visualSearch(), made.visual);
    EXPECT_EQ(&state.transcription(), made.transcription.get());
    EXPECT_EQ(state.transcriptEmbeddings().provider(), made.inputs.embeddingProvider);
    EXPECT_EQ(state.transcription().activityCenter().get(), made.jobs.get());
    // Two of the three are the transcription and transcript embedding workers that the state has
    // without image services.
    EXPECT_EQ(state.intelligence().intelligenceWorkers().workers().size(), 3u) << "visual search has its worker";
    EXPECT_EQ(intervals.ended(), (std::vector<std::string>{"AudioPlayerConstruction", "VideoPlayerConstruction"}));
}

TEST_F(AppStateConstructionTest, AFreshStateStartsWhereThePartsSay) {
    auto made = services();
    // Comes back further down as the document text size, which shows that the size is taken from
    // this input and is not fixed in the viewers.
    made.inputs.systemFontSize = 15;
    AppState state(made.inputs);
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(state.browserPresentation().browserMode(), BrowserMode::table);
    EXPECT_EQ(state.browserPresentation().browserSort(), BrowserSort::name);
    EXPECT_FALSE(state.browserPresentation().sortReversed());
    EXPECT_EQ(state.browserPresentation().visualSearchResultSort(), VisualSearchResultSort::similarity);
    EXPECT_EQ(state.search().searchScope(), SearchScope::all);
    EXPECT_EQ(state.search().searchText(), "");
    EXPECT_EQ(state.window().sidebarVisibility(), SidebarVisibility::shown);
    EXPECT_EQ(state.window().inspectorVisibility(), InspectorVisibility::shown);
    EXPECT_EQ(state.window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    EXPECT_EQ(state.window().inspectorPreferredWidth(), 280.0);
    const WindowState& window = state.window();
    // The flags are copied into a plain list, so a section added to the window is not covered
    // until its flag is added here too.
    for (bool expanded : {window.isFavoritesLibrarySectionExpanded(), window.isMonitoredLibrarySectionExpanded(),
                          window.isMomentWatchesLibrarySectionExpanded(), window.isLocationsLibrarySectionExpanded(),
                          window.isCurrentLibrarySectionExpanded(), window.isInspectorInfoExpanded(),
                          window.isInspectorIntelligenceExpanded(), window.isInspectorOutlineExpanded(),
                          window.isInspectorViewerExpanded(), window.isInspectorProvenanceExpanded(),
                          window.isInspectorOutputExpanded(), window.isInspectorPagesExpanded()})
        EXPECT_TRUE(expanded);
    EXPECT_EQ(state.window().mostRecentlyFocusedPane(), AppPane::inspector);
    EXPECT_EQ(state.window().paneLayoutTier(), AppPaneLayoutTier::wide);
    EXPECT_TRUE(state.window().semanticSearchEnabled());
    EXPECT_EQ(state.window().selectedSettingsPanel(), SettingsPanel::transcription);
    EXPECT_EQ(state.browser().viewportCacheLimit(), 32);
    EXPECT_EQ(state.browser().backgroundFolderSearchThreshold(), 5000);
    EXPECT_EQ(state.browser().liveUpdateTiming(),
              (LiveUpdateTiming{std::chrono::milliseconds(300), std::chrono::seconds(1), std::chrono::seconds(2)}));
    EXPECT_EQ(state.viewers().documentTextSize(), 15);
    EXPECT_EQ(state.browserListing().folderSnapshot(), FolderSnapshot::empty());
    // Construction by itself does not launch: the first presentation is still pending, the
    // folder's intelligence still counts as being restored, and the launch has not started.
    EXPECT_TRUE(state.locationsDestination().isInitialPresentationPending());
    EXPECT_TRUE(state.intelligence().isRestoringFolderIntelligence());
    EXPECT_FALSE(state.hasStartedLaunch());
    EXPECT_FALSE(state.desktop().isLiveTextEnabled());
    // The two identifiers belong to different parts and must not be the same value.
    EXPECT_NE(state.intelligence().primaryPlaybackSourceID(), state.merge().mergePreparationID());
    EXPECT_FALSE(state.browser().folderSearchIndex().folderURL.has_value());
    EXPECT_EQ(state.locationsPlaces().commandRecentLocations(), state.locationsPlaces().recentLocations());
    // A second state has its own identities.
    AppState other(made.inputs);
    EXPECT_NE(other.intelligence().primaryPlaybackSourceID(), state.intelligence().primaryPlaybackSourceID());
}

// Each of the first four cases takes away the source that won before it, so the next one in line
// has to win. The rule is checked beside the folder, because two rules could lead to the same
// path.
TEST_F(AppStateConstructionTest, TheInitialFolderFollowsItsPrecedence) {
    const fs::path clips = m_folder / "Clips";
    const std::string home = QDir::homePath().toStdString();
    struct Case {
        // Names the case in a failure's trace. The stored text is written as it stands into the
        // preferences file, one key and value to a line, and an empty text means that nothing is
        // stored.
        const char* what;
        std::string stored;
        std::vector<FavoriteLocation> favorites;
        fs::path folder;
        LocationsState::InitialFolderRule rule;
    };
    using Rule = LocationsState::InitialFolderRule;
    // In the last case "Movies" is relative and the restoration path is empty, so both are passed
    // over. There are no favourites either, which leaves the home folder. The first case stores
    // two valid paths and also has a favourite, so it shows the order among all three.
    const Case cases[] = {
        {"an unavailable folder wins over the current one",
         "preferences.unavailableRestorationPath.v1=/Volumes/Gone/Talks\npreferences.currentFolderPath=/media/Now\n",
         {FavoriteLocation::fromURL(clips)}, "/Volumes/Gone/Talks", Rule::unavailableRestoration},
        {"the current folder", "preferences.currentFolderPath=/media/Now\n", {FavoriteLocation::fromURL(clips)},
         "/media/Now", Rule::currentFolderPath},
        {"the first favourite", "", {FavoriteLocation::fromURL(clips), FavoriteLocation::fromURL("/srv")}, clips,
         Rule::firstFavorite},
        {"the home folder", "", {}, home, Rule::home},
        {"a relative or empty path is no folder", "preferences.currentFolderPath=Movies\n"
                                                  "preferences.unavailableRestorationPath.v1=\"\"\n",
         {}, home, Rule::home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for every case, used in place of the fixture's. A path stored by one
        // case would otherwise still be there for the next.
        test::TempFolder folder;
        // The store is asked where it keeps this domain, so the test writes to the file that the
        // services will read from the same config folder.
        const fs::path file = SettingsPreferencesStore(folder / "config").fileOfDomain(kAppPreferencesDomain);
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before the services below are made over the folder.
        std::ofstream(file) << "[General]\n" << c.stored;
        test::AppStateServices made(folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false});
        made.inputs.favorites = c.favorites;
        AppState state(made.inputs);
        EXPECT_EQ(state.locationsDestination().currentFolder(), c.folder);
        EXPECT_EQ(state.locationsDestination().libraryDestination(), LibraryDestination::directory(c.folder));
        EXPECT_EQ(state.locations().initialFolderRule(), c.rule);
        // The address is kept just when it was the reason for the choice. The empty path stored in
        // the last case must leave it absent.
        EXPECT_EQ(state.locationsDestination().unavailableRestorationURL().has_value(),
                  c.rule == Rule::unavailableRestoration);
        EXPECT_EQ(state.locationsPlaces().favorites(), c.favorites) << "no stored favourites: the given ones stay";
    }
}

// Builds one state per runtime mode and looks at both players, since each could be connected apart
// from the other.
TEST_F(AppStateConstructionTest, OnlyProductionConnectsTheViewersToNowPlaying) {
    for (AppRuntimeMode mode : {AppRuntimeMode::production, AppRuntimeMode::uiTesting, AppRuntimeMode::demoStudio}) {
        auto made = services({.withVisualSearch = false, .takesLease = false});
        made.inputs.runtimeMode = mode;
        AppState state(made.inputs);
        const auto expected = mode == AppRuntimeMode::production ? NowPlayingCoordinator::shared() : nullptr;
        EXPECT_EQ(state.viewers().videoViewerState()->nowPlaying(), expected) << rawValue(mode);
        EXPECT_EQ(state.viewers().audioViewerState()->nowPlaying(), expected) << rawValue(mode);
        EXPECT_EQ(state.runtimeMode(), mode);
    }
}

// Records every post, as the desktop's notification service would show it.
struct RecordingPoster final : UserNotificationPosting {
    // Does nothing, so the test never has to wait for a permission.
    void requestAuthorization() override {}
    // Keeps the identifier and drops the other two texts. Repeated posts are kept as well, so the
    // size of the list is the number of posts.
    void post(const std::string& identifier, const std::string&, const std::string&) override { posted.push_back(identifier); }
    std::vector<std::string> posted;
};

// Follows the system integrations through the state's whole life: live text, the handing over of a
// poster, the action a notification can run, and the silence after the state has been destroyed.
TEST_F(AppStateConstructionTest, SystemIntegrationsGiveLiveTextAndAPosterWhoseShowJobsRaisesTheRequest) {
    auto made = services({.withVisualSearch = false, .takesLease = false});
    made.inputs.isLiveTextAvailable = [] { return true; };
    // Held by pointer so that the state can be destroyed halfway through, while the services, the
    // poster and the captured action live on.
    auto state = std::make_unique<AppState>(made.inputs);
    state->desktop().refreshLiveTextAvailability();
    EXPECT_TRUE(state->desktop().isLiveTextEnabled());
    EXPECT_EQ(state->jobNotifications().poster(), nullptr) << "the demo keeps the poster it was built with";

    std::function<void()> showJobs;
    auto poster = std::make_shared<RecordingPoster>();
    // The state passes in its show-jobs action and takes the poster that is returned. The test
    // keeps the action so that it can run it later, as a notification would.
    state->activateSystemIntegrations([&](std::function<void()> action) {
        showJobs = std::move(action);
        return poster;
    });
    EXPECT_EQ(state->jobNotifications().poster(), poster);
    // Made after the activation, so changes caused by the activation itself are not in the count.
    test::StateChangeSpy changes(*state);
    showJobs();
    showJobs();
    // The request is a counter and not a flag, so a second call is seen even if nobody has
    // answered the first: two calls, the value 2, two changes.
    EXPECT_EQ(state->window().jobsPresentationRequest(), 2);
    EXPECT_EQ(changes.count(), 2);

    // A settled transcription reaches the notifier through the jobs centre.
    const Uuid job = Uuid::random();
    const auto now = std::chrono::system_clock::now();
    made.jobs->start(job, BackgroundActivityKind::transcription, "Transcribe", std::nullopt, std::nullopt, now);
    made.jobs->finish(job, BackgroundActivityState::succeeded, "Done", std::nullopt, std::nullopt, {}, now);
    // Starting and finishing the job gives one post in all, so the start must not add one of its
    // own.
    EXPECT_EQ(poster->posted.size(), 1u);

    // Once the state is gone its callbacks do nothing.
    state.reset();
    // The action outlives the state it was made by, so it has to notice that the state is gone and
    // return without touching the window.
    showJobs();
    const Uuid later = Uuid::random();
    made.jobs->start(later, BackgroundActivityKind::transcription, "Transcribe", std::nullopt, std::nullopt, now);
    made.jobs->finish(later, BackgroundActivityState::succeeded, "Done", std::nullopt, std::nullopt, {}, now);
    // The jobs centre also outlives the state and still takes the new job. The count stays at 1,
    // so the notifier no longer hears of it.
    EXPECT_EQ(poster->posted.size(), 1u);
    // Nothing is compared afterwards; the call has to return normally. The transcription service
    // outlives the state too, so a callback left in it must not reach into the destroyed object.
    made.transcription->setStatus(TranscriptStatus::none(), "/m/a.mov");
}

// Calls the hooks that the state installs on the tag controller directly, and records what the
// viewers open as a result.
TEST_F(AppStateConstructionTest, TheTagControllerHooksCloseTheSheetAndBrowseOrPlay) {
    auto made = services({.withVisualSearch = false, .takesLease = false});
    AppState state(made.inputs);
    // A range plays from its start: the video opens directly with a pending seek there.
    std::vector<std::pair<std::string, std::optional<double>>> opened;
    QObject::connect(&state.viewers(), &ViewersState::changed, [&](PropertyId id) {
        // Lets through the changes of the detached item alone, and skips those that clear it,
        // since the lines below read the item.
        if (id != ViewersProperty::detachedViewerItem || !state.viewers().detachedViewerItem()) return;
        // Read at the moment the item is announced. The seek has to be set before that: were it
        // set afterwards, the entry would hold no seconds and the comparison at the end would
        // fail.
        const auto& seek = state.viewers().videoViewerState()->pendingSeek();
        // The availability written into the opened item changes it again: one entry per open.
        if (!opened.empty() && opened.back().first == state.viewers().detachedViewerItem()->url.string()) return;
        opened.emplace_back(state.viewers().detachedViewerItem()->url.string(),
                            seek ? std::optional<double>(seek->seconds) : std::nullopt);
    });
    UserTagController& tags = state.userTags();
    // An assertion, because calling an empty std::function throws.
    ASSERT_TRUE(tags.onRangeAction && tags.onOpenRange && tags.onBrowse);

    tags.setPresented(true);
    // Two ranges are given, 4 to 6 and 9 to 10. The entry expected for this file is 4, the start
    // of the first.
    tags.onRangeAction(TaggedRangeAction{TaggedRangeAction::Kind::play, std::nullopt}, "/m/a.mov",
                       {MomentInterval(4, 6), MomentInterval(9, 10)}, std::nullopt);
    EXPECT_FALSE(tags.isPresented());
    // With no ranges there is nowhere to start, so nothing opens and this file is missing from the
    // expected list.
    tags.onRangeAction(TaggedRangeAction{TaggedRangeAction::Kind::play, std::nullopt}, "/m/b.mov", {}, std::nullopt);
    tags.onOpenRange("/m/c.mov", MomentInterval(1.5, 2));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::optional<double>>>{{"/m/a.mov", 4}, {"/m/c.mov", 1.5}}));

    // Browsing without a tag opens Manage Tags; with one, the tag's navigation runs.
    tags.setPresented(true);
    tags.onBrowse(std::nullopt);
    EXPECT_FALSE(tags.isPresented());
    EXPECT_TRUE(state.tags().isManageTagsPresented());
    const Uuid tag = Uuid::random();
    tags.onBrowse(tag);
    // The navigation is not there when the hook returns but arrives through the event loop. It is
    // asserted because the next line reads the optional.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.tags().browserTagNavigation().has_value(); }, test::eventWaitMs()));
    EXPECT_EQ(state.tags().browserTagNavigation()->tagID, tag);
    EXPECT_FALSE(state.tags().isManageTagsPresented()) << "the navigation closes Manage Tags";
}

// ---- The setter rule

struct Observed {
    // The two kinds of notification go into separate lists, each in the order of arrival. How they
    // fall between one another is not recorded.
    std::vector<PropertyId> changes;
    std::vector<PropertyId> followUps;
};

// Runs the body and returns what was announced meanwhile. The event loop is not run, so
// notifications that are put off to a later turn are not seen. The context object ends with the
// call, and with it any connection bound to it, so handlers do not go on writing to the local
// result.
Observed observe(AppState& state, const std::function<void()>& body) {
    Observed seen;
    QObject context;
    test::onStateChanges(
        state, &context, [&](PropertyId id) { seen.changes.push_back(id); },
        [&](PropertyId id) { seen.followUps.push_back(id); });
    body();
    return seen;
}

TEST_F(AppStateConstructionTest, TheSetterRuleHoldsForEveryKindOfValue) {
    auto made = services({.withVisualSearch = false, .takesLease = false});
    AppState state(made.inputs);
    const auto video = state.viewers().videoViewerState();
    // Shares the memory and the progress of the viewer in use but is a separate object. It shows
    // that viewers are compared by identity: setting it must notify although its parts are the
    // same.
    const auto equalButOther = std::make_shared<VideoViewerState>(video->presentationMemory(), video->playbackProgress());
    const ViewersState::ViewerReturnEntry entry{"/m/a.mov", std::nullopt};
    struct Case {
        const char* what;
        std::function<void()> body;
        std::vector<PropertyId> changes;
        std::vector<PropertyId> followUps;
    };
    // The cases run in this order on a single state, and many depend on what the one before left
    // behind. "A value, equal" announces nothing because the case before it has already set the
    // compact tier. A case that is moved or removed changes what the next one should expect.
    const Case cases[] = {
        {"a value, changed",
         [&] { state.window().setPaneLayoutTier(AppPaneLayoutTier::compact); },
         {WindowProperty::paneLayoutTier},
         {}},
        {"a value, equal", [&] { state.window().setPaneLayoutTier(AppPaneLayoutTier::compact); }, {}, {}},
        {"an optional, absent to absent", [&] { state.desktop().setLastErrorMessage(std::nullopt); }, {}, {}},
        {"an optional, present",
         [&] { state.desktop().setLastErrorMessage("x"); },
         {DesktopProperty::lastErrorMessage},
         {}},
        {"an optional, the same text", [&] { state.desktop().setLastErrorMessage("x"); }, {}, {}},
        {"a set in another order is the same set",
         [&] {
             state.search().setSelectedSearchMatchIDs({"b", "a"});
         },
         {SearchProperty::selectedSearchMatchIDs},
         {}},
        {"the same set",
         [&] {
             state.search().setSelectedSearchMatchIDs({"a", "b"});
         },
         {},
         {}},
        {"a record with absent seconds",
         [&] { state.viewers().setViewerReturnStack({entry}); },
         {ViewersProperty::viewerReturnStack},
         {}},
        {"the same record",
         [&] {
             state.viewers().setViewerReturnStack({ViewersState::ViewerReturnEntry{"/m/a.mov", std::nullopt}});
         },
         {},
         {}},
        {"a record whose seconds differ",
         [&] {
             // Zero seconds is a position and absent seconds is none, so the two records differ
             // and the change is announced.
             state.viewers().setViewerReturnStack({ViewersState::ViewerReturnEntry{"/m/a.mov", 0.0}});
         },
         {ViewersProperty::viewerReturnStack},
         {}},
        {"the same viewer object", [&] { state.viewers().setVideoViewerState(video); }, {}, {}},
        {"an equal but other viewer object",
         [&] { state.viewers().setVideoViewerState(equalButOther); },
         {ViewersProperty::videoViewerState},
         {}},
        {"a counter that is compared", [&] { state.browserPresentation().setBrowserReturnToken(0); }, {}, {}},
        {"a request counter always notifies",
         [&] {
             // Both increments happen in one body and must give two entries, so they are not
             // merged into one.
             state.window().incrementSettingsPresentationRequest();
             state.window().incrementSettingsPresentationRequest();
         },
         {WindowProperty::settingsPresentationRequest, WindowProperty::settingsPresentationRequest},
         {}},
        {"an equal sort still runs its follow-up",
         [&] { state.browserPresentation().setBrowserSort(BrowserSort::name); },
         {BrowserProperty::browserItemsRevision},
         {BrowserProperty::browserSort}},
        {"an equal visual sort drops the filtered items",
         [&] { state.browserPresentation().setVisualSearchResultSort(VisualSearchResultSort::similarity); },
         {BrowserProperty::browserItemsRevision},
         {BrowserProperty::visualSearchResultSort}},
        {"a bound property through its binding",
         [&] { state.browserPresentation().bindableSortReversed().set(true); },
         {BrowserProperty::browserItemsRevision, BrowserProperty::sortReversed},
         {BrowserProperty::sortReversed}},
    };
    for (const auto& c : cases) {
        const Observed seen = observe(state, c.body);
        // The vectors are compared in order. For the bound sort direction the items revision must
        // be announced before the property itself. For the equal sort the revision changes and the
        // follow-up runs, but no change of the sort is announced.
        EXPECT_EQ(seen.changes, c.changes) << c.what;
        EXPECT_EQ(seen.followUps, c.followUps) << c.what;
    }
    // The value agrees with the two notifications of the counter's case; no other case touches it.
    EXPECT_EQ(state.window().settingsPresentationRequest(), 2);
    // An in-place edit is one change; popping the stack too.
    EXPECT_EQ(observe(state, [&] { EXPECT_TRUE(state.viewers().popViewerReturn().has_value()); }).changes,
              std::vector<PropertyId>{ViewersProperty::viewerReturnStack});
    // The table left one entry on the stack and the pop above took it. Popping an empty stack
    // returns nothing and announces nothing.
    EXPECT_EQ(observe(state, [&] { EXPECT_FALSE(state.viewers().popViewerReturn().has_value()); }).changes,
              std::vector<PropertyId>{});
}

// Uses the search's generation number to tell whether a query was run again, once in the scope for
// everything and once in the images scope.
TEST_F(AppStateConstructionTest, FiltersFollowTheVisualSearchOnlyInTheImagesScope) {
    auto made = services({.withVisualSearch = true, .takesLease = false});
    AppState state(made.inputs);
    VisualSearchController& visual = *state.visualSearch();
    visual.searchText("red barn", state.locationsDestination().currentFolder(),
                      {VisualEmbeddingCandidateKind::stillImage}, true, false);
    // The first query has to be finished before the generation is read, so that a later rise can
    // be put down to the filters.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visual.hasCompletedQuery(); }, test::eventWaitMs()));
    const auto generation = visual.generation();
    state.browserPresentation().setMediaFilters(
        {MediaFilter::videos});  // the all scope: the visual search is left alone
    EXPECT_EQ(visual.generation(), generation);
    // The kinds follow the filters in this scope as well; it is just the running query that is
    // left as it was.
    EXPECT_EQ(state.search().visualSearchCandidateKinds(), (std::set<MediaKind>{MediaKind::video}));

    state.search().setSearchScope(SearchScope::images);
    // Audio has no kind that a visual search could look for, so images and audio together come
    // down to images.
    state.browserPresentation().setMediaFilters({MediaFilter::images, MediaFilter::audio});
    EXPECT_GT(visual.generation(), generation) << "the query runs again for the new kinds";
    EXPECT_EQ(state.search().visualSearchCandidateKinds(), (std::set<MediaKind>{MediaKind::image}));
    // An empty filter set would allow both images and videos. This flag narrows it to images, and
    // once it is cleared below both kinds are back without the filters being set again.
    state.search().setVisualDropImagesOnly(true);
    state.browserPresentation().setMediaFilters({});
    EXPECT_EQ(state.search().visualSearchCandidateKinds(), (std::set<MediaKind>{MediaKind::image}));
    state.search().setVisualDropImagesOnly(false);
    EXPECT_EQ(state.search().visualSearchCandidateKinds(), (std::set<MediaKind>{MediaKind::image, MediaKind::video}));
    visual.clear();
}

}  // namespace
}  // namespace tovrin
