#pragma once
// The observable application state: what views read and call to reach the
// application's services. Only the members that exist so far are here; the
// browser and the windows fill in their parts as they land.
//
//   AppState state(center, std::make_unique<FinderActionService>(
//                              std::make_shared<SystemFinderWorkspace>(QDBusConnection::sessionBus())));
//   binder.bind(button, state, {AppStateProperty::jobsPresentationRequest}, [button] { button->open(); });
//   state.requestJobsPresentation();
//   state.revealInFinder({url});   // a refusal sets finderActionErrorMessage
//   state.setTranscriptionCoordinator(coordinator.get());
//   state.transcriptSearch().search("budget", folder, false);
//
// Main thread only. Every observed property follows the setter rule of
// Property (quiet when equal, one change otherwise; request counters always
// notify) and every change is announced by changed(AppStateProperty::...).

#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/search/transcript_semantic_ranker.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class BackgroundActivityCenter;
class JobCompletionNotifier;
class TranscriptionCoordinator;

// The ids changed() carries.
struct AppStateProperty {
    enum Id : PropertyId {
        jobsPresentationRequest = 1,
        isSettingsPresented,
        settingsDismissRequest,
        finderActionErrorMessage,
        fileTransferPresentation,
        moveErrorMessage,
        semanticSearchEnabled,
        isManageTagsPresented,
        manageTagsInitialFilter,
        browserTagNavigation,
    };
};

// Where a tag navigation took the browser: the tag to filter by and the
// folder shown (none when no folder of the tag exists).
struct BrowserTagNavigation {
    Uuid tagID;
    std::optional<std::string> folder;
    friend bool operator==(const BrowserTagNavigation&, const BrowserTagNavigation&) = default;
};

// A file in the audio or video viewer and its playback time: what the
// viewer reports as loaded, and what the return stack keeps.
struct ViewerPlaybackPoint {
    std::string path;
    double seconds = 0;
    friend bool operator==(const ViewerPlaybackPoint&, const ViewerPlaybackPoint&) = default;
};

// One openSourceMedia call as it was made.
struct SourceMediaRequest {
    std::string path;
    std::optional<double> seconds;
    std::string fromPath;  // the exported file the user comes from
    friend bool operator==(const SourceMediaRequest&, const SourceMediaRequest&) = default;
};

// What the audio and video viewers install: the file loaded now (none when
// nothing is) and opening a file at a time (its normal start without one).
struct MediaViewerHandler {
    std::function<std::optional<ViewerPlaybackPoint>()> loadedMedia;
    std::function<void(const std::string& path, std::optional<double> seconds)> open;
};

class AppState final : public ObservableObject {
    Q_OBJECT
public:
    using NavigationHandler = std::function<void(const QUrl&)>;

    static constexpr const char* kSemanticSearchEnabledKey = "preferences.semanticSearchEnabled";

    // The centre is not owned and must outlive the state.
    AppState(BackgroundActivityCenter& backgroundActivities, std::unique_ptr<FinderActioning> finderActions,
             QObject* parent = nullptr);
    ~AppState() override;

    BackgroundActivityCenter& backgroundActivities() const { return m_backgroundActivities; }

    // The job-completion notifier the state owns once the composition root
    // gives it one; none before.
    JobCompletionNotifier* jobNotifications() const { return m_jobNotifications.get(); }
    void setJobNotifications(std::unique_ptr<JobCompletionNotifier> notifier);

    // A counter whose every change asks the main window to show the Jobs
    // panel; the value carries no meaning. Starts at 0 and wraps.
    std::int64_t jobsPresentationRequest() const { return m_jobsPresentationRequest.get(); }
    void setJobsPresentationRequest(std::int64_t value);
    // Adds one through the setter, so observers always hear of it.
    void requestJobsPresentation();

    // True while the settings window is shown; the window sets it.
    bool isSettingsPresented() const { return m_isSettingsPresented.get(); }
    void setSettingsPresented(bool presented);
    // Counter the settings window watches to close itself.
    std::int64_t settingsDismissRequest() const { return m_settingsDismissRequest.get(); }
    // Asks the settings window to close when it is shown; otherwise nothing.
    void requestSettingsDismissal();

    // Shows a location in the browser: a folder is loaded, a file has its
    // folder loaded and is selected. The browser installs the handler; until
    // it does, the call does nothing.
    void setNavigationHandler(NavigationHandler handler) { m_navigationHandler = std::move(handler); }
    void navigateToLocation(const QUrl& url);

    // ---- Opening a source from an exported file

    // The viewers install it; until they do, openSourceMedia only records
    // the call.
    void setMediaViewerHandler(MediaViewerHandler handler) { m_mediaViewer = std::move(handler); }
    // Opens the file at `path` in its viewer at `seconds` (its normal start
    // without). When `fromPath` is the file loaded in the viewer (both with
    // symbolic links resolved), that file and its current time are pushed on
    // the viewer return stack first; then keepsViewerReturns is set. Each
    // call is kept in lastSourceMediaRequest and announced by
    // sourceMediaRequested. Failures to open are the viewer's to show.
    void openSourceMedia(const std::string& path, std::optional<double> seconds, const std::string& fromPath);
    const std::optional<SourceMediaRequest>& lastSourceMediaRequest() const { return m_lastSourceMediaRequest; }
    const std::vector<ViewerPlaybackPoint>& viewerReturnStack() const { return m_viewerReturns; }
    // The newest return point, taken off the stack; none when it is empty.
    std::optional<ViewerPlaybackPoint> popViewerReturn();
    // Set by openSourceMedia so the viewer keeps its return stack across the
    // opening it causes; the viewer clears it once that opening is done.
    bool keepsViewerReturns() const { return m_keepsViewerReturns; }
    void setKeepsViewerReturns(bool keeps) { m_keepsViewerReturns = keeps; }

    // Shows the items in the file manager. A refusal is reported ("Finder
    // Couldn’t Show These Items", TVR-APP-0001, in the file area) and its
    // text, "\n\nCode: TVR-APP-0001" appended, stored in finderActionErrorMessage.
    void revealInFinder(const std::vector<QUrl>& urls);

    // The latest failed file-manager action, for the main window's alert;
    // the window sets it back to none when the alert is dismissed.
    const std::optional<std::string>& finderActionErrorMessage() const { return m_finderActionErrorMessage.get(); }
    void setFinderActionErrorMessage(std::optional<std::string> message);

    // The file actions the state moves and copies through; none until the
    // composition root gives them, and then every drop is refused.
    void setFileActions(std::shared_ptr<FileActioning> fileActions) { m_fileActions = std::move(fileActions); }
    const std::shared_ptr<FileActioning>& fileActions() const { return m_fileActions; }

    // The one copy or move the status panel shows, with its phase; edited in
    // place, each edit one change of fileTransferPresentation.
    const std::optional<FileTransferPresentation>& fileTransferPresentation() const {
        return m_fileTransfers.get().presentation();
    }
    bool isFileTransferInProgress() const;
    // The status panel's Cancel: the running transfer stops at its next check.
    void cancelFileTransfer();
    // The status panel's dismissal of an ended transfer.
    void dismissFileTransfer();

    // The latest failed move or copy, for the main window's alert; the window
    // sets it back to none when the alert is dismissed.
    const std::optional<std::string>& moveErrorMessage() const { return m_moveErrorMessage.get(); }
    void setMoveErrorMessage(std::optional<std::string> message);

    // Copies or moves files dropped on a library folder into it. With the
    // drag event recorder installed, first logs "app-state operation=<op>
    // urls=<count>", refusals included. Refuses (false) an empty drop, a drop
    // while a transfer runs and a drop without file actions; refusals answer
    // before the call returns. A cancelled transfer answers false quietly; a
    // failed one is reported ("Couldn’t Copy This Item", TVR-FIL-0004, in the
    // file area) and its text stored in moveErrorMessage. `done` may be
    // empty. Main thread only.
    void transferDroppedItems(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& destination,
                              LibraryDropOperation operation, std::function<void(bool)> done = {});
    // What a failed drop reports: "Couldn’t Move These Items", "The dropped
    // files or folders could not be moved safely." and so on. Pure.
    static TovrinFailure droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount,
                                             TovrinDiagnosticContext context);

    // ---- Transcript search

    // The transcript results' controller (it has the semantic ranker) and the
    // unified results' tag section's (it has none). Both search the store of
    // the transcription coordinator, and both run the one tag search.
    TranscriptSearchController& transcriptSearch() const { return *m_transcriptSearch; }
    TranscriptSearchController& tagSearch() const { return *m_tagSearch; }

    // The coordinator whose openStore() the controllers search; not owned.
    // None, or one that is gone, gives the controllers no store.
    void setTranscriptionCoordinator(TranscriptionCoordinator* coordinator);
    // The one-off Moment Watch query of a tag search over a folder, installed
    // on both controllers; empty removes it (tag queries then fail as the
    // index being unavailable).
    void setTagSearchQuery(TranscriptSearchController::TagSearch tagSearch);
    // What transcriptSearch's ranker answers while semanticSearchEnabled is
    // on: the embedding service's related segments. None answers no rows.
    void setRelatedSegments(TranscriptSemanticRanker relatedSegments) { m_relatedSegments = std::move(relatedSegments); }

    // The defaults the preferences below are kept in (not read before);
    // reads them at once. None keeps the preferences in memory only.
    void setDefaults(std::shared_ptr<QSettings> defaults);
    // Related Search on or off; on by default. Written to the defaults.
    bool semanticSearchEnabled() const { return m_semanticSearchEnabled.get(); }
    void setSemanticSearchEnabled(bool enabled);

    // ---- Tags

    // The application's one tag controller, made with the state. Its store
    // comes from the composition root (setStore or setStoreFactory).
    UserTagController& userTags() const { return *m_userTags; }

    // The main window shows the Manage Tags sheet while this is true.
    bool isManageTagsPresented() const { return m_isManageTagsPresented.get(); }
    void setManageTagsPresented(bool presented) { m_isManageTagsPresented.set(presented); }
    // Set by a view before it opens the sheet; the sheet takes and empties it.
    const std::string& manageTagsInitialFilter() const { return m_manageTagsInitialFilter.get(); }
    void setManageTagsInitialFilter(std::string filter) { m_manageTagsInitialFilter.set(std::move(filter)); }

    // Shows a tag's files: cancels an earlier navigation still running,
    // closes Manage Tags, then takes the given folder, or else the tag's
    // folders from the tag controller (none on failure), picks the first that
    // exists (off the main thread), records the tag and that folder in
    // browserTagNavigation and brings the browser there.
    void filterBrowserByTag(const Uuid& tagID, const std::optional<QUrl>& folder = std::nullopt);
    // The latest finished tag navigation, for the browser's tag filter.
    const std::optional<BrowserTagNavigation>& browserTagNavigation() const { return m_browserTagNavigation.get(); }
    // The first candidate that is an existing folder, symbolic links
    // resolved; none when none is. Throws CancellationError when stopped.
    static std::optional<std::string> chooseTaggedFolder(const std::vector<std::string>& candidates,
                                                         const std::stop_token& stop);

signals:
    // After each revealInFinder, success or failure, before it returns.
    void finderActionFinished(bool succeeded);
    // After each openSourceMedia call, handled or only recorded.
    void sourceMediaRequested();

private:
    bool acceptsTransferReport(const Uuid& id) const;
    void reportTransferFailure(LibraryDropOperation operation, std::size_t itemCount, TovrinDiagnosticContext context);

    BackgroundActivityCenter& m_backgroundActivities;
    std::unique_ptr<FinderActioning> m_finderActions;
    std::unique_ptr<JobCompletionNotifier> m_jobNotifications;
    Property<std::int64_t> m_jobsPresentationRequest{*this, AppStateProperty::jobsPresentationRequest, 0};
    Property<bool> m_isSettingsPresented{*this, AppStateProperty::isSettingsPresented, false};
    Property<std::int64_t> m_settingsDismissRequest{*this, AppStateProperty::settingsDismissRequest, 0};
    NavigationHandler m_navigationHandler;
    MediaViewerHandler m_mediaViewer;
    std::optional<SourceMediaRequest> m_lastSourceMediaRequest;
    std::vector<ViewerPlaybackPoint> m_viewerReturns;
    bool m_keepsViewerReturns = false;
    Property<std::optional<std::string>> m_finderActionErrorMessage{*this, AppStateProperty::finderActionErrorMessage};
    std::shared_ptr<FileActioning> m_fileActions;
    Property<FileTransferStatus> m_fileTransfers{*this, AppStateProperty::fileTransferPresentation};
    Property<std::optional<std::string>> m_moveErrorMessage{*this, AppStateProperty::moveErrorMessage};
    std::shared_ptr<QSettings> m_defaults;
    Property<bool> m_semanticSearchEnabled{*this, AppStateProperty::semanticSearchEnabled, true};
    QPointer<TranscriptionCoordinator> m_transcriptionCoordinator;
    // Before the controller, which works on it.
    TaskLauncher m_tagWork{2};
    std::unique_ptr<UserTagController> m_userTags;
    Property<bool> m_isManageTagsPresented{*this, AppStateProperty::isManageTagsPresented, false};
    Property<std::string> m_manageTagsInitialFilter{*this, AppStateProperty::manageTagsInitialFilter};
    Property<std::optional<BrowserTagNavigation>> m_browserTagNavigation{*this, AppStateProperty::browserTagNavigation};
    TaskHandle m_tagNavigationTask;
    std::uint64_t m_tagNavigationGeneration = 0;  // the current navigation; older ones end quietly
    TranscriptSemanticRanker m_relatedSegments;
    // After what their closures read, so that they go first.
    std::unique_ptr<TranscriptSearchController> m_transcriptSearch;
    std::unique_ptr<TranscriptSearchController> m_tagSearch;
};

}  // namespace tovrin
