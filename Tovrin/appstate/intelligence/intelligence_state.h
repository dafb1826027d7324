#pragma once
// Background intelligence as the window drives it: the lifecycle while this
// process holds the ownership lease (the library observation, the device and
// dispatch routes, playback yielding, reconcile-now and the quiesce before
// the agent takes over), the transcription the user asks for (one-time
// requests and folders turned on, each after its confirmation), transcript
// exports, the inspector's rows of a folder's capabilities, and forgetting
// what the application kept of a monitored folder. The services
// are the composition root's; the area holds the workers. Above the window,
// the desktop and the locations; the browser takes part through links.
//
//   IntelligenceState intelligence(window, desktop, locations, services, links);
//   intelligence.startIntelligenceDispatch();
//   intelligence.transcribeItems(items);                // a confirmation, or the refusal's message
//   co_await intelligence.quiesceIntelligence();
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(IntelligenceProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/intelligence/intelligence_model.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/save_location_choosing.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/transcript_export_format.h"

#include <QFuture>
#include <QLocale>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class AdaptiveIntelligenceScheduler;
enum class AppRuntimeMode;
class BackgroundActivityCenter;
class DeviceEnvironmentEvent;
class DeviceEnvironmentMonitoring;
class FileAccessCoordinator;
class ImageEmbeddingService;
class IntelligenceLibraryObservation;
class IntelligenceOwnershipLease;
class IntelligenceWorkerLifecycleCollection;
struct IntelligenceWorkerLifecycle;
class JobCompletionNotifier;
class LibraryDataRetentionService;
class LibraryStore;
class LocationsState;
class MomentWatchController;
class OutputDestinationService;
class TimelineThumbnailService;
class TranscriptionCoordinator;
class DesktopState;
class WindowState;

class IntelligenceState final : public IntelligenceModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct Services {
        // Required.
        std::shared_ptr<TranscriptionCoordinator> transcription;
        std::shared_ptr<DeviceEnvironmentMonitoring> deviceEnvironmentMonitor;
        std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler;
        std::unique_ptr<IntelligenceWorkerLifecycleCollection> intelligenceWorkers;
        std::shared_ptr<MomentWatchController> momentWatches;
        std::shared_ptr<FileAccessCoordinator> fileAccess;
        std::shared_ptr<BackgroundActivityCenter> backgroundActivities;
        // The state's location work, which reads the library off the main thread too.
        TaskLauncher* libraryReads = nullptr;
        JobCompletionNotifier* jobNotifications = nullptr;
        OutputDestinationService* outputDestinations = nullptr;
        TimelineThumbnailService* timelineThumbnails = nullptr;
        const FileNameCollator* nameCollator = nullptr;
        AppRuntimeMode runtimeMode = AppRuntimeMode{1};  // production
        // Optional: none without a library, a lease or Visual Search.
        std::shared_ptr<LibraryStore> libraryStore;
        std::shared_ptr<IntelligenceOwnershipLease> intelligenceOwnershipLease;
        std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
        // The support folder of the stores (not created); none when unknown.
        std::optional<std::filesystem::path> supportDirectory;
    };
    // What the browser and the locations do when the intelligence asks.
    struct Links {
        // A monitored root was reconciled (after the workers' hooks and the
        // tag-dependent watches): the shown folder's first observations.
        std::function<void(const std::string& rootPath)> didReconcile;
        // A volume came or went, after the mounted locations refreshed.
        std::function<QFuture<void>(const DeviceEnvironmentEvent&)> handleVolumeChange;
        // The file's availability in the listing.
        std::function<void(const FileAvailabilityState&, const URL&)> updateItemAvailability;
        // The folder's Visual Search toggled (its confirmation when turning on).
        std::function<void(const URL& folder)> toggleFolderVisualSearch;
        // The sidebar's monitored folders asked to refresh.
        std::function<void()> refreshMonitoredFolders;
        // After a removal: the folders with Visual Search read again, and the
        // shown folder loaded again (its selection restored) when the browser
        // still shows the current folder.
        std::function<QFuture<void>()> reloadVisualSearchEnabledDirectories;
        std::function<QFuture<void>()> reloadShownFolder;
    };

    IntelligenceState(WindowState& window, DesktopState& desktop, LocationsState& locations, Services services,
                      Links links, QObject* parent = nullptr);
    ~IntelligenceState() override;

    IntelligenceWorkerLifecycleCollection& intelligenceWorkers() const { return *m_services.intelligenceWorkers; }

    // ---- Launch and the intelligence lifecycle (intelligence_lifecycle.cpp)
    //
    // While this process holds the ownership lease the state runs the same
    // machinery as the agent's runtime (the shared routes and quiesce of
    // Tovrin/intelligenceruntime): device events recorded with the scheduler
    // and handled one at a time, the scheduler's dispatch signals turned into
    // worker kicks, the library observation handing reconciled folders to
    // the workers, and the ordered quiesce before the agent takes over.

    bool isRestoringFolderIntelligence() const override { return m_isRestoringFolderIntelligence.get(); }
    void setRestoringFolderIntelligence(bool value) override { m_isRestoringFolderIntelligence.set(value); }
    const Uuid& primaryPlaybackSourceID() const override { return m_primaryPlaybackSourceID; }
    const std::set<Uuid>& activePlaybackSourceIDs() const override { return m_activePlaybackSourceIDs; }

    // Stops the intelligence this process owns before the agent takes over:
    // observations cancelled, device and dispatch routes stopped and awaited,
    // workers quiesced, the transcript then the library store checkpointed
    // and closed, the lease released. A failing step ends it with that
    // step's error and keeps the lease; a later call resumes at that step.
    // Once every step succeeded, later calls finish at once. Main thread.
    QFuture<void> quiesceIntelligence() override;
    // A player started or stopped (sourceID: the primary player's when
    // none). The scheduler's playbackActive rises when the first source
    // plays, the workers that defer during playback yield, and it falls when
    // the last stops, the workers then kicked; other calls change nothing.
    void updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID = std::nullopt) override;
    // One pass over the monitored folder at url now (a reconnected folder),
    // its observation started again whatever the pass gave; fails with the
    // path check, the library read or the pass. Nothing without a library
    // store, a monitored folder there or a supervisor.
    QFuture<void> reconcileMonitoredDirectoryNow(const URL& url) override;
    // The device route and the dispatch route; each does nothing while it
    // runs or once the quiesce has begun.
    void startDeviceEnvironmentMonitoring();
    void startIntelligenceDispatch();
    // The library observation, made on first use and kept; none, for good,
    // without a library store. Main thread.
    IntelligenceLibraryObservation* assetReconciliationSupervisor();
    // The library observation when it has been made; never makes it.
    IntelligenceLibraryObservation* existingLibraryObservation() const;
    bool didQuiesceIntelligence() const { return m_didQuiesceIntelligence; }
    bool hasDeviceEnvironmentTask() const;
    bool hasIntelligenceDispatchTask() const;
    // Tells the step observer (the launch's steps as well as the lifecycle's).
    void noteLifecycleStep(const std::string& step, const std::string& detail = {}) const override;

    // Seams of tests and tools, set before the launch: the workers'
    // lifecycles changed before they are registered again, the process's
    // thermal state (a fresh device snapshot by default), and an observer
    // told each step of the launch and the quiesce as it runs (its name and
    // a short detail).
    using WorkerAdjustment =
        std::function<std::vector<IntelligenceWorkerLifecycle>(std::vector<IntelligenceWorkerLifecycle>)>;
    void adjustIntelligenceWorkers(const WorkerAdjustment& adjust);
    void setThermalStateIsCritical(std::function<bool()> read);
    using LifecycleStepObserver = std::function<void(const std::string& step, const std::string& detail)>;
    void setLifecycleStepObserver(LifecycleStepObserver observer);
    // Called with "transcriptStore" or "libraryStore" before that store's
    // checkpoint; what it throws is that step's failure.
    using QuiesceFault = std::function<void(const std::string& step)>;
    void injectQuiesceFaults(QuiesceFault fault);

    // ---- Transcription actions (transcription_actions.cpp)

    const std::optional<URL>& pendingTranscriptionEnableDirectory() const override
        { return m_pendingTranscriptionEnableDirectory.get(); }
    void setPendingTranscriptionEnableDirectory(std::optional<URL> value) override
        { m_pendingTranscriptionEnableDirectory.set(std::move(value)); }
    const std::optional<TranscriptionSelectionPreflight>& pendingExplicitTranscription() const override
        { return m_pendingExplicitTranscription.get(); }
    void setPendingExplicitTranscription(std::optional<TranscriptionSelectionPreflight> value) override
        { m_pendingExplicitTranscription.set(std::move(value)); }

    // The items' durations that are finite and above zero, by their paths
    // with links resolved; of two items at one path the first one's stays.
    static KnownMediaDurations knownMediaDurations(const std::vector<FileItem>& items);
    // The pre-check of the items, recorded in pendingExplicitTranscription
    // for confirmation; with nothing new or existing among them
    // kNothingToTranscribeMessage goes to lastErrorMessage instead.
    void transcribeItems(const std::vector<FileItem>& items) override;
    static constexpr const char* kNothingToTranscribeMessage =
        "No selected video or audio files are available to transcribe.";
    // The confirmation's texts of a pre-check; "Transcribe once?" and "" for none. Pure.
    static std::string explicitTranscriptionTitle(const std::optional<TranscriptionSelectionPreflight>& preflight);
    static std::string explicitTranscriptionMessage(const std::optional<TranscriptionSelectionPreflight>& preflight);
    std::string pendingExplicitTranscriptionTitle() const override;
    std::string pendingExplicitTranscriptionMessage() const override;
    // Clears the pending request, asks for notification permission once and
    // starts runExplicitTranscription with it; the future is that task's.
    // Nothing pending: nothing happens (a finished future).
    QFuture<void> confirmPendingExplicitTranscription() override;
    // Brings cloud-only candidates down first (those that fail leave the
    // request, their items turn unavailable and the retrieval message shows),
    // then hands what remains to the coordinator's one-time transcription,
    // replacing exactly when existing files remain.
    QFuture<void> runExplicitTranscription(TranscriptionSelectionPreflight preflight) override;
    // "Tovrin could not retrieve a, b, and c for transcription. …", the names
    // joined by the locale's list formatter.
    static std::string transcriptionRetrievalFailureMessage(const std::vector<std::string>& names,
                                                            const QLocale& locale);
    // Whether the current folder (links resolved) is among the coordinator's
    // enabled folders; false for a destination that is not a folder.
    bool isCurrentFolderTranscriptionEnabled() const override;
    // An enabled folder is turned off at once (the future is that task's);
    // any other is recorded in pendingTranscriptionEnableDirectory to confirm.
    QFuture<void> toggleFolderTranscription(const URL& folder) override;
    // The folder confirmation's text; "" for none. Pure.
    static std::string transcriptionEnableMessage(const std::optional<URL>& folder);
    std::string pendingTranscriptionEnableMessage() const override;
    // Clears the pending folder, asks for notification permission once and
    // turns it on; nothing pending: nothing happens.
    QFuture<void> confirmPendingTranscriptionEnable() override;
    // The coordinator's folder setting, as every folder toggle passes it.
    QFuture<void> applyFolderTranscription(const URL& folder, bool enabled) override;
    // The outside actions' plan, without durations (so without an estimate);
    // asks for notification permission once when there is something to do.
    // Throws TovrinIntentError nothingToTranscribe when the count is 0.
    TranscribeOncePlan planTranscribeOnce(const std::vector<QUrl>& urls, bool replaceExisting) override;
    // The coordinator's one-time transcription of the plan, replace off.
    QFuture<void> startPlannedTranscription(const TranscriptionSelectionPreflight& preflight) override;

    // ---- Transcript export (transcript_export.cpp)

    // The failure rows of an export and of the Moment destination label.
    enum class TranscriptExportFailureRow { prepared = 1, written, destination, momentDestination };
    // The row's failure for the error (catalogue defaults of its code, the
    // error's diagnostic context, a new correlation). Pure but for the id.
    static TovrinFailure transcriptExportFailure(TranscriptExportFailureRow row, const std::exception_ptr& error);
    // The export's name before its number: the media's name without its
    // extension, then " (partial)" and " (matches)" as they apply.
    static std::string transcriptExportBaseName(const URL& media, bool partial, bool matches);
    static constexpr const char* kNoMatchingSegmentsMessage = "No matching transcript segments to export.";
    static constexpr const char* kNoAvailableExportNameMessage = "Transcript export failed: no available filename.";
    // Exports the media's transcript (only the segments a non-empty query
    // matches) in the format to its transcript-export destination, under a
    // free name that nothing is ever written over, or to the path the save
    // chooser answers when the rule asks; shows the file in the file manager.
    // Refusals and failures end in lastErrorMessage. The future's result is
    // the written file, none when nothing was written.
    QFuture<std::optional<std::filesystem::path>> exportTranscript(const URL& media, TranscriptExportFormat format,
                                                                   const std::optional<std::string>& query) override;
    // Where a Moment export of the source goes: "Ask on export", the
    // destination folder's name, or none (reported) when it cannot be resolved.
    QFuture<std::optional<std::string>> momentDestinationLabel(const URL& source, bool merged) override;
    static constexpr const char* kAskOnExportLabel = "Ask on export";
    // The folder export's file work: the first free name of baseName, the
    // bytes written to a hidden partial file beside it, then moved onto a
    // name that is still free (beforeCommit runs between the choice and the
    // move). Returns where the file is. Throws OutputNamingError when no
    // name is left and std::system_error when a write or move fails; no
    // partial file remains. Blocking: not the main thread.
    static std::filesystem::path commitTranscriptExport(
        const std::filesystem::path& folder, const std::string& baseName, const std::string& extension,
        const std::string& bytes, const std::function<void(const std::filesystem::path& planned)>& beforeCommit);
    // Who answers the save question of an "ask" destination; without one
    // the question counts as cancelled. Other exports of the window ask it too.
    void setSaveLocationChooser(std::shared_ptr<SaveLocationChoosing> chooser) {
        m_saveLocationChooser = std::move(chooser);
    }
    const std::shared_ptr<SaveLocationChoosing>& saveLocationChooser() const { return m_saveLocationChooser; }
    // Sidecar reads, encodings, free names and writes of the window's text exports.
    TaskLauncher& exportWork() { return m_transcriptExportWork; }

    // ---- Inspector folder capabilities (inspector_capabilities.cpp)

    const std::vector<InspectorFolderIntelligenceCapability>& inspectorFolderIntelligenceCapabilities() const override
        { return m_inspectorFolderIntelligenceCapabilities.get(); }
    void setInspectorFolderIntelligenceCapabilities(std::vector<InspectorFolderIntelligenceCapability> value) override
        { m_inspectorFolderIntelligenceCapabilities.set(std::move(value)); }
    std::uint64_t inspectorCapabilitiesRefreshGeneration() const { return m_inspectorCapabilitiesRefreshGeneration; }
    const std::optional<URL>& inspectorCapabilitiesDirectory() const override
        { return m_inspectorCapabilitiesDirectory; }

    // The store's capability states of one folder, read off the main thread;
    // may throw (the rows then show the defaults).
    using CapabilityStatesRead = std::function<std::vector<LibraryDirectoryCapabilityState>(
        const LibraryStore& store, const std::string& canonicalPath)>;
    // "Transcription", "Visual Search"; another identifier's pieces between
    // "-", "_" and spaces, each with its first letter upper-cased, joined by
    // single spaces. Pure.
    static std::string capabilityTitle(std::string_view identifier);
    // The rows of a folder's records: transcription and Visual Search always
    // (not enabled and available when unrecorded), toggles first, then by
    // title (stable). Pure.
    static std::vector<InspectorFolderIntelligenceCapability> inspectorCapabilityRows(
        const std::vector<LibraryDirectoryCapabilityState>& records, bool hasImageEmbeddings,
        const FileNameCollator& titles);
    // The rows of the folder given (standardized, links resolved, and
    // remembered), else of the remembered one. Overlapping refreshes: only
    // the last started assigns. No folder or no library store: no rows; a
    // path the store refuses or a failed read: the two default rows. The
    // future finishes once the answer was applied or dropped.
    QFuture<void> refreshInspectorCapabilities(std::optional<URL> folder = std::nullopt) override;
    // The row's control: the transcription or Visual Search toggle of the
    // folder, or the Transcription settings for any other capability.
    void performInspectorCapabilityAction(const InspectorFolderIntelligenceCapability& row, const URL& folder) override;
    // UI testing with a library store only (otherwise nothing): each folder
    // gets "ui-test-future-folder-intelligence" and "visual-search" enabled
    // (and transcription with enablesTranscription), failed writes skipped;
    // then the monitored folders refresh.
    QFuture<void> seedUITestFolderIntelligence(std::vector<URL> folders, bool enablesTranscription) override;
    // UI testing with a library store only: "future-scene-understanding"
    // enabled for the folder, then its rows and the monitored folders refresh.
    QFuture<void> seedUITestFutureCapability(URL folder) override;
    // The confined launch's fixtures, after its launch: the monitored fixture
    // folders registered (manyScopesMomentWatches selects the Moment Watch
    // scenario that goes with them, none yet), and one folder given the
    // inspector's future capability. Nothing in production.
    QFuture<void> installUITestMonitoredFolders(std::vector<URL> folders, bool manyScopesMomentWatches) override;
    QFuture<void> installUITestFutureCapability(URL folder) override;
    // Tests hold a read back through it; none: the store's own.
    void setCapabilityStatesRead(CapabilityStatesRead read) { m_capabilityStatesRead = std::move(read); }

    // ---- Forgetting library data (library_forgetting.cpp)
    //
    // Forgetting removes what the application kept of a monitored folder
    // (assets, locations, transcript rows, visual vectors, recents and
    // restoration traces) through the staged retention service, with the
    // area as its host, run as a "Forget Library Data" job; the media and
    // their sidecars stay. An interrupted removal keeps its intent in the
    // library and is finished at the next launch. All main thread; each
    // future finishes there.

    // The retention service over the library store and the coordinator's
    // transcript store, the area as its host (held weakly); none without
    // either store. Without Visual Search the vectors go from
    // "image-embeddings.sqlite" in the support folder.
    std::unique_ptr<LibraryDataRetentionService> makeLibraryDataRetentionService();
    // Forgets the folder's retained data as a job; true once the removal
    // completed (then the monitored folders, the observation and a shown
    // folder are reloaded). False with the stores unavailable (no job) or
    // the removal failed (the job failed, its intent kept for later), the
    // reason in lastErrorMessage.
    QFuture<bool> forgetLibraryData(const std::string& directoryID) override;
    // The launch's step: every unfinished removal finished, as one job; no
    // job without a library store, without pending intents or a service.
    // A failure is the job's and lastErrorMessage's.
    QFuture<void> resumePendingLibraryForgets() override;
    // The number of visual vectors kept per directory identifier, from the
    // Visual Search service or else the state's support folder's vector
    // database (none when it has none; nothing is created). Fails with the
    // store's error.
    QFuture<std::map<std::string, std::int64_t>> retainedVisualVectorCounts() override;
    // A seam of tests and tools: told each stage a removal records, on the
    // service's thread (set before the removal).
    void setLibraryForgetCheckpointObserver(std::function<void(LibraryForgetStage)> observer);

private:
    // The retention service's host reaches the stores and the locations it lends.
    friend class StateRetentionHost;
    // Made on first use; holds the retention host the services see (library_forgetting.cpp).
    struct LibraryForgetting;
    LibraryForgetting& libraryForgetting();
    // The routes, the observation and the quiesce (intelligence_lifecycle.cpp).
    struct Lifecycle;
    Lifecycle& lifecycle();  // made on first use
    QFuture<void> handleIntelligenceEnvironmentEvent(const DeviceEnvironmentEvent& event);
    // The observation's reconcile: the workers' hooks, the tag-dependent
    // watches, then the shown folder's first observations.
    QFuture<void> didReconcile(const std::string& rootPath);
    void didSettle();
    // The row's failure reported in the export area, its text in lastErrorMessage.
    void reportTranscriptExportFailure(TranscriptExportFailureRow row, const std::exception_ptr& error);

    WindowState& m_window;
    DesktopState& m_desktop;
    LocationsState& m_locations;
    Services m_services;
    Links m_links;

    Property<std::vector<InspectorFolderIntelligenceCapability>> m_inspectorFolderIntelligenceCapabilities{
        *this, IntelligenceProperty::inspectorFolderIntelligenceCapabilities};
    Property<bool> m_isRestoringFolderIntelligence{*this, IntelligenceProperty::isRestoringFolderIntelligence, true};
    Property<std::optional<URL>> m_pendingTranscriptionEnableDirectory{
        *this, IntelligenceProperty::pendingTranscriptionEnableDirectory};
    Property<std::optional<TranscriptionSelectionPreflight>> m_pendingExplicitTranscription{
        *this, IntelligenceProperty::pendingExplicitTranscription};

    Uuid m_primaryPlaybackSourceID{Uuid::random()};
    std::set<Uuid> m_activePlaybackSourceIDs;
    bool m_didQuiesceIntelligence{false};
    std::shared_ptr<Lifecycle> m_lifecycle;
    std::shared_ptr<LibraryForgetting> m_libraryForgetting;

    std::shared_ptr<SaveLocationChoosing> m_saveLocationChooser;
    // Sidecar reads, encodings, free names and writes of transcript exports.
    TaskLauncher m_transcriptExportWork{2};

    std::uint64_t m_inspectorCapabilitiesRefreshGeneration{0};
    std::optional<URL> m_inspectorCapabilitiesDirectory;
    CapabilityStatesRead m_capabilityStatesRead;
    TaskLauncher m_capabilityWork{2};  // capability reads and the fixtures' writes
};

}  // namespace tovrin
