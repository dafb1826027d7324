#pragma once
// The observable application state: the one model the library window, its
// menus and the settings read and call. It holds what the window shows (the
// destination, the listing and its caches, the selection, the viewer and the
// way back from it, search, panes, confirmations and messages), the
// interface preferences it keeps in the user defaults, and the services that
// do the work.
//
//   AppState::Inputs inputs;                    // the services the composition root built
//   inputs.fileCatalogService = catalog; ...    // app_state_inputs.h says which are required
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

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/observation/observable.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QVariant;

namespace tovrin {

struct AppStateHeldServices;
struct AppStateInputs;
struct AppStatePreferenceEntry;
class ContinuousDelayTimer;
enum class FolderLoadOutcome;
struct ImageVectorSubject;
class StatePreferences;
class TranscriptStatus;
class TranscriptStore;
class UserNotificationPosting;

class AppState final : public ObservableObject, public AppStateAreas, public AppStateServices {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using MonotonicInstant = std::chrono::steady_clock::time_point;
    // Visual Search's candidates with the (links resolved) paths of their files.
    using VisualTagCandidates = std::unordered_map<ImageVectorSubject, std::string>;
    // What the composition root hands over (app_state_inputs.h).
    using Inputs = AppStateInputs;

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
    // true when the state took them (opened at once once the launch has
    // taken its URLs, else kept, in arrival order without repeats, for the
    // launch to open instead of its own); false after the first presentation
    // or for none.
    bool receiveInitialOpenURLs(std::vector<URL> urls);

    // ---- The thumbnail service (app_state.cpp; the warm-up is the browser's)

    // A seam of tests and tools: the thumbnail service replaced before any
    // view asks for a picture.
    void replaceThumbnailService(std::unique_ptr<ThumbnailService> service);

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
    // ---- The preferences' writes (app_state_preferences.cpp)

    void writePreference(const char* key, const QVariant& value);
    void removePreference(const char* key);

    // ---- What the search tells the browser, and the state's clock (app_state.cpp)

    void visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous);
    MonotonicInstant monotonicNow() const;

    // ---- Construction (app_state_construction.cpp)
    //
    // Each area's links are a template so this header needs none of the
    // areas' own; each is specialised where it is wired.

    // The constructor's steps, in order.
    void takeInputs(Inputs& inputs);
    void buildLowerAreas(Inputs& inputs);
    void buildServices(Inputs& inputs);
    void buildMiddleAreas(Inputs& inputs);
    void buildUpperAreas(Inputs& inputs);
    void startUp();
    void buildSearchAndEmbeddings(const Inputs& inputs);
    void installCallbacks();
    // What navigation asks of the browser, the viewers and the search.
    template <class Area = LocationsState> typename Area::Links locationsLinks();
    // What the Moment Watches ask of the browser and the viewers.
    template <class Area = MomentWatchesState> typename Area::Links watchesLinks();
    template <class Area = TagsState> typename Area::Links tagsLinks();
    // What the browser asks of the search, the tags and the viewers.
    template <class Area = BrowserState> typename Area::Links browserLinks();
    template <class Area = IntelligenceState> typename Area::Links intelligenceLinks();
    template <class Area = FileActionsState> typename Area::Links fileActionsLinks();
    template <class Area = ViewersState> typename Area::Links viewersLinks();
    template <class Area = SearchState> typename Area::Links searchLinks();
    std::function<std::shared_ptr<TranscriptStore>()> transcriptStoreProvider() const;
    // What the services' callbacks do while the state lives.
    void transcriptStatusDidChange(const std::string& path, const TranscriptStatus& status);
    void folderIntelligenceDidChange();
    // The searched folder: the current folder with its links resolved.
    std::string searchFolderPath() const;

    // Records an operation whose work comes later (app_state.cpp).
    void recordCall(const char* operation, std::string argument);

    // ---- The launch's steps (app_state_launch.cpp)

    QFuture<void> runLaunch(std::vector<URL> urls);
    QFuture<void> runLaunchModeSteps();
    // The launch restoration's steps after its first load.
    struct LaunchRestoration;
    QFuture<void> continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome);
    QFuture<void> restoreAtHome(std::shared_ptr<LaunchRestoration> run);
    // Tries the fallback candidates from `index`; the future ends with the walk.
    QFuture<void> walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index);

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
    std::unique_ptr<DesktopState> m_desktopArea;
    std::unique_ptr<WindowState> m_windowArea;
    // The query below the listing, read by the browser and routed by the search.
    std::unique_ptr<SearchQuery> m_queryModel;
    // The folder's tags and the tag filter: written by the tags, read by the browser.
    std::unique_ptr<FolderTagsModel> m_folderTagsModel;
    std::unique_ptr<LocationsState> m_locationsArea;
    std::unique_ptr<MergeState> m_mergeArea;
    std::unique_ptr<MomentWatchesState> m_watchesArea;
    // The tags' and Moments' area, released after the members whose teardown may still read it.
    std::unique_ptr<TagsState> m_tagsArea;
    std::unique_ptr<BrowserState> m_browserArea;

    // Software updates
    std::shared_ptr<UpdateService> m_updates;

    // Where the removable-media folders lie (the launch restoration).
    URL m_removableMediaRoot{"/"};

    // Launch and the intelligence lifecycle
    bool m_hasStartedLaunch{false};
    std::vector<URL> m_pendingInitialOpenURLs;
    bool m_hasTakenLaunchURLs{false};  // the launch has chosen what it opens first
    // Here, so the lifecycle goes when the state's own intelligence members did.
    std::unique_ptr<IntelligenceState> m_intelligenceArea;
    // The file actions, after what their links read, so they go first.
    std::unique_ptr<FileActionsState> m_fileActionsArea;

    // Tag controller
    std::unique_ptr<UserTagController> m_userTags;

    // Job notifications, Live Text, restoration and recents
    std::unique_ptr<JobCompletionNotifier> m_jobNotifications;

    // The viewers' area.
    std::unique_ptr<ViewersState> m_viewersArea;

    // The services the state owns (app_state_held_services.h), made and released here.
    std::unique_ptr<AppStateHeldServices> m_owned;

    // Beyond the table: the hand-offs that stand in for views still to come
    // and the choices construction made.
    double m_systemFontSize = 13;

    std::vector<RecordedCall> m_recordedCalls;

    // The timer the browser and the collision alerts wait on.
    std::shared_ptr<ContinuousDelayTimer> m_delayTimer;

    // The search area; after the services it searches with, so it goes first.
    std::unique_ptr<SearchState> m_searchArea;
    // Last: joined first, while what its tasks continue on still lives.
    TaskLauncher m_searchWork{2};
};

}  // namespace tovrin
