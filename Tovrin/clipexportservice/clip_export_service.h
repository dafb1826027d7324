#pragma once
// The one service every clip export and merged output runs through, one
// operation at a time: it registers the job, runs the export off the main
// thread, keeps the files the export creates, settles the operation exactly
// once (succeeded, failed or cancelled) and removes what never completed.
//
//   ClipExportService exports(outputs, ClipExportWorker::production(), ClipExportBoundaryHooks::production(),
//                             jobs, launcher);
//   exports.startOperation(BackgroundActivityKind::clipExport, "Export Moments", "2 clips", "Export failed",
//                          {"/Media/talk.mov"}, [&](const Uuid& id, std::stop_token stop) {
//       exports.registerOutputArtifact(partial, id);
//       worker.exportRange(...);                        // on the export's own thread
//       auto saved = exports.moveOutputIntoPlace(partial, planned, "Talk", id);
//       exports.recordCompletedOutput(saved, id);
//       exports.publishOutputs({saved}, id);
//   });
//   exports.cancel();   // settles within cancellationDeadline, whatever the media library does
//
// Threads: the service is a QObject of the main thread, where its state,
// signals, job calls and timers live. The operation runs as a task of the
// given launcher; every call it makes back (each with its operation
// identifier) may come from that thread and waits for the main thread, so
// the main thread must keep running its event loop and never wait for an
// export. A call for an identifier that is no longer active, or made while
// the operation is cancelling, throws CancellationError and changes nothing.
//
// Clean-up removes only what the export itself created: a hidden partial
// name (it holds a new UUID), or a path that still has the device and inode
// the export recorded when it made the file there. A file another program
// put at a registered name stays, and a folder goes only once empty.

#include "Tovrin/clipexport/clip_export_artifacts.h"
#include "Tovrin/clipexport/clip_export_failure.h"
#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/clipexport/worker/clip_export_worker.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/core/file_operations.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QObject>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class BackgroundActivityCenter;
class FileManagerActioning;
class OutputDestinationService;

// Asks the user for the folder an export saves into. Main thread.
class ExportFolderChoosing {
public:
    virtual ~ExportFolderChoosing() = default;
    // Absent when the user dismissed the dialog.
    virtual std::optional<std::filesystem::path> chooseExportFolder(const std::string& message) = 0;
};

// The dialog's button: folders only, new folders allowed, one selection.
inline constexpr const char* kExportFolderPrompt = "Save Here";

// What the export created at a path: the clean-up removes the path only while it still is that.
struct ClipExportFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool isDirectory = false;

    // What is at path now, not following a final link; nothing when nothing is there.
    static std::optional<ClipExportFileIdentity> at(const std::string& path);
    friend bool operator==(const ClipExportFileIdentity&, const ClipExportFileIdentity&) = default;
};

// The seams of the service: clocks, timers, failure reports and the file removal.
struct ClipExportServiceEnvironment {
    // The continuous clock (CLOCK_BOOTTIME, sleep included) when empty.
    std::function<std::chrono::nanoseconds()> now;
    // The wall clock for job times; the system clock when empty.
    std::function<SystemTime()> wallClock;
    // Runs call on the main thread after delay unless the returned function
    // was called first; a QTimer when empty. Called on the main thread.
    std::function<std::function<void()>(std::chrono::nanoseconds delay, std::function<void()> call)> schedule;
    // Where a failed export is reported; the export area of the journal when empty.
    std::function<void(const TovrinFailure&)> report;
    // What removes an unfinished file; the system's when empty.
    std::shared_ptr<FileOperations> files;
};

// A running stalled-progress watch; cancel it when rendering ends. Any thread.
class StalledProgressWatch {
public:
    void cancel() { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }

private:
    friend class ClipExportService;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

class ClipExportService final : public QObject {
    Q_OBJECT
public:
    using Worker = ClipExportWorker;
    using BoundaryHooks = ClipExportBoundaryHooks;
    using Request = ClipExportRequest;
    using OutputContainer = ClipExportOutputContainer;
    using Environment = ClipExportServiceEnvironment;
    using Duration = std::chrono::nanoseconds;
    // What the export's own threads hold to reach the service safely.
    struct Liveness;
    // The whole export; throws CancellationError when it stops early, any other error when it fails.
    using Operation = std::function<void(const Uuid& operationID, std::stop_token stop)>;

    static constexpr const char* kPreparingText = "Preparing export\u2026";
    static constexpr const char* kCancellingText = "Cancelling export\u2026";
    static constexpr const char* kTimedOutNote =
        "The media framework did not stop in time, so Tovrin stopped waiting for it.";
    static constexpr const char* kProtectedCleanupText = "Tovrin refused cleanup of a protected source file.";
    static constexpr const char* kRemovalFailedText = "A partial export could not be removed.";
    static constexpr const char* kRevealFailedText = "The output was saved, but the file manager could not show it.";
    static constexpr Duration kDefaultCancellationDeadline = std::chrono::seconds(10);
    static constexpr Duration kDefaultStalledProgressNotice = std::chrono::seconds(180);

    // The launcher runs the operations and the clean-up after a deadline; it
    // must outlive the service and have a thread to spare beside a hung
    // export. fileManagerActions: the file manager's reveal when null.
    ClipExportService(OutputDestinationService& outputDestinations, Worker worker, BoundaryHooks boundaryHooks,
                      std::weak_ptr<BackgroundActivityCenter> activityCenter, TaskLauncher& launcher,
                      std::shared_ptr<FileManagerActioning> fileManagerActions = nullptr, Environment environment = {},
                      QObject* parent = nullptr);
    // Calls still waiting for the main thread throw CancellationError.
    ~ClipExportService() override;

    // Observed state (main thread); each signal only on a change.
    bool isExporting() const { return m_isExporting; }
    bool isCancelling() const { return m_isCancelling; }
    const std::optional<Uuid>& activeOperationID() const { return m_activeOperationID; }
    const std::optional<std::string>& progressText() const { return m_progressText; }
    const std::vector<std::string>& lastOutputURLs() const { return m_lastOutputURLs; }
    const std::optional<std::string>& lastNote() const { return m_lastNote; }
    const std::optional<Duration>& lastCancellationSettlementDuration() const {
        return m_lastCancellationSettlementDuration;
    }
    Duration cancellationDeadline() const { return m_cancellationDeadline; }
    void setCancellationDeadline(Duration deadline);
    Duration stalledProgressNotice() const { return m_stalledProgressNotice; }
    void setStalledProgressNotice(Duration notice);
    const std::optional<double>& activeProgressFraction() const { return m_activeProgressFraction; }
    Duration activeProgressChangedAt() const { return m_activeProgressChangedAt; }

    // Installed by the application state: told every published output list, on the main thread.
    std::function<void(const std::vector<std::string>&)> onOutputsPublished;
    // The folder dialog; without one chooseFolder answers none.
    void setFolderChooser(std::shared_ptr<ExportFolderChoosing> chooser) { m_folderChooser = std::move(chooser); }
    const std::shared_ptr<ExportFolderChoosing>& folderChooser() const { return m_folderChooser; }

    const Worker& worker() const { return m_worker; }
    const BoundaryHooks& boundaryHooks() const { return m_boundaryHooks; }

    // Moment exports (moment_export_entry_points.cpp). Each returns the
    // operation's task, or nothing when it refused; the reason is then in
    // lastNote. exportSelections: every Moment of every file as a clip of
    // its own; exportRequest: the Moments of one file, merged or separate;
    // runComposition: a complete composition (a confirmed merge review's).
    static constexpr const char* kAlreadyRunningNote =
        "Another Moment export is already running. Open Jobs to view or cancel it.";
    std::optional<TaskHandle> exportSelections(const std::vector<SourceClipRanges>& selections,
                                               const ClipExportOptions& options, bool forceAsk,
                                               const std::optional<std::string>& query);
    std::optional<TaskHandle> exportRequest(const Request& request);
    std::optional<TaskHandle> runComposition(const MediaComposition& composition);
    // The operation runComposition starts: the merged export when composed,
    // else the separate clips of the schedule computed at the start.
    void performComposition(bool composed, const MediaComposition& composition,
                            const MediaComposition::Schedule& schedule, const Uuid& id, std::stop_token stop);
    // The two export bodies; on the export's own thread, throwing what ends
    // them (CancellationError for a stop or a dismissed folder chooser).
    // merged_output_export.cpp:
    void exportMergedOutput(const MediaComposition& composition, const Uuid& id, std::stop_token stop);
    // separate_clip_export.cpp:
    void exportSeparateClips(const MediaComposition& composition, const MediaComposition::Schedule& schedule,
                             const Uuid& id, std::stop_token stop);

    OutputDestinationService& outputDestinations() const { return m_outputDestinations; }
    // From an export's thread: runs start on the main thread and waits until
    // it calls the function it was given (the completion of an asynchronous
    // main-thread call). CancellationError when stop is requested or the
    // service goes first; a completion after that is ignored.
    void awaitOnMain(const std::function<void(std::function<void()> done)>& start, std::stop_token stop) const;
    // The same for a completion with a value.
    template <typename T>
    T awaitValueOnMain(const std::function<void(std::function<void(T)>)>& start, std::stop_token stop) const {
        auto slot = std::make_shared<std::optional<T>>();
        awaitOnMain(
            [start, slot](std::function<void()> done) {
                start([slot, done = std::move(done)](T value) {
                    *slot = std::move(value);
                    done();
                });
            },
            stop);
        return std::move(**slot);
    }

    // Starts the operation; only while none is active. failurePrefix begins
    // the failure message; sources are never written or removed.
    TaskHandle startOperation(BackgroundActivityKind kind, std::string title, std::optional<std::string> magnitude,
                              std::string failurePrefix, const std::vector<std::string>& sourcePaths,
                              Operation operation);
    // Nothing when idle or already cancelling.
    void cancel();
    // Throws CancellationError unless id is the running operation and it is not cancelling. Any thread.
    void ensureActive(const Uuid& id) const;

    // The running operation's calls; any thread unless said otherwise.
    // Before an output is written; throws ClipExportFailure::protectedSource for a source path.
    void registerOutputArtifact(const std::string& output, const Uuid& id);
    // Before an output's sidecar is written (the output path + ".transcript.json").
    void registerSidecarArtifact(const std::string& output, const Uuid& id);
    // After the export made a file at a registered path: the clean-up may remove it while it stays this file.
    void recordCreatedArtifact(const std::string& path, const Uuid& id);
    // The partial file moved to a free name (movePartialOutput), registered
    // and recorded there; the partial name, and the planned one when the file
    // had to take another, are no longer the operation's, and the job's
    // partial output paths no longer list it.
    std::string moveOutputIntoPlace(const std::string& partial, const std::string& planned, const std::string& baseName,
                                    const Uuid& id);
    // After an output (and its sidecar) is finished.
    void recordCompletedOutput(const std::string& output, const Uuid& id);
    // The sidecar beside the output through the writeSidecar hook; false
    // when an optional one failed (it is removed, and the export says so in
    // its note: unsavedTranscriptsNote), a failed required one rethrown.
    [[nodiscard]] bool writeOutputSidecar(const TranscriptDocument& document, const std::string& output,
                                          const Uuid& id, bool required);
    // The note's sentence for the outputs whose transcript could not be saved beside them.
    static std::string unsavedTranscriptsNote(const std::vector<std::string>& outputs);
    // Main thread; ignored for another operation or while cancelling.
    void updateProgress(const std::string& text, std::optional<double> fraction, const Uuid& id);
    // Any thread; returns at once, the update follows on the main thread.
    void reportProgress(const std::string& text, double fraction, const Uuid& id);
    // A function of a fraction bound to one text and the operation, for the worker.
    std::function<void(double)> progressReporter(std::string text, const Uuid& id);
    // The note the export leaves for the user (a fallback folder, say), or none.
    void setOperationNote(std::optional<std::string> note, const Uuid& id);
    // Watches for a merge whose fraction stops moving.
    StalledProgressWatch startStalledProgressWatch(const Uuid& id);
    void publishOutputs(const std::vector<std::string>& outputs, const Uuid& id);
    void revealOutputsAfterSaving(const Uuid& id);
    // Main thread; a failed reveal becomes the note, never an error.
    void revealLastOutputs();
    // The folder the user picked, or none.
    std::optional<std::filesystem::path> chooseFolder(const std::string& message);
    // The chapters of a merged audio output: one per window and placement, as
    // far as the shorter list goes, titled with the window's file name
    // without its extension.
    static std::vector<AudioChapterWriter::Chapter> audioChapters(const std::vector<SupercutWindow>& windows,
                                                                  const std::vector<MediaComposition::Placement>& placements);

    // The clean-up, usable on its own. protectedPaths: each source and its
    // sidecar. removeArtifacts blocks; it removes a path only when its name
    // is a hidden partial name or it still has the recorded identity.
    static std::set<std::string> protectedPaths(const std::vector<std::string>& sourcePaths);
    static std::vector<std::string> cleanUpArtifacts(const std::vector<std::string>& artifacts,
                                                     const std::set<std::string>& protectedPaths,
                                                     const std::map<std::string, ClipExportFileIdentity>& created,
                                                     const FileOperations& files);
    static std::vector<std::string> removeArtifacts(const std::vector<std::string>& paths,
                                                    const std::map<std::string, ClipExportFileIdentity>& created,
                                                    const FileOperations& files);

signals:
    void isExportingChanged(bool exporting);
    void isCancellingChanged(bool cancelling);
    void activeOperationIDChanged();
    void progressTextChanged();
    void lastOutputURLsChanged();
    void lastNoteChanged();
    void lastCancellationSettlementDurationChanged();
    void cancellationDeadlineChanged();
    void stalledProgressNoticeChanged();
    void activeProgressFractionChanged();
    void activeProgressChangedAtChanged();
    // After every settlement (finishOperation), with the settled identifier.
    void operationFinished(const tovrin::Uuid& id);
    // An operation failed: lastNote holds its message and code line (before
    // operationFinished).
    void operationFailed(const tovrin::Uuid& id);

private:
    struct PendingCleanup {
        std::vector<std::string> artifacts;
        std::set<std::string> protectedPaths;
        std::map<std::string, ClipExportFileIdentity> created;
    };

    // Runs call on the main thread and waits for it; CancellationError when the service goes first.
    template <typename F>
    auto onMain(F call) const;
    void postToMain(std::function<void()> call) const;

    void runOperation(std::shared_ptr<Liveness> liveness, const Uuid& id, const Operation& operation, BackgroundActivityKind kind,
                      const std::string& failurePrefix, std::stop_token stop);
    bool isActive(const Uuid& id) const;
    void ensureActiveOnMain(const Uuid& id) const;
    PendingCleanup pendingCleanup() const;
    void completeOperation(const Uuid& id);
    void failOperation(const Uuid& id, const TovrinFailure& failure, const std::vector<std::string>& cleanupFailures);
    void settleCancellation(const Uuid& id, const std::vector<std::string>& cleanupFailures,
                            std::optional<std::string> note);
    void cancellationDeadlineElapsed(const Uuid& id);
    void finishOperation();
    void stallCheck(const Uuid& id, Duration notice, std::shared_ptr<std::atomic<bool>> cancelled, bool notified);
    void handleRevealFailure(const std::exception_ptr& error);
    void noteArtifactsForRecovery(const Uuid& id);
    std::shared_ptr<BackgroundActivityCenter> center() const { return m_activityCenter.lock(); }
    Duration now() const { return m_environment.now(); }

    void setExporting(bool value);
    void setCancelling(bool value);
    void setActiveOperationID(std::optional<Uuid> value);
    void setProgressText(std::optional<std::string> value);
    void setLastOutputURLs(std::vector<std::string> value);
    void setLastNote(std::optional<std::string> value);
    void setLastCancellationSettlementDuration(std::optional<Duration> value);
    void setActiveProgressFraction(std::optional<double> value);
    void setActiveProgressChangedAt(Duration value);

    OutputDestinationService& m_outputDestinations;
    Worker m_worker;
    BoundaryHooks m_boundaryHooks;
    std::weak_ptr<BackgroundActivityCenter> m_activityCenter;
    TaskLauncher& m_launcher;
    std::shared_ptr<FileManagerActioning> m_fileManagerActions;
    std::shared_ptr<ExportFolderChoosing> m_folderChooser;
    Environment m_environment;
    std::shared_ptr<Liveness> m_liveness;
    Signposter m_signposter;

    bool m_isExporting = false;
    bool m_isCancelling = false;
    std::optional<Uuid> m_activeOperationID;
    std::optional<std::string> m_progressText;
    std::vector<std::string> m_lastOutputURLs;
    std::optional<std::string> m_lastNote;
    std::optional<Duration> m_lastCancellationSettlementDuration;
    Duration m_cancellationDeadline = kDefaultCancellationDeadline;
    Duration m_stalledProgressNotice = kDefaultStalledProgressNotice;
    std::optional<double> m_activeProgressFraction;
    Duration m_activeProgressChangedAt{};

    std::optional<TaskHandle> m_activeTask;
    bool m_activeWorkStarted = false;
    // Registration order; a path appears once.
    std::vector<std::string> m_activeArtifactURLs;
    std::set<std::string> m_activeCompletedArtifactURLs;
    std::vector<std::string> m_activeCompletedOutputURLs;
    std::set<std::string> m_activeProtectedPaths;
    std::map<std::string, ClipExportFileIdentity> m_activeCreatedArtifacts;
    std::optional<SignpostIntervalState> m_activeExportInterval;
    std::optional<SignpostIntervalState> m_activeCancellationInterval;
    std::optional<Duration> m_cancellationRequestedAt;
};

}  // namespace tovrin
