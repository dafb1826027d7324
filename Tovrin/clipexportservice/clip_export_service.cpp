/*
 * Runs one media export at a time as a background operation and keeps its observable state on the
 * main thread. startOperation launches a task whose body, runOperation, works off the main thread
 * and reaches the service through short calls queued to the main thread. Each operation has an id,
 * and a call whose id is no longer the active one throws or does nothing, so late work can't
 * disturb a newer export. Files are registered as artifacts before they count as completed;
 * whatever is registered but not completed is removed on failure or cancellation. Completion,
 * failure and cancellation all end in finishOperation.
 */
#include "Tovrin/clipexportservice/clip_export_service.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"
#include "Tovrin/clipexportservice/export_failure_cause.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace tovrin {

// Shared by the service and its tasks, so it can outlive the service. The flag is written only on
// the main thread, which is why code running there reads it without the mutex, while a waiting
// export thread reads it under the mutex.
struct ClipExportService::Liveness {
    std::mutex mutex;
    std::condition_variable changed;
    // Set on the main thread by the destructor, under mutex.
    bool gone = false;
};

namespace {

// Appended to the whole file name, extension included: clip.mp4 gets clip.mp4.transcript.json.
constexpr const char* kSidecarSuffix = ".transcript.json";

// The stop token of the export task running on this thread: the hooks get it.
thread_local std::stop_token t_operationStop;

const Signposter& exportSignposter() {
    static const Signposter signposter("com.tovrin.mac", "ExportPerformance");
    return signposter;
}

// False while no QCoreApplication exists, since there is then no main thread to compare with.
bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

std::string sidecarOf(const std::string& output) { return output + kSidecarSuffix; }

// Looks only at the last path component and only at its start, so a folder with the prefix higher
// up in the path doesn't count.
bool hasHiddenPartialName(const std::string& path) {
    return std::filesystem::path(path).filename().string().rfind(kPartialOutputPrefix, 0) == 0;
}

// An exception_ptr can't be inspected directly, so it is rethrown here to test its type. A
// destination error may also arrive wrapped as the reason of an OutputDestinationFailure, which
// holds several alternatives.
bool isDestinationError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OutputDestinationError&) {
        return true;
    } catch (const OutputDestinationFailure& failure) {
        return std::holds_alternative<OutputDestinationError>(failure.reason);
    } catch (...) {
        return false;
    }
}

// Turns whatever the operation threw into the failure shown to the user. With no known cause the
// text falls back to a general sentence and a general suggestion.
TovrinFailure exportFailure(const std::exception_ptr& error, BackgroundActivityKind kind,
                            const std::string& failurePrefix) {
    const bool merged = kind == BackgroundActivityKind::supercut;
    // A failure that says why (a source gone, no space, a folder not writable) is told so.
    const auto cause = exportFailureCause(error);
    // A destination problem wins over the kind of export: a supercut that fails for its output
    // folder gets destinationUnavailable, not supercutExportFailed. The operation id below still
    // tells the two kinds apart.
    const TovrinErrorCode code = isDestinationError(error) || (cause && cause->isDestination())
                                     ? TovrinErrorCode::destinationUnavailable
                                 : merged ? TovrinErrorCode::supercutExportFailed
                                          : TovrinErrorCode::clipExportFailed;
    return TovrinFailure(code, merged ? TovrinOperationID::supercutExport : TovrinOperationID::clipExport,
                         {"Export Failed",
                          failurePrefix + ". " + (cause ? cause->sentence : "The requested output could not be created."),
                          cause ? cause->recoverySuggestion : "Review the output location and available storage, then retry."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::export_));
}

std::vector<BackgroundActivityOutput> jobOutputs(const std::vector<std::string>& paths) {
    std::vector<BackgroundActivityOutput> outputs;
    outputs.reserve(paths.size());
    for (const auto& path : paths) outputs.push_back(BackgroundActivityOutput::fromPath(path));
    return outputs;
}

std::vector<QUrl> fileURLs(const std::vector<std::string>& paths) {
    std::vector<QUrl> urls;
    urls.reserve(paths.size());
    for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    return urls;
}

// Runs call on the main thread and waits for its result; CancellationError
// when the service goes before it ran.
template <typename F>
auto callOnMain(const std::shared_ptr<ClipExportService::Liveness>& liveness, F& call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    // On the main thread the call must run directly: a queued call could never start while this
    // same thread waits for it.
    if (onMainThread()) {
        if (liveness->gone) throw CancellationError();
        return call();
    }
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    // Carries the result or the exception from the main thread to the waiting one. Its fields are
    // written and read under the liveness mutex.
    struct Slot {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
    };
    // Shared, because the waiter may leave when the service goes while the queued lambda is still
    // pending. That lambda then returns at its first check and never touches call, which lived on
    // the waiter's stack.
    auto slot = std::make_shared<Slot>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [liveness, slot, &call] {
            // Only here, on the main thread, is the service known to be alive.
            if (liveness->gone) return;
            // The result is built before the mutex is taken, so call may run for long, or take
            // locks of its own, without holding up other waiters.
            std::optional<Value> value;
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<R>) {
                    call();
                    value.emplace();
                } else {
                    value.emplace(call());
                }
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(liveness->mutex);
            slot->value = std::move(value);
            slot->error = error;
            slot->done = true;
            liveness->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(liveness->mutex);
    // The condition variable is shared by the waiting threads of this service, so a wake-up may
    // belong to someone else's call; the predicate checks this call's own slot.
    liveness->changed.wait(lock, [&] { return slot->done || liveness->gone; });
    // A finished call wins over a service that has gone since: its result or error is still handed
    // out. Only a call that never ran becomes a CancellationError.
    if (!slot->done) throw CancellationError();
    if (slot->error) std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<R>) return std::move(*slot->value);
}

}  // namespace

// Uses lstat, so a symbolic link is identified as itself and not as its target. Any lstat failure
// gives nullopt, not just a missing file.
std::optional<ClipExportFileIdentity> ClipExportFileIdentity::at(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return ClipExportFileIdentity{status.st_dev, status.st_ino, S_ISDIR(status.st_mode)};
}

// Takes the callable by value and keeps it on this stack frame until callOnMain returns, as the
// queued lambda refers to it by reference.
template <typename F>
auto ClipExportService::onMain(F call) const {
    return callOnMain(m_liveness, call);
}

ClipExportService::ClipExportService(OutputDestinationService& outputDestinations, Worker worker,
                                     BoundaryHooks boundaryHooks, std::weak_ptr<BackgroundActivityCenter> activityCenter,
                                     TaskLauncher& launcher, std::shared_ptr<FileManagerActioning> fileManagerActions,
                                     Environment environment, QObject* parent)
    : QObject(parent),
      m_outputDestinations(outputDestinations),
      m_worker(std::move(worker)),
      m_boundaryHooks(std::move(boundaryHooks)),
      m_activityCenter(std::move(activityCenter)),
      m_launcher(launcher),
      m_fileManagerActions(std::move(fileManagerActions)),
      m_environment(std::move(environment)),
      m_liveness(std::make_shared<Liveness>()),
      m_signposter(exportSignposter()) {
    // Missing collaborators get working defaults from here on, so the rest of the class calls them
    // without checking for empty ones. The boundary hooks have no defaults and are checked at each
    // use.
    if (!m_fileManagerActions)
        m_fileManagerActions = std::make_shared<FileManagerActionService>(
            std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()));
    if (!m_environment.now) m_environment.now = continuousNow;
    if (!m_environment.wallClock) m_environment.wallClock = [] { return std::chrono::system_clock::now(); };
    // The default schedule returns a function that withdraws the call. The timer can't be stopped
    // through it; it still fires, finds the shared flag set and does nothing.
    if (!m_environment.schedule)
        m_environment.schedule = [this](Duration delay, std::function<void()> call) -> std::function<void()> {
            auto withdrawn = std::make_shared<bool>(false);
            // Rounded up so that the call never comes early: 1.2 ms becomes 2 ms. With this as the
            // context object, Qt drops the call when the service is destroyed.
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), this,
                               [withdrawn, call = std::move(call)] {
                                   if (!*withdrawn) call();
                               });
            return [withdrawn] { *withdrawn = true; };
        };
    if (!m_environment.report)
        m_environment.report = [](const TovrinFailure& failure) { failure.report(TovrinErrorArea::export_); };
    if (!m_environment.files) m_environment.files = FileOperations::system();
    m_activeProgressChangedAt = now();
}

ClipExportService::~ClipExportService() {
    {
        // Without the mutex a task in callOnMain could test the flag, miss the notification below
        // and then sleep for good.
        std::lock_guard lock(m_liveness->mutex);
        m_liveness->gone = true;
    }
    // Wakes the tasks blocked in callOnMain, which then throw CancellationError on their own
    // threads. The destructor doesn't wait for them to end.
    m_liveness->changed.notify_all();
    // The task may still run; it finds the service gone at its next call.
    if (m_activeTask) m_activeTask->cancel();
}

// Queues the call and returns at once, even when already on the main thread, so it runs after what
// was queued before it. Nobody waits for it, and it is silently dropped when the service has gone.
void ClipExportService::postToMain(std::function<void()> call) const {
    std::weak_ptr<Liveness> weak = m_liveness;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, call = std::move(call)] {
            const auto liveness = weak.lock();
            if (liveness && !liveness->gone) call();
        },
        Qt::QueuedConnection);
}

// Observed properties: a signal only for a changed value.

void ClipExportService::setExporting(bool value) {
    if (value == m_isExporting) return;
    m_isExporting = value;
    emit isExportingChanged(value);
}

void ClipExportService::setCancelling(bool value) {
    if (value == m_isCancelling) return;
    m_isCancelling = value;
    emit isCancellingChanged(value);
}

void ClipExportService::setActiveOperationID(std::optional<Uuid> value) {
    if (value == m_activeOperationID) return;
    m_activeOperationID = value;
    emit activeOperationIDChanged();
}

void ClipExportService::setProgressText(std::optional<std::string> value) {
    if (value == m_progressText) return;
    m_progressText = std::move(value);
    emit progressTextChanged();
}

void ClipExportService::setLastOutputURLs(std::vector<std::string> value) {
    if (value == m_lastOutputURLs) return;
    m_lastOutputURLs = std::move(value);
    emit lastOutputURLsChanged();
}

void ClipExportService::setLastNote(std::optional<std::string> value) {
    if (value == m_lastNote) return;
    m_lastNote = std::move(value);
    emit lastNoteChanged();
}

void ClipExportService::setLastCancellationSettlementDuration(std::optional<Duration> value) {
    if (value == m_lastCancellationSettlementDuration) return;
    m_lastCancellationSettlementDuration = value;
    emit lastCancellationSettlementDurationChanged();
}

// cancel() reads the deadline when it schedules the timeout, so a new value counts from the next
// cancellation on.
void ClipExportService::setCancellationDeadline(Duration deadline) {
    if (deadline == m_cancellationDeadline) return;
    m_cancellationDeadline = deadline;
    emit cancellationDeadlineChanged();
}

// A running watch keeps the notice it was started with; a new value counts for the next
// startStalledProgressWatch.
void ClipExportService::setStalledProgressNotice(Duration notice) {
    if (notice == m_stalledProgressNotice) return;
    m_stalledProgressNotice = notice;
    emit stalledProgressNoticeChanged();
}

void ClipExportService::setActiveProgressFraction(std::optional<double> value) {
    if (value == m_activeProgressFraction) return;
    m_activeProgressFraction = value;
    emit activeProgressFractionChanged();
}

void ClipExportService::setActiveProgressChangedAt(Duration value) {
    if (value == m_activeProgressChangedAt) return;
    m_activeProgressChangedAt = value;
    emit activeProgressChangedAtChanged();
}

// The operation's life.

TaskHandle ClipExportService::startOperation(BackgroundActivityKind kind, std::string title,
                                             std::optional<std::string> magnitude, std::string failurePrefix,
                                             const std::vector<std::string>& sourcePaths, Operation operation) {
    // The id is the guard for everything that follows. Queued calls, timers and the task carry it
    // and compare it with m_activeOperationID before they change anything.
    const Uuid id = Uuid::random();
    setActiveOperationID(id);
    // Stays false until the task has checked in on the main thread. cancel() uses it to tell an
    // operation that has touched nothing yet from one that may have left files.
    m_activeWorkStarted = false;
    setExporting(true);
    setCancelling(false);
    // The results of the previous export are dropped only here; finishOperation leaves them in
    // place so that they can still be shown and revealed.
    setLastOutputURLs({});
    setLastNote(std::nullopt);
    setLastCancellationSettlementDuration(std::nullopt);
    m_cancellationRequestedAt.reset();
    setProgressText(std::string(kPreparingText));
    m_activeArtifactURLs.clear();
    m_activeCompletedArtifactURLs.clear();
    m_activeCompletedOutputURLs.clear();
    m_activeCreatedArtifacts.clear();
    // The source files. They are refused as outputs at registration and again at clean-up, so an
    // export can't overwrite or delete its own input.
    m_activeProtectedPaths = protectedPaths(sourcePaths);
    m_activeExportInterval = m_signposter.beginInterval("ExportLifetime");

    if (auto jobs = center()) {
        std::weak_ptr<Liveness> weak = m_liveness;
        BackgroundActivityHandlers handlers;
        // The job list may keep this handler longer than the service lives, so it holds only a
        // weak reference to the liveness and checks it before it uses this.
        handlers.cancel = [weak, this] {
            const auto liveness = weak.lock();
            if (liveness && !liveness->gone) cancel();
        };
        jobs->start(id, kind, std::move(title), std::move(magnitude), std::string(kPreparingText),
                    m_environment.wallClock(), std::move(handlers));
    }

    // The task holds a strong reference, so it can always ask whether the service is still there.
    auto liveness = m_liveness;
    TaskHandle task = m_launcher.launch(
        "clip-export", [this, liveness, id, operation = std::move(operation), kind,
                        failurePrefix = std::move(failurePrefix)](std::stop_token stop) {
            // Only through callOnMain may the task touch the service: it may be gone.
            auto begin = [&] {
                // Fails when the operation was cancelled and settled before the task got its turn,
                // perhaps with a newer export already active. The task then ends without running
                // the operation.
                if (m_activeOperationID != id) return false;
                m_activeWorkStarted = true;
                return true;
            };
            try {
                if (!callOnMain(liveness, begin)) return;
            } catch (const CancellationError&) {
                return;
            }
            // Lets ensureActive and the boundary hooks find the stop token without it being passed
            // through every call. It is cleared afterwards, so later work on the same thread
            // doesn't see an old token.
            t_operationStop = stop;
            runOperation(liveness, id, operation, kind, failurePrefix, stop);
            t_operationStop = {};
        });
    m_activeTask = task;
    return task;
}

// Runs the operation and sorts its end into completed, cancelled or failed. The last two take
// three steps: copy the clean-up lists on the main thread, remove files on this one, settle on the
// main thread again.
void ClipExportService::runOperation(std::shared_ptr<Liveness> liveness, const Uuid& id, const Operation& operation,
                                     BackgroundActivityKind kind, const std::string& failurePrefix,
                                     std::stop_token stop) {
    std::exception_ptr error;
    bool cancelled = false;
    try {
        checkCancellation(stop);
        operation(id, stop);
        // Checked once more, since an operation may return normally although a stop was requested;
        // that counts as cancelled and its unfinished files are removed.
        checkCancellation(stop);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    try {
        if (!cancelled && !error) {
            auto complete = [&] { completeOperation(id); };
            callOnMain(liveness, complete);
            return;
        }
        // Copies of what the removal needs, taken on the main thread, so that the slow file work
        // below doesn't touch the service, which may go meanwhile.
        struct Taken {
            PendingCleanup cleanup;
            std::shared_ptr<FileOperations> files;
        };
        auto take = [&]() -> std::optional<Taken> {
            // Empty when the cancellation deadline has already settled this operation; clean-up
            // and settlement were then done there.
            if (m_activeOperationID != id) return std::nullopt;
            return Taken{pendingCleanup(), m_environment.files};
        };
        const auto taken = callOnMain(liveness, take);
        if (!taken) return;
        const auto texts = taken->cleanup.artifacts.empty()
                               ? std::vector<std::string>{}
                               : cleanUpArtifacts(taken->cleanup.artifacts, taken->cleanup.protectedPaths,
                                                  taken->cleanup.created, *taken->files);
        // The deadline may have settled the operation during the removal above. Both methods
        // called here check the id again and then do nothing.
        auto settle = [&] {
            if (cancelled)
                settleCancellation(id, texts, std::nullopt);
            else
                failOperation(id, exportFailure(error, kind, failurePrefix), texts);
        };
        callOnMain(liveness, settle);
    } catch (const CancellationError&) {
        // The service went while the task ended.
    }
}

// False from the moment a cancellation is requested, well before it settles. Code that must still
// work during a cancellation, such as the clean-up records, compares the id alone.
bool ClipExportService::isActive(const Uuid& id) const {
    return m_activeOperationID == id && !m_isCancelling;
}

void ClipExportService::ensureActiveOnMain(const Uuid& id) const {
    if (!isActive(id)) throw CancellationError();
}

// Throws CancellationError as soon as the export should stop. On a thread without an export task
// the token is an empty one that never reports a stop, so only the state on the main thread
// decides.
void ClipExportService::ensureActive(const Uuid& id) const {
    // The export task's own cancellation counts before any answer from the main thread.
    checkCancellation(t_operationStop);
    auto check = [&] { ensureActiveOnMain(id); };
    onMain(check);
}

// What is registered but not completed. Completed outputs are left out and so survive a failure or
// cancellation. The lists are copied because the removal runs on another thread.
ClipExportService::PendingCleanup ClipExportService::pendingCleanup() const {
    PendingCleanup cleanup;
    for (const auto& artifact : m_activeArtifactURLs)
        if (!m_activeCompletedArtifactURLs.count(artifact)) cleanup.artifacts.push_back(artifact);
    cleanup.protectedPaths = m_activeProtectedPaths;
    cleanup.created = m_activeCreatedArtifacts;
    return cleanup;
}

// Looks at the id only: a cancellation that arrives after the task's last stop check finds the
// work already done, and the job is recorded as succeeded.
void ClipExportService::completeOperation(const Uuid& id) {
    if (m_activeOperationID != id) return;
    if (auto jobs = center()) {
        // The clean-up is over at this point, so the job no longer needs a list of partial files
        // to remove after a crash.
        jobs->setPartialOutputPaths(id, {});
        jobs->finish(id, BackgroundActivityState::succeeded, m_lastNote, std::nullopt, std::nullopt,
                     jobOutputs(m_lastOutputURLs), m_environment.wallClock());
    }
    finishOperation();
}

void ClipExportService::failOperation(const Uuid& id, const TovrinFailure& failure,
                                      const std::vector<std::string>& cleanupFailures) {
    if (m_activeOperationID != id) return;
    // A cancellation in progress settles as cancelled, by the task or the deadline.
    if (m_isCancelling) return;
    m_environment.report(failure);
    std::string note = failure.presentation.message + "\n\nCode: " + rawValue(failure.code);
    // Shows the outputs finished before the failure instead of whatever was published earlier; the
    // job gets the same list below.
    setLastOutputURLs(m_activeCompletedOutputURLs);
    // Clean-up trouble goes into the note alone. The job gets the plain message of the failure.
    if (!cleanupFailures.empty()) note += " Cleanup also failed: " + joined(cleanupFailures);
    setLastNote(note);
    // Sent before finishOperation, so a listener still sees this operation as the active one;
    // operationFinished follows with the same id.
    emit operationFailed(id);
    if (auto jobs = center()) {
        jobs->setPartialOutputPaths(id, {});
        jobs->finish(id, BackgroundActivityState::failed, failure.presentation.message,
                     failure.presentation.recoverySuggestion, BackgroundActivityFailure::from(failure),
                     jobOutputs(m_lastOutputURLs), m_environment.wallClock());
    }
    finishOperation();
}

// Requests the stop and returns; the settlement usually comes later from the task. A second call
// during a running cancellation does nothing, so the deadline and the measured duration count from
// the first.
void ClipExportService::cancel() {
    if (!m_isExporting || m_isCancelling) return;
    m_activeCancellationInterval = m_signposter.beginInterval("CancellationSettlement");
    m_cancellationRequestedAt = now();
    // From here isActive is false, so progress reports already queued can't overwrite the
    // cancelling text set below.
    setCancelling(true);
    setProgressText(std::string(kCancellingText));
    const auto id = m_activeOperationID;
    if (id) {
        if (auto jobs = center()) jobs->markCancelling(*id);
    }
    if (m_activeTask) m_activeTask->cancel();
    if (!id) return;
    // The task hasn't begun, so there are no files to remove and nothing to wait for. When it does
    // start, it finds another active id or none, and ends.
    if (!m_activeWorkStarted) {
        settleCancellation(*id, {}, std::nullopt);
        return;
    }
    std::weak_ptr<Liveness> weak = m_liveness;
    // A safeguard against an operation that doesn't react to its stop token: after the deadline
    // the service settles without it.
    m_environment.schedule(m_cancellationDeadline, [weak, this, id = *id] {
        const auto liveness = weak.lock();
        if (liveness && !liveness->gone) cancellationDeadlineElapsed(id);
    });
}

void ClipExportService::cancellationDeadlineElapsed(const Uuid& id) {
    // Does nothing when the task settled in time, which leaves either no active id or that of a
    // newer export.
    if (m_activeOperationID != id || !m_isCancelling) return;
    auto cleanup = pendingCleanup();
    if (cleanup.artifacts.empty()) {
        settleCancellation(id, {}, std::string(kTimedOutNote));
        return;
    }
    // The removal runs off the main thread; the settlement comes back to it.
    auto files = m_environment.files;
    std::weak_ptr<Liveness> weak = m_liveness;
    // The export task may still be running at this point, and may run its own clean-up too.
    // Whichever settlement reaches the main thread first counts; the other finds the id gone.
    m_launcher.launch("clip-export-cleanup", [weak, this, id, files, cleanup = std::move(cleanup)](std::stop_token) {
        auto texts = cleanUpArtifacts(cleanup.artifacts, cleanup.protectedPaths, cleanup.created, *files);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, this, id, texts = std::move(texts)] {
                const auto liveness = weak.lock();
                if (!liveness || liveness->gone) return;
                if (m_activeOperationID == id) settleCancellation(id, texts, std::string(kTimedOutNote));
            },
            Qt::QueuedConnection);
    });
}

// Builds the note from up to three parts. With two completed outputs and no trouble it reads
// "Export cancelled. 2 completed outputs were kept."
void ClipExportService::settleCancellation(const Uuid& id, const std::vector<std::string>& cleanupFailures,
                                           std::optional<std::string> note) {
    if (m_activeOperationID != id) return;
    setLastOutputURLs(m_activeCompletedOutputURLs);
    const auto n = m_lastOutputURLs.size();
    std::vector<std::string> sentences;
    sentences.push_back(n == 0 ? std::string("Export cancelled.")
                               : "Export cancelled. " + std::to_string(n) + " completed " +
                                     (n == 1 ? "output was" : "outputs were") + " kept.");
    if (note) sentences.push_back(*note);
    if (!cleanupFailures.empty()) sentences.push_back("Cleanup needs attention: " + joined(cleanupFailures));
    setLastNote(joined(sentences));
    if (auto jobs = center()) {
        jobs->setPartialOutputPaths(id, {});
        jobs->finish(id, BackgroundActivityState::cancelled, m_lastNote, std::nullopt, std::nullopt,
                     jobOutputs(m_lastOutputURLs), m_environment.wallClock());
    }
    finishOperation();
}

// The single way out of an operation, whatever its result. Callers set the last outputs and the
// note first, since the lists they are taken from are emptied here.
void ClipExportService::finishOperation() {
    // Must come before the resets below, which clear the time of the request. It stays unset for
    // an operation that was never cancelled.
    if (m_cancellationRequestedAt) setLastCancellationSettlementDuration(now() - *m_cancellationRequestedAt);
    if (m_activeCancellationInterval) m_signposter.endInterval("CancellationSettlement", *m_activeCancellationInterval);
    if (m_activeExportInterval) m_signposter.endInterval("ExportLifetime", *m_activeExportInterval);
    m_activeCancellationInterval.reset();
    m_activeExportInterval.reset();
    m_cancellationRequestedAt.reset();
    m_activeTask.reset();
    m_activeWorkStarted = false;
    // Kept aside because the next line clears it and the final signal still needs it.
    const auto finished = m_activeOperationID;
    setActiveOperationID(std::nullopt);
    m_activeArtifactURLs.clear();
    m_activeCompletedArtifactURLs.clear();
    m_activeCompletedOutputURLs.clear();
    m_activeProtectedPaths.clear();
    m_activeCreatedArtifacts.clear();
    setExporting(false);
    setCancelling(false);
    setProgressText(std::nullopt);
    // Sent last, when the service is idle again, so that a listener can start the next export from
    // it without the resets above wiping the new state.
    if (finished) emit operationFinished(*finished);
}

// The running operation's calls.

void ClipExportService::awaitOnMain(const std::function<void(std::function<void()> done)>& start,
                                    std::stop_token stop) const {
    // Waiting here on the main thread would block the event loop that has to run start, and never
    // end.
    if (onMainThread()) throw std::logic_error("awaitOnMain waits for the main thread: call it from an export thread");
    // Shared by the waiter, the posted call and the done callback, because done may come long
    // after the waiter has left. Its flags change only under its mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool starting = false;
        bool abandoned = false;
        bool done = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    // start may hold the caller's stack: it runs only while the caller waits.
    postToMain([state, &start] {
        {
            // This lock settles the race with a waiter that gives up: either starting is set first
            // and the waiter stays until start returns, or abandoned is set first and start is
            // never called.
            std::lock_guard lock(state->mutex);
            if (state->abandoned) return;
            state->starting = true;
        }
        try {
            // May be called on any thread, and also from inside start, as the mutex isn't held
            // while start runs.
            start([state] {
                std::lock_guard lock(state->mutex);
                state->done = true;
                state->changed.notify_all();
            });
        } catch (...) {
            std::lock_guard lock(state->mutex);
            state->error = std::current_exception();
        }
        // The waiter may leave only after this, since start, and what it refers to on the waiter's
        // stack, was in use until now.
        std::lock_guard lock(state->mutex);
        state->starting = false;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    // Until start has returned as well: a completion may come inside it.
    state->changed.wait(lock, stop, [&] { return (state->done || state->error) && !state->starting; });
    // A stop request ends the wait above even while start is running. This second wait ignores the
    // stop, and so keeps the caller's stack alive until start has returned.
    state->changed.wait(lock, [&] { return !state->starting; });
    if (state->error) std::rethrow_exception(state->error);
    // A completion that arrived together with the stop counts as done, not as cancelled.
    if (state->done) return;
    // Still under the mutex: a posted call that hasn't run yet will see this and return without
    // touching start. If the service goes before that call runs, the call is dropped and only the
    // stop request ends the wait.
    state->abandoned = true;
    throw CancellationError();
}

// Registration makes a file eligible for clean-up, so it belongs before the file is written. An
// output that is also a source throws protectedSource and is never added to the list.
void ClipExportService::registerOutputArtifact(const std::string& output, const Uuid& id) {
    auto registerOutput = [&] {
        ensureActiveOnMain(id);
        if (m_activeProtectedPaths.count(standardizedClipExportPath(output)))
            throw ClipExportFailure::protectedSource(clipExportFileName(output));
        // Registering the same path twice keeps one entry, so the clean-up doesn't handle it
        // twice.
        if (std::find(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), output) == m_activeArtifactURLs.end())
            m_activeArtifactURLs.push_back(output);
        noteArtifactsForRecovery(id);
    };
    onMain(registerOutput);
}

// The same rules as for an output, applied to the transcript beside it. recordCompletedOutput
// keeps the sidecar only if it has been registered here first.
void ClipExportService::registerSidecarArtifact(const std::string& output, const Uuid& id) {
    auto registerSidecar = [&] {
        ensureActiveOnMain(id);
        const std::string sidecar = sidecarOf(output);
        if (m_activeProtectedPaths.count(standardizedClipExportPath(sidecar)))
            throw ClipExportFailure::protectedSource(clipExportFileName(sidecar));
        if (std::find(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), sidecar) == m_activeArtifactURLs.end())
            m_activeArtifactURLs.push_back(sidecar);
    };
    onMain(registerSidecar);
}

// Passes on the full current list, but only hidden partial names and temporary chapter folders.
// Files under ordinary names are left out, because after a crash a name alone doesn't prove that
// the export made them.
void ClipExportService::noteArtifactsForRecovery(const Uuid& id) {
    auto jobs = center();
    if (!jobs) return;
    // Partial files left by a crash are removed when the jobs are next loaded.
    std::vector<std::string> partials;
    for (const auto& artifact : m_activeArtifactURLs)
        if (hasHiddenPartialName(artifact) ||
            AudioChapterWriter::isTemporaryFolderName(std::filesystem::path(artifact).filename().string()))
            partials.push_back(artifact);
    jobs->setPartialOutputPaths(id, std::move(partials));
}

// Remembers which file the export made at a path, so that the clean-up may later remove it under
// an ordinary name. Paths that aren't registered are ignored, and a missing file records nothing.
void ClipExportService::recordCreatedArtifact(const std::string& path, const Uuid& id) {
    auto record = [&] {
        ensureActiveOnMain(id);
        if (std::find(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), path) == m_activeArtifactURLs.end())
            return;
        if (const auto identity = ClipExportFileIdentity::at(path)) m_activeCreatedArtifacts[path] = *identity;
    };
    onMain(record);
}

// Moves a finished partial file to its final name and transfers its registration with it. Returns
// the name really used, which can differ from the planned one.
std::string ClipExportService::moveOutputIntoPlace(const std::string& partial, const std::string& planned,
                                                   const std::string& baseName, const Uuid& id) {
    ensureActive(id);
    // Taken before the move: a rename within one file system keeps device and inode, so this
    // identity also recognises the file at its new name. Taken afterwards, it could belong to a
    // file that someone else put there.
    const auto identity = ClipExportFileIdentity::at(partial);
    const std::string saved = movePartialOutput(partial, planned, baseName, m_environment.files).string();
    // The move is done whatever happened meanwhile: the file at saved is ours.
    auto adopt = [&] {
        // Compares the id alone, not isActive: while a cancellation is under way the moved file
        // must still be recorded, or its clean-up would miss it.
        if (m_activeOperationID != id) return false;
        if (std::find(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), saved) == m_activeArtifactURLs.end())
            m_activeArtifactURLs.push_back(saved);
        if (identity) m_activeCreatedArtifacts[saved] = *identity;
        // Nothing is left at the partial name, and a planned name another
        // file took meanwhile is not ours to remove.
        auto forget = [&](const std::string& path) {
            m_activeArtifactURLs.erase(std::remove(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), path),
                                       m_activeArtifactURLs.end());
            m_activeCreatedArtifacts.erase(path);
        };
        // If a.mp4 was planned but the file was saved as b.mp4, both the partial name and a.mp4
        // are dropped and only b.mp4 stays registered. If the planned name was used, only the
        // partial name goes.
        if (partial != saved) forget(partial);
        if (planned != saved) forget(planned);
        noteArtifactsForRecovery(id);
        return true;
    };
    // Stays false both when the operation has been settled and when the service has gone; in
    // either case the file has no owner left.
    bool adopted = false;
    try {
        adopted = onMain(adopt);
    } catch (const CancellationError&) {
    }
    if (!adopted) {
        // Settled already (a deadline passed): nobody will clean it up later.
        if (identity) (void)removeArtifacts({saved}, {{saved, *identity}}, *m_environment.files);
        throw CancellationError();
    }
    // A cancellation that came during the move ends the export here. The file is registered by
    // now, so the normal clean-up removes it.
    ensureActive(id);
    return saved;
}

// From here on the output is kept even if the rest of the export fails or is cancelled. Its
// transcript is kept with it, but only if it was registered before this call.
void ClipExportService::recordCompletedOutput(const std::string& output, const Uuid& id) {
    auto record = [&] {
        ensureActiveOnMain(id);
        m_activeCompletedOutputURLs.push_back(output);
        m_activeCompletedArtifactURLs.insert(output);
        const std::string sidecar = sidecarOf(output);
        if (std::find(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), sidecar) != m_activeArtifactURLs.end())
            m_activeCompletedArtifactURLs.insert(sidecar);
    };
    onMain(record);
}

// Returns true when the hook ran without an error, and also when no hook is set. Registration
// stands outside the try block, so a sidecar path that belongs to a source throws even when the
// sidecar isn't required.
bool ClipExportService::writeOutputSidecar(const TranscriptDocument& document, const std::string& output,
                                           const Uuid& id, bool required) {
    registerSidecarArtifact(output, id);
    const std::string sidecar = sidecarOf(output);
    // If something is already at the name, no identity is recorded for it below, and the clean-up
    // then leaves that file alone.
    const bool wasFree = !ClipExportFileIdentity::at(sidecar);
    // Compares the id alone, so that a file written during a cancellation still gets its identity
    // and can be removed.
    auto noteWritten = [&] {
        if (m_activeOperationID != id) return;
        if (const auto identity = ClipExportFileIdentity::at(sidecar)) m_activeCreatedArtifacts[sidecar] = *identity;
    };
    try {
        if (m_boundaryHooks.writeSidecar) m_boundaryHooks.writeSidecar(document, output, t_operationStop);
        // The name was free when the export chose it; what the hook left there is ours.
        if (wasFree) onMain(noteWritten);
        ensureActive(id);
        return true;
    } catch (const CancellationError&) {
        // Stays registered and pending: the cancellation removes it.
        throw CancellationError();
    } catch (...) {
        // Held so that the original write error can be rethrown at the end, after the clean-up and
        // its own calls to the main thread.
        const auto error = std::current_exception();
        struct Taken {
            std::set<std::string> protectedPaths;
            std::map<std::string, ClipExportFileIdentity> created;
        };
        auto take = [&]() -> std::optional<Taken> {
            if (m_activeOperationID != id) return std::nullopt;
            // The hook may have failed halfway and left a file behind. Its identity is recorded
            // now, as the clean-up skips files under ordinary names without one.
            if (wasFree) noteWritten();
            std::map<std::string, ClipExportFileIdentity> created;
            if (auto it = m_activeCreatedArtifacts.find(sidecar); it != m_activeCreatedArtifacts.end())
                created.insert(*it);
            return Taken{m_activeProtectedPaths, std::move(created)};
        };
        if (const auto taken = onMain(take))
            (void)cleanUpArtifacts({sidecar}, taken->protectedPaths, taken->created, *m_environment.files);
        // The sidecar has been dealt with, so it leaves the lists; otherwise recordCompletedOutput
        // would count it as a kept file and a later clean-up would try it again.
        auto forget = [&] {
            if (m_activeOperationID != id) return;
            m_activeArtifactURLs.erase(std::remove(m_activeArtifactURLs.begin(), m_activeArtifactURLs.end(), sidecar),
                                       m_activeArtifactURLs.end());
            m_activeCreatedArtifacts.erase(sidecar);
        };
        onMain(forget);
        // A required sidecar fails the export with the first error. Otherwise false tells the
        // caller that the output stands without its transcript.
        if (required) std::rethrow_exception(error);
        return false;
    }
}

// Expects at least one output. A single one is named, several are only counted.
std::string ClipExportService::unsavedTranscriptsNote(const std::vector<std::string>& outputs) {
    if (outputs.size() == 1)
        return "The transcript of \u201C" + clipExportFileName(outputs.front()) + "\u201D could not be saved beside it.";
    return "The transcripts of " + std::to_string(outputs.size()) + " exported files could not be saved beside them.";
}

void ClipExportService::updateProgress(const std::string& text, std::optional<double> fraction, const Uuid& id) {
    if (!onMainThread()) {
        postToMain([this, text, fraction, id] { updateProgress(text, fraction, id); });
        return;
    }
    // Drops reports that were queued before a cancellation or before the end of the operation.
    if (!isActive(id)) return;
    // Only a changed fraction moves the time that the stall check measures from. Reports of 0.4
    // and again 0.4 leave it where it was, even with a new text. A missing fraction leaves the
    // last one in place.
    if (fraction && m_activeProgressFraction != fraction) {
        setActiveProgressFraction(fraction);
        setActiveProgressChangedAt(now());
    }
    setProgressText(text);
    if (auto jobs = center()) jobs->updateProgress(id, text, fraction);
}

// Always queues, even on the main thread, so the caller never waits and reports sent from one
// thread keep their order.
void ClipExportService::reportProgress(const std::string& text, double fraction, const Uuid& id) {
    postToMain([this, text, fraction, id] { updateProgress(text, fraction, id); });
}

std::function<void(double)> ClipExportService::progressReporter(std::string text, const Uuid& id) {
    // A media library that outlives the service may still call it: it holds
    // only the liveness, and the service is touched on the main thread alone.
    std::weak_ptr<Liveness> weak = m_liveness;
    return [weak, this, text = std::move(text), id](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, this, text, fraction, id] {
                const auto liveness = weak.lock();
                if (liveness && !liveness->gone) updateProgress(text, fraction, id);
            },
            Qt::QueuedConnection);
    };
}

// On success this note becomes the job's note in completeOperation; a failure or cancellation
// replaces it with its own text.
void ClipExportService::setOperationNote(std::optional<std::string> note, const Uuid& id) {
    auto set = [&] {
        ensureActiveOnMain(id);
        setLastNote(note);
    };
    onMain(set);
}

StalledProgressWatch ClipExportService::startStalledProgressWatch(const Uuid& id) {
    StalledProgressWatch watch;
    auto start = [&] {
        // Forgets the fraction of the previous step, so that the first report of the watched one
        // counts as a change even if the number is the same.
        setActiveProgressFraction(std::nullopt);
        setActiveProgressChangedAt(now());
        const Duration notice = m_stalledProgressNotice;
        std::weak_ptr<Liveness> weak = m_liveness;
        // Checks four times per notice period, but at least every 15 seconds: a notice of 20 s
        // gives a check every 5 s, one of 120 s gives 15 s instead of 30 s.
        const Duration interval = std::min<Duration>(notice / 4, std::chrono::seconds(15));
        // The check shares the watch's flag, so it can be ended later through the watch without
        // the returned timer handle.
        m_environment.schedule(interval, [weak, this, id, notice, cancelled = watch.m_cancelled] {
            const auto liveness = weak.lock();
            if (liveness && !liveness->gone) stallCheck(id, notice, cancelled, false);
        });
    };
    onMain(start);
    return watch;
}

// One link in a chain of timers: each check schedules the next, and the chain ends when the
// operation is no longer active or the flag is set.
void ClipExportService::stallCheck(const Uuid& id, Duration notice, std::shared_ptr<std::atomic<bool>> cancelled,
                                   bool notified) {
    if (!isActive(id)) return;
    const bool stalled = now() - m_activeProgressChangedAt >= notice;
    // The notice appears once per stall. While nothing moves, later checks get notified as true;
    // once progress returns it goes back to false, and a new stall is announced again.
    if (stalled && !notified) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(notice).count();
        // Whole minutes, rounded down, and at least one: 30 s and 90 s both read as 1 minute, 150
        // s as 2 minutes.
        const auto minutes = seconds > 59 ? seconds / 60 : 1;
        std::string text = "No progress for " + std::to_string(minutes) + " minute" + (minutes == 1 ? "" : "s") +
                           ". Cancel stops this merge.";
        // Set directly and not through updateProgress, with the last fraction passed on unchanged,
        // so that the notice itself never looks like progress.
        setProgressText(text);
        if (auto jobs = center()) jobs->updateProgress(id, text, m_activeProgressFraction);
    }
    if (cancelled->load()) return;
    std::weak_ptr<Liveness> weak = m_liveness;
    const Duration interval = std::min<Duration>(notice / 4, std::chrono::seconds(15));
    // Hands on stalled as the next check's notified.
    m_environment.schedule(interval, [weak, this, id, notice, cancelled, stalled] {
        const auto liveness = weak.lock();
        if (liveness && !liveness->gone) stallCheck(id, notice, cancelled, stalled);
    });
}

void ClipExportService::publishOutputs(const std::vector<std::string>& outputs, const Uuid& id) {
    ensureActive(id);
    // The hook runs on the export's thread and may take time, so the operation is checked before
    // it and again on the main thread after it. A cancellation in between publishes nothing.
    if (m_boundaryHooks.beforePublication) m_boundaryHooks.beforePublication(t_operationStop);
    auto publish = [&] {
        ensureActiveOnMain(id);
        setLastOutputURLs(outputs);
        if (onOutputsPublished) onOutputsPublished(outputs);
    };
    onMain(publish);
}

void ClipExportService::revealOutputsAfterSaving(const Uuid& id) {
    // The setting and the output list are read on the main thread, where they may change. Without
    // outputs, or after a cancellation, the hook isn't called either.
    auto wanted = [&] {
        return isActive(id) && m_outputDestinations.revealAfterSaving() && !m_lastOutputURLs.empty();
    };
    if (!onMain(wanted)) return;
    if (m_boundaryHooks.beforeAutomaticFileManagerReveal) m_boundaryHooks.beforeAutomaticFileManagerReveal(t_operationStop);
    auto reveal = [&] {
        ensureActiveOnMain(id);
        // A file manager that fails doesn't fail the export: the files are saved, so the error
        // only becomes a report and a note.
        try {
            m_fileManagerActions->reveal(fileURLs(m_lastOutputURLs));
        } catch (...) {
            handleRevealFailure(std::current_exception());
        }
    };
    onMain(reveal);
}

// Works on the outputs of the last export without an operation id, so it can be used after the
// operation has finished. Call it on the main thread.
void ClipExportService::revealLastOutputs() {
    if (m_lastOutputURLs.empty()) return;
    try {
        m_fileManagerActions->reveal(fileURLs(m_lastOutputURLs));
    } catch (...) {
        handleRevealFailure(std::current_exception());
    }
}

// Replaces the current note. When this happens during an export, completeOperation passes the new
// text on as the job's note, and the job still ends as succeeded.
void ClipExportService::handleRevealFailure(const std::exception_ptr& error) {
    const TovrinFailure failure(TovrinErrorCode::outputUnavailable, TovrinOperationID::jobsOutput,
                                {"Output Saved", kRevealFailedText, "Open the configured output folder in the file manager."},
                                TovrinDiagnosticContext::fromException(error, std::nullopt));
    m_environment.report(failure);
    setLastNote(std::string(kRevealFailedText) + "\n\nCode: " + rawValue(failure.code));
}

// The chooser runs on the main thread while the calling export thread waits for the answer.
// Without a chooser the result is empty.
std::optional<std::filesystem::path> ClipExportService::chooseFolder(const std::string& message) {
    auto choose = [&]() -> std::optional<std::filesystem::path> {
        if (!m_folderChooser) return std::nullopt;
        return m_folderChooser->chooseExportFolder(message);
    };
    return onMain(choose);
}

std::vector<AudioChapterWriter::Chapter> ClipExportService::audioChapters(
    const std::vector<SupercutWindow>& windows, const std::vector<MediaComposition::Placement>& placements) {
    std::vector<AudioChapterWriter::Chapter> chapters;
    // Windows and placements are paired by index, and extra entries on either side are ignored:
    // three windows with two placements give two chapters. The title is the media file's name
    // without its extension.
    const auto count = std::min(windows.size(), placements.size());
    for (std::size_t i = 0; i < count; ++i)
        chapters.push_back({std::filesystem::path(windows[i].mediaURL).stem().string(), placements[i].offset,
                            placements[i].duration});
    return chapters;
}

// The clean-up.

std::set<std::string> ClipExportService::protectedPaths(const std::vector<std::string>& sourcePaths) {
    return clipExportProtectedPaths(sourcePaths);
}

// Works only on its arguments, so it can run on any thread, even after the service has gone. Each
// refused source file gives one message, followed by one for each file that couldn't be removed.
std::vector<std::string> ClipExportService::cleanUpArtifacts(const std::vector<std::string>& artifacts,
                                                             const std::set<std::string>& protectedPaths,
                                                             const std::map<std::string, ClipExportFileIdentity>& created,
                                                             const FileOperations& files) {
    const auto partition = partitionClipExportArtifacts(artifacts, protectedPaths);
    std::vector<std::string> messages(partition.refused.size(), kProtectedCleanupText);
    if (partition.removable.empty()) return messages;
    auto removed = removeArtifacts(partition.removable, created, files);
    messages.insert(messages.end(), removed.begin(), removed.end());
    return messages;
}

// Reports only removals that were tried and failed. A path with nothing there, or with a file the
// export can't claim, is skipped without a message.
std::vector<std::string> ClipExportService::removeArtifacts(const std::vector<std::string>& paths,
                                                            const std::map<std::string, ClipExportFileIdentity>& created,
                                                            const FileOperations& files) {
    std::vector<std::string> failures;
    for (const auto& path : paths) {
        const auto current = ClipExportFileIdentity::at(path);
        if (!current) continue;
        // A hidden partial name holds a new UUID, so whatever is there is the
        // export's; any other name only while it is still the file the export made.
        const auto it = created.find(path);
        // A directory with a hidden partial name needs a recorded identity like any ordinary file.
        // If another program has replaced a.mp4 since it was recorded, device and inode differ and
        // the new file stays.
        const bool ours = (hasHiddenPartialName(path) && !current->isDirectory) ||
                          (it != created.end() && it->second == *current);
        if (!ours) continue;
        // A folder goes only once empty: remove() refuses a folder with anything in it.
        if (files.remove(path)) failures.emplace_back(kRemovalFailedText);
    }
    return failures;
}

}  // namespace tovrin
