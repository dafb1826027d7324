/*
 * Turns one edited draft into debounced previews, folder tests and saves, using the operations
 * handed to the constructor. schedulePreview records the inputs and arms the timer, startPreview
 * asks for the preview, and finishPreview writes previewState. Preview and folder-test callbacks
 * carry a QPointer to the model and a shared task object, and both are checked before an answer is
 * applied. save, canSave and hasChanges build or compile the draft and read a throw as a draft
 * that is not valid.
 */
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"

#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <stdexcept>
#include <stop_token>

namespace tovrin {

// One scheduled preview: its wait, then the preview operation's own task.
struct MomentWatchBuilderModel::PreviewTask {
    std::int64_t generation = 0;
    MomentWatchDefinition definition;
    // Its token goes to the delay timer, and the same flag is what isCancelled reads after the
    // wait.
    std::stop_source stop;
    std::shared_ptr<MomentWatchTask> operation;  // once the preview has been asked for

    // Covers both phases: during the wait operation is still null and the stop flag alone ends the
    // task; afterwards the running operation is cancelled too.
    void cancel() {
        stop.request_stop();
        if (operation) operation->cancel();
    }
    bool isCancelled() const { return stop.stop_requested(); }
};

// One folder test; only the current one's answer is applied.
struct MomentWatchBuilderModel::ReachabilityTask {};

// Members initialize in declaration order, so m_initialDraft reads operations.now and the folder
// set before later members move from them. Reordering the fields in the class would hand it
// moved-from values.
MomentWatchBuilderModel::MomentWatchBuilderModel(const MomentWatchBuilderMode& mode,
                                                 const std::optional<std::string>& initialQuery,
                                                 PathSet enabledDirectoryPaths, Operations operations, QObject* parent)
    : ObservableObject(parent),
      m_initialDraft(mode, enabledDirectoryPaths, operations.now ? operations.now() : std::chrono::system_clock::now()),
      m_editsExisting(mode.kind() == MomentWatchBuilderMode::Kind::edit),
      m_operations(std::move(operations)),
      m_delayTimer(makePreciseDelayTimer()),
      m_reportFailure([](const TovrinFailure& failure) { failure.report(TovrinErrorArea::watch); }),
      m_draft(*this, MomentWatchBuilderModelProperty::draft, m_initialDraft),
      m_enabledDirectoryPaths(*this, MomentWatchBuilderModelProperty::enabledDirectoryPaths,
                              std::move(enabledDirectoryPaths)) {
    // Only m_draft receives the query, so a prefilled create draft already differs from
    // m_initialDraft.
    if (mode.kind() == MomentWatchBuilderMode::Kind::create && initialQuery && !initialQuery->empty()) {
        MomentWatchBuilderDraft draft = m_initialDraft;
        draft.query = *initialQuery;
        m_draft.set(std::move(draft));
    }
}

MomentWatchBuilderModel::~MomentWatchBuilderModel() { cancelPreviewTask(); }

void MomentWatchBuilderModel::setDelayTimer(std::unique_ptr<MomentWatchDelayTimer> timer) {
    m_delayTimer = std::move(timer);
}
void MomentWatchBuilderModel::setFailureReporter(FailureReporter reporter) { m_reportFailure = std::move(reporter); }
void MomentWatchBuilderModel::setTaskLauncher(TaskLauncher& launcher) { m_launcher = &launcher; }

SystemTime MomentWatchBuilderModel::now() const {
    return m_operations.now ? m_operations.now() : std::chrono::system_clock::now();
}

MomentWatchBuilderModel::PreviewInputs MomentWatchBuilderModel::currentPreviewInputs() const {
    const MomentWatchBuilderDraft& d = draft();
    return {d.query, d.selectedScopePaths, enabledDirectoryPaths(), d.contextBeforeSeconds, d.contextAfterSeconds,
            d.mergeGapSeconds};
}

// ---- Preview --------------------------------------------------------------

void MomentWatchBuilderModel::cancelPreviewTask() {
    if (!m_previewTask) return;
    m_previewTask->cancel();
    m_previewTask.reset();
}

void MomentWatchBuilderModel::schedulePreview() {
    PreviewInputs inputs = currentPreviewInputs();
    // The inputs are recorded before the draft is validated, so repeating a call with an unchanged
    // draft returns here even after waiting or failed. The name is no input: renaming alone starts
    // no preview.
    if (m_previewInputs && *m_previewInputs == inputs) return;
    m_previewInputs = std::move(inputs);
    // Raised before the draft is checked, so an older answer is outdated even when the new draft
    // forms no definition.
    const std::int64_t generation = ++m_previewGeneration;
    cancelPreviewTask();

    // A fixed name, so a draft still without one is previewed too.
    MomentWatchBuilderDraft named = draft();
    named.name = kPreviewName;
    std::optional<MomentWatchDefinition> definition;
    try {
        definition = named.makeDefinition(enabledDirectoryPaths(), now());
    } catch (const std::exception&) {
        m_previewState.set(MomentWatchBuilderPreviewState::waiting());
        return;
    }

    m_previewState.set(MomentWatchBuilderPreviewState::loading());
    // Shared by the model, the timer callback and the answer callback, so resetting m_previewTask
    // leaves the object alive for callbacks still to come.
    auto task = std::make_shared<PreviewTask>(PreviewTask{generation, std::move(*definition), {}, nullptr});
    m_previewTask = task;
    QPointer<MomentWatchBuilderModel> self(this);
    // Each changed input restarts the wait: edits at 0, 100 and 200 ms cancel the first two tasks,
    // and only the third reaches the preview operation, at about 450 ms.
    m_delayTimer->sleep(kPreviewDelay, task->stop.get_token(), [self, task] {
        if (self) self->startPreview(task);
    });
}

void MomentWatchBuilderModel::startPreview(std::shared_ptr<PreviewTask> task) {
    // Catches a timer callback that still arrives after its task was cancelled.
    if (task->isCancelled()) return;
    QPointer<MomentWatchBuilderModel> self(this);
    PreviewDone done = [self, task](std::optional<MomentWatchPreview> preview, std::exception_ptr error) {
        if (self) self->finishPreview(task, std::move(preview), error);
    };
    try {
        std::shared_ptr<MomentWatchTask> operation = m_operations.preview(task->definition, std::move(done));
        // Cancelled while the operation answered at once: nothing left to stop.
        if (operation && task->isCancelled()) operation->cancel();
        // Stored late because done may run inside the call above; until this line
        // PreviewTask::cancel has no operation to reach, hence the check just before.
        task->operation = std::move(operation);
    } catch (...) {
        // A throw while starting takes the same path as an error answered later, so both are
        // sorted and reported alike.
        finishPreview(task, std::nullopt, std::current_exception());
    }
}

void MomentWatchBuilderModel::finishPreview(const std::shared_ptr<PreviewTask>& task,
                                            std::optional<MomentWatchPreview> preview, std::exception_ptr error) {
    // Compared by identity, so a late answer from an older task cannot clear the slot of the newer
    // one.
    if (m_previewTask == task) m_previewTask.reset();
    // An answer after its cancellation counts as cancelled, however it ended.
    if (task->isCancelled() || isCancellationError(error)) return;
    if (task->generation != m_previewGeneration) return;
    // An answer with neither preview nor error becomes an error here; otherwise the dereference or
    // the rethrow below would work on nothing.
    if (!error && !preview) error = std::make_exception_ptr(std::logic_error("the preview answered nothing"));
    if (!error) {
        m_previewState.set(MomentWatchBuilderPreviewState::value(std::move(*preview)));
        return;
    }
    // Rethrown to sort by type: a query error means unavailable and is not reported, anything else
    // is reported and shown as failed.
    try {
        std::rethrow_exception(error);
    } catch (const MomentWatchQueryError&) {
        m_previewState.set(MomentWatchBuilderPreviewState::unavailable());
    } catch (...) {
        const TovrinFailure failure(
            TovrinErrorCode::watchQueryFailed, TovrinOperationID::watchQuery,
            {"Moment Watch Preview Failed", MomentWatchBuilderPreviewState::kFailedMessage,
             "Review the rule and try again."},
            TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
        if (m_reportFailure) m_reportFailure(failure);
        m_previewState.set(MomentWatchBuilderPreviewState::failed(failure.errorDescription()));
    }
}

// ---- Reachability ---------------------------------------------------------

void MomentWatchBuilderModel::refreshReachability() {
    // The object carries no data; its address is the token. The worker's closure keeps it alive,
    // so a later test cannot get the same address while this one is pending.
    auto task = std::make_shared<ReachabilityTask>();
    m_reachabilityTask = task;  // the one before is dropped, its test runs on
    QPointer<MomentWatchBuilderModel> self(this);
    TaskLauncher& launcher = m_launcher ? *m_launcher : MomentWatchController::tasks();
    // Paths and test are copied into the closure, so the worker does not read the model's state
    // while the main thread changes it.
    launcher.launch("moment-watch-builder-reachability",
                    [self, task, paths = enabledDirectoryPaths(), test = m_operations.reachability](std::stop_token) {
                        PathSet unreachable;
                        // With no test function set, no folder counts as unreachable.
                        for (const std::string& path : paths)
                            if (test && !test(path)) unreachable.insert(path);
                        // The application object is the context because the model may be gone by
                        // now. The queued call runs on the application's thread, and self is
                        // checked there.
                        QObject* context = QCoreApplication::instance();
                        if (!context) return;
                        QMetaObject::invokeMethod(
                            context,
                            [self, task, unreachable = std::move(unreachable)]() mutable {
                                if (self) self->applyReachability(task, std::move(unreachable));
                            },
                            Qt::QueuedConnection);
                    });
}

void MomentWatchBuilderModel::applyReachability(const std::shared_ptr<ReachabilityTask>& task, PathSet unreachable) {
    // If test A is followed by test B, A's answer finds B's token, or null once B has been
    // applied, and is dropped either way.
    if (m_reachabilityTask != task) return;
    m_reachabilityTask.reset();
    m_unreachableEnabledPaths.set(std::move(unreachable));
}

// A preview cancelled while loading leaves previewState at loading until the next schedulePreview
// replaces it.
void MomentWatchBuilderModel::cancelBackgroundWork() {
    ++m_previewGeneration;
    cancelPreviewTask();
    m_reachabilityTask.reset();
    m_previewInputs.reset();
}

void MomentWatchBuilderModel::setScope(const std::string& path, bool selected) {
    // Selecting a folder twice leaves the set unchanged, and schedulePreview then sees equal
    // inputs and does nothing.
    MomentWatchBuilderDraft changed = draft();
    if (selected)
        changed.selectedScopePaths.insert(path);
    else
        changed.selectedScopePaths.erase(path);
    setDraft(std::move(changed));
    schedulePreview();
}

// ---- Saving ---------------------------------------------------------------

void MomentWatchBuilderModel::reportSaveFailure(std::exception_ptr error) {
    TovrinErrorCode code = TovrinErrorCode::watchStoreFailed;
    TovrinOperationID operation = TovrinOperationID::watchStore;
    TovrinFailurePresentation presentation{"Moment Watch Not Saved", "The Moment Watch could not be saved.",
                                           "Review the definition and try again."};
    const auto validation = [&](const std::exception& e) {
        code = TovrinErrorCode::watchValidationFailed;
        operation = TovrinOperationID::watchValidation;
        presentation.title = "Review This Moment Watch";
        presentation.message = e.what();
    };
    try {
        std::rethrow_exception(error);
    } catch (const MomentWatchBuilderError& e) {
        validation(e);
    } catch (const MomentWatchQueryCompileError& e) {
        validation(e);
    } catch (const MomentWatchModelError& e) {
        validation(e);
    } catch (...) {
    }
    const TovrinFailure failure(code, operation, std::move(presentation),
                                TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
    if (m_reportFailure) m_reportFailure(failure);
    m_saveErrorMessage.set(failure.errorDescription());
}

void MomentWatchBuilderModel::save(const PathSet& eligiblePaths, std::function<void(bool saved)> done) {
    // Holds done by reference, so it is usable only until done is moved into completion below.
    const auto answer = [&done](bool saved) {
        if (done) done(saved);
    };
    if (isSaving()) return answer(false);
    std::optional<MomentWatchDefinition> definition;
    try {
        definition = MomentWatchBuilderDraft(draft()).makeDefinition(eligiblePaths, now());
    } catch (...) {
        reportSaveFailure(std::current_exception());
        return answer(false);
    }
    // Comes after makeDefinition, so an invalid edit reports its error instead of being answered
    // as unchanged.
    if (m_editsExisting && !hasChanges()) return answer(true);

    m_isSaving.set(true);
    m_saveErrorMessage.set(std::nullopt);
    QPointer<MomentWatchBuilderModel> self(this);
    // Shared by all copies of completion: if saveDefinition answers and then throws, the second
    // call finds true and is ignored.
    auto answered = std::make_shared<bool>(false);
    SaveDone completion = [self, answered, done = std::move(done)](std::exception_ptr error) {
        if (*answered || !self) return;
        *answered = true;
        // Lowered before done runs, so done may call save again without being refused.
        self->m_isSaving.set(false);
        if (error) self->reportSaveFailure(error);
        if (done) done(!error);
    };
    try {
        // Passed as a copy, because the catch below still needs completion.
        m_operations.saveDefinition(*definition, completion);
    } catch (...) {
        completion(std::current_exception());
    }
}

bool MomentWatchBuilderModel::canSave() const {
    const MomentWatchBuilderDraft& d = draft();
    if (d.nameError()) return false;
    try {
        // Both results are discarded; the calls matter for what they throw.
        compileMomentWatchQuery(d.query);
        MomentResultPolicy(d.contextBeforeSeconds, d.contextAfterSeconds, d.mergeGapSeconds);
    } catch (const MomentWatchQueryCompileError&) {
        return false;
    } catch (const MomentWatchModelError&) {
        return false;
    }
    if (d.scopeError(enabledDirectoryPaths())) return false;
    if (isSaving()) return false;
    // A new watch may be saved untouched, an edit needs a difference.
    return !m_editsExisting || hasChanges();
}

bool MomentWatchBuilderModel::hasChanges() const {
    std::optional<MomentWatchDefinition> edited;
    std::optional<MomentWatchDefinition> opened;
    try {
        // One time serves both definitions, so the clock cannot make them differ.
        const SystemTime at = now();
        edited = draft().makeDefinition(enabledDirectoryPaths(), at);
        opened = m_initialDraft.makeDefinition(enabledDirectoryPaths(), at);
    } catch (const std::exception&) {
        return draftFieldsDiffer();
    }
    // Identity and dates take no part.
    return edited->name() != opened->name() || edited->rule() != opened->rule() ||
           edited->scopes() != opened->scopes() || edited->resultPolicy() != opened->resultPolicy();
}

// Compares raw fields, so a query of "cat" against "cat " counts as a difference.
bool MomentWatchBuilderModel::draftFieldsDiffer() const {
    const MomentWatchBuilderDraft& d = draft();
    const MomentWatchBuilderDraft& i = m_initialDraft;
    return d.name != i.name || d.query != i.query || d.selectedScopePaths != i.selectedScopePaths ||
           d.contextBeforeSeconds != i.contextBeforeSeconds || d.contextAfterSeconds != i.contextAfterSeconds ||
           d.mergeGapSeconds != i.mergeGapSeconds;
}

// Saved folders /a and /b with /b and /c enabled give just /a; the answer follows later changes to
// the enabled folders.
std::vector<std::string> MomentWatchBuilderModel::unavailableSavedScopePaths() const {
    std::vector<std::string> paths;
    for (const std::string& path : draft().originallySavedScopePaths)
        if (!enabledDirectoryPaths().contains(path)) paths.push_back(path);
    return paths;
}

}  // namespace tovrin
